// Settings that cannot be saved: a profile that cannot be written is found
// at start-up and the run goes on with what was read; a later save that
// fails keeps the old file; either is logged and handed to the operator's
// handler once per run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "settings/RecentFiles.h"
#include "settings/MySettings.h"
#include "settings/Profile.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"
#include "core/Report.h"

namespace
{
class ProfileSave : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app = juce::File(root.path.string()).getChildFile("app");
        ASSERT_TRUE(app.createDirectory().wasOk());
        SetApplicationFolder(app, "brevantic");
        gSettings = SettingsStruct{};
        gRecentFiles.clear();
        Report::ClearLog();
        told.clear();
    }

    void TearDown() override
    {
        SetSettingsProblemHandler({});
        ShutdownProfile();
        SetApplicationFolder({});
        gSettings = SettingsStruct{};
        gRecentFiles.clear();
    }

    void Listen()
    {
        SetSettingsProblemHandler([this](const juce::String& text) { told.push_back(text.toStdString()); });
    }

    juce::File Profile() const { return app.getChildFile("Profiles/Default"); }
    juce::File SettingsFile() const { return Profile().getChildFile("Settings.settings"); }

    static std::string ReadAll(const juce::File& f)
    {
        juce::MemoryBlock block;
        f.loadFileAsData(block);
        return block.toString().toStdString();
    }

    TestSupport::TempDir root{"brev-profile-save"};
    juce::File app;
    std::vector<std::string> told;
};

const char kKept[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Settings>\n  <displayGrid>0</displayGrid>\n"
                     "  <displayRefresh>123</displayRefresh>\n</Settings>\n";
} // namespace

// A profile whose folder cannot be made, or whose settings file cannot be
// replaced: the values read stay in use, nothing is written (also not at the
// end), and the problem waits for the handler installed after start-up.
TEST_F(ProfileSave, ProfileThatCannotBeWrittenRunsOnWhatWasRead)
{
    const struct
    {
        const char* name;
        bool profilesIsAFile;
        int grid;   // displayGrid after start-up; -1: the default
        const char* problem;
    } cases[] = {
        {"folder cannot be made", true, -1,
         "The settings will not be saved: the profile folder $/Profiles/Default cannot be made."},
        {"file cannot be replaced", false, 0,
         "The settings will not be saved: the settings file $/Profiles/Default/Settings.settings cannot be "
         "written (Is a directory)."},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(app.deleteRecursively() && app.createDirectory().wasOk());
        told.clear();
        if (k.profilesIsAFile)
            ASSERT_TRUE(app.getChildFile("Profiles").replaceWithText("not a folder"));
        else
        {
            ASSERT_TRUE(Profile().createDirectory().wasOk());
            ASSERT_TRUE(SettingsFile().replaceWithData(kKept, sizeof(kKept) - 1));
            ASSERT_TRUE(Profile().getChildFile("Settings.settings.tmp").createDirectory().wasOk());
        }
        InitProfile(juce::StringArray());
        const std::string problem
            = juce::String(k.problem).replace("$", app.getFullPathName()).toStdString();
        EXPECT_EQ(GetSettingsProblem().toStdString(), problem);
        EXPECT_EQ(gSettings.saveDisabled, 1);
        if (k.grid >= 0)
        {
            EXPECT_EQ(gSettings.displayGrid, k.grid);
        }

        Listen();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0], problem);
        gSettings.displayGrid = 7;
        SaveSettings();
        ShutdownProfile();
        EXPECT_EQ(told.size(), 1u);
        if (k.profilesIsAFile)
            EXPECT_EQ(ReadAll(app.getChildFile("Profiles")), "not a folder");
        else
            EXPECT_EQ(ReadAll(SettingsFile()), kKept);
        SetSettingsProblemHandler({});
    }
}

// A save that fails after a good start keeps the old file, is logged each
// time and told once; the next save that works writes the file again.
TEST_F(ProfileSave, FailedSaveIsLoggedAndToldOnce)
{
    Listen();
    InitProfile(juce::StringArray());
    EXPECT_TRUE(GetSettingsProblem().isEmpty());
    EXPECT_TRUE(told.empty());
    ASSERT_TRUE(SettingsFile().existsAsFile());
    const std::string before = ReadAll(SettingsFile());

    const juce::File blocker = Profile().getChildFile("Settings.settings.tmp");
    ASSERT_TRUE(blocker.createDirectory().wasOk());
    const std::string problem
        = "The settings could not be saved to " + SettingsFile().getFullPathName().toStdString() + ": Is a directory.";
    for (int grid : {5, 6})
    {
        gSettings.displayGrid = grid;
        SaveSettings();
        EXPECT_EQ(ReadAll(SettingsFile()), before);
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], problem);
    EXPECT_EQ(GetSettingsProblem().toStdString(), problem);
    int logged = 0;
    for (const std::string& line : Report::LogLines())
        logged += line == "The settings could not be written to " + SettingsFile().getFullPathName().toStdString()
                              + ": Is a directory";
    EXPECT_EQ(logged, 2);

    ASSERT_TRUE(blocker.deleteRecursively());
    gSettings.displayGrid = 8;
    SaveSettings();
    EXPECT_NE(ReadAll(SettingsFile()).find("<displayGrid>8</displayGrid>"), std::string::npos);
    EXPECT_EQ(told.size(), 1u);
}

// A settings file that cannot be read is kept aside and the run uses the
// defaults: the operator is told so (once, also when the handler comes
// later), and the kept copy holds the old text.
TEST_F(ProfileSave, UnreadableSettingsFileIsToldToTheOperator)
{
    const std::string bad = "this is no settings file";
    ASSERT_TRUE(Profile().createDirectory().wasOk());
    ASSERT_TRUE(SettingsFile().replaceWithText(bad));
    InitProfile(juce::StringArray());
    EXPECT_TRUE(GetSettingsProblem().isEmpty());
    EXPECT_EQ(gSettings.saveDisabled, 0);
    const juce::File kept = Profile().getChildFile("Settings.settings.corrupt");
    EXPECT_EQ(ReadAll(kept), bad);

    Listen();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], "The settings file " + SettingsFile().getFullPathName().toStdString()
                           + " could not be read; it was kept as " + kept.getFullPathName().toStdString()
                           + " and the default settings are used.");
    SetSettingsProblemHandler({});
    Listen();
    EXPECT_EQ(told.size(), 1u);
}
