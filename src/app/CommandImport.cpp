// The File menu's import commands, the drawing imports' option dialogs (shown
// by the window) and the converters' entry points.

#include "app/Command.h"

#include <memory>

#include "app/FileDialogs.h"
#include "app/FileOpen.h"
#include "app/WindowSeam.h"
#include "import/CSV2GCode.h"
#include "import/Dxf2GCode.h"
#include "import/GCode2CSV.h"
#include "import/GCode2Dxf.h"
#include "import/Gerber2GCode.h"
#include "import/HPGL2GCode.h"
#include "import/ImportOptions.h"
#include "import/NCDrill2GCode.h"
#include "interp/LineList.h"
#include "settings/Profile.h"
#include "preview/GCodeLoader.h"
#include "preview/GCodeLoader.h"

namespace
{
// The import folder's entry points.
FileConverters ImportConverters()
{
    FileConverters c;
    // The table holds plain function pointers. A lambda without captures converts to one, which
    // turns the records' member functions into entries of the table.
    c.fillCad = [](ImportCADOptions& o, const juce::String& path, const juce::String& kind) {
        o.FillFromSettings(path, kind);
    };
    c.storeCad = [](const ImportCADOptions& o) { o.StoreToSettings(); };
    c.fillGerber = [](ImportGerberOptions& o, const juce::String& path) { o.FillFromSettings(path); };
    c.storeGerber = [](const ImportGerberOptions& o) { o.StoreToSettings(); };
    c.fillDrill = [](ImportNCDrillOptions& o, const juce::String& path) { o.FillFromSettings(path); };
    c.storeDrill = [](const ImportNCDrillOptions& o) { o.StoreToSettings(); };
    // DXF and HP-GL share one record type and so one fill and one store entry; only their start
    // entries differ.
    c.startDxf = &Dxf2GCodeThread::Start;
    c.startHpgl = &HPGL2GCodeThread::Start;
    c.startGerber = &Gerber2GCodeThread::Start;
    c.startDrill = &NCDrill2GCodeThread::Start;
    c.startCsv = &CSV2GCodeThread::Start;
    c.exportDxf = &GCode2Dxf::Start;
    c.exportCsv = &GCode2CSV::Start;
    return c;
}

// Read anew at each step, not kept from the time a dialog opens: a table set while a dialog is up
// already supplies the store and start functions for its OK.
FileConverters gConverters = ImportConverters();

void NotAvailable(const char* what, const juce::String& path)
{
    // With "The DXF import" and /tmp/a.dxf the message reads "The DXF import is not available:
    // /tmp/a.dxf".
    ReportFileError(juce::String(what) + " is not available: " + path);
}

// The program and its preview go before an importer fills the program.
void ClearProgramForImport()
{
    // There may be no loader; then only the program is cleared.
    if (GCode_Loader* loader = gGCodeLoader)
        loader->Clear();
    gProgram.Clear();
}

// The shared steps of the four option callbacks.
template <typename Record>
void FinishOptions(int result, Record* options, void (*store)(const Record&), void (*start)(const Record&),
                   const char* importer)
{
    if (options == nullptr)
        return;
    // From here the record is owned, so every return below frees it, a cancelled dialog included.
    // The caller must not touch options afterwards.
    std::unique_ptr<Record> owned(options);
    if (result != kImportOptionsOk)
        return;
    // Stored before the checks below, so the operator's choices are kept even when the import
    // itself cannot start.
    if (store != nullptr)
        store(*owned);
    // Tested again because the machine may have started while the dialog was open, and the program
    // must not be cleared under it.
    if (gCommand == nullptr || IsMachineBusy())
        return;
    // Tested before the program is cleared, so a missing importer costs the operator nothing but a
    // message.
    if (start == nullptr)
    {
        NotAvailable(importer, owned->FileName);
        return;
    }
    ClearProgramForImport();
    // The record is freed when this function returns, so an importer that works on after start
    // returns needs its own copy of the options.
    start(*owned);
}

// The first half of an import with a dialog: it fills a new record from the settings and shows it.
// The second half is FinishOptions, reached through done when the dialog closes.
template <typename Record>
void ShowOptions(int importType, const juce::File& file, void (*fill)(Record&, const juce::String&),
                 void (*done)(int, Record*), const char* importer)
{
    if (IsMachineBusy())
        return;
    if (fill == nullptr)
    {
        NotAvailable(importer, file.getFullPathName());
        return;
    }
    // A bare pointer that nobody frees until done runs. The window therefore has to call the
    // callback exactly once, on cancel too: no call leaks the record, a second one would free it
    // twice.
    auto* options = new Record();
    fill(*options, file.getFullPathName());
    // The window shows the record in its dialog; done frees it.
    Window::OpenImportOptions(importType, options, [done, options](int result) { done(result, options); });
}

// Adds the kind that fillCad wants and ShowOptions does not pass. It calls the entry without a
// null test, so ShowImportOptionsDxf hands it over only when fillCad is set.
void FillDxf(ImportCADOptions& o, const juce::String& path)
{
    gConverters.fillCad(o, path, "DXF");
}
void FillHpgl(ImportCADOptions& o, const juce::String& path)
{
    gConverters.fillCad(o, path, "HPGL/PLT");
}

// The CSV importer without a dialog.
void StartCsv(const juce::File& file)
{
    if (IsMachineBusy())
        return;
    // As in FinishOptions, the missing importer is reported before anything is cleared.
    if (gConverters.startCsv == nullptr)
    {
        NotAvailable("The CSV import", file.getFullPathName());
        return;
    }
    ClearProgramForImport();
    gConverters.startCsv(file.getFullPathName());
}

void InstallOpenServices()
{
    // Setting an empty table returns the one in force. Two entries are changed in that copy and
    // the whole is put back, so the services others have installed survive.
    FileOpenServices services = SetFileOpenServices({});
    services.showImportOptions = &ShowImportOptionsByType;
    services.startCsvImport = &StartCsv;
    SetFileOpenServices(services);
}

// Command::OpenFile hands drawings and point lists here.
const bool gOpenServicesInstalled = (InstallOpenServices(), true);
} // namespace

