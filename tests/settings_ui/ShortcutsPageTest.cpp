// The Shortcuts page: keys captured in the "Code" cells, MDI texts committed
// when their cell loses the focus, pins chosen, double clicks that clear,
// the clash marks and the row colours; then what OK writes of them.

#include "PageInputSupport.h"
#include "app/KeyPressText.h"
#include "ui/settings/Form_Settings_Keys.h"

#include <map>

namespace
{
using Keys = Form_Settings_Keys;

const int64_t kShift = int64_t(1) << 32, kCtrl = int64_t(2) << 32, kAlt = int64_t(4) << 32;

class ShortcutsPage : public SettingsUi::PageFixture
{
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        MakeCommand();
    }

    Keys& OpenPage()
    {
        Open(778, 398);
        page = dynamic_cast<Keys*>(&Show("024 User interface: Shortcuts"));
        EXPECT_NE(page, nullptr);
        return *page;
    }

    int RowOfPath(const juce::String& path)
    {
        for (int i = 0; i < form->GetCommandCount(); ++i)
            if (form->GetCommand(i)->path == path)
                return i;
        ADD_FAILURE() << "no entry " << path;
        return -1;
    }
    ShortcutEntry& Entry(const juce::String& path) { return *form->GetCommand(RowOfPath(path)); }

    // The editor of a cell, its row scrolled into the table's view.
    juce::Component* Cell(int row, int column)
    {
        page->GetTable().scrollToEnsureRowIsOnscreen(row);
        page->GetTable().updateContent();
        GuiTest::Settle();
        return page->GetTable().getCellComponent(column, row);
    }
    Keys::MyKeyCode& Code(int row)
    {
        auto* c = dynamic_cast<Keys::MyKeyCode*>(Cell(row, Keys::kCode));
        EXPECT_NE(c, nullptr);
        return *c;
    }
    Keys::MyKeyCode& Mdi(int row)
    {
        auto* c = dynamic_cast<Keys::MyKeyCode*>(Cell(row, Keys::kMdi));
        EXPECT_NE(c, nullptr);
        return *c;
    }
    Keys::MyInputCombo& Pin(int row)
    {
        auto* c = dynamic_cast<Keys::MyInputCombo*>(Cell(row, Keys::kPin));
        EXPECT_NE(c, nullptr);
        return *c;
    }

    void Press(int row, const juce::KeyPress& key)
    {
        GuiTest::ClickCentre(Code(row));
        GuiTest::Key(window->Peer(), key);
        GuiTest::Settle();
    }
    // Types the text into the MDI cell, then clicks the heading: the cell
    // loses the focus.
    void TypeText(int row, const juce::String& text, bool paste = false)
    {
        Keys::MyKeyCode& cell = Mdi(row);
        GuiTest::ClickCentre(cell);
        window->Ctrl('a');
        if (text.isEmpty())
            GuiTest::Key(window->Peer(), juce::KeyPress(juce::KeyPress::backspaceKey));
        else if (paste)
            cell.insertTextAtCaret(text);
        else
            window->Type(text);
        GuiTest::Settle();
        LeaveCell();
    }
    void LeaveCell()
    {
        GuiTest::ClickCentre(page->GetTable().getHeader());
        form->GetPageList().grabKeyboardFocus();
        GuiTest::Settle();
    }

    // The colour the table paints under a row (left of the action's text).
    juce::Colour RowColour(int row)
    {
        page->GetTable().scrollToEnsureRowIsOnscreen(row);
        GuiTest::Settle();
        juce::TableListBox& table = page->GetTable();
        const juce::Rectangle<int> r = table.getRowPosition(row, true);
        const juce::Image image = table.createComponentSnapshot(table.getLocalBounds(), true, 1.0f);
        return image.getPixelAt(r.getX() + 3, r.getY() + 2);
    }

    Keys* page = nullptr;
};

const juce::Colour kSalmon(0xffffa07au), kBlue(0xffadd8e6u), kOdd(0xffeeeeeeu);
} // namespace

