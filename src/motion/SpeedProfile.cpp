#include "motion/SpeedProfile.h"

#include <cmath>

namespace SpeedProfile
{
namespace
{
constexpr double kEps = 1e-11;
} // namespace

Phases Plan(const Input& in)
{
    const double a = in.acceleration;
    const double d = in.deceleration;
    const double D = in.distance;
    const double ve = in.exitSpeed;
    double vb = in.entrySpeed;
    double vm = in.cruiseSpeed;
    Phases p;
    p.speed = vb;

    // The time to cruise a distance at a speed.
    auto cruise = [&in](double dist, double speed) {
        if (speed > kEps)
            return dist / speed;
        return in.stalledCruiseNeverEnds && dist > kEps ? HUGE_VAL : 0.0;
    };

    if (!(a > 0) && !(d > 0)) {
        // Without limits the speed steps to the cruising speed.
        p.speed = in.noRiseOverNoDistance && !(D > kEps) ? std::fmin(vm, vb) : vm;
        p.end1 = 0;
        p.end2 = p.end3 = cruise(D, vm);
        return p;
    }
    if (!(a > 0)) {
        // The speed steps to the cruise, which a region too short for the
        // ramp down lowers to what its length allows.
        const double Dx = std::fabs(ve * ve - vm * vm) / (2 * d);
        double rest = D - Dx;
        if (D < Dx) {
            vm = std::sqrt(ve * ve + 2 * d * D);
            rest = 0;
        }
        p.speed = vm;
        p.end1 = 0;
        p.end2 = cruise(rest, vm);
        p.end3 = p.end2 + std::fabs(ve - vm) / d;
        return p;
    }
    if (!(d > 0)) {
        // An entry above the cruise steps down to it; a region too short for
        // the ramp up lowers the cruise to what its length allows.
        if (vm < vb)
            p.speed = vb = vm;
        const double Dx = std::fabs(vb * vb - vm * vm) / (2 * a);
        double rest = D - Dx;
        if (D < Dx) {
            vm = std::sqrt(vb * vb + 2 * a * D);
            rest = 0;
        }
        p.end1 = std::fabs(vm - vb) / a;
        p.end2 = p.end3 = p.end1 + cruise(rest, vm);
        return p;
    }
    if (vb > vm) {
        // Entered too fast: slow down to the cruise first.
        p.firstSign = -1;
        const double D1 = std::fabs(vb * vb - vm * vm) / (2 * d);
        const double D2 = std::fabs(ve * ve - vm * vm) / (2 * d);
        if (D > D1 + D2) {
            p.end1 = std::fabs(vm - vb) / d;
            p.end2 = p.end1 + cruise(D - D1 - D2, vm);
            p.end3 = p.end2 + std::fabs(ve - vm) / d;
        } else {
            // Both ramps slow down: the first one ends where the share of
            // the distance it takes is done.
            const double q = D1 + D2 > 0 ? D / (D1 + D2) : 0.0;
            const double x = vb * vb - 2 * d * D1 * q;
            const double vp = x > 0 ? std::sqrt(x) : 0.0;
            p.end1 = p.end2 = std::fabs(vp - vb) / d;
            p.end3 = p.end1 + std::fabs(ve - vp) / d;
        }
        return p;
    }
    const double D1 = std::fabs(vm * vm - vb * vb) / (2 * a);
    const double D2 = std::fabs(ve * ve - vm * vm) / (2 * d);
    if (D > D1 + D2) {
        p.end1 = std::fabs(vm - vb) / a;
        p.end2 = p.end1 + cruise(D - D1 - D2, vm);
        p.end3 = p.end2 + std::fabs(ve - vm) / d;
        return p;
    }
    // Too short to reach the cruise: the ramps meet at the peak, reached
    // after the distance x.
    double x;
    if (ve > vb) {
        const double Da = std::fabs(ve * ve - vb * vb) / (2 * a);
        x = Da + (D - Da) * d / (a + d);
    } else {
        x = (D - std::fabs(ve * ve - vb * vb) / (2 * d)) * d / (a + d);
    }
    const double v2 = vb * vb + 2 * a * x;
    const double vp = v2 > 0 ? std::sqrt(v2) : 0.0;
    p.end1 = p.end2 = std::fabs(vp - vb) / a;
    p.end3 = p.end1 + std::fabs(ve - vp) / d;
    return p;
}
} // namespace SpeedProfile
