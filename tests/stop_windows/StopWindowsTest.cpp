// The one rule of the stop controls (app/StopRule.h) in every window the
// program opens beside its main window, as a machinist meets each during a
// cut, with the X server's keys and pointer. The windows are the kinds the
// program enters into its list (ui/toolkit/WindowKinds.h), one case each; a
// kind this file cannot open fails its case, so a window added later is tried
// as soon as it is entered. In each window:
// - over a moving job the Pause key (Backspace) and the toolbar's Pause hold
//   it; over a held job the Pause key never resumes it, nor does the
//   toolbar's Pause while the window stays above the main one (a click that
//   closes a menu, a pop-up or the About picture, or takes the keyboard from
//   a tool window, leaves the main window in front, whose Pause resumes; a
//   dialog of the main form keeps it from resuming while it is open);
// - the Stop key ends the job;
// - Escape at rest closes a box (an alert, a menu, a pop-up) without the
//   emergency stop, and elsewhere engages the emergency stop, which a second
//   Escape there never releases;
// - Escape while the machine moves raises the emergency stop (a box closes
//   with it).

#include "MainWindowRoads.h"

#include "app/FileOpen.h"
#include "app/WindowSeam.h"
#include "import/ImportOptions.h"
#include "machinecmds/MachineCommands.h"
#include "machinecmds/MachineWindowSeam.h"
#include "machinecmds/PositionDialogs.h"
#include "ui/dialogs/Form_Editor.h"
#include "ui/dialogs/LoopDialog.h"
#include "ui/mainwindow/Layout_Main.h"
#include "ui/mainwindow/MachineCmdSeams.h"
#include "ui/panels/Comp_GCode.h"
#include "ui/panels/Comp_JogPanel.h"
#include "ui/panels/Comp_MDI.h"
#include "ui/settings/Form_Settings.h"
#include "ui/toolkit/KeyValue.h"
#include "ui/toolkit/MyDocumentWindow.h"
#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/MyWidgets.h"
#include "ui/toolkit/WindowKinds.h"

#include <set>

using namespace WindowRoads;

namespace
{
// A cut of 20 s along X.
const char* const kLongCut = "G21 G90\nG0 X0 Y0\nG1 X200 F600\nG1 X0\nM2\n";
// A cut whose program shows its message on the way (once the machine has come
// to rest at X3).
const char* const kCutWithMessage = "G21 G90\nG0 X0 Y0\nG1 X3 F600\n(msgdlg,Check|the part)\nG1 X200\nG1 X0\nM2\n";
// A program that shows its message once the machine stands at X5.
const char* const kMessageAtRest = "G21 G90\nG0 X0 Y0\nG1 X5 F3000\n(msgdlg,Check|Check the part)\nG1 X10\nM2\n";
// A cut whose program asks for a value on the way (the interpreter asks
// while the machine still cuts to X30).
const char* const kCutWithDialog =
    "G21 G90\nG0 X0 Y0\nG1 X30 F600\n(name,Depth)\n(dlg,Depth,2,-5,-50,0)\nG1 X200\nG1 X0\nM2\n";

constexpr int kEmergencyStop = 227;
constexpr int kShowLog = 1140;
constexpr int kAbout = 1141;
constexpr int kEditToolTable = 878;
// The key the test binds to the Stop (it has none by default).
const juce::KeyPress kStopKey(juce::KeyPress::F12Key);
const char* const kStopKeyName = "F12";

MotionEngine& Engine()
{
    return *gMotionEngine;
}

bool Idle()
{
    return Engine().GetEngineState() == MotionEngine::StateIdle;
}


bool StopRaised()
{
    return Engine().HardStopHeld();
}

// Runs the message loop until the condition holds or ms have passed.
bool WaitForMs(const std::function<bool()>& condition, int ms)
{
    const juce::uint32 end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(ms);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        GuiTest::RunLoop(5);
    }
    return true;
}

size_t Count(int id)
{
    const std::vector<int>& ran = MainWindowTest::Executed();
    return static_cast<size_t>(std::count(ran.begin(), ran.end(), id));
}

