#pragma once
// Holds the modal distance, polar and diameter modes neutral while a command
// sends moves to targets it computed itself (absolute program coordinates):
// circles, canned cycles and the arcs of splines. The modes come back when
// the guard ends, also on an early error return.

#include "interp/InterpState.h"

namespace Interpreter
{

class MoveModeGuard
{
public:
    explicit MoveModeGuard(ModalStateCls& modalIn)
        : modal(modalIn), distance(modalIn.distanceMode), polar(modalIn.polarMode), lathe(modalIn.latheMode)
    {
        modal.distanceMode = 0;
        modal.polarMode = 0;
        modal.latheMode = 0;
    }
    ~MoveModeGuard()
    {
        modal.distanceMode = distance;
        modal.polarMode = polar;
        modal.latheMode = lathe;
    }
    MoveModeGuard(const MoveModeGuard&) = delete;
    MoveModeGuard& operator=(const MoveModeGuard&) = delete;

private:
    ModalStateCls& modal;
    int distance;
    int polar;
    int lathe;
};

// Axis indexes (0 X, 1 Y, 2 Z) of a plane (0 XY, 1 YZ, 2 ZX; -1 and -2 as
// 1 and 2): its first and second axis and its normal.
inline void PlaneAxisIndexes(int plane, int* first, int* second, int* normal)
{
    if (plane < 0)
        plane = -plane;
    if (plane == 1) {
        *first = 1; *second = 2; *normal = 0;
    } else if (plane == 2) {
        *first = 2; *second = 0; *normal = 1;
    } else {
        *first = 0; *second = 1; *normal = 2;
    }
}

// "XY", "YZ" or "ZX".
inline const char* PlaneName(int plane)
{
    return plane == 1 ? "YZ" : plane == 2 ? "ZX" : "XY";
}

// "G94", "G93" or "G95" by feed mode 0, 1, 2.
inline const char* FeedModeName(int mode)
{
    return mode == 1 ? "G93" : mode == 2 ? "G95" : "G94";
}

} // namespace Interpreter
