// A command's script file: any bytes as the profile's script of the command
// "Machine/Move/To Zero", read by the script reader as a command run reads
// it, then checked line by line by an interpreter of its own as the check
// of a G-code text does. The reader gives the decoded text of the bytes.

#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "app/Command.h"
#include "core/SafeFile.h"
#include "interp/CodeTables.h"
#include "interp/Interp.h"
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
        Interpreter::InitCodeTables();
        gInterpreter.Setup(nullptr, nullptr, nullptr);
        return new Command;
    }();
    if (size > 16 * 1024)
        return 0;
    const CommandItem* item = command->GetItem(880);
    CHECK(item != nullptr);
    const juce::File file = GetCommandScriptFile(*item);
    CHECK(file != juce::File());
    FuzzSupport::WriteBytes(file, data, size);
    const juce::String text = GetCommandScript(item);
    CHECK(text == TextFromFileBytes(data, size));
    if (text.trim().isNotEmpty())
        Interpreter::InterpCls::CheckGCode(0, text, {}, nullptr);
    return 0;
}