// The window of the kind on the desktop, the one opened last; null when
// none shows.
juce::Component* ShownOfKind(const juce::String& kind)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (juce::Component* c = desktop.getComponent(i); c != nullptr && c->isShowing())
            if (const WindowKind* k = WindowKind::Of(c); k != nullptr && kind == k->GetName())
                return c;
    return nullptr;
}
} // namespace

class StopWindows : public RoadsEnv, public ::testing::WithParamInterface<std::string>
{
public:
    // How the test meets a kind of window.
    struct Opener
    {
        const char* kind;
        // Opens it before the job starts (the job then starts from outside,
        // as the pipe starts it) ...
        void (StopWindows::*atRest)() = nullptr;
        // ... or while the job moves (the program's own windows: none, the
        // program opens them).
        void (StopWindows::*whileMoving)() = nullptr;
        // The program of the job.
        const char* program = kLongCut;
        // The window holds the keyboard; without it the main window's keys
        // go to it (a menu).
        bool takesKeyboard = true;
        // Escape answers or closes it (a box, a menu, a pop-up); elsewhere
        // it is only the emergency stop's key.
        bool escapeIsItsOwn = false;
        // A click on the toolbar leaves no window above the main one (it
        // closes a menu, a pop-up or the About picture, or takes the
        // keyboard from a tool window), and the main window's Pause then
        // resumes. (A dialog of the main form, modal or not, keeps the
        // toolbar's Pause from resuming while it is open.)
        bool clickLeavesIt = false;
        // It opens only once the machine stands (a program's message comes
        // when the motion before it has come to rest): Escape in it never
        // meets a moving machine.
        bool opensAtRest = false;
    };

    static const std::vector<Opener>& Openers();

protected:
    void SetUp() override
    {
        RoadsEnv::SetUp();
        gSettings.displayJogPanel = 0;
    }

    void TearDown() override
    {
        CloseAll();
        if (gMotionEngine != nullptr && window != nullptr && StopRaised())
            gCommand->Execute(kEmergencyStop);
        loopSlider.reset();
        RoadsEnv::TearDown();
    }

    static void BindStopKey()
    {
        std::vector<CommandKeyEntry> keys = Command::GetDefaultKeys();
        keys.push_back({"Machine/Stop", KeyValueOf(kStopKey), {}, 0});
        gCommand->ApplyKeys(keys);
        ASSERT_EQ(gCommand->FindIdByKey(KeyValueOf(kStopKey)), kStop);
    }

    // ---- the openers

    void OpenAbout() { gCommand->Execute(kAbout); }

    // The input line's refusal: a line run while the job moves.
    void OpenMdiRefusal()
    {
        Comp_MDI& mdi = *gCompGCode->GetMDI();
        ASSERT_TRUE(PointerClick(mdi));
        ASSERT_TRUE(WaitFor([&] { return mdi.hasKeyboardFocus(false); }, 10));
        mdi.setText({}, false);
#ifdef BREV_XDOTOOL
        ASSERT_TRUE(Xdo({"type", "--delay", "30", "G0 X5"}));
        ASSERT_TRUE(WaitFor([&] { return mdi.GetLineText() == "G0 X5"; }, 10)) << mdi.GetLineText();
        ASSERT_TRUE(Xdo({"key", "Return"}));
#endif
    }

    void OpenCameraOffset() { MachineWindow::OpenCameraOffsetDialog(); }
    void OpenControllerParameters() { MachineWindow::OpenControllerParameters(); }

    // The settings window's colours page and the colour selector of its
    // first picker.
    void OpenColourPicker()
    {
        OpenSettings();
        MyDocumentWindow* w = gMainForm->GetSettingsWindow();
        ASSERT_NE(w, nullptr);
        auto* settings = dynamic_cast<Form_Settings*>(w->GetContent());
        ASSERT_NE(settings, nullptr);
        MyColorPicker* picker = nullptr;
        for (int row = 0; row < settings->getNumRows() && picker == nullptr; ++row)
        {
            settings->SelectPage(row);
            GuiTest::Settle();
            if (settings->GetPage() != nullptr)
                picker = GuiTest::FindChild<MyColorPicker>(*settings->GetPage());
        }
        ASSERT_NE(picker, nullptr) << "no page has a colour picker";
        auto* star = GuiTest::FindChild<juce::DrawableButton>(*picker);
        ASSERT_NE(star, nullptr);
        ASSERT_TRUE(WaitFor([&] { return star->isShowing(); }, 10)) << "the picker is not on the page's screen";
        ASSERT_TRUE(PointerClick(*star));
    }

