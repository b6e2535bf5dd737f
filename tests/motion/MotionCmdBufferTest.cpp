// The motion record ring: capacity, counts, the pending moves and their
// corner angles, release and drop of records, and the executed-line query
// from other threads.

#include <atomic>
#include <chrono>
#include <thread>

#include "MotionTestSupport.h"

using namespace MotionTest;
using MotionCmd::Data;

namespace
{
class RingTest : public MotionTestBase
{
protected:
    // A record that stops motion (stored at once): a dwell of line 0.
    Data Dwell()
    {
        const std::vector<Data> recs = OfType(Trace("G4 P0.1\nM2\n"), MotionCmd::Delay);
        EXPECT_EQ(1u, recs.size());
        return recs.empty() ? Data() : recs[0];
    }
};

double Angle(const Data* r, int g)
{
    return r != nullptr ? r->move.segment.angleToNext[g] : -1;
}
} // namespace

TEST_F(RingTest, CapacityIsHeldToItsRange)
{
    struct Row
    {
        int requested, size;
    } rows[] = {{5, 32}, {-1, 32}, {32, 32}, {1000, 1000}, {2000000, 1048576}};
    for (const Row& row : rows) {
        MotionCmdBuffer ring(row.requested);
        EXPECT_EQ(row.size, ring.GetSize()) << row.requested;
        EXPECT_EQ(0, ring.GetFull());
        EXPECT_EQ(row.size - 1, ring.GetFree());
        EXPECT_EQ(nullptr, ring.Read());
        EXPECT_EQ(nullptr, ring.Peek(-1));
        EXPECT_EQ(nullptr, ring.Peek(row.size));
    }
    gSettings.motionEngineBuffer = 100;
    EXPECT_EQ(100, MakeEngine().GetSize());
}

TEST_F(RingTest, CountsFollowTheIndicesAroundTheRing)
{
    MotionCmdBuffer ring(32);
    const Data dwell = Dwell();
    // 31 records fill 32 slots; the next one is refused and changes nothing.
    for (int i = 0; i < 31; ++i)
        ASSERT_TRUE(ring.Write(&dwell)) << i;
    EXPECT_EQ(31, ring.GetFull());
    EXPECT_EQ(0, ring.GetFree());
    EXPECT_FALSE(ring.Write(&dwell));
    EXPECT_EQ(31, ring.GetWriteIdx());
    EXPECT_EQ(31, ring.GetUnread());

    // Read and release five, then go round: freeIdx 5, writeIdx 3, readIdx 10.
    for (int i = 0; i < 5; ++i)
        ASSERT_NE(nullptr, ring.Read());
    ring.Free(5);
    EXPECT_EQ(5, ring.GetFreeIdx());
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(ring.Write(&dwell));
    for (int i = 0; i < 5; ++i)
        ASSERT_NE(nullptr, ring.Read());
    ring.Free(5);
    for (int i = 0; i < 26; ++i)
        ring.Read();
    ring.SetReadIdx(10);
    EXPECT_EQ(5, ring.GetFreeIdx());
    EXPECT_EQ(3, ring.GetWriteIdx());
    EXPECT_EQ(10, ring.GetReadIdx());
    EXPECT_EQ(30, ring.GetFull());
    EXPECT_EQ(1, ring.GetFree());
    EXPECT_EQ(25, ring.GetUnread());
    // Each stored record carries its slot.
    for (int s : {5, 31, 0, 2})
        EXPECT_EQ(s, ring.Peek(s)->auxIndex);
    EXPECT_EQ(nullptr, ring.Peek(3));
}

