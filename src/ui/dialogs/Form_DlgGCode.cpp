// The window of a program's operator dialog.

#include "ui/dialogs/Form_DlgGCode.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <limits>

#include "interp/OperatorDialog.h"
#include "settings/SettingsStruct.h"
#include "settings/Translations.h"
#include "ui/toolkit/MyDocumentWindow.h"
#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/MyWidgets.h"
#include "ui/toolkit/UIColours.h"
#include "ui/toolkit/WindowKinds.h"

namespace
{
// The window of a program's own dialog with fields.
const WindowKind kProgramDialog("program dialog");

constexpr int kColumnWidth = 310;        // one column; two give 620
constexpr int kColumnX = 150;            // the sliders (labels to their left)
constexpr int kSliderWidth = 150;
constexpr int kTitleHeight = 22;
constexpr int kSeparatorY = 33;
constexpr int kRowsY = 39;
constexpr int kRowGap = 11;
constexpr int kButtonGap = 12;           // from the lower separator's top to the buttons
constexpr int kButtonWidth = 70;
constexpr int kButtonHeight = 26;
constexpr int kOkX = 130;                // Cancel 80 further; second column 310 further
constexpr int kHeightBudget = 2967;
// How often an open window looks whether its dialog was answered elsewhere.
constexpr int kAnsweredCheckMs = 100;

// The slider grid of a field: 10^-decimals, kept where the slider can work
// with it (a program may give any number of decimals).
double UsableInterval(double interval)
{
    if (!(interval >= 1e-7))
        return 1e-7;
    if (!(interval <= 1e9))
        return 1e9;
    return interval;
}

class DlgGCodeContent : public juce::Component, private juce::Timer
{
public:
    explicit DlgGCodeContent(std::shared_ptr<Interpreter::OperatorDialogCls> d) : dialog(std::move(d))
    {
        const Interpreter::OperatorDialogForm& form = dialog->GetForm();
        setName(form.getName());
        title.setText(form.getName(), juce::dontSendNotification);
        title.setFont(juce::Font(20.0f, juce::Font::bold));
        title.setJustificationType(juce::Justification::centredLeft);
        title.setColour(juce::Label::textColourId, GetUIColour(12).withAlpha(0.9f));
        addAndMakeVisible(title);
        addAndMakeVisible(upperSeparator);
        addAndMakeVisible(lowerSeparator);
        for (const Interpreter::OperatorDialogForm::Slider& s : form.getSliders())
        {
            auto slider = std::make_unique<MySlider>();
            slider->SetLabelText(s.label + ":");
            const double interval = UsableInterval(s.interval);
            slider->SetRange(s.minimum, s.maximum, interval, interval, s.maximum > 0.0 ? s.maximum : 0.0,
                             std::numeric_limits<double>::quiet_NaN());
            // A value that is no number (a NaN default) leaves the slider at
            // 0 held in the range.
            slider->SetValue(std::isfinite(s.value) ? s.value : 0.0);
            slider->width = kSliderWidth;
            addAndMakeVisible(*slider);
            addAndMakeVisible(*slider->GetLabel());
            sliders.push_back(std::move(slider));
        }
        columns = form.getColumnCount();
        if (columns > 1)
            addAndMakeVisible(columnSeparator);
        okButton.setButtonText(Translate("OK"));
        cancelButton.setButtonText(Translate("Cancel"));
        okButton.addShortcut(juce::KeyPress(juce::KeyPress::returnKey));
        cancelButton.addShortcut(juce::KeyPress(juce::KeyPress::escapeKey));
        okButton.onClick = [this] { Finish(true); };
        cancelButton.onClick = [this] { Finish(false); };
        addAndMakeVisible(okButton);
        addAndMakeVisible(cancelButton);
        Layout();
        startTimer(kAnsweredCheckMs);
    }

