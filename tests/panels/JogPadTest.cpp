// The jog pad: its layout by height, rows, crosses and axis order, its
// buttons, their colours, and jogging the simulator through the window's
// peer (press, release, leave, hover, steps, restarts) and through the X
// server's mouse buttons (the keep-alive).
#include "PanelTestSupport.h"

#include "machinecmds/MachineCommands.h"
#include "ui/panels/Comp_Jog.h"

#include <atomic>
#include <cmath>
#include <thread>

using namespace PanelTest;

namespace
{
juce::Point<int> Centre(juce::Component& c) { return c.getLocalBounds().getCentre(); }

} // namespace

class JogPad : public PanelEnv
{
protected:
    void SetUp() override
    {
        PanelEnv::SetUp();
        // The emergency stop runs for real; the script commands are recorded.
        MachineCommandServices services;
        services.dispatchScriptCommand = &RecordScriptCommand;
        services.dispatchRunCommand = &DispatchMachineRunCommand;
        SetMachineCommandServices(services);
        gSettings.speedTraverse = 600;   // 10 per second
        gSettings.jogSpeed = 5;
        gSettings.jogStep = 1;
        gSettings.jogTimeout = 30000;
        gSettings.displayJogCrossXY = 0;
        gSettings.displayJogCrossUV = 0;
        window = std::make_unique<GuiTest::TestWindow>(1200, 400);
    }
    void TearDown() override
    {
        pad.reset();
        window.reset();
        PanelEnv::TearDown();
    }

    // A new pad in the window, given the window's width and the height.
    Comp_Jog& Pad(int height = 120)
    {
        pad = std::make_unique<Comp_Jog>();
        window->addAndMakeVisible(*pad);
        pad->setBounds(0, 0, window->getWidth(), height);
        GuiTest::Settle();
        return *pad;
    }
    Comp_JogDrawableButton& Button(const char* name)
    {
        Comp_JogDrawableButton* b = pad->FindButton(name);
        EXPECT_NE(b, nullptr) << name;
        return *b;
    }

    // The engine with its thread on the simulator, which reports a position.
    void Connect()
    {
        MakeEngine();
        ConnectSim();
        ASSERT_TRUE(GuiTest::WaitFor([&] { return MachinePosition().IsAllSet(); }));
    }
    uint32_t JogDir() { return engine->GetJogDir(nullptr); }
    bool Idle() { return engine->GetEngineState() == MotionEngine::StateIdle; }

    // The pointer moved there first and the X server's own events of that
    // move taken, so that none of them (no button held) arrives after the
    // press as its release.
    static void Press(juce::Component& b)
    {
        Hover(b);
        PressInPlace(b);
    }
    static void Release(juce::Component& b) { GuiTest::MouseUp(b, Centre(b)); }
    // The pointer moved onto the component, no button held.
    // The X server's pointer goes along, and its own events follow.
    static void Hover(juce::Component& b)
    {
        GuiTest::MouseEvent(b, Centre(b), juce::ModifierKeys(), 1000);
        GuiTest::Settle();
    }
    // The left button pressed where the pointer already is.
    static void PressInPlace(juce::Component& b)
    {
        GuiTest::MouseEvent(b, Centre(b), juce::ModifierKeys::leftButtonModifier);
    }

    std::unique_ptr<GuiTest::TestWindow> window;
    std::unique_ptr<Comp_Jog> pad;
};

