// gcode-trace: runs a G-code program through an interpreter without a
// controller and prints every record that reaches the process callback.
//
//   gcode-trace [--profile DIR] [--count] FILE
//
// The machine interpreter is set up from the profile folder DIR (settings,
// coordinate systems, tool table, parameters); without --profile a fresh
// temporary profile with default settings is used and removed at exit.
// One line per record: type name, program line index and, for records with a
// target position, X Y Z A B C U V W ("%.6f", "nan" when unset). With --count
// only the number of records of each type is printed. Exit 0 at the
// program's end; on an error its text goes to standard error and the exit
// code is 1.

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "../ToolProfile.h"
#include "interp/GCodeTrace.h"
#include "interp/Interp.h"
#include "interp/LineList.h"

namespace
{
void Usage()
{
    std::fprintf(stderr, "usage: gcode-trace [--profile DIR] [--count] FILE\n");
}

void PrintRecord(void*, const MotionCmd::Data& record)
{
    const std::string line = Interpreter::FormatTraceRecord(record);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

void CountRecord(void* user, const MotionCmd::Data& record)
{
    auto& counts = *static_cast<std::vector<int>*>(user);
    const int t = record.type >= 0 && record.type < (int)counts.size() ? record.type : 0;
    counts[(size_t)t]++;
}
} // namespace

int main(int argc, char** argv)
{
    juce::String profile;
    juce::String file;
    bool count = false;
    if (!ToolProfile::ParseArguments(argc, argv, "count", &count, &profile, &file)) {
        Usage();
        return 2;
    }
    ToolProfile::Folder folder;
    if (!folder.Open(profile, "gcode-trace"))
        return 1;

    Interpreter::LineListCls program;
    const juce::File input = juce::File::getCurrentWorkingDirectory().getChildFile(file);
    int result;
    juce::String error;
    std::vector<int> counts(MotionCmd::Comment + 1, 0);
    if (program.LoadFromPath(input.getFullPathName()) < 0) {
        // What is no regular file (a named pipe, a device, a folder) is
        // refused unopened, with the reason.
        result = 1;
        error = program.GetLoadError().empty() ? juce::String("Unable to open file") : program.GetLoadError();
    } else if (!program.GetLoadError().empty()) {
        // A refused load (a zero byte, an overlong line) leaves the text
        // empty: its reason, not "Program is empty".
        result = 1;
        error = program.GetLoadError();
    } else if (program.BuildIndex() <= 0) {
        result = 1;
        error = "Program is empty";
    } else if (count) {
        result = Interpreter::RunTrace(program, &CountRecord, &counts, &error);
        const std::string text = Interpreter::FormatTraceCounts(counts);
        std::fwrite(text.data(), 1, text.size(), stdout);
    } else {
        result = Interpreter::RunTrace(program, &PrintRecord, nullptr, &error);
    }
    std::fflush(stdout);
    if (result != -1) {
        std::fprintf(stderr, "%s\n", error.toRawUTF8());
        return 1;
    }
    return 0;
}