    // The editor with an empty document: Backspace there deletes nothing,
    // and pauses.
    void OpenEditor()
    {
        Window::ShowEditor();
        MyDocumentWindow* w = gMainForm->GetEditorWindow();
        ASSERT_NE(w, nullptr);
        auto* editor = dynamic_cast<Form_Editor*>(w->GetContent());
        ASSERT_NE(editor, nullptr);
        editor->GetDocument().replaceAllContent({});
    }

    // The editor's Verify on a text that does not read.
    void OpenEditorWarning()
    {
        ASSERT_NO_FATAL_FAILURE(OpenEditor());
        MyDocumentWindow* w = gMainForm->GetEditorWindow();
        ASSERT_NE(w, nullptr);
        auto* editor = dynamic_cast<Form_Editor*>(w->GetContent());
        ASSERT_NE(editor, nullptr);
        editor->GetDocument().replaceAllContent("G1 X[1+\n");
        editor->Clicked(&editor->GetVerifyButton());
    }

    void OpenImportOptions()
    {
        importOptions = std::make_unique<ImportCADOptions>();
        Window::OpenImportOptions(kImportDxf, importOptions.get(), [](int) {});
    }

    void OpenInputHistory()
    {
        Comp_MDI& mdi = *gCompGCode->GetMDI();
        mdi.AddToHistory("G0 X1", 0);
        ASSERT_TRUE(PointerClick(mdi));
        ASSERT_TRUE(WaitFor([&] { return mdi.hasKeyboardFocus(false); }, 10));
#ifdef BREV_XDOTOOL
        ASSERT_TRUE(Xdo({"key", "Up"}));
#endif
    }

    Comp_JogPanel& JogPanel() { return gMainForm->GetLayout()->GetLeftColumn().GetJogPanel(); }
    void OpenJogPad() { JogPanel().PanelButtonClicked(nullptr); }
    void OpenValueEditor() { JogPanel().PanelDoubleClicked(nullptr); }

    void OpenLog() { gCommand->Execute(kShowLog); }

    // The loop count's box, opened as its command opens it but without
    // waiting in a loop of its own.
    void OpenLoopCount()
    {
        std::unique_ptr<juce::AlertWindow> box = CreateLoopDialog(loopSlider);
        box.release()->enterModalState(true, nullptr, true);
    }

    void OpenMachineMenu() { ASSERT_NE(OpenMenu("Machine"), nullptr); }

    void OpenMessageBox() { MachineWindow::ShowFirmwareResult(true, "Firmware update SUCCESS!"); }

    // A program whose preview pass fails; the cut is loaded after it.
    void OpenPassWarning()
    {
        gCommand->LoadProgramText("G1 X[1+\nM2\n");
        ASSERT_TRUE(WaitFor([] { return ShownOfKind("form warning") != nullptr; }, 20));
    }

    void OpenPassword()
    {
        const std::wstring password = L"secret";
        wcsncpy(gSettings.password, password.c_str(), 32);
        gSettings.settingsUnlocked = 0;
        gMainForm->ShowSettings();
    }

    void OpenPositionDialog() { ShowPositionDialog(MakePositionDialogRequest(*gCommand, 1)); }

    void OpenSettings()
    {
        gSettings.settingsUnlocked = 1;
        gMainForm->ShowSettings();
    }

    void OpenToolTable() { gCommand->Execute(kEditToolTable); }
    void OpenTransformation() { gMainForm->ShowDialog(1); }