TEST_F(JogPad, LayoutByHeightRowsCrossesAndAxisOrder)
{
    struct Group
    {
        int axis, x, width;
    };
    struct Case
    {
        const char* name;
        int height, rows;
        bool crossXY, crossUV;
        std::vector<int> order;
        std::vector<Group> shown;   // every other group is hidden
        int padWidth;
    };
    const Case cases[] = {
        {"X/Y cross, Y adds its gap only", 120, 3, true, false, {0, 1, 2}, {{0, 10, 105}, {2, 133, 33}}, 185},
        {"columns", 120, 3, false, false, {0, 1, 2}, {{0, 10, 33}, {1, 52, 33}, {2, 94, 33}}, 146},
        {"-1 adds no gap", 120, 3, false, false, {0, -1, 2}, {{0, 10, 33}, {2, 52, 33}}, 104},
        {"9 and a repeated axis add gaps only",
         120,
         4,
         false,
         false,
         {2, 9, 2, 0},
         {{2, 10, 33}, {0, 70, 33}},
         122},
        {"nine rows without gaps, both crosses",
         120,
         9,
         true,
         true,
         {0, 1, 2, 3, 4, 5, 6, 7, 8},
         {{0, 10, 105}, {2, 115, 33}, {3, 148, 33}, {4, 181, 33}, {5, 214, 33}, {6, 247, 105}, {8, 352, 33}},
         395},
        {"one row", 120, 1, false, false, {8}, {{8, 10, 33}}, 62},
        {"in another order", 120, 3, false, true, {6, 2, 0}, {{6, 10, 105}, {2, 124, 33}, {0, 166, 33}}, 218},
        {"height 0: no unit", 0, 3, true, false, {0, 1, 2}, {{0, 10, 6}, {2, 34, 0}}, 53},
        {"height 19: no unit", 19, 3, false, false, {0, 1, 2}, {{0, 10, 0}, {1, 19, 0}, {2, 28, 0}}, 47},
        {"height 20", 20, 2, false, false, {0, 1}, {{0, 10, 0}, {1, 19, 0}}, 38},
        {"height 1000", 1000, 2, false, false, {0, 1}, {{0, 10, 326}, {1, 345, 326}}, 690},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gSettings.displayJogCrossXY = c.crossXY ? 1 : 0;
        gSettings.displayJogCrossUV = c.crossUV ? 1 : 0;
        gSettings.displayNumberOfPosRows = c.rows;
        for (int i = 0; i < 9; ++i)
            gSettings.displayAxisOrder[i] = i < static_cast<int>(c.order.size()) ? c.order[i] : i;
        Comp_Jog& p = Pad(c.height);
        EXPECT_EQ(p.getWidth(), c.padWidth);
        EXPECT_EQ(p.getHeight(), c.height);
        for (int a = 0; a < 9; ++a)
        {
            Comp_JogButton* g = p.GetGroup(a);
            const bool second = (a == 1 && c.crossXY) || (a == 7 && c.crossUV);
            ASSERT_EQ(g == nullptr, second) << "slot " << a;
            if (g == nullptr)
                continue;
            const Group* expected = nullptr;
            for (const Group& s : c.shown)
                if (s.axis == a)
                    expected = &s;
            EXPECT_EQ(g->isVisible(), expected != nullptr) << "axis " << a;
            if (expected == nullptr)
                continue;
            EXPECT_EQ(g->getX(), expected->x) << "axis " << a;
            EXPECT_EQ(g->getY(), std::min(5, c.height)) << "axis " << a;
            EXPECT_EQ(g->getWidth(), expected->width) << "axis " << a;
            EXPECT_EQ(g->getHeight(), std::max(0, c.height - 5)) << "axis " << a;
            for (juce::Component* child : g->getChildren())
                EXPECT_GE(child->getWidth(), 0);
        }
    }
}

// A pad inside a narrower parent stops at its right edge; the groups it no
// longer has room for get no width.
TEST_F(JogPad, StaysInsideANarrowParent)
{
    gSettings.displayNumberOfPosRows = 9;
    window->setSize(250, 200);
    Comp_Jog& p = Pad();
    EXPECT_EQ(p.getRight(), 250);
    for (int a = 0; a < 9; ++a)
        EXPECT_LE(p.GetGroup(a)->getRight(), 250) << a;
    EXPECT_EQ(p.GetGroup(8)->getWidth(), 0);
}

