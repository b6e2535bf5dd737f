// The value box: range, grid and text; typed text; buttons, drags, the wheel
// and the default-value menu, driven through the window's peer.

#include "GuiTestSupport.h"
#include "XGrab.h"
#include "ui/toolkit/MySlider.h"

#include <clocale>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

using namespace GuiTest;

namespace
{

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Switches the process locale for a scope (a decimal comma under de_DE).
class LocaleScope
{
public:
    explicit LocaleScope(const char* name) : old(std::setlocale(LC_ALL, nullptr))
    {
        ok = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~LocaleScope() { std::setlocale(LC_ALL, old.c_str()); }
    bool ok = false;

private:
    std::string old;
};

juce::Label& ValueBox(MySliderBase& s)
{
    auto* box = FindChild<MySliderBase::MySliderBaseLabelComp>(s);
    EXPECT_NE(box, nullptr);
    return *box;
}

juce::TextButton& Button(MySliderBase& s, const char* text)
{
    auto* b = FindChild<juce::TextButton>(s, [text](juce::TextButton& t) { return t.getButtonText() == text; });
    EXPECT_NE(b, nullptr);
    return *b;
}

// A MySlider row in a window, reporting to a recording listener.
class SliderTest : public GuiFixture
{
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        window = std::make_unique<TestWindow>();
        slider = std::make_unique<MySlider>();
        slider->SetListener(&rec);
        slider->setBounds(150, 20, 150, 22);
        window->addAndMakeVisible(*slider);
        Settle();
    }
    void TearDown() override
    {
        slider.reset();
        window.reset();
        GuiFixture::TearDown();
    }

    juce::Label& Box() { return ValueBox(*slider); }
    juce::TextButton& Plus() { return Button(*slider, "+"); }
    juce::TextButton& Minus() { return Button(*slider, "-"); }
    // A point of the slider itself, between the box and the buttons.
    juce::Point<int> Gap() const { return {slider->getWidth() - 39, slider->getHeight() / 2}; }

    // Opens the box's editor with a click, replaces the text and presses Return.
    void Enter(const juce::String& text)
    {
        ClickCentre(Box());
        ASSERT_TRUE(WaitFor([this] { return Box().isBeingEdited(); }));
        if (text.isEmpty())
        {
            Key(window->Peer(), juce::KeyPress(juce::KeyPress::backspaceKey));
        }
        else
        {
            juce::SystemClipboard::copyTextToClipboard(text);
            window->Ctrl('v');
        }
        window->Return();
        ASSERT_TRUE(WaitFor([this] { return !Box().isBeingEdited(); }));
        Settle();
    }

    // The value shown and held agree and no report is pending.
    void ExpectShown(double value, const char* text)
    {
        EXPECT_NEAR(slider->GetValue(), value, 1e-9);
        EXPECT_EQ(Box().getText(), text);
        EXPECT_EQ(slider->GetTextFromValue(slider->GetValue()), text);
    }

