#pragma once
// A line reader linked to a parameter set of its own (named and system
// parameters registered), in a started program: the rig of the reader tests.

#include <cstdio>
#include <string>

#include "interp/InterpState.h"
#include "interp/LineReader.h"
#include "interp/NamedParams.h"
#include "interp/SystemParams.h"

struct ReaderRig
{
    Interpreter::BlockCls block;
    Interpreter::ErrorLogCls errors;
    Interpreter::ProgramStateCls state;
    Interpreter::SystemParamsContext context;
    Interpreter::LineReaderCls reader;
    int frame0Line = 0;
    char buffer[600];

    ReaderRig() : reader(block, errors)
    {
        errors.Initialise(&block, &frame0Line);
        Interpreter::RegisterNamedParams(state.globalParams);
        context.state = &state;
        context.errors = &errors;
        Interpreter::InstallSystemParams(context);
        reader.LinkValues(&context);
        state.readerState = 1;
    }
    ReaderRig(const ReaderRig&) = delete;
    ReaderRig& operator=(const ReaderRig&) = delete;

    // Reads one line into the block, with the error log cleared first.
    int Read(const std::string& line)
    {
        std::snprintf(buffer, sizeof(buffer), "%s", line.c_str());
        errors.Clear();
        return reader.ReadLine(buffer, -1, false);
    }
};
