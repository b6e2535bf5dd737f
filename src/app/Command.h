#pragma once
// The command table and its dispatcher: one CommandItem per command id.
//
// Every operator action is a command id from 0 to 1202. Its item holds the
// menu path (the command's identity: translation key, key of its line in
// "Keys.txt", source of its script file name), its place in the menu tree,
// the display name and shortcut text, the enabled and ticked states, the
// shortcut key, the text alias and the controller-input binding.
//
// Threads: the table is built, changed and refreshed on the message thread.
// Other threads read the enabled and ticked flags (atomics) and post
// refreshes with RefreshASync.

#include "core/MessagePost.h"

#include <juce_core/juce_core.h>

#include "motion/PauseState.h"
#include "motion/SwitchRecord.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Interpreter
{
class LineListCls;
}

namespace juce
{
class PopupMenu;
}
class TextCommandPipe;

struct CommandItem
{
    int id = -1;
    // The menu item it hangs under; 0 at the top level or outside the menus.
    int parentId = 0;
    // Menu path, e.g. "Machine/Move/To Zero"; "@@" marks a top-level menu,
    // "@" a submenu, a leading "/" an item named by its caller.
    juce::String path;
    // The name shown in menus and tooltips.
    juce::String name;
    // The key description shown beside the name.
    juce::String shortcutText;
    // Set by the state rules; read by other threads without a lock.
    std::atomic<bool> enabled{false};
    std::atomic<bool> ticked{false};
    // Shortcut key: key code in the low 32 bits, modifier flags (1 Shift,
    // 2 Ctrl, 4 Alt) in the high 32 bits; 0 none.
    int64_t keyValue = 0;
    // Text alias ("/" and the alias in manual data input runs the command).
    juce::String keyText;
    // The controller input bound to the command: low byte the input number 1
    // to 8; 0x100 the controller's inputs, or (jog commands only) one of
    // 0x1000, 0x2000, 0x4000, 0x8000 for a group of the jog inputs; 0 none.
    // The engine's jogs read it (MotionEngine::UpdateInputJog after a change).
    int keyFlags = 0;
};

// The argument record of the commands that act on one axis.
struct CommandAxisArg
{
    int32_t axis = 0;     // 0 to 8: X Y Z A B C U V W
    double value = 0.0;   // millimetres (X Y Z U V W) or degrees (A B C)
};

// One loaded user command: the file "Scripts/UD" + (number + 1) + ".gcode"
// of the profile, command id 1020 + number.
struct UserScriptEntry
{
    int32_t number = 0;   // 0 to 99
    juce::String name;    // from the header, or "User Defined " + (number + 1)
    int32_t mode = 0;     // 1 loads the file as the program, else it runs
};

// One line of "Keys.txt".
struct CommandKeyEntry
{
    juce::String path;
    int64_t keyValue = 0;
    juce::String keyText;
    int binding = 0;
    int line = 0;   // the line of the file it was read from; 0 when none
};

class Command : private juce::Thread
{
public:
    // Id of the "Machine/Start" command, whose script runs before a program.
    static constexpr int kStartId = 228;
    // Command ids run from 0 to kCount - 1.
    static constexpr int kCount = 1203;
    // The jog commands that may be bound to jog inputs.
    static constexpr int kFirstJogInputId = 1144;
    static constexpr int kLastJogInputId = 1187;

    // Builds the table, reads the shortcut keys from the profile's
    // "Keys.txt" (writing the built-in defaults when it does not exist) and
    // starts the "Command" thread.
    Command();
    ~Command() override;

    // The item of an id; null outside 0 to kCount - 1.
    CommandItem* GetItem(int id);

