// The main window's menu bar: five menus built anew from the command table
// each time one opens, and the bookkeeping of a chosen command in the input
// history.

#include "ui/mainwindow/MainWindow.h"

#include <cstring>

#include "app/Command.h"
#include "app/RecentFiles.h"
#include "core/SafeFile.h"
#include "interp/Interp.h"
#include "settings/SettingsStruct.h"
#include "settings/Translations.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/panels/Comp_GCode.h"
#include "ui/panels/Comp_MDI.h"

namespace
{
// The id range of each menu whose command states are computed before it is
// built: File, View, Program, Machine, Help.
constexpr int kMenuRanges[5][2] = {{2, 152}, {155, 182}, {185, 224}, {227, 1131}, {1134, 1141}};

// One menu under construction. A separator follows only an entry that is
// not one, so no menu begins with a separator or holds two in a row.
struct MenuBuilder
{
    // Held by reference, and every builder of one menu shares it. The builders live only while
    // getMenuForIndex runs; just the finished PopupMenu leaves it.
    Command& table;
    juce::PopupMenu menu;
    // Starts true so that a separator asked for before the first entry is dropped.
    bool afterSeparator = true;

    explicit MenuBuilder(Command& c) : table(c) {}

    // An id the table lacks is skipped and leaves afterSeparator as it was, so a group whose ids
    // are all absent doesn't leave two separators in a row.
    void Item(int id)
    {
        if (table.GetItem(id) == nullptr)
            return;
        table.AddMenuItem(id, menu);
        afterSeparator = false;
    }
    // Both ends are included, and gaps in the range are skipped by Item.
    void Items(int first, int last)
    {
        for (int id = first; id <= last; ++id)
            Item(id);
    }
    // An entry whose text is set now.
    void Named(int id, const juce::String& text)
    {
        if (table.SetItemName(id, text) != nullptr)
            Item(id);
    }
    void Separator()
    {
        if (afterSeparator)
            return;
        menu.addSeparator();
        afterSeparator = true;
    }
    // A complete submenu under the name of its own id; with useId the entry
    // itself runs the id.
    void Sub(int id, const MenuBuilder& sub, bool useId = false)
    {
        // Only a missing id leaves the submenu out; a submenu without entries is still added, as
        // Recent is when there are no files.
        if (table.GetItem(id) == nullptr)
            return;
        table.AddSubMenu(id, menu, sub.menu, useId);
        afterSeparator = false;
    }
};

juce::String Percent(double value)
{
    // The value is a factor with 1.0 as normal: 0.755 gives "Current: 75.5%".
    return "Current: " + juce::String(value * 100.0, 1) + "%";
}

// Axis To Zero: X, Y, Z, A, B, C, U, V, W, XY, UV from the first id.
MenuBuilder AxisToZero(Command& c, int first)
{
    MenuBuilder m(c);
    // Eleven entries, so a first id of 884 takes 884 to 894, and the caller's next entry can be
    // 895.
    m.Items(first, first + 10);
    return m;
}

MenuBuilder FileMenu(Command& c)
{
    MenuBuilder m(c);
    m.Item(2);
    m.Item(3);
    MenuBuilder recent(c);
    // At most 100 files, ids 6 to 105. HandleShortcut relies on the same range when it records a
    // recent file.
    for (int i = 0; i < gRecentFiles.size() && i < 100; ++i)
        recent.Item(6 + i);
    m.Sub(5, recent);
    m.Separator();
    m.Items(106, 111);
    m.Separator();
    m.Items(112, 114);
    m.Separator();
    m.Items(115, 118);
    m.Separator();
    MenuBuilder languages(c);
    const Translations* t = gTranslations;
    // The cap keeps the ids within 120 to 151, just below 152, the menu's last entry. Without
    // translations the count is 0 and the submenu is empty.
    const int count = t != nullptr ? juce::jmin(t->GetLanguageCount(), MainWindow::kMaxLanguages) : 0;
    for (int j = 0; j < count; ++j)
        languages.Item(120 + j);
    m.Sub(119, languages);
    m.Separator();
    m.Item(152);
    return m;
}

MenuBuilder ViewMenu(Command& c)
{
    MenuBuilder m(c);
    m.Items(155, 158);
    m.Separator();
    m.Items(159, 162);
    m.Separator();
    m.Item(163);
    m.Item(164);
    m.Separator();
    MenuBuilder show(c);
    show.Items(166, 177);
    m.Sub(165, show);
    m.Separator();
    MenuBuilder panel(c);
    panel.Items(179, 181);
    m.Sub(178, panel);
    m.Separator();
    m.Item(182);
    return m;
}

MenuBuilder ProgramMenu(Command& c)
{
    MenuBuilder m(c);
    m.Item(185);
    m.Item(186);
    m.Separator();
    MenuBuilder lines(c);
    lines.Items(188, 191);
    lines.Separator();
    lines.Items(192, 193);
    lines.Separator();
    lines.Items(194, 196);
    lines.Separator();
    lines.Item(197);
    m.Sub(187, lines);
    MenuBuilder mdi(c);
    mdi.Items(199, 201);
    m.Sub(198, mdi);
    MenuBuilder bookmarks(c);
    bookmarks.Items(203, 205);
    bookmarks.Separator();
    bookmarks.Items(206, 207);
    bookmarks.Separator();
    // Filled before it is attached to the bookmarks, which are in turn complete before they go
    // into the Program menu.
    MenuBuilder set(c);
    set.Items(209, 210);
    bookmarks.Sub(208, set);
    m.Sub(202, bookmarks);
    m.Separator();
    m.Items(211, 216);
    m.Separator();
    m.Items(217, 218);
    m.Separator();
    m.Item(219);
    m.Separator();
    m.Items(223, 224);
    return m;
}

// An override's submenu: the current value, then Reset, Increase, Decrease.
MenuBuilder OverrideMenu(Command& c, int first, double value)
{
    // Takes four ids in a row: with first 237, the value shows at 237 and the three actions are
    // 238 to 240. The submenu's own id is the one before first.
    MenuBuilder m(c);
    m.Named(first, Percent(value));
    m.Separator();
    m.Items(first + 1, first + 3);
    return m;
}

MenuBuilder MachineMenu(Command& c)
{
    MenuBuilder m(c);
    m.Item(227);
    m.Separator();
    m.Items(228, 230);
    m.Separator();

    // Entries appear in the order of these calls, not of their ids: 253 to 259 come before 231
    // here.
    MenuBuilder advanced(c);
    advanced.Item(256);
    advanced.Separator();
    advanced.Items(257, 259);
    advanced.Separator();
    advanced.Item(254);
    m.Sub(253, advanced);

    MenuBuilder options(c);
    options.Items(232, 234);
    MenuBuilder overrides(c);
    overrides.Sub(236, OverrideMenu(c, 237, gSettings.speedTraverseOverride));
    overrides.Sub(241, OverrideMenu(c, 242, gSettings.speedFeedOverride));
    overrides.Sub(247, OverrideMenu(c, 248, gSettings.speedSpindleOverride));
    options.Sub(235, overrides);
    m.Sub(231, options);
    m.Separator();

    m.Item(260);
    m.Item(261);
    MenuBuilder spindle(c);
    spindle.Items(263, 264);
    // With useId the entry runs command 262 itself besides opening its submenu.
    m.Sub(262, spindle, true);
    MenuBuilder outputs(c);
    outputs.Items(266, 273);
    m.Sub(265, outputs);
    m.Separator();

    // The tools, read under the interpreter's lock (a job changes them).
    MenuBuilder tools(c);
    // Declared outside the locked block because they are filled under the lock but attached to the
    // menu after it.
    MenuBuilder change(c);
    MenuBuilder select(c);
    {
        // Held through the whole loop, since the tool pointers lead into the interpreter's table,
        // and so that the active tool and the list belong to the same moment.
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        const int active = gInterpreter.state.modal.currentTool;
        // A negative number means no active tool and shows as "---"; 0 shows as a number.
        tools.Named(275, "Active Tool: " + (active < 0 ? juce::String("---") : juce::String(active)));
        // The command system dispatches 256 tools in each range.
        for (int n = 1; n <= MainWindow::kMaxMenuTools; ++n)
        {
            const Interpreter::ToolRec* tool = gInterpreter.tables.tools.Get(n);
            if (tool == nullptr || tool->number <= 0)
                continue;
            juce::String text = "Tool: " + juce::String(tool->number) + ", Dia: " + juce::String(tool->diameter, 2);
            // The length is bounded by the array, so a name that fills it without a closing zero
            // is not read past its end.
            const size_t length = strnlen(tool->name, sizeof tool->name);
            if (length > 0)
                text << ", " << TextFromFileBytes(tool->name, length).substring(0, 40);
            // The id comes from n, the text from the tool's own number. With n from 1 to 256 the
            // ids are 277 to 532 here and 578 to 833 below; 276 and 577 are the submenus' own.
            change.Named(276 + n, text);
            select.Named(577 + n, text);
        }
    }
    tools.Separator();
    tools.Sub(276, change);
    tools.Sub(577, select);
    tools.Separator();
    tools.Item(878);
    m.Sub(274, tools);
    m.Separator();

    MenuBuilder move(c);
    move.Items(880, 881);
    move.Sub(883, AxisToZero(c, 884));
    move.Separator();
    move.Items(895, 896);
    move.Separator();
    move.Items(897, 898);
    move.Separator();
    move.Items(899, 900);
    move.Separator();
    move.Item(901);
    m.Sub(879, move);

    MenuBuilder absolute(c);
    absolute.Items(903, 904);
    absolute.Sub(906, AxisToZero(c, 907));
    absolute.Separator();
    absolute.Items(918, 919);
    absolute.Separator();
    absolute.Items(920, 921);
    absolute.Separator();
    absolute.Item(922);
    m.Sub(902, absolute);

    MenuBuilder work(c);
    work.Items(924, 925);
    work.Sub(927, AxisToZero(c, 928));
    work.Separator();
    work.Items(940, 941);
    work.Separator();
    work.Item(942);
    work.Separator();
    work.Item(939);
    m.Sub(923, work);

    MenuBuilder workOffset(c);
    workOffset.Items(944, 945);
    workOffset.Sub(947, AxisToZero(c, 948));
    m.Sub(943, workOffset);

    MenuBuilder toolOffset(c);
    toolOffset.Items(960, 961);
    toolOffset.Sub(963, AxisToZero(c, 964));
    toolOffset.Separator();
    toolOffset.Item(975);
    toolOffset.Separator();
    toolOffset.Item(976);
    m.Sub(959, toolOffset);

    MenuBuilder coords(c);
    int coordSystem = 0;
    {
        // Held only to copy the number; the submenu is built after the lock is released.
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        coordSystem = gInterpreter.state.modal.coordSystem;
    }
    coords.Named(978, "Active Coordinate System: " + juce::String(coordSystem));
    coords.Separator();
    MenuBuilder coordSelect(c);
    coordSelect.Items(980, 988);
    coords.Sub(979, coordSelect);
    coords.Separator();
    coords.Items(989, 990);
    coords.Sub(992, AxisToZero(c, 993));
    m.Sub(977, coords);
    m.Separator();

    m.Item(1004);
    MenuBuilder measure(c);
    measure.Items(1006, 1007);
    measure.Separator();
    measure.Item(1008);
    measure.Separator();
    measure.Item(1009);
    m.Sub(1005, measure);
    m.Separator();

    MenuBuilder user(c);
    for (int i = 0; i < c.GetUserScriptCount(); ++i)
    {
        const UserScriptEntry* entry = c.GetUserScript(i);
        if (entry == nullptr)
            continue;
        // A break before every tenth list position. At i = 0 the builder drops it, as nothing
        // stands above it yet.
        if (i % 10 == 0)
            user.Separator();
        // The id follows the script's own number, not its position i, so a skipped entry doesn't
        // shift the commands of those after it.
        user.Item(Command::kFirstUserId + entry->number);
    }
    // Dropped when no script was listed, so 1120 then stands alone.
    user.Separator();
    user.Item(1120);
    m.Sub(1019, user);
    m.Separator();

    MenuBuilder controller(c);
    controller.Items(1122, 1123);
    controller.Separator();
    controller.Item(1124);
    controller.Separator();
    MenuBuilder controllerAdvanced(c);
    controllerAdvanced.Item(1126);
    controllerAdvanced.Item(1128);
    controller.Sub(1125, controllerAdvanced);
    m.Sub(1121, controller);
    return m;
}

MenuBuilder HelpMenu(Command& c)
{
    MenuBuilder m(c);
    m.Items(1134, 1135);
    m.Separator();
    m.Item(1139);
    m.Separator();
    m.Item(1140);
    m.Separator();
    m.Item(1141);
    return m;
}
} // namespace

