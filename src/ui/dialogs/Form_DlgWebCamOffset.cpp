/*
 * Edits two stored X Y Z offsets through six sliders. The constructor fills them from gSettings
 * and Accept alone writes back, so Cancel just closes. The sliders lie in one flat array, three
 * per point, and the constructor, GetValueSlider, Accept and resized share the index 3 * point +
 * axis. Both ways out go through CloseWindow, which ends the life of the dialog.
 */
#include "ui/dialogs/Form_DlgWebCamOffset.h"

#include "settings/SettingsStruct.h"
#include "settings/Translations.h"
#include "ui/dialogs/DialogParts.h"
#include "ui/toolkit/MyDocumentWindow.h"
#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/UIColours.h"

namespace
{
constexpr int kWidth = 260;
constexpr int kColumnX = 80;
constexpr int kHeadingWidth = 180;
constexpr int kHeadingHeight = 22;
constexpr int kSeparatorWidth = 150;
constexpr int kSliderWidth = 150;
constexpr int kGap = 11;
constexpr int kButtonWidth = 70;
constexpr int kButtonHeight = 26;
constexpr int kOkX = 80;
constexpr int kCancelX = 160;
// The range the settings keep the six values in: the sliders show every
// stored value, so OK never writes a clamped one back.
constexpr double kOffsetLimit = 1000000.0;
const char kLetters[] = "XYZ";

// Points into gSettings itself, so a write through the result changes the setting at once; a point
// other than 0 means the second reading.
double* Offset(int point)
{
    return point == 0 ? gSettings.cameraOffset1 : gSettings.cameraOffset2;
}
} // namespace

Form_DlgWebCamOffset::Form_DlgWebCamOffset() : title(Translate("DlgCameraOffset/Camera Offset"))
{
    setName(title);
    DialogParts::SetUpTitle(titleLabel, title);
    addAndMakeVisible(titleLabel);
    addAndMakeVisible(upperSeparator);
    addAndMakeVisible(lowerSeparator);
    for (int p = 0; p < 2; ++p)
    {
        MyLabel& group = groupLabels[static_cast<size_t>(p)];
        group.SetText(Translate(p == 0 ? "DlgCameraOffset/Point 1" : "DlgCameraOffset/Point 2") + ":");
        addAndMakeVisible(group);
        for (int a = 0; a < 3; ++a)
        {
            // The slot is 3 * p + a: point 1 with axis 2 (Z) lands in slot 5. The slider and its
            // label are added before the move empties the local pointer.
            auto slider = DialogParts::MakeAxisSlider(kLetters[a], Offset(p)[a], kSliderWidth, kOffsetLimit);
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
    // The height follows from the rows (see resized).
    setSize(kWidth, 0);
    // Places the rows to learn where the buttons end. The sliders and both buttons must exist by
    // now, since resized dereferences them. The final height comes from the bottom of Cancel, and
    // a negative displayMenuDlgSize adds nothing.
    resized();
    setSize(kWidth, cancelButton->getBottom() + kGap + juce::jmax(0, gSettings.displayMenuDlgSize));
}

// Defined here because the header only forward-declares MySlider, and the unique_ptr members need
// its full type to delete it.
Form_DlgWebCamOffset::~Form_DlgWebCamOffset() = default;

MySlider* Form_DlgWebCamOffset::GetValueSlider(int point, int axis) const
{
    if (point < 0 || point > 1 || axis < 0 || axis > 2)
        return nullptr;
    return sliders[static_cast<size_t>(3 * point + axis)].get();
}

void Form_DlgWebCamOffset::Accept()
{
    // All six values are stored before the window closes, because closing deletes the sliders.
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
    // From the top, 11 pixels between rows; the name labels stand left of x 80.
    int y = 0;
    // The heading takes 0 to 22, so with the gap the upper separator starts at 33; each later row
    // starts from the height of the one above.
    titleLabel.setBounds(kColumnX, y, kHeadingWidth, kHeadingHeight);
    y += kHeadingHeight + kGap;
    upperSeparator.setBounds(kColumnX, y, kSeparatorWidth, upperSeparator.height);
    y += upperSeparator.height + kGap;
    for (size_t p = 0; p < 2; ++p)
    {
        groupLabels[p].setBounds(kColumnX, y, kHeadingWidth, groupLabels[p].height);
        y += groupLabels[p].height + kGap;
        for (size_t a = 0; a < 3; ++a)
        {
            MySlider& s = *sliders[3 * p + a];
            s.setBounds(kColumnX, y, kSliderWidth, s.height);
            y += s.height + kGap;
        }
    }
    lowerSeparator.setBounds(kColumnX, y, kSeparatorWidth, lowerSeparator.height);
    y += lowerSeparator.height + kGap;
    okButton->setBounds(kOkX, y, kButtonWidth, kButtonHeight);
    cancelButton->setBounds(kCancelX, y, kButtonWidth, kButtonHeight);
}

void Form_DlgWebCamOffset::buttonClicked(juce::Button* button)
{
    if (button == okButton.get())
        Accept();
    else if (button == cancelButton.get())
        Cancel();
}
