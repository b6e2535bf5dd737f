#pragma once
// What the 3D view asks of the program listing: a double-click in the view
// selects the line under the cursor, the simulation slider moves the
// listing's selection and the simulation markers. The listing implements
// this and names its source when the library loads (ui/panels/Comp_GCode);
// without one the view asks nothing. Message thread only.

#include "core/Position9.h"

class ProgramListingLink
{
public:
    virtual ~ProgramListingLink() = default;
    // Selects a program line (0-based) as a click in the listing would, with
    // the simulation of the line; the NoSimUpdate form leaves the simulated
    // position alone.
    virtual void SelectLine(int line) = 0;
    virtual void SelectLineNoSimUpdate(int line) = 0;
    // Shows or hides the view's simulation markers at a position.
    virtual void SetSimPosition(bool shown, const Position9& position) = 0;
};

// Where the view finds the listing: a function answering the current one
// (null while none exists). Set once while the library loads, before any
// thread starts.
using ProgramListingSource = ProgramListingLink* (*)();
void SetProgramListingSource(ProgramListingSource source);
// The current listing; null without a source or a listing.
ProgramListingLink* GetProgramListing();