TEST_F(ShortcutsPage, ACapturedKeyThatClashesMarksOnlyItsRow)
{
    Keys& keys = OpenPage();
    const int open = RowOfPath("File/Open ...");
    const int close = RowOfPath("File/Close");
    Entry("File/Close").key = kCtrl | kShift | 'P';
    Entry("File/Open ...").key = 0;

    Press(open, juce::KeyPress('P', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0));
    const ShortcutEntry& e = *form->GetCommand(open);
    EXPECT_EQ(e.key, kCtrl | kShift | 'P');
    EXPECT_TRUE(e.keyConflict);
    EXPECT_FALSE(form->GetCommand(close)->keyConflict);
    EXPECT_EQ(Code(open).getText(), juce::String::fromUTF8(KeyPressToText(kCtrl | kShift | 'P').c_str()));
    EXPECT_EQ(RowColour(open), kSalmon);
    EXPECT_NE(RowColour(close), kSalmon);

    // Any key with its modifiers becomes the key; typing never edits the cell.
    const struct
    {
        juce::KeyPress key;
        int64_t value;
        bool clash;
    } presses[] = {
        {juce::KeyPress(juce::KeyPress::F35Key,
                        juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier
                            | juce::ModifierKeys::altModifier,
                        0),
         kCtrl | kShift | kAlt | juce::KeyPress::F35Key, false},
        // Escape is the emergency stop's: captured all the same, and marked.
        {juce::KeyPress(juce::KeyPress::escapeKey), juce::KeyPress::escapeKey, true},
        {juce::KeyPress(juce::KeyPress::numberPad5, juce::ModifierKeys::altModifier, 0),
         kAlt | juce::KeyPress::numberPad5, false},
        {juce::KeyPress('a', juce::ModifierKeys(), 'a'), 'a', false},
        // Ctrl+8 as X gives it, with the character DEL for its code: the
        // digit, as the menus name it.
        {juce::KeyPress(127, juce::ModifierKeys::ctrlModifier, 127), kCtrl | '8', false},
    };
    for (const auto& p : presses)
    {
        SCOPED_TRACE(p.key.getTextDescription());
        Press(open, p.key);
        EXPECT_EQ(e.key, p.value);
        EXPECT_EQ(e.keyConflict, p.clash);
        EXPECT_EQ(Code(open).getText(), juce::String::fromUTF8(KeyPressToText(p.value).c_str()));
        // The clicked row is selected, unless it clashes.
        EXPECT_EQ(RowColour(open), p.clash ? kSalmon : kBlue);
    }
    EXPECT_NE(keys.GetTable().getSelectedRow(), -1);
}

TEST_F(ShortcutsPage, AClashThatEndsLeavesNoMark)
{
    OpenPage();
    const int a = RowOfPath("View/Top View");
    const int b = RowOfPath("View/Side View");
    const int c = RowOfPath("View/Front View");
    for (int r : {a, b, c})
    {
        ShortcutEntry& e = *form->GetCommand(r);
        e.key = 0;
        e.text.clear();
        e.pin = 0;
    }
    // Keys no command has.
    const juce::KeyPress f5(juce::KeyPress::F20Key, juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier, 0);
    const juce::KeyPress f6(juce::KeyPress::F21Key, juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier, 0);

    // Three ways a clash ends: the other entry takes another key, is cleared
    // by a double click, or this entry takes another binding.
    Press(a, f5);
    Press(b, f5);
    ASSERT_TRUE(form->GetCommand(b)->keyConflict);
    Press(a, f6);
    EXPECT_FALSE(form->GetCommand(b)->keyConflict);
    EXPECT_NE(RowColour(b), kSalmon);

    Press(b, f6);
    ASSERT_TRUE(form->GetCommand(b)->keyConflict);
    EXPECT_EQ(RowColour(b), kSalmon);
    GuiTest::DoubleClick(Code(a), Code(a).getLocalBounds().getCentre());
    GuiTest::Settle();
    EXPECT_EQ(form->GetCommand(a)->key, 0);
    EXPECT_FALSE(form->GetCommand(b)->keyConflict);

    // Texts and pins as keys; a third entry with the binding keeps the clash.
    TypeText(a, "G0");
    TypeText(b, "G0");
    TypeText(c, "G0");
    ASSERT_TRUE(form->GetCommand(b)->textConflict && form->GetCommand(c)->textConflict);
    TypeText(a, "G1");
    EXPECT_TRUE(form->GetCommand(b)->textConflict);   // c still holds "G0"
    TypeText(c, "");
    EXPECT_FALSE(form->GetCommand(b)->textConflict);
    EXPECT_FALSE(form->GetCommand(c)->textConflict);

    SettingsUi::Choose(Pin(a), 0x103);
    SettingsUi::Choose(Pin(b), 0x103);
    ASSERT_TRUE(form->GetCommand(b)->pinConflict);
    SettingsUi::Choose(Pin(a), -1);
    EXPECT_FALSE(form->GetCommand(b)->pinConflict);

    // OK writes every binding left.
    ASSERT_TRUE(Form_Settings::WriteKeys(form->GetEdits()->shortcuts));
    const juce::String text = ProfileFile("Keys.txt").loadFileAsString();
    EXPECT_TRUE(text.contains("View/Side View=" + juce::String(kCtrl | kAlt | juce::KeyPress::F21Key) + "/\"G0\"/103\n"))
        << text;
    EXPECT_TRUE(text.contains("View/Top View=0/\"G1\"\n")) << text;
}

