// The File menu's export commands and the exports without a dialog.
//
// Nothing is deleted before it is written: the program and the settings
// replace their target through ReplaceFileSafely, and the path exporters
// write beside the target and rename over it, so a failed export keeps the
// old target; the failure is logged and shown.

#include "app/Command.h"

#include "app/FileDialogs.h"
#include "app/FileOpen.h"
#include "interp/LineList.h"
#include "settings/MySettings.h"
#include "settings/Profile.h"
#include "settings/Settings.h"
#include "preview/GCodeLoader.h"

namespace
{
bool WriteProgram(const juce::File& file)
{
    if (gProgram.SaveFile(file.getFullPathName()) == 0)
        return true;
    ReportFileError("The program could not be written to " + file.getFullPathName());
    return false;
}

using ExportStart = bool (*)(const juce::String& path, void (*done)(bool ok));

void StartExport(ExportStart start, const juce::File& file, const char* what)
{
    if (start == nullptr)
    {
        ReportFileError(juce::String(what) + " is not available: " + file.getFullPathName());
        return;
    }
    if (!start(file.getFullPathName(), &OnExportDone))
        ReportFileError(juce::String(what) + " did not start (no program, or an export still runs): "
                        + file.getFullPathName());
}
} // namespace

void OnExportDone(bool ok)
{
    if (ok)
        return;
    PostToMessageThread([] { ReportFileError("The export failed; the log says why."); });
}

void Command::SaveProgram(const juce::File& file)
{
    if (IsMachineBusy() || file == juce::File())
        return;
    WriteProgram(file);
}

void Command::ExportDxf(const juce::File& file)
{
    if (IsMachineBusy() || file == juce::File())
        return;
    StartExport(GetFileConverters().exportDxf, file, "The DXF export");
}

void Command::ExportCsv(const juce::File& file)
{
    if (IsMachineBusy() || file == juce::File())
        return;
    StartExport(GetFileConverters().exportCsv, file, "The CSV export");
}

void Command::On_File_ExportGCode()
{
    if (IsMachineBusy())
        return;
    if (!IsProgramLoaded())
    {
        Refresh();
        return;
    }
    const juce::File chosen = ShowFileDialogSave(1, juce::File());
    if (IsMachineBusy() || chosen == juce::File())
        return;
    WriteProgram(chosen);
}

void Command::On_File_ExportDXF()
{
    if (IsMachineBusy())
        return;
    if (!IsProgramLoaded())
    {
        Refresh();
        return;
    }
    const juce::File chosen = ShowFileDialogSave(kImportDxf, juce::File());
    if (IsMachineBusy() || chosen == juce::File())
        return;
    StartExport(GetFileConverters().exportDxf, chosen, "The DXF export");
}

void Command::On_File_ExportCSV()
{
    if (IsMachineBusy())
        return;
    if (!IsProgramLoaded())
    {
        Refresh();
        return;
    }
    const juce::File chosen = ShowFileDialogSave(kImportCsv, juce::File());
    if (IsMachineBusy() || chosen == juce::File())
        return;
    StartExport(GetFileConverters().exportCsv, chosen, "The CSV export");
}

void Command::On_File_ExportSettings()
{
    if (IsMachineBusy())
        return;
    const juce::File chosen = ShowFileDialogSave(kImportSettings, GetApplicationFolder());
    if (chosen == juce::File())
        return;
    // The settings record goes into the store first, so the file holds the
    // current values.
    SaveSettings();
    MySettings* store = gMySettings;
    if (store == nullptr)
    {
        ReportFileError("There are no settings to export to " + chosen.getFullPathName());
        return;
    }
    if (!store->ExportToFile(chosen))
        ReportFileError("The settings could not be written to " + chosen.getFullPathName());
}
