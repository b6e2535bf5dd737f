// Binary STL files: any bytes are read without a fault and never give more
// facets than the file holds records (one more while a record is cut).

#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "ui/view3d/MeshReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const juce::File file = FuzzSupport::ScratchFolder().getChildFile("mesh.stl");
    FuzzSupport::WriteBytes(file, data, size);
    MeshFacetList facets;
    const juce::Result r = ReadStlFile(file, facets);
    const size_t records = size >= 84 ? (size - 84) / 50 : 0;
    CHECK((size_t) facets.size() <= records + 1);
    if (r.wasOk())
        CHECK((size_t) facets.size() <= records);
    return 0;
}
