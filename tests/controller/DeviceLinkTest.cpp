// The packet exchange of the device link: header, sequence, checksum, reply
// codes, repetitions and counters, over the fake USB layer.

#include "FakeUsb.h"

#include "controller/DeviceCommands.h"
#include "controller/DeviceLink.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

// Runs the link's open, transfer, status and send-only calls against a fake USB layer and checks
// the bytes sent, the result codes and the counters. The fixture opens a link for each test and
// clears the controller's record, so the opener's two requests stay out of the counts. Faults come
// from two sides: rig.controller spoils or withholds replies, while rig.usb makes single transfers
// fail. The link's counters run on through a test, so the table tests compare them with a snapshot
// taken before each case. The plain tests work on zeroed links instead, to reach the refusals that
// need no device.
struct LinkCloser
{
    void operator()(DeviceLink* l) const { DevClose(l); }
};
using LinkPtr = std::unique_ptr<DeviceLink, LinkCloser>;

class UsbLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        link.reset(DevOpen(DevTransportUsb, 1234, 0, 0));
        ASSERT_NE(link, nullptr);
        rig.controller.ClearRecord();
    }
    void TearDown() override
    {
        // The link has to be closed before the checks, since its own handle and library reference
        // would otherwise be counted as leaks.
        link.reset();
        EXPECT_EQ(rig.usb.OpenHandles(), 0);
        EXPECT_EQ(rig.usb.LibraryRefs(), 0);
        EXPECT_EQ(rig.usb.ListsOutstanding(), 0);
    }

    struct Counters
    {
        // Snapshot fills these by position. All are int32_t, so a changed order here would compile
        // and silently swap the counters.
        int32_t comm, sends, reads, errors, duplicates;
    };
    Counters Snapshot() const
    {
        return {link->commCnt, link->retriesSendCnt, link->retriesReadCnt, link->errorTransferCnt,
                link->duplicateCnt};
    }

    // Declared before the link so that it outlives it: members are destroyed in reverse order, and
    // closing the link still needs the fake USB layer.
    FakeUsbRig rig;
    LinkPtr link;
};

TEST(DevPacketBegin, WritesTheHeaderOrRefusesLeavingTheRequestUntouched)
{
    auto* link = static_cast<DeviceLink*>(std::calloc(1, sizeof(DeviceLink)));
    // The pattern reveals a write by a refused call, and later proves that an accepted call zeroes
    // the rest of the packet.
    std::memset(link->request, 0x77, sizeof link->request);

    EXPECT_EQ(DevPacketBegin(nullptr, 1, 0, 0), DevErrNoPacket);
    // A command must fit one byte: 256 is the first value too large, and 255 is accepted below.
    for (int command : {256, 1000, -1})
    {
        EXPECT_EQ(DevPacketBegin(link, command, 0, 0), DevErrArgument) << command;
        for (uint8_t b : link->request)
            ASSERT_EQ(b, 0x77) << command;
    }

    EXPECT_EQ(DevPacketBegin(link, 255, 0x1234, 0xABCD), DevOk);
    // The 16-bit arguments are stored low byte first, so 0x1234 becomes 34 12 and 0xABCD becomes
    // CD AB. The last two header bytes stay zero at this stage.
    const uint8_t head[8] = {0xBB, 255, 0x34, 0x12, 0xCD, 0xAB, 0, 0};
    EXPECT_EQ(std::memcmp(link->request, head, 8), 0);
    for (int i = 8; i < DevPacketSize; ++i)
        ASSERT_EQ(link->request[i], 0) << i;
    std::free(link);
}

