// The main form's tool windows: the dialog, the settings window behind its
// password and the apply of its result, the editor and the log window, the
// panes of the main layout and the file drop.

#include "ui/mainwindow/MainForm.h"

#include "app/Command.h"
#include "app/SettingsReconnect.h"
#include "controller/MachineState.h"
#include "interp/Interp.h"
#include "interp/LineList.h"
#include "kinematics/KinematicsBase.h"
#include "motion/MotionEngine.h"
#include "preview/GCodeLoader.h"
#include "settings/Profile.h"
#include "settings/Settings.h"
#include "settings/SettingsReaders.h"
#include "settings/SettingsStruct.h"
#include "settings/Translations.h"
#include "ui/dialogs/Form_DlgMirror.h"
#include "ui/dialogs/Form_DlgPoints.h"
#include "ui/dialogs/Form_DlgRotate.h"
#include "ui/dialogs/Form_DlgScale.h"
#include "ui/dialogs/Form_DlgShift.h"
#include "ui/dialogs/Form_DlgTrans.h"
#include "ui/dialogs/Form_DlgWarp.h"
#include "ui/dialogs/Form_Editor.h"
#include "ui/dialogs/Form_Log.h"
#include "ui/dialogs/Form_ToolTable.h"
#include "ui/mainwindow/Layout_Main.h"
#include "ui/mainwindow/MainFormComponent.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/settings/Form_Settings.h"
#include "ui/toolkit/MyDocumentWindow.h"
#include "ui/toolkit/StopControls.h"
#include "ui/toolkit/UIColours.h"
#include "ui/toolkit/WindowKinds.h"
#include "ui/view3d/Comp_OpenGL.h"

#include <memory>

namespace
{
// Longest wait for the controller to report its buffer empty after a
// settings apply.
const double kDrainWaitMs = 500.0;
// Window sizes are held to what a window of the toolkit accepts.
const int kMinW = 170, kMinH = 132, kMaxSize = 10000;

bool OnAnyDisplay(juce::Point<int> p)
{
    for (const auto& d : juce::Desktop::getInstance().getDisplays().displays)
        if (d.totalArea.contains(p))
            return true;
    return false;
}

// The windows this file opens.
const WindowKind kWarning("warning");
const WindowKind kPassword("password");
const WindowKind kToolTable("tool table");
const WindowKind kTransformationDialog("transformation dialog");
const WindowKind kSettings("settings");
const WindowKind kEditor("editor");
const WindowKind kLog("log");

// A warning with one "OK" (Return); the alert's description is its text, and
// it deletes itself when closed.
void ShowWarningAlert(const juce::String& text)
{
    auto* alert = new StopThroughAlertWindow(Translate("Warning"), text, juce::MessageBoxIconType::WarningIcon);
    kWarning.Mark(*alert);
    alert->setDescription(text);
    alert->addButton(Translate("OK"), 1, juce::KeyPress(juce::KeyPress::returnKey));
    alert->enterModalState(true, nullptr, true);
}

// A tool window that remembers its centre and size in the given settings
// (a negative centre coordinate: none remembered, centred on the main
// display; a centre on no display is treated the same).
MyDocumentWindow* OpenToolWindow(juce::Component* owner, juce::Component* content, const juce::String& title,
                                 int x, int y, int w, int h)
{
    auto* window = new MyDocumentWindow(owner, content, true, true, true, true, juce::jlimit(kMinW, kMaxSize, w),
                                        juce::jlimit(kMinH, kMaxSize, h), false);
    if (x >= 0 && y >= 0 && OnAnyDisplay({x, y}))
        window->setCentrePosition(x, y);
    window->setName(title);
    return window;
}

void StoreCentreAndSize(const juce::Component& window, int& x, int& y, int& w, int& h)
{
    const juce::Rectangle<int> b = window.getScreenBounds();
    x = b.getX() + b.getWidth() / 2;
    y = b.getY() + b.getHeight() / 2;
    w = b.getWidth();
    h = b.getHeight();
}

template <class T>
bool Differs(const T& a, const T& b)
{
    return !(a == b);
}

template <class T, size_t N>
bool Differs(const T (&a)[N], const T (&b)[N])
{
    for (size_t i = 0; i < N; ++i)
        if (!(a[i] == b[i]))
            return true;
    return false;
}

void WaitForEmptyBuffer()
{
    if (MachineState* m = gMachineState)
        WaitForEmptyControllerBuffer(*m, static_cast<int>(kDrainWaitMs));
}

} // namespace