    // The settings window opened before the job; its OK while the job moves
    // is refused in a warning on top of it.
    void PressSettingsOk()
    {
        MyDocumentWindow* w = gMainForm->GetSettingsWindow();
        ASSERT_NE(w, nullptr);
        auto* settings = dynamic_cast<Form_Settings*>(w->GetContent());
        ASSERT_NE(settings, nullptr);
        ASSERT_TRUE(WaitFor([&] { return settings->GetOkButton().isShowing(); }, 10));
        ASSERT_TRUE(PointerClick(settings->GetOkButton()));
    }

    // ---- the steps

    // The job of the kind started at X0 from outside (a window may be open
    // that keeps the toolbar's Start from a click), moving.
    void StartJob(const Opener& o)
    {
        ASSERT_TRUE(WaitFor([] { return Idle() && std::fabs(Machine().x) < 1e-6; }, 20)) << Machine().x;
        gCommand->LoadProgramText(o.program);
        ASSERT_TRUE(WaitFor([] { return gGCodeLoader->GetEndState() == 1 && !gGCodeLoader->IsRunning(); }, 20));
        MachineActionHandlers actions = GetMachineActionHandlers();
        ASSERT_NE(actions.start, nullptr);
        actions.start();
        ASSERT_TRUE(WaitFor([] { return !Idle(); }, 10)) << "the job did not start";
        // A program that asks for a value asks before the machine moves.
        ASSERT_TRUE(WaitFor([&] { return Machine().x > 1.0 || (Programs(o) && ShownOfKind(o.kind) != nullptr); }, 20))
            << "the job never moved";
    }

    // The program's own windows: they come with its job and go with it.
    static bool Programs(const Opener& o) { return o.atRest == nullptr && o.whileMoving == nullptr; }

    // The job held back: held at its pause, or pausing while its program's
    // window waits for an answer (the planner takes the pause up once the
    // program goes on).
    static bool HeldBack(const Opener& o)
    {
        return Engine().IsHeld() || (Engine().IsPaused() && Programs(o) && ShownOfKind(o.kind) != nullptr);
    }

    // The window of the kind once it shows; null when it did not come. A
    // pop-up takes no Escape in its first 200 ms while the pointer rests on
    // what opened it: the window is given that time.
    static juce::Component* WaitShown(const Opener& o)
    {
        juce::Component* w = nullptr;
        if (!WaitFor([&] { return (w = ShownOfKind(o.kind)) != nullptr; }, 20))
            return nullptr;
        const juce::uint32 shown = juce::Time::getMillisecondCounter();
        WaitForMs([&] { return juce::Time::getMillisecondCounter() > shown + 300; }, 1000);
        return ShownOfKind(o.kind);
    }

    // The window of the kind, opened again when it is not open, the way it
    // opens at rest or while the job moves.
    juce::Component* WindowOf(const Opener& o, bool moving)
    {
        if (juce::Component* w = ShownOfKind(o.kind))
            return w;
        void (StopWindows::*open)() = moving ? (o.whileMoving != nullptr ? o.whileMoving : o.atRest)
                                             : (o.atRest != nullptr ? o.atRest : o.whileMoving);
        if (open == nullptr)
            return nullptr;   // the program opens it
        (this->*open)();
        return WaitShown(o);
    }

    // The X server's keyboard focus on the window (a window that takes none:
    // on the main window, whose keys go to it). The window's keys are tried,
    // not a text box's: a text box holding text that has the focus gives it
    // up (it would keep Backspace).
    void FocusOn(const Opener& o, juce::Component& top)
    {
        FocusWindow(o.takesKeyboard ? top : static_cast<juce::Component&>(*window));
        if (HasFatalFailure())
            return;
        GuiTest::Settle();
        if (juce::Component* f = juce::Component::getCurrentlyFocusedComponent(); f != nullptr && o.takesKeyboard)
        {
            auto* text = dynamic_cast<juce::TextEditor*>(f);
            auto* code = dynamic_cast<juce::CodeEditorComponent*>(f);
            if ((text != nullptr && !text->isReadOnly() && !text->isEmpty())
                || (code != nullptr && code->getDocument().getNumCharacters() > 0))
            {
                f->giveAwayKeyboardFocus();
                GuiTest::Settle();
            }
        }
    }

