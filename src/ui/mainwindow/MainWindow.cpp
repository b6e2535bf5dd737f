#include "ui/mainwindow/MainWindow.h"
#include "core/Report.h"

#include <string>

#include "app/Command.h"
#include "controller/ControllerList.h"
#include "controller/ControllerSim.h"
#include "controller/MachineState.h"
#include "core/Published.h"
#include "interp/CodeTables.h"
#include "interp/Interp.h"
#include "interp/LineList.h"
#include "interp/ProgramFigures.h"
#include "kinematics/KinematicsBase.h"
#include "machinecmds/MachineCommands.h"
#include "ui/dialogs/Form_DlgGCode.h"
#include "motion/MotionEngine.h"
#include "script/ScriptKinematics.h"
#include "kinematics/KinematicsParams.h"
#include "settings/Profile.h"
#include "settings/SettingsStruct.h"
#include "ui/mainwindow/IconData.h"
#include "ui/mainwindow/KeyboardHandBack.h"
#include "ui/mainwindow/ToolWindowStopKey.h"
#include "ui/mainwindow/Layout_Main.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/mainwindow/MainFormComponent.h"
#include "ui/mainwindow/MainWindowState.h"
#include "ui/mainwindow/UIState.h"
#include "ui/mainwindow/XEventsReadAhead.h"
#include "ui/toolkit/WindowArea.h"
#include "ui/panels/Comp_GCode.h"
#include "ui/panels/Comp_MDI.h"
#include "ui/toolkit/ButtonImages.h"
#include "ui/toolkit/MyLookAndFeel.h"
#include "ui/toolkit/UIColours.h"
#include "ui/view3d/Comp_OpenGL.h"
#include "preview/GCodeLoader.h"
#include "ui/view3d/GLDriverPin.h"

namespace
{
constexpr int kMinWidth = 640;
constexpr int kMaxWidth = 2560;
constexpr int kMinHeight = 480;
constexpr int kMaxHeight = 1440;
// Where the menu bar starts in the title bar (right of the icon).
constexpr int kMenuBarX = 40;

// Machine/Spindle/CW and CCW.
constexpr int kSpindleCwId = 263;
constexpr int kSpindleCcwId = 264;

// The bounds rectangle intersects a display of the desktop.
bool OnAnyDisplay(juce::Rectangle<int> r)
{
    for (const juce::Displays::Display& d : juce::Desktop::getInstance().getDisplays().displays)
        if (d.totalArea.intersects(r))
            return true;
    return false;
}
} // namespace