TEST_F(JogPad, ColumnAndCrossButtonBoundsAtUnit33)
{
    struct Place
    {
        const char* name;
        juce::Rectangle<int> bounds;
    };
    gSettings.displayJogCrossXY = 1;
    gSettings.displayNumberOfPosRows = 3;
    Comp_Jog& p = Pad(120);
    ASSERT_EQ(p.GetGroup(0)->GetUnit(), 33);
    const Place places[] = {
        {"X-", {6, 33, 22, 33}},        {"X- Step", {28, 41, 16, 16}}, {"X+ Step", {67, 41, 16, 16}},
        {"X+", {83, 33, 22, 33}},       {"Y+", {39, 0, 33, 22}},       {"Y+ Step", {47, 22, 16, 16}},
        {"Y- Step", {47, 61, 16, 16}},  {"Y-", {39, 77, 33, 22}},      {"X-Y+", {6, 0, 33, 33}},
        {"X+Y+", {72, 0, 33, 33}},      {"X-Y-", {6, 66, 33, 33}},     {"X+Y-", {72, 66, 33, 33}},
        {"Z+", {0, 0, 33, 33}},         {"Z+ Step", {0, 33, 33, 16}},  {"Z- Step", {0, 49, 33, 16}},
        {"Z-", {0, 65, 33, 33}},
    };
    for (const Place& place : places)
        EXPECT_EQ(Button(place.name).getBounds(), place.bounds) << place.name;
    const auto& crossLabels = p.GetGroup(0)->GetLabels();
    ASSERT_EQ(crossLabels.size(), 2u);
    EXPECT_EQ(crossLabels[0]->getBounds(), juce::Rectangle<int>(-6, 44, 24, 10));
    EXPECT_EQ(crossLabels[1]->getBounds(), juce::Rectangle<int>(43, 99, 24, 10));
    const auto& columnLabels = p.GetGroup(2)->GetLabels();
    ASSERT_EQ(columnLabels.size(), 1u);
    EXPECT_EQ(columnLabels[0]->getBounds(), juce::Rectangle<int>(0, 98, 33, 10));
    EXPECT_EQ(columnLabels[0]->getText(), "Z");
}

TEST_F(JogPad, ButtonNamesBitsAndStepFlags)
{
    struct Expect
    {
        const char* name;
        uint32_t bits;
        bool step;
    };
    // Without crosses: a column per axis.
    const Expect columns[] = {
        {"X+", 0x2, false},     {"X-", 0x1, false},        {"X+ Step", 0x2, true},  {"X- Step", 0x1, true},
        {"Y+", 0x8, false},     {"Y- Step", 0x4, true},    {"Z+", 0x20, false},     {"Z-", 0x10, false},
        {"A+", 0x80, false},    {"A- Step", 0x40, true},   {"B+", 0x200, false},    {"B-", 0x100, false},
        {"C+ Step", 0x800, true}, {"C-", 0x400, false},    {"U+", 0x2000, false},   {"U- Step", 0x1000, true},
        {"V+", 0x8000, false},  {"V-", 0x4000, false},     {"W+", 0x20000, false},  {"W- Step", 0x10000, true},
    };
    Comp_Jog& p = Pad();
    for (const Expect& e : columns)
    {
        Comp_JogDrawableButton& b = Button(e.name);
        EXPECT_EQ(b.GetDir(), e.bits) << e.name;
        EXPECT_EQ(b.IsStep(), e.step) << e.name;
    }
    for (int a = 0; a < 9; ++a)
    {
        ASSERT_NE(p.GetGroup(a), nullptr);
        EXPECT_EQ(p.GetGroup(a)->GetButtons().size(), 4u) << a;
        for (Comp_JogDrawableButton* b : p.GetGroup(a)->GetButtons())
            EXPECT_EQ(b->getButtonText(), b->getName());
    }
    EXPECT_EQ(p.FindButton("X-Y+"), nullptr);

    // With both crosses: twelve buttons each, diagonals carry two bits.
    gSettings.displayJogCrossXY = 1;
    gSettings.displayJogCrossUV = 1;
    p.Rebuild();
    const Expect crosses[] = {
        {"X-Y+", 0x9, false},    {"X+Y+", 0xA, false},    {"X-Y-", 0x5, false},    {"X+Y-", 0x6, false},
        {"U-V+", 0x9000, false}, {"U+V+", 0xA000, false}, {"U-V-", 0x5000, false}, {"U+V-", 0x6000, false},
        {"X-", 0x1, false},      {"X+ Step", 0x2, true},  {"Y+", 0x8, false},      {"Y- Step", 0x4, true},
        {"U+", 0x2000, false},   {"V- Step", 0x4000, true}, {"Z+", 0x20, false},   {"W-", 0x10000, false},
    };
    for (const Expect& e : crosses)
    {
        Comp_JogDrawableButton& b = Button(e.name);
        EXPECT_EQ(b.GetDir(), e.bits) << e.name;
        EXPECT_EQ(b.IsStep(), e.step) << e.name;
    }
    EXPECT_EQ(p.GetGroup(1), nullptr);
    EXPECT_EQ(p.GetGroup(7), nullptr);
    EXPECT_EQ(p.GetGroup(0)->GetButtons().size(), 12u);
    EXPECT_EQ(p.GetGroup(6)->GetButtons().size(), 12u);
    EXPECT_TRUE(p.GetCrossXY());
    EXPECT_TRUE(p.GetCrossUV());
    EXPECT_EQ(p.GetRebuildCount(), 1);
}

