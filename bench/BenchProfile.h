#pragma once
// A throw-away profile for the benchmarks: the default settings (read from an
// empty, read-only store) and a profile folder "Bench" in a new temporary
// folder, named in the settings. The caller deletes the returned folder.

#include <juce_core/juce_core.h>

#include "settings/MySettings.h"
#include "core/SafeFile.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"

inline juce::File MakeBenchProfile(const char* name)
{
    const juce::File folder =
        CreateFreshFolder(name);
    folder.getChildFile("Bench").createDirectory();
    {
        MySettings store(folder.getChildFile("Settings.settings"), "Settings");
        store.readOnly = true;
        gMySettings = &store;
        LoadSettings();
        gMySettings = nullptr;
    }
    CopyToWide(gSettings.profilePath, 4096, 4095, folder.getFullPathName() + "/");
    CopyToWide(gSettings.profileName, 4097, 4096, "Bench");
    return folder;
}
