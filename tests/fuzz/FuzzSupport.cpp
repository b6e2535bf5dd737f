/*
 * Both pieces of state here are made on first use and then kept for the whole process, so repeated
 * fuzz inputs share one settings load and one folder.
 */
#include "FuzzSupport.h"

#include <cstdlib>
#include <memory>
#include <unistd.h>

#include "settings/MySettings.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"

namespace FuzzSupport
{

namespace
{
struct Scratch
{
    juce::File folder;
    Scratch()
    {
        juce::File root("/dev/shm");
        if (!root.isDirectory())
            root = juce::File::getSpecialLocation(juce::File::tempDirectory);
        // The process id keeps parallel runs apart, so one's clean-up cannot delete another's
        // files.
        folder = root.getChildFile("brev-fuzz-" + juce::String((int) ::getpid()));
        folder.createDirectory();
    }
    ~Scratch() { folder.deleteRecursively(); }
};
} // namespace

const juce::File& ScratchFolder()
{
    static Scratch scratch;
    return scratch.folder;
}

void LoadDefaultSettings()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    auto store = std::make_unique<MySettings>(juce::File(), "Settings");
    store->readOnly = true;
    gMySettings = store.get();
    LoadSettings();
    // Cleared before the return frees the store, or the global would dangle.
    gMySettings = nullptr;
}

void WriteBytes(const juce::File& file, const uint8_t* data, size_t size)
{
    file.replaceWithData(data, size);
}

} // namespace FuzzSupport
