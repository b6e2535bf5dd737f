// The command builders: payloads, reply conventions, refusals and the
// configuration blocks from the settings.

#include "FakeUsb.h"

#include "controller/DeviceCommands.h"
#include "controller/DeviceLink.h"
#include "settings/MySettings.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One payload field: width 1, 2 or 4 bytes (little-endian), or -4 for a float.
struct Field
{
    int offset;
    int width;
    double value;
};

struct PayloadCase
{
    std::string name;
    std::function<int(DeviceLink*)> send;
    int command, sub;
    std::vector<Field> fields;
    std::vector<uint8_t> data; // bytes expected from dataOffset on
    int dataOffset = 24;
};

// Checks the listed fields and that every other payload byte is 0.
void ExpectPayload(const FakeRequest& r, const PayloadCase& c)
{
    std::vector<bool> covered(504, false);
    for (const Field& f : c.fields)
    {
        const int width = f.width < 0 ? 4 : f.width;
        for (int i = 0; i < width; ++i)
            covered[static_cast<size_t>(f.offset + i)] = true;
        if (f.width == -4)
            EXPECT_EQ(r.F32(f.offset), static_cast<float>(f.value)) << "offset " << f.offset;
        else if (f.width == 4)
            EXPECT_EQ(r.U32(f.offset), static_cast<uint32_t>(static_cast<int64_t>(f.value))) << "offset " << f.offset;
        else if (f.width == 2)
            EXPECT_EQ(r.U16(f.offset), static_cast<uint16_t>(static_cast<int64_t>(f.value))) << "offset " << f.offset;
        else
            EXPECT_EQ(r.U8(f.offset), static_cast<uint8_t>(static_cast<int64_t>(f.value))) << "offset " << f.offset;
    }
    for (size_t i = 0; i < c.data.size(); ++i)
    {
        covered[static_cast<size_t>(c.dataOffset) + i] = true;
        EXPECT_EQ(r.U8(c.dataOffset + static_cast<int>(i)), c.data[i]) << "data byte " << i;
    }
    for (int i = 0; i < 504; ++i)
    {
        if (!covered[static_cast<size_t>(i)])
        {
            ASSERT_EQ(r.U8(i), 0) << "payload byte " << i;
        }
    }
}

struct LinkCloser
{
    void operator()(DeviceLink* l) const { DevClose(l); }
};

class CommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = std::make_unique<SettingsStruct>(gSettings);
        gSettings.cycleTime = 0.001;
        gSettings.motorStepWidth = 12;
        gSettings.driverCurrent = 0.5;
        gSettings.thcAxis = -1;
        link.reset(DevOpen(DevTransportUsb, 1234, 0, 0));
        ASSERT_NE(link, nullptr);
        rig.controller.ClearRecord();
    }
    void TearDown() override
    {
        link.reset();
        gSettings = *saved;
    }
    void Configure() { ASSERT_EQ(DevConfigMotors(link.get()), DevOk); }
    // Runs a builder that must refuse: -151 and nothing sent.
    void ExpectRefused(const std::string& name, const std::function<int(DeviceLink*)>& send)
    {
        const size_t before = rig.controller.RequestCount();
        EXPECT_EQ(send(link.get()), DevErrRefused) << name;
        EXPECT_EQ(rig.controller.RequestCount(), before) << name;
    }

    std::unique_ptr<SettingsStruct> saved;
    FakeUsbRig rig;
    std::unique_ptr<DeviceLink, LinkCloser> link;
};

const int32_t kSteps[9] = {1, -2, 3, -4, 5, 100000, -100000, 2147483647, -2147483647 - 1};

std::vector<Field> StepFields(int offset)
{
    std::vector<Field> f;
    for (int i = 0; i < 9; ++i)
        f.push_back({offset + 4 * i, 4, static_cast<double>(kSteps[i])});
    return f;
}

