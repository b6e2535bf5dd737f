// The machine-state holder: choosing and opening the driver, the cleared
// state, the forwarders (through a driver that records its calls) and the
// emergency stop that does not wait behind a blocked driver.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ControllerSimTestSupport.h"
#include "controller/ControllerBase.h"
#include "controller/ControllerSim.h"
#include "controller/MachineState.h"

namespace
{
// Calls of the recording drivers, in order; shared so that it outlives them.
std::vector<std::string> gCalls;
std::mutex gCallsLock;

void Record(const std::string& text)
{
    std::lock_guard<std::mutex> lock(gCallsLock);
    gCalls.push_back(text);
}

std::vector<std::string> Calls()
{
    std::lock_guard<std::mutex> lock(gCallsLock);
    return gCalls;
}

void ClearCalls()
{
    std::lock_guard<std::mutex> lock(gCallsLock);
    gCalls.clear();
}

template <typename T>
std::string Join(const T* values, int n)
{
    if (values == nullptr)
        return "null";
    std::ostringstream s;
    for (int i = 0; i < n; ++i)
        s << (i ? "," : "") << +values[i];
    return s.str();
}

char gLinkStandIn;
DeviceLink* const kLink = reinterpret_cast<DeviceLink*>(&gLinkStandIn);

// How the next driver made by the factory behaves.
struct DriverPlan
{
    bool openResult = true;
    bool closesInOpen = false; // Open reports success but leaves it closed
    bool result = true;        // what every operation returns
    bool blockMoveUntilStop = false;
};
DriverPlan gPlan;
std::atomic<bool> gMoveWaiting{false};

class RecordingDriver : public ControllerBase
{
public:
    RecordingDriver()
    {
        type = 258;
        version = 20180110;
        requiredVersion = 20180110;
        serial = 4242;
        plan = gPlan;
    }
    ~RecordingDriver() override { Record("Delete"); }

