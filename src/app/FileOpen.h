#pragma once
// What opening a file decides by the file's name, and the parts it hands a
// file on to: the drawing imports' option dialogs, the CSV importer and the
// settings-file load. The import parts install their entry points at
// start-up; until then (and headless) a call does nothing but say so in the
// log. The settings-file load is built in; an installed entry point stands
// in for it (tests).

#include <juce_core/juce_core.h>

// Whether a file may be opened as a drawing, point list or settings file: a
// regular file (core/SafeFile.h). Anything else at the path (a folder, a
// named pipe, a device, a socket) is refused before it is opened, with a
// warning that names it and what it is; a missing file, or the empty one of a
// cancelled dialog, just gives false.
bool CheckFileToOpen(const juce::File& file);

// Import types of a file name.
enum FileImportType : int
{
    kImportGCode = 0,
    kImportDxf = 2,
    kImportHpgl = 3,
    kImportGerber = 4,
    kImportDrill = 5,
    kImportCsv = 6,
    kImportSettings = 1001,
};

// The import type by the file name's extension (the text from the last "."
// after the last "/", compared without regard to case); any other extension,
// or none, is a G-code program. The file itself is not looked at.
int GetFileImportType(const juce::File& file);
int GetFileImportType(const juce::String& path);

// The entry points a file is handed on to; null: not installed.
struct FileOpenServices
{
    // Opens the option dialog of a drawing import (types 2 to 5).
    void (*showImportOptions)(int importType, const juce::File& file) = nullptr;
    // Starts the CSV importer.
    void (*startCsvImport)(const juce::File& file) = nullptr;
    // Stands in for the built-in settings-file load (RunProfileLoad).
    void (*loadProfileFiles)(const juce::File& file, bool fromOpen) = nullptr;
};
// Installs the entry points (message thread); returns the ones before.
FileOpenServices SetFileOpenServices(const FileOpenServices& services);

void ShowImportOptions(int importType, const juce::File& file);
void StartCsvImport(const juce::File& file);
void LoadProfileFiles(const juce::File& file, bool fromOpen);

// The settings-file load (CommandProfile.cpp, message thread). Makes the
// file's values the current settings and brings the running program in line:
// the program is closed, the controller connected anew, the 3D scene and the
// timers, the colours, the window title, the kinematics model, the machine
// interpreter's folders, tables and parameters and the layout follow the new
// values. A simulator connected again stays where it stood (the file's
// simPosition and simBacklash are left) and keeps its spindle, coolant and
// outputs; what the old connection was told is forgotten and the next
// program starts from what the new one runs (app/SettingsReconnect.h). fromOpen: opened through File/Open, so the profile's own settings
// file is written neither now nor later in this run; else (File/Import
// Settings) it is written at once. Nothing while the machine is busy; a
// missing file (or a cancelled dialog's empty one) only refreshes the command
// states; a file that is no settings file, or larger than
// kMaxSettingsFileBytes, is refused with a log line and changes nothing.
void RunProfileLoad(const juce::File& file, bool fromOpen);
constexpr juce::int64 kMaxSettingsFileBytes = 8 * 1024 * 1024;
