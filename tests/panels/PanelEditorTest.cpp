// The panel value editor through the window's peer: the keystroke filter in
// number and expression modes, Return, and the caption.
#include "PanelTestSupport.h"

#include "ui/panels/Comp_Panel_Editor.h"

using namespace PanelTest;

namespace
{
struct ChangeCounter : juce::ChangeListener
{
    int count = 0;
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
};

// Keys of a sequence: characters, and "<" left, "^" home, "!" the letter a.
void Press(juce::ComponentPeer& peer, const juce::String& keys)
{
    for (auto p = keys.getCharPointer(); !p.isEmpty(); ++p)
    {
        const juce::juce_wchar c = *p;
        if (c == '<')
            GuiTest::Key(peer, juce::KeyPress(juce::KeyPress::leftKey));
        else if (c == '^')
            GuiTest::Key(peer, juce::KeyPress(juce::KeyPress::homeKey));
        else
            GuiTest::Type(peer, juce::String::charToString(c == '!' ? juce::juce_wchar('a') : c));
        // One change callback per key: JUCE posts them.
        GuiTest::Settle();
    }
}
} // namespace

class PanelEditor : public PanelEnv
{
protected:
    // An editor with the initial text in the window, its field focused.
    std::unique_ptr<Comp_Panel_Editor> Open(const juce::String& initial, int row = 0, int command = 926)
    {
        auto editor = std::make_unique<Comp_Panel_Editor>(row, command, initial);
        editor->setTopLeftPosition(10, 10);
        window->addAndMakeVisible(*editor);
        editor->GetEntry().grabKeyboardFocus();
        GuiTest::Settle();
        return editor;
    }
    void SetUp() override
    {
        PanelEnv::SetUp();
        window = std::make_unique<GuiTest::TestWindow>(300, 120);
    }
    void TearDown() override
    {
        window.reset();
        PanelEnv::TearDown();
    }
    std::unique_ptr<GuiTest::TestWindow> window;
};

TEST_F(PanelEditor, KeySequences)
{
    struct Case
    {
        bool eval;
        const char* initial;
        const char* keys;
        const char* text;
        int caret;
    };
    const Case cases[] = {
        // number mode
        {false, "", "12.5", "12.5", 4},
        {false, "", "1!", "1", 1},
        {false, "", "12!3", "123", 3},
        {false, "", "-12", "-12", 3},
        {false, "", "12<-", "12", 1},
        {false, "", "1+2", "12", 2},
        {false, "", "+5", "+5", 2},
        {false, "", "1,5", "1.5", 3},
        {false, "", "1.5.", "1.5", 3},
        {false, "", "1.5^.", ".15", 2},
        {false, "", "1.5^,", "1.5", 0},
        {false, "", "(1*2)", "12", 2},
        {false, "12.500", "7", "7", 1},
        {false, "-3.000", "-", "-", 1},
        // expression mode
        {true, "", "(1+2)*3", "(1+2)*3", 7},
        {true, "", "1,5*2", "1.5*2", 5},
        {true, "", "2!", "2", 1},
        {true, "", "1.5.", "1.5.", 4},
        {true, "", "2-3-", "2-3-", 4},
        {true, "4.000", "1/0", "1/0", 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.eval ? "expression " : "number ") + c.initial + " + " + c.keys);
        gSettings.displayDoEval = c.eval ? 1 : 0;
        auto editor = Open(c.initial);
        EXPECT_EQ(editor->GetText(), c.initial);
        Press(window->Peer(), c.keys);
        EXPECT_EQ(editor->GetText(), juce::String(c.text));
        EXPECT_EQ(editor->GetEntry().getCaretPosition(), c.caret);
        // The field ends at the entry area's right edge.
        EXPECT_EQ(editor->GetEntry().getRight(), 214);
        EXPECT_GE(editor->GetEntry().getX(), 3);
        window->removeChildComponent(editor.get());
    }
}

TEST_F(PanelEditor, FieldGrowsToTheLeft)
{
    gSettings.displayDoEval = 0;
    auto editor = Open("");
    Press(window->Peer(), "1");
    const int narrow = editor->GetEntry().getWidth();
    Press(window->Peer(), "2345");
    EXPECT_GT(editor->GetEntry().getWidth(), narrow);
    EXPECT_EQ(editor->GetEntry().getRight(), 214);
    Press(window->Peer(), "1234567890123456789012345678901234567890");
    EXPECT_EQ(editor->GetEntry().getBounds(), juce::Rectangle<int>(3, 33, 214, 40)) << "held to the entry area";
}

TEST_F(PanelEditor, EachEditorKeepsItsOwnText)
{
    gSettings.displayDoEval = 0;
    auto first = Open("");
    Press(window->Peer(), "12");
    auto second = Open("");
    Press(window->Peer(), "7");
    first->GetEntry().grabKeyboardFocus();
    GuiTest::Settle();
    Press(window->Peer(), "!");
    EXPECT_EQ(first->GetText(), "12");
    EXPECT_EQ(second->GetText(), "7");
}

TEST_F(PanelEditor, ReturnWithoutModifiersSends)
{
    struct Case
    {
        const char* name;
        juce::ModifierKeys mods;
        int sent;
    };
    const Case cases[] = {
        {"Return", juce::ModifierKeys(), 1},
        {"Shift+Return", juce::ModifierKeys::shiftModifier, 0},
        {"Ctrl+Return", juce::ModifierKeys::ctrlModifier, 0},
        {"Alt+Return", juce::ModifierKeys::altModifier, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto editor = Open("1.000");
        ChangeCounter counter;
        editor->addChangeListener(&counter);
        GuiTest::Key(window->Peer(), juce::KeyPress(juce::KeyPress::returnKey, c.mods, 0));
        GuiTest::Settle();
        EXPECT_EQ(counter.count, c.sent);
        EXPECT_EQ(editor->GetText(), "1.000");
        editor->removeChangeListener(&counter);
        window->removeChildComponent(editor.get());
    }
}

TEST_F(PanelEditor, Caption)
{
    const juce::String toValue = gCommand->GetItem(926)->name;
    ASSERT_TRUE(toValue.isNotEmpty());
    gSettings.displayAxisOrder[1] = 7;
    struct Case
    {
        int row, command;
        juce::String caption;
    };
    const Case cases[] = {
        {0, 926, "X - " + toValue},
        {1, 926, "V - " + toValue},
        {-1, 926, toValue},
        {2, -5, "Z"},
        {2, 100000, "Z"},
        {-1, 100000, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.row) + " " + std::to_string(c.command));
        Comp_Panel_Editor editor(c.row, c.command, "");
        EXPECT_EQ(editor.GetCaption(), c.caption);
        EXPECT_EQ(editor.GetAxisRow(), c.row);
        EXPECT_EQ(editor.GetCommandId(), c.command);
        EXPECT_EQ(editor.getName(), "edit");
        EXPECT_EQ(editor.getBounds().getWidth(), 220);
        EXPECT_EQ(editor.getBounds().getHeight(), 76);
    }
}

TEST_F(PanelEditor, AKeyBeforeTheFirstNotificationReplacesTheText)
{
    gSettings.displayDoEval = 0;
    Comp_Panel_Editor editor(0, 926, "12.500");
    window->addAndMakeVisible(editor);
    editor.GetEntry().grabKeyboardFocus();
    // No message loop yet: the posted first notification comes after the keys.
    GuiTest::Type(window->Peer(), "7");
    GuiTest::Type(window->Peer(), "5");
    GuiTest::Settle();
    EXPECT_EQ(editor.GetText(), "75");
}
