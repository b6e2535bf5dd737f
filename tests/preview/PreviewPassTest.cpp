// One preview pass over small programs: the vertices, runs, extents, totals,
// limit line and end state it leaves, and how it reports bad input.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "PreviewTestSupport.h"
#include "core/Report.h"

namespace
{
struct PassCase
{
    const char* name;
    const char* program;
    std::function<void()> settings;   // changes of the default settings, or none
    int state;
    int vertices;
    const char* runs;
    int limit;
    double length;
};

uint32_t Rgba(const ToolpathVertex& v)
{
    return (uint32_t)v.colour.rgba[0] << 24 | (uint32_t)v.colour.rgba[1] << 16 | (uint32_t)v.colour.rgba[2] << 8 |
           v.colour.rgba[3];
}
} // namespace

TEST_F(PreviewTest, PassTable)
{
    const PassCase cases[] = {
        // A drilling cycle: traverse, feed and traverse on one line; every
        // type change repeats the previous point and opens a run {n - 1, 2}.
        {"type change in one line", "G0 X0 Y0 Z5\nG81 X1 Y1 Z-1 R1 F100\nM2\n", nullptr, 1, 7,
         "0: 0,1; 1: 1,2 3,2 5,2; 2: 1,2 3,2 5,2", -1, 4 + 2 * std::sqrt(2.0) + 2 + 2 - 2 * std::sqrt(2.0) + std::sqrt(2.0)},
        {"no moves", "G21 (units only)\nM2\n", nullptr, 1, 0, "", -1, 0},
        // Each visit of a looped line adds a run, in visit order; the
        // lines without points share the runs of the line before them.
        {"looped line", "o100 repeat [3]\nG1 X1 F100\nG1 X0\no100 endrepeat\nM2\n", nullptr, 1, 6,
         "1: 0,1 2,1 4,1; 2: 1,1 3,1 5,1; 3: 1,1 3,1 5,1; 4: 1,1 3,1 5,1", -1, 5},
        // The line limit leaves the lines from the limit line on without runs.
        {"line limit", "G1 X1 F100\n(first)\nG1 Y1\nG1 X0\n(second)\nM2\n",
         [] { gSettings.displayLineLimit = 3; }, 1, 2, "0: 0,1; 1: 0,1; 2: 1,1", 3, 1},
        // The moves joined before the limit still reach the toolpath, each
        // line with its own point.
        {"joined line at the limit", "G1 X1 F100\nX2\nX3\nX4\nX5\nM2\n",
         [] { gSettings.displayLineLimit = 3; }, 1, 3, "0: 0,1; 1: 1,1; 2: 2,1", 3, 2},
        {"limits off", "G1 X1 F100\nX2\nX3\nX4\nX5\nM2\n",
         [] { gSettings.displayLineLimit = 0; gSettings.displayTimeLimit = 0; }, 1, 5,
         "0: 0,1; 1: 1,1; 2: 2,1; 3: 3,1; 4: 4,1; 5: 4,1", -1, 4},
        {"error", "G1 X1 F100\nG1 X2 Q\nM2\n", nullptr, 2, 1, "", -1, 0},
        {"empty", "", nullptr, 2, 0, "", -1, 0},
        {"nested endless loops",
         "o1 while [1]\no2 while [1]\no3 while [1]\nG1 X1 F100\no3 endwhile\no2 endwhile\no1 endwhile\nM2\n",
         nullptr, 2, 20401, "", -1, 0},
    };
    for (const PassCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SettingsStruct before = gSettings;
        if (c.settings)
            c.settings();
        GCode_Loader& l = Pass(c.program);
        gSettings = before;
        EXPECT_EQ(l.GetEndState(), c.state) << l.GetErrorText();
        EXPECT_EQ(l.IsLoaded(), c.state == 1);
        EXPECT_FALSE(l.IsPassRunning());
        EXPECT_EQ(l.GetVertexCount(), c.vertices);
        EXPECT_EQ(Runs(), c.runs);
        EXPECT_EQ(l.GetLimitLine(), c.limit);
        EXPECT_NEAR(l.GetTotalLength(), c.length, 1e-9);
        EXPECT_EQ(l.toolpathReady.load(), c.state == 1 && c.vertices > 0);
        EXPECT_EQ(l.toolpathCleared.load(), c.state != 1 || c.vertices == 0);
        if (c.state != 1) {
            // A failed pass discards the program and every result.
            EXPECT_EQ(gProgram.GetLineCount(), 0);
            EXPECT_EQ(l.GetLineCounter(), 0);
            EXPECT_EQ(l.GetExtentsMax().x, 0.0);
            EXPECT_FALSE(l.GetErrorText().isEmpty());
        }
    }
}

