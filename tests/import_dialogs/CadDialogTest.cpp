// The DXF and HP-GL option dialog on its record: the mode, axis, safe-height
// and tab rules as sequences of the operator's clicks, the extents and units
// boxes, and every row writing its own field.

#include "ImportDialogSupport.h"
#include "XInputSupport.h"

#include <functional>
#include <set>
#include <vector>

#include "ui/dialogs/Form_DlgCAD.h"

using namespace ImportDialogTest;

namespace
{

class CadDialog : public DialogFixture
{
protected:
    Form_DlgCAD& OpenOn(ImportCADOptions& r) { return Open(new Form_DlgCAD(&r)); }

    // The record's mode fields, the boxes' ticks and the rows' enabled states
    // the rules govern, in one line.
    std::string State(const ImportCADOptions& r)
    {
        auto b = [](bool v) { return v ? "1" : "0"; };
        std::string s = "M" + std::to_string(r.Mode) + " U" + b(r.UseUVW) + " P" + std::to_string(r.Plane) + " S" +
                        b(r.SafeHeightEnabled) + " T" + b(r.TabEnabled) + " K" + b(r.TangKnifeEnabled);
        s += std::string(" | 3D") + b(Ticked("Mode", 0)) + " 2D" + b(Ticked("Mode", 1)) + " uvw" + b(Ticked("Plane", 0)) +
             " zxy" + b(Ticked("Plane", 1)) + " yzx" + b(Ticked("Plane", 2)) + " s" + b(Ticked("SafeHeightEnabled")) +
             " t" + b(Ticked("TabEnabled")) + " k" + b(Ticked("TangKnifeEnabled"));
        const bool h = Enabled("StartHeight");
        const bool heightsAlike = Enabled("StepDown") == h && Enabled("CutHeight") == h;
        const bool d = Enabled("TabDistance");
        s += std::string(" | ax") + b(Enabled("Plane")) + " s" + b(Enabled("SafeHeightEnabled")) + " sv" +
             b(Enabled("SafeHeight")) + " h" + (heightsAlike ? b(h) : "?") + " t" + b(Enabled("TabEnabled")) + " d" +
             (Enabled("TabSize") == d ? b(d) : "?") + " k" + b(Enabled("TangKnifeEnabled"));
        return s;
    }
};

struct Press
{
    const char* row;
    int index;
};

struct Step
{
    std::vector<Press> clicks;
    const char* expected;   // State after the clicks
};

struct RuleCase
{
    const char* name;
    int mode;
    bool useUVW;
    int plane;
    bool safeHeight;
    bool tabs;
    bool knife;
    std::vector<Step> steps;   // the first one usually without clicks: the opened state
};

} // namespace

