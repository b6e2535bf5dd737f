/*
 * Reads a text description of switches and surfaces into four lists and answers from them whether
 * a switch is on or the probe touches something at a given position. Load passes a file's text to
 * Parse, which splits it into lines and words and chooses the item by the first word. SwitchOn and
 * Contact only read the lists and remember nothing between calls. Parse replaces the lists at its
 * end without a lock, so it must not overlap a query on another thread.
 */
#include "controller/SimWorkshop.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <juce_core/juce_core.h>

#include "core/SafeFile.h"

namespace
{
constexpr const char* kAxisLetters = "XYZABCUVW";

// The numbers of a line after its first word; false naming the fault.
bool ReadNumbers(const std::vector<std::string>& words, size_t first, std::vector<double>* out, std::string* fault)
{
    for (size_t i = first; i < words.size(); ++i) {
        const char* s = words[i].c_str();
        char* end = nullptr;
        const double v = std::strtod(s, &end);
        // strtod stops at the first character it cannot use, so "12mm" leaves end short of the
        // terminator and is refused. Words such as "inf" or "1e999" do parse and are caught by the
        // finiteness test below.
        if (end == s || *end != '\0') {
            *fault = "\"" + words[i] + "\" is not a number";
            return false;
        }
        if (!std::isfinite(v)) {
            *fault = "\"" + words[i] + "\" is not a finite number";
            return false;
        }
        out->push_back(v);
    }
    return true;
}

bool ParseSwitch(const std::vector<std::string>& w, SimWorkshop::Switch* s, std::string* fault)
{
    if (w.size() != 3) {
        *fault = "a switch needs an axis with its direction and a position";
        return false;
    }
    const std::string& a = w[1];
    const char* letter = a.size() == 2 ? std::strchr(kAxisLetters, std::toupper((unsigned char)a[0])) : nullptr;
    // strchr also finds the terminator of the letter table, so without the a[0] test a word
    // starting with a zero byte would pass as an axis.
    if (letter == nullptr || a[0] == '\0' || (a[1] != '+' && a[1] != '-')) {
        *fault = "\"" + a + "\" is not an axis with a direction (such as X+)";
        return false;
    }
    std::vector<double> n;
    if (!ReadNumbers(w, 2, &n, fault))
        return false;
    // The place in the letter table is the axis index: "z-" gives axis 2 and direction -1.
    s->axis = static_cast<int>(letter - kAxisLetters);
    s->direction = a[1] == '+' ? 1 : -1;
    s->position = n[0];
    return true;
}
} // namespace

bool SimWorkshop::Parse(const std::string& text, std::string* error)
{
    // Items collect in a separate object, so a fault in a later line leaves this one as it was.
    // Success replaces the earlier contents, and a text without items empties the workshop.
    SimWorkshop read;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        // Skipped lines count too, so the number in an error matches the line in the text.
        ++number;
        std::istringstream in(line);
        std::vector<std::string> w;
        for (std::string word; in >> word;)
            w.push_back(word);
        if (w.empty() || w[0][0] == '#' || w[0][0] == ';')
            continue;
        std::string fault;
        std::vector<double> n;
        const std::string& kind = w[0];
        bool ok = true;
        if (kind == "switch") {
            Switch s;
            ok = ParseSwitch(w, &s, &fault);
            if (ok)
                read.switches.push_back(s);
        } else if (kind == "plane") {
            ok = ReadNumbers(w, 1, &n, &fault);
            if (ok && n.size() != 3 && n.size() != 7) {
                fault = "a plane needs Z0 SX SY and optionally X0 Y0 X1 Y1";
                ok = false;
            }
            if (ok) {
                Plane p;
                p.z0 = n[0];
                p.sx = n[1];
                p.sy = n[2];
                if (n.size() == 7) {
                    p.bounded = true;
                    // Any two opposite corners will do, and Contact relies on the sorted order.
                    // Corners 5 0 and -5 10 give x from -5 to 5 and y from 0 to 10.
                    p.x0 = std::min(n[3], n[5]);
                    p.x1 = std::max(n[3], n[5]);
                    p.y0 = std::min(n[4], n[6]);
                    p.y1 = std::max(n[4], n[6]);
                }
                read.planes.push_back(p);
            }
        } else if (kind == "block") {
            ok = ReadNumbers(w, 1, &n, &fault);
            if (ok && n.size() != 6) {
                fault = "a block needs X0 Y0 W H ANGLE TOP";
                ok = false;
            } else if (ok && !(n[2] > 0.0 && n[3] > 0.0)) {
                fault = "a block's W and H must be above 0";
                ok = false;
            }
            if (ok)
                read.blocks.push_back(Block{n[0], n[1], n[2], n[3], n[4], n[5]});
        } else if (kind == "bore") {
            ok = ReadNumbers(w, 1, &n, &fault);
            if (ok && n.size() != 3) {
                fault = "a bore needs CX CY D";
                ok = false;
            } else if (ok && !(n[2] > 0.0)) {
                fault = "a bore's diameter D must be above 0";
                ok = false;
            }
            if (ok)
                read.bores.push_back(Bore{n[0], n[1], n[2]});
        } else {
            fault = "unknown word \"" + kind + "\"";
            ok = false;
        }
        if (!ok) {
            if (error != nullptr)
                *error = "line " + std::to_string(number) + ": " + fault;
            return false;
        }
    }
    *this = std::move(read);
    return true;
}

bool SimWorkshop::Load(const std::string& path, std::string* error)
{
    juce::String text;
    if (!ReadTextFile(juce::File(juce::String(path)), text)) {
        if (error != nullptr)
            *error = "cannot read " + path;
        return false;
    }
    return Parse(text.toStdString(), error);
}

bool SimWorkshop::SwitchOn(int axis, int direction, const double carriage[9]) const
{
    // Keeps the read below within the nine carriage values.
    if (axis < 0 || axis > 8)
        return false;
    const double p = carriage[axis];
    for (const Switch& s : switches)
        if (s.axis == axis && s.direction == direction && (direction > 0 ? p >= s.position : p <= s.position))
            return true;
    return false;
}

bool SimWorkshop::Contact(const double carriage[9]) const
{
    const double x = carriage[0], y = carriage[1], z = carriage[2];
    for (const Plane& p : planes) {
        if (p.bounded && (x < p.x0 || x > p.x1 || y < p.y0 || y > p.y1))
            continue;
        if (z <= p.z0 + p.sx * x + p.sy * y)
            return true;
    }
    for (const Block& b : blocks) {
        const double a = b.angle * (M_PI / 180.0);
        const double dx = x - b.x0, dy = y - b.y0;
        // Turns the offset from the corner back by the block's angle, so the test is against an
        // unrotated rectangle. With the corner at 0 0, W 20, H 10 and 90 degrees, the point -5 10
        // gives u 10 and v 5, which is inside.
        const double u = dx * std::cos(a) + dy * std::sin(a);
        const double v = -dx * std::sin(a) + dy * std::cos(a);
        if (u >= 0.0 && u <= b.width && v >= 0.0 && v <= b.height && z <= b.top)
            return true;
    }
    // The free space is the inside of the hole, so the comparison points outward: with D 20, a
    // distance of 9.9 from the centre is free and 10 is contact. The height is not looked at.
    for (const Bore& b : bores)
        if (std::hypot(x - b.cx, y - b.cy) >= b.diameter / 2.0)
            return true;
    return false;
}
