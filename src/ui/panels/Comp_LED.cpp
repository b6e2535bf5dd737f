/*
 * Draws the status lamps with plain component painting: a round lamp, a row or grid of round
 * lamps, and a pill-shaped level bar. Setters store what changed and ask for a repaint, and
 * painting derives its geometry from the current size. The bar borrows the round lamp's gradient,
 * and both take their captions from one shared typeface. The row creates its lamps once and
 * afterwards only places, shows or hides them during layout.
 */
#include "ui/panels/Comp_LED.h"

#include "ui/toolkit/UIColours.h"

#include <cmath>

// The lamps' typeface, embedded at build time (src/ui/panels/CMakeLists.txt).
extern const unsigned char LampFontData[];
extern const int LampFontDataSize;

juce::Typeface::Ptr GetLampTypeface()
{
    // Built on the first call and kept for the life of the program, so later fonts reuse it
    // without parsing the embedded data again.
    static const juce::Typeface::Ptr typeface = [] {
        juce::Typeface::Ptr t =
            juce::Typeface::createSystemTypefaceFor(LampFontData, static_cast<size_t>(LampFontDataSize));
        if (t == nullptr)
            t = juce::Font(13.0f).getTypefacePtr();
        return t;
    }();
    return typeface;
}

namespace
{
juce::Font CaptionFont(float height)
{
    juce::Font f(GetLampTypeface());
    f.setHeight(height);
    return f;
}

// In a numbered row this keeps lamps 1 to 9 at 13 pixels, while "10" drops to 10 pixels to fit the
// same circle.
float CaptionHeight(const juce::String& text) { return text.length() <= 1 ? 13.0f : 10.0f; }

const juce::Colour kCaptionColour = juce::Colours::black.withAlpha(0.7f);
} // namespace

// ---- lamp

Comp_LED::Comp_LED() : font(CaptionFont(13.0f)), captionColour(kCaptionColour)
{
    setInterceptsMouseClicks(false, false);
}

void Comp_LED::SetColour(juce::Colour c)
{
    // Owners may set the same colour on every refresh; leaving early spares a repaint each time.
    if (c == colour)
        return;
    colour = c;
    repaint();
}

void Comp_LED::SetText(const juce::String& t)
{
    if (t == text)
        return;
    text = t;
    font.setHeight(CaptionHeight(text));
    repaint();
}

juce::Rectangle<float> Comp_LED::CircleOf(int height)
{
    const float h = static_cast<float>(height);
    const float d = 0.66f * h;
    // At height 20 the diameter is 13.2 and the offset 2.4, which puts the centre at 9, one pixel
    // up and left of the middle.
    const float o = 0.17f * h - 1.0f;
    if (d <= 1.0f)
        return {};
    return {o, o, d, d};
}

juce::ColourGradient Comp_LED::GradientOf(juce::Colour c, float y0, float d)
{
    // Laying the colour over opaque white keeps the result opaque even when the lamp colour is
    // translucent.
    const juce::Colour edge = juce::Colours::white.overlaidWith(c.withMultipliedAlpha(0.5f));
    const juce::Colour core = juce::Colours::white.overlaidWith(c);
    juce::ColourGradient g(edge, 0.0f, y0, edge, 0.0f, y0 + d, false);
    g.addColour(0.4, core);
    return g;
}

void Comp_LED::paint(juce::Graphics& g)
{
    const juce::Rectangle<float> circle = CircleOf(getHeight());
    if (circle.isEmpty())
        return;
    g.setGradientFill(GradientOf(colour, circle.getY(), circle.getHeight()));
    g.fillEllipse(circle);
    g.setColour(captionColour);
    g.drawEllipse(circle, 1.0f);
    if (text.isNotEmpty())
    {
        g.setFont(font);
        g.drawText(text, circle.translated(0.0f, 0.5f), juce::Justification::centred, false);
    }
}

// ---- row of lamps

Comp_LEDArr::Comp_LEDArr(int count) : shown(count)
{
    for (int i = 0; i < count; ++i)
    {
        auto led = std::make_unique<Comp_LED>();
        led->SetText(juce::String(i + 1));
        led->SetColour(GetUIColour(9));
        addAndMakeVisible(*led);
        leds.push_back(std::move(led));
    }
    setInterceptsMouseClicks(false, false);
}

