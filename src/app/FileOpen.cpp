/*
 * Classifies a file by the extension in its path, screens out anything that is not a regular file,
 * and hands files on through one table of replaceable entry points. These steps are independent:
 * neither the type lookup nor the hand-on functions call CheckFileToOpen, so a caller that needs
 * the check runs it first. An import without an entry point ends in a log line, while the settings
 * load falls back to RunProfileLoad.
 */
#include "app/FileOpen.h"

#include "app/Alerts.h"
#include "core/Report.h"
#include "core/SafeFile.h"

namespace
{
FileOpenServices gServices;

void LogNotAvailable(const char* what, const juce::File& file)
{
    Report::Log(std::string(what) + " is not available: " + file.getFullPathName().toStdString());
}
} // namespace

bool CheckFileToOpen(const juce::File& file)
{
    if (file == juce::File())
        return false;
    const juce::String path = file.getFullPathName();
    const std::string why = NotARegularFile(path.toRawUTF8());
    if (!why.empty())
    {
        ShowOperatorWarning("The file " + path + " was not opened: " + juce::String::fromUTF8(why.c_str()) + ".");
        return false;
    }
    return file.existsAsFile();
}

int GetFileImportType(const juce::String& path)
{
    const int dot = path.lastIndexOfChar('.');
    // A dot before the last slash belongs to a folder name: in "/jobs.v2/part" the dot is at 5 and
    // the slash at 8, so the file counts as G-code.
    if (dot < 0 || dot < path.lastIndexOfChar('/'))
        return kImportGCode;
    const juce::String ext = path.substring(dot).toLowerCase();
    static const struct
    {
        int type;
        const char* extensions;
    } kTypes[] = {
        {kImportDxf, ".dxf"},
        {kImportHpgl, ".plt .plo .hg .hgl .hpg .hpgl .hpgl2"},
        {kImportGerber, ".gbr .grb .gko .gm1 .gbo .gbs .gbp .gto .gts .gtp .top .bot .cmp .sol .plc .pls .stc "
                        ".sts .smc .sms .ssc .sss .gbl .gtl"},
        {kImportDrill, ".drl .drd .ncd"},
        {kImportCsv, ".csv"},
        {kImportSettings, ".settings"},
    };
    for (const auto& t : kTypes)
    {
        juce::StringArray list;
        list.addTokens(t.extensions, " ", "");
        // Compares whole entries and respects case, so table entries need lower case and their
        // dot; "PART.DXF" matches because ext was lowered above.
        if (list.contains(ext))
            return t.type;
    }
    return kImportGCode;
}

int GetFileImportType(const juce::File& file)
{
    return GetFileImportType(file.getFullPathName());
}

FileOpenServices SetFileOpenServices(const FileOpenServices& services)
{
    const FileOpenServices before = gServices;
    // Replaces the whole table, so a member left null in services uninstalls that entry.
    gServices = services;
    return before;
}

void ShowImportOptions(int importType, const juce::File& file)
{
    if (gServices.showImportOptions != nullptr)
        gServices.showImportOptions(importType, file);
    else
        LogNotAvailable("The drawing import", file);
}

void StartCsvImport(const juce::File& file)
{
    if (gServices.startCsvImport != nullptr)
        gServices.startCsvImport(file);
    else
        LogNotAvailable("The CSV import", file);
}

void LoadProfileFiles(const juce::File& file, bool fromOpen)
{
    if (gServices.loadProfileFiles != nullptr)
        gServices.loadProfileFiles(file, fromOpen);
    else
        RunProfileLoad(file, fromOpen);
}
