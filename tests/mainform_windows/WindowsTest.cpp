// The main form's tool windows: the dialogs and their modal state, the
// settings password and the apply of the settings window, the editor and log
// windows with their remembered places, the panes and the file drop.

#include "MainFormTestSupport.h"
#include "core/Report.h"

#include "FakeController.h"
#include "controller/ControllerSim.h"
#include "controller/ControllerStatus.h"

#include "interp/Interp.h"
#include "interp/LineList.h"
#include "preview/GCodeLoader.h"
#include "settings/MySettings.h"
#include "settings/Profile.h"
#include "settings/Settings.h"
#include "settings/SettingsReaders.h"
#include "settings/SettingsStruct.h"
#include "ui/dialogs/Form_DlgFrame.h"
#include "ui/dialogs/Form_Editor.h"
#include "ui/dialogs/Form_Log.h"
#include "ui/dialogs/Form_ToolTable.h"
#include "ui/mainwindow/Layout_Main.h"
#include "ui/panels/Comp_StateSpeed.h"
#include "ui/panels/Comp_StateTab.h"
#include "ui/settings/Form_Settings.h"
#include "ui/settings/Form_Settings_MotorsAxisRows.h"
#include "ui/settings/SettingsPageList.h"
#include "ui/toolkit/MyDocumentWindow.h"
#include "ui/view3d/Comp_OpenGL.h"

#include <atomic>
#include <fstream>

namespace
{
using namespace MainFormTest;

class Windows : public FormEnv
{
protected:
    void SetUp() override
    {
        FormEnv::SetUp();
        // As the main window's start-up does: saves and the settings
        // window's copy take where the simulator stands.
        ControllerSim::InstallLiveSettingsSource();
        MakeTable();
        OpenForm();
    }

    void TearDown() override
    {
        SetBusy(false);
        FormEnv::TearDown();
    }

    // The machine as a running job leaves it: connected, buffer not empty.
    void SetBusy(bool on)
    {
        std::lock_guard<PiRecursiveMutex> guard(machine.lock);
        machine.isOpen = on ? 1 : 0;
        machine.firmwareOk = on ? 1 : 0;
        machine.bufferEmpty = on ? 0 : 1;
    }

    void SetPassword(const juce::String& password)
    {
        CopyToWide(gSettings.password, 33, 32, password);
        gSettings.settingsUnlocked = 0;
    }

    // Clicks a button of a window through the window's peer.
    void Press(juce::Button& button)
    {
        GuiTest::ClickCentre(button);
        GuiTest::Settle();
    }

    // OK or Cancel of a main-form dialog (the tool table is a form of its own).
    static juce::Button* DialogButton(juce::Component* content, bool ok)
    {
        if (auto* frame = dynamic_cast<Form_DlgFrame*>(content))
            return ok ? &frame->GetOkButton() : &frame->GetCancelButton();
        if (auto* tools = dynamic_cast<Form_ToolTable*>(content))
            return ok ? &tools->GetOkButton() : &tools->GetCancelButton();
        return nullptr;
    }

    juce::AlertWindow* PasswordPrompt() { return FindAlert("Please enter your password to access settings."); }

    // Answers the password prompt with the text and the given button (1 OK).
    void Answer(const juce::String& text, int button)
    {
        juce::AlertWindow* alert = PasswordPrompt();
        ASSERT_NE(alert, nullptr);
        alert->getTextEditor("password")->setText(text, false);
        PressKey(*alert, button == 1 ? juce::KeyPress::returnKey : juce::KeyPress::escapeKey);
        GuiTest::Settle();
    }

    Form_Settings* SettingsForm()
    {
        MyDocumentWindow* w = form->GetSettingsWindow();
        return w != nullptr ? dynamic_cast<Form_Settings*>(w->GetContent()) : nullptr;
    }

    // Closes the settings window with OK after edit changed the copy.
    void ApplySettings(const std::function<void(SettingsStruct&)>& edit)
    {
        form->ShowSettings();
        GuiTest::Settle();
        Form_Settings* f = SettingsForm();
        ASSERT_NE(f, nullptr);
        edit(f->GetSettings());
        Press(f->GetOkButton());
        ASSERT_TRUE(GuiTest::WaitFor([&] { return form->GetSettingsWindow() == nullptr; }, 5));
        GuiTest::Settle();
    }

