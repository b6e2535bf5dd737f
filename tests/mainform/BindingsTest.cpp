// Input bindings of the refresh manager: tick sequences against the ids the
// command table's host callback saw.

#include "MainFormTestSupport.h"

namespace
{
using namespace MainFormTest;

// A headless main form whose busy and dialog states a step sets.
class FlagForm : public MainForm
{
public:
    bool IsDialogOpen() const override { return dialog; }
    bool IsBusy() const override { return busyFlag; }
    bool dialog = false;
    bool busyFlag = false;
};

// The constructor is implicit and every argument after the input word has a default, so a row can
// write a plain step as {1}. By position, {1, true, false, true} is input word 1 with a valid
// status, form not busy, dialog open.
struct Step
{
    Step(uint16_t in, bool v = true, bool b = false, bool d = false, bool j = false,
         std::vector<std::pair<int, bool>> e = {})
        : input(in), valid(v), busy(b), dialog(d), jog(j), enable(std::move(e))
    {
    }
    uint16_t input = 0;
    bool valid = true;
    bool busy = false;
    bool dialog = false;
    bool jog = false;
    // Unlike the busy and dialog flags, which Run sets anew at each step, these stick: a step with
    // an empty list leaves the commands as the step before had them.
    std::vector<std::pair<int, bool>> enable;   // id, enabled flag before the tick
};

struct Row
{
    const char* name;
    std::vector<std::pair<int, int>> bindings;   // id, key-flags word
    std::vector<Step> steps;
    // Ids in firing order, gathered over all the steps of the row, so a step that fires nothing
    // leaves no mark here.
    std::vector<int> expected;
};

class Bindings : public FormEnv
{
protected:
    void SetUp() override
    {
        FormEnv::SetUp();
        ConnectSim();
        // SetTestInputs is called through the simulator's own type; the check below ends the setup
        // when the controller is some other class.
        sim = dynamic_cast<ControllerSim*>(machine.controller);
        ASSERT_NE(sim, nullptr);
        MakeEngine(false);
        MakeTable();
        gMainForm = &flags;
    }
    // Runs even when SetUp stopped at its assertion, before MakeEngine, hence the test of the
    // engine. The global form pointer is cleared because flags dies with the fixture.
    void TearDown() override
    {
        if (engine != nullptr)
            engine->Jog(0, 0);
        gMainForm = nullptr;
        FormEnv::TearDown();
    }

    // Applies the step, then runs one tick.
    void Run(const Step& s)
    {
        sim->SetTestInputs(0, 0, 0, 0, 0, s.input);
        machine.UpdateNow();
        if (!s.valid)
        {
            // Cleared after UpdateNow, so the tick below is what sees the invalid status. The
            // guard's scope ends before that tick, and the next step's update starts over.
            std::lock_guard<PiRecursiveMutex> guard(machine.lock);
            machine.isValid = 0;
        }
        flags.busyFlag = s.busy;
        flags.dialog = s.dialog;
        if (s.jog)
        {
            ASSERT_TRUE(engine->Jog(1, 10.0));
            double speed = 0;
            // Proves that the jog really runs before the tick; otherwise a step meant to show a
            // consumed edge would test nothing.
            ASSERT_NE(engine->GetJogDir(&speed), 0u);
        }
        for (auto [id, on] : s.enable)
            gCommand->GetItem(id)->enabled.store(on);
        gUIStateManager.OnTick();
        // Stopped after the tick, so that the next step starts without a jog.
        if (s.jog)
            engine->Jog(0, 0);
    }