// Replaces the whole table and returns the old one, so a caller can restore it later. To change
// one entry, start from GetFileConverters; an importer entry left null makes that import report
// itself as not available.
FileConverters SetFileConverters(const FileConverters& converters)
{
    const FileConverters before = gConverters;
    gConverters = converters;
    return before;
}

FileConverters GetFileConverters()
{
    return gConverters;
}

void ShowImportOptionsDxf(const juce::File& file)
{
    // The wrapper itself is never null, so a missing fillCad has to be passed on as nullptr here
    // for ShowOptions to notice it.
    ShowOptions<ImportCADOptions>(kImportDxf, file, gConverters.fillCad != nullptr ? &FillDxf : nullptr,
                                  &OnImportOptionsDxf, "The DXF import");
}

void ShowImportOptionsHpgl(const juce::File& file)
{
    ShowOptions<ImportCADOptions>(kImportHpgl, file, gConverters.fillCad != nullptr ? &FillHpgl : nullptr,
                                  &OnImportOptionsHpgl, "The HP-GL import");
}

void ShowImportOptionsGerber(const juce::File& file)
{
    // fillGerber already has the signature ShowOptions expects, so it needs no wrapper and its own
    // null value does the work.
    ShowOptions<ImportGerberOptions>(kImportGerber, file, gConverters.fillGerber, &OnImportOptionsGerber,
                                     "The Gerber import");
}

void ShowImportOptionsDrill(const juce::File& file)
{
    ShowOptions<ImportNCDrillOptions>(kImportDrill, file, gConverters.fillDrill, &OnImportOptionsDrill,
                                      "The drill import");
}

void ShowImportOptionsByType(int importType, const juce::File& file)
{
    switch (importType)
    {
        case kImportDxf: ShowImportOptionsDxf(file); break;
        case kImportHpgl: ShowImportOptionsHpgl(file); break;
        case kImportGerber: ShowImportOptionsGerber(file); break;
        case kImportDrill: ShowImportOptionsDrill(file); break;
        // A CSV file has no options dialog and goes through StartCsv instead; a type without a
        // case is ignored silently.
        default: break;
    }
}

void OnImportOptionsDxf(int result, ImportCADOptions* options)
{
    // Takes over options and frees it, whatever the result.
    FinishOptions(result, options, gConverters.storeCad, gConverters.startDxf, "The DXF import");
}

void OnImportOptionsHpgl(int result, ImportCADOptions* options)
{
    FinishOptions(result, options, gConverters.storeCad, gConverters.startHpgl, "The HP-GL import");
}

