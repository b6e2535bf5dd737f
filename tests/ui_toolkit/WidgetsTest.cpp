// The row widgets: each user action gives exactly its callbacks (sender,
// values, order), setters give none, and address and text fields take any
// input without losing or corrupting it.

#include "GuiTestSupport.h"
#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/MyWidgets.h"

#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace GuiTest;

namespace
{

// Puts row widgets into a real window, drives them with simulated clicks, keys and pastes, and
// compares what they report with the expected calls. The fixture keeps one window and one
// recording listener per test; Add connects a widget to both. A test acts through the window,
// calls Settle so that pending events are delivered, and then reads rec.calls, which grows until
// the test clears it. Keys go to the focused field, so a click has to come before typing or
// pasting. ColourPickerTest adds helpers for the selector that opens outside the row.
class WidgetTest : public GuiFixture
{
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        window = std::make_unique<TestWindow>();
    }
    void TearDown() override
    {
        // The window goes before the base fixture is torn down, the reverse of the order in SetUp.
        // Widgets declared in a test body are already destroyed by then and have left the window.
        window.reset();
        GuiFixture::TearDown();
    }

    // The listener is attached before the widget gets its bounds and parent, so a report caused by
    // the placing itself would be recorded too. The window does not own the widget; the caller
    // must keep it alive while it is in use.
    template <class W>
    W& Add(W& w, juce::Rectangle<int> bounds)
    {
        w.SetListener(&rec);
        w.setBounds(bounds);
        window->addAndMakeVisible(w);
        return w;
    }

    // Types like a person: every key press is delivered before the next.
    void TypeSlowly(const juce::String& text)
    {
        // The pointer steps by code points, not bytes, so an emoji of four UTF-8 bytes is sent as
        // one key press.
        for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        {
            const juce::juce_wchar c = *p;
            Key(window->Peer(), juce::KeyPress(static_cast<int>(c), juce::ModifierKeys(), c));
            Settle();
        }
    }
    // Overwrites the system clipboard and pastes into whichever field has the focus, replacing its
    // selection if there is one.
    void Paste(const juce::String& text)
    {
        juce::SystemClipboard::copyTextToClipboard(text);
        window->Ctrl('v');
        Settle();
    }
    void SelectAll()
    {
        window->Ctrl('a');
        Settle();
    }

    std::unique_ptr<TestWindow> window;
    // Add hands out this object's address. As a fixture member it outlives the widgets that a test
    // body declares.
    RecordingListener rec;
};

// Checks that a row takes its label colours from the colour set in force when it is built. A later
// change of the set leaves the first row in the colours of set 2, while the second gets those of
// set 0.
TEST_F(WidgetTest, RowBaseDefaultsAndLabels)
{
    gSettings.displayColorSet = 2;
    MyTextEditor first;
    gSettings.displayColorSet = 0;
    MyTextEditor later; // built after the set changed: the new colour
    for (auto* row : {&first, &later})
    {
        EXPECT_EQ(row->width, 0);
        EXPECT_EQ(row->height, 22);
        EXPECT_EQ(row->GetIndent(), 0);
        EXPECT_EQ(row->GetVerticalOffset(), 0);
        EXPECT_EQ(row->GetListener(), nullptr);
        EXPECT_EQ(row->GetLabel()->getJustificationType(), juce::Justification::centredRight);
        EXPECT_EQ(row->GetUnitLabel()->getJustificationType(), juce::Justification::centredLeft);
        EXPECT_EQ(row->GetUnitLabel()->getFont().getHeight(), 12.0f);
    }
    EXPECT_EQ(first.GetLabel()->findColour(juce::Label::textColourId), gUIColours[12][2].withAlpha(0.9f));
    EXPECT_EQ(later.GetLabel()->findColour(juce::Label::textColourId), gUIColours[12][0].withAlpha(0.9f));
    EXPECT_EQ(later.GetUnitLabel()->findColour(juce::Label::textColourId), gUIColours[12][0].withAlpha(0.9f));

    // Row heights and widths set by the widgets themselves.
    MySeparatorH sepH;
    MySeparatorV sepV;
    MyTextBox box;
    MyTextMulti multi;
    EXPECT_EQ(sepH.height, 6);
    EXPECT_EQ(sepV.width, 8);
    EXPECT_EQ(box.height, 44);
    EXPECT_EQ(multi.height, 88);

    // The name label sits left of the widget in the widget's parent; the unit
    // label is the form's to place.
    later.SetLabelText("Name:");
    later.SetUnitText("mm");
    // The label's expected place follows from these bounds: its right edge meets the row's left
    // edge at x 200, and both start at y 40.
    Add(later, {200, 40, 150, 22});
    EXPECT_EQ(later.GetLabelText(), "Name:");
    EXPECT_EQ(later.GetUnitText(), "mm");
    EXPECT_EQ(later.GetLabel()->getParentComponent(), window.get());
    EXPECT_EQ(later.GetLabel()->getRight(), 200);
    EXPECT_EQ(later.GetLabel()->getY(), 40);
    EXPECT_EQ(later.GetUnitLabel()->getParentComponent(), nullptr);
    // This row was never added to a parent, so its name label has none either.
    EXPECT_EQ(first.GetLabel()->getParentComponent(), nullptr);
}

