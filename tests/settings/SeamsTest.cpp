// The neighbouring services the settings code relies on: the UI colour table
// with the derivation of the custom set, and the command table's item lookup
// and script files; the motion record's reading of the optional-pause setting;
// the live fields a save takes first and those a settings copy takes back.

#include "app/Command.h"
#include "core/MotionCmd.h"
#include "settings/SettingsTestSupport.h"
#include "ui/toolkit/UIColours.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cwchar>
#include <limits>
#include <memory>
#include <string>

TEST(UIColours, StartValuesAndDerivedCustomSet)
{
    // Set 3 starts as the grey set; LoadSettings derives it from displayColorCustom.
    EXPECT_EQ(gUIColours[0][1].getARGB(), 0xFF535353u);
    EXPECT_EQ(gUIColours[1][2].getARGB(), 0x00000000u); // light set: no window border
    EXPECT_EQ(gUIColours[12][0].getARGB(), 0xFFC8C8C8u);

    DeriveColourSet(3, 0xFF136C74u);
    const std::pair<int, uint32_t> expected[] = {
        {0, 0xFF136C74}, {2, 0xFF136C74}, {3, 0xFF136C74}, {4, 0xFF136C74}, {8, 0xFF136C74},
        {1, 0xFF0A383D}, {5, 0xFF2C7B82}, {9, 0xFF2C7B82},  {6, 0xFF0C484D}, {10, 0xFF0C484D},
        {7, 0xFF317F86}, {11, 0xFF317F86}, {12, 0xFFC8C8C8}, {13, 0xFFFFA500}, {14, 0xFF39FF14},
        {15, 0xFFE84F4F}, {16, 0xFF3090BB}};
    for (const auto& e : expected)
        EXPECT_EQ(gUIColours[e.first][3].getARGB(), e.second) << "role " << e.first;

    // Brightness exactly 128 counts as dark; above takes the light set's text and accents.
    DeriveColourSet(3, 0xFF808080u);
    EXPECT_EQ(gUIColours[12][3].getARGB(), 0xFFC8C8C8u);
    DeriveColourSet(3, 0xFF818181u);
    EXPECT_EQ(gUIColours[12][3].getARGB(), 0xFF343434u);
    EXPECT_EQ(gUIColours[14][3].getARGB(), 0xFF006400u);
    EXPECT_EQ(gUIColours[13][3].getARGB(), 0xFFFFA500u); // never derived
    EXPECT_EQ(GetContrastColour(juce::Colour(0xFF808080u)).getARGB(), 0xFFFFFFFFu);
}

class LoadSettingsColours : public SettingsStoreTest
{
};

TEST_F(LoadSettingsColours, LoadDerivesTheCustomSetFromTheSetting)
{
    juce::StringPairArray keys;
    keys.set("displayColorCustom", "0xff136c74");
    SetKeys(keys);
    DeriveColourSet(3, 0xFF000000u);
    LoadSettings();
    EXPECT_EQ(gUIColours[1][3].getARGB(), 0xFF0A383Du);
}

TEST_F(LoadSettingsColours, OptionalPausesFollowTheLoadedSetting)
{
    MotionCmd::Data pause;
    pause.type = MotionCmd::Pause;
    pause.pause.optional = 1;
    for (const char* value : {"0", "1"})
    {
        juce::StringPairArray keys;
        keys.set("pauseOptionalEnabled", value);
        SetKeys(keys);
        LoadSettings();
        EXPECT_EQ(pause.IsSpeedZero(), value[0] == '1') << "pauseOptionalEnabled " << value;
    }
    pause.pause.optional = 0; // a plain pause always stops
    EXPECT_TRUE(pause.IsSpeedZero());
}

// A part of the machine that keeps fields more current than the record (the
// simulator's position): a save takes them first, into the record and the
// store; without a source the record is saved as it is.
class LiveSettingsSeam : public SettingsStoreTest
{
protected:
    void TearDown() override
    {
        SetLiveSettingsSource(nullptr);
        SettingsStoreTest::TearDown();
    }
    static void Source(SettingsStruct& record)
    {
        record.simPosition[1] = 2500.0;
        record.simBacklash[1] = 40.0;
    }
};

TEST_F(LiveSettingsSeam, ASaveTakesTheLiveFieldsFirst)
{
    const struct
    {
        LiveSettingsSource source;
        double position, slack;
    } cases[] = {{nullptr, -7.0, 3.0}, {&LiveSettingsSeam::Source, 2500.0, 40.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.source != nullptr ? "with a source" : "without one");
        SetLiveSettingsSource(c.source);
        gSettings.simPosition[1] = -7.0;
        gSettings.simBacklash[1] = 3.0;
        SaveSettings();
        EXPECT_EQ(gSettings.simPosition[1], c.position);
        EXPECT_EQ(gSettings.simBacklash[1], c.slack);
        EXPECT_EQ(store->ReadDouble("simPosition1", 0.0), c.position);
        EXPECT_EQ(store->ReadDouble("simBacklash1", 0.0), c.slack);
    }
}