TEST_F(UsbLinkTest, TheFirstRequestCarriesSequenceOneAndTheSequenceWraps)
{
    // Opening sent the information request (1) and the status request (2).
    link.reset();
    // The new link counts from one again, so the controller must first forget the sequence it saw
    // from the previous link.
    rig.controller.ForgetSequence();
    link.reset(DevOpen(DevTransportUsb, 1234, 0, 0));
    ASSERT_NE(link, nullptr);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(DevStatus(link.get()), DevOk) << i;

    const std::vector<FakeRequest> sent = rig.controller.Requests();
    // Entry i carries sequence (i + 1) modulo 256. Index 254 has 255, index 255 has 0 and index
    // 256 has 1, so zero is an ordinary number after the wrap.
    ASSERT_EQ(sent.size(), 2u + 256u);
    EXPECT_EQ(sent[0].Sequence(), 1);
    EXPECT_EQ(sent[1].Sequence(), 2);
    EXPECT_EQ(sent[254].Sequence(), 255);
    EXPECT_EQ(sent[255].Sequence(), 0);
    EXPECT_EQ(sent[256].Sequence(), 1);
    for (const FakeRequest& r : sent)
        ASSERT_EQ(r.outcome, FakeRequest::Outcome::Executed) << r.Sequence();
    EXPECT_EQ(link->retriesSendCnt, 0);
    EXPECT_EQ(link->duplicateCnt, 0);
}

// One status request with a fault scripted on the controller side.
struct ReplyCase
{
    const char* name;
    FakeFault fault;
    int result;
    // Expected increases for this one request, not totals. extraReads covers only the ignored
    // reads of a phase that ends with an accepted reply; a phase that ends in a repetition adds
    // none.
    int extraSends, extraReads, duplicates;
    bool statusCopied;
};

TEST_F(UsbLinkTest, ReplyCodesSequenceAndChecksum)
{
    // Whether the controller executed the request before the fault decides the result. A lost
    // request runs on its repetition and gives DevOk; a lost or corrupted reply means it already
    // ran, so the repetition is answered as a duplicate.
    const ReplyCase cases[] = {
        {"clean", FakeFault::None, DevOk, 0, 0, 0, true},
        {"wrong sequence ignored", FakeFault::WrongSequenceFirst, DevOk, 0, 1, 0, true},
        {"wrong checksum ignored", FakeFault::BadChecksumFirst, DevOk, 0, 1, 0, true},
        {"unknown code ignored", FakeFault::UnknownCodeFirst, DevOk, 0, 1, 0, true},
        {"0xCC sends again", FakeFault::RepeatCC, DevOk, 1, 0, 0, true},
        {"0xCD sends again", FakeFault::RepeatCD, DevOk, 1, 0, 0, true},
        {"request lost", FakeFault::DropRequest, DevOk, 1, 0, 0, true},
        {"reply lost: duplicate", FakeFault::DropReply, DevDuplicate, 1, 0, 1, false},
        {"reply corrupted: duplicate", FakeFault::CorruptReply, DevDuplicate, 1, 0, 1, false},
        {"longer reply ends the read phase", FakeFault::LongFirst, DevOk, 1, 0, 0, true},
        {"shorter reply ignored", FakeFault::ShortFirst, DevOk, 0, 1, 0, true},
    };
    uint16_t slots = 1;
    for (const ReplyCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // An untouched block reads as 0xEEEE, which cannot be mistaken for the slot counts 2 to 12
        // used by the eleven cases.
        std::memset(link->status, 0xEE, sizeof link->status);
        rig.controller.SetFreeSlots(++slots);
        rig.controller.ClearRecord();
        rig.controller.Script({c.fault});
        const Counters before = Snapshot();

        EXPECT_EQ(DevStatus(link.get()), c.result);

        EXPECT_EQ(link->commCnt - before.comm, 1);
        EXPECT_EQ(link->retriesSendCnt - before.sends, c.extraSends);
        EXPECT_EQ(link->retriesReadCnt - before.reads, c.extraReads);
        EXPECT_EQ(link->duplicateCnt - before.duplicates, c.duplicates);
        EXPECT_EQ(link->errorTransferCnt, before.errors);
        EXPECT_EQ(DevGet16(link->status), c.statusCopied ? slots : 0xEEEE);
        // Every repetition sends the very same bytes.
        const std::vector<FakeRequest> sent = rig.controller.Requests();
        ASSERT_EQ(static_cast<int>(sent.size()), 1 + c.extraSends);
        for (const FakeRequest& r : sent)
            EXPECT_EQ(r.bytes, sent[0].bytes);
        // The stale copies left behind do not disturb the next exchange.
        const Counters after = Snapshot();
        // Skipping stale replies may cost reads, so only the send counter has to stand still here.
        EXPECT_EQ(DevStatus(link.get()), DevOk);
        EXPECT_EQ(link->retriesSendCnt, after.sends);
    }
}