// The arrows are drawn in the text colour of the colour set of the last
// rebuild.
TEST_F(JogPad, ArrowsTakeTheTextColourOfTheSetAtRebuild)
{
    gSettings.displayNumberOfPosRows = 3;
    gSettings.displayJogCrossXY = 1;
    Comp_Jog& p = Pad();
    juce::Colour previous;
    for (int set : {1, 2, 0, 3})
    {
        SCOPED_TRACE(set);
        gSettings.displayColorSet = set;
        p.Rebuild();
        window->repaint();
        const juce::Colour text = GetUIColour(12);
        // The X server shows the new pictures once the window has repainted.
        EXPECT_TRUE(GuiTest::WaitFor(
            [&] { return GuiTest::CountNear(GuiTest::GrabComponent(Button("X+")), text, 8) > 10; }, 5));
        for (const char* name : {"X+", "Y-", "X+Y-", "Z+ Step"})
        {
            const juce::Image shot = GuiTest::GrabComponent(Button(name));
            ASSERT_TRUE(shot.isValid());
            EXPECT_GT(GuiTest::CountNear(shot, text, 8), 10) << name;
            if (set != 1 && !GuiTest::ColourNear(previous, text, 40) &&
                !GuiTest::ColourNear(previous, GetUIColour(0), 40))
            {
                EXPECT_EQ(GuiTest::CountNear(shot, previous, 8), 0) << name << ": the colour of the set before";
            }
        }
        previous = text;
        KeepPicture(p, "jog-pad");
    }
}

