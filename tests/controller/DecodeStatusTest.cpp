// Decoding the controller's status block into the machine state, from blocks
// written by hand into a link without a transport: the field offsets, the
// buffer figures, the torch-height axis, the stop flag against every engine
// control value (also while the engine thread switches the outputs on), the
// probe block and its bounds, and the events.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ControllerBrevanticTestSupport.h"
#include "controller/ControllerStatus.h"
#include "controller/DeviceLink.h"
#include "interp/Interp.h"
#include "interp/LineExec.h"
#include "kinematics/KinematicsBase.h"

namespace
{
using namespace StatusBlock;

// A model that has no axis position for any motor position.
class RefusingKinematics : public KinematicsBase
{
public:
    int GetId() const override { return 99; }
    // Reports failure without writing the output array, so an axis position seen after a decode
    // with this model cannot have come from the model.
    bool Forward(const double*, double*) const override { return false; }
    bool Inverse(const double*, double*) const override { return false; }
};

// Fixture for decoding one status block at a time. A test writes raw bytes into the link with the
// Put helpers, calls Decode, and then reads what arrived in the machine state and in the test
// engine. Nothing runs between the two steps, so each test decides exactly which bytes a poll
// sees. The block keeps its contents from one Decode to the next, so a loop has to rewrite
// whatever its cases vary.
class DecodeStatusTest : public DriverEnvTest
{
protected:
    // The base set-up runs first, then the link is filled for a buffer that is in use: 128 slots
    // with 100 free leave 127 - 100 = 27 entries queued. That matters to tests that never mention
    // the buffer, because with 127 free it would count as empty and the path speed would read 0.
    void SetUp() override
    {
        DriverEnvTest::SetUp();
        link = std::make_unique<DeviceLink>(); // zero-filled, no transport
        link->info[8] = 128;
        SetFree(100);
    }

    void Put8(int offset, uint8_t v) { link->status[offset] = v; }
    void Put16(int offset, uint16_t v) { DevPut16(link->status + offset, v); }
    void Put32(int offset, uint32_t v) { DevPut32(link->status + offset, v); }
    // Copies the float's bit pattern unchanged, so NaN and infinity reach the block as they are.
    void PutF(int offset, float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        Put32(offset, bits);
    }
    void SetFree(uint16_t v) { Put16(FreeSlots, v); }
    void SetFlags(uint32_t v) { Put32(Flags, v); }

    // An extended block waiting to be decoded.
    void SetExt(uint32_t code, uint16_t total, uint16_t size, const std::vector<int32_t>& values)
    {
        // Wipes the values of the previous case, so a block that is wrongly accepted cannot pass
        // on old numbers.
        std::memset(link->extStatus, 0, sizeof link->extStatus);
        DevPut32(link->extStatus + ExtStatusBlock::Code, code);
        DevPut16(link->extStatus + ExtStatusBlock::TotalSize, total);
        DevPut16(link->extStatus + ExtStatusBlock::ValueSize, size);
        for (size_t i = 0; i < values.size(); ++i) {
            // Values are spaced by the announced size, not by 4: with size 8 the second one starts
            // 8 bytes after the first. A test may announce sizes the block cannot hold, so a value
            // is stored only where all 4 of its bytes fit, and none is stored for sizes below 4.
            // The header still carries the announced figures for the decoder to judge.
            const size_t at = ExtStatusBlock::Values + i * size;
            if (size >= 4 && at + 4 <= sizeof link->extStatus)
                DevPut32(link->extStatus + at, static_cast<uint32_t>(values[i]));
        }
        // Marks the finished block as waiting. The decoder resets this mark, so the block has to
        // be set again for each Decode that should see it.
        link->extStatusPending = 1;
    }

    // Only the link is passed in. The machine state, the settings and the kinematics model are
    // reached through globals, which is why tests change those before calling this.
    void Decode() { DecodeControllerStatus(link.get()); }

    std::unique_ptr<DeviceLink> link;
};

// Every motor has its own magnitude and neighbours differ in sign, so a swapped axis or a lost
// sign shows. At 1000 steps per unit they decode to 1, -2, 3 and so on up to 9.
const std::vector<int32_t> kProbeSteps = {1000, -2000, 3000, -4000, 5000, -6000, 7000, -8000, 9000};
} // namespace