    std::unique_ptr<TestWindow> window;
    RecordingListener rec;
    std::unique_ptr<MySlider> slider;
};

TEST_F(SliderTest, RowDefaults)
{
    EXPECT_EQ(slider->GetMinimum(), -100.0);
    EXPECT_EQ(slider->GetMaximum(), 100.0);
    EXPECT_EQ(slider->GetInterval(), 0.1);
    EXPECT_EQ(slider->GetStep(), 0.1);
    EXPECT_EQ(slider->GetDragRange(), 200.0);
    EXPECT_EQ(slider->GetDecimals(), 1);
    EXPECT_EQ(slider->GetDragPixels(), 250);
    ExpectShown(0.0, "0.0");
    // Both labels are attached to the slider's left and joined its parent.
    EXPECT_EQ(slider->GetLabel()->getParentComponent(), window.get());
    EXPECT_EQ(slider->GetUnitLabel()->getParentComponent(), window.get());
    EXPECT_FALSE(slider->getWantsKeyboardFocus());
    EXPECT_FALSE(Plus().getWantsKeyboardFocus());
    EXPECT_FALSE(Box().getWantsKeyboardFocus());
}

TEST_F(SliderTest, RangeSnapsClampsAndSetsDecimals)
{
    struct Case
    {
        double interval;
        int decimals;
    };
    const Case decimals[] = {{1, 0},       {0.5, 1},     {0.25, 2},  {0.01, 2}, {0.0001, 4}, {100, -2},
                             {0.000123, 6}, {1e-8, 7},   {0, 7},     {-0.5, 1}, {0.1, 1}};
    double min = 0.0;
    for (const Case& c : decimals)
    {
        min -= 1.0; // a range differing from the last, so that it applies
        slider->SetRange(min, 1e301, c.interval, 0, 0, kNaN);
        EXPECT_EQ(slider->GetDecimals(), c.decimals) << c.interval;
    }

    slider->SetRange(0, 10, 0.25, 0, 0, 5);
    EXPECT_EQ(slider->GetStep(), 0.25);
    EXPECT_EQ(slider->GetDragRange(), 10.0);
    struct Value
    {
        double set, held;
        const char* shown;
    };
    const Value values[] = {
        {3.1, 3.0, "3.00"},  {3.13, 3.25, "3.25"}, {12, 10, "10.00"}, {-1, 0, "0.00"},
        {std::numeric_limits<double>::infinity(), 10, "10.00"},
        {-std::numeric_limits<double>::infinity(), 0, "0.00"}, {7.5, 7.5, "7.50"},
    };
    for (const Value& v : values)
    {
        slider->SetValue(v.set);
        ExpectShown(v.held, v.shown);
    }
    // A NaN never becomes the value, from either setter.
    slider->SetValue(kNaN);
    ExpectShown(7.5, "7.50");
    slider->SetValueNotifying(kNaN, juce::sendNotificationSync);
    ExpectShown(7.5, "7.50");
    EXPECT_TRUE(rec.calls.empty()) << "setters never notify the row's listener";

    // Setting the value the slider has touches neither listeners nor the box.
    Box().setText("untouched", juce::dontSendNotification);
    slider->SetValueNotifying(7.5, juce::sendNotificationSync);
    slider->SetValueNotifying(7.6, juce::sendNotificationSync); // snaps to 7.5
    EXPECT_EQ(Box().getText(), "untouched");
    EXPECT_TRUE(rec.calls.empty());

    // An empty or inverted range holds the minimum.
    slider->SetRange(4, 4, 0, 0, 0, kNaN);
    slider->SetValue(9);
    EXPECT_EQ(slider->GetValue(), 4.0);
    slider->SetRange(5, 1, 0, 0, 0, kNaN);
    EXPECT_EQ(slider->GetValue(), 5.0);
}

TEST_F(SliderTest, WholeNumberTextRoundsToEvenAndPassesTheIntRange)
{
    slider->SetRange(-1e12, 1e12, 1, 0, 0, kNaN);
    EXPECT_EQ(slider->GetTextFromValue(2.5), "2");
    EXPECT_EQ(slider->GetTextFromValue(3.5), "4");
    EXPECT_EQ(slider->GetTextFromValue(-0.4), "0");
    slider->SetValue(3e9);
    ExpectShown(3e9, "3000000000");
    slider->SetValue(-4.5e11);
    ExpectShown(-4.5e11, "-450000000000");
    slider->SetRange(-1e300, 1e300, 0, 0, 0, kNaN);
    EXPECT_EQ(slider->GetTextFromValue(1e20), "100000000000000000000.0000000");
}

TEST_F(SliderTest, SettingTheRangeAgainKeepsTheDefault)
{
    slider->SetRange(0, 10, 0.1, 0, 0, 5);
    slider->SetRange(0, 10, 0.1, 0, 0, 7); // same five values: nothing changes
    Click(*slider, Gap(), juce::ModifierKeys::rightButtonModifier);
    juce::StringArray items;
    ASSERT_TRUE(WaitFor([&] {
        items.clear();
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* top = desktop.getComponent(i))
                for (auto* child : top->getChildren())
                    if (auto* h = child->getAccessibilityHandler())
                        if (h->getRole() == juce::AccessibilityRole::menuItem)
                            items.add(h->getTitle());
        return !items.isEmpty();
    }));
    EXPECT_EQ(items.joinIntoString("|"), "Default: 5.0");

