/*
 * Stateless helpers that work on what the calling dialog hands them. MakeAxisSlider passes
 * ownership to the caller, who still has to add and position the slider; CloseWindow searches up
 * the parent chain.
 */
#include "ui/dialogs/DialogParts.h"

#include <limits>

#include "ui/toolkit/MyDocumentWindow.h"
#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/UIColours.h"

namespace DialogParts
{
void SetUpTitle(juce::Label& label, const juce::String& text)
{
    label.setText(text, juce::dontSendNotification);
    label.setFont(juce::Font(20.0f, juce::Font::bold));
    label.setJustificationType(juce::Justification::centredLeft);
    label.setColour(juce::Label::textColourId, GetUIColour(12).withAlpha(0.9f));
}

std::unique_ptr<MySlider> MakeAxisSlider(char letter, double value, int width, double limit)
{
    auto slider = std::make_unique<MySlider>();
    // The character is converted by its code, so 'X' gives "X:".
    slider->SetLabelText(juce::String::charToString(static_cast<juce::juce_wchar>(letter)) + ":");
    slider->SetRange(-limit, limit, 0.0001, 1.0, 100.0, std::numeric_limits<double>::quiet_NaN());
    slider->SetValue(value);
    slider->width = width;
    return slider;
}

void CloseWindow(juce::Component& dialog, int result)
{
    // A dialog that is not inside a MyDocumentWindow is left as it is.
    if (auto* window = dialog.findParentComponentOfClass<MyDocumentWindow>())
        window->CloseWithResult(result);
}
} // namespace DialogParts
