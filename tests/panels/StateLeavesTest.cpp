// The leaves of the state pages: how values are written, the text leaf's
// height and re-layout, the active-code texts over modal states, the named,
// numbered and expression rows against the machine interpreter (and while
// its lock is held elsewhere), and the lamps' layout, captions and pixels.
#include "PanelTestSupport.h"

#include "interp/Interp.h"
#include "ui/panels/Comp_LED.h"
#include "ui/panels/Comp_ValueRows.h"

#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

using namespace PanelTest;

namespace
{
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A component that counts its layouts.
struct Holder : juce::Component
{
    // Counts calls since the last reset; a test sets it back to 0 once its own set-up has caused
    // some.
    int layouts = 0;
    void resized() override { ++layouts; }
};

// Holds the interpreter's sharedLock on another thread until released.
class LockHolder
{
public:
    // Returns once the other thread reports that it has the lock, so a refresh after the
    // declaration is sure to find it busy.
    LockHolder()
        : thread([this] {
              std::lock_guard<PiRecursiveMutex> hold(gInterpreter.sharedLock);
              std::unique_lock<std::mutex> l(m);
              held = true;
              cv.notify_all();
              // Waiting gives up m but keeps sharedLock, which is the purpose of the class. The
              // predicate guards against a wake-up without a release.
              cv.wait(l, [this] { return release; });
          })
    {
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [this] { return held; });
    }
    // Sets the flag under m so that the waiting thread cannot miss it, then joins. When the scope
    // ends sharedLock is free again.
    ~LockHolder()
    {
        {
            std::lock_guard<std::mutex> l(m);
            release = true;
        }
        cv.notify_all();
        thread.join();
    }

private:
    std::mutex m;
    std::condition_variable cv;
    bool held = false;
    bool release = false;
    // Declared last because members are initialised in this order and the thread uses the mutex,
    // the condition and both flags as soon as it starts.
    std::thread thread;
};

// A reference into the live state, not a copy; it takes no lock itself.
Interpreter::ModalStateCls& Modal() { return gInterpreter.state.modal; }

// A modal state whose every word is known: G01 G08 G15 G17 G21 G40 G54 G64
// G90 G91.1 G90.2 G94 G97 G99, M05 M09, F1000.0 S12000 T3.
void SetPlainModal()
{
    std::lock_guard<PiRecursiveMutex> hold(gInterpreter.sharedLock);
    Interpreter::ModalStateCls& m = Modal();
    // Motion codes are stored times ten: 10 is G01, 331 is G33.1 and 382 is G38.2. A value of -1
    // means no motion word.
    m.motion = 10;
    m.latheMode = 0;
    m.polarMode = 0;
    m.plane = 0;
    m.units = 0;
    m.toolComp = 0;
    // 1 is G54 and 6 is G59; from there on the number is written out, so 7 becomes "G59 P7".
    m.coordSystem = 1;
    m.blendMode = 0;
    m.distanceMode = 0;
    // Here 1 gives G91.1 and 0 gives G90.1, while for the two distance modes 0 is the G90 form.
    m.arcCentreMode = 1;
    m.distanceModeABC = 0;
    m.feedMode = 0;
    m.spindleMode = 0;
    m.cycleReturnMode = 0;
    m.spindle = 0;
    m.mist = 0;
    m.flood = 0;
    m.feedOverrideEnabled = m.spindleOverrideEnabled = m.pauseEnabled = m.thcEnabled = 0;
    m.transEnabled = m.warpEnabled = m.customEnabled = 0;
    m.feedPerMinute = 1000.0;
    // Unlike the feed per minute, so the text shows which of the two was used.
    m.feedPerRev = 0.5;
    m.spindleRpm = 12000.0;
    m.currentTool = 3;
}
} // namespace

// Fixture that offers a window to the leaves. Several tests need it because a row reads its source
// only while it is showing.
class StateLeaves : public PanelEnv
{
protected:
    void SetUp() override
    {
        PanelEnv::SetUp();
        window = std::make_unique<GuiTest::TestWindow>(300, 200);
    }
    void TearDown() override
    {
        window.reset();
        PanelEnv::TearDown();
    }
    // The leaf in the window, so that it is showing.
    void Show(juce::Component& c, int height = 30)
    {
        // The bounds are set before the leaf becomes visible, so it has a size when it first
        // shows.
        c.setBounds(0, 0, 260, height);
        window->addAndMakeVisible(c);
    }
    std::unique_ptr<GuiTest::TestWindow> window;
};