    void WriteProgramFile(const std::string& name, const std::string& text)
    {
        std::ofstream(ProfileFolder() / name) << text;
    }
};

// Kind, name, and whether the dialog is modal with displayDialogOptionModal 0 and 1.
struct DialogRow
{
    int kind;
    const char* name;
    bool modalWithout;
    bool modalWith;
};
const DialogRow kDialogs[] = {
    {0, "Trans", false, true},  {1, "Shift", false, true}, {2, "Scale", false, true},
    {3, "Rotate", false, true}, {4, "Mirror", false, true}, {5, "Points", false, false},
    {6, "Warp", true, true},    {7, "ToolTable", true, true},
};

TEST_F(Windows, EachDialogOpensWithItsTitleAndModalState)
{
    for (const int option : {0, 1})
    {
        gSettings.displayDialogOptionModal = option;
        for (const DialogRow& row : kDialogs)
        {
            SCOPED_TRACE(juce::String(row.name) + " option " + juce::String(option));
            form->ShowDialog(row.kind);
            GuiTest::Settle();
            MyDocumentWindow* w = form->GetDialogWindow();
            ASSERT_NE(w, nullptr);
            EXPECT_TRUE(form->IsDialogOpen());
            EXPECT_EQ(w->getName(), juce::String("Brevantic ") + row.name);
            EXPECT_EQ(w->GetContent()->getName(), row.name);
            EXPECT_TRUE(w->isAlwaysOnTop());
            EXPECT_FALSE(w->isResizable());
            EXPECT_EQ(w->isCurrentlyModal(), option != 0 ? row.modalWith : row.modalWithout);
            // The commands see the open dialog.
            EXPECT_TRUE(gCommand->ReadStateInputs().dialog);

            // (The tool table's OK would write the profile's tool table.)
            juce::Button* button = DialogButton(w->GetContent(), row.kind % 2 == 0 && row.kind != 7);
            ASSERT_NE(button, nullptr);
            Press(*button);
            EXPECT_EQ(form->GetDialogWindow(), nullptr);
            EXPECT_FALSE(form->IsDialogOpen());
            EXPECT_FALSE(gCommand->ReadStateInputs().dialog);
            EXPECT_TRUE(GuiTest::OpenDialogWindows().size() == 1u);   // the test's own window
        }
    }
}

// An input edge that arrives while the tool table is open is consumed: it
// fires nothing then and nothing after the dialog closed.
TEST_F(Windows, InputEdgeDuringADialogIsConsumed)
{
    ConnectSim();
    auto* sim = dynamic_cast<ControllerSim*>(machine.controller);
    ASSERT_NE(sim, nullptr);
    gCommand->GetItem(238)->keyFlags = 0x101;
    gCommand->GetItem(238)->enabled.store(true);
    gUIStateManager.InvalidateBindings();
    const auto tick = [&](uint16_t input) {
        sim->SetTestInputs(0, 0, 0, 0, 0, input);
        machine.UpdateNow();
        gCommand->GetItem(238)->enabled.store(true);
        gUIStateManager.OnTick();
    };
    tick(0);
    form->ShowDialog(7);
    GuiTest::Settle();
    ASSERT_TRUE(form->IsDialogOpen());
    Executed().clear();
    tick(1);
    Press(*DialogButton(form->GetDialogWindow()->GetContent(), false));
    ASSERT_FALSE(form->IsDialogOpen());
    tick(1);
    EXPECT_TRUE(Executed().empty());
    tick(0);
    tick(1);
    EXPECT_EQ(Executed(), std::vector<int>{238});
}

TEST_F(Windows, OneDialogAtATimeAndOnlyKnownKinds)
{
    gSettings.displayDialogOptionModal = 0;
    form->ShowDialog(1);
    GuiTest::Settle();
    MyDocumentWindow* first = form->GetDialogWindow();
    ASSERT_NE(first, nullptr);
    form->ShowDialog(1);
    form->ShowDialog(7);
    GuiTest::Settle();
    EXPECT_EQ(form->GetDialogWindow(), first);
    EXPECT_EQ(first->GetContent()->getName(), "Shift");
    EXPECT_EQ(GuiTest::OpenDialogWindows().size(), 2u);

    // The title-bar close button closes it as well.
    first->closeButtonPressed();
    GuiTest::Settle();
    EXPECT_FALSE(form->IsDialogOpen());

    for (const int kind : {-1, 8, 1000})
    {
        form->ShowDialog(kind);
        GuiTest::Settle();
        EXPECT_FALSE(form->IsDialogOpen()) << kind;
    }
}

// The dialog remembers where it was closed; the form closes an open dialog
// when it goes.
TEST_F(Windows, DialogPlaceIsRememberedAndTheFormClosesItsWindows)
{
    gSettings.displayDialogOptionModal = 0;
    form->ShowDialog(0);
    GuiTest::Settle();
    MyDocumentWindow* w = form->GetDialogWindow();
    ASSERT_NE(w, nullptr);
    w->setCentrePosition(400, 300);
    auto* frame = dynamic_cast<Form_DlgFrame*>(w->GetContent());
    Press(frame->GetCancelButton());
    EXPECT_EQ(gSettings.displayDlgX, 400);
    EXPECT_EQ(gSettings.displayDlgY, 300);
    form->ShowDialog(0);
    GuiTest::Settle();
    ASSERT_NE(form->GetDialogWindow(), nullptr);
    EXPECT_EQ(form->GetDialogWindow()->getScreenBounds().getCentre(), juce::Point<int>(400, 300));

    form->ShowEditor();
    form->ShowLog();
    GuiTest::Settle();
    EXPECT_EQ(GuiTest::OpenDialogWindows().size(), 4u);
    CloseForm();
    EXPECT_EQ(GuiTest::OpenDialogWindows().size(), 0u);
}

TEST_F(Windows, PasswordIsAskedOnceUntilTheSettingsAreLoadedAgain)
{
    SetPassword("Secret");
    form->ShowSettings();
    GuiTest::Settle();
    juce::AlertWindow* prompt = PasswordPrompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->getName(), "Password Required");
    ASSERT_NE(prompt->getTextEditor("password"), nullptr);
    EXPECT_EQ(prompt->getTextEditorContents("password"), "");
    // A second request while the prompt is open asks nothing more.
    form->ShowSettings();
    GuiTest::Settle();
    EXPECT_EQ(CountAlerts(), 1);

    // Wrong case, a prefix, a 10,000-character text, Cancel with the right
    // one: nothing opens and nothing is said.
    const struct
    {
        juce::String text;
        int button;
    } refused[] = {{"secret", 1}, {"Secre", 1}, {juce::String::repeatedString("Secret", 1700), 1}, {"Secret", 0}};
    for (const auto& r : refused)
    {
        SCOPED_TRACE(r.text.substring(0, 20));
        if (PasswordPrompt() == nullptr)
            form->ShowSettings();
        GuiTest::Settle();
        Answer(r.text, r.button);
        EXPECT_EQ(form->GetSettingsWindow(), nullptr);
        EXPECT_EQ(gSettings.settingsUnlocked, 0);
        EXPECT_EQ(CountAlerts(), 0);
    }

    form->ShowSettings();
    GuiTest::Settle();
    Answer("Secret", 1);
    ASSERT_NE(form->GetSettingsWindow(), nullptr);
    EXPECT_EQ(gSettings.settingsUnlocked, 1);
    Press(SettingsForm()->GetCancelButton());
    EXPECT_EQ(form->GetSettingsWindow(), nullptr);

    // Unlocked: no question.
    form->ShowSettings();
    GuiTest::Settle();
    EXPECT_EQ(PasswordPrompt(), nullptr);
    ASSERT_NE(form->GetSettingsWindow(), nullptr);
    Press(SettingsForm()->GetCancelButton());

    // Loading the settings locks them again (the password stays).
    EngineTest::EngineEnv::LoadDefaults();
    SetPassword("Secret");
    EXPECT_EQ(gSettings.settingsUnlocked, 0);
    form->ShowSettings();
    GuiTest::Settle();
    EXPECT_NE(PasswordPrompt(), nullptr);
    EXPECT_EQ(form->GetSettingsWindow(), nullptr);
    CloseAlerts();
}

