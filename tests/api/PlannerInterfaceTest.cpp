// The planner interface: the order of its virtual operations, the default
// planner's answers, and registering planners with the engine - a host's own
// planner driven through a real job, and engine-made default planners.

#include "EngineTestSupport.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <thread>
#include <vector>

#include "motion/PlannerApi.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define BREV_TEST_ASAN 1
#endif

using namespace EngineTest;

namespace
{
#if defined(__x86_64__)
// The vtable slot a pointer to a virtual member function names: on this
// platform's C++ ABI it holds 1 + the slot's byte offset.
template <class F>
std::ptrdiff_t SlotOf(F f)
{
    static_assert(sizeof(F) == 2 * sizeof(std::ptrdiff_t), "pointer to member function of two words");
    std::ptrdiff_t words[2];
    std::memcpy(words, &f, sizeof words);
    return (words[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}
#endif
} // namespace

// Hosts are built against the slot order: two destructor slots, then the
// nine operations.
TEST(PlannerInterface, SlotOrder)
{
#if defined(__x86_64__)
    using M = MotionInterp;
    EXPECT_EQ(2, SlotOf(&M::GetState));
    EXPECT_EQ(3, SlotOf(&M::SetState));
    EXPECT_EQ(4, SlotOf(&M::SwitchState));
    EXPECT_EQ(5, SlotOf(static_cast<double (M::*)()>(&M::GetVelocity)));
    EXPECT_EQ(6, SlotOf(static_cast<double (M::*)(int)>(&M::GetVelocity)));
    EXPECT_EQ(7, SlotOf(static_cast<double (M::*)()>(&M::GetAcceleration)));
    EXPECT_EQ(8, SlotOf(static_cast<double (M::*)(int)>(&M::GetAcceleration)));
    EXPECT_EQ(9, SlotOf(&M::GetBacklash));
    EXPECT_EQ(10, SlotOf(&M::GetBacklashValue));
#else
    GTEST_SKIP() << "the slot encoding is known for x86-64 only";
#endif
    // The default planner keeps its wrapped planner right after the interface.
    MotionInterpTrivial t;
    EXPECT_EQ(static_cast<std::ptrdiff_t>(sizeof(void*)),
              reinterpret_cast<const char*>(&t.planner) - reinterpret_cast<const char*>(&t));
    EXPECT_EQ(6, InterpPausedSync);
}

// Velocity and acceleration: the magnitude of each group, the largest of the
// three without a group, 0 for a group outside 0..2.
TEST(PlannerInterface, TrivialGroupMagnitudes)
{
    struct Case
    {
        double values[9];
        double groups[3];
        double largest;
    };
    const Case cases[] = {
        {{3, 4, 0, 0, 0, 2, 1, 2, 2}, {5, 2, 3}, 5},
        {{0, 0, 1, 0, 12, 5, 1, 2, 2}, {1, 13, 3}, 13},
        {{0, 0, 1, 0, 0, 0, -2, -3, -6}, {1, 0, 7}, 7},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}, 0},
        {{-3, 0, -4, 0, 5, 0, 0, 0, 0}, {5, 5, 0}, 5},
    };
    for (const Case& c : cases) {
        MotionInterpTrivial t;
        for (int i = 0; i < 9; ++i) {
            t.planner.axisVelocity.axis[i] = c.values[i];
            t.planner.axisAcceleration.axis[i] = 2 * c.values[i];
        }
        MotionInterp& m = t;
        for (int g = 0; g < 3; ++g) {
            EXPECT_DOUBLE_EQ(c.groups[g], m.GetVelocity(g)) << g;
            EXPECT_DOUBLE_EQ(2 * c.groups[g], m.GetAcceleration(g)) << g;
        }
        EXPECT_DOUBLE_EQ(c.largest, m.GetVelocity());
        EXPECT_DOUBLE_EQ(2 * c.largest, m.GetAcceleration());
        for (int g : {-1, 3, 1000}) {
            EXPECT_EQ(0.0, m.GetVelocity(g)) << g;
            EXPECT_EQ(0.0, m.GetAcceleration(g)) << g;
        }
    }
}