    // Places everything and sets the size: the title, the upper separator,
    // the rows (the first column takes the larger half), the column
    // separator, the lower separator and the buttons.
    void Layout()
    {
        const int width = columns * kColumnWidth;
        const int n = static_cast<int>(sliders.size());
        const int firstColumn = columns > 1 ? (n + 1) / 2 : n;
        title.setBounds(0, 0, width, kTitleHeight);
        upperSeparator.setBounds(0, kSeparatorY, width - 30, upperSeparator.height);
        // The rows' gaps shrink when a very long dialog would pass the
        // height budget.
        const int rowHeight = sliders.empty() ? 22 : sliders.front()->height;
        const int longest = juce::jmax(firstColumn, n - firstColumn);
        int gap = kRowGap;
        const int fixed = kRowsY + kButtonGap + kButtonHeight + kRowGap + juce::jmax(0, gSettings.displayMenuDlgSize);
        while (gap > 0 && fixed + longest * (rowHeight + gap) > kHeightBudget)
            --gap;
        int bottom = kRowsY;
        int y = kRowsY;
        for (int i = 0; i < n; ++i)
        {
            if (i == firstColumn)
                y = kRowsY;
            const int x = kColumnX + (i < firstColumn ? 0 : kColumnWidth);
            MySlider& s = *sliders[static_cast<size_t>(i)];
            s.setBounds(x, y, kSliderWidth, s.height);
            y = s.getBottom() + gap;
            bottom = juce::jmax(bottom, y);
        }
        if (columns > 1)
            columnSeparator.setBounds(kColumnWidth, kRowsY, 8, bottom - kRowsY);
        lowerSeparator.setBounds(0, bottom, width - 30, lowerSeparator.height);
        const int buttonsY = bottom + kButtonGap;
        const int okX = kOkX + (columns - 1) * kColumnWidth;
        okButton.setBounds(okX, buttonsY, kButtonWidth, kButtonHeight);
        cancelButton.setBounds(okX + 80, buttonsY, kButtonWidth, kButtonHeight);
        setSize(width, buttonsY + kButtonHeight + kRowGap + juce::jmax(0, gSettings.displayMenuDlgSize));
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(GetUIColour(0));
    }


private:
    void Finish(bool ok)
    {
        stopTimer();
        if (ok)
        {
            std::vector<Interpreter::OperatorDialogForm::Slider>& fields = dialog->GetForm().getSliders();
            for (size_t i = 0; i < fields.size() && i < sliders.size(); ++i)
                fields[i].value = sliders[i]->GetValue();
        }
        dialog->Answer(ok);
        Close(ok ? MyDocumentWindow::kOk : MyDocumentWindow::kCancel);
    }

    void timerCallback() override
    {
        // Answered elsewhere: a stop cancelled the dialog, or its program
        // gave it up.
        if (dialog->IsAnswered() || dialog->IsAbandoned())
        {
            stopTimer();
            Close(MyDocumentWindow::kCancel);
        }
    }

    void Close(int result)
    {
        if (auto* window = findParentComponentOfClass<MyDocumentWindow>())
            window->CloseWithResult(result);   // deletes this too
    }

    std::shared_ptr<Interpreter::OperatorDialogCls> dialog;
    juce::Label title;
    MySeparatorH upperSeparator;
    MySeparatorV columnSeparator;
    MySeparatorH lowerSeparator;
    std::vector<std::unique_ptr<MySlider>> sliders;
    juce::TextButton okButton;
    juce::TextButton cancelButton;
    int columns = 1;
};
} // namespace

juce::Component* Form_DlgGCode::ShowWindow(const std::shared_ptr<Interpreter::OperatorDialogCls>& dialog)
{
    if (dialog == nullptr || dialog->IsAnswered())
        return nullptr;
    // The window answers it: nobody else takes it from the queue.
    Interpreter::WithdrawOperatorDialog(dialog.get());
    auto* content = new DlgGCodeContent(dialog);
    auto* window = new MyDocumentWindow(nullptr, content, true, false, false, false, 0, 0, true);
    kProgramDialog.Mark(*window);
    window->setName(dialog->GetWindowTitle());
    window->setVisible(true);
    // The close button (result 0) answers Cancel; OK and Cancel have
    // answered already, so this changes nothing for them.
    std::shared_ptr<Interpreter::OperatorDialogCls> answered = dialog;
    window->enterModalState(true, juce::ModalCallbackFunction::create([answered](int) { answered->Answer(false); }),
                            false);
    return window;
}

void Form_DlgGCode::InstallPresenter()
{
    Interpreter::SetOperatorDialogPresenter([](std::shared_ptr<Interpreter::OperatorDialogCls> dialog) {
        // On the engine thread: only posts. Without a message loop the
        // dialog stays queued for TakeOperatorDialog.
        if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
            return;
        juce::MessageManager::callAsync([dialog] { ShowWindow(dialog); });
    });
}

void Form_DlgGCode::RemovePresenter()
{
    Interpreter::SetOperatorDialogPresenter({});
}