    // A key pressed and released in the window of the kind, opened again
    // first when it is not open.
    void KeyIn(const Opener& o, const std::string& key, bool moving)
    {
        juce::Component* w = WindowOf(o, moving);
        ASSERT_NE(w, nullptr) << "no " << o.kind << " to press " << key << " in";
        ASSERT_NO_FATAL_FAILURE(FocusOn(o, *w));
#ifdef BREV_XDOTOOL
        ASSERT_TRUE(Xdo({"key", key}));
#endif
    }

    void ClickPause()
    {
        juce::ToolbarButton* pause = Button(kPause);
        ASSERT_NE(pause, nullptr);
        ASSERT_TRUE(PointerClick(*pause));
    }

    // The job goes on, as a host resumes it, and moves.
    static void Resume()
    {
        Engine().ResumePause();
        ASSERT_TRUE(WaitFor([] { return !Engine().IsPaused(); }, 20)) << "the job did not go on";
    }

    // A Pause was pressed over the held job: the press reached the command
    // table (or its command was not enabled), and the job stays held back.
    static void ExpectStaysHeld(const Opener& o, size_t pausesBefore, const char* what)
    {
        WaitForMs([&] { return Count(kPause) > pausesBefore || !HeldBack(o); }, 2000);
        GuiTest::Settle();
        const double x = Machine().x;
        EXPECT_FALSE(WaitForMs([&] { return !HeldBack(o) || std::fabs(Machine().x - x) > 0.01; }, 1000))
            << what << " resumed the held job";
    }

    // Where the job stands, for a failure's message.
    static std::string State()
    {
        const PauseState p = Engine().GetPause();
        juce::Component* f = juce::Component::getCurrentlyFocusedComponent();
        return std::string("engine state ") + std::to_string(Engine().GetEngineState()) + ", control "
               + std::to_string(Engine().GetCtrl()) + ", pause " + PauseState::StageName(p.stage) + ", X "
               + std::to_string(Machine().x) + ", focus " + (f != nullptr ? typeid(*f).name() : "none");
    }

    // Every window closed, the stop released, the job ended, back at X0.
    void CloseAll()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        MainWindowTest::CloseAlerts();
        if (MainForm* form = gMainForm)
            for (MyDocumentWindow* w : {form->GetDialogWindow(), form->GetLogWindow(), form->GetSettingsWindow(),
                                        form->GetEditorWindow()})
                if (w != nullptr)
                    w->CloseWithResult(MyDocumentWindow::kCancel);
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (juce::Component* c = desktop.getComponent(i); c != nullptr && WindowKind::Of(c) != nullptr)
                if (auto* d = dynamic_cast<juce::DocumentWindow*>(c))
                    delete d;
        GuiTest::Settle();
        if (juce::Component* about = ShownOfKind("about"))
            delete about;
        GuiTest::Settle();
    }

    void AtRestAtZero()
    {
        CloseAll();
        if (!Idle() && !StopRaised())
            Engine().SetCtrlStopSoftBegin();
        if (StopRaised())
            gCommand->Execute(kEmergencyStop);   // released: no window is above the main one
        ASSERT_TRUE(WaitFor([] { return !StopRaised() && Idle(); }, 20));
        ASSERT_TRUE(WaitFor([] { return Engine().GetCtrl() == MotionCmd::CtrlNone; }, 20));
        ASSERT_TRUE(WaitFor([] { return Engine().CanExecute(); }, 20));
        ASSERT_TRUE(Engine().Execute("G0 X0 Y0", nullptr));
        ASSERT_TRUE(WaitFor([] { return Idle() && std::fabs(Machine().x) < 1e-6; }, 20)) << Machine().x;
    }

    // The window of the kind open above the main one and its job moving: a
    // window that can only be opened at rest opens before the job starts.
    void OpenOverMovingJob(const Opener& o)
    {
        if (o.atRest != nullptr)
        {
            ASSERT_NO_FATAL_FAILURE((this->*o.atRest)());
            if (o.whileMoving == nullptr)
            {
                ASSERT_NE(WaitShown(o), nullptr) << "the " << o.kind << " did not open";
            }
        }
        ASSERT_NO_FATAL_FAILURE(StartJob(o));
        if (o.whileMoving != nullptr)
        {
            ASSERT_NO_FATAL_FAILURE((this->*o.whileMoving)());
        }
    }

    void RunCase(const Opener& o);

    std::unique_ptr<MySlider> loopSlider;
    std::unique_ptr<ImportCADOptions> importOptions;
};

