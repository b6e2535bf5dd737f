// Backlash compensation and record analysis: corner take-ups, arcs split at
// their quadrant points, compensation by the controller, the final index,
// motor limits on the compensated geometry, and a random sweep of programs
// and settings.

#include <cstdio>
#include <random>

#include "MotionTestSupport.h"
#include "controller/MachineState.h"

using namespace MotionTest;
using MotionCmd::Data;

namespace
{
class BacklashTest : public MotionTestBase
{
protected:
    void SetBacklash(int type, double x, double y = 0, double z = 0)
    {
        gSettings.motorBacklashType = type;
        gSettings.motorBacklash[0] = x;
        gSettings.motorBacklash[1] = y;
        gSettings.motorBacklash[2] = z;
    }

    // Analyses a program; returns the moves in ring order.
    std::vector<Data*> Run(const std::string& program)
    {
        MakeEngine();
        slots = Analyze(Trace(program));
        std::vector<Data*> moves;
        for (int s = 0; s < engine->buffer.GetWriteIdx(); ++s)
            if (Data* r = Slot(s); r != nullptr && r->IsMove())
                moves.push_back(r);
        return moves;
    }

    // The record and its sub-list entries, in the order the planner follows.
    static std::vector<Data*> Chain(Data* r)
    {
        std::vector<Data*> out{r};
        for (int i = 0; i < r->DataExCount(); ++i)
            out.push_back(r->DataEx(i));
        return out;
    }

    std::vector<int> slots;
};

Vector3 XYZ(const Position9& p)
{
    return Vector3(p.x, p.y, p.z);
}

// Where an arc piece starts.
Vector3 ArcStart(const Data* a)
{
    int u = 0, v = 1;
    if (a->move.plane == -1) {
        u = 1;
        v = 2;
    } else if (a->move.plane == -2) {
        u = 2;
        v = 0;
    }
    Vector3 p = a->move.center;
    p.comp[u] += a->move.radius * std::cos(a->move.angleStart);
    p.comp[v] += a->move.radius * std::sin(a->move.angleStart);
    return p;
}
} // namespace

TEST_F(BacklashTest, AReversalTakesUpTheBacklashAsALeadIn)
{
    SetBacklash(2, 0.1);
    const std::vector<Data*> m = Run("G1 X10 F600\nG1 X0\nM2\n");
    ASSERT_EQ(2u, m.size());
    EXPECT_EQ(0.0, m[0]->backlash.x);
    EXPECT_EQ(10.0, m[0]->move.position.x);
    const BlendSegment& in = m[1]->move.blendStart;
    EXPECT_NEAR(9.9, in.end.x, 1e-12);
    EXPECT_NEAR(0.1, in.length[0], 1e-12);
    EXPECT_EQ(-1.0, in.dir.x);
    EXPECT_NEAR(-0.1, m[1]->move.position.x, 1e-12);
    EXPECT_EQ(0.1, m[1]->backlash.x);
    EXPECT_EQ(0, m[1]->DataExCount());
    // The lead-in counts for the master length.
    EXPECT_NEAR(10.1, m[1]->GetLengthMax(), 1e-12);
    // The End record makes everything final.
    EXPECT_EQ(slots.back(), analyzeIndex);
}

