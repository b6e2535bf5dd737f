// The hardware driver against the fake controller: connecting (the request
// sequence, the identity, the refusals), and moves: the step period, the
// batches of short segments, long moves and the 64-bit deltas.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "ControllerBrevanticTestSupport.h"
#include "FakeUsb.h"
#include "controller/ControllerBrevantic.h"
#include "controller/ControllerStatus.h"
#include "controller/DeviceLink.h"
#include "interp/Interp.h"

namespace
{
// "Command/sub" names of the 18 requests of a complete opening, in sending order. Positions matter
// too: index 4 is the first request of command 2 and index 14 is 69/1, so a request inserted here
// shifts the indices and expected counts used by the tests below.
const std::vector<std::string> kOpenSequence = {"1/0",  "1/1",  "1/255", "1/2",  "2/2",  "2/3",  "2/4",
                                                "2/5",  "2/6",  "2/7",   "2/8",  "2/9",  "2/10", "2/11",
                                                "69/1", "2/12", "2/13",  "1/1"};

// A value below 32, so moves with these flags may wait in a batch. Tests that need a move to go
// out at once pass 0x20 instead.
constexpr uint8_t kLineFlags = 0x12;
// Distance from one segment to the next inside a packet of command 32. The tests read a plain
// segment up to byte 23 and one with backlash up to byte 43.
constexpr int kPlainSegment = ControllerBrevantic::kSegmentSize;
constexpr int kBacklashSegment = ControllerBrevantic::kSegmentBacklashSize;

// Adds a short way to send a move and to pick the move requests out of the record. Nothing is
// connected during set-up: each test connects itself after changing the settings its case depends
// on.
class DriverMoveTest : public NetDriverTest
{
protected:
    // Moves to x on X and -x/2 on Y (the others stay at 0).
    bool MoveTo(int32_t index, int32_t x, uint8_t flags = kLineFlags, const int16_t* backlash = nullptr,
                float speed = 1.0f)
    {
        // The seven axes not listed are zero-initialised. X and Y differ in size and sign, so
        // swapped axes would show: x = 10 gives 10 and -5.
        const int32_t steps[9] = {x, -x / 2};
        // The second speed is twice the first, so that the two fields of the packet can be told
        // apart.
        return state.Move(index, steps, backlash, speed, 2.0f * speed, flags);
    }
    std::vector<FakeRequest> Moves() const { return fake.Executed(32, 0); }
};

// One packet of command 32 as the fake received it: its form, its segment
// count and the deltas of each segment.
struct Packet
{
    int form;  // 0 single segment, 1 with backlash, 2 without
    int count; // segments
};

// Reduces each request to its form and segment count. A packet of form 0 counts as one segment
// whatever its count bytes say; the other forms take the count from byte 6.
std::vector<Packet> Shapes(const std::vector<FakeRequest>& moves)
{
    std::vector<Packet> out;
    for (const FakeRequest& r : moves) {
        // Not fatal: a mismatch is reported, and the remaining packets are still reduced, so the
        // caller's comparison shows the whole picture.
        EXPECT_EQ(r.U8(6), r.U8(7)) << "both count bytes";
        out.push_back({r.U8(5), r.U8(5) == 0 ? 1 : r.U8(6)});
    }
    return out;
}

// Turns the packets into text, so that a failed comparison prints both sides readably and Packet
// needs no equality operator. 45 plain moves at 20 per packet read "[2x20][2x20][2x5]".
std::string Describe(const std::vector<Packet>& packets)
{
    std::string s;
    for (const Packet& p : packets)
        s += "[" + std::to_string(p.form) + "x" + std::to_string(p.count) + "]";
    return s;
}
} // namespace