TEST_F(UsbLinkTest, ADuplicateReplyToStatusLeavesTheOldBlock)
{
    // The value 41 travels only in the lost reply, and the duplicate answer brings no status, so
    // 40 remains. After DevDuplicate a caller must not take link->status as fresh. Three sends
    // lead to two executions.
    rig.controller.SetFreeSlots(40);
    ASSERT_EQ(DevStatus(link.get()), DevOk);
    rig.controller.SetFreeSlots(41);
    rig.controller.Script({FakeFault::DropReply});
    EXPECT_EQ(DevStatus(link.get()), DevDuplicate);
    EXPECT_EQ(DevGet16(link->status), 40);
    // The controller executed the request once.
    EXPECT_EQ(rig.controller.Executed(1, 1).size(), 2u);
}

// Faults of the USB transfers themselves.
struct UsbCase
{
    const char* name;
    // Each list is used up in order, one fault per transfer in that direction; transfers beyond
    // its end work normally.
    std::vector<FakeUsbFault> out, in;
    bool silent;
    int result;
    // sends is the number of writes seen by the USB layer, extraSends the rise of retriesSendCnt,
    // which leaves out the first write.
    int sends, extraSends, extraReads, errors, duplicates;
};

TEST_F(UsbLinkTest, UsbTransferCounters)
{
    using F = FakeUsbFault;
    // An exchange makes at most four sends, so three failed ones still leave a successful last
    // try, while four end in DevErrNoReply. Failed sends do not lead to a duplicate, but a spoiled
    // read does, because the controller has already executed the request.
    const UsbCase cases[] = {
        {"clean", {}, {}, false, DevOk, 1, 0, 0, 0, 0},
        {"send times out", {F::Timeout}, {}, false, DevOk, 2, 1, 0, 0, 0},
        {"short send", {F::Short}, {}, false, DevOk, 2, 1, 0, 0, 0},
        {"send error", {F::Error}, {}, false, DevOk, 2, 1, 0, 0, 0},
        {"three failed sends", {F::Error, F::Timeout, F::Short}, {}, false, DevOk, 4, 3, 0, 0, 0},
        {"read times out", {}, {F::Timeout, F::Timeout}, false, DevOk, 1, 0, 2, 0, 0},
        {"short read", {}, {F::Short}, false, DevDuplicate, 2, 1, 0, 0, 1},
        {"read error ends the read phase", {}, {F::Error}, false, DevDuplicate, 2, 1, 0, 0, 1},
        {"dead", {}, {}, true, DevErrNoReply, 4, 3, 0, 1, 0},
        {"every send fails", {F::Error, F::Error, F::Error, F::Error}, {}, false, DevErrNoReply, 4, 3, 0, 1, 0},
    };
    for (const UsbCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        rig.usb.ScriptOut(rig.device, c.out);
        rig.usb.ScriptIn(rig.device, c.in);
        rig.controller.SetSilent(c.silent);
        const Counters before = Snapshot();
        const int sendsBefore = rig.Sends();
        const int readsBefore = rig.usb.InTransfers(rig.device);

        // No packet is begun here: the status request left in the link by the opener goes out
        // again. Each call gives it a new sequence number, or the controller would answer it as a
        // duplicate.
        EXPECT_EQ(DevTransfer(link.get()), c.result);

        EXPECT_EQ(rig.Sends() - sendsBefore, c.sends);
        EXPECT_EQ(link->retriesSendCnt - before.sends, c.extraSends);
        EXPECT_EQ(link->retriesReadCnt - before.reads, c.extraReads);
        EXPECT_EQ(link->errorTransferCnt - before.errors, c.errors);
        EXPECT_EQ(link->duplicateCnt - before.duplicates, c.duplicates);
        // A duplicate is a completed transfer as well, so both non-negative results raise commCnt.
        EXPECT_EQ(link->commCnt - before.comm, c.result >= 0 ? 1 : 0);
        if (c.silent)
        {
            // Each of the four sends is followed by a full phase of twelve reads, 48 in all, yet
            // retriesReadCnt does not move because no phase brought a reply.
            EXPECT_EQ(rig.usb.InTransfers(rig.device) - readsBefore, 4 * 12);
        }
        rig.controller.SetSilent(false);
    }
}