TEST_F(RingTest, MovesWaitForTheNextMoveAndCarryTheirCornerAngle)
{
    struct Row
    {
        const char* program;
        // Per record written (Begin first): the write index after it.
        std::vector<int> writeIdx;
        // The XYZ angle of each stored move, in ring order.
        std::vector<double> angles;
    } rows[] = {
        // Line, line, dwell: the first line goes in when the second arrives,
        // the second with angle 0 when the dwell flushes it.
        {"G1 X10 F600\nG1 Y10\nG4 P1\nM2\n", {1, 1, 2, 4, 5}, {M_PI / 2, 0}},
        // An output waits with the moves and does not break the corner.
        {"G1 X10 F600\nM7\nG1 Y-10\nM2\n", {1, 1, 1, 3, 5}, {M_PI / 2, 0}},
        // An arc ending in -X, then a line in +Y.
        {"G0 X10\nG3 X0 Y10 I-10 J0 F600\nG1 Y20\nM2\n", {1, 1, 2, 3, 5}, {M_PI / 2, M_PI / 2, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.program);
        MotionCmdBuffer ring(64);
        const std::vector<Data> recs = Trace(row.program);
        ASSERT_EQ(row.writeIdx.size(), recs.size());
        for (size_t i = 0; i < recs.size(); ++i) {
            ASSERT_TRUE(ring.Write(&recs[i]));
            EXPECT_EQ(row.writeIdx[i], ring.GetWriteIdx()) << i;
        }
        std::vector<double> angles;
        for (int s = 0; s < ring.GetWriteIdx(); ++s) {
            const Data* r = ring.Peek(s);
            if (r->IsMove()) {
                angles.push_back(Angle(r, 0));
                EXPECT_EQ(0, Angle(r, 1));   // ABC does not travel
                EXPECT_EQ(0, Angle(r, 2));
            }
        }
        ASSERT_EQ(row.angles.size(), angles.size());
        for (size_t i = 0; i < angles.size(); ++i)
            EXPECT_NEAR(row.angles[i], angles[i], 1e-9) << i;
        EXPECT_EQ(0, ring.GetPendingCount());
    }
    // Line, output, line: the output is stored right after the first line.
    MotionCmdBuffer ring(64);
    for (const Data& r : Trace("G1 X10 F600\nM7\nG1 Y-10\nM2\n"))
        ring.Write(&r);
    EXPECT_EQ(MotionCmd::MoveLine, ring.Peek(1)->type);
    EXPECT_EQ(MotionCmd::CoolantMist, ring.Peek(2)->type);
    EXPECT_EQ(MotionCmd::MoveLine, ring.Peek(3)->type);
}

// A small ring that refuses writes until the reader catches up gives every
// move the same corner angles as a ring large enough for all of them.
TEST_F(RingTest, AFullRingRefusesAndLaterWritesKeepTheirAngles)
{
    std::string program = "G1 F600\n";
    for (int i = 0; i < 40; ++i) {
        program += (i % 2 == 0 ? "G1 X" : "G1 Y") + std::to_string(i + 1) + "\n";
        if (i % 7 == 3)
            program += "M7\n";
        if (i % 11 == 5)
            program += "G4 P0.1\n";
    }
    program += "M2\n";
    const std::vector<Data> recs = Trace(program);

    auto anglesOf = [&](MotionCmdBuffer& ring, bool drainOnRefusal, int* refusals) -> std::vector<std::vector<double>> {
        std::vector<std::vector<double>> out;
        auto drain = [&]() {
            while (Data* r = ring.Read()) {
                if (r->IsMove())
                    out.push_back({Angle(r, 0), Angle(r, 1), Angle(r, 2)});
                ring.Free(ring.GetReadIdx());
            }
        };
        for (const Data& r : recs) {
            const int before = ring.GetWriteIdx(), pendingBefore = ring.GetPendingCount();
            while (!ring.Write(&r)) {
                ++*refusals;
                // A refused write changes nothing.
                EXPECT_EQ(before, ring.GetWriteIdx());
                EXPECT_EQ(pendingBefore, ring.GetPendingCount());
                if (!drainOnRefusal) {
                    ADD_FAILURE() << "refused";
                    return out;
                }
                drain();
            }
        }
        drain();
        return out;
    };
    int refusals = 0;
    MotionCmdBuffer large(4096);
    const auto expected = anglesOf(large, false, &refusals);
    EXPECT_EQ(0, refusals);
    MotionCmdBuffer small(32);
    const auto got = anglesOf(small, true, &refusals);
    EXPECT_GT(refusals, 0);
    EXPECT_EQ(expected, got);
    EXPECT_EQ(41u, got.size());   // "G1 F600" is a move of length 0
}

// A reader that holds records as the planner and the controller do. It reads
// every record but goes past the last move it has read only once a further
// move or a record that stops motion has come; of what it can go past it
// hands over the records up to the last one that stops motion, or half the
// ring at a time; the controller keeps the record before the last one it was
// handed.
class HoldingReader
{
public:
    struct Handed
    {
        int type;
        int line;
        double seconds;   // of a dwell
        double angle;     // XYZ angle of a move
    };

    explicit HoldingReader(MotionCmdBuffer& r) : ring(r) {}

    // One pass; true when it read or handed over anything.
    bool Step()
    {
        bool progress = false;
        while (Data* r = ring.Read()) {
            held.push_back(r);
            progress = true;
        }
        size_t through = 0;   // records it can go past
        for (size_t i = 0; i < held.size(); ++i) {
            if (held[i]->IsSpeedZero())
                through = i + 1;
            else if (held[i]->IsMove())
                through = i;
        }
        size_t out = 0;
        for (size_t i = 0; i < through; ++i)
            if (held[i]->IsSpeedZero())
                out = i + 1;
        const size_t half = static_cast<size_t>(ring.GetSize() - ring.GetSize() / 2);
        if (out == 0 && through >= half)
            out = half;
        if (out == 0)
            return progress;
        for (size_t i = 0; i < out; ++i) {
            const Data* r = held[i];
            handed.push_back({r->type, r->lineIndex, r->type == MotionCmd::Delay ? r->delay.seconds : 0.0,
                              r->IsMove() ? Angle(r, 0) : 0.0});
        }
        const int last = held[out - 1]->auxIndex;
        held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(out));
        ring.Free((last + ring.GetSize() - 1) % ring.GetSize());
        return true;
    }

    std::vector<Handed> handed;

private:
    MotionCmdBuffer& ring;
    std::vector<Data*> held;
};