void OnImportOptionsGerber(int result, ImportGerberOptions* options)
{
    FinishOptions(result, options, gConverters.storeGerber, gConverters.startGerber, "The Gerber import");
}

void OnImportOptionsDrill(int result, ImportNCDrillOptions* options)
{
    FinishOptions(result, options, gConverters.storeDrill, gConverters.startDrill, "The drill import");
}

// ---- the operations without a dialog

namespace
{
// Like the end of FinishOptions, but the caller keeps the record and nothing is written to the
// settings.
template <typename Record>
void StartImport(const Record& options, void (*start)(const Record&), const char* importer)
{
    if (IsMachineBusy())
        return;
    if (start == nullptr)
    {
        NotAvailable(importer, options.FileName);
        return;
    }
    ClearProgramForImport();
    start(options);
}
} // namespace

void Command::ImportDxf(const ImportCADOptions& options)
{
    // For callers that already have their options: no dialog is shown, yet the current program is
    // still cleared before the importer starts.
    StartImport(options, gConverters.startDxf, "The DXF import");
}

void Command::ImportHpgl(const ImportCADOptions& options)
{
    StartImport(options, gConverters.startHpgl, "The HP-GL import");
}

void Command::ImportGerber(const ImportGerberOptions& options)
{
    StartImport(options, gConverters.startGerber, "The Gerber import");
}

void Command::ImportDrill(const ImportNCDrillOptions& options)
{
    StartImport(options, gConverters.startDrill, "The drill import");
}

void Command::ImportCsv(const juce::File& file)
{
    StartCsv(file);
}

// ---- the handlers

void Command::On_File_ImportGCode()
{
    if (IsMachineBusy())
        return;
    const juce::File chosen = ShowFileDialogOpen(1, juce::File());
    if (!CheckFileToOpen(chosen))
    {
        // No file to load, so only the command states are brought up to date.
        Refresh();
        return;
    }
    // Whatever its extension, the file is a program here.
    LoadProgramFile(chosen);
}

void Command::On_File_ImportDXF()
{
    // The first of three busy tests on this path: here before the file dialog, in ShowOptions
    // before the options dialog, and in FinishOptions before the program is cleared. The operator
    // can spend any time in either dialog.
    if (IsMachineBusy())
        return;
    const juce::File chosen = ShowFileDialogOpen(kImportDxf, juce::File());
    if (CheckFileToOpen(chosen))
        ShowImportOptionsDxf(chosen);
    else
        Refresh();
}

void Command::On_File_ImportPLTHPGL()
{
    if (IsMachineBusy())
        return;
    const juce::File chosen = ShowFileDialogOpen(kImportHpgl, juce::File());
    if (CheckFileToOpen(chosen))
        ShowImportOptionsHpgl(chosen);
    else
        Refresh();
}

void Command::On_File_ImportGerber()
{
    if (IsMachineBusy())
        return;
    const juce::File chosen = ShowFileDialogOpen(kImportGerber, juce::File());
    if (CheckFileToOpen(chosen))
        ShowImportOptionsGerber(chosen);
    else
        Refresh();
}

void Command::On_File_ImportNCDrill()
{
    if (IsMachineBusy())
        return;
    const juce::File chosen = ShowFileDialogOpen(kImportDrill, juce::File());
    if (CheckFileToOpen(chosen))
        ShowImportOptionsDrill(chosen);
    else
        Refresh();
}

void Command::On_File_ImportCSV()
{
    if (IsMachineBusy())
        return;
    const juce::File chosen = ShowFileDialogOpen(kImportCsv, juce::File());
    // Leads straight to StartCsv, which tests for a busy machine once more, since the file dialog
    // may have been open for long.
    if (CheckFileToOpen(chosen))
        ImportCsv(chosen);
    else
        Refresh();
}

void Command::On_File_ImportSettings()
{
    if (IsMachineBusy())
        return;
    // Unlike the drawing imports, the choice goes on without CheckFileToOpen, so LoadProfileFiles
    // has to cope with an empty file.
    const juce::File chosen = ShowFileDialogOpen(kImportSettings, GetApplicationFolder());
    // Also when cancelled: the loader then only refreshes the command states.
    LoadProfileFiles(chosen, false);
}
