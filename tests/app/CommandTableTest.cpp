// The command table: paths, parents, names and shortcut texts of every id,
// the dynamic ranges, and the shortcut-key file "Keys.txt".

#include "CommandTestSupport.h"
#include "core/Report.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/SafeFile.h"
#include "app/KeyPressText.h"
#include "core/TextHelpers.h"
#include "settings/Profile.h"
#include "settings/Translations.h"

using CommandTest::CommandEnv;

namespace
{
// Adds nothing to the shared environment. The type gives these tests a suite name of their own,
// while each test still starts from the setup CommandEnv provides.
class CommandTable : public CommandEnv
{
};

// Decodes the file as text, which suits comparison with a literal of expected lines. The result of
// loading is not checked, so a missing file reads as an empty string; callers that care test for
// existence first.
juce::String ReadAll(const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData(block);
    return block.toString();
}

// Builds the string from pointer and size, so zero bytes and carriage returns survive. That makes
// it the one to use for proving that a refused or hand-written file was left byte for byte as it
// was.
std::string ReadBytes(const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData(block);
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}
} // namespace

// Every id has its item; the paths of the fixed ids, the numbered and the
// dynamic ranges, and the parents (with their three exceptions).
TEST_F(CommandTable, PathsAndParentsOfEveryKind)
{
    Command& c = MakeCommand();
    // The valid ids run from 0 to kCount - 1. Just outside either end the lookup returns null
    // instead of a placeholder item.
    EXPECT_EQ(c.GetItem(-1), nullptr);
    EXPECT_EQ(c.GetItem(Command::kCount), nullptr);

    int notImplemented = 0;
    std::set<juce::String> paths;
    for (int id = 0; id < Command::kCount; ++id)
    {
        const CommandItem* item = c.GetItem(id);
        ASSERT_NE(item, nullptr) << id;
        EXPECT_EQ(item->id, id);
        // Unassigned ids, id 0 among them, share this one path. They are counted and left here,
        // because the uniqueness check below would otherwise fail on the second of them.
        if (item->path == "/Not Implemented")
        {
            ++notImplemented;
            EXPECT_EQ(item->parentId, 0) << id;
            continue;
        }
        // The insert reports false when the path is already in the set. Uniqueness matters because
        // the key file names commands by path alone, so a path used twice would leave a key line
        // ambiguous.
        EXPECT_TRUE(paths.insert(item->path).second) << "path used twice: " << item->path;
        // A parent lies on the item's own path (the exceptions and the
        // ranges, whose parents are given with them, aside).
        const bool givenParent = id == 209 || id == 210 || id == 235 || (id >= 277 && id <= 532)
                                 || (id >= 578 && id <= 833) || (id >= 1020 && id <= 1119);
        // Three kinds are left out: top-level items without a parent, the listed ids, and paths
        // with a leading "/". As an example of a listed id, 209 is "Program/Bookmarks/Tool Block"
        // under 208, "Program/Bookmarks/Set", so its parent is a sibling by path and the prefix
        // test would fail.
        if (item->parentId != 0 && !givenParent && !item->path.startsWithChar('/'))
        {
            juce::String parent = c.GetItem(item->parentId)->path;
            // The "@" marks are not part of the path proper, so they are dropped from both sides.
            // Item 166, "View/Show/Show Grid", has parent 165, "@View/Show"; stripped, the parent
            // gives the prefix "View/Show/". The added slash stops a parent from matching a longer
            // word that merely begins the same way.
            while (parent.startsWithChar('@'))
                parent = parent.substring(1);
            EXPECT_TRUE(item->path.trimCharactersAtStart("@").startsWith(parent + "/")) << id << " " << item->path << " under " << parent;
        }
    }
    // 1100 ids are assigned: the fixed ones, 8 outputs and the ranges.
    EXPECT_EQ(notImplemented, Command::kCount - 1100);

    // The rows take the first and last id of each numbered range, where an offset by one would
    // show. Recent files start at 6, so number 100 is 6 + 99 = 105; languages end at 120 + 31 =
    // 151, tool changes at 277 + 255 = 532 and user-defined commands at 1020 + 99 = 1119. Ids such
    // as 153 and 533 lie in the gaps and must stay unassigned.
    const struct
    {
        int id;
        const char* path;
        int parent;
    } cases[] = {
        {0, "/Not Implemented", 0},
        {1, "@@File", 0},
        {2, "File/Close", 0},
        {5, "File/Recent Files", 0},
        {6, "/File/Recent Files/Recent1", 5},
        {105, "/File/Recent Files/Recent100", 5},
        {119, "File/Language", 0},
        {120, "/File/Language_ID1", 119},
        {151, "/File/Language_ID32", 119},
        {153, "/Not Implemented", 0},
        {165, "@View/Show", 0},
        {166, "View/Show/Show Grid", 165},
        {208, "Program/Bookmarks/Set", 202},
        {209, "Program/Bookmarks/Tool Block", 208},
        {210, "Program/Bookmarks/Spindle Block", 208},
        {235, "@Machine/Override", 231},
        {236, "@Machine/Override/Traverse", 235},
        {237, "Machine/Override/Traverse/Value", 236},
        {262, "Machine/Spindle", 0},
        {263, "Machine/Spindle/CW", 262},
        {266, "Machine/Outputs/Output 1", 265},
        {273, "Machine/Outputs/Output 8", 265},
        {275, "/Machine/Tools/Active", 274},
        {277, "Machine/Tools/Change_Tool1", 276},
        {532, "Machine/Tools/Change_Tool256", 276},
        {533, "/Not Implemented", 0},
        {578, "Machine/Tools/Select_Tool1", 577},
        {833, "Machine/Tools/Select_Tool256", 577},
        {880, "Machine/Move/To Zero", 879},
        {884, "Machine/Move/Axis To Zero/X", 883},
        {1006, "Machine/Measure/Measure Coordinate System", 1005},
        {1020, "Machine/UserDefined_UD1", 1019},
        {1119, "Machine/UserDefined_UD100", 1019},
        {1129, "Machine/Controller/Advanced/Revert to V2", 1125},
        {1143, "@@Jog", 0},
        {1144, "Jog Axis X-", 0},
        {1195, "Jog Axis U+V+ Step", 0},
        {1196, "Set Jog Speed", 0},
        {1199, "/Not Implemented", 0},
        {1201, "Debug/Test", 0},
        {1202, "/Not Implemented", 0},
    };
    for (const auto& k : cases)
    {
        EXPECT_EQ(c.GetItem(k.id)->path, k.path) << k.id;
        EXPECT_EQ(c.GetItem(k.id)->parentId, k.parent) << k.id;
    }
}

