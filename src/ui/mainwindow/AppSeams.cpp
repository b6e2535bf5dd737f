// The window's side of the commands' seam (app/WindowSeam.h): what the
// command table asks of the main form, the program panel, the 3D view and the
// import option dialogs. Installed once by the first main form built; each
// entry finds its window part through the window's globals and skips a part
// that does not exist, as the commands did when they called it themselves.

#include "ui/mainwindow/AppSeams.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "app/Command.h"
#include "app/FileDialogs.h"
#include "app/FileOpen.h"
#include "app/WindowSeam.h"
#include "core/Report.h"
#include "import/ImportOptions.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"
#include "ui/dialogs/Form_DlgCAD.h"
#include "ui/dialogs/Form_DlgGerber.h"
#include "ui/dialogs/Form_DlgNCDrill.h"
#include "ui/dialogs/Form_Log.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/ToolWindowStopKey.h"
#include "ui/mainwindow/UIState.h"
#include "ui/mainwindow/ViewCommands.h"
#include "ui/panels/Comp_GCode.h"
#include "ui/panels/Comp_MDI.h"
#include "ui/toolkit/MyDocumentWindow.h"
#include "ui/toolkit/UIColours.h"
#include "ui/toolkit/WindowKinds.h"
#include "ui/view3d/Comp_OpenGL.h"

