#pragma once
// Shared set-up of the ring, limit, blending and backlash tests: known
// settings (restored afterwards), records made by running small programs
// through the interpreter, one engine whose ring the analysis reads, and the
// planner's part of the analysis (seeding from the Begin record, then for
// every record the axis-limit check and Analyze).

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "MachineFixture.h"
#include "core/MotionCmd.h"
#include "interp/CodeTables.h"
#include "interp/GCodeTrace.h"
#include "interp/Interp.h"
#include "motion/Backlash.h"
#include "motion/MotionEngine.h"
#include "settings/SettingsStruct.h"

namespace MotionTest
{

using MotionCmd::Data;

// Records of a program run through the interpreter as the preview runs it
// (the Begin and End records included).
inline std::vector<Data> Trace(const std::string& text)
{
    Interpreter::TraceResult r = Interpreter::TraceText(text);
    EXPECT_EQ(-1, r.code) << r.errorText.toStdString();
    return std::move(r.records);
}

inline std::vector<Data> OfType(const std::vector<Data>& records, int type)
{
    std::vector<Data> out;
    for (const Data& r : records)
        if (r.type == type)
            out.push_back(r);
    return out;
}

// Every number a planner reads from a move is finite.
inline bool AllFinite(const Data& r)
{
    const MotionCmd::MovePayload& m = r.move;
    auto ok9 = [](const Position9& p) {
        for (double v : p.axis)
            if (!std::isfinite(v))
                return false;
        return true;
    };
    auto ok3 = [](const double* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); };
    const BlendSegment* segs[2] = {&m.blendStart, &m.blendEnd};
    for (const BlendSegment* s : segs)
        if (!ok9(s->end) || !ok9(s->arcCenter) || !ok9(s->arcNormal) || !ok9(s->dir) || !ok3(s->length) ||
            !ok3(s->arcRadius) || !ok3(s->sweep) || !ok3(s->angleFrom) || !ok3(s->angleTo))
            return false;
    return ok9(m.position) && ok9(m.segment.dirStart) && ok9(m.segment.dirEnd) && ok9(m.segment.ratio) &&
           ok3(m.segment.lengths) && ok3(m.segment.angleToNext) && ok9(r.backlash) && std::isfinite(m.angle) &&
           std::isfinite(m.angleStart) && std::isfinite(m.angleEnd) && std::isfinite(m.radius) &&
           ok3(m.center.comp);
}

// The blend radius at inner corner angle phi and tolerance tol.
inline double RadiusFor(double phi, double tol)
{
    const double s = std::sin(phi / 2);
    return s * tol / (1 - s);
}

// The point at angle t of group g's arc of a lead-in or lead-out segment.
inline Vector3 ArcPoint(const BlendSegment& seg, int g, double t)
{
    double n[9] = {}, v[9] = {}, o[9];
    for (int i = 0; i < 3; ++i)
        n[3 * g + i] = seg.arcNormal.axis[3 * g + i];
    v[3 * g] = seg.arcRadius[g] * std::cos(t);
    v[3 * g + 1] = seg.arcRadius[g] * std::sin(t);
    Blend::Matrices m, inv;
    Blend::CalcRotation(n, m);
    Blend::CalcInvRotation(m, inv);
    Blend::Rotate(v, inv, o);
    return Vector3(seg.arcCenter.axis[3 * g] + o[3 * g], seg.arcCenter.axis[3 * g + 1] + o[3 * g + 1],
                   seg.arcCenter.axis[3 * g + 2] + o[3 * g + 2]);
}

inline Vector3 GroupOf(const Position9& p, int g)
{
    return Vector3(p.axis[3 * g], p.axis[3 * g + 1], p.axis[3 * g + 2]);
}

// A blended corner of group g between first and second: one arc of radius
// r > 0 in two halves whose angles reach the first move's new end, the
// middle point and the second move's new start, within tol of corner C.
inline ::testing::AssertionResult BlendedCorner(const Data& first, const Data& second, int g, const Vector3& C,
                                                double tol)
{
    const BlendSegment& out = first.move.blendEnd;
    const BlendSegment& in = second.move.blendStart;
    const double r = out.arcRadius[g];
    auto near = [](const Vector3& a, const Vector3& b) { return Vector3::Distance(a, b) <= 1e-8; };
    if (!(r > 0) || in.arcRadius[g] != r)
        return ::testing::AssertionFailure() << "radius " << r << " / " << in.arcRadius[g];
    if (!near(GroupOf(out.arcCenter, g), GroupOf(in.arcCenter, g)))
        return ::testing::AssertionFailure() << "two centres";
    const Vector3 P1 = GroupOf(first.move.position, g), P2 = GroupOf(out.end, g), P3 = GroupOf(in.end, g);
    if (!near(ArcPoint(out, g, out.angleFrom[g]), P1) || !near(ArcPoint(out, g, out.angleTo[g]), P2) ||
        !near(ArcPoint(in, g, in.angleFrom[g]), P2) || !near(ArcPoint(in, g, in.angleTo[g]), P3))
        return ::testing::AssertionFailure() << "angles do not reach the points";
    if (std::fabs(out.sweep[g] - Blend::DeltaAngle(out.angleFrom[g], out.angleTo[g])) > 1e-12 ||
        std::fabs(in.sweep[g] - Blend::DeltaAngle(in.angleFrom[g], in.angleTo[g])) > 1e-12 ||
        out.sweep[g] * in.sweep[g] < 0)
        return ::testing::AssertionFailure() << "sweeps " << out.sweep[g] << " " << in.sweep[g];
    if (std::fabs(out.length[g] - std::fabs(out.sweep[g]) * r) > 1e-12 ||
        std::fabs(in.length[g] - std::fabs(in.sweep[g]) * r) > 1e-12)
        return ::testing::AssertionFailure() << "lengths";
    const double gap = Vector3::Distance(P2, C);
    if (!(gap <= tol + 1e-9))
        return ::testing::AssertionFailure() << "the arc passes " << gap << " from the corner";
    return ::testing::AssertionSuccess();
}

class MotionTestBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Interpreter: feeds and resolutions the programs rely on.
        gSettings.speedTraverse = 6000;
        gSettings.speedTraverseABC = 3600;
        gSettings.speedFeed = 600;
        gSettings.speedSpindle = 1000;
        gSettings.motionCAMTolerance = 0.0001;
        gSettings.displayResolution = 0.01;
        gSettings.singleStepEnabled = 0;
        gSettings.units = 0;
        gSettings.arcInterpolation = 0;
        // Analysis: no limits, no backlash, blending with tolerance 0.01,
        // the default accelerations (25), which do not shrink a blend at the
        // feeds of the programs (F600: 10 per second).
        gSettings.ignoreLimits = 0;
        for (int i = 0; i < 9; ++i) {
            gSettings.motionLimitNeg[i] = gSettings.motorLimitNeg[i] = -1000;
            gSettings.motionLimitPos[i] = gSettings.motorLimitPos[i] = 1000;
            gSettings.motionLimitNegAct[i] = gSettings.motionLimitPosAct[i] = 0;
            gSettings.motorLimitNegAct[i] = gSettings.motorLimitPosAct[i] = 0;
            gSettings.motorBacklash[i] = 0;
            gSettings.motorMaxSpeed[i] = 0;
            gSettings.motorMaxAcceleration[i] = 0;
            gSettings.motorMaxDeceleration[i] = 0;
        }
        gSettings.motorBacklashType = 0;
        gSettings.motionBlendBacklash = 0;
        gSettings.motionKinematics = 0;
        for (int g = 0; g < 3; ++g) {
            gSettings.motionJoinAngle[g] = 0;
            gSettings.motionBreakAngle[g] = 3 * M_PI / 4;
            gSettings.motionBlendTolerance[g] = 0.01;
        }
        gSettings.speedFeedOverride = 1;
        gSettings.motionMaxSpeed = 0;
        gSettings.motionMaxAcceleration = 25;
        gSettings.motionMaxDeceleration = 25;
        gSettings.motionEngineBuffer = 256;
        Interpreter::InitCodeTables();
        MachineFixture::ResetInterpreter();
    }

    void TearDown() override
    {
        engine.reset();
        gMotionEngine = nullptr;
        MachineFixture::ReleaseInterpreter();
        saved.Restore();
    }

    // A fresh engine (ring capacity from motionEngineBuffer) as gMotionEngine.
    MotionCmdBuffer& MakeEngine()
    {
        engine.reset();
        gMotionEngine = nullptr;
        engine = std::make_unique<MotionEngine>();
        gMotionEngine = engine.get();
        return engine->buffer;
    }

    // Writes the records into the ring and analyses them in order as the
    // planner does; the Begin record seeds the analysis. Returns the ring
    // slots of the records written.
    std::vector<int> Analyze(const std::vector<Data>& records)
    {
        MotionCmdBuffer& ring = engine ? engine->buffer : MakeEngine();
        std::vector<int> slots;
        for (const Data& r : records) {
            EXPECT_TRUE(ring.Write(&r));
            while (Data* rec = ring.Read()) {
                slots.push_back(rec->auxIndex);
                AnalyzeOne(rec);
            }
        }
        return slots;
    }

    void AnalyzeOne(Data* rec)
    {
        if (rec->type == MotionCmd::Begin) {
            backlash.Init();
            for (int g = 0; g < 3; ++g)
                backlash.blend.tolerance[g] = gSettings.motionBlendTolerance[g];
            for (int i = 0; i < 9; ++i) {
                double b = rec->begin.controllerPosition.axis[i];
                const double takeUp = b;
                if (b > 1e-11)
                    b = gSettings.motorBacklash[i];
                backlash.backlash.axis[i] = backlash.backlashPrev.axis[i] = b;
                backlash.lastPoint.axis[i] =
                    rec->begin.position.axis[i] - (gSettings.motorBacklashType == 2 ? takeUp : 0.0);
            }
            backlash.analyzeIndex = rec->auxIndex;
            backlash.CheckMotionLimits(rec, 0);
            backlash.CheckMotionLimits(rec, 1);
            return;
        }
        backlash.limitReached = false;
        backlash.limitPieceCount = 0;
        backlash.limitIndex = rec->auxIndex;
        backlash.CheckMotionLimits(rec, 0);
        analyzeIndex = backlash.Analyze(rec);
    }

    Data* Slot(int slot) { return engine ? engine->buffer.Peek(slot) : nullptr; }

    MachineFixture::SavedMachineGlobals saved;
    std::unique_ptr<MotionEngine> engine;
    Backlash backlash;
    int analyzeIndex = 0;
};

} // namespace MotionTest