// The states start false except the ticks the settings give; the two
// "positive" settings tick only above 0.
TEST_F(CommandTable, InitialTicksFollowTheSettings)
{
    // The settings are filled in before the Command is built, because its constructor turns them
    // into ticks. The values are chosen for the edges: -1 is not zero and still must not tick item
    // 172, while 2 shows that a tick does not depend on the value being exactly 1.
    gSettings.displayGrid = 1;
    gSettings.displayGauges = -1;
    gSettings.ignoreLimits = 2;
    gSettings.singleStepEnabled = 0;
    Command c;
    EXPECT_TRUE(c.GetItem(166)->ticked);
    EXPECT_FALSE(c.GetItem(172)->ticked);
    EXPECT_TRUE(c.GetItem(234)->ticked);
    EXPECT_FALSE(c.GetItem(232)->ticked);
    // Nothing is enabled directly after construction, not even the emergency stop, 227. Code that
    // needs an enabled item has to set that state later.
    EXPECT_FALSE(c.GetItem(2)->enabled);
    EXPECT_FALSE(c.GetItem(227)->enabled);
}

// Display names come from the translated path, cut after its last "/";
// "/" items show their path; SetItemName renames, outside the table it does
// nothing; the full name joins the parents' names.
TEST_F(CommandTable, NamesWithAndWithoutALanguage)
{
    {
        // No translations are installed yet, so the names come from the English paths. The block
        // ends this Command before the language is set up, since names are worked out at
        // construction.
        Command c;
        EXPECT_EQ(c.GetItem(166)->name, "Show Grid");
        EXPECT_EQ(c.GetItem(1)->name, "File");
        // A path with a leading "/" is not cut after its last slash. Only the first character
        // goes, so "/Machine/Tools/Active" becomes "Machine/Tools/Active".
        EXPECT_EQ(c.GetItem(275)->name, "Machine/Tools/Active");
        EXPECT_EQ(c.GetItem(0)->name, "Not Implemented");
        // The full name follows parent ids, not the path. Item 880 has the path "Machine/Move/To
        // Zero", but its parent 879 is at the top level, so "Machine" does not appear.
        EXPECT_EQ(c.GetItemFullName(880, "/"), "Move/To Zero");
        // Climbs from 237 through 236 and 235 to 231 and joins the names from the top down with
        // the given separator. The word "Options" comes from item 231 and is not in the path of
        // 237.
        EXPECT_EQ(c.GetItemFullName(237, " > "), "Options > Override > Traverse > Value");
        EXPECT_EQ(c.GetItemFullName(1203, "/"), "");
        EXPECT_EQ(c.SetItemName(1203, "x"), nullptr);
        EXPECT_EQ(c.SetItemName(-1, "x"), nullptr);
        // On success the renamed item itself is returned, which lets a caller tell a rename from
        // an id outside the table.
        ASSERT_EQ(c.SetItemName(275, "T5"), c.GetItem(275));
        EXPECT_EQ(c.GetItem(275)->name, "T5");
        // A "/" item keeps the name it was given when texts are rebuilt.
        c.UpdateItemText(c.GetItem(275));
        // A null item is accepted and ignored.
        c.UpdateItemText(nullptr);
        EXPECT_EQ(c.GetItem(275)->name, "T5");
    }

    // Two languages: the built-in English and one file.
    const juce::File app = TempFile("app");
    ASSERT_TRUE(app.getChildFile("Lang").createDirectory().wasOk());
    // The first line gives the name the language is listed under; each later line maps an English
    // path to a translated one. The translation may be a path too: "Anzeige/Raster" is cut after
    // its last slash and shows as "Raster". Item 167 has no line here and therefore keeps its
    // English name.
    ASSERT_TRUE(app.getChildFile("Lang/Deutsch.txt")
                    .replaceWithText("(name,Deutsch)\nView/Show/Show Grid=Anzeige/Raster\nFile=Datei\n"));
    // The application folder must be set before the scan, because the scan finds the language
    // files below it.
    SetApplicationFolder(app, "brevantic");
    Translations translations;
    translations.ScanLanguages();
    ASSERT_TRUE(translations.LoadLanguage("Deutsch.txt"));
    // The global pointer and the recent files are both set before the next Command is built, as
    // the constructor copies language and file names into the item paths.
    gTranslations = &translations;
    gRecentFiles.add("/work/a.nc");
    gRecentFiles.add("/work/b.dxf");
    gRecentFiles.add("/work/c d.tap");
    {
        Command c;
        EXPECT_EQ(c.GetItem(166)->name, "Raster");
        EXPECT_EQ(c.GetItem(1)->name, "Datei");
        EXPECT_EQ(c.GetItem(167)->name, "Show Axes Lines");
        // The languages found replace the placeholders from id 120 on, English first. With two
        // languages, 120 and 121 are filled and 122 keeps its numbered placeholder.
        EXPECT_EQ(c.GetItem(120)->path, "/English");
        EXPECT_EQ(c.GetItem(121)->path, "/Deutsch");
        EXPECT_EQ(c.GetItem(121)->name, "Deutsch");
        EXPECT_EQ(c.GetItem(122)->path, "/File/Language_ID3");
        // The full path is stored behind the extra "/" that marks an untranslated item, hence the
        // double slash. The name drops just that one character and gives the real path back. With
        // three recent files, ids 6 to 8 are filled and 9 keeps its placeholder.
        EXPECT_EQ(c.GetItem(6)->path, "//work/a.nc");
        EXPECT_EQ(c.GetItem(6)->name, "/work/a.nc");
        EXPECT_EQ(c.GetItem(8)->name, "/work/c d.tap");
        EXPECT_EQ(c.GetItem(9)->path, "/File/Recent Files/Recent4");
        EXPECT_EQ(c.GetItem(8)->parentId, 5);
        EXPECT_EQ(c.GetItem(121)->parentId, 119);
    }
    // The translations object is local to this test, so the global pointer must be cleared before
    // it goes out of scope. The Command using it has already ended with the block above.
    gTranslations = nullptr;
    SetApplicationFolder({});
}