    // Choosing the item changes nothing and reports nothing.
    Key(window->Peer(), juce::KeyPress(juce::KeyPress::downKey));
    Key(window->Peer(), juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_TRUE(WaitFor([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
    Settle();
    EXPECT_EQ(slider->GetValue(), 0.0);
    EXPECT_TRUE(rec.calls.empty());
}

TEST_F(SliderTest, NoMenuWithoutAFiniteDefault)
{
    Click(*slider, Gap(), juce::ModifierKeys::rightButtonModifier);
    Settle();
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_TRUE(rec.calls.empty());
}

TEST_F(SliderTest, TypedTextEndsAsTheSnappedClampedValue)
{
    LocaleScope german("de_DE.UTF-8");
    ASSERT_TRUE(german.ok) << "the de_DE.UTF-8 locale is missing (scripts/install-deps.sh makes it)";

    // A refused text leaves the value where it started, and so does a value
    // outside the range: both mark the box and say why beside it.
    constexpr double kRefused = kNaN;
    constexpr double kOutside = std::numeric_limits<double>::infinity();
    struct Case
    {
        juce::String text;
        double start;
        double plain;     // expressions off
        double evaluated; // expressions on
    };
    const juce::String digits = juce::String::repeatedString("9", 10000);
    const Case cases[] = {
        {"", 7.77, kRefused, kRefused},
        {"  + 12,5abc", 7.77, kRefused, kRefused},
        {"12.5", 7.77, 12.5, 12.5},
        {"12,5", 12.5, 12.5, 12.5}, // no change: no report
        {"abc", 7.77, kRefused, kRefused},
        {"--5", 7.77, kRefused, 5},
        {"1e2", 7.77, 100, 100},
        {"-2.5e1", 7.77, -25, -25},
        {"1e5", 7.77, kOutside, kOutside},   // read whole, then refused: outside the range
        {"-1500", 7.77, kOutside, kOutside},
        {"1000", 7.77, 1000, 1000},           // the ends are in the range
        {"-1e3", 7.77, -1000, -1000},
        {"1000.001", 7.77, kOutside, kOutside},
        {"-0", 7.77, 0, 0},
        {"999,999", 7.77, 1000, 1000},        // in the range, then snapped to the grid
        {"12;5", 7.77, kRefused, kRefused},
        {"12#abc", 7.77, kRefused, kRefused},
        {"10 # mm", 7.77, kRefused, kRefused},
        {"2000/2", 7.77, kRefused, 1000},
        {"2001/2", 7.77, kRefused, kOutside},
        {"1e400", 7.77, kRefused, kRefused},
        {"0/0", 7.77, kRefused, kRefused},
        {digits, 7.77, kRefused, kRefused},
        {"-" + digits, 7.77, kRefused, kRefused},
        {juce::String::fromUTF8("\xd9\xa1\xd9\xa2\xd9\xa3"), 7.77, kRefused, kRefused},          // Arabic-Indic 123
        {juce::String::fromUTF8("\xef\xbc\x91\xef\xbc\x92\xef\xbc\x93"), 7.77, kRefused, kRefused}, // full-width 123
        {"2*3,5", 7.77, kRefused, 7},
        {"-7.499", 7.77, -7.5, -7.5},
        {"0", 7.77, 0, 0},
    };
    slider->SetRange(-1000, 1000, 0.01, 0, 0, kNaN);
    for (bool evaluate : {false, true})
    {
        slider->SetEvaluateExpressions(evaluate);
        for (const Case& c : cases)
        {
            SCOPED_TRACE("text [" + c.text.substring(0, 20).toStdString() + "] evaluate " + std::to_string(evaluate));
            slider->SetValue(c.start);
            rec.calls.clear();
            Enter(c.text);
            const double typed = evaluate ? c.evaluated : c.plain;
            const bool outside = typed == kOutside;
            const bool refused = std::isnan(typed) || outside;
            const double expected = refused ? c.start : typed;
            EXPECT_NEAR(slider->GetValue(), expected, 1e-9);
            EXPECT_EQ(Box().getText(), slider->GetTextFromValue(expected));
            ASSERT_EQ(rec.calls.size(), expected != c.start ? 1u : 0u);
            if (!rec.calls.empty())
            {
                EXPECT_EQ(rec.calls[0].kind, "Double");
                EXPECT_EQ(rec.calls[0].sender, static_cast<MyBaseComp*>(slider.get()));
                EXPECT_NEAR(rec.calls[0].d, expected, 1e-9);
            }
            EXPECT_EQ(slider->IsMarked(), refused);
            const juce::String said = slider->GetBubble() != nullptr ? slider->GetBubble()->GetText() : juce::String();
            if (outside)
                EXPECT_EQ(said, "Out of range: -1000.00 to 1000.00");
            else if (refused)
                EXPECT_EQ(said, c.text.trim().isEmpty() ? "Empty field" : "Not a number: " + c.text.trim().substring(0, 24)
                                                                                + (c.text.trim().length() > 24 ? "..." : ""));
            else
                EXPECT_TRUE(said.isEmpty() || !slider->GetBubble()->isVisible()) << said;
            if (slider->GetBubble() != nullptr)
                slider->GetBubble()->timerCallback(); // the message goes as its time runs out
        }
    }
    EXPECT_EQ(slider->GetTextFromValue(12.5), "12.50");

    // Letters are refused also where the range starts above 0.
    slider->SetRange(2, 10, 0.5, 0, 0, kNaN);
    slider->SetValue(4);
    slider->SetEvaluateExpressions(false);
    Enter("abc");
    ExpectShown(4, "4.0");
    EXPECT_TRUE(slider->IsMarked());
}

// The mark is seen on the screen: the box turns red when its text is
// refused, the message shows beside it, and both go when a value is taken.
TEST_F(SliderTest, ARefusedTextIsMarkedOnTheScreen)
{
    slider->SetRange(0, 100, 0.1, 0, 0, kNaN);
    slider->SetValue(12.5);
    auto redShare = [this] {
        Settle();
        const juce::Image shot = GrabComponent(Box());
        int red = 0, all = 0;
        for (int y = 0; y < shot.getHeight(); ++y)
            for (int x = 0; x < shot.getWidth(); ++x)
            {
                const juce::Colour c = shot.getPixelAt(x, y);
                ++all;
                if (c.getRed() > c.getGreen() + 60 && c.getRed() > c.getBlue() + 60)
                    ++red;
            }
        return all > 0 ? static_cast<double>(red) / all : 0.0;
    };
    EXPECT_LT(redShare(), 0.01) << "no mark before anything is typed";

    Enter("abc");
    ExpectShown(12.5, "12.5");
    EXPECT_TRUE(WaitFor([&] { return redShare() > 0.5; }, 5)) << "the refused box is red";
    ASSERT_NE(slider->GetBubble(), nullptr);
    EXPECT_TRUE(slider->GetBubble()->isShowing());
    EXPECT_EQ(slider->GetBubble()->GetText(), "Not a number: abc");
    // The message is painted where the operator looks: beside the box.
    const juce::Rectangle<int> said = slider->GetBubble()->getScreenBounds();
    const juce::Rectangle<int> box = Box().getScreenBounds();
    EXPECT_LT(std::abs(said.getCentreY() - box.getCentreY()), 60) << said.toString() << " / " << box.toString();
    EXPECT_TRUE(said.getHorizontalRange().intersects(box.getHorizontalRange())) << said.toString();
    if (const char* keep = std::getenv("BREV_SCREENSHOT_DIR"))
        SavePng(GrabComponent(*window), juce::File(keep).getChildFile("slider-refused.png"));

    // Typing again: the mark goes as the editor opens.
    ClickCentre(Box());
    ASSERT_TRUE(WaitFor([this] { return Box().isBeingEdited(); }));
    EXPECT_FALSE(slider->IsMarked());
    EXPECT_TRUE(WaitFor([&] { return redShare() < 0.01; }, 5)) << "the editor is not red";
    Key(window->Peer(), juce::KeyPress(juce::KeyPress::escapeKey));
    ASSERT_TRUE(WaitFor([this] { return !Box().isBeingEdited(); }));
    Enter("25");
    ExpectShown(25, "25.0");
    EXPECT_FALSE(slider->IsMarked());
    EXPECT_TRUE(WaitFor([&] { return redShare() < 0.01; }, 5)) << "the mark goes with a value taken";

    // A step with the "+" button after a refusal: the mark and the message go.
    Enter("x");
    ASSERT_TRUE(slider->IsMarked());
    ASSERT_NE(slider->GetBubble(), nullptr);
    ClickCentre(Plus());
    ExpectShown(25.1, "25.1");
    EXPECT_FALSE(slider->IsMarked());
    EXPECT_EQ(slider->GetBubble(), nullptr);
}

// A box on a grid of whole steps holds whole numbers: a typed fraction is
// refused, not rounded to the next whole number; a whole number written
// with a fraction of zeros, an exponent or as arithmetic is taken.
TEST_F(SliderTest, AWholeNumberBoxRefusesAFraction)
{
    struct Case
    {
        const char* text;
        double value;      // the value after the text; 5 is the value before
        const char* said;  // the message; null when taken
    };
    const Case cases[] = {
        {"2.5", 5, "Not a whole number: 2.5"},
        {"2,5", 5, "Not a whole number: 2,5"},
        {"7/2", 5, "Not a whole number: 7/2"},
        {"299.9999", 5, "Not a whole number: 299.9999"},
        {"3", 3, nullptr},
        {"4.0", 4, nullptr},
        {"1e2", 100, nullptr},
        {"6/2", 3, nullptr},
        {"0", 0, nullptr},
        {"-0", 0, nullptr},
        {"300", 300, nullptr},
        {"301", 5, "Out of range: 0 to 300"},
        {"-1", 5, "Out of range: 0 to 300"},
        {"-0.5", 5, "Out of range: 0 to 300"},
    };
    slider->SetRange(0, 300, 1, 0, 0, kNaN);
    slider->SetEvaluateExpressions(true);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        slider->SetValue(5);
        rec.calls.clear();
        Enter(c.text);
        EXPECT_EQ(slider->GetValue(), c.value);
        EXPECT_EQ(Box().getText(), slider->GetTextFromValue(c.value));
        EXPECT_EQ(rec.calls.size(), c.value != 5 ? 1u : 0u);
        EXPECT_EQ(slider->IsMarked(), c.said != nullptr);
        if (c.said != nullptr)
        {
            ASSERT_NE(slider->GetBubble(), nullptr);
            EXPECT_TRUE(slider->GetBubble()->isShowing());
            EXPECT_EQ(slider->GetBubble()->GetText(), c.said);
        }
        if (slider->GetBubble() != nullptr)
            slider->GetBubble()->timerCallback();
    }
    // A grid of hundreds counts as whole too; a grid of halves does not.
    slider->SetRange(0, 1000, 100, 0, 0, kNaN);
    slider->SetValue(200);
    Enter("300.5");
    EXPECT_EQ(slider->GetValue(), 200);
    EXPECT_TRUE(slider->IsMarked());
    slider->SetRange(0, 10, 0.5, 0, 0, kNaN);
    slider->SetValue(2);
    Enter("2.5");
    EXPECT_EQ(slider->GetValue(), 2.5);
    EXPECT_FALSE(slider->IsMarked());
}

// A value the program sets takes the mark and the message of a refused text
// away, also when it is the very value the box kept.
TEST_F(SliderTest, AValueSetByTheProgramTakesTheMarkAway)
{
    slider->SetRange(-100, 100, 0.1, 0, 0, kNaN);
    for (double set : {0.0, 12.5})
    {
        SCOPED_TRACE(set);
        slider->SetValue(0);
        Enter("abc");
        ASSERT_TRUE(slider->IsMarked());
        ASSERT_NE(slider->GetBubble(), nullptr);
        rec.calls.clear();
        slider->SetValue(set);
        EXPECT_FALSE(slider->IsMarked());
        EXPECT_EQ(slider->GetBubble(), nullptr);
        ExpectShown(set, set == 0 ? "0.0" : "12.5");
        EXPECT_TRUE(rec.calls.empty()) << "a value set by the program is not reported";
    }
    // A NaN sets nothing and leaves a mark as it is.
    Enter("abc");
    slider->SetValue(kNaN);
    EXPECT_TRUE(slider->IsMarked());
}

// Two fields refused one after the other (the operator tabs on): the
// message stands beside the field refused last only, never over another's;
// both fields keep their marks.
TEST_F(SliderTest, OneMessageAtATimeAndEveryMarkKept)
{
    MySlider second;
    second.setBounds(150, 60, 150, 22);
    window->addAndMakeVisible(second);
    slider->SetRange(0, 100, 0.1, 0, 0, kNaN);
    second.SetRange(0, 100, 0.1, 0, 0, kNaN);
    Settle();
    Enter("abc");
    ASSERT_NE(slider->GetBubble(), nullptr);

    juce::Label& box = ValueBox(second);
    ClickCentre(box);
    ASSERT_TRUE(WaitFor([&] { return box.isBeingEdited(); }));
    juce::SystemClipboard::copyTextToClipboard("-5");
    window->Ctrl('v');
    window->Return();
    ASSERT_TRUE(WaitFor([&] { return !box.isBeingEdited(); }));
    Settle();

    ASSERT_NE(second.GetBubble(), nullptr);
    EXPECT_EQ(second.GetBubble()->GetText(), "Out of range: 0.0 to 100.0");
    EXPECT_EQ(slider->GetBubble(), nullptr) << "the first message stays under the second";
    EXPECT_TRUE(slider->IsMarked());
    EXPECT_TRUE(second.IsMarked());
}

TEST_F(SliderTest, TypedKeysReadAsTheyShow)
{
    LocaleScope german("de_DE.UTF-8");
    ASSERT_TRUE(german.ok);
    slider->SetRange(-1000, 1000, 0.01, 0, 0, kNaN);
    for (const char* typed : {"12,5", "3.25"})
    {
        ClickCentre(Box());
        ASSERT_TRUE(WaitFor([this] { return Box().isBeingEdited(); }));
        window->Type(typed);
        window->Return();
        ASSERT_TRUE(WaitFor([this] { return !Box().isBeingEdited(); }));
    }
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(rec.calls[0].d, 12.5);
    EXPECT_EQ(rec.calls[1].d, 3.25);
    ExpectShown(3.25, "3.25");
}

TEST_F(SliderTest, ExpressionsFollowTheSettingWhenBuilt)
{
    for (int eval : {0, 1})
    {
        gSettings.displayDoEval = eval;
        MySlider s;
        s.setBounds(150, 80, 150, 22);
        window->addAndMakeVisible(s);
        ClickCentre(ValueBox(s));
        ASSERT_TRUE(WaitFor([&] { return ValueBox(s).isBeingEdited(); }));
        window->Type("2*3,5");
        window->Return();
        ASSERT_TRUE(WaitFor([&] { return !ValueBox(s).isBeingEdited(); }));
        // Without expressions the text is no number: refused, the value stays.
        EXPECT_DOUBLE_EQ(s.GetValue(), eval ? 7.0 : 0.0);
        EXPECT_EQ(s.IsMarked(), eval == 0);
    }
}

TEST_F(SliderTest, ButtonsStepOnceAndReportOnce)
{
    ClickCentre(Plus());
    ClickCentre(Plus());
    ClickCentre(Minus());
    ASSERT_EQ(rec.calls.size(), 3u);
    EXPECT_NEAR(rec.calls[0].d, 0.1, 1e-9);
    EXPECT_NEAR(rec.calls[1].d, 0.2, 1e-9);
    EXPECT_NEAR(rec.calls[2].d, 0.1, 1e-9);
    for (const Call& c : rec.calls)
        EXPECT_EQ(c.sender, static_cast<MyBaseComp*>(slider.get()));

    slider->SetRange(-100, 100, 1, 10, 0, kNaN);
    slider->SetValue(95);
    rec.calls.clear();
    ClickCentre(Plus()); // 105 holds at 100
    ClickCentre(Plus()); // no change, no report
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].d, 100.0);
    ExpectShown(100, "100");
}

TEST_F(SliderTest, WheelStepsWithModifiers)
{
    slider->SetRange(-100, 100, 1, 10, 0, kNaN);
    struct Case
    {
        double start;
        float dx, dy;
        juce::ModifierKeys keys;
        bool reversed;
        double expected;
    };
    const juce::ModifierKeys none;
    const Case cases[] = {
        {0, 0, 0.5f, none, false, 10},
        {-50, 0, 0.5f, none, false, -40}, // the same direction below zero
        {50, 0, 0.5f, none, false, 60},
        {0, 0, -0.5f, none, false, -10},
        {0, 0, 0.5f, none, true, -10},
        {0, 0.5f, 0.1f, none, false, -10}, // the horizontal delta is larger
        {0, 0, 0.5f, juce::ModifierKeys::shiftModifier, false, 100},
        {0, 0, 0.5f, juce::ModifierKeys::ctrlModifier, false, 1},
        {0, 0, 0.5f, juce::ModifierKeys::altModifier, false, 1},
        {0, 0, 0, none, false, 0},
    };
    const juce::Point<int> gap = Gap();
    for (const Case& c : cases)
    {
        slider->SetValue(c.start);
        rec.calls.clear();
        Wheel(*slider, gap, c.dx, c.dy, c.keys, c.reversed);
        EXPECT_EQ(slider->GetValue(), c.expected) << c.start << " " << c.dy << " " << c.keys.getRawFlags();
        EXPECT_EQ(rec.calls.size(), c.expected != c.start ? 1u : 0u);
    }

    // Over a button the event reaches the slider twice (forwarded and through
    // the parent chain): one step.
    slider->SetValue(0);
    rec.calls.clear();
    Wheel(Plus(), Plus().getLocalBounds().getCentre(), 0, 0.5f);
    EXPECT_EQ(slider->GetValue(), 10.0);
    EXPECT_EQ(rec.calls.size(), 1u);
    // Over the text box nothing happens.
    Wheel(Box(), Box().getLocalBounds().getCentre(), 0, 0.5f);
    EXPECT_EQ(slider->GetValue(), 10.0);
}

TEST_F(SliderTest, WheelGoesToTheParentWhenOff)
{
    struct WheelCatcher : juce::Component
    {
        int wheels = 0;
        void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
    } parent;
    parent.setBounds(100, 100, 300, 100);
    window->addAndMakeVisible(parent);
    MySlider s;
    s.SetListener(&rec);
    s.setBounds(50, 20, 150, 22);
    parent.addAndMakeVisible(s);
    const juce::Point<int> gap(s.getWidth() - 39, 11);

    s.SetWheelEnabled(false);
    Wheel(s, gap, 0, 0.5f);
    s.SetWheelEnabled(true);
    s.setEnabled(false);
    Wheel(s, gap, 0, 0.5f);
    EXPECT_EQ(parent.wheels, 2);
    EXPECT_EQ(s.GetValue(), 0.0);
    EXPECT_TRUE(rec.calls.empty());
}

TEST_F(SliderTest, DragStartsAfterFourPixelsWithoutAJump)
{
    juce::TextButton& plus = Plus();
    const juce::Point<int> p = plus.getLocalBounds().getCentre();
    MouseDown(plus, p);
    MouseDrag(plus, p.translated(0, -3));
    EXPECT_EQ(slider->GetValue(), 0.0);
    MouseDrag(plus, p.translated(0, -5)); // the drag starts here, at the pressed value
    EXPECT_EQ(slider->GetValue(), 0.0);
    EXPECT_TRUE(rec.calls.empty());
    MouseDrag(plus, p.translated(0, -6)); // 1 px of 250 for 200 units
    EXPECT_NEAR(slider->GetValue(), 0.8, 1e-9);
    MouseDrag(plus, p.translated(0, -30));
    EXPECT_NEAR(slider->GetValue(), 20.0, 1e-9);
    MouseDrag(plus, p.translated(0, 400)); // far below: held at the minimum
    EXPECT_EQ(slider->GetValue(), -100.0);
    MouseDrag(plus, p.translated(0, -30));
    MouseUp(plus, p.translated(0, -30));
    Settle();
    // One report per change while dragging; the release does not step.
    ASSERT_EQ(rec.calls.size(), 4u);
    EXPECT_NEAR(rec.calls[0].d, 0.8, 1e-9);
    EXPECT_NEAR(rec.calls[1].d, 20.0, 1e-9);
    EXPECT_EQ(rec.calls[2].d, -100.0);
    EXPECT_NEAR(rec.calls[3].d, 20.0, 1e-9);
    EXPECT_NE(plus.getState(), juce::Button::buttonDown);
    EXPECT_NE(Minus().getState(), juce::Button::buttonDown);
}

TEST_F(SliderTest, DragPixelsBelowOneCountAsOne)
{
    slider->SetDragPixels(0);
    EXPECT_EQ(slider->GetDragPixels(), 1);
    juce::TextButton& plus = Plus();
    const juce::Point<int> p = plus.getLocalBounds().getCentre();
    MouseDown(plus, p);
    MouseDrag(plus, p.translated(0, -5));
    EXPECT_EQ(slider->GetValue(), 0.0); // not a NaN from 0 / 0
    MouseDrag(plus, p.translated(0, -6));
    EXPECT_EQ(slider->GetValue(), 100.0);
    MouseUp(plus, p.translated(0, -6));
    EXPECT_EQ(rec.calls.size(), 1u);
}

TEST_F(SliderTest, NotifyOnReleaseReportsOnceAfterTheDrag)
{
    slider->SetNotifyOnRelease(true);
    slider->SetDragMode(1); // along x
    juce::TextButton& minus = Minus();
    const juce::Point<int> p = minus.getLocalBounds().getCentre();
    MouseDown(minus, p);
    MouseDrag(minus, p.translated(5, 0));
    MouseDrag(minus, p.translated(30, 0));
    MouseDrag(minus, p.translated(55, 0));
    EXPECT_NEAR(slider->GetValue(), 40.0, 1e-9);
    EXPECT_TRUE(rec.calls.empty());
    MouseUp(minus, p.translated(55, 0));
    ASSERT_TRUE(WaitFor([this] { return !rec.calls.empty(); }));
    Settle();
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_NEAR(rec.calls[0].d, 40.0, 1e-9);
}

TEST_F(SliderTest, ReadOnlyNeitherEditsNorDrags)
{
    slider->SetReadOnly(true);
    ClickCentre(Box());
    Settle();
    EXPECT_FALSE(Box().isBeingEdited());
    juce::TextButton& plus = Plus();
    const juce::Point<int> p = plus.getLocalBounds().getCentre();
    MouseDown(plus, p);
    MouseDrag(plus, p.translated(0, -40));
    MouseUp(plus, p.translated(0, -40));
    EXPECT_EQ(slider->GetValue(), 0.0);
    EXPECT_TRUE(rec.calls.empty());
}

TEST_F(SliderTest, AListenerMayDeleteTheSlider)
{
    struct Deleter : MySliderBase::Listener
    {
        std::unique_ptr<MySlider>* owner = nullptr;
        void SliderValueChanged(MySliderBase*) override { owner->reset(); }
    } deleter;
    deleter.owner = &slider;
    slider->AddListener(&deleter); // called first: the last registered
    slider->SetValueNotifying(5, juce::sendNotificationSync);
    EXPECT_EQ(slider, nullptr);
    EXPECT_TRUE(rec.calls.empty()); // the row's own report was not reached
}

} // namespace

