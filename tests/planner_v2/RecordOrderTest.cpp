// Records without motion next to the motion of the motor-space planner, run
// through the recording controller, which releases the ring behind what it
// has been given (keeping the slot before the last output): every record
// goes out once, after the motion that leads to it; motion never goes out
// with a record the controller may already have released, outputs never go
// back in the ring, and a software backlash take-up goes out as motion of
// the move it prepares, also after records without motion, a program pause
// or the start of the job.

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "V2TestSupport.h"

using namespace V2Test;

namespace
{

using PlannerRing::ExpectNeverBackInTheRing;
using PlannerRing::IsMotion;
using PlannerRing::OutputRecords;
using PlannerRing::Periods;
using PlannerRing::ProgrammedEnd;
using PlannerRing::RecordsWithoutMotion;
using PlannerRing::WithoutCoolant;

// Every record without motion goes out where the motion has got to: at the
// position of the last motion output before it (the job's start before the
// first).
void ExpectRecordsWhereTheMotionIs(const RunResult& r)
{
    const Position9* motion = nullptr;
    for (const OutputEntry& e : r.outputs) {
        if (e.backlash)
            continue;
        if (IsMotion(e.type) || e.type == MotionCmd::Begin) {
            motion = &e.position;
            continue;
        }
        ASSERT_NE(nullptr, motion);
        ASSERT_TRUE(e.position.IsEqualTol(*motion, 0))
            << "line " << e.line << " at x " << e.position.x << ", the motion at x " << motion->x;
    }
}

class RecordOrder : public V2TestBase
{
protected:
    // Software (2) or controller (1) backlash of 0.1 on X and 0.05 on Y, or
    // none (0); the motors at their usual limits.
    void SetBacklash(int type)
    {
        gSettings.motorBacklashType = type;
        gSettings.motorBacklash[0] = type != 0 ? 0.1 : 0.0;
        gSettings.motorBacklash[1] = type != 0 ? 0.05 : 0.0;
        SetMotorLimits(40, 25, 25);
        ResetInterpreter();
    }

    // The exact end: the programmed point, less the software take-up the
    // motors stand off by. (After a chunk the plan's points carry rounding
    // of a few 1e-12, and the stage does not run a last piece shorter than
    // 1e-11 s: the planner's zero.)
    void ExpectExactEnd(const RunResult& r, const std::string& program)
    {
        const Position9 programmed = ProgrammedEnd(program);
        const std::vector<Position9> p = Periods(r);
        ASSERT_FALSE(p.empty());
        for (int k = 0; k < 9; ++k) {
            const double offset = gSettings.motorBacklashType == 2 ? P().BacklashValue[k] : 0.0;
            EXPECT_NEAR(programmed.axis[k] - offset, p.back().axis[k], 1e-11) << "axis " << k;
            EXPECT_NEAR(programmed.axis[k] - offset, r.end.axis[k], 1e-11) << "axis " << k;
        }
    }
};

} // namespace