namespace
{
// ---- the main form

void ShowSettings()
{
    if (MainForm* form = gMainForm)
        form->ShowSettings();
}

// The main window (or, without one, the form's own window) has another
// window of the program above it.
bool IsWindowAboveMain()
{
    const MainForm* form = gMainForm;
    if (form == nullptr)
        return false;
    const juce::Component* main = form->GetMainWindow();
    if (main == nullptr && form->GetComponent() != nullptr)
        main = form->GetComponent()->getTopLevelComponent();
    return main != nullptr && ToolWindowStopKey::IsAboveMain(*main);
}

void ShowDialog(int kind)
{
    if (MainForm* form = gMainForm)
        form->ShowDialog(kind);
}

void ShowEditor()
{
    if (MainForm* form = gMainForm)
        form->ShowEditor();
}

// The headless main form has no toolbars.
void UpdateToolbarButtons()
{
    if (MainForm* form = gMainForm)
        form->UpdateToolbarButtons();
}

void SetWindowVisible(bool visible)
{
    if (MainForm* form = gMainForm)
        if (MainWindow* window = form->GetMainWindow())
            window->SetVisible(visible);
}

void ApplyDisplaySettings()
{
    if (MainForm* form = gMainForm)
        form->ApplyDisplaySettings();
}

// ---- the program panel

// The bookmarks of the block around the selected row: from its tool change
// (spindle command) at or above the row to the row before the next one.
void BookmarkBlock(Comp_GCode& panel, bool spindle)
{
    // No selection searches from row 0, so that a tool change in row 0 both
    // begins the block and is not taken as its end. The row is taken first:
    // clearing the bookmarks deselects a bookmarked row.
    const int selected = std::max(panel.GetSelectedLine(), 0);
    panel.ClearBookmarks();
    const int begin = spindle ? panel.FindSpindleBackward(selected) : panel.FindToolchangeBackward(selected);
    int end = spindle ? panel.FindSpindleForward(selected) : panel.FindToolchangeForward(selected);
    if (end == -1)
        end = panel.GetLineCount();
    panel.AddBookmarkRange(std::max(begin - 1, 0), end);
}

void ProgramPanel(ProgramPanelAction action, double value)
{
    Comp_GCode* panel = gCompGCode;
    if (panel == nullptr)
        return;
    using A = ProgramPanelAction;
    switch (action)
    {
        case A::NextLine: panel->NextLine(); break;
        case A::NextPage: panel->NextPage(); break;
        case A::PreviousLine: panel->PreviousLine(); break;
        case A::PreviousPage: panel->PreviousPage(); break;
        case A::MoveSimulation: panel->MoveSimulation(value); break;
        case A::FindComment: panel->FindComment(); break;
        case A::FindToolchange: panel->FindToolchange(); break;
        case A::FindSpindle: panel->FindSpindle(); break;
        case A::FocusMDI: panel->FocusMDI(); break;
        case A::ShowMDIHistory: panel->ShowMDIHistory(); break;
        case A::ClearMDIHistory: panel->ClearMDIHistory(); break;
        case A::SelectNextBookmark: panel->SelectNextBookmark(); break;
        case A::SelectPreviousBookmark: panel->SelectPreviousBookmark(); break;
        case A::SelectAllBookmarks: panel->SelectAllBookmarks(); break;
        case A::ToggleBookmarks: panel->ToggleBookmarks(); break;
        case A::ClearBookmarks: panel->ClearBookmarks(); break;
        case A::BookmarkToolBlock: BookmarkBlock(*panel, false); break;
        case A::BookmarkSpindleBlock: BookmarkBlock(*panel, true); break;
    }
}

bool IsSelectedLineSimulated()
{
    const Comp_GCode* panel = gCompGCode;
    return panel != nullptr && panel->GetSimPosition().IsAllSet();
}

void ExecuteMdiLine(const juce::String& line)
{
    if (Comp_GCode* panel = gCompGCode)
        if (Comp_MDI* mdi = panel->GetMDI())
            mdi->ExecuteLine(line);
}

// ---- after a settings load

void HoldRefresh(bool hold)
{
    juce::CriticalSection& lock = gUIStateManager.GetLock();
    if (hold)
        lock.enter();
    else
        lock.exit();
}

void SettingsLoaded(bool sceneChanged)
{
    const SettingsStruct& now = gSettings;
    // The scene and the timers.
    if (Comp_OpenGL* view = gCompOpenGL)
    {
        if (sceneChanged)
            view->ReloadScene();
        view->StartRefresh(now.display3DRefresh);
    }
    gUIStateManager.Start(now.displayRefresh);

    // The custom colour set.
    DeriveColourSet(3, static_cast<uint32_t>(now.displayColorCustom));

    // The window's title.
    const juce::String description = WideToString(now.description, (int) std::size(now.description));
    if (description.isNotEmpty())
        if (MainForm* form = gMainForm)
            if (MainWindow* window = form->GetMainWindow())
                window->SetWindowTitle(description);
}

void CommandNamesChanged(Command& command)
{
    MainForm* form = gMainForm;
    if (form == nullptr)
        return;
    for (int id = 0; id < Command::kCount; ++id)
    {
        if (command.GetItem(id) == nullptr)
            continue;
        // The first button of the command, toolbars top, left, bottom, right.
        bool found = false;
        for (int t = 0; t < 4 && !found; ++t)
        {
            juce::Toolbar* bar = form->GetToolbar(t);
            if (bar == nullptr)
                continue;
            for (int i = 0; i < bar->getNumItems() && !found; ++i)
            {
                // Separators and spacers (-1 to -3) match no id.
                if ((bar->getItemId(i) & 0x0FFFFFFF) != id)
                    continue;
                if (juce::ToolbarItemComponent* button = bar->getItemComponent(i))
                {
                    button->setTooltip(command.GetItemFullName(id, "/"));
                    found = true;
                }
            }
        }
    }
    form->ApplyDisplaySettings();
}

// ---- the drawing imports' option dialogs

const WindowKind kImportOptions("import options");

// An option window while it is open, with what its end runs; finished once,
// by the window's modal end or by the keeper below at quit.
struct OpenOptionWindow
{
    juce::Component::SafePointer<MyDocumentWindow> window;
    std::function<void(int)> callback;
    bool finished = false;

    void Finish(int result)
    {
        if (finished)
            return;
        finished = true;
        delete window.getComponent();
        if (callback)
            callback(result);
        callback = nullptr;
    }
};

// The option windows still open when the program quits: the message loop has
// stopped, so their modal ends never run. They close as by the close button
// (nothing stored, nothing started), their records freed, before the toolkit
// deletes its desktop. Made after the first window's modal state began, so it
// goes before the toolkit's modal manager and desktop do.
class OptionWindowKeeper : public juce::DeletedAtShutdown
{
public:
    static OptionWindowKeeper& Get()
    {
        if (instance == nullptr)
            instance = new OptionWindowKeeper();
        return *instance;
    }

