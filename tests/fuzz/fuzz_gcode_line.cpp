// One G-code line into the block record: the line reader of an interpreter
// instance in a started program, every input read as a line of its own.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "FuzzSupport.h"
#include "interp/CodeTables.h"
#include "interp/Interp.h"

using namespace Interpreter;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static InterpCls* interp = [] {
        FuzzSupport::LoadDefaultSettings();
        InitCodeTables();
        auto* i = new InterpCls();
        i->Setup(nullptr, nullptr, nullptr);
        ApplyRunOptions(i->tables, 3);
        i->StartProgram();
        return i;
    }();

    // A program line: up to its line feed, as the program text cuts it.
    char line[kReaderBufferSize + 64];
    size_t n = 0;
    while (n < size && n < sizeof(line) - 1 && data[n] != '\n')
    {
        line[n] = (char) data[n];
        ++n;
    }
    line[n] = 0;

    // Each input starts from the same reader state.
    interp->errorLog.Clear();
    interp->state.readerState = 1;
    interp->state.frameIndex = 0;
    interp->skipLabel.Clear();
    interp->reader.ReadLine(line, (int) n, false);
    return 0;
}