// However many records without motion lie between two moves, the ring takes
// them all while a reader holds what the planner and the controller hold:
// nothing locks up, nothing is lost. Past the pending limit the waiting move
// ends at rest and dwells of no time let the reader go on; below it the
// corner keeps its angle.
TEST_F(RingTest, RecordsWithoutMotionBetweenMovesNeverLockTheRing)
{
    struct Row
    {
        int size;
        int outputs;    // coolant records between the two moves
        double angle;   // of the first move
        int dwells;     // added by the ring
    } rows[] = {
        {32, 5, M_PI / 2, 0},   // 5 below the limit of 6
        {32, 6, M_PI, 1},
        {32, 40, M_PI, 5},      // one dwell after the move and 6 records, then one per 7
        {32, 300, M_PI, 43},
        {256, 61, M_PI / 2, 0},
        {256, 300, M_PI, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.size) + " slots, " + std::to_string(row.outputs) + " outputs");
        std::string program = "G64\nG1 X10 F600\n";
        for (int i = 0; i < row.outputs; ++i)
            program += "M7\n";
        program += "G1 Y10\nM2\n";
        const std::vector<Data> recs = Trace(program);
        MotionCmdBuffer ring(row.size);
        HoldingReader reader(ring);
        for (size_t i = 0; i < recs.size(); ++i) {
            const int before = ring.GetWriteIdx(), pendingBefore = ring.GetPendingCount();
            while (!ring.Write(&recs[i])) {
                EXPECT_EQ(before, ring.GetWriteIdx());
                EXPECT_EQ(pendingBefore, ring.GetPendingCount());
                ASSERT_TRUE(reader.Step()) << "locked up at record " << i;
            }
            EXPECT_LE(ring.GetPendingCount(), ring.PendingLimit());
        }
        while (reader.Step()) {
        }

        // Every record came out once and in order, with dwells of no time
        // added; the moves carry their angles.
        std::vector<std::pair<int, int>> expected, got;
        for (const Data& r : recs)
            expected.emplace_back(r.type, r.lineIndex);
        std::vector<double> angles;
        int dwells = 0;
        for (const HoldingReader::Handed& h : reader.handed) {
            if (h.type == MotionCmd::Delay) {
                EXPECT_EQ(0.0, h.seconds);
                ++dwells;
                continue;
            }
            got.emplace_back(h.type, h.line);
            if (h.type == MotionCmd::MoveLine)
                angles.push_back(h.angle);
        }
        EXPECT_EQ(expected, got);
        EXPECT_EQ(row.dwells, dwells);
        ASSERT_EQ(2u, angles.size());
        EXPECT_NEAR(row.angle, angles[0], 1e-9);
        EXPECT_EQ(0.0, angles[1]);
        EXPECT_EQ(0, ring.GetUnread());
        EXPECT_EQ(0, ring.GetPendingCount());
    }
}

