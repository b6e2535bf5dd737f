#pragma once
// The file dialogs every File command uses, and what the File menu's import,
// export and backup commands reach beyond this layer.
//
// A file kind selects the default extension and the filter of a dialog:
// 1 G-code programs, 2 DXF, 3 HP-GL, 4 Gerber, 5 Excellon drill, 6 CSV,
// 1001 settings files; any other kind (File/Open passes 0) offers every kind.
//
// Message thread only, except where a function says otherwise.

#include <juce_core/juce_core.h>

struct ImportCADOptions;
struct ImportGerberOptions;
struct ImportNCDrillOptions;

struct FileDialogKind
{
    juce::String extension; // with its dot; empty for the mixed kind
    juce::String filter;    // pairs of a name and a pattern list, "|"-separated
};

// The default extension and filter text of a kind.
FileDialogKind GetFileDialogKind(int kind);

// The JUCE pattern list of a filter text: its pattern lists joined with ";"
// (the names left out), e.g. "*.dxf;*" for the DXF kind.
juce::String FilterToPatterns(const juce::String& filter);

// Where a dialog starts: the initial file or folder when it exists, else the
// folder of the setting fileLastOpen when that exists, else the working folder.
juce::File GetFileDialogStart(const juce::File& initial);

// Where a save dialog starts: the starting place of GetFileDialogStart; a
// folder becomes a file named by the extension alone inside it
// ("<folder>/.nc"), so the dialog opens there proposing the extension.
juce::File GetSaveDialogStart(const juce::File& initial, const juce::String& extension);

// The chosen file of a save dialog: when its name (without folder) holds no
// ".", the extension is appended ("part" -> "part.nc"); any dot keeps the
// name as typed ("part.old"). An empty file stays empty.
juce::File WithDefaultExtension(const juce::File& chosen, const juce::String& extension);

// What a file chooser is asked to show.
struct FileChooserRequest
{
    juce::String title;      // "Open" or "Save"
    juce::File start;        // starting folder or proposed file
    juce::String patterns;   // JUCE wildcard list, ";"-separated
    bool native = false;     // the platform's own dialog
    bool save = false;       // save (with a warning before overwriting) or open
};

// Shows the chooser and waits for the operator: the first chosen file, or an
// empty file when cancelled. Without a message loop or a screen there is
// nothing to choose with: an empty file.
juce::File RunFileChooser(const FileChooserRequest& request);

// The chooser RunFileChooser uses; tests put their own in its place (null
// restores the toolkit's). Returns the previous one.
using FileChooserFunction = juce::File (*)(const FileChooserRequest& request);
FileChooserFunction SetFileChooserFunction(FileChooserFunction chooser);

// The open and save dialogs: the main form's busy overlay is shown around
// them (and put back as it was), native when displayDialogNative is non-zero
// (then filtered by the kind), else the toolkit's own dialog offering every
// file. The save dialog warns before overwriting and gives the chosen name
// the kind's extension when it has no dot. An empty file when cancelled.
juce::File ShowFileDialogOpen(int kind, const juce::File& initial);
juce::File ShowFileDialogSave(int kind, const juce::File& initial);

// A File command that could not do its work: the text goes to the log and,
// with a screen, into an error message box (never waited for).
void ReportFileError(const juce::String& text);

// ---- the drawing imports' option dialogs
// Each opens the option dialog of its importer on a record filled from the
// settings and returns at once (nothing while the machine is busy). The
// dialog's OK stores the edited options into the settings and, when the
// machine is not busy, clears the program and starts the importer.
void ShowImportOptionsDxf(const juce::File& file);
void ShowImportOptionsHpgl(const juce::File& file);
void ShowImportOptionsGerber(const juce::File& file);
void ShowImportOptionsDrill(const juce::File& file);
// By import type (2 DXF, 3 HP-GL, 4 Gerber, 5 drill; other types nothing).
void ShowImportOptionsByType(int importType, const juce::File& file);
// The dialogs' modal callbacks: result 2 OK, 1 Cancel, 0 the close button.
// They delete the record whatever the result (nothing for a null record).
void OnImportOptionsDxf(int result, ImportCADOptions* options);
void OnImportOptionsHpgl(int result, ImportCADOptions* options);
void OnImportOptionsGerber(int result, ImportGerberOptions* options);
void OnImportOptionsDrill(int result, ImportNCDrillOptions* options);
// The path exporters' completion (on the exporter's thread): a failed export
// is shown on the message thread (its reason is in the log).
void OnExportDone(bool ok);