// Feed lines the interpreter joins into one keep a stretch each: a line's
// run draws from the end of the line before it to its own end, moved onto
// the joined line, and the toolpath's length is the joined line's.
TEST_F(PreviewTest, JoinedLinesKeepTheirOwnStretch)
{
    struct Stretch
    {
        int line;
        float fromX, fromY, toX, toY;
    };
    struct Case
    {
        const char* name;
        const char* program;
        std::vector<Stretch> stretches;
        double length;
    };
    const Case cases[] = {
        {"on along X after a pause",
         "G21 G90\nG0 X0 Y0 Z5\nS8000 M3\nM8\nG1 Z-1 F300\nG1 X30 F300\nM0\nG1 X60\nG1 X90\nG0 Z5\nM5 M9\nM2\n",
         {{5, 0, 0, 30, 0}, {7, 30, 0, 60, 0}, {8, 60, 0, 90, 0}},
         6 + 90 + 6},
        {"within the tolerance of the joined line",
         "G64 Q0.01\nG1 X0 Y0 F100\nG1 X1 Y0.001\nG1 X2 Y0\nG1 X3 Y0\nM2\n",
         {{2, 0, 0, 1, 0}, {3, 1, 0, 2, 0}, {4, 2, 0, 3, 0}},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GCode_Loader& l = Pass(c.program);
        ASSERT_EQ(l.GetEndState(), 1) << l.GetErrorText();
        EXPECT_NEAR(l.GetTotalLength(), c.length, 1e-9);
        const auto v = Vertices();
        for (const Stretch& s : c.stretches) {
            SCOPED_TRACE(s.line);
            const Interpreter::LineRecord* r = gProgram.GetLineRecord(s.line);
            ASSERT_NE(r, nullptr);
            const ToolpathLineRun* run = r->attachments;
            ASSERT_NE(run, nullptr);
            EXPECT_EQ(run->next, nullptr);
            ASSERT_GE(run->first, 1);
            ASSERT_LE((size_t)(run->first + run->count), v.size());
            const ToolpathVertex& from = v[(size_t)run->first - 1];
            const ToolpathVertex& to = v[(size_t)(run->first + run->count - 1)];
            EXPECT_EQ(to.line, s.line);
            EXPECT_FLOAT_EQ(from.x, s.fromX);
            EXPECT_EQ(from.y, s.fromY);
            EXPECT_FLOAT_EQ(to.x, s.toX);
            EXPECT_EQ(to.y, s.toY);
        }
    }
}

TEST_F(PreviewTest, ExtentsAndTotals)
{
    GCode_Loader& l = Pass("G0 X-5 Y2 Z3\nG1 Z-1 F600\nG1 X5 Y-2\nG0 Z10\nM2\n");
    ASSERT_EQ(l.GetEndState(), 1);
    const Position9 lo = l.GetExtentsMin(), hi = l.GetExtentsMax();
    EXPECT_EQ(lo.x, -5.0);
    EXPECT_EQ(hi.x, 5.0);
    EXPECT_EQ(lo.z, -1.0);
    EXPECT_EQ(hi.z, 10.0);
    EXPECT_EQ(l.GetTraverseExtentsMin().z, 3.0);
    EXPECT_EQ(l.GetTraverseExtentsMax().x, 5.0);
    EXPECT_EQ(l.GetFeedExtentsMin().x, -5.0);
    EXPECT_EQ(l.GetFeedExtentsMax().z, 3.0) << "the plunge starts at the rapid's end";
    EXPECT_EQ(l.GetFeedExtentsMax().a, 0.0) << "axes no point reached read 0";
    const double feedLength = 4 + std::sqrt(100.0 + 16.0);
    EXPECT_NEAR(l.GetTotalLength(), feedLength + 11, 1e-9);
    // Every move is timed at the feed rate, traverses included (600 mm/min).
    EXPECT_NEAR(l.GetTotalTime(), (feedLength + 11) / 10.0, 1e-9);
    EXPECT_EQ(l.GetLineCounter(), 4) << "the program end is no processed line";
}

// A cut spans from its start: after a rapid the rapid's end widens the feed
// extents, for a line, an arc and a cycle's feed alike; a rapid that no cut
// starts from stays outside them.
TEST_F(PreviewTest, FeedExtentsStartWhereTheCutStarts)
{
    struct Case
    {
        const char* name;
        const char* program;
        double lo[3];
        double hi[3];
    };
    const Case cases[] = {
        {"cut after a rapid without a plunge", "G21 G90 G0 X10 Y-5 Z-1\nG1 X50 Y20 F1000\nG1 X30 Y20 Z0\nM30\n",
         {10, -5, -1}, {50, 20, 0}},
        {"arc after a rapid", "G0 X10 Y0\nG2 X20 Y10 I10 J0 F500\nG0 X100 Y100\nM2\n", {10, 0, 0}, {20, 10, 0}},
        {"rapids between cuts", "G0 X5 Y5\nG1 X6 F100\nG0 X-20 Y40\nG0 X20 Y8\nG1 X21\nG0 Z50\nM2\n",
         {5, 5, 0}, {21, 8, 0}},
        {"drilling cycle", "G0 X0 Y0 Z5\nG81 X1 Y1 Z-1 R1 F100\nM2\n", {1, 1, -1}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GCode_Loader& l = Pass(c.program);
        ASSERT_EQ(l.GetEndState(), 1) << l.GetErrorText();
        const Position9 lo = l.GetFeedExtentsMin(), hi = l.GetFeedExtentsMax();
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(lo.axis[a], c.lo[a], 1e-9) << a;
            EXPECT_NEAR(hi.axis[a], c.hi[a], 1e-9) << a;
        }
    }
}

TEST_F(PreviewTest, FeedMovesAreTimedInTheirFeedMode)
{
    struct TimeCase
    {
        const char* name;
        const char* program;
        int spindleSource;   // displaySpindleRPM
        double seconds;
        double tolerance;
    };
    const TimeCase cases[] = {
        {"per minute", "G0 X0\nG1 X10 F600\nM2\n", 0, 1, 1e-9},
        // Inverse time: each move takes 1/F minutes, whatever its length.
        {"inverse time", "G0 X0\nG93 G1 X10 F2\nM2\n", 0, 30, 1e-9},
        {"inverse time, two moves", "G0 X0\nG93 G1 X10 F2\nG1 X30 F4\nM2\n", 0, 45, 1e-9},
        {"inverse time, then per minute", "G0 X0\nG93 G1 X10 F2\nG94 G1 X20 F600\nM2\n", 0, 31, 1e-9},
        // The arc's points are chords of it: a little shorter than the arc.
        {"inverse time arc", "G0 X0 Y0\nG93 G2 X2 Y0 I1 J0 F6\nM2\n", 0, 10, 0.5},
        // Per revolution: feed x spindle speed per minute.
        {"per revolution", "G0 X0\nG95 S100 F0.1 G1 X10\nM2\n", 0, 60, 1e-9},
        {"per revolution, measured spindle", "G0 X0\nG95 S100 F0.1 G1 X10\nM2\n", 2, 60, 1e-9},
        {"per revolution arc", "G0 X0 Y0\nG95 S50 F0.2 G3 X2 Y0 I1 J0\nM2\n", 0, 6 * M_PI, 0.5},
        // Without a spindle speed the move has no time.
        {"per revolution, spindle 0", "G0 X0\nG95 S0 F0.1 G1 X10\nM2\n", 0, 0, 1e-9},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.name);
        gSettings.displaySpindleRPM = c.spindleSource;
        GCode_Loader& l = Pass(c.program);
        ASSERT_EQ(l.GetEndState(), 1) << l.GetErrorText();
        EXPECT_NEAR(l.GetTotalTime(), c.seconds, c.tolerance);
    }
}

