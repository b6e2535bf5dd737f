// The panel value editor through the window's peer: the field holds what is
// typed, Return sends only a text that reads as a number (or, in expression
// mode, an expression) and refuses any other, and the caption.
#include "PanelTestSupport.h"
#include "XInputSupport.h"

#include "ui/panels/Comp_Panel_Editor.h"

#include <cstdlib>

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
    // Nothing typed is dropped or rewritten: a key that would make the text
    // no number shows, and Return refuses it (below).
    const Case cases[] = {
        // number mode
        {false, "", "12.5", "12.5", 4},
        {false, "", "1!", "1a", 2},
        {false, "", "12!3", "12a3", 4},
        {false, "", "-12", "-12", 3},
        {false, "", "12<-", "1-2", 2},
        {false, "", "1+2", "1+2", 3},
        {false, "", "+5", "+5", 2},
        {false, "", "1,5", "1,5", 3},
        {false, "", "1e5", "1e5", 3},
        {false, "", "1.5.", "1.5.", 4},
        {false, "", "1.5^.", ".1.5", 1},
        {false, "", "(1*2)", "(1*2)", 5},
        {false, "12.500", "7", "7", 1},
        {false, "-3.000", "-", "-", 1},
        // expression mode
        {true, "", "(1+2)*3", "(1+2)*3", 7},
        {true, "", "1,5*2", "1,5*2", 5},
        {true, "", "2!", "2a", 2},
        {true, "", "2*PI", "2*PI", 4},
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
    EXPECT_EQ(first->GetText(), "12a");
    EXPECT_EQ(second->GetText(), "7");
}

// Return with a text that is no number (after the expression rules when they
// are on) sends nothing: the field gets its first text back, selected, and
// the caption says why in red until the operator types again.
TEST_F(PanelEditor, ReturnRefusesATextThatIsNoNumber)
{
    struct Case
    {
        bool eval;
        const char* keys; // typed over the selected first text "12.500"
        bool sent;
        const char* said; // the caption while refused
    };
    const Case cases[] = {
        {false, "abc", false, "Not a number: abc"},
        {true, "abc", false, "Not a number: abc"},
        {false, "12abc", false, "Not a number: 12abc"},
        {false, "1e5", true, ""},
        {true, "1e5", true, ""},
        {false, "-3", true, ""},
        {false, "0", true, ""},
        {false, "2*3,5", false, "Not a number: 2*3,5"},
        {true, "2*3,5", true, ""},
        {true, "2*", false, "Not a number: 2*"},
        {true, "x*2", false, "Not a number: x*2"},
        {false, "\b", false, "Empty field"},
        {true, "\b", false, "Empty field"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.eval ? "expression " : "number ") + c.keys);
        gSettings.displayDoEval = c.eval ? 1 : 0;
        auto editor = Open("12.500");
        const juce::String caption = editor->GetCaption();
        ChangeCounter counter;
        editor->addChangeListener(&counter);
        if (juce::String(c.keys) == "\b")
            GuiTest::Key(window->Peer(), juce::KeyPress(juce::KeyPress::backspaceKey));
        else
            GuiTest::Type(window->Peer(), c.keys); // no settling between keys: one posted change at most
        GuiTest::Return(window->Peer());
        GuiTest::Settle();
        EXPECT_EQ(counter.count, c.sent ? 1 : 0);
        EXPECT_EQ(editor->IsRefusalShown(), !c.sent);
        if (c.sent)
        {
            EXPECT_EQ(editor->GetCaption(), caption);
        }
        else
        {
            EXPECT_EQ(editor->GetText(), "12.500") << "the first text is back";
            EXPECT_EQ(editor->GetCaption(), c.said);
            EXPECT_EQ(editor->GetEntry().getHighlightedRegion(), juce::Range<int>(0, 6)) << "selected";
            // The next key replaces the text and the caption comes back.
            Press(window->Peer(), "7");
            EXPECT_EQ(editor->GetText(), "7");
            EXPECT_FALSE(editor->IsRefusalShown());
            EXPECT_EQ(editor->GetCaption(), caption);
        }
        editor->removeChangeListener(&counter);
        window->removeChildComponent(editor.get());
    }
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