// A copy of the record taken for the settings window goes back over the
// record at OK: each live field it left as taken takes the record's value
// now (the simulator moved, the operator raised the feed override
// meanwhile); one the window edited (the backlash page resets the play)
// keeps the edit. Numbers of an array count one by one.
TEST(LiveSettingsFieldsTest, ACopyTakesTheLiveFieldsItLeftAsTaken)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        const char* name;
        double taken, copy, current, expected;
    } cases[] = {
        {"left: where the machine stands now", 100.0, 100.0, 5000.0, 5000.0},
        {"edited: the edit", 100.0, 0.0, 5000.0, 0.0},
        {"unset when taken and left: where it stands now", nan, nan, 5000.0, 5000.0},
        {"left, unset now: unset", 100.0, 100.0, nan, nan},
        {"edited from unset: the edit", nan, 7.0, 5000.0, 7.0},
    };
    const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto copy = std::make_unique<SettingsStruct>();
        auto taken = std::make_unique<SettingsStruct>();
        auto current = std::make_unique<SettingsStruct>();
        for (int i = 0; i < kSettingsAxes; ++i)
        {
            // The other axes were left: they take their values now.
            copy->simPosition[i] = taken->simPosition[i] = 10.0 + i;
            copy->simBacklash[i] = taken->simBacklash[i] = 20.0 + i;
            current->simPosition[i] = 30.0 + i;
            current->simBacklash[i] = 40.0 + i;
        }
        copy->simPosition[4] = copy->simBacklash[7] = copy->speedFeedOverride = c.copy;
        taken->simPosition[4] = taken->simBacklash[7] = taken->speedFeedOverride = c.taken;
        current->simPosition[4] = current->simBacklash[7] = current->speedFeedOverride = c.current;
        TakeLiveSettingsFields(*copy, GetLiveSettingsFields(*taken), GetLiveSettingsFields(*current));
        for (int i = 0; i < kSettingsAxes; ++i)
        {
            EXPECT_TRUE(same(copy->simPosition[i], i == 4 ? c.expected : 30.0 + i)) << i << " " << copy->simPosition[i];
            EXPECT_TRUE(same(copy->simBacklash[i], i == 7 ? c.expected : 40.0 + i)) << i << " " << copy->simBacklash[i];
        }
        EXPECT_TRUE(same(copy->speedFeedOverride, c.expected)) << copy->speedFeedOverride;
    }
}

// Whole numbers and texts count the same way, a text as a whole; a field no
// running part writes (the refresh interval, the units) keeps what the copy
// holds, whatever the record holds now.
TEST(LiveSettingsFieldsTest, NumbersAndTextsOfEveryKindAndFieldsThatAreNotLive)
{
    for (const bool edited : {false, true})
    {
        SCOPED_TRACE(edited ? "edited" : "left");
        auto taken = std::make_unique<SettingsStruct>();
        std::wcscpy(taken->lang, L"Deutsch.lng");
        taken->singleStepEnabled = 0;
        taken->displayTabStateScroll[2] = 40;
        taken->displayRefresh = 100;
        taken->units = 0;
        auto copy = std::make_unique<SettingsStruct>(*taken);
        auto current = std::make_unique<SettingsStruct>(*taken);
        std::wcscpy(current->lang, L"Deutsch2.lng");
        current->singleStepEnabled = 1;
        current->displayTabStateScroll[2] = 75;
        current->displayRefresh = 250;
        current->units = 1;
        if (edited)
        {
            copy->lang[0] = L'd';
            copy->singleStepEnabled = 2;
            copy->displayTabStateScroll[2] = 10;
        }
        TakeLiveSettingsFields(*copy, GetLiveSettingsFields(*taken), GetLiveSettingsFields(*current));
        EXPECT_EQ(std::wstring(copy->lang), edited ? L"deutsch.lng" : L"Deutsch2.lng");
        EXPECT_EQ(copy->singleStepEnabled, edited ? 2 : 1);
        EXPECT_EQ(copy->displayTabStateScroll[2], edited ? 10 : 75);
        EXPECT_EQ(copy->displayRefresh, 100);
        EXPECT_EQ(copy->units, 0);
    }
}

