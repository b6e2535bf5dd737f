// The motor-space planner on small rings: every program length ends (the
// End record may land on the slot where the lookahead must stop), pauses
// across the ring's wrap resume, and a ring that loses its records gives a
// lost connection instead of a crash.

#include <cstdio>
#include <string>

#include "V2TestSupport.h"

using namespace V2Test;

namespace
{

// n lines of 1 at 40/s, straight or zig-zag: the braking distance (32) needs
// more records than half the ring holds.
std::string Lines(int n, bool zigzag)
{
    std::string text = "G21 G90 G17 G64\n";
    char line[96];
    for (int k = 1; k <= n; ++k) {
        std::snprintf(line, sizeof line, "G1 X%d Y%s F2400\n", k, zigzag && k % 2 ? "0.5" : "0");
        text += line;
    }
    return text + "M30\n";
}

class SmallRing : public V2TestBase
{
};

} // namespace

TEST_F(SmallRing, ProgramsOf1To40LinesEnd)
{
    for (int size : {32, 33}) {
        gSettings.motionEngineBuffer = size;
        for (bool zigzag : {false, true}) {
            for (int n = 1; n <= 40; ++n) {
                RunOptions o;
                if (n % 3 == 0)
                    o.pauseAt = 0.05 * n; // some pause and resume on the way
                const RunResult r = Run(Lines(n, zigzag), o);
                const std::string what =
                    "ring " + std::to_string(size) + " lines " + std::to_string(n) + (zigzag ? " zig-zag" : "");
                ASSERT_EQ(0, r.exitCode) << what << ": " << r.error;
                ASSERT_EQ(InterpStopped, r.state) << what;
                ASSERT_TRUE(r.endReached) << what;
                const std::vector<Step> s = Steps(r);
                ASSERT_FALSE(s.empty()) << what;
                ASSERT_NEAR(n, s.back().position.x, 1e-9) << what;
                ASSERT_NEAR(zigzag && n % 2 ? 0.5 : 0.0, s.back().position.y, 1e-9) << what;
                ASSERT_LE(r.path.v, 40 + 1e-6) << what;
                ASSERT_LE(r.path.a, Allowed(25)) << what;
                ASSERT_LE(r.path.d, Allowed(25)) << what;
            }
        }
    }
}

// A record the planner must find in the ring but does not (an empty slot)
// is a lost connection, never a read through nothing.
TEST_F(SmallRing, EmptySlotGivesALostConnection)
{
    Ring ring(*kin);
    ring.Write(Records("G21 G90 G61\nM30\n"));
    ASSERT_EQ(InterpAnalyze, kin->SwitchState());
    const int empty = (eng_GetWriteIdx() + 2) % eng_GetBufferSize();
    P().CalcSpeed(P().PlannedUntil, Interpolator_v2::RecordPos{empty, 0});
    EXPECT_EQ(InterpErrConnection, P().State);
}

// An override change once the controller has released the record before the
// current one re-plans without reading that slot, to the exact end.
TEST_F(SmallRing, OverrideAfterTheSlotBeforeWasReleased)
{
    Ring ring(*kin);
    ring.Write(Records("G21 G90 G61\nG1 X10 F1200\nG1 X20 Y5\nM30\n"));
    int slot = -1;
    for (int i = 0; i < 200000; ++i) {
        kin->SwitchState();
        if (!ring.calls.empty() && ring.calls.back().type == MotionCmd::MoveLine &&
            ring.calls.back().position.y > 0.5) {
            slot = ring.calls.back().slot;
            break;
        }
    }
    ASSERT_GE(slot, 0);
    eng_Free(slot);
    ASSERT_EQ(slot, eng_GetFreeIdx());
    gSettings.speedFeedOverride = 0.5;
    EXPECT_EQ(InterpStopped, ring.RunToEnd());
    Position9 end;
    for (const Call& c : ring.calls)
        if (c.type == MotionCmd::MoveLine)
            end = c.position;
    EXPECT_EQ(20, end.x);
    EXPECT_EQ(5, end.y);
}

// A refused output ends in a lost connection at once, at the start or later.
TEST_F(SmallRing, RefusedOutputGivesALostConnection)
{
    for (int after : {0, 1, 500}) {
        kin = std::make_unique<MotionInterpKin>();
        Ring ring(*kin);
        ring.Write(Records("G21 G90 G17\nG1 X5 F600\nM30\n"));
        for (long i = 0; i < 1000000 && static_cast<int>(ring.calls.size()) < after; ++i)
            kin->SwitchState();
        ring.fail = true;
        const size_t calls = ring.calls.size();
        EXPECT_EQ(InterpErrConnection, ring.RunToEnd()) << after;
        EXPECT_EQ(calls + 1, ring.calls.size()) << after;
    }
}
