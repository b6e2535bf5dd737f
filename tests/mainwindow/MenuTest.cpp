// The menu bar's menus built from the real command table: ids, separators,
// submenus, flags and the texts set while a menu is built; a busy form; the
// limits of the language and tool lists; choosing an entry.

#include "MainWindowTestSupport.h"

#include "app/RecentFiles.h"
#include "interp/ToolTable.h"
#include "ui/panels/Comp_GCode.h"

#include <cstring>
#include <mutex>

using namespace MainWindowTest;

namespace
{
// A menu as text: an entry is its id, a separator "-", a submenu its text
// (with "#id" when the entry runs an id) and its entries in brackets.
std::string Shape(const juce::PopupMenu& menu)
{
    std::string out;
    // Without the recursive flag the iterator stays on this level; submenus are reached by the
    // call to Shape below, which puts their entries in the brackets.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const juce::PopupMenu::Item& item = it.getItem();
        if (!out.empty())
            out += ' ';
        if (item.isSeparator)
            out += '-';
        else if (item.subMenu != nullptr)
        {
            out += item.text.toStdString();
            // Id 0 means the submenu entry itself runs nothing. One that does reads like
            // "Spindle#262(263 264)".
            if (item.itemID != 0)
                out += "#" + std::to_string(item.itemID);
            out += "(" + Shape(*item.subMenu) + ")";
        }
        else
            out += std::to_string(item.itemID);
    }
    return out;
}

// Both ends are included: Range(112, 114) gives "112 113 114".
std::string Range(int first, int last)
{
    std::string out;
    for (int id = first; id <= last; ++id)
        out += (out.empty() ? "" : " ") + std::to_string(id);
    return out;
}

// The entry with the id anywhere in the menu; null when there is none.
const juce::PopupMenu::Item* Find(const juce::PopupMenu& menu, int id)
{
    // The flag makes the iterator descend into submenus. The returned pointer refers to an item
    // inside the menu, so it holds only while that menu lives unchanged.
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (it.getItem().itemID == id && !it.getItem().isSeparator)
            return &it.getItem();
    return nullptr;
}

// The submenu entry with the text anywhere in the menu.
const juce::PopupMenu* FindSub(const juce::PopupMenu& menu, const juce::String& text)
{
    // The first match wins, which matters for texts used twice: the Machine menu has a "Select"
    // under Tools and another under Coordinate System, and the one under Tools comes first.
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (it.getItem().subMenu != nullptr && it.getItem().text == text)
            return it.getItem().subMenu.get();
    return nullptr;
}

// No menu begins with a separator or holds two in a row.
void ExpectSeparatorsSound(const juce::PopupMenu& menu, const std::string& where)
{
    // Starting with true makes a separator in first place fail the same check as two in a row.
    // Each submenu starts afresh through the recursive call.
    bool previousSeparator = true;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const juce::PopupMenu::Item& item = it.getItem();
        if (item.isSeparator)
        {
            EXPECT_FALSE(previousSeparator) << where;
        }
        previousSeparator = item.isSeparator;
        if (item.subMenu != nullptr)
            ExpectSeparatorsSound(*item.subMenu, where + "/" + item.text.toStdString());
    }
}

// The interpreter's tables and state are written under its lock: the
// engine's thread reads them.
void SetTool(int n, double diameter, const char* name)
{
    std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
    Interpreter::ToolRec* t = gInterpreter.tables.tools.Get(n);
    ASSERT_NE(nullptr, t);
    t->number = n;
    t->diameter = diameter;
    // The cleared array and the copy of at most size - 1 characters keep the name terminated; a
    // longer name is cut.
    std::memset(t->name, 0, sizeof t->name);
    std::strncpy(t->name, name, sizeof t->name - 1);
}

void SetCurrentTool(int n)
{
    std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
    gInterpreter.state.modal.currentTool = n;
}
} // namespace

// Adds to the window fixture the building of a single menu and the cleanup of two more globals,
// the recent files and the interpreter's tool table, which the base TearDown does not touch.
class Menus : public WindowEnv
{
protected:
    void TearDown() override
    {
        gRecentFiles.clear();
        {
            // The guard has a block of its own so that the lock is free again before the base
            // TearDown closes the window; the engine's thread takes an interest in the same lock.
            std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
            gInterpreter.tables.tools.Clear();
        }
        WindowEnv::TearDown();
    }

