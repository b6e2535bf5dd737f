// The shortcut-key file: any bytes as the profile's "Keys.txt", read by the
// command table's construction. Every binding an item takes is one an input
// can fire, and the key lookups find what the items hold.

#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "app/Command.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const juce::File keys = [] {
        FuzzSupport::LoadDefaultSettings();
        const juce::File profiles = FuzzSupport::ScratchFolder().getChildFile("profiles");
        profiles.getChildFile("Fuzz").createDirectory();
        CopyToWide(gSettings.profilePath, 4096, 4095, profiles.getFullPathName() + "/");
        CopyToWide(gSettings.profileName, 4097, 4096, "Fuzz");
        return profiles.getChildFile("Fuzz/Keys.txt");
    }();
    if (size > 256 * 1024)
        return 0;
    FuzzSupport::WriteBytes(keys, data, size);
    Command c;
    c.RebuildKeyList();
    for (int id = 0; id < Command::kCount; ++id)
    {
        const CommandItem* item = c.GetItem(id);
        CHECK(item != nullptr && item->id == id);
        CHECK(Command::ValidBinding(id, item->keyFlags) == item->keyFlags);
        if (item->path.startsWithChar('/'))
            CHECK(item->keyValue == 0 && item->keyText.isEmpty() && item->keyFlags == 0);
        if (item->keyValue != 0)
        {
            const int found = c.FindIdByKey(item->keyValue);
            CHECK(found >= 1 && found <= id);
        }
        if (item->keyText.isNotEmpty())
        {
            const int found = c.FindIdByKeyText(item->keyText);
            CHECK(found >= 1 && found <= id);
        }
    }
    return 0;
}
