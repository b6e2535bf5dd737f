// The hardware driver's input/output operations against the fake controller:
// the spindle's output pair in each output mode, one command per operation
// with its payload, the argument checks that refuse without sending, and the
// raw transfer.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ControllerBrevanticTestSupport.h"
#include "controller/DeviceLink.h"
#include "core/Report.h"

namespace
{
// Four distinct values, so a misplaced byte in a payload shows. Cases that pass a length of 481
// with this array rely on the refusal coming before any byte is read.
const uint8_t kBytes[4] = {0x11, 0x22, 0x33, 0x44};
// Distinct magnitudes with alternating signs, so a swapped axis or a lost sign shows in the
// SetPosition payload.
const int32_t kSteps[9] = {1, -2, 3, -4, 5, -6, 7, -8, 9};
const double kNaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

// Each row sets the spindle settings, calls Spindle once and reads back the single request.
// Direction and speed travel apart: the on value goes as a byte at payload offset 8, the speed as
// a magnitude at 12, followed by the fraction and the two output values.
TEST_F(NetDriverTest, SpindleSendsTheOutputPairOfEachOutputMode)
{
    enum Mode
    {
        Plain,
        Pwm,
        Rc
    };
    struct Case
    {
        const char* name;
        // Picks the two settings flags written before the call; Plain leaves both at 0.
        Mode mode;
        int32_t on;
        // Selects the command: false gives 66, true gives 67 with the same payload.
        bool variant;
        float speed;
        // The lowest output speed and the override factor, where 1.0 is 100 %. The word override
        // is special only in member function declarations, so it is a valid field name here.
        double min, override;
        int command;
        // Expected share of the speed range after override and limits, from 0 to 1.
        float fraction;
        int32_t outA; // frequency x 10
        int32_t outB; // duty x 1000
    };
    // The expected fractions put the top speed at 24000. For "plain, override", 6000 / 24000 =
    // 0.25, times 1.5 is 0.375, and the first output is 0.375 x 30000 = 11250. A product above 1
    // is capped: 18000 / 24000 x 2.0 = 1.5 becomes 1.0. Switching off zeroes both outputs in the
    // plain and PWM modes, but the RC mode goes on sending 500 and 8000. In every off row the
    // fraction field still carries 0.5, so it follows the speed and not the on value.
    const Case cases[] = {
        {"plain, half speed", Plain, 1, false, 12000.0f, 0.0, 1.0, 66, 0.5f, 15000, 50000},
        {"plain, off", Plain, 0, false, 12000.0f, 0.0, 1.0, 66, 0.5f, 0, 0},
        {"plain, unbuffered", Plain, 1, true, 12000.0f, 0.0, 1.0, 67, 0.5f, 15000, 50000},
        {"plain, reverse speed", Plain, 2, false, -6000.0f, 0.0, 1.0, 66, 0.25f, 7500, 50000},
        {"plain, below the minimum", Plain, 1, false, 600.0f, 1200.0, 1.0, 66, 0.0f, 0, 50000},
        {"plain, above the maximum", Plain, 1, false, 50000.0f, 0.0, 1.0, 66, 1.0f, 30000, 50000},
        {"plain, override capped", Plain, 1, false, 18000.0f, 0.0, 2.0, 66, 1.0f, 30000, 50000},
        {"plain, override", Plain, 1, false, 6000.0f, 0.0, 1.5, 66, 0.375f, 11250, 50000},
        {"PWM, half speed", Pwm, 1, false, 12000.0f, 0.0, 1.0, 66, 0.5f, 120000, 50000},
        {"PWM, off", Pwm, 0, false, 12000.0f, 0.0, 1.0, 66, 0.5f, 0, 0},
        {"RC servo, half speed", Rc, 1, false, 12000.0f, 0.0, 1.0, 66, 0.5f, 500, 8000},
        {"RC servo, off keeps the pulse", Rc, 0, false, 12000.0f, 0.0, 1.0, 66, 0.5f, 500, 8000},
        {"RC servo, stopped", Rc, 1, false, 0.0f, 0.0, 1.0, 66, 0.0f, 500, 4000},
    };
    ConnectAndClear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both flags are written for every row, so no mode carries over from the row before.
        gSettings.ioOutputSpindleUsePWM = c.mode == Pwm ? 1 : 0;
        gSettings.ioOutputSpindleUseRC = c.mode == Rc ? 1 : 0;
        gSettings.ioOutputSpindleSpeedMin = c.min;
        gSettings.speedSpindleOverride = c.override;
        // Clearing per row lets the size check below mean exactly one request for this call.
        fake.ClearRecord();
        ASSERT_TRUE(state.Spindle(9, c.on, c.variant, c.speed));
        const std::vector<FakeRequest> sent = fake.Executed();
        ASSERT_EQ(sent.size(), 1u);
        const FakeRequest& r = sent[0];
        EXPECT_EQ(r.Command(), c.command);
        EXPECT_EQ(r.I32(0), 9);
        EXPECT_EQ(r.U8(8), static_cast<uint8_t>(c.on));
        // Exact comparison works because the speed is passed on as the same float, only without
        // its sign: -6000 arrives as 6000.
        EXPECT_EQ(r.F32(12), std::fabs(c.speed));
        EXPECT_FLOAT_EQ(r.F32(16), c.fraction);
        EXPECT_EQ(r.I32(20), c.outA);
        EXPECT_EQ(r.I32(24), c.outB);
    }
}

