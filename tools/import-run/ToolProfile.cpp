/*
 * Binds a tool's run to one profile folder and fills the global gSettings from it. Open has to
 * succeed first, since LoadSettings and the destructor both work on the folder it chose.
 */
#include "ToolProfile.h"
#include "core/SafeFile.h"

#include <iterator>
#include <memory>

#include "settings/MySettings.h"
#include "settings/Profile.h"
#include "settings/Settings.h"

ToolProfile::~ToolProfile()
{
    if (temporary)
        folder.deleteRecursively();
}

bool ToolProfile::Open(const juce::String& path, const char* prefix, std::string* error)
{
    if (path.isNotEmpty()) {
        folder = juce::File::getCurrentWorkingDirectory().getChildFile(path);
        if (folder.isDirectory())
            return true;
        *error = "Profile folder not found: " + folder.getFullPathName().toStdString();
        return false;
    }
    folder = CreateFreshFolder(prefix);
    // An empty File means creation failed; temporary then stays false, so the destructor deletes
    // nothing.
    temporary = folder != juce::File();
    if (!temporary)
        *error = "Unable to create a temporary profile";
    return temporary;
}

void ToolProfile::LoadSettings() const
{
    auto store = std::make_unique<MySettings>(folder.getChildFile(ProfileFiles::Settings), "Settings");
    store->readOnly = true;
    gMySettings = store.get();
    ::LoadSettings();
    // The store dies with this function, so the global pointer is cleared before it can dangle.
    gMySettings = nullptr;
    // The profile's own files (such as "Scripts.txt") are found in the folder.
    CopyToWide(gSettings.profilePath, (int)std::size(gSettings.profilePath), (int)std::size(gSettings.profilePath) - 1,
               folder.getParentDirectory().getFullPathName() + "/");
    // For /a/b/mill, profilePath becomes "/a/b/" and profileName "mill".
    CopyToWide(gSettings.profileName, (int)std::size(gSettings.profileName), (int)std::size(gSettings.profileName) - 1,
               folder.getFileName());
}
