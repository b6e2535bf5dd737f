// A user command's file: any bytes as "Scripts/UD1.gcode" of the profile,
// read by the user-command scan. A file with text gives exactly one entry,
// named (the header's name or the default), and the command's display name
// follows the entry's mode; the header reader agrees on the text itself.

#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "app/Command.h"
#include "core/SafeFile.h"
#include "machinecmds/DefaultScripts.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Command* command = [] {
        FuzzSupport::LoadDefaultSettings();
        const juce::File profiles = FuzzSupport::ScratchFolder().getChildFile("profiles");
        profiles.getChildFile("Fuzz/Scripts").createDirectory();
        CopyToWide(gSettings.profilePath, 4096, 4095, profiles.getFullPathName() + "/");
        CopyToWide(gSettings.profileName, 4097, 4096, "Fuzz");
        auto* c = new Command;
        // The defaults go into numbers 2 to 6 once; then no input of file 1
        // is ever joined by a default written into its number.
        const uint8_t first[] = "G0 X1\n";
        FuzzSupport::WriteBytes(Command::GetUserScriptFile(0), first, sizeof first - 1);
        c->ReloadUserScripts();
        return c;
    }();
    static const juce::File file = Command::GetUserScriptFile(0);
    if (size > 256 * 1024)
        return 0;
    FuzzSupport::WriteBytes(file, data, size);
    command->ReloadUserScripts();

    const juce::String text = TextFromFileBytes(data, size);
    const UserScriptHeader header = ReadUserScriptHeader(text);
    const UserScriptEntry* first = command->GetUserScriptCount() > 0 ? command->GetUserScript(0) : nullptr;
    if (text.isEmpty())
    {
        CHECK(first == nullptr || first->number != 0);
        return 0;
    }
    CHECK(first != nullptr && first->number == 0);
    CHECK(first->name.isNotEmpty());
    CHECK(first->name == (header.name.isNotEmpty() ? header.name : juce::String("User Defined 1")));
    CHECK(first->mode == header.mode);
    const juce::String shown = command->GetItem(Command::kFirstUserId)->name;
    CHECK(shown == (first->mode == 0 ? "*" + first->name : first->name));
    return 0;
}