TEST_F(NetDriverTest, ConnectSendsTheOpeningSequenceAndTakesTheIdentity)
{
    struct Case
    {
        uint32_t kind, version;
        int model, firmwareOk;
    };
    // The accepted kinds 6 to 9 map to the characters '1' to '4'. A firmware version older or
    // newer than 20180110 clears firmwareOk but does not prevent the connection.
    const Case cases[] = {
        {6, 20180110, '1', 1},
        {7, 20180110, '2', 1},
        {8, 20170101, '3', 0},
        {9, 20190101, '4', 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.version));
        // The fixture lives through all cases, so the previous connection has to end before the
        // next identity is tried.
        state.Disconnect();
        fake.SetIdentity(c.kind, 1234, c.version);
        fake.SetSourceIndex(42);
        fake.ClearRecord();
        // Zeroed so that values left by the previous case cannot satisfy the checks on the
        // settings below.
        gSettings.firmware = gSettings.serial = 0;

        Connect();
        EXPECT_EQ(Executed(), kOpenSequence);
        ASSERT_TRUE(DriverOpen());
        EXPECT_EQ(Driver()->GetType(), 258);
        EXPECT_EQ(Driver()->GetModel(), c.model);
        EXPECT_EQ(Driver()->GetConnectionType(), 4097);
        EXPECT_EQ(state.isOpen, 1);
        EXPECT_NE(state.connectTime, 0);
        EXPECT_EQ(state.controllerType, 258);
        EXPECT_EQ(state.serial, 1234);
        EXPECT_EQ(state.firmwareVersion, static_cast<int32_t>(c.version));
        EXPECT_EQ(state.firmwareOk, c.firmwareOk);
        EXPECT_EQ(state.isValid, 1); // the first poll was decoded
        EXPECT_EQ(state.sourceIndex, 42);
        EXPECT_EQ(gSettings.firmware, static_cast<int>(c.version));
        EXPECT_EQ(gSettings.serial, 1234);
    }

    // The configuration carries the settings; 69/1 carries -1.
    const std::vector<FakeRequest> sent = fake.Executed();
    // The record was cleared at the start of each case, so this is the last connection alone. The
    // size is asserted first because the next lines index into it.
    ASSERT_EQ(sent.size(), kOpenSequence.size());
    EXPECT_EQ(sent[4].U32(0), 204000u); // 1 ms in 204 MHz ticks
    EXPECT_EQ(sent[14].I32(0), -1);
}

// The steps must not depend on the transport: the same sequence is expected as over the network,
// and only the connection type differs.
TEST_F(NetDriverTest, ConnectOverUsbTakesTheSameSteps)
{
    FakeUsbRig rig;
    // Type 1 without a model character connects nothing and sends nothing.
    state.Connect(1, 0, 1234, 0, 0);
    EXPECT_EQ(state.controller, nullptr);
    // Checked before the real connection, while the count of the rig can only come from the
    // refused call.
    EXPECT_EQ(rig.Sends(), 0);

    state.Connect(1, '1', 1234, 0, 0);
    ASSERT_TRUE(DriverOpen());
    EXPECT_EQ(Driver()->GetConnectionType(), 1);
    EXPECT_EQ(Names(rig.controller.Executed()), kOpenSequence);
    EXPECT_EQ(state.controllerType, 258);
    EXPECT_EQ(state.isOpen, 1);
    state.Disconnect(); // before the fake USB layer goes
}

