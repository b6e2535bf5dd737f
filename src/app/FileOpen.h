#pragma once
// What opening a file decides by the file's name, and the parts it hands a
// file on to: the drawing imports' option dialogs, the CSV importer and the
// settings-file load. Those parts install their entry points at start-up;
// until then (and headless) a call does nothing but say so in the log.

#include <juce_core/juce_core.h>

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
    // Makes a settings file's values the current settings (fromOpen: opened
    // through File/Open, so the profile's own settings file is not written).
    void (*loadProfileFiles)(const juce::File& file, bool fromOpen) = nullptr;
};
// Installs the entry points (message thread); returns the ones before.
FileOpenServices SetFileOpenServices(const FileOpenServices& services);

void ShowImportOptions(int importType, const juce::File& file);
void StartCsvImport(const juce::File& file);
void LoadProfileFiles(const juce::File& file, bool fromOpen);