    // The window builds the menu anew on each call, so a change of state shows only in a menu
    // fetched after it. OpenWindow must have been called first.
    juce::PopupMenu Menu(int index) { return window->getMenuForIndex(index, {}); }
};

TEST_F(Menus, NamesAndTheLayoutOfEveryMenu)
{
    MakeLanguages(2);
    // Two recent files give the ids 6 and 7 below, and the two languages together with English
    // give 120 to 122.
    gRecentFiles = juce::StringArray{"/tmp/a.nc", "/tmp/b.nc"};
    MainWindow& w = OpenWindow();
    EXPECT_EQ(juce::StringArray({"File", "View", "Program", "Machine", "Help"}), w.getMenuBarNames());

    EXPECT_EQ("2 3 Recent Files(6 7) - " + Range(106, 111) + " - " + Range(112, 114) + " - " + Range(115, 118)
                  + " - Language(120 121 122) - 152",
              Shape(Menu(0)));
    EXPECT_EQ(Range(155, 158) + " - " + Range(159, 162) + " - 163 164 - Show(" + Range(166, 177)
                  + ") - Panel(179 180 181) - 182",
              Shape(Menu(1)));
    EXPECT_EQ("185 186 - Lines(188 189 190 191 - 192 193 - 194 195 196 - 197) MDI(199 200 201) "
              "Bookmarks(203 204 205 - 206 207 - Set(209 210)) - "
                  + Range(211, 216) + " - 217 218 - 219 - 223 224",
              Shape(Menu(2)));
    EXPECT_EQ("1134 1135 - 1139 - 1140 - 1141", Shape(Menu(4)));

    // Opens each per-axis submenu, which holds eleven consecutive ids, such as 884 to 894 under
    // Machine Position's "Move".
    const std::string axes = "Axis To Zero(";
    const std::string machine = Shape(Menu(3));
    // Change and Select are expected empty because this test defines no tools.
    const std::string expected =
        "227 - 228 229 230 - Advanced(256 - 257 258 259 - 254) "
        "Options(232 233 234 Override(Traverse(237 - 238 239 240) Feed(242 - 243 244 245) "
        "Spindle(248 - 249 250 251))) - 260 261 Spindle#262(263 264) Outputs("
        + Range(266, 273) + ") - Tools(275 - Change() Select() - 878) - Move(880 881 " + axes + Range(884, 894)
        + ") - 895 896 - 897 898 - 899 900 - 901) Absolute Position(903 904 " + axes + Range(907, 917)
        + ") - 918 919 - 920 921 - 922) Work Position(924 925 " + axes + Range(928, 938)
        + ") - 940 941 - 942 - 939) Work Offset(944 945 " + axes + Range(948, 958) + ")) Tool Offset(960 961 "
        + axes + Range(964, 974) + ") - 975 - 976) Coordinate System(978 - Select(" + Range(980, 988)
        + ") - 989 990 " + axes + Range(993, 1003) + ")) - 1004 Measure(1006 1007 - 1008 - 1009) - User Defined(";
    // Only the part up to "User Defined(" is compared as a prefix, since the entries after it
    // depend on the scripts present. The fixed tail is searched for separately.
    EXPECT_EQ(expected, machine.substr(0, expected.size()));
    EXPECT_NE(std::string::npos, machine.find(" - 1120) - Controller(1122 1123 - 1124 - Advanced(1126 1128))"))
        << machine;

    for (int i = 0; i < 5; ++i)
        ExpectSeparatorsSound(Menu(i), w.getMenuBarNames()[i].toStdString());
    // Anything else is empty.
    EXPECT_EQ(0, Menu(5).getNumItems());
    // The indices on either side of the valid range 0 to 4 must give an empty menu.
    EXPECT_EQ(0, Menu(-1).getNumItems());
}