TEST_F(PreviewTest, ArcFirstStartsAtTheOrigin)
{
    gSettings.displayAxisOrigin[0] = 100;
    gSettings.displayAxisOrigin[2] = -1000000;
    GCode_Loader& l = Pass("G2 X2 Y0 I1 J0 F60\nM2\n");
    ASSERT_EQ(l.GetEndState(), 1);
    const auto v = Vertices();
    ASSERT_GT(v.size(), 3u);
    EXPECT_EQ(v[0].x, 100.0f);
    EXPECT_EQ(v[0].z, -1000000.0f);
    EXPECT_EQ(v[0].line, 0);
    EXPECT_EQ(v[0].length, 0.0f);
    EXPECT_EQ(v.back().x, 102.0f);
    // The arc starts from a traverse to where the program starts; the arc's
    // strip restarts with a copy of it.
    EXPECT_EQ(Runs(), "0: 0,1 1," + std::to_string(v.size() - 1) + "; 1: 0,1 1," + std::to_string(v.size() - 1));
    EXPECT_EQ(l.GetExtentsMax().x, 2.0) << "extents are without the display origin";
}

TEST_F(PreviewTest, ResolutionZeroStillCutsArcsFinely)
{
    gSettings.displayResolution = 0;
    GCode_Loader& l = Pass("G2 X2 Y0 I1 J0 F60\nM2\n");
    ASSERT_EQ(l.GetEndState(), 1);
    EXPECT_GT(l.GetVertexCount(), 20);
    EXPECT_LT(l.GetVertexCount(), 1000);
}