std::vector<Field> Join(std::vector<Field> a, const std::vector<Field>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(CommandsTest, PayloadsOfEveryBuilder)
{
    Configure(); // cycle of 0.001 s: 204000 ticks
    const int16_t backlash[9] = {-1, 2, -3, 4, -5, 6, -7, 32767, -32768};
    std::vector<uint8_t> batch(504);
    for (size_t i = 0; i < batch.size(); ++i)
        batch[i] = static_cast<uint8_t>(i * 7 + 1);
    std::vector<uint8_t> tx(480);
    for (size_t i = 0; i < tx.size(); ++i)
        tx[i] = static_cast<uint8_t>(255 - i);
    const uint8_t three[3] = {1, 2, 3};
    const uint8_t five[1] = {5};
    const uint8_t zero[1] = {0};
    const uint8_t i2c[2] = {9, 8};

    const std::vector<PayloadCase> cases = {
        {"info", [](DeviceLink* l) { return DevInfo(l); }, 1, 0, {}, {}},
        {"status", [](DeviceLink* l) { return DevStatus(l); }, 1, 1, {}, {}},
        {"config read", [](DeviceLink* l) { return DevConfigRead(l); }, 1, 2, {}, {}},
        {"extended status", [](DeviceLink* l) { return DevExtStatus(l); }, 1, 3, {}, {}},
        {"network parameters",
         [](DeviceLink* l) { return DevSetNetParams(l, 0x0A00A8C0, 0x00FFFFFF, 4357, 0x5E4D0C2B1A00ull, 1); },
         2,
         1,
         {{0, 1, 1}, {8, 4, 0x0A00A8C0}, {12, 4, 0x00FFFFFF}, {16, 4, 4357}},
         {0x00, 0x1A, 0x2B, 0x0C, 0x4D, 0x5E},
         1},
        {"stop on", [](DeviceLink* l) { return DevSetStop(l, true); }, 3, 1, {}, {}},
        {"stop off", [](DeviceLink* l) { return DevSetStop(l, false); }, 3, 2, {}, {}},
        {"set position", [](DeviceLink* l) { return DevSetPosition(l, 7, -3, kSteps); }, 16, 0,
         Join({{0, 4, 7}, {4, 4, -3}}, StepFields(8)), {}},
        {"begin", [](DeviceLink* l) { return DevBegin(l, 5, kSteps, 9); }, 26, 128,
         Join({{0, 4, 5}, {4, 4, 204000}, {44, 4, 9}}, StepFields(8)), {}},
        {"end", [](DeviceLink* l) { return DevEnd(l); }, 26, 129, {{0, 4, -1}}, {}},
        {"probe", [](DeviceLink* l) { return DevProbe(l, 2, 5); }, 31, 0, {{0, 4, 2}, {4, 4, 5}}, {}},
        {"move",
         [&](DeviceLink* l) { return DevMove(l, 11, kSteps, 4080, 1.5f, 25.0f, 300, backlash, 7); },
         32,
         0,
         Join({{0, 4, 11}, {4, 1, 7}, {8, -4, 1.5}, {12, -4, 25.0}, {16, 4, 4080}, {76, 4, 300},
               {56, 2, -1}, {58, 2, 2}, {60, 2, -3}, {62, 2, 4}, {64, 2, -5}, {66, 2, 6}, {68, 2, -7},
               {70, 2, 32767}, {72, 2, -32768}},
              StepFields(20)),
         {}},
        {"move without backlash",
         [](DeviceLink* l) { return DevMove(l, 1, kSteps, 20, 2.0f, 3.0f, 5, nullptr, 0); },
         32,
         0,
         Join({{0, 4, 1}, {8, -4, 2.0}, {12, -4, 3.0}, {16, 4, 20}, {76, 4, 5}}, StepFields(20)),
         {}},
        {"batch", [&](DeviceLink* l) { return DevCommand(l, 32, 0, 0, batch.data(), 504); }, 32, 0, {}, batch, 0},
        {"delay", [](DeviceLink* l) { return DevDelay(l, 3, 1.5); }, 48, 0, {{0, 4, 3}, {4, 4, 1500}}, {}},
        {"delay rounds half away", [](DeviceLink* l) { return DevDelay(l, 1, 0.0025); }, 48, 0,
         {{0, 4, 1}, {4, 4, 3}}, {}},
        {"delay held", [](DeviceLink* l) { return DevDelay(l, 1, 2500000.0); }, 48, 0,
         {{0, 4, 1}, {4, 4, 2000000000}}, {}},
        {"output", [](DeviceLink* l) { return DevOutput(l, 64, 1, 2, 3); }, 64, 0,
         {{0, 4, 1}, {4, 4, 2}, {8, 4, 3}}, {}},
        {"output variant", [](DeviceLink* l) { return DevOutput(l, 65, -1, 0, 1); }, 65, 0,
         {{0, 4, -1}, {8, 4, 1}}, {}},
        {"pwm", [](DeviceLink* l) { return DevOutputPWM(l, 65, 2, 1, 1000.25, 0.5); }, 65, 1,
         {{0, 4, 2}, {4, 4, 1}, {8, 4, 10003}, {12, 4, 500}}, {}},
        {"pwm negative rounds away", [](DeviceLink* l) { return DevOutputPWM(l, 64, 0, 0, -0.25, -0.0025); }, 64, 1,
         {{8, 4, -3}, {12, 4, -3}}, {}},
        {"spindle", [](DeviceLink* l) { return DevSpindle(l, 67, 4, 1, 12000.f, 0.5f, 1500.0, 50.0); }, 67, 0,
         {{0, 4, 4}, {8, 1, 1}, {12, -4, 12000.0}, {16, -4, 0.5}, {20, 4, 15000}, {24, 4, 50000}}, {}},
        {"spindle command", [](DeviceLink* l) { return DevSpindleCmd(l, 69, -1, 1); }, 69, 1, {{0, 4, -1}}, {}},
        {"spindle command 255", [](DeviceLink* l) { return DevSpindleCmd(l, 68, 3, 255); }, 68, 255, {{0, 4, 3}},
         {}},
        {"extension bytes", [&](DeviceLink* l) { return DevExtOut(l, 1, 2, 0, three, 3); }, 72, 0,
         {{0, 4, 1}, {4, 4, 2}, {12, 4, 3}}, {1, 2, 3}},
        {"extension single on", [&](DeviceLink* l) { return DevExtOut(l, 1, 2, 1, five, 1); }, 72, 0,
         {{0, 4, 1}, {4, 4, 2}, {8, 4, 1}, {12, 4, 1}, {24, 1, 1}}, {}},
        {"extension single off", [&](DeviceLink* l) { return DevExtOut(l, 1, 2, 1, zero, 1); }, 72, 0,
         {{0, 4, 1}, {4, 4, 2}, {8, 4, 1}, {12, 4, 1}, {24, 1, 0}}, {}},
        {"serial bytes", [&](DeviceLink* l) { return DevTXOut(l, 9, tx.data(), 480); }, 73, 0,
         {{0, 4, 9}, {12, 4, 480}}, tx},
        {"i2c", [&](DeviceLink* l) { return DevI2C(l, 1, 0x50, i2c, 2, 4, 6); }, 74, 0,
         {{0, 4, 1}, {8, 4, 0x50}, {12, 4, 2}, {16, 4, 4}, {20, 4, 6}}, {9, 8}},
        {"input", [](DeviceLink* l) { return DevInput(l, 1, 2, 3, 4); }, 75, 0,
         {{0, 4, 1}, {8, 4, 2}, {16, 4, 3}, {20, 4, 4}}, {}},
        {"extension input", [](DeviceLink* l) { return DevExtIn(l, 1, 2, 3, 4, 5); }, 76, 0,
         {{0, 4, 1}, {4, 4, 2}, {8, 4, 3}, {16, 4, 4}, {20, 4, 5}}, {}},
        {"aux", [](DeviceLink* l) { return DevAux(l, 1, 2, 3, 480); }, 77, 0,
         {{0, 4, 1}, {8, 4, 2}, {16, 4, 3}, {20, 4, 480}}, {}},
        {"torch height", [](DeviceLink* l) { return DevTHC(l, 3, 1); }, 80, 0, {{0, 4, 3}, {4, 1, 1}}, {}},
        {"restart", [](DeviceLink* l) { return DevRestart(l); }, 239, 0, {}, {}},
        {"marker", [](DeviceLink* l) { return DevMarker(l, 77); }, 240, 0, {{0, 4, 77}}, {}},
    };
    for (const PayloadCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        rig.controller.ClearRecord();
        EXPECT_EQ(c.send(link.get()), DevOk);
        const std::vector<FakeRequest> sent = rig.controller.Executed();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].Command(), c.command);
        EXPECT_EQ(sent[0].Sub(), c.sub);
        EXPECT_EQ(sent[0].Argument(), 0);
        ExpectPayload(sent[0], c);
    }
}