// With an output range of 1000..24000 rpm the override scales the fraction
// within the range; at or below its lowest speed the output stands at 0
// whatever the override, and an override up past the top stops at the top;
// the driver says so once per change of the speed or the override (a slow
// thread's S300 and the override keys).
TEST_F(NetDriverTest, SpindleOverrideTheOutputCannotFollowIsToldOncePerChange)
{
    struct Case
    {
        const char* name;
        int32_t on;
        float speed;
        double override;
        float fraction;
        // Expected message: only for a turning spindle whose override is not 100 % and whose
        // output is held at 0 or at the top, and not when speed and override are as last told.
        bool told;
    };
    // The rows build on each other, because the driver remembers what it last told; reordering
    // them changes the expected messages. The stopped row shows that stopping neither tells nor
    // forgets: turning again at 300 and 1.1 stays quiet. The speed is limited before the override
    // applies, so 30000 at 0.8 gives 0.8 and not 29000 / 23000 x 0.8. At 1023 the fraction is 23 /
    // 23000 x 1.5 = 0.0015, just off the bottom, so nothing is told. At 22000 an override of 1.2
    // gives about 1.096, which is capped and told, while 1.04 gives about 0.95 and is not.
    const Case cases[] = {
        {"in range, override up", 1, 12000.0f, 1.1, 11000.0f / 23000.0f * 1.1f, false},
        {"in range, override down", 1, 12000.0f, 0.9, 11000.0f / 23000.0f * 0.9f, false},
        {"below the range at 100 %", 1, 300.0f, 1.0, 0.0f, false},
        {"below the range, override up", 1, 300.0f, 1.1, 0.0f, true},
        {"the same command again", 1, 300.0f, 1.1, 0.0f, false},
        {"spindle stopped", 0, 300.0f, 1.2, 0.0f, false},
        {"turning again as before", 1, 300.0f, 1.1, 0.0f, false},
        {"below the range, override down", 2, -300.0f, 0.8, 0.0f, true},
        {"another speed below the range", 1, 600.0f, 0.8, 0.0f, true},
        {"at the lowest speed", 1, 1000.0f, 0.8, 0.0f, true},
        {"back to 100 %", 1, 1000.0f, 1.0, 0.0f, false},
        {"up again", 1, 1000.0f, 1.1, 0.0f, true},
        {"just above the lowest speed", 1, 1023.0f, 1.5, 0.0015f, false},
        {"at the top speed, override up", 1, 24000.0f, 1.2, 1.0f, true},
        {"above the range, override down", 1, 30000.0f, 0.8, 0.8f, false},
        {"in range, override up past the top", 1, 22000.0f, 1.2, 1.0f, true},
        {"the same command again at the top", 1, 22000.0f, 1.2, 1.0f, false},
        {"in range, override up to just below the top", 1, 22000.0f, 1.04, 21000.0f / 23000.0f * 1.04f, false},
    };
    ConnectAndClear();
    // A minimum above zero makes the fraction (speed - 1000) / 23000, which separates scaling
    // within the range from scaling the speed itself.
    gSettings.ioOutputSpindleSpeedMin = 1000.0;
    gSettings.ioOutputSpindleSpeedMax = 24000.0;
    Report::ClearLog();
    Report::SetStatus("");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gSettings.speedSpindleOverride = c.override;
        fake.ClearRecord();
        // The log grows over the whole loop, so each row is judged by the difference from this
        // count.
        const size_t before = Report::LogLines().size();
        ASSERT_TRUE(state.Spindle(9, c.on, true, c.speed));
        const std::vector<FakeRequest> sent = fake.Executed();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].F32(12), std::fabs(c.speed));
        // A tolerance is needed because the expected fractions are themselves rounded float
        // arithmetic.
        EXPECT_NEAR(sent[0].F32(16), c.fraction, 1e-6);
        const std::vector<std::string> lines = Report::LogLines();
        ASSERT_EQ(lines.size(), before + (c.told ? 1u : 0u));
        if (c.told) {
            // Rounding rather than truncating keeps the text right when a factor such as 1.1 times
            // 100 is not exactly 110 in binary.
            const std::string percent = std::to_string(std::lround(c.override * 100.0)) + " %";
            const std::string rpm = std::to_string(std::lround(std::fabs(c.speed))) + " rpm";
            EXPECT_NE(lines.back().find("spindle override"), std::string::npos) << lines.back();
            EXPECT_NE(lines.back().find(percent), std::string::npos) << lines.back();
            EXPECT_NE(lines.back().find(rpm), std::string::npos) << lines.back();
            EXPECT_EQ(Report::StatusText(), lines.back());
            Report::SetStatus("");
        } else {
            EXPECT_EQ(Report::StatusText(), "");
        }
    }
    Report::ClearLog();
}