TEST_F(RingTest, StoreAndFlushNeverReplaceARecord)
{
    MotionCmdBuffer ring(32);
    const Data dwell = Dwell();
    for (int i = 0; i < 31; ++i)
        ring.Write(&dwell);
    auto* extra = new Data(dwell);
    EXPECT_FALSE(ring.Store(extra));   // full: stays the caller's
    delete extra;

    // Pending moves are flushed only as far as slots are free.
    MotionCmdBuffer ring2(32);
    const std::vector<Data> lines = OfType(Trace("G1 X1 F600\nM7\nM8\nM9\nM2\n"), MotionCmd::MoveLine);
    ASSERT_EQ(1u, lines.size());
    for (int i = 0; i < 29; ++i)
        ring2.Write(&dwell);
    ring2.Write(&lines[0]);
    for (const Data& r : Trace("M7\nM8\nM9\nM2\n"))
        if (r.type == MotionCmd::CoolantMist || r.type == MotionCmd::CoolantFlood)
            ring2.Write(&r);
    const int waiting = ring2.GetPendingCount();
    ASSERT_GE(waiting, 3);
    EXPECT_FALSE(ring2.FlushPending());
    EXPECT_EQ(0, ring2.GetFree());
    EXPECT_EQ(waiting - 2, ring2.GetPendingCount());
    ring2.ClearPending();
    EXPECT_EQ(0, ring2.GetPendingCount());
    EXPECT_TRUE(ring2.FlushPending());
}

TEST_F(RingTest, FreeReleasesOnlyReadRecordsBeforeTheSlot)
{
    MotionCmdBuffer ring(32);
    const Data dwell = Dwell();
    for (int i = 0; i < 10; ++i)
        ring.Write(&dwell);
    for (int i = 0; i < 4; ++i)
        ring.Read();
    ring.Free(0);   // freeIdx itself: nothing
    EXPECT_EQ(0, ring.GetFreeIdx());
    for (int bad : {-1, 32, 1000})
        ring.Free(bad);
    EXPECT_EQ(10, ring.GetFull());
    ring.Free(8);   // stops at the first unread record
    EXPECT_EQ(4, ring.GetFreeIdx());
    EXPECT_EQ(6, ring.GetUnread());
    EXPECT_EQ(nullptr, ring.Peek(3));
    EXPECT_NE(nullptr, ring.Peek(4));

    // The read position moves only among the held records.
    for (int bad : {-5, 32, 2, 20})
        ring.SetReadIdx(bad);
    EXPECT_EQ(4, ring.GetReadIdx());
    ring.Read();
    ring.SetReadIdx(4);
    EXPECT_EQ(4, ring.GetReadIdx());
    ring.SetReadIdx(10);
    EXPECT_EQ(0, ring.GetUnread());
    EXPECT_EQ(nullptr, ring.Read());
    ring.SetSentIdx(-1);
    ring.SetSentIdx(7);
    EXPECT_EQ(7, ring.GetSentIdx());
    EXPECT_EQ(3, ring.GetUnsent());
}

