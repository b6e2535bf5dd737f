#include "settings/Profile.h"

#include "settings/MySettings.h"
#include "settings/RecentFiles.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"
#include "settings/Translations.h"
#include "core/Report.h"

#include <juce_events/juce_events.h>

#include <iterator>
#include <mutex>
#include <vector>

int64_t gAppStartTime = 0;
int64_t gTicksPerSecond = 1000000;

juce::String ProfileFiles::State(int number)
{
    return "State" + juce::String(number) + ".txt";
}

// ---------------------------------------------------------------------------
// Application folder

namespace
{
std::mutex gAppFolderLock;
juce::File gAppFolderOverride;
juce::String gAppNameOverride;

void Log(const juce::String& text)
{
    Report::Log(text.toStdString());
}
} // namespace

void SetApplicationFolder(const juce::File& folder, const juce::String& executableName)
{
    std::lock_guard<std::mutex> guard(gAppFolderLock);
    gAppFolderOverride = folder;
    gAppNameOverride = executableName;
}

juce::File GetApplicationFolder()
{
    {
        std::lock_guard<std::mutex> guard(gAppFolderLock);
        if (gAppFolderOverride != juce::File())
            return gAppFolderOverride;
    }
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory();
}

juce::String GetApplicationName()
{
    {
        std::lock_guard<std::mutex> guard(gAppFolderLock);
        if (gAppNameOverride.isNotEmpty())
            return gAppNameOverride;
    }
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFileNameWithoutExtension();
}

// ---------------------------------------------------------------------------
// Command line

namespace
{
// A path typed on a command line is relative to the working folder.
juce::File FileFromArgument(const juce::String& text)
{
    if (juce::File::isAbsolutePath(text))
        return juce::File(text);
    return juce::File::getCurrentWorkingDirectory().getChildFile(text);
}

// Only the whole word selects the profile: "/projects/part.nc" is a file to
// open, "profiles" is no switch either.
bool IsProfileSwitch(const juce::String& argument)
{
    return argument.equalsIgnoreCase("/P") || argument.equalsIgnoreCase("-P")
        || argument.equalsIgnoreCase("profile");
}

juce::String WithTrailingSlash(juce::String folder)
{
    if (!folder.endsWithChar('/'))
        folder << '/';
    return folder;
}
} // namespace

juce::String FindProfileArgument(const juce::StringArray& arguments)
{
    juce::String profile;
    for (int i = 0; i < arguments.size(); ++i)
    {
        const juce::String& argument = arguments[i];

        if (argument.endsWithIgnoreCase(".settings"))
        {
            const juce::File file = FileFromArgument(argument);
            if (argument.length() > 9 && file.existsAsFile())
                profile = file.getParentDirectory().getFileName();
            else
                profile = argument.dropLastCharacters(9);
        }

        if (IsProfileSwitch(argument))
        {
            if (i + 1 >= arguments.size())
                break;
            profile = arguments[++i];
        }
    }
    return profile;
}

ProfileLocation ResolveProfileLocation(const juce::String& profileArgument)
{
    const juce::File appFolder = GetApplicationFolder();

    ProfileLocation loc;
    loc.profileName = "Default";
    loc.oldLayoutName = GetApplicationName();
    loc.oldLayoutFolder = WithTrailingSlash(appFolder.getFullPathName());
    loc.profilesFolder = WithTrailingSlash(appFolder.getChildFile("Profiles").getFullPathName());

    // "Mill/" names the folder Mill.
    juce::String argument = profileArgument;
    while (argument.length() > 1 && (argument.endsWithChar('/') || argument.endsWithChar('\\')))
        argument = argument.dropLastCharacters(1);

    int cut = argument.lastIndexOfChar('/');
    if (cut < 0)
        cut = argument.lastIndexOfChar('\\');

    juce::String name = cut < 0 ? argument : argument.substring(cut + 1);
    if (name.isEmpty())
        return loc;
    if (name == "." || name == "..")
    {
        Log("Profile \"" + profileArgument + "\" is not a profile name; the profile Default is used.");
        return loc;
    }

    loc.profileName = name;
    loc.oldLayoutName = name;
    if (cut >= 0)
    {
        // A path names the profile folder itself: its last folder is the
        // profile, the folder above it holds the profiles (and old files).
        const juce::String folder = argument.substring(0, cut + 1);
        loc.oldLayoutFolder = WithTrailingSlash(FileFromArgument(folder).getFullPathName());
        loc.profilesFolder = loc.oldLayoutFolder;
    }
    return loc;
}