// ---- the converters
// The entry points of the importers, the path exporters and the option
// records' settings (the import folder's unless replaced); a null entry is
// not available (the command then logs and shows so). Tests put recorders in
// their place.
struct FileConverters
{
    // The option records from and into the settings.
    void (*fillCad)(ImportCADOptions& options, const juce::String& path, const juce::String& kind) = nullptr;
    void (*storeCad)(const ImportCADOptions& options) = nullptr;
    void (*fillGerber)(ImportGerberOptions& options, const juce::String& path) = nullptr;
    void (*storeGerber)(const ImportGerberOptions& options) = nullptr;
    void (*fillDrill)(ImportNCDrillOptions& options, const juce::String& path) = nullptr;
    void (*storeDrill)(const ImportNCDrillOptions& options) = nullptr;
    // The importers (each copies its record and fills the program on its thread).
    void (*startDxf)(const ImportCADOptions& options) = nullptr;
    void (*startHpgl)(const ImportCADOptions& options) = nullptr;
    void (*startGerber)(const ImportGerberOptions& options) = nullptr;
    void (*startDrill)(const ImportNCDrillOptions& options) = nullptr;
    void (*startCsv)(const juce::String& path) = nullptr;
    // The path exporters: false when nothing started (no program, or an
    // export still runs). done runs on the exporter's thread.
    bool (*exportDxf)(const juce::String& path, void (*done)(bool ok)) = nullptr;
    bool (*exportCsv)(const juce::String& path, void (*done)(bool ok)) = nullptr;
};
// Installs the entry points; returns the ones before.
FileConverters SetFileConverters(const FileConverters& converters);
FileConverters GetFileConverters();

// ---- the profile backup
// The reports the log window shows, as the backup stores them; each entry
// returns the whole text. Installed by the log window; a null entry gives an
// empty text.
struct BackupReports
{
    juce::String (*computerInfo)() = nullptr;
    juce::String (*deviceInfo)() = nullptr;
    juce::String (*usbDevices)() = nullptr;
};
BackupReports SetBackupReports(const BackupReports& reports);

// The outcome of a backup.
struct BackupResult
{
    bool written = false;       // the archive replaced the target
    juce::String error;         // why not, when not written
    juce::StringArray skipped;  // profile files left out, each with its reason
};

// Writes the backup archive of the profile folder and the running state to
// the target (the part of File/Backup Profile below its dialog). The archive
// is built in memory and replaces the target through ReplaceFileSafely: a
// failed write keeps the old target. progress (may be null) follows the
// writing from 0 to 1. Files that cannot be read, symbolic links that lead
// out of the profile (or to folders), and anything but plain files are left
// out, logged and listed in the result.
BackupResult WriteProfileBackup(const juce::File& target, double* progress);

// Called with each profile file just before it is read into the archive
// (tests remove a file there). Null: none. Returns the previous one.
using BackupCollectHook = void (*)(const juce::File& file);
BackupCollectHook SetBackupCollectHook(BackupCollectHook hook);

// A text entry of the archive: UTF-8, each line feed written as a carriage
// return and a line feed (one already after a carriage return stays single).
juce::MemoryBlock BackupTextBytes(const juce::String& text);
// A value as the generated entries write it: eight decimals ("1.50000000"),
// "nan", "inf" or "-inf".
juce::String BackupValueText(double value);