TEST_F(PreviewTest, ColouringByTypeAndDepth)
{
    struct Case
    {
        double alphaSetting;
        double originZ;
        int lowAlpha;
    };
    const Case cases[] = {{0.3, 0, 76}, {0.3, 1000, 76}, {0.3, -1000000, 76}, {0, 0, 0}, {1, 0, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.originZ);
        gSettings.color3DAlpha = c.alphaSetting;
        gSettings.displayAxisOrigin[2] = c.originZ;
        Pass("G0 X0 Y0 Z0\nG1 Z-2 F100\nG1 X10\nG1 Z0\nG1 X20\nM2\n");
        const auto v = Vertices();
        ASSERT_EQ(v.size(), 6u);
        EXPECT_EQ(Rgba(v[0]), 0x008080ffu) << "traverse, opaque";
        EXPECT_EQ(Rgba(v[3]), 0xf5deb300u | (uint32_t)c.lowAlpha) << "the lowest feed point";
        EXPECT_EQ(Rgba(v[5]), 0xf5deb3ffu) << "the highest feed point";
    }
    gSettings.color3DAlpha = 0.3;
    gSettings.displayAxisOrigin[2] = 0;
    // All feed moves at one height: every vertex opaque.
    Pass("G1 X1 F100\nG1 Y1\nM2\n");
    for (const ToolpathVertex& v : Vertices())
        EXPECT_EQ(v.colour.rgba[3], 255);
}