    // Replaces an item's path and display name (the rest is kept); ignored
    // for an id outside the table.
    void SetItem(int id, const juce::String& path, const juce::String& name);
    // Sets the display name; null (and nothing changes) outside the table.
    CommandItem* SetItemName(int id, const juce::String& name);
    // The display names of the parents, outermost first, then the item's
    // own, each parent followed by the separator; empty outside the table.
    juce::String GetItemFullName(int id, const juce::String& separator);
    // Rebuilds display name (from the translated path) and shortcut text.
    void UpdateItemText(CommandItem* item);
    // Appends the item to a menu, or the submenu under its name.
    void AddMenuItem(int id, juce::PopupMenu& menu);
    void AddSubMenu(int id, juce::PopupMenu& menu, const juce::PopupMenu& submenu, bool useId);
    // Refills the key list: the items 1 to 1202 with a key value or a key
    // text; tells the engine to read the input bindings again.
    void RebuildKeyList();
    // The one place that sets the commands' keys, MDI texts and input
    // bindings: every item whose path does not begin with "/" takes the
    // key, text and binding (held by ValidBinding) of the entry with its
    // path, or none; its shortcut text follows, then the key list and the
    // engine's jog inputs (RebuildKeyList). The window's input-bound
    // commands are told by the caller (UIStateManager::InvalidateBindings).
    void ApplyKeys(const std::vector<CommandKeyEntry>& entries);

    // Runs the handler of the id with the optional argument (a
    // CommandAxisArg or a double, see the cases) and the key state (1 while
    // a key, button or input is pressed). True when a handler took the id.
    // The host callback receives the id afterwards in every case.
    bool Execute(int id, void* argument = nullptr, int keyState = 0);

    // The facts the state rules read, computed once per update.
    struct StateInputs
    {
        bool dialog = false;   // U: a dialog or the busy overlay is shown
        bool loaded = false;   // L: the preview holds the whole program
        bool present = false;  // P: a controller is open
        bool connected = false;// K: present with accepted firmware
        bool busy = false;     // B: connected and engine or buffer busy
        int ctrl = 0;          // G: the engine's control value
        bool canExecute = false; // E: asked only when K, not U, G <= 7 and B
        bool jobSwitches = false;  // a running job owns the spindle and coolant (not held at a pause)
        PauseState pause;          // where a running program's pause stands
        SwitchState switches;      // what turns now (the engine's switch record, else the report)
    };
    static StateInputs ReadStateInputs();
    // Applies the rule of one id; false (nothing changed) for ids without one.
    bool UpdateItemState(int id, const StateInputs& in);
    // Computes the inputs once and applies the rules to first..last (0
    // meaning 1 and 1202 respectively).
    void UpdateStates(int first, int last);
    // Recomputes every state, then the toolbar buttons. Counts its calls.
    void Refresh();
    void UpdateToolbarButtons();
    int GetRefreshCount() const { return refreshCount; }

    // Posts a Refresh to the message thread; callable from any thread (the
    // motion engine calls it with its control mutex held). Requests that
    // come while one is still waiting share it; the posted call finds the
    // table through gCommand when it runs.
    void RefreshASync();
    // RefreshASync calls so far.
    int GetRefreshRequestCount() const { return refreshRequests.load(); }

    // Key lookups over the key list (id order, so the lowest id wins).
    int64_t GetKeyCode(int id) const;
    int FindIdByKey(int64_t keyValue) const;
    int FindIdByKeyText(const juce::String& text) const;

    // The host's callback (null: none): Execute hands it the id of every
    // command it dispatched. Replaces an earlier one; callable from any thread.
    using HostCallback = void (*)(int id);
    void SetCallback(HostCallback callback) { hostCallback.store(callback); }
    HostCallback GetCallback() const { return hostCallback.load(); }

    // ---- opening files and the recent-file list (message thread)
    static bool CanOpenFile(const juce::File& file);
    // Opens the file by its import type; nothing while the machine is busy.
    void OpenFile(const juce::File& file);
    // Records the path as the most recent file (and in fileLastOpen).
    void AddRecentFile(const juce::String& path);
    // Loads the file as G-code whatever its extension. A file that is
    // missing or that the program container refuses (a line too long, a zero
    // byte) leaves the loaded program and its preview as they are and is
    // shown in an alert naming the file and the line.
    void LoadProgramFile(const juce::File& file);
    // Makes the bytes the program under the file name (refused as above;
    // no bytes close the program).
    void LoadProgramBlock(const juce::MemoryBlock& block, const juce::String& fileName);
    // Makes the lines of the text the program (no file name).
    void LoadProgramText(const juce::String& text);

    // ---- handlers of this layer
    void On_File_Close();
    void On_File_Open();
    void On_File_OpenLastFile();
    void On_File_RecentFiles() {}
    void On_File_RecentFiles_Recent(int index);
    void On_File_Settings();
    void On_File_Exit();
    void On_Debug_Test();
    void On_JogAxis(uint32_t code, double speed);
    void On_SetJogSpeed(double speed);