TEST_F(JogPad, PressAndReleaseJogAndNoTimerRunsWhileIdle)
{
    Connect();
    Comp_Jog& p = Pad();
    EXPECT_FALSE(p.IsAnyTimerRunning());
    const double x0 = MachinePosition().x;
    Comp_JogDrawableButton& plus = Button("X+");
    Press(plus);
    EXPECT_EQ(JogDir(), 0x2u);
    EXPECT_TRUE(p.IsKeepAliveRunning());
    EXPECT_EQ(p.GetKeepAliveInterval(), 7500);
    ASSERT_TRUE(GuiTest::WaitFor([&] { return MachinePosition().x > x0 + 0.5; }))
        << "jog " << JogDir() << " state " << engine->GetEngineState() << " held " << plus.isDown() << " x "
        << MachinePosition().x;
    Release(plus);
    EXPECT_EQ(JogDir(), 0u);
    EXPECT_FALSE(p.IsAnyTimerRunning());
    ASSERT_TRUE(GuiTest::WaitFor([&] { return Idle(); }));
    EXPECT_GT(MachinePosition().x, x0 + 0.5);
    EXPECT_EQ(MachinePosition().y, 0.0);

    // Leaving a held button stops its jog.
    Comp_JogDrawableButton& minus = Button("Z-");
    Press(minus);
    EXPECT_EQ(JogDir(), 0x10u);
    GuiTest::MouseDrag(minus, Centre(minus) + juce::Point<int>(0, minus.getHeight()));
    EXPECT_EQ(JogDir(), 0u);
    EXPECT_FALSE(p.IsAnyTimerRunning());
    GuiTest::MouseUp(minus, Centre(minus) + juce::Point<int>(0, minus.getHeight()));
    ASSERT_TRUE(GuiTest::WaitFor([&] { return Idle(); }));

    // A step leaves no timer running once it is taken.
    Press(Button("Y+ Step"));
    Release(Button("Y+ Step"));
    ASSERT_TRUE(GuiTest::WaitFor([&] { return std::fabs(MachinePosition().y - 1.0) < 1e-9 && Idle(); }, 5))
        << MachinePosition().y << " pending " << p.IsStepPending() << " state " << engine->GetEngineState() << " ctrl "
        << engine->GetCtrl();
    EXPECT_FALSE(p.IsAnyTimerRunning()) << p.IsKeepAliveRunning() << p.IsStepPending() << p.OwnsJog();
}

TEST_F(JogPad, KeepAliveIntervalFollowsTheTimeout)
{
    struct Case
    {
        int timeout;
        int interval;   // 0: no timer
    };
    Connect();
    Comp_Jog& p = Pad();
    Comp_JogDrawableButton& plus = Button("X+");
    for (const Case& c : {Case{1000, 250}, Case{30000, 7500}, Case{0, 0}, Case{5000, 1250}})
    {
        SCOPED_TRACE(c.timeout);
        gSettings.jogTimeout = c.timeout;
        Press(plus);
        EXPECT_EQ(JogDir(), 0x2u);
        EXPECT_EQ(p.IsKeepAliveRunning(), c.interval != 0);
        if (c.interval != 0)
        {
            EXPECT_EQ(p.GetKeepAliveInterval(), c.interval);
        }
        Release(plus);
        EXPECT_EQ(JogDir(), 0u);
        ASSERT_TRUE(GuiTest::WaitFor([&] { return Idle(); }));
    }
}

// A jog started elsewhere (the keyboard) stops when the pointer passes over
// any pad button.
TEST_F(JogPad, HoveringStopsAJogStartedElsewhere)
{
    Connect();
    Comp_Jog& p = Pad();
    Hover(Button("Z+"));   // with nothing running, hovering does nothing
    EXPECT_EQ(JogDir(), 0u);
    ASSERT_TRUE(engine->Jog(0x2, 5));
    ASSERT_TRUE(GuiTest::WaitFor([&] { return MachinePosition().x > 0.2; }));
    Hover(Button("A- Step"));
    EXPECT_EQ(JogDir(), 0u);
    EXPECT_FALSE(p.IsAnyTimerRunning());
    ASSERT_TRUE(GuiTest::WaitFor([&] { return Idle(); }));
}

// A step pressed while X+ runs ends X+ and then moves Y by exactly one
// step, once the engine has ended the jog.
TEST_F(JogPad, StepWhileAJogRunsStopsItThenSteps)
{
    Connect();
    Comp_Jog& p = Pad();
    Comp_JogDrawableButton& step = Button("Y- Step");
    Hover(step);
    ASSERT_TRUE(engine->Jog(0x2, 5));
    ASSERT_TRUE(GuiTest::WaitFor([&] { return MachinePosition().x > 0.2; }));
    PressInPlace(step);
    EXPECT_EQ(JogDir(), 0u);
    ASSERT_TRUE(GuiTest::WaitFor([&] { return std::fabs(MachinePosition().y + 1.0) < 1e-9 && Idle(); }))
        << MachinePosition().y;
    const double x = MachinePosition().x;
    Release(step);
    EXPECT_FALSE(p.IsStepPending());
    ASSERT_TRUE(GuiTest::WaitFor([&] { return !p.IsAnyTimerRunning(); }));
    GuiTest::RunLoop(200);
    EXPECT_EQ(MachinePosition().x, x);
    EXPECT_NEAR(MachinePosition().y, -1.0, 1e-9);
}

