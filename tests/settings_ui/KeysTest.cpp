// OK's shortcut keys: the entries written to "Keys.txt" and set in the
// command table, conflict marks, a file that cannot be written, a busy
// machine.

#include "SettingsUiSupport.h"
#include "app/KeyPressText.h"
#include "kinematics/KinematicsItem.h"
#include "settings/SettingsReaders.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/toolkit/MyDocumentWindow.h"

#include <map>

namespace
{
class SettingsKeys : public SettingsUi::Fixture
{
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        MakeCommand();
        entries = Form_Settings::BuildShortcutEntries(*gCommand);
    }
    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        GuiTest::Settle();
        Fixture::TearDown();
    }

    ShortcutEntry& Entry(const juce::String& path)
    {
        for (ShortcutEntry& e : entries)
            if (e.path == path)
                return e;
        ADD_FAILURE() << "no entry " << path;
        static ShortcutEntry none;
        return none;
    }
    CommandItem& Item(const juce::String& path)
    {
        for (int id = 0; id < Command::kCount; ++id)
            if (CommandItem* item = gCommand->GetItem(id))
                if (item->path == path)
                    return *item;
        ADD_FAILURE() << "no command " << path;
        static CommandItem none;
        return none;
    }
    juce::String KeysText() { return ProfileFile("Keys.txt").loadFileAsString(); }

    std::vector<ShortcutEntry> entries;
};

juce::String KeyText(int64_t key)
{
    return juce::String::fromUTF8(KeyPressToText(key).c_str());
}
} // namespace

TEST_F(SettingsKeys, EntriesBecomeLinesAndTheCommandTable)
{
    const struct
    {
        const char* path;
        int64_t key;
        const char* text;
        int pin;
        bool keyMark, textMark, pinMark;
        const char* line;       // "" when the entry has no line
        int64_t tableKey;
        const char* tableText;
        int tableFlags;
    } cases[] = {
        // key only, key and text, text only
        {"View/Top View", 65, "", 0, false, false, false, "View/Top View=65", 65, "", 0},
        {"View/Side View", 66, "side", 0, false, false, false, "View/Side View=66/\"side\"", 66, "side", 0},
        {"View/Front View", 0, "front", 0, false, false, false, "View/Front View=0/\"front\"", 0, "front", 0},
        // a jog input, pin -1 with a text, a jog group on a command that takes none
        {"Jog Axis X-", 0, "", 0x1001, false, false, false, "Jog Axis X-=0/\"\"/1001", 0, "", 0x1001},
        {"View/Zoom In", 0, "zi", -1, false, false, false, "View/Zoom In=0/\"zi\"", 0, "zi", 0},
        {"View/Zoom Out", 0, "", 0x1001, false, false, false, "View/Zoom Out=0/\"\"/1001", 0, "", 0},
        // a live key mark drops the key only; a stale one drops nothing
        {"View/Zoom Position", 65, "zp", 0, true, false, false, "View/Zoom Position=0/\"zp\"", 0, "zp", 0},
        {"View/Zoom Part", 90, "", 0, true, true, true, "View/Zoom Part=90", 90, "", 0},
        // a live text mark with nothing else: no line
        {"View/Follow Position", 0, "side", 0, false, true, false, "", 0, "", 0},
        // a live pin mark keeps the key
        {"Jog Axis X+", 77, "", 0x1001, false, false, true, "Jog Axis X+=77", 77, "", 0},
        // a cleared entry, an untouched one
        {"Machine/Pause", 0, "", 0, false, false, false, "", 0, "", 0},
    };
    for (const auto& c : cases)
    {
        ShortcutEntry& e = Entry(c.path);
        e.key = c.key;
        e.text = c.text;
        e.pin = c.pin;
        e.keyConflict = c.keyMark;
        e.textConflict = c.textMark;
        e.pinConflict = c.pinMark;
    }
    Report::ClearLog();
    ASSERT_TRUE(Form_Settings::WriteKeys(entries));

    const juce::String text = KeysText();
    juce::StringArray lines;
    lines.addLines(text);
    lines.removeEmptyStrings();
    std::map<juce::String, CommandKeyEntry> read;
    for (const CommandKeyEntry& e : Command::ParseKeys(text))
        read[e.path] = e;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        if (juce::String(c.line).isEmpty())
        {
            EXPECT_EQ(read.count(c.path), 0u);
            for (const juce::String& l : lines)
                EXPECT_FALSE(l.startsWith(juce::String(c.path) + "="));
        }
        else
        {
            EXPECT_TRUE(lines.contains(c.line)) << text;
        }
        const CommandItem& item = Item(c.path);
        EXPECT_EQ(item.keyValue, c.tableKey);
        EXPECT_EQ(item.keyText, c.tableText);
        EXPECT_EQ(item.keyFlags, c.tableFlags);
        juce::String shortcut = c.tableKey != 0 ? KeyText(c.tableKey) : juce::String();
        if (juce::String(c.tableText).isNotEmpty())
            shortcut = c.tableKey != 0 ? shortcut + "   /" + c.tableText : juce::String(c.tableText);
        EXPECT_EQ(item.shortcutText, shortcut);
    }
    // The untouched E-stop keeps its key; lines follow the command ids.
    EXPECT_EQ(Item("Machine/Emergency Stop").keyValue, 27);
    EXPECT_TRUE(lines.contains("Machine/Emergency Stop=27"));
    int lastId = -1;
    for (const juce::String& l : lines)
    {
        const CommandItem& item = Item(l.upToFirstOccurrenceOf("=", false, false));
        EXPECT_GT(item.id, lastId) << l;
        lastId = item.id;
    }
    // Each dropped binding is logged.
    EXPECT_TRUE(Report::LogContains("View/Zoom Position: key"));
    EXPECT_TRUE(Report::LogContains("View/Follow Position: MDI text \"side\""));
    EXPECT_TRUE(Report::LogContains("Jog Axis X+: input 1001"));
    EXPECT_FALSE(Report::LogContains("View/Zoom Part"));
    // The key list follows: the new key finds its command, the dropped one does not.
    EXPECT_EQ(gCommand->FindIdByKey(65), Item("View/Top View").id);
    EXPECT_EQ(gCommand->FindIdByKeyText("zp"), Item("View/Zoom Position").id);
    EXPECT_EQ(gCommand->FindIdByKey(8), 0);
}