TEST_F(RingTest, FreeUnreadDropsPendingAndUnreadRecords)
{
    const std::vector<Data> recs = Trace("G1 X10 F600\nG4 P1\nG1 Y10\nG1 X0\nM2\n");
    struct Row
    {
        int read;   // records read before the drop
    } rows[] = {{0}, {2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.read);
        MotionCmdBuffer ring(32);
        for (size_t i = 0; i + 1 < recs.size(); ++i)   // without End: the last line stays pending
            ring.Write(&recs[i]);
        ASSERT_EQ(1, ring.GetPendingCount());
        for (int i = 0; i < row.read; ++i)
            ring.Read();
        ring.FreeUnread();
        EXPECT_EQ(0, ring.GetPendingCount());
        EXPECT_EQ(0, ring.GetUnread());
        EXPECT_EQ(row.read, ring.GetFull());
        EXPECT_EQ(row.read, ring.GetWriteIdx());
        // The next job writes from there.
        ASSERT_TRUE(ring.Write(&recs.back()));
        EXPECT_EQ(MotionCmd::End, ring.Read()->type);
    }
}

TEST_F(RingTest, WaitFree)
{
    MotionCmdBuffer ring(32);
    EXPECT_TRUE(ring.WaitFree(0));
    EXPECT_TRUE(ring.WaitFree(-3));
    EXPECT_FALSE(ring.WaitFree(32));
    EXPECT_TRUE(ring.WaitFree(31));
}

TEST_F(RingTest, ExecutedLineIsRememberedAndReleasesOlderRecords)
{
    MotionCmdBuffer ring(32);
    const std::vector<Data> dwells = OfType(Trace("G4 P1\nG4 P1\nG4 P1\nG4 P1\nG4 P1\nG4 P1\nM2\n"), MotionCmd::Delay);
    ASSERT_EQ(6u, dwells.size());
    for (const Data& d : dwells)
        ring.Write(&d);
    for (int i = 0; i < 6; ++i)
        ring.Read();
    ring.SetSentIdx(5);   // all six handed to the controller
    EXPECT_EQ(-1, ring.GetExecutedLine(-1));
    EXPECT_EQ(-1, ring.GetExecutedLine(32));
    EXPECT_EQ(3, ring.GetExecutedLine(3));
    EXPECT_EQ(2, ring.GetFreeIdx());   // records before the one preceding it
    EXPECT_EQ(3, ring.GetExecutedLine(3));
    EXPECT_EQ(2, ring.GetFreeIdx());
    EXPECT_EQ(5, ring.GetExecutedLine(5));
    EXPECT_EQ(4, ring.GetFreeIdx());

    // The slot emptied and filled again by another job reports the new line.
    MotionCmdBuffer ring2(32);
    for (int i = 0; i < 3; ++i)
        ring2.Write(&dwells[i]);
    while (ring2.Read() != nullptr) {
    }
    ring2.SetSentIdx(2);
    EXPECT_EQ(1, ring2.GetExecutedLine(1));
    ring2.Free(3);
    for (int i = 0; i < 29; ++i)
        ring2.Write(&dwells[0]);
    while (ring2.Read() != nullptr) {
    }
    ring2.Free(0);
    ASSERT_EQ(0, ring2.GetFull());
    ring2.Write(&dwells[4]);
    ring2.Write(&dwells[5]);
    while (ring2.Read() != nullptr) {
    }
    ring2.SetSentIdx(1);
    EXPECT_EQ(5, ring2.GetExecutedLine(1));
}

