#pragma once
// The planner's output: every planned step and every record without motion
// goes, one at a time, through InterpolatorOutputCB, which the planner
// obtains with eng_GetInterpolatorOutputCB (motion/PlannerApi.h).
//
// Arguments: the record's ring slot (the controller reports it back as the
// executing source index), the record (read only), the nine commanded axis
// positions X..W of a move step or the begin position, and whether the call
// announces a changed hardware backlash state for the same position. The
// result is false when the output failed (the controller link was lost); the
// planner then enters its connection-error state.
//
// The callback hands each call to the motion engine's controller output
// (MotionEngine::InterpolatorOutput of gMotionEngine), or, while a sink is
// installed here, to that sink instead - a recording stand-in for the
// controller in tests and tools. Without either it fails, as it does when no
// controller is connected.

#include "core/MotionCmd.h"
#include "motion/PlannerApi.h"

// The sink a test or a tool installs: the same arguments and result, plus the
// user pointer given with it.
using InterpolatorOutputSink = bool (*)(void* user, int slot, MotionCmd::Data* record, const double* position,
                                        bool backlashChanged);

// Installs the sink (null: none). Install it while no planner runs.
void SetInterpolatorOutputSink(InterpolatorOutputSink sink, void* user);

// The output entry point: forwards to the installed sink, else to the
// engine's output; false without either.
bool InterpolatorOutputCB(int slot, MotionCmd::Data* record, double* position, bool backlashChanged);
