#include "ui/mainwindow/MainForm.h"

#include "app/Command.h"
#include "controller/MachineState.h"
#include "core/SafeFile.h"
#include "core/Published.h"
#include "import/ImportFrame.h"
#include "interp/Interp.h"
#include "interp/LineList.h"
#include "motion/MotionEngine.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"
#include "settings/Translations.h"
#include "ui/mainwindow/AppSeams.h"
#include "ui/mainwindow/MainFormComponent.h"
#include "ui/mainwindow/MainFormPosted.h"
#include "ui/dialogs/Form_Log.h"
#include "app/CommandHelp.h"
#include "ui/mainwindow/Splash.h"
#include "ui/panels/Comp_GCode.h"
#include "ui/toolkit/MyLookAndFeel.h"
#include "ui/toolkit/StopControls.h"
#include "ui/toolkit/UIColours.h"
#include "ui/toolkit/WindowKinds.h"
#include "preview/GCodeLoader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace
{
// Longest status text and alert message shown (the whole text is kept).
const int kMaxShownStatus = 1000;
const int kMaxShownAlert = 4000;

const juce::uint32 kLedOff = 0xFF555555;
const juce::uint32 kLedIdle = 0xFF006400;
const juce::uint32 kLedWrongFirmware = 0xFFFF4500;
const juce::uint32 kLedMoving = 0xFFFF0000;

std::atomic<int> gCpuCountOverride{0};
// Forms with a component; the first installs the engine's alert window and
// the workers' receivers, the last one gone removes them.
int gShownForms = 0;

// A main form with its component takes the workers' progress and end states
// as messages; a headless form (tools, tests) leaves them to the workers' own
// reports.
bool FormTakesMessages()
{
    MainForm* form = gMainForm;
    return form != nullptr && form->GetComponent() != nullptr;
}

// The preview's progress and end states, posted from the thread that reports
// them to the message thread.
class FormPreviewListener : public PreviewListener
{
public:
    bool PreviewProgress(double value) override
    {
        if (!FormTakesMessages() || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
            return false;
        (new MainForm_Progress_CB(value))->post();
        return true;
    }
    bool PreviewState(int code, const juce::String& text) override
    {
        if (!FormTakesMessages() || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
            return false;
        (new MainForm_State_CB(code, text.toStdString()))->post();
        return true;
    }
};

// The imports' progress and end states, delivered on the message thread.
class FormImportReceiver : public ImportMessageReceiver
{
public:
    void ImportProgress(double value) override
    {
        if (FormTakesMessages())
            MainForm_Progress_CB(value).messageCallback();
        else
            ReportImportProgress(value);
    }
    void ImportState(int code) override
    {
        if (FormTakesMessages())
            MainForm_State_CB(code).messageCallback();
        else
            ReportImportState(code);
    }
};

FormPreviewListener gFormPreviewListener;
FormImportReceiver gFormImportReceiver;

// Text from any source: UTF-8 as it is; bytes that are not UTF-8 are taken
// one character each (Latin-1). Longer than limit: cut, with an ellipsis.
juce::String ShownText(const std::string& text, int limit)
{
    juce::String s;
    if (IsWellFormedUtf8(text.data(), text.size()))
        s = juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
    else
    {
        const size_t n = std::min(text.size(), static_cast<size_t>(limit) + 1);
        std::vector<juce::juce_wchar> wide(n + 1, 0);
        for (size_t i = 0; i < n; ++i)
            wide[i] = static_cast<unsigned char>(text[i]);
        s = juce::String(juce::CharPointer_UTF32(wide.data()));
    }
    if (s.length() > limit)
        s = s.substring(0, limit) + juce::String::fromUTF8("\xe2\x80\xa6");
    return s;
}

// A program's dialog closes by itself once the engine no longer waits for
// its answer (a Stop cancelled it): its program has ended, and an OK then
// would answer nothing.
class ProgramDialogWindow : public StopThroughAlertWindow, private juce::Timer
{
public:
    ProgramDialogWindow(const juce::String& title, const juce::String& text, juce::MessageBoxIconType icon, int id)
        : StopThroughAlertWindow(title, text, icon), alertId(id)
    {
        startTimer(100);
    }

private:
    void timerCallback() override
    {
        for (const MotionEngine::Alert& a : MotionEngine::GetPendingAlerts())
            if (a.id == alertId)
                return;
        stopTimer();
        exitModalState(0);
    }

    const int alertId;
};

// The boxes this file opens.
const WindowKind kEngineAlert("alert");
const WindowKind kProgramMessage("program message");
// The form's warnings: a failed or aborted preview pass, the start's checks.
const WindowKind kFormWarning("form warning");

// A modal alert of the kind with one button "OK" giving result, bound to key;
// the window deletes itself when closed and its accessible description is
// the message. A program's dialog (programDialogId not 0) closes by itself
// once withdrawn. The caller returns at once.
void OpenAlert(const WindowKind& kind, const juce::String& title, const juce::String& text,
               juce::MessageBoxIconType icon, int result, const juce::KeyPress& key,
               juce::ModalComponentManager::Callback* callback, int programDialogId = 0)
{
    const juce::String shownTitle = MyLookAndFeel::AlertTitle(title);
    StopThroughAlertWindow* w = programDialogId != 0
                                    ? new ProgramDialogWindow(shownTitle, text, icon, programDialogId)
                                    : new StopThroughAlertWindow(shownTitle, text, icon);
    kind.Mark(*w);
    w->setDescription(text);
    w->addButton(Translate("OK"), result, key);
    w->enterModalState(true, callback, true);
}

// The warning of a failed or aborted pass: OK on Escape.
void ShowWarning(const juce::String& title, const juce::String& text)
{
    OpenAlert(kFormWarning, title, text, juce::MessageBoxIconType::WarningIcon, 0,
              juce::KeyPress(juce::KeyPress::escapeKey), nullptr);
}

// The engine's alert on the message thread: OK (Return) and Escape answer
// it. The emergency stop that goes with Escape is the key's, by the one rule
// of the stop controls (StopRule.h: only while the machine moves, judged when
// the key is pressed), not the answer's.
void ShowEngineAlert(const MotionEngine::Alert& alert)
{
    const auto icon = alert.icon == MotionEngine::AlertIcon::Info ? juce::MessageBoxIconType::InfoIcon
                                                                  : juce::MessageBoxIconType::WarningIcon;
    const int id = alert.id;
    auto* callback = juce::ModalCallbackFunction::create([id](int) { MotionEngine::AnswerAlert(id, false); });
    OpenAlert(alert.programDialog ? kProgramMessage : kEngineAlert, ShownText(alert.title, kMaxShownAlert),
              ShownText(alert.message, kMaxShownAlert), icon, 1, juce::KeyPress(juce::KeyPress::returnKey), callback,
              alert.programDialog ? id : 0);
}

// Called on the posting thread: only posts.
void PresentEngineAlert(const MotionEngine::Alert& alert)
{
    PostToMessageThread([alert] {
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            ShowEngineAlert(alert);
    });
}

void CopyField(wchar_t* field, int capacity, const juce::String& text)
{
    CopyToWide(field, capacity, capacity - 1, text);
}

// The form's component as the target of files dragged onto it.
class DropTargetComponent : public MainFormComponent, public juce::FileDragAndDropTarget
{
public:
    explicit DropTargetComponent(MainForm& f) : MainFormComponent(f), owner(f) {}
    bool isInterestedInFileDrag(const juce::StringArray& files) override
    {
        return owner.IsInterestedInFileDrag(files);
    }
    void filesDropped(const juce::StringArray& files, int, int) override { owner.FilesDropped(files); }

private:
    MainForm& owner;
};

void ShowLogOfForm()
{
    if (MainForm* form = gMainForm)
        form->ShowLog();
}
} // namespace

// ---------------------------------------------------------------- component

MainFormComponent::MainFormComponent(MainForm& owner)
    : juce::TabbedComponent(juce::TabbedButtonBar::TabsAtBottom), form(owner)
{
    paintedBackground = GetUIColour(0);
    addTab(" ", GetUIColour(3), &layout, false);
    setColour(juce::TabbedComponent::backgroundColourId, GetUIColour(3));
    setColour(juce::TabbedComponent::outlineColourId, GetUIColour(10));
    setTabBarDepth(26);
    setCurrentTabIndex(0);
    status.setColour(juce::Label::textColourId, GetUIColour(12));
    status.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(status);
    addAndMakeVisible(bufferBar);
    addAndMakeVisible(progressBar);
    addAndMakeVisible(led);
    addChildComponent(bubble);
    overlay.setMouseCursor(juce::MouseCursor::WaitCursor);
}

MainFormComponent::~MainFormComponent()
{
    // The tab's content is a member, gone before the tabbed component's own
    // destructor runs.
    clearTabs();
    bubble.setVisible(false);
}

void MainFormComponent::ApplyColours()
{
    setTabBackgroundColour(0, GetUIColour(3));
    setColour(juce::TabbedComponent::backgroundColourId, GetUIColour(3));
    setColour(juce::TabbedComponent::outlineColourId, GetUIColour(10));
    // The label follows the set too, so that it stays legible on the new
    // background.
    status.setColour(juce::Label::textColourId, GetUIColour(12));
}

void MainFormComponent::paint(juce::Graphics& g)
{
    const juce::Colour now = GetUIColour(0);
    if (now != paintedBackground)
    {
        paintedBackground = now;
        ApplyColours();
    }
    juce::TabbedComponent::paint(g);
}

void MainFormComponent::resized()
{
    juce::TabbedComponent::resized();
    const int w = getWidth();
    const int h = getHeight();
    const int y = h - 21;
    led.setBounds(w - 21, y, 19, 19);
    bufferBar.setBounds(w - 51, y, 28, 19);
    progressBar.setBounds(w - 153, y, 100, 19);
    status.setBounds(100, y, juce::jmax(0, progressBar.getX() - 100), 19);
    overlay.setBounds(getLocalBounds());
}

// ---------------------------------------------------------------- posted side

void MainFormPosted::Show(MainForm& form, const Record& record)
{
    MainFormComponent* c = form.GetFormComponent();
    if (c == nullptr)
        return;
    switch (record.kind)
    {
    case Kind::Status:
        c->GetStatusLabel().setText(ShownText(record.text, kMaxShownStatus), juce::dontSendNotification);
        break;
    case Kind::Log:
        if (Form_Log* log = form.GetLogForm())
            log->AppendLog(record.withTime ? record.text + " (" + std::to_string(record.ms) + "ms)" : record.text);
        break;
    case Kind::Clear:
        if (Form_Log* log = form.GetLogForm())
            log->ClearLog();
        break;
    }
}

void MainFormPosted::ShowProgress(MainForm& form, double value)
{
    if (MainFormComponent* c = form.GetFormComponent())
        c->progressBar.SetValue(value);
}

// ---------------------------------------------------------------- form

MainForm::MainForm()
{
    InstallAppWindowSeam();
}

MainForm::MainForm(MainWindow* window) : mainWindow(window)
{
    InstallAppWindowSeam();
    component = std::make_unique<DropTargetComponent>(*this);
    MainFormPosted::FormBuilt();
    component->progressBar.SetValue(GetProgress());
    gUIStateManager.Register(this);
    if (gShownForms++ == 0)
    {
        MotionEngine::SetAlertPresenter(&PresentEngineAlert);
        HelpWindowHandlers help;
        help.showLog = &ShowLogOfForm;
        help.showAbout = &ShowSplash;
        SetHelpWindowHandlers(help);
        SetPreviewListener(&gFormPreviewListener);
        SetImportMessageReceiver(&gFormImportReceiver);
    }
}

MainForm::~MainForm()
{
    if (component != nullptr)
    {
        DeleteWindows();
        if (--gShownForms == 0)
        {
            MotionEngine::SetAlertPresenter({});
            SetHelpWindowHandlers({});
            SetPreviewListener(nullptr);
            SetImportMessageReceiver(nullptr);
            MainFormPosted::FormsGone();
        }
        gUIStateManager.Unregister(this);
    }
    if (gMainForm == this)
    {
        Publish(gMainForm, nullptr);   // read by other threads
        Report::SetAudience(false);
    }
}

juce::Component* MainForm::GetComponent() const
{
    return component.get();
}

Layout_Main* MainForm::GetLayout() const
{
    return component != nullptr ? &component->GetLayout() : nullptr;
}

int MainForm::GetToolbarCount() const
{
    Layout_Main* layout = GetLayout();
    return layout != nullptr ? layout->GetToolbarCount() : 0;
}

juce::Toolbar* MainForm::GetToolbar(int index) const
{
    Layout_Main* layout = GetLayout();
    return layout != nullptr ? layout->GetToolbar(index) : nullptr;
}

void MainForm::UpdateToolbarButtons()
{
    if (Layout_Main* layout = GetLayout())
        layout->UpdateToolbarButtons();
}

void MainForm::SetBusy(bool on)
{
    if (busy == on)
        return;
    busy = on;
    if (component == nullptr)
        return;
    juce::Component& overlay = component->GetBusyOverlay();
    if (on)
    {
        overlay.setBounds(component->getLocalBounds());
        component->addAndMakeVisible(overlay);
        overlay.toFront(false);
    }
    else
    {
        component->removeChildComponent(&overlay);
    }
}

void MainForm::SetProgressText(const std::string& text)
{
    if (component == nullptr)
        return;
    component->GetProgressBar().SetText(text.empty() ? juce::String() : ShownText(text, kMaxShownStatus));
}

void MainForm::ShowHint(const std::string& text, int x, int y, int placement)
{
    if (component == nullptr)
        return;
    juce::BubbleMessageComponent& bubble = component->GetBubble();
    bubble.setAllowedPlacement(placement);
    juce::AttributedString s;
    s.append(ShownText(text, kMaxShownAlert), juce::Font(15.0f), GetUIColour(12));
    bubble.showAt(juce::Rectangle<int>(x, y, 1, 1), s, 1500, true, false);
}

void MainForm::StoreComputerDescription(const juce::String& os, const juce::String& cpu, int memMegabytes,
                                        const juce::String& gfx)
{
    CopyField(gSettings.os, 32, os);
    CopyField(gSettings.cpu, 32, cpu);
    gSettings.mem = memMegabytes;
    CopyField(gSettings.gfx, 96, gfx);
}

void MainForm::SetCpuCountOverride(int count)
{
    gCpuCountOverride.store(count);
}

void MainForm::OneTimeChecks()
{
    const int override = gCpuCountOverride.load();
    const int cpus = override > 0 ? override : juce::SystemStats::getNumCpus();
    if (cpus < 2)
        OpenAlert(kFormWarning, {},
                  Translate("Computer with at least dual core CPU is recommended for this software!"),
                  juce::MessageBoxIconType::WarningIcon, 0, juce::KeyPress(juce::KeyPress::returnKey), nullptr);

    // The 3D view's context names the graphics; there is none yet.
    StoreComputerDescription(juce::SystemStats::getOperatingSystemName() +
                                 (juce::SystemStats::isOperatingSystem64Bit() ? " (64 bit)" : " (32 bit)"),
                             juce::SystemStats::getCpuVendor() + " (" + juce::String(cpus) + ")",
                             juce::SystemStats::getMemorySizeInMegabytes(), {});

    const MachineState* m = gMachineState;
    if (m != nullptr && m->isOpen != 0 && m->firmwareOk == 0)
        OpenAlert(kFormWarning, {}, Translate("Firmware version is not correct!"),
                  juce::MessageBoxIconType::WarningIcon, 0, juce::KeyPress(juce::KeyPress::returnKey), nullptr);
}

void MainForm::Refresh()
{
    MainFormComponent* c = component.get();
    if (c == nullptr)
        return;
    // A worker's progress stored from another thread.
    const double progress = GetProgress();
    c->progressBar.SetValue(progress);

    if (c->countdown > 0)
    {
        if (--c->countdown > 0)
            return;
        OneTimeChecks();
    }
    RefreshStatusRow();
}

void MainForm::RefreshStatusRow()
{
    MainFormComponent& c = *component;
    MachineState* state = gMachineState;
    if (state == nullptr)
    {
        c.led.SetColour(juce::Colour(kLedOff));
        return;
    }
    // The fields shown, copied under the state's lock (the engine's thread
    // writes them with each status). The lock is only tried: a driver in
    // the middle of an exchange holds it, and the row then waits for the
    // next tick rather than the message thread for the controller.
    struct
    {
        int isOpen, firmwareOk, controllerType, sourceIndex;
        double bufferUtil;
        juce::int64 output;
        double spindle;
    } s;
    {
        std::unique_lock<PiRecursiveMutex> guard(state->lock, std::try_to_lock);
        if (!guard.owns_lock())
            return;
        s = {state->isOpen, state->firmwareOk, state->controllerType, state->sourceIndex, state->bufferUtil,
             static_cast<juce::int64>(state->output), state->spindleSpeed};
    }
    const auto* m = &s;

    int ledState;
    if (m->isOpen == 0)
    {
        ledState = 0;
        if (!busy)
            c.bufferBar.SetValue(0.0);
    }
    else if (busy)
    {
        ledState = 1;   // a worker shows its progress; the bar keeps its value
    }
    else
    {
        const double u = m->bufferUtil;
        if (u > 0.0)   // not a number counts as empty
        {
            c.bufferBar.SetValue(juce::jlimit(0.01, 0.9999, u));
            ledState = 2;
        }
        else
        {
            c.bufferBar.SetValue(0.0);
            ledState = 1;
        }
    }

    const juce::int64 outputs = m->output;
    if (outputs != c.lastOutputs)
    {
        c.lastOutputs = outputs;
        c.lastLedState = -1;
    }
    // The spindle and coolant ticks follow what turns now: the engine's
    // switch record (its count of changes, read without waiting) and the
    // spindle the controller reports.
    const MotionEngine* engine = gMotionEngine;
    const int64_t switches = (m->spindle > 0.0 ? 1 : m->spindle < 0.0 ? 2 : 0) |
                             (engine != nullptr ? static_cast<int64_t>(engine->Switches().Version()) << 2 : 0);
    if (switches != c.lastSwitches)
    {
        c.lastSwitches = switches;
        c.lastLedState = -1;
    }

    const int firmwareOk = m->firmwareOk != 0 ? 1 : 0;
    const int type = m->controllerType;
    if (ledState != c.lastLedState || firmwareOk != c.lastFirmwareOk || type != c.lastType)
    {
        c.led.SetText({});
        juce::uint32 colour = kLedOff;
        if (ledState == 1)
            colour = firmwareOk != 0 ? kLedIdle : kLedWrongFirmware;
        else if (ledState == 2)
            colour = kLedMoving;
        c.led.SetColour(juce::Colour(colour));
        if (Command* command = gCommand)
            command->Refresh();
        c.lastLedState = ledState;
        c.lastFirmwareOk = firmwareOk;
        c.lastType = type;
    }

    const int index = m->sourceIndex;
    if (index != c.lastIndex)
    {
        int line = -1;
        if (MotionEngine* engine = gMotionEngine)
            line = engine->GetBuffer().GetExecutedLine(index);
        if (line > 0 && line != c.lastLine)
            if (Comp_GCode* panel = gCompGCode)
                panel->SelectRowNoSimUpdateASync(line);
        c.lastLine = line;
        c.lastIndex = index;
    }
}

// ---------------------------------------------------------------- worker messages

MainForm_Progress_CB::MainForm_Progress_CB(double v) : value(v), busy(v != 0.0) {}

MainForm_Progress_CB::MainForm_Progress_CB(const std::string& t, bool b, double v) : value(v), text(t), busy(b) {}

void MainForm_Progress_CB::messageCallback()
{
    MainForm* form = gMainForm;
    if (form == nullptr)
        return;
    MainForm::SetProgress(value);
    form->SetProgressText(text);
    form->SetBusy(busy);
}

MainForm_State_CB::MainForm_State_CB(int c) : code(c) {}

MainForm_State_CB::MainForm_State_CB(int c, const std::string& t) : code(c), text(t) {}

void MainForm_State_CB::messageCallback()
{
    MainForm* form = gMainForm;
    if (form == nullptr)
        return;
    Command* command = gCommand;
    Comp_GCode* panel = gCompGCode;
    const wchar_t* fileName = gProgram.GetFileName();
    switch (code)
    {
    case 0:
    case 1:
    case 2:
    case 3:
        if (code == 1 && fileName != nullptr && command != nullptr)
            command->AddRecentFile(juce::String(fileName));
        if (panel != nullptr)
            panel->UpdateContent(code == 1 ? 0 : 1);
        if (command != nullptr)
            command->Refresh();
        form->ApplyDisplaySettings();
        // A newly loaded program is shown whole; a view that follows the
        // machine position stays with it.
        if (code == 1 && command != nullptr && gSettings.displayFollowPosition == 0)
            if (GCode_Loader* loader = gGCodeLoader; loader != nullptr && loader->TakeNewProgram())
                command->On_View_ZoomPart();
        if (code == 2)
            ShowWarning("Error in G-code!", ShownText(text, kMaxShownAlert));
        else if (code == 3)
            ShowWarning("Abort!", "Operation was aborted.");
        break;
    case 5:
        if (gProgram.GetTotalLength() <= 0)
        {
            if (command != nullptr)
                command->Refresh();
            break;
        }
        if (fileName != nullptr && command != nullptr)
            command->AddRecentFile(juce::String(fileName));
        if (!IsMachineBusy())
            if (GCode_Loader* loader = gGCodeLoader)
                loader->Start();
        break;
    case 6:
        if (command != nullptr)
            command->Refresh();
        ShowWarning("Error in import file!", {});
        break;
    default:
        break;   // 4: the toolpath store changed; nothing to show
    }
}
