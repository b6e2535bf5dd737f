// Whole settings files through LoadSettings and SaveSettings: a file in the
// program's own form comes back unchanged (unknown keys included), and a
// damaged file comes back limited and in the proper text forms.

#include "settings/Profile.h"
#include "settings/SettingsTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
juce::File Fixture(const char* name)
{
    return juce::File(std::filesystem::absolute(TestSupport::FixturePath("settings", name)).string());
}

juce::String WithCrLf(const juce::String& text)
{
    return text.replace("\r\n", "\n").replace("\n", "\r\n");
}

class SettingsRoundTripTest : public SettingsStoreTest
{
protected:
    // Puts the fixture in place of the settings file and opens it the way the
    // profile start-up does.
    void OpenFixture(const char* name)
    {
        CloseStore();
        ASSERT_TRUE(Fixture(name).copyFileTo(SettingsFile())) << Fixture(name).getFullPathName();
        OpenStore();
        ASSERT_TRUE(store->loadedOk);
        LoadSettings();
        gSettings.saveDisabled = 0;
    }
    juce::String SavedText() const
    {
        juce::MemoryBlock mb;
        SettingsFile().loadFileAsData(mb);
        return mb.toString();
    }
};
} // namespace

TEST_F(SettingsRoundTripTest, FileInTheProgramsFormComesBackUnchanged)
{
    const int64_t oldStart = gAppStartTime;
    gAppStartTime = 0; // the running time stays as it is
    OpenFixture("roundtrip.settings");
    EXPECT_EQ(gSettings.cnt, 8);
    EXPECT_EQ(gSettings.tim, 120);
    EXPECT_EQ(juce::String(gSettings.password), juce::String(juce::CharPointer_UTF8("s3cr&t<\xc3\xa9>")));
    EXPECT_EQ(juce::String(gSettings.notes), "line one\r\nline two");
    EXPECT_EQ(gSettings.displayColorCustom, 0x80123456u);
    EXPECT_EQ(gSettings.motorStepsPerUnit[0], 1234.5678);
    EXPECT_EQ(gSettings.motorLimitNeg[0], -150.0);

    SaveSettings();
    gAppStartTime = oldStart;

    // Byte for byte the fixture, except the start count, the two time stamps.
    juce::StringArray expected, saved;
    expected.addLines(WithCrLf(Fixture("roundtrip.settings").loadFileAsString()));
    saved.addLines(SavedText());
    ASSERT_EQ(saved.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
    {
        if (expected[i].contains("<cnt>"))
            EXPECT_EQ(saved[i], "  <cnt>8</cnt>");
        else if (expected[i].contains("<applicatonStart>") || expected[i].contains("<applicatonEnd>"))
            EXPECT_TRUE(saved[i].startsWith(expected[i].upToFirstOccurrenceOf(">", true, false))) << saved[i];
        else
            EXPECT_EQ(saved[i], expected[i]) << "line " << i + 1;
    }
    EXPECT_TRUE(SavedText().endsWith("</Settings>\r\n"));
}

TEST_F(SettingsRoundTripTest, DamagedFileIsLimitedAndSavedInProperForm)
{
    OpenFixture("malformed.settings");
    SaveSettings();
    auto back = ReadStore(SettingsFile());
    ASSERT_TRUE(back->loadedOk);

    const std::pair<const char*, const char*> expected[] = {
        {"displayRefresh", "50"},       // not a number: 0, then limited
        {"display3DRefresh", "2500"},
        {"displayLogW", "-1"},
        {"units", "1"},
        {"connectionPort", "1024"},
        {"speedFeedOverride", "1"},     // not a number: the default
        {"speedTraverse", "1000000"},   // too large: the upper limit
        {"motorStepsPerUnit2", "1.0000000000000000818e-05"},
        {"displayCameraRotationX", "6.283185307179586232"},
        {"displayColorCustom", "0xff00ff00"},
        {"color3DGrid", "0xabc"},
        {"password", "01234567890123456789012345678901"},
        {"motionKinematics", "Trivial"},
        {"importGerber_MarkPadsToolNumber", "10000"},
        {"thcAxis", "8"},
        {"description", ""},
        {"someOtherProgramsKey", "kept as text"},
        {"displayBar1", "260"},         // absent: the default
    };
    for (const auto& e : expected)
        EXPECT_EQ(back->getValue(e.first, "<absent>"), juce::String(e.second)) << e.first;
    // "0,002" is read up to the comma: 0, which the limit raises to 0.001.
    EXPECT_EQ(back->getValue("cycleTime"), "0.0010000000000000000208");
    EXPECT_EQ(gSettings.motionKinematics, 1);
}

// A file laid out by hand, each value on a line of its own: integers read as
// the numbers they are, as doubles do, instead of 0 and then their lower limit.
TEST_F(SettingsRoundTripTest, ValuesOnLinesOfTheirOwnReadAsNumbers)
{
    CloseStore();
    ASSERT_TRUE(SettingsFile().replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                               "<Settings>\n"
                                               "  <displayRefresh>\n    500\n  </displayRefresh>\n"
                                               "  <connectionPort>\r\n\t5000\r\n</connectionPort>\n"
                                               "  <speedTraverse>\n    123.5\n  </speedTraverse>\n"
                                               "</Settings>\n"));
    OpenStore();
    ASSERT_TRUE(store->loadedOk);
    LoadSettings();
    EXPECT_EQ(gSettings.displayRefresh, 500);
    EXPECT_EQ(gSettings.connectionPort, 5000);
    EXPECT_EQ(gSettings.speedTraverse, 123.5);
}
