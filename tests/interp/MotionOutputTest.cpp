// Motion output: line joining, feed speeds, the callbacks, the warp split.

#include <cmath>
#include <vector>

#include "RunTestSupport.h"
#include "interp/LineList.h"
#include "preview/GCodeLoader.h"
#include <cstring>

using namespace Interpreter;

namespace
{
class MotionOutputTest : public InstanceTestBase
{
protected:
    // A feed line from (x0, y0) to (x1, y1) at the modal feed.
    int Line(double x0, double y0, double x1, double y1, int lineIndex = 1)
    {
        return interp.exec.MotionCmd_MoveLine(lineIndex, Position9::FromXYZ(x0, y0, 0), Position9::FromXYZ(x1, y1, 0),
                                              Position9::kUnset, Position9::kUnset);
    }
};
} // namespace

TEST_F(MotionOutputTest, CollinearLinesJoinWithinTheTolerance)
{
    interp.state.modal.camTol = 0.01;
    ASSERT_EQ(0, Line(0, 0, 1, 0.001));
    ASSERT_EQ(0, Line(1, 0.001, 2, 0));
    ASSERT_EQ(0, Line(2, 0, 3, 0));
    EXPECT_TRUE(collector.records.empty());
    ASSERT_EQ(0, interp.exec.FlushPendingLine(false));
    ASSERT_EQ(1u, collector.records.size());
    const MotionCmd::MovePayload& m = collector.records[0].move;
    EXPECT_EQ(3.0, m.position.x);
    EXPECT_EQ(0.0, m.positionStart.x);   // the start of the run, not of its last line
    EXPECT_EQ(3.0, m.segment.delta.x);
    EXPECT_EQ(3.0, m.segment.lengths[0]);
}