const std::vector<StopWindows::Opener>& StopWindows::Openers()
{
    static const std::vector<Opener> openers = [] {
        std::vector<Opener> v;
        auto add = [&v](Opener o) { v.push_back(o); };
        add({"about", nullptr, &StopWindows::OpenAbout, kLongCut, true, false, true});
        add({"alert", nullptr, &StopWindows::OpenMdiRefusal, kLongCut, true, true, false});
        add({"camera offset", &StopWindows::OpenCameraOffset});
        add({"colour picker", &StopWindows::OpenColourPicker, nullptr, kLongCut, true, true, false});
        add({"controller parameters", &StopWindows::OpenControllerParameters});
        add({"editor", nullptr, &StopWindows::OpenEditor, kLongCut, true, false, true});
        add({"editor warning", &StopWindows::OpenEditorWarning, nullptr, kLongCut, true, true, false});
        add({"import options", &StopWindows::OpenImportOptions});
        add({"input history", nullptr, &StopWindows::OpenInputHistory, kLongCut, true, true, true});
        add({"jog pad", nullptr, &StopWindows::OpenJogPad, kLongCut, true, true, true});
        add({"log", nullptr, &StopWindows::OpenLog, kLongCut, true, false, true});
        add({"loop count", &StopWindows::OpenLoopCount, nullptr, kLongCut, true, true, false});
        add({"menu", nullptr, &StopWindows::OpenMachineMenu, kLongCut, false, true, true});
        add({"message box", nullptr, &StopWindows::OpenMessageBox, kLongCut, true, true, false});
        add({"form warning", &StopWindows::OpenPassWarning, nullptr, kLongCut, true, true, false});
        add({"password", &StopWindows::OpenPassword, nullptr, kLongCut, true, true, false});
        add({"position dialog", &StopWindows::OpenPositionDialog});
        add({"program dialog", nullptr, nullptr, kCutWithDialog});
        add({"program message", nullptr, nullptr, kCutWithMessage, true, true, false, true});
        add({"settings", &StopWindows::OpenSettings});
        add({"tool table", &StopWindows::OpenToolTable});
        add({"transformation dialog", &StopWindows::OpenTransformation});
        add({"value editor", nullptr, &StopWindows::OpenValueEditor, kLongCut, true, true, true});
        add({"warning", &StopWindows::OpenSettings, &StopWindows::PressSettingsOk, kLongCut, true, true, false});
        return v;
    }();
    return openers;
}

