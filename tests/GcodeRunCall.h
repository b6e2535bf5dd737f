#pragma once
// gcode-run as the tool tests call it: a command line run through the shell,
// what it printed, and its summary read by first word.

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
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

} // namespace GcodeRunCall