TEST_F(UsbLinkTest, ACancelHookGivesTheExchangeUpBeforeItsNextSendOrRead)
{
    // The hook rises once the controller has seen `after` requests.
    struct Case
    {
        const char* name;
        size_t after;
        int sends, reads;
    };
    // With 0 the hook is already up at the first check and nothing is written. With 1 it rises on
    // the first request, so the exchange stops before its first read.
    const Case cases[] = {
        {"raised before the exchange", 0, 0, 0},
        {"raised once the request went out", 1, 1, 0},
    };
    rig.controller.SetSilent(true);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The hook compares against the controller's request count, so the record of the previous
        // case must go first.
        rig.controller.ClearRecord();
        CancelAfter cancel{&rig.controller, c.after};
        link->cancel = &CancelAfter::Hook;
        link->cancelArgument = &cancel;
        const Counters before = Snapshot();
        const int sendsBefore = rig.Sends();
        const int readsBefore = rig.usb.InTransfers(rig.device);

        EXPECT_EQ(DevTransfer(link.get()), DevCancelled);

        EXPECT_EQ(rig.Sends() - sendsBefore, c.sends);
        EXPECT_EQ(rig.usb.InTransfers(rig.device) - readsBefore, c.reads);
        // Neither a completed transfer nor a failed one.
        EXPECT_EQ(link->commCnt, before.comm);
        EXPECT_EQ(link->retriesSendCnt, before.sends);
        EXPECT_EQ(link->errorTransferCnt, before.errors);
    }
    // Hook lowered: the controller answers again and so does the link.
    rig.controller.SetSilent(false);
    CancelAfter never{&rig.controller, SIZE_MAX};
    // The hook is still installed, and its old argument went out of scope with the loop, so it
    // must be replaced before the next exchange.
    link->cancelArgument = &never;
    EXPECT_EQ(DevStatus(link.get()), DevOk);
}

TEST_F(UsbLinkTest, RepliesOfTheWrongLengthFailTheTransfer)
{
    // 511 is one byte short of a packet. Short replies are ignored, so every send runs out of
    // reads and the whole exchange counts as a single error.
    for (int length : {128, 511})
    {
        SCOPED_TRACE(length);
        rig.controller.SetReplyLength(length);
        const Counters before = Snapshot();
        EXPECT_EQ(DevStatus(link.get()), DevErrNoReply);
        EXPECT_EQ(link->errorTransferCnt - before.errors, 1);
    }
    // The old boot loader's 128-byte replies are right for a link that
    // expects them.
    rig.controller.SetReplyLength(128);
    link->replyLength = 128;
    EXPECT_EQ(DevTransfer(link.get()), DevOk);
}

TEST_F(UsbLinkTest, SendNoReplyWritesFourTimesAndReportsAFailedTransfer)
{
    ASSERT_EQ(DevPacketBegin(link.get(), 243, 0, 105), DevOk);
    const Counters before = Snapshot();
    const int readsBefore = rig.usb.InTransfers(rig.device);
    // Over USB no reply is read, so the call returns DevErrNoReply and counts an error even though
    // all four writes went through. The result says nothing about whether the request arrived.
    EXPECT_EQ(DevSendNoReply(link.get()), DevErrNoReply);
    EXPECT_EQ(rig.usb.InTransfers(rig.device), readsBefore);
    const std::vector<FakeRequest> sent = rig.controller.Requests();
    ASSERT_EQ(sent.size(), 4u);
    for (const FakeRequest& r : sent)
        EXPECT_EQ(r.bytes, sent[0].bytes);
    EXPECT_EQ(sent[0].Sequence(), link->sequence);
    EXPECT_EQ(link->retriesSendCnt - before.sends, 3);
    EXPECT_EQ(link->errorTransferCnt - before.errors, 1);
    EXPECT_EQ(link->commCnt, before.comm);
}

TEST_F(UsbLinkTest, TheNetworkExchangeRefusesAUsbLink)
{
    // The link type is checked before anything is sent, so the controller sees no request.
    EXPECT_EQ(DevTransferNet(link.get()), DevErrNoLink);
    EXPECT_EQ(rig.controller.RequestCount(), 0u);
}