TEST_F(Menus, EntriesCarryTheTableStatesNamesAndShortcuts)
{
    OpenWindow();
    const juce::PopupMenu file = Menu(0);
    const CommandItem* exit = gCommand->GetItem(152);
    const juce::PopupMenu::Item* entry = Find(file, 152);
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(exit->name, entry->text);
    EXPECT_EQ(exit->enabled.load(), entry->isEnabled);
    EXPECT_TRUE(entry->isEnabled);

    // Ticked and shortcut text as the table holds them after the menu's
    // state update.
    const juce::PopupMenu machine = Menu(3);
    // 263 and 264 sit side by side under Spindle; one ticked and one not shows that the tick is
    // set per entry.
    const juce::PopupMenu::Item* cw = Find(machine, 263);
    ASSERT_NE(nullptr, cw);
    EXPECT_TRUE(cw->isTicked);
    EXPECT_FALSE(Find(machine, 264)->isTicked);
    const juce::PopupMenu::Item* stop = Find(machine, 227);
    ASSERT_NE(nullptr, stop);
    EXPECT_EQ(gCommand->GetItem(227)->shortcutText, stop->shortcutKeyDescription);
    // Without this, the comparison above would also pass with two empty texts.
    EXPECT_TRUE(stop->shortcutKeyDescription.isNotEmpty());
}

TEST_F(Menus, TextsSetWhileTheMenuIsBuilt)
{
    OpenWindow();
    gSettings.speedTraverseOverride = 1.0;
    // The overrides are factors shown as percentages with one decimal, so 0.555 becomes "55.5%".
    gSettings.speedFeedOverride = 0.555;
    gSettings.speedSpindleOverride = 1.5;
    // The numbers leave gaps on purpose of the check: ids must follow the tool number, not the
    // position in the list.
    SetTool(3, 6.35, "Endmill");
    SetTool(7, 3.0, "");
    SetTool(8, 0.127, "Fr\xe4ser 2"); // code page 1252, no UTF-8
    // No active tool, which the menu shows as "---".
    SetCurrentTool(-1);

    juce::PopupMenu machine = Menu(3);
    EXPECT_EQ(juce::String("Current: 100.0%"), Find(machine, 237)->text);
    EXPECT_EQ(juce::String("Current: 55.5%"), Find(machine, 242)->text);
    EXPECT_EQ(juce::String("Current: 150.0%"), Find(machine, 248)->text);
    EXPECT_EQ(juce::String("Active Tool: ---"), Find(machine, 275)->text);
    EXPECT_EQ(juce::String("Active Coordinate System: ") + juce::String(gInterpreter.state.modal.coordSystem),
              Find(machine, 978)->text);

    const juce::PopupMenu* change = FindSub(machine, "Change");
    const juce::PopupMenu* select = FindSub(machine, "Select");
    ASSERT_NE(nullptr, change);
    ASSERT_NE(nullptr, select);
    // Change ids are 276 plus the tool number and Select ids 577 plus it, so tool 7 is 283 and
    // 584.
    EXPECT_EQ("279 283 284", Shape(*change));
    EXPECT_EQ("580 584 585", Shape(*select));
    EXPECT_EQ(juce::String("Tool: 3, Dia: 6.35, Endmill"), Find(*change, 279)->text);
    EXPECT_EQ(juce::String("Tool: 3, Dia: 6.35, Endmill"), Find(*select, 580)->text);
    // An empty name drops the last comma as well, and the diameter is written with two decimals.
    EXPECT_EQ(juce::String("Tool: 7, Dia: 3.00"), Find(*change, 283)->text);
    // The single byte e4 must arrive as the UTF-8 pair c3 a4, and 0.127 is rounded to 0.13.
    EXPECT_EQ(juce::String(juce::CharPointer_UTF8("Tool: 8, Dia: 0.13, Fr\xc3\xa4ser 2")), Find(*change, 284)->text);

    SetCurrentTool(3);
    // The texts are set during building, so the menu has to be fetched again. The assignment
    // replaces the old items; change and select must not be used after it.
    machine = Menu(3);
    EXPECT_EQ(juce::String("Active Tool: 3"), Find(machine, 275)->text);
}

TEST_F(Menus, ToolListsStopAtTheDispatchedRangesAndLanguagesAtThirtyTwo)
{
    MakeLanguages(33);
    OpenWindow();
    for (int n = 1; n <= 300; ++n)
        SetTool(n, 1.0, "T");
    const juce::PopupMenu machine = Menu(3);
    // Both ranges hold 256 ids, so of the 300 tools the last one listed is number 256: 276 + 256 =
    // 532 and 577 + 256 = 833.
    EXPECT_EQ(Range(277, 532), Shape(*FindSub(machine, "Change")));
    EXPECT_EQ(Range(578, 833), Shape(*FindSub(machine, "Select")));

    // English and 33 files: 32 entries, and Exit stays Exit.
    const juce::PopupMenu file = Menu(0);
    // The 34 languages are cut to ids 120 to 151. One more entry would take 152, the id of Exit.
    EXPECT_EQ(Range(120, 151), Shape(*FindSub(file, "Language")));
    const juce::PopupMenu::Item* exit = Find(file, 152);
    ASSERT_NE(nullptr, exit);
    EXPECT_EQ(gCommand->GetItem(152)->name, exit->text);
}