// Shortcut texts: the key's description, the alias after three blanks and
// a slash, or the alias alone.
TEST_F(CommandTable, ShortcutTexts)
{
    // A Command built bare already has the texts of the built-in keys, without any key file being
    // read.
    Command c;
    EXPECT_EQ(c.GetItem(155)->shortcutText, "F1");
    EXPECT_EQ(c.GetItem(194)->shortcutText, "Ctrl+F");
    EXPECT_EQ(c.GetItem(227)->shortcutText, juce::String(KeyPressToText(int64_t(27))));
    EXPECT_EQ(c.GetItem(1150)->shortcutText, "");   // bound to an input, no key
    CommandItem* item = c.GetItem(880);
    item->keyText = "home";
    // The shortcut text is derived from keyText and keyValue and does not follow them by itself.
    // After changing either field, UpdateItemText has to be called, as is done here once for the
    // alias alone and once more after a key is added.
    c.UpdateItemText(item);
    EXPECT_EQ(item->shortcutText, "home");
    item->keyValue = 268435646;
    c.UpdateItemText(item);
    EXPECT_EQ(item->shortcutText, "F1   /home");
}

// The missing file: the defaults apply and are written, 38 lines byte for
// byte; the next start reads the same keys back.
TEST_F(CommandTable, MissingKeysFileGivesTheDefaultsAndWritesThem)
{
    // Plain keys are written as path=number. An item with an input binding gets two more fields, a
    // quoted alias and the binding in hexadecimal, so 1001 reads back as 0x1001. The A axis lines
    // have key 0 and are written all the same, since they still carry a binding.
    const char* expected =
        "View/Top View=268435646\n"
        "View/Side View=268435647\n"
        "View/Front View=268435648\n"
        "View/Perspective View=268435649\n"
        "View/Zoom In=268435650\n"
        "View/Zoom Out=268435651\n"
        "View/Zoom Position=268435652\n"
        "View/Zoom Part=268435653\n"
        "View/Follow Position=268435654\n"
        "View/Center Zero=268435655\n"
        "Program/Lines/Next=268435543\n"
        "Program/Lines/Next Page=268435542\n"
        "Program/Lines/Previous=268435536\n"
        "Program/Lines/Previous Page=268435541\n"
        "Program/Lines/Find Comment=8589934694\n"
        "Program/MDI/Show History=268435538\n"
        "Program/Bookmarks/Select Next=12884901958\n"
        "Program/Bookmarks/Toggle=9\n"
        "Program/Copy To Clipboard=8589934691\n"
        "Program/Paste From Clipboard=8589934710\n"
        "Machine/Emergency Stop=27\n"
        "Machine/Pause=8\n"
        "Jog Axis X-=8858370129/\"\"/1001\n"
        "Jog Axis X+=8858370131/\"\"/1002\n"
        "Jog Axis Y-=8858370132/\"\"/1003\n"
        "Jog Axis Y+=8858370130/\"\"/1004\n"
        "Jog Axis Z-=8858370303/\"\"/1005\n"
        "Jog Axis Z+=8858370147/\"\"/1006\n"
        "Jog Axis A-=0/\"\"/1007\n"
        "Jog Axis A+=0/\"\"/1008\n"
        "Jog Axis X- Step=13153337425/\"\"/2001\n"
        "Jog Axis X+ Step=13153337427/\"\"/2002\n"
        "Jog Axis Y- Step=13153337428/\"\"/2003\n"
        "Jog Axis Y+ Step=13153337426/\"\"/2004\n"
        "Jog Axis Z- Step=13153337599/\"\"/2005\n"
        "Jog Axis Z+ Step=13153337443/\"\"/2006\n"
        "Jog Axis A- Step=0/\"\"/2007\n"
        "Jog Axis A+ Step=0/\"\"/2008\n";
    const juce::File keys = ProfileFile("Keys.txt");
    ASSERT_FALSE(keys.exists());
    // Holds copies of key and binding for each id from the first start, so the second start can be
    // compared with values instead of with the first object.
    std::map<int, std::pair<int64_t, int>> first;
    {
        Command& c = MakeCommand();
        ASSERT_TRUE(keys.existsAsFile());
        EXPECT_EQ(ReadAll(keys), expected);
        EXPECT_EQ(c.FindIdByKey(27), 227);
        EXPECT_EQ(c.GetItem(1144)->keyFlags, 0x1001);
        EXPECT_EQ(c.GetItem(1177)->keyFlags, 0x2008);
        EXPECT_EQ(c.GetKeyCode(1144), 8858370129LL);
        EXPECT_EQ(c.GetKeyCode(1150), 0);
        for (int id = 0; id < Command::kCount; ++id)
            first[id] = {c.GetItem(id)->keyValue, c.GetItem(id)->keyFlags};
    }
    // This start finds the file just written. Equal values show that writing and reading are
    // inverse for the defaults, and the unchanged text shows that reading does not rewrite the
    // file.
    Command& again = MakeCommand();
    EXPECT_EQ(ReadAll(keys), expected);
    for (int id = 0; id < Command::kCount; ++id)
    {
        EXPECT_EQ(again.GetItem(id)->keyValue, first[id].first) << id;
        EXPECT_EQ(again.GetItem(id)->keyFlags, first[id].second) << id;
    }
}