    DeviceLink* GetDeviceLink() override { return kLink; }
    bool Open() override
    {
        Record("Open");
        open = !plan.closesInOpen;
        return plan.openResult;
    }
    bool Close() override
    {
        Record("Close");
        open = false;
        return true;
    }
    bool Update(int32_t ms) override { return Log("Update " + std::to_string(ms)); }
    bool IsOpen() override { return open; }
    bool Configure() override { return Log("Configure"); }
    bool Transfer(const uint8_t* request, uint8_t* reply) override
    {
        return Log("Transfer " + std::to_string(request[0]) + " " + std::to_string(reply[0]));
    }
    bool Marker(int32_t index) override { return Log("Marker " + std::to_string(index)); }
    bool SetStop(bool on) override
    {
        return Log("SetStop " + std::to_string(on) + " requested " +
                   std::to_string(gMachineState != nullptr && gMachineState->IsStopRequested()));
    }
    bool SetPosition(int32_t index, int32_t mask, const int32_t steps[9]) override
    {
        return Log("SetPosition " + std::to_string(index) + " " + std::to_string(mask) + " " + Join(steps, 9));
    }
    bool Begin(int32_t index, const int32_t steps[9], int32_t value) override
    {
        return Log("Begin " + std::to_string(index) + " " + Join(steps, 9) + " " + std::to_string(value));
    }
    bool End() override { return Log("End"); }
    bool Flush(int32_t index) override { return Log("Flush " + std::to_string(index)); }
    bool Discard() override { return Log("Discard"); }
    bool Move(int32_t index, const int32_t steps[9], const int16_t backlash[9], float speed, float acceleration,
              uint8_t flags) override
    {
        std::ostringstream s;
        s << "Move " << index << " " << Join(steps, 9) << " " << Join(backlash, 9) << " " << speed << " "
          << acceleration << " " << int(flags);
        if (plan.blockMoveUntilStop) {
            // Like a driver waiting for buffer space under the lock.
            Record(s.str());
            gMoveWaiting = true;
            const bool stopSeen = WaitFor([] { return gMachineState->IsStopRequested(); }, 30.0);
            Record(stopSeen ? "Move gave up on the stop request" : "Move timed out");
            return false;
        }
        return Log(s.str());
    }
    bool MoveBacklash(int32_t index, const int16_t backlash[9]) override
    {
        return Log("MoveBacklash " + std::to_string(index) + " " + Join(backlash, 9));
    }
    bool Probe(int32_t index, int32_t value) override
    {
        return Log("Probe " + std::to_string(index) + " " + std::to_string(value));
    }
    bool Delay(int32_t index, double seconds) override
    {
        std::ostringstream s;
        s << "Delay " << index << " " << seconds;
        return Log(s.str());
    }
    bool Spindle(int32_t index, int32_t on, bool variant, float speed) override
    {
        std::ostringstream s;
        s << "Spindle " << index << " " << on << " " << variant << " " << speed;
        return Log(s.str());
    }
    bool SpindleCmd(int32_t index, int32_t value, bool variant) override
    {
        return Log("SpindleCmd " + std::to_string(index) + " " + std::to_string(value) + " " +
                   std::to_string(variant));
    }
    bool Output(int32_t index, int32_t pin, int32_t value, uint8_t variant) override
    {
        return Log("Output " + std::to_string(index) + " " + std::to_string(pin) + " " + std::to_string(value) +
                   " " + std::to_string(variant));
    }
    bool OutputPWM(int32_t index, int32_t channel, bool variant, double frequency, double duty) override
    {
        std::ostringstream s;
        s << "OutputPWM " << index << " " << channel << " " << variant << " " << frequency << " " << duty;
        return Log(s.str());
    }
    bool ExtOut(int32_t index, int32_t word, int32_t single, const uint8_t* bytes, uint32_t count) override
    {
        return Log("ExtOut " + std::to_string(index) + " " + std::to_string(word) + " " + std::to_string(single) +
                   " " + Join(bytes, 1) + " " + std::to_string(count));
    }
    bool TXOut(int32_t index, const uint8_t* bytes, uint32_t count) override
    {
        return Log("TXOut " + std::to_string(index) + " " + Join(bytes, 1) + " " + std::to_string(count));
    }
    bool I2C(int32_t index, int32_t address, const uint8_t* bytes, uint32_t count, int32_t readCount,
             uint32_t timeout) override
    {
        return Log("I2C " + std::to_string(index) + " " + std::to_string(address) + " " + Join(bytes, 1) + " " +
                   std::to_string(count) + " " + std::to_string(readCount) + " " + std::to_string(timeout));
    }
    bool Input(int32_t index, int32_t a, int32_t b, uint32_t count) override
    {
        return Log("Input " + std::to_string(index) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
                   std::to_string(count));
    }
    bool ExtIn(int32_t index, int32_t a, int32_t b, int32_t c, uint32_t count) override
    {
        return Log("ExtIn " + std::to_string(index) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
                   std::to_string(c) + " " + std::to_string(count));
    }
    bool Aux(int32_t index, int32_t a, int32_t b, uint32_t count) override
    {
        return Log("Aux " + std::to_string(index) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
                   std::to_string(count));
    }
    bool THC(int32_t index, int32_t value) override
    {
        return Log("THC " + std::to_string(index) + " " + std::to_string(value));
    }

    bool open = false;
    DriverPlan plan;

private:
    bool Log(const std::string& text)
    {
        Record(text);
        return plan.result;
    }
};

ControllerBase* MakeRecordingDriver(int32_t connectionType, int32_t serial, int32_t ip, int32_t port)
{
    Record("Factory " + std::to_string(connectionType) + " " + std::to_string(serial) + " " + std::to_string(ip) +
           " " + std::to_string(port));
    return new RecordingDriver;
}

class MachineStateTest : public MachineEnvTest
{
protected:
    void SetUp() override
    {
        MachineEnvTest::SetUp();
        gPlan = DriverPlan{};
        gMoveWaiting = false;
        ClearCalls();
        savedFactory = MachineState::hardwareFactory;
        MachineState::hardwareFactory = &MakeRecordingDriver;
    }
    void TearDown() override
    {
        MachineEnvTest::TearDown();
        MachineState::hardwareFactory = savedFactory;
    }
    // Connects a recording driver through the USB branch and forgets the calls.
    void ConnectRecording()
    {
        state.Connect(1, '1', 4242, 0, 0);
        ASSERT_NE(state.controller, nullptr);
        ClearCalls();
    }
    RecordingDriver* Driver() { return static_cast<RecordingDriver*>(state.controller); }