// ---------------------------------------------------------------------------
// Profile folder and the older flat layout

namespace
{
struct OldLayoutRow
{
    const char* oldSuffix; // appended to the old-layout name
    juce::String newName;  // empty: the old file is deleted
    bool folder;
};

std::vector<OldLayoutRow> OldLayoutRows()
{
    return {
        { ".settings", ProfileFiles::Settings, false },
        { ".keys", ProfileFiles::Keys, false },
        { ".keys.bak", {}, false },
        { ".state1", ProfileFiles::State(1), false },
        { ".state2", ProfileFiles::State(2), false },
        { ".state3", ProfileFiles::State(3), false },
        { ".state4", ProfileFiles::State(4), false },
        { ".state5", ProfileFiles::State(5), false },
        { ".tbl", ProfileFiles::ToolTable, false },
        { ".tbl.bak", {}, false },
        { ".var", ProfileFiles::Parameters, false },
        { ".var.bak", {}, false },
        { ".script", ProfileFiles::Scripts, false },
        { ".Scripts", ProfileFiles::ScriptsFolder, true },
        { ".btnbottom", ProfileFiles::BtnBottom, false },
        { ".btnleft", ProfileFiles::BtnLeft, false },
        { ".btnright", ProfileFiles::BtnRight, false },
        { ".btntop", ProfileFiles::BtnTop, false },
        { ".3dobj", ProfileFiles::Obj3D, false },
    };
}

// Moves a folder; across file systems by copying, the original is removed
// only once the copy is complete.
bool MoveFolder(const juce::File& from, const juce::File& to)
{
    if (from.moveFileTo(to))
        return true;
    if (!from.copyDirectoryTo(to))
    {
        to.deleteRecursively();
        return false;
    }
    return from.deleteRecursively();
}
} // namespace

bool MakeProfileFolder(const ProfileLocation& location)
{
    const juce::File folder = location.GetProfileFolder();
    if (folder.isDirectory())
        return true;

    const juce::Result made = folder.createDirectory();
    if (made.failed() || !folder.isDirectory())
    {
        Log("Cannot create the profile folder " + folder.getFullPathName() + ": " + made.getErrorMessage());
        return false;
    }

    if (location.oldLayoutName.isEmpty())
        return true;

    for (const OldLayoutRow& row : OldLayoutRows())
    {
        const juce::File old(location.oldLayoutFolder + location.oldLayoutName + row.oldSuffix);
        if (row.folder ? !old.isDirectory() : !old.existsAsFile())
            continue;

        if (row.newName.isEmpty())
        {
            if (!old.deleteFile())
                Log("Cannot delete the old file " + old.getFullPathName());
            continue;
        }

        const juce::File target = folder.getChildFile(row.newName);
        const bool moved = row.folder ? MoveFolder(old, target) : old.moveFileTo(target);
        if (!moved)
            Log("Cannot move " + old.getFullPathName() + " to " + target.getFullPathName());
    }
    return true;
}

juce::File GetProfileFolder()
{
    const juce::String folder = WideToString(gSettings.profilePath, (int) std::size(gSettings.profilePath))
                                + WideToString(gSettings.profileName, (int) std::size(gSettings.profileName));
    if (!juce::File::isAbsolutePath(folder))
        return {};
    return juce::File(folder);
}

juce::File GetProfileFile(const juce::String& name)
{
    const juce::File folder = GetProfileFolder();
    return folder == juce::File() ? juce::File() : folder.getChildFile(name);
}