// Without a profile folder (as where commands are built bare) or with one
// that cannot take the file, the built-in keys still apply: Escape stays
// the emergency stop.
TEST_F(CommandTable, DefaultsApplyWhenTheFileCannotBeWritten)
{
    // With both profile path and name empty there is nowhere to write. That counts as a normal
    // condition, so the log is expected to stay empty, unlike the two cases after it, where a
    // folder is named and the write fails.
    CopyToWide(gSettings.profilePath, 4096, 4095, "");
    CopyToWide(gSettings.profileName, 4097, 4096, "");
    {
        Command c;
        // The constructor alone does not prepare the lookup used below. RebuildKeyList settles the
        // keys first, from the file or from the defaults, and FindIdByKey then answers from the
        // result.
        c.RebuildKeyList();
        EXPECT_EQ(c.FindIdByKey(27), 227);
        EXPECT_TRUE(Report::LogLines().empty());
    }

    UseProfile("Missing/Folder");
    {
        Command c;
        c.RebuildKeyList();
        EXPECT_EQ(c.FindIdByKey(27), 227);
        EXPECT_EQ(c.GetItem(1144)->keyFlags, 0x1001);
        EXPECT_TRUE(Report::LogContains("could not be written"));
    }

    // Permission bits do not stop the root user, so the read-only folder would be writable there
    // and the check would fail for the wrong reason.
    if (geteuid() != 0)
    {
        // The message looked for below was already logged by the missing folder above. Without
        // clearing the log the check would pass on that older entry.
        Report::ClearLog();
        UseProfile("Test");
        ASSERT_EQ(chmod(ProfileFolder().c_str(), 0555), 0);
        {
            Command c;
            c.RebuildKeyList();
            EXPECT_EQ(c.FindIdByKey(27), 227);
            EXPECT_TRUE(Report::LogContains("could not be written"));
        }
        // Write permission is given back before the test ends, so the folder can be changed and
        // removed again. The check after it makes sure the failed write left no file behind.
        chmod(ProfileFolder().c_str(), 0755);
        EXPECT_FALSE(ProfileFile("Keys.txt").exists());
    }
}