    void Add(const std::shared_ptr<OpenOptionWindow>& open)
    {
        windows.erase(std::remove_if(windows.begin(), windows.end(),
                                     [](const std::shared_ptr<OpenOptionWindow>& w) { return w->finished; }),
                      windows.end());
        windows.push_back(open);
    }

    ~OptionWindowKeeper() override
    {
        instance = nullptr;
        for (const auto& open : windows)
            open->Finish(MyDocumentWindow::kClosed);
    }

private:
    OptionWindowKeeper() = default;
    static inline OptionWindowKeeper* instance = nullptr;
    std::vector<std::shared_ptr<OpenOptionWindow>> windows;
};

// Opens the option form in a window of its own and returns at once; the
// callback gets the window's result when it closes. Without a screen the
// dialog cannot open: the callback gets 0 at once.
void OpenOptionDialog(juce::Component* form, std::function<void(int)> callback)
{
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr
        || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        delete form;
        Report::Log("The import options cannot be shown without a screen");
        callback(MyDocumentWindow::kClosed);
        return;
    }
    auto* window = new MyDocumentWindow(nullptr, form, false, false, false, false, 0, 0, false);
    kImportOptions.Mark(*window);
    window->setName("Brevantic Import");
    window->setVisible(true);
    // The window deletes itself when it closes (CloseWithResult); a modal
    // state ended from outside (all modal windows cancelled at quit) leaves
    // it open: it goes before its record does.
    auto open = std::make_shared<OpenOptionWindow>();
    open->window = window;
    open->callback = std::move(callback);
    window->enterModalState(true, juce::ModalCallbackFunction::create([open](int result) { open->Finish(result); }),
                            false);
    OptionWindowKeeper::Get().Add(open);
}

// The option form of an import type on its record.
juce::Component* MakeOptionForm(int importType, void* record)
{
    switch (importType)
    {
        case kImportDxf:
        case kImportHpgl: return new Form_DlgCAD(static_cast<ImportCADOptions*>(record));
        case kImportGerber: return new Form_DlgGerber(static_cast<ImportGerberOptions*>(record));
        case kImportDrill: return new Form_DlgNCDrill(static_cast<ImportNCDrillOptions*>(record));
        default: return nullptr;
    }
}

void OpenImportOptions(int importType, void* record, std::function<void(int)> done)
{
    juce::Component* form = MakeOptionForm(importType, record);
    if (form == nullptr)
    {
        done(MyDocumentWindow::kClosed);
        return;
    }
    OpenOptionDialog(form, std::move(done));
}

WindowServices MakeServices()
{
    WindowServices s;
    s.viewCommand = &RunViewCommandOnWindow;
    s.programPanel = &ProgramPanel;
    s.isSelectedLineSimulated = &IsSelectedLineSimulated;
    s.isDialogOpen = &MainForm::CurrentIsDialogOpen;
    s.isBusy = &MainForm::CurrentIsBusy;
    s.isWindowAboveMain = &IsWindowAboveMain;
    s.setBusy = &MainForm::CurrentSetBusy;
    s.showSettings = &ShowSettings;
    s.showDialog = &ShowDialog;
    s.showEditor = &ShowEditor;
    s.updateToolbarButtons = &UpdateToolbarButtons;
    s.setWindowVisible = &SetWindowVisible;
    s.executeMdiLine = &ExecuteMdiLine;
    s.holdRefresh = &HoldRefresh;
    s.settingsLoaded = &SettingsLoaded;
    s.applyDisplaySettings = &ApplyDisplaySettings;
    s.commandNamesChanged = &CommandNamesChanged;
    s.openImportOptions = &OpenImportOptions;
    return s;
}
} // namespace

void InstallAppWindowSeam()
{
    static std::once_flag once;
    std::call_once(once, [] {
        static const WindowServices services = MakeServices();
        SetWindowServices(&services);
        // The log window's reports for the profile backup.
        SetBackupReports({&Form_Log::ShowComputerInfo, &Form_Log::ShowDeviceInfo, &Form_Log::ListUSBDevices});
    });
}
