// A lossy link: requests and replies lost, doubled and corrupted. Every
// request must end accepted or as a duplicate, be executed exactly once, and
// the counters must account for every send the controller saw.

#include "FakeUsb.h"

#include "controller/DeviceCommands.h"
#include "controller/DeviceLink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Sends status requests over links that suffer faults: 2000 over USB with a seeded random mix, and
// eight each over UDP and TCP with a scripted list. Both tests accept a duplicate as a valid end
// of a request, then balance what the controller saw and executed against the link's counters.
TEST(LossyLink, UsbWithSeededFaults)
{
    FakeUsbRig rig;
    DeviceLink* link = DevOpen(DevTransportUsb, 1234, 0, 0);
    ASSERT_NE(link, nullptr);
    // Faults start only after the open. A lost reply there would make the opener ask again and
    // upset the two extra requests in the totals below.
    rig.controller.SetRandomFaults(20240611, 0.10,
                                   {FakeFault::DropRequest, FakeFault::DropReply, FakeFault::DuplicateReply,
                                    FakeFault::CorruptReply});
    constexpr int kRequests = 2000;
    int accepted = 0;
    int duplicates = 0;
    for (int i = 0; i < kRequests; ++i)
    {
        rig.controller.SetSourceIndex(i);
        const int r = DevStatus(link);
        ASSERT_TRUE(r == DevOk || r == DevDuplicate) << "request " << i << ": " << r;
        (r == DevOk ? accepted : duplicates)++;
        if (r == DevOk)
        {
            // The index comes back at offset 4 of the status block and differs for each request,
            // so a stale block would show. A duplicate copies no block, hence the check only after
            // DevOk.
            ASSERT_EQ(static_cast<int32_t>(DevGet32(link->status + 4)), i);
        }
    }
    // The faults did happen.
    EXPECT_GT(duplicates, 20);
    EXPECT_GT(link->retriesSendCnt, 100);
    EXPECT_GT(link->retriesReadCnt, 20);

    // commCnt counts a finished exchange once, duplicates included, and retriesSendCnt its further
    // sends: 150 repetitions would mean 2002 + 150 = 2152 sends.
    EXPECT_EQ(rig.Sends(), link->commCnt + link->retriesSendCnt);
    EXPECT_EQ(link->commCnt, kRequests + 2);
    EXPECT_EQ(link->duplicateCnt, duplicates);
    EXPECT_EQ(link->errorTransferCnt, 0);
    // Each request was executed once: the opener's two and the 2000.
    EXPECT_EQ(rig.controller.Executed().size(), static_cast<size_t>(kRequests + 2));
    DevClose(link);
}

class LossyNetLink : public ::testing::TestWithParam<int32_t>
{
};

TEST_P(LossyNetLink, ScriptedFaults)
{
    FakeController controller;
    const int port = GetParam() == DevTransportUdp ? controller.StartUdp() : controller.StartTcp();
    ASSERT_NE(port, 0);
    DeviceLink* link = DevOpen(GetParam(), 1234, FakeController::LoopbackIp(), port);
    ASSERT_NE(link, nullptr);
    const size_t seenBefore = controller.RequestCount();
    const int32_t commBefore = link->commCnt;

    controller.Script({FakeFault::DuplicateReply, FakeFault::DropRequest, FakeFault::None, FakeFault::DuplicateReply,
                       FakeFault::CorruptReply, FakeFault::DuplicateReply, FakeFault::None, FakeFault::DuplicateReply});
    constexpr int kRequests = 8;
    for (int i = 0; i < kRequests; ++i)
    {
        const int r = DevStatus(link);
        EXPECT_TRUE(r == DevOk || r == DevDuplicate) << "request " << i << ": " << r;
    }
    // DropRequest and CorruptReply each cost one repetition, so 8 + 2 = 10 requests are seen.
    // retriesSendCnt has no baseline here, which relies on an opening without repetitions.
    EXPECT_EQ(static_cast<int>(controller.RequestCount() - seenBefore),
              link->commCnt - commBefore + link->retriesSendCnt);
    EXPECT_EQ(link->commCnt - commBefore, kRequests);
    // The record still holds the opener's own status request, hence 8 + 1.
    EXPECT_EQ(controller.Executed(1, 1).size(), static_cast<size_t>(kRequests + 1));
    EXPECT_EQ(link->duplicateCnt, 1); // the corrupted reply's repetition
    DevClose(link);
    controller.StopServers();
}

INSTANTIATE_TEST_SUITE_P(Transports, LossyNetLink, ::testing::Values(DevTransportUdp, DevTransportTcp),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return info.param == DevTransportUdp ? std::string("Udp") : std::string("Tcp");
                         });

} // namespace
