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

class MotionTestBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = gSettings;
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
        // accelerations high enough not to shrink a blend.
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
        gSettings.motionMaxAcceleration = 1e9;
        gSettings.motionMaxDeceleration = 1e9;
        gSettings.motionEngineBuffer = 256;
        Interpreter::InitCodeTables();
        gInterpreter.Setup(nullptr, nullptr, nullptr);
        Interpreter::ApplyRunOptions(gInterpreter.tables, 0);
        gInterpreter.transform.Clear();
    }

    void TearDown() override
    {
        engine.reset();
        gMotionEngine = nullptr;
        gInterpreter.transform.Clear();
        gInterpreter.Setup(nullptr, nullptr, nullptr);
        gSettings = saved;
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

    SettingsStruct saved;
    std::unique_ptr<MotionEngine> engine;
    Backlash backlash;
    int analyzeIndex = 0;
};

} // namespace MotionTest