    MachineState::HardwareFactory savedFactory = nullptr;

    // Marks fields that the cleared state sets apart.
    void Dirty()
    {
        state.isOpen = 1;
        state.controllerType = 77;
        state.sourceIndex = 5;
        state.motorPosition.x = 1.0;
        state.output = 9;
    }
    void ExpectCleared()
    {
        EXPECT_EQ(state.isOpen, 0);
        EXPECT_EQ(state.connectTime, 0);
        EXPECT_EQ(state.controllerType, 0);
        EXPECT_EQ(state.sourceIndex, -1);
        EXPECT_TRUE(std::isnan(state.motorPosition.x));
        EXPECT_EQ(state.output, 0u);
    }
};

const int32_t kSteps[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
const int16_t kBacklash[9] = {-1, -2, -3, -4, -5, -6, -7, -8, -9};
const uint8_t kBytes[4] = {42, 0, 0, 0};
uint8_t gRequest[512] = {17};
uint8_t gReply[512] = {23};

struct ForwarderCase
{
    const char* name;
    std::function<bool(MachineState&)> call;
    const char* recorded;
};

const std::vector<ForwarderCase>& ForwarderCases()
{
    static const std::vector<ForwarderCase> cases = {
        {"Configure", [](MachineState& m) { return m.Configure(); }, "Configure"},
        {"Transfer", [](MachineState& m) { return m.Transfer(gRequest, gReply); }, "Transfer 17 23"},
        {"Marker", [](MachineState& m) { return m.Marker(11); }, "Marker 11"},
        {"SetStop", [](MachineState& m) { return m.SetStop(false); }, "SetStop 0 requested 0"},
        {"SetPosition", [](MachineState& m) { return m.SetPosition(12, 0x1ff, kSteps); },
         "SetPosition 12 511 1,2,3,4,5,6,7,8,9"},
        {"Begin", [](MachineState& m) { return m.Begin(13, kSteps, 99); }, "Begin 13 1,2,3,4,5,6,7,8,9 99"},
        {"End", [](MachineState& m) { return m.End(); }, "End"},
        {"Flush", [](MachineState& m) { return m.Flush(14); }, "Flush 14"},
        {"Discard", [](MachineState& m) { return m.Discard(); }, "Discard"},
        {"Move", [](MachineState& m) { return m.Move(15, kSteps, kBacklash, 1.5f, 2.5f, 32); },
         "Move 15 1,2,3,4,5,6,7,8,9 -1,-2,-3,-4,-5,-6,-7,-8,-9 1.5 2.5 32"},
        {"Move without backlash", [](MachineState& m) { return m.Move(16, kSteps, nullptr, 3.0f, 4.0f, 1); },
         "Move 16 1,2,3,4,5,6,7,8,9 null 3 4 1"},
        {"MoveBacklash", [](MachineState& m) { return m.MoveBacklash(17, kBacklash); },
         "MoveBacklash 17 -1,-2,-3,-4,-5,-6,-7,-8,-9"},
        {"Probe", [](MachineState& m) { return m.Probe(18, 3); }, "Probe 18 3"},
        {"Delay", [](MachineState& m) { return m.Delay(19, 0.25); }, "Delay 19 0.25"},
        {"Spindle", [](MachineState& m) { return m.Spindle(20, -1, true, 1200.5f); }, "Spindle 20 -1 1 1200.5"},
        {"SpindleCmd", [](MachineState& m) { return m.SpindleCmd(21, 2, false); }, "SpindleCmd 21 2 0"},
        {"Output", [](MachineState& m) { return m.Output(22, 3, 1, 1); }, "Output 22 3 1 1"},
        {"OutputPWM", [](MachineState& m) { return m.OutputPWM(23, 6, true, 500.5, 12.25); },
         "OutputPWM 23 6 1 500.5 12.25"},
        {"ExtOut", [](MachineState& m) { return m.ExtOut(24, 2, 7, kBytes, 4); }, "ExtOut 24 2 7 42 4"},
        {"TXOut", [](MachineState& m) { return m.TXOut(25, kBytes, 3); }, "TXOut 25 42 3"},
        {"I2C", [](MachineState& m) { return m.I2C(26, 80, kBytes, 2, 5, 100); }, "I2C 26 80 42 2 5 100"},
        {"Input", [](MachineState& m) { return m.Input(27, 1, 2, 4); }, "Input 27 1 2 4"},
        {"ExtIn", [](MachineState& m) { return m.ExtIn(28, 1, 2, 3, 1); }, "ExtIn 28 1 2 3 1"},
        {"Aux", [](MachineState& m) { return m.Aux(29, 1, 2, 2); }, "Aux 29 1 2 2"},
        {"THC", [](MachineState& m) { return m.THC(30, 1); }, "THC 30 1"},
    };
    return cases;
}
} // namespace

TEST_F(MachineStateTest, EveryForwarderReachesAnOpenDriverWithItsArgumentsAndResult)
{
    for (const bool result : {true, false}) {
        gPlan.result = result;
        ConnectRecording();
        for (const ForwarderCase& c : ForwarderCases()) {
            SCOPED_TRACE(c.name);
            ClearCalls();
            EXPECT_EQ(c.call(state), result);
            EXPECT_EQ(Calls(), std::vector<std::string>{c.recorded});
        }
    }
}

TEST_F(MachineStateTest, EveryForwarderIsFalseWithoutAnOpenDriver)
{
    // No driver at all, then a driver that closed itself (it stays owned).
    for (const bool withClosedDriver : {false, true}) {
        if (withClosedDriver) {
            ConnectRecording();
            Driver()->open = false;
        }
        for (const ForwarderCase& c : ForwarderCases()) {
            SCOPED_TRACE(std::string(c.name) + (withClosedDriver ? ", closed driver" : ", no driver"));
            ClearCalls();
            EXPECT_FALSE(c.call(state));
            EXPECT_TRUE(Calls().empty());
        }
    }
}

TEST_F(MachineStateTest, ConnectChoosesTheDriverByTypeAndModel)
{
    struct Case
    {
        int32_t type, model;
        const char* factoryCall; // null: the hardware factory is not asked
        int32_t controllerType;  // of the open driver; 0 none
    };
    const Case cases[] = {
        {1, '1', "Factory 1 4242 0 0", 258},
        {1, '4', "Factory 1 4242 0 0", 258},
        {4097, 0, "Factory 4097 4242 16777343 4357", 258},
        {1, 0, nullptr, 0},
        {1, '5', nullptr, 0},
        {1, '0', nullptr, 0},
        {0, 0, nullptr, ControllerSim::kType},
        {17, '1', nullptr, ControllerSim::kType},
        {4113, 0, nullptr, ControllerSim::kType},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.model));
        ClearCalls();
        state.Connect(c.type, c.model, 4242, 16777343, 4357);
        const std::vector<std::string> calls = Calls();
        if (c.factoryCall != nullptr) {
            EXPECT_EQ(calls, (std::vector<std::string>{c.factoryCall, "Open"}));
        } else {
            EXPECT_TRUE(calls.empty());
        }
        EXPECT_EQ(state.controller != nullptr, c.controllerType != 0);
        EXPECT_EQ(dynamic_cast<ControllerSim*>(state.controller) != nullptr, c.controllerType == ControllerSim::kType);
        EXPECT_EQ(state.isOpen, c.controllerType != 0 ? 1 : 0);
        if (c.controllerType == ControllerSim::kType) {
            EXPECT_EQ(state.controllerType, ControllerSim::kType);
        }
        if (c.controllerType == 0) {
            ExpectCleared();
        }
        state.Disconnect();
    }
}