// The rules of the second column: the record as opened in each mode and
// plane, then the operator's clicks one after another.
TEST_F(CadDialog, ModeAxisSafeHeightAndTabRules)
{
    const Press k3D{"Mode", 0}, k2D{"Mode", 1}, kUVW{"Plane", 0}, kZXY{"Plane", 1}, kYZX{"Plane", 2},
        kSafe{"SafeHeightEnabled", 0}, kTabs{"TabEnabled", 0};
    const RuleCase cases[] = {
        {"3D drops tabs at opening", 1, false, 0, true, true, false,
         {{{}, "M1 U0 P0 S1 T0 K0 | 3D1 2D0 uvw0 zxy0 yzx0 s1 t0 k0 | ax1 s1 sv1 h0 t0 d0 k0"}}},
        {"2D drops the plane at opening", 0, false, 2, true, false, false,
         {{{}, "M0 U0 P0 S1 T0 K0 | 3D0 2D1 uvw0 zxy0 yzx0 s1 t0 k0 | ax0 s1 sv1 h1 t1 d0 k1"}}},
        {"knife kept but disabled in 3D, cleared by 2D and back", 1, false, 0, true, false, true,
         {{{}, "M1 U0 P0 S1 T0 K1 | 3D1 2D0 uvw0 zxy0 yzx0 s1 t0 k1 | ax1 s1 sv1 h0 t0 d0 k0"},
          {{k2D}, "M0 U0 P0 S1 T0 K0 | 3D0 2D1 uvw0 zxy0 yzx0 s1 t0 k0 | ax0 s1 sv1 h1 t1 d0 k1"},
          {{k3D}, "M1 U0 P0 S1 T0 K0 | 3D1 2D0 uvw0 zxy0 yzx0 s1 t0 k0 | ax1 s1 sv1 h0 t0 d0 k0"}}},
        {"ZXY takes the safe height away; back in XY it is offered unticked", 1, false, 0, true, false, false,
         {{{kZXY}, "M1 U0 P1 S0 T0 K0 | 3D1 2D0 uvw0 zxy1 yzx0 s0 t0 k0 | ax1 s0 sv0 h0 t0 d0 k0"},
          {{kZXY}, "M1 U0 P0 S0 T0 K0 | 3D1 2D0 uvw0 zxy0 yzx0 s0 t0 k0 | ax1 s1 sv0 h0 t0 d0 k0"},
          {{kSafe}, "M1 U0 P0 S1 T0 K0 | 3D1 2D0 uvw0 zxy0 yzx0 s1 t0 k0 | ax1 s1 sv1 h0 t0 d0 k0"}}},
        {"UVW then 2D clears the axes and offers the safe height unticked", 1, false, 0, true, false, false,
         {{{kUVW}, "M1 U1 P0 S0 T0 K0 | 3D1 2D0 uvw1 zxy0 yzx0 s0 t0 k0 | ax1 s0 sv0 h0 t0 d0 k0"},
          {{k2D}, "M0 U0 P0 S0 T0 K0 | 3D0 2D1 uvw0 zxy0 yzx0 s0 t0 k0 | ax0 s1 sv0 h1 t1 d0 k1"}}},
        {"one axis box at a time", 1, false, 1, false, false, false,
         {{{}, "M1 U0 P1 S0 T0 K0 | 3D1 2D0 uvw0 zxy1 yzx0 s0 t0 k0 | ax1 s0 sv0 h0 t0 d0 k0"},
          {{kYZX}, "M1 U0 P2 S0 T0 K0 | 3D1 2D0 uvw0 zxy0 yzx1 s0 t0 k0 | ax1 s0 sv0 h0 t0 d0 k0"},
          {{kUVW}, "M1 U1 P0 S0 T0 K0 | 3D1 2D0 uvw1 zxy0 yzx0 s0 t0 k0 | ax1 s0 sv0 h0 t0 d0 k0"}}},
        {"UVW opened: plane 0, safe height kept as stored but not offered", 1, true, 2, true, false, false,
         {{{}, "M1 U1 P0 S1 T0 K0 | 3D1 2D0 uvw1 zxy0 yzx0 s1 t0 k0 | ax1 s0 sv0 h0 t0 d0 k0"},
          {{kUVW}, "M1 U0 P0 S1 T0 K0 | 3D1 2D0 uvw0 zxy0 yzx0 s1 t0 k0 | ax1 s1 sv0 h0 t0 d0 k0"}}},
        {"tabs in 2D, dropped by 3D", 0, false, 0, true, false, false,
         {{{kTabs}, "M0 U0 P0 S1 T1 K0 | 3D0 2D1 uvw0 zxy0 yzx0 s1 t1 k0 | ax0 s1 sv1 h1 t1 d1 k1"},
          {{kTabs}, "M0 U0 P0 S1 T0 K0 | 3D0 2D1 uvw0 zxy0 yzx0 s1 t0 k0 | ax0 s1 sv1 h1 t1 d0 k1"},
          {{kTabs, k3D}, "M1 U0 P0 S1 T0 K0 | 3D1 2D0 uvw0 zxy0 yzx0 s1 t0 k0 | ax1 s1 sv1 h0 t0 d0 k0"}}},
        {"safe height box switches its value", 0, false, 0, true, false, false,
         {{{kSafe}, "M0 U0 P0 S0 T0 K0 | 3D0 2D1 uvw0 zxy0 yzx0 s0 t0 k0 | ax0 s1 sv0 h1 t1 d0 k1"},
          {{kSafe}, "M0 U0 P0 S1 T0 K0 | 3D0 2D1 uvw0 zxy0 yzx0 s1 t0 k0 | ax0 s1 sv1 h1 t1 d0 k1"}}},
        {"2D: the axis row cannot be clicked", 0, false, 0, true, false, false,
         {{{kZXY, kUVW}, "M0 U0 P0 S1 T0 K0 | 3D0 2D1 uvw0 zxy0 yzx0 s1 t0 k0 | ax0 s1 sv1 h1 t1 d0 k1"}}},
        {"mode 5: neither mode, until 2D is chosen", 5, true, 7, true, true, false,
         {{{}, "M5 U0 P0 S1 T1 K0 | 3D0 2D0 uvw0 zxy0 yzx0 s1 t1 k0 | ax0 s1 sv1 h0 t0 d0 k0"},
          {{k2D}, "M0 U0 P0 S1 T1 K0 | 3D0 2D1 uvw0 zxy0 yzx0 s1 t1 k0 | ax0 s1 sv1 h1 t1 d1 k1"}}},
        {"plane 7 in 3D: no axis box, no safe height offered", 1, false, 7, true, false, false,
         {{{}, "M1 U0 P7 S1 T0 K0 | 3D1 2D0 uvw0 zxy0 yzx0 s1 t0 k0 | ax1 s0 sv0 h0 t0 d0 k0"},
          {{kZXY}, "M1 U0 P1 S0 T0 K0 | 3D1 2D0 uvw0 zxy1 yzx0 s0 t0 k0 | ax1 s0 sv0 h0 t0 d0 k0"}}},
    };
    for (const RuleCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ImportCADOptions r;
        r.Kind = "DXF";
        r.Mode = c.mode;
        r.UseUVW = c.useUVW;
        r.Plane = c.plane;
        r.SafeHeightEnabled = c.safeHeight;
        r.TabEnabled = c.tabs;
        r.TangKnifeEnabled = c.knife;
        OpenOn(r);
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            for (const Press& k : c.steps[i].clicks)
                Click(k.row, k.index);
            EXPECT_EQ(c.steps[i].expected, State(r)) << "step " << i;
        }
        delete window;
        GuiTest::Settle();
    }
}

