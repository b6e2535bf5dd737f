#pragma once
// A dense program as a machine run has it (every line followed by a single
// step's pause, single step off): the machine moves after a few hundred of
// its records, not after the stopping distance from the programmed speed
// twice over, and pieces whose stopping distance takes more than half the
// ring run as fast as the joined line does. The cases and the check, for
// each planner's suite.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "PlannerDriver.h"
#include "core/RelaxedAtomic.h"
#include "motion/PlannerApi.h"
#include "settings/SettingsStruct.h"

namespace DenseRunCases
{
using Runner = std::function<PlannerDriver::RunResult(const std::string&, PlannerDriver::RunOptions)>;

inline std::string PiecesAlongX(int count, double step)
{
    std::string text;
    char line[32];
    for (int i = 1; i <= count; ++i) {
        std::snprintf(line, sizeof line, "X%.6f\n", i * step);
        text += line;
    }
    return text;
}

// Lines at F3000 under the default limits (40 mm/s, 25 mm/s^2: 32 mm to
// stop from the speed limit) through a ring of 16,384 records: 8,000 lines of
// 0.01 mm (6,400 records of pieces and pauses to stop, half the ring holds
// 41 mm of them), and of 0.009 mm, whose 7,100 records to stop leave less
// than a quarter of them free in half the ring.
inline void CheckThatADenseRunStartsAtOnceAndRunsAtItsJoinedSpeed(const Runner& run)
{
    for (const double step : {0.01, 0.009}) {
        SCOPED_TRACE(step);
        RelaxedStore(gSettings.singleStepEnabled, 0);
        const int savedRing = gSettings.motionEngineBuffer;
        gSettings.motionEngineBuffer = 16384;
        const std::string program = "G21 G90 G1 F3000\n" + PiecesAlongX(8000, step) + "M2\n";
        PlannerDriver::RunOptions options;
        const PlannerDriver::RunResult plain = run(program, options);
        options.stepPauses = true;
        int written = -1;
        options.onStep = [&written](PlannerDriver::StepControl& control) {
            if (written < 0 && control.Time() > 0)
                written = eng_GetBufferFull() + eng_GetFreeIdx();
        };
        const PlannerDriver::RunResult marked = run(program, options);
        gSettings.motionEngineBuffer = savedRing;
        ASSERT_EQ(plain.exitCode, 0) << plain.error;
        ASSERT_EQ(marked.exitCode, 0) << marked.error;
        EXPECT_NEAR(marked.end.axis[0], 8000 * step, 1e-9);
        // Moving after four read-aheads of records at most (some 1,000 lines).
        EXPECT_GT(written, 0);
        EXPECT_LT(written, 4 * gSettings.readAhead);
        // No stop on the way: within 1 % of the joined line.
        EXPECT_LT(marked.time, plain.time * 1.01) << "peak " << marked.path.v << " mm/s";
        EXPECT_GT(marked.path.v, plain.path.v * 0.99);
    }
}
} // namespace DenseRunCases