Comp_LEDArr::~Comp_LEDArr() = default;

Comp_LED* Comp_LEDArr::GetLED(int index) const
{
    // The range test comes before the cast, so a negative index gives null too. The array keeps
    // ownership of the lamp.
    return index >= 0 && index < GetCount() ? leds[static_cast<size_t>(index)].get() : nullptr;
}

void Comp_LEDArr::resized()
{
    const int w = getWidth();
    rowWidth = 20;
    int x = 20;
    int y = 5;
    bool firstRow = true;
    // Holds the requested number within the lamps that exist, so the loops below cannot index past
    // the end.
    const int n = juce::jlimit(0, GetCount(), shown);
    for (int i = 0; i < n; ++i)
    {
        Comp_LED& led = *leds[static_cast<size_t>(i)];
        led.setVisible(true);
        led.setBounds(w - x, y, 20, 20);
        // Lamps run leftwards from the right edge, with a wider gap after each fourth. At width
        // 100 the first four start at 80, 64, 48 and 32, and a fifth in the same row at 11.
        const int step = i % 4 == 3 ? 21 : 16;
        x += step;
        if (firstRow)
            rowWidth += step;
        // With 0 per row everything stays on one line. Otherwise the next lamp restarts at the
        // right edge, 20 pixels lower, and the row width stops growing.
        if (perRow > 0 && i % perRow == perRow - 1)
        {
            y += 20;
            x = 20;
            firstRow = false;
        }
    }
    for (int i = n; i < GetCount(); ++i)
        leds[static_cast<size_t>(i)]->setVisible(false);
}

// ---- level bar

Comp_LEDBar::Comp_LEDBar() : font(CaptionFont(13.0f)), captionColour(kCaptionColour)
{
    setInterceptsMouseClicks(false, false);
}

void Comp_LEDBar::SetColours(juce::Colour lamp, juce::Colour fill, float f)
{
    // NaN never equals itself, so without the extra test a level that stays NaN would repaint on
    // every call.
    const bool same = lamp == colour && fill == fillColour && (f == fraction || (std::isnan(f) && std::isnan(fraction)));
    colour = lamp;
    fillColour = fill;
    fraction = f;
    if (!same)
        repaint();
}

void Comp_LEDBar::SetText(const juce::String& t)
{
    if (t == text)
        return;
    text = t;
    font.setHeight(CaptionHeight(text));
    repaint();
}

void Comp_LEDBar::paint(juce::Graphics& g)
{
    const float h = static_cast<float>(getHeight());
    const float d = 0.66f * h;
    const float o = 0.17f * h - 1.0f;
    const float bw = 0.66f * static_cast<float>(getWidth());
    if (d <= 1.0f)
        return;
    const juce::Rectangle<float> pill(o, o, bw, d);
    g.setGradientFill(Comp_LED::GradientOf(colour, o, d));
    g.fillRoundedRectangle(pill, d / 2.0f);
    // A level that is not finite (a bad potentiometer centre) draws no fill.
    const float fw = bw * fraction;
    if (std::isfinite(fw) && fw > 0.0f)
    {
        // A fill narrower than 0.7 of the pill's height is also made lower, to stay inside the
        // rounded end. At size 100 by 20 and level 0.05 it is 3.3 wide, so 5.94 comes off the
        // height, half at the top and half at the bottom.
        const float s = fw < 0.7f * d ? 0.7f * d - fw : 0.0f;
        g.setGradientFill(Comp_LED::GradientOf(fillColour, o, d));
        g.fillRoundedRectangle(juce::Rectangle<float>(o, o + s / 2.0f, fw, d - s), d / 2.0f);
    }
    g.setColour(kCaptionColour);
    g.drawRoundedRectangle(pill, d / 2.0f, 1.0f);
    if (text.isNotEmpty())
    {
        g.setColour(captionColour);
        g.setFont(font);
        g.drawText(text, pill.translated(0.0f, 0.5f), juce::Justification::centred, false);
    }
}
