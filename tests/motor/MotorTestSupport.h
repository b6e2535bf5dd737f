#pragma once
// Shared set-up of the motor-space stage tests: known settings (restored
// afterwards), a real engine whose ring holds the records the points belong
// to, an installed kinematics model, one stage allocated per test, and a
// small owner that drives the stage in its calling order and logs every
// prepared segment and every output.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "MachineFixture.h"
#include "core/MotionCmd.h"
#include "kinematics/KinematicsBase.h"
#include "kinematics/KinematicsModels.h"
#include "kinematics/Kinematics_Trivial.h"
#include "motion/MotionEngine.h"
#include "motion/MotorInterpolator.h"
#include "settings/SettingsStruct.h"

namespace MotorTest
{

using MotionCmd::Data;
using P9 = std::array<double, 9>;

constexpr double kEps = 1e-11;
constexpr double kCycle = 0.001;

inline P9 Axes(double x, double y = 0, double z = 0)
{
    return P9{x, y, z, 0, 0, 0, 0, 0, 0};
}

enum class Model
{
    Trivial,
    HBot,
};

inline const char* ModelName(Model m)
{
    return m == Model::Trivial ? "Trivial" : "HBot";
}

// One segment as the stage prepared it for output.
struct Segment
{
    int index;
    double v0;        // path speed at its start
    double vEnd;      // path speed at its end
    double a;         // path acceleration
    double duration;
    double pointTime; // the duration the point was handed over with
    double length;
    P9 dir;
    P9 from, to;      // motor positions of its ends
};

// A motor position against a segment: how far along its direction from its
// start, and how far off its line.
struct Placement
{
    double along;
    double off;
};

inline Placement PlaceOn(const Segment& g, const P9& pos)
{
    double along = 0, off = 0;
    for (int j = 0; j < 9; ++j)
        along += (pos[j] - g.from[j]) * g.dir[j];
    for (int j = 0; j < 9; ++j) {
        const double r = pos[j] - g.from[j] - along * g.dir[j];
        off += r * r;
    }
    return {along, std::sqrt(off)};
}

// One taken position: an output, or (output false) the state the owner
// follows without output when a segment ends at rest.
struct Taken
{
    P9 pos;
    double dt;        // time since the previous taken position
    int segment;      // index into Output::segments
    bool output;
};

struct Output
{
    std::vector<Segment> segments;
    std::vector<Taken> taken;
    P9 end{};
};

class MotorTestBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SettingsStruct& s = gSettings;
        s.cycleTime = kCycle;
        s.ignoreLimits = 0;
        s.motorBacklashType = 0;
        for (int j = 0; j < 9; ++j) {
            s.motorMaxSpeed[j] = 40;
            s.motorMaxAcceleration[j] = 25;
            s.motorMaxDeceleration[j] = 25;
            s.motorBacklash[j] = 0;
            s.motorLimitNeg[j] = -1000;
            s.motorLimitPos[j] = 1000;
            s.motorLimitNegAct[j] = s.motorLimitPosAct[j] = 0;
        }
        s.motionEngineBuffer = 256;
        engine = std::make_unique<MotionEngine>();
        gMotionEngine = engine.get();
        Install(Model::Trivial);
        stage = std::make_unique<MotorInterpolator>();
    }

    void TearDown() override
    {
        stage.reset();
        ReplaceKinematics(nullptr);
        gMotionEngine = nullptr;
        engine.reset();
        saved.Restore();
    }

    static void Install(Model m)
    {
        if (m == Model::Trivial)
            ReplaceKinematics(new Kinematics_Trivial);
        else
            ReplaceKinematics(new Kinematics_HBot);
    }

    // A new ring of the given capacity (the engine is made anew).
    void NewRing(int capacity)
    {
        gMotionEngine = nullptr;
        engine.reset();
        gSettings.motionEngineBuffer = capacity;
        engine = std::make_unique<MotionEngine>();
        gMotionEngine = engine.get();
    }

    // Stores a record of the type into the ring and reads it, as the planner
    // would; returns its slot.
    int Put(int type, int limitMode = 0, int dataEx = 0)
    {
        Data* r = new Data;
        r->type = type;
        if (r->IsMove())
            r->move.ignoreLimits = limitMode;
        for (int i = 0; i < dataEx; ++i) {
            Data* e = r->DataExAdd();
            e->type = MotionCmd::MoveLine;
            e->move.ignoreLimits = limitMode;
        }
        MotionCmdBuffer& ring = engine->buffer;
        if (!ring.Store(r)) {
            delete r;
            ADD_FAILURE() << "ring full";
            return -1;
        }
        EXPECT_EQ(r, ring.Read());
        return r->auxIndex;
    }

    // Job start at the axis position: Init, the backlash state, point 0 with
    // the Begin record's slot (the position lowered by the backlash under
    // software backlash, as the owner does).
    void Start(const P9& axis, const P9& wanted = P9{})
    {
        beginSlot = Put(MotionCmd::Begin);
        MotorInterpolator& m = *stage;
        m.Init();
        for (int j = 0; j < 9; ++j)
            m.BacklashWanted[j] = m.BacklashApplied[j] = wanted[j];
        double motors[9] = {};
        EXPECT_TRUE(m.testKinematics_inverse(axis.data(), motors));
        if (gSettings.motorBacklashType == 2)
            for (int j = 0; j < 9; ++j)
                motors[j] -= wanted[j];
        const int ref[2] = {beginSlot, 0};
        const double angles[9] = {};
        m.addInitialPoint(motors, angles, ref, 0);
    }

    // span: the time the owner's plan takes over the piece (0: duration).
    int Hand(const P9& axis, int slot, int sub = 0, double duration = kCycle, double span = 0)
    {
        stage->PointDuration = duration;
        stage->PointSpanTime = span;
        const int ref[2] = {slot, sub};
        const double angles[9] = {};
        return stage->AnalyzeNewPoint(axis.data(), angles, ref, 3);
    }

    // Every point of the chunk is final.
    void StopAtEnd(int slot) { stage->StopSlot = MotorInterpolator::RecordRef{slot, 1000, 0}; }

    // Outputs the analysed chunk as the owner does and restarts the list.
    Output Drain()
    {
        MotorInterpolator& m = *stage;
        Output run;
        m.FirstRun = false;
        m.CurrentIndex -= 1;
        m.CalcEndVelocity();
        m.CurrentIndex = 0;
        m.OutputTime = 0;
        for (long guard = 0; guard < 50000000; ++guard) {
            const int before = m.CurrentIndex;
            const double v0 = m.Velocity;
            if (!m.IncreaseInterpolationInterval())
                break;
            if (m.CurrentIndex != before) {
                const int k = m.CurrentIndex;
                Segment s{k, v0, m.PointVelocity[k], m.SegmentAcceleration, m.SegmentDuration, m.PointTime[k],
                          m.PointLength[k], {}, {}, {}};
                for (int j = 0; j < 9; ++j) {
                    s.dir[j] = m.PointDirection[k][j];
                    s.from[j] = m.PointPosition[k - 1][j];
                    s.to[j] = m.PointPosition[k][j];
                }
                run.segments.push_back(s);
            }
            const bool out = m.Interpolate() != 0;
            if (out || m.PointVelocity[m.CurrentIndex] < kEps) {
                Taken t;
                for (int j = 0; j < 9; ++j)
                    t.pos[j] = m.MotorPosition[j];
                t.dt = m.OutputTime;
                t.segment = static_cast<int>(run.segments.size()) - 1;
                t.output = out;
                run.taken.push_back(t);
                m.OutputTime = 0;
            }
        }
        for (int j = 0; j < 9; ++j)
            run.end[j] = m.MotorPosition[j];
        m.ReSet();
        return run;
    }

    MachineFixture::SavedMachineGlobals saved;
    std::unique_ptr<MotionEngine> engine;
    std::unique_ptr<MotorInterpolator> stage;
    int beginSlot = -1;
};

inline bool AllFinite(const MotorInterpolator& m, int upTo)
{
    for (int i = 0; i <= upTo; ++i) {
        if (!std::isfinite(m.PointVelocity[i]) || !std::isfinite(m.PointLength[i]) || !std::isfinite(m.PointTime[i]))
            return false;
        for (int j = 0; j < 9; ++j)
            if (!std::isfinite(m.PointPosition[i][j]) || !std::isfinite(m.PointDirection[i][j]))
                return false;
    }
    return true;
}

} // namespace MotorTest
