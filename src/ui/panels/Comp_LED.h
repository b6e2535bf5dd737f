#pragma once
// Lamps: Comp_LED, one round lamp with a short caption inside; Comp_LEDArr, a
// numbered row (or grid) of them placed from the right edge; Comp_LEDBar, a
// pill-shaped lamp filled in proportion to a level. They hold no machine
// state: their owners set colours, captions and levels on every refresh,
// and each setter that changes something repaints. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// The lamps' caption typeface (Courier Prime Sans, embedded); the default
// sans-serif typeface when the embedded data cannot be read.
juce::Typeface::Ptr GetLampTypeface();

class Comp_LED : public juce::Component
{
public:
    Comp_LED();

    void SetColour(juce::Colour colour);
    // The caption: 13 pixels high when it has at most one character, else 10.
    void SetText(const juce::String& text);
    juce::Colour GetColour() const { return colour; }
    const juce::String& GetText() const { return text; }
    const juce::Font& GetFont() const { return font; }

    // The circle a lamp of height h fills: diameter 0.66 h, offset 0.17 h - 1
    // from the top-left corner; empty when the diameter is 1 or less.
    static juce::Rectangle<float> CircleOf(int height);
    // The lamp's gradient from y0 to y0 + d: the colour laid over white at
    // half its alpha at both ends and whole at 0.4 of the way.
    static juce::ColourGradient GradientOf(juce::Colour colour, float y0, float d);

    void paint(juce::Graphics& g) override;

private:
    juce::Colour colour{0xFF555555};
    juce::Font font;
    juce::String text;
    juce::Colour captionColour;
};

class Comp_LEDArr : public juce::Component
{
public:
    // count lamps, captioned 1 to count, in the lamp colour of role 9.
    explicit Comp_LEDArr(int count);
    ~Comp_LEDArr() override;

    int GetCount() const { return static_cast<int>(leds.size()); }
    // Null when the index is not below the count.
    Comp_LED* GetLED(int index) const;
    // The setters only store: the owner lays the array out again.
    void SetPerRow(int n) { perRow = n; }
    int GetPerRow() const { return perRow; }
    void SetShown(int n) { shown = n; }
    int GetShown() const { return shown; }
    // The first row's width as the last layout found it.
    int GetRowWidth() const { return rowWidth; }

    void resized() override;

private:
    std::vector<std::unique_ptr<Comp_LED>> leds;
    int perRow = 0;
    int shown = 0;
    int rowWidth = 0;
};

class Comp_LEDBar : public juce::Component
{
public:
    Comp_LEDBar();

    // The pill's colour, the level's colour and the level (0 empty, 1 full;
    // a level that is not a number draws no fill).
    void SetColours(juce::Colour lamp, juce::Colour fill, float fraction);
    void SetText(const juce::String& text);
    juce::Colour GetColour() const { return colour; }
    juce::Colour GetFillColour() const { return fillColour; }
    float GetFraction() const { return fraction; }
    const juce::String& GetText() const { return text; }
    const juce::Font& GetFont() const { return font; }

    void paint(juce::Graphics& g) override;

private:
    juce::Colour colour{0xFF555555};
    juce::Colour fillColour{0xFF555555};
    juce::Font font;
    juce::String text;
    juce::Colour captionColour;
    float fraction = 0.0f;
};