// Records without motion between moves where the motion runs on through
// them (also inside a cycle, so that a piece of the move before waits for
// the next one), where it comes to rest at them (exact stop, a program
// pause, the End), before reversals that need a software take-up (after the
// records, after a program pause, at the start of the job), with no, the
// controller's and software backlash, in the smallest and a large ring.
TEST_F(RecordOrder, EveryRecordOnceAfterItsMotion)
{
    struct Case
    {
        const char* name;
        const char* program;
        // The coolant records cost no time and move no period. Not so on a
        // blend arc, where the piece of a cycle that ends at the records
        // goes to the stage on its own and its junctions slow the motion a
        // little, nor where the motion comes to rest at them inside a cycle
        // and the rest of that cycle is spent at rest.
        bool costsNothing = true;
    } cases[] = {
        {"records and a program pause after moves",
         "G21 G90 G61\nG1 X10 Y5 F1500\nG1 X2 Y-3\nG1 X8 Y9 A30\nG0 X0 Y0 A0\nG1 X5 F900\nM9\nM0\nG1 X0\nM30\n"},
        {"two records passed inside a cycle", "G21 G90 G64\nG1 X5.0013 F1200\nM7\nM8\nG1 X10\nM30\n"},
        {"two records inside a blended corner", "G21 G90 G64\nG1 X1 Y1 F1200\nM7\nM7\nG1 X2 Y0\nM30\n", false},
        {"records after a corner at the End", "G21 G90 G64\nG1 X1 Y1 F1200\nG1 X2 Y0\nM7\nM8\nM30\n"},
        {"records, a reversal, a pause, a reversal",
         "G21 G90 G61\nG1 X10 Y3 F600\nM7\nM8\nG1 X4 Y1\nM9\nM0\nG1 X8 Y2\nM30\n", false},
        {"a program pause where a move ends inside a cycle",
         "G21 G90 G61\nG1 X10 Y3 F600\nG1 X4 Y1\nM0\nG1 X8 Y2\nM30\n"},
        {"an arc reversing after a program pause", "G21 G90 G17 G61\nG1 X10 Y1 F900\nM0\nG2 X0 Y1 I-5 J0\nM30\n"},
        {"the first move reverses after a record", "G21 G90 G17\nM7\nG1 X-5 Y-1 F600\nM9\nM30\n"},
        {"the first move reverses", "G21 G90 G17\nG1 X-5 F600\nG1 X-2\nM30\n"},
        {"a move in two chunks, a record passed, a reversal after a record",
         "G21 G90 G64\nG1 X101 F60\nM7\nG1 X102\nM8\nG1 X101\nM30\n", false},
    };
    for (int ring : {32, 1000}) {
        for (int type : {0, 1, 2}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + ", ring " + std::to_string(ring) + ", backlash type " +
                             std::to_string(type));
                gSettings.motionEngineBuffer = ring;
                SetBacklash(type);
                const RunResult r = Run(c.program);
                ASSERT_EQ(0, r.exitCode) << r.error;
                EXPECT_EQ(InterpStopped, r.state);
                EXPECT_TRUE(r.endReached);
                EXPECT_EQ(RecordsWithoutMotion(c.program), OutputRecords(r));
                ExpectNeverBackInTheRing(r, ring);
                ExpectRecordsWhereTheMotionIs(r);
                ExpectExactEnd(r, c.program);
                for (const OutputEntry& e : r.outputs)
                    for (double v : e.position.axis)
                        ASSERT_TRUE(std::isfinite(v));

                // In the smallest ring the records take slots the lookahead
                // would otherwise see moves in.
                const std::string without = WithoutCoolant(c.program);
                if (without == c.program || !c.costsNothing || ring == 32)
                    continue;
                const RunResult plain = Run(without);
                ASSERT_EQ(0, plain.exitCode) << plain.error;
                EXPECT_EQ(plain.steps, r.steps);
                EXPECT_EQ(plain.time, r.time);
                const std::vector<Position9> periods = Periods(r), plainPeriods = Periods(plain);
                ASSERT_EQ(plainPeriods.size(), periods.size());
                for (size_t i = 0; i < periods.size(); ++i)
                    ASSERT_TRUE(periods[i].IsEqualTol(plainPeriods[i], 0)) << "period " << i;
            }
        }
    }
}

// Where the motion comes to rest at records without motion the motion that
// leads there goes out before them: the program pause, the End and the
// coolant records that precede them stand at the programmed point, and so
// does the last period before them.
TEST_F(RecordOrder, RecordsAtRestFollowTheLastPeriod)
{
    const std::string program = "G21 G90 G64\nG1 X1 Y1 F1200\nG1 X2 Y0\nM7\nM8\nM0\nG1 X3\nM9\nM30\n";
    for (int ring : {32, 1000}) {
        SCOPED_TRACE(ring);
        gSettings.motionEngineBuffer = ring;
        const RunResult r = Run(program);
        ASSERT_EQ(0, r.exitCode) << r.error;
        const Position9 atPause = Position9::FromXYZ(2, 0, 0), atEnd = Position9::FromXYZ(3, 0, 0);
        for (size_t i = 0; i < r.outputs.size(); ++i) {
            const OutputEntry& e = r.outputs[i];
            if (IsMotion(e.type) || e.type == MotionCmd::Begin || e.type == MotionCmd::MotionMode)
                continue;
            const Position9& expected = e.type == MotionCmd::End || e.line > 5 ? atEnd : atPause;
            EXPECT_TRUE(e.position.IsEqualTol(expected, 0)) << "line " << e.line << " at x " << e.position.x;
            ASSERT_GT(i, 0u);
            EXPECT_TRUE(r.outputs[i - 1].position.IsEqualTol(expected, 0)) << "line " << e.line;
        }
    }
}