// ---------------------------------------------------------------- dialog

void MainForm::ShowDialog(int kind)
{
    if (component == nullptr || dialogWindow != nullptr)
        return;
    std::unique_ptr<juce::Component> content;
    switch (kind)
    {
    case kFormDlgTrans: content = std::make_unique<Form_DlgTrans>(); break;
    case kFormDlgShift: content = std::make_unique<Form_DlgShift>(); break;
    case kFormDlgScale: content = std::make_unique<Form_DlgScale>(); break;
    case kFormDlgRotate: content = std::make_unique<Form_DlgRotate>(); break;
    case kFormDlgMirror: content = std::make_unique<Form_DlgMirror>(); break;
    case kFormDlgPoints: content = std::make_unique<Form_DlgPoints>(); break;
    case kFormDlgWarp: content = std::make_unique<Form_DlgWarp>(); break;
    case kFormDlgToolTable: content = std::make_unique<Form_ToolTable>(); break;
    default: return;
    }
    const bool modal = kind <= kFormDlgMirror ? gSettings.displayDialogOptionModal != 0 : kind != kFormDlgPoints;

    const juce::String title = "Brevantic " + content->getName();
    auto* window = new MyDocumentWindow(component.get(), content.release(), true, false, true, false, 0, 0, true);
    (kind == kFormDlgToolTable ? kToolTable : kTransformationDialog).Mark(*window);
    dialogWindow = window;
    window->setName(title);
    window->addComponentListener(this);
    window->setVisible(true);

    if (Command* command = gCommand)
        command->Refresh();
    if (modal && dialogWindow == window)
        window->enterModalState(true, juce::ModalCallbackFunction::create([](int) {}), false);
}

// ---------------------------------------------------------------- settings

int MainForm::SettingsWindowHeight(int displayHeight)
{
    if (displayHeight > 1000)
        return 750;
    if (displayHeight > 600)
        return 600;
    if (displayHeight > 480)
        return 480;
    return 400;
}

void MainForm::ShowSettings()
{
    if (component == nullptr || settingsWindow != nullptr || passwordAsked)
        return;
    const juce::String password = WideToString(gSettings.password, 33);
    if (gSettings.settingsUnlocked != 0 || password.isEmpty())
    {
        OpenSettingsWindow();
        return;
    }

    const juce::String text = "Please enter your password to access settings.";
    auto* alert = new StopThroughAlertWindow("Password Required", text, juce::MessageBoxIconType::QuestionIcon);
    kPassword.Mark(*alert);
    alert->setDescription(text);
    alert->addTextEditor("password", {}, "Password:", true);
    alert->addButton("OK", 1, juce::KeyPress(juce::KeyPress::returnKey));
    alert->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    // The typed password goes to the field: the window's buttons come first
    // in its focus order, so the field takes the same place, and being the
    // topmost it is the one that gets the focus when the window gets it.
    juce::TextEditor* field = alert->getTextEditor("password");
    if (field != nullptr)
        field->setExplicitFocusOrder(1);
    passwordAsked = true;
    juce::Component::SafePointer<juce::AlertWindow> safe(alert);
    const MainForm* asking = this;
    alert->enterModalState(true, juce::ModalCallbackFunction::create([safe, asking](int result) {
                               // The form that asked may have gone meanwhile.
                               MainForm* form = gMainForm;
                               if (form == nullptr || form != asking)
                                   return;
                               form->passwordAsked = false;
                               if (result != 1 || safe == nullptr)
                                   return;
                               const juce::String entered = safe->getTextEditorContents("password");
                               if (entered != WideToString(gSettings.password, 33))
                                   return;
                               form->OpenSettingsWindow();
                           }),
                           true);
    if (field != nullptr && field->isShowing())
        field->grabKeyboardFocus();
}