TEST_F(CommandsTest, RefusalsSendNothing)
{
    Configure();
    const uint8_t bytes[4] = {1, 2, 3, 4};
    const int32_t steps[9] = {};
    const std::vector<std::pair<std::string, std::function<int(DeviceLink*)>>> cases = {
        {"ext out negative count", [&](DeviceLink* l) { return DevExtOut(l, 1, 0, 0, bytes, -1); }},
        {"ext out 481 bytes", [&](DeviceLink* l) { return DevExtOut(l, 1, 0, 0, bytes, 481); }},
        {"ext out no bytes", [](DeviceLink* l) { return DevExtOut(l, 1, 0, 1, nullptr, 1); }},
        {"serial negative count", [&](DeviceLink* l) { return DevTXOut(l, 1, bytes, -5); }},
        {"serial 481 bytes", [&](DeviceLink* l) { return DevTXOut(l, 1, bytes, 481); }},
        {"serial no bytes", [](DeviceLink* l) { return DevTXOut(l, 1, nullptr, 0); }},
        {"i2c negative count", [&](DeviceLink* l) { return DevI2C(l, 1, 2, bytes, -2147483647 - 1, 0, 0); }},
        {"i2c 481 bytes", [&](DeviceLink* l) { return DevI2C(l, 1, 2, bytes, 481, 0, 0); }},
        {"i2c no bytes", [](DeviceLink* l) { return DevI2C(l, 1, 2, nullptr, 1, 0, 0); }},
        {"input negative count", [](DeviceLink* l) { return DevInput(l, 1, 2, 3, -1); }},
        {"input 481", [](DeviceLink* l) { return DevInput(l, 1, 2, 3, 481); }},
        {"ext in negative count", [](DeviceLink* l) { return DevExtIn(l, 1, 2, 3, 4, -1); }},
        {"ext in 481", [](DeviceLink* l) { return DevExtIn(l, 1, 2, 3, 4, 481); }},
        {"aux negative count", [](DeviceLink* l) { return DevAux(l, 1, 2, 3, -1); }},
        {"aux 481", [](DeviceLink* l) { return DevAux(l, 1, 2, 3, 481); }},
        {"pwm frequency NaN", [](DeviceLink* l) { return DevOutputPWM(l, 64, 1, 0, kNaN, 0.5); }},
        {"pwm frequency infinite", [](DeviceLink* l) { return DevOutputPWM(l, 64, 1, 0, kInf, 0.5); }},
        {"pwm frequency too large", [](DeviceLink* l) { return DevOutputPWM(l, 64, 1, 0, 3e8, 0.5); }},
        {"pwm duty NaN", [](DeviceLink* l) { return DevOutputPWM(l, 64, 1, 0, 100, kNaN); }},
        {"pwm duty too small", [](DeviceLink* l) { return DevOutputPWM(l, 64, 1, 0, 100, -3e6); }},
        {"spindle frequency NaN", [](DeviceLink* l) { return DevSpindle(l, 66, 0, 1, 1.f, 1.f, kNaN, 50); }},
        {"spindle frequency infinite", [](DeviceLink* l) { return DevSpindle(l, 66, 0, 1, 1.f, 1.f, -kInf, 50); }},
        {"spindle duty too large", [](DeviceLink* l) { return DevSpindle(l, 66, 0, 1, 1.f, 1.f, 1500, 1e7); }},
        {"batch too long", [&](DeviceLink* l) { return DevCommand(l, 32, 0, 0, bytes, 505); }},
        {"batch negative length", [&](DeviceLink* l) { return DevCommand(l, 32, 0, 0, bytes, -1); }},
        {"batch without data", [](DeviceLink* l) { return DevCommand(l, 32, 0, 0, nullptr, 4); }},
        {"output command outside its pair", [](DeviceLink* l) { return DevOutput(l, 66, 1, 2, 3); }},
        {"pwm command outside its pair", [](DeviceLink* l) { return DevOutputPWM(l, 63, 1, 2, 3, 4); }},
        {"spindle command outside its pair", [](DeviceLink* l) { return DevSpindle(l, 65, 0, 1, 1, 1, 1, 1); }},
        {"spindle sub-command above 255", [](DeviceLink* l) { return DevSpindleCmd(l, 68, 0, 256); }},
        {"spindle sub-command negative", [](DeviceLink* l) { return DevSpindleCmd(l, 69, 0, -1); }},
        {"spindle command pair", [](DeviceLink* l) { return DevSpindleCmd(l, 70, 0, 1); }},
        {"position without steps", [](DeviceLink* l) { return DevSetPosition(l, 0, 0, nullptr); }},
        {"begin without steps", [](DeviceLink* l) { return DevBegin(l, 0, nullptr, 0); }},
        {"move without deltas", [](DeviceLink* l) { return DevMove(l, 0, nullptr, 1, 1, 1, 1, nullptr, 0); }},
    };
    for (const auto& c : cases)
        ExpectRefused(c.first, c.second);
    // The same link still sends what is sound.
    EXPECT_EQ(DevBegin(link.get(), 0, steps, 0), DevOk);
}

