#include "ui/dialogs/Form_DlgWebCamOffset.h"

#include "settings/SettingsStruct.h"
#include "settings/Translations.h"
#include "ui/dialogs/DialogParts.h"
#include "ui/toolkit/MyDocumentWindow.h"
#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/UIColours.h"

namespace
{
constexpr int kWidth = 250;
constexpr int kMargin = 10;
constexpr int kTitleHeight = 30;
constexpr int kRowHeight = 28;
constexpr int kSliderX = 40;
constexpr int kSliderWidth = 150;
constexpr int kButtonWidth = 70;
constexpr int kButtonHeight = 26;
const char kLetters[] = "XYZ";

double* Offset(int point)
{
    return point == 0 ? gSettings.cameraOffset1 : gSettings.cameraOffset2;
}
} // namespace

Form_DlgWebCamOffset::Form_DlgWebCamOffset() : title(Translate("DlgCameraOffset/Camera Offset"))
{
    setName(title);
    const juce::Colour text = GetUIColour(12);
    DialogParts::SetUpTitle(titleLabel, title);
    addAndMakeVisible(titleLabel);
    for (int p = 0; p < 2; ++p)
    {
        juce::Label& group = groupLabels[static_cast<size_t>(p)];
        group.setText(Translate(p == 0 ? "DlgCameraOffset/Point 1" : "DlgCameraOffset/Point 2"),
                      juce::dontSendNotification);
        group.setFont(juce::Font(15.0f, juce::Font::bold));
        group.setColour(juce::Label::textColourId, text);
        addAndMakeVisible(group);
        for (int a = 0; a < 3; ++a)
        {
            auto slider = DialogParts::MakeAxisSlider(kLetters[a], Offset(p)[a], kSliderWidth);
            addAndMakeVisible(*slider);
            addAndMakeVisible(*slider->GetLabel());
            sliders[static_cast<size_t>(3 * p + a)] = std::move(slider);
        }
    }
    okButton = std::make_unique<juce::TextButton>(Translate("OK"));
    cancelButton = std::make_unique<juce::TextButton>(Translate("Cancel"));
    okButton->addListener(this);
    cancelButton->addListener(this);
    addAndMakeVisible(*okButton);
    addAndMakeVisible(*cancelButton);
    setSize(kWidth, kMargin + kTitleHeight + 2 * (kRowHeight + 3 * kRowHeight) + kMargin + kButtonHeight + 2 * kMargin);
}

Form_DlgWebCamOffset::~Form_DlgWebCamOffset() = default;

MySlider* Form_DlgWebCamOffset::GetValueSlider(int point, int axis) const
{
    if (point < 0 || point > 1 || axis < 0 || axis > 2)
        return nullptr;
    return sliders[static_cast<size_t>(3 * point + axis)].get();
}

void Form_DlgWebCamOffset::Accept()
{
    for (int p = 0; p < 2; ++p)
        for (int a = 0; a < 3; ++a)
            Offset(p)[a] = sliders[static_cast<size_t>(3 * p + a)]->GetValue();
    CloseWindow(MyDocumentWindow::kOk);
}

void Form_DlgWebCamOffset::Cancel()
{
    CloseWindow(MyDocumentWindow::kCancel);
}

void Form_DlgWebCamOffset::CloseWindow(int result)
{
    // The window deletes itself with this dialog: nothing may follow.
    DialogParts::CloseWindow(*this, result);
}

void Form_DlgWebCamOffset::paint(juce::Graphics& g)
{
    g.fillAll(GetUIColour(0));
}

void Form_DlgWebCamOffset::resized()
{
    int y = kMargin;
    titleLabel.setBounds(kMargin, y, getWidth() - 2 * kMargin, kTitleHeight - 4);
    y += kTitleHeight;
    for (size_t p = 0; p < 2; ++p)
    {
        groupLabels[p].setBounds(kMargin, y, getWidth() - 2 * kMargin, kRowHeight - 4);
        y += kRowHeight;
        for (size_t a = 0; a < 3; ++a)
        {
            MySlider& s = *sliders[3 * p + a];
            s.setBounds(kSliderX, y, kSliderWidth, s.height);
            s.GetLabel()->setBounds(kMargin, y, kSliderX - kMargin, s.height);
            y += kRowHeight;
        }
    }
    DialogParts::PlaceOkCancel(*this, *okButton, *cancelButton, kMargin, kButtonWidth, kButtonHeight);
}

void Form_DlgWebCamOffset::buttonClicked(juce::Button* button)
{
    if (button == okButton.get())
        Accept();
    else if (button == cancelButton.get())
        Cancel();
}
