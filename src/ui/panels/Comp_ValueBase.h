#pragma once
// The leaves of the state pages: Comp_BaseValue, a caption with a number
// ("---" when unset, True/False, an integer or a fixed number of decimals),
// and Comp_BaseText, a caption with a line of words wrapped over as many
// lines as the width needs. Both follow the colour set on the refresh tick
// unless their owner set a colour, and change their labels only when the
// value or text changed. Message thread only.

#include "ui/panels/Comp_Base.h"

// Whether the component and all its parents are visible on a window; unlike
// juce::Component::isShowing it never asks the window system whether the
// window is minimised (a round trip to the X server per row and tick).
bool PanelIsOnWindow(const juce::Component& c);

// Label colours of the leaves: text in the colour, no background or outline.
void ApplyLeafLabelColour(juce::Label& label, juce::Colour colour);

class Comp_BaseValue : public Comp_Base
{
public:
    Comp_BaseValue();
    ~Comp_BaseValue() override;

    // The text of a value with the decimals: "---" when not finite; for
    // decimals below 0 the translated "True" (above 0) or "False"; for 0 the
    // value rounded to the nearest integer, halves to the even neighbour,
    // however large; else fixed point with that many decimals.
    static juce::String FormatValue(double value, int decimals);

    void SetValue(double v);
    void SetDecimals(int n);
    void SetValueAndDecimals(double v, int n);
    double GetValue() const { return value; }
    int GetDecimals() const { return decimals; }
    // Polls the double on every refresh (null: none). Not owned.
    void SetSource(const double* source);
    // Puts the text into the value label; the next new value replaces it.
    void SetValueText(const juce::String& text);
    void SetName(const juce::String& name);
    juce::String GetName() const { return nameLabel.getText(); }
    virtual void SetTextColour(juce::Colour colour);
    juce::Colour GetTextColour() const { return textColour; }
    bool TextColourFollowsTheme() const { return followsTheme; }
    juce::Label& GetNameLabel() { return nameLabel; }
    juce::Label& GetValueLabel() { return valueLabel; }

    void Refresh() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

protected:
    void ShowValue();

private:
    juce::Colour textColour;
    bool followsTheme = true;
    int decimals = 3;
    double value = 0.0;
    const double* source = nullptr;
    juce::Label nameLabel;
    juce::Label valueLabel;
};

class Comp_BaseText : public Comp_Base
{
public:
    Comp_BaseText();
    ~Comp_BaseText() override;

    // A new text is split into words and shown; when its width in the
    // label's font changed, every ancestor lays itself out again.
    void SetText(const juce::String& text);
    const juce::String& GetText() const { return text; }
    const juce::StringArray& GetWords() const { return words; }
    void SetName(const juce::String& name);
    juce::String GetName() const { return nameLabel.getText(); }
    virtual void SetTextColour(juce::Colour colour);
    juce::Colour GetTextColour() const { return textColour; }
    juce::Label& GetNameLabel() { return nameLabel; }
    juce::Label& GetTextLabel() { return textLabel; }

    // (font height + 2) x the estimated line count of the words at the
    // current width, plus one line for the caption.
    int GetHeight() override;
    void Refresh() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    juce::Colour textColour;
    bool followsTheme = true;
    juce::String text;
    juce::StringArray words;
    juce::Label nameLabel;
    juce::Label textLabel;
    float textWidth = 0.0f;
};

// The two lines along the bottom of a leaf (role 11 at the bottom row, role
// 10 above it).
void PaintLeafBottomLines(juce::Graphics& g, int width, int height);