TEST_F(CommandsTest, DelayOfNoTimeSendsNothing)
{
    for (double seconds : {0.0, -1.0, -kInf, kNaN})
    {
        EXPECT_EQ(DevDelay(link.get(), 1, seconds), DevOk) << seconds;
        EXPECT_EQ(DevDelay(nullptr, 1, seconds), DevOk) << seconds;
    }
    EXPECT_EQ(rig.controller.RequestCount(), 0u);
}

TEST_F(CommandsTest, EveryBuilderNeedsALink)
{
    const uint8_t b[1] = {0};
    const int32_t s[9] = {};
    const std::vector<std::function<int()>> calls = {
        [] { return DevInfo(nullptr); }, [] { return DevStatus(nullptr); }, [] { return DevConfigRead(nullptr); },
        [] { return DevExtStatus(nullptr); }, [] { return DevSetNetParams(nullptr, 0, 0, 0, 0, 0); },
        [] { return DevConfigMotors(nullptr); }, [] { return DevConfigOutputInvert(nullptr); },
        [] { return DevConfigInputInvert(nullptr); }, [] { return DevConfigLimitInvert(nullptr); },
        [] { return DevConfigJogInvert(nullptr); }, [] { return DevConfigIo(nullptr); },
        [] { return DevConfigCommit(nullptr); }, [] { return DevConfigExt(nullptr); },
        [] { return DevConfigRefPins(nullptr); }, [] { return DevConfigSpindlePins(nullptr); },
        [] { return DevConfigThc(nullptr); }, [] { return DevConfigDriver(nullptr); },
        [] { return DevSetStop(nullptr, true); }, [&] { return DevSetPosition(nullptr, 0, 0, s); },
        [&] { return DevBegin(nullptr, 0, s, 0); }, [] { return DevEnd(nullptr); },
        [] { return DevProbe(nullptr, 0, 0); }, [&] { return DevMove(nullptr, 0, s, 0, 0, 0, 0, nullptr, 0); },
        [&] { return DevCommand(nullptr, 32, 0, 0, b, 1); }, [] { return DevDelay(nullptr, 0, 1.0); },
        [] { return DevOutput(nullptr, 64, 0, 0, 0); }, [] { return DevOutputPWM(nullptr, 64, 0, 0, 0, 0); },
        [] { return DevSpindle(nullptr, 66, 0, 0, 0, 0, 0, 0); }, [] { return DevSpindleCmd(nullptr, 68, 0, 0); },
        [&] { return DevExtOut(nullptr, 0, 0, 0, b, 1); }, [&] { return DevTXOut(nullptr, 0, b, 1); },
        [&] { return DevI2C(nullptr, 0, 0, b, 1, 0, 0); }, [] { return DevInput(nullptr, 0, 0, 0, 0); },
        [] { return DevExtIn(nullptr, 0, 0, 0, 0, 0); }, [] { return DevAux(nullptr, 0, 0, 0, 0); },
        [] { return DevTHC(nullptr, 0, 0); }, [] { return DevRestart(nullptr); }, [] { return DevMarker(nullptr, 0); },
    };
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(calls[i](), DevErrNoPacket) << "call " << i;
}