    // ---- the shortcut-key file
    // The built-in keys, written when "Keys.txt" is missing.
    static std::vector<CommandKeyEntry> GetDefaultKeys();
    // The longest line of "Keys.txt" read, and the largest file.
    static constexpr int kMaxKeyLine = 4096;
    static constexpr juce::int64 kMaxKeysFileBytes = 1024 * 1024;
    // Parses the file's text; later lines for a path replace earlier ones.
    // A line longer than kMaxKeyLine characters, or one that is not blank
    // and has no "=" or more than one outside double quotes, is skipped and
    // named in problems. A key that is not a number is named too; the path
    // keeps its built-in key (none for most). With isCommand, a path that
    // names no command is named as well.
    using PathCheck = std::function<bool(const juce::String& path)>;
    static std::vector<CommandKeyEntry> ParseKeys(const juce::String& text, juce::StringArray* problems = nullptr,
                                                  const PathCheck& isCommand = nullptr);
    // The text of a key file; false, with the reason as words that follow the
    // file's name, when it is not a file, is too large, cannot be read or is
    // not text.
    static bool ReadKeysFileText(const juce::File& file, juce::String& text, juce::String& why);
    // The keys of "Keys.txt": a missing file gives the built-in keys and is
    // written with them. A file that cannot be read, is too large, is not
    // text or holds no key line gives the built-in keys and stays as it is;
    // problem then says why, naming the file, as it does for skipped lines.
    static std::vector<CommandKeyEntry> LoadKeysFile(const juce::File& file, juce::String& problem,
                                                     const PathCheck& isCommand = nullptr);
    // One line in the file's form, "\n" included.
    static juce::String FormatKeyLine(const CommandKeyEntry& entry);
    // Writes the entries (those with a key value, key text or binding);
    // false, logged, when the file could not be written.
    static bool WriteKeysFile(const juce::File& file, const std::vector<CommandKeyEntry>& entries);
    // The text of the file after an edit of the paths edited names (and of
    // the entries' paths): every line of the old text stays where it stands,
    // as it was written (a comment, a blank line, a line that names no
    // command or that the reader skips, the line of a path not edited). The
    // line of an edited path that the reader takes (its last) becomes the
    // entry's line in place, its earlier lines go, and it goes too when the
    // path has no entry with a key value, key text or binding. The entries
    // with a binding whose path had no line follow at the end, in their
    // order. The entries' lines are in the writer's form (FormatKeyLine).
    static juce::String MergeKeyLines(const juce::String& oldText, const std::vector<CommandKeyEntry>& entries,
                                      const PathCheck& edited);
    // Writes the entries of the edited paths into the file and keeps its other
    // lines (MergeKeyLines); written, when given, takes the entries the file
    // holds now (ParseKeys). A missing file is created. False, logged, when
    // the file cannot be written or exists and cannot be read as text (it is
    // then left as it is).
    static bool UpdateKeysFile(const juce::File& file, const std::vector<CommandKeyEntry>& entries,
                               const PathCheck& edited, std::vector<CommandKeyEntry>* written = nullptr);
    // The binding as an item of the id may hold it: an input outside 1 to 8,
    // group bits on a non-jog id or input bits on a jog id give 0.
    static int ValidBinding(int id, int binding);
    // The profile's "Keys.txt"; a null file without a profile folder.
    static juce::File GetKeysFile();

    // ---- user-defined commands (ids 1020 to 1119, reload 1120)
    // The first user command id and the number of user command files.
    static constexpr int kFirstUserId = 1020;
    static constexpr int kUserScriptCount = 100;
    // The loaded user commands, in load order.
    int GetUserScriptCount() const { return static_cast<int>(userScripts.size()); }
    const UserScriptEntry* GetUserScript(int index) const;
    // Reads the file of number (0 to 99); a file with text appends an entry
    // named from its header and renames item 1020 + number ("*" before the
    // name when the mode is 0). A missing or empty file adds nothing.
    void LoadUserScript(int number);
    // Writes the text into the lowest file number that has no file and loads
    // it; false when the write failed or all hundred files exist.
    bool WriteUserScript(const juce::String& text);
    // Empties the list, loads every file and adds the default commands whose
    // names no entry has.
    void ReloadUserScripts();
    // The file of a user command number; a null file without a profile folder.
    static juce::File GetUserScriptFile(int number);

