/*
 * Gives a row its name label and its unit label, aligned towards the widget between them: the name
 * ends at the widget's left side, the unit starts at its right.
 */
#include "ui/toolkit/MyBaseComp.h"

#include "ui/toolkit/UIColours.h"

MyBaseComp::MyBaseComp() : label({}, {}), unitLabel({}, {})
{
    // Rows take the text colour of the set chosen when they are built.
    const juce::Colour text = GetUIColour(12).withAlpha(0.9f);
    label.setJustificationType(juce::Justification::centredRight);
    unitLabel.setJustificationType(juce::Justification::centredLeft);
    unitLabel.setFont(juce::Font(12.0f, juce::Font::plain));
    label.setColour(juce::Label::textColourId, text);
    unitLabel.setColour(juce::Label::textColourId, text);
}

void MyBaseComp::SetLabelText(const juce::String& text)
{
    // Without dontSendNotification a listener on the label would take a text set by code for a
    // change.
    label.setText(text, juce::dontSendNotification);
}

void MyBaseComp::SetUnitText(const juce::String& text)
{
    unitLabel.setText(text, juce::dontSendNotification);
}

juce::String MyBaseComp::GetLabelText() const
{
    return label.getText();
}

juce::String MyBaseComp::GetUnitText() const
{
    return unitLabel.getText();
}
