#pragma once
// The connection LED: a filled circle in its colour, with a caption to its
// right. The display panels replace the drawing; the form only sets the
// colour and the caption.

#include <juce_gui_basics/juce_gui_basics.h>

class Comp_LED : public juce::Component
{
public:
    Comp_LED();

    void SetColour(juce::Colour colour);
    void SetText(const juce::String& text);
    juce::Colour GetColour() const { return colour; }
    const juce::String& GetText() const { return text; }

    void paint(juce::Graphics& g) override;

private:
    juce::Colour colour{0xFF555555};
    juce::String text;
};
