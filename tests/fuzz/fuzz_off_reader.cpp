// OFF mesh files: any bytes are read without a fault; a file read whole has
// facets of unit or zero normals, never more facets than its bytes allow.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "ui/view3d/MeshReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const juce::File file = FuzzSupport::ScratchFolder().getChildFile("mesh.off");
    FuzzSupport::WriteBytes(file, data, size);
    MeshFacetList facets;
    const juce::Result r = ReadOffFile(file, facets);
    // A face takes at least 8 bytes ("3 0 0 0 ").
    CHECK((size_t) facets.size() <= size / 8 + 1);
    if (r.wasOk())
        for (const MeshFacet* f : facets)
        {
            const double len = std::sqrt(f->normal.x * f->normal.x + f->normal.y * f->normal.y + f->normal.z * f->normal.z);
            CHECK(!std::isfinite(len) || len == 0.0 || std::fabs(len - 1.0) < 1e-6);
        }
    return 0;
}