TEST_F(CommandsTest, MotionCommandsWaitForAnAcceptedConfiguration)
{
    const int32_t steps[9] = {};
    const uint8_t batch[504] = {};
    auto refusedAll = [&](const char* when) {
        SCOPED_TRACE(when);
        ExpectRefused("begin", [&](DeviceLink* l) { return DevBegin(l, 0, steps, 0); });
        ExpectRefused("move", [&](DeviceLink* l) { return DevMove(l, 0, steps, 1, 1, 1, 0, nullptr, 0); });
        ExpectRefused("batch", [&](DeviceLink* l) { return DevCommand(l, 32, 0, 0, batch, 504); });
    };
    refusedAll("before any configuration");
    EXPECT_FALSE(DevIsConfigured(link.get()));

    // The controller answers the read with 0 ticks: still not configured.
    EXPECT_EQ(DevConfigRead(link.get()), DevOk);
    refusedAll("after reading an unconfigured controller");

    // A duplicate reply to the first block copies nothing.
    rig.controller.Script({FakeFault::DropReply});
    EXPECT_EQ(DevConfigMotors(link.get()), DevDuplicate);
    refusedAll("after a duplicate reply");

    EXPECT_EQ(DevConfigMotors(link.get()), DevOk);
    EXPECT_TRUE(DevIsConfigured(link.get()));
    EXPECT_EQ(DevBegin(link.get(), 0, steps, 0), DevOk);
    EXPECT_EQ(DevMove(link.get(), 0, steps, 1, 1, 1, 0, nullptr, 0), DevOk);

    // A controller echo beyond half a second of ticks does not count.
    rig.controller.SetReply(1, 2, {0x81, 0x6A, 0x14, 0x06}); // 102000001
    EXPECT_EQ(DevConfigRead(link.get()), DevOk);
    refusedAll("with an echo out of range");
}

