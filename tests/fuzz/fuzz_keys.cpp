// The shortcut-key file: any bytes as the profile's "Keys.txt", read by the
// command table's construction. Every binding an item takes is one an input
// can fire, the key lookups find what the items hold, and a file that is
// refused leaves the built-in keys. Then the settings window's write of the
// keys it edits: the file's other paths read back as they were, a file that
// cannot be read as text stays as it is.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>

#include "FuzzSupport.h"
#include "app/Command.h"
#include "core/SafeFile.h"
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

    // The settings window edits the paths of the built-in keys (new keys for
    // some of them, none for the rest).
    juce::String text;
    juce::String unused;
    const bool readable = Command::ReadKeysFileText(keys, text, unused);
    std::vector<CommandKeyEntry> page = Command::GetDefaultKeys();
    std::set<juce::String> edited;
    for (size_t i = 0; i < page.size(); ++i)
    {
        edited.insert(page[i].path);
        page[i].keyValue = i % 3 == 0 ? 0 : static_cast<int64_t>(i) + 1000;
    }
    const auto isEdited = [&edited](const juce::String& path) { return edited.count(path) != 0; };
    std::vector<CommandKeyEntry> written;
    const bool updated = Command::UpdateKeysFile(keys, page, isEdited, &written);
    CHECK(updated == readable);
    if (!updated)
    {
        FileBytes after;
        CHECK(ReadInputFile(keys.getFullPathName().toRawUTF8(), after) && after.size() == size &&
              (size == 0 || std::memcmp(after.data(), data, size) == 0));
        return 0;
    }
    std::map<juce::String, CommandKeyEntry> before, now;
    for (const CommandKeyEntry& e : Command::ParseKeys(text))
        if (!isEdited(e.path))
            before[e.path] = e;
    for (const CommandKeyEntry& e : written)
        now[e.path] = e;
    for (const CommandKeyEntry& e : page)
    {
        const bool listed = e.keyValue != 0 || e.binding != 0;
        CHECK(now.count(e.path) == (listed ? 1u : 0u));
        if (listed)
            CHECK(now[e.path].keyValue == e.keyValue && now[e.path].keyText.isEmpty() &&
                  now[e.path].binding == e.binding);
        now.erase(e.path);
    }
    CHECK(now.size() == before.size());
    for (const auto& [path, e] : before)
    {
        const auto it = now.find(path);
        CHECK(it != now.end() && it->second.keyValue == e.keyValue && it->second.keyText == e.keyText &&
              it->second.binding == e.binding);
    }
    // What the file holds is what the writer handed back.
    juce::String again;
    CHECK(Command::ReadKeysFileText(keys, again, unused));
    const std::vector<CommandKeyEntry> reread = Command::ParseKeys(again);
    CHECK(reread.size() == written.size());
    for (size_t i = 0; i < reread.size() && i < written.size(); ++i)
        CHECK(reread[i].path == written[i].path && reread[i].keyValue == written[i].keyValue &&
              reread[i].keyText == written[i].keyText && reread[i].binding == written[i].binding);
    return 0;
}