    ControllerSim* sim = nullptr;
    FlagForm flags;
};

// An input fires on its rise, not on its level. With 0x101 bound to 238 and the steps 1, 1 with an
// invalid status, 1, the middle tick counts as low, so the third is a new rise and 238 fires
// twice.
TEST_F(Bindings, TickSequencesFireTheBoundCommands)
{
    // Commands whose handlers change a setting only (the traverse override):
    // no refresh of the command states between the firings of one tick.
    const std::vector<Row> rows = {
        {"two commands on one input fire in ascending id order",
         {{239, 0x101}, {238, 0x101}}, {{0}, {1}}, {238, 239}},
        {"a falling edge fires nothing", {{238, 0x101}}, {{1}, {0}}, {238}},
        {"disabled at the edge: consumed, not fired when enabled while high",
         {{238, 0x101}}, {{1, true, false, false, false, {{238, false}}}, {1, true, false, false, false, {{238, true}}}, {1}, {0}, {1}},
         {238}},
        {"an edge while a dialog is open is consumed",
         {{238, 0x101}}, {{1, true, false, true}, {1}, {0}, {1}}, {238}},
        {"an edge while the form is busy is consumed",
         {{238, 0x101}}, {{1, true, true}, {1}, {0}, {1}}, {238}},
        {"the commands that stop the machine fire while a dialog is open or the form is busy",
         {{227, 0x101}, {229, 0x102}, {230, 0x103}, {238, 0x104}},
         {{0xF, true, false, true}, {0}, {0xF, true, true}},
         {227, 229, 230, 227, 229, 230}},
        {"an edge while a jog runs is consumed",
         {{238, 0x101}}, {{1, true, false, false, true}, {1}, {0}, {1}}, {238}},
        {"a jog command is never bound", {{1150, 0x101}, {238, 0x102}}, {{0}, {3}}, {238}},
        {"without a valid status the inputs count as low",
         {{238, 0x101}}, {{1}, {1, false}, {1}}, {238, 238}},
        {"an input word with all bits set fires each input once",
         {{1030, 0x108}, {240, 0x102}, {238, 0x101}, {239, 0x1000}}, {{0xFFFF}, {0xFFFF}}, {238, 240, 1030}},
        {"two inputs rising together fire in list order",
         {{240, 0x101}, {238, 0x102}}, {{0}, {0x3}}, {238, 240}},
    };
    // The rows share one command table, engine and refresh manager, so each has to undo what the
    // row before left behind.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Back to no input and no bindings.
        for (int id = 1; id < Command::kCount; ++id)
            if (CommandItem* item = gCommand->GetItem(id))
                item->keyFlags = 0;
        for (auto [id, binding] : row.bindings)
        {
            gCommand->GetItem(id)->keyFlags = binding;
            gCommand->GetItem(id)->enabled.store(true);
        }
        // The key flags were written straight into the items, and the manager takes up such
        // changes only once it is told.
        gUIStateManager.InvalidateBindings();
        // A tick with all inputs low, so that a row whose first step is 1 begins with a rising
        // edge even if the last row ended high. Whatever this tick ran is dropped from the record.
        Run(Step{0});
        Executed().clear();
        for (const Step& s : row.steps)
            Run(s);
        EXPECT_EQ(Executed(), row.expected);
    }
}

// A binding written after a tick takes effect at the first tick after the
// bindings are invalidated, not before.
TEST_F(Bindings, ChangedBindingTakesEffectAfterInvalidate)
{
    gCommand->GetItem(300)->enabled.store(true);
    gUIStateManager.InvalidateBindings();
    Run(Step{0});
    gCommand->GetItem(300)->keyFlags = 0x101;
    Run(Step{1});
    // Back to low, so that the step after the invalidation is a rise again; the earlier one passed
    // without the binding.
    Run(Step{0});
    EXPECT_TRUE(Executed().empty());
    gUIStateManager.InvalidateBindings();
    Run(Step{1});
    EXPECT_EQ(Executed(), std::vector<int>{300});
}

TEST_F(Bindings, RegisteringTwiceGivesOneEntry)
{
    struct Counter : UIState
    {
        void Refresh() override { ++n; }
        int n = 0;
    } a, b;
    gUIStateManager.Register(&a);
    gUIStateManager.Register(&a);
    gUIStateManager.Register(&b);
    gUIStateManager.Unregister(&flags);   // not registered: nothing changes
    // Two only if the fixture itself has registered nothing, its form included.
    EXPECT_EQ(gUIStateManager.GetRegisteredCount(), 2);
    gUIStateManager.OnTick();
    // A double entry for a would give 2 here.
    EXPECT_EQ(a.n, 1);
    EXPECT_EQ(b.n, 1);
    gUIStateManager.Unregister(&a);
    gUIStateManager.OnTick();
    EXPECT_EQ(a.n, 1);
    EXPECT_EQ(b.n, 2);
    // The manager is global and holds pointers to these locals, so both must be out of it before
    // the test returns.
    gUIStateManager.Unregister(&b);
}
} // namespace