TEST_F(Menus, UserScriptsAreGroupedByTen)
{
    // The scripts are written before OpenWindow so that they are in the profile when the command
    // table is made.
    for (int i = 0; i < 25; ++i)
        WriteFile(ProfileFolder() / "Scripts" / ("UD" + std::to_string(i + 1) + ".gcode"),
                  "(Script " + std::to_string(i + 1) + ")\nG0 X0\n");
    OpenWindow();
    ASSERT_GE(gCommand->GetUserScriptCount(), 25);
    const juce::PopupMenu machine = Menu(3);
    const juce::PopupMenu* user = FindSub(machine, "User Defined");
    ASSERT_NE(nullptr, user);
    std::string expected;
    for (int i = 0; i < gCommand->GetUserScriptCount(); ++i)
    {
        // The separator stands before the 11th and 21st script (i = 10 and 20), not after each
        // tenth, so a count of exactly ten leaves no extra one.
        if (i > 0 && i % 10 == 0)
            expected += " -";
        // The id follows the script's own number, not its place in the list: number 1 is expected
        // at 1021.
        expected += (i > 0 ? " " : "") + std::to_string(1020 + gCommand->GetUserScript(i)->number);
    }
    EXPECT_EQ(expected + " - 1120", Shape(*user));
}

TEST_F(Menus, BusyFormOpensEmptyMenus)
{
    OpenWindow();
    gMainForm->SetBusy(true);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(0, Menu(i).getNumItems()) << i;
    gMainForm->SetBusy(false);
    // Entries coming back once the flag is cleared shows that the busy state alone had emptied the
    // menus.
    EXPECT_GT(Menu(0).getNumItems(), 0);
}

TEST_F(Menus, ChoosingRunsTheIdAndWritesTheHistory)
{
    // This file is never created. Choosing it must still record its id, and any alert it raises is
    // closed in the loop.
    gRecentFiles = juce::StringArray{(root.path / "gone.nc").string()};
    MainWindow& w = OpenWindow();
    Comp_MDI& mdi = *gCompGCode->GetMDI();
    mdi.ClearHistory();
    struct Case
    {
        int id;
        int history; // 1 on, 0 off
        const char* written; // null: nothing
    };
    // The case table keeps pointers into these two strings, so they must be named variables that
    // outlive it.
    const std::string lastFile = "//" + gCommand->GetItem(4)->name.toStdString();
    const std::string topView = "//" + gCommand->GetItem(155)->name.toStdString();
    // 155 appears with the history on and off, so the same choice shows both outcomes of the
    // setting.
    const Case cases[] = {
        {155, 1, topView.c_str()},
        {155, 0, nullptr},
        // A recent file is recorded as Open Last File.
        {6, 1, lastFile.c_str()},
        // The MDI submenu and the jog commands are not recorded.
        {200, 1, nullptr},
        {199, 1, nullptr},
        {1145, 1, nullptr},
    };
    for (const Case& c : cases)
    {
        gSettings.displayCommandHistory = c.history;
        // Clearing the history and the ids here keeps the cases independent and lets the checks
        // below compare the whole history.
        mdi.ClearHistory();
        Executed().clear();
        w.menuItemSelected(c.id, 0);
        GuiTest::Settle();
        CloseAlerts();
        // The assertion must come before front(), which is undefined on an empty vector.
        ASSERT_FALSE(Executed().empty()) << c.id;
        // Only the first id is compared; a command may cause others after it.
        EXPECT_EQ(c.id, Executed().front());
        if (c.written == nullptr)
            EXPECT_EQ(0, mdi.GetHistory().size()) << c.id;
        else
            EXPECT_EQ(juce::StringArray(c.written), mdi.GetHistory()) << c.id;
    }
}
