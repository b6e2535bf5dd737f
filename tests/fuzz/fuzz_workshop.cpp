// The simulated workshop file: any bytes are read; a text that is refused
// names its line and changes nothing, one that is read holds only finite
// numbers and sizes above 0.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "controller/SimWorkshop.h"

namespace
{
// Takes a braced list so one call covers a whole record; a single NaN or infinity fails it.
bool Finite(std::initializer_list<double> values)
{
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    SimWorkshop w;
    // This bore is a sentinel: a refused text must leave the list at exactly this one entry, so a
    // parser that cleared or appended before failing would abort below.
    w.bores.push_back({1.0, 2.0, 3.0});
    std::string error;
    if (!w.Parse(text, &error)) {
        if (error.rfind("line ", 0) != 0 || w.bores.size() != 1 || !w.switches.empty())
            std::abort();
        return 0;
    }
    for (const SimWorkshop::Switch& s : w.switches)
        if (s.axis < 0 || s.axis > 8 || (s.direction != 1 && s.direction != -1) || !std::isfinite(s.position))
            std::abort();
    for (const SimWorkshop::Plane& p : w.planes)
        if (!Finite({p.z0, p.sx, p.sy, p.x0, p.x1, p.y0, p.y1}) || p.x0 > p.x1 || p.y0 > p.y1)
            std::abort();
    // Sizes are tested as !(x > 0.0) rather than x <= 0.0 because a NaN compares false and so is
    // caught too.
    for (const SimWorkshop::Block& b : w.blocks)
        if (!(b.width > 0.0 && b.height > 0.0) || !Finite({b.x0, b.y0, b.angle, b.top}))
            std::abort();
    for (const SimWorkshop::Bore& b : w.bores)
        if (!(b.diameter > 0.0) || !Finite({b.cx, b.cy, b.diameter}))
            std::abort();
    const double at[9] = {1.0, -2.0, 0.5, 0, 0, 0, 0, 0, 0};
    (void)w.Contact(at);
    // The results are dropped; the calls only have to get through whatever the parser accepted.
    // Even axes are asked in direction 1, odd ones in -1.
    for (int axis = 0; axis < 9; ++axis)
        (void)w.SwitchOn(axis, axis % 2 == 0 ? 1 : -1, at);
    return 0;
}