// Every widget is connected to the listener before its setters run, so a setter that notified
// would leave an entry in rec.calls.
TEST_F(WidgetTest, SettersNeverNotify)
{
    MyLabel label;
    MyTextBox box;
    MyTextEditor editor;
    MyTextMulti multi;
    MyComboBox combo;
    MyRadioButton radio;
    MyColorPicker picker;
    MyButton button;
    MyIPComponent ip;
    MyMACComponent mac;
    MySlider slider;
    Add(label, {140, 0, 200, 22});
    Add(box, {140, 24, 200, 44});
    Add(editor, {140, 70, 200, 22});
    Add(multi, {140, 94, 200, 88});
    Add(combo, {140, 184, 200, 22});
    Add(radio, {140, 208, 300, 22});
    Add(picker, {140, 232, 200, 22});
    Add(button, {140, 256, 200, 25});
    Add(ip, {140, 283, 200, 22});
    Add(mac, {140, 307, 240, 22});
    Add(slider, {140, 331, 150, 22});

    label.SetText("Heading");
    box.SetText("Read only");
    editor.SetText("text");
    multi.SetText("line 1\nline 2");
    combo.addItem("One", 1);
    combo.addItem("Two", 2);
    combo.SetSelectedId(2);
    radio.AddButton("A", true, true, 60);
    radio.AddButton("B", false, true, 60);
    // Turning B on has to turn A off as well, and neither change may be reported.
    radio.SetToggleState(1, true);
    // Both forms of the setter are covered: a packed ARGB number here and a juce::Colour on the
    // next line.
    picker.SetColour(0x80FF0000u);
    picker.SetColour(juce::Colours::blue);
    button.SetText("Go");
    // The first part of the address is in the lowest byte: C0, A8, 00, 01 reads as 192.168.0.1.
    ip.SetAddress(0x0100A8C0);
    mac.SetAddress(0x5E0001u);
    slider.SetValue(12.3);
    for (MyBaseComp* row : std::initializer_list<MyBaseComp*>{&label, &box, &editor, &slider})
    {
        row->SetLabelText("Caption:");
        row->SetUnitText("mm");
    }
    // Some JUCE notifications are delivered later through the message loop. Without this wait the
    // list could be empty merely because they had not arrived yet.
    Settle();
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(label.getText(), "Heading");
    EXPECT_EQ(combo.GetSelectedId(), 2);
    EXPECT_TRUE(radio.GetToggleState(1));
    EXPECT_FALSE(radio.GetToggleState(0)); // one radio group
}

TEST_F(WidgetTest, RowsWithoutAListenerReportNothing)
{
    MyButton button;
    MyTextEditor editor;
    MySlider slider;
    Add(button, {140, 10, 200, 25});
    Add(editor, {140, 40, 200, 22});
    Add(slider, {140, 70, 150, 22});
    // Add has just connected the rows to the recorder, so this also covers taking a listener away
    // again. The user actions below must then work without one.
    for (MyBaseComp* row : std::initializer_list<MyBaseComp*>{&button, &editor, &slider})
        row->SetListener(nullptr);
    ClickCentre(*button.getChildComponent(0));
    ClickCentre(editor);
    TypeSlowly("x");
    ClickCentre(*FindChild<juce::TextButton>(slider));
    Settle();
    EXPECT_TRUE(rec.calls.empty());
    // The missing listener silences only the report; the typed letter still reaches the field.
    EXPECT_EQ(editor.getText(), "x");
}

