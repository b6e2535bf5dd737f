// The interpreter's machine port over the machine-state holder: every field
// the interpreter reads comes across, and no holder reads as no machine.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller/MachinePort.h"
#include "controller/MachineState.h"

using Interpreter::MachineReadings;

// These tests check the port that hands machine state to the interpreter, from its registration
// through to the values it delivers. Read looks at whatever gMachineState points to at the time of
// the call, so the tests steer it by swapping that global pointer and then inspect the
// MachineReadings it fills. Because the pointer is shared by the whole process, the tests that
// swap it save the old value first.
TEST(MachineStatePort, InstalledWhenTheLibraryLoads)
{
    // Compares addresses, so an equal but separate port object would fail. The test body installs
    // nothing itself; the registration must already have happened.
    EXPECT_EQ(Interpreter::GetMachinePort(), &MachineStatePort());
}

// With the global pointer null, Read must return false and leave the caller's struct alone, so a
// caller can't mistake stale or zeroed values for a reading.
TEST(MachineStatePort, NoHolderReadsAsNoMachine)
{
    MachineState* saved = gMachineState;
    gMachineState = nullptr;
    MachineReadings r;
    // A marker set before the call: if Read cleared or overwrote serial before finding no holder,
    // 99 would be gone.
    r.serial = 99;
    // EXPECT rather than ASSERT lets the body carry on after a failure, so the pointer is still
    // put back below.
    EXPECT_FALSE(MachineStatePort().Read(r));
    EXPECT_EQ(r.serial, 99);  // left as it was
    gMachineState = saved;
}