TEST_F(SettingsKeys, AKeyFileThatCannotBeWrittenKeepsTheTable)
{
    const juce::File keys = ProfileFile("Keys.txt");
    ASSERT_TRUE(keys.deleteFile());
    ASSERT_TRUE(keys.createDirectory());   // no file can replace a folder
    for (ShortcutEntry& e : entries)
        e.key = 0;
    Entry("View/Top View").key = 65;
    Report::ClearLog();
    EXPECT_FALSE(Form_Settings::WriteKeys(entries));
    EXPECT_TRUE(keys.isDirectory());
    EXPECT_EQ(Item("Machine/Emergency Stop").keyValue, 27);
    EXPECT_EQ(gCommand->FindIdByKey(27), Item("Machine/Emergency Stop").id);
    EXPECT_EQ(Item("View/Top View").keyValue, 268435646);
    EXPECT_TRUE(Report::LogContains("could not be saved"));
}

TEST_F(SettingsKeys, ABusyMachineGetsNoneOfTheWrites)
{
    struct Model : KinematicsItem
    {
        Model() : KinematicsItem(9002, "BusyTest", "test", {"a"}) {}
        KinematicsBase* Create() const override { return nullptr; }
    } model;
    model.SetParamValue(0, 1.0);

    const juce::String before = KeysText();
    for (int way = 0; way < 2; ++way)
    {
        SCOPED_TRACE(way == 0 ? "a settings reader runs" : "the controller works");
        auto edits = std::make_shared<SettingsEdits>();
        edits->shortcutsListed = true;
        edits->shortcuts = entries;
        for (ShortcutEntry& e : edits->shortcuts)
            e.key = 0;
        edits->kinematics = Form_Settings::BuildKinematicsCopies();
        for (KinematicsParamCopy& k : edits->kinematics)
            if (k.id == 9002)
                k.values = {5.0};
        auto copy = std::make_unique<SettingsStruct>(gSettings);
        copy->units = gSettings.units == 1 ? 0 : 1;
        const int units = gSettings.units;

        const int token = 0;
        if (way == 0)
            SettingsReaders::Starting(&token);
        else
            SetMachine(true, true, false);
        MainForm::OnSettingsResult(MyDocumentWindow::kOk, copy.release(), edits);
        if (way == 0)
            SettingsReaders::Cancel(&token);
        else
            SetMachine(false, false, true);

        EXPECT_EQ(KeysText(), before);
        EXPECT_EQ(Item("Machine/Emergency Stop").keyValue, 27);
        EXPECT_DOUBLE_EQ(model.GetParamValue(0), 1.0);
        EXPECT_EQ(gSettings.units, units);
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        GuiTest::Settle();
    }
}