// The operator types the password straight away and presses Return: the
// keys go to the field, not to the window's buttons.
TEST_F(Windows, TypedPasswordReachesTheFieldOfThePrompt)
{
    SetPassword("Secret");
    form->ShowSettings();
    GuiTest::Settle();
    juce::AlertWindow* prompt = PasswordPrompt();
    ASSERT_NE(prompt, nullptr);
    juce::TextEditor* field = prompt->getTextEditor("password");
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(GuiTest::WaitFor([&] { return field->hasKeyboardFocus(false); }, 5))
        << "focused: "
        << (juce::Component::getCurrentlyFocusedComponent() != nullptr
                ? juce::Component::getCurrentlyFocusedComponent()->getName().toStdString()
                : std::string("none"));
    GuiTest::Type(*prompt->getPeer(), "Secret");
    GuiTest::Settle();
    EXPECT_EQ(prompt->getTextEditorContents("password"), "Secret");
    PressKey(*prompt, juce::KeyPress::returnKey);
    GuiTest::Settle();
    ASSERT_NE(form->GetSettingsWindow(), nullptr);
    Press(SettingsForm()->GetCancelButton());
    EXPECT_EQ(form->GetSettingsWindow(), nullptr);
}

TEST_F(Windows, SettingsWindowSizeFollowsTheDisplay)
{
    const struct
    {
        int display, height;
    } rows[] = {{0, 400}, {480, 400}, {481, 480}, {600, 480}, {601, 600}, {768, 600}, {1000, 600}, {1001, 750}};
    for (const auto& r : rows)
        EXPECT_EQ(MainForm::SettingsWindowHeight(r.display), r.height) << r.display;

    form->ShowSettings();
    GuiTest::Settle();
    MyDocumentWindow* w = form->GetSettingsWindow();
    ASSERT_NE(w, nullptr);
    const int display = juce::Desktop::getInstance().getDisplays().displays.getReference(0).userArea.getHeight();
    EXPECT_EQ(w->getWidth(), 780);
    EXPECT_EQ(w->getHeight(), MainForm::SettingsWindowHeight(display));
    EXPECT_EQ(w->getName(), "Brevantic Settings");
    EXPECT_TRUE(w->isCurrentlyModal());
    EXPECT_FALSE(w->isAlwaysOnTop());
    // A second request while it is open does nothing.
    form->ShowSettings();
    GuiTest::Settle();
    EXPECT_EQ(form->GetSettingsWindow(), w);
    Press(SettingsForm()->GetCancelButton());
}

TEST_F(Windows, OkAppliesTheCopyAndKeepsTheProgram)
{
    LoadProgram("G0 X1\nG0 X2\n");
    const int refresh = gSettings.displayRefresh;
    // A 4,000-character non-Latin description: kept as its field holds it.
    const juce::String description = juce::String::repeatedString(juce::String::fromUTF8("\xd0\x9c\xe6\x9c\xba"), 2000);
    ApplySettings([&](SettingsStruct& s) {
        s.displayRefresh = refresh + 50;
        CopyToWide(s.description, 260, 255, description);
    });
    EXPECT_EQ(gSettings.displayRefresh, refresh + 50);
    // The refresh timer runs at the new interval.
    EXPECT_TRUE(gUIStateManager.IsRunning());
    EXPECT_EQ(gUIStateManager.GetInterval(), refresh + 50);
    EXPECT_EQ(WideToString(gSettings.description, 260), description.substring(0, 255));

    // The 3D view takes the camera's rotation and scale.
    Comp_OpenGL view;
    gCompOpenGL = &view;
    ApplySettings([&](SettingsStruct& s) {
        s.displayCameraRotationX = 30.0;
        s.displayCameraRotationZ = -45.0;
        s.displayCameraScaleY = 2.5;
    });
    gCompOpenGL = nullptr;
    float x = 0, y = 0, z = 0;
    view.GetCameraRotation(&x, &y, &z);
    EXPECT_FLOAT_EQ(x, 30.0f);
    EXPECT_FLOAT_EQ(z, -45.0f);
    view.GetCameraScale(&x, &y, &z);
    EXPECT_FLOAT_EQ(y, 2.5f);
    EXPECT_EQ(gProgram.GetLineCount(), 2);
    EXPECT_TRUE(gUIStateManager.IsRunning());
    EXPECT_EQ(CountAlerts(), 0);
}

// OK, also for inch display and a colour, keeps the program as it is in
// memory (an edit applied with the editor's Update), the interpreter's modal
// state and the tool in the spindle; the interpreter's files are read again,
// and the preview is drawn again only where the settings change it.
TEST_F(Windows, OkKeepsTheEditedProgramAndTheInterpreterState)
{
    std::ofstream(ProfileFolder() / "ToolTable.txt") << "T2 D6 Z25.5\r\n";
    GCode_Loader loader;
    gGCodeLoader = &loader;
    struct Reset
    {
        ~Reset() { gGCodeLoader = nullptr; }
    } reset;
    LoadProgram("G0 X1\nG1 X2 F100\n");
    loader.Start();
    ASSERT_TRUE(GuiTest::WaitFor([&] { return loader.IsLoaded(); }, 10));

    // An edit applied with Update.
    form->ShowEditor();
    GuiTest::Settle();
    auto* editor = form->GetEditorWindow() != nullptr ? dynamic_cast<Form_Editor*>(form->GetEditorWindow()->GetContent())
                                                      : nullptr;
    ASSERT_NE(editor, nullptr);
    editor->GetDocument().insertText(editor->GetDocument().getNumCharacters(), "G1 Y3\n");
    auto* update = GuiTest::FindChild<juce::TextButton>(editor->GetUpdateButton());
    ASSERT_NE(update, nullptr);
    Press(*update);
    ASSERT_TRUE(GuiTest::WaitFor([&] { return gProgram.GetLineCount() == 3 && loader.IsLoaded(); }, 10))
        << gProgram.GetLineCount() << " lines, loaded " << loader.IsLoaded() << ", editor: " << editor->GetText();
    const juce::String edited = editor->GetText();

    // T2 in the spindle with its length offset, millimetres, a feed and a
    // spindle speed of the program's own; the spindle turns on the simulator.
    ConnectSim();
    ASSERT_TRUE(machine.Spindle(1, 1, true, 4321.0f));
    {
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        auto& m = gInterpreter.state.modal;
        m.currentTool = 2;
        m.selectedTool = 2;
        m.toolOffset.SetZero();
        m.toolOffset.z = 25.5;
        m.units = 0;
        m.feedPerMinute = 321.0;
        m.spindleRpm = 4321.0;
        m.spindle = 1;
        m.coordSystem = 2;
    }
    gInterpreter.tables.tools.Clear();   // read again from the file by OK

    const uint32_t version = loader.GetToolpathVersion();
    ApplySettings([](SettingsStruct& s) {
        s.units = 1;
        s.color3DBack ^= 0x10u;
    });
    EXPECT_EQ(gSettings.units, 1);
    ASSERT_EQ(gProgram.GetLineCount(), 3);
    EXPECT_EQ(gProgram.GetLineString(2, 0).trim(), "G1 Y3");
    EXPECT_EQ(editor->GetText(), edited);
    EXPECT_EQ(loader.GetToolpathVersion(), version) << "nothing the preview draws changed";
    EXPECT_TRUE(loader.IsLoaded());
    {
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        const auto& m = gInterpreter.state.modal;
        EXPECT_EQ(m.currentTool, 2);
        EXPECT_EQ(m.selectedTool, 2);
        EXPECT_EQ(m.toolOffset.z, 25.5);
        EXPECT_EQ(m.units, 0) << "the program's units stay until a program changes them";
        EXPECT_EQ(m.feedPerMinute, 321.0);
        EXPECT_EQ(m.spindleRpm, 4321.0);
        EXPECT_EQ(m.spindle.load(), 1);
        EXPECT_EQ(m.coordSystem, 2);
        const Interpreter::ToolRec* tool = gInterpreter.tables.tools.Get(2);
        ASSERT_NE(tool, nullptr) << "the tool table is read again";
        EXPECT_EQ(tool->offsets.z, 25.5);
        // The work Z of machine Z 30.5 with the tool's length, in inches for the display.
        Position9 machine, work;
        machine.SetZero();
        machine.z = 30.5;
        ASSERT_EQ(gInterpreter.ToWork(machine, &work), 0);
        EXPECT_NEAR(Position9::ToInch(work, gSettings.units == 1).z, 5.0 / 25.4, 1e-9);
    }

    // A colour of the toolpath: the same program is previewed again.
    ApplySettings([](SettingsStruct& s) { s.color3DToolpathLine ^= 0x10u; });
    ASSERT_TRUE(GuiTest::WaitFor([&] { return loader.GetToolpathVersion() != version && loader.IsLoaded(); }, 10));
    EXPECT_EQ(gProgram.GetLineCount(), 3);
    EXPECT_EQ(loader.GetLineCounter(), 3);
}

