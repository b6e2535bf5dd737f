// The status line's bars: a timer only for the moving stripes of work of
// unknown length while they show, none for a value that stands still.

#include "GuiTestSupport.h"
#include "ui/toolkit/StatusMeter.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace GuiTest;

namespace
{
class StatusMeterTest : public LookAndFeelFixture
{
};

juce::Image Painted(StatusMeter& meter)
{
    juce::Image image(juce::Image::ARGB, meter.getWidth(), meter.getHeight(), true);
    juce::Graphics g(image);
    meter.paint(g);
    return image;
}
} // namespace

TEST_F(StatusMeterTest, RunsATimerOnlyForTheStripes)
{
    // In a window on the screen: the stripes move only where they are seen.
    juce::Component window;
    window.setBounds(10, 10, 120, 40);
    StatusMeter meter;
    meter.setBounds(0, 0, 100, 19);
    window.addAndMakeVisible(meter);
    window.addToDesktop(0);
    window.setVisible(true);
    const struct
    {
        double value;
        bool animating;
    } cases[] = {
        {0.0, false}, {0.25, false}, {0.9999, false}, {1.0, true}, {5.0, true},
        {-1.0, false}, {std::numeric_limits<double>::quiet_NaN(), false}, {1.0, true}, {0.5, false},
    };
    for (const auto& c : cases)
    {
        meter.SetValue(c.value);
        EXPECT_EQ(c.animating, meter.IsAnimating()) << c.value;
    }
    // Hidden itself or in a hidden window, it stops; shown again, it goes on.
    meter.SetValue(1.0);
    const struct
    {
        const char* what;
        std::function<void(bool)> show;
    } hiders[] = {
        {"the meter", [&](bool show) { meter.setVisible(show); }},
        {"its window", [&](bool show) { window.setVisible(show); }},
    };
    for (const auto& hider : hiders)
    {
        hider.show(false);
        EXPECT_FALSE(meter.IsAnimating()) << hider.what;
        hider.show(true);
        EXPECT_TRUE(meter.IsAnimating()) << hider.what;
    }
    window.removeFromDesktop();
}

TEST_F(StatusMeterTest, PaintsTheValueAndTheText)
{
    StatusMeter meter;
    meter.setBounds(0, 0, 100, 19);
    const juce::Image empty = Painted(meter);
    meter.SetValue(0.5);
    const juce::Image half = Painted(meter);
    // Nothing is drawn for 0; for a half the bar's background fills the
    // width and the filled part is another colour.
    EXPECT_EQ(0, empty.getPixelAt(90, 9).getAlpha());
    EXPECT_GT(half.getPixelAt(90, 9).getAlpha(), 0);
    EXPECT_NE(half.getPixelAt(20, 9), half.getPixelAt(90, 9));
    meter.SetText("Loading");
    EXPECT_EQ(juce::String("Loading"), meter.GetText());
    meter.SetText({});
    EXPECT_TRUE(meter.GetText().isEmpty());
}