TEST_F(MachineStateTest, HardwareTypesLeaveNoDriverWithoutAFactory)
{
    MachineState::hardwareFactory = nullptr;
    for (const int32_t type : {1, 4097}) {
        state.Connect(type, '2', 1, 2, 3);
        EXPECT_EQ(state.controller, nullptr);
        ExpectCleared();
    }
}

TEST_F(MachineStateTest, SuccessfulConnectStampsTheTimeAndStoresIdentityInTheSettings)
{
    state.Connect(1, '2', 4242, 0, 0);
    ASSERT_NE(state.controller, nullptr);
    EXPECT_EQ(state.isOpen, 1);
    const int64_t first = state.connectTime;
    EXPECT_NE(first, 0);
    EXPECT_EQ(gSettings.firmware, 20180110);
    EXPECT_EQ(gSettings.serial, 4242);

    // A new connection closes and deletes the old driver first; its stamp
    // differs even within the same millisecond.
    ClearCalls();
    state.Connect(1, '2', 4242, 0, 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Close", "Delete", "Factory 1 4242 0 0", "Open"}));
    EXPECT_GT(state.connectTime, first);
}

TEST_F(MachineStateTest, FailedOpenDeletesTheDriverAndKeepsTheSettings)
{
    struct Case
    {
        const char* name;
        bool openResult, closesInOpen;
    };
    const Case cases[] = {{"Open refused", false, false}, {"closed during Open", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gPlan.openResult = c.openResult;
        gPlan.closesInOpen = c.closesInOpen;
        gSettings.firmware = 111;
        gSettings.serial = 222;
        ClearCalls();
        state.Connect(4097, 0, 4242, 1, 2);
        EXPECT_EQ(Calls(), (std::vector<std::string>{"Factory 4097 4242 1 2", "Open", "Close", "Delete"}));
        EXPECT_EQ(state.controller, nullptr);
        ExpectCleared();
        EXPECT_EQ(gSettings.firmware, 111);
        EXPECT_EQ(gSettings.serial, 222);
    }
}

TEST_F(MachineStateTest, UpdatePollsAnOpenDriverAndOtherwiseClearsTheState)
{
    Dirty();
    state.Update();
    ExpectCleared();

    ConnectRecording();
    state.Update();
    state.UpdateNow();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Update 100", "Update 0"}));
    EXPECT_EQ(state.GetDeviceLink(), kLink);

    // A driver that closed itself is no longer polled.
    Driver()->open = false;
    ClearCalls();
    Dirty();
    state.UpdateNow();
    EXPECT_TRUE(Calls().empty());
    ExpectCleared();
    EXPECT_EQ(state.GetDeviceLink(), kLink); // still owned until the next Connect or Disconnect
}

TEST_F(MachineStateTest, DisconnectAndDestructorCloseAndDeleteTheDriver)
{
    ConnectRecording();
    state.Disconnect();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Close", "Delete"}));
    EXPECT_EQ(state.controller, nullptr);
    EXPECT_EQ(state.GetDeviceLink(), nullptr);
    ExpectCleared();

    ClearCalls();
    {
        MachineState other;
        other.Connect(1, '3', 5, 0, 0);
        ASSERT_NE(other.controller, nullptr);
    }
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Factory 1 5 0 0", "Open", "Close", "Delete"}));
}

TEST_F(MachineStateTest, StopDoesNotWaitBehindADriverBlockedUnderTheLock)
{
    gPlan.blockMoveUntilStop = true;
    ConnectRecording();
    Watchdog watchdog("SetStop(true) behind a blocked Move", 60.0);

    std::atomic<int> moveResult{-1};
    std::thread engine([&] { moveResult = state.Move(1, kSteps, nullptr, 1.0f, 1.0f, 0) ? 1 : 0; });
    ASSERT_TRUE(WaitFor([] { return gMoveWaiting.load(); }));
    EXPECT_FALSE(state.IsStopRequested());

    EXPECT_TRUE(state.SetStop(true));
    engine.join();
    EXPECT_EQ(moveResult, 0);
    const std::vector<std::string> calls = Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1], "Move gave up on the stop request");
    // The driver's own stop still sees the request; it is withdrawn after.
    EXPECT_EQ(calls[2], "SetStop 1 requested 1");
    EXPECT_FALSE(state.IsStopRequested());

    // Releasing the stop raises no request.
    ClearCalls();
    EXPECT_TRUE(state.SetStop(false));
    EXPECT_EQ(Calls(), std::vector<std::string>{"SetStop 0 requested 0"});
}