// The copy carries where the simulator stood when the window opened; the
// machine went on meanwhile (a line typed through the pipe): OK leaves it
// where it went, with no move, and the record says so.
TEST_F(Windows, OkLeavesTheSimulatorWhereItWentWhileTheWindowWasOpen)
{
    ConnectSim();
    form->ShowSettings();
    GuiTest::Settle();
    ASSERT_NE(SettingsForm(), nullptr);
    const int32_t steps[9] = {50000, 20000};
    ASSERT_TRUE(machine.Move(1, steps, nullptr, 10.0f, 10.0f, 0));
    ASSERT_TRUE(GuiTest::WaitFor(
        [&] {
            machine.UpdateNow();
            return machine.sourceIndex == 1 && machine.bufferEmpty == 1;
        },
        10));
    ASSERT_DOUBLE_EQ(machine.machinePosition.x, 50.0);

    Press(SettingsForm()->GetOkButton());
    ASSERT_TRUE(GuiTest::WaitFor([&] { return form->GetSettingsWindow() == nullptr; }, 5));
    GuiTest::Settle();
    EXPECT_EQ(MachineOpen(), 1);
    machine.UpdateNow();
    EXPECT_DOUBLE_EQ(machine.machinePosition.x, 50.0);
    EXPECT_DOUBLE_EQ(machine.machinePosition.y, 20.0);
    EXPECT_DOUBLE_EQ(gSettings.simPosition[0], 50000.0);
    EXPECT_DOUBLE_EQ(gSettings.simPosition[1], 20000.0);
}

// The simulator has taken up the play of X (backlash simulation on, 0.5 mm
// at 1000 steps per mm). The backlash page sets X's backlash to 0.3 mm: after
// OK the simulator opens with the play of the new backlash, 300 motor steps,
// and the machine state shows 0.3 mm of it.
TEST_F(Windows, ANewBacklashGivesTheSimulatorItsPlayInMotorSteps)
{
    gSettings.simBacklashEnabled = 1;
    gSettings.motorBacklashType = 0;
    gSettings.motorBacklash[0] = 0.5;
    ConnectSim();
    // Moving back takes the play up.
    const int32_t steps[9] = {-2000};
    ASSERT_TRUE(machine.Move(1, steps, nullptr, 10.0f, 10.0f, 0));
    ASSERT_TRUE(GuiTest::WaitFor(
        [&] {
            machine.UpdateNow();
            return machine.sourceIndex == 1 && machine.bufferEmpty == 1;
        },
        10));
    ASSERT_DOUBLE_EQ(machine.motorBacklashOffset[0], 0.5);

    form->ShowSettings();
    GuiTest::Settle();
    Form_Settings* settings = SettingsForm();
    ASSERT_NE(settings, nullptr);
    const SettingsPageList::Registry& pages = SettingsPageList::GetList();
    int row = -1;
    for (int i = 0; i < pages.size(); ++i)
        if (pages[i]->GetName() == "104 Motors:Backlash")
            row = i;
    ASSERT_GE(row, 0);
    settings->SelectPage(row);
    GuiTest::Settle();
    Form_SettingsBase* page = settings->GetPage();
    ASSERT_NE(page, nullptr);
    AxisSlidersRow* x = nullptr;
    for (auto* child : page->getChildren())
        if (auto* r = dynamic_cast<AxisSlidersRow*>(child); r != nullptr && r->GetLabelText() == "Motor X:")
            x = r;
    ASSERT_TRUE(x != nullptr && !x->sliders.isEmpty());
    // What the slider reports when 0.3 is typed into it.
    auto* listener = dynamic_cast<MyBaseComp::Listener*>(page);
    ASSERT_NE(listener, nullptr);
    listener->DoubleValueChanged(x->sliders[0], 0.3);
    ASSERT_DOUBLE_EQ(settings->GetSettings().motorBacklash[0], 0.3);

    Press(settings->GetOkButton());
    ASSERT_TRUE(GuiTest::WaitFor([&] { return form->GetSettingsWindow() == nullptr; }, 5));
    GuiTest::Settle();
    EXPECT_EQ(MachineOpen(), 1);
    machine.UpdateNow();
    EXPECT_DOUBLE_EQ(gSettings.simBacklash[0], 300.0);
    EXPECT_NEAR(machine.motorBacklashOffset[0], 0.3, 1e-12);
    EXPECT_DOUBLE_EQ(machine.machinePosition.x, -1.5) << "the load stays where it stood";
}