TEST_F(ShortcutsPage, MdiTextsAreCommittedWhenTheCellLosesTheFocus)
{
    OpenPage();
    const int top = RowOfPath("View/Top View");
    const int side = RowOfPath("View/Side View");
    Entry("View/Top View").text = "old";
    Entry("View/Side View").text.clear();

    const juce::String cyrillic = juce::String::fromUTF8("\xd0\x96\xd0\xb8\xd0\xb2 \xe6\xbc\xa2");
    const struct
    {
        juce::String input;
        bool paste;
        juce::String kept;
    } cases[] = {
        {"G0 X0", false, "G0 X0"},
        {"a/b=c", false, "a/b=c"},
        {cyrillic, true, cyrillic},
        {juce::String::repeatedString("x", 300), true, juce::String::repeatedString("x", 300)},
        // Would not read back from "Keys.txt": refused, the text kept.
        {"say \"hi\"", false, juce::String::repeatedString("x", 300)},
        {"tail\"", false, juce::String::repeatedString("x", 300)},
        {"M3", false, "M3"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.input);
        TypeText(top, c.input, c.paste);
        EXPECT_EQ(form->GetCommand(top)->text, c.kept);
        EXPECT_EQ(Mdi(top).getText(), c.kept);
        EXPECT_FALSE(form->GetCommand(top)->textConflict);
    }
    // A line break set into the cell (not typed) is refused as well.
    {
        Keys::MyKeyCode& cell = Mdi(top);
        GuiTest::ClickCentre(cell);
        cell.setText("G0\nG1", false);
        LeaveCell();
        EXPECT_EQ(form->GetCommand(top)->text, "M3");
        EXPECT_EQ(Mdi(top).getText(), "M3");
    }
    // The same text in another row marks that row; an empty text never clashes.
    TypeText(side, "M3");
    EXPECT_TRUE(form->GetCommand(side)->textConflict);
    EXPECT_FALSE(form->GetCommand(top)->textConflict);
    TypeText(side, "");
    EXPECT_FALSE(form->GetCommand(side)->textConflict);
    EXPECT_EQ(form->GetCommand(side)->text, "");

    // What OK writes reads back the same.
    TypeText(side, cyrillic + " /=");
    ASSERT_TRUE(Form_Settings::WriteKeys(form->GetEdits()->shortcuts));
    std::map<juce::String, CommandKeyEntry> read;
    for (const CommandKeyEntry& e : Command::ParseKeys(ProfileFile("Keys.txt").loadFileAsString()))
        read[e.path] = e;
    EXPECT_EQ(read["View/Top View"].keyText, "M3");
    EXPECT_EQ(read["View/Side View"].keyText, cyrillic + " /=");
}