void MainForm::OpenSettingsWindow()
{
    if (component == nullptr || settingsWindow != nullptr)
        return;
    gSettings.settingsUnlocked = 1;
    // The copy goes back over the record at OK. It carries where the
    // simulated controller stands now; the live fields it still holds so at
    // OK take what the record holds then (where the controller stands, what
    // the operator set meanwhile: the override factors, the jog speed, ...).
    RefreshLiveSettings();
    auto* copy = new SettingsStruct(gSettings);
    const LiveSettingsFields taken = GetLiveSettingsFields(*copy);

    const auto& displays = juce::Desktop::getInstance().getDisplays().displays;
    const int height = SettingsWindowHeight(displays.isEmpty() ? 0 : displays.getReference(0).userArea.getHeight());

    auto* content = new Form_Settings(*copy);
    std::shared_ptr<SettingsEdits> edits = content->GetEdits();
    // OK applies the copy while the window is still open: a machine busy
    // then keeps the window, with every edit, until OK finds it idle or
    // Cancel drops the edits.
    content->SetOkHandler([copy, edits, taken] { return ApplySettingsCopy(*copy, edits.get(), &taken); });
    auto* window = new MyDocumentWindow(component.get(), content, false, true, true, false, 780, height, false);
    kSettings.Mark(*window);
    settingsWindow = window;
    window->setName("Brevantic Settings");
    window->addComponentListener(this);
    window->setVisible(true);
    window->setResizeLimits(780, 400, 10000, 10000);
    // Called once the window has gone, whichever way it closed: the copy
    // goes with it.
    window->enterModalState(true, juce::ModalCallbackFunction::create([copy](int) { delete copy; }), false);
}

bool MainForm::PreviewSettingsDiffer(const SettingsStruct& a, const SettingsStruct& b)
{
    // Besides what the pass draws with, what its interpreter reads: the
    // optional-block option, the subprogram folders, the loop limit, arcs
    // as lines, the warp's resolution and the traverse speeds of the times.
    return Differs(a.color3DToolpathTraverse, b.color3DToolpathTraverse) ||
           Differs(a.color3DToolpathLine, b.color3DToolpathLine) || Differs(a.color3DToolpathArc, b.color3DToolpathArc) ||
           Differs(a.color3DToolpathSync, b.color3DToolpathSync) ||
           Differs(a.color3DToolpathProbe, b.color3DToolpathProbe) || Differs(a.color3DAlpha, b.color3DAlpha) ||
           Differs(a.displayAxisOrigin, b.displayAxisOrigin) || Differs(a.displayResolution, b.displayResolution) ||
           Differs(a.displayLineLimit, b.displayLineLimit) || Differs(a.displayTimeLimit, b.displayTimeLimit) ||
           Differs(a.gcodeOptionalBlock, b.gcodeOptionalBlock) ||
           Differs(a.gcodeSubprocedureFolders, b.gcodeSubprocedureFolders) ||
           Differs(a.displayLoopLimit, b.displayLoopLimit) || Differs(a.arcInterpolation, b.arcInterpolation) ||
           Differs(a.transWarpRes, b.transWarpRes) || Differs(a.speedTraverse, b.speedTraverse) ||
           Differs(a.speedTraverseABC, b.speedTraverseABC);
}