// Box k of the extents row stands for Extents k, no ticked box for 0.
TEST_F(CadDialog, ExtentsAndUnitsBoxes)
{
    ImportCADOptions r;
    r.Extents = 1;
    OpenOn(r);
    auto ticks = [this] {
        std::string s;
        for (int k = 1; k <= 5; ++k)
            s += Ticked("Extents" + juce::String(k)) ? "1" : "0";
        return s;
    };
    EXPECT_EQ("10000", ticks());
    Click("Extents3");
    EXPECT_EQ("00100", ticks());
    EXPECT_EQ(3, r.Extents);
    Click("Extents3");
    EXPECT_EQ("00000", ticks());
    EXPECT_EQ(0, r.Extents);
    Click("Extents5");
    EXPECT_EQ(5, r.Extents);
    // The five boxes draw the corners and the centre of a square.
    const juce::Component& e = Row("Extents");
    EXPECT_EQ(48, e.getHeight());
    EXPECT_EQ(juce::Rectangle<int>(16, 16, 25, 22), Row("Extents3").getBounds());
    EXPECT_EQ(juce::Rectangle<int>(32, 32, 25, 22), Row("Extents5").getBounds());

    EXPECT_TRUE(r.UnitsMM);
    EXPECT_TRUE(Ticked("UnitsMM"));
    EXPECT_FALSE(Ticked("UnitsInch"));
    Click("UnitsMM");
    EXPECT_FALSE(r.UnitsMM);
    EXPECT_TRUE(Ticked("UnitsInch"));
    Click("UnitsInch");
    EXPECT_TRUE(r.UnitsMM);
    EXPECT_TRUE(Ticked("UnitsMM"));
    EXPECT_FALSE(Ticked("UnitsInch"));
    Click("UnitsInch");
    EXPECT_FALSE(r.UnitsMM);
    EXPECT_FALSE(Ticked("UnitsMM"));

    // A stored corner the boxes do not know: none ticked, kept until clicked.
    delete window;
    GuiTest::Settle();
    ImportCADOptions odd;
    odd.Extents = 9;
    OpenOn(odd);
    EXPECT_EQ("00000", ticks());
    EXPECT_EQ(9, odd.Extents);
    Click("Extents2");
    EXPECT_EQ(2, odd.Extents);
}

