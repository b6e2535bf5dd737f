// The window of a program's operator dialog.

#include "ui/dialogs/Form_DlgGCode.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "interp/OperatorDialog.h"
#include "settings/Translations.h"
#include "ui/toolkit/MyDocumentWindow.h"
#include "ui/toolkit/MySlider.h"

namespace
{
constexpr int kMargin = 8;
constexpr int kLabelWidth = 150;
constexpr int kSliderWidth = 220;
constexpr int kRowGap = 4;
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 26;
// How often an open window looks whether its dialog was answered elsewhere.
constexpr int kAnsweredCheckMs = 100;

class DlgGCodeContent : public juce::Component, private juce::Timer
{
public:
    explicit DlgGCodeContent(std::shared_ptr<Interpreter::OperatorDialogCls> d) : dialog(std::move(d))
    {
        setName(dialog->GetWindowTitle());
        const Interpreter::OperatorDialogForm& form = dialog->GetForm();
        for (const Interpreter::OperatorDialogForm::Slider& s : form.getSliders())
        {
            auto slider = std::make_unique<MySlider>();
            slider->SetLabelText(s.label);
            slider->SetRange(s.minimum, s.maximum, s.interval, 0.0, 0.0, s.value);
            slider->SetValue(s.value);
            addAndMakeVisible(*slider);
            sliders.push_back(std::move(slider));
        }
        okButton.setButtonText(Translate("OK"));
        cancelButton.setButtonText(Translate("Cancel"));
        okButton.addShortcut(juce::KeyPress(juce::KeyPress::returnKey));
        cancelButton.addShortcut(juce::KeyPress(juce::KeyPress::escapeKey));
        okButton.onClick = [this] { Finish(true); };
        cancelButton.onClick = [this] { Finish(false); };
        addAndMakeVisible(okButton);
        addAndMakeVisible(cancelButton);

        columns = form.getColumnCount();
        rows = (static_cast<int>(sliders.size()) + columns - 1) / columns;
        const int rowHeight = (sliders.empty() ? 22 : sliders.front()->height) + kRowGap;
        setSize(kMargin + columns * (kLabelWidth + kSliderWidth + kMargin),
                kMargin + rows * rowHeight + kMargin + kButtonHeight + kMargin);
        startTimer(kAnsweredCheckMs);
    }

    void resized() override
    {
        int index = 0;
        for (auto& slider : sliders)
        {
            const int column = index / std::max(rows, 1);
            const int row = index % std::max(rows, 1);
            const int x = kMargin + column * (kLabelWidth + kSliderWidth + kMargin) + kLabelWidth;
            slider->setBounds(x, kMargin + row * (slider->height + kRowGap), kSliderWidth, slider->height);
            ++index;
        }
        const int y = getHeight() - kMargin - kButtonHeight;
        cancelButton.setBounds(getWidth() - kMargin - kButtonWidth, y, kButtonWidth, kButtonHeight);
        okButton.setBounds(cancelButton.getX() - kMargin - kButtonWidth, y, kButtonWidth, kButtonHeight);
    }

    std::vector<std::unique_ptr<MySlider>>& GetSliders() { return sliders; }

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
    std::vector<std::unique_ptr<MySlider>> sliders;
    juce::TextButton okButton;
    juce::TextButton cancelButton;
    int columns = 1;
    int rows = 0;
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