// Pressing X+ while X+ already runs (started elsewhere) takes the jog over
// without a stop in between.
TEST_F(JogPad, PressingTheRunningDirectionRestartsWithoutAStop)
{
    Connect();
    Comp_Jog& p = Pad();
    Comp_JogDrawableButton& plus = Button("X+");
    Hover(plus);
    ASSERT_TRUE(engine->Jog(0x2, 5));
    ASSERT_TRUE(GuiTest::WaitFor([&] { return MachinePosition().x > 0.2; }));
    EXPECT_FALSE(p.OwnsJog());
    std::atomic<bool> sampling{true};
    std::atomic<bool> sawStop{false};
    std::atomic<long> samples{0};
    std::thread sampler([&] {
        while (sampling.load())
        {
            if (engine->GetJogDir(nullptr) != 0x2u)
                sawStop = true;
            ++samples;
        }
    });
    ASSERT_TRUE(GuiTest::WaitFor([&] { return samples.load() > 1000; }));
    PressInPlace(plus);
    const long before = samples.load();
    ASSERT_TRUE(GuiTest::WaitFor([&] { return samples.load() > before + 1000; }));
    sampling = false;
    sampler.join();
    EXPECT_FALSE(sawStop.load());
    EXPECT_EQ(JogDir(), 0x2u);
    EXPECT_TRUE(p.OwnsJog());
    EXPECT_TRUE(p.IsKeepAliveRunning());
    Release(plus);
    EXPECT_EQ(JogDir(), 0u);
    ASSERT_TRUE(GuiTest::WaitFor([&] { return Idle(); }));
}

// With no keep-alive (the X server holds no mouse button; the press came
// through the peer) the pad ends its own jog once jogTimeout has passed,
// though its button is still down.
TEST_F(JogPad, EndsItsJogWithoutKeepAlive)
{
    gSettings.jogTimeout = 1000;
    Connect();
    Comp_Jog& p = Pad();
    Comp_JogDrawableButton& plus = Button("X+");
    Press(plus);
    EXPECT_EQ(JogDir(), 0x2u);
    ASSERT_TRUE(GuiTest::WaitFor([&] { return JogDir() == 0; }, 10));
    EXPECT_TRUE(plus.isDown());
    EXPECT_FALSE(p.IsAnyTimerRunning());
    Release(plus);
    ASSERT_TRUE(GuiTest::WaitFor([&] { return Idle(); }));
}

// A pad rebuilt or destroyed while its jog runs ends the jog.
TEST_F(JogPad, RebuildAndDestructionEndTheirJog)
{
    Connect();
    for (const bool destroy : {false, true})
    {
        SCOPED_TRACE(destroy ? "destroyed" : "rebuilt");
        Comp_Jog& p = Pad();
        Press(Button("X+"));
        ASSERT_EQ(JogDir(), 0x2u);
        if (destroy)
            pad.reset();
        else
            p.Rebuild();
        EXPECT_EQ(JogDir(), 0u);
        if (!destroy)
        {
            EXPECT_FALSE(p.IsAnyTimerRunning());
        }
        ASSERT_TRUE(GuiTest::WaitFor([&] { return Idle(); }));
    }
    // A jog the pad did not start is not its to end (the pointer rests
    // away from the pad, where passing over a button would end any jog).
    GuiTest::MouseEvent(*window, {1100, 350}, juce::ModifierKeys(), 1000);
    Comp_Jog& p = Pad();
    ASSERT_TRUE(engine->Jog(0x8, 5));
    p.Rebuild();
    pad.reset();
    EXPECT_EQ(JogDir(), 0x8u);
    ASSERT_TRUE(engine->Jog(0, 0));
    ASSERT_TRUE(GuiTest::WaitFor([&] { return Idle(); }));
}