TEST_F(CommandsTest, ExtendedStatusFollowsOnlyWhenAnnounced)
{
    Configure();
    rig.controller.ClearRecord();
    rig.controller.SetFreeSlots(9);
    EXPECT_EQ(DevStatus(link.get()), DevOk);
    EXPECT_EQ(rig.controller.RequestCount(), 1u);
    EXPECT_EQ(link->extStatusPending, 0);

    std::vector<uint8_t> block(204);
    DevPut32(block.data() + 4, 100001);
    block[203] = 0x5C;
    rig.controller.SetExtStatus(block);
    for (auto send : std::vector<std::function<int(DeviceLink*)>>{[](DeviceLink* l) { return DevStatus(l); },
                                                                   [](DeviceLink* l) { return DevMarker(l, 1); }})
    {
        rig.controller.SetExtStatus(block);
        rig.controller.ClearRecord();
        link->extStatusPending = 0;
        std::memset(link->extStatus, 0, sizeof link->extStatus);
        EXPECT_EQ(send(link.get()), DevOk);
        const std::vector<FakeRequest> sent = rig.controller.Requests();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[1].Command(), 1);
        EXPECT_EQ(sent[1].Sub(), 3);
        EXPECT_EQ(link->extStatusPending, 1);
        EXPECT_EQ(DevGet32(link->extStatus + 4), 100001u);
        EXPECT_EQ(link->extStatus[203], 0x5C);
        EXPECT_EQ(DevGet16(link->status), 9);
    }

    // The builder's result is that of the follow-up.
    rig.controller.SetExtStatus(block);
    rig.controller.Script({FakeFault::None, FakeFault::DropRequest, FakeFault::DropRequest, FakeFault::DropRequest,
                           FakeFault::DropRequest});
    link->extStatusPending = 0;
    EXPECT_EQ(DevStatus(link.get()), DevErrNoReply);
    EXPECT_EQ(link->extStatusPending, 0);
}

