// The device link over UDP and TCP, against the fake controller's servers on
// 127.0.0.1.

#include "FakeController.h"

#include "controller/DeviceCommands.h"
#include "controller/DeviceLink.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{

struct LinkCloser
{
    void operator()(DeviceLink* l) const { DevClose(l); }
};
using LinkPtr = std::unique_ptr<DeviceLink, LinkCloser>;

std::string TransportName(const ::testing::TestParamInfo<int32_t>& info)
{
    return info.param == DevTransportUdp ? "Udp" : "Tcp";
}

class NetLinkTest : public ::testing::TestWithParam<int32_t>
{
protected:
    void SetUp() override
    {
        port = Udp() ? controller.StartUdp() : controller.StartTcp();
        ASSERT_NE(port, 0);
        link.reset(DevOpen(GetParam(), 1234, FakeController::LoopbackIp(), port));
        ASSERT_NE(link, nullptr);
        controller.ClearRecord();
    }
    void TearDown() override
    {
        link.reset();
        controller.StopServers();
    }
    bool Udp() const { return GetParam() == DevTransportUdp; }

    FakeController controller;
    int port = 0;
    LinkPtr link;
};

TEST_P(NetLinkTest, OpensWithTheIdentityOfTheController)
{
    link.reset();
    controller.SetIdentity(8, 777, 20210102, 100);
    controller.SetFreeSlots(99);
    link.reset(DevOpen(GetParam(), -1, FakeController::LoopbackIp(), port));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->type, GetParam());
    EXPECT_EQ(link->subType, 8);
    EXPECT_EQ(link->serial, 777);
    EXPECT_EQ(link->versionMain, 20210102);
    EXPECT_EQ(link->info[8], 100u);
    EXPECT_EQ(link->vid, 0);
    EXPECT_EQ(link->busNumber, 0);
    EXPECT_EQ(DevGet16(link->status), 99);

    const std::vector<FakeRequest> sent = controller.Requests();
    ASSERT_EQ(sent.size(), 2u);
    for (const FakeRequest& r : sent)
    {
        EXPECT_EQ(r.bytes.size(), 512u);
        EXPECT_EQ(r.transport, Udp() ? FakeTransport::Udp : FakeTransport::Tcp);
    }
    EXPECT_EQ(sent[0].Sub(), 0);
    EXPECT_EQ(sent[1].Sub(), 1);

    // Another serial than asked: not opened.
    EXPECT_EQ(DevOpen(GetParam(), 778, FakeController::LoopbackIp(), port), nullptr);
}

struct NetCase
{
    const char* name;
    FakeFault fault;
    int result;
    // extraReads: the reads the fault costs (an ignored reply one, a lost
    // reply a whole phase of twelve).
    int extraSends, extraReads, duplicates;
    bool udpOnly;
};