// A "Keys.txt" that exists but gives no keys (not readable, too large, not
// text, or without one key line): the built-in keys apply, so Escape stays
// the emergency stop and the jog keys work; the file stays as it is and an
// alert names it.
TEST_F(CommandTable, RefusedKeysFileGivesTheBuiltInKeys)
{
    const juce::File keys = ProfileFile("Keys.txt");
    // The binary text needs its explicit length of 21, 17 for the first line and 4 for the rest,
    // because a plain literal would end at the zero byte. The "no key line" text fails by shape:
    // one line has two "=" and the other has none. The message names the first bad line in
    // brackets.
    const struct
    {
        const char* name;
        std::string bytes;   // empty: a folder named "Keys.txt"
        const char* why;
    } cases[] = {
        {"folder", "", "is not a file"},
        {"binary", std::string("Machine/Start=27\n\0\x01\x02\n", 21), "is not a text file"},
        {"too large", std::string(Command::kMaxKeysFileBytes + 1, '\n'), "is too large"},
        {"no key line", "Machine/Start=27=3\nMachine/Stop 5\n", "holds no key line (line 1 is not a key line)"},
        {"one over-long line", std::string(Command::kMaxKeyLine + 1, 'x') + "=27\n",
         "holds no key line (line 1 is longer than 4096 characters)"},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        // The first case leaves a folder under this name, which a file could not replace, so
        // whatever the previous case made is removed, recursively.
        keys.deleteRecursively();
        if (k.bytes.empty())
            ASSERT_TRUE(keys.createDirectory().wasOk());
        else
            ASSERT_TRUE(ReplaceFileSafely(keys.getFullPathName().toStdString(), k.bytes.data(), k.bytes.size()));
        Command& c = MakeCommand();
        EXPECT_EQ(c.FindIdByKey(27), 227);
        EXPECT_EQ(c.GetItem(1144)->keyFlags, 0x1001);
        EXPECT_EQ(c.GetKeyCode(1144), 8858370129LL);
        // The binary text begins with a well-formed line for Machine/Start. A value of 0 shows
        // that a refused file is refused as a whole and nothing is taken from its good part.
        EXPECT_EQ(c.GetItem(228)->keyValue, 0);
        if (k.bytes.empty())
            EXPECT_TRUE(keys.isDirectory());
        else
            EXPECT_EQ(ReadBytes(keys), k.bytes);
        const std::vector<std::string> alerts = TakeAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_NE(alerts[0].find(keys.getFullPathName().toStdString() + " " + k.why), std::string::npos)
            << alerts[0];
        EXPECT_NE(alerts[0].find("built-in keys"), std::string::npos) << alerts[0];
    }

    // Zero bytes in a file of UTF-16 text (with its byte-order mark) are text.
    keys.deleteRecursively();
    // These two bytes are the little-endian byte-order mark. Each character then takes its own
    // byte followed by a zero, so "M" becomes 4D 00. Without the mark, the same zero bytes would
    // make the file count as binary.
    std::string utf16 = "\xff\xfe";
    for (const char ch : std::string("Machine/Start=27\n"))
        utf16 += std::string(1, ch) + '\0';
    ASSERT_TRUE(ReplaceFileSafely(keys.getFullPathName().toStdString(), utf16.data(), utf16.size()));
    {
        Command& c = MakeCommand();
        EXPECT_EQ(c.GetItem(228)->keyValue, 27);
        // Escape now belongs to Machine/Start, and the emergency stop has lost it. A file that is
        // accepted replaces the built-in keys; they are not mixed in for commands it leaves out.
        EXPECT_EQ(c.FindIdByKey(27), 228);
        EXPECT_TRUE(TakeAlerts().empty());
    }

    // A file the program may not read (only where permissions bind).
    if (geteuid() != 0)
    {
        keys.deleteRecursively();
        const std::string text = "Machine/Start=27\n";
        ASSERT_TRUE(keys.replaceWithData(text.data(), text.size()));
        // Mode 0 takes read access from the owner as well. The text would bind Escape to 228, so
        // finding 227 below proves that the built-in keys were used.
        ASSERT_EQ(chmod(keys.getFullPathName().toRawUTF8(), 0), 0);
        Command& c = MakeCommand();
        EXPECT_EQ(c.FindIdByKey(27), 227);
        const std::vector<std::string> alerts = TakeAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_NE(alerts[0].find("cannot be read"), std::string::npos) << alerts[0];
        chmod(keys.getFullPathName().toRawUTF8(), 0644);
    }
}