// ---------------------------------------------------------------------------
// Configuration blocks from a settings file.

class ConfigBlocksTest : public CommandsTest
{
protected:
    void SetUp() override
    {
        CommandsTest::SetUp();
        const auto path = TestSupport::FixturePath("controller", "device.settings");
        store = std::make_unique<MySettings>(juce::File(std::filesystem::absolute(path).string()), "Settings");
        store->readOnly = true;
        ASSERT_TRUE(store->getAllProperties().containsKey("cycleTime")) << path;
        gMySettings = store.get();
        LoadSettings();
        gMySettings = nullptr;
    }
    void TearDown() override
    {
        store.reset();
        CommandsTest::TearDown();
    }
    std::unique_ptr<MySettings> store;
};

TEST_F(ConfigBlocksTest, BlocksCarryTheSettings)
{
    const std::vector<PayloadCase> cases = {
        {"motors", DevConfigMotors, 2, 2,
         {{0, 4, 102000000}, {4, 2, 2040}, {6, 4, 0x105}, {10, 4, 0x102}, {14, 1, 8}, {15, 1, 7}, {16, 1, 6},
          {17, 1, 5}, {18, 1, 4}, {19, 1, 3}, {20, 1, 2}, {21, 1, 1}, {22, 1, 0}},
         {}},
        {"output invert", DevConfigOutputInvert, 2, 3, {{0, 4, 0x81}}, {}},
        {"input invert", DevConfigInputInvert, 2, 4, {{0, 2, 0x82}}, {}},
        {"limit invert", DevConfigLimitInvert, 2, 5, {{0, 2, 0x100}}, {}},
        {"jog invert", DevConfigJogInvert, 2, 6, {{0, 2, 0x401}}, {}},
        {"inputs and outputs", DevConfigIo, 2, 7,
         {{0, 1, 1}, {1, 1, 0}, {2, 1, 1}, {3, 1, 1}, {4, 1, 1}, {5, 1, 0}, {6, 2, 400}, {93, 1, 1}, {94, 2, 600},
          {97, 1, 1}, {98, 2, 2}, {100, 2, 1500}, {103, 1, 1}, {104, 2, 1024}, {106, 1, 1}, {107, 1, 1},
          {108, 1, 0}, {109, 1, 1}},
         {}},
        {"commit", DevConfigCommit, 2, 8, {}, {}},
        {"extension", DevConfigExt, 2, 9, {{0, 1, 1}, {1, 1, 0}, {4, 4, 200000}, {8, 4, 9600}, {12, 4, 100000}}, {}},
        {"reference pins", DevConfigRefPins, 2, 10, {}, {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0, 9, 5, 3, 4}, 0},
        {"spindle pins", DevConfigSpindlePins, 2, 11, {}, {1, 2, 3, 4, 5}, 0},
        // Range -1.5 and 2.25 at 400 steps per unit; the speed 300 goes as
        // the largest a byte holds.
        {"torch height", DevConfigThc, 2, 12, {{0, 1, 6}, {1, 1, 7}, {2, 1, 8}, {3, 1, 2}, {4, 4, -600}, {8, 4, 900},
                                               {12, 1, 255}},
         {}},
        // 2.5 x 0.5 / 3.3 x 1024 = 387.88
        {"driver", DevConfigDriver, 2, 13, {{0, 1, 5}, {4, 2, 388}}, {}},
    };
    for (const PayloadCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        rig.controller.ClearRecord();
        std::memset(link->configEcho, 0xEE, sizeof link->configEcho);
        EXPECT_EQ(c.send(link.get()), DevOk);
        const std::vector<FakeRequest> sent = rig.controller.Executed();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].Command(), c.command);
        EXPECT_EQ(sent[0].Sub(), c.sub);
        ExpectPayload(sent[0], c);
        // The reply is kept: the controller echoes the cycle ticks.
        EXPECT_EQ(DevGet32(link->configEcho), 102000000u);
        EXPECT_EQ(link->configEcho[111], 0);
    }
    EXPECT_EQ(rig.controller.CycleTicks(), 102000000u);
}