// M3 and M8 on the simulator, then OK: the simulator opened again turns the
// spindle and holds the coolant's output on, as the interpreter (the state
// tab) and the command ticks still say.
TEST_F(Windows, OkKeepsTheSimulatorsSpindleAndCoolantOn)
{
    gSettings.ioOutputFloodPin = 2;
    ConnectSim();
    ASSERT_TRUE(machine.Spindle(1, 1, true, 8000.0f));
    ASSERT_TRUE(machine.Output(2, 2, 1, 1));
    {
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        gInterpreter.state.modal.spindle = 1;
        gInterpreter.state.modal.flood = 1;
    }
    ASSERT_TRUE(GuiTest::WaitFor(
        [&] {
            machine.UpdateNow();
            return machine.spindleSpeed > 0.0 && machine.output == 2u;
        },
        10));
    const double speed = machine.spindleSpeed;

    ApplySettings([](SettingsStruct& s) { s.displayRefresh += 10; });
    EXPECT_EQ(MachineOpen(), 1);
    machine.UpdateNow();
    EXPECT_DOUBLE_EQ(machine.spindleSpeed, speed);
    EXPECT_EQ(machine.output, 2u);
    EXPECT_EQ(gInterpreter.state.modal.spindle.load(), 1);
    EXPECT_EQ(gInterpreter.state.modal.flood.load(), 1);
    gCommand->Refresh();
    EXPECT_TRUE(gCommand->GetItem(262)->ticked.load()) << "Machine/Spindle";
    EXPECT_TRUE(gCommand->GetItem(261)->ticked.load()) << "Machine/Flood";
}

// The hardware driver's opening sends the immediate spindle stop and no
// output command. After OK on a controller over the network the
// interpreter (the state tab) and the spindle's tick say the spindle
// stopped, and each coolant says what its output reports.
TEST_F(Windows, OkOnANetworkControllerShowsTheSpindleItsOpeningStopped)
{
    FakeController fake;
    const int port = fake.StartUdp();
    ASSERT_NE(port, 0);
    gSettings.connectionPrimaryDevice = 4097 << 16;
    gSettings.connectionPrimarySerial = 1234;
    gSettings.connectionPrimaryIP = FakeController::LoopbackIp();
    gSettings.connectionPrimaryPort = port;
    gSettings.ioOutputFloodPin = 2;
    gSettings.ioOutputMistPin = 3;
    machine.Connect(4097, 0, 1234, FakeController::LoopbackIp(), port);
    ASSERT_EQ(MachineOpen(), 1);
    // The flood's output reported on, the mist's off.
    fake.SetStatusBytes(StatusBlock::Output, {0x02, 0, 0, 0});
    {
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        gInterpreter.state.modal.spindle = 1;
        gInterpreter.state.modal.mist = 1;
        gInterpreter.state.modal.flood = 1;
    }
    fake.ClearRecord();

    ApplySettings([](SettingsStruct& s) { s.displayRefresh += 10; });
    EXPECT_EQ(MachineOpen(), 1);
    EXPECT_FALSE(fake.Executed(69, 1).empty()) << "the opening stops the spindle";
    EXPECT_EQ(gInterpreter.state.modal.spindle.load(), 0);
    EXPECT_EQ(gInterpreter.state.modal.mist.load(), 0);
    EXPECT_EQ(gInterpreter.state.modal.flood.load(), 1);
    gCommand->Refresh();
    EXPECT_FALSE(gCommand->GetItem(262)->ticked.load()) << "Machine/Spindle";
    EXPECT_FALSE(gCommand->GetItem(260)->ticked.load()) << "Machine/Mist";
    EXPECT_TRUE(gCommand->GetItem(261)->ticked.load()) << "Machine/Flood";
    machine.Disconnect();
    fake.StopServers();
}

// While the settings window is open the running program goes on writing the
// record: the override commands (a bound controller input runs them as the
// menu does), the jog speed command, the single step switch. OK leaves each
// as the program set it, and the feed panel's slider shows the feed
// override; a field the window edited (the traverse override here) takes the
// edit.
TEST_F(Windows, OkKeepsWhatTheProgramSetWhileTheWindowWasOpen)
{
    gSettings.speedFeedOverride = 1.0;
    gSettings.speedTraverseOverride = 1.0;
    gSettings.speedSpindleOverride = 1.0;
    gSettings.jogSpeed = 12.0;
    gSettings.singleStepEnabled = 0;
    // The left column, with the state tab's feed panel.
    gSettings.displayPanelPos = 1;
    form->ShowPanelPosition(true);
    form->ShowSettings();
    GuiTest::Settle();
    Form_Settings* settings = SettingsForm();
    ASSERT_NE(settings, nullptr);

    gCommand->Refresh();
    gCommand->Execute(244, nullptr, 0);   // Machine/Override/Feed/Increase, twice
    gCommand->Execute(244, nullptr, 0);
    gCommand->Execute(240, nullptr, 0);   // Machine/Override/Traverse/Decrease
    gCommand->Execute(250, nullptr, 0);   // Machine/Override/Spindle/Increase
    double jog = 33.0;
    gCommand->Execute(1196, &jog, 0);     // Set Jog Speed
    gCommand->Execute(232, nullptr, 0);   // Machine/Options/Single Step
    ASSERT_NEAR(gSettings.speedFeedOverride, 1.2, 1e-12);
    ASSERT_NEAR(gSettings.speedTraverseOverride, 0.9, 1e-12);
    ASSERT_NEAR(gSettings.speedSpindleOverride, 1.1, 1e-12);
    ASSERT_EQ(gSettings.jogSpeed, 33.0);
    ASSERT_EQ(gSettings.singleStepEnabled, 1);
    settings->GetSettings().speedTraverseOverride = 1.5;

    Press(settings->GetOkButton());
    ASSERT_TRUE(GuiTest::WaitFor([&] { return form->GetSettingsWindow() == nullptr; }, 5));
    GuiTest::Settle();
    EXPECT_NEAR(gSettings.speedFeedOverride, 1.2, 1e-12);
    EXPECT_NEAR(gSettings.speedSpindleOverride, 1.1, 1e-12);
    EXPECT_EQ(gSettings.jogSpeed, 33.0);
    EXPECT_EQ(gSettings.singleStepEnabled, 1);
    EXPECT_EQ(gSettings.speedTraverseOverride, 1.5) << "the window's edit";

    // The feed panel's slider, refreshed, shows the override in force.
    ASSERT_NE(form->GetLayout(), nullptr);
    Comp_StateTab& tab = form->GetLayout()->GetLeftColumn().GetStateTab();
    tab.setCurrentTabIndex(0);
    GuiTest::Settle();
    Ticks(1);
    EXPECT_NEAR(tab.GetSpeedPage().GetFeedPanel().GetOverride(), 1.2, 1e-12);
}