// Formats the same nine values in three ways, through the static function and through a leaf, and
// then checks when a leaf rewrites its text.
TEST_F(StateLeaves, ValuesAsWritten)
{
    // Holds ties (2.5 and 3.5), a negative that rounds to zero, NaN, and numbers too large for a
    // 32-bit integer.
    const double values[] = {0.5, 0.0, -3.0, 2.5, 3.5, -0.4, kNaN, 2147483648.0, 1e15};
    struct Row
    {
        int decimals;
        const char* texts[9];
    };
    // -1 decimals means a truth value, true above zero, so 0.5 is True and -3 False. With 0
    // decimals ties go to the even number, 2.5 to 2 and 3.5 to 4, and -0.4 is written "0" without
    // a sign.
    const Row rows[] = {
        {-1, {"True", "False", "False", "True", "True", "False", "---", "True", "True"}},
        {0, {"0", "0", "-3", "2", "4", "0", "---", "2147483648", "1000000000000000"}},
        {3,
         {"0.500", "0.000", "-3.000", "2.500", "3.500", "-0.400", "---", "2147483648.000",
          "1000000000000000.000"}},
    };
    for (const Row& r : rows)
        for (int i = 0; i < 9; ++i)
        {
            SCOPED_TRACE(std::to_string(r.decimals) + " / " + std::to_string(values[i]));
            EXPECT_EQ(Comp_BaseValue::FormatValue(values[i], r.decimals), juce::String(r.texts[i]));
            Comp_BaseValue leaf;
            leaf.SetValueAndDecimals(values[i], r.decimals);
            EXPECT_EQ(leaf.GetValueLabel().getText(), juce::String(r.texts[i]));
        }
    // Beyond 2^63 as well, and negative.
    EXPECT_EQ(Comp_BaseValue::FormatValue(-1e19, 0), "-10000000000000000000");

    // A leaf starts at 0 with the configured decimals; the same count again
    // leaves a text put in by hand alone, a new count writes the value.
    Comp_BaseValue leaf;
    EXPECT_EQ(leaf.GetValueLabel().getText(), "0.000");
    // A text no value would produce, so it shows whether the leaf has written over it.
    leaf.SetValueText("x");
    leaf.SetDecimals(3);
    EXPECT_EQ(leaf.GetValueLabel().getText(), "x");
    leaf.SetDecimals(1);
    EXPECT_EQ(leaf.GetValueLabel().getText(), "0.0");
    // A bound source is polled; NaN keeps writing "---".
    double source = 2.25;
    // The leaf holds the address, so a later change of the variable shows at the next Refresh()
    // without another call. 2.25 with one decimal is a tie and becomes "2.2".
    leaf.SetSource(&source);
    leaf.Refresh();
    EXPECT_EQ(leaf.GetValueLabel().getText(), "2.2");
    source = kNaN;
    leaf.Refresh();
    EXPECT_EQ(leaf.GetValueLabel().getText(), "---");
}

