// Opening files, the program loads and the recent-file list; the small
// File-menu handlers and Debug/Test.

#include "app/Command.h"
#include "core/Report.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/Alerts.h"
#include "app/FileDialogs.h"
#include "app/FileOpen.h"
#include "app/RecentFiles.h"
#include "interp/Interp.h"
#include "interp/LineList.h"
#include "motion/MotionEngine.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"
#include "app/WindowSeam.h"
#include "core/SafeFile.h"
#include "preview/GCodeLoader.h"

namespace
{
// Both load paths call this last, once gProgram is filled and indexed. Without a loader the
// program stays loaded and simply has no preview.
void StartPreview()
{
    if (GCode_Loader* loader = gGCodeLoader)
        loader->Start();
}

// An empty juce::File, as a cancelled dialog gives, fails the first test; a folder fails the
// second.
bool IsExistingFile(const juce::File& file)
{
    return file != juce::File() && file.existsAsFile();
}

// A load that was refused: the loaded program and its preview stay, and the
// operator is told why.
void RefuseLoad(const juce::String& name, const std::string& why)
{
    juce::String text = "The program " + name + " was not loaded: " + juce::String(why) + ".";
    // This holds because callers refuse a load before anything is cleared, so lines still in
    // gProgram are those of the old program.
    if (gProgram.GetLineCount() > 0)
        text << " The loaded program stays.";
    ShowOperatorWarning(text);
}
} // namespace

void Command::ClearProgramAndPreview()
{
    if (GCode_Loader* loader = gGCodeLoader)
        loader->Clear();
    gProgram.Clear();
}

// Only On_File_OpenLastFile asks this. OpenFile does not, and sends a type without a case of its
// own to the program loader.
bool Command::CanOpenFile(const juce::File& file)
{
    return GetFileImportType(file) <= 1000;
}

// The busy test stands here as well as in the menu handlers, since a job may have started while
// the file dialog was open.
void Command::OpenFile(const juce::File& file)
{
    if (IsMachineBusy())
        return;
    const int type = GetFileImportType(file);
    // A program says why it was not loaded itself; anything else is looked
    // at here, before a dialog shows or the loaded program goes.
    if (type != kImportGCode && !CheckFileToOpen(file))
        return;
    switch (type)
    {
        case kImportDxf:
        case kImportHpgl:
        case kImportGerber:
        case kImportDrill:
            ShowImportOptions(type, file);
            break;
        // Unlike the four types above, which go to their options first, a CSV import drops the
        // loaded program here, before it starts.
        case kImportCsv:
            ClearProgramAndPreview();
            StartCsvImport(file);
            break;
        case kImportSettings:
            LoadProfileFiles(file, true);
            break;
        // G-code lands here, and so does any other type without a case: the file is read as
        // program text.
        default:
            LoadProgramFile(file);
            break;
    }
}

// The text is read into a container of its own first: only a text the
// container took replaces the program (and its preview).
void Command::ReplaceProgram(Interpreter::LineListCls& loaded, const juce::String& name)
{
    ClearProgramAndPreview();
    gProgram.CopyFrom(loaded);
    // A copy that ran short of memory shows as a differing total length. The partial copy is
    // dropped, and as the old program is already gone, the table ends up empty.
    if (gProgram.GetTotalLength() != loaded.GetTotalLength())
    {
        ClearProgramAndPreview();
        Report::Log("The program " + name.toStdString() + " was not loaded: out of memory");
        return;
    }
    gProgram.BuildIndex();
    StartPreview();
}

// Everything that can refuse the file happens before ReplaceProgram, on a separate list, so until
// then gProgram and its preview are untouched.
void Command::LoadProgramFile(const juce::File& file)
{
    if (IsMachineBusy())
        return;
    const juce::String path = file.getFullPathName();
    // Only a regular file is opened: a named pipe would hold this thread
    // until a writer came, a device such as /dev/zero never ends.
    const std::string notAFile = NotARegularFile(path.toRawUTF8());
    // The reason given by NotARegularFile comes first; the plain "does not exist" serves when it
    // has none but the file check still fails.
    if (!notAFile.empty() || !IsExistingFile(file))
    {
        RefuseLoad(path, !notAFile.empty() ? notAFile : "the file does not exist");
        return;
    }
    auto loaded = std::make_unique<Interpreter::LineListCls>();
    const int result = loaded->LoadFromWidePath(path.toWideCharPointer());
    const std::string error = loaded->GetLoadError();
    // Either sign counts as a failure: a negative result or an error text. The list's own text is
    // preferred for the message.
    if (result < 0 || !error.empty())
    {
        RefuseLoad(path, !error.empty() ? error : std::string("the file could not be opened"));
        return;
    }
    ReplaceProgram(*loaded, path);
}

// An empty block is not refused: it unloads the current program, as File/Close does.
void Command::LoadProgramBlock(const juce::MemoryBlock& block, const juce::String& fileName)
{
    if (IsMachineBusy())
        return;
    const auto size = block.getSize();
    if (size == 0)
    {
        ClearProgramAndPreview();
        return;
    }
    // The size is passed on as an int, so a larger block has to be turned away before the cast.
    if (size > static_cast<size_t>(std::numeric_limits<int>::max()))
    {
        RefuseLoad(fileName, "the text is too large");
        return;
    }
    auto loaded = std::make_unique<Interpreter::LineListCls>();
    loaded->LoadFromMemory(static_cast<const char*>(block.getData()), static_cast<int>(size),
                           fileName.toWideCharPointer());
    const std::string error = loaded->GetLoadError();
    if (!error.empty())
    {
        RefuseLoad(fileName, error);
        return;
    }
    ReplaceProgram(*loaded, fileName);
}