TEST_P(NetLinkTest, ScriptedFaults)
{
    const NetCase cases[] = {
        {"clean", FakeFault::None, DevOk, 0, 0, 0, false},
        {"wrong sequence ignored", FakeFault::WrongSequenceFirst, DevOk, 0, 1, 0, false},
        {"wrong checksum ignored", FakeFault::BadChecksumFirst, DevOk, 0, 1, 0, false},
        {"unknown code ignored", FakeFault::UnknownCodeFirst, DevOk, 0, 1, 0, false},
        // The phase that ended with 0xCC counts its one read.
        {"0xCC sends again", FakeFault::RepeatCC, DevOk, 1, 1, 0, false},
        {"0xCD sends again", FakeFault::RepeatCD, DevOk, 1, 1, 0, false},
        {"reply twice", FakeFault::DuplicateReply, DevOk, 0, 0, 0, false},
        {"reply lost", FakeFault::DropReply, DevDuplicate, 1, 12, 1, false},
        {"longer datagram ignored", FakeFault::LongFirst, DevOk, 0, 1, 0, true},
        {"shorter datagram ignored", FakeFault::ShortFirst, DevOk, 0, 1, 0, true},
    };
    uint16_t slots = 1;
    for (const NetCase& c : cases)
    {
        if (c.udpOnly && !Udp())
            continue;
        SCOPED_TRACE(c.name);
        controller.SetFreeSlots(++slots);
        controller.ClearRecord();
        controller.Script({c.fault});
        const int32_t sends = link->retriesSendCnt;
        const int32_t reads = link->retriesReadCnt;
        const int32_t duplicates = link->duplicateCnt;

        EXPECT_EQ(DevStatus(link.get()), c.result);

        EXPECT_EQ(link->retriesSendCnt - sends, c.extraSends);
        // A read that waited out its 100 ms before the fake's reply came (a
        // slow machine) counts as well: the reads are at least the fault's
        // and fewer than a phase more, else a send would have been repeated.
        const int32_t extraReads = link->retriesReadCnt - reads;
        EXPECT_GE(extraReads, c.extraReads);
        EXPECT_LT(extraReads, c.extraReads + DevNetReads);
        EXPECT_EQ(link->duplicateCnt - duplicates, c.duplicates);
        EXPECT_EQ(link->errorTransferCnt, 0);
        if (c.result == DevOk)
        {
            EXPECT_EQ(DevGet16(link->status), slots);
        }
        const std::vector<FakeRequest> sent = controller.Requests();
        ASSERT_EQ(static_cast<int>(sent.size()), 1 + c.extraSends);
        for (const FakeRequest& r : sent)
            EXPECT_EQ(r.bytes, sent[0].bytes);

        // Whatever stale copies are left, the next exchange is clean.
        const int32_t sendsAfter = link->retriesSendCnt;
        EXPECT_EQ(DevStatus(link.get()), DevOk);
        EXPECT_EQ(link->retriesSendCnt, sendsAfter);
    }
}

TEST_P(NetLinkTest, TwelveSendsOfTwelveInvalidRepliesEachGiveUp)
{
    controller.SetInvalidReplies(12);
    const int32_t comm = link->commCnt;
    const int32_t reads = link->retriesReadCnt;
    EXPECT_EQ(DevStatus(link.get()), DevErrNoReply);
    EXPECT_EQ(controller.RequestCount(), 12u);
    EXPECT_EQ(link->retriesSendCnt, 11);
    EXPECT_EQ(link->retriesReadCnt - reads, 144);
    EXPECT_EQ(link->errorTransferCnt, 0);
    EXPECT_EQ(link->commCnt, comm);
}

TEST_P(NetLinkTest, LinkOfAKindOutsideTheControllersIsRefused)
{
    for (int32_t kind : {4, 10, 0, -1})
    {
        link->subType = kind;
        EXPECT_EQ(DevStatus(link.get()), DevErrArgument) << kind;
    }
    EXPECT_EQ(DevTransferUsb(link.get()), DevErrNoLink); // not a USB link
    EXPECT_EQ(controller.RequestCount(), 0u);
    link->subType = 5;
    EXPECT_EQ(DevStatus(link.get()), DevOk);
}

TEST_P(NetLinkTest, SendNoReplyIsAnOrdinaryExchange)
{
    ASSERT_EQ(DevPacketBegin(link.get(), 243, 0, 105), DevOk);
    EXPECT_EQ(DevSendNoReply(link.get()), DevOk);
    EXPECT_EQ(controller.RequestCount(), 1u);
}