TEST_F(DecodeStatusTest, EveryFieldComesFromItsPlace)
{
    // A different scale for each motor shows whether steps and scale are paired correctly: motor 1
    // has -2000 steps at 200 per unit, which gives -10, while the scale of motor 0 would give -20.
    for (int i = 0; i < 9; ++i)
        gSettings.motorStepsPerUnit[i] = 100.0 * (i + 1);
    gSettings.thcAxis = 2;
    Put32(SourceIndex, static_cast<uint32_t>(-7));
    for (int i = 0; i < 9; ++i) {
        Put32(Steps + 4 * i, static_cast<uint32_t>(1000 * (i + 1) * (i % 2 ? -1 : 1)));
        // Backlash is a signed 16-bit field: -10 is stored as 0xFFF6 and must be sign-extended,
        // otherwise it would read as 65526 steps.
        Put16(Backlash + 2 * i, static_cast<uint16_t>(-10 * (i + 1)));
    }
    Put32(ThcOffset, static_cast<uint32_t>(-900));
    PutF(Speed, 12.5f);
    PutF(Acceleration, -3.25f);
    PutF(Spindle, 18000.0f);
    Put32(Output, 0x80000005u);
    for (int i = 0; i < 3; ++i) {
        Put32(PwmFreq + 4 * i, 1000u + i);
        Put32(PwmDuty + 4 * i, 2000u + i);
    }
    Put32(ExtOut, 0xA1u);
    Put32(ExtOut + 4, 0xA2u);
    Put32(ExtIn, 0xB1u);
    Put32(ExtIn + 4, 0xB2u);
    Put16(Limit, 0x1FF);
    Put16(Input, 0x8001);
    Put16(Jog, 0x0400);
    Put16(JogPot, 512);
    Put32(Ctrl, (1u << 14) | (1u << 16) | 0x3u);
    Put16(Aux2, 0x1234);
    Put16(Aux4, 0xFEDC);
    // The rpm fields carry signed hundredths: 1234567 reads as 12345.67, -250050 below as -2500.5,
    // and -1 for the encoder as -0.01. The direction bytes are signed as well, so 0xFF reads as -1
    // and 0x80 as -128, while the counters stay unsigned.
    Put32(SpindleIdxRpm, 1234567);
    Put32(SpindleIdxVal, 77);
    Put32(SpindleRpm, static_cast<uint32_t>(-250050));
    Put8(SpindleDir, 0xFF);
    Put32(SpindleVal, 88);
    Put32(MpgRpm, 150);
    Put8(MpgDir, 1);
    Put32(MpgVal, 99);
    Put32(EncRpm, static_cast<uint32_t>(-1));
    Put8(EncDir, 0x80);
    Put32(EncVal, 0xFFFFFFFFu);
    // The bytes that are not decoded change nothing.
    Put16(2, 0xFFFF);
    Put16(66, 0xFFFF);
    std::memset(link->status + 188, 0xFF, 16);

    Decode();

    EXPECT_EQ(state.isValid, 1);
    EXPECT_EQ(state.sourceIndex, -7);
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE("motor " + std::to_string(i));
        const double spu = 100.0 * (i + 1);
        const double steps = 1000.0 * (i + 1) * (i % 2 ? -1 : 1);
        EXPECT_DOUBLE_EQ(state.motorPosition.axis[i], steps / spu);
        EXPECT_DOUBLE_EQ(state.machinePosition.axis[i], steps / spu); // the trivial model
        EXPECT_DOUBLE_EQ(state.motorBacklashOffset[i], -10.0 * (i + 1) / spu);
        // Only the torch axis, 2, gets the offset, scaled with its own 300 steps per unit: -900 /
        // 300 = -3.
        EXPECT_DOUBLE_EQ(state.thcOffset[i], i == 2 ? -900.0 / 300.0 : 0.0);
    }
    EXPECT_EQ(state.speed, 12.5);
    EXPECT_EQ(state.acceleration, -3.25);
    EXPECT_EQ(state.spindleSpeed, 18000.0);
    EXPECT_EQ(state.output, 0x80000005u);
    EXPECT_EQ(state.outputFreq1, 1000u);
    EXPECT_EQ(state.outputFreq2, 1001u);
    EXPECT_EQ(state.outputFreq3, 1002u);
    EXPECT_EQ(state.outputDuty1, 2000u);
    EXPECT_EQ(state.outputDuty2, 2001u);
    EXPECT_EQ(state.outputDuty3, 2002u);
    EXPECT_EQ(state.extOut1, 0xA1u);
    EXPECT_EQ(state.extOut2, 0xA2u);
    EXPECT_EQ(state.extIn1, 0xB1u);
    EXPECT_EQ(state.extIn2, 0xB2u);
    EXPECT_EQ(state.limit, 0x1FF);
    EXPECT_EQ(state.input, 0x8001);
    EXPECT_EQ(state.jog, 0x0400);
    EXPECT_EQ(state.jogPot, 512);
    EXPECT_EQ(state.ctrl, (1u << 14) | (1u << 16) | 0x3u);
    EXPECT_EQ(state.aux1, 1);
    EXPECT_EQ(state.aux3, 0);
    EXPECT_EQ(state.error, 1);
    EXPECT_EQ(state.aux2, 0x1234);
    EXPECT_EQ(state.aux4, 0xFEDC);
    EXPECT_DOUBLE_EQ(state.spindleIdxRpm, 12345.67);
    EXPECT_EQ(state.spindleIdxVal, 77u);
    EXPECT_DOUBLE_EQ(state.spindleRpm, -2500.5);
    EXPECT_EQ(state.spindleDir, -1);
    EXPECT_EQ(state.spindleVal, 88u);
    EXPECT_DOUBLE_EQ(state.mpgRpm, 1.5);
    EXPECT_EQ(state.mpgDir, 1);
    EXPECT_EQ(state.mpgVal, 99u);
    EXPECT_DOUBLE_EQ(state.encRpm, -0.01);
    EXPECT_EQ(state.encDir, -128);
    EXPECT_EQ(state.encVal, 0xFFFFFFFFu);
    // No extended block was waiting, so nothing may report a probe.
    EXPECT_EQ(state.probeTriggered, 0);
}

