#include "ui/settings/Form_Settings.h"

#include "settings/SettingsStruct.h"
#include "settings/Translations.h"
#include "ui/toolkit/MyDocumentWindow.h"
#include "ui/toolkit/UIColours.h"

Form_Settings::Form_Settings(SettingsStruct& copy) : settings(copy)
{
    setName("Settings");
    ok.setButtonText(Translate("OK"));
    cancel.setButtonText(Translate("Cancel"));
    ok.addListener(this);
    cancel.addListener(this);
    addAndMakeVisible(ok);
    addAndMakeVisible(cancel);
    setSize(780, 400);
}

Form_Settings::~Form_Settings()
{
    ok.removeListener(this);
    cancel.removeListener(this);
}

void Form_Settings::paint(juce::Graphics& g)
{
    g.fillAll(GetUIColour(3));
}

void Form_Settings::resized()
{
    const int y = getHeight() - 26 - 11;
    cancel.setBounds(getWidth() - 80 - 11, y, 80, 26);
    ok.setBounds(cancel.getX() - 80 - 11, y, 80, 26);
}

void Form_Settings::buttonClicked(juce::Button* button)
{
    auto* window = findParentComponentOfClass<MyDocumentWindow>();
    if (window == nullptr)
        return;
    window->CloseWithResult(button == &ok ? MyDocumentWindow::kOk : MyDocumentWindow::kCancel);   // deletes this
}