TEST_F(SettingsKeys, TheWindowListsTheCommandsOfTheTable)
{
    // A user-defined slot without a script is left out, one with a name is listed.
    Form_Settings& form = Open();
    ASSERT_GT(form.GetCommandCount(), 0);
    EXPECT_EQ(form.GetCommand(-1), nullptr);
    EXPECT_EQ(form.GetCommand(form.GetCommandCount()), nullptr);
    int lastId = 0;
    for (int i = 0; i < form.GetCommandCount(); ++i)
    {
        const ShortcutEntry& e = *form.GetCommand(i);
        EXPECT_GT(e.id, lastId);
        lastId = e.id;
        EXPECT_FALSE(e.path.startsWithChar('/'));
        EXPECT_FALSE(e.path.isEmpty());
        EXPECT_FALSE(e.id >= 277 && e.id <= 532) << e.id;
        EXPECT_LT(e.id, 1200);
        EXPECT_EQ(e.depth, juce::StringArray::fromTokens(e.path, "/", "").size()) << e.path;
        EXPECT_FALSE(e.path.startsWith("Machine/UserDefined_UD") && e.name.startsWith("UserDefined_UD")) << e.path;
    }
    const ShortcutEntry& stop = Entry("Machine/Emergency Stop");
    EXPECT_EQ(stop.key, 27);
    EXPECT_EQ(Entry("Jog Axis X-").pin, 0x1001);
}

// OK writes the lines of the commands the page lists and keeps every other
// line of "Keys.txt" as it was, in its order: a command the page does not
// list (its key, MDI text and input go on working), a path of no command,
// an earlier line of the same path, a line the reader skips.
TEST_F(SettingsKeys, OkKeepsTheLinesOfKeysTxtThePageDoesNotEdit)
{
    const int64_t ctrlR = (int64_t(2) << 32) | 'r';
    const juce::String reconnect = "Machine/Controller/Reconnect=" + juce::String(ctrlR) + "/\"rc\"/101";
    const juce::StringArray kept = {
        "Machine/Controller/Reconnect=70",   // an earlier line: the later one counts
        "Tools/A Command To Come=71/\"later\"",
        reconnect,
        "a line the reader skips",
    };
    juce::String text;
    text << kept[0] << "\r\n" << Command::FormatKeyLine({"View/Top View", 65, {}, 0}) << kept[1] << "\n\n";
    for (const CommandKeyEntry& e : Command::GetDefaultKeys())
        if (e.path != "View/Top View")
            text << Command::FormatKeyLine(e);
    text << kept[2] << "\n" << kept[3] << "\n";
    ASSERT_TRUE(ProfileFile("Keys.txt").replaceWithText(text));
    MakeCommand();
    ASSERT_EQ(Item("Machine/Controller/Reconnect").keyValue, ctrlR);

    // The page changes one key; OK.
    SetMachine(false, false, true);
    Open();
    std::shared_ptr<SettingsEdits> edits = form->GetEdits();
    for (ShortcutEntry& e : edits->shortcuts)
    {
        ASSERT_NE(e.path, "Machine/Controller/Reconnect") << "the page does not list it";
        if (e.path == "View/Top View")
            e.key = 66;
    }
    auto* taken = new SettingsStruct(*copy);
    Close();
    MainForm::OnSettingsResult(MyDocumentWindow::kOk, taken, edits);

    juce::StringArray lines;
    lines.addLines(KeysText());
    EXPECT_TRUE(lines.contains("View/Top View=66")) << KeysText();
    EXPECT_FALSE(lines.contains("View/Top View=65"));
    EXPECT_TRUE(lines.contains("Machine/Emergency Stop=27"));
    int last = -1;
    for (const juce::String& k : kept)
    {
        const int at = lines.indexOf(k);
        EXPECT_GT(at, last) << k << " kept, in its order:\n" << KeysText();
        last = std::max(at, last);
    }
    const CommandItem& item = Item("Machine/Controller/Reconnect");
    EXPECT_EQ(item.keyValue, ctrlR);
    EXPECT_EQ(item.keyText, "rc");
    EXPECT_EQ(item.keyFlags, 0x101);
    EXPECT_EQ(gCommand->FindIdByKey(ctrlR), item.id) << "its key reconnects";
    EXPECT_EQ(gCommand->FindIdByKeyText("rc"), item.id);
    EXPECT_EQ(gCommand->FindIdByKey(66), Item("View/Top View").id);
}

// A "Keys.txt" that cannot be read as text is not replaced by OK: what it
// holds is not known.
TEST_F(SettingsKeys, OkLeavesAKeyFileThatIsNotTextAsItIs)
{
    const std::string bytes("Machine/Controller/Reconnect=70\n\0\1\2", 35);
    const juce::File keys = ProfileFile("Keys.txt");
    ASSERT_TRUE(keys.replaceWithData(bytes.data(), bytes.size()));
    Entry("View/Top View").key = 65;
    Report::ClearLog();
    EXPECT_FALSE(Form_Settings::WriteKeys(entries));
    juce::MemoryBlock after;
    ASSERT_TRUE(keys.loadFileAsData(after));
    EXPECT_EQ(std::string(static_cast<const char*>(after.getData()), after.getSize()), bytes);
    EXPECT_TRUE(Report::LogContains("is not a text file"));
    EXPECT_EQ(Item("View/Top View").keyValue, 268435646) << "the table stays as it was";
}