// Lines that are no key lines among key lines are skipped and named; the
// other lines give their keys. Lines up to the limit are read whole, however
// many quoted pieces they hold.
TEST_F(CommandTable, SkippedKeyLinesAreNamed)
{
    const juce::File keys = ProfileFile("Keys.txt");
    const std::string text = "Machine/Stop=5\n\n  \nno key here\nMachine/Start=8\n" + std::string(5000, '/')
                             + "=1\nMachine/Pause=7\n";
    ASSERT_TRUE(keys.replaceWithData(text.data(), text.size()));
    Command& c = MakeCommand();
    EXPECT_EQ(c.GetItem(229)->keyValue, 5);
    EXPECT_EQ(c.GetItem(228)->keyValue, 8);
    EXPECT_EQ(c.GetItem(230)->keyValue, 7);
    // The file holds usable lines and none for the emergency stop, so Escape is bound to nothing
    // here.
    EXPECT_EQ(c.FindIdByKey(27), 0);
    const std::vector<std::string> alerts = TakeAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "The shortcut key file " + keys.getFullPathName().toStdString()
                             + ": line 4 is not a key line (and 1 more line); skipped.");
    EXPECT_EQ(ReadBytes(keys), text);

    // The longest line read, of quoted pieces holding both separators.
    std::string pieces;
    // The 22 is the text around the alias: 17 characters for Machine/Start=0/ with the opening
    // quote and 5 for the closing quote with /108. With the limit of 4096 this leaves 4074
    // characters, and the whole line lands exactly on the limit. The size check below catches a
    // change to either part.
    for (int i = 0; i < Command::kMaxKeyLine - 22; ++i)
        pieces += "a/=b"[i % 4];
    const std::string longest = "Machine/Start=0/\"" + pieces + "\"/108";
    ASSERT_EQ(longest.size(), static_cast<size_t>(Command::kMaxKeyLine));
    juce::StringArray problems;
    const std::vector<CommandKeyEntry> one = Command::ParseKeys(juce::String(longest), &problems);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].keyText, juce::String(pieces));
    EXPECT_EQ(one[0].binding, 0x108);
    EXPECT_TRUE(problems.isEmpty());
    // One character more, 4097 in all, refuses the line. The added x would not matter to the
    // binding, because characters that are not hexadecimal are ignored there, so the length alone
    // decides.
    const std::vector<CommandKeyEntry> none = Command::ParseKeys(juce::String(longest + "x"), &problems);
    EXPECT_TRUE(none.empty());
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems[0], "line 1 is longer than 4096 characters");
}

// Hand-edited lines gone wrong are named: a key that is not a number (the
// emergency stop keeps Escape, a command without a built-in key has none)
// and a path that names no command; the good lines give their keys.
TEST_F(CommandTable, BadKeyValuesAndUnknownPathsAreNamed)
{
    const juce::File keys = ProfileFile("Keys.txt");
    const std::string text = "Machine/Emergency Stop=\nMachine/Start=abc\nMachine/Stop=5\nNo/Such Command=7\n"
                             "machine/pause=8\n";
    ASSERT_TRUE(keys.replaceWithData(text.data(), text.size()));
    Command& c = MakeCommand();
    // A line that names the command but gives no number leaves the built-in key in place. For
    // Machine/Start, which has no built-in key, the same mistake gives 0.
    EXPECT_EQ(c.GetItem(227)->keyValue, 27);
    EXPECT_EQ(c.FindIdByKey(27), 227);
    EXPECT_EQ(c.GetItem(228)->keyValue, 0);
    EXPECT_EQ(c.GetItem(229)->keyValue, 5);
    EXPECT_EQ(c.FindIdByKey(7), 0);
    // Paths are matched with regard to case, so "machine/pause" names nothing. Key 8 is also the
    // built-in key of Machine/Pause, so a result of 0 shows as well that this default was not
    // filled in.
    EXPECT_EQ(c.FindIdByKey(8), 0);
    const std::vector<std::string> alerts = TakeAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "The shortcut key file " + keys.getFullPathName().toStdString()
                             + ": line 1: the key of Machine/Emergency Stop is not a number (and 3 more lines); skipped.");
    EXPECT_EQ(ReadBytes(keys), text);

    juce::StringArray problems;
    Command::ParseKeys(juce::String(text), &problems, [](const juce::String& path) { return path.startsWith("Machine/"); });
    EXPECT_EQ(problems.joinIntoString("|"),
              "line 1: the key of Machine/Emergency Stop is not a number|line 2: the key of Machine/Start is not a number|"
              "line 4 names no command (No/Such Command)|line 5 names no command (machine/pause)");
}

