#include "app/FileDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "settings/Settings.h"
#include "settings/SettingsStruct.h"

namespace
{
const char* const kGCodeFilter = "G-Code Files|*.nc;*.tap;*.cnc;*.iso;*.gcode;*.ncf;*.txt";
const char* const kPltPatterns = "*.plt;*.plo;*.hg;*.hgl;*.hpg;*.hpgl;*.hpgl2";
const char* const kGerberPatterns =
    "*.gbr;*.gbl;*.gtl;*.gko;*.grb;*.cmp;*.sol;*.plc;*.pls;*.stc;*.sts;*.smc;*.sms;*.ssc;*.sss";
} // namespace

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
    return {{},
            juce::String("All Files|*|") + kGCodeFilter + "|DXF Files|*.dxf|PLT/HPGL Files|" + kPltPatterns
                + "|Gerber Files|" + kGerberPatterns + "|NC Drill Files|*.ncd;*.nc;*.drl;*.drd|CSV Files|*.csv"};
}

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
    if (juce::File::isAbsolutePath(last))
    {
        const juce::File folder = juce::File(last).getParentDirectory();
        if (folder.isDirectory())
            return folder;
    }
    return juce::File::getCurrentWorkingDirectory();
}

juce::File ShowFileDialogOpen(int kind, const juce::File& initial)
{
    // The busy overlay of the main form is shown around the dialog once the
    // form has one.
    // Without a message loop or a screen (a host or test without a display)
    // there is nothing to choose with: no file.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr
        || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return {};
    const FileDialogKind k = GetFileDialogKind(kind);
    const bool native = gSettings.displayDialogNative != 0;
    juce::FileChooser chooser(juce::translate("Open"), GetFileDialogStart(initial),
                              native ? FilterToPatterns(k.filter) : juce::String("*"), native);
    if (!chooser.browseForFileToOpen())
        return {};
    return chooser.getResult();
}
