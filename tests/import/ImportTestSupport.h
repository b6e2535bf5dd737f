#pragma once
// Helpers of the import tests: the lines of a program text or of a tool's
// output, and the table of writer calls against the lines they write.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "import/GCodeImportWriter.h"
#include "interp/LineList.h"
#include "settings/Settings.h"

namespace ImportTestSupport
{
// The text split at "\n" (no empty last line for a final "\n").
inline std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

inline std::vector<std::string> Lines(Interpreter::LineListCls& program)
{
    program.BuildIndex();
    std::vector<std::string> out;
    char buf[Interpreter::kLineListLineBuffer];
    for (int n = 0; n < program.GetLineCount(); ++n) {
        program.GetLine(n, buf, (int)sizeof buf);
        out.emplace_back(buf);
    }
    return out;
}

// Calls on a new writer with the settings key "units" as given, and the
// lines they must write.
struct WriterCase
{
    const char* name;
    int units;
    std::function<void(GCode_ImportWriter&)> calls;
    std::vector<std::string> lines;
};

inline void ExpectWriterCase(const WriterCase& c)
{
    gSettings.units = c.units;
    Interpreter::LineListCls program;
    GCode_ImportWriter w;
    w.SetOutput(&program);
    c.calls(w);
    EXPECT_EQ(Lines(program), c.lines) << c.name;
    gSettings.units = 0;
}
} // namespace ImportTestSupport