TEST_F(NetDriverTest, EachOperationSendsItsCommand)
{
    struct Case
    {
        const char* name;
        std::function<bool(MachineState&)> call;
        // Command and sub-command as "command/sub", the form the fixture's Executed() returns.
        const char* command;
        // Looks at the payload; null where the command pair alone is what the row tests.
        std::function<void(const FakeRequest&)> check;
    };
    // Payload offsets count from byte 8 of the packet. Buffered and unbuffered forms differ by one
    // in the command, as with 64 and 65 or 68 and 69. Several values are converted on the way:
    // Delay turns 0.25 into 250, and OutputPWM turns 500.5 into 5005 and 12.25 into 12250.
    // SpindleCmd puts only the low byte of its command into the sub-command, so 0x1203 is sent as
    // 68/3.
    const Case cases[] = {
        {"Marker", [](MachineState& m) { return m.Marker(5); }, "240/0",
         [](const FakeRequest& r) { EXPECT_EQ(r.I32(0), 5); }},
        {"SetStop on", [](MachineState& m) { return m.SetStop(true); }, "3/1", nullptr},
        {"SetStop off", [](MachineState& m) { return m.SetStop(false); }, "3/2", nullptr},
        {"SetPosition", [](MachineState& m) { return m.SetPosition(3, 0x1ff, kSteps); }, "16/0",
         [](const FakeRequest& r) {
             EXPECT_EQ(r.I32(0), 3);
             // Nine low bits, as many as there are step values in the payload.
             EXPECT_EQ(r.I32(4), 0x1ff);
             for (int i = 0; i < 9; ++i)
                 EXPECT_EQ(r.I32(8 + 4 * i), kSteps[i]);
         }},
        {"End", [](MachineState& m) { return m.End(); }, "26/129",
         [](const FakeRequest& r) { EXPECT_EQ(r.I32(0), -1); }},
        {"Probe", [](MachineState& m) { return m.Probe(4, 2); }, "31/0",
         [](const FakeRequest& r) {
             EXPECT_EQ(r.I32(0), 4);
             EXPECT_EQ(r.I32(4), 2);
         }},
        {"Delay", [](MachineState& m) { return m.Delay(6, 0.25); }, "48/0",
         [](const FakeRequest& r) {
             EXPECT_EQ(r.I32(0), 6);
             EXPECT_EQ(r.I32(4), 250);
         }},
        {"SpindleCmd", [](MachineState& m) { return m.SpindleCmd(7, 0x1203, false); }, "68/3",
         [](const FakeRequest& r) { EXPECT_EQ(r.I32(0), 7); }},
        {"SpindleCmd unbuffered", [](MachineState& m) { return m.SpindleCmd(7, 2, true); }, "69/2", nullptr},
        {"Output", [](MachineState& m) { return m.Output(8, 3, 1, 0); }, "64/0",
         [](const FakeRequest& r) {
             EXPECT_EQ(r.I32(0), 8);
             EXPECT_EQ(r.I32(4), 3);
             EXPECT_EQ(r.I32(8), 1);
         }},
        {"Output unbuffered", [](MachineState& m) { return m.Output(8, 3, 0, 2); }, "65/0", nullptr},
        {"OutputPWM", [](MachineState& m) { return m.OutputPWM(9, 2, true, 500.5, 12.25); }, "65/1",
         [](const FakeRequest& r) {
             EXPECT_EQ(r.I32(0), 9);
             EXPECT_EQ(r.I32(4), 2);
             EXPECT_EQ(r.I32(8), 5005);
             EXPECT_EQ(r.I32(12), 12250);
         }},
        {"OutputPWM buffered", [](MachineState& m) { return m.OutputPWM(9, 1, false, 0.0, 0.0); }, "64/1",
         nullptr},
        {"ExtOut", [](MachineState& m) { return m.ExtOut(10, 2, 0, kBytes, 3); }, "72/0",
         [](const FakeRequest& r) {
             EXPECT_EQ(r.I32(0), 10);
             EXPECT_EQ(r.I32(4), 2);
             EXPECT_EQ(r.I32(12), 3);
             EXPECT_EQ(r.U8(24), 0x11);
             EXPECT_EQ(r.U8(26), 0x33);
             // The fourth source byte is 0x44, so a zero here proves that only the three requested
             // bytes were copied.
             EXPECT_EQ(r.U8(27), 0);
         }},
        {"TXOut", [](MachineState& m) { return m.TXOut(11, kBytes, 2); }, "73/0",
         [](const FakeRequest& r) {
             EXPECT_EQ(r.I32(0), 11);
             EXPECT_EQ(r.I32(12), 2);
             EXPECT_EQ(r.U8(25), 0x22);
         }},
        {"I2C", [](MachineState& m) { return m.I2C(12, 80, kBytes, 2, 5, 100); }, "74/0",
         [](const FakeRequest& r) {
             EXPECT_EQ(r.I32(0), 12);
             EXPECT_EQ(r.I32(8), 80);
             EXPECT_EQ(r.I32(12), 2);
             EXPECT_EQ(r.I32(16), 5);
             EXPECT_EQ(r.I32(20), 100);
         }},
        {"Input", [](MachineState& m) { return m.Input(13, 1, 2, 480); }, "75/0",
         [](const FakeRequest& r) {
             EXPECT_EQ(r.I32(0), 13);
             EXPECT_EQ(r.I32(8), 1);
             EXPECT_EQ(r.I32(16), 2);
             EXPECT_EQ(r.I32(20), 480);
         }},
        {"ExtIn", [](MachineState& m) { return m.ExtIn(14, 1, 2, 3, 5); }, "76/0",
         [](const FakeRequest& r) {
             EXPECT_EQ(r.I32(0), 14);
             EXPECT_EQ(r.I32(4), 1);
             EXPECT_EQ(r.I32(8), 2);
             EXPECT_EQ(r.I32(16), 3);
             EXPECT_EQ(r.I32(20), 5);
         }},
        {"Aux", [](MachineState& m) { return m.Aux(15, 1, 2, 6); }, "77/0",
         [](const FakeRequest& r) {
             EXPECT_EQ(r.I32(0), 15);
             EXPECT_EQ(r.I32(8), 1);
             EXPECT_EQ(r.I32(16), 2);
             EXPECT_EQ(r.I32(20), 6);
         }},
        {"THC", [](MachineState& m) { return m.THC(16, 1); }, "80/0",
         [](const FakeRequest& r) {
             EXPECT_EQ(r.I32(0), 16);
             EXPECT_EQ(r.U8(4), 1);
         }},
    };
    ConnectAndClear();
    // Raised before every call, so a source index left over from the previous reply cannot satisfy
    // the check at the end of the loop.
    int32_t marker = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.ClearRecord();
        // The reply's status is decoded.
        fake.SetSourceIndex(++marker);
        EXPECT_TRUE(c.call(state));
        EXPECT_EQ(Executed(), std::vector<std::string>{c.command});
        // A failed EXPECT does not stop the test, so the empty list has to be ruled out before
        // indexing; calling a null std::function would throw.
        if (c.check && !fake.Executed().empty())
            c.check(fake.Executed()[0]);
        EXPECT_EQ(state.sourceIndex, marker);
    }
}

