#include "ui/dialogs/Form_ControllerParams.h"

#include "settings/Translations.h"
#include "ui/toolkit/MyDocumentWindow.h"
#include "ui/toolkit/UIColours.h"

Form_ControllerParams::Form_ControllerParams() : title(Translate("DlgControllerParams/Controller Parameters"))
{
    setName(title);
    titleLabel.setText(title, juce::dontSendNotification);
    titleLabel.setFont(juce::Font(20.0f, juce::Font::bold));
    titleLabel.setColour(juce::Label::textColourId, GetUIColour(12));
    addAndMakeVisible(titleLabel);
    closeButton = std::make_unique<juce::TextButton>(Translate("Close"));
    closeButton->addListener(this);
    addAndMakeVisible(*closeButton);
    setSize(300, 120);
}

Form_ControllerParams::~Form_ControllerParams() = default;

void Form_ControllerParams::paint(juce::Graphics& g)
{
    g.fillAll(GetUIColour(0));
}

void Form_ControllerParams::resized()
{
    titleLabel.setBounds(10, 10, getWidth() - 20, 26);
    closeButton->setBounds(getWidth() - 80, getHeight() - 36, 70, 26);
}

void Form_ControllerParams::buttonClicked(juce::Button* button)
{
    if (button != closeButton.get())
        return;
    // The window deletes itself with this dialog: nothing may follow.
    if (auto* window = findParentComponentOfClass<MyDocumentWindow>())
        window->CloseWithResult(MyDocumentWindow::kCancel);
}