TEST_F(NetDriverTest, ALostReplyWhileOpeningStillConnects)
{
    // The controller executed the request but its reply was lost: it answers
    // the repetition as a duplicate, which counts as done.
    struct Case
    {
        const char* name;
        size_t position; // in the opening sequence
    };
    const Case cases[] = {{"identification", 2}, {"configuration read", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeUsbRig rig;
        // One entry per request: position 2 gives two undisturbed requests and then a lost reply
        // for the third, 1/255.
        std::vector<FakeFault> script(c.position, FakeFault::None);
        script.push_back(FakeFault::DropReply);
        rig.controller.Script(script);
        state.Connect(1, '1', 1234, 0, 0);
        ASSERT_TRUE(DriverOpen());
        EXPECT_EQ(state.isOpen, 1);
        EXPECT_EQ(Names(rig.controller.Executed()), kOpenSequence);
        const std::vector<FakeRequest> all = rig.controller.Requests();
        // The repetition appears among all requests but not among the executed ones, hence exactly
        // one more than the opening sequence.
        ASSERT_EQ(all.size(), kOpenSequence.size() + 1);
        // The repetition must come directly after the request whose reply was lost, before the
        // sequence goes on.
        EXPECT_EQ(all[c.position + 1].outcome, FakeRequest::Outcome::Duplicate);
        state.Disconnect(); // before the fake USB layer goes
    }
}

TEST_F(NetDriverTest, ControllersThatCannotBeUsedAreNotConnected)
{
    struct Case
    {
        const char* name;
        uint32_t kind;
        int32_t serialAsked;
    };
    // Kinds 5 and 10 lie just outside the accepted range 6 to 9. In the last case the kind is
    // fine, but the controller reports serial 1234 while 999 was asked for.
    const Case cases[] = {
        {"kind 5", 5, 1234},
        {"kind 10", 10, 1234},
        {"another serial", 6, 999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.SetIdentity(c.kind, 1234, 20180110);
        // Recognisable values that the fake never reports, so any write to the settings during a
        // refused connection would show.
        gSettings.firmware = 111;
        gSettings.serial = 222;
        Connect(c.serialAsked);
        EXPECT_EQ(state.controller, nullptr);
        EXPECT_EQ(state.isOpen, 0);
        EXPECT_EQ(state.controllerType, 0);
        EXPECT_EQ(gSettings.firmware, 111);
        EXPECT_EQ(gSettings.serial, 222);
        EXPECT_TRUE(fake.Executed(2).empty()) << "no configuration sent";
    }
}

TEST_F(NetDriverTest, OpenThatFailsOnTheWayLeavesNoDriverAndKeepsTheSettings)
{
    // Over USB, where a controller that stopped answering is given up at
    // once. The controller goes silent after the named request.
    struct Case
    {
        const char* name;
        int command, sub; // -1: never silent
        double cycleTime;
        size_t executed;  // requests executed in all
    };
    // The count includes the request that triggers the silence: 2/5 is the eighth of the opening
    // sequence, so 8 are executed. A cycle time of 0.6 is refused by the driver itself after the
    // four requests of command 1, before any of command 2 goes out.
    const Case cases[] = {
        {"no identification", 1, 1, 0.001, 2},
        {"no configuration read", 1, 255, 0.001, 3},
        {"configuration cut short", 2, 5, 0.001, 8},
        {"configuration refused", -1, -1, 0.6, 4},
        {"first poll fails", 2, 13, 0.001, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeUsbRig rig;
        // The case is captured by value and the rig by reference; the hook is stored in the rig's
        // own controller, so it does not outlive what it refers to.
        rig.controller.SetHook([&rig, c](const FakeRequest& r) {
            if (r.Command() == c.command && r.Sub() == c.sub)
                rig.controller.SetSilent(true);
        });
        // Set in every case, since one of them uses a different cycle time and the settings
        // persist from case to case.
        gSettings.cycleTime = c.cycleTime;
        gSettings.firmware = 111;
        gSettings.serial = 222;
        state.Connect(1, '1', 1234, 0, 0);
        EXPECT_EQ(rig.controller.Executed().size(), c.executed);
        EXPECT_EQ(state.controller, nullptr);
        EXPECT_EQ(state.isOpen, 0);
        EXPECT_EQ(state.connectTime, 0);
        EXPECT_EQ(state.controllerType, 0);
        EXPECT_EQ(state.firmwareVersion, 0);
        // NaN marks the position as unknown; a failed opening must not leave a position behind
        // that looks real.
        EXPECT_TRUE(std::isnan(state.motorPosition.x));
        EXPECT_EQ(gSettings.firmware, 111);
        EXPECT_EQ(gSettings.serial, 222);
        // Giving up must also close the USB handle, otherwise a later attempt would find it still
        // held.
        EXPECT_EQ(rig.usb.OpenHandles(), 0);
    }
}

TEST_F(NetDriverTest, UpdatePollsOnlyWhenTheIntervalHasPassed)
{
    ConnectAndClear();
    // No elapsed time exceeds the largest interval, so the call must return false without any
    // traffic.
    EXPECT_FALSE(Driver()->Update(std::numeric_limits<int32_t>::max()));
    EXPECT_TRUE(fake.Executed().empty());

    fake.SetSourceIndex(77);
    // Any elapsed time exceeds -1, which forces a poll without waiting. Other tests use the same
    // call to fetch a fresh status.
    EXPECT_TRUE(Driver()->Update(-1));
    EXPECT_EQ(Executed(), std::vector<std::string>{"1/1"});
    EXPECT_EQ(state.sourceIndex, 77);
}

// The period is in controller ticks. Up to 1000000 steps per second it is a whole number of
// microseconds times 204; faster moves get finer values, down to a floor of 20.
TEST(StepPeriod, FollowsTheLargestDeltaAndTheCycle)
{
    struct Case
    {
        uint32_t cycleTicks;
        int64_t maxSteps;
        uint32_t period;
    };
    // With c cycles per second, 10 steps at c = 1000 give 1000000 / 10000 = 100 microseconds, or
    // 20400 ticks. No steps count like one and fill the whole cycle. The 180 for 1001 steps fits
    // 10000000 / 1001000 truncated to 9, times 20. Above 10000 steps the result is 20 even without
    // a cycle.
    const Case cases[] = {
        {204000, 0, 204000}, // 1 ms: c = 1000
        {204000, 1, 204000},
        {204000, 10, 20400},
        {204000, 500, 408},
        {204000, 1000, 204},
        {204000, 1001, 180},
        {204000, 10000, 20},
        {204000, 10001, 20},
        {204000, 2000000000, 20},
        {2040000, 1, 2040000}, // 10 ms: c = 100
        {2040000, 3, 679932},   // 1000000 / 300 truncated, times 204
        {102000000, 1000, 102000}, // 0.5 s: c = 2
        {0, 0, 0},                 // no cycle: a division by 0 gives 0
        {0, 5, 0},
        {0, 5000, 0},
        {0, 50000, 20},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ControllerBrevantic::StepPeriod(c.cycleTicks, c.maxSteps), c.period)
            << c.cycleTicks << " " << c.maxSteps;
}

// Checks how moves are grouped and then every field of every segment, so both the batching limits
// and the packet layouts are pinned down here.
TEST_F(DriverMoveTest, ShortMovesTravelInBatchesUpToTheirLimit)
{
    struct Case
    {
        const char* name;
        int maxPacket;
        bool backlash;
        int moves;
        std::vector<Packet> packets;
    };
    // A limit of 1 turns batching off. Larger limits hold up to 20 plain segments or 11 with
    // backlash, whatever the setting asks for: 13 backlash moves at a setting of 20 travel as 11
    // and 2.
    const Case cases[] = {
        {"batching off", 1, false, 3, {{0, 1}, {0, 1}, {0, 1}}},
        {"5 per packet", 5, false, 7, {{2, 5}, {2, 2}}},
        {"20 per packet", 20, false, 45, {{2, 20}, {2, 20}, {2, 5}}},
        {"more than 20 asked", 50, false, 21, {{2, 20}, {2, 1}}},
        {"backlash, 11 per packet", 20, true, 13, {{1, 11}, {1, 2}}},
        {"backlash, 5 per packet", 5, true, 6, {{1, 5}, {1, 1}}},
        {"backlash, batching off", 1, true, 2, {{0, 1}, {0, 1}}},
    };
    // The same backlash goes with every move of a case, so it changes only once, from 0 at the
    // first move.
    const int16_t backlash[9] = {2, -1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gSettings.deviceMaxPacket = c.maxPacket;
        ConnectAndClear();
        // Move j goes to 10 * j at speed j, which lets the checks below recognise each move by its
        // numbers.
        for (int j = 1; j <= c.moves; ++j)
            ASSERT_TRUE(MoveTo(7, 10 * j, kLineFlags, c.backlash ? backlash : nullptr, static_cast<float>(j)));
        // Full packets leave on their own; the last, partly filled one waits until it is flushed.
        // With 7 moves at 5 per packet, the flush sends the final 2.
        ASSERT_TRUE(state.Flush(7));
        const std::vector<FakeRequest> sent = Moves();
        const std::vector<Packet> shapes = Shapes(sent);
        // Fatal, because the loop below relies on these shapes to find the segments.
        ASSERT_EQ(Describe(shapes), Describe(c.packets));
        EXPECT_EQ(fake.Executed().size(), sent.size()) << "nothing but the moves";

        // Every segment, in order: the deltas against the previous move (with
        // the change of backlash taken off), the largest delta and the period.
        int j = 1;
        // The counter j runs on across packets. A packet has one pair of speeds for all its
        // segments, so with 45 plain moves the three packets carry the speeds of moves 1, 21 and
        // 41.
        for (size_t p = 0; p < sent.size(); ++p) {
            const FakeRequest& r = sent[p];
            EXPECT_EQ(r.I32(0), 7);
            EXPECT_EQ(r.U8(4), kLineFlags);
            EXPECT_EQ(r.F32(8), static_cast<float>(j)) << "speed of the packet's first segment";
            EXPECT_EQ(r.F32(12), 2.0f * j);
            for (int k = 0; k < shapes[p].count; ++k, ++j) {
                SCOPED_TRACE("move " + std::to_string(j));
                // With backlash, the first move has deltas 10 - 2 = 8 and -5 + 1 = -4, so the
                // largest is 8. Later moves have 10 and -5, since their backlash no longer
                // changes.
                const int32_t backlashChange = (c.backlash && j == 1) ? 2 : 0;
                const int32_t dx = 10 - backlashChange;
                const int32_t dy = (-(10 * j) / 2 + (10 * (j - 1)) / 2) - (c.backlash && j == 1 ? -1 : 0);
                const int32_t m = std::max(std::abs(dx), std::abs(dy));
                const uint32_t period = ControllerBrevantic::StepPeriod(204000, m);
                // A single segment has 32-bit deltas from byte 20, nine backlash values from byte
                // 56 and the largest delta at byte 76.
                if (shapes[p].form == 0) {
                    EXPECT_EQ(r.U32(16), period);
                    EXPECT_EQ(r.I32(20), dx);
                    EXPECT_EQ(r.I32(24), dy);
                    EXPECT_EQ(r.I32(28), 0);
                    EXPECT_EQ(r.I16(56), c.backlash ? 2 : 0);
                    EXPECT_EQ(r.I16(58), c.backlash ? -1 : 0);
                    EXPECT_EQ(r.I32(76), m);
                } else {
                    // Segments start after the 16 bytes shared by the packet. Their deltas have 16
                    // bits, with the largest one at offset 22, right after the nine axes.
                    const int at = 16 + k * (c.backlash ? kBacklashSegment : kPlainSegment);
                    EXPECT_EQ(r.U32(at), period);
                    EXPECT_EQ(r.I16(at + 4), dx);
                    EXPECT_EQ(r.I16(at + 6), dy);
                    EXPECT_EQ(r.I16(at + 8), 0);
                    EXPECT_EQ(r.U16(at + 22), m);
                    if (c.backlash) {
                        // The backlash itself is sent in every segment, not its change; the change
                        // is only taken off the deltas.
                        EXPECT_EQ(r.I16(at + 24), 2);
                        EXPECT_EQ(r.I16(at + 26), -1);
                        EXPECT_EQ(r.U16(at + 42), 0);
                    }
                }
            }
        }
        // Every move must have been found in some packet, none left over and none twice.
        EXPECT_EQ(j, c.moves + 1);
        state.Disconnect();
    }
}

// Index and flags are stored once per packet, so a move that differs in either has to close the
// waiting batch first.
TEST_F(DriverMoveTest, ABatchHoldsOneRecordWithOneFlagsValue)
{
    struct Step
    {
        int32_t index;
        uint8_t flags;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        std::vector<Packet> packets;
    };
    // Flags 31 are the last value that is batched. 0x20 is 32 and 0x45 is 69, and both travel as
    // single segments.
    const Case cases[] = {
        {"same record and flags", {{7, 0x12}, {7, 0x12}}, {{2, 2}}},
        {"flags change", {{7, 0x12}, {7, 0x13}}, {{2, 1}, {2, 1}}},
        {"record changes", {{7, 0x12}, {8, 0x12}}, {{2, 1}, {2, 1}}},
        {"flags 31 are batched", {{7, 31}, {7, 31}}, {{2, 2}}},
        {"jog steps (32) are never batched", {{7, 0x20}, {7, 0x20}}, {{0, 1}, {0, 1}}},
        {"tagged moves are never batched", {{7, 0x45}}, {{0, 1}}},
    };
    gSettings.deviceMaxPacket = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectAndClear();
        int32_t x = 0;
        for (const Step& s : c.steps)
            ASSERT_TRUE(MoveTo(s.index, x += 10, s.flags));
        // Flushing with another index than the moves had still sends the waiting batch.
        ASSERT_TRUE(state.Flush(0));
        EXPECT_EQ(Describe(Shapes(Moves())), Describe(c.packets));
        state.Disconnect();
    }
}

// The moves must arrive in the order they were given, so a delta too long for a batch first pushes
// out the short ones waiting before it.
TEST_F(DriverMoveTest, LongDeltasFlushTheBatchAndTravelAlone)
{
    struct Case
    {
        int32_t delta;
        std::vector<Packet> packets;
    };
    // The limit is 32000 in either direction, just inside the range of the 16-bit deltas. At 32000
    // the third move joins the batch; one step more sends the batch of two and then a single
    // segment.
    const Case cases[] = {
        {32000, {{2, 3}}},
        {32001, {{2, 2}, {0, 1}}},
        {-32001, {{2, 2}, {0, 1}}},
        {2000000, {{2, 2}, {0, 1}}},
    };
    gSettings.deviceMaxPacket = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delta);
        ConnectAndClear();
        const int32_t steps1[9] = {10};
        const int32_t steps2[9] = {20};
        const int32_t steps3[9] = {20 + c.delta};
        ASSERT_TRUE(state.Move(5, steps1, nullptr, 1.0f, 1.0f, kLineFlags));
        ASSERT_TRUE(state.Move(5, steps2, nullptr, 1.0f, 1.0f, kLineFlags));
        EXPECT_TRUE(Moves().empty()) << "short moves wait in the batch";
        ASSERT_TRUE(state.Move(5, steps3, nullptr, 1.0f, 1.0f, kLineFlags));
        ASSERT_TRUE(state.Flush(5));
        const std::vector<FakeRequest> sent = Moves();
        ASSERT_EQ(Describe(Shapes(sent)), Describe(c.packets));
        // Only the cases with a long move have a second packet to look into.
        if (c.packets.size() == 2) {
            EXPECT_EQ(sent[1].I32(20), c.delta);
            EXPECT_EQ(sent[1].I32(76), std::abs(c.delta));
            EXPECT_EQ(sent[1].U32(16), ControllerBrevantic::StepPeriod(204000, std::abs(c.delta)));
        }
        state.Disconnect();
    }
}

