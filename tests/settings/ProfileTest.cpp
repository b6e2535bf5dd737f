// The profile: command line, profile folder, the older flat layout moved into
// it, start-up and shutdown with the settings file and the language.

#include "settings/RecentFiles.h"
#include "core/SafeFile.h"
#include "settings/MySettings.h"
#include "settings/Profile.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"
#include "settings/Translations.h"
#include "core/Report.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

namespace
{
// Gives the test a folder that exists: createDirectory does no harm if CreateFreshFolder has
// already made it.
juce::File TempFolder(const char* name)
{
    juce::File f = CreateFreshFolder(name);
    f.createDirectory();
    return f;
}

// JUCE returns folder paths without a closing slash, while the profile paths compared here carry
// one.
juce::String Slash(const juce::File& folder)
{
    return folder.getFullPathName() + "/";
}

// "$T" in a test case stands for the test's temporary folder.
juce::String Expand(const char* text, const juce::File& tmp)
{
    return juce::String::fromUTF8(text).replace("$T", tmp.getFullPathName());
}

// Gives each test its own application folder and fresh global state. The profile functions work on
// globals such as gSettings, gRecentFiles and gMySettings, so anything left over from one test
// would change the result of the next.
class ProfileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tmp = TempFolder("brev_profile_test");
        app = tmp.getChildFile("app");
        app.createDirectory();
        // The second argument is the base name of the old flat files when no profile is named, as
        // in "brevantic.keys".
        SetApplicationFolder(app, "brevantic");
        gSettings = SettingsStruct{};
        gRecentFiles.clear();
        Report::ClearLog(); // the checks of logged lines see only this test's
    }

    void TearDown() override
    {
        // Comes first because shutdown writes the settings record to the profile folder, so the
        // globals and the files must still be there. It also runs after tests that have already
        // shut down or never started a profile, and so has to put up with having nothing to do.
        ShutdownProfile();
        SetApplicationFolder({});
        gSettings = SettingsStruct{};
        gRecentFiles.clear();
        tmp.deleteRecursively();
    }

    juce::File tmp; // everything the test writes
    juce::File app; // the application folder inside it
};
} // namespace

TEST_F(ProfileTest, CommandLineForms)
{
    // create() also makes the missing parent folder, which replaceWithText does not. The file has
    // to exist, since the cases below treat an existing settings file differently from a missing
    // one.
    tmp.getChildFile("Lathe/Settings.settings").create();
    tmp.getChildFile("Lathe/Settings.settings").replaceWithText("<Settings/>");

    // Arguments are taken from left to right and the last one that names a profile wins, whether
    // by switch or by settings file: "-P Mill Other.settings" gives "Other". A switch uses up the
    // word after it, so "-P Mill.settings" keeps the ending instead of being read as a settings
    // file.
    const struct
    {
        std::vector<const char*> args;
        const char* expected;
    } cases[] = {
        { {}, "" },
        { { "-P", "Mill" }, "Mill" },
        { { "/P", "Mill" }, "Mill" },
        { { "/p", "Mill" }, "Mill" },
        { { "PROFILE", "Mill" }, "Mill" },
        { { "Profile", "$T/Profiles/Mill" }, "$T/Profiles/Mill" },
        { { "-P" }, "" },                                  // nothing follows: no change
        { { "-P", "Mill", "-P" }, "Mill" },
        { { "-P", "Mill", "-P", "Lathe" }, "Lathe" },      // the last one wins
        // Only the whole word is a switch: these are files or commands.
        { { "/projects/part.nc" }, "" },
        { { "/projects/part.nc", "Mill" }, "" },
        { { "profiles", "Mill" }, "" },
        { { "-Print", "Mill" }, "" },
        { { "/profile", "Mill" }, "" },
        { { "part.nc", "-p", "Mill", "hide" }, "Mill" },
        // A settings file names the profile.
        { { "Mill.settings" }, "Mill" },                   // no such file: the name without ".settings"
        { { "Mill.SETTINGS" }, "Mill" },
        { { "$T/nowhere/Mill.settings" }, "$T/nowhere/Mill" },
        { { "$T/Lathe/Settings.settings" }, "Lathe" },    // existing file: the folder that holds it
        { { "$T/Lathe/Settings.settings", "-P", "Mill" }, "Mill" },
        { { "-P", "Mill", "Other.settings" }, "Other" },
        { { "-P", "Mill.settings" }, "Mill.settings" },    // the switch takes its argument as it is
    };
    for (const auto& c : cases)
    {
        juce::StringArray args;
        // Collects the arguments unexpanded, so that a failure message shows the case as it stands
        // in the table.
        juce::String shown;
        for (const char* a : c.args)
        {
            args.add(Expand(a, tmp));
            shown << a << " ";
        }
        EXPECT_EQ(FindProfileArgument(args), Expand(c.expected, tmp)) << shown;
    }
}