    // Writes the default script of M-code n into "Scripts/M<n>.gcode" of the
    // profile (the empty text for an n without one); an existing file stays
    // unless overwrite is set. A failure is logged and returns false (as
    // does a settings record naming no profile folder).
    static bool WriteDefaultMCodeScript(unsigned n, bool overwrite);

    // True once the "Command" thread has started and has not been told to stop.
    bool IsThreadRunning() const { return isThreadRunning(); }

    // ---- text commands
    // The name of the text-command pipe (its FIFOs are the name plus "_in"
    // and "_out", see CommandPipe.h).
    static constexpr const char* kPipeName = "Brevantic";
    // One text command of a command line (this start's or a later start's;
    // replyToPipe false) or of the pipe (true). Actions are posted to the
    // message thread; queries print their value and a line feed on standard
    // output and, for the pipe, write the value without line feed back. An
    // "open" that is refused (no name, File/Open disabled, no such file) is
    // answered the same way with "refused: " and the reason. Any thread.
    void ProcessCommandLine(const juce::String& text, bool replyToPipe);
    // Writes the bytes to the pipe's reply FIFO, waiting up to timeoutMs;
    // nothing for null bytes, a length of 0 or less, or without a pipe.
    // False when the reply was dropped. "Command" thread.
    bool WriteToPipe(const void* bytes, int length, int timeoutMs);
    bool HasPipe() const { return pipe != nullptr; }

    // ---- the View menu (message thread). Each handler hands its id to the
    // window (app/WindowSeam.h), which works on the 3D view, the panels and
    // the window and skips the part whose object does not exist; without a
    // window nothing happens.
    void On_View_TopView();
    void On_View_SideView();
    void On_View_FrontView();
    void On_View_PerspectiveView();
    void On_View_ZoomIn();
    void On_View_ZoomOut();
    void On_View_ZoomPosition();
    void On_View_ZoomPart();
    void On_View_FollowPosition();
    void On_View_CenterZero();
    void On_View_Show_ShowGrid();
    void On_View_Show_ShowAxesLines();
    void On_View_Show_ShowAxesCenter();
    void On_View_Show_ShowLimits();
    void On_View_Show_ShowExtents();
    void On_View_Show_ShowToolpathHistory();
    void On_View_Show_ShowGauges();
    void On_View_Show_ShowHoover();
    void On_View_Show_ShowCompleted();
    void On_View_Show_ShowDepthTest();
    void On_View_Show_ShowMultisample();
    void On_View_Show_ShowObjects();
    void On_View_Panel_Position();
    void On_View_Panel_3D();
    void On_View_Panel_GCode();
    void On_View_ResetWindows();
    // Runs the View handler of an id from 155 to 182; false for other ids.
    bool RunViewCommand(int id);
    // The main window's place after Reset Windows on a display whose usable
    // area is (x, y, w, h): its size by the area's size, centred in it.
    struct WindowPlace
    {
        int x = 0, y = 0, w = 0, h = 0;
    };
    static WindowPlace GetResetWindowPlace(int x, int y, int w, int h);

    // ---- the language switch (CommandProfile.cpp; message thread)
    // Loads language entry index (0 to 31) of gTranslations, stores its file
    // name in the settings and renames every command and toolbar tooltip.
    // Nothing for an index without entry.
    void On_File_LanguageID(int index);

    // ---- the Help menu (message thread)
    void On_Help_UserManual();
    void On_Help_GCodeManual();
    void On_Help_CheckForUpdates();
    void On_Help_ShowLog();
    void On_Help_About();