// Works out the text leaf's height independently and counts how often its ancestors are laid out.
TEST_F(StateLeaves, TextHeightAndRelayout)
{
    Holder top, parent;
    top.addAndMakeVisible(parent);
    Comp_BaseText leaf;
    parent.addAndMakeVisible(leaf);
    leaf.setBounds(0, 0, 200, 52);
    EXPECT_EQ(leaf.GetHeight(), 52) << "empty: the caption's row and one line";
    // Without a width no wrapping can be worked out, and the leaf must fall back to two rows of
    // 26.
    leaf.setSize(0, 52);
    leaf.SetText("G00 G17 G21");
    EXPECT_EQ(leaf.GetHeight(), 52) << "no width: two rows";

    // Words wrap by the estimate: 10 + width of each word and its space.
    leaf.setSize(200, 52);
    juce::String many;
    for (int i = 0; i < 30; ++i)
        many << "G" << juce::String(i).paddedLeft('0', 2) << " ";
    leaf.SetText(many);
    const float s = 0.88f;
    const juce::Font& font = leaf.GetTextLabel().getFont();
    float x = 10.0f;
    int lines = 1;
    // Repeats the leaf's estimate: a line starts at 10, each word adds 0.88 of its width with its
    // space, and a word that passes 200 opens the next line with its own width.
    for (const juce::String& w : leaf.GetWords())
    {
        const float ww = s * font.getStringWidthFloat(w + " ");
        x += ww;
        if (x > 200.0f)
        {
            ++lines;
            x = ww + 10.0f;
        }
    }
    // Makes sure the text really wrapped; otherwise the height check would prove little.
    EXPECT_GT(lines, 2);
    // One row of 26 for the caption and one for each line, so three lines give 104.
    EXPECT_EQ(leaf.GetHeight(), 26 * (lines + 1));

    // Ancestors lay out again only when the text's width changed.
    ASSERT_EQ(font.getStringWidthFloat("12"), font.getStringWidthFloat("21"));
    leaf.SetText("12");
    top.layouts = parent.layouts = 0;
    leaf.SetText("12");
    EXPECT_EQ(parent.layouts, 0) << "the same text";
    leaf.SetText("21");
    EXPECT_EQ(leaf.GetTextLabel().getText(), "21");
    EXPECT_EQ(parent.layouts, 0) << "a new text of the same width";
    leaf.SetText("21 22");
    // One layout of each ancestor for one change of width, not several.
    EXPECT_EQ(parent.layouts, 1);
    EXPECT_EQ(top.layouts, 1);
}