// The refusal as the operator sees it: the caption turns red with the reason
// and the field is outlined red; typing again takes both away.
TEST_F(PanelEditor, ARefusalIsSeenOnTheScreen)
{
    gSettings.displayDoEval = 1;
    auto editor = Open("12.500");
    auto redPixels = [&] {
        window->repaint();
        GuiTest::Settle();
        const juce::Image shot = GuiTest::GrabComponent(*editor);
        int red = 0;
        for (int y = 0; y < shot.getHeight(); ++y)
            for (int x = 0; x < shot.getWidth(); ++x)
            {
                const juce::Colour c = shot.getPixelAt(x, y);
                if (c.getRed() > 160 && c.getGreen() < 90 && c.getBlue() < 90)
                    ++red;
            }
        return red;
    };
    EXPECT_LT(redPixels(), 5) << "nothing red before a refusal";
    GuiTest::Type(window->Peer(), "abc");
    GuiTest::Return(window->Peer());
    GuiTest::Settle();
    ASSERT_TRUE(editor->IsRefusalShown());
    EXPECT_TRUE(GuiTest::WaitFor([&] { return redPixels() > 150; }, 5)) << redPixels();
    if (const char* dir = std::getenv("BREV_SCREENSHOT_DIR"))
        GuiTest::SavePng(GuiTest::GrabComponent(*window), juce::File(dir).getChildFile("panel-editor-refused.png"));
    Press(window->Peer(), "7");
    EXPECT_FALSE(editor->IsRefusalShown());
    EXPECT_TRUE(GuiTest::WaitFor([&] { return redPixels() < 5; }, 5)) << redPixels();
}

// Where the panels open it, in a call-out box (dark in every colour set),
// the caption, the field and the reason of a refusal can be read in every
// colour set: their text stands out from the call-out's fill by a contrast
// of 4.5 at least. The light set and a custom set derived from a light
// colour write dark text elsewhere. Typed with the X server's keys.
TEST_F(PanelEditor, TextReadsOnTheCallOutInEveryColourSet)
{
    if (!XInput::Available())
        GTEST_SKIP() << "xdotool is not installed";
    // The custom set from a light grey, put back as it was at the end.
    struct CustomSet
    {
        juce::Colour saved[kUIColourRoles];
        CustomSet()
        {
            for (int r = 0; r < kUIColourRoles; ++r)
                saved[r] = gUIColours[r][3];
            DeriveColourSet(3, juce::Colour(0xFFE0E0E0));
        }
        ~CustomSet()
        {
            for (int r = 0; r < kUIColourRoles; ++r)
                gUIColours[r][3] = saved[r];
            gSettings.displayColorSet = 1;
        }
    } custom;
    gSettings.displayDoEval = 1;
    juce::Component anchor;
    anchor.setBounds(20, 60, 100, 30);
    window->addAndMakeVisible(anchor);
    for (int set = 0; set < kUIColourSets; ++set)
    {
        SCOPED_TRACE("colour set " + std::to_string(set));
        gSettings.displayColorSet = set;
        window->repaint();
        auto owned = std::make_unique<Comp_Panel_Editor>(0, 926, "12.500");
        juce::Component::SafePointer<Comp_Panel_Editor> editor(owned.get());
        juce::CallOutBox::launchAsynchronously(std::move(owned), anchor.getScreenBounds(), nullptr);
        ASSERT_TRUE(GuiTest::WaitFor([&] { return editor != nullptr && editor->isShowing(); }, 5));
        GuiTest::RunLoop(200);
        auto* caption = GuiTest::FindChild<MyLabel>(*editor);
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->getText(), "X - " + gCommand->GetItem(926)->name);
        EXPECT_GE(XInput::TextContrast(GuiTest::GrabComponent(*caption)), 4.5) << "the caption";
        EXPECT_GE(XInput::TextContrast(GuiTest::GrabComponent(editor->GetEntry())), 4.5) << "the field";
        KeepPicture(*editor->getParentComponent(), "panel-editor-callout");

        ASSERT_TRUE(XInput::ClickCentre(editor->GetEntry()));
        ASSERT_TRUE(XInput::Keys("ctrl+a"));
        ASSERT_TRUE(XInput::Type("abc"));
        GuiTest::RunLoop(200);
        EXPECT_GE(XInput::TextContrast(GuiTest::GrabComponent(editor->GetEntry())), 4.5) << "the typed text";
        ASSERT_TRUE(XInput::Keys("Return"));
        ASSERT_TRUE(GuiTest::WaitFor([&] { return editor != nullptr && editor->IsRefusalShown(); }, 5));
        EXPECT_EQ(editor->GetCaption(), "Not a number: abc");
        GuiTest::RunLoop(200);
        EXPECT_GE(XInput::TextContrast(GuiTest::GrabComponent(*caption)), 4.5) << "the reason";
        KeepPicture(*editor->getParentComponent(), "panel-editor-callout-refused");
        CloseCallOuts();
        ASSERT_TRUE(GuiTest::WaitFor([&] { return editor == nullptr; }, 5));
    }
}