// The reader's edge cases, one file each.
TEST_F(CommandTable, KeysFileLines)
{
    // An existing empty file is accepted and means that no command has a key, in contrast to a
    // file with lines of which none is a key line. The rows with a missing or doubled "=" carry a
    // second, good line for that reason: without it the built-in keys would apply. A line such as
    // Machine/Start=x has the right shape and is enough by itself.
    const struct
    {
        const char* name;
        std::string text;
        int id;
        int64_t key;
        const char* keyText;
        int binding;
    } cases[] = {
        {"one line", "Machine/Start=27", 228, 27, "", 0},
        {"empty file", "", 227, 0, "", 0},
        {"alias only", "Machine/Start=0/\"go\"", 228, 0, "go", 0},
        {"later line wins", "Machine/Start=27\nMachine/Start=8\n", 228, 8, "", 0},
        {"no = skipped", "Machine/Start 27\nMachine/Stop=5\n", 228, 0, "", 0},
        {"two = skipped", "Machine/Start=27=3\nMachine/Stop=5\n", 228, 0, "", 0},
        {"CR LF", "Machine/Stop=5\r\nMachine/Start=0/\"go\"\r\n", 228, 0, "go", 0},
        {"byte-order mark", "\xef\xbb\xbfMachine/Start=27\n", 228, 27, "", 0},
        {"= and / inside quotes", "Machine/Start=0/\"a=b/c\"\n", 228, 0, "a=b/c", 0},
        {"single quotes", "Machine/Start=0/'run'\n", 228, 0, "run", 0},
        {"blanks, sign and trailing text", "Machine/Start=  +27abc\n", 228, 27, "", 0},
        {"no digits", "Machine/Start=x\n", 228, 0, "", 0},
        {"beyond 64 bits", "Machine/Start=99999999999999999999\n", 228, 0, "", 0},
        {"all bits set", "Jog Axis X-=0/\"\"/ffffffff\n", 1144, 0, "", 0},
        {"beyond 32 bits", "Jog Axis X-=0/\"\"/100001001\n", 1144, 0, "", 0},
        {"non-hex characters ignored", "Jog Axis X-=0/\"\"/1x0z01\n", 1144, 0, "", 0x1001},
        {"input 0", "Jog Axis X-=0//1000\n", 1144, 0, "", 0},
        {"input 9", "Jog Axis X-=0//1009\n", 1144, 0, "", 0},
        {"two groups", "Jog Axis X-=0//3001\n", 1144, 0, "", 0},
        {"controller input on a jog id", "Jog Axis X-=0//101\n", 1144, 0, "", 0},
        {"group on a non-jog id", "Machine/Start=0//1001\n", 228, 0, "", 0},
        {"controller input", "Machine/Start=0//108\n", 228, 0, "", 0x108},
        {"group on a jog id past 1187", "Jog Axis X-Y- Step=0//1001\n", 1188, 0, "", 0},
        {"group 4", "Jog Axis Y+ Step=0//8004\n", 1173, 0, "", 0x8004},
        {"unknown path", "No/Such Command=27\n", 227, 0, "", 0},
        {"internal item never gets a key", "/Machine/Tools/Active=27\n", 275, 0, "", 0},
        {"path is case-sensitive", "machine/start=27\n", 228, 0, "", 0},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        // (JUCE's replaceWithData deletes the file for no bytes.)
        ASSERT_TRUE(ReplaceFileSafely(ProfileFile("Keys.txt").getFullPathName().toStdString(), k.text.data(),
                                      k.text.size()));
        Command& c = MakeCommand();
        const CommandItem* item = c.GetItem(k.id);
        EXPECT_EQ(item->keyValue, k.key);
        EXPECT_EQ(item->keyText, juce::String::fromUTF8(k.keyText));
        // A binding that breaks a rule becomes 0. On a jog id one group digit goes with an input
        // from 1 to 8, so 1000, 1009 and 3001 (1000 and 2000 together) are dropped and 8004 stays.
        // Ids outside the jog range take 108 but not 1001. The nine-digit 100001001 must give 0;
        // cut to 32 bits it would pass as 1001.
        EXPECT_EQ(item->keyFlags, k.binding);
        // Only what the file names: Escape is nobody's key here.
        if (k.key != 27)
        {
            EXPECT_EQ(c.FindIdByKey(27), 0);
        }
    }

    // Lookups: the alias without regard to case, the lowest id on duplicates.
    const std::string text = "Machine/Start=0/\"go\"\nMachine/Stop=5/\"GO\"\nMachine/Pause=5\n";
    ASSERT_TRUE(ProfileFile("Keys.txt").replaceWithData(text.data(), text.size()));
    Command& c = MakeCommand();
    EXPECT_EQ(c.FindIdByKeyText("Go"), 228);
    EXPECT_EQ(c.FindIdByKeyText(""), 0);
    EXPECT_EQ(c.FindIdByKey(5), 229);
    // Items without a key hold 0 and items without an alias hold an empty text. Both lookups treat
    // these as no match; otherwise they would return the first command that has no shortcut.
    EXPECT_EQ(c.FindIdByKey(0), 0);
    EXPECT_EQ(c.GetItem(228)->shortcutText, "go");
}

// The writer's form, the one the settings page writes with too.
TEST(CommandKeysWriter, LinesInTheFilesForm)
{
    // The short form is used when there is neither alias nor binding. Either of them brings in the
    // quoted field, and the binding field follows only for a positive binding: -1 gives the quotes
    // and nothing after them.
    EXPECT_EQ(Command::FormatKeyLine({"View/Top View", 268435646, "", 0}), "View/Top View=268435646\n");
    EXPECT_EQ(Command::FormatKeyLine({"Jog Axis X-", 8858370129LL, "", 0x1001}),
              "Jog Axis X-=8858370129/\"\"/1001\n");
    EXPECT_EQ(Command::FormatKeyLine({"Machine/Start", 0, "go", 0}), "Machine/Start=0/\"go\"\n");
    EXPECT_EQ(Command::FormatKeyLine({"Machine/Start", 27, "", -1}), "Machine/Start=27/\"\"\n");
    // Written and read back, an alias holding "=" and "/" survives.
    const std::vector<CommandKeyEntry> entries = {{"Machine/Start", 27, "a=b/c", 0x108}, {"Machine/Stop", 0, "", 0}};
    // The quotes are what keeps "=" and "/" in the alias from being taken as separators, so the
    // writer and ParseKeys have to agree on them.
    const auto parsed = Command::ParseKeys(Command::FormatKeyLine(entries[0]) + Command::FormatKeyLine(entries[1]));
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0].keyText, "a=b/c");
    EXPECT_EQ(parsed[0].binding, 0x108);
    EXPECT_EQ(parsed[0].keyValue, 27);
}