void StopWindows::RunCase(const Opener& o)
{
    const juce::String name = juce::String(o.kind).replaceCharacter(' ', '-');
    const bool programs = Programs(o);

    // ---- over the moving job
    ASSERT_NO_FATAL_FAILURE(OpenOverMovingJob(o));
    ASSERT_NE(WaitShown(o), nullptr) << "the " << o.kind << " did not open";

    // The Pause key holds the moving job.
    ASSERT_NO_FATAL_FAILURE(KeyIn(o, "BackSpace", true));
    ASSERT_TRUE(WaitFor([&] { return HeldBack(o); }, 10)) << "the Pause key in the " << o.kind << " held nothing: Pause ran "
                                        << Count(kPause) << " times; " << State();
    KeepPicture("stop-windows-" + name + "-held");
    // Again, over the held job: it stays held.
    size_t pauses = Count(kPause);
    ASSERT_NO_FATAL_FAILURE(KeyIn(o, "BackSpace", true));
    ExpectStaysHeld(o, pauses, "the Pause key");

    // The toolbar's Pause over the held job.
    pauses = Count(kPause);
    ASSERT_NO_FATAL_FAILURE(ClickPause());
    if (o.clickLeavesIt)
    {
        // No window is above the main one any more: its Pause resumes.
        EXPECT_TRUE(WaitFor([] { return !Engine().IsPaused(); }, 10)) << "the toolbar's Pause resumed nothing";
    }
    else
    {
        ExpectStaysHeld(o, pauses, "the toolbar's Pause");
    }
    if (programs)
    {
        // The job waits for its window's answer: a Stop ends it, and the
        // window goes with it.
        ASSERT_NO_FATAL_FAILURE(KeyIn(o, kStopKeyName, true));
        ASSERT_TRUE(WaitFor(Idle, 20)) << "the Stop key in the " << o.kind << " stopped nothing";
        EXPECT_TRUE(WaitFor([&] { return ShownOfKind(o.kind) == nullptr; }, 10)) << "the " << o.kind << " stayed";
    }
    else
    {
        if (Engine().IsPaused())
        {
            ASSERT_NO_FATAL_FAILURE(Resume());
        }

        // The toolbar's Pause over the moving job holds it.
        if (!programs)
        {
            ASSERT_NE(WindowOf(o, true), nullptr) << "the " << o.kind << " did not open again";
        }
        ASSERT_NO_FATAL_FAILURE(ClickPause());
        ASSERT_TRUE(WaitFor([&] { return HeldBack(o); }, 10)) << "the toolbar's Pause held nothing";
        ASSERT_NO_FATAL_FAILURE(Resume());

        // The Stop key ends the job.
        const size_t stops = Count(kStop);
        ASSERT_NO_FATAL_FAILURE(KeyIn(o, kStopKeyName, true));
        ASSERT_TRUE(WaitFor(Idle, 20)) << "the Stop key in the " << o.kind << " stopped nothing: Stop ran "
                                       << Count(kStop) - stops << " times; " << State();
    }
    EXPECT_LT(Machine().x, 150.0) << "stopped in the cut";
    EXPECT_FALSE(StopRaised());

    // ---- at rest: Escape
    if (!programs)
    {
        ASSERT_TRUE(WaitFor([] { return !IsMachineBusy(); }, 20));
        const Shown shown = WindowOf(o, false);
        ASSERT_NE(shown, nullptr) << "the " << o.kind << " did not open at rest";
        ASSERT_NO_FATAL_FAILURE(KeyIn(o, "Escape", false));
        if (o.escapeIsItsOwn)
        {
            EXPECT_TRUE(WaitFor([&] { return shown == nullptr || !shown->isShowing(); }, 10))
                << "Escape left the " << o.kind << " open";
            GuiTest::Settle();
            EXPECT_FALSE(WaitForMs(StopRaised, 500)) << "Escape in the " << o.kind << " at rest raised the emergency stop";
        }
        else
        {
            EXPECT_TRUE(WaitFor(StopRaised, 10)) << "Escape in the " << o.kind << " did not stop the machine";
            // Escape again there: the stop holds.
            const size_t stops = Count(kEmergencyStop);
            ASSERT_NO_FATAL_FAILURE(KeyIn(o, "Escape", false));
            WaitForMs([&] { return Count(kEmergencyStop) > stops; }, 2000);
            EXPECT_FALSE(WaitForMs([] { return !StopRaised(); }, 1000))
                << "the emergency stop key in the " << o.kind << " released the stop";
        }
    }
    ASSERT_NO_FATAL_FAILURE(AtRestAtZero());

    // ---- while the machine moves: Escape
    ASSERT_NO_FATAL_FAILURE(OpenOverMovingJob(o));
    const Shown shown = WaitShown(o);
    ASSERT_NE(shown, nullptr) << "the " << o.kind << " did not open";
    ASSERT_TRUE(IsMachineBusy());
    if (o.opensAtRest)
    {
        // The job waits for the answer with the machine at rest: Escape
        // answers it, the job goes on, and no emergency stop goes with it.
        ASSERT_TRUE(WaitFor(
            [] {
                const MachineState::Status s = gMachineState->ReadStatus();
                return s.speed == 0.0 && s.bufferQueued == 0;
            },
            10))
            << State();
        ASSERT_NO_FATAL_FAILURE(KeyIn(o, "Escape", true));
        EXPECT_TRUE(WaitFor([&] { return shown == nullptr || !shown->isShowing(); }, 10))
            << "Escape left the " << o.kind << " open";
        EXPECT_TRUE(WaitFor([] { return Machine().x > 4.0; }, 10)) << "the job did not go on: " << State();
        EXPECT_FALSE(StopRaised()) << "Escape in the " << o.kind << " at rest raised the emergency stop";
        ASSERT_NO_FATAL_FAILURE(AtRestAtZero());
        return;
    }
    ASSERT_NO_FATAL_FAILURE(KeyIn(o, "Escape", true));
    EXPECT_TRUE(WaitFor(StopRaised, 10)) << "Escape in the " << o.kind << " did not stop the moving machine";
    if (o.escapeIsItsOwn)
    {
        EXPECT_TRUE(WaitFor([&] { return shown == nullptr || !shown->isShowing(); }, 10))
            << "Escape left the " << o.kind << " open";
    }
    ASSERT_TRUE(WaitFor(Idle, 20));
    EXPECT_LT(Machine().x, 150.0) << "stopped in the cut";
    ASSERT_NO_FATAL_FAILURE(AtRestAtZero());
}

