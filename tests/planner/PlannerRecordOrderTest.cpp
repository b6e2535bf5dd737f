// Records without motion next to the motion, run through the recording
// controller, which releases the ring behind what it has been given: where
// the motion comes to rest before such records its last period goes out
// first; where it runs on through them the period that crosses them goes out
// after them. The records cost no time and change no period, the outputs
// never go back in the ring, and no record is read once released.

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "PlannerTestSupport.h"

using namespace PlannerTest;

namespace
{
using PlannerRing::ExpectNeverBackInTheRing;
using PlannerRing::IsPeriod;
using PlannerRing::OutputRecords;
using PlannerRing::Periods;
using PlannerRing::RecordsWithoutMotion;
using PlannerRing::WithoutCoolant;

double Distance(const Position9& a, const Position9& b)
{
    double s = 0;
    for (int i = 0; i < 9; ++i)
        s += (a.axis[i] - b.axis[i]) * (a.axis[i] - b.axis[i]);
    return std::sqrt(s);
}
} // namespace

class PlannerRecordOrder : public PlannerTestBase
{
};

// One or several records without motion after a blended corner, at the End
// or before a following move, exact stop too, in a small and a large ring.
TEST_F(PlannerRecordOrder, RecordsGoOutInOrderWithTheMotion)
{
    struct Case
    {
        const char* name;
        const char* program;
        bool atRest;   // the motion comes to rest at the records
        // Moves follow records at rest: the rest of the cycle the motion came
        // to rest in is spent at rest there, where without the records it
        // goes to the next move.
        bool restSpent = false;
    } cases[] = {
        {"G64 corner, two at the End", "G64\nG1 X1 Y1 F1200\nG1 X2 Y0\nM7\nM7\nM2\n", true},
        {"G64 corner, one at the End", "G64\nG1 X1 Y1 F1200\nG1 X2 Y0\nM7\nM2\n", true},
        {"G64 corner, three before a stop", "G64\nG1 X1 Y1 F1200\nG1 X2 Y0\nM7\nM8\nM9\nG1 X2 Y3\nM2\n", true, true},
        {"G64 corner, before a rapid", "G64\nG1 X1 Y1 F1200\nG1 X2 Y0\nM7\nM7\nG0 X3\nM2\n", true, true},
        {"G61 corner, two at the End", "G61\nG1 X1 Y1 F1200\nG1 X2 Y0\nM7\nM7\nM2\n", true},
        {"G61, two before the corner", "G61\nG1 X1 Y1 F1200\nM7\nM7\nG1 X2 Y0\nM2\n", true, true},
        {"G64, two inside a blended corner", "G64\nG1 X1 Y1 F1200\nM7\nM7\nG1 X2 Y0\nM2\n", false},
        {"G64, three on a straight run", "G64\nG1 X5 F1200\nM7\nM8\nM9\nG1 X10\nM2\n", false},
    };
    const double cycle = gSettings.cycleTime;
    for (int ring : {32, 1000}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", ring " + std::to_string(ring));
            gSettings.motionEngineBuffer = ring;
            std::vector<int> lines;
            const std::string without = WithoutCoolant(c.program, &lines);
            PlannerDriver::RunOptions options;
            options.keepOutputs = true;
            const PlannerDriver::RunResult r = Run(c.program, options);
            const PlannerDriver::RunResult plain = Run(without, options);
            ASSERT_EQ(0, r.exitCode) << r.error;
            ASSERT_EQ(0, plain.exitCode) << plain.error;
            EXPECT_EQ(InterpStopped, r.state);
            EXPECT_TRUE(r.endReached);
            EXPECT_TRUE(r.end.IsEqualTol(ProgrammedEnd(c.program), 0));
            ExpectNeverBackInTheRing(r, ring);

            // The records cost no time and move no period (but the rest of
            // the cycle in which the motion came to rest at them).
            if (c.restSpent) {
                EXPECT_GE(r.time, plain.time);
                EXPECT_LT(r.time, plain.time + cycle);
                EXPECT_LE(r.steps, plain.steps + 1);
            } else {
                EXPECT_EQ(plain.time, r.time);
                EXPECT_EQ(plain.steps, r.steps);
                EXPECT_EQ(plain.path.v, r.path.v);
                EXPECT_EQ(plain.path.a, r.path.a);
                EXPECT_EQ(plain.path.d, r.path.d);
                const std::vector<Position9> periods = Periods(r), plainPeriods = Periods(plain);
                ASSERT_EQ(plainPeriods.size(), periods.size());
                for (size_t i = 0; i < periods.size(); ++i)
                    ASSERT_TRUE(periods[i].IsEqualTol(plainPeriods[i], 0)) << "period " << i;
            }

            // Each record once, next to each other, with the motion's point.
            std::vector<size_t> at;
            for (size_t i = 0; i < r.outputs.size(); ++i)
                for (int line : lines)
                    if (r.outputs[i].line == line)
                        at.push_back(i);
            ASSERT_GE(at.size(), lines.size());
            const PlannerDriver::OutputEntry& first = r.outputs[at.front()];
            for (size_t i = at.front(); i <= at.back(); ++i) {
                EXPECT_FALSE(IsPeriod(r.outputs[i])) << "a period between the records, output " << i;
                EXPECT_TRUE(r.outputs[i].position.IsEqualTol(first.position, 0));
            }
            const PlannerDriver::OutputEntry* before = nullptr;
            const PlannerDriver::OutputEntry* after = nullptr;
            for (size_t i = 0; i < at.front(); ++i)
                if (IsPeriod(r.outputs[i]))
                    before = &r.outputs[i];
            for (size_t i = at.back() + 1; i < r.outputs.size() && after == nullptr; ++i)
                if (IsPeriod(r.outputs[i]))
                    after = &r.outputs[i];
            ASSERT_NE(nullptr, before);
            if (c.atRest) {
                // The period that reaches the resting point goes out before
                // the records; none after them is still on the way there.
                EXPECT_TRUE(before->position.IsEqualTol(first.position, 0))
                    << "last period before the records ends at " << before->position.x << " "
                    << before->position.y << ", the records at " << first.position.x << " " << first.position.y;
                if (after != nullptr) {
                    EXPECT_GT(Distance(after->position, first.position), 0);
                }
            } else {
                // The period that crosses the records' point follows them.
                ASSERT_NE(nullptr, after);
                const double span = Distance(before->position, after->position);
                EXPECT_GT(Distance(after->position, first.position), 0);
                EXPECT_LT(Distance(before->position, first.position), span);
                EXPECT_LT(Distance(after->position, first.position), span);
                EXPECT_LE(span, gSettings.motionMaxSpeed * cycle * (1 + 1e-9));
            }
        }
    }
}

