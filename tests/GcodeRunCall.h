#pragma once
// gcode-run as the tool tests call it: a command line run through the shell,
// what it printed, and its summary read by first word; a scratch folder of a
// test with its program files and its calls of the tool.

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"

namespace GcodeRunCall
{

// What a call printed: the lines of its standard output without their line
// ends, and its standard error.
struct Output
{
    int exitCode = -1; // -1: it did not start or did not exit
    std::vector<std::string> out;
    std::string err;
};

// Runs the command line through the shell, its standard error into errFile.
inline Output Run(const std::string& command, const std::filesystem::path& errFile)
{
    Output r;
    FILE* p = popen((command + " 2>" + errFile.string()).c_str(), "r");
    if (p == nullptr)
        return r;
    char line[4096];
    while (std::fgets(line, sizeof(line), p) != nullptr) {
        std::string s = line;
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        r.out.push_back(s);
    }
    const int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = TestSupport::ReadAll(errFile);
    return r;
}

// The summary: each line under its first word (the axis lines under "axis X"
// and so on), with the words on it that are whole numbers.
using Summary = std::map<std::string, std::vector<double>>;

inline void AddSummaryLine(Summary& summary, const std::string& line)
{
    std::istringstream in(line);
    std::string key, word;
    in >> key;
    if (key == "axis") {
        in >> word;
        key += " " + word;
    }
    std::vector<double> numbers;
    while (in >> word) {
        char* end = nullptr;
        const double v = std::strtod(word.c_str(), &end);
        if (end != word.c_str() && *end == 0)
            numbers.push_back(v);
    }
    summary[key] = numbers;
}

// A run read as a summary.
struct SummaryRun
{
    int exitCode = -1; // -1: it did not start, did not exit or was killed
    Summary lines;
    std::string err;
};

// A test's scratch folder (removed with it): program files written into it,
// and calls of the tool, their standard error into the folder.
class ToolFolder
{
public:
    ToolFolder(std::string toolPath, const char* prefix) : dir(prefix), tool(std::move(toolPath)) {}

    // Writes the program file; its path.
    std::string Program(const std::string& name, const std::string& text) const
    {
        const std::filesystem::path path = dir.path / name;
        std::ofstream(path) << text;
        return path.string();
    }

    // The tool with the arguments; env: "NAME=VALUE " words before it.
    Output Call(const std::string& args, const std::string& env = "") const
    {
        return Run(env + tool + " " + args, dir.path / "stderr.txt");
    }

    // The same, its output read as a summary.
    SummaryRun SummaryCall(const std::string& args, const std::string& env = "") const
    {
        const Output o = Call(args, env);
        SummaryRun r;
        r.exitCode = o.exitCode;
        r.err = o.err;
        for (const std::string& line : o.out)
            AddSummaryLine(r.lines, line);
        return r;
    }

    TestSupport::TempDir dir;

private:
    std::string tool;
};

} // namespace GcodeRunCall