// ---------------------------------------------------------------------------
// Settings that are not saved

namespace
{
// Guards the four below; a leaf (taken under the settings store's lock).
std::mutex gProblemLock;
SettingsProblemHandler gProblemHandler;
juce::String gProblem;          // the first problem of this run
bool gProblemDelivered = false; // handed to a handler
juce::StringArray gNotices;     // told before a handler was there

void ReportSettingsProblem(const juce::String& text)
{
    SettingsProblemHandler handler;
    {
        std::lock_guard<std::mutex> guard(gProblemLock);
        if (gProblem.isNotEmpty())
            return;
        gProblem = text;
        if (!gProblemHandler)
            return;
        gProblemDelivered = true;
        handler = gProblemHandler;
    }
    handler(text);
}

// A text for the operator that is no save problem (the settings in use are
// not those of the file): each one is told, waiting for the handler when
// there is none yet.
void ReportSettingsNotice(const juce::String& text)
{
    SettingsProblemHandler handler;
    {
        std::lock_guard<std::mutex> guard(gProblemLock);
        if (!gProblemHandler)
        {
            gNotices.add(text);
            return;
        }
        handler = gProblemHandler;
    }
    handler(text);
}

void ResetSettingsProblem()
{
    std::lock_guard<std::mutex> guard(gProblemLock);
    gProblem.clear();
    gProblemDelivered = false;
    gNotices.clear();
}
} // namespace

void SetSettingsProblemHandler(SettingsProblemHandler handler)
{
    juce::StringArray waiting;
    {
        std::lock_guard<std::mutex> guard(gProblemLock);
        gProblemHandler = handler;
        if (handler)
        {
            waiting.swapWith(gNotices);
            if (gProblem.isNotEmpty() && !gProblemDelivered)
            {
                gProblemDelivered = true;
                waiting.add(gProblem);
            }
        }
    }
    for (const juce::String& text : waiting)
        handler(text);
}

juce::String GetSettingsProblem()
{
    std::lock_guard<std::mutex> guard(gProblemLock);
    return gProblem;
}

// ---------------------------------------------------------------------------
// Start-up and shutdown

namespace
{
template <size_t N>
void CopyText(wchar_t (&dest)[N], const juce::String& text, int maxChars = (int) N - 1)
{
    CopyToWide(dest, (int) N, maxChars, text);
}

// A settings file that exists but cannot be read would be overwritten by the
// defaults at the first save. Keep a copy beside it first:
// "Settings.settings.corrupt", or with a time stamp when that name is taken.
// False when no copy could be made.
bool KeepUnreadableSettingsFile(const juce::File& file)
{
    juce::File aside = file.getSiblingFile(file.getFileName() + ".corrupt");
    if (aside.exists())
        aside = file.getSiblingFile(file.getFileName() + ".corrupt-"
                                    + juce::Time::getCurrentTime().formatted("%Y%m%d-%H%M%S"));
    for (int n = 2; aside.exists(); ++n)
        aside = aside.getSiblingFile(aside.getFileName().upToLastOccurrenceOf("~", false, false) + "~"
                                     + juce::String(n));

    if (file.copyFileTo(aside))
    {
        const juce::String text = "The settings file " + file.getFullPathName() + " could not be read; it was kept as "
                                  + aside.getFullPathName() + " and the default settings are used.";
        Log(text);
        ReportSettingsNotice(text);
        return true;
    }
    Log("The settings file " + file.getFullPathName()
        + " could not be read and could not be copied aside; the default settings are used"
          " and the file is left unchanged (settings are not saved).");
    return false;
}

// Sample programs for the recent-file list and the sample subprogram folder,
// for a profile that had no settings file yet.
void SeedSamples()
{
    const juce::File app = GetApplicationFolder();
    for (const char* name : { "Samples/Square.nc", "Samples/Mickey.nc", "Samples/Bear.nc", "Samples/Sakura.dxf" })
    {
        const juce::File sample = app.getChildFile(name);
        if (sample.existsAsFile())
            gRecentFiles.add(sample.getFullPathName());
    }
    const juce::File sub = app.getChildFile("Samples/Sub");
    if (sub.isDirectory())
        CopyText(gSettings.gcodeSubprocedureFolders, sub.getFullPathName());
}
} // namespace