#ifdef BREV_XDOTOOL
// The X server's left button held keeps the jog alive beyond jogTimeout;
// with the right button held as well the jog lapses.
TEST_F(JogPad, HeldLeftButtonKeepsTheJogAliveTheRightOneLetsItLapse)
{
    gSettings.jogTimeout = 1000;
    Connect();
    Comp_Jog& p = Pad();
    Comp_JogDrawableButton& plus = Button("X+");
    const juce::Point<int> at = plus.getScreenBounds().getCentre();
    ASSERT_TRUE(Xdo({"mousemove", juce::String(at.x), juce::String(at.y)}));
    GuiTest::Settle();
    ASSERT_TRUE(Xdo({"mousedown", "1"}));
    ASSERT_TRUE(GuiTest::WaitFor([&] { return JogDir() == 0x2u; }, 10));
    GuiTest::RunLoop(2500);   // beyond jogTimeout
    EXPECT_EQ(JogDir(), 0x2u);
    EXPECT_TRUE(p.IsKeepAliveRunning());
    ASSERT_TRUE(Xdo({"mousedown", "3"}));
    EXPECT_TRUE(GuiTest::WaitFor([&] { return JogDir() == 0u; }, 10));
    EXPECT_TRUE(plus.isDown()) << "the button is still held";
    EXPECT_TRUE(Xdo({"mouseup", "3"}));
    EXPECT_TRUE(Xdo({"mouseup", "1"}));
    ASSERT_TRUE(GuiTest::WaitFor([&] { return Idle(); }));
    EXPECT_FALSE(p.IsAnyTimerRunning());
}
#endif

// A change of the colour set reaches the arrows at the next repaint, also
// without a rebuild (which would end a running jog).
TEST_F(JogPad, ArrowsFollowASetChangeWithoutRebuild)
{
    gSettings.displayNumberOfPosRows = 2;
    Comp_Jog& p = Pad();
    for (int set : {2, 0})
    {
        SCOPED_TRACE(set);
        gSettings.displayColorSet = set;
        window->repaint();
        const juce::Colour text = GetUIColour(12);
        EXPECT_TRUE(GuiTest::WaitFor(
            [&] { return GuiTest::CountNear(GuiTest::GrabComponent(Button("Y-")), text, 8) > 10; }, 5));
        EXPECT_EQ(p.GetGroup(1)->GetLabels()[0]->findColour(juce::Label::textColourId), text);
    }
    EXPECT_EQ(p.GetRebuildCount(), 0);
}

// Step sizes and speeds at the ends of their ranges: a step moves by exactly
// jogStep, whatever the speed the machine then holds it to.
TEST_F(JogPad, StepsAtTheEndsOfTheirRanges)
{
    struct Case
    {
        double step, speed;
    };
    Connect();
    Pad();
    Comp_JogDrawableButton& step = Button("X+ Step");
    double x = MachinePosition().x;
    for (const Case& c : {Case{0.001, 5}, Case{0.001, 0.01}, Case{25, 1000000}, Case{25, 20}})
    {
        SCOPED_TRACE(juce::String(c.step) + " at " + juce::String(c.speed));
        gSettings.jogStep = c.step;
        gSettings.jogSpeed = c.speed;
        Press(step);
        Release(step);
        ASSERT_TRUE(GuiTest::WaitFor([&] { return std::fabs(MachinePosition().x - (x + c.step)) < 1e-9 && Idle(); }))
            << MachinePosition().x - x;
        x = MachinePosition().x;
        EXPECT_FALSE(pad->IsAnyTimerRunning());
    }
}