TEST_F(ConfigBlocksTest, SettingsThatDoNotFitAreRefused)
{
    struct Case
    {
        const char* name;
        void (*change)(SettingsStruct&);
        std::function<int(DeviceLink*)> send;
    };
    const Case cases[] = {
        {"cycle of 0.6 s", [](SettingsStruct& s) { s.cycleTime = 0.6; }, DevConfigMotors},
        {"cycle NaN", [](SettingsStruct& s) { s.cycleTime = kNaN; }, DevConfigMotors},
        {"negative cycle", [](SettingsStruct& s) { s.cycleTime = -0.001; }, DevConfigMotors},
        {"step width beyond 16 bits", [](SettingsStruct& s) { s.motorStepWidth = 400; }, DevConfigMotors},
        {"driver current NaN", [](SettingsStruct& s) { s.driverCurrent = kNaN; }, DevConfigDriver},
        {"driver current too large", [](SettingsStruct& s) { s.driverCurrent = 1000; }, DevConfigDriver},
        {"driver current negative", [](SettingsStruct& s) { s.driverCurrent = -1; }, DevConfigDriver},
        {"torch range too large", [](SettingsStruct& s) { s.thcRangeMax = 1e7; }, DevConfigThc},
        {"torch range NaN", [](SettingsStruct& s) { s.thcRangeMin = kNaN; }, DevConfigThc},
        {"torch steps infinite", [](SettingsStruct& s) { s.motorStepsPerUnit[2] = kInf; }, DevConfigThc},
        {"torch axis beyond the motors", [](SettingsStruct& s) { s.thcAxis = 9; }, DevConfigThc},
    };
    const SettingsStruct loaded = gSettings;
    for (const Case& c : cases)
    {
        gSettings = loaded;
        c.change(gSettings);
        ExpectRefused(c.name, c.send);
    }
}

TEST_F(ConfigBlocksTest, TorchRangesAreZeroWithoutATorchAxis)
{
    gSettings.thcAxis = -1;
    gSettings.thcRangeMax = kNaN;
    EXPECT_EQ(DevConfigThc(link.get()), DevOk);
    const FakeRequest r = rig.controller.Executed().back();
    EXPECT_EQ(r.I32(4), 0);
    EXPECT_EQ(r.I32(8), 0);
    EXPECT_EQ(r.U8(3), 0xFF);
}

} // namespace
