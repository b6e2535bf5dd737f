#pragma once
// The speed profile of one region of a move, as both planners step it: at
// most three phases of constant acceleration. The first ramp runs from the
// entry speed towards the cruising speed (accelerating, or decelerating when
// the region is entered faster than it allows), the cruise holds that speed,
// the last ramp decelerates to the exit speed. A region too short for the
// cruise has none: the ramps meet at a peak speed.

namespace SpeedProfile
{
struct Input
{
    double entrySpeed = 0;   // speed at the region's start
    double cruiseSpeed = 0;  // highest speed the region allows
    double exitSpeed = 0;    // speed at its end, already held to what its length allows
    double acceleration = 0; // the ramp-up rate; 0: no limit (the speed steps)
    double deceleration = 0; // the ramp-down rate; 0: no limit
    double distance = 0;     // the region's length
    // A cruise at no speed (below 1e-11) over a distance: true, it never ends
    // (its time is HUGE_VAL); false, it takes no time.
    bool stalledCruiseNeverEnds = false;
    // Without any limit over no distance: true, the speed is not raised above
    // the entry speed; false, it steps to the cruising speed.
    bool noRiseOverNoDistance = false;
};

struct Phases
{
    double end1 = 0;   // time from the region's start at which the first ramp ends
    double end2 = 0;   // ... the cruise ends
    double end3 = 0;   // ... the region ends
    int firstSign = 1; // +1 the first ramp accelerates, -1 it decelerates
    double speed = 0;  // the speed the region is stepped from: the entry speed, or
                       // the speed it steps to where a rate has no limit
};

Phases Plan(const Input& in);
} // namespace SpeedProfile