// Every box and value row writes its own field and nothing else; a box
// clicked twice leaves the record as it was. Values outside a row's range
// show held to it and stay in the record until the row is changed.
TEST_F(CadDialog, EveryRowWritesItsOwnField)
{
    ImportCADOptions r;
    r.Kind = "HPGL/PLT";
    r.Mode = 0;   // every row enabled
    r.TabEnabled = true;
    r.SafeHeightEnabled = true;
    OpenOn(r);
    // Fields without a row of their own: the file, the kind, the pause at a
    // tool change, and the mode, axis and extents rows (tested above).
    const std::set<std::string> noRow = {"FileName", "Kind", "UseToolChangePause", "Mode", "UseUVW", "Plane", "Extents"};
    int rows = 0;
    for (const auto& f : ImportCADOptions::Fields())
    {
        if (noRow.count(f.name) != 0)
            continue;
        SCOPED_TRACE(f.name);
        ++rows;
        const ImportCADOptions before = r;
        using Type = ImportOptionField<ImportCADOptions>::Type;
        if (f.type == Type::Bool)
        {
            Click(f.name);
            EXPECT_EQ(f.name, ChangedFields(before, r));
            EXPECT_NE(before.*f.flag, r.*f.flag);
            EXPECT_EQ(r.*f.flag, Ticked(f.name));
            Click(f.name);
            EXPECT_EQ("", ChangedFields(before, r));
        }
        else if (f.type == Type::Int)
        {
            Enter(f.name, "7.0");
            EXPECT_EQ(f.name, ChangedFields(before, r));
            EXPECT_EQ(7, r.*f.integer);
        }
        else
        {
            Enter(f.name, "12.3");
            EXPECT_EQ(f.name, ChangedFields(before, r));
            EXPECT_NEAR(12.3, r.*f.number, 1e-9);
        }
    }
    EXPECT_EQ(41, rows);

    delete window;
    GuiTest::Settle();
    ImportCADOptions wide;
    wide.Loops = 0;
    wide.Scale = 20000;
    wide.SpindleSpeed = -5;
    OpenOn(wide);
    EXPECT_EQ(1.0, Slider("Loops").GetValue());
    EXPECT_EQ(10000.0, Slider("Scale").GetValue());
    EXPECT_EQ(0.0, Slider("SpindleSpeed").GetValue());
    EXPECT_EQ(0, wide.Loops);
    EXPECT_EQ(20000.0, wide.Scale);
    EXPECT_EQ(-5.0, wide.SpindleSpeed);
    Enter("Scale", "2.5");
    EXPECT_EQ(2.5, wide.Scale);
    EXPECT_EQ(0, wide.Loops);
}

// Typed with the X server's keys: a scale below the range is refused (it
// showed 0.000 while the import then used 1), and so is a fraction of loops
// (2.5 made 3 loops). The record keeps its values; the rows say why, red.
TEST_F(CadDialog, AScaleBelowTheRangeAndAFractionOfLoopsAreRefused)
{
    if (!XInput::Available())
        GTEST_SKIP() << "xdotool is not installed";
    struct Case
    {
        const char* row;
        const char* typed;
        const char* shown;
        const char* said; // null: taken
        double scale;     // the record's after the text
        int loops;
    };
    const Case cases[] = {
        {"Scale", "-0.5", "2.000", "Out of range: 0.000 to 10000.000", 2, 4},
        {"Scale", "10000.5", "2.000", "Out of range: 0.000 to 10000.000", 2, 4},
        {"Scale", "2*3;1", "2.000", "Not a number: 2*3;1", 2, 4},
        {"Loops", "2.5", "4", "Not a whole number: 2.5", 2, 4},
        {"Loops", "0", "4", "Out of range: 1 to 1000", 2, 4},
        {"Loops", "3,0", "3", nullptr, 2, 3},
        {"Scale", "0.5", "0.500", nullptr, 0.5, 3},
    };
    ImportCADOptions r;
    r.Scale = 2;
    r.Loops = 4;
    OpenOn(r);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.row) + " " + c.typed);
        MySlider& s = Slider(c.row);
        auto* box = GuiTest::FindChild<MySliderBase::MySliderBaseLabelComp>(s);
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(XInput::EnterIntoBox(*box, c.typed));
        EXPECT_EQ(box->getText(), c.shown);
        EXPECT_EQ(r.Scale, c.scale);
        EXPECT_EQ(r.Loops, c.loops);
        EXPECT_EQ(s.IsMarked(), c.said != nullptr);
        if (c.said == nullptr)
            continue;
        ASSERT_NE(s.GetBubble(), nullptr);
        EXPECT_TRUE(s.GetBubble()->isShowing());
        EXPECT_EQ(s.GetBubble()->GetText(), c.said);
        EXPECT_TRUE(GuiTest::WaitFor([&] { return XInput::RedPixels(GuiTest::GrabComponent(*box)) > 100; }, 5));
    }
}

