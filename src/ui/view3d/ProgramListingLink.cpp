#include "ui/view3d/ProgramListingLink.h"

namespace
{
// Constant-initialised, so the listing may name its source while the
// library's static objects are built.
ProgramListingSource gSource = nullptr;
} // namespace

void SetProgramListingSource(ProgramListingSource source)
{
    gSource = source;
}

ProgramListingLink* GetProgramListing()
{
    return gSource != nullptr ? gSource() : nullptr;
}