TEST_F(DecodeStatusTest, BufferFiguresFollowTheSettingAndTheControllerSlots)
{
    struct Case
    {
        int deviceBuffer;
        uint32_t slots; // the information block's count
        uint16_t free;
        int32_t available;
        int empty;
        double util;
        int32_t queued; // entries held: slots - 1 - free, never below 0
    };
    // In every row available is free - (128 - deviceBuffer), so a smaller device buffer can push
    // it below 0: 10 - 64 = -54. The use is (deviceBuffer - 1 - available) / (deviceBuffer - 1),
    // here (63 + 54) / 63 = 117/63, and it is not clamped at either end. Empty follows the
    // controller's slot count instead. With a count of 0, slots - 1 cut to 16 bits would be 65535,
    // and the row with that free figure requires that it does not count as empty.
    const Case cases[] = {
        {128, 128, 128, 128, 0, (127.0 - 128.0) / 127.0, 0}, // slightly below 0
        {128, 128, 0, 0, 0, 1.0, 127},
        {128, 128, 127, 127, 1, 0.0, 0}, // empty exactly at slots - 1
        {128, 128, 126, 126, 0, 1.0 / 127.0, 1},
        {64, 128, 127, 63, 1, 0.0, 0},
        {64, 128, 10, -54, 0, 117.0 / 63.0, 117},
        {128, 100, 500, 500, 0, (127.0 - 500.0) / 127.0, 0}, // more free than the controller has
        {128, 0, 65535, 65535, 0, (127.0 - 65535.0) / 127.0, 0},
        {64, 0, 100, 36, 0, 27.0 / 63.0, 28}, // no size given: counted against the device buffer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.deviceBuffer) + "/" + std::to_string(c.slots) + "/" + std::to_string(c.free));
        gSettings.deviceBuffer = c.deviceBuffer;
        link->info[8] = c.slots;
        SetFree(c.free);
        Decode();
        EXPECT_EQ(state.bufferAvailable, c.available);
        EXPECT_EQ(state.bufferEmpty, c.empty);
        EXPECT_DOUBLE_EQ(state.bufferUtil, c.util);
        EXPECT_EQ(state.bufferQueued, c.queued);
    }
}