TEST_F(SliderTest, GridOriginKeepsDecimalValuesOnAMinimumOffTheGrid)
{
    // The speed rows' range: 0.001 up, a 0.01 grid counted from 0.
    slider->SetRange(0.001, 1000000, 0.01, 1, 2500, 2400);
    slider->SetValue(2400);
    EXPECT_EQ(slider->GetValue(), 2400.001) << "without an origin the grid starts at the minimum";
    slider->SetGridOrigin(0.0);
    EXPECT_EQ(slider->GetValue(), 2400.0) << "the value is snapped again to the new grid";

    // A value outside the range is refused: the value before it stays.
    const struct
    {
        juce::String typed;
        double held;
    } cases[] = {
        {"2400", 2400.0},   {"0", 2400.0},   {"0.004", 0.001}, {"0.006", 0.01}, {"0.07", 0.07},
        {"1000000000", 0.07}, {"-5", 0.07},  {"1e6", 1000000.0}, {"123.456", 123.46}, {"99.994", 99.99},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed.toStdString());
        rec.calls.clear();
        Enter(c.typed);
        // Exactly the double of the decimal: what is stored reads back as typed.
        EXPECT_EQ(slider->GetValue(), c.held);
        if (!rec.calls.empty())
        {
            EXPECT_EQ(rec.calls.back().d, c.held);
        }
    }
    // A whole-number interval counts from the origin too.
    slider->SetRange(-7, 100, 5, 0, 0, kNaN);
    slider->SetValue(12);
    EXPECT_EQ(slider->GetValue(), 10.0);
    slider->SetValue(-6);
    EXPECT_EQ(slider->GetValue(), -5.0);
    slider->SetValue(-9);
    EXPECT_EQ(slider->GetValue(), -7.0);
}
