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
    label.setColour(juce::Label::textColourId, GetUIColour(12));
}

std::unique_ptr<MySlider> MakeAxisSlider(char letter, double value, int width)
{
    auto slider = std::make_unique<MySlider>();
    slider->SetLabelText(juce::String::charToString(static_cast<juce::juce_wchar>(letter)) + ":");
    slider->SetRange(-100000.0, 100000.0, 0.0001, 1.0, 100.0, std::numeric_limits<double>::quiet_NaN());
    slider->SetValue(value);
    slider->width = width;
    return slider;
}

void PlaceOkCancel(const juce::Component& dialog, juce::Component& ok, juce::Component& cancel, int margin,
                   int buttonWidth, int buttonHeight)
{
    const int y = dialog.getHeight() - margin - buttonHeight;
    cancel.setBounds(dialog.getWidth() - margin - buttonWidth, y, buttonWidth, buttonHeight);
    ok.setBounds(cancel.getX() - 8 - buttonWidth, y, buttonWidth, buttonHeight);
}

void CloseWindow(juce::Component& dialog, int result)
{
    if (auto* window = dialog.findParentComponentOfClass<MyDocumentWindow>())
        window->CloseWithResult(result);
}
} // namespace DialogParts