TEST_P(NetLinkTest, ACancelHookGivesTheExchangeUpBeforeItsNextSendOrWait)
{
    struct Case
    {
        const char* name;
        FakeFault fault; // of every request
        size_t after;
        size_t sent;     // requests the controller saw
    };
    const Case cases[] = {
        {"raised before the exchange", FakeFault::None, 0, 0},
        {"raised while the controller is silent", FakeFault::DropRequest, 1, 1},
        {"raised while the replies get lost", FakeFault::DropReply, 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        controller.ClearRecord();
        controller.SetFaultFilter([&](const FakeRequest&) { return c.fault; });
        CancelAfter cancel{&controller, c.after};
        link->cancel = &CancelAfter::Hook;
        link->cancelArgument = &cancel;
        const DeviceLink before = *link;

        EXPECT_EQ(DevStatus(link.get()), DevCancelled);

        EXPECT_EQ(controller.RequestCount(), c.sent);
        // Given up within the first read phase; not a completed transfer,
        // not a failed one.
        EXPECT_EQ(link->retriesReadCnt, before.retriesReadCnt);
        EXPECT_EQ(link->commCnt, before.commCnt);
        EXPECT_EQ(link->retriesSendCnt, before.retriesSendCnt);
        EXPECT_EQ(link->errorTransferCnt, before.errorTransferCnt);
        link->cancel = nullptr;
        controller.SetFaultFilter(nullptr);

        // The link carries on with the next sequence number; a late reply to
        // the cancelled request would be ignored.
        controller.SetFreeSlots(55);
        controller.ClearRecord();
        EXPECT_EQ(DevStatus(link.get()), DevOk);
        EXPECT_EQ(DevGet16(link->status), 55);
        EXPECT_EQ(link->sequence, static_cast<uint8_t>(before.sequence + 2));
        EXPECT_EQ(link->retriesSendCnt, before.retriesSendCnt);
    }

    // A hook that stays down changes nothing: the lost first request is sent
    // again after its twelve waits.
    CancelAfter never{&controller, SIZE_MAX};
    link->cancel = &CancelAfter::Hook;
    link->cancelArgument = &never;
    controller.ClearRecord();
    controller.Script({FakeFault::DropRequest});
    EXPECT_EQ(DevStatus(link.get()), DevOk);
    EXPECT_EQ(controller.RequestCount(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Transports, NetLinkTest, ::testing::Values(DevTransportUdp, DevTransportTcp), TransportName);

// A link of one transport to the fake controller's server.
template <int32_t Transport>
class OneLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        port = Transport == DevTransportUdp ? controller.StartUdp() : controller.StartTcp();
        ASSERT_NE(port, 0);
        link.reset(DevOpen(Transport, 1234, FakeController::LoopbackIp(), port));
        ASSERT_NE(link, nullptr);
    }
    void TearDown() override
    {
        link.reset();
        controller.StopServers();
    }

    FakeController controller;
    int port = 0;
    LinkPtr link;
};

// ---------------------------------------------------------------------------
// UDP: only the controller's own datagrams count.

class UdpLinkTest : public OneLinkTest<DevTransportUdp>
{
protected:
    int LinkSocket() const { return static_cast<const DevNetTransport*>(link->transport)->socket; }
};

TEST_F(UdpLinkTest, AReplyFromAnotherSenderIsIgnored)
{
    // Another host on the network answers each request first, with a reply
    // of the right sequence and checksum but its own status.
    FakeController stranger;
    stranger.SetFreeSlots(7);
    const int strangerSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(strangerSocket, 0);
    sockaddr_in linkAddress{};
    socklen_t addressLength = sizeof linkAddress;
    ASSERT_EQ(getsockname(LinkSocket(), reinterpret_cast<sockaddr*>(&linkAddress), &addressLength), 0);
    linkAddress.sin_addr.s_addr = static_cast<in_addr_t>(FakeController::LoopbackIp());
    std::atomic<int> strangerReplies{0};
    controller.SetHook([&](const FakeRequest& r) {
        for (const FakeChunk& c : stranger.Handle(r.bytes.data(), r.bytes.size(), FakeTransport::Direct))
            if (sendto(strangerSocket, c.bytes.data(), c.bytes.size(), 0, reinterpret_cast<sockaddr*>(&linkAddress),
                       sizeof linkAddress) == static_cast<ssize_t>(c.bytes.size()))
                ++strangerReplies;
    });
    controller.SetFreeSlots(42);
    const int32_t sends = link->retriesSendCnt;
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(DevStatus(link.get()), DevOk);
        EXPECT_EQ(DevGet16(link->status), 42);
    }
    EXPECT_EQ(strangerReplies.load(), 3);
    EXPECT_EQ(link->retriesSendCnt, sends); // each answered at the first send
    controller.SetHook(nullptr);
    close(strangerSocket);
}

