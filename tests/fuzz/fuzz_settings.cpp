// The settings file: any bytes as "Settings.settings", loaded by the store
// and read into the settings record with LoadSettings.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "settings/MySettings.h"
#include "settings/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const juce::File file = FuzzSupport::ScratchFolder().getChildFile("Settings.settings");
    // Real files hold some hundred keys; the property set finds a key by a
    // linear search, so a file of tens of thousands of keys is merely slow.
    if (size > 64 * 1024)
        return 0;
    FuzzSupport::WriteBytes(file, data, size);
    auto store = std::make_unique<MySettings>(file, "Settings");
    store->readOnly = true;
    gMySettings = store.get();
    LoadSettings();
    // Every value the reader gave is usable text.
    const juce::StringPairArray& all = store->getAllProperties();
    for (int i = 0; i < all.size(); ++i)
        (void) all.getAllValues()[i].toStdString().size();
    gMySettings = nullptr;
    return 0;
}