    // ---- the File menu's imports, exports and backup (message thread)
    // Each handler does nothing while the machine is busy (the backup
    // excepted); see FileDialogs.h for the dialogs and the converters.
    void On_File_ImportGCode();
    void On_File_ImportDXF();
    void On_File_ImportPLTHPGL();
    void On_File_ImportGerber();
    void On_File_ImportNCDrill();
    void On_File_ImportCSV();
    void On_File_ExportGCode();
    void On_File_ExportDXF();
    void On_File_ExportCSV();
    void On_File_ImportSettings();
    void On_File_ExportSettings();
    void On_File_BackupProfile();
    // Without a dialog: clear the program and start the importer.
    void ImportDxf(const struct ImportCADOptions& options);
    void ImportHpgl(const struct ImportCADOptions& options);
    void ImportGerber(const struct ImportGerberOptions& options);
    void ImportDrill(const struct ImportNCDrillOptions& options);
    void ImportCsv(const juce::File& file);
    // Without a dialog: write the program (replacing the file only once it
    // is written), or start a path exporter; nothing for an empty file.
    void SaveProgram(const juce::File& file);
    void ExportDxf(const juce::File& file);
    void ExportCsv(const juce::File& file);
    // ---- the Program menu (CommandProgram.cpp; message thread). A handler
    // whose target (the program panel or main form through the window seam,
    // gGCodeLoader) does not exist does nothing.
    // Runs the Program menu handler of an id from 185 to 224; false for an
    // id without one (the submenus 187, 198, 202 and 208 among them).
    bool DispatchProgram(int id);
    // Not busy: the preview is computed again; the states are refreshed.
    void On_Program_Reload();
    void On_Program_Edit();
    void On_Program_Lines_Next();
    void On_Program_Lines_NextPage();
    void On_Program_Lines_Previous();
    void On_Program_Lines_PreviousPage();
    // The simulation one length unit forward or back along the toolpath.
    void On_Program_Lines_Forward();
    void On_Program_Lines_Reverse();
    void On_Program_Lines_FindComment();
    void On_Program_Lines_FindToolchange();
    void On_Program_Lines_FindSpindle();
    // Toggles gcodeOptionalBlock, the machine interpreter's flag (under its
    // sharedLock) and the item's tick, then recomputes the preview.
    void On_Program_Lines_OptionalBlockEnabled();
    void On_Program_MDI_Select();
    void On_Program_MDI_ShowHistory();
    void On_Program_MDI_ClearHistory();
    void On_Program_Bookmarks_SelectNext();
    void On_Program_Bookmarks_SelectPrevious();
    void On_Program_Bookmarks_SelectAll();
    void On_Program_Bookmarks_Toggle();
    void On_Program_Bookmarks_Clear();
    // Bookmarks the block of the selected row: from its tool change (spindle
    // command) to the row before the next one.
    void On_Program_Bookmarks_ToolBlock();
    void On_Program_Bookmarks_SpindleBlock();
    // Not busy: the window's transformation dialogs (kinds 0 to 6).
    void On_Program_Transformation();
    void On_Program_Shift();
    void On_Program_Scale();
    void On_Program_Rotate();
    void On_Program_Mirror();
    void On_Program_Points();
    void On_Program_Warp();
    // Not busy: the last stacked transformation state back (Undo), or none at
    // all (Reset), under the interpreter's sharedLock; then the preview again
    // while displayAutoReload1 is set.
    void On_Program_Undo();
    void On_Program_Reset();
    void On_Program_CopyXYZUVW() {}
    void On_Program_CopyUVWXYZ() {}
    void On_Program_SwapXYZUVW() {}
    // The program text onto the system clipboard.
    void On_Program_CopyToClipboard();
    // Not busy: the clipboard's text opens as a file when it is the path of
    // one, else it becomes the program; an empty clipboard does nothing.
    void On_Program_PasteFromClipboard();
    // What Paste does with a text (the clipboard's); also for tests.
    void PasteProgramText(const juce::String& text);

private:
    void run() override;
    // The "param" command's argument. A write's value is a decimal number
    // with white space around it (text that is no number at all writes 0); a
    // number with other text after it, or out of range, is refused with a log
    // line. The spindle's and the coolant's parameters are written as code,
    // one write after the other (CommandText.cpp).
    void ProcessParam(const juce::String& argument, bool replyToPipe);
    // Prints the reply and a line feed; writes it to the pipe when asked.
    void Reply(const char* text, bool replyToPipe);
    std::unique_ptr<TextCommandPipe> pipe;