// Resolving works on the text of the path; the folders under "elsewhere" are never made. A bare
// name lies under the application's Profiles folder, with its old files directly in the
// application folder. For a path, both the profile and its old files are looked for in the folder
// that holds it.
TEST_F(ProfileTest, ProfileLocations)
{
    const juce::String cwd = Slash(juce::File::getCurrentWorkingDirectory());
    const struct
    {
        const char* argument;
        const char* name;
        const char* profiles;
        const char* oldName;
        const char* oldFolder;
    } cases[] = {
        { "", "Default", "$T/app/Profiles/", "brevantic", "$T/app/" },
        { "Mill", "Mill", "$T/app/Profiles/", "Mill", "$T/app/" },
        { "$T/elsewhere/Profiles/Mill", "Mill", "$T/elsewhere/Profiles/", "Mill", "$T/elsewhere/Profiles/" },
        { "$T/elsewhere/Mill/", "Mill", "$T/elsewhere/", "Mill", "$T/elsewhere/" },
        { "..", "Default", "$T/app/Profiles/", "brevantic", "$T/app/" },
        { "$T/..", "Default", "$T/app/Profiles/", "brevantic", "$T/app/" },
        { "/", "Default", "$T/app/Profiles/", "brevantic", "$T/app/" },
    };
    for (const auto& c : cases)
    {
        const ProfileLocation loc = ResolveProfileLocation(Expand(c.argument, tmp));
        EXPECT_EQ(loc.profileName, Expand(c.name, tmp)) << c.argument;
        EXPECT_EQ(loc.profilesFolder, Expand(c.profiles, tmp)) << c.argument;
        EXPECT_EQ(loc.oldLayoutName, Expand(c.oldName, tmp)) << c.argument;
        EXPECT_EQ(loc.oldLayoutFolder, Expand(c.oldFolder, tmp)) << c.argument;
        // The folder of a profile is the profiles folder plus the profile name; the slash is added
        // because JUCE leaves it off.
        EXPECT_EQ(loc.GetProfileFolder().getFullPathName() + "/", loc.profilesFolder + loc.profileName + "/");
    }

    // A relative path is taken from the working folder.
    const ProfileLocation rel = ResolveProfileLocation("some/where/Mill");
    EXPECT_EQ(rel.profileName, "Mill");
    EXPECT_EQ(rel.profilesFolder, cwd + "some/where/");
}