// A save while the settings window is open (Export Settings makes one)
// counts the program's running time up: OK keeps what it counted.
TEST_F(Windows, OkKeepsTheRunningTimeASaveCountedWhileTheWindowWasOpen)
{
    MySettings store(juce::File(juce::String((ProfileFolder() / "Counted.settings").string())), "Settings");
    store.saveDelayMs = 0;
    struct Restore
    {
        MySettings* store = gMySettings;
        int64_t start = gAppStartTime;
        ~Restore()
        {
            gMySettings = store;
            gAppStartTime = start;
        }
    } restore;
    gMySettings = &store;
    gAppStartTime = juce::Time::currentTimeMillis() - 10 * 60000;   // running for 10 minutes
    gSettings.tim = 100;
    form->ShowSettings();
    GuiTest::Settle();
    Form_Settings* settings = SettingsForm();
    ASSERT_NE(settings, nullptr);
    SaveSettings();
    ASSERT_EQ(gSettings.tim, 110);

    Press(settings->GetOkButton());
    ASSERT_TRUE(GuiTest::WaitFor([&] { return form->GetSettingsWindow() == nullptr; }, 5));
    EXPECT_EQ(gSettings.tim, 110);
    EXPECT_EQ(store.ReadInt("tim", 0), 110);
}

TEST_F(Windows, CancelKeepsSettingsAndProgram)
{
    LoadProgram("G0 X1\nG0 X2\n");
    const int refresh = gSettings.displayRefresh;
    form->ShowSettings();
    GuiTest::Settle();
    ASSERT_NE(SettingsForm(), nullptr);
    SettingsForm()->GetSettings().displayRefresh = refresh + 50;
    Press(SettingsForm()->GetCancelButton());
    EXPECT_EQ(form->GetSettingsWindow(), nullptr);
    EXPECT_EQ(gSettings.displayRefresh, refresh);
    EXPECT_EQ(gProgram.GetLineCount(), 2);

    // The title-bar close button is a cancel too.
    form->ShowSettings();
    GuiTest::Settle();
    SettingsForm()->GetSettings().displayRefresh = refresh + 50;
    form->GetSettingsWindow()->closeButtonPressed();
    GuiTest::Settle();
    EXPECT_EQ(gSettings.displayRefresh, refresh);
    EXPECT_EQ(gProgram.GetLineCount(), 2);
}

// A job begun while the window was open: OK applies nothing and tells the
// operator, and the window stays open with its edits; OK once the machine is
// idle applies them, Cancel drops them.
TEST_F(Windows, OkWhileTheMachineIsBusyKeepsTheWindowAndItsEdits)
{
    LoadProgram("G0 X1\nG0 X2\n");
    const int refresh = gSettings.displayRefresh;
    const int device = gSettings.connectionPrimaryDevice;
    for (const bool thenOk : {false, true})
    {
        SCOPED_TRACE(thenOk ? "then OK" : "then Cancel");
        Report::ClearLog();
        form->ShowSettings();
        GuiTest::Settle();
        ASSERT_NE(SettingsForm(), nullptr);
        MyDocumentWindow* const window = form->GetSettingsWindow();
        SettingsForm()->GetSettings().displayRefresh = refresh + 50;
        SettingsForm()->GetSettings().connectionPrimaryDevice = device + 1;
        SetBusy(true);
        Press(SettingsForm()->GetOkButton());
        ASSERT_TRUE(
            GuiTest::WaitFor([&] { return FindAlert("Settings not applied: the machine is busy.") != nullptr; }, 5));
        EXPECT_EQ(form->GetSettingsWindow(), window) << "the window stays";
        ASSERT_NE(SettingsForm(), nullptr);
        EXPECT_EQ(SettingsForm()->GetSettings().displayRefresh, refresh + 50) << "with its edits";
        EXPECT_EQ(SettingsForm()->GetSettings().connectionPrimaryDevice, device + 1);
        EXPECT_EQ(gSettings.displayRefresh, refresh);
        EXPECT_EQ(gSettings.connectionPrimaryDevice, device);
        EXPECT_EQ(gProgram.GetLineCount(), 2);
        EXPECT_EQ(MachineOpen(), 1);   // not connected again
        EXPECT_TRUE(Report::LogContains("Settings not applied: the machine is busy."));
        // The message is closed with its OK; the settings window is modal again.
        PressKey(*FindAlert("Settings not applied: the machine is busy."), juce::KeyPress::returnKey);
        GuiTest::Settle();
        EXPECT_EQ(FindAlert("Settings not applied"), nullptr);
        ASSERT_EQ(form->GetSettingsWindow(), window);
        EXPECT_TRUE(window->isCurrentlyModal());

        SetBusy(false);
        Press(thenOk ? SettingsForm()->GetOkButton() : SettingsForm()->GetCancelButton());
        ASSERT_TRUE(GuiTest::WaitFor([&] { return form->GetSettingsWindow() == nullptr; }, 5));
        GuiTest::Settle();
        EXPECT_EQ(gSettings.displayRefresh, thenOk ? refresh + 50 : refresh);
        EXPECT_EQ(gSettings.connectionPrimaryDevice, thenOk ? device + 1 : device);
        EXPECT_EQ(gProgram.GetLineCount(), 2);
        EXPECT_EQ(CountAlerts(), 0);
        gSettings.connectionPrimaryDevice = device;
        gSettings.displayRefresh = refresh;
    }
}

// A thread as the import frame runs a conversion: counted as a settings
// reader from its start, reading gSettings with no lock until it is stopped.
class SettingsReadingThread : public juce::Thread
{
public:
    SettingsReadingThread() : juce::Thread("SettingsReader") {}
    ~SettingsReadingThread() override { stopThread(-1); }

    bool Start()
    {
        SettingsReaders::Starting(this);
        if (startThread())
            return true;
        SettingsReaders::Cancel(this);
        return false;
    }

    void run() override
    {
        const SettingsReaders::Scope reading(this);
        while (!threadShouldExit())
        {
            seen.store(gSettings.displayRefresh + static_cast<int>(gSettings.curveTolerance));
            reads.fetch_add(1);
            wait(1);
        }
    }

    std::atomic<int> seen{0};
    std::atomic<int> reads{0};
};

