#pragma once
// Loading gSettings in a test from a read-only store, as the program loads
// it from a profile's settings file: the defaults where the file is missing,
// and values the test writes into the store before the load.

#include <functional>

#include "settings/MySettings.h"
#include "core/SafeFile.h"
#include "settings/Settings.h"

namespace TestSupport
{

// Loads the settings file (kept as it is: the store is read-only) after fill,
// when given, has written its values into the store.
inline void LoadSettingsFrom(const juce::File& file, const std::function<void(MySettings&)>& fill = {})
{
    MySettings store(file, "Settings");
    store.readOnly = true;
    if (fill)
        fill(store);
    MySettings* old = gMySettings;
    gMySettings = &store;
    LoadSettings();
    gMySettings = old;
}

// The defaults of every setting, from a settings file that does not exist
// (below a folder named after prefix in the temporary folder).
inline void LoadDefaultSettings(const char* prefix, const std::function<void(MySettings&)>& fill = {})
{
    const juce::File folder = CreateFreshFolder(prefix);
    LoadSettingsFrom(folder.getChildFile("Settings.settings"), fill);
    folder.deleteRecursively();
}

} // namespace TestSupport
