// Language files, the language list and Translate, including Translate on
// worker threads while the language changes.

#include "app/Command.h"
#include "core/SafeFile.h"
#include "app/MenuTexts.h"
#include "settings/Profile.h"
#include "settings/Translations.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

namespace
{
juce::File FixtureFolder()
{
    // BREV_TEST_DATA when run through ctest, else beside this source file
    // (whose name the compiler gives relative to the build folder).
    const char* root = std::getenv("BREV_TEST_DATA");
    if (root)
        return juce::File(root).getChildFile("settings/data/lang");
    const juce::File buildFolder = juce::File::getSpecialLocation(juce::File::currentExecutableFile)
                                       .getParentDirectory().getParentDirectory().getParentDirectory();
    return buildFolder.getChildFile(__FILE__).getParentDirectory().getChildFile("data/lang");
}

// An application folder of its own with a copy of the language fixtures in "Lang".
class TranslationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        appFolder = CreateFreshFolder("brev_lang_test");
        ASSERT_TRUE(appFolder.createDirectory().wasOk());
        ASSERT_TRUE(FixtureFolder().isDirectory()) << FixtureFolder().getFullPathName();
        ASSERT_TRUE(FixtureFolder().copyDirectoryTo(appFolder.getChildFile("Lang")));
        SetApplicationFolder(appFolder, "brevantic");
    }

    void TearDown() override
    {
        SetApplicationFolder({});
        appFolder.deleteRecursively();
    }

    juce::File appFolder;
};
} // namespace

TEST(TranslateTest, WithoutLanguageGivesTheTextAfterTheLastSlash)
{
    ASSERT_EQ(gTranslations, nullptr);
    const struct
    {
        const char* key;
        const char* expected;
    } cases[] = {
        { "DlgShift/Zero", "Zero" },
        { "Machine is running!", "Machine is running!" },
        { "Machine/Jog/Step 0.1", "Step 0.1" },
        { "Trailing/", "" },
        { "", "" },
    };
    Translations t;
    for (const auto& c : cases)
    {
        EXPECT_EQ(Translate(c.key), juce::String(c.expected)) << c.key;
        EXPECT_EQ(t.Translate(c.key), juce::String(c.expected)) << c.key;
    }
}