TEST_F(WidgetTest, DisplayRowsNeverReport)
{
    MyLabel label;
    MyTextBox box;
    MySeparatorH sep;
    Add(label, {140, 10, 200, 22});
    Add(box, {140, 40, 200, 44});
    Add(sep, {140, 90, 200, 6});
    box.SetText("explanation");
    ClickCentre(label);
    ClickCentre(box);
    // The box was clicked last, so the keys are aimed at it; its text must stay as it was set.
    TypeSlowly("abc");
    ClickCentre(sep);
    Settle();
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(box.getText(), "explanation");
}

// The row is given 300 by 40, yet the button inside must stay 80 by 25 at the top left. Each of
// the two clicks gives one report.
TEST_F(WidgetTest, ButtonReportsClickedAndKeepsItsSize)
{
    MyButton row;
    row.SetText("Go");
    Add(row, {140, 20, 300, 40});
    auto* b = dynamic_cast<juce::TextButton*>(row.getChildComponent(0));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getBounds(), juce::Rectangle<int>(0, 0, 80, 25));
    EXPECT_EQ(b->getButtonText(), "Go");
    ClickCentre(*b);
    ClickCentre(*b);
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(rec.calls[0].kind, "Clicked");
    EXPECT_EQ(rec.calls[0].sender, static_cast<MyBaseComp*>(&row));
}

// Compares the button drawn alone with the same button seen through its row and form. If the row
// were lower than the button, its last lines would be clipped and the form's background would show
// there.
TEST_F(WidgetTest, ARowWithAButtonShowsTheWholeButton)
{
    // A form lays its rows out by their height, on its own background.
    struct Form : juce::Component
    {
        // An opaque colour that stands out makes a clipped line visible as plain magenta.
        void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::magenta); }
    } form;
    MyButton row;
    row.SetText("Go");
    EXPECT_EQ(row.height, 25);
    form.addAndMakeVisible(row);
    form.setBounds(0, 0, 240, 60);
    row.setBounds(100, 10, 120, row.height);
    window->addAndMakeVisible(form);
    Settle();

    juce::Component& button = *row.getChildComponent(0);
    const juce::Image alone = button.createComponentSnapshot(button.getLocalBounds(), true, 1.0f);
    const juce::Image shown = form.createComponentSnapshot(form.getLocalBounds(), true, 1.0f);
    // The bottom border and the line above it, as the button draws them.
    for (int y : {23, 24})
        for (int x = 4; x < 76; x += 8)
        {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const juce::Colour border = alone.getPixelAt(x, y);
            // A fully clear border pixel would give plain magenta as the expected colour, and the
            // comparison could then pass with the button cut off.
            EXPECT_GT(border.getAlpha(), 0);
            // The row lies at 100,10 in the form, so button pixel 4,23 is form pixel 104,33. The
            // border may be translucent, so the expected colour is the border laid over magenta.
            EXPECT_TRUE(ColourNear(shown.getPixelAt(100 + x, 10 + y),
                                   juce::Colour(juce::Colours::magenta).overlaidWith(border), 2));
        }
}

// Each edit must give one report that carries the full new text, not just the part that changed.
// Cutting everything reports an empty string, and a paste is one report however long it is.
TEST_F(WidgetTest, TextFieldsReportTheWholeTextAfterEachEdit)
{
    MyTextEditor single;
    MyTextMulti multi;
    Add(single, {140, 20, 250, 22});
    Add(multi, {140, 60, 250, 88});
    single.SetText("ab");

    ClickCentre(single);
    // Puts the caret behind the last letter wherever the click landed, so that the next key gives
    // "abc".
    Key(window->Peer(), juce::KeyPress(juce::KeyPress::endKey));
    TypeSlowly("c");
    Key(window->Peer(), juce::KeyPress(juce::KeyPress::backspaceKey));
    Settle();
    SelectAll();
    window->Ctrl('x'); // cut
    Settle();
    Paste("pasted");

    ClickCentre(multi);
    TypeSlowly("x");
    window->Return();
    Settle();
    TypeSlowly("y");

    struct Expected
    {
        MyBaseComp* sender;
        const char* text;
    };
    // The list starts with "abc" because the "ab" put in by SetText is not reported.
    const Expected expected[] = {{&single, "abc"}, {&single, "ab"},  {&single, ""},    {&single, "pasted"},
                                 {&multi, "x"},    {&multi, "x\n"},  {&multi, "x\ny"}};
    ASSERT_EQ(rec.calls.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        EXPECT_EQ(rec.calls[i].kind, "Text") << i;
        EXPECT_EQ(rec.calls[i].sender, expected[i].sender) << i;
        EXPECT_EQ(rec.calls[i].text, expected[i].text) << i;
    }
}

