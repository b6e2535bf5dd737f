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

TEST_F(NetDriverTest, EmergencyStopDoesNotWaitBehindAnExchangeWithAControllerThatStoppedAnswering)
{
    // An ordinary exchange (12 sends, each followed by 12 waits of 100 ms)
    // is in flight on the engine thread, holding the machine-state lock, when
    // the controller stops answering or its replies get lost. The stop must
    // reach the controller long before that exchange would end.
    auto poll = [&] {
        std::lock_guard<PiRecursiveMutex> guard(state.lock); // as MachineState::UpdateNow
        return Driver()->Update(-1); // polls even within the millisecond of the last poll
    };
    auto move = [&] { return state.Move(1, kSteps, nullptr, 1.0f, 1.0f, 0x20); };
    auto marker = [&] { return state.Marker(1); };
    struct Case
    {
        const char* name;
        FakeFault fault; // for every request but the stop
        std::function<bool()> operation;
        int command;     // of the operation's request
    };
    const Case cases[] = {
        {"status poll, controller silent", FakeFault::DropRequest, poll, 1},
        {"move, controller silent", FakeFault::DropRequest, move, 32},
        {"marker, replies lost", FakeFault::DropReply, marker, 240},
    };
    Watchdog watchdog("emergency stop behind an exchange", 120.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectAndClear();
        // The first copy of the stop is lost as well: the stop's own exchange
        // must repeat it although the stop request is raised all along.
        std::atomic<int> stopCopies{0};
        fake.SetFaultFilter([&](const FakeRequest& r) {
            if (r.Command() == 3 && r.Sub() == 1)
                return ++stopCopies == 1 ? FakeFault::DropRequest : FakeFault::None;
            return c.fault;
        });

        std::atomic<int> operationResult{-1};
        std::thread engineThread([&] { operationResult = c.operation() ? 1 : 0; });
        EXPECT_TRUE(fake.WaitForRequests(1, 10000)); // the operation waits for its reply
        std::atomic<int> stopResult{-1};
        std::thread messageThread([&] { stopResult = state.SetStop(true) ? 1 : 0; });

        // The caller is back within its bound, well before the 14.4 s of the
        // exchange in flight; the stop (whose first copy is lost) is carried
        // out on the stop thread, also when that takes longer.
        EXPECT_TRUE(WaitFor([&] { return stopResult.load() != -1; }, 6.0));
        EXPECT_TRUE(WaitFor([&] { return !state.IsStopRequested(); }, 6.0));
        engineThread.join();
        messageThread.join();
        fake.SetFaultFilter(nullptr);

        EXPECT_EQ(operationResult, 0);
        EXPECT_EQ(stopCopies, 2);
        EXPECT_EQ(fake.Executed(3, 1).size(), 1u);
        EXPECT_EQ(fake.Requests().front().Command(), c.command);
        EXPECT_FALSE(state.IsStopRequested());
        // A cancelled exchange is no dead controller.
        EXPECT_TRUE(DriverOpen());
        EXPECT_EQ(state.isOpen, 1);
        EXPECT_NE(state.connectTime, 0);
    }

    // Once the stop was handled, exchanges run to their end again: this one
    // needs its repetition.
    fake.ClearRecord();
    fake.Script({FakeFault::DropRequest});
    EXPECT_TRUE(state.Marker(2));
    EXPECT_EQ(fake.Executed(240).size(), 1u);
    EXPECT_EQ(fake.RequestCount(), 2u);
    EXPECT_TRUE(DriverOpen());
}
