#pragma once
// The command line of the benchmarks that judge their own figures: pairs of
// "--name value", whole numbers for the sizes, and a target scale
// (--target-scale F), by which every time target of the run is multiplied. A
// scale of 0 gives targets that no run meets, so the exit code of a miss can
// be checked with small inputs. A figure that misses its target is followed
// by the mark "MISSED" (MissedMark), and the run ends with exit code 1.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// What follows a figure on its line: nothing when it met its target.
inline const char* MissedMark(bool met)
{
    return met ? "" : "  MISSED";
}

class BenchOptions
{
public:
    // A whole number lo..hi, written out completely.
    BenchOptions& Count(const char* name, int lo, int hi, int& out)
    {
        counts.push_back({name, lo, hi, &out});
        return *this;
    }

    // A finite number of 0 or more, written out completely.
    BenchOptions& Scale(const char* name, double& out)
    {
        scales.push_back({name, &out});
        return *this;
    }

    // False, after printing the usage, when a name is unknown or a value
    // does not read whole.
    bool Parse(int argc, char** argv, const char* usage)
    {
        for (int i = 1; i < argc; i += 2) {
            if (i + 1 >= argc || !Take(argv[i], argv[i + 1])) {
                std::fprintf(stderr, "usage: %s\n", usage);
                return false;
            }
        }
        return true;
    }

    // Takes one pair; false when the name is none of these or the value
    // does not read whole.
    bool Take(const char* name, const char* text)
    {
        char* end = nullptr;
        for (const ScaleOption& s : scales) {
            if (std::strcmp(name, s.name) != 0)
                continue;
            const double v = std::strtod(text, &end);
            if (end == text || *end != 0 || !std::isfinite(v) || v < 0.0)
                return false;
            *s.out = v;
            return true;
        }
        for (const CountOption& c : counts) {
            if (std::strcmp(name, c.name) != 0)
                continue;
            const long v = std::strtol(text, &end, 10);
            if (end == text || *end != 0 || v < c.lo || v > c.hi)
                return false;
            *c.out = static_cast<int>(v);
            return true;
        }
        return false;
    }

private:
    struct CountOption
    {
        const char* name;
        int lo, hi;
        int* out;
    };
    struct ScaleOption
    {
        const char* name;
        double* out;
    };

    std::vector<CountOption> counts;
    std::vector<ScaleOption> scales;
};