void InitProfile()
{
    InitProfile(juce::JUCEApplicationBase::getCommandLineParameterArray());
}

void InitProfile(const juce::StringArray& arguments)
{
    gAppStartTime = juce::Time::currentTimeMillis();
    gTicksPerSecond = 1000000;

    ResetSettingsProblem();
    const ProfileLocation loc = ResolveProfileLocation(FindProfileArgument(arguments));
    const bool folderMade = MakeProfileFolder(loc);

    CopyText(gSettings.profileName, loc.profileName);
    CopyText(gSettings.profilePath, loc.profilesFolder);
    if (loc.profilesFolder.length() >= (int) std::size(gSettings.profilePath))
        Log("The profile path " + loc.profilesFolder + " is too long.");

    const juce::File settingsFile = loc.GetProfileFolder().getChildFile(ProfileFiles::Settings);
    const bool newSettingsFile = !settingsFile.existsAsFile();

    // Started twice (tests): the old objects go without saving.
    delete gTranslations;
    gTranslations = new Translations();
    gTranslations->ScanLanguages();

    delete gMySettings;
    gMySettings = nullptr;
    auto* store = new MySettings(settingsFile, "Settings");
    store->saveDelayMs = 0;
    store->readOnly = false;

    // Never write over a settings file that could not be read unless a copy
    // of it is kept. A profile that cannot be written runs on what was read
    // and writes no settings.
    const juce::String settingsPath = settingsFile.getFullPathName();
    juce::String problem;
    if (!folderMade)
        problem = "the profile folder " + loc.GetProfileFolder().getFullPathName() + " cannot be made";
    else if (!newSettingsFile && !store->loadedOk && !KeepUnreadableSettingsFile(settingsFile))
        problem = "the settings file " + settingsPath + " could not be read and could not be copied aside";

    gMySettings = store;
    if (problem.isEmpty())
    {
        // Writes a new profile's file, or the existing one in the store's layout.
        juce::String failure;
        store->onSaveFailed = [&failure](const juce::String& reason) { failure = reason; };
        if (!store->Save())
            problem = "the settings file " + settingsPath + " cannot be written (" + failure + ")";
    }
    store->onSaveFailed = [settingsPath](const juce::String& reason) {
        ReportSettingsProblem("The settings could not be saved to " + settingsPath + ": " + reason + ".");
    };
    if (problem.isNotEmpty())
    {
        store->readOnly = true;
        ReportSettingsProblem("The settings will not be saved: " + problem + ".");
    }

    LoadSettings();
    gSettings.saveDisabled = problem.isNotEmpty() ? 1 : 0;

    gTranslations->LoadLanguage(WideToString(gSettings.lang, (int) std::size(gSettings.lang)));

    if (newSettingsFile)
        SeedSamples();
}

void ShutdownProfile()
{
    if (MySettings* store = gMySettings)
    {
        SaveSettings();
        gMySettings = nullptr;
        delete store;
    }
    if (Translations* t = gTranslations)
    {
        gTranslations = nullptr;
        delete t;
    }
}

void ExportSettingsFile(const juce::String& path)
{
    if (path.isEmpty() || gMySettings == nullptr)
        return;
    const juce::File file = FileFromArgument(path);
    if (!gMySettings->ExportToFile(file))
        Log("Cannot write the settings to " + file.getFullPathName());
}

void ImportSettingsFile(const juce::String& path)
{
    if (path.isEmpty() || gMySettings == nullptr)
        return;
    const juce::File file = FileFromArgument(path);
    if (!gMySettings->ImportFromFile(file))
        Log("Cannot read the settings from " + file.getFullPathName());
}
