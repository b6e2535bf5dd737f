// The tool table editor as the operator meets it through Machine/Tools/Edit
// Tool Table: the list, the No field that finds tools, Add, Update, Delete,
// OK and Cancel, checked against the machine's tool table and its file.

#include "DialogTestSupport.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "TestSupport.h"
#include "XInputSupport.h"
#include "core/Report.h"
#include "ui/dialogs/Form_ToolTable.h"

using namespace MachineIODialogTest;
using GuiTest::ClickCentre;
using GuiTest::WaitFor;

namespace
{
constexpr int kEditToolTable = 878;

std::string ReadFileText(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
} // namespace

class ToolTableDialog : public DialogEnv
{
protected:
    void SetUp() override
    {
        DialogEnv::SetUp();
        file = dir.path / "ToolTable.txt";
    }
    void TearDown() override
    {
        DialogEnv::TearDown();
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        gInterpreter.tables.tools.Clear();
    }

    // The machine's table read from a file of these bytes.
    void LoadTable(const std::string& bytes)
    {
        {
            std::ofstream out(file, std::ios::binary);
            out << bytes;
        }
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        gInterpreter.tables.tools.Clear();
        ASSERT_GE(gInterpreter.tables.tools.ReadFile(file.wstring()), 0);
    }

    Interpreter::ToolRec Tool(int n)
    {
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        return *gInterpreter.tables.tools.Get(n);
    }

    Form_ToolTable* Open()
    {
        Cmd().Refresh();
        Cmd().Execute(kEditToolTable);
        MyDocumentWindow* w = FindDialog<Form_ToolTable>();
        EXPECT_NE(w, nullptr);
        if (w == nullptr)
            return nullptr;
        EXPECT_EQ(w->getName(), juce::String("Brevantic ToolTable"));
        EXPECT_TRUE(w->isCurrentlyModal());
        return dynamic_cast<Form_ToolTable*>(w->GetContent());
    }

    std::vector<int> Listed(Form_ToolTable& dlg)
    {
        std::vector<int> out;
        for (const Interpreter::ToolRec& r : dlg.GetEntries())
            out.push_back(r.number);
        EXPECT_EQ(dlg.GetList().getModel()->getNumRows(), static_cast<int>(out.size()));
        return out;
    }

    void TypeName(Form_ToolTable& dlg, const juce::String& text)
    {
        MyTextEditor& editor = dlg.GetNameEditor();
        ClickCentre(editor);
        juce::ComponentPeer& peer = *dlg.getTopLevelComponent()->getPeer();
        GuiTest::Ctrl(peer, 'a');
        if (text.isEmpty())
            GuiTest::Key(peer, juce::KeyPress(juce::KeyPress::deleteKey));
        else
            GuiTest::Type(peer, text);
        ASSERT_TRUE(WaitFor([&] { return editor.getText() == text; })) << editor.getText();
    }

    static bool Enabled(juce::Button& b) { return b.isEnabled(); }

