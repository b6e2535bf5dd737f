// The user-defined commands: the files "Scripts/UD1.gcode" to "UD100.gcode"
// of the profile, named by their header, and the default commands written
// into free file numbers.

#include "app/Command.h"

#include "machinecmds/DefaultScripts.h"

// File numbers count from 0 here but from 1 on disk: number 0 is "UD1.gcode". A null file means
// the number is out of range or there is no scripts folder.
juce::File Command::GetUserScriptFile(int number)
{
    const juce::File scripts = GetProfileScriptsFolder();
    if (scripts == juce::File() || number < 0 || number >= kUserScriptCount)
        return {};
    return scripts.getChildFile("UD" + juce::String(number + 1) + ".gcode");
}

const UserScriptEntry* Command::GetUserScript(int index) const
{
    if (index < 0 || index >= GetUserScriptCount())
        return nullptr;
    return userScripts[static_cast<size_t>(index)].get();
}

// A missing or empty file adds no entry, so an index into userScripts is not a file number; use
// the entry's number for that.
void Command::LoadUserScript(int number)
{
    const juce::String text = ReadScriptFile(GetUserScriptFile(number));
    if (text.isEmpty())
        return;
    auto entry = std::make_unique<UserScriptEntry>();
    entry->number = number;
    const UserScriptHeader header = ReadUserScriptHeader(text);
    entry->name = header.name.isNotEmpty() ? header.name : "User Defined " + juce::String(number + 1);
    entry->mode = header.mode;
    // The star for mode 0 goes only into the item's name. entry->name stays plain, because
    // ReloadUserScripts compares it with the names of the defaults.
    SetItemName(kFirstUserId + number, entry->mode == 0 ? "*" + entry->name : entry->name);
    userScripts.push_back(std::move(entry));
}

// Takes the lowest number without a file; an existing file is never replaced, even an empty one.
// The new entry goes to the end of the list, whatever its number.
bool Command::WriteUserScript(const juce::String& text)
{
    for (int k = 0; k < kUserScriptCount; ++k)
    {
        const juce::File file = GetUserScriptFile(k);
        if (file == juce::File())
            return false;
        if (file.existsAsFile())
            continue;
        if (!WriteScriptFile(file, text, false))
            return false;
        LoadUserScript(k);
        return true;
    }
    return false;
}

// Clearing destroys the entries, so pointers from GetUserScript end here. The files load first, so
// that defaults already present are recognised by name.
void Command::ReloadUserScripts()
{
    userScripts.clear();
    for (int number = 0; number < kUserScriptCount; ++number)
        LoadUserScript(number);
    int count = 0;
    const DefaultUserScript* defaults = DefaultUserScripts(&count);
    for (int i = 0; i < count; ++i)
    {
        bool present = false;
        for (const auto& e : userScripts)
            present = present || e->name == juce::String(defaults[i].name);
        if (!present)
            WriteUserScript(juce::String::fromUTF8(defaults[i].text.c_str()));
    }
}
