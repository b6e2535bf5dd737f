#pragma once
// Shared set-up of the settings tests: a temporary folder, a settings store in
// it installed as gMySettings, and a zeroed record.

#include "settings/RecentFiles.h"
#include "core/SafeFile.h"
#include "settings/MySettings.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <memory>

class TempFolder
{
public:
    TempFolder()
        : dir(CreateFreshFolder("brev-settings-test"))
    {
        dir.createDirectory();
    }
    ~TempFolder() { dir.deleteRecursively(); }
    const juce::File& Get() const { return dir; }
    juce::File File(const juce::String& name) const { return dir.getChildFile(name); }

private:
    juce::File dir;
};

// A store "Settings.settings" in a temporary folder, installed as gMySettings.
class SettingsStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gSettings = SettingsStruct{};
        gRecentFiles.clear();
        OpenStore();
    }
    void TearDown() override
    {
        CloseStore();
        gSettings = SettingsStruct{};
        gRecentFiles.clear();
    }
    void OpenStore()
    {
        store = std::make_unique<MySettings>(SettingsFile(), "Settings");
        gMySettings = store.get();
    }
    void CloseStore()
    {
        gMySettings = nullptr;
        store.reset();
    }
    // Replaces the store by one that holds exactly these keys (no file written).
    void SetKeys(const juce::StringPairArray& keys)
    {
        CloseStore();
        SettingsFile().deleteFile();
        OpenStore();
        store->readOnly = true;
        for (int i = 0; i < keys.size(); ++i)
            store->setValue(keys.getAllKeys()[i], keys.getAllValues()[i]);
        store->readOnly = false;
        store->needsWriting = false;
    }
    juce::File SettingsFile() const { return temp.File("Settings.settings"); }

    TempFolder temp;
    std::unique_ptr<MySettings> store;
};

// Reads a settings file into a fresh read-only store.
inline std::unique_ptr<MySettings> ReadStore(const juce::File& f, const juce::String& root = "Settings")
{
    auto s = std::make_unique<MySettings>(f, root);
    s->readOnly = true;
    return s;
}