TEST_F(DriverMoveTest, DeltasBeyondInt32AreRefusedWithoutSending)
{
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    struct Case
    {
        const char* name;
        int32_t from, to;
        int16_t backlash; // with the second move; 0 without
        bool accepted;
    };
    // The change of backlash is taken off before the range is checked. From 0 to 2147483647 with
    // backlash -1 the delta is 2147483648 and refused; from -1 with backlash 1 it is 2147483647
    // and accepted. The limit is symmetric, so the most negative int32, which has no positive
    // counterpart, is refused.
    const Case cases[] = {
        {"far but inside", -2000000000, 100000000, 0, true},
        {"far but inside, backwards", 2000000000, -100000000, 0, true},
        {"across the whole range", -2000000000, 2000000000, 0, false},
        {"largest positive delta", 0, kMax, 0, true},
        {"one past it", -1, kMax, 0, false},
        {"largest negative delta", 0, -kMax, 0, true},
        {"the most negative int32", 0, kMin, 0, false},
        {"backlash pushes it past", 0, kMax, -1, false},
        {"backlash pulls it back", -1, kMax, 1, true},
    };
    gSettings.deviceMaxPacket = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectAndClear();
        // Jog steps, so that every move goes out at once.
        const int32_t first[9] = {c.from};
        ASSERT_TRUE(state.Move(1, first, nullptr, 1.0f, 1.0f, 0x20));
        // Removes the first move from the record, so that what follows can only come from the
        // second.
        fake.ClearRecord();
        const int32_t second[9] = {c.to};
        const int16_t backlash[9] = {c.backlash};
        EXPECT_EQ(state.Move(1, second, c.backlash != 0 ? backlash : nullptr, 1.0f, 1.0f, 0x20), c.accepted);
        // A refused delta leaves the driver open, unlike a move without a cycle length.
        EXPECT_TRUE(DriverOpen());
        if (c.accepted) {
            const std::vector<FakeRequest> sent = Moves();
            ASSERT_EQ(sent.size(), 1u);
            // Computed in 64 bits, because the difference of two int32 positions can exceed their
            // own range.
            const int64_t delta = int64_t{c.to} - c.from - c.backlash;
            EXPECT_EQ(sent[0].I32(20), delta);
            EXPECT_EQ(sent[0].U32(16), 20u);
        } else {
            EXPECT_TRUE(fake.Executed().empty());
            // The refused move is not taken as done: the next one counts from
            // the last position sent.
            const int32_t back[9] = {c.from + (c.from < 0 ? 5 : -5)};
            // Five steps from the first position: had the refused target been remembered, the
            // delta would be about the whole refused distance instead of 5 or -5.
            ASSERT_TRUE(state.Move(1, back, nullptr, 1.0f, 1.0f, 0x20));
            ASSERT_EQ(Moves().size(), 1u);
            EXPECT_EQ(Moves()[0].I32(20), c.from < 0 ? 5 : -5);
        }
        state.Disconnect();
    }
}