// Backlash by motorBacklashType: the controller's amount (1), the software
// offset (2), nothing otherwise; 0 for an axis outside 0..8.
TEST(PlannerInterface, TrivialBacklashByType)
{
    const int saved = gSettings.motorBacklashType;
    MotionInterpTrivial t;
    for (int i = 0; i < 9; ++i) {
        t.planner.axisBacklash[i] = 0.1 * (i + 1);
        t.planner.softBacklashTakeUp[i] = -0.01 * (i + 1);
    }
    struct Case
    {
        int type;
        double backlash;  // factor of axisBacklash / softBacklashTakeUp
        bool hardware;
        bool value;
    };
    const Case cases[] = {{0, 0, false, false}, {1, 1, true, false}, {2, 1, false, true}, {3, 0, false, false}};
    for (const Case& c : cases) {
        gSettings.motorBacklashType = c.type;
        MotionInterp& m = t;
        for (int a = 0; a < 9; ++a) {
            const double expectBacklash =
                c.hardware ? t.planner.axisBacklash[a] : c.value ? t.planner.softBacklashTakeUp[a] : 0.0;
            EXPECT_EQ(expectBacklash, m.GetBacklash(a)) << c.type << " axis " << a;
            EXPECT_EQ(c.value ? t.planner.softBacklashTakeUp[a] : 0.0, m.GetBacklashValue(a)) << c.type << " " << a;
        }
        for (int a : {-1, 9, 100}) {
            EXPECT_EQ(0.0, m.GetBacklash(a)) << a;
            EXPECT_EQ(0.0, m.GetBacklashValue(a)) << a;
        }
    }
    gSettings.motorBacklashType = saved;
}

TEST(PlannerInterface, TrivialSetStateChangesOnlyTheState)
{
    MotionInterpTrivial t;
    t.planner.axisVelocity.axis[0] = 4;
    t.planner.softBacklashTakeUp[2] = 0.5;
    MotionInterp& m = t;
    for (StateEnum s : {InterpRun, InterpPausedSync, InterpStopped, InterpIdle}) {
        m.SetState(s);
        EXPECT_EQ(s, m.GetState());
        EXPECT_EQ(4, t.planner.axisVelocity.axis[0]);
        EXPECT_EQ(0.5, t.planner.softBacklashTakeUp[2]);
    }
}

// ---------------------------------------------------------------- registration

namespace
{
// A host's planner, overriding every operation and counting the calls. It
// uses only the exports, as a planner outside the library does: every record
// goes to the output callback at once, each move as one step to its end.
class HostPlanner : public MotionInterp
{
public:
    enum Slot
    {
        kGetState,
        kSetState,
        kSwitchState,
        kVelocity,
        kGroupVelocity,
        kAcceleration,
        kGroupAcceleration,
        kBacklash,
        kBacklashValue,
        kSlots
    };
    explicit HostPlanner(std::atomic<int>& destroyedCount) : destroyed(destroyedCount) {}
    ~HostPlanner() override { ++destroyed; }

    int GetState() override
    {
        ++calls[kGetState];
        return state.load();
    }
    void SetState(StateEnum s) override
    {
        ++calls[kSetState];
        state.store(s);
    }
    int SwitchState() override
    {
        ++calls[kSwitchState];
        const int s = state.load();
        if (s == InterpIdle)
            output = eng_GetInterpolatorOutputCB();
        if (s != InterpIdle && s != InterpAnalyze)
            return s;
        MotionCmd::Data* r = eng_Read();
        if (r == nullptr)
            return s;
        if (s == InterpIdle && r->type != MotionCmd::Begin) {
            state.store(InterpErrNoPosition);
            return InterpErrNoPosition;
        }
        if (r->type == MotionCmd::Begin)
            std::memcpy(position, r->begin.position.axis, sizeof position);
        else if (r->type == MotionCmd::MoveTraverse || r->type == MotionCmd::MoveLine)
            std::memcpy(position, r->move.position.axis, sizeof position);
        const int next = output == nullptr || !output(r->auxIndex, r, position, false) ? InterpErrConnection
                         : r->type == MotionCmd::End                                    ? InterpStopped
                                                                                        : InterpAnalyze;
        state.store(next);
        return next;
    }
    double GetVelocity() override
    {
        ++calls[kVelocity];
        return 10.0;
    }
    double GetVelocity(int group) override
    {
        ++calls[kGroupVelocity];
        return group == 0 ? 10.0 : 0.0;
    }
    double GetAcceleration() override
    {
        ++calls[kAcceleration];
        return 100.0;
    }
    double GetAcceleration(int group) override
    {
        ++calls[kGroupAcceleration];
        return group == 0 ? 100.0 : 0.0;
    }
    double GetBacklash(int) override
    {
        ++calls[kBacklash];
        return 0.0;
    }
    double GetBacklashValue(int) override
    {
        ++calls[kBacklashValue];
        return 0.0;
    }

    std::atomic<int> calls[kSlots] = {};
    std::atomic<int> state{InterpIdle};

private:
    std::atomic<int>& destroyed;
    InterpolatorOutputFn output = nullptr;
    double position[9] = {};
};

bool Freed(const void* p)
{
#if defined(BREV_TEST_ASAN)
    return __asan_address_is_poisoned(p) != 0;
#else
    (void)p;
    return true;
#endif
}
} // namespace

class PlannerRegistration : public EngineEnv
{
};

