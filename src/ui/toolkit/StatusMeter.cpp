/*
 * Repaints on a real change of value or text, while the timer exists only to move the stripes.
 * SetValue and the watcher of the showing state both end in UpdateTimer, which decides anew each
 * time whether the timer runs.
 */
#include "ui/toolkit/StatusMeter.h"

#include <cmath>

namespace
{
constexpr int kStripeFrameMs = 30;
}

StatusMeter::StatusMeter()
{
    setOpaque(false);
}

StatusMeter::~StatusMeter()
{
    stopTimer();
}

void StatusMeter::SetValue(double v)
{
    // NaN compares unequal to itself: counts as a change only once.
    if (v == value || (std::isnan(v) && std::isnan(value)))
        return;
    value = v;
    barValue = v;
    repaint();
    UpdateTimer();
}

void StatusMeter::SetText(const juce::String& t)
{
    if (t == text)
        return;
    text = t;
    repaint();
}

void StatusMeter::paint(juce::Graphics& g)
{
    juce::String shown = text;
    if (shown.isEmpty() && value >= 0.0 && value <= 1.0)
        shown << juce::roundToInt(value * 100.0) << '%';
    getLookAndFeel().drawProgressBar(g, bar, getWidth(), getHeight(), value, shown);
}

void StatusMeter::timerCallback()
{
    repaint();
}

void StatusMeter::UpdateTimer()
{
    // isShowing asks the X server: only for the stripes.
    if (value >= 1.0 && isShowing())
    {
        // Starting a running timer again would restart its countdown, so quick calls of SetValue
        // could hold up the stripes.
        if (!isTimerRunning())
            startTimer(kStripeFrameMs);
    }
    else
        stopTimer();
}