// The 3D view reads the executed line on its render thread: the same line,
// nothing released, nothing remembered.
TEST_F(RingTest, PeekedExecutedLineReleasesNothing)
{
    MotionCmdBuffer ring(32);
    const std::vector<Data> dwells = OfType(Trace("G4 P1\nG4 P1\nG4 P1\nG4 P1\nM2\n"), MotionCmd::Delay);
    ASSERT_EQ(4u, dwells.size());
    for (const Data& d : dwells)
        ring.Write(&d);
    for (int i = 0; i < 4; ++i)
        ring.Read();
    ring.SetSentIdx(2);   // the fourth not handed over yet
    EXPECT_EQ(-1, ring.PeekExecutedLine(-1));
    EXPECT_EQ(-1, ring.PeekExecutedLine(3));   // nothing executed yet
    EXPECT_EQ(2, ring.PeekExecutedLine(2));
    EXPECT_EQ(0, ring.GetFreeIdx());
    EXPECT_EQ(1, ring.GetExecutedLine(1));
    EXPECT_EQ(1, ring.PeekExecutedLine(3));    // not handed over: the last line
    EXPECT_EQ(2, ring.PeekExecutedLine(2));
    EXPECT_EQ(0, ring.GetFreeIdx());
    EXPECT_EQ(1, ring.GetExecutedLine(1));     // remembered by GetExecutedLine only
}

// The controller goes on naming the last record it was given something for
// while the engine releases records behind the planner and the ring moves on:
// a slot that is empty, or holds a record not handed over yet, releases
// nothing (releasing behind it would destroy records the planner holds).
TEST_F(RingTest, AStaleExecutingSlotReleasesNothing)
{
    MotionCmdBuffer ring(32);
    const Data dwell = Dwell();
    for (int i = 0; i < 10; ++i)
        ring.Write(&dwell);
    for (int i = 0; i < 10; ++i)
        ring.Read();
    ring.SetSentIdx(9);
    ring.GetExecutedLine(5);
    EXPECT_EQ(4, ring.GetFreeIdx());
    ring.Free(8);   // released behind the last record handed over
    EXPECT_EQ(8, ring.GetFreeIdx());

    // Slot 5 is empty: nothing happens.
    EXPECT_EQ(dwell.lineIndex, ring.GetExecutedLine(5));
    EXPECT_EQ(8, ring.GetFreeIdx());
    // Round the ring: slot 5 holds a record the planner has read but not
    // handed over; the records before it stay.
    for (int i = 0; i < 28; ++i)
        ASSERT_TRUE(ring.Write(&dwell)) << i;
    for (int i = 0; i < 28; ++i)
        ASSERT_NE(nullptr, ring.Read());
    EXPECT_EQ(6, ring.GetWriteIdx());
    EXPECT_EQ(dwell.lineIndex, ring.GetExecutedLine(5));
    EXPECT_EQ(8, ring.GetFreeIdx());
    EXPECT_EQ(30, ring.GetFull());
    // Once it is handed over it is the executing record.
    ring.SetSentIdx(5);
    ring.GetExecutedLine(5);
    EXPECT_EQ(4, ring.GetFreeIdx());
}

// The executed line is asked on other threads while the engine thread
// writes, reads and releases records (AddressSanitizer and ThreadSanitizer
// builds check the accesses).
TEST_F(RingTest, ExecutedLineOnOtherThreadsWhileRecordsFlow)
{
    MotionCmdBuffer ring(64);
    const std::vector<Data> recs = Trace("G1 X10 F600\nG1 Y10\nM7\nG4 P0.1\nG1 X0\nG1 Y0\nM9\nM2\n");
    std::atomic<bool> done{false};
    std::atomic<long> asked{0};
    auto reader = [&](int offset) {
        int i = offset;
        while (!done.load()) {
            const int line = ring.GetExecutedLine(i % 64);
            EXPECT_GE(line, -1);
            EXPECT_LT(line, 8);
            i += 7;
            ++asked;
        }
    };
    std::thread a(reader, 0), b(reader, 3);
    for (int round = 0; round < 3000; ++round) {
        for (const Data& r : recs)
            while (!ring.Write(&r)) {
                ring.Free(ring.GetReadIdx());
                std::this_thread::yield();
            }
        while (ring.Read() != nullptr) {
        }
        ring.SetSentIdx((ring.GetReadIdx() + 63) % 64);
        if (round % 3 == 0)
            ring.FreeUnread();
        ring.Free(ring.GetReadIdx());
    }
    // Let the readers run at least once before they stop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (asked.load() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    done = true;
    a.join();
    b.join();
    EXPECT_EQ(0, ring.GetUnread());
}