TEST_F(ProfileTest, NewProfileFolderTakesTheOldLayoutFiles)
{
    // One file of the old flat layout and the name it takes in the new profile folder. Each file
    // is filled with its own old name, so a mix-up between two files would show in the content.
    struct Row
    {
        const char* oldName;
        const char* newName; // null: deleted
    };
    const Row rows[] = {
        { "Mill.settings", "Settings.settings" }, { "Mill.keys", "Keys.txt" }, { "Mill.keys.bak", nullptr },
        { "Mill.state1", "State1.txt" },          { "Mill.state3", "State3.txt" },
        { "Mill.state5", "State5.txt" },          { "Mill.tbl", "ToolTable.txt" },
        { "Mill.tbl.bak", nullptr },              { "Mill.var", "Parameters.txt" },
        { "Mill.var.bak", nullptr },              { "Mill.script", "Scripts.txt" },
        { "Mill.btnbottom", "BtnBottom.txt" },    { "Mill.btnleft", "BtnLeft.txt" },
        { "Mill.btnright", "BtnRight.txt" },      { "Mill.btntop", "BtnTop.txt" },
        { "Mill.3dobj", "3dObj.txt" },
    };
    for (const Row& r : rows)
        app.getChildFile(r.oldName).replaceWithText(juce::String("content of ") + r.oldName);
    // The scripts of the old layout are a folder, which has to move together with its content.
    app.getChildFile("Mill.Scripts/M3.gcode").create();
    app.getChildFile("Mill.Scripts/M3.gcode").replaceWithText("M3 script");
    // Belongs to another profile and must stay where it is, since only names starting with "Mill."
    // are to be moved.
    app.getChildFile("Other.keys").replaceWithText("another profile's keys");

    const ProfileLocation loc = ResolveProfileLocation("Mill");
    ASSERT_TRUE(MakeProfileFolder(loc));

    const juce::File folder = app.getChildFile("Profiles/Mill");
    ASSERT_TRUE(folder.isDirectory());
    for (const Row& r : rows)
    {
        EXPECT_FALSE(app.getChildFile(r.oldName).exists()) << r.oldName;
        if (r.newName != nullptr)
        {
            EXPECT_EQ(folder.getChildFile(r.newName).loadFileAsString(), juce::String("content of ") + r.oldName);
        }
    }
    EXPECT_EQ(folder.getChildFile("Scripts/M3.gcode").loadFileAsString(), "M3 script");
    EXPECT_FALSE(app.getChildFile("Mill.Scripts").exists());
    // There was no Mill.state2, and a missing old file must not leave an empty new one.
    EXPECT_FALSE(folder.getChildFile("State2.txt").exists());
    // Of the 16 rows, 3 are backups that are deleted, which leaves 13 files. The Scripts folder
    // makes 14; the count does not go into subfolders, so M3.gcode is not included.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 14);
    EXPECT_TRUE(app.getChildFile("Other.keys").existsAsFile());

    // An existing profile folder is left alone, even with old files beside it.
    app.getChildFile("Mill.keys").replaceWithText("newer old keys");
    // The old files are moved only when the folder is first made. A second call succeeds without
    // touching them, otherwise the newer Mill.keys would replace the keys already in use.
    ASSERT_TRUE(MakeProfileFolder(loc));
    EXPECT_TRUE(app.getChildFile("Mill.keys").existsAsFile());
    EXPECT_EQ(folder.getChildFile("Keys.txt").loadFileAsString(), "content of Mill.keys");
}

TEST_F(ProfileTest, ProfileFolderThatCannotBeMade)
{
    // A file where the profiles folder should be.
    app.getChildFile("Profiles").replaceWithText("not a folder");
    app.getChildFile("brevantic.keys").replaceWithText("keys");
    // The old files may be moved only once the new folder exists. Here it cannot be made, so the
    // call fails, logs the reason and leaves the keys in place.
    EXPECT_FALSE(MakeProfileFolder(ResolveProfileLocation("")));
    EXPECT_TRUE(app.getChildFile("brevantic.keys").existsAsFile()); // nothing lost
    EXPECT_TRUE(Report::LogContains("Cannot create the profile folder"));
}

