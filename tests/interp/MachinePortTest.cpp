// The machine port as the interpreter uses it: without a port, or with one
// that has no machine behind it, a run reads neutral values and reports
// nothing; with a machine, its position, backlash offsets, link state and
// probe result reach the run's start and the system parameters.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "FakeMachinePort.h"
#include "RunTestSupport.h"
#include "core/Report.h"

using namespace Interpreter;

namespace
{

class MachinePortRun : public RunTestBase
{
};

struct PortCase
{
    const char* name;
    bool port;         // a port is installed
    bool present;      // it has a machine behind it
    uint8_t isOpen;
    uint8_t isValid;
    // Expected: the run's start, the backlash offset of X in the begin
    // record, _hw_isinit, _probe, _probe_x (NaN: not a number).
    double startX;
    double backlashX;
    double isInit;
    double probe;
    double probeX;
};

} // namespace

TEST_F(MachinePortRun, MachineReadingsReachTheRunAndTheParameters)
{
    const double kNaN = std::nan("");
    const PortCase cases[] = {
        {"no port", false, false, 0, 0, 0, 0, 0, 0, kNaN},
        {"a port without a machine", true, false, 1, 1, 0, 0, 0, 0, kNaN},
        {"an open machine with a status", true, true, 1, 1, 5, 0.25, 1, 1, 15},
        {"an open machine without a status yet", true, true, 1, 0, 0, 0.25, 1, 1, 15},
        {"a closed machine", true, true, 0, 0, 0, 0, 0, 1, 15},
    };
    const std::string text = "#1=#<_hw_isinit>\n#2=#<_probe>\n#3=#<_probe_x>\n#4=#<_hw_machine_x>\nG0 X1\n";
    for (const PortCase& c : cases)
    {
        NoMachinePort noPort;
        std::unique_ptr<FakeMachinePort> port;
        if (c.port)
        {
            port = std::make_unique<FakeMachinePort>();
            port->present = c.present;
            port->readings.isOpen = c.isOpen;
            port->readings.isValid = c.isValid;
            port->readings.machinePosition = Position9::FromValues(5, 6, 7, 0, 0, 0, 0, 0, 0);
            port->readings.motorBacklashOffset[0] = 0.25;
            port->readings.probeTriggered = 1;
            port->readings.probePosition = Position9::FromValues(15, 0, -2, 0, 0, 0, 0, 0, 0);
        }
        const size_t logBefore = Report::LogLines().size();
        LineListCls list;
        InterpCls interp;
        Collector collector;
        BindProgram(list, interp, text, 2, collector);  // the program check follows the machine
        // A probe position without a value is read as it is here; the check
        // itself refuses to compute with it.
        interp.tables.strictNumbers = false;
        RegisterNamedParams(interp.state.globalParams);
        ASSERT_TRUE(interp.tables.followMachine);
        EXPECT_EQ(RunProgram(interp), -1) << c.name << ": " << interp.GetErrorText();
        EXPECT_EQ(Report::LogLines().size(), logBefore) << c.name;

        ASSERT_FALSE(collector.records.empty()) << c.name;
        const MotionCmd::Data& begin = collector.records.front();
        ASSERT_EQ(begin.type, MotionCmd::Begin) << c.name;
        EXPECT_EQ(begin.begin.position.x, c.startX) << c.name;
        EXPECT_EQ(begin.begin.position.y, c.startX == 0 ? 0 : 6) << c.name;
        EXPECT_EQ(begin.begin.controllerPosition.x, c.backlashX) << c.name;
        EXPECT_EQ(interp.state.numbered[1], c.isInit) << c.name;
        EXPECT_EQ(interp.state.numbered[2], c.probe) << c.name;
        if (std::isnan(c.probeX)) {
            EXPECT_TRUE(std::isnan(interp.state.numbered[3])) << c.name;
        } else {
            EXPECT_EQ(interp.state.numbered[3], c.probeX) << c.name;
        }
        EXPECT_EQ(interp.state.numbered[4], c.present ? 5 : 0) << c.name;
        if (port) {
            EXPECT_GT(port->reads, 0) << c.name;
        }
    }
}

// A run that does not follow the machine (the preview) never asks the port
// for its start.
TEST_F(MachinePortRun, ThePreviewStartsFromTheOriginWhateverTheMachineSays)
{
    FakeMachinePort port;
    port.readings.isOpen = 1;
    port.readings.isValid = 1;
    port.readings.machinePosition = Position9::FromValues(5, 6, 7, 0, 0, 0, 0, 0, 0);
    port.readings.motorBacklashOffset[0] = 0.25;
    LineListCls list;
    InterpCls interp;
    Collector collector;
    BindProgram(list, interp, "G0 X1\n", 3, collector);
    EXPECT_EQ(RunProgram(interp), -1) << interp.GetErrorText();
    ASSERT_FALSE(collector.records.empty());
    EXPECT_TRUE(collector.records.front().begin.position.IsZero());
    EXPECT_TRUE(collector.records.front().begin.controllerPosition.IsZero());
}