// An import or export reads the settings with no lock: while one runs, OK
// applies nothing, says so and keeps the window; once it has ended, the same
// window's OK applies.
TEST_F(Windows, OkWhileAnImportRunsWaitsForItsEnd)
{
    LoadProgram("G0 X1\nG0 X2\n");
    const int refresh = gSettings.displayRefresh;
    SettingsReadingThread reader;
    ASSERT_TRUE(reader.Start());
    EXPECT_TRUE(SettingsReaders::AnyRunning());
    ASSERT_TRUE(GuiTest::WaitFor([&] { return reader.reads.load() > 0; }, 5));

    form->ShowSettings();
    GuiTest::Settle();
    ASSERT_NE(SettingsForm(), nullptr);
    SettingsForm()->GetSettings().displayRefresh = refresh + 50;
    Press(SettingsForm()->GetOkButton());
    ASSERT_TRUE(GuiTest::WaitFor([&] { return FindAlert("Settings not applied: the machine is busy.") != nullptr; }, 5));
    ASSERT_NE(SettingsForm(), nullptr) << "the window stays open";
    EXPECT_EQ(gSettings.displayRefresh, refresh);
    EXPECT_EQ(gProgram.GetLineCount(), 2);
    EXPECT_TRUE(Report::LogContains("Settings not applied: the machine is busy."));
    PressKey(*FindAlert("Settings not applied: the machine is busy."), juce::KeyPress::returnKey);
    GuiTest::Settle();

    // Ended: the same window's OK applies its edit.
    reader.stopThread(-1);
    EXPECT_FALSE(SettingsReaders::AnyRunning());
    ASSERT_NE(SettingsForm(), nullptr);
    Press(SettingsForm()->GetOkButton());
    ASSERT_TRUE(GuiTest::WaitFor([&] { return form->GetSettingsWindow() == nullptr; }, 5));
    GuiTest::Settle();
    EXPECT_EQ(gSettings.displayRefresh, refresh + 50);
    EXPECT_EQ(CountAlerts(), 0);
}

TEST_F(Windows, SceneFieldsAreTheOnesThatRebuildTheScene)
{
    const struct
    {
        const char* field;
        std::function<void(SettingsStruct&)> change;
        bool scene, kinematics;
    } rows[] = {
        {"color3DGrid", [](SettingsStruct& s) { s.color3DGrid ^= 1u; }, true, false},
        {"color3DWireSkin", [](SettingsStruct& s) { s.color3DWireSkin ^= 1u; }, true, false},
        {"displayCameraScaleZ", [](SettingsStruct& s) { s.displayCameraScaleZ += 0.5; }, true, false},
        {"displayAxisOrder8", [](SettingsStruct& s) { s.displayAxisOrder[8] += 1; }, true, false},
        {"displayAxisOrientation4", [](SettingsStruct& s) { s.displayAxisOrientation[4] += 1.0; }, true, false},
        {"motionLimitPos0", [](SettingsStruct& s) { s.motionLimitPos[0] += 1.0; }, true, false},
        {"motionKinematics", [](SettingsStruct& s) { s.motionKinematics += 1; }, true, true},
        {"displayRefresh", [](SettingsStruct& s) { s.displayRefresh += 10; }, false, false},
        {"color3DToolpathLine", [](SettingsStruct& s) { s.color3DToolpathLine ^= 1u; }, false, false},
    };
    // The fields the preview bakes into the toolpath; none of the scene's.
    const struct
    {
        const char* field;
        std::function<void(SettingsStruct&)> change;
        bool preview;
    } previewRows[] = {
        {"color3DToolpathLine", [](SettingsStruct& s) { s.color3DToolpathLine ^= 1u; }, true},
        {"color3DToolpathProbe", [](SettingsStruct& s) { s.color3DToolpathProbe ^= 1u; }, true},
        {"color3DAlpha", [](SettingsStruct& s) { s.color3DAlpha = s.color3DAlpha > 0.5 ? 0.25 : 0.75; }, true},
        {"displayAxisOrigin2", [](SettingsStruct& s) { s.displayAxisOrigin[2] += 1.0; }, true},
        {"displayLineLimit", [](SettingsStruct& s) { s.displayLineLimit += 1000; }, true},
        {"color3DGrid", [](SettingsStruct& s) { s.color3DGrid ^= 1u; }, false},
        {"displayRefresh", [](SettingsStruct& s) { s.displayRefresh += 10; }, false},
    };
    for (const auto& r : previewRows)
    {
        SettingsStruct changed(gSettings);
        r.change(changed);
        EXPECT_EQ(MainForm::PreviewSettingsDiffer(changed, gSettings), r.preview) << r.field;
    }
    for (const auto& r : rows)
    {
        SettingsStruct changed(gSettings);
        r.change(changed);
        bool kinematics = !r.kinematics;
        EXPECT_EQ(MainForm::SceneSettingsDiffer(changed, gSettings, &kinematics), r.scene) << r.field;
        EXPECT_EQ(kinematics, r.kinematics) << r.field;
    }
    EXPECT_FALSE(MainForm::SceneSettingsDiffer(gSettings, gSettings, nullptr));
}

// The editor closed at centre (600, 400) with size 800 x 500 reopens so.
TEST_F(Windows, EditorShowsTheProgramAndRemembersItsPlace)
{
    gSettings.displayEditX = gSettings.displayEditY = -1;
    gSettings.displayEditW = 640;
    gSettings.displayEditH = 480;
    LoadProgram("G0 X1\nG1 X2 F100\n");
    form->ShowEditor();
    GuiTest::Settle();
    MyDocumentWindow* w = form->GetEditorWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->getName(), "Brevantic G-Code Editor");
    EXPECT_EQ(w->getWidth(), 640);
    EXPECT_EQ(w->getHeight(), 480);
    auto* editor = dynamic_cast<Form_Editor*>(w->GetContent());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->GetText().contains("G1 X2 F100"));

    // Showing it again takes the open window and loads the new text.
    LoadProgram("G0 Y7\n");
    form->ShowEditor();
    GuiTest::Settle();
    EXPECT_EQ(form->GetEditorWindow(), w);
    EXPECT_TRUE(editor->GetText().contains("G0 Y7"));
    EXPECT_FALSE(editor->GetText().contains("G1 X2"));

    w->setBounds(juce::Rectangle<int>(800, 500).withCentre({600, 400}));
    w->closeButtonPressed();
    GuiTest::Settle();
    EXPECT_EQ(form->GetEditorWindow(), nullptr);
    EXPECT_EQ(gSettings.displayEditX, 600);
    EXPECT_EQ(gSettings.displayEditY, 400);
    EXPECT_EQ(gSettings.displayEditW, 800);
    EXPECT_EQ(gSettings.displayEditH, 500);

    form->ShowEditor();
    GuiTest::Settle();
    ASSERT_NE(form->GetEditorWindow(), nullptr);
    EXPECT_EQ(form->GetEditorWindow()->getScreenBounds(), juce::Rectangle<int>(800, 500).withCentre({600, 400}));
}

