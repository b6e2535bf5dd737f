// Settings and language files whose bytes are not what the program writes:
// characters cut at the end of the file, Latin-1 bytes, UTF-16, and character
// references that name no character. None of them may reach JUCE's readers
// unchecked; each reads as the text it most likely holds.

#include "core/SafeFile.h"
#include "settings/MySettings.h"
#include "settings/Profile.h"
#include "settings/SettingsTestSupport.h"
#include "TestSupport.h"
#include "settings/Translations.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
juce::File BytesFixture(const char* name)
{
    return juce::File(std::filesystem::absolute(TestSupport::FixturePath("settings", "bytes")).string())
        .getChildFile(name);
}

juce::String Utf8(const char* text)
{
    return juce::String::fromUTF8(text);
}
} // namespace

TEST(SettingsFileBytes, CutCharactersAndOtherEncodings)
{
    struct Case
    {
        const char* file;
        bool loaded;
        const char* lang;   // UTF-8 text of the key "lang"
        const char* note;   // and of "note"
    };
    const Case cases[] = {
        {"cut_after_e9.settings", false, nullptr, nullptr},
        {"cut_in_euro.settings", false, nullptr, nullptr},
        {"latin1.settings", true, "Fran\xc3\xa7" "ais.txt", "\xe2\x82\xac 5 \xc2\xb5m"},
        {"utf16le.settings", true, "Fran\xc3\xa7" "ais.txt", "\xf0\x9f\x98\x80"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        TempFolder temp;
        const juce::File f = temp.File("Settings.settings");
        ASSERT_TRUE(BytesFixture(c.file).copyFileTo(f));
        MySettings s(f, "Settings");
        EXPECT_EQ(c.loaded, s.loadedOk);
        if (c.loaded)
        {
            EXPECT_EQ(Utf8(c.lang), s.ReadText("lang", {}));
            EXPECT_EQ(Utf8(c.note), s.ReadText("note", {}));
        }
        else
            EXPECT_EQ(0, s.getAllProperties().size());

        // An import of the same file merges the same way and never harms the store.
        MySettings other(temp.File("other.settings"), "Settings");
        other.WriteText("kept", "yes");
        EXPECT_EQ(c.loaded, other.ImportFromFile(f));
        EXPECT_EQ(juce::String("yes"), other.ReadText("kept", {}));
    }
}

TEST(SettingsFileBytes, CharacterReferencesThatNameNoCharacterReadAsText)
{
    TempFolder temp;
    const juce::File f = temp.File("Settings.settings");
    ASSERT_TRUE(BytesFixture("bad_references.settings").copyFileTo(f));
    MySettings s(f, "Settings");
    ASSERT_TRUE(s.loadedOk);
    EXPECT_EQ(juce::String("a&#0;b"), s.ReadText("zero", {}));
    EXPECT_EQ(juce::String("&#x110000;"), s.ReadText("beyond", {}));
    EXPECT_EQ(juce::String("&#55296;"), s.ReadText("surrogate", {}));
    EXPECT_EQ(juce::String("&#1zz;"), s.ReadText("letters", {}));
    EXPECT_EQ(juce::String("&#99999999999;"), s.ReadText("huge", {}));
    EXPECT_EQ(Utf8("\xc3\xa9\xe2\x82\xac"), s.ReadText("good", {}));

    // Written back, every value reads again as it was.
    ASSERT_TRUE(s.Save());
    MySettings again(f, "Settings");
    for (const char* key : {"zero", "beyond", "surrogate", "letters", "huge", "good"})
        EXPECT_EQ(s.ReadText(key, {}), again.ReadText(key, {})) << key;
}

// A save killed between writing its temporary file and the rename leaves that
// file behind; the next save writes through the same name, so at most one
// temporary file ever exists, and every save syncs the folder after its rename.
TEST(SettingsFileBytes, InterruptedSaveLeavesAtMostOneTemporaryFile)
{
    static juce::StringArray synced;
    synced.clear();
    const FolderSyncFunction old = SetFolderSyncFunction([](const char* folder) {
        synced.add(juce::String::fromUTF8(folder));
        return 0;
    });

    TempFolder temp;
    const juce::File f = temp.File("Settings.settings");
    {
        MySettings s(f, "Settings");
        s.WriteText("k", "1");
        const juce::File leftOver(juce::String(SafeFileTempPath(f.getFullPathName().toStdString())));
        for (int i = 2; i <= 4; ++i)
        {
            // What a killed save leaves: half a file under the temporary name.
            ASSERT_TRUE(leftOver.replaceWithText("<?xml version=\"1.0\"?>\r\n<Settings>\r\n  <k>ha"));
            s.WriteText("k", juce::String(i));
            EXPECT_FALSE(leftOver.exists());
        }
    }
    SetFolderSyncFunction(old);

    EXPECT_EQ(1, temp.Get().getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"));
    EXPECT_EQ(juce::String("4"), ReadStore(f)->ReadText("k", {}));
    EXPECT_EQ(4, synced.size());
    for (const juce::String& folder : synced)
        EXPECT_EQ(temp.Get().getFullPathName(), folder);
}