MainWindow::MainWindow()
    // 1. The window on the desktop with its three buttons; menu bar on the
    // model (this); not ready, no look-and-feel yet.
    : juce::DocumentWindow("Brevantic", GetUIColour(0), juce::DocumentWindow::allButtons, true),
      menuBar(this)
{
    // 2. Only the thread's name: JUCE on Linux sets no process or thread
    // priorities of the message thread.
    juce::Thread::setCurrentThreadName("Brevantic");

    // 3. The program's one look-and-feel.
    lookAndFeel = std::make_unique<MyLookAndFeel>();
    juce::LookAndFeel::setDefaultLookAndFeel(lookAndFeel.get());

    // 4. Keys reach the window whichever child has the focus.
    setFocusContainerType(juce::Component::FocusContainerType::keyboardFocusContainer);
    addKeyListener(this);

    // 5. The machine description as the title.
    const juce::String description(gSettings.description);
    if (description.isNotEmpty())
        setName(description);

    // 6. Icon, title bar, resizer.
    ApplyIconAndTitleBar();
    setResizable(true, true);
    DocumentWindow::resized();

    // 7. The menu bar in the title bar.
    resized();

    // 8, 9. Limits and bounds.
    setResizeLimits(kMinWidth, kMinHeight, kMaxWidth, kMaxHeight);
    setBounds(StartBounds());

    // 10 to 19. The long-lived objects.
    Publish(gControllerList, new ControllerList());
    LoadKinematicsSettings();
    ApplyCurrentKinematics(true);
    // A save takes where the simulated controller stands.
    ControllerSim::InstallLiveSettingsSource();
    Publish(gMachineState, new MachineState());
    Publish(gMotionEngine, new MotionEngine());
    gMotionEngine->StartThread();
    Publish(gCommand, new Command());
    {
        MachineActionHandlers actions = GetMachineActionHandlers();
        actions.emergencyStop = On_Pipe_EmergencyStop;
        SetMachineActionHandlers(actions);
    }
    Publish(gGCodeLoader, new GCode_Loader());
    Publish(gCompGCode, new Comp_GCode());
    // The system parameters read the preview's figures and the panel's
    // selection through these.
    Interpreter::SetPreviewFiguresReader(&GetPreviewFigures);
    // The panel publishes its selection for other threads at each change.
    Interpreter::SetPanelSelectionReader(&Comp_GCode::ReadPublishedSelection);
    // A running program's dialogs open as windows from here on.
    Form_DlgGCode::InstallPresenter();
    Publish(gCompOpenGL, new Comp_OpenGL());
    Publish(gMainForm, new MainForm(this));
    Report::SetAudience(true);
    if (MainFormComponent* form = gMainForm->GetFormComponent())
    {
        form->setOutline(0);
        form->setIndent(-1);
        form->GetLayout().GetRightColumn().SetView3D(gCompOpenGL);
        setContentNonOwned(form, false);
    }

    // 20. The spindle's direction.
    if (CommandItem* cw = gCommand->GetItem(kSpindleCwId))
        cw->ticked.store(true);
    if (CommandItem* ccw = gCommand->GetItem(kSpindleCcwId))
        ccw->ticked.store(false);

    // 21. A controller that cannot be opened leaves the machine unconnected;
    // the status LED shows it.
    const int device = gSettings.connectionPrimaryDevice;
    gMachineState->Connect(static_cast<int32_t>(static_cast<uint32_t>(device) >> 16), device & 0xffff,
                           gSettings.connectionPrimarySerial, gSettings.connectionPrimaryIP,
                           gSettings.connectionPrimaryPort);

    // 22 to 24. Code tables, the machine interpreter, the kinematics script.
    Interpreter::InitCodeTables();
    Interpreter::SetupMachineInterpreter(gInterpreter, GetProfileFolder());
    if (!Interpreter::InitKinematicsScript())
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, "",
                                               "ERROR: Kinematics failed to initialize!", "OK");

    // 25. Shown, in front, the menu bar in the title bar; ready.
    setVisible(visible.load());
    toFront(true);
    addAndMakeVisible(menuBar);
    keyboardHandBack = std::make_unique<KeyboardHandBack>(*this);
    toolWindowStopKey = std::make_unique<ToolWindowStopKey>(*this);
    eventsReadAhead = std::make_unique<XEventsReadAhead>(*this);
    modifierWatch = std::make_unique<ModifierWatch>(*this);
    juce::Desktop::getInstance().addGlobalMouseListener(modifierWatch.get());
    ready.store(true);
    MainWindowState::SetReady(gMainForm);

    // 26. Full screen as it was left.
    if (gSettings.displayState == 1)
        setFullScreen(true);

    // 27. The panels as they were left.
    gMainForm->ShowPanelPosition(gSettings.displayPanelPos != 0);
    gMainForm->ShowPanel3D(gSettings.displayPanel3D != 0);
    gMainForm->ShowPanelGCode(gSettings.displayPanelGCode != 0);
    if (Layout_Main* layout = gMainForm->GetLayout())
    {
        layout->GetRightColumn().Relayout();
        layout->Relayout();
    }

    // 28. Default M-code scripts, user scripts, keys, command states.
    for (unsigned n = 2; n <= 6; ++n)
        Command::WriteDefaultMCodeScript(n, false);
    gCommand->ReloadUserScripts();
    gCommand->RebuildKeyList();
    gCommand->Refresh();

    // 29. The engine's jog inputs and the command bindings follow the keys.
    gMotionEngine->UpdateInputJog();
    gUIStateManager.InvalidateBindings();

    // 30, 31. Input history and timers.
    LoadMDIHistory();
    gUIStateManager.Start(gSettings.displayRefresh);
    gCompOpenGL->StartRefresh(gSettings.display3DRefresh);
    // 32. (no thread priority to lower, see step 2)
}

MainWindow::~MainWindow()
{
    // A host stops calling the exports from here on.
    MainWindowState::SetReady(nullptr);
    // Windows closed by the shutdown take nothing back.
    juce::Desktop::getInstance().removeGlobalMouseListener(modifierWatch.get());
    modifierWatch.reset();
    keyboardHandBack.reset();
    toolWindowStopKey.reset();
    eventsReadAhead.reset();

    // 1, 2. The timers.
    if (Comp_OpenGL* view = gCompOpenGL)
        view->StopRefresh();
    gUIStateManager.Stop();
    gUIStateManager.Clear();

    // 3. The geometry while it is still the shown window's.
    SaveGeometry();
    ready.store(false);

    // 6 (first part). A preview pass reads the program and the machine
    // interpreter and reports to the form: it ends, silently, before any of
    // them changes.
    if (GCode_Loader* loader = gGCodeLoader)
        loader->Clear();

    // 4. The form leaves the window (it is deleted below).
    clearContentComponent();

    // No thread of the engine may reach what is cleared or deleted below
    // (the program text, the parameters, the form). A job cut off here ends
    // in an error that no window shows any more.
    MotionEngine::SetAlertPresenter({});
    Form_DlgGCode::RemovePresenter();
    // Shutdown deletes the command table and the main form before the
    // engine; a job still running (File/Exit allows one) would otherwise
    // reach them from the engine's thread after they are gone.
    const bool jobRunning =
        gMotionEngine != nullptr && gMotionEngine->GetEngineState() != MotionEngine::StateIdle;
    if (gMotionEngine != nullptr)
        gMotionEngine->StopThread();
    // A job cut off by the quit is stopped on the controller (its hard stop,
    // as the emergency stop sends it) while the link is still open: nothing
    // sends to it any more, and it would run out its buffer unwatched. The
    // wait for the stop is bounded (300 ms).
    if (jobRunning && gMachineState != nullptr)
        gMachineState->SetStop(true);

    // 5. The persistent parameters.
    if (gInterpreter.tables.saveAtProgramEnd)
        gInterpreter.WriteParameters();

    // 6, 7.
    gProgram.Clear();
    SaveMDIHistory();

    // 8. The long-lived objects.
    // The 3D view's GL driver stays mapped until the process ends.
    GLDriver::KeepLoaded();
    delete gCompOpenGL;
    Publish(gCompOpenGL, nullptr);
    delete gCompGCode;
    Publish(gCompGCode, nullptr);
    delete gMainForm;
    Publish(gMainForm, nullptr);
    Report::SetAudience(false);
    delete gGCodeLoader;
    Publish(gGCodeLoader, nullptr);
    delete WithdrawExported(gCommand);
    // The exported functions use these from any thread: each is withdrawn
    // once no call is using it, then deleted.
    delete WithdrawExported(gMotionEngine);
    delete WithdrawExported(gMachineState);
    DeleteKinematics();
    delete gControllerList;
    Publish(gControllerList, nullptr);

    // 9. The look-and-feel, then the menu bar and the window's own parts.
    removeKeyListener(this);
    removeChildComponent(&menuBar);
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    lookAndFeel.reset();
    // Last: the look-and-feel's change above lays the window out once more.
    SetWindowArea({});
}

