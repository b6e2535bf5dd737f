// End-to-end runs of small programs (tests/interp/data/run) through the
// trace: the records that reach the process callback, their line indexes,
// end positions, and whether lines were joined.

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RunTestSupport.h"
#include "TestSupport.h"
#include "interp/LineList.h"

using namespace Interpreter;

namespace
{
constexpr double N = Position9::kUnset;

struct Expected
{
    int type;
    int line;
    double x, y, z;
    // For joined lines the start of the run; NaN when not checked.
    double sx, sy, sz;
};

struct FixtureCase
{
    const char* file;
    std::vector<Expected> records;
};

std::string ReadFixture(const std::string& name)
{
    std::ifstream in(TestSupport::FixturePath("interp", "run/" + name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

using T = MotionCmd::Type;

const std::vector<FixtureCase>& Cases()
{
    static const std::vector<FixtureCase> cases = {
        {"straight.nc",
         {
             {T::Begin, -1, 0, 0, 0, N, N, N},
             {T::MoveTraverse, 2, 10, 5, 0, 0, 0, 0},
             {T::MoveLine, 3, 20, 5, 0, 10, 5, 0},
             {T::MoveLine, 4, 20, 10, -1, 20, 5, 0},
             {T::MoveLine, 5, 15, 10, -1, 20, 10, -1},
             {T::MoveTraverse, 6, 15, 10, 5, 15, 10, -1},
             {T::End, -1, N, N, N, N, N, N},
         }},
        // Three lines within the tolerance leave as one line from the start
        // of the first to the end of the last.
        {"joined.nc",
         {
             {T::Begin, -1, 0, 0, 0, N, N, N},
             {T::MoveTraverse, 0, 0, 0, 0, N, N, N},
             {T::MoveLine, 3, 3, 0, 0, 0, 0, 0},
             {T::MoveTraverse, 4, 3, 5, 0, 3, 0, 0},
             {T::End, -1, N, N, N, N, N, N},
         }},
        // The first feed line of a program is sent at once; the next ones join.
        {"first_move.nc",
         {
             {T::Begin, -1, 0, 0, 0, N, N, N},
             {T::MoveLine, 0, 1, 0, 0, 0, 0, 0},
             {T::MoveLine, 2, 3, 0, 0, 1, 0, 0},
             {T::End, -1, N, N, N, N, N, N},
         }},
        {"inch.nc",
         {
             {T::Begin, -1, 0, 0, 0, N, N, N},
             {T::MoveTraverse, 1, 25.4, 50.8, 0, N, N, N},
             {T::MoveLine, 2, 38.1, 50.8, 0, 25.4, 50.8, 0},
             {T::End, -1, N, N, N, N, N, N},
         }},
        // Bare coordinates move with the modal motion; after G80 as G1.
        {"modal_motion.nc",
         {
             {T::Begin, -1, 0, 0, 0, N, N, N},
             {T::MoveLine, 0, 1, 0, 0, N, N, N},
             {T::MoveLine, 1, 2, 1, 0, 1, 0, 0},
             {T::MoveLine, 3, 3, 1, 0, 2, 1, 0},
             {T::MoveTraverse, 4, 4, 1, 0, N, N, N},
             {T::MoveTraverse, 5, 4, 2, 0, N, N, N},
             {T::End, -1, N, N, N, N, N, N},
         }},
        // An incremental polar move with both words: the radius shrinks by 1
        // and the point turns by 90 degrees about the origin.
        {"polar_incremental.nc",
         {
             {T::Begin, -1, 0, 0, 0, N, N, N},
             {T::MoveTraverse, 1, 10, 0, 0, N, N, N},
             {T::MoveLine, 2, 0, 9, 0, 10, 0, 0},
             {T::End, -1, N, N, N, N, N, N},
         }},
        // Comments, G53 alone, dwell, G10 L9, a probe, G28 to home 1.
        {"misc.nc",
         {
             {T::Begin, -1, 0, 0, 0, N, N, N},
             {T::Delay, 3, N, N, N, N, N, N},
             {T::SetPosition, 4, 1, 2, 0, N, N, N},
             {T::Probe, -1, N, N, N, N, N, N},
             {T::MoveLine, 5, 0, 0, -10, 0, 0, 0},
             {T::Synchronize, 5, N, N, N, N, N, N},
             {T::MoveTraverse, 6, 0, 0, 0, N, N, N},
             {T::End, -1, N, N, N, N, N, N},
         }},
    };
    return cases;
}

class TraceRunTest : public RunTestBase
{
};
} // namespace

TEST_F(TraceRunTest, FixturesGiveTheExpectedRecords)
{
    for (const FixtureCase& c : Cases()) {
        SCOPED_TRACE(c.file);
        const std::string text = ReadFixture(c.file);
        ASSERT_FALSE(text.empty());
        const TraceResult r = TraceText(text);
        EXPECT_EQ(-1, r.code) << r.errorText;
        ASSERT_EQ(c.records.size(), r.records.size());
        for (size_t i = 0; i < c.records.size(); ++i) {
            SCOPED_TRACE(FormatTraceRecord(r.records[i]));
            const Expected& e = c.records[i];
            const MotionCmd::Data& rec = r.records[i];
            EXPECT_EQ(e.type, rec.type);
            EXPECT_EQ(e.line, rec.lineIndex);
            if (!std::isnan(e.x)) {
                const Position9& p = rec.type == T::Begin         ? rec.begin.position
                                     : rec.type == T::SetPosition ? rec.setPosition.values
                                                                  : rec.move.position;
                EXPECT_NEAR(e.x, p.x, 1e-9);
                EXPECT_NEAR(e.y, p.y, 1e-9);
                EXPECT_NEAR(e.z, p.z, 1e-9);
            }
            if (!std::isnan(e.sx)) {
                const MotionCmd::MovePayload& m = rec.move;
                EXPECT_NEAR(e.sx, m.positionStart.x, 1e-9);
                EXPECT_NEAR(e.sy, m.positionStart.y, 1e-9);
                EXPECT_NEAR(e.sz, m.positionStart.z, 1e-9);
                // A record's delta is always its position minus its start.
                for (int a = 0; a < 3; ++a)
                    EXPECT_NEAR(m.position.GetAxis(a) - m.positionStart.GetAxis(a), m.segment.delta.GetAxis(a),
                                1e-9);
            }
        }
    }
}

TEST_F(TraceRunTest, JoinedLineHasTheRunLength)
{
    const TraceResult r = TraceText(ReadFixture("joined.nc"));
    ASSERT_EQ(5u, r.records.size());
    const MotionCmd::MovePayload& m = r.records[2].move;
    EXPECT_NEAR(3.0, m.segment.lengths[0], 1e-12);
    EXPECT_NEAR(1.0, m.segment.dirStart.x, 1e-12);
    EXPECT_NEAR(600.0 / 60.0, m.speed, 1e-12);
}

TEST_F(TraceRunTest, SpeedsOfStraightMoves)
{
    const TraceResult r = TraceText("G0 B90\nG0 X1 B0\nG20 G1 X2 F10\nM2\n");
    ASSERT_EQ(-1, r.code) << r.errorText;
    ASSERT_EQ(5u, r.records.size());
    EXPECT_DOUBLE_EQ(3600.0 / 60.0, r.records[1].move.speed);   // only B moves
    EXPECT_DOUBLE_EQ(6000.0 / 60.0, r.records[2].move.speed);   // X and B
    EXPECT_DOUBLE_EQ(254.0 / 60.0, r.records[3].move.speed);    // 10 inches per minute
    EXPECT_NEAR(50.8, r.records[3].move.position.x, 1e-12);
}

TEST_F(TraceRunTest, PerRevolutionFeedBecomesPerMinuteWithProgrammedSpindleSpeed)
{
    const TraceResult r = TraceText("G95 S1000 F0.1\nG1 X10\nM2\n");
    ASSERT_EQ(-1, r.code) << r.errorText;
    ASSERT_EQ(3u, r.records.size());
    EXPECT_EQ(0, r.records[1].move.feedMode);
    EXPECT_DOUBLE_EQ(100.0 / 60.0, r.records[1].move.speed);
}

TEST_F(TraceRunTest, ErrorsOfLines)
{
    struct Case
    {
        const char* program;
        const char* message;
        int line;   // 1-based line the error names
    };
    const Case cases[] = {
        {"G1 G92 X1\n", "Commands that use same words are not allowed", 1},
        {"G4\n", "Command 'G4' without required 'P' word", 1},
        {"G38.2 F10\n", "Command 'G38.2' without required 'AXIS' word", 1},
        {"G1 X1 Q5\n", "'Q' word without command that uses it", 1},
        {"G16 G17 X1 @5\n", "Polar coordinates and X word not allowed", 1},
        {"M100 P1\n", "Unknown M-code 'M100'", 1},
        {"M50 P1 M62 Q1\n", "Commands that use same words are not allowed", 1},
        {"G0 X1\nG93 G1 X2\n", "Inverse time move without F word is not valid", 2},
        {"G10 L7 P1\n", "Settings number is not valid", 1},
        {"G54.1 P295\n", "Coordinate system number is not valid", 1},
        {"G51 I2 P3\n", "Words 'IJK' and 'P' can not be used at same time", 1},
        {"G76\n", "Not implemented in this version", 1},
        {"G2 X1 Y1 R0.5\n", "Arc radius is too small to reach end position", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const TraceResult r = TraceText(c.program);
        EXPECT_EQ(1, r.code);
        EXPECT_EQ(c.message, Message(r.errorText));
        EXPECT_NE(std::string::npos, r.errorText.toStdString().find("Line (" + std::to_string(c.line) + ")"));
        // A failed run still ends with an End record.
        ASSERT_FALSE(r.records.empty());
        EXPECT_EQ(MotionCmd::End, r.records.back().type);
    }
}

TEST_F(TraceRunTest, OutputBeforeAnErrorStaysSent)
{
    const TraceResult r = TraceText("G0 X1\nG0 X2\nG4\n");
    EXPECT_EQ(1, r.code);
    ASSERT_EQ(4u, r.records.size());
    EXPECT_EQ(MotionCmd::MoveTraverse, r.records[2].type);
    EXPECT_EQ(1, r.records[2].lineIndex);
}

TEST_F(TraceRunTest, FormattedTraceLines)
{
    MotionCmd::Data rec;
    rec.type = MotionCmd::MoveLine;
    rec.lineIndex = 7;
    rec.move.position = Position9::FromValues(1, -2.5, 0, 0, 0, 0, 0, 0, 0);
    rec.move.position.w = Position9::kUnset;
    EXPECT_EQ("MoveLine 7 1.000000 -2.500000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 nan",
              FormatTraceRecord(rec));
    MotionCmd::Data delay;
    delay.type = MotionCmd::Delay;
    delay.lineIndex = 3;
    EXPECT_EQ("Delay 3", FormatTraceRecord(delay));
    // A machine position set on some axes only: the others are not set
    // (G10 L9 X5 must not read as if it set Y and Z to 0).
    MotionCmd::Data set;
    set.type = MotionCmd::SetPosition;
    set.lineIndex = 4;
    set.setPosition.axisMask = 1 | (1 << 3);
    set.setPosition.values.SetZero();
    set.setPosition.values.x = 5;
    set.setPosition.values.a = 90;
    EXPECT_EQ("SetPosition 4 5.000000 nan nan 90.000000 nan nan nan nan nan", FormatTraceRecord(set));
    std::vector<int> counts(MotionCmd::Comment + 1, 0);
    counts[MotionCmd::MoveLine] = 2;
    counts[MotionCmd::Begin] = 1;
    EXPECT_EQ("Begin 1\nMoveLine 2\n", FormatTraceCounts(counts));
}
