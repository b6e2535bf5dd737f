/*
 * Builds the heading and two-button row that dialogs share, and turns a click into a result for
 * the enclosing MyDocumentWindow. The constructor lays out a default row and size; a dialog with
 * more content calls PlaceButtonRow afterwards, which moves the buttons and recomputes the height
 * but keeps the width. A click on OK goes through OnOk first, and applyMode then decides whether
 * the window closes.
 */
#include "ui/dialogs/Form_DlgFrame.h"

#include "settings/SettingsStruct.h"
#include "settings/Translations.h"
#include "ui/toolkit/MyDocumentWindow.h"
#include "ui/toolkit/UIColours.h"

namespace
{
const int kHeadingY = 11;
// 11 above the heading, 22 for the heading, then 11 and 6 more give 50, so the default frame is 50
// + 26 + 11 = 87 high plus the title-bar size.
const int kButtonY = kHeadingY + 22 + 11 + 6;
const int kButtonW = 70;
const int kButtonH = 26;
} // namespace

Form_DlgFrame::Form_DlgFrame(const juce::String& name, int width, int columnX, int buttonX,
                             const juce::String& headingKey)
{
    setName(name);
    heading.setText(Translate(headingKey), juce::dontSendNotification);
    heading.setFont(juce::Font(20.0f, juce::Font::bold));
    heading.setJustificationType(juce::Justification::centredLeft);
    heading.setColour(juce::Label::textColourId, GetUIColour(12).withAlpha(0.9f));
    heading.setBounds(columnX, kHeadingY, juce::jmax(0, width - columnX - 10), 22);
    addAndMakeVisible(heading);

    ok.setButtonText(Translate("OK"));
    cancel.setButtonText(Translate("Cancel"));
    ok.setBounds(buttonX, kButtonY, kButtonW, kButtonH);
    cancel.setBounds(buttonX + 80, kButtonY, kButtonW, kButtonH);
    ok.addListener(this);
    cancel.addListener(this);
    addAndMakeVisible(ok);
    addAndMakeVisible(cancel);

    setSize(width, kButtonY + kButtonH + 11 + juce::jmax(0, gSettings.displayMenuDlgSize));
}

Form_DlgFrame::~Form_DlgFrame()
{
    ok.removeListener(this);
    cancel.removeListener(this);
}

void Form_DlgFrame::UseApplyMode()
{
    applyMode = gSettings.displayDialogOptionApply != 0;
    ok.setButtonText(Translate(applyMode ? "Apply" : "OK"));
    cancel.setButtonText(Translate(applyMode ? "Close" : "Cancel"));
}

void Form_DlgFrame::PlaceButtonRow(int y, int x)
{
    ok.setBounds(x, y, kButtonW, kButtonH);
    cancel.setBounds(x + 80, y, kButtonW, kButtonH);
    setSize(getWidth(), y + kButtonH + 11 + juce::jmax(0, gSettings.displayMenuDlgSize));
}

void Form_DlgFrame::paint(juce::Graphics& g)
{
    g.fillAll(GetUIColour(3));
}

void Form_DlgFrame::buttonClicked(juce::Button* button)
{
    auto* window = findParentComponentOfClass<MyDocumentWindow>();
    if (window == nullptr)
        return;
    if (button == &ok)
    {
        // OnOk runs in apply mode too, so one override serves both captions; only the closing is
        // skipped.
        if (OnOk() && !applyMode)
            window->CloseWithResult(MyDocumentWindow::kOk);   // deletes this
    }
    else if (button == &cancel)
    {
        window->CloseWithResult(MyDocumentWindow::kCancel);
    }
}