// The block may carry the last move's speed after the buffer has run empty:
// the path speed reads 0 exactly while the buffer is empty, and the block's
// speed again as soon as something is queued. Polled in this order.
TEST_F(DecodeStatusTest, PathSpeedReadsZeroWhileTheBufferIsEmpty)
{
    struct Poll
    {
        const char* name;
        uint16_t free; // of 128 slots
        float speed;   // in the block
        bool zero;     // read as 0, else as the block's
    };
    // Empty means exactly 127 free of 128. At 126 the last move is still held and its speed
    // counts; at 128 the figure is out of range, which is not taken as empty either.
    const Poll polls[] = {
        {"moving", 100, 10.0f, false},
        {"the last move queued", 126, 0.0125f, false},
        {"run empty", 127, 0.0125f, true},
        {"empty, another speed", 127, 3.0f, true},
        {"moving again", 120, 8.0f, false},
        {"more free than the controller has", 128, 0.5f, false},
    };
    gSettings.deviceBuffer = 128;
    link->info[8] = 128;
    for (const Poll& p : polls) {
        SCOPED_TRACE(p.name);
        SetFree(p.free);
        PutF(Speed, p.speed);
        PutF(Acceleration, -2.5f);
        Decode();
        // The expected value is widened from the float, because 0.0125f is not the same number as
        // the double 0.0125 and the comparison is exact.
        EXPECT_EQ(state.speed, p.zero ? 0.0 : static_cast<double>(p.speed));
        // Acceleration is passed through even while the buffer is empty; only the speed is forced
        // to 0.
        EXPECT_EQ(state.acceleration, -2.5);
    }
}

TEST_F(DecodeStatusTest, TorchOffsetGoesOnlyToTheTorchAxis)
{
    Put32(ThcOffset, 2500);
    // With -1 no axis matches and all offsets are 0. Going from axis 0 to 8 also checks that the
    // offset of the earlier axis is cleared: 2500 steps give 2.5 on the current axis alone.
    for (const int axis : {-1, 0, 8}) {
        SCOPED_TRACE(axis);
        gSettings.thcAxis = axis;
        Decode();
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(state.thcOffset[i], i == axis ? 2.5 : 0.0) << i;
    }
}

// The stop flag raises the hard stop; what the machine was told of its
// spindle and coolant is no longer known from then on (the controller
// switches them off on its own terms). The decoder leaves the interpreter's
// read-ahead alone: the engine's record is where the machine's switches are.
TEST_F(DecodeStatusTest, StopFlagRaisesTheHardStopAndTheSwitchesAreNoLongerKnown)
{
    for (const bool stop : {true, false}) {
        for (const int ctrl : {0, 1, 2, 3, 6, 7, 8, 9}) {
            SCOPED_TRACE(std::string(stop ? "stop" : "clear") + " at control " + std::to_string(ctrl));
            testEngine.SetCtrlTo(ctrl);
            ASSERT_EQ(testEngine.GetCtrl(), ctrl);
            // Tells the switch record of a spindle command in every pass, so spindleKnown starts
            // out true. Without this, the hard stop of an earlier pass would leave it false and
            // the passes that expect it to stay known would fail.
            MotionCmd::Data on;
            on.type = MotionCmd::Spindle;
            on.spindle.direction = 1;
            on.spindle.rpm = 1000;
            testEngine.Switches().Sent(on, false);
            // Values the decoder has to leave alone; they are checked after the last decode of the
            // pass.
            gInterpreter.state.modal.spindle = 2;
            gInterpreter.state.modal.mist = 1;
            gInterpreter.state.modal.flood = 1;
            SetFlags(stop ? FlagStop : 0);
            Decode();
            int expected;
            if (stop)
                expected = ctrl <= 7 ? 8 : ctrl; // a hard stop under way is not raised again
            else
                expected = ctrl; // a hard stop the flag did not raise stays
            EXPECT_EQ(testEngine.GetCtrl(), expected);
            EXPECT_EQ(testEngine.Switches().Told().spindleKnown, !(stop && ctrl <= 7));
            if (stop) {
                // The flag clears: only the hard stop it raised goes with it.
                SetFlags(0);
                Decode();
                // Clearing goes to 0, not back to the earlier control: 3 becomes 8 and then 0. A
                // pass that starts at 8 stays at 8, so the outcome depends on who raised the stop
                // and not on the control value alone.
                EXPECT_EQ(testEngine.GetCtrl(), ctrl <= 7 ? 0 : ctrl);
            }
            EXPECT_EQ(gInterpreter.state.modal.spindle, 2);
            EXPECT_EQ(gInterpreter.state.modal.mist, 1);
            EXPECT_EQ(gInterpreter.state.modal.flood, 1);
        }
    }
}