// A joined run leaves as one record either way; a path heard line by line
// (the preview's) gets a point at each line's end, moved onto the joined
// line and never behind the one before, under the line's own index.
TEST_F(MotionOutputTest, JoinedLinesOnAPathHeardLineByLine)
{
    struct Point
    {
        int line;
        double x, y;
    };
    struct Case
    {
        const char* name;
        bool perLine;
        double ends[3][2];   // three lines from (0, 0), indices 1, 2, 3
        std::vector<Point> points;
    };
    const Case cases[] = {
        {"one point for the run", false, {{1, 0.001}, {2, 0}, {3, 0}}, {{3, 3, 0}}},
        {"a point a line", true, {{1, 0.001}, {2, 0}, {3, 0}}, {{1, 1, 0}, {2, 2, 0}, {3, 3, 0}}},
        {"a step back stays put", true, {{2, 0}, {1.995, 0.001}, {3, 0}}, {{1, 2, 0}, {2, 2, 0}, {3, 3, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        collector.records.clear();
        collector.points.clear();
        interp.state.modal.camTol = 0.01;
        interp.SetPathPointPerLine(c.perLine);
        double x = 0, y = 0;
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(0, Line(x, y, c.ends[i][0], c.ends[i][1], i + 1));
            x = c.ends[i][0];
            y = c.ends[i][1];
        }
        ASSERT_EQ(0, interp.exec.FlushPendingLine(false));
        ASSERT_EQ(1u, collector.records.size());
        EXPECT_EQ(3, collector.records[0].lineIndex);
        EXPECT_EQ(0.0, collector.records[0].move.positionStart.x);
        ASSERT_EQ(c.points.size(), collector.points.size());
        for (size_t k = 0; k < c.points.size(); ++k) {
            const Collector::PathPoint& got = collector.points[k];
            EXPECT_EQ(c.points[k].line, got.line) << k;
            EXPECT_EQ(3, got.kind) << k;
            EXPECT_DOUBLE_EQ(c.points[k].x, got.point.x) << k;
            EXPECT_EQ(c.points[k].y, got.point.y) << k;   // on the joined line
        }
    }

    // The other axes go along the joined line with X, Y and Z: the first
    // line turns A to 10, the run's second ends there too.
    collector.points.clear();
    interp.SetPathPointPerLine(true);
    interp.exec.MotionCmd_MoveLine(1, Position9::FromXYZ(0, 0, 0), Position9::FromValues(1, 0, 0, 10, 0, 0, 0, 0, 0),
                                   Position9::kUnset, Position9::kUnset);
    interp.exec.MotionCmd_MoveLine(2, Position9::FromValues(1, 0, 0, 10, 0, 0, 0, 0, 0),
                                   Position9::FromValues(4, 0, 0, 10, 0, 0, 0, 0, 0), Position9::kUnset,
                                   Position9::kUnset);
    ASSERT_EQ(0, interp.exec.FlushPendingLine(false));
    ASSERT_EQ(2u, collector.points.size());
    EXPECT_EQ(1.0, collector.points[0].point.x);
    EXPECT_DOUBLE_EQ(2.5, collector.points[0].point.a);
    EXPECT_EQ(10.0, collector.points[1].point.a);

    // Set-up clears it.
    interp.SetupFrom(nullptr, gInterpreter);
    EXPECT_FALSE(interp.pathPointPerLine);
}

TEST_F(MotionOutputTest, NoJoiningWithoutToleranceOrWithExactStop)
{
    for (int variant = 0; variant < 2; ++variant) {
        collector.records.clear();
        interp.state.modal.camTol = variant == 0 ? 0.0 : 0.01;
        interp.state.modal.blendMode = variant == 0 ? 0 : 1;
        Line(0, 0, 1, 0.001);
        Line(1, 0.001, 2, 0);
        Line(2, 0, 3, 0);
        interp.exec.FlushPendingLine(false);
        EXPECT_EQ(3u, collector.records.size());
    }
}

TEST_F(MotionOutputTest, LinesThatDifferNeverJoin)
{
    interp.state.modal.camTol = 0.01;
    Line(0, 0, 1, 0);
    // Same end point in X Y Z.
    interp.exec.MotionCmd_MoveLine(1, Position9::FromXYZ(1, 0, 0), Position9::FromValues(1, 0, 0, 5, 0, 0, 0, 0, 0),
                                   Position9::kUnset, Position9::kUnset);
    // A different speed.
    interp.exec.MotionCmd_MoveLine(1, Position9::FromXYZ(1, 0, 0), Position9::FromXYZ(2, 0, 0), 3.0, Position9::kUnset);
    interp.exec.FlushPendingLine(false);
    EXPECT_EQ(3u, collector.records.size());
}

// A run of collinear lines is walked per new line; it is sent once it is
// kMaxPendingLines long, so the cost of a line stays bounded.
TEST_F(MotionOutputTest, LongRunsAreSentInBoundedPieces)
{
    interp.state.modal.camTol = 0.01;
    const int n = 600;
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(0, Line(i, 0, i + 1, 0, i));
    interp.exec.FlushPendingLine(false);
    ASSERT_EQ(3u, collector.records.size());
    double expectedStart = 0;
    for (const MotionCmd::Data& rec : collector.records) {
        EXPECT_EQ(expectedStart, rec.move.positionStart.x);
        EXPECT_EQ(rec.move.position.x - rec.move.positionStart.x, rec.move.segment.delta.x);
        expectedStart = rec.move.position.x;
    }
    EXPECT_EQ((double)n, collector.records.back().move.position.x);
}

TEST_F(MotionOutputTest, SeparateFlushSendsEveryLine)
{
    interp.state.modal.camTol = 0.01;
    Line(0, 0, 1, 0);
    Line(1, 0, 2, 0);
    interp.exec.FlushPendingLine(true);
    ASSERT_EQ(2u, collector.records.size());
    EXPECT_EQ(1.0, collector.records[0].move.position.x);
    EXPECT_EQ(1.0, collector.records[1].move.positionStart.x);
}

// The single step's pauses of a machine run wait with the lines being joined
// while single step is off: the run leaves as pieces of the joined line, one
// up to each pause (where that line's end falls on the joined line, the last
// exactly at the run's end), each followed by its pause, so that the machine
// can stop at every line's end and otherwise runs on the joined line. With
// single step on, a pause sends the run out at once: no line joins past it.
TEST_F(MotionOutputTest, StepPausesSendAJoinedRunInPiecesOfItsLine)
{
    struct Rec
    {
        int type;
        int line;
        double x0, x1;   // a move's start and end along X
    };
    for (const bool stepOn : {false, true}) {
        SCOPED_TRACE(stepOn ? "single step on" : "single step off");
        gSettings.singleStepEnabled = stepOn ? 1 : 0;
        collector.records.clear();
        interp.state.modal.camTol = 0.01;
        const double ends[3][2] = {{1, 0.001}, {2, 0}, {3, 0.0005}};
        double x = 0, y = 0;
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(0, interp.exec.MotionCmd_MoveLine(i + 1, Position9::FromXYZ(x, y, 0),
                                                        Position9::FromXYZ(ends[i][0], ends[i][1], 0),
                                                        Position9::kUnset, Position9::kUnset));
            ASSERT_EQ(0, interp.exec.Cmd_StepPause(i + 1, 10 + i, "line " + std::to_string(i + 1)));
            x = ends[i][0];
            y = ends[i][1];
        }
        ASSERT_EQ(0, interp.exec.FlushPendingLine(false));
        // Off: the joined line from (0, 0) to (3, 0.0005) in three pieces.
        // On: every line on its own.
        const std::vector<Rec> expected = {
            {MotionCmd::MoveLine, 1, 0, 1}, {MotionCmd::Pause, 1, 0, 0}, {MotionCmd::MoveLine, 2, 1, 2},
            {MotionCmd::Pause, 2, 0, 0},    {MotionCmd::MoveLine, 3, 2, 3}, {MotionCmd::Pause, 3, 0, 0}};
        ASSERT_EQ(expected.size(), collector.records.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            const MotionCmd::Data& r = collector.records[i];
            EXPECT_EQ(expected[i].type, r.type);
            EXPECT_EQ(expected[i].line, r.lineIndex);
            if (r.type == MotionCmd::Pause) {
                EXPECT_EQ(MotionCmd::StepOpen, r.pause.step);
                EXPECT_EQ(uint32_t(10 + r.lineIndex - 1), r.pause.lineCount);
                EXPECT_STREQ(("line " + std::to_string(r.lineIndex)).c_str(), r.pause.text);
                continue;
            }
            const MotionCmd::MovePayload& m = r.move;
            EXPECT_NEAR(expected[i].x0, m.positionStart.x, 1e-4);
            EXPECT_NEAR(expected[i].x1, m.position.x, 1e-4);
            for (int a = 0; a < 9; ++a)
                EXPECT_DOUBLE_EQ(m.position.axis[a] - m.positionStart.axis[a], m.segment.delta.axis[a]);
            if (!stepOn) {
                // On the joined line: its direction, and the run's own end.
                EXPECT_NEAR(0.0005 / std::hypot(3.0, 0.0005), m.segment.dirStart.y, 1e-15);
                if (i == 4) {
                    EXPECT_EQ(3.0, m.position.x);
                    EXPECT_EQ(0.0005, m.position.y);
                }
            } else {
                EXPECT_EQ(ends[r.lineIndex - 1][1], m.position.y) << "each line as written";
            }
        }
        // The pieces follow each other without a gap.
        for (size_t i = 2; i < collector.records.size(); i += 2)
            for (int a = 0; a < 9; ++a)
                EXPECT_EQ(collector.records[i - 2].move.position.axis[a], collector.records[i].move.positionStart.axis[a]);
    }
    gSettings.singleStepEnabled = 0;
}

TEST_F(MotionOutputTest, InverseTimeNeedsF)
{
    interp.state.modal.feedMode = 1;
    EXPECT_EQ(1, Line(0, 0, 1, 0));
    EXPECT_EQ("Inverse time move without F word is not valid", Message(interp.GetErrorText()));
    interp.errorLog.Clear();
    EXPECT_EQ(0, interp.exec.MotionCmd_MoveLine(1, Position9::FromXYZ(0, 0, 0), Position9::FromXYZ(3, 4, 0),
                                                Position9::kUnset, 2.0));
    interp.exec.FlushPendingLine(false);
    ASSERT_EQ(1u, collector.records.size());
    EXPECT_EQ(1, collector.records[0].move.feedMode);
    EXPECT_DOUBLE_EQ(5.0 * 2.0 / 60.0, collector.records[0].move.speed);
}

TEST_F(MotionOutputTest, PerRevolutionFeedWithMeasuredSpindleKeepsItsMode)
{
    gSettings.displaySpindleRPM = 1;
    interp.state.modal.feedMode = 2;
    interp.state.modal.feedPerRev = 0.1;
    Line(0, 0, 1, 0);
    interp.exec.FlushPendingLine(false);
    ASSERT_EQ(1u, collector.records.size());
    EXPECT_EQ(2, collector.records[0].move.feedMode);
    EXPECT_DOUBLE_EQ(0.1, collector.records[0].move.feedValue);
}

TEST_F(MotionOutputTest, NothingLeavesWhileOutputIsOff)
{
    interp.runRangeOutput = false;
    EXPECT_EQ(0, Line(0, 0, 1, 0));
    EXPECT_FALSE(interp.exec.HasPendingLine());
    EXPECT_EQ(0, interp.exec.Cmd_Dwell(1, 1.0, 1));
    EXPECT_TRUE(collector.records.empty());
    EXPECT_TRUE(collector.points.empty());
}

TEST_F(MotionOutputTest, PathPointsOfMoves)
{
    MotionCmd::Data traverse;
    traverse.type = MotionCmd::MoveTraverse;
    traverse.lineIndex = 4;
    traverse.move.position = Position9::FromXYZ(1, 2, 3);
    EXPECT_EQ(0, interp.exec.EmitRecord(&traverse));

    MotionCmd::Data arc;
    arc.type = MotionCmd::MoveArc;
    arc.lineIndex = 5;
    arc.move.positionStart = Position9::FromXYZ(1, 0, 0);
    arc.move.position = Position9::FromXYZ(-1, 0, 0);
    arc.move.center = Vector3(0, 0, 0);
    arc.move.radius = 1;
    arc.move.angle = M_PI;
    arc.move.arcLength = M_PI;
    arc.move.normal = Vector3(0, 0, 1);
    arc.move.helix = Vector3(0, 0, 0);
    LineExecCls::CalcMoveGeometry(&arc);
    EXPECT_EQ(0, interp.exec.EmitRecord(&arc));

    ASSERT_GE(collector.points.size(), 3u);
    EXPECT_EQ(2, collector.points[0].kind);
    EXPECT_EQ(4, collector.points[0].line);
    for (size_t i = 1; i < collector.points.size(); ++i) {
        EXPECT_EQ(4, collector.points[i].kind);
        EXPECT_NEAR(1.0, std::hypot(collector.points[i].point.x, collector.points[i].point.y), 1e-9);
    }
    EXPECT_NEAR(-1.0, collector.points.back().point.x, 1e-12);
    // Process callback first, then the path.
    EXPECT_EQ(2u, collector.records.size());
}

TEST_F(MotionOutputTest, ArcGeometryDirections)
{
    MotionCmd::Data arc;
    arc.type = MotionCmd::MoveArc;
    arc.move.positionStart = Position9::FromXYZ(1, 0, 0);
    arc.move.position = Position9::FromXYZ(0, 1, 0);
    arc.move.center = Vector3(0, 0, 0);
    arc.move.radius = 1;
    arc.move.angle = M_PI / 2;   // counter-clockwise
    arc.move.arcLength = M_PI / 2;
    LineExecCls::CalcMoveGeometry(&arc);
    EXPECT_NEAR(0.0, arc.move.segment.dirStart.x, 1e-12);
    EXPECT_NEAR(1.0, arc.move.segment.dirStart.y, 1e-12);
    EXPECT_NEAR(-1.0, arc.move.segment.dirEnd.x, 1e-12);
    EXPECT_NEAR(0.0, arc.move.segment.dirEnd.y, 1e-12);
    EXPECT_NEAR(M_PI / 2, arc.move.segment.lengths[0], 1e-12);
}

// A warp step of 0 means one piece, corrected at its end; never a division
// by zero.
TEST_F(MotionOutputTest, WarpSplitWithZeroResolutionGivesOnePiece)
{
    interp.transform.AddWarpPoint(Position9::FromXYZ(0, 0, 1));
    interp.transform.AddWarpPoint(Position9::FromXYZ(10, 0, 1));
    interp.transform.AddWarpPoint(Position9::FromXYZ(0, 10, 1));
    interp.transform.AddWarpPoint(Position9::FromXYZ(10, 10, 1));
    std::vector<Position9> points;
    const Position9 from = Position9::FromXYZ(0, 0, 0), to = Position9::FromXYZ(10, 0, 0);
    EXPECT_EQ(1, interp.exec.SplitWarpLine(from, to, 0.0, points));
    double dz = 0;
    interp.transform.GetWarpOffset(to, &dz);
    ASSERT_EQ(1u, points.size());
    EXPECT_EQ(10.0, points[0].x);
    EXPECT_DOUBLE_EQ(dz, points[0].z);
    EXPECT_EQ(1, interp.exec.SplitWarpLine(from, to, -1.0, points));
    EXPECT_EQ(10, interp.exec.SplitWarpLine(from, to, 1.0, points));
}

TEST_F(MotionOutputTest, WarpedFeedLineLeavesInPieces)
{
    gInterpreter.transform.AddWarpPoint(Position9::FromXYZ(0, 0, 0));
    gInterpreter.transform.AddWarpPoint(Position9::FromXYZ(10, 0, 1));
    gInterpreter.transform.AddWarpPoint(Position9::FromXYZ(0, 10, 0));
    gInterpreter.transform.AddWarpPoint(Position9::FromXYZ(10, 10, 1));
    gSettings.transWarpRes = 1;
    TraceResult r = TraceText("G1 X10 F100\nM2\n");
    ASSERT_EQ(-1, r.code) << r.errorText;
    int lines = 0;
    for (const auto& rec : r.records)
        if (rec.type == MotionCmd::MoveLine)
            ++lines;
    EXPECT_EQ(10, lines);
    gSettings.transWarpRes = 0;
    r = TraceText("G1 X10 F100\nM2\n");
    lines = 0;
    for (const auto& rec : r.records)
        if (rec.type == MotionCmd::MoveLine)
            ++lines;
    EXPECT_EQ(1, lines);
}

// The direct target of plain moves equals the full conversion.
TEST_F(MotionOutputTest, FastTargetMatchesTheConversion)
{
    interp.state.machinePosition = Position9::FromValues(1, 2, 3, 4, 5, 6, 7, 8, 9);
    interp.state.workPosition = interp.state.machinePosition;
    Position9 words;
    words.SetUnset();
    words.x = 5;
    words.b = 1;
    words.w = -2;
    for (int units = 0; units < 2; ++units) {
        for (int mode = 0; mode < 2; ++mode) {
            interp.state.modal.units = units;
            interp.state.modal.distanceMode = interp.state.modal.distanceModeABC = mode;
            ASSERT_TRUE(interp.exec.IdentityChain());
            Position9 fastM, fastW, fullM, fullW, program;
            interp.exec.ResolveTarget(words, Position9::kUnset, Position9::kUnset, &fastM, &fastW, false);
            interp.conv.ComputeTarget(interp.state.machinePosition, interp.state.workPosition, words,
                                      Position9::kUnset, Position9::kUnset, &program, &fullM, &fullW, false, true);
            for (int a = 0; a < 9; ++a) {
                EXPECT_DOUBLE_EQ(fullM.GetAxis(a), fastM.GetAxis(a)) << units << mode << a;
                EXPECT_DOUBLE_EQ(fullW.GetAxis(a), fastW.GetAxis(a)) << units << mode << a;
            }
        }
    }
    interp.state.modal.workOffset.x = 1;
    EXPECT_FALSE(interp.exec.IdentityChain());
}

namespace
{
// Runs a program text on an instance with both callbacks installed.
int RunWith(InterpCls& interp, Collector& c, const char* text, Interpreter::LineListCls& list)
{
    list.LoadFromMemory(text, (int)std::strlen(text));
    list.BuildIndex();
    interp.SetupFrom(&list, gInterpreter);
    ApplyRunOptions(interp.tables, 3);
    c.Install(interp);
    return RunProgram(interp);
}
} // namespace

TEST_F(MotionOutputTest, HomeReturnThroughAnIntermediatePoint)
{
    gInterpreter.state.modal.home1 = Position9::FromXYZ(100, 200, 50);
    InterpCls run;
    Collector c;
    LineListCls list;
    ASSERT_EQ(-1, RunWith(run, c, "G0 X1 Y2\nG28 Z10\nG28\nM2\n", list)) << run.GetErrorText();
    ASSERT_EQ(6u, c.records.size());
    EXPECT_EQ(10.0, c.records[2].move.position.z);   // the intermediate point
    EXPECT_EQ(1.0, c.records[2].move.position.x);
    EXPECT_EQ(50.0, c.records[3].move.position.z);   // only Z goes home
    EXPECT_EQ(1.0, c.records[3].move.position.x);
    EXPECT_EQ(100.0, c.records[4].move.position.x);  // everything goes home
    EXPECT_EQ(200.0, c.records[4].move.position.y);
}

TEST_F(MotionOutputTest, ProbeInADirectionAndItsPathMarker)
{
    InterpCls run;
    Collector c;
    LineListCls list;
    ASSERT_EQ(-1, RunWith(run, c, "G38.1 X-1 F100\nM2\n", list)) << run.GetErrorText();
    ASSERT_EQ(5u, c.records.size());
    EXPECT_EQ(MotionCmd::Probe, c.records[1].type);
    EXPECT_EQ(1, c.records[1].probe.probeMode);
    const MotionCmd::Data& line = c.records[2];
    EXPECT_EQ(MotionCmd::MoveLine, line.type);
    EXPECT_EQ(-100000.0, line.move.position.x);
    EXPECT_EQ(1, line.move.probe);
    EXPECT_EQ(3, line.move.ignoreLimits);
    EXPECT_EQ(1, line.probing);
    EXPECT_EQ(1, line.move.speedZero);
    EXPECT_EQ(MotionCmd::Synchronize, c.records[3].type);
    ASSERT_EQ(2u, c.points.size());
    EXPECT_EQ(6, c.points[0].kind);
    EXPECT_EQ(-25.0, c.points[0].point.x);
    EXPECT_EQ(0.0, c.points[1].point.x);
    // The probe does not move the interpreter's position.
    EXPECT_EQ(0.0, run.state.machinePosition.x);
}

TEST_F(MotionOutputTest, ReverseSynchronisedMoveComesBack)
{
    InterpCls run;
    Collector c;
    LineListCls list;
    ASSERT_EQ(-1, RunWith(run, c, "S500 M3\nG33.1 Z-5 K1\nM2\n", list)) << run.GetErrorText();
    const MotionCmd::Data* synch = nullptr;
    for (const auto& r : c.records)
        if (r.type == MotionCmd::MoveLine)
            synch = &r;
    ASSERT_NE(nullptr, synch);
    EXPECT_EQ(4, synch->move.feedMode);
    EXPECT_DOUBLE_EQ(500.0 / 60.0, synch->move.speed);
    ASSERT_EQ(2u, c.points.size());
    EXPECT_EQ(5, c.points[0].kind);
    EXPECT_EQ(-5.0, c.points[0].point.z);
    EXPECT_EQ(0.0, c.points[1].point.z);
    EXPECT_EQ(0.0, run.state.machinePosition.z);
    EXPECT_EQ(1, TraceText("G33 Z-1\n").code);
}

TEST_F(MotionOutputTest, PreviewExtentsThroughTheLoaderCallback)
{
    GCode_Loader loader;
    const char text[] = "G0 X10 Y5\nG1 X20 F100\nY-3\nM2\n";
    gProgram.LoadFromMemory(text, (int)sizeof(text) - 1);
    loader.RunPass();
    EXPECT_TRUE(loader.IsLoaded());
    // The feed moves restart the strip with a copy of the traverse's end.
    EXPECT_EQ(4, loader.GetVertexCount());
    EXPECT_EQ(10.0, loader.GetTraverseExtentsMax().x);
    EXPECT_EQ(20.0, loader.GetFeedExtentsMax().x);
    EXPECT_EQ(-3.0, loader.GetFeedExtentsMin().y);
    gProgram.Clear();
}
