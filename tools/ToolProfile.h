#pragma once
// What the G-code developer tools (and the preview tests) share: their command line
// ([--profile DIR] [--FLAG] FILE) and their profile: the folder given with
// --profile, or a fresh temporary one with default settings that is removed
// when the object goes; its settings are loaded read-only (the tools never
// write them), the code tables built and the machine interpreter set up.

#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>

#include <juce_core/juce_core.h>

#include "core/SafeFile.h"
#include "interp/CodeTables.h"
#include "interp/Interp.h"
#include "settings/MySettings.h"
#include "settings/Profile.h"
#include "settings/Settings.h"

namespace ToolProfile
{

// Reads the arguments: --profile DIR, the one flag --<flag> and one file.
// False for anything else or a missing file.
inline bool ParseArguments(int argc, char** argv, const char* flag, bool* flagSet, juce::String* profile,
                           juce::String* file)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--profile") == 0 && i + 1 < argc)
            *profile = juce::String::fromUTF8(argv[++i]);
        else if (argv[i][0] == '-' && argv[i][1] == '-' && std::strcmp(argv[i] + 2, flag) == 0)
            *flagSet = true;
        else if ((argv[i][0] == '-' && argv[i][1] == '-') || file->isNotEmpty())
            return false;
        else
            *file = juce::String::fromUTF8(argv[i]);
    }
    return file->isNotEmpty();
}

// Loads the settings of the profile folder (read-only), makes the folder the
// current profile's (as the program's start-up does: the files the view and
// the commands read from the profile, such as the machine model, come from
// it), builds the code tables and sets the machine interpreter up from the
// folder.
inline void SetUp(const juce::File& folder)
{
    auto store = std::make_unique<MySettings>(folder.getChildFile(ProfileFiles::Settings), "Settings");
    store->readOnly = true;
    gMySettings = store.get();
    LoadSettings();
    gMySettings = nullptr;
    juce::String parent = folder.getParentDirectory().getFullPathName();
    if (!parent.endsWith("/"))
        parent += "/";
    CopyToWide(gSettings.profilePath, (int) std::size(gSettings.profilePath),
               (int) std::size(gSettings.profilePath) - 1, parent);
    CopyToWide(gSettings.profileName, (int) std::size(gSettings.profileName),
               (int) std::size(gSettings.profileName) - 1, folder.getFileName());
    Interpreter::InitCodeTables();
    Interpreter::SetupMachineInterpreter(gInterpreter, folder);
}

class Folder
{
public:
    Folder() = default;
    ~Folder()
    {
        if (temporary)
            folder.deleteRecursively();
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // Opens the profile (the named folder, or a temporary one when the name
    // is empty) and sets the machine interpreter up from it. False, with the
    // reason on standard error, when the folder is missing or cannot be made.
    bool Open(const juce::String& profile, const char* toolName)
    {
        if (profile.isNotEmpty()) {
            folder = juce::File::getCurrentWorkingDirectory().getChildFile(profile);
            if (!folder.isDirectory()) {
                std::fprintf(stderr, "Profile folder not found: %s\n", folder.getFullPathName().toRawUTF8());
                return false;
            }
        } else {
            folder = CreateFreshFolder(toolName);
            temporary = folder != juce::File();
            if (!temporary) {
                std::fprintf(stderr, "Unable to create a temporary profile\n");
                return false;
            }
        }
        SetUp(folder);
        return true;
    }

private:
    bool temporary = false;
    juce::File folder;
};

} // namespace ToolProfile