// Applies one change at a time to the plain state and compares the three texts, then checks a row
// that shows one of them.
TEST_F(StateLeaves, ActiveCodeTexts)
{
    const char* const plainG = "G01 G08 G15 G17 G21 G40 G54 G64 G90 G91.1 G90.2 G94 G97 G99 ";
    struct Case
    {
        const char* name;
        // The change is applied to a fresh plain state. A null text below means "not checked",
        // whereas "" is an expected empty text.
        std::function<void(Interpreter::ModalStateCls&)> change;
        const char* g;
        const char* m;
        const char* other;
    };
    const Case cases[] = {
        {"plain", [](auto&) {}, plainG, "M05 M09 ", "F1000.0 S12000 T3"},
        {"G38.2", [](auto& m) { m.motion = 382; }, "G38.2 G08 G15 G17 G21 G40 G54 G64 G90 G91.1 G90.2 G94 G97 G99 ",
         "M05 M09 ", "F1000.0 S12000 T3"},
        {"G00, G33.1 and no motion",
         [](auto& m) { m.motion = 0; }, "G00 G08 G15 G17 G21 G40 G54 G64 G90 G91.1 G90.2 G94 G97 G99 ", nullptr,
         nullptr},
        {"G33.1", [](auto& m) { m.motion = 331; }, "G33.1 G08 G15 G17 G21 G40 G54 G64 G90 G91.1 G90.2 G94 G97 G99 ",
         nullptr, nullptr},
        {"no motion", [](auto& m) { m.motion = -1; }, "G08 G15 G17 G21 G40 G54 G64 G90 G91.1 G90.2 G94 G97 G99 ",
         nullptr, nullptr},
        {"G59 P7", [](auto& m) { m.coordSystem = 7; },
         "G01 G08 G15 G17 G21 G40 G59 P7 G64 G90 G91.1 G90.2 G94 G97 G99 ", nullptr, nullptr},
        {"G59", [](auto& m) { m.coordSystem = 6; }, "G01 G08 G15 G17 G21 G40 G59 G64 G90 G91.1 G90.2 G94 G97 G99 ",
         nullptr, nullptr},
        {"other modes",
         [](auto& m) {
             m.latheMode = 1;
             m.polarMode = 1;
             m.plane = 1;
             m.toolComp = 2;
             m.blendMode = 1;
             m.distanceMode = 1;
             m.arcCentreMode = 0;
             m.distanceModeABC = 1;
             m.spindleMode = 1;
             m.cycleReturnMode = 1;
             // Overrides the value set above, so the expected plane word is G18.
             m.plane = 2;
         },
         "G01 G07 G16 G18 G21 G42 G54 G61 G91 G90.1 G91.2 G94 G96 G98 ", nullptr, nullptr},
        {"values not listed add nothing",
         [](auto& m) {
             // A number without a word of its own drops that word instead of falling back to a
             // default: G17 and G40 disappear here, and so do M05 and M09.
             m.plane = 3;
             m.toolComp = -1;
             m.mist = 2;
             m.spindle = 7;
         },
         "G01 G08 G15 G21 G54 G64 G90 G91.1 G90.2 G94 G97 G99 ", "", nullptr},
        {"M07 M08",
         [](auto& m) {
             m.spindle = 1;
             m.mist = 1;
             m.flood = 1;
         },
         nullptr, "M03 M07 M08 ", nullptr},
        {"M04 and the switches",
         [](auto& m) {
             m.spindle = 2;
             m.feedOverrideEnabled = 1;
             m.thcEnabled = 1;
             m.customEnabled = 1;
             // 2 is not taken as switched on, so three words are added for the three switches set
             // to 1 and none for this one.
             m.warpEnabled = 2;
         },
         nullptr, "M04 M09 M50 M54 M57 ", nullptr},
        {"inverse time",
         [](auto& m) {
             m.feedMode = 1;
             m.spindleRpm = 0.0;
         },
         nullptr, nullptr, "Finv  S0 T3"},
        {"per revolution, tool -1",
         [](auto& m) {
             m.feedMode = 2;
             m.spindleRpm = 1500.5;
             // A negative tool leaves the T word out altogether.
             m.currentTool = -1;
         },
         nullptr, nullptr, "F0.5 S1500.5"},
        {"inches", [](auto& m) { m.units = 1; }, "G01 G08 G15 G17 G20 G40 G54 G64 G90 G91.1 G90.2 G94 G97 G99 ",
         nullptr, "F39.4 S12000 T3"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Starts each case afresh, so that changes do not add up from one case to the next.
        SetPlainModal();
        c.change(Modal());
        if (c.g != nullptr) {
            EXPECT_EQ(ActiveGCodesText(gInterpreter), juce::String(c.g));
        }
        if (c.m != nullptr) {
            EXPECT_EQ(ActiveMCodesText(gInterpreter), juce::String(c.m));
        }
        // In inches the feed is converted and the speed is not: 1000 / 25.4 = 39.37, written as
        // F39.4 beside S12000.
        if (c.other != nullptr) {
            EXPECT_EQ(OtherCodesText(gInterpreter), juce::String(c.other));
        }
    }

    // The rows show the texts while they are showing, and keep them while
    // the interpreter is busy on another thread.
    SetPlainModal();
    Comp_ValueMCodes row;
    EXPECT_EQ(row.GetName(), "Active M-Codes:");
    row.Refresh();
    EXPECT_EQ(row.GetText(), "") << "not showing: nothing read";
    Show(row, 52);
    row.Refresh();
    EXPECT_EQ(row.GetText(), "M05 M09 ");
    {
        LockHolder busy;
        Modal().spindle = 1;
        // Has to return without the lock. If it waited it would hang, because the holder lets go
        // at the end of this scope.
        row.Refresh();
        EXPECT_EQ(row.GetText(), "M05 M09 ");
    }
    // The change made meanwhile appears at the first refresh after the release.
    row.Refresh();
    EXPECT_EQ(row.GetText(), "M03 M09 ");
}

// Checks how rows find their values by name, by number and by expression, and that a failed lookup
// shows "---".
TEST_F(StateLeaves, NamedNumberedAndExpressionRows)
{
    gSettings.units = 1;
    {
        std::lock_guard<PiRecursiveMutex> guard(machine.lock);
        machine.machinePosition.x = 25.4;
    }
    {
        std::lock_guard<PiRecursiveMutex> hold(gInterpreter.sharedLock);
        // Stored as a length of 25.4 but shown as 25.400 even in inches; the system value
        // _hw_machine_x with the same 25.4 is converted to 1.000.
        gInterpreter.state.globalParams.SetNamedParam("_mine", 0, Interpreter::kUnitLength, 25.4);
        gInterpreter.state.numbered[1] = 3.25;
        gInterpreter.state.numbered[5000] = 7.0;
    }
    struct Case
    {
        const char* name;
        const char* param;
        const char* text;
    };
    const Case cases[] = {
        {"a system length in inches", "_hw_machine_x", "1.000"},
        {"a user parameter as stored", "_mine", "25.400"},
        {"no such name", "_nothere", "---"},
        {"quoted names are not found", "\"_mine\"", "---"},
        {"an empty name", "", "---"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Comp_ValueNamed row;
        row.SetParamName(c.param);
        Show(row);
        row.Refresh();
        EXPECT_EQ(row.GetValueLabel().getText(), juce::String(c.text));
        // The row is a local of the loop and leaves the window before it is destroyed.
        window->removeChildComponent(&row);
    }

    // A name created later shows from the next tick on; one removed with the
    // list (Clear frees the entries) shows "---" again.
    Comp_ValueNamed later;
    later.SetParamName("local");
    Show(later);
    later.Refresh();
    EXPECT_EQ(later.GetValueLabel().getText(), "---");
    {
        std::lock_guard<PiRecursiveMutex> hold(gInterpreter.sharedLock);
        // Put into the local list of the first frame, so this also shows that a name is looked up
        // there and not just among the globals.
        gInterpreter.state.frames[0].localParams.SetNamedParam("local", 0, 0, 7.5);
    }
    later.Refresh();
    EXPECT_EQ(later.GetValueLabel().getText(), "7.500");
    {
        // Busy: the last value stays, nothing is looked up.
        LockHolder busy;
        // The entry is gone while the row cannot look it up. It may show its old text, but it must
        // not go back to the freed entry.
        gInterpreter.state.frames[0].localParams.Clear();
        later.Refresh();
        EXPECT_EQ(later.GetValueLabel().getText(), "7.500");
    }
    // With the lock free the name is looked up again and no longer found.
    later.Refresh();
    EXPECT_EQ(later.GetValueLabel().getText(), "---");
    window->removeChildComponent(&later);

    // Numbered parameters: #0 to #5000; any other number shows "---".
    for (const auto& [number, text] : std::vector<std::pair<int, const char*>>{
             {1, "3.250"}, {5000, "7.000"}, {5001, "---"}, {-1, "---"}, {99999999, "---"}})
    {
        SCOPED_TRACE(number);
        Comp_ValueParam row;
        row.SetNumber(number);
        Show(row);
        row.Refresh();
        EXPECT_EQ(row.GetValueLabel().getText(), juce::String(text));
        window->removeChildComponent(&row);
    }

    // Expressions, evaluated on every tick; a bad one shows "---".
    for (const auto& [expression, text] : std::vector<std::pair<const char*, const char*>>{
             {"1+2*3", "7.000"}, {"2*(3", "---"}, {"_mine/2", "12.700"}, {"", "---"}})
    {
        SCOPED_TRACE(expression);
        Comp_ValueExpr row;
        // "_mine/2" gives 25.4 / 2 = 12.700: an expression works on the stored value whatever the
        // display units. An empty expression counts as a bad one.
        row.SetExpression(expression);
        Show(row);
        row.Refresh();
        EXPECT_EQ(row.GetValueLabel().getText(), juce::String(text));
        window->removeChildComponent(&row);
    }
}

// Checks the places, captions and visibility of the lamps. Lamp 0 is at the right end and the
// numbers grow to the left.
TEST_F(StateLeaves, LampArrayLayoutAndCaptions)
{
    Comp_LEDArr lamps(8);
    lamps.SetPerRow(8);
    lamps.setBounds(0, 0, 200, 30);
    // From 200 - 20 = 180 lamps follow every 16 pixels, so lamp 3 is at 132. After four lamps the
    // step is 21, which puts lamp 4 at 111. The row width counts that step after each group: 20 +
    // 2 * (3 * 16 + 21) = 158.
    EXPECT_EQ(lamps.GetLED(0)->getX(), 180);
    EXPECT_EQ(lamps.GetLED(3)->getX(), 132);
    EXPECT_EQ(lamps.GetLED(4)->getX(), 111);
    EXPECT_EQ(lamps.GetRowWidth(), 158);
    // An index past the last lamp gives a null pointer, while captions count from 1.
    EXPECT_EQ(lamps.GetLED(8), nullptr);
    EXPECT_EQ(lamps.GetLED(0)->GetText(), "1");
    EXPECT_EQ(lamps.GetLED(0)->GetColour(), GetUIColour(9));

    // Two rows of 4; lamps past the shown count are hidden.
    lamps.SetPerRow(4);
    lamps.SetShown(6);
    // Called by hand because the bounds have not changed, and setting the same bounds again would
    // not lay the lamps out.
    lamps.resized();
    EXPECT_EQ(lamps.GetLED(4)->getPosition(), juce::Point<int>(180, 25));
    EXPECT_EQ(lamps.GetRowWidth(), 20 + 16 * 3 + 21);
    EXPECT_TRUE(lamps.GetLED(5)->isVisible());
    EXPECT_FALSE(lamps.GetLED(6)->isVisible());

    // Captions: 13 pixels for one character, 10 for more.
    Comp_LED led;
    EXPECT_EQ(led.GetFont().getHeight(), 13.0f);
    led.SetText("10");
    EXPECT_EQ(led.GetFont().getHeight(), 10.0f);
    led.SetText("S");
    EXPECT_EQ(led.GetFont().getHeight(), 13.0f);
    const juce::Rectangle<float> circle = Comp_LED::CircleOf(20);
    EXPECT_NEAR(circle.getX(), 2.4f, 1e-5f);
    EXPECT_NEAR(circle.getY(), 2.4f, 1e-5f);
    EXPECT_NEAR(circle.getWidth(), 13.2f, 1e-5f);
    EXPECT_NEAR(circle.getHeight(), 13.2f, 1e-5f);
    // A lamp this small has no room for a circle and gets an empty one.
    EXPECT_TRUE(Comp_LED::CircleOf(1).isEmpty());
}

// Paints lamps and bars into images, without a window, and reads single pixels with a tolerance
// for shading.
TEST_F(StateLeaves, LampAndBarPixels)
{
    const juce::Colour red(0xFFB22222), green(0xFF00FF7F);
    // A lamp shows its colour along its core row (0.4 of its circle).
    Comp_LED led;
    led.setSize(20, 20);
    led.SetColour(green);
    const juce::Image lamp = led.createComponentSnapshot(led.getLocalBounds(), true, 1.0f);
    // 2.4 + 0.4 * 13.2 = 7.68, cut to row 7; the bars below are read on the same row.
    const int core = static_cast<int>(2.4f + 0.4f * 13.2f);
    EXPECT_TRUE(GuiTest::ColourNear(lamp.getPixelAt(9, core), green, 24)) << lamp.getPixelAt(9, core).toString();
    EXPECT_TRUE(lamp.getPixelAt(0, 0).isTransparent()) << "nothing outside the circle";

    struct Case
    {
        const char* name;
        float fraction;
        bool leftFilled, rightFilled;
    };
    // A fraction that is not finite counts as empty, so infinity must not fill the bar.
    const Case cases[] = {
        {"empty", 0.0f, false, false},
        {"half", 0.5f, true, false},
        {"full", 1.0f, true, true},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), false, false},
        {"infinite", std::numeric_limits<float>::infinity(), false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Comp_LEDBar bar;
        bar.setSize(60, 20);
        bar.SetColours(red, green, c.fraction);
        const juce::Image shot = bar.createComponentSnapshot(bar.getLocalBounds(), true, 1.0f);
        // The pill runs from x 2.4 to 42; its core row is y 7.
        const juce::Colour left = shot.getPixelAt(9, core);
        // The middle of the pill is near x 22, so at one half x 9 lies in the filled part and x 36
        // in the rest.
        const juce::Colour right = shot.getPixelAt(36, core);
        EXPECT_TRUE(GuiTest::ColourNear(left, c.leftFilled ? green : red, 24)) << left.toString();
        EXPECT_TRUE(GuiTest::ColourNear(right, c.rightFilled ? green : red, 24)) << right.toString();
    }
}