TEST_F(ShortcutsPage, PinItemsClearingAndHeadings)
{
    OpenPage();
    const int jog = RowOfPath("Jog Axis X-");
    const int other = RowOfPath("View/Top View");
    ASSERT_GE(form->GetCommand(jog)->id, Command::kFirstJogInputId);

    Keys::MyInputCombo& jogPin = Pin(jog);
    EXPECT_EQ(jogPin.getNumItems(), 33);
    EXPECT_EQ(jogPin.getItemId(0), -1);
    EXPECT_EQ(jogPin.getItemText(0), "---");
    const struct
    {
        int index;
        const char* text;
        int id;
    } jogItems[] = {{1, "Jog 1", 0x1001},     {8, "Jog 8", 0x1008},      {9, "Jog 1+S", 0x2001},
                    {17, "Jog 1+A1", 0x4001}, {25, "Jog 1+A2", 0x8001}, {32, "Jog 8+A2", 0x8008}};
    for (const auto& item : jogItems)
    {
        EXPECT_EQ(jogPin.getItemText(item.index), item.text);
        EXPECT_EQ(jogPin.getItemId(item.index), item.id);
    }
    // Four groups: three separators between them.
    int separators = 0;
    for (juce::PopupMenu::MenuItemIterator it(*jogPin.getRootMenu()); it.next();)
        separators += it.getItem().isSeparator ? 1 : 0;
    EXPECT_EQ(separators, 3);

    Keys::MyInputCombo& pin = Pin(other);
    EXPECT_EQ(pin.getNumItems(), 9);
    EXPECT_EQ(pin.getItemText(1), "Input 1");
    EXPECT_EQ(pin.getItemId(8), 0x108);
    EXPECT_FALSE(pin.getWantsKeyboardFocus());

    // "---" clears and leaves the box empty.
    SettingsUi::Choose(pin, 0x105);
    EXPECT_EQ(form->GetCommand(other)->pin, 0x105);
    SettingsUi::Choose(pin, -1);
    EXPECT_EQ(form->GetCommand(other)->pin, 0);
    EXPECT_EQ(pin.getText(), "");

    // A double click in "Code" clears key, text and pin.
    ShortcutEntry& e = *form->GetCommand(other);
    e.key = 'K';
    e.text = "G0";
    e.pin = 0x102;
    e.textConflict = true;
    Keys::MyKeyCode& code = Code(other);
    GuiTest::DoubleClick(code, code.getLocalBounds().getCentre());
    GuiTest::Settle();
    EXPECT_EQ(e.key, 0);
    EXPECT_EQ(e.text, "");
    EXPECT_EQ(e.pin, 0);
    EXPECT_FALSE(e.textConflict);
    EXPECT_EQ(Code(other).getText(), "");
    EXPECT_EQ(Mdi(other).getText(), "");
    EXPECT_EQ(Pin(other).getText(), "");

    // An "@" name keeps its bindings against keys, texts and pins, but not
    // against "---" or a double click.
    e.name = "@Held";
    e.key = 'K';
    e.text = "G0";
    e.pin = 0x102;
    Press(other, juce::KeyPress('L', juce::ModifierKeys(), 'l'));
    TypeText(other, "G1");
    SettingsUi::Choose(Pin(other), 0x104);
    EXPECT_EQ(e.key, 'K');
    EXPECT_EQ(e.text, "G0");
    EXPECT_EQ(e.pin, 0x102);
    SettingsUi::Choose(Pin(other), -1);
    EXPECT_EQ(e.pin, 0);
    GuiTest::DoubleClick(Code(other), Code(other).getLocalBounds().getCentre());
    GuiTest::Settle();
    EXPECT_EQ(e.key, 0);
    EXPECT_EQ(e.text, "");

    // Heading rows: no editors.
    for (const char* heading : {"@@File", "@View/Show"})
    {
        const int row = RowOfPath(heading);
        ASSERT_GE(form->GetCommand(row)->menuLevel, 1) << heading;
        for (int column : {Keys::kAction, Keys::kCode, Keys::kMdi, Keys::kPin})
        {
            juce::Component* cell = Cell(row, column);
            EXPECT_EQ(dynamic_cast<Keys::MyKeyCode*>(cell), nullptr) << heading << " " << column;
            EXPECT_EQ(dynamic_cast<Keys::MyInputCombo*>(cell), nullptr) << heading << " " << column;
        }
    }
}

TEST_F(ShortcutsPage, RowColoursAndTheTableFillingThePage)
{
    OpenPage();
    juce::TableListBox& table = page->GetTable();
    // The page is as high as the window's page area; the table reaches to 20
    // pixels above its bottom and scrolls itself.
    EXPECT_EQ(page->getHeight(), form->GetViewport().getViewHeight());
    EXPECT_EQ(table.getBottom(), page->getHeight() - 20);
    EXPECT_EQ(table.getX(), 50);
    EXPECT_EQ(table.getWidth(), 500);
    EXPECT_LT(table.getHeight(), table.getNumRows() * table.getRowHeight());
    form->setSize(778, 600);
    GuiTest::Settle();
    EXPECT_EQ(page->getHeight(), form->GetViewport().getViewHeight());
    EXPECT_EQ(table.getBottom(), page->getHeight() - 20);

    // Even rows unfilled (the page shows through), odd rows light grey.
    const int top = RowOfPath("View/Top View");
    table.deselectAllRows();
    for (auto& e : form->GetEdits()->shortcuts)
        e.keyConflict = e.textConflict = e.pinConflict = false;
    const juce::Colour even = RowColour(top - top % 2);
    const juce::Colour odd = RowColour(top - top % 2 + 1);
    EXPECT_EQ(odd, kOdd);
    EXPECT_NE(even, kOdd);
    EXPECT_NE(even, kBlue);
}

