/*
 * Checks the engine's control value against a hand-written model: a table of setters with the
 * value each leads to, and a predicate saying from which values each one is accepted. The main
 * test crosses every setter with eight start values, comparing the return value, the resulting
 * control value and two notification counters. The counters are file-level atomics because the
 * callbacks are plain functions without a context argument. Further tests cover the precedence of
 * stops over pauses and requests racing from several threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "motion/EngineEvents.h"
#include "motion/MotionEngine.h"

using namespace MotionCmd;

namespace
{
std::atomic<int> gChanges{0};
void CountChange() { ++gChanges; }
std::atomic<int> gStateEvents{0};
void CountStateEvent() { ++gStateEvents; }

using Setter = bool (MotionEngine::*)();

struct Op {
    // Also the key that Accepted looks up, so both spellings must match; a name it does not know
    // is expected to be refused from every value.
    const char* name;
    Setter set;
    int target;
};

const Op kOps[] = {
    {"PauseBegin", &MotionEngine::SetCtrlPauseBegin, CtrlPauseBegin},
    {"Pause", &MotionEngine::SetCtrlPause, CtrlPause},
    {"PauseEnd", &MotionEngine::SetCtrlPauseEnd, CtrlPauseEnd},
    {"PauseNone", &MotionEngine::SetCtrlPauseNone, CtrlNone},
    {"StopSoftBegin", &MotionEngine::SetCtrlStopSoftBegin, CtrlStopSoftBegin},
    {"StopSoft", &MotionEngine::SetCtrlStopSoft, CtrlStopSoft},
    {"StopSoftNone", &MotionEngine::SetCtrlStopSoftNone, CtrlNone},
    {"StopHardBegin", &MotionEngine::SetCtrlStopHardBegin, CtrlStopHardBegin},
    {"StopHard", &MotionEngine::SetCtrlStopHard, CtrlStopHard},
    {"StopHardNone", &MotionEngine::SetCtrlStopHardNone, CtrlNone},
};

// Whether each operation is accepted from each reachable value.
bool Accepted(const char* op, int from)
{
    const std::string n = op;
    if (n == "PauseBegin") return from == 0;
    if (n == "Pause") return from <= 1;
    if (n == "PauseEnd") return from == 2;
    if (n == "PauseNone") return from <= 3;
    if (n == "StopSoftBegin" || n == "StopSoft") return from <= 6;
    // Unlike StopHardNone, this is refused from 0, where there is no soft stop to clear.
    if (n == "StopSoftNone") return from == 6 || from == 7;
    if (n == "StopHardBegin" || n == "StopHard") return from <= 8;
    if (n == "StopHardNone") return from == 0 || from == 8 || from == 9;
    return false;
}

// Brings a fresh engine to the given control value through accepted steps.
void Reach(MotionEngine& e, int value)
{
    switch (value) {
    case 0: break;
    case 1: e.SetCtrlPauseBegin(); break;
    case 2: e.SetCtrlPause(); break;
    case 3: e.SetCtrlPause(); e.SetCtrlPauseEnd(); break;
    case 6: e.SetCtrlStopSoftBegin(); break;
    case 7: e.SetCtrlStopSoft(); break;
    case 8: e.SetCtrlStopHardBegin(); break;
    case 9: e.SetCtrlStopHard(); break;
    }
    // ASSERT_EQ needs a function that returns void, and its failure leaves only this function. A
    // value without a case, such as 4, fails here because the engine is still at 0.
    ASSERT_EQ(e.GetCtrl(), value);
}
} // namespace

TEST(MotionEngineCtrl, NoEngineByDefault)
{
    EXPECT_EQ(gMotionEngine, nullptr);
    MotionEngine e;
    EXPECT_EQ(e.GetCtrl(), CtrlNone);
}

TEST(MotionEngineCtrl, EveryTransitionFromEveryValue)
{
    MotionEngine::SetCtrlChangedCallback(&CountChange);
    EngineEvents events;
    events.stateChanged = &CountStateEvent;
    // The events object lives on this test's stack, so the previous pointer has to be put back
    // before the function returns.
    const EngineEvents* saved = GetEngineEvents();
    SetEngineEvents(&events);
    for (int from : {0, 1, 2, 3, 6, 7, 8, 9}) {
        for (const Op& op : kOps) {
            MotionEngine e;
            Reach(e, from);
            // Reach has already made changes of its own, so the counters restart here and see just
            // the setter under test.
            gChanges = 0;
            gStateEvents = 0;
            const bool ok = (e.*op.set)();
            const bool want = Accepted(op.name, from);
            EXPECT_EQ(ok, want) << op.name << " from " << from;
            EXPECT_EQ(e.GetCtrl(), want ? op.target : from) << op.name << " from " << from;
            // The command system hears of changes only.
            EXPECT_EQ(gChanges.load(), want && op.target != from ? 1 : 0) << op.name << " from " << from;
            // Both listeners must agree. PauseNone from 0 is accepted but changes nothing, so both
            // stay at 0; PauseNone from 2 gives one each.
            EXPECT_EQ(gStateEvents.load(), gChanges.load()) << op.name << " from " << from;
        }
    }
    SetEngineEvents(saved);
    MotionEngine::SetCtrlChangedCallback(nullptr);
}

TEST(MotionEngineCtrl, PriorityOfRequests)
{
    MotionEngine e;
    // A pause never replaces a stop.
    ASSERT_TRUE(e.SetCtrlStopSoftBegin());
    EXPECT_FALSE(e.SetCtrlPauseBegin());
    EXPECT_EQ(e.GetCtrl(), CtrlStopSoftBegin);
    // A hard stop replaces a pause; the pause cannot clear it.
    MotionEngine p;
    ASSERT_TRUE(p.SetCtrlPause());
    EXPECT_TRUE(p.SetCtrlStopHardBegin());
    EXPECT_EQ(p.GetCtrl(), CtrlStopHardBegin);
    EXPECT_FALSE(p.SetCtrlPauseNone());
    // A hard stop is not cleared while the value stands at pause end.
    MotionEngine q;
    q.SetCtrlPause();
    q.SetCtrlPauseEnd();
    EXPECT_FALSE(q.SetCtrlStopHardNone());
    EXPECT_EQ(q.GetCtrl(), CtrlPauseEnd);
}

TEST(MotionEngineCtrl, ConcurrentRequestsLeaveAValidValue)
{
    // Pause and stop requests from several threads; the hard stop always
    // ends up in place because nothing but StopHardNone may remove it.
    MotionEngine e;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The engine is shared by reference, while t is copied because the loop goes on changing
        // it.
        threads.emplace_back([&e, t] {
            for (int i = 0; i < 2000; ++i) {
                e.SetCtrlPauseBegin();
                e.SetCtrlPause();
                e.SetCtrlPauseEnd();
                e.SetCtrlPauseNone();
                e.SetCtrlStopSoftBegin();
                e.SetCtrlStopSoftNone();
                if (t == 0 && i == 1000)
                    e.SetCtrlStopHardBegin();
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    // Read after the joins, so no request is still running. The value is 8 and not 9 because no
    // thread calls SetCtrlStopHard.
    EXPECT_EQ(e.GetCtrl(), CtrlStopHardBegin);
}