TEST_F(BacklashTest, TheTakeUpAtABlendedCorner)
{
    // Two lines whose motor paths cross near the corner: +X+Y, then -X+Y.
    const char* program = "G1 X10 Y10 F600\nG1 X0 Y20\nM2\n";
    const Vector3 meet(9.975, 9.975, 0);   // where the motor paths cross
    struct Row
    {
        const char* name;
        int mode;            // motionBlendBacklash
        double brk;          // break angle (pi/4: this corner is not blended)
        int entries;         // sub-list entries of the first line
        bool leadIn;         // the take-up is the second line's lead-in
    } rows[] = {
        {"lead-in", 0, 3 * M_PI / 4, 0, true},
        {"appended take-up", 1, 3 * M_PI / 4, 1, false},
        {"joined at the crossing", 2, M_PI / 4, 0, false},
        {"joined and blended", 2, 3 * M_PI / 4, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetBacklash(2, 0.05);
        gSettings.motionBlendBacklash = row.mode;
        for (int g = 0; g < 3; ++g) {
            gSettings.motionBreakAngle[g] = row.brk;
            gSettings.motionBlendTolerance[g] = 0.1;
        }
        backlash = Backlash();
        std::vector<Data*> m = Run(program);
        ASSERT_EQ(2u, m.size());
        EXPECT_EQ(row.entries, m[0]->DataExCount());
        EXPECT_EQ(row.leadIn, m[1]->move.blendStart.dir.x == -1.0);
        EXPECT_NEAR(-0.05, m[1]->move.position.x, 1e-12);   // motor coordinates
        for (Data* r : {m[0], m[1]}) {
            EXPECT_TRUE(AllFinite(*r));
        }
        if (row.mode == 1) {
            const Data* S = m[0]->DataEx(0);
            ASSERT_NE(nullptr, S);
            EXPECT_EQ(MotionCmd::MoveLine, S->type);
            EXPECT_EQ(m[0]->auxIndex, S->auxIndex);
            EXPECT_NEAR(0.05, GroupOf(S->move.segment.delta, 0).Length(), 1e-12);
            EXPECT_EQ(-1.0, S->move.segment.dirStart.x);
            EXPECT_NEAR(3 * M_PI / 4, m[0]->move.segment.angleToNext[0], 1e-12);
            // Into the take-up the corner is too sharp; out of it, it is blended.
            EXPECT_EQ(0.0, m[0]->move.blendEnd.arcRadius[0]);
            EXPECT_TRUE(BlendedCorner(*S, *m[1], 0, Vector3(9.95, 10, 0), 0.1));
        }
        if (row.mode == 2 && row.brk < 1) {
            // No take-up at all: the first line ends where the paths cross.
            EXPECT_NEAR(0.0, Vector3::Distance(XYZ(m[0]->move.position), meet), 1e-9);
            EXPECT_NEAR(0.025 * std::sqrt(2.0), 10 * std::sqrt(2.0) - m[0]->move.segment.lengths[0], 1e-9);
            EXPECT_EQ(0.0, m[1]->move.blendStart.length[0]);
            EXPECT_TRUE(backlash.groupJoined[0]);
        }
        if (row.mode == 2 && row.brk > 1) {
            EXPECT_TRUE(BlendedCorner(*m[0], *m[1], 0, meet, 0.1));
        }
    }
}

TEST_F(BacklashTest, AFullCircleIsSplitAtItsQuadrants)
{
    gSettings.motionKinematics = 1;
    struct Row
    {
        const char* name;
        int type;
        double bx, by;
        std::vector<int> kinds;   // chain after the record: 4 line, 5 arc
    } rows[] = {
        {"internal, X and Y", 2, 0.05, 0.05, {4, 5, 4, 5, 4, 5}},
        {"internal, X only", 2, 0.05, 0, {5, 4, 5, 5}},
        {"by the controller", 1, 0.05, 0.05, {5, 5, 5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetBacklash(row.type, row.bx, row.by);
        backlash = Backlash();
        std::vector<Data*> m = Run("G0 X10\nG3 X10 Y0 I-10 J0 F600\nM2\n");
        ASSERT_EQ(2u, m.size());
        Data* circle = m[1];
        const std::vector<Data*> chain = Chain(circle);
        std::vector<int> kinds;
        for (size_t i = 1; i < chain.size(); ++i)
            kinds.push_back(chain[i]->type);
        EXPECT_EQ(row.kinds, kinds);
        double sweep = 0;
        for (size_t i = 0; i < chain.size(); ++i) {
            const Data* p = chain[i];
            EXPECT_TRUE(AllFinite(*p)) << i;
            EXPECT_EQ(circle->auxIndex, p->auxIndex);
            if (p->type == MotionCmd::MoveArc) {
                sweep += p->move.angle;
                EXPECT_NEAR(M_PI / 2, p->move.angle, 1e-9) << i;
                EXPECT_NEAR(10 * M_PI / 2, p->move.segment.lengths[0], 1e-9) << i;
            }
            // Each piece starts where the one before it ended.
            if (i > 0) {
                const Vector3 start = p->type == MotionCmd::MoveArc ? ArcStart(p) : XYZ(p->move.positionStart);
                EXPECT_NEAR(0.0, Vector3::Distance(start, XYZ(chain[i - 1]->move.position)), 1e-9) << i;
            }
            // By the controller every piece but the last ends at rest.
            if (row.type == 1) {
                EXPECT_EQ(i + 1 < chain.size() ? 1 : 0, p->move.speedZero) << i;
            }
        }
        EXPECT_NEAR(2 * M_PI, sweep, 1e-9);
        // At the end both axes moved positive again: no offset remains.
        EXPECT_NEAR(0.0, Vector3::Distance(XYZ(chain.back()->move.position), Vector3(10, 0, 0)), 1e-9);
        // Released once with the ring (AddressSanitizer checks it).
        engine->buffer.Free(engine->buffer.GetWriteIdx());
        EXPECT_EQ(0, engine->buffer.GetFull());
    }
}

TEST_F(BacklashTest, QuadrantAnglesOnlyWithTheTrivialKinematics)
{
    SetBacklash(2, 0.05, 0.05);
    gSettings.motionKinematics = 2;
    std::vector<Data*> m = Run("G0 X10\nG3 X10 Y0 I-10 J0 F600\nM2\n");
    EXPECT_EQ(0, m[1]->DataExCount());
    EXPECT_EQ(0, backlash.blend.backlashAngleCount);
    gSettings.motionKinematics = 1;
    m = Run("G0 X10\nG3 X10 Y0 I-10 J0 F600\nM2\n");
    EXPECT_EQ(6, m[1]->DataExCount());
    // Once filled the table stays with the planner.
    gSettings.motionKinematics = 2;
    m = Run("G0 X10\nG3 X10 Y0 I-10 J0 F600\nM2\n");
    EXPECT_EQ(6, m[1]->DataExCount());
}

TEST_F(BacklashTest, WhatKeepsACornerOpen)
{
    struct Row
    {
        const char* name;
        const char* program;
        int type;
        bool blended;
    } rows[] = {
        {"an output between two lines", "G1 X10 F600\nM7\nG1 Y10\nM2\n", 0, true},
        {"a dwell between two lines", "G1 X10 F600\nG4 P1\nG1 Y10\nM2\n", 0, false},
        {"a rapid move", "G0 X10\nG0 Y10\nM2\n", 0, false},
        {"blending switched off", "G61\nG1 X10 F600\nG1 Y10\nM2\n", 0, false},
        {"blending with a smaller tolerance", "G64 P0.001\nG1 X10 F600\nG1 Y10\nM2\n", 0, true},
        {"compensation, no reversal", "G1 X10 F600\nG1 Y10\nM2\n", 2, true},
        {"by the controller, no reversal", "G1 X10 F600\nG1 Y10\nM2\n", 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetBacklash(row.type, row.type != 0 ? 0.05 : 0.0);
        backlash = Backlash();
        std::vector<Data*> m = Run(row.program);
        ASSERT_EQ(2u, m.size());
        EXPECT_EQ(row.blended, m[0]->move.blendEnd.arcRadius[0] > 0);
        if (row.blended) {
            EXPECT_LE(m[0]->move.blendEnd.arcRadius[0], RadiusFor(M_PI / 2, backlash.blend.tolerance[0]) + 1e-12);
        }
    }
    // A rapid move is never left open; its take-up is its lead-in.
    SetBacklash(2, 0.05);
    backlash = Backlash();
    std::vector<Data*> m = Run("G0 X10\nG0 X0\nM2\n");
    EXPECT_NEAR(0.05, m[1]->move.blendStart.length[0], 1e-12);
    EXPECT_EQ(-1, backlash.openIndex);
}

TEST_F(BacklashTest, TheControllerStopsAtEachReversal)
{
    SetBacklash(1, 0.05);
    std::vector<Data*> m = Run("G1 X10 F600\nG1 Y10\nG1 X0\nG1 Y0\nM2\n");
    ASSERT_EQ(4u, m.size());
    // X10 -> Y10: no reversal, blended; Y10 -> X0 reverses X: stop there.
    EXPECT_GT(m[0]->move.blendEnd.arcRadius[0], 0);
    EXPECT_EQ(0, m[0]->move.speedZero);
    EXPECT_EQ(1, m[1]->move.speedZero);
    EXPECT_EQ(0.0, m[1]->move.blendEnd.arcRadius[0]);
    EXPECT_GT(m[2]->move.blendEnd.arcRadius[0], 0);
    // The programmed positions stay; each record notes the offsets.
    EXPECT_EQ(0.0, m[3]->move.position.x);
    EXPECT_EQ(0.0, m[3]->move.position.y);
    EXPECT_EQ(0.05, m[2]->backlash.x);
    EXPECT_EQ(0.0, m[2]->move.blendStart.dir.x);   // no lead-in take-up
}

TEST_F(BacklashTest, MotorLimitsOnTheCompensatedPath)
{
    SetBacklash(2, 0.05);
    gSettings.motorLimitNegAct[0] = 1;
    struct Row
    {
        const char* name;
        double limit;
        int stopRecord;   // index of the move where the machine stops
        double end;       // X of the second move afterwards (motor coordinates)
    } rows[] = {
        // The take-up from 5 to 4.95 would cross the limit: stop after the first.
        {"take-up crosses", 4.97, 0, 0.0 - 0.05},
        // The second move's motor end (-0.05) lies below -0.02: it is cut.
        {"move crosses", -0.02, 1, -0.02},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        gSettings.motorLimitNeg[0] = row.limit;
        backlash = Backlash();
        MakeEngine();
        const std::vector<Data> recs = Trace("G1 X5 F600\nG1 X0\nM2\n");
        std::vector<Data*> moves;
        for (const Data& r : recs) {
            engine->buffer.Write(&r);
            while (Data* rec = engine->buffer.Read()) {
                AnalyzeOne(rec);
                if (rec->IsMove())
                    moves.push_back(rec);
                if (rec->IsMove() && moves.size() == 2) {
                    EXPECT_TRUE(backlash.limitReached);
                    EXPECT_EQ(moves[row.stopRecord]->auxIndex, backlash.limitIndex);
                }
            }
        }
        ASSERT_EQ(2u, moves.size());
        EXPECT_NEAR(row.end, moves[1]->move.position.x, 1e-12);
    }
}

TEST_F(BacklashTest, ManyTurnsAreSplitUpToABound)
{
    gSettings.motionKinematics = 1;
    SetBacklash(1, 0.05, 0.05);
    std::vector<Data*> m = Run("G0 X10\nG3 X10 Y0 Z1 I-10 J0 P20 F600\nM2\n");
    ASSERT_EQ(2u, m.size());
    EXPECT_EQ(79, m[1]->DataExCount());   // every quadrant of 20 turns
    for (Data* p : Chain(m[1]))
        EXPECT_TRUE(AllFinite(*p));
    EXPECT_FALSE(backlash.limitReached);

    // Past the bound the move stops at the last split, as at a limit.
    backlash = Backlash();
    MakeEngine();
    bool checked = false;
    for (const Data& r : Trace("G0 X10\nG3 X10 Y0 Z1 I-10 J0 P5000 F600\nM2\n")) {
        engine->buffer.Write(&r);
        while (Data* rec = engine->buffer.Read()) {
            AnalyzeOne(rec);
            if (rec->type != MotionCmd::MoveArc)
                continue;
            checked = true;
            EXPECT_LE(rec->DataExCount(), Backlash::kMaxArcPieces);
            EXPECT_GE(rec->DataExCount(), Backlash::kMaxArcPieces - 1);
            EXPECT_TRUE(backlash.limitReached);
            EXPECT_EQ(rec->auxIndex, backlash.limitIndex);
            const Data* last = rec->DataEx(rec->DataExCount() - 1);
            EXPECT_NEAR(M_PI / 2, last->move.angle, 1e-9);
        }
    }
    EXPECT_TRUE(checked);
}

// The Begin record of a run that follows the machine carries the machine's
// backlash offsets, which the planner takes as the offsets in force at the
// start, and never the machine position.
TEST_F(BacklashTest, TheBeginRecordCarriesTheBacklashOffsets)
{
    MachineState machine;
    machine.isOpen = 1;
    machine.isValid = 1;
    machine.machinePosition = Position9::FromXYZ(100, 20, -5);
    machine.motorPosition = machine.machinePosition;
    machine.motorBacklashOffset[0] = 0.05;
    gMachineState = &machine;
    Interpreter::InterpCls interp;
    interp.SetupFrom(nullptr, gInterpreter);
    Interpreter::ApplyRunOptions(interp.tables, 0);
    std::vector<Data> got;
    interp.SetProcessCallback(&got, [](void* user, Data* r) {
        static_cast<std::vector<Data>*>(user)->push_back(*r);
        return 1;
    });
    EXPECT_EQ(0, interp.exec.Cmd_Program_Begin(-1));
    gMachineState = nullptr;
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(MotionCmd::Begin, got[0].type);
    EXPECT_EQ(100.0, got[0].begin.position.x);
    EXPECT_EQ(0.05, got[0].begin.controllerPosition.x);
    EXPECT_EQ(0.0, got[0].begin.controllerPosition.y);
}

// Random programs of lines, arcs, helices, full circles, outputs, dwells and
// blending modes under random settings: every value the planner reads is
// finite, no length is negative, and every blend stays within its tolerance
// of the corner it rounds.
TEST_F(BacklashTest, RandomSweepOfCornersArcsAndSettings)
{
    gSettings.motionEngineBuffer = 4096;
    std::mt19937 rng(20240611);
    auto pick = [&](std::initializer_list<double> values) {
        std::uniform_int_distribution<size_t> d(0, values.size() - 1);
        return *(values.begin() + d(rng));
    };
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    char buffer[256];
    int blends = 0, pieces = 0;
    for (int run = 0; run < 150; ++run) {
        SCOPED_TRACE(run);
        const double tol = pick({0, 1e-6, 0.01, 0.5, 100});
        for (int g = 0; g < 3; ++g) {
            gSettings.motionBlendTolerance[g] = tol;
            gSettings.motionJoinAngle[g] = pick({0, 0.2});
            gSettings.motionBreakAngle[g] = pick({3 * M_PI / 4, M_PI, 0.3});
        }
        gSettings.motorBacklashType = static_cast<int>(pick({0, 1, 2}));
        for (int i = 0; i < 4; ++i)
            gSettings.motorBacklash[i] = pick({0, 0.02, 10});
        gSettings.motionKinematics = static_cast<int>(pick({0, 1}));
        gSettings.motionBlendBacklash = static_cast<int>(pick({0, 1, 2}));
        gSettings.motionMaxAcceleration = gSettings.motionMaxDeceleration = pick({0, 1, 25, 1e6});
        const bool limits = unit(rng) < 0.3;
        for (int i = 0; i < 3; ++i) {
            gSettings.motionLimitNegAct[i] = gSettings.motionLimitPosAct[i] = limits ? 1 : 0;
            gSettings.motorLimitNegAct[i] = gSettings.motorLimitPosAct[i] = limits ? 1 : 0;
            gSettings.motionLimitNeg[i] = gSettings.motorLimitNeg[i] = -15;
            gSettings.motionLimitPos[i] = gSettings.motorLimitPos[i] = unit(rng) < 0.2 ? -20 : 15;
        }

        std::string program = "F" + std::to_string(static_cast<int>(pick({6, 600, 60000}))) + "\n";
        double x = 0, y = 0;
        for (int i = 0; i < 30; ++i) {
            const int kind = static_cast<int>(unit(rng) * 11);
            const double nx = (unit(rng) - 0.5) * 24, ny = (unit(rng) - 0.5) * 24;
            if (kind <= 2) {
                std::snprintf(buffer, sizeof(buffer), "G1 X%.6f Y%.6f\n", nx, ny);
                x = nx, y = ny;
            } else if (kind <= 5) {
                // An arc from here on a circle of random centre.
                const double R = 0.5 + unit(rng) * 12, a0 = unit(rng) * 2 * M_PI, a1 = unit(rng) * 2 * M_PI;
                const double cx = x - R * std::cos(a0), cy = y - R * std::sin(a0);
                const bool full = kind == 5;
                const double ex = full ? x : cx + R * std::cos(a1), ey = full ? y : cy + R * std::sin(a1);
                const char* helix = unit(rng) < 0.3 ? " Z1" : "";
                std::snprintf(buffer, sizeof(buffer), "G%d X%.6f Y%.6f I%.6f J%.6f%s\n", unit(rng) < 0.5 ? 2 : 3, ex,
                              ey, cx - x, cy - y, helix);
                x = ex, y = ey;
            } else if (kind == 6) {
                std::snprintf(buffer, sizeof(buffer), "M%d\n", unit(rng) < 0.5 ? 7 : 9);
            } else if (kind == 7) {
                std::snprintf(buffer, sizeof(buffer), "G4 P0.01\n");
            } else if (kind == 8) {
                std::snprintf(buffer, sizeof(buffer), "G0 X%.6f Y%.6f Z0\n", nx, ny);
                x = nx, y = ny;
            } else if (kind == 9) {
                std::snprintf(buffer, sizeof(buffer), "G64 P%.4f\n", pick({0, 0.002, 0.05}));
            } else {
                std::snprintf(buffer, sizeof(buffer), "G1 X%.6f Y%.6f A%.3f\n", x + 1e-4, y, unit(rng) * 5);
                x += 1e-4;
            }
            program += buffer;
        }
        program += "M2\n";

        backlash = Backlash();
        MakeEngine();
        MotionCmdBuffer& ring = engine->buffer;
        Interpreter::TraceResult trace = Interpreter::TraceText(program);
        ASSERT_EQ(-1, trace.code) << trace.errorText.toStdString() << "\n" << program;
        for (const Data& r : trace.records) {
            ASSERT_TRUE(ring.Write(&r));
            while (Data* rec = ring.Read()) {
                // The open corner before this record.
                Data* previous = rec->IsMove() && backlash.openIndex != -1 ? ring.Peek(backlash.openIndex) : nullptr;
                Data* previousLast = nullptr;
                Vector3 corner[3];
                bool had[3] = {};
                int entries = 0;
                if (previous != nullptr) {
                    entries = previous->DataExCount();
                    previousLast = entries > 0 ? previous->DataEx(entries - 1) : previous;
                    for (int g = 0; g < 3; ++g) {
                        corner[g] = GroupOf(previousLast->move.position, g);
                        had[g] = previousLast->move.blendEnd.arcRadius[g] > 0;
                    }
                }
                AnalyzeOne(rec);
                if (previous == nullptr)
                    continue;
                const Data* S = previous->DataExCount() > entries ? previous->DataEx(entries) : nullptr;
                for (int g = 0; g < 3; ++g) {
                    const double t = backlash.blend.tolerance[g] * (backlash.groupJoined[g] ? 2 : 1);
                    if (!had[g] && previousLast->move.blendEnd.arcRadius[g] > 0) {
                        ++blends;
                        EXPECT_TRUE(BlendedCorner(*previousLast, S != nullptr ? *S : *rec, g, corner[g], t))
                            << program;
                    }
                    if (S != nullptr && S->move.blendEnd.arcRadius[g] > 0) {
                        const Vector3 c = GroupOf(S->move.positionStart, g);
                        const Vector3 d = GroupOf(S->move.segment.delta, g);
                        EXPECT_TRUE(BlendedCorner(*S, *rec, g, Vector3::Plus(c, d), t)) << program;
                    }
                }
            }
        }
        for (int s = 0; s < ring.GetWriteIdx(); ++s) {
            Data* r = ring.Peek(s);
            if (r == nullptr || !r->IsMove())
                continue;
            for (Data* p : Chain(r)) {
                pieces++;
                ASSERT_TRUE(AllFinite(*p)) << program;
                for (int g = 0; g < 3; ++g) {
                    EXPECT_GE(p->move.segment.lengths[g], 0.0);
                    EXPECT_GE(p->move.blendStart.length[g], 0.0);
                    EXPECT_GE(p->move.blendEnd.length[g], 0.0);
                }
            }
        }
    }
    // The sweep did blend corners and split arcs.
    EXPECT_GT(blends, 100);
    EXPECT_GT(pieces, 3000);
}

// Degenerate moves among ordinary ones: an arc of radius 0 (it only moves W),
// a move of length 0, and a line of length 1e-9, under compensation,
// quadrant splitting and blending.
TEST_F(BacklashTest, DegenerateMovesStayFinite)
{
    gSettings.motionKinematics = 1;
    for (int type : {0, 1, 2}) {
        SCOPED_TRACE(type);
        SetBacklash(type, 0.05, 10);
        backlash = Backlash();
        MakeEngine();
        std::vector<Data> recs = Trace("G1 X10 F600\nG1 Y10\nG1 Y10\nG1 X0\nM2\n");
        Data arc;
        arc.type = MotionCmd::MoveArc;
        arc.lineIndex = 1;
        arc.move.speed = 10;
        arc.move.position = recs[2].move.position;
        arc.move.position.w = 3;
        arc.move.center = Vector3(10, 0, 0);
        arc.move.angle = 2 * M_PI;
        arc.move.segment.lengths[2] = 3;
        arc.move.segment.dirStart.w = arc.move.segment.dirEnd.w = arc.move.segment.ratio.w = 1;
        Data tiny = recs[2];
        tiny.move.position.y += 1e-9;
        tiny.move.segment.lengths[0] = 1e-9;
        recs.insert(recs.begin() + 2, arc);
        recs.insert(recs.begin() + 3, tiny);
        Analyze(recs);
        for (int s = 0; s < engine->buffer.GetWriteIdx(); ++s)
            if (Data* r = Slot(s); r != nullptr && r->IsMove())
                for (Data* p : Chain(r)) {
                    EXPECT_TRUE(AllFinite(*p)) << s;
                    for (double len : p->move.segment.lengths)
                        EXPECT_GE(len, 0.0);
                }
    }
}