    TestSupport::TempDir dir{"brev-tooltable"};
    std::filesystem::path file;
};

// The Part's cases as one operator's session, then a second one ended with
// Cancel.
TEST_F(ToolTableDialog, DialAddUpdateDeleteOkCancel)
{
    // Tool 0 in use, tool 1 with I, J, Q and a UTF-8 name, tool 5 with a name
    // in code page 1252.
    LoadTable("T0 D1.0 Z-3.0;zero\n"
              "T1 D2.0 Z-10.0 I1.5 J2.5 Q7;Fr\xc3\xa4ser\n"
              "T5 D5.0 X1.0 Y2.0;Fr\xe4se 5\n");
    ASSERT_EQ(Tool(1).Q, 7);
    Form_ToolTable* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    if (auto* w = dlg->findParentComponentOfClass<MyDocumentWindow>())
        KeepPicture(*w, "tool-table");
    EXPECT_EQ(Listed(*dlg), (std::vector<int>{1, 5})) << "tool 0 is never listed";
    // The places: the list left, the tool's fields right, the buttons level
    // with the list's bottom, OK and Cancel below the lower rule.
    {
        auto* w = dlg->findParentComponentOfClass<MyDocumentWindow>();
        EXPECT_EQ(w->getWidth(), 590);
        EXPECT_EQ(w->getHeight(), 370 + 26 + 11 + gSettings.displayMenuDlgSize);
        EXPECT_EQ(dlg->GetList().getBounds(), juce::Rectangle<int>(30, 45, 120, 291));
        EXPECT_EQ(dlg->GetList().getRowHeight(), 18);
        EXPECT_EQ(dlg->GetNoSlider().getBounds(), juce::Rectangle<int>(210, 67, 100, 22));
        EXPECT_EQ(dlg->GetDiameterSlider().getBounds(), juce::Rectangle<int>(410, 67, 140, 22));
        EXPECT_EQ(dlg->GetNameEditor().getBounds(), juce::Rectangle<int>(210, 100, 340, 22));
        for (int a = 0; a < 9; ++a)
        {
            MySlider& s = dlg->GetOffsetSlider(a);
            const juce::Rectangle<int> onForm = dlg->getLocalArea(s.getParentComponent(), s.getBounds());
            EXPECT_EQ(onForm, juce::Rectangle<int>(160 + (a % 3 == 0 ? 24 : a % 3 == 1 ? 158 : 292),
                                                   161 + (a / 3) * 28, 110, 22))
                << a;
        }
        EXPECT_EQ(dlg->GetAddButton().getBounds(), juce::Rectangle<int>(190, 310, 70, 26));
        EXPECT_EQ(dlg->GetUpdateButton().getBounds(), juce::Rectangle<int>(270, 310, 70, 26));
        EXPECT_EQ(dlg->GetDeleteButton().getBounds(), juce::Rectangle<int>(350, 310, 70, 26));
        EXPECT_EQ(dlg->GetOkButton().getBounds(), juce::Rectangle<int>(410, 370, 70, 26));
        EXPECT_EQ(dlg->GetCancelButton().getBounds(), juce::Rectangle<int>(490, 370, 70, 26));
    }
    EXPECT_FALSE(Enabled(dlg->GetAddButton()));
    EXPECT_FALSE(Enabled(dlg->GetUpdateButton()));
    EXPECT_FALSE(Enabled(dlg->GetDeleteButton()));

    // Dialling a listed tool selects it and shows it.
    Enter(dlg->GetNoSlider(), "5");
    EXPECT_EQ(dlg->GetList().getSelectedRow(), 1);
    EXPECT_EQ(dlg->GetDiameterSlider().GetValue(), 5.0);
    EXPECT_EQ(dlg->GetNameEditor().getText(), juce::String::fromUTF8("Fr\xc3\xa4se 5"));
    EXPECT_EQ(dlg->GetOffsetSlider(1).GetValue(), 2.0);
    EXPECT_TRUE(Enabled(dlg->GetUpdateButton()));
    EXPECT_TRUE(Enabled(dlg->GetDeleteButton()));
    EXPECT_FALSE(Enabled(dlg->GetAddButton()));

    // A free number clears the fields and offers Add.
    Enter(dlg->GetNoSlider(), "6");
    EXPECT_EQ(dlg->GetList().getSelectedRow(), -1);
    EXPECT_EQ(dlg->GetDiameterSlider().GetValue(), 0.0);
    EXPECT_EQ(dlg->GetNameEditor().getText(), juce::String());
    EXPECT_EQ(dlg->GetOffsetSlider(0).GetValue(), 0.0);
    EXPECT_TRUE(Enabled(dlg->GetAddButton()));
    EXPECT_FALSE(Enabled(dlg->GetUpdateButton()));

    // Typed numbers outside the range and fractions are refused: the number
    // dialled stays; 0 cannot be added.
    struct Dial
    {
        const char* typed;
        int shown;
        bool add;
    };
    for (const Dial d : {Dial{"301", 6, true}, Dial{"-1", 6, true}, Dial{"0", 0, false}, Dial{"2.6", 0, false},
                         Dial{"3", 3, true}})
    {
        SCOPED_TRACE(d.typed);
        Enter(dlg->GetNoSlider(), d.typed);
        EXPECT_EQ(dlg->GetNoSlider().GetValue(), d.shown);
        EXPECT_EQ(Enabled(dlg->GetAddButton()), d.add);
    }

    // Add tool 3 between 1 and 5: it is selected, Add is spent.
    Enter(dlg->GetDiameterSlider(), "6.35");
    Enter(dlg->GetOffsetSlider(2), "-12.5");
    TypeName(*dlg, "Endmill");
    ClickCentre(dlg->GetAddButton());
    ASSERT_TRUE(WaitFor([&] { return dlg->GetEntries().size() == 3; }));
    EXPECT_EQ(Listed(*dlg), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(dlg->GetList().getSelectedRow(), 1);
    EXPECT_FALSE(Enabled(dlg->GetAddButton()));
    EXPECT_TRUE(Enabled(dlg->GetUpdateButton()));
    const Interpreter::ToolRec& added = dlg->GetEntries()[1];
    EXPECT_NEAR(added.diameter, 6.35, 1e-9);
    EXPECT_STREQ(added.name, "Endmill");
    EXPECT_EQ(added.offsets.axis[2], -12.5);
    EXPECT_EQ(added.Q, 0);

    // Tool 300 with a 50-byte name: the first whole characters within 39
    // bytes are kept.
    Enter(dlg->GetNoSlider(), "300");
    ASSERT_TRUE(Enabled(dlg->GetAddButton()));
    juce::String longName;
    for (int i = 0; i < 25; ++i)
        longName << juce::String::fromUTF8("\xc3\x96");   // two bytes each
    TypeName(*dlg, longName);
    ClickCentre(dlg->GetAddButton());
    ASSERT_TRUE(WaitFor([&] { return dlg->GetEntries().size() == 4; }));
    EXPECT_EQ(std::strlen(dlg->GetEntries()[3].name), 38u);
    EXPECT_EQ(juce::String::fromUTF8(dlg->GetEntries()[3].name), longName.substring(0, 19));

    // Two Updates of tool 1 with a new diameter: I, J, Q and the name's bytes
    // stay.
    Enter(dlg->GetNoSlider(), "1");
    EXPECT_EQ(dlg->GetNameEditor().getText(), juce::String::fromUTF8("Fr\xc3\xa4ser"));
    Enter(dlg->GetDiameterSlider(), "2.5");
    ClickCentre(dlg->GetUpdateButton());
    ClickCentre(dlg->GetUpdateButton());
    GuiTest::Settle();
    const Interpreter::ToolRec& one = dlg->GetEntries()[0];
    EXPECT_EQ(one.diameter, 2.5);
    EXPECT_STREQ(one.name, "Fr\xc3\xa4ser");
    EXPECT_EQ(one.I, 1.5);
    EXPECT_EQ(one.J, 2.5);
    EXPECT_EQ(one.Q, 7);

    // Update of tool 5 without touching its name keeps its 1252 bytes.
    Enter(dlg->GetNoSlider(), "5");
    Enter(dlg->GetOffsetSlider(0), "4");
    ClickCentre(dlg->GetUpdateButton());
    GuiTest::Settle();
    EXPECT_STREQ(dlg->GetEntries()[2].name, "Fr\xe4se 5");
    EXPECT_EQ(dlg->GetEntries()[2].offsets.axis[0], 4.0);

    // Delete tool 5, chosen in the list.
    Enter(dlg->GetNoSlider(), "6");
    GuiTest::Click(dlg->GetList(), {40, 2 * dlg->GetList().getRowHeight() + 9});
    ASSERT_TRUE(WaitFor([&] { return dlg->GetNoSlider().GetValue() == 5.0; }));
    ClickCentre(dlg->GetDeleteButton());
    ASSERT_TRUE(WaitFor([&] { return dlg->GetEntries().size() == 3; }));
    EXPECT_EQ(Listed(*dlg), (std::vector<int>{1, 3, 300}));
    EXPECT_EQ(dlg->GetList().getSelectedRow(), -1);
    EXPECT_FALSE(Enabled(dlg->GetDeleteButton()));

    ClickCentre(dlg->GetOkButton());
    ASSERT_TRUE(DialogGone<Form_ToolTable>());
    EXPECT_EQ(Tool(5).number, -1) << "deleted: a free record";
    EXPECT_EQ(Tool(5).diameter, 0.0);
    EXPECT_EQ(Tool(0).number, 0) << "tool 0 untouched";
    EXPECT_STREQ(Tool(0).name, "zero");
    EXPECT_NEAR(Tool(3).diameter, 6.35, 1e-9);
    EXPECT_STREQ(Tool(3).name, "Endmill");
    EXPECT_EQ(Tool(1).Q, 7);
    EXPECT_EQ(Tool(300).number, 300);
    const std::string text = ReadFileText(file);
    EXPECT_NE(text.find("T3 D6.35 "), std::string::npos) << text;
    EXPECT_NE(text.find(";Endmill\n"), std::string::npos) << text;
    EXPECT_NE(text.find("I1.5 J2.5 Q7;Fr\xc3\xa4ser\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("T5 "), std::string::npos) << text;
    EXPECT_EQ(text.rfind("T0 ", 0), 0u) << text;

    // Delete, then Cancel: nothing changes.
    dlg = Open();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(Listed(*dlg), (std::vector<int>{1, 3, 300}));
    Enter(dlg->GetNoSlider(), "1");
    ClickCentre(dlg->GetDeleteButton());
    ASSERT_TRUE(WaitFor([&] { return dlg->GetEntries().size() == 2; }));
    ClickCentre(dlg->GetCancelButton());
    ASSERT_TRUE(DialogGone<Form_ToolTable>());
    EXPECT_EQ(Tool(1).number, 1);
    EXPECT_EQ(ReadFileText(file), text);
}

// Typed into the diameter and offset fields of a listed tool, then Update
// and OK: a text that is no number is refused (the field shows the tool's
// value again, marked, and Update keeps it), an exponent is read whole, a
// value outside the field's range is refused alike.
TEST_F(ToolTableDialog, TextThatIsNoNumberIsNeverStored)
{
    Form_ToolTable* dlg = nullptr;
    struct Case
    {
        int field; // -1 the diameter, else the offset axis
        const char* typed;
        int eval;
        double stored;
        bool marked;
    };
    const Case cases[] = {
        {-1, "abc", 1, 2.0, true},
        {-1, "abc", 0, 2.0, true},
        {-1, "", 1, 2.0, true},
        {-1, "3mm", 0, 2.0, true},
        {-1, "-3", 1, 2.0, true},    // no negative diameter, and no 0 for it either
        {-1, "1e5", 1, 2.0, true},
        {-1, "0", 1, 0.0, false},
        {-1, "6.35", 1, 6.35, false},
        {-1, "2*3,5", 1, 7.0, false},
        {-1, "2*3,5", 0, 2.0, true},
        {2, "1e5", 0, 100000.0, false},
        {2, "2.5e1", 1, 25.0, false},
        {2, "1e12", 1, -10.0, true},
        {2, "12;5", 1, -10.0, true},
        {2, "x", 1, -10.0, true},
        {2, "", 0, -10.0, true},
        {2, "0", 0, 0.0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.field) + " [" + c.typed + "] eval " + std::to_string(c.eval));
        // The fields are built with the dialog: each case opens it anew.
        gSettings.displayDoEval = c.eval;
        LoadTable("T1 D2.0 Z-10.0;one\n");
        dlg = Open();
        ASSERT_NE(dlg, nullptr);
        Enter(dlg->GetNoSlider(), "1");
        MySlider& field = c.field < 0 ? dlg->GetDiameterSlider() : dlg->GetOffsetSlider(c.field);
        Enter(field, c.typed);
        EXPECT_NEAR(field.GetValue(), c.stored, 1e-9);
        EXPECT_EQ(ValueBox(field).getText(), field.GetTextFromValue(c.stored)) << "the field shows what is kept";
        EXPECT_EQ(field.IsMarked(), c.marked);
        ClickCentre(dlg->GetUpdateButton());
        ClickCentre(dlg->GetOkButton());
        ASSERT_TRUE(DialogGone<Form_ToolTable>());
        const Interpreter::ToolRec t = Tool(1);
        EXPECT_NEAR(c.field < 0 ? t.diameter : t.offsets.axis[c.field], c.stored, 1e-9);
        // The file holds the same: read back, the tool is as kept.
        {
            std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
            gInterpreter.tables.tools.Clear();
            ASSERT_GE(gInterpreter.tables.tools.ReadFile(file.wstring()), 0);
        }
        const Interpreter::ToolRec read = Tool(1);
        EXPECT_NEAR(c.field < 0 ? read.diameter : read.offsets.axis[c.field], c.stored, 1e-9) << ReadFileText(file);
    }
    gSettings.displayDoEval = 1;
}

// Typed with the X server's keys: a tool number with a fraction is refused
// (2.5 dialled tool 3, and Update then went to it), and so is a negative
// diameter (0 for it cut a G41 path with no radius). The fields keep the
// tool's values, red, with the reason beside them; Update and OK store
// those values.
TEST_F(ToolTableDialog, AFractionAndANegativeDiameterAreRefused)
{
    if (!XInput::Available())
        GTEST_SKIP() << "xdotool is not installed";
    LoadTable("T2 D4.0;two\nT3 D6.0;three\n");
    Form_ToolTable* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    MySlider& no = dlg->GetNoSlider();
    MySlider& diameter = dlg->GetDiameterSlider();
    ASSERT_TRUE(XInput::EnterIntoBox(ValueBox(no), "2"));
    ASSERT_EQ(dlg->GetList().getSelectedRow(), 0);

    ASSERT_TRUE(XInput::EnterIntoBox(ValueBox(no), "2.5"));
    EXPECT_EQ(no.GetValue(), 2.0);
    EXPECT_EQ(ValueBox(no).getText(), "2");
    EXPECT_EQ(dlg->GetList().getSelectedRow(), 0) << "tool 2 stays chosen";
    EXPECT_EQ(diameter.GetValue(), 4.0);
    EXPECT_TRUE(no.IsMarked());
    ASSERT_NE(no.GetBubble(), nullptr);
    EXPECT_TRUE(no.GetBubble()->isShowing());
    EXPECT_EQ(no.GetBubble()->GetText(), "Not a whole number: 2.5");
    EXPECT_TRUE(WaitFor([&] { return XInput::RedPixels(GuiTest::GrabComponent(ValueBox(no))) > 100; }, 5));

    ASSERT_TRUE(XInput::EnterIntoBox(ValueBox(diameter), "-3"));
    EXPECT_EQ(diameter.GetValue(), 4.0);
    EXPECT_EQ(ValueBox(diameter).getText(), "4.000");
    EXPECT_TRUE(diameter.IsMarked());
    ASSERT_NE(diameter.GetBubble(), nullptr);
    EXPECT_TRUE(diameter.GetBubble()->isShowing());
    EXPECT_EQ(diameter.GetBubble()->GetText(), "Out of range: 0.000 to 10000.000");
    EXPECT_TRUE(WaitFor([&] { return XInput::RedPixels(GuiTest::GrabComponent(ValueBox(diameter))) > 100; }, 5));
    KeepPicture(*dlg->findParentComponentOfClass<MyDocumentWindow>(), "tool-table-refused");

    ASSERT_TRUE(XInput::ClickCentre(dlg->GetUpdateButton()));
    ASSERT_TRUE(XInput::ClickCentre(dlg->GetOkButton()));
    ASSERT_TRUE(DialogGone<Form_ToolTable>());
    EXPECT_EQ(Tool(2).diameter, 4.0);
    EXPECT_EQ(Tool(3).diameter, 6.0);
    EXPECT_STREQ(Tool(3).name, "three");
}

// OK takes the fields as the operator left them, typed with the X server's
// keys: an edit of the shown tool's fields counts as Update would store it
// (OK dropped it: typed Diameter 8 for tool 2, the file still said D6.35),
// also with the box still open; fields filled for a free number add that
// tool as Add would. A refused field stops OK: nothing is stored or
// written, the window stays open with the refusal beside the field, also
// once the field's own message has gone. Cancel drops every edit.
TEST_F(ToolTableDialog, OkTakesTheFieldsAsTheOperatorLeftThem)
{
    if (!XInput::Available())
        GTEST_SKIP() << "xdotool is not installed";
    const std::string bytes = "T1 D2.0;one\nT2 D6.35 Z-10.0;two\n";
    struct Case
    {
        const char* what;
        bool fromList;      // tool 2 chosen in the list, else dialled
        const char* dial;   // the number dialled
        int field;          // -1 the diameter, else the offset axis
        const char* typed;  // into the field, or null
        bool typedReturn;   // false: the box is left open
        const char* name;   // typed into the name field, or null
        bool cancel;
        bool waitOutMessage; // OK only once the field's own message has gone
        // Afterwards:
        bool stays;         // the window stays open (then closed with Cancel)
        double diameter2, z2;
        const char* name2;
        double diameter7;   // -1: tool 7 stays free
    };
    const Case cases[] = {
        {"diameter of tool 2, OK", false, "2", -1, "8", true, nullptr, false, false, false, 8.0, -10.0, "two", -1},
        {"tool 2 from the list, Z in an open box and a name", true, nullptr, 2, "-12.5", false, "Drill 8", false,
         false, false, 6.35, -12.5, "Drill 8", -1},
        {"name only", false, "2", -1, nullptr, true, "Spot", false, false, false, 6.35, -10.0, "Spot", -1},
        {"free number with a diameter", false, "7", -1, "3", true, nullptr, false, false, false, 6.35, -10.0, "two",
         3.0},
        {"free number with a name", false, "7", -1, nullptr, true, "Tap", false, false, false, 6.35, -10.0, "two",
         0.0},
        {"free number, nothing typed", false, "7", -1, nullptr, true, nullptr, false, false, false, 6.35, -10.0,
         "two", -1},
        {"refused diameter", false, "2", -1, "-3", true, nullptr, false, false, true, 6.35, -10.0, "two", -1},
        {"refused offset beside an edited name", false, "2", 0, "1e12", true, "Other", false, false, true, 6.35,
         -10.0, "two", -1},
        {"refused offset at the right, its message gone", false, "7", 2, "abc", true, nullptr, false, true, true,
         6.35, -10.0, "two", -1},
        {"diameter of tool 2, Cancel", false, "2", -1, "8", true, nullptr, true, false, false, 6.35, -10.0, "two", -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LoadTable(bytes);
        Form_ToolTable* dlg = Open();
        ASSERT_NE(dlg, nullptr);
        juce::Component::SafePointer<MyDocumentWindow> window(dlg->findParentComponentOfClass<MyDocumentWindow>());
        if (c.fromList)
        {
            ASSERT_TRUE(XInput::Click(dlg->GetList(), {40, dlg->GetList().getRowHeight() + 9}));
            ASSERT_TRUE(WaitFor([&] { return dlg->GetNoSlider().GetValue() == 2.0; }));
        }
        else
        {
            ASSERT_TRUE(XInput::EnterIntoBox(ValueBox(dlg->GetNoSlider()), c.dial));
        }
        MySlider& field = c.field < 0 ? dlg->GetDiameterSlider() : dlg->GetOffsetSlider(c.field);
        if (c.typed != nullptr && c.typedReturn)
        {
            ASSERT_TRUE(XInput::EnterIntoBox(ValueBox(field), c.typed));
        }
        if (c.name != nullptr)
        {
            ASSERT_TRUE(XInput::ClickCentre(dlg->GetNameEditor()));
            ASSERT_TRUE(XInput::Keys("ctrl+a"));
            ASSERT_TRUE(XInput::Type(c.name));
            ASSERT_TRUE(WaitFor([&] { return dlg->GetNameEditor().getText() == c.name; }));
        }
        if (c.typed != nullptr && !c.typedReturn)
        {
            ASSERT_TRUE(XInput::ClickCentre(ValueBox(field)));
            ASSERT_TRUE(WaitFor([&] { return ValueBox(field).isBeingEdited(); }));
            ASSERT_TRUE(XInput::Keys("ctrl+a"));
            ASSERT_TRUE(XInput::Type(c.typed));
        }
        if (c.waitOutMessage)
        {
            ASSERT_TRUE(WaitFor([&] { return field.GetBubble() == nullptr; }, 10));
        }
        ASSERT_TRUE(XInput::ClickCentre(c.cancel ? dlg->GetCancelButton() : dlg->GetOkButton()));
        if (c.stays)
        {
            GuiTest::RunLoop(300);
            ASSERT_NE(window, nullptr) << "the window stays open";
            ASSERT_NE(FindDialog<Form_ToolTable>(), nullptr);
            EXPECT_TRUE(field.IsMarked());
            EXPECT_TRUE(WaitFor([&] { return XInput::RedPixels(GuiTest::GrabComponent(ValueBox(field))) > 100; }, 5));
            const bool own = field.GetBubble() != nullptr && field.GetBubble()->isShowing();
            MyFieldMessage* message = GuiTest::FindChild<MyFieldMessage>(
                *window, [](MyFieldMessage& m) { return m.isShowing(); });
            EXPECT_TRUE(own != (message != nullptr))
                << "one message beside the field: its own " << own << ", OK's " << (message != nullptr);
            if (message != nullptr)
            {
                EXPECT_EQ(message->GetText(), "Refused: fix it or Cancel");
                const juce::Rectangle<int> at = message->getScreenBounds();
                const juce::Rectangle<int> of = field.getScreenBounds();
                EXPECT_LT(std::abs(at.getCentreY() - of.getCentreY()), 60) << at.toString() << " / " << of.toString();
                EXPECT_TRUE(at.getHorizontalRange().intersects(of.getHorizontalRange())) << at.toString();
                EXPECT_TRUE(window->getScreenBounds().contains(at)) << "nothing clipped: " << at.toString();
                KeepPicture(*window, "tool-table-ok-refused");
            }
            EXPECT_EQ(ReadFileText(file), bytes) << "nothing written";
            EXPECT_EQ(Tool(2).diameter, 6.35);
            ASSERT_TRUE(XInput::ClickCentre(dlg->GetCancelButton()));
        }
        ASSERT_TRUE(DialogGone<Form_ToolTable>());
        if (c.cancel || c.stays)
        {
            EXPECT_EQ(ReadFileText(file), bytes);
        }
        // The table and the file, read back, hold the same tools.
        for (bool fromFile : {false, true})
        {
            SCOPED_TRACE(fromFile ? "file" : "table");
            if (fromFile)
            {
                std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
                gInterpreter.tables.tools.Clear();
                ASSERT_GE(gInterpreter.tables.tools.ReadFile(file.wstring()), 0);
            }
            const Interpreter::ToolRec two = Tool(2);
            EXPECT_NEAR(two.diameter, c.diameter2, 1e-9) << ReadFileText(file);
            EXPECT_NEAR(two.offsets.axis[2], c.z2, 1e-9);
            EXPECT_STREQ(two.name, c.name2);
            EXPECT_EQ(Tool(1).diameter, 2.0);
            const Interpreter::ToolRec seven = Tool(7);
            if (c.diameter7 < 0)
                EXPECT_LE(seven.number, 0) << "tool 7 stays free";
            else
            {
                EXPECT_EQ(seven.number, 7);
                EXPECT_NEAR(seven.diameter, c.diameter7, 1e-9);
                EXPECT_STREQ(seven.name, c.name != nullptr ? c.name : "");
            }
        }
    }
}

// A full table whose file cannot be written: OK still sets the table,
// and the failure is logged and shown.
TEST_F(ToolTableDialog, FailedWriteIsLoggedAndShown)
{
    std::string bytes;
    for (int n = 1; n <= 300; ++n)
        bytes += "T" + std::to_string(n) + " D" + std::to_string(n) + ".0;\xe9t\xe9 " + std::to_string(n) + "\n";
    LoadTable(bytes);
    // The file's folder goes away: the write fails.
    {
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        ASSERT_LT(gInterpreter.tables.tools.ReadFile((dir.path / "gone" / "ToolTable.txt").wstring()), 0);
    }
    Form_ToolTable* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    ASSERT_EQ(dlg->GetEntries().size(), 300u);
    Enter(dlg->GetNoSlider(), "7");
    EXPECT_EQ(dlg->GetNameEditor().getText(), juce::String::fromUTF8("\xc3\xa9t\xc3\xa9 7"))
        << "bytes that are no UTF-8 read as code page 1252";
    Enter(dlg->GetDiameterSlider(), "9.5");
    ClickCentre(dlg->GetUpdateButton());
    ClickCentre(dlg->GetOkButton());
    ASSERT_TRUE(DialogGone<Form_ToolTable>());
    EXPECT_EQ(Tool(7).diameter, 9.5) << "the table holds the edit";
    EXPECT_STREQ(Tool(7).name, "\xe9t\xe9 7");
    EXPECT_EQ(Tool(300).number, 300);
    EXPECT_TRUE(Report::LogContains("tool table file could not be written"));
    juce::AlertWindow* box = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        box = GuiTest::FindOnDesktop<juce::AlertWindow>();
        return box != nullptr && box->isVisible();
    }));
    GuiTest::Key(*box->getPeer(), juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_TRUE(WaitFor([] { return GuiTest::FindOnDesktop<juce::AlertWindow>() == nullptr; }));
    EXPECT_FALSE(machine.IsStopRequested());
}
