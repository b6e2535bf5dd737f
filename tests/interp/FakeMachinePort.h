#pragma once
// Machine ports for the tests: a fake whose readings the test sets, and no
// port at all; each is in force while it lives and puts back the port that
// was installed before (the machine side's, when the test links it).

#include "interp/MachinePort.h"

struct FakeMachinePort : Interpreter::MachinePort
{
    Interpreter::MachineReadings readings;
    bool present = true;   // false: reads as no machine
    int reads = 0;

    FakeMachinePort() : saved(Interpreter::GetMachinePort()) { Interpreter::SetMachinePort(this); }
    ~FakeMachinePort() override { Interpreter::SetMachinePort(saved); }
    FakeMachinePort(const FakeMachinePort&) = delete;
    FakeMachinePort& operator=(const FakeMachinePort&) = delete;

    bool Read(Interpreter::MachineReadings& out) override
    {
        ++reads;
        if (!present)
            return false;
        out = readings;
        return true;
    }

private:
    Interpreter::MachinePort* saved;
};

struct NoMachinePort
{
    NoMachinePort() : saved(Interpreter::GetMachinePort()) { Interpreter::SetMachinePort(nullptr); }
    ~NoMachinePort() { Interpreter::SetMachinePort(saved); }
    NoMachinePort(const NoMachinePort&) = delete;
    NoMachinePort& operator=(const NoMachinePort&) = delete;

private:
    Interpreter::MachinePort* saved;
};