// Menu entries carry name, id, states and shortcut text of their item.
TEST_F(CommandTable, MenuEntries)
{
    Command& c = MakeCommand();
    c.GetItem(880)->enabled = true;
    c.GetItem(166)->ticked = true;
    juce::PopupMenu sub;
    c.AddMenuItem(880, sub);
    c.AddMenuItem(155, sub);
    // Id 1203 lies outside the table and adds no entry, which is why the submenu is expected to
    // hold two entries after three calls. The same goes for -1 in the main menu below.
    c.AddMenuItem(1203, sub);
    juce::PopupMenu menu;
    // The last argument decides whether the submenu's own entry can be chosen. With false its item
    // id is 0, and with true it carries the command's id, 165 in the next call.
    c.AddSubMenu(879, menu, sub, false);
    c.AddSubMenu(165, menu, juce::PopupMenu(), true);
    c.AddSubMenu(-1, menu, sub, true);

    // The pointers refer to items owned by the menus, so they are good only while menu is alive
    // and unchanged.
    std::vector<const juce::PopupMenu::Item*> top, inner;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        top.push_back(&it.getItem());
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0]->text, "Move");
    EXPECT_EQ(top[0]->itemID, 0);
    EXPECT_EQ(top[1]->itemID, 165);
    ASSERT_NE(top[0]->subMenu, nullptr);
    for (juce::PopupMenu::MenuItemIterator it(*top[0]->subMenu); it.next();)
        inner.push_back(&it.getItem());
    ASSERT_EQ(inner.size(), 2u);
    EXPECT_EQ(inner[0]->text, "To Zero");
    EXPECT_EQ(inner[0]->itemID, 880);
    EXPECT_TRUE(inner[0]->isEnabled);
    EXPECT_EQ(inner[1]->shortcutKeyDescription, "F1");
    EXPECT_EQ(inner[1]->isEnabled, c.GetItem(155)->enabled.load());
}

// Settings OK rewrites the key file's edited lines where they stand: the
// hand-written lines (comments, blank lines, commands the page does not
// list, lines the reader skips) keep their places, and a binding that had
// no line is added at the end.
TEST(CommandKeysWriter, AnEditKeepsEveryLineWhereItStands)
{
    // The entries are the bindings to be written, and the edited set names the paths the edit is
    // responsible for. An edited path without an entry loses its line, while a path outside the
    // set is left alone, as Machine/Reconnect is in the first case.
    const std::vector<CommandKeyEntry> topView66 = {{"View/Top View", 66, {}, 0}};
    // View/Top View is missing from these entries. In the case that adds new bindings it is in the
    // edited set, so its line disappears, and the two commands without a line are appended in the
    // order given here.
    const std::vector<CommandKeyEntry> startAndStop = {{"Machine/Start", 0, "go", 0}, {"Machine/Stop", 123, {}, 0}};
    const struct
    {
        const char* name;
        const char* before;
        std::vector<CommandKeyEntry> entries;
        std::set<juce::String> edited;
        const char* after;
    } cases[] = {
        {"changed in place between hand-written lines",
         "# my keys\nMachine/Reconnect=70\nView/Top View=65\n; end\n", topView66, {"View/Top View"},
         "# my keys\nMachine/Reconnect=70\nView/Top View=66\n; end\n"},
        {"blank lines and skipped lines stay", "a line the reader skips\n\nView/Top View=65\n\n# last\n", topView66,
         {"View/Top View"}, "a line the reader skips\n\nView/Top View=66\n\n# last\n"},
        {"a new binding goes to the end", "# mine\nView/Top View=65\n# last\n", startAndStop,
         {"View/Top View", "Machine/Start", "Machine/Stop"},
         "# mine\n# last\nMachine/Start=0/\"go\"\nMachine/Stop=123\n"},
        {"an earlier line of the path goes, the one that counts changes", "View/Top View=64\n# top\nView/Top View=65\n",
         topView66, {"View/Top View"}, "# top\nView/Top View=66\n"},
        {"the other lines stay as written", "Machine/Stop=5\r\nView/Top View=65\r\n# end\r\n", topView66,
         {"View/Top View"}, "Machine/Stop=5\r\nView/Top View=66\n# end\r\n"},
        {"an edited line is written in the writer's form", "Machine/Start= 0/'go'\n# x\nMachine/Stop=1\n",
         startAndStop, {"Machine/Start", "Machine/Stop"}, "Machine/Start=0/\"go\"\n# x\nMachine/Stop=123\n"},
        {"a binding taken away: its line goes", "# a\nMachine/Stop=5\n# b\n", topView66,
         {"View/Top View", "Machine/Stop"}, "# a\n# b\nView/Top View=66\n"},
        {"no line end at the end", "# a\nView/Top View=65", topView66, {"View/Top View"},
         "# a\nView/Top View=66\n"},
        {"an empty file", "", topView66, {"View/Top View"}, "View/Top View=66\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto edited = [&](const juce::String& path) { return c.edited.count(path) != 0; };
        // The merge works on text alone and touches no file. When a path has several lines the
        // last one is rewritten, matching the reader, for which the later line wins, and the
        // earlier ones are dropped. A rewritten line ends in a plain line feed even among lines
        // with CR LF, and it gets a line end where the old last line had none.
        EXPECT_EQ(Command::MergeKeyLines(c.before, c.entries, edited), juce::String(c.after));
    }
}