bool MainForm::SceneSettingsDiffer(const SettingsStruct& a, const SettingsStruct& b, bool* kinematicsChanged)
{
    const bool kinematics = a.motionKinematics != b.motionKinematics;
    if (kinematicsChanged != nullptr)
        *kinematicsChanged = kinematics;
    return kinematics || Differs(a.color3DBack, b.color3DBack) || Differs(a.color3DAxes, b.color3DAxes) ||
           Differs(a.color3DGrid, b.color3DGrid) || Differs(a.color3DLimits, b.color3DLimits) ||
           Differs(a.color3DExtents, b.color3DExtents) || Differs(a.color3DExtentsFeed, b.color3DExtentsFeed) ||
           Differs(a.color3DToolpathHistory, b.color3DToolpathHistory) ||
           Differs(a.color3DPositionPos, b.color3DPositionPos) ||
           Differs(a.color3DPositionSim, b.color3DPositionSim) ||
           Differs(a.color3DPositionG28, b.color3DPositionG28) ||
           Differs(a.color3DPositionG30, b.color3DPositionG30) || Differs(a.color3DWire, b.color3DWire) ||
           Differs(a.color3DWireSkin, b.color3DWireSkin) ||
           Differs(a.displayCameraRotationX, b.displayCameraRotationX) ||
           Differs(a.displayCameraRotationY, b.displayCameraRotationY) ||
           Differs(a.displayCameraRotationZ, b.displayCameraRotationZ) ||
           Differs(a.displayCameraScaleX, b.displayCameraScaleX) ||
           Differs(a.displayCameraScaleY, b.displayCameraScaleY) ||
           Differs(a.displayCameraScaleZ, b.displayCameraScaleZ) ||
           Differs(a.displayHandleSize, b.displayHandleSize) ||
           Differs(a.displayNumberOfPosRows, b.displayNumberOfPosRows) ||
           Differs(a.displayAxisOrder, b.displayAxisOrder) || Differs(a.displayAxisEnabled, b.displayAxisEnabled) ||
           Differs(a.displayAxisOrigin, b.displayAxisOrigin) ||
           Differs(a.displayAxisOrientation, b.displayAxisOrientation) ||
           Differs(a.motionLimitNeg, b.motionLimitNeg) || Differs(a.motionLimitPos, b.motionLimitPos);
}

void MainForm::OnSettingsResult(int result, SettingsStruct* copyPointer)
{
    OnSettingsResult(result, copyPointer, nullptr);
}

void MainForm::OnSettingsResult(int result, SettingsStruct* copyPointer, std::shared_ptr<SettingsEdits> edits)
{
    std::unique_ptr<SettingsStruct> copy(copyPointer);
    if (result == MyDocumentWindow::kOk && copy != nullptr)
        ApplySettingsCopy(*copy, edits.get(), nullptr);
}