// A pause, a soft stop or a negative event requested at every millisecond
// of a software take-up that follows records without motion (and just
// before and after it): the take-up comes to rest, every record before the
// halt goes out once, never back in the ring, and a resumed run ends
// exactly.
TEST_F(RecordOrder, PauseAndStopSweptOverATakeUpAfterRecords)
{
    SetBacklash(2);
    gSettings.motionEngineBuffer = 32;
    const std::string program = "G21 G90 G61\nG1 X10 F600\nM7\nM8\nG1 X0\nM30\n";
    const std::vector<std::pair<int, int>> records = RecordsWithoutMotion(program);
    const RunResult plain = Run(program);
    ASSERT_EQ(0, plain.exitCode) << plain.error;
    // The take-up: X goes down from 10 by the backlash, the axis standing.
    const auto [from, to] = TakeUpWindow(plain.outputs, 10, 0.1, PlannerRing::IsPeriod);
    ASSERT_GT(from, 0);
    ASSERT_GT(to, from + 0.05);
    enum Halt { Pause, Stop, Event };
    for (double t = from - 0.003; t <= to + 0.003; t += 0.001) {
        for (Halt halt : {Pause, Stop, Event}) {
            SCOPED_TRACE("halt " + std::to_string(halt) + " at " + std::to_string(t));
            RunOptions o;
            if (halt == Pause) {
                o.pauseAt = t;
                o.pauseResume = 0.1;
            } else if (halt == Stop) {
                o.stopAt = t;
            } else {
                o.abortAt = t;
                o.abortCode = 0x80000001u;
            }
            const RunResult r = Run(program, o);
            ASSERT_EQ(0, r.exitCode) << r.error;
            ExpectNeverBackInTheRing(r, 32);
            ExpectRecordsWhereTheMotionIs(r);
            const std::vector<std::pair<int, int>> out = OutputRecords(r);
            if (halt == Pause) {
                ASSERT_EQ(InterpStopped, r.state);
                EXPECT_EQ(records, out);
                ExpectExactEnd(r, program);
            } else {
                ASSERT_EQ(halt == Stop ? InterpStopSoft : InterpSignal, r.state);
                ASSERT_LE(out.size(), records.size());
                EXPECT_TRUE(std::equal(out.begin(), out.end(), records.begin()));
            }
        }
    }
}

// A controller signal while the analysis has read records beyond the plan:
// everything read after the plan is dropped from the ring, and whether the
// engine waits for an event comes from the last record read, taken before
// it was dropped.
TEST_F(RecordOrder, SignalWhileReadingAhead)
{
    for (bool probing : {false, true}) {
        SCOPED_TRACE(probing);
        kin = std::make_unique<MotionInterpKin>();
        Ring ring(*kin);
        std::vector<Data> records = Records("G21 G90 G61\nG1 X10 F600\nG1 X20\nG1 X30\nM30\n");
        for (Data& r : records)
            if (r.IsMove())
                r.probing = probing;
        ring.Write(records);
        ASSERT_TRUE(ring.RunUntil(InterpAnalyze, 10));
        for (int i = 0; i < 200 && !(P().State == InterpAnalyze && IsMotion(P().NewPoint->type)); ++i)
            kin->SwitchState();
        ASSERT_EQ(InterpAnalyze, P().State);
        ASSERT_TRUE(IsMotion(P().NewPoint->type));
        ASSERT_NE(P().PlannedUntil.slot, P().NewPoint->auxIndex);
        ring.Engine().SetCtrlAbort(201);
        EXPECT_EQ(0, P().CheckCtrlAbort(eng_GetCtrlAbort()));
        EXPECT_EQ(probing ? InterpWaitEvent : InterpSignal, P().State);
        EXPECT_EQ(0, eng_GetBufferUnread());
        EXPECT_EQ((P().PlannedUntil.slot + 1) % eng_GetBufferSize(), eng_GetWriteIdx());
    }
}

// A halt right after a pause (the operator's Stop while the machine is
// still slowing down) outputs no record twice.
TEST_F(RecordOrder, HaltRightAfterAPauseSendsNoRecordTwice)
{
    PlannerRing::ExpectHaltRightAfterAPauseSendsNoRecordTwice(
        [this](const std::string& program, RunOptions options) { return Run(program, options); },
        [this](PlannerDriver::StepControl&) { return P().State; });
}