// A program's message open while the machine stands (the program waits for
// the answer at rest): Escape answers it and the program goes on; no
// emergency stop goes with it.
class ProgramMessageAtRest : public StopWindows
{
};

TEST_F(ProgramMessageAtRest, EscapeAnswersItWithoutTheEmergencyStop)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    const Opener message{"program message", nullptr, nullptr, kMessageAtRest, true, true, false};
    ASSERT_NO_FATAL_FAILURE(StartJob(message));
    const Shown shown = WaitShown(message);
    ASSERT_NE(shown, nullptr) << "the program's message did not open";
    // At rest at X5: the controller has run everything it was sent.
    ASSERT_TRUE(WaitFor([] { return std::fabs(Machine().x - 5.0) < 1e-6; }, 20)) << Machine().x;
    ASSERT_TRUE(WaitFor(
        [] {
            const MachineState::Status s = gMachineState->ReadStatus();
            return s.speed == 0.0 && s.bufferQueued == 0;
        },
        10))
        << State();
    ASSERT_FALSE(Idle());
    ASSERT_NO_FATAL_FAILURE(KeyIn(message, "Escape", false));
    EXPECT_TRUE(WaitFor([&] { return shown == nullptr || !shown->isShowing(); }, 10)) << "Escape left the message open";
    EXPECT_TRUE(WaitFor([] { return Idle() && std::fabs(Machine().x - 10.0) < 1e-6; }, 20))
        << "the program did not go on after its message: " << State();
    EXPECT_FALSE(StopRaised()) << "Escape in the program's message at rest raised the emergency stop";
}

// Every kind the program enters has an opener here, and every opener names
// a kind the program has.
TEST(StopWindowKinds, EveryKindOfWindowIsTried)
{
    std::set<std::string> kinds;
    for (const WindowKind* k : WindowKind::All())
        kinds.insert(k->GetName());
    std::set<std::string> tried;
    for (const StopWindows::Opener& o : StopWindows::Openers())
        tried.insert(o.kind);
    for (const std::string& k : kinds)
        EXPECT_TRUE(tried.count(k) == 1) << "no case opens the window kind \"" << k << "\"";
    for (const std::string& t : tried)
        EXPECT_TRUE(kinds.count(t) == 1) << "the program has no window kind \"" << t << "\"";
}

TEST_P(StopWindows, TheStopControlsFollowTheOneRule)
{
    const std::string kind = GetParam();
    const auto& openers = Openers();
    const auto it = std::find_if(openers.begin(), openers.end(), [&](const Opener& o) { return kind == o.kind; });
    ASSERT_NE(it, openers.end()) << "this test cannot open the window kind \"" << kind << "\"";
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(BindStopKey());
    RunCase(*it);
}

namespace
{
std::vector<std::string> KindNames()
{
    std::vector<std::string> names;
    for (const WindowKind* k : WindowKind::All())
        names.emplace_back(k->GetName());
    return names;
}
} // namespace

INSTANTIATE_TEST_SUITE_P(EveryKind, StopWindows, ::testing::ValuesIn(KindNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string n = info.param;
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return n;
                         });