bool MainForm::ApplySettingsCopy(const SettingsStruct& copyIn, const SettingsEdits* edits,
                                 const LiveSettingsFields* taken)
{
    // No display refresh and no input-bound command runs between the steps.
    const juce::ScopedLock guard(gUIStateManager.GetLock());
    // A job begun while the window was open keeps the controller and the
    // interpreter it runs with; a running import or export reads the record
    // with no lock.
    if (IsMachineBusy() || SettingsReaders::AnyRunning())
    {
        const juce::String text = Translate("Settings not applied: the machine is busy.");
        LogAdd(text.toStdString());
        ShowWarningAlert(text);
        return false;
    }

    // The engine's thread and the simulator read the settings with no lock:
    // the engine stands between two passes and the controller is away while
    // the record is replaced. An engine that does not get there soon works
    // on a job, and nothing is applied.
    EngineIdleHold engineHold(500);
    if (!engineHold.Held())
    {
        const juce::String text = Translate("Settings not applied: the machine is busy.");
        LogAdd(text.toStdString());
        ShowWarningAlert(text);
        return false;
    }
    // What is applied: the copy, with the live fields brought up to date below.
    const auto copy = std::make_unique<SettingsStruct>(copyIn);

    // Keys and kinematics parameters go with the copy, or not at all. A key
    // file that cannot be written keeps the command table as it was.
    if (edits != nullptr)
    {
        if (edits->shortcutsListed && Form_Settings::WriteKeys(edits->shortcuts))
            gUIStateManager.InvalidateBindings();
        Form_Settings::ApplyKinematicsParams(edits->kinematics);
    }

    // The loaded program stays as it is in memory, edits included. A preview
    // pass reads the record with no lock: one under way stops here and runs
    // again once the interpreter is set up with the new settings.
    GCode_Loader* loader = gGCodeLoader;
    const bool passStopped = loader != nullptr && loader->IsRunning();
    if (passStopped)
        loader->Clear();

    bool kinematicsChanged = false;
    const bool sceneChanged = SceneSettingsDiffer(*copy, gSettings, &kinematicsChanged);
    const bool previewChanged = PreviewSettingsDiffer(*copy, gSettings);
    // The simulator, closed, hands where it stands to the record; those live
    // fields of the copy that the window left take it (and what the running
    // program set meanwhile), so the simulator opens where the machine went
    // while the window was open.
    ReconnectController([&copy, taken] {
        RefreshLiveSettings();
        TakeLiveSettingsFields(*copy, taken != nullptr ? *taken : GetLiveSettingsFields(*copy),
                               GetLiveSettingsFields(gSettings));
        gSettings = *copy;
        SaveSettings();
    });
    engineHold.Release();

    if (Comp_OpenGL* view = gCompOpenGL)
    {
        view->SetCameraRotation(static_cast<float>(gSettings.displayCameraRotationX),
                                static_cast<float>(gSettings.displayCameraRotationY),
                                static_cast<float>(gSettings.displayCameraRotationZ));
        view->SetCameraScale(static_cast<float>(gSettings.displayCameraScaleX),
                             static_cast<float>(gSettings.displayCameraScaleY),
                             static_cast<float>(gSettings.displayCameraScaleZ));
        if (sceneChanged)
            view->ReloadScene();
        view->StartRefresh(gSettings.display3DRefresh);
    }
    gUIStateManager.Start(gSettings.displayRefresh);

    DeriveColourSet(3, gSettings.displayColorCustom);

    const juce::String description = WideToString(gSettings.description, 260);
    if (description.isNotEmpty())
        if (MainForm* form = gMainForm)
            if (MainWindow* window = form->GetMainWindow())
                window->SetWindowTitle(description);

    ApplyCurrentKinematics(kinematicsChanged);

    // The interpreter's files and options anew; its modal state and the tool
    // in the spindle stay as the machine left them, its spindle and coolant
    // as the new connection runs them.
    Interpreter::SetupMachineInterpreter(gInterpreter, GetProfileFolder(), true);
    MachineConnectedAnew();

    // The preview draws the program again where the settings change what it
    // draws (colours, origins, limits, the interpreter's options), and a
    // pass stopped above runs anew.
    if (loader != nullptr && loader == gGCodeLoader && gProgram.GetLineCount() > 0)
    {
        if (passStopped || (previewChanged && loader->GetEndState() == 2))
            loader->Start();
        else if (previewChanged)
            loader->Reload();
    }

    WaitForEmptyBuffer();

    if (MainForm* form = gMainForm)
        form->ApplyDisplaySettings();
    // The command states read settings too (the outputs behind the ticks).
    if (Command* command = gCommand)
        command->Refresh();
    return true;
}

// ---------------------------------------------------------------- editor, log

void MainForm::ShowEditor()
{
    if (component == nullptr)
        return;
    if (editorWindow == nullptr)
    {
        const SettingsStruct& s = gSettings;
        MyDocumentWindow* window = OpenToolWindow(component.get(), new Form_Editor(), "Brevantic G-Code Editor",
                                                  s.displayEditX, s.displayEditY, s.displayEditW, s.displayEditH);
        kEditor.Mark(*window);
        editorWindow = window;
        window->addComponentListener(this);
        window->setVisible(true);
    }
    if (auto* editor = dynamic_cast<Form_Editor*>(editorWindow->GetContent()))
        editor->LoadText();
}

void MainForm::ShowLog()
{
    if (component == nullptr)
        return;
    if (logWindow != nullptr)
    {
        LogAdd({}, false);
        return;
    }
    const SettingsStruct& s = gSettings;
    MyDocumentWindow* window = OpenToolWindow(component.get(), new Form_Log(LogLinesForNewWindow()), "Brevantic Log",
                                              s.displayLogX, s.displayLogY, s.displayLogW, s.displayLogH);
    kLog.Mark(*window);
    logWindow = window;
    window->addComponentListener(this);
    window->setVisible(true);
}