// A host planner runs jobs on the engine thread, is reached through every
// slot, and stays the host's across registrations: registering it again, or
// the default planner after it, never deletes it.
TEST_F(PlannerRegistration, HostPlannerIsSteppedAndSurvivesReRegistration)
{
    gSettings.motorBacklashType = 2; // every move asks for offsets and amounts
    std::atomic<int> destroyed{0};
    auto host = std::make_unique<HostPlanner>(destroyed);
    MakeEngine();
    ConnectSim();

    eng_RegisterInterpolator(host.get());
    ASSERT_EQ(host.get(), engine->GetInterpolator());
    LoadProgram("G0 X1 Y2\nG1 X3 F600\nM2\n");
    ASSERT_TRUE(RunToEnd());
    EXPECT_NEAR(3.0, MachinePosition().axis[0], 1e-9);
    EXPECT_NEAR(2.0, MachinePosition().axis[1], 1e-9);
    EXPECT_TRUE(AlertMessages().empty());

    MotionInterp* registered = engine->GetInterpolator();
    EXPECT_EQ(10.0, registered->GetVelocity(0));
    EXPECT_EQ(100.0, registered->GetAcceleration(0));
    for (int s = 0; s < HostPlanner::kSlots; ++s)
        EXPECT_GT(host->calls[s].load(), 0) << "slot " << s;

    // Again the same planner: kept, and stepped by the next job.
    const int steps = host->calls[HostPlanner::kSwitchState].load();
    eng_RegisterInterpolator(host.get());
    EXPECT_EQ(0, destroyed.load());
    ASSERT_EQ(host.get(), engine->GetInterpolator());
    LoadProgram("G0 X-1\nM2\n");
    ASSERT_TRUE(RunToEnd());
    EXPECT_GT(host->calls[HostPlanner::kSwitchState].load(), steps);
    EXPECT_NEAR(-1.0, MachinePosition().axis[0], 1e-9);

    // The default planner in its place: the host's stays alive, and the
    // engine runs the next job with its own.
    eng_RegisterInterpolator(nullptr);
    EXPECT_EQ(0, destroyed.load());
    EXPECT_NE(nullptr, dynamic_cast<MotionInterpTrivial*>(engine->GetInterpolator()));
    LoadProgram("G0 X0.5\nM2\n");
    ASSERT_TRUE(RunToEnd());
    EXPECT_NEAR(0.5, MachinePosition().axis[0], 1e-9);

    engine.reset();
    gMotionEngine = nullptr;
    EXPECT_EQ(0, destroyed.load());
    host.reset();
    EXPECT_EQ(1, destroyed.load());
}

// Null twice: a new engine-owned default planner each time, and each one
// deleted - the replaced one at once, the last one with the engine.
TEST_F(PlannerRegistration, NullTwiceMakesTwoOwnedPlannersEachDeleted)
{
    MakeEngine();
    MotionInterp* first = engine->GetInterpolator();
    ASSERT_NE(nullptr, dynamic_cast<MotionInterpTrivial*>(first));

    eng_RegisterInterpolator(nullptr);
    MotionInterp* second = engine->GetInterpolator();
    ASSERT_NE(nullptr, dynamic_cast<MotionInterpTrivial*>(second));
    EXPECT_TRUE(Freed(first));

    eng_RegisterInterpolator(nullptr);
    MotionInterp* third = engine->GetInterpolator();
    ASSERT_NE(nullptr, dynamic_cast<MotionInterpTrivial*>(third));
    EXPECT_TRUE(Freed(second));
#if defined(BREV_TEST_ASAN)
    // Freed memory stays in quarantine: each planner is a new object.
    EXPECT_NE(first, second);
    EXPECT_NE(second, third);
    EXPECT_FALSE(Freed(third));
#endif

    engine.reset();
    gMotionEngine = nullptr;
    EXPECT_TRUE(Freed(third));
}

// Hosts registering on several threads at once, with the engine's thread
// running: one registration at a time, so every engine-made planner is
// deleted once (a second delete fails under the address sanitizer) and the
// host's planner never; the last registration's planner stays.
TEST_F(PlannerRegistration, RegistrationsFromSeveralThreadsAtOnce)
{
    std::atomic<int> destroyed{0};
    auto host = std::make_unique<HostPlanner>(destroyed);
    MakeEngine();
    std::atomic<bool> go{false};
    std::vector<std::thread> hosts;
    for (int t = 0; t < 4; ++t)
        hosts.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < 25; ++i)
                eng_RegisterInterpolator(t == 0 && i % 2 == 0 ? host.get() : nullptr);
        });
    go.store(true);
    for (std::thread& h : hosts)
        h.join();
    EXPECT_EQ(0, destroyed.load());
    eng_RegisterInterpolator(nullptr);
    EXPECT_NE(nullptr, dynamic_cast<MotionInterpTrivial*>(engine->GetInterpolator()));
    engine.reset();
    gMotionEngine = nullptr;
    host.reset();
    EXPECT_EQ(1, destroyed.load());
}