// Without a deceleration limit a pause, a soft stop or a negative event
// takes effect at once, also while the analysis runs with the period that
// crosses records without motion still to go out (the window closed on one of
// them): that period goes out after them, without going back in the ring, and
// a resumed run outputs every record once.
TEST_F(PlannerRecordOrder, HaltWhileACrossingPeriodWaits)
{
    gSettings.motionEngineBuffer = 32;
    gSettings.motionMaxDeceleration = 0;
    for (int i = 0; i < 9; ++i)
        gSettings.motorMaxDeceleration[i] = 0;
    std::string program = "G64\nG1 X5 F1200\n";
    for (int i = 0; i < 6; ++i)
        program += "M7\nM8\nM9\nG1 X" + std::to_string(10 + 5 * i) + "\n";
    program += "M2\n";
    const std::vector<std::pair<int, int>> records = RecordsWithoutMotion(program);

    enum Halt { Pause, Stop, Event };
    for (int readAhead : {3, 6}) {
        for (Halt halt : {Pause, Stop, Event}) {
            SCOPED_TRACE("readAhead " + std::to_string(readAhead) + ", halt " + std::to_string(halt));
            gSettings.readAhead = readAhead;
            int waiting = 0;
            bool requested = false;
            PlannerDriver::RunOptions options;
            options.keepOutputs = true;
            options.onStep = [&](PlannerDriver::StepControl& c) {
                const Interpolator_v1& p = c.Planner();
                // The analysis runs, a step waits, the window closed on a
                // record without motion.
                if (requested || p.state != InterpAnalyze || !p.stepPending ||
                    Interpolator_v1::IsMoveRecord(p.interpRecord) || ++waiting < 2)
                    return;
                requested = true;
                if (halt == Pause)
                    eng_SetCtrlPauseBegin();
                else if (halt == Stop)
                    eng_SetCtrlStopSoftBegin();
                else
                    eng_SetCtrlAbort(0x80000001u);
            };
            const PlannerDriver::RunResult r = Run(program, options);
            ASSERT_TRUE(requested);
            ExpectNeverBackInTheRing(r, 32);
            const std::vector<std::pair<int, int>> out = OutputRecords(r);
            for (const PlannerDriver::OutputEntry& e : r.outputs)
                for (double v : e.position.axis)
                    ASSERT_TRUE(std::isfinite(v));
            if (halt == Pause) {
                ASSERT_EQ(0, r.exitCode) << r.error;
                EXPECT_EQ(InterpStopped, r.state);
                EXPECT_TRUE(r.end.IsEqualTol(ProgrammedEnd(program), 0));
                EXPECT_EQ(records, out);
            } else {
                // Stopped where the request found the motion, every record
                // before that point out once.
                EXPECT_EQ(halt == Stop ? InterpStopSoft : InterpSignal, r.state);
                ASSERT_LE(out.size(), records.size());
                EXPECT_TRUE(std::equal(out.begin(), out.end(), records.begin()));
                EXPECT_GE(r.end.x, 5);
                EXPECT_LT(r.end.x, 35);
                // At once, on the records' point: the waiting period went out
                // after them and reached it.
                EXPECT_EQ(0, std::fmod(r.end.x, 5.0)) << r.end.x;
                const PlannerDriver::OutputEntry* lastRecord = nullptr;
                for (const PlannerDriver::OutputEntry& e : r.outputs)
                    if (!IsPeriod(e) && !e.backlash)
                        lastRecord = &e;
                ASSERT_NE(nullptr, lastRecord);
                ASSERT_TRUE(IsPeriod(r.outputs.back()));
                EXPECT_TRUE(r.outputs.back().position.IsEqualTol(lastRecord->position, 0));
            }
        }
    }
}

// A halt right after a pause (the operator's Stop while the machine is
// still slowing down) outputs no record twice.
TEST_F(PlannerRecordOrder, HaltRightAfterAPauseSendsNoRecordTwice)
{
    PlannerRing::ExpectHaltRightAfterAPauseSendsNoRecordTwice(
        [](const std::string& program, PlannerDriver::RunOptions options) { return Run(program, options); },
        [](PlannerDriver::StepControl& c) { return c.Planner().state; });
}
