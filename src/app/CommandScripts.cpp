// The command script files of the profile's "Scripts" folder: reading,
// writing (line feeds as carriage return and line feed, through the safe
// writer), the built-in macros, the M-code defaults and opening a script for
// editing with Ctrl+Alt.

#include "app/Command.h"

#include <string>

#include "app/DocumentOpener.h"
#include "app/MachineCommandSeam.h"
#include "core/SafeFile.h"
#include "core/Report.h"

namespace
{
// The UTF-8 bytes of the text with every line feed not already preceded by a
// carriage return written as carriage return and line feed.
std::string ScriptFileBytes(const juce::String& text)
{
    const std::string utf8 = text.toStdString();
    std::string out;
    out.reserve(utf8.size() + utf8.size() / 16);
    for (size_t i = 0; i < utf8.size(); ++i)
    {
        if (utf8[i] == '\n' && (i == 0 || utf8[i - 1] != '\r'))
            out += '\r';
        out += utf8[i];
    }
    return out;
}

void LogWriteFailure(const juce::File& file)
{
    Report::Log("The script file could not be written: " + file.getFullPathName().toStdString());
}
} // namespace

juce::String ReadScriptFile(const juce::File& file)
{
    juce::String text;
    if (file == juce::File() || !ReadTextFile(file, text))
        return {};
    return text;
}

bool WriteScriptFile(const juce::File& file, const juce::String& text, bool overwrite)
{
    if (file == juce::File())
        return false;
    if (!overwrite && file.existsAsFile())
        return true;
    const juce::File folder = file.getParentDirectory();
    if (!folder.exists())
        folder.createDirectory();   // with the folders above it; checked below
    if (!folder.isDirectory())
    {
        LogWriteFailure(file);
        return false;
    }
    const std::string bytes = ScriptFileBytes(text);
    if (!ReplaceFileSafely(file.getFullPathName().toStdString(), bytes.data(), bytes.size()))
    {
        LogWriteFailure(file);
        return false;
    }
    return true;
}

bool SaveCommandScript(const CommandItem* item, const juce::String& text, bool overwrite)
{
    if (item == nullptr)
        return false;
    return WriteScriptFile(GetCommandScriptFile(*item), text, overwrite);
}

juce::String GetBuiltInScript(const CommandItem* item, bool overwrite)
{
    if (item == nullptr)
        return {};
    const juce::String text = MachineBuiltInMacroText(item->id);
    if (text.isNotEmpty())
        SaveCommandScript(item, text, overwrite);   // a failure is logged; the text still runs
    return text;
}

bool OpenUserScriptForEdit(const juce::File& file)
{
    const int keys = GetHeldModifierKeys();
    if ((keys & 2) == 0 || (keys & 4) == 0)
        return false;
    if (file == juce::File() || !file.existsAsFile())
        return false;
    OpenWithDefaultApplication(file);   // a failed start is logged there
    return true;
}

bool OpenCommandScriptForEdit(const CommandItem* item)
{
    if (item == nullptr)
        return false;
    return OpenUserScriptForEdit(GetCommandScriptFile(*item));
}

bool Command::WriteDefaultMCodeScript(unsigned n, bool overwrite)
{
    const juce::File scripts = GetProfileScriptsFolder();
    if (scripts == juce::File())
        return false;
    const juce::File file = scripts.getChildFile("M" + juce::String(n) + ".gcode");
    return WriteScriptFile(file, MachineDefaultMCodeText(n), overwrite);
}
