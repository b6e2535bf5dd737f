// The Program menu: each handler forwards to the program panel or the main
// form (through the window seam), the preview or the machine interpreter.

#include "app/Command.h"
#include "app/WindowSeam.h"
#include "core/Report.h"

#include <algorithm>
#include <mutex>

#include <juce_gui_basics/juce_gui_basics.h>

#include "interp/Interp.h"
#include "interp/LineList.h"
#include "settings/SettingsStruct.h"
#include "preview/GCodeLoader.h"

namespace
{
// The storage blocks of the program text the clipboard copy takes at most.
constexpr int kClipboardBlocks = 384;

// The dialog kinds of the window's transformation dialogs.
enum DialogKind
{
    // These values reach Window::ShowDialog as plain ints through the helper below, so renumbering
    // one here changes which dialog the window is asked for.
    kTrans = 0,
    kShift = 1,
    kScale = 2,
    kRotate = 3,
    kMirror = 4,
    kPoints = 5,
    kWarp = 6,
};

// Shared gate of the seven transformation handlers: while the machine is busy the request is
// dropped without a message.
void ShowDialog(int kind)
{
    if (!IsMachineBusy())
        Window::ShowDialog(kind);
}

// Turns a step of one length unit into a share of the whole path. With a total length of 250,
// forward passes 1 / 250 = 0.004 and reverse passes -0.004, so a step covers the same distance in
// a short program as in a long one.
void StepSimulation(double direction)
{
    const GCode_Loader* loader = gGCodeLoader;
    if (loader == nullptr)
        return;
    const double length = loader->GetTotalLength();
    // An empty path has length 0 and would divide by zero, so no step is sent for it.
    if (length > 0.0)
        Window::ProgramPanel(ProgramPanelAction::MoveSimulation, direction / length);
}

// Computes the preview again after a change of the transformation, when the
// setting asks for it.
void ReloadAfterTransform()
{
    // Undo and Reset call this after their lock block has closed, so the reload does not start
    // with the interpreter's lock held by them.
    GCode_Loader* loader = gGCodeLoader;
    if (loader != nullptr && gSettings.displayAutoReload1 != 0)
        loader->Reload();
}

// A character no G-code text holds: control characters other than tab and
// line ends.
bool IsBinary(juce::juce_wchar c)
{
    // 0x7f is the delete character. 0xfffd is the Unicode replacement character, which decoders
    // put in place of bytes they cannot read, so its presence points to data that was not text.
    return (c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7f || c == 0xfffd;
}
} // namespace

// Maps a command id to its handler. The result tells whether the id belongs to this menu, not
// whether anything was done: a handler that refuses because the machine is busy still gives true.
// The ids 187, 198, 202 and 208 inside the range have no handler and give false.
bool Command::DispatchProgram(int id)
{
    switch (id)
    {
        case 185: On_Program_Reload(); break;
        case 186: On_Program_Edit(); break;
        case 188: On_Program_Lines_Next(); break;
        case 189: On_Program_Lines_NextPage(); break;
        case 190: On_Program_Lines_Previous(); break;
        case 191: On_Program_Lines_PreviousPage(); break;
        case 192: On_Program_Lines_Forward(); break;
        case 193: On_Program_Lines_Reverse(); break;
        case 194: On_Program_Lines_FindComment(); break;
        case 195: On_Program_Lines_FindToolchange(); break;
        case 196: On_Program_Lines_FindSpindle(); break;
        case 197: On_Program_Lines_OptionalBlockEnabled(); break;
        case 199: On_Program_MDI_Select(); break;
        case 200: On_Program_MDI_ShowHistory(); break;
        case 201: On_Program_MDI_ClearHistory(); break;
        case 203: On_Program_Bookmarks_SelectNext(); break;
        case 204: On_Program_Bookmarks_SelectPrevious(); break;
        case 205: On_Program_Bookmarks_SelectAll(); break;
        case 206: On_Program_Bookmarks_Toggle(); break;
        case 207: On_Program_Bookmarks_Clear(); break;
        case 209: On_Program_Bookmarks_ToolBlock(); break;
        case 210: On_Program_Bookmarks_SpindleBlock(); break;
        case 211: On_Program_Transformation(); break;
        case 212: On_Program_Shift(); break;
        case 213: On_Program_Scale(); break;
        case 214: On_Program_Rotate(); break;
        case 215: On_Program_Mirror(); break;
        case 216: On_Program_Points(); break;
        case 217: On_Program_Undo(); break;
        case 218: On_Program_Reset(); break;
        case 219: On_Program_Warp(); break;
        case 220: On_Program_CopyXYZUVW(); break;
        case 221: On_Program_CopyUVWXYZ(); break;
        case 222: On_Program_SwapXYZUVW(); break;
        case 223: On_Program_CopyToClipboard(); break;
        case 224: On_Program_PasteFromClipboard(); break;
        default: return false;
    }
    return true;
}

void Command::On_Program_Reload()
{
    GCode_Loader* loader = gGCodeLoader;
    if (loader != nullptr && !IsMachineBusy())
        loader->Reload();
    // Runs even when the reload was refused, so the command states are brought up to date either
    // way.
    Refresh();
}

void Command::On_Program_Edit()
{
    if (!IsMachineBusy())
        Window::ShowEditor();
}

using Panel = ProgramPanelAction;
void Command::On_Program_Lines_Next() { Window::ProgramPanel(Panel::NextLine); }
void Command::On_Program_Lines_NextPage() { Window::ProgramPanel(Panel::NextPage); }
void Command::On_Program_Lines_Previous() { Window::ProgramPanel(Panel::PreviousLine); }
void Command::On_Program_Lines_PreviousPage() { Window::ProgramPanel(Panel::PreviousPage); }
void Command::On_Program_Lines_Forward() { StepSimulation(1.0); }
void Command::On_Program_Lines_Reverse() { StepSimulation(-1.0); }
void Command::On_Program_Lines_FindComment() { Window::ProgramPanel(Panel::FindComment); }
void Command::On_Program_Lines_FindToolchange() { Window::ProgramPanel(Panel::FindToolchange); }
void Command::On_Program_Lines_FindSpindle() { Window::ProgramPanel(Panel::FindSpindle); }
void Command::On_Program_MDI_Select() { Window::ProgramPanel(Panel::FocusMDI); }
void Command::On_Program_MDI_ShowHistory() { Window::ProgramPanel(Panel::ShowMDIHistory); }
void Command::On_Program_MDI_ClearHistory() { Window::ProgramPanel(Panel::ClearMDIHistory); }
void Command::On_Program_Bookmarks_SelectNext() { Window::ProgramPanel(Panel::SelectNextBookmark); }
void Command::On_Program_Bookmarks_SelectPrevious() { Window::ProgramPanel(Panel::SelectPreviousBookmark); }
void Command::On_Program_Bookmarks_SelectAll() { Window::ProgramPanel(Panel::SelectAllBookmarks); }
void Command::On_Program_Bookmarks_Toggle() { Window::ProgramPanel(Panel::ToggleBookmarks); }
void Command::On_Program_Bookmarks_Clear() { Window::ProgramPanel(Panel::ClearBookmarks); }

void Command::On_Program_Lines_OptionalBlockEnabled()
{
    // Any nonzero setting counts as on and becomes 0; from 0 it becomes 1.
    gSettings.gcodeOptionalBlock = gSettings.gcodeOptionalBlock == 0 ? 1 : 0;
    const bool skip = gSettings.gcodeOptionalBlock != 0;
    {
        // A running job reads the flag on the engine thread.
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        // The interpreter's tables and its reader each hold a copy of the flag. Both change under
        // one lock, so a thread that takes the lock never finds them disagreeing.
        gInterpreter.tables.skipOptionalBlocks = skip;
        gInterpreter.reader.optionalBlock = skip;
    }
    // 197 is this command's own id in DispatchProgram; its tick follows the new state.
    if (CommandItem* item = GetItem(197))
        item->ticked.store(skip);
    // The preview was computed with the old flag, so it is computed again, whatever
    // displayAutoReload1 says.
    if (GCode_Loader* loader = gGCodeLoader)
        loader->Reload();
}

void Command::On_Program_Bookmarks_ToolBlock()
{
    Window::ProgramPanel(Panel::BookmarkToolBlock);
}

void Command::On_Program_Bookmarks_SpindleBlock()
{
    Window::ProgramPanel(Panel::BookmarkSpindleBlock);
}

void Command::On_Program_Transformation() { ShowDialog(kTrans); }
void Command::On_Program_Shift() { ShowDialog(kShift); }
void Command::On_Program_Scale() { ShowDialog(kScale); }
void Command::On_Program_Rotate() { ShowDialog(kRotate); }
void Command::On_Program_Mirror() { ShowDialog(kMirror); }
void Command::On_Program_Points() { ShowDialog(kPoints); }
void Command::On_Program_Warp() { ShowDialog(kWarp); }

void Command::On_Program_Undo()
{
    if (IsMachineBusy())
        return;
    {
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        // The count is tested under the same lock as the Pop, so the list cannot be emptied in
        // between by another holder of the lock. With nothing to undo the list stays as it is, and
        // the reload below still follows the setting.
        if (gInterpreter.transform.GetCount() > 0)
            gInterpreter.transform.Pop();
    }
    ReloadAfterTransform();
}

void Command::On_Program_Reset()
{
    if (IsMachineBusy())
        return;
    {
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        // Drops every transformation at once, where Undo takes off just one.
        gInterpreter.transform.Clear();
    }
    ReloadAfterTransform();
}

void Command::On_Program_CopyToClipboard()
{
    juce::SystemClipboard::copyTextToClipboard(gProgram.GetText(kClipboardBlocks));
}

void Command::On_Program_PasteFromClipboard()
{
    if (IsMachineBusy())
        return;
    // PasteProgramText makes no busy test of its own, so the test above has to come before this
    // call.
    PasteProgramText(juce::SystemClipboard::getTextFromClipboard());
}

// Takes the text as a file path first and as program text second. Blank text is ignored, so an
// empty clipboard leaves the loaded program alone.
void Command::PasteProgramText(const juce::String& text)
{
    const juce::String trimmed = text.trim();
    if (trimmed.isEmpty())
        return;
    // A path copied with its line end (from a terminal or a file manager)
    // still names the file.
    if (!trimmed.containsAnyOf("\r\n") && juce::File::isAbsolutePath(trimmed))
    {
        // A single program line can look like a path: "/N10 G0 X0", a block with the optional-skip
        // slash, counts as absolute. It names no existing file or folder, so it falls through and
        // is loaded as text.
        const juce::File file(trimmed);
        if (file.existsAsFile())
        {
            OpenFile(file);
            return;
        }
        // Without this case the folder's path would itself be loaded as a line of program text.
        if (file.isDirectory())
        {
            Report::Log("Paste: " + trimmed.toStdString() + " is a folder, not a program; nothing was loaded");
            return;
        }
    }
    // Walks whole characters, not bytes, so an accented letter in a comment is tested as one code
    // point. The scan finishes before anything is loaded: one unfit character refuses the entire
    // paste and the current program stays.
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        if (IsBinary(p.getAndAdvance()))
        {
            Report::Log("Paste: the clipboard does not hold G-code text; nothing was loaded");
            return;
        }
    }
    // The untrimmed text is loaded, so leading blank lines and indentation are passed on as they
    // were copied; the trimmed copy served only the empty and path tests.
    LoadProgramText(text);
}