// 750 pixels wide, every widget inside; OK and Cancel end the window with
// 2 and 1 and leave the record as edited.
TEST_F(CadDialog, WindowAndButtons)
{
    for (const int expected : {MyDocumentWindow::kOk, MyDocumentWindow::kCancel})
    {
        ImportCADOptions r;
        r.Kind = "DXF";
        Form_DlgCAD& d = OpenOn(r);
        EXPECT_EQ(750, window->getWidth());
        EXPECT_EQ("", OutsideWidgets());
        EXPECT_EQ(juce::String("DXF"), static_cast<juce::Label&>(Row("Heading")).getText());
        KeepPicture("import-cad");
        int result = -1;
        window->enterModalState(true, juce::ModalCallbackFunction::create([&result](int v) { result = v; }), false);
        Click("UseFlood");
        GuiTest::ClickCentre(expected == MyDocumentWindow::kOk ? d.GetOkButton() : d.GetCancelButton());
        ASSERT_TRUE(GuiTest::WaitFor([&] { return result != -1; }));
        EXPECT_EQ(expected, result);
        EXPECT_TRUE(r.UseFlood);
        EXPECT_TRUE(GuiTest::OpenDialogWindows().empty());
    }
    // Outside a window the buttons do nothing.
    ImportCADOptions r;
    Form_DlgCAD loose(&r);
    loose.GetOkButton().triggerClick();
    loose.GetCancelButton().triggerClick();
    GuiTest::Settle();
    Form_DlgCAD none(nullptr);
    EXPECT_NE(nullptr, none.GetOptions());
}

// What the operator sees follows the record: the screen under a box changes
// when it is ticked by the rules, and a row the mode disables looks
// different from the same row enabled.
TEST_F(CadDialog, TheScreenShowsTheRules)
{
    ImportCADOptions r;
    r.Kind = "DXF";
    r.Mode = 1;
    OpenOn(r);
    const auto differing = &GuiTest::DifferentPixels;
    // The screen under a row once it shows what pred looks for: a repaint
    // reaches the X server only some time after it was asked for.
    auto grab = [this](const juce::String& id, const std::function<bool(const juce::Image&)>& pred) {
        juce::Image shot;
        GuiTest::WaitFor(
            [&] {
                window->repaint();
                GuiTest::RunLoop(50);
                shot = GuiTest::GrabComponent(Row(id));
                return pred(shot);
            },
            5);
        return shot;
    };
    auto painted = [](const juce::Image& shot) {
        for (int y = 0; y < shot.getHeight(); ++y)
            for (int x = 0; x < shot.getWidth(); ++x)
                if (shot.getPixelAt(x, y) != shot.getPixelAt(0, 0))
                    return true;
        return false;
    };
    auto changedFrom = [&](const juce::Image& before) {
        return [&differing, before](const juce::Image& shot) { return differing(before, shot) > 10; };
    };
    // A first picture: drawn, and the same in two grabs in a row.
    auto settled = [&](const juce::String& id) {
        juce::Image last;
        return grab(id, [&](const juce::Image& shot) {
            const bool same = painted(shot) && differing(last, shot) == 0;
            last = shot;
            return same;
        });
    };
    const juce::Image inchOff = settled("UnitsInch");
    const juce::Image tabsDisabled = settled("TabEnabled");
    const juce::Image heightDisabled = settled("StartHeight");
    ASSERT_TRUE(inchOff.isValid());
    ASSERT_GT(inchOff.getWidth(), 20);

    Click("UnitsMM");   // unticking metric ticks inches
    const juce::Image inchOn = grab("UnitsInch", changedFrom(inchOff));
    EXPECT_GT(differing(inchOff, inchOn), 10) << "the tick shows";
    Click("UnitsMM");
    const juce::Image inchAgain = grab("UnitsInch", [&](const juce::Image& shot) { return differing(inchOff, shot) == 0; });
    EXPECT_EQ(0, differing(inchOff, inchAgain)) << "and goes again";

    Click("Mode", 1);   // 2D enables the heights and the tabs
    EXPECT_GT(differing(tabsDisabled, grab("TabEnabled", changedFrom(tabsDisabled))), 10);
    EXPECT_GT(differing(heightDisabled, grab("StartHeight", changedFrom(heightDisabled))), 10);
}
