// The shortcut-key file: any bytes as the profile's "Keys.txt", read by the
// command table's construction. Every binding an item takes is one an input
// can fire, the key lookups find what the items hold, and a file that is
// refused leaves the built-in keys.

#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "app/Command.h"
#include "motion/MotionEngine.h"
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
    // A refused file gives the built-in keys: Escape stays the emergency stop.
    juce::String problem;
    Command::LoadKeysFile(keys, problem);
    Command c;
    c.RebuildKeyList();
    if (problem.contains("built-in keys"))
        CHECK(c.FindIdByKey(27) == 227);
    // The alert of a refused file is posted; it is answered here so that
    // nothing piles up from one input to the next.
    RunPostedCalls();
    for (const MotionEngine::Alert& a : MotionEngine::GetPendingAlerts())
        MotionEngine::AnswerAlert(a.id, false);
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