// Unlike the file and block loads, this appends straight to gProgram, so all lines are split and
// measured before the old program is cleared.
void Command::LoadProgramText(const juce::String& text)
{
    if (IsMachineBusy())
        return;
    if (text.isEmpty())
    {
        ClearProgramAndPreview();
        return;
    }
    // Lines end at a line feed, a carriage return, or both; each line is
    // kept whole as its UTF-8 bytes.
    std::vector<std::string> lines;
    const std::string bytes = text.toStdString();
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        if (bytes[i] != '\n' && bytes[i] != '\r')
            continue;
        lines.push_back(bytes.substr(start, i - start));
        // A CR LF pair is one line end. In "G0\r\nM2" the CR at 2 closes "G0", the LF is skipped
        // and start becomes 4; "M2" is added after the loop.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // A text that ends with a line break gets no extra empty line: for "G0\n" start is 3, the size
    // itself.
    if (start < bytes.size())
        lines.push_back(bytes.substr(start));
    for (size_t n = 0; n < lines.size(); ++n)
    {
        if (lines[n].size() > static_cast<size_t>(Interpreter::kLineListMaxLine))
        {
            Report::Log("The text was not loaded as program: line " + std::to_string(n + 1) + " is longer than "
                             + std::to_string(Interpreter::kLineListMaxLine) + " characters");
            return;
        }
    }
    ClearProgramAndPreview();
    for (const std::string& line : lines)
    {
        // A zero means the line was not taken; the lines appended so far are cleared, so no
        // truncated program can be run.
        if (gProgram.AppendLine(static_cast<int>(line.size()), line.data()) == 0)
        {
            ClearProgramAndPreview();
            Report::Log("The text was not loaded as program: out of memory");
            return;
        }
    }
    gProgram.BuildIndex();
    StartPreview();
}

void Command::AddRecentFile(const juce::String& path)
{
    CopyToWide(gSettings.fileLastOpen, static_cast<int>(std::size(gSettings.fileLastOpen)),
               static_cast<int>(std::size(gSettings.fileLastOpen)) - 1, path);
    // Removing the path before inserting it moves a reopened file to the front instead of listing
    // it twice. The comparison is case-sensitive.
    gRecentFiles.removeString(path, false);
    gRecentFiles.insert(0, path);
    // A negative setting counts as 0, which empties the list. With a capacity of 10 and 11
    // entries, one is removed from index 10, the oldest.
    const int capacity = std::max(gSettings.fileRecentSize, 0);
    if (gRecentFiles.size() > capacity)
        gRecentFiles.removeRange(capacity, gRecentFiles.size() - capacity);
    RenameRecentItems();
}

// Entries 0 to 99 name the ids 6 to 105, the same range that Execute turns back into an index with
// id - 6.
void Command::RenameRecentItems()
{
    for (int i = 0; i < gRecentFiles.size() && i < 100; ++i)
        SetItemName(6 + i, gRecentFiles[i]);
}

void Command::On_File_Open()
{
    if (IsMachineBusy())
        return;
    const juce::File chosen = ShowFileDialogOpen(0, juce::File());
    if (IsExistingFile(chosen))
        OpenFile(chosen);
    else
        Refresh();
}

void Command::On_File_RecentFiles_Recent(int index)
{
    if (IsMachineBusy())
        return;
    if (index < 0 || index >= gRecentFiles.size())
    {
        Refresh();
        return;
    }
    const juce::File file(gRecentFiles[index]);
    if (juce::File::isAbsolutePath(gRecentFiles[index]) && IsExistingFile(file))
    {
        OpenFile(file);
        return;
    }
    // An entry whose file is gone is dropped, and the later ones move up one id, so the items are
    // renamed before the refresh.
    gRecentFiles.remove(index);
    RenameRecentItems();
    Refresh();
}

// Only the newest entry is tried. If its file is missing it stays in the list, unlike one picked
// from the recent-file menu.
void Command::On_File_OpenLastFile()
{
    if (IsMachineBusy())
        return;
    if (!gRecentFiles.isEmpty() && juce::File::isAbsolutePath(gRecentFiles[0]))
    {
        const juce::File file(gRecentFiles[0]);
        if (IsExistingFile(file) && CanOpenFile(file))
        {
            OpenFile(file);
            return;
        }
    }
    Refresh();
}

void Command::On_File_Close()
{
    if (IsMachineBusy())
        return;
    ClearProgramAndPreview();
}

void Command::On_File_Settings()
{
    if (IsMachineBusy())
        return;
    Window::ShowSettings();
}

void Command::On_File_Exit()
{
    // This only asks the application to quit, and does so even while the machine is busy; the
    // application object decides what follows.
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

bool Command::IsAnyBusy() const
{
    if (IsMachineBusy())
        return true;
    return Window::IsBusy() || Window::IsDialogOpen();
}

void Command::On_Debug_Test()
{
    // A test record for the controller: only while nothing runs, so that a
    // job's records and states are never mixed with it.
    MotionEngine* engine = gMotionEngine;
    // The engine state is tested on its own because IsMachineBusy answers false without a
    // connected controller, before it looks at the engine.
    if (engine == nullptr || engine->GetEngineState() != MotionEngine::StateIdle || IsAnyBusy())
        return;
    gInterpreter.exec.Cmd_Program_Begin(0);
    engine->SetEngineState(MotionEngine::StateManual);
}