// Comparing UTF-8 bytes also catches a silent change of form, such as an e with a separate accent
// being merged into a single character.
TEST_F(WidgetTest, TextInManyScriptsRoundTripsByteExactly)
{
    const char* const texts[] = {
        "e\xcc\x81 a\xcc\x8a o\xcc\x88\xcc\x81",                            // combining marks
        "\xce\x9a\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1", // Greek
        "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82",                 // Cyrillic
        "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d 12",                              // Hebrew
        "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 \xd9\xa1\xd9\xa2",        // Arabic
        "\xe4\xbd\xa0\xe5\xa5\xbd\xe4\xb8\x96\xe7\x95\x8c",                 // CJK
        "\xf0\x9f\x98\x80\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd",                 // emoji with a skin tone
        "mix \xce\xb1\xd0\xb1\xd7\x90\xd8\xa8\xe4\xb8\xad\xf0\x9f\x98\x80", // all of them
    };
    MyTextEditor single;
    MyTextMulti multi;
    Add(single, {140, 20, 400, 22});
    Add(multi, {140, 60, 400, 88});

    for (const char* bytes : texts)
    {
        const juce::String text = juce::String::fromUTF8(bytes);
        single.SetText(text);
        multi.SetText(text);
        Settle();
        EXPECT_EQ(single.getText().toStdString(), bytes);
        EXPECT_EQ(multi.getText().toStdString(), bytes);
        // Holds in every round because the calls are cleared at the end of the loop.
        EXPECT_TRUE(rec.calls.empty());

        // Pasted over the whole text, and typed code point by code point.
        ClickCentre(single);
        SelectAll();
        Paste(text);
        ClickCentre(multi);
        SelectAll();
        // The old text is removed first, so the typed characters build up from an empty field.
        // This deletion and each partial text may be reported too, which is why only the last call
        // is compared below.
        Key(window->Peer(), juce::KeyPress(juce::KeyPress::deleteKey));
        Settle();
        TypeSlowly(text);
        ASSERT_GE(rec.calls.size(), 2u);
        EXPECT_EQ(rec.calls.front().sender, static_cast<MyBaseComp*>(&single));
        // The first report after the paste must already hold the whole text; an extra report for
        // removing the old selection would fail here.
        EXPECT_EQ(rec.calls.front().text.toStdString(), bytes);
        EXPECT_EQ(rec.calls.back().sender, static_cast<MyBaseComp*>(&multi));
        EXPECT_EQ(rec.calls.back().text.toStdString(), bytes);
        rec.calls.clear();
    }
}

TEST_F(WidgetTest, AHugeTextSetQuietlyThenOneKeyGivesOneCallback)
{
    MyTextEditor row;
    Add(row, {140, 20, 400, 22});
    // The repeated piece has five characters, the space included, so 20000 copies give 100000.
    // length() counts characters; in UTF-8 the piece takes eight bytes.
    const juce::String big = juce::String::repeatedString(juce::String::fromUTF8("ab\xce\xb1\xe4\xb8\xad "), 20000);
    ASSERT_EQ(big.length(), 100000);
    row.SetText(big);
    Settle();
    EXPECT_TRUE(rec.calls.empty());
    ClickCentre(row);
    Key(window->Peer(), juce::KeyPress(juce::KeyPress::endKey));
    TypeSlowly("z");
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].text.length(), 100001);
    EXPECT_EQ(rec.calls[0].text, big + "z");
}