TEST_F(TranslationsTest, LanguageFileWithEveryLineForm)
{
    Translations t;
    ASSERT_TRUE(t.LoadLanguage("Deutsch.txt"));
    EXPECT_EQ(t.GetCurrentFile(), "Deutsch.txt");
    EXPECT_EQ(t.GetCurrentName(), "Deutsch");

    const struct
    {
        const char* key;
        const char* expected;
    } cases[] = {
        { "OK", "Gut" },
        { "DlgShift/Zero", "Null" },                           // line after CR LF lines
        { "File/Open ...", "\xc3\x96" "ffnen ..." },           // "@" dropped, UTF-8 text, LF line end
        { "Machine/Start", "Starten" },                        // every leading "@" dropped, lone CR line end
        { "@Machine/Start", "Start" },                         // so the "@" key itself is unknown
        { "Quoted", "\"a=b\"" },                               // "=" inside quotes, quotes kept
        { "Two", "Two" },                                      // two "=": ignored
        { "Empty", "" },                                       // empty text is a translation
        { "Spaces ", " around" },                              // blanks around "=" belong to key and text
        { "Spaces", "Spaces" },
        { "Dup", "second" },                                   // later entry wins
        { "\"K=ey\"", "quoted key" },                          // quoted "=" in the key
        { "Case", "lower key" },                               // keys compare with letter case
        { "case", "upper key" },
        { "No equals sign here", "No equals sign here" },
        { "Section/Unknown text", "Unknown text" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(t.Translate(c.key), juce::String::fromUTF8(c.expected)) << c.key;

    // A line without a key stores nothing under the empty key.
    EXPECT_EQ(t.Translate(""), "");
}

TEST_F(TranslationsTest, LoadResultsAndFallbacks)
{
    Translations t;
    ASSERT_TRUE(t.LoadLanguage("Deutsch.txt"));

    // A name line in other letter case is only a bracket line for the load.
    EXPECT_TRUE(t.LoadLanguage("Francais.txt"));
    EXPECT_EQ(t.GetCurrentName(), "");
    EXPECT_EQ(t.Translate("OK"), "D'accord");
    EXPECT_EQ(t.Translate("DlgShift/Zero"), "Zero"); // the old table is gone

    // Built-in English empties the table.
    EXPECT_FALSE(t.LoadLanguage(""));
    EXPECT_EQ(t.Translate("OK"), "OK");
    EXPECT_EQ(t.GetCurrentFile(), "");

    // A missing file, a file without entries and a name that leaves "Lang".
    ASSERT_TRUE(t.LoadLanguage("Deutsch.txt"));
    EXPECT_FALSE(t.LoadLanguage("Missing.txt"));
    EXPECT_EQ(t.Translate("OK"), "OK");
    EXPECT_EQ(t.GetCurrentFile(), "");

    EXPECT_FALSE(t.LoadLanguage("Other.lng")); // only a name line
    EXPECT_EQ(t.GetCurrentName(), "Not a text file");

    appFolder.getChildFile("Outside.txt").replaceWithText("OK=Outside\r\n");
    EXPECT_FALSE(t.LoadLanguage("../Outside.txt"));
    EXPECT_FALSE(t.LoadLanguage("Sub/Nested.txt"));
    EXPECT_EQ(t.Translate("OK"), "OK");
}

TEST_F(TranslationsTest, ScanListsNamedTextFilesOfTheLangFolder)
{
    Translations t;
    EXPECT_EQ(t.GetLanguageCount(), 0);
    EXPECT_EQ(t.GetLanguage(0), nullptr);

    t.ScanLanguages();

    std::set<juce::String> names;
    for (int i = 1; i < t.GetLanguageCount(); ++i)
        names.insert(t.GetLanguage(i)->name + "|" + t.GetLanguage(i)->fileName);
    // NoName.txt has an entry before its name line; Other.lng and Sub/ are not scanned;
    // both English files fold into the built-in entry.
    EXPECT_EQ(names, (std::set<juce::String>{ "Deutsch|Deutsch.txt", juce::String::fromUTF8("Fran\xc3\xa7" "ais|Francais.txt") }));

    ASSERT_NE(t.GetLanguage(0), nullptr);
    EXPECT_EQ(t.GetLanguage(0)->name, "English");
    const juce::String englishFile = t.GetLanguage(0)->fileName;
    EXPECT_TRUE(englishFile == "English1.txt" || englishFile == "English2.txt") << englishFile;

    EXPECT_EQ(t.GetLanguage(-1), nullptr);
    EXPECT_EQ(t.GetLanguage(t.GetLanguageCount()), nullptr);

    // Without a "Lang" folder only English is left.
    appFolder.getChildFile("Lang").deleteRecursively();
    t.ScanLanguages();
    ASSERT_EQ(t.GetLanguageCount(), 1);
    EXPECT_EQ(t.GetLanguage(0)->fileName, "");
}

TEST_F(TranslationsTest, TranslateOnWorkerThreadsWhileTheLanguageChanges)
{
    Translations t;
    gTranslations = &t;

    const std::set<juce::String> okTexts{ "OK", "Gut", "D'accord" };
    const std::set<juce::String> zeroTexts{ "Zero", "Null" };

    std::atomic<bool> stop{ false };
    std::atomic<int> wrong{ 0 };
    std::atomic<long> lookups{ 0 };
    std::vector<std::thread> readers;
    for (int n = 0; n < 4; ++n)
        readers.emplace_back([&] {
            while (!stop.load())
            {
                if (okTexts.count(Translate("OK")) == 0)
                    ++wrong;
                if (zeroTexts.count(Translate("DlgShift/Zero")) == 0)
                    ++wrong;
                ++lookups;
            }
        });

    const char* files[] = { "Deutsch.txt", "Francais.txt", "", "Missing.txt" };
    // Keep changing the language until the readers have done plenty of lookups.
    for (int round = 0; round < 400 || lookups.load() < 2000; ++round)
        t.LoadLanguage(files[round % 4]);
    stop = true;
    for (auto& r : readers)
        r.join();
    gTranslations = nullptr;

    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(TranslationsTest, TemplateHoldsEveryKeyWithItsCurrentText)
{
    Translations t;
    Command command;
    command.SetItemName(3, juce::String::fromUTF8("\xc3\x96" "ffnen ..."));
    command.SetItemName(Command::kStartId, "Starten");
    command.SetItem(7, "/Internal/Command", "Internal");
    const std::vector<MenuText> menu = GetMenuTexts(command);

    // The loaded language is rewritten in place with CR LF line ends.
    ASSERT_TRUE(t.LoadLanguage("Deutsch.txt"));
    ASSERT_TRUE(t.WriteTemplate(menu));
    const juce::File file = appFolder.getChildFile("Lang/Deutsch.txt");
    const juce::String text = file.loadFileAsString();
    EXPECT_TRUE(text.startsWith("(name,Deutsch)\r\n\r\n;General\r\nOK=Gut\r\nCancel=Cancel\r\n")) << text;
    EXPECT_TRUE(text.contains(";Menu\r\n\r\nFile=")) << text;
    EXPECT_TRUE(text.contains("\r\nFile/Open ...=" + juce::String::fromUTF8("\xc3\x96") + "ffnen ...\r\n"));
    EXPECT_TRUE(text.contains("\r\n\r\nMachine=Machine\r\nMachine/Emergency Stop=Emergency Stop\r\n"
                              "Machine/Start=Starten\r\n"));
    EXPECT_FALSE(text.contains("Internal"));
    EXPECT_TRUE(text.contains("DlgShift/Zero=Null\r\n"));
    EXPECT_TRUE(text.endsWith(";Msg\r\nHelp file does not exist!=Help file does not exist!\r\n"
                              "Computer with at least dual core CPU is recommended for this software!="
                              "Computer with at least dual core CPU is recommended for this software!\r\n"
                              "Computer with at least 1GB memory is recommended for this software!="
                              "Computer with at least 1GB memory is recommended for this software!\r\n"
                              "Firmware version is not correct!=Firmware version is not correct!\r\n"
                              "Machine is running!=Machine is running!\r\n"
                              "Controller is not connected!=Controller is not connected!\r\n"
                              "Error in script=Error in script\r\nError in G-Code=Error in G-Code\r\n"
                              "Can not execute MDI if machine is running.=Can not execute MDI if machine is running.\r\n"
                              "Machine is paused!=Machine is paused!\r\n"
                              "Can not execute MDI at this pause. MDI runs only at a program's own stop between two "
                              "lines (M0, M1, single step).=Can not execute MDI at this pause. MDI runs only at a "
                              "program's own stop between two lines (M0, M1, single step).\r\n"
                              "Can not execute MDI at this stop: the program had read past it when single step "
                              "was switched on. MDI runs at a later stop, once those lines have run.=Can not "
                              "execute MDI at this stop: the program had read past it when single step was "
                              "switched on. MDI runs at a later stop, once those lines have run.\r\n"
                              "Can not execute MDI at a stop of manual input. MDI runs at a program's own stop; "
                              "resume or stop the manual input first.=Can not execute MDI at a stop of manual "
                              "input. MDI runs at a program's own stop; resume or stop the manual input first.\r\n"));

    // The template reads back as the same language.
    ASSERT_TRUE(t.LoadLanguage("Deutsch.txt"));
    EXPECT_EQ(t.GetCurrentName(), "Deutsch");
    EXPECT_EQ(t.Translate("OK"), "Gut");
    EXPECT_EQ(t.Translate("Machine/Start"), "Starten");

    // Without a loaded language: "ENG.txt" named English.
    t.LoadLanguage("");
    ASSERT_TRUE(t.WriteTemplate(menu));
    EXPECT_TRUE(appFolder.getChildFile("Lang/ENG.txt").loadFileAsString().startsWith("(name,English)\r\n\r\n;General\r\nOK=OK\r\n"));
}

// Language files are read from their bytes: Latin-1 bytes as code page 1252,
// and a file cut inside a character still gives its other entries.
TEST_F(TranslationsTest, LanguageFilesThatAreNotUtf8)
{
    const juce::File bytes = FixtureFolder().getParentDirectory().getChildFile("bytes");
    for (const char* name : {"latin1_lang.txt", "cut_lang.txt"})
        ASSERT_TRUE(bytes.getChildFile(name).copyFileTo(appFolder.getChildFile("Lang").getChildFile(name))) << name;

    Translations t;
    t.ScanLanguages();
    bool listed = false;
    for (int i = 1; i < t.GetLanguageCount(); ++i)
        listed = listed || t.GetLanguage(i)->name == juce::String::fromUTF8("Espa\xc3\xb1ol");
    EXPECT_TRUE(listed);

    ASSERT_TRUE(t.LoadLanguage("latin1_lang.txt"));
    EXPECT_EQ(t.Translate("OK"), juce::String::fromUTF8("S\xc3\xad"));
    EXPECT_EQ(t.Translate("DlgShift/Zero"), "Cero");

    ASSERT_TRUE(t.LoadLanguage("cut_lang.txt"));
    EXPECT_EQ(t.Translate("OK"), "Oui");
    EXPECT_EQ(t.Translate("Cancel"), juce::String::fromUTF8("Annul\xc3\x83"));
}
