#pragma once
// A generated program for planner runs: blended lines, arcs of 0.5 to 5 mm,
// runs of collinear lines and rapids of 0.5 to 5 mm each, within a 200 mm
// square around the origin. A small deterministic generator makes the same
// program for the same seed. Shared by the planner benchmark and the tests
// that run its kind of program.

#include <cmath>
#include <cstdio>
#include <string>

namespace PlannerDriver
{

class GeneratedProgram
{
public:
    explicit GeneratedProgram(unsigned seed) : state(seed) {}

    // The program text of that many moves, ending with M30; endX and endY
    // become its end as the program states it (four decimals).
    std::string Make(int moves)
    {
        std::string text = "G21 G90 G64 G17\n";
        text.reserve(static_cast<size_t>(moves) * 40);
        double heading = 0;
        int made = 0;
        while (made < moves) {
            const double pick = Unit();
            const double len = 0.5 + 4.5 * Unit();
            heading += (Unit() - 0.5) * 1.2;
            // Stay within a 200 mm square: turn back towards the middle.
            if (std::hypot(x, y) > 80)
                heading = std::atan2(-y, -x);
            const int feed = 600 + static_cast<int>(Unit() * 2400);
            if (pick < 0.05) {
                Step(len, heading);
                text += Line("G0 X%.4f Y%.4f\n", x, y);
                ++made;
            } else if (pick < 0.3) {
                // An arc of 0.5 to 5 mm, turning left or right.
                const double r = 1 + 4 * Unit();
                const double sweep = std::fmin(len / r, 2.5) * (Unit() < 0.5 ? 1 : -1);
                const double side = sweep > 0 ? 1 : -1;
                const double cx = x - side * r * std::sin(heading), cy = y + side * r * std::cos(heading);
                const double a0 = std::atan2(y - cy, x - cx);
                const double ex = cx + r * std::cos(a0 + sweep), ey = cy + r * std::sin(a0 + sweep);
                char line[160];
                std::snprintf(line, sizeof(line), "G%d X%.4f Y%.4f I%.4f J%.4f F%d\n", sweep > 0 ? 3 : 2, ex, ey,
                              cx - x, cy - y, feed);
                text += line;
                x = ex;
                y = ey;
                heading += sweep;
                ++made;
            } else if (pick < 0.45) {
                // A run of collinear lines.
                const int n = 2 + static_cast<int>(Unit() * 6);
                for (int k = 0; k < n && made < moves; ++k, ++made) {
                    Step(len, heading);
                    text += Line("G1 X%.4f Y%.4f F%d\n", x, y, feed);
                }
            } else {
                Step(len, heading);
                text += Line("G1 X%.4f Y%.4f F%d\n", x, y, feed);
                ++made;
            }
        }
        // The end as the program states it.
        char end[64];
        std::snprintf(end, sizeof(end), "%.4f %.4f", x, y);
        std::sscanf(end, "%lf %lf", &endX, &endY);
        return text + "M30\n";
    }

    double endX = 0, endY = 0;

private:
    double Unit()
    {
        state = state * 1664525u + 1013904223u;
        return ((state >> 8) % 1000000) / 1000000.0;
    }

    void Step(double len, double heading)
    {
        x += len * std::cos(heading);
        y += len * std::sin(heading);
    }

    static std::string Line(const char* format, double a, double b, int feed = 0)
    {
        char line[160];
        std::snprintf(line, sizeof(line), format, a, b, feed);
        return line;
    }

    unsigned state;
    double x = 0, y = 0;
};

} // namespace PlannerDriver