TEST_F(NetDriverTest, ArgumentsTheCommandsCannotCarryAreRefusedWithoutSending)
{
    struct Case
    {
        const char* name;
        std::function<bool(MachineState&)> call;
        // True marks calls that have nothing to send and count as success, such as a delay of
        // zero, below zero or NaN.
        bool result;
    };
    // The length rows sit one past the limit: 481 is refused here, while the test above sends 480
    // with Input. The huge duty fails on scaling, since 3e6 x 1000 = 3e9 does not fit a signed
    // 32-bit value.
    const Case cases[] = {
        {"ExtOut word 0", [](MachineState& m) { return m.ExtOut(1, 0, 0, kBytes, 1); }, false},
        {"ExtOut word 3", [](MachineState& m) { return m.ExtOut(1, 3, 0, kBytes, 1); }, false},
        {"ExtOut without bytes", [](MachineState& m) { return m.ExtOut(1, 1, 0, nullptr, 1); }, false},
        {"ExtOut 481 bytes", [](MachineState& m) { return m.ExtOut(1, 1, 0, kBytes, 481); }, false},
        {"TXOut no bytes", [](MachineState& m) { return m.TXOut(1, kBytes, 0); }, false},
        {"TXOut 481 bytes", [](MachineState& m) { return m.TXOut(1, kBytes, 481); }, false},
        {"TXOut without bytes", [](MachineState& m) { return m.TXOut(1, nullptr, 1); }, false},
        {"I2C no bytes", [](MachineState& m) { return m.I2C(1, 2, kBytes, 0, 0, 0); }, false},
        {"I2C 481 bytes", [](MachineState& m) { return m.I2C(1, 2, kBytes, 481, 0, 0); }, false},
        {"I2C last value 481", [](MachineState& m) { return m.I2C(1, 2, kBytes, 1, 0, 481); }, false},
        {"I2C without bytes", [](MachineState& m) { return m.I2C(1, 2, nullptr, 1, 0, 0); }, false},
        {"Input 481", [](MachineState& m) { return m.Input(1, 2, 3, 481); }, false},
        {"ExtIn 481", [](MachineState& m) { return m.ExtIn(1, 2, 3, 4, 481); }, false},
        {"Aux 4294967295", [](MachineState& m) { return m.Aux(1, 2, 3, 0xFFFFFFFFu); }, false},
        {"OutputPWM NaN frequency", [](MachineState& m) { return m.OutputPWM(1, 1, false, kNaN, 1.0); }, false},
        {"OutputPWM huge duty", [](MachineState& m) { return m.OutputPWM(1, 1, false, 1.0, 3e6); }, false},
        {"Spindle NaN speed",
         [](MachineState& m) { return m.Spindle(1, 1, false, std::numeric_limits<float>::quiet_NaN()); }, false},
        {"Spindle infinite speed",
         [](MachineState& m) { return m.Spindle(1, 1, false, std::numeric_limits<float>::infinity()); }, false},
        {"SetPosition without steps", [](MachineState& m) { return m.SetPosition(1, 1, nullptr); }, false},
        {"Begin without steps", [](MachineState& m) { return m.Begin(1, nullptr, 0); }, false},
        {"Move without steps", [](MachineState& m) { return m.Move(1, nullptr, nullptr, 1.0f, 1.0f, 0); }, false},
        {"MoveBacklash", [](MachineState& m) { return m.MoveBacklash(1, nullptr); }, false},
        {"Transfer without request", [](MachineState& m) { return m.Transfer(nullptr, nullptr); }, false},
        {"Delay of 0", [](MachineState& m) { return m.Delay(1, 0.0); }, true},
        {"negative Delay", [](MachineState& m) { return m.Delay(1, -2.0); }, true},
        {"NaN Delay", [](MachineState& m) { return m.Delay(1, kNaN); }, true},
        {"Flush of an empty batch", [](MachineState& m) { return m.Flush(1); }, true},
        {"Discard", [](MachineState& m) { return m.Discard(); }, true},
    };
    ConnectAndClear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(state), c.result);
        // The record is not cleared between rows, so one stray request also fails every row after
        // it.
        EXPECT_EQ(fake.RequestCount(), 0u);
        // A refused argument is the caller's error and must leave the connection open.
        EXPECT_TRUE(DriverOpen());
        EXPECT_EQ(state.isOpen, 1);
    }
}