TEST_F(WidgetTest, ComboBoxReportsTheChosenId)
{
    MyComboBox row;
    row.addItem("One", 10);
    row.addItem("Two", 20);
    row.addItem("Three", 30);
    // The choice is made before the listener is attached. The check after Settle shows that it is
    // not delivered late to the new listener.
    row.SetSelectedId(10);
    Add(row, {140, 20, 200, 22});
    Settle();
    EXPECT_TRUE(rec.calls.empty());

    ClickCentre(row);
    // The list opens as a modal component. The arrow and Return keys must wait for it, or they
    // would not act on the list.
    ASSERT_TRUE(WaitFor([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }));
    Settle();
    Key(window->Peer(), juce::KeyPress(juce::KeyPress::downKey));
    Key(window->Peer(), juce::KeyPress(juce::KeyPress::returnKey));
    ASSERT_TRUE(WaitFor([this] { return !rec.calls.empty(); }));
    Settle();
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].kind, "Int");
    EXPECT_EQ(rec.calls[0].sender, static_cast<MyBaseComp*>(&row));
    // The test does not fix which entry the arrow key reaches, only that it is not the old one and
    // that the report agrees with the row.
    EXPECT_NE(rec.calls[0].i, 10);
    EXPECT_EQ(rec.calls[0].i, row.GetSelectedId());

    // Editable text that matches no item reports 0.
    rec.calls.clear();
    row.setEditableText(true);
    auto* text = FindChild<juce::Label>(row);
    ASSERT_NE(text, nullptr);
    ClickCentre(*text);
    // The paste needs the text editor that the label opens for editing, so the test waits until it
    // is there.
    ASSERT_TRUE(WaitFor([text] { return text->isBeingEdited(); }));
    Paste("Four");
    window->Return();
    ASSERT_TRUE(WaitFor([this] { return !rec.calls.empty(); }));
    Settle();
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].i, 0);
}

// The first click on B gives two reports, A off and then B on; the second click gives only B on.
// Every report also carries the number of buttons in the row.
TEST_F(WidgetTest, RadioGroupReportsTheButtonTurnedOffFirst)
{
    MyRadioButton row;
    Add(row, {140, 20, 400, 22});
    row.AddButton("A", true, true, 100);
    row.AddButton("B", false, true, 100);
    ASSERT_EQ(row.getNumChildComponents(), 2);
    juce::Component& a = *row.getChildComponent(0);
    juce::Component& b = *row.getChildComponent(1);
    EXPECT_EQ(b.getBounds(), juce::Rectangle<int>(100, 0, 100, 22));

    ClickCentre(b);
    ClickCentre(b); // already on: reports its state again
    ASSERT_EQ(rec.calls.size(), 3u);
    const std::tuple<int, bool> expected[] = {{0, false}, {1, true}, {1, true}};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(rec.calls[i].kind, "Toggle");
        EXPECT_EQ(rec.calls[i].sender, static_cast<MyBaseComp*>(&row));
        EXPECT_EQ(rec.calls[i].i, std::get<0>(expected[i])) << i;
        EXPECT_EQ(rec.calls[i].state, std::get<1>(expected[i])) << i;
        EXPECT_EQ(rec.calls[i].count, 2);
    }
    EXPECT_FALSE(row.GetToggleState(0));
    EXPECT_TRUE(row.GetToggleState(1));

    // A third button added without the flag turns the row into check boxes.
    rec.calls.clear();
    // The flag affects the whole row, including buttons added earlier: clicking A now leaves B on,
    // and after the click on C all three are on.
    row.AddButton("C", false, false, 100);
    ClickCentre(a);
    ClickCentre(*row.getChildComponent(2));
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(rec.calls[0].i, 0);
    EXPECT_TRUE(rec.calls[0].state);
    EXPECT_EQ(rec.calls[0].count, 3);
    EXPECT_EQ(rec.calls[1].i, 2);
    EXPECT_TRUE(row.GetToggleState(0));
    EXPECT_TRUE(row.GetToggleState(1));
    EXPECT_TRUE(row.GetToggleState(2));

    // Indices out of range.
    row.SetToggleState(5, false);
    // Setting a state outside the range changes nothing, and reading one gives false. With three
    // buttons the valid indices are 0 to 2, so 3 is the first one past the end.
    row.SetToggleState(-1, false);
    EXPECT_FALSE(row.GetToggleState(-1));
    EXPECT_FALSE(row.GetToggleState(3));
    EXPECT_TRUE(row.GetToggleState(2));

    // A row with a width of its own gives every button that width.
    MyRadioButton fixed;
    // The width must be set before the buttons are added. It changes their size but not their
    // spacing: the second button still starts at 100, the width passed for the first, and is 70
    // wide.
    fixed.width = 70;
    fixed.AddButton("X", false, false, 100);
    fixed.AddButton("Y", false, false, 100);
    EXPECT_EQ(fixed.getChildComponent(1)->getBounds(), juce::Rectangle<int>(100, 0, 70, 22));
}

