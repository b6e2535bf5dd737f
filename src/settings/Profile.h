#pragma once
// The profile: the folder "Profiles/<name>" beside the application ("Default"
// when the command line names none) that holds the settings file and every
// other configuration file, its start-up and its shutdown.
//
// InitProfile is the first thing the application does: it takes the profile
// from the command line, makes a new profile folder (moving the files of the
// older flat layout into it), opens the settings store gMySettings, loads the
// settings record and the language. ShutdownProfile saves the record and frees
// gMySettings and gTranslations.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

// Wall-clock time at which InitProfile ran, in milliseconds since 1970; zero before.
extern int64_t gAppStartTime;
// Rate of the high-resolution tick counter used for the log's elapsed times.
extern int64_t gTicksPerSecond;

// File names inside the profile folder.
namespace ProfileFiles
{
constexpr const char* Settings = "Settings.settings";
constexpr const char* Keys = "Keys.txt";
constexpr const char* ToolTable = "ToolTable.txt";
constexpr const char* Parameters = "Parameters.txt";
constexpr const char* Scripts = "Scripts.txt";
constexpr const char* ScriptsFolder = "Scripts";
constexpr const char* BtnBottom = "BtnBottom.txt";
constexpr const char* BtnLeft = "BtnLeft.txt";
constexpr const char* BtnRight = "BtnRight.txt";
constexpr const char* BtnTop = "BtnTop.txt";
constexpr const char* Obj3D = "3dObj.txt";
constexpr int StateCount = 5;
// "State1.txt" to "State5.txt".
juce::String State(int number);
} // namespace ProfileFiles

// The application folder, beside the executable, where "Profiles", "Lang" and
// "Samples" lie. Tests (and a launcher that keeps the program elsewhere) set it;
// an empty folder returns to the executable's own folder. The executable name
// (without extension) is the base name of the older flat layout's files; empty
// means the real executable's name.
void SetApplicationFolder(const juce::File& folder, const juce::String& executableName = {});
juce::File GetApplicationFolder();
juce::String GetApplicationName();

// Where a profile lives, as resolved from its command-line argument.
struct ProfileLocation
{
    juce::String profileName;     // e.g. "Default"
    juce::String profilesFolder;  // the folder holding the profile folders, ending with "/"
    juce::String oldLayoutName;   // base name of the older flat layout's files
    juce::String oldLayoutFolder; // their folder, ending with "/"

    juce::File GetProfileFolder() const { return juce::File(profilesFolder + profileName); }
};

// The profile argument of a command line (the arguments after the program's
// own name): an argument ending in ".settings" names the profile (an existing
// file by the folder that holds it), and an argument that is exactly "/P",
// "-P" or "profile" (letter case ignored) takes the next argument as the
// profile. The last one wins; empty when none is given.
juce::String FindProfileArgument(const juce::StringArray& arguments);

// Resolves a profile argument: empty gives "Default"; a plain name gives that
// profile beside the application; a path names the profile folder itself.
ProfileLocation ResolveProfileLocation(const juce::String& profileArgument);

// Creates the profile folder when it does not exist yet and moves the older
// flat layout's files into it (deleting its ".bak" files). An existing folder
// is left alone. False when the folder could not be made.
bool MakeProfileFolder(const ProfileLocation& location);

// The current profile's folder (the record's profilePath + profileName), and a
// file inside it.
juce::File GetProfileFolder();
juce::File GetProfileFile(const juce::String& name);

// Start-up of the profile with the application's command line, or with the
// given arguments (the ones after the program's own name).
void InitProfile();
void InitProfile(const juce::StringArray& arguments);

// Saves the settings record and frees gMySettings and gTranslations.
void ShutdownProfile();

// Settings that are not saved. InitProfile finds a profile that cannot be
// written (its folder cannot be made, or its settings file cannot be written
// or was unreadable and could not be kept aside): the run goes on with what
// was read and writes no settings. Later a save of the settings file may
// fail. The first of these in a run goes to the handler as one text for the
// operator; every one is logged. A settings file that could not be read and
// was kept aside (the run uses the defaults) is told to the handler as well.
// A text met before a handler is installed waits for it. The handler runs on the thread that met the problem (with
// the settings store's lock held): it must only post.
using SettingsProblemHandler = std::function<void(const juce::String& text)>;
void SetSettingsProblemHandler(SettingsProblemHandler handler);
// The text of the first problem of this run; empty while there was none.
juce::String GetSettingsProblem();

// Copies the settings store to and from a file the operator chose; an empty
// path does nothing. The caller saves before an export and loads after an import.
void ExportSettingsFile(const juce::String& path);
void ImportSettingsFile(const juce::String& path);
