// Record analysis throughput: sends generated motion records (corners, arcs,
// outputs) through the engine's ring and the planner's analysis as the
// engine thread does it - Write, Read, the axis-limit check and Analyze with
// corner blending and internal backlash compensation (arcs split at their
// quadrant points) - releasing records behind the final index. Prints
// records per second, on one thread.
//
//   motion_bench [--records N] [--ring SLOTS] [--repeat N]
//
// Defaults: one million records through a ring of 4096 slots.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "interp/CodeTables.h"
#include "interp/GCodeTrace.h"
#include "interp/Interp.h"
#include "motion/Backlash.h"
#include "motion/MotionEngine.h"
#include "settings/SettingsStruct.h"

namespace
{
// One closed loop back to the origin: right-angle and sharper corners
// between lines, arcs across quadrant points in both directions, and
// outputs that travel between the moves.
const char* const kLoop =
    "G1 X10 Y0\n"
    "G1 X10 Y6\n"
    "G3 X4 Y6 I-3 J0\n"        // half circle, counter-clockwise
    "M7\n"
    "G1 X4 Y10\n"
    "G1 X-4 Y12\n"
    "G2 X-4 Y4 I0 J-4\n"       // half circle, clockwise
    "M9\n"
    "G1 X-2 Y2\n"
    "G1 X0 Y0\n";

void Setup(int ring)
{
    gSettings.speedTraverse = 6000;
    gSettings.speedFeed = 600;
    gSettings.displayResolution = 0.01;
    gSettings.motionCAMTolerance = 0.0001;
    gSettings.motionEngineBuffer = ring;
    gSettings.ignoreLimits = 0;
    for (int i = 0; i < 9; ++i) {
        gSettings.motionLimitNeg[i] = gSettings.motorLimitNeg[i] = -1000;
        gSettings.motionLimitPos[i] = gSettings.motorLimitPos[i] = 1000;
        gSettings.motionLimitNegAct[i] = gSettings.motionLimitPosAct[i] = i < 3 ? 1 : 0;
        gSettings.motorLimitNegAct[i] = gSettings.motorLimitPosAct[i] = i < 3 ? 1 : 0;
        gSettings.motorBacklash[i] = i < 2 ? 0.02 : 0.0;
        gSettings.motorMaxSpeed[i] = 40;
        gSettings.motorMaxAcceleration[i] = gSettings.motorMaxDeceleration[i] = 25;
    }
    gSettings.motorBacklashType = 2;
    gSettings.motionBlendBacklash = 1;
    gSettings.motionKinematics = 1;
    for (int g = 0; g < 3; ++g) {
        gSettings.motionJoinAngle[g] = 0;
        gSettings.motionBreakAngle[g] = 2.356194490192345;
        gSettings.motionBlendTolerance[g] = 0.05;
    }
    gSettings.speedFeedOverride = 1;
    gSettings.motionMaxSpeed = 40;
    gSettings.motionMaxAcceleration = gSettings.motionMaxDeceleration = 25;
    Interpreter::InitCodeTables();
    gInterpreter.Setup(nullptr, nullptr, nullptr);
    Interpreter::ApplyRunOptions(gInterpreter.tables, 0);
}

struct Planner
{
    Backlash backlash;
    long long analysed = 0;
    long long pieces = 0;

    void Take(MotionCmd::Data* rec)
    {
        if (rec->type == MotionCmd::Begin) {
            backlash.Init();
            for (int g = 0; g < 3; ++g)
                backlash.blend.tolerance[g] = gSettings.motionBlendTolerance[g];
            for (int i = 0; i < 9; ++i) {
                backlash.backlash.axis[i] = backlash.backlashPrev.axis[i] = 0;
                backlash.lastPoint.axis[i] = rec->begin.position.axis[i];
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
        backlash.Analyze(rec);
        pieces += rec->DataExCount();
        ++analysed;
    }
};
} // namespace

int main(int argc, char** argv)
{
    long long records = 1000000;
    int ring = 4096, repeat = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--records") == 0)
            records = std::atoll(argv[i + 1]);
        else if (std::strcmp(argv[i], "--ring") == 0)
            ring = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--repeat") == 0)
            repeat = std::atoi(argv[i + 1]);
    }
    Setup(ring);

    // The records of one loop, made by the interpreter.
    Interpreter::TraceResult trace = Interpreter::TraceText(std::string("F600\n") + kLoop + "M2\n");
    if (trace.code != -1) {
        std::printf("the loop does not run: %s\n", trace.errorText.toRawUTF8());
        return 1;
    }
    const MotionCmd::Data begin = trace.records.front();
    const MotionCmd::Data end = trace.records.back();
    std::vector<MotionCmd::Data> loop(trace.records.begin() + 1, trace.records.end() - 1);
    int moves = 0;
    for (const MotionCmd::Data& r : loop)
        moves += r.IsMove() ? 1 : 0;
    std::printf("loop: %zu records (%d moves); %lld records through a ring of %d slots\n", loop.size(), moves,
                records, ring);

    for (int run = 0; run < repeat; ++run) {
        MotionEngine engine;
        gMotionEngine = &engine;
        MotionCmdBuffer& buffer = engine.buffer;
        Planner planner;
        auto drain = [&]() {
            while (MotionCmd::Data* rec = buffer.Read()) {
                planner.Take(rec);
                // Records before the final index are done with.
                buffer.Free(planner.backlash.analyzeIndex);
            }
        };
        auto send = [&](const MotionCmd::Data& rec) {
            while (!buffer.Write(&rec))
                drain();
        };

        const auto start = std::chrono::steady_clock::now();
        send(begin);
        for (long long n = 0; n < records; ++n)
            send(loop[static_cast<size_t>(n % static_cast<long long>(loop.size()))]);
        send(end);
        drain();
        buffer.Free(buffer.GetReadIdx());
        const auto stop = std::chrono::steady_clock::now();
        gMotionEngine = nullptr;

        const double seconds = std::chrono::duration<double>(stop - start).count();
        std::printf("run %d: %.3f s, %.0f records/s (%lld analysed, %lld sub-list entries)\n", run + 1, seconds,
                    static_cast<double>(records) / seconds, planner.analysed, planner.pieces);
    }
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory: %.1f MB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