TEST_F(ProfileTest, StartUpWithoutArgumentsMakesTheDefaultProfile)
{
    app.getChildFile("brevantic.keys").replaceWithText("old keys");
    app.getChildFile("brevantic.tbl.bak").replaceWithText("old backup");

    // No arguments select the profile "Default", whose folder does not exist yet, so start-up also
    // moves the old "brevantic" files.
    InitProfile(juce::StringArray());

    const juce::File folder = app.getChildFile("Profiles/Default");
    EXPECT_EQ(GetProfileFolder(), folder);
    EXPECT_EQ(GetProfileFile(ProfileFiles::Keys).loadFileAsString(), "old keys");
    EXPECT_FALSE(app.getChildFile("brevantic.tbl.bak").exists());
    EXPECT_EQ(WideToString(gSettings.profileName, 4097), "Default");
    EXPECT_EQ(WideToString(gSettings.profilePath, 4096), Slash(app.getChildFile("Profiles")));
    EXPECT_GT(gAppStartTime, 0);
    EXPECT_EQ(gTicksPerSecond, 1000000);

    // The first save wrote the new profile's settings file.
    ASSERT_NE(gMySettings, nullptr);
    ASSERT_NE(gTranslations, nullptr);
    EXPECT_EQ(gMySettings->GetFile(), folder.getChildFile("Settings.settings"));
    EXPECT_TRUE(folder.getChildFile("Settings.settings").existsAsFile());
    EXPECT_EQ(gSettings.saveDisabled, 0);
    // The application folder has no Lang folder in this test, so the one language does not come
    // from a file there.
    EXPECT_EQ(gTranslations->GetLanguageCount(), 1);
    EXPECT_FALSE(Report::LogContains("could not be read"));

    ShutdownProfile();
    EXPECT_EQ(gMySettings, nullptr);
    EXPECT_EQ(gTranslations, nullptr);
    // Without a translation table, the text is the last part of the key, so callers still get
    // something to show after shutdown.
    EXPECT_EQ(Translate("DlgShift/Zero"), "Zero");
    // The record went to the file.
    auto xml = juce::parseXML(folder.getChildFile("Settings.settings"));
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(xml->hasTagName("Settings"));
    EXPECT_NE(xml->getChildByName("cnt"), nullptr);
}

TEST_F(ProfileTest, StartUpLoadsTheSettingsAndTheLanguageOfTheNamedProfile)
{
    // The settings file below names this language file, so both have to exist before start-up.
    app.getChildFile("Lang/Deutsch.txt").create();
    app.getChildFile("Lang/Deutsch.txt").replaceWithText("(name,Deutsch)\r\nOK=Gut\r\n");
    const juce::File settings = tmp.getChildFile("shop/Profiles/Mill/Settings.settings");
    settings.create();
    settings.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Settings>\n  <lang>Deutsch.txt</lang>\n"
                             "  <cnt>41</cnt>\n  <somethingElse>kept</somethingElse>\n</Settings>\n");

    // "part.nc" is an ordinary argument and is passed over; "profile" is the switch, and the path
    // after it lies outside the application folder.
    InitProfile(juce::StringArray{ "part.nc", "profile", tmp.getChildFile("shop/Profiles/Mill").getFullPathName() });

    EXPECT_EQ(GetProfileFolder(), settings.getParentDirectory());
    EXPECT_EQ(WideToString(gSettings.profileName, 4097), "Mill");
    // Start-up adds one to the stored count, 41 + 1 = 42. The new number reaches the file at
    // shutdown.
    EXPECT_EQ(gSettings.cnt, 42);
    EXPECT_EQ(Translate("OK"), "Gut");
    EXPECT_EQ(gTranslations->GetCurrentName(), "Deutsch");
    EXPECT_TRUE(gRecentFiles.isEmpty()); // an existing profile gets no samples

    ShutdownProfile();
    const juce::String text = settings.loadFileAsString();
    EXPECT_TRUE(text.contains("<cnt>42</cnt>")) << text;
    // An entry the program does not know has to survive the rewriting of the file.
    EXPECT_TRUE(text.contains("<somethingElse>kept</somethingElse>"));
}