TEST_F(WidgetTest, AddressFieldsHoldEveryEditInRange)
{
    MyIPComponent ip;
    MyMACComponent mac;
    Add(ip, {140, 20, 220, 22});
    Add(mac, {140, 60, 260, 22});
    EXPECT_EQ(ip.getNumChildComponents(), 0); // no fields before the first address
    ip.SetAddress(0x0100A8C0);
    ip.SetAddress(0x0100A8C0); // again: still four fields, one listener each
    // The lowest byte belongs to the first field here too. Bytes are shown in hex without leading
    // zeros, so 0x5E0001 reads 1, 0, 5E, 0, 0, 0.
    mac.SetAddress(0x00000000005E0001ull);
    EXPECT_EQ(ip.GetAddress(), 0x0100A8C0);
    EXPECT_EQ(mac.GetAddress(), 0x5E0001ull);

    // Finds the text fields among the row's children in child order. The fields exist only after
    // the first SetAddress, and the index must be below their number.
    auto field = [](juce::Component& row, int i) -> juce::TextEditor& {
        juce::Array<juce::TextEditor*> fields;
        for (auto* c : row.getChildren())
            if (auto* t = dynamic_cast<juce::TextEditor*>(c))
                fields.add(t);
        return *fields[i];
    };
    const char* const ipShown[] = {"192", "168", "0", "1"};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(field(ip, i).getText(), ipShown[i]);
        EXPECT_EQ(field(ip, i).getBounds(), juce::Rectangle<int>(50 * i, 0, 45, 22));
    }
    const char* const macShown[] = {"1", "0", "5E", "0", "0", "0"};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(field(mac, i).getText(), macShown[i]);
        EXPECT_EQ(field(mac, i).getBounds(), juce::Rectangle<int>(40 * i, 0, 35, 22));
    }

    struct Edit
    {
        juce::Component* row;
        int field;
        const char* action; // "type", "paste" or "clear", after selecting all
        const char* input;
        const char* shown;
        std::vector<uint64_t> reports; // one per key press or paste
    };
    // The edits build on each other, so their order matters. Typing 300 into the first IP field
    // gives 3 (03), 30 (1E) and then 300, held to 255 (FF). The pasted address keeps only 192
    // (C0), which fills the top byte. In "25a67" the 2 and 25 (19) are reported, a is refused, 256
    // becomes 255, and 7 would be a fourth digit.
    const Edit edits[] = {
        {&ip, 0, "type", "300", "255", {0x0100A803, 0x0100A81E, 0x0100A8FF}},
        {&ip, 3, "paste", "192.168.0.1", "192", {0xC000A8FF}},
        // Emptied: the field is being retyped, the address stays; it shows
        // its byte again when it loses the focus (to the next field).
        {&ip, 1, "clear", "", "", {}},
        // A letter and a fourth digit are refused: nothing changed, no report.
        {&ip, 2, "type", "25a67", "255", {0xC002A8FF, 0xC019A8FF, 0xC0FFA8FF}},
        {&ip, 1, "type", "0", "0", {0xC0FF00FF}},
        {&mac, 1, "clear", "", "", {}},
        {&mac, 0, "type", "fff", "FF", {0x5E000F, 0x5E00FF}},
        // The refused G removes the selected text: emptied, no report.
        {&mac, 2, "type", "G1", "1", {0x0100FF}},
        {&mac, 5, "paste", "ab", "AB", {0xAB00000100FFull}},
    };
    for (const Edit& e : edits)
    {
        SCOPED_TRACE(std::string(e.action) + " [" + e.input + "]");
        rec.calls.clear();
        // The click also takes the focus from the field edited before, which is when an emptied
        // field gets its byte back.
        ClickCentre(field(*e.row, e.field));
        SelectAll();
        const std::string action = e.action;
        if (action == "type")
            TypeSlowly(e.input);
        else if (action == "paste")
            Paste(e.input);
        else
        {
            Key(window->Peer(), juce::KeyPress(juce::KeyPress::backspaceKey));
            Settle();
        }
        EXPECT_EQ(field(*e.row, e.field).getText(), e.shown);
        // Must stop the test on a mismatch, because the loop below indexes both lists by the
        // expected count.
        ASSERT_EQ(rec.calls.size(), e.reports.size());
        for (size_t i = 0; i < e.reports.size(); ++i)
        {
            if (e.row == &ip)
            {
                EXPECT_EQ(rec.calls[i].kind, "Int");
                EXPECT_EQ(rec.calls[i].sender, static_cast<MyBaseComp*>(&ip));
                // An address whose last part is 128 or more sets the top bit and is negative as a
                // signed 32-bit number. The cast brings back the unsigned value before the
                // comparison.
                EXPECT_EQ(static_cast<uint32_t>(rec.calls[i].i), e.reports[i]) << i;
            }
            else
            {
                EXPECT_EQ(rec.calls[i].kind, "UInt64");
                EXPECT_EQ(rec.calls[i].sender, static_cast<MyBaseComp*>(&mac));
                EXPECT_EQ(static_cast<uint64_t>(rec.calls[i].i), e.reports[i]) << i;
            }
        }
    }
    EXPECT_EQ(static_cast<uint32_t>(ip.GetAddress()), 0xC0FF00FFu);
    EXPECT_EQ(mac.GetAddress(), 0xAB00000100FFull);
    EXPECT_EQ(field(mac, 1).getText(), "0") << "the emptied field shows its byte again";

    // Emptied, then Return: the byte is back and nothing was reported.
    rec.calls.clear();
    ClickCentre(field(ip, 3));
    SelectAll();
    Key(window->Peer(), juce::KeyPress(juce::KeyPress::backspaceKey));
    Settle();
    // Checked before Return is pressed: the field is empty on screen while the address still holds
    // C0 in its top byte.
    EXPECT_EQ(static_cast<uint32_t>(ip.GetAddress()), 0xC0FF00FFu) << "an empty field keeps its byte";
    Key(window->Peer(), juce::KeyPress(juce::KeyPress::returnKey));
    Settle();
    EXPECT_EQ(field(ip, 3).getText(), "192");
    EXPECT_TRUE(rec.calls.empty());
}