juce::StringArray MainWindow::getMenuBarNames()
{
    // The order sets the index passed to getMenuForIndex, so it must match kMenuRanges and the
    // switch there.
    return {Translate("File"), Translate("View"), Translate("Program"), Translate("Machine"), Translate("Help")};
}

juce::PopupMenu MainWindow::getMenuForIndex(int index, const juce::String&)
{
    Command* table = gCommand;
    const MainForm* form = gMainForm;
    // The index is checked before it reaches kMenuRanges. While the form is busy, every menu opens
    // empty.
    if (table == nullptr || index < 0 || index > 4 || (form != nullptr && form->IsBusy()))
        return {};
    // Must come before the building, which adds the entries from the table. For index 2 it covers
    // ids 185 to 224.
    table->UpdateStates(kMenuRanges[index][0], kMenuRanges[index][1]);
    switch (index)
    {
    case 0: return FileMenu(*table).menu;
    case 1: return ViewMenu(*table).menu;
    case 2: return ProgramMenu(*table).menu;
    case 3: return MachineMenu(*table).menu;
    default: return HelpMenu(*table).menu;
    }
}

void MainWindow::menuItemSelected(int id, int)
{
    // The id alone decides, as no two menus share one; a menu choice thus runs and is recorded
    // like a shortcut key.
    HandleShortcut(id);
}

int MainWindow::HandleShortcut(int id)
{
    Command* table = gCommand;
    if (table == nullptr)
        return 0;
    // Runs first and is recorded only on success, so a refused command leaves nothing in the
    // history.
    const int r = table->Execute(id, nullptr, 0) ? 1 : 0;
    // The handler may have replaced the table (a profile load).
    table = gCommand;
    if (r == 0 || gSettings.displayCommandHistory == 0 || table == nullptr)
        return r;
    // The MDI submenu and the jog commands leave no trace; a recent file is
    // recorded as Open Last File.
    if ((id >= 198 && id <= 201) || (id >= 1143 && id <= 1199))
        return r;
    // Any id from 5 to 105 is looked up as 4: the third recent file, id 8, is recorded under item
    // 4's name and id.
    const CommandItem* item = table->GetItem(id >= 5 && id <= 105 ? 4 : id);
    if (item == nullptr)
        return r;
    // The name goes in behind "//". Without the panel or its input nothing is recorded, and the
    // result still tells that the command ran.
    if (Comp_GCode* panel = gCompGCode)
        if (Comp_MDI* mdi = panel->GetMDI())
            mdi->AddToHistory("//" + item->name, item->id);
    return r;
}