void MainWindow::SetVisible(bool shown)
{
    visible.store(shown);
    setVisible(shown);
    if (shown)
        toFront(true);
}

void MainWindow::ApplyIconAndTitleBar()
{
    const int menuSize = gSettings.displayMenuSize;
    const int iconSize = static_cast<int>(menuSize * 0.75);
    setIcon(CreateFittedIconImage(iconSize, IconData::Brevantic_Application_Brevantic,
                                  IconData::Brevantic_Application_BrevanticSize,
                                  GetUIColour(2).contrasting(0.4f)));
    setTitleBarHeight(menuSize);
}

juce::Rectangle<int> MainWindow::StartBounds() const
{
    if (gSettings.displayW != 0 && gSettings.displayH != 0)
    {
        // Held to the resize limits; on no display it opens as a new
        // profile's window.
        const juce::Rectangle<int> stored(gSettings.displayX, gSettings.displayY,
                                          juce::jlimit(kMinWidth, kMaxWidth, gSettings.displayW),
                                          juce::jlimit(kMinHeight, kMaxHeight, gSettings.displayH));
        if (OnAnyDisplay(stored))
            return stored;
    }
    const juce::Displays& displays = juce::Desktop::getInstance().getDisplays();
    const juce::Displays::Display* display = displays.getDisplayForRect(getScreenBounds());
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    const juce::Rectangle<int> area = display != nullptr ? display->userArea : juce::Rectangle<int>(0, 0, 1280, 1024);
    const juce::Rectangle<int> size = (area.toFloat() * 0.6f).getSmallestIntegerContainer();
    return area.withSizeKeepingCentre(size.getWidth(), size.getHeight());
}

void MainWindow::RefreshMenuBar()
{
    menuItemsChanged();
    resized();
}

void MainWindow::ApplyWindowDisplaySettings()
{
    ApplyIconAndTitleBar();
    RefreshMenuBar();
}

void MainWindow::SetWindowTitle(const juce::String& title)
{
    setName(title);
}

std::unique_ptr<juce::ComponentTraverser> MainWindow::createFocusTraverser()
{
    return nullptr;
}

std::unique_ptr<juce::ComponentTraverser> MainWindow::createKeyboardFocusTraverser()
{
    return nullptr;
}

void MainWindow::resized()
{
    DocumentWindow::resized();

    juce::LookAndFeel& lf = getLookAndFeel();
    const int barHeight = lf.getDefaultMenuBarHeight();
    int width = 0;
    const juce::StringArray names = getMenuBarNames();
    for (int i = 0; i < names.size(); ++i)
        width += lf.getMenuBarItemWidth(menuBar, i, names[i]);
    menuBar.setBounds(kMenuBarX, (getTitleBarHeight() - barHeight) / 2 + 1, width, barHeight);
    SetWindowArea(menuBar.getBounds());

    SaveGeometry();
}

void MainWindow::SaveGeometry()
{
    if (!ready.load() || !isShowing())
        return;
    const MainForm* form = gMainForm;
    const juce::Component* content = form != nullptr ? form->GetComponent() : nullptr;
    if (content == nullptr || !content->isShowing())
        return;
    if (isFullScreen())
    {
        gSettings.displayState = 1;
        return;
    }
    const juce::Rectangle<int> b = getBounds();
    gSettings.displayX = b.getX();
    gSettings.displayY = b.getY();
    gSettings.displayW = b.getWidth();
    gSettings.displayH = b.getHeight();
    gSettings.displayState = 0;
}

void MainWindow::closeButtonPressed()
{
    // As File/Exit.
    if (Command* command = gCommand)
        command->On_File_Exit();
}