// The colour selector is shown in a call-out box; its change messages arrive
// through the message loop.
class ColourPickerTest : public WidgetTest
{
protected:
    // Clicks the picker's button and waits for the selector to appear on the desktop. A function
    // that returns a value cannot use the ASSERT macros, so a failure is recorded and null
    // returned; callers must check for null before going on.
    juce::ColourSelector* OpenSelector(MyColorPicker& picker)
    {
        auto* star = FindChild<juce::DrawableButton>(picker);
        EXPECT_NE(star, nullptr);
        if (star == nullptr)
            return nullptr;
        ClickCentre(*star);
        juce::ColourSelector* sel = nullptr;
        // The condition stores what it finds in sel on each try, so sel holds the selector once
        // the wait succeeds.
        EXPECT_TRUE(WaitFor([&sel] { return (sel = FindOnDesktop<juce::ColourSelector>()) != nullptr; }));
        Settle();
        return sel;
    }
    // The picker shows its colour as the background of its text field, so that is where the tests
    // read it.
    static juce::Colour Swatch(MyColorPicker& picker)
    {
        return FindChild<juce::TextEditor>(picker)->findColour(juce::TextEditor::backgroundColourId);
    }
};

TEST_F(ColourPickerTest, SelectorChangesSetTheSwatchAndReportWithAlpha)
{
    MyColorPicker picker;
    Add(picker, {140, 20, 200, 22});
    picker.SetColour(0x80123456u);
    EXPECT_EQ(Swatch(picker).getARGB(), 0x80123456u);
    // The row's 200 pixels are split into a 165 wide swatch, a gap of 5 and a 30 wide button.
    EXPECT_EQ(FindChild<juce::TextEditor>(picker)->getBounds(), juce::Rectangle<int>(0, 0, 165, 22));
    EXPECT_EQ(FindChild<juce::DrawableButton>(picker)->getBounds(), juce::Rectangle<int>(170, 0, 30, 22));

    juce::ColourSelector* sel = OpenSelector(picker);
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(sel->getCurrentColour().getARGB(), 0x80123456u);
    EXPECT_EQ(sel->getWidth(), 250);
    EXPECT_EQ(sel->getHeight(), 300);
    // Opening the selector and loading it with the picker's colour is not a change by the user and
    // must stay silent.
    EXPECT_TRUE(rec.calls.empty());

    // A drag across the colour space sends a stream of changes.
    const juce::Point<int> from(60, 90), to(150, 140);
    // Makes sure the drag starts outside the selector's sliders; on a slider it would not move
    // through the colour space.
    ASSERT_FALSE(dynamic_cast<juce::Slider*>(sel->getComponentAt(from)) != nullptr);
    MouseDown(*sel, from);
    for (int k = 1; k <= 5; ++k)
    {
        // Multiplies before dividing, as these are whole numbers. The way is 90,50, so the steps
        // run from 78,100 to 150,140, the point where the button is released.
        MouseDrag(*sel, from + (to - from) * k / 5);
        Settle();
    }
    MouseUp(*sel, to);
    // Asks for at least two reports rather than five, since changes can be merged on their way.
    ASSERT_TRUE(WaitFor([this] { return rec.calls.size() >= 2; }));
    Settle();
    for (const Call& c : rec.calls)
    {
        EXPECT_EQ(c.kind, "Int");
        EXPECT_EQ(c.sender, static_cast<MyBaseComp*>(&picker));
    }
    EXPECT_EQ(static_cast<uint32_t>(rec.calls.back().i), sel->getCurrentColour().getARGB());
    EXPECT_EQ(Swatch(picker), sel->getCurrentColour());
    EXPECT_EQ(sel->getCurrentColour().getAlpha(), 0x80); // the chosen alpha is kept

    // Several changes before delivery may arrive as one.
    rec.calls.clear();
    sel->setCurrentColour(juce::Colour(0x40FF0000u));
    sel->setCurrentColour(juce::Colour(0x40FF8000u));
    ASSERT_TRUE(WaitFor([this] { return !rec.calls.empty(); }));
    Settle();
    // Only the last report is compared: a merged delivery has to carry the newest colour, not the
    // first.
    EXPECT_EQ(static_cast<uint32_t>(rec.calls.back().i), 0x40FF8000u);
    EXPECT_EQ(Swatch(picker).getARGB(), 0x40FF8000u);

    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    ASSERT_TRUE(WaitFor([] { return FindOnDesktop<juce::ColourSelector>() == nullptr; }));
    // Drops whatever was reported up to the closing of the box, so the final check sees only the
    // effect of SetColour.
    rec.calls.clear();
    picker.SetColour(0xFF00FF00u);
    Settle();
    EXPECT_TRUE(rec.calls.empty());
}

// The selector stays open when its row goes, so both a change already sent and one made afterwards
// must not reach the destroyed row or its listener.
TEST_F(ColourPickerTest, ARowDestroyedWhileItsSelectorIsOpenHearsNothing)
{
    auto picker = std::make_unique<MyColorPicker>();
    Add(*picker, {140, 20, 200, 22});
    juce::ColourSelector* sel = OpenSelector(*picker);
    ASSERT_NE(sel, nullptr);
    sel->setCurrentColour(juce::Colour(0xFF0000FFu)); // its message is still on its way
    // There must be no Settle before this line, or the pending message would be delivered while
    // the row still exists.
    picker.reset();
    Settle();
    sel->setCurrentColour(juce::Colour(0xFF00FF00u));
    Settle();
    EXPECT_TRUE(rec.calls.empty());
    // Closes the box and waits until it is gone, so that no open selector is left for the next
    // test to find.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    ASSERT_TRUE(WaitFor([] { return FindOnDesktop<juce::ColourSelector>() == nullptr; }));
}

} // namespace
