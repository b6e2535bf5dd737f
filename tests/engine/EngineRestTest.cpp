// The engine and "Sim" threads at rest. The rest wait is set far beyond every
// deadline here, so a request that did not wake the sleeping threads itself
// would miss its deadline; no test measures a duration.

#include "EngineTestSupport.h"

#include <functional>

#include "controller/ControllerSim.h"

using namespace EngineTest;

namespace
{
class EngineRest : public EngineEnv
{
protected:
    void SetUp() override
    {
        EngineEnv::SetUp();
        ControllerSim::SetRestWaitMs(3600 * 1000);
        MakeEngine();
        ConnectSim();
    }
    void TearDown() override
    {
        EngineEnv::TearDown();
        ControllerSim::SetRestWaitMs(ControllerSim::kRestWaitMs);
    }

    bool Resting() { return WaitFor([&] { return engine->IsResting(); }, 20.0); }

public:
    Position9 Position() { return MachinePosition(); }
    double SpindleRpm()
    {
        std::lock_guard<PiRecursiveMutex> guard(machine.lock);
        return machine.spindleRpm;
    }
};

struct Request
{
    const char* name;
    // Makes the request of the resting engine; returns whether it was taken.
    std::function<bool(MotionEngine&, MachineState&)> make;
    // What the woken threads do; waited for with a deadline.
    std::function<bool(EngineRest&, MotionEngine&)> done;
};
} // namespace

TEST_F(EngineRest, EveryRequestWakesTheRestingThreads)
{
    const Request requests[] = {
        {"job",
         [](MotionEngine& e, MachineState&) {
             return e.Execute("G0 X1 Y2", &CountCompletion);
         },
         [](EngineRest& t, MotionEngine& e) {
             return gCompletions.load() > 0 && e.GetEngineState() == MotionEngine::StateIdle &&
                    std::fabs(t.Position().axis[1] - 2.0) < 1e-9;
         }},
        {"step jog",
         [](MotionEngine& e, MachineState&) { return e.JogStep(1u << 1, 0.5, 10.0); },
         [](EngineRest& t, MotionEngine& e) {
             return e.GetEngineState() == MotionEngine::StateIdle &&
                    std::fabs(t.Position().axis[0] - 1.5) < 1e-9;
         }},
        {"continuous jog",
         [](MotionEngine& e, MachineState&) { return e.Jog(1u << 3, 5.0); },
         [](EngineRest& t, MotionEngine&) { return t.Position().axis[1] > 2.01; }},
        {"immediate command",
         [](MotionEngine& e, MachineState&) {
             auto* r = new MotionCmd::Data();
             r->type = MotionCmd::Spindle;
             r->spindle.direction = 1;
             r->spindle.rpm = 1000;
             r->spindle.direct = 1;
             e.AddImmediate(r);
             return true;
         },
         [](EngineRest& t, MotionEngine&) { return t.SpindleRpm() > 500.0; }},
        {"emergency stop",
         [](MotionEngine&, MachineState& m) {
             m.SetStop(true);
             return true;
         },
         [](EngineRest&, MotionEngine& e) { return e.GetCtrl() == MotionCmd::CtrlStopHard; }},
    };
    for (const Request& r : requests) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(Resting());
        ASSERT_TRUE(r.make(*engine, machine));
        EXPECT_TRUE(WaitFor([&] { return r.done(*this, *engine); }));
        // Back to rest: a continuous jog is ended, the stop released.
        engine->Jog(0, 0.0);
        machine.SetStop(false);
        ASSERT_TRUE(WaitIdle());
    }
    EXPECT_TRUE(Resting()) << "the spindle's display ramp has ended, nothing is queued";
    EXPECT_TRUE(AlertMessages().empty());
}

// A hold of the thread idle is a request too: the holder does not wait for
// the rest to run out.
TEST_F(EngineRest, AHoldWakesTheRestingThread)
{
    ASSERT_TRUE(Resting());
    ASSERT_TRUE(engine->HoldIdle(20000));
    engine->ReleaseIdle();
    EXPECT_TRUE(Resting());
}