TEST_F(ProfileTest, UnreadableSettingsFileIsKeptBeforeItIsOverwritten)
{
    const juce::File settings = app.getChildFile("Profiles/Default/Settings.settings");
    settings.create();
    settings.replaceWithText("<?xml version=\"1.0\"?>\n<Settings>\n  <cnt>999</cnt>\n  <lang>Deu");
    // Read back from the file instead of kept from the literal, because replaceWithText may change
    // the line breaks and the copy is compared character by character.
    const juce::String broken = settings.loadFileAsString();

    InitProfile(juce::StringArray());

    const juce::File aside = settings.getSiblingFile("Settings.settings.corrupt");
    EXPECT_EQ(aside.loadFileAsString(), broken);
    EXPECT_TRUE(Report::LogContains("Settings.settings.corrupt"));
    // The count starts from the default and goes up by one. The 999 that can still be read in the
    // broken file is not used.
    EXPECT_EQ(gSettings.cnt, 1); // defaults
    EXPECT_EQ(gSettings.saveDisabled, 0);
    ShutdownProfile();

    // The defaults were saved over the unreadable file; the copy is untouched.
    EXPECT_NE(juce::parseXML(settings), nullptr);
    EXPECT_EQ(aside.loadFileAsString(), broken);

    // A second unreadable file does not replace the first copy.
    const juce::String broken2 = "not xml at all";
    // The previous shutdown left a valid file here, so it is broken again for the second round.
    // The plain ".corrupt" name is taken by then, and the new copy gets a name with a "-" and a
    // suffix.
    settings.replaceWithText(broken2);
    InitProfile(juce::StringArray());
    ShutdownProfile();
    EXPECT_EQ(aside.loadFileAsString(), broken);
    juce::Array<juce::File> copies = settings.getParentDirectory().findChildFiles(
        juce::File::findFiles, false, "Settings.settings.corrupt-*");
    // ASSERT, because the next line takes the first element.
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies[0].loadFileAsString(), broken2);

    // A file with another root element is not a settings file either.
    settings.replaceWithText("<Obj3D><x>1</x></Obj3D>");
    InitProfile(juce::StringArray());
    ShutdownProfile();
    // The wider pattern matches the first copy and both with a suffix, which makes three. XML that
    // parses but has the wrong root is thus kept aside like a broken file.
    EXPECT_EQ(settings.getParentDirectory()
                  .findChildFiles(juce::File::findFiles, false, "Settings.settings.corrupt*")
                  .size(),
              3);
}

TEST_F(ProfileTest, NewProfileGetsTheSamples)
{
    for (const char* name : { "Samples/Square.nc", "Samples/Bear.nc", "Samples/Sub/Macro.nc" })
    {
        app.getChildFile(name).create();
        app.getChildFile(name).replaceWithText("G0 X0\n");
    }

    InitProfile(juce::StringArray{ "-P", "Lathe" });

    // The order is part of the check: Square.nc comes before Bear.nc, which is not alphabetical.
    // Macro.nc lies in a subfolder and is not listed; its folder becomes the subprocedure folder
    // instead.
    EXPECT_EQ(gRecentFiles, (juce::StringArray{ app.getChildFile("Samples/Square.nc").getFullPathName(),
                                                app.getChildFile("Samples/Bear.nc").getFullPathName() }));
    EXPECT_EQ(WideToString(gSettings.gcodeSubprocedureFolders, 5200),
              app.getChildFile("Samples/Sub").getFullPathName());
}

TEST_F(ProfileTest, ExportAndImportOfTheSettingsStore)
{
    // Without a store and with an empty path nothing happens.
    ExportSettingsFile(tmp.getChildFile("none.settings").getFullPathName());
    EXPECT_FALSE(tmp.getChildFile("none.settings").exists());

    InitProfile(juce::StringArray());
    // Counts the entries directly in the temporary folder, so a file made there by the calls with
    // an empty path would show.
    const int filesBefore = tmp.getNumberOfChildFiles(juce::File::findFilesAndDirectories);
    ExportSettingsFile("");
    ImportSettingsFile("");
    EXPECT_EQ(tmp.getNumberOfChildFiles(juce::File::findFilesAndDirectories), filesBefore);

    gMySettings->WriteText("description", "exported");
    const juce::File out = tmp.getChildFile("out.settings");
    ExportSettingsFile(out.getFullPathName());
    EXPECT_TRUE(out.loadFileAsString().contains("<description>exported</description>"));

    const juce::File in = tmp.getChildFile("in.settings");
    in.replaceWithText("<Settings><description>imported</description></Settings>");
    // Imports into the running store, where the new value replaces "exported" at once.
    ImportSettingsFile(in.getFullPathName());
    EXPECT_EQ(gMySettings->ReadText("description", ""), "imported");

    // A missing file is reported in the log only; the call returns nothing that a caller could
    // check.
    ImportSettingsFile(tmp.getChildFile("missing.settings").getFullPathName());
    EXPECT_TRUE(Report::LogContains("Cannot read the settings from"));
}