Form_Log* MainForm::GetLogForm() const
{
    return logWindow != nullptr ? dynamic_cast<Form_Log*>(logWindow->GetContent()) : nullptr;
}

void MainForm::componentBeingDeleted(juce::Component& window)
{
    if (&window == settingsWindow)
    {
        settingsWindow = nullptr;
    }
    else if (&window == editorWindow)
    {
        StoreCentreAndSize(window, gSettings.displayEditX, gSettings.displayEditY, gSettings.displayEditW,
                           gSettings.displayEditH);
        editorWindow = nullptr;
    }
    else if (&window == logWindow)
    {
        StoreCentreAndSize(window, gSettings.displayLogX, gSettings.displayLogY, gSettings.displayLogW,
                           gSettings.displayLogH);
        logWindow = nullptr;
    }
    else if (&window == dialogWindow)
    {
        dialogWindow = nullptr;
        if (Command* command = gCommand)
            command->Refresh();
    }
}

void MainForm::DeleteWindows()
{
    // Each deletion clears its pointer (componentBeingDeleted).
    for (MyDocumentWindow** w : {&settingsWindow, &editorWindow, &logWindow, &dialogWindow})
        if (*w != nullptr)
            delete *w;
}

// ---------------------------------------------------------------- display settings, panes

void MainForm::ApplyDisplaySettings()
{
    if (mainWindow != nullptr)
        mainWindow->ApplyWindowDisplaySettings();
    for (MyDocumentWindow* w : {settingsWindow, editorWindow, logWindow, dialogWindow})
        if (w != nullptr)
            w->setTitleBarHeight(gSettings.displayMenuDlgSize);   // lays the window out again
    if (Layout_Main* layout = GetLayout())
    {
        layout->Relayout();
        layout->GetLeftColumn().ApplyDisplaySettings();
        layout->GetRightColumn().Relayout();
    }
    if (Comp_OpenGL* view = gCompOpenGL)
        view->RepaintNow();
}

void MainForm::ShowPanelPosition(bool show)
{
    Layout_Main* layout = GetLayout();
    if (layout == nullptr)
        return;
    layout->GetPanelManager().SetFirstVisible(show);
    layout->Relayout();
}

void MainForm::ShowPanel3D(bool show)
{
    Layout_Main* layout = GetLayout();
    if (layout == nullptr)
        return;
    Layout_MainRight& right = layout->GetRightColumn();
    right.GetPanelManager().SetFirstVisible(show);
    right.Relayout();
    const PanelManager& panes = right.GetPanelManager();
    layout->GetPanelManager().SetSecondVisible(panes.IsFirstVisible() || panes.IsSecondVisible());
    layout->Relayout();
}

void MainForm::ShowPanelGCode(bool show)
{
    Layout_Main* layout = GetLayout();
    if (layout == nullptr)
        return;
    Layout_MainRight& right = layout->GetRightColumn();
    right.GetPanelManager().SetSecondVisible(show);
    right.Relayout();
    const PanelManager& panes = right.GetPanelManager();
    layout->GetPanelManager().SetSecondVisible(panes.IsFirstVisible() || panes.IsSecondVisible());
    layout->Relayout();
}

// ---------------------------------------------------------------- file drop

bool MainForm::IsInterestedInFileDrag(const juce::StringArray& files) const
{
    return files.size() == 1;
}

void MainForm::FilesDropped(const juce::StringArray& files)
{
    if (files.isEmpty())
        return;
    const juce::File file(files[0]);
    // Opening what is not a file would close the loaded program first.
    if (!file.existsAsFile())
    {
        ShowWarningAlert(Translate("File not found:") + " " + files[0]);
        return;
    }
    if (Command* command = gCommand)
        command->OpenFile(file);
}