TEST_F(DriverMoveTest, MoveBeforeAnAcceptedConfigurationClosesTheDriver)
{
    // A cycle time of 0 leaves the controller's cycle length at 0.
    gSettings.cycleTime = 0.0;
    // Connecting succeeds with a cycle time of 0; it is the first move that fails and closes the
    // driver.
    ConnectAndClear();
    EXPECT_FALSE(MoveTo(1, 10));
    EXPECT_TRUE(fake.Executed().empty());
    EXPECT_FALSE(DriverOpen());
    EXPECT_EQ(state.isOpen, 0);
    EXPECT_EQ(state.controllerType, 0);
    // Once closed, the driver also refuses a marker, and nothing reaches the controller.
    EXPECT_FALSE(state.Marker(1));
    EXPECT_TRUE(fake.Executed().empty());
}

TEST_F(DriverMoveTest, BeginStartsFromTheControllersPositionAndDropsTheBatch)
{
    gSettings.deviceMaxPacket = 20;
    ConnectAndClear();
    ASSERT_TRUE(MoveTo(1, 10)); // waits in the batch

    const int32_t at[9] = {100, 200, 300, 400, 500, 600, 700, 800, 900};
    const int16_t slack[9] = {3, 0, 0, 0, 0, 0, 0, 0, -4};
    fake.SetSteps(at);
    fake.SetBacklash(slack);
    // Differs from the position the fake reports, so the later deltas show which of the two the
    // driver starts from.
    const int32_t begin[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_TRUE(state.Begin(2, begin, 55));
    // Would send the waiting move if Begin had kept it.
    ASSERT_TRUE(state.Flush(2));
    EXPECT_EQ(Executed(), std::vector<std::string>{"26/128"}) << "the batched move is gone";
    const FakeRequest b = fake.Executed()[0];
    EXPECT_EQ(b.I32(0), 2);
    EXPECT_EQ(b.U32(4), 204000u);
    EXPECT_EQ(b.I32(8), 1);
    // The nine begin values occupy bytes 8 to 43, so the last one is at byte 40.
    EXPECT_EQ(b.I32(40), 9);
    EXPECT_EQ(b.I32(44), 55);

    // The next move counts from the reported steps and backlash.
    const int32_t to[9] = {110, 200, 300, 400, 500, 600, 700, 800, 905};
    const int16_t withSlack[9] = {3, 0, 0, 0, 0, 0, 0, 0, -4};
    // Measured from the reported steps, X moves 110 - 100 = 10 and the last axis 905 - 900 = 5.
    // Measured from the begin values they would be 109 and 896. The backlash equals the reported
    // one, so nothing is taken off.
    ASSERT_TRUE(state.Move(2, to, withSlack, 1.0f, 1.0f, 0x20));
    const std::vector<FakeRequest> sent = Moves();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].I32(20), 10);
    EXPECT_EQ(sent[0].I32(20 + 4 * 8), 5);
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(sent[0].I32(20 + 4 * i), 0) << i;
}