TEST_F(UsbLinkTest, CountersWrapAround)
{
    link->commCnt = INT32_MAX;
    link->retriesSendCnt = INT32_MAX;
    link->retriesReadCnt = INT32_MAX;
    link->duplicateCnt = INT32_MAX;
    rig.controller.Script({FakeFault::DropReply});
    EXPECT_EQ(DevStatus(link.get()), DevDuplicate);
    // The lost reply costs one repetition and ends as a duplicate, so these three counters each
    // step once past INT32_MAX. A plain signed increment would be undefined there.
    EXPECT_EQ(link->commCnt, INT32_MIN);
    EXPECT_EQ(link->retriesSendCnt, INT32_MIN);
    EXPECT_EQ(link->duplicateCnt, INT32_MIN);

    // The silent controller causes three repetitions: INT32_MAX - 1 goes to INT32_MAX, INT32_MIN
    // and then INT32_MIN + 1.
    link->retriesSendCnt = INT32_MAX - 1;
    link->errorTransferCnt = INT32_MAX;
    rig.controller.SetSilent(true);
    EXPECT_EQ(DevStatus(link.get()), DevErrNoReply);
    EXPECT_EQ(link->retriesSendCnt, INT32_MIN + 1);
    EXPECT_EQ(link->errorTransferCnt, INT32_MIN);
}

TEST(DevTransfer, LinksWithoutATransportOrOfAnUnknownKind)
{
    EXPECT_EQ(DevTransfer(nullptr), DevErrNoLink);
    EXPECT_EQ(DevTransferUsb(nullptr), DevErrNoLink);
    EXPECT_EQ(DevTransferNet(nullptr), DevErrNoLink);
    EXPECT_EQ(DevSendNoReply(nullptr), DevErrNoLink);
    DevClose(nullptr);

    struct Case
    {
        int32_t type;
        // Types 0 and 4 are no known transport and give DevErrNoLink. The three known types get
        // past that check and fail on the null transport pointer left by calloc.
        int expected;
    } cases[] = {{0, DevErrNoLink}, {4, DevErrNoLink}, {DevTransportUsb, DevErrNoTransport},
                 {DevTransportUdp, DevErrNoTransport}, {DevTransportTcp, DevErrNoTransport}};
    for (const Case& c : cases)
    {
        auto* link = static_cast<DeviceLink*>(std::calloc(1, sizeof(DeviceLink)));
        link->type = c.type;
        // The zero from calloc is outside the accepted controller kinds and would bring
        // DevErrArgument from a network link instead of the expected code.
        link->subType = 6;
        EXPECT_EQ(DevTransfer(link), c.expected) << c.type;
        EXPECT_EQ(DevSendNoReply(link), c.expected) << c.type;
        EXPECT_EQ(DevStatus(link), c.expected) << c.type;
        DevClose(link);
    }
}

TEST_F(UsbLinkTest, OpenAsksAgainAfterADuplicate)
{
    // The controller executes the first information request but its reply is
    // lost; the repetition is answered as a duplicate, so the opener asks
    // once more with a new sequence number.
    link.reset();
    rig.controller.ClearRecord();
    rig.controller.ForgetSequence();
    rig.controller.Script({FakeFault::DropReply});
    // A serial of -1 accepts any controller, so the serial checked at the end must come from the
    // repeated information request.
    link.reset(DevOpen(DevTransportUsb, -1, 0, 0));
    ASSERT_NE(link, nullptr);
    const std::vector<FakeRequest> sent = rig.controller.Requests();
    // The lost request and its repetition share sequence 1, the second information request has 2,
    // and the status request follows. A duplicate answer carries no identity, so the opener cannot
    // go on with it.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].Sequence(), 1);
    EXPECT_EQ(sent[1].Sequence(), 1);
    EXPECT_EQ(sent[1].outcome, FakeRequest::Outcome::Duplicate);
    EXPECT_EQ(sent[2].Sequence(), 2);
    EXPECT_EQ(sent[2].Command(), 1);
    EXPECT_EQ(sent[2].Sub(), 0);
    EXPECT_EQ(sent[3].Sub(), 1); // then the status once
    EXPECT_EQ(link->serial, 1234);
}

} // namespace