// Fills a local holder, reads it through the port, then compares source and copy field by field. A
// new field in the readings needs both a value here and a row in the table, or it goes unchecked.
TEST(MachineStatePort, CopiesEveryFieldTheInterpreterReads)
{
    MachineState machine;
    // Each field a value of its own, so a field copied from the wrong place shows.
    double next = 1;
    // Returns the current count and then steps it, so serial gets 1, firmwareVersion 2 and the
    // last call, for encVal, 71. Such small whole numbers survive the casts to 16-bit and 32-bit
    // fields unchanged.
    auto v = [&next] { return next++; };
    machine.isOpen = 1;
    machine.isValid = 1;
    // Above 255 on purpose of range: passing through an 8-bit type would turn 258 into 2 and fail
    // the comparison.
    machine.controllerType = 258;
    machine.serial = (int32_t)v();
    machine.firmwareVersion = (int32_t)v();
    // Four values are drawn per axis, so axis i gets 3+4i, 4+4i, 5+4i and 6+4i. Axis 0 holds 3 to
    // 6 and axis 8 holds 35 to 38, which exposes a mixed-up array or index.
    for (int i = 0; i < 9; ++i)
    {
        machine.motorPosition.axis[i] = v();
        machine.machinePosition.axis[i] = v();
        machine.motorBacklashOffset[i] = v();
        machine.probePosition.axis[i] = v();
    }
    machine.probeTriggered = 1;
    machine.speed = v();
    machine.acceleration = v();
    machine.spindleSpeed = v();
    machine.bufferAvailable = (int32_t)v();
    machine.bufferEmpty = 1;
    // A fraction shows a copy that passes through an integer, which would give 0. It is also exact
    // in binary, so equality holds.
    machine.bufferUtil = 0.5;
    machine.sourceIndex = (int32_t)v();
    machine.output = (uint32_t)v();
    machine.outputFreq1 = (uint32_t)v();
    machine.outputDuty1 = (uint32_t)v();
    machine.outputFreq2 = (uint32_t)v();
    machine.outputDuty2 = (uint32_t)v();
    machine.outputFreq3 = (uint32_t)v();
    machine.outputDuty3 = (uint32_t)v();
    machine.extIn1 = (uint32_t)v();
    machine.extIn2 = (uint32_t)v();
    machine.extOut1 = (uint32_t)v();
    machine.extOut2 = (uint32_t)v();
    machine.input = (uint16_t)v();
    machine.limit = (uint16_t)v();
    machine.jog = (uint16_t)v();
    machine.jogPot = (uint16_t)v();
    machine.ctrl = (uint32_t)v();
    machine.aux1 = (uint16_t)v();
    machine.aux2 = (uint16_t)v();
    machine.aux3 = (uint16_t)v();
    machine.aux4 = (uint16_t)v();
    machine.error = 1;
    machine.spindleIdxRpm = v();
    machine.spindleIdxVal = (uint32_t)v();
    machine.spindleRpm = v();
    // A negative value checks that the sign survives; through an unsigned 32-bit field it would
    // come back as 4294967295.
    machine.spindleDir = -1;
    machine.spindleVal = (uint32_t)v();
    machine.mpgRpm = v();
    machine.mpgDir = 1;
    machine.mpgVal = (uint32_t)v();
    machine.encRpm = v();
    machine.encDir = -1;
    machine.encVal = (uint32_t)v();

    MachineState* saved = gMachineState;
    gMachineState = &machine;
    MachineReadings r;
    ASSERT_TRUE(MachineStatePort().Read(r));
    gMachineState = saved;

    const MachineState& m = machine;
    // Holding both sides as double lets one loop compare every type. A double represents each
    // 32-bit integer exactly, so the casts hide no difference.
    struct Pair
    {
        const char* name;
        double state;
        double read;
    };
    std::vector<Pair> pairs = {
        {"isOpen", (double)m.isOpen, (double)r.isOpen},
        {"isValid", (double)m.isValid, (double)r.isValid},
        {"controllerType", (double)m.controllerType, (double)r.controllerType},
        {"serial", (double)m.serial, (double)r.serial},
        {"firmwareVersion", (double)m.firmwareVersion, (double)r.firmwareVersion},
        {"probeTriggered", (double)m.probeTriggered, (double)r.probeTriggered},
        {"speed", m.speed, r.speed},
        {"acceleration", m.acceleration, r.acceleration},
        {"spindleSpeed", m.spindleSpeed, r.spindleSpeed},
        {"bufferAvailable", (double)m.bufferAvailable, (double)r.bufferAvailable},
        {"bufferEmpty", (double)m.bufferEmpty, (double)r.bufferEmpty},
        {"bufferUtil", m.bufferUtil, r.bufferUtil},
        {"sourceIndex", (double)m.sourceIndex, (double)r.sourceIndex},
        {"output", (double)m.output, (double)r.output},
        {"outputFreq1", (double)m.outputFreq1, (double)r.outputFreq1},
        {"outputDuty1", (double)m.outputDuty1, (double)r.outputDuty1},
        {"outputFreq2", (double)m.outputFreq2, (double)r.outputFreq2},
        {"outputDuty2", (double)m.outputDuty2, (double)r.outputDuty2},
        {"outputFreq3", (double)m.outputFreq3, (double)r.outputFreq3},
        {"outputDuty3", (double)m.outputDuty3, (double)r.outputDuty3},
        {"extIn1", (double)m.extIn1, (double)r.extIn1},
        {"extIn2", (double)m.extIn2, (double)r.extIn2},
        {"extOut1", (double)m.extOut1, (double)r.extOut1},
        {"extOut2", (double)m.extOut2, (double)r.extOut2},
        {"input", (double)m.input, (double)r.input},
        {"limit", (double)m.limit, (double)r.limit},
        {"jog", (double)m.jog, (double)r.jog},
        {"jogPot", (double)m.jogPot, (double)r.jogPot},
        {"ctrl", (double)m.ctrl, (double)r.ctrl},
        {"aux1", (double)m.aux1, (double)r.aux1},
        {"aux2", (double)m.aux2, (double)r.aux2},
        {"aux3", (double)m.aux3, (double)r.aux3},
        {"aux4", (double)m.aux4, (double)r.aux4},
        {"error", (double)m.error, (double)r.error},
        {"spindleIdxRpm", m.spindleIdxRpm, r.spindleIdxRpm},
        {"spindleIdxVal", (double)m.spindleIdxVal, (double)r.spindleIdxVal},
        {"spindleRpm", m.spindleRpm, r.spindleRpm},
        {"spindleDir", (double)m.spindleDir, (double)r.spindleDir},
        {"spindleVal", (double)m.spindleVal, (double)r.spindleVal},
        {"mpgRpm", m.mpgRpm, r.mpgRpm},
        {"mpgDir", (double)m.mpgDir, (double)r.mpgDir},
        {"mpgVal", (double)m.mpgVal, (double)r.mpgVal},
        {"encRpm", m.encRpm, r.encRpm},
        {"encDir", (double)m.encDir, (double)r.encDir},
        {"encVal", (double)m.encVal, (double)r.encVal},
    };
    for (int i = 0; i < 9; ++i)
    {
        // Rows for all nine axes share one name, so a failure message is told apart by its value:
        // an expected motorPosition of 7 is axis 1, since 3+4*1 = 7.
        pairs.push_back({"motorPosition", m.motorPosition.axis[i], r.motorPosition.axis[i]});
        pairs.push_back({"machinePosition", m.machinePosition.axis[i], r.machinePosition.axis[i]});
        pairs.push_back({"motorBacklashOffset", m.motorBacklashOffset[i], r.motorBacklashOffset[i]});
        pairs.push_back({"probePosition", m.probePosition.axis[i], r.probePosition.axis[i]});
    }
    // EXPECT_EQ doesn't stop the loop, so one run reports every mismatched field, with the
    // streamed name saying which.
    for (const Pair& p : pairs)
        EXPECT_EQ(p.state, p.read) << p.name;
}