TEST(CommandSeam, ItemsAndScriptFiles)
{
    const std::pair<const char*, const char*> names[] = {
        {"Machine/Move/To Zero", "_Move.To_Zero"},
        {"Machine/Move/To ...", "_Move.To_..."},
        {"@Machine/Tools/Change", "_Tools.Change"},
        {"Machine/Coordinate System/Select/1", "_Coordinate_System.Select.1"},
        {"Machine/Absolute Position/Reset THC", "_Absolute_Position.Reset_THC"},
        {"Machine/Start", "_Start"},
        {"/File/Open", "File.Open"},
        {"@Machine/Tools/Select", "_Tools.Select"},
        {"Machine/Measure/Measure Circle Center", "_Measure.Measure_Circle_Center"},
        {"Machine/Machine/Stop", "__Stop"},
        {"Machine/X Machine/Machine.", "_X___"},
        {"//Machine/Go", "_Go"},
        {"a\\:*?\"<>|[]()^#%&!@+={}'~b", "ab"},
        {"a-b,c;d.e_f$`", "a-b,c;d.e_f$`"},
    };
    for (const auto& n : names)
        EXPECT_EQ(GetCommandScriptName(n.first), n.second) << n.first;

    Command cmd;
    EXPECT_EQ(cmd.GetItem(-1), nullptr);
    EXPECT_EQ(cmd.GetItem(Command::kCount), nullptr);
    ASSERT_NE(cmd.GetItem(Command::kStartId), nullptr);
    EXPECT_EQ(cmd.GetItem(Command::kStartId)->path, "Machine/Start");
    cmd.SetItem(Command::kStartId, "Machine/Start", "Start");
    ASSERT_NE(cmd.GetItem(Command::kStartId), nullptr);
    EXPECT_EQ(cmd.GetItem(Command::kStartId)->name, "Start");

    // The script lives in the profile folder's "Scripts" folder.
    TempFolder temp;
    const juce::String profiles = temp.Get().getFullPathName() + "/";
    gSettings = SettingsStruct{};
    CopyToWide(gSettings.profilePath, 4096, 4095, profiles);
    CopyToWide(gSettings.profileName, 4097, 4096, "Mill");
    const CommandItem& start = *cmd.GetItem(Command::kStartId);
    EXPECT_EQ(GetCommandScript(start), "");
    EXPECT_EQ(GetCommandScript(nullptr), "");
    temp.File("Mill/Scripts").createDirectory();
    temp.File("Mill/Scripts/_Start.gcode").replaceWithText("G0 X0\r\nG0 Y0\r\n");
    EXPECT_EQ(GetCommandScript(start), "G0 X0\r\nG0 Y0\r\n");
    gSettings = SettingsStruct{};
}

// A script file is often edited by hand: its bytes are checked before they
// become text. Bytes that are not well-formed UTF-8 (Latin-1, a character cut
// after its first byte at the end of the file, an overlong form, a
// surrogate) read as code page 1252; a zero byte does not end the script
// early.
TEST(CommandSeam, ScriptFileBytesAreChecked)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* text; // UTF-8
    };
    const Case cases[] = {
        {"Latin-1", "G0 X0 (Caf\xe9 \x80 5\xb0)\n", "G0 X0 (Caf\xc3\xa9 \xe2\x82\xac 5\xc2\xb0)\n"},
        {"cut after the first byte of a character", "G0 X1 (\xe2", "G0 X1 (\xc3\xa2"},
        {"only the first byte of a character", "\xe2", "\xc3\xa2"},
        {"overlong form", "G0 X1 (\xc0\xaf)", "G0 X1 (\xc3\x80\xc2\xaf)"},
        {"surrogate", "(\xed\xa0\x80)", "(\xc3\xad\xc2\xa0\xe2\x82\xac)"},
        {"zero byte", std::string("G0 X1\0G0 X2", 11), "G0 X1\xef\xbf\xbdG0 X2"},
        {"UTF-8", "G0 X2 (\xe2\x82\xac)", "G0 X2 (\xe2\x82\xac)"},
        {"UTF-8 with its byte-order mark", "\xef\xbb\xbfG0 X3", "G0 X3"},
        {"UTF-16 with its byte-order mark", std::string("\xff\xfeG\0" "0\0 \0\xac\x20", 10), "G0 \xe2\x82\xac"},
    };

    Command cmd;
    cmd.SetItem(Command::kStartId, "Machine/Start", "Start");
    const CommandItem& start = *cmd.GetItem(Command::kStartId);
    TempFolder temp;
    gSettings = SettingsStruct{};
    CopyToWide(gSettings.profilePath, 4096, 4095, temp.Get().getFullPathName() + "/");
    CopyToWide(gSettings.profileName, 4097, 4096, "Mill");
    temp.File("Mill/Scripts").createDirectory();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Exactly these bytes, written raw.
        ASSERT_TRUE(temp.File("Mill/Scripts/_Start.gcode").replaceWithData(c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(GetCommandScript(start), juce::String::fromUTF8(c.text));
    }
    gSettings = SettingsStruct{};
}