TEST_F(UdpLinkTest, AnUnreachablePortIsAMissingReplyNotALostLink)
{
    // The controller's port closes: the network reports the next request as
    // not deliverable. The exchange is given up (cancelled) before it waits,
    // so that report is still pending when the next exchange sends.
    controller.StopServers();
    int calls = 0;
    link->cancel = [](void* argument) { return ++*static_cast<int*>(argument) % 2 == 0 ? 1 : 0; };
    link->cancelArgument = &calls;
    EXPECT_EQ(DevStatus(link.get()), DevCancelled);
    pollfd p{LinkSocket(), POLLIN, 0};
    poll(&p, 1, 1000); // the report arrives
    EXPECT_EQ(DevStatus(link.get()), DevCancelled);
    link->cancel = nullptr;
}

// ---------------------------------------------------------------------------
// TCP: a reply is the next 512 bytes of the stream, however they arrive.

class TcpLinkTest : public OneLinkTest<DevTransportTcp>
{
protected:
    // Three more exchanges, each answered at the first try.
    void ExpectStillFramed()
    {
        const int32_t sends = link->retriesSendCnt;
        for (int i = 0; i < 3; ++i)
        {
            controller.SetFreeSlots(static_cast<uint16_t>(200 + i));
            EXPECT_EQ(DevStatus(link.get()), DevOk);
            EXPECT_EQ(DevGet16(link->status), 200 + i);
        }
        EXPECT_EQ(link->retriesSendCnt, sends);
    }
};

TEST_F(TcpLinkTest, AReplyWrittenInTwoAcrossAWaitIsAccepted)
{
    controller.SetFreeSlots(77);
    controller.SetSplitDelayMs(150); // longer than one wait
    controller.Script({FakeFault::Split});
    EXPECT_EQ(DevStatus(link.get()), DevOk);
    EXPECT_EQ(DevGet16(link->status), 77);
    EXPECT_EQ(link->retriesSendCnt, 0);
    ExpectStillFramed();
}

TEST_F(TcpLinkTest, AReplyWrittenInTwoAcrossARepetitionIsAccepted)
{
    // Half the reply comes now, the rest only after the request was sent
    // again; the answer to the repetition then follows in the stream.
    controller.SetFreeSlots(78);
    controller.Script({FakeFault::SplitAcrossResend});
    EXPECT_EQ(DevStatus(link.get()), DevOk);
    EXPECT_EQ(DevGet16(link->status), 78);
    EXPECT_EQ(link->retriesSendCnt, 1);
    EXPECT_EQ(link->duplicateCnt, 0);
    ExpectStillFramed();
}

TEST_F(TcpLinkTest, AnExchangeCancelledHalfwayThroughAReplyLeavesTheStreamFramed)
{
    // Half the reply has arrived when the hook rises; the rest comes later
    // and must be taken for the end of that reply, not the start of the next.
    controller.SetSplitDelayMs(150);
    controller.Script({FakeFault::Split});
    link->cancel = [](void* argument) {
        const auto* t = static_cast<const DevNetTransport*>(static_cast<DeviceLink*>(argument)->transport);
        return t->pendingLength > 0 ? 1 : 0;
    };
    link->cancelArgument = link.get();
    EXPECT_EQ(DevStatus(link.get()), DevCancelled);
    link->cancel = nullptr;
    ExpectStillFramed();
}

TEST_F(TcpLinkTest, AClosedConnectionFailsWithoutKillingTheProcess)
{
    controller.StopServers(); // closes the connection
    EXPECT_EQ(DevStatus(link.get()), DevErrNoLink);
}

TEST(DevNetOpen, RefusesPortsOutsideTheirRangeAndUnreachableServers)
{
    for (int32_t port : {0, -1, 65536, 70000})
    {
        EXPECT_EQ(DevNetOpen(FakeController::LoopbackIp(), port, true), nullptr) << port;
        EXPECT_EQ(DevOpen(DevTransportTcp, -1, FakeController::LoopbackIp(), port), nullptr) << port;
    }
    // A port nobody listens on: the connection is refused at once.
    FakeController controller;
    const int port = controller.StartTcp();
    ASSERT_NE(port, 0);
    controller.StopServers();
    EXPECT_EQ(DevOpen(DevTransportTcp, -1, FakeController::LoopbackIp(), port), nullptr);
}

} // namespace