TEST_F(PreviewTest, ErrorTextNamesTheLine)
{
    Report::ClearLog();
    GCode_Loader& l = Pass("G1 X1 F100\nG1 X2 Q\nM2\n");
    EXPECT_EQ(l.GetEndState(), 2);
    const std::string text = l.GetErrorText().toStdString();
    const std::string tail = "\n\nLine (2):\nG1 X2 Q";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_TRUE(Report::LogContains("Error in G-code!"));
    // The failed pass's vertices answer until the next clear; the renderer
    // ignores them.
    {
        const juce::ScopedReadLock hold(l.GetToolpathLock());
        EXPECT_NE(l.GetVertex(0), nullptr);
    }
    EXPECT_TRUE(l.toolpathCleared.load());

    GCode_Loader& empty = Pass("");
    EXPECT_EQ(empty.GetEndState(), 2);
    EXPECT_EQ(empty.GetErrorText(), "Program is empty");

    GCode_Loader& loops =
        Pass("o1 while [1]\no2 while [1]\no3 while [1]\nG1 X1 F100\no3 endwhile\no2 endwhile\no1 endwhile\nM2\n");
    EXPECT_TRUE(loops.GetErrorText().startsWith("Loop limit reached: ")) << loops.GetErrorText();
}

TEST_F(PreviewTest, ClearDiscardsEverything)
{
    GCode_Loader& l = Pass("G0 X1\nG1 X2 F100\n(c)\nM2\n");
    ASSERT_TRUE(l.IsLoaded());
    l.Clear();
    EXPECT_FALSE(l.IsLoaded());
    EXPECT_EQ(l.GetEndState(), 0);
    EXPECT_EQ(Runs(), "");
    EXPECT_EQ(l.GetTotalLength(), 0.0);
    EXPECT_EQ(l.GetExtentsMax().x, 0.0);
    EXPECT_TRUE(l.toolpathCleared.load());
    const juce::ScopedReadLock hold(l.GetToolpathLock());
    EXPECT_EQ(l.GetVertexCount(), 0);
    EXPECT_EQ(l.FindVertexByLength(1.0f), 0);
    EXPECT_EQ(gProgram.GetLineCount(), 4) << "Clear leaves the program";
}

TEST_F(PreviewTest, RestartAtTheLastSlotOfAChunk)
{
    // K - 1 feed points fill a chunk but its last slot; a traverse then
    // repeats the previous point in slot K - 1 and again in slot 0 of the
    // next chunk, so that the strip goes on inside the new chunk.
    constexpr int K = ToolpathStore::kChunkVertices;
    std::string text = "G1 F1000\n";
    for (int i = 1; i <= K - 1; ++i)
        text += "G1 X" + std::to_string(i % 2) + " Y" + std::to_string(i) + "\n";
    text += "G0 X5\nM2\n";
    GCode_Loader& l = Pass(text);
    ASSERT_EQ(l.GetEndState(), 1) << l.GetErrorText();
    const auto v = Vertices();
    ASSERT_EQ(v.size(), (size_t)K + 2u);
    EXPECT_EQ(l.GetChunkCount(), 2);
    const ToolpathVertex& pad = v[K - 1];
    const ToolpathVertex& repeated = v[K];
    EXPECT_EQ(pad.y, (float)(K - 1));
    EXPECT_EQ(pad.line, K - 1);
    EXPECT_EQ(Rgba(pad) >> 8, 0xf5deb3u) << "the copy keeps the feed type";
    EXPECT_EQ(repeated.y, (float)(K - 1));
    EXPECT_EQ(repeated.line, K);
    EXPECT_EQ(Rgba(repeated), 0x008080ffu);
    EXPECT_EQ(v[K + 1].x, 5.0f);
    const Interpreter::LineRecord* r = gProgram.GetLineRecord(K);
    ASSERT_NE(r->attachments, nullptr);
    EXPECT_EQ(r->attachments->first, K + 1);
    EXPECT_EQ(r->attachments->count, 1);
}