TEST_F(DecodeStatusTest, AHardStopTakenOverByTheOperatorOutlivesTheStopFlag)
{
    testEngine.SetCtrlTo(0);
    SetFlags(FlagStop);
    Decode();
    ASSERT_EQ(testEngine.GetCtrl(), MotionCmd::CtrlStopHardBegin);
    // The operator (or a host) asks for the hard stop as well.
    ASSERT_TRUE(testEngine.SetCtrlStopHard());
    SetFlags(0);
    Decode();
    EXPECT_EQ(testEngine.GetCtrl(), MotionCmd::CtrlStopHard);
}

TEST_F(DecodeStatusTest, ProbeBlockIsAppliedOnlyWhenItsValuesLieInsideTheBlock)
{
    struct Case
    {
        const char* name;
        uint32_t code;
        uint16_t total, size;
        bool applied;
    };
    // The nine values need a size of at least 4, a total that covers nine of them, and room in the
    // block. 9 * 23 = 207 still fits and 9 * 24 = 216 does not; 32 / 4 gives only eight values; 18
    // / 2 gives nine, but each is too narrow.
    const Case cases[] = {
        {"int32 values", 100001, 36, 4, true},
        {"wider values", 100001, 72, 8, true},
        {"widest values that fit", 100001, 207, 23, true},
        {"values reaching past the block", 100001, 216, 24, false},
        {"huge value size", 100001, 65535, 65535, false},
        {"value size 0", 100001, 36, 0, false},
        {"total size 0", 100001, 0, 4, false},
        {"total short of nine values", 100001, 32, 4, false},
        {"values narrower than int32", 100001, 18, 2, false},
        {"another code", 100002, 36, 4, false},
        {"code 0", 0, 36, 4, false},
    };
    // The engine has to be busy, or the event would leave no abort code to compare below.
    testEngine.SetState(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what an accepted case left behind. The abort code must go back to 0 too, since a
        // pending code keeps a new one out.
        state.probePosition.SetZero();
        state.probeTriggered = 0;
        testEngine.SetCtrlAbort(0);
        SetExt(c.code, c.total, c.size, kProbeSteps);
        SetFlags(FlagEvent);
        Decode();
        // A refused block is used up as well, so it is not looked at again on the next poll.
        EXPECT_EQ(link->extStatusPending, 0);
        EXPECT_EQ(state.probeTriggered, c.applied ? 1 : 0);
        for (int i = 0; i < 9; ++i)
            EXPECT_DOUBLE_EQ(state.probePosition.axis[i], c.applied ? kProbeSteps[i] / 1000.0 : 0.0) << i;
        // The event gives 201 when the probe block was accepted and 122 otherwise. Both arrive in
        // the same decode, so the block has to be handled before the event flag.
        EXPECT_EQ(testEngine.GetCtrlAbort(), c.applied ? 201 : 122);
    }
}

