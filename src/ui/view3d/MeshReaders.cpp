#include "ui/view3d/MeshReaders.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <locale>
#include <string>
#include <vector>

namespace
{
const char* const kCannotOpen = "Input file is not a valid";
const char* const kBadOff = "Input file is not a valid OFF file";

// Folders open as streams on this system but hold no mesh.
bool Openable(const juce::File& file)
{
    return !file.isDirectory();
}
} // namespace

juce::Result ReadOffFile(const juce::File& file, MeshFacetList& facets)
{
    if (!Openable(file))
        return juce::Result::fail(kCannotOpen);
    std::ifstream in(file.getFullPathName().toStdString());
    if (!in.is_open())
        return juce::Result::fail(kCannotOpen);
    in.imbue(std::locale::classic());

    std::string word;
    if (!(in >> word) || word != "OFF")
        return juce::Result::fail(kBadOff);
    long long nv = 0, nf = 0, ne = 0;
    if (!(in >> nv >> nf >> ne))
        return juce::Result::fail(kBadOff);
    if (nv <= 0 && nf <= 0)
        return juce::Result::ok();
    // Faces need vertices to refer to.
    if (nv <= 0)
        return juce::Result::fail(kBadOff);

    // Positions are kept only as far as the file holds them: a count larger
    // than the data stops at the first failed read, so memory follows the
    // file's size and not its header.
    std::vector<Vector3> positions;
    for (long long i = 0; i < nv; ++i)
    {
        Vector3 p;
        if (!(in >> p.x >> p.y >> p.z))
            return juce::Result::fail(kBadOff);
        positions.push_back(p);
    }
    for (long long f = 0; f < nf; ++f)
    {
        long long n = 0;
        if (!(in >> n) || n != 3)
            return juce::Result::fail(kBadOff);
        long long idx[3];
        if (!(in >> idx[0] >> idx[1] >> idx[2]))
            return juce::Result::fail(kBadOff);
        for (long long i : idx)
            if (i < 0 || i >= nv)
                return juce::Result::fail(kBadOff);
        auto* facet = facets.add(new MeshFacet());
        for (int c = 0; c < 3; ++c)
            facet->corners[c] = positions[(size_t) idx[c]];
        Vector3 n1 = Vector3::Minus(facet->corners[1], facet->corners[0]);
        Vector3 n2 = Vector3::Minus(facet->corners[2], facet->corners[0]);
        facet->normal = n1.Cross(n2);
        facet->normal.Normalize();
    }
    return juce::Result::ok();
}

namespace
{
struct FileCloser
{
    FILE* f;
    ~FileCloser()
    {
        if (f != nullptr)
            std::fclose(f);
    }
};

const char* const kStlMissing[] = {
    "Input file is not a valid STL file (missing normal x-coordinate)",
    "Input file is not a valid STL file (missing normal y-coordinate)",
    "Input file is not a valid STL file (missing normal z-coordinate)",
    "Input file is not a valid STL file (missing vertex x-coordinate)",
    "Input file is not a valid STL file (missing vertex y-coordinate)",
    "Input file is not a valid STL file (missing vertex z-coordinate)",
};

float LittleFloat(const unsigned char* p)
{
    const uint32_t bits = (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
} // namespace

juce::Result ReadStlFile(const juce::File& file, MeshFacetList& facets)
{
    if (!Openable(file))
        return juce::Result::fail(kCannotOpen);
    // Opened by the whole path, however long it is.
    FileCloser in{std::fopen(file.getFullPathName().toRawUTF8(), "rb")};
    if (in.f == nullptr)
        return juce::Result::fail(kCannotOpen);

    unsigned char header[80];
    if (std::fread(header, 1, sizeof header, in.f) != sizeof header)
        return juce::Result::fail("Input file is not a valid STL file");
    unsigned char countBytes[4];
    if (std::fread(countBytes, 1, sizeof countBytes, in.f) != sizeof countBytes)
        return juce::Result::fail("Input file is not a valid STL file (missing number of facets)");
    const uint32_t count = (uint32_t) countBytes[0] | ((uint32_t) countBytes[1] << 8) |
                           ((uint32_t) countBytes[2] << 16) | ((uint32_t) countBytes[3] << 24);

    // One 50-byte record at a time; a record cut short fails with the
    // message of the first value it lacks. Facets are added only as records
    // arrive, so a count larger than the file costs nothing.
    for (uint32_t k = 0; k < count; ++k)
    {
        unsigned char rec[50];
        const size_t got = std::fread(rec, 1, sizeof rec, in.f);
        auto* facet = facets.add(new MeshFacet());
        Vector3* targets[4] = {&facet->normal, &facet->corners[0], &facet->corners[1], &facet->corners[2]};
        for (int v = 0; v < 12; ++v)
        {
            if (got < (size_t) (v + 1) * 4)
                return juce::Result::fail(kStlMissing[v < 3 ? v : 3 + v % 3]);
            targets[v / 3]->comp[v % 3] = (double) LittleFloat(rec + v * 4);
        }
        if (got < sizeof rec)
            return juce::Result::fail("Input file is not a valid STL file (missing attribute byte count)");
    }
    return juce::Result::ok();
}