TEST_F(NetDriverTest, TransferPassesThePacketAndReturnsTheReply)
{
    ConnectAndClear();
    // Only header and command are set; the remaining bytes start at zero, including byte 6, where
    // the reply shows the sequence number.
    uint8_t request[512] = {DevRequestHeader, 240};
    DevPut32(request + 8, 31337);
    uint8_t reply[512] = {};
    // A value that can be recognised both in the raw reply and, further down, by its absence from
    // the decoded state.
    fake.SetSourceIndex(-5);
    ASSERT_TRUE(state.Transfer(request, reply));
    std::vector<FakeRequest> sent = fake.Executed();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Command(), 240);
    EXPECT_EQ(sent[0].I32(0), 31337);
    EXPECT_EQ(reply[0], DevReplyAccepted);
    EXPECT_EQ(reply[1], 240);
    // The reply's data also starts at byte 8, with the source index four bytes into it.
    EXPECT_EQ(static_cast<int32_t>(DevGet32(reply + 8 + 4)), -5);
    EXPECT_EQ(reply[6], sent[0].Sequence()) << "the link numbered the request";

    // No reply buffer: sent all the same. The reply's status is not decoded.
    EXPECT_TRUE(state.Transfer(request, nullptr));
    // The record was not cleared, so two means one request from each transfer.
    EXPECT_EQ(fake.Executed().size(), 2u);
    EXPECT_NE(state.sourceIndex, -5);
}