TEST_F(ShortcutsPage, PinsTheTableDroppedShowNoneAndOkWritesLinesAndShortcutTexts)
{
    // Pins no command may hold are dropped when the file is read.
    ProfileFile("Keys.txt").replaceWithText("View/Top View=0/\"\"/10f\n"
                                            "View/Side View=0/\"\"/2009\n"
                                            "View/Front View=0/\"\"/2001\n"
                                            "Jog Axis X-=0/\"\"/2008\n");
    MakeCommand();
    OpenPage();
    const int top = RowOfPath("View/Top View");
    const int side = RowOfPath("View/Side View");
    const int front = RowOfPath("View/Front View");
    const int jog = RowOfPath("Jog Axis X-");
    for (int row : {top, side, front})
    {
        EXPECT_EQ(form->GetCommand(row)->pin, 0) << row;
        EXPECT_EQ(Pin(row).getText(), "") << row;
    }
    EXPECT_EQ(form->GetCommand(jog)->pin, 0x2008);
    EXPECT_EQ(Pin(jog).getText(), "Jog 8+S");

    // A key and a text, a text alone, a pin alone.
    const int64_t ctrlShiftP = kCtrl | kShift | 'P';
    Press(top, juce::KeyPress('P', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0));
    TypeText(top, "G0 X0");
    TypeText(side, "M5");
    SettingsUi::Choose(Pin(front), 0x107);
    ASSERT_FALSE(form->GetCommand(top)->keyConflict);
    ASSERT_TRUE(Form_Settings::WriteKeys(form->GetEdits()->shortcuts));

    const juce::String text = ProfileFile("Keys.txt").loadFileAsString();
    EXPECT_TRUE(text.contains("View/Top View=" + juce::String(ctrlShiftP) + "/\"G0 X0\"\n")) << text;
    EXPECT_TRUE(text.contains("View/Side View=0/\"M5\"\n")) << text;
    EXPECT_TRUE(text.contains("View/Front View=0/\"\"/107\n")) << text;
    EXPECT_TRUE(text.contains("Jog Axis X-=0/\"\"/2008\n")) << text;
    const juce::String keyText = juce::String::fromUTF8(KeyPressToText(ctrlShiftP).c_str());
    EXPECT_EQ(gCommand->GetItem(form->GetCommand(top)->id)->shortcutText, keyText + "   /G0 X0");
    EXPECT_EQ(gCommand->GetItem(form->GetCommand(side)->id)->shortcutText, "M5");
    EXPECT_EQ(gCommand->GetItem(form->GetCommand(front)->id)->keyFlags, 0x107);
}

TEST_F(ShortcutsPage, ATextTypedBeforeTheTableScrollsStaysWithItsRow)
{
    OpenPage();
    juce::TableListBox& table = page->GetTable();
    const int top = RowOfPath("View/Top View");
    for (auto& e : form->GetEdits()->shortcuts)
        e.text.clear();
    Keys::MyKeyCode& cell = Mdi(top);
    GuiTest::ClickCentre(cell);
    window->Type("G0 X5");
    GuiTest::Settle();
    // The wheel over the table: its rows' editors move to other commands.
    for (int i = 0; i < 6; ++i)
        GuiTest::Wheel(table, table.getLocalBounds().getCentre(), 0.0f, -0.5f);
    GuiTest::Settle();
    LeaveCell();
    int holding = 0;
    for (int i = 0; i < form->GetCommandCount(); ++i)
        holding += form->GetCommand(i)->text.isNotEmpty() ? 1 : 0;
    EXPECT_EQ(form->GetCommand(top)->text, "G0 X5");
    EXPECT_EQ(holding, 1);
    EXPECT_EQ(Mdi(top).getText(), "G0 X5");
}

TEST_F(ShortcutsPage, ATextStillBeingTypedIsKeptWhenThePageGoes)
{
    OpenPage();
    const int top = RowOfPath("View/Top View");
    Entry("View/Top View").text.clear();
    GuiTest::ClickCentre(Mdi(top));
    window->Type("G28");
    GuiTest::Settle();
    // Another page shown without the focus leaving the cell first.
    form->SelectPage(SettingsUi::RowOf("00 General"));
    GuiTest::Settle();
    EXPECT_EQ(form->GetCommand(top)->text, "G28");
}