// Remembered places at their limits: sizes held to what a window takes, a
// centre on no display opens centred.
TEST_F(Windows, LogWindowPlaceAtItsLimits)
{
    gSettings.displayLogX = 100000;
    gSettings.displayLogY = 100000;
    gSettings.displayLogW = 1;
    gSettings.displayLogH = 2000000;
    form->ShowLog();
    GuiTest::Settle();
    MyDocumentWindow* w = form->GetLogWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->getName(), "Brevantic Log");
    EXPECT_EQ(w->getWidth(), 170);
    EXPECT_EQ(w->getHeight(), 10000);
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_EQ(w->getScreenBounds().getCentre(), area.getCentre());
}

TEST_F(Windows, LogWindowFollowsTheLog)
{
    Report::Log("first", true);
    Report::Log("second");
    // Opened before the lines were delivered: each shows once.
    form->ShowLog();
    GuiTest::Settle();
    Form_Log* log = form->GetLogForm();
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->GetText().startsWith("first")) << log->GetText();
    EXPECT_EQ(log->GetText().indexOf("second"), log->GetText().lastIndexOf("second"));
    form->GetLogWindow()->closeButtonPressed();
    GuiTest::Settle();

    // Opened later: the kept lines without their time.
    form->ShowLog();
    GuiTest::Settle();
    log = form->GetLogForm();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->GetText(), "first\nsecond\n");

    // While open: timed lines carry their time; Show Log adds an empty line.
    Report::Log("third", true);
    GuiTest::Settle();
    EXPECT_TRUE(log->GetText().matchesWildcard("first\nsecond\nthird (*ms)\n", false)) << log->GetText();
    form->ShowLog();
    GuiTest::Settle();
    EXPECT_TRUE(log->GetText().endsWith("ms)\n\n")) << log->GetText();
    EXPECT_EQ(Report::LogLines().back(), "");

    // Help/Show Log runs the same.
    gCommand->Execute(1140, nullptr, 0);
    GuiTest::Settle();
    EXPECT_TRUE(log->GetText().endsWith("ms)\n\n\n")) << log->GetText();

    // Not UTF-8: shown byte by byte.
    Report::Log("caf\xe9");
    GuiTest::Settle();
    EXPECT_TRUE(log->GetText().endsWith(juce::String::fromUTF8("caf\xc3\xa9\n")));

    Report::ClearLog();
    GuiTest::Settle();
    EXPECT_EQ(log->GetText(), "");
}

TEST_F(Windows, ApplyDisplaySettingsReachesTheOpenWindows)
{
    gSettings.displayDialogOptionModal = 0;
    form->ShowDialog(5);
    form->ShowLog();
    form->ShowEditor();
    GuiTest::Settle();
    std::vector<int> contentY;
    for (MyDocumentWindow* w : {form->GetDialogWindow(), form->GetLogWindow(), form->GetEditorWindow()})
    {
        ASSERT_NE(w, nullptr);
        contentY.push_back(w->getContentComponent()->getY());
    }
    gSettings.displayMenuDlgSize = gSettings.displayMenuDlgSize + 11;
    form->ApplyDisplaySettings();
    size_t i = 0;
    for (MyDocumentWindow* w : {form->GetDialogWindow(), form->GetLogWindow(), form->GetEditorWindow()})
    {
        EXPECT_EQ(w->getTitleBarHeight(), gSettings.displayMenuDlgSize);
        EXPECT_EQ(w->getContentComponent()->getY(), contentY[i++] + 11);
    }
}

TEST_F(Windows, PanesShowAndHide)
{
    Layout_Main& layout = *form->GetLayout();
    PanelManager& main = layout.GetPanelManager();
    PanelManager& right = layout.GetRightColumn().GetPanelManager();
    form->ShowPanelPosition(true);
    form->ShowPanel3D(true);
    form->ShowPanelGCode(true);
    EXPECT_TRUE(main.IsFirstVisible());
    EXPECT_TRUE(main.IsSecondVisible());

    form->ShowPanel3D(false);
    EXPECT_FALSE(right.IsFirstVisible());
    EXPECT_TRUE(main.IsSecondVisible());
    form->ShowPanelGCode(false);
    EXPECT_FALSE(right.IsSecondVisible());
    EXPECT_FALSE(main.IsSecondVisible());
    // The position column takes the whole width.
    EXPECT_EQ(layout.GetLeftColumn().getWidth(), main.GetArea().getWidth());

    form->ShowPanelGCode(true);
    EXPECT_TRUE(main.IsSecondVisible());
    form->ShowPanelPosition(false);
    EXPECT_FALSE(main.IsFirstVisible());
    EXPECT_FALSE(layout.GetLeftColumn().isVisible());
}

TEST_F(Windows, DroppedFiles)
{
    WriteProgramFile("drop.ngc", "G0 X3\nG0 X4\nG0 X5\n");
    const juce::String file = (ProfileFolder() / "drop.ngc").string();
    const juce::String other = (ProfileFolder() / "other.ngc").string();
    EXPECT_TRUE(form->IsInterestedInFileDrag(juce::StringArray(file)));
    EXPECT_FALSE(form->IsInterestedInFileDrag(juce::StringArray(file, other)));
    EXPECT_FALSE(form->IsInterestedInFileDrag(juce::StringArray()));
    auto* target = dynamic_cast<juce::FileDragAndDropTarget*>(form->GetComponent());
    ASSERT_NE(target, nullptr);
    EXPECT_FALSE(target->isInterestedInFileDrag(juce::StringArray(file, other)));

    // A folder or a missing file: a warning, the loaded program stays.
    LoadProgram("G0 X1\n");
    for (const juce::String& bad : {juce::String(ProfileFolder().string()), other})
    {
        SCOPED_TRACE(bad);
        target->filesDropped(juce::StringArray(bad), 10, 10);
        GuiTest::Settle();
        EXPECT_NE(FindAlert(bad), nullptr);
        EXPECT_EQ(gProgram.GetLineCount(), 1);
        CloseAlerts();
    }

    target->filesDropped(juce::StringArray(file), 10, 10);
    GuiTest::Settle();
    EXPECT_EQ(gProgram.GetLineCount(), 3);
    ASSERT_NE(gProgram.GetFileName(), nullptr);
    EXPECT_EQ(juce::String(gProgram.GetFileName()), file);
}

} // namespace
