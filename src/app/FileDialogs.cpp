/*
 * Asks the user for a file to open or save and reports file errors. A kind number selects the
 * filter and default extension, the start folder comes from the caller's file or the last opened
 * one, and both go into a request that a replaceable chooser function answers. The main form shows
 * as busy while the chooser runs. A null file comes back when nothing was chosen, and the save
 * path hands it on unchanged.
 */
#include "app/FileDialogs.h"
#include "core/Report.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "settings/Settings.h"
#include "settings/SettingsStruct.h"
#include "app/WindowSeam.h"

namespace
{
const char* const kGCodeFilter = "G-Code Files|*.nc;*.tap;*.cnc;*.iso;*.gcode;*.ncf;*.txt";
const char* const kPltPatterns = "*.plt;*.plo;*.hg;*.hgl;*.hpg;*.hpgl;*.hpgl2";
const char* const kGerberPatterns =
    "*.gbr;*.gbl;*.gtl;*.gko;*.grb;*.cmp;*.sol;*.plc;*.pls;*.stc;*.sts;*.smc;*.sms;*.ssc;*.sss";
} // namespace

// A filter is a row of label and pattern pairs split by "|". kGCodeFilter already carries its
// label, while the PLT and Gerber constants are patterns only and get theirs here.
FileDialogKind GetFileDialogKind(int kind)
{
    const juce::String all = "|All Files|*";
    switch (kind)
    {
    case 1: return {".nc", kGCodeFilter + all};
    case 2: return {".dxf", "DXF Files|*.dxf" + all};
    case 3: return {".plt", juce::String("PLT/HPGL Files|") + kPltPatterns + all};
    case 4: return {".gbr", juce::String("Gerber Files|") + kGerberPatterns + all};
    case 5: return {".ncd", "NC Drill Files|*.ncd;*.nc;*.drl;*.drd;*.txt" + all};
    case 6: return {".csv", "CSV Files|*.csv" + all};
    case 1001: return {".settings", "Settings Files|*.settings" + all};
    default: break;
    }
    // Other kinds offer all types and have an empty extension, so a save adds nothing to the name.
    return {{},
            juce::String("All Files|*|") + kGCodeFilter + "|DXF Files|*.dxf|PLT/HPGL Files|" + kPltPatterns
                + "|Gerber Files|" + kGerberPatterns + "|NC Drill Files|*.ncd;*.nc;*.drl;*.drd|CSV Files|*.csv"};
}

// Keeps every second piece, the patterns: "DXF Files|*.dxf|All Files|*" becomes "*.dxf;*".
juce::String FilterToPatterns(const juce::String& filter)
{
    juce::StringArray parts = juce::StringArray::fromTokens(filter, "|", {});
    juce::StringArray patterns;
    for (int i = 1; i < parts.size(); i += 2)
        if (parts[i].isNotEmpty())
            patterns.add(parts[i]);
    return patterns.joinIntoString(";");
}

juce::File GetFileDialogStart(const juce::File& initial)
{
    if (initial != juce::File() && initial.exists())
        return initial;
    const juce::String last = WideToString(gSettings.fileLastOpen, 1040);
    // An empty or relative setting is passed over, since juce::File expects an absolute path.
    if (juce::File::isAbsolutePath(last))
    {
        const juce::File folder = juce::File(last).getParentDirectory();
        if (folder.isDirectory())
            return folder;
    }
    return juce::File::getCurrentWorkingDirectory();
}

// An existing file is kept as the suggestion. A folder gets the bare extension as file name:
// "/work" with ".nc" gives "/work/.nc".
juce::File GetSaveDialogStart(const juce::File& initial, const juce::String& extension)
{
    const juce::File start = GetFileDialogStart(initial);
    if (!start.isDirectory())
        return start;
    juce::String path = start.getFullPathName();
    if (!path.endsWithChar('/'))
        path << '/';
    return juce::File(path + extension);
}

// Any dot in the name counts as an extension: "part" becomes "part.nc", "part.v2" stays. A null
// file must stay null, or a cancelled dialog would turn into a file.
juce::File WithDefaultExtension(const juce::File& chosen, const juce::String& extension)
{
    if (chosen == juce::File() || chosen.getFileName().containsChar('.'))
        return chosen;
    return juce::File(chosen.getFullPathName() + extension);
}

namespace
{
juce::File ToolkitChooser(const FileChooserRequest& request)
{
    // Without a message manager or a display no dialog can be shown, and the result is the same as
    // for a cancel.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr
        || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return {};
    juce::FileChooser chooser(request.title, request.start, request.patterns, request.native);
    const bool chosen = request.save ? chooser.browseForFileToSave(true) : chooser.browseForFileToOpen();
    return chosen ? chooser.getResult() : juce::File();
}

FileChooserFunction gChooser = nullptr;

// Shows the busy overlay of the main form while it lives, then puts it back.
class BusyOverlay
{
public:
    BusyOverlay()
    {
        // Remembered so that a form already busy before the dialog stays busy after it.
        wasBusy = Window::IsBusy();
        Window::SetBusy(true);
    }
    ~BusyOverlay() { Window::SetBusy(wasBusy); }
    BusyOverlay(const BusyOverlay&) = delete;
    BusyOverlay& operator=(const BusyOverlay&) = delete;

private:
    bool wasBusy = false;
};

FileChooserRequest MakeRequest(int kind, const juce::File& start, bool save)
{
    const FileDialogKind k = GetFileDialogKind(kind);
    FileChooserRequest request;
    request.title = juce::translate(save ? "Save" : "Open");
    request.start = start;
    request.native = gSettings.displayDialogNative != 0;
    // The toolkit's own dialog gets "*" and lists everything; only the native one filters by kind.
    request.patterns = request.native ? FilterToPatterns(k.filter) : juce::String("*");
    request.save = save;
    return request;
}
} // namespace

// Returns the function it replaces, so a caller can put it back; null selects the toolkit's
// chooser again.
FileChooserFunction SetFileChooserFunction(FileChooserFunction chooser)
{
    const FileChooserFunction before = gChooser;
    gChooser = chooser;
    return before;
}

juce::File RunFileChooser(const FileChooserRequest& request)
{
    return gChooser != nullptr ? gChooser(request) : ToolkitChooser(request);
}

juce::File ShowFileDialogOpen(int kind, const juce::File& initial)
{
    BusyOverlay busy;
    return RunFileChooser(MakeRequest(kind, GetFileDialogStart(initial), false));
}

// The extension serves twice: in the suggested name, and afterwards on a name typed without one.
juce::File ShowFileDialogSave(int kind, const juce::File& initial)
{
    BusyOverlay busy;
    const juce::String extension = GetFileDialogKind(kind).extension;
    const juce::File chosen = RunFileChooser(MakeRequest(kind, GetSaveDialogStart(initial, extension), true));
    return WithDefaultExtension(chosen, extension);
}

// The log entry is made even without a display. The box is asynchronous, so the caller goes on
// before it is closed.
void ReportFileError(const juce::String& text)
{
    Report::Log(text.toStdString());
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr
        || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, juce::translate("Error"), text);
}