TEST_F(NetDriverTest, RepliesCarryTheStopFlagAndTheProbeEventToTheEngine)
{
    ConnectAndClear();
    testEngine.SetState(3);
    MotionCmd::Data on;
    on.type = MotionCmd::Spindle;
    on.spindle.direction = 1;
    // Makes the spindle state known beforehand, otherwise the check that the stop forgets it would
    // prove nothing.
    testEngine.Switches().Sent(on, true);

    // An event with nine latched probe positions in an extended block.
    std::vector<uint8_t> block(204, 0);
    DevPut32(block.data() + ExtStatusBlock::Code, ExtStatusBlock::ProbeCode);
    // Nine values of four bytes each, matching the value size set next.
    DevPut16(block.data() + ExtStatusBlock::TotalSize, 36);
    DevPut16(block.data() + ExtStatusBlock::ValueSize, 4);
    for (int i = 0; i < 9; ++i)
        DevPut32(block.data() + ExtStatusBlock::Values + 4 * i, static_cast<uint32_t>(500 * (i + 1)));
    fake.SetExtStatus(block);
    // Both flags arrive in one reply, so the driver has to handle the stop and the event from the
    // same status.
    fake.SetFlags(StatusBlock::FlagEvent | StatusBlock::FlagStop);
    ASSERT_TRUE(state.Marker(3));
    // The marker goes out first; the event flag in its reply makes the driver fetch the extended
    // block with 1/3.
    EXPECT_EQ(Executed(), (std::vector<std::string>{"240/0", "1/3"}));
    EXPECT_EQ(testEngine.GetCtrlAbort(), 201);
    EXPECT_EQ(testEngine.GetCtrl(), MotionCmd::CtrlStopHardBegin);
    EXPECT_FALSE(testEngine.Switches().Told().spindleKnown) << "the stop: what the machine was told is not known";
    EXPECT_EQ(state.probeTriggered, 1);
    // The latched values are steps: 500 become 0.5 on the first axis and 4500 become 4.5 on the
    // ninth.
    for (int i = 0; i < 9; ++i)
        EXPECT_DOUBLE_EQ(state.probePosition.axis[i], 0.5 * (i + 1)) << i;

    // The controller's stop released: so is the engine's hard stop.
    fake.SetFlags(0);
    // Forces a poll, since the cleared flag reaches the driver only with another reply.
    ASSERT_TRUE(Driver()->Update(-1));
    EXPECT_EQ(testEngine.GetCtrl(), MotionCmd::CtrlNone);
}