    std::unique_ptr<CommandItem> CreateItem(int id);
    void RenameRecentItems();
    bool IsAnyBusy() const;
    void ClearProgramAndPreview();
    // Makes a loaded text the program and starts its preview.
    void ReplaceProgram(Interpreter::LineListCls& loaded, const juce::String& name);
    bool DispatchFixed(int id, void* argument, int keyState);

    std::vector<std::unique_ptr<CommandItem>> items;
    std::vector<CommandItem*> keyList;
    std::vector<std::unique_ptr<UserScriptEntry>> userScripts;
    int refreshCount = 0;
    // Whether lengths show in inches (settings units 1), as the last refresh
    // on the message thread saw it: the text commands' thread reads this copy,
    // never the settings a load may be rewriting.
    std::atomic<bool> inchDisplay{false};
    std::atomic<int> refreshRequests{0};
    std::atomic<bool> refreshPosted{false};
    std::atomic<HostCallback> hostCallback{nullptr};
};

// The one command table; exists while the main window exists, null before.
extern Command* gCommand;

// The machine actions a text command posts, filled at start-up by the
// layer that owns them; a null entry does nothing.
struct MachineActionHandlers
{
    void (*emergencyStop)() = nullptr;
    void (*start)() = nullptr;
    void (*stop)() = nullptr;
    void (*pause)() = nullptr;
};
void SetMachineActionHandlers(const MachineActionHandlers& handlers);
MachineActionHandlers GetMachineActionHandlers();

// State facts for handlers and rules; without gMachineState or
// gMotionEngine there is no controller and nothing is busy.
bool IsControllerPresent();
bool IsControllerConnected();
bool IsMachineBusy();

// Installs the table's answers to the motion engine's events (a refresh on
// a state change, the jog inputs' bindings, the start script; see
// motion/EngineEvents.h). Every Command does it when built; the answers find
// the table through gCommand (CommandEngineEvents.cpp).
void SubscribeCommandToEngineEvents();

// The script file name of a menu path: leading "/" removed, "/" to ".",
// spaces to "_", characters unsafe in file names dropped, "Machine." to "_";
// e.g. "Machine/Move/To Zero" gives "_Move.To_Zero".
juce::String GetCommandScriptName(const juce::String& menuPath);
// The command's script file: "Scripts/" + name + ".gcode" in the profile folder.
juce::File GetCommandScriptFile(const CommandItem& item);
// The text of the command's script file, decoded as ReadTextFile does (bytes
// that are not UTF-8 are read as code page 1252); empty for a null item or
// when the file does not exist or cannot be read.
juce::String GetCommandScript(const CommandItem* item);
juce::String GetCommandScript(const CommandItem& item);

// ---- script files (CommandScripts.cpp); none of them shows anything
// The "Scripts" folder of the profile folder (profiles folder + profile
// name); a null file when the settings name no absolute folder.
juce::File GetProfileScriptsFolder();
// The file's text (decoded as ReadTextFile does) when it is a file, else empty.
juce::String ReadScriptFile(const juce::File& file);
// Writes the text as UTF-8, each line feed as carriage return and line feed
// (a carriage return already before one stays single), through
// ReplaceFileSafely, creating missing folders. True when written, or when the
// file exists and overwrite is false (then untouched); false when the folder
// cannot be made or the write fails (logged).
bool WriteScriptFile(const juce::File& file, const juce::String& text, bool overwrite);
// WriteScriptFile on the command's script file; false for a null item.
bool SaveCommandScript(const CommandItem* item, const juce::String& text, bool overwrite);
// The command's built-in macro (empty for a null item or an id without one);
// a macro is written into the command's script file first (a failed write is
// logged and the text still returned).
juce::String GetBuiltInScript(const CommandItem* item, bool overwrite);
// With Ctrl and Alt held now and the script file present: hands the file to
// the system's default application and returns true (the caller then does
// not run the command). False otherwise, and for a null item.
bool OpenCommandScriptForEdit(const CommandItem* item);
bool OpenUserScriptForEdit(const juce::File& file);

// The modifier keys held at this moment (1 Shift, 2 Ctrl, 4 Alt), read from
// the X server; 0 without a display. Tests replace the reader (null restores
// the built-in one); returns the previous one.
int GetHeldModifierKeys();
using HeldModifierKeysReader = int (*)();
HeldModifierKeysReader SetHeldModifierKeysReader(HeldModifierKeysReader reader);

