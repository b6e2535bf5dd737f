#include "ui/mainwindow/MainWindow.h"

#include <string>

#include "app/Command.h"
#include "controller/ControllerList.h"
#include "controller/MachineState.h"
#include "interp/CodeTables.h"
#include "interp/Interp.h"
#include "interp/LineList.h"
#include "kinematics/KinematicsBase.h"
#include "machinecmds/MachineCommands.h"
#include "motion/MotionEngine.h"
#include "script/ScriptKinematics.h"
#include "settings/KinematicsParams.h"
#include "settings/Profile.h"
#include "settings/SettingsStruct.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/mainwindow/MainWindowState.h"
#include "ui/mainwindow/UIState.h"
#include "ui/panels/Comp_GCode.h"
#include "ui/view3d/GCodeLoader.h"

MainWindow::MainWindow()
{
    gControllerList = new ControllerList();
    LoadKinematicsSettings();
    ApplyCurrentKinematics(true);
    gMachineState = new MachineState();
    gMotionEngine = new MotionEngine();
    gMotionEngine->StartThread();
    gCommand = new Command();
    {
        MachineActionHandlers actions = GetMachineActionHandlers();
        actions.emergencyStop = On_Machine_EmergencyStop;
        SetMachineActionHandlers(actions);
    }
    // A table that does not fill its items itself still offers "File/Open ...",
    // which a start's command line needs to open a program.
    if (gCommand->GetItem(3) == nullptr)
        gCommand->SetItem(3, "File/Open ...", "Open ...");
    gGCodeLoader = new GCode_Loader();
    gCompGCode = new Comp_GCode();
    gMainForm = new MainForm(this);

    // A controller that cannot be opened leaves the machine unconnected; the
    // status display shows it.
    const int device = gSettings.connectionPrimaryDevice;
    gMachineState->Connect(static_cast<int32_t>(static_cast<uint32_t>(device) >> 16), device & 0xffff,
                           gSettings.connectionPrimarySerial, gSettings.connectionPrimaryIP,
                           gSettings.connectionPrimaryPort);

    Interpreter::InitCodeTables();
    Interpreter::SetupMachineInterpreter(gInterpreter, GetProfileFolder());
    Interpreter::InitKinematicsScript();

    // The displays refresh from here on.
    gUIStateManager.InvalidateBindings();
    gUIStateManager.Start(gSettings.displayRefresh);

    // The command states (and the toolbar buttons with them) are set before
    // the window reports ready, so that a host seeing it ready also finds
    // the window in place.
    gCommand->Refresh();
    ready.store(true);
    MainWindowState::SetReady(gMainForm);
}

MainWindow::~MainWindow()
{
    // A host stops calling the exports from here on.
    MainWindowState::SetReady(nullptr);
    ready.store(false);
    gUIStateManager.Stop();
    gUIStateManager.Clear();

    if (gInterpreter.tables.saveAtProgramEnd)
        gInterpreter.WriteParameters();
    // A preview pass reads the program: it ends (silently) before the
    // program goes.
    if (GCode_Loader* loader = gGCodeLoader)
        loader->Clear();
    gProgram.Clear();

    delete gCompGCode;
    gCompGCode = nullptr;
    delete gMainForm;
    gMainForm = nullptr;
    delete gGCodeLoader;
    gGCodeLoader = nullptr;
    delete gCommand;
    gCommand = nullptr;
    delete gMotionEngine;
    gMotionEngine = nullptr;
    delete gMachineState;
    gMachineState = nullptr;
    DeleteKinematics();
    delete gControllerList;
    gControllerList = nullptr;
}

void MainWindow::RefreshMenuBar() {}
void MainWindow::ApplyWindowDisplaySettings() { RefreshMenuBar(); }
void MainWindow::SetWindowTitle(const juce::String&) {}
juce::Component* MainWindow::GetWindowComponent() { return nullptr; }
