// The hardware driver while the controller's buffer is full or the controller
// stops answering: polling for space, the emergency stop from another thread
// that must not wait behind the polling driver, and the driver closing itself.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ControllerBrevanticTestSupport.h"
#include "FakeUsb.h"

namespace
{
const int32_t kSteps[9] = {10};

bool IsPoll(const FakeRequest& r)
{
    return r.Command() == 1 && r.Sub() == 1;
}
} // namespace

TEST_F(NetDriverTest, OperationsWaitForAFreeSlotByPolling)
{
    ConnectAndClear();
    fake.SetFreeSlots(0);
    ASSERT_TRUE(Driver()->Update(-1)); // the driver learns that the buffer is full

    // SetStop and Transfer never wait.
    fake.ClearRecord();
    EXPECT_TRUE(state.SetStop(false));
    uint8_t request[512] = {0xBB, 240};
    EXPECT_TRUE(state.Transfer(request, nullptr));
    EXPECT_EQ(Executed(), (std::vector<std::string>{"3/2", "240/0"}));

    // The third poll finds room.
    std::atomic<int> polls{0};
    fake.SetHook([&](const FakeRequest& r) {
        if (IsPoll(r) && ++polls == 3)
            fake.SetFreeSlots(5);
    });
    fake.ClearRecord();
    EXPECT_TRUE(state.Marker(1));
    EXPECT_EQ(Executed(), (std::vector<std::string>{"1/1", "1/1", "1/1", "240/0"}));
    EXPECT_EQ(state.bufferAvailable, 5);
    fake.SetHook(nullptr);
}

TEST_F(NetDriverTest, EmergencyStopDoesNotWaitBehindAFullBuffer)
{
    ConnectAndClear();
    fake.SetFreeSlots(0);
    ASSERT_TRUE(Driver()->Update(-1));
    fake.ClearRecord();
    // Polls that the controller answers after the stop was requested: the
    // stop must follow the poll in flight at once.
    std::atomic<int> pollsAfterRequest{0};
    fake.SetHook([&](const FakeRequest& r) {
        if (IsPoll(r) && state.IsStopRequested())
            ++pollsAfterRequest;
    });

    Watchdog watchdog("emergency stop behind a full buffer", 60.0);
    std::atomic<int> moveResult{-1};
    std::thread engineThread([&] { moveResult = state.Move(1, kSteps, nullptr, 1.0f, 1.0f, 0x20) ? 1 : 0; });
    // The move is polling for space, holding the machine-state lock.
    ASSERT_TRUE(fake.WaitForRequests(3, 30000));
    EXPECT_EQ(moveResult, -1);

    EXPECT_TRUE(state.SetStop(true));
    engineThread.join();
    fake.SetHook(nullptr);

    EXPECT_EQ(moveResult, 0);
    EXPECT_LE(pollsAfterRequest, 1);
    // One stop from the waiting move, one from SetStop itself; no move.
    EXPECT_EQ(fake.Executed(3, 1).size(), 2u);
    EXPECT_TRUE(fake.Executed(32).empty());
    const std::vector<FakeRequest> sent = fake.Executed();
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_TRUE(IsPoll(sent[i]) || (sent[i].Command() == 3 && sent[i].Sub() == 1)) << i;
    EXPECT_FALSE(state.IsStopRequested());

    // The driver stays open and carries on once there is room.
    EXPECT_TRUE(DriverOpen());
    EXPECT_EQ(state.isOpen, 1);
    fake.SetFreeSlots(5);
    EXPECT_TRUE(state.Move(1, kSteps, nullptr, 1.0f, 1.0f, 0x20));
    EXPECT_EQ(fake.Executed(32).size(), 1u);
}

TEST_F(NetDriverTest, AControllerThatStopsAnsweringClosesTheDriver)
{
    // Over USB, where a silent controller is given up at once.
    struct Case
    {
        const char* name;
        bool bufferFull; // silent while the driver polls for space
    };
    const Case cases[] = {{"during a command", false}, {"while waiting for space", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeUsbRig rig;
        state.Connect(1, '1', 1234, 0, 0);
        ASSERT_TRUE(DriverOpen());
        std::atomic<int> polls{0};
        if (c.bufferFull) {
            rig.controller.SetFreeSlots(0);
            ASSERT_TRUE(Driver()->Update(-1));
            rig.controller.SetHook([&](const FakeRequest& r) {
                if (IsPoll(r) && ++polls == 2)
                    rig.controller.SetSilent(true);
            });
        } else {
            rig.controller.SetSilent(true);
        }
        EXPECT_FALSE(state.Marker(1));
        rig.controller.SetHook(nullptr);
        EXPECT_TRUE(rig.controller.Executed(240).empty());

        // Closed and cleared; the driver stays owned until the next connection.
        EXPECT_NE(state.controller, nullptr);
        EXPECT_FALSE(DriverOpen());
        EXPECT_EQ(rig.usb.OpenHandles(), 0);
        EXPECT_EQ(state.isOpen, 0);
        EXPECT_EQ(state.connectTime, 0);
        EXPECT_EQ(state.controllerType, 0);
        EXPECT_EQ(state.isValid, 0);
        EXPECT_TRUE(std::isnan(state.motorPosition.x));

        const int sends = rig.Sends();
        const std::vector<std::function<bool()>> forwarders = {
            [&] { return state.Marker(1); },
            [&] { return state.Move(1, kSteps, nullptr, 1.0f, 1.0f, 0); },
            [&] { return state.Output(1, 1, 1, 0); },
            [&] { return state.SetStop(true); },
            [&] { return state.Flush(1); },
            [&] { return state.Configure(); },
        };
        for (size_t i = 0; i < forwarders.size(); ++i)
            EXPECT_FALSE(forwarders[i]()) << i;
        state.UpdateNow();
        EXPECT_EQ(rig.Sends(), sends);
        EXPECT_EQ(state.isOpen, 0);
        state.Disconnect(); // before the fake USB layer goes
    }
}