TEST_F(DecodeStatusTest, EventReachesOnlyABusyEngineWithoutAPendingCode)
{
    struct Case
    {
        const char* name;
        int engineState;
        int pending;
        bool eventFlag;
        bool probe;
        int expected;
    };
    // A code that is already pending wins: 102 and 121 stay, even when a latched probe would give
    // 201. An idle engine, state 0, gets no code at all.
    const Case cases[] = {
        {"idle engine", 0, 0, true, false, 0},
        {"idle engine, probe latched", 0, 0, true, true, 0},
        {"code pending", 3, 102, true, false, 102},
        {"code pending, probe latched", 3, 121, true, true, 121},
        {"running", 3, 0, true, false, 122},
        {"manual", 2, 0, true, false, 122},
        {"running, probe latched", 3, 0, true, true, 201},
        {"no event flag", 3, 0, false, false, 0},
        {"no event flag, probe latched", 3, 0, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testEngine.SetState(c.engineState);
        testEngine.SetCtrlAbort(c.pending);
        // Reset for each case, so a probe seen here comes from this case's block. Cases without a
        // probe have none waiting, because the decode before used it up.
        state.probeTriggered = 0;
        if (c.probe)
            SetExt(ExtStatusBlock::ProbeCode, 36, 4, kProbeSteps);
        SetFlags(c.eventFlag ? FlagEvent : 0);
        Decode();
        EXPECT_EQ(testEngine.GetCtrlAbort(), c.expected);
        // The probe block is applied whether or not an event follows.
        EXPECT_EQ(state.probeTriggered, c.probe ? 1 : 0);
    }
}

TEST_F(DecodeStatusTest, AxisPositionsAreUnsetWhenTheModelHasNone)
{
    Put32(Steps, 5000);
    for (const bool withModel : {true, false}) {
        SCOPED_TRACE(withModel ? "refusing model" : "no model");
        ReplaceKinematics(withModel ? new RefusingKinematics : nullptr);
        Decode();
        // Motor positions need no model: 5000 steps at 1000 per unit still give 5, while the axis
        // positions turn to NaN rather than to 0 or a stale value.
        EXPECT_EQ(state.motorPosition.x, 5.0);
        for (int i = 0; i < 9; ++i)
            EXPECT_TRUE(std::isnan(state.machinePosition.axis[i])) << i;
    }
}

TEST_F(DecodeStatusTest, UnusualValuesAreStoredWithoutHarm)
{
    // NaN and infinite floats, an unusable scale, extreme counters.
    PutF(Speed, std::nanf(""));
    PutF(Acceleration, -INFINITY);
    // The most negative 32-bit count, -2147483648. It must keep its sign through the scaling:
    // divided by 1000 it gives -2147483.648, and as hundredths of an rpm further down
    // -21474836.48.
    Put32(Steps, 0x80000000u);
    Put32(Steps + 4, 123);
    Put32(SpindleRpm, 0x80000000u);
    // With a scale of 0 the position of the second motor becomes NaN, not the infinity that 123 /
    // 0 would give, and its backlash offset becomes 0.
    gSettings.motorStepsPerUnit[1] = 0.0;
    Decode();
    EXPECT_TRUE(std::isnan(state.speed));
    EXPECT_TRUE(std::isinf(state.acceleration));
    EXPECT_DOUBLE_EQ(state.motorPosition.x, -2147483.648);
    EXPECT_TRUE(std::isnan(state.motorPosition.y));
    EXPECT_EQ(state.motorBacklashOffset[1], 0.0);
    EXPECT_DOUBLE_EQ(state.spindleRpm, -21474836.48);
    EXPECT_EQ(state.isValid, 1);
}

TEST_F(DecodeStatusTest, WithoutALinkTheStateIsCleared)
{
    // A valid decode comes first, so the clearing has something to undo: the zero-filled block
    // leaves source index 0, which must turn into -1.
    Decode();
    ASSERT_EQ(state.isValid, 1);
    // Set by hand to a nonzero value, so that the 0 expected below can only come from the
    // clearing.
    state.controllerType = 258;
    DecodeControllerStatus(nullptr);
    EXPECT_EQ(state.isValid, 0);
    EXPECT_EQ(state.controllerType, 0);
    EXPECT_EQ(state.sourceIndex, -1);
    EXPECT_TRUE(std::isnan(state.motorPosition.x));
}

TEST_F(DecodeStatusTest, WithoutAMachineStateTheEngineStillHearsTheController)
{
    gMachineState = nullptr;
    testEngine.SetState(3);
    SetExt(ExtStatusBlock::ProbeCode, 36, 4, kProbeSteps);
    // Stop and event arrive in one decode and both must take effect: the stop raises the control,
    // the event leaves its abort code.
    SetFlags(FlagStop | FlagEvent);
    Decode();
    EXPECT_EQ(testEngine.GetCtrl(), MotionCmd::CtrlStopHardBegin);
    // 201 and not 122: the probe block is recognised although there is no machine state to store
    // its position in.
    EXPECT_EQ(testEngine.GetCtrlAbort(), 201);
    EXPECT_EQ(link->extStatusPending, 0);
    // The fixture's own state was detached during the only decode, so it has never become valid.
    EXPECT_EQ(state.isValid, 0);
    // Attached again before the tear-down. The checks above do not leave the test when they fail,
    // so this line is reached either way.
    gMachineState = &state;
}
