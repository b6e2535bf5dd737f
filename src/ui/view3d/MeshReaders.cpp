#include "ui/view3d/MeshReaders.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <istream>
#include <locale>
#include <memory>
#include <new>
#include <streambuf>
#include <string>
#include <vector>

#include "core/SafeFile.h"
#include "core/TextHelpers.h"

namespace
{
const char* const kCannotOpen = "Input file is not a valid";
const char* const kBadOff = "Input file is not a valid OFF file";

// Only regular files hold a mesh: a folder opens as a stream but holds
// nothing, a named pipe would hold the reader until a writer comes and a
// device such as /dev/zero never ends.
bool Openable(const juce::File& file)
{
    return !file.isDirectory() && NotARegularFile(file.getFullPathName().toRawUTF8()).empty();
}

juce::Result OutOfMemory()
{
    return juce::Result::fail("Input file is not a valid mesh: out of memory");
}

struct FileCloser
{
    FILE* f;
    ~FileCloser()
    {
        if (f != nullptr)
            std::fclose(f);
    }
};

// An open file as the source of a stream, read a block at a time.
class FileSource : public std::streambuf
{
public:
    explicit FileSource(FILE* file) : file(file) {}

protected:
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        const size_t got = std::fread(block, 1, sizeof block, file);
        if (got == 0)
            return traits_type::eof();
        setg(block, block, block + got);
        return traits_type::to_int_type(*gptr());
    }

private:
    FILE* file;
    char block[65536];
};

juce::Result ReadOff(const juce::File& file, MeshFacetList& facets)
{
    // Opened by the whole path without waiting, and refused when the
    // descriptor it gives is no regular file: a named pipe put in the
    // file's place is never waited on.
    FileCloser opened{OpenInputFile(file.getFullPathName().toRawUTF8())};
    if (opened.f == nullptr)
        return juce::Result::fail(kCannotOpen);
    auto source = std::make_unique<FileSource>(opened.f);
    std::istream in(source.get());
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

} // namespace

namespace
{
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

namespace
{
// The words of a text STL file, line by line.
class StlWords
{
public:
    explicit StlWords(FILE* file) : file(file) {}

    // The next word; false at the end of the file.
    bool Next(std::string& word)
    {
        while (next >= words.size())
        {
            if (!ReadLine())
                return false;
        }
        word = words[next++];
        return true;
    }
    // Passes over the rest of the current line (a solid's name).
    void SkipLine() { next = words.size(); }
    size_t Line() const { return line; }

private:
    bool ReadLine()
    {
        words.clear();
        next = 0;
        std::string text;
        int c;
        while ((c = std::fgetc(file)) != EOF && c != '\n')
            text += (char) c;
        if (c == EOF && text.empty())
            return false;
        ++line;
        size_t p = 0;
        while (p < text.size())
        {
            while (p < text.size() && std::isspace((unsigned char) text[p]))
                ++p;
            const size_t start = p;
            while (p < text.size() && !std::isspace((unsigned char) text[p]))
                ++p;
            if (p > start)
                words.push_back(text.substr(start, p - start));
        }
        return true;
    }

    FILE* file;
    std::vector<std::string> words;
    size_t next = 0;
    size_t line = 0;
};

bool SameWord(const std::string& word, const char* keyword)
{
    return juce::String(word).equalsIgnoreCase(keyword);
}

juce::Result StlTextFault(const StlWords& words, const std::string& what)
{
    return juce::Result::fail("Input file is not a valid STL file (line " + juce::String((juce::int64) words.Line()) +
                              ": " + juce::String(what) + ")");
}

// "solid name", then facets of "facet normal nx ny nz", "outer loop", three
// "vertex x y z", "endloop", "endfacet", until "endsolid name"; more solids
// may follow. Keywords in either case; numbers finite.
juce::Result ReadStlText(FILE* in, MeshFacetList& facets)
{
    StlWords words(in);
    std::string word;
    auto expect = [&](const char* keyword) {
        return words.Next(word) && SameWord(word, keyword);
    };
    auto number = [&](double& value) {
        if (!words.Next(word))
            return false;
        char* end = nullptr;
        value = StrToDouble(word.c_str(), &end);
        return end != nullptr && *end == '\0' && !word.empty() && std::isfinite(value);
    };
    auto vector = [&](Vector3& v) { return number(v.x) && number(v.y) && number(v.z); };
    if (!expect("solid"))
        return StlTextFault(words, "no \"solid\" at the start");
    words.SkipLine();
    for (;;)
    {
        if (!words.Next(word))
            return StlTextFault(words, "the file ends before \"endsolid\"");
        if (SameWord(word, "endsolid"))
        {
            words.SkipLine();
            if (!words.Next(word))
                return juce::Result::ok();
            if (!SameWord(word, "solid"))
                return StlTextFault(words, "\"" + word.substr(0, 40) + "\" after \"endsolid\"");
            words.SkipLine();
            continue;
        }
        if (!SameWord(word, "facet"))
            return StlTextFault(words, "\"" + word.substr(0, 40) + "\" where a facet should begin");
        MeshFacet facet;
        if (!expect("normal") || !vector(facet.normal))
            return StlTextFault(words, "no normal of three numbers");
        if (!expect("outer") || !expect("loop"))
            return StlTextFault(words, "no \"outer loop\"");
        for (Vector3& corner : facet.corners)
            if (!expect("vertex") || !vector(corner))
                return StlTextFault(words, "no vertex of three numbers");
        if (!expect("endloop"))
            return StlTextFault(words, "no \"endloop\" after three vertices");
        if (!expect("endfacet"))
            return StlTextFault(words, "no \"endfacet\"");
        facets.add(new MeshFacet(facet));
    }
}

juce::Result ReadStl(const juce::File& file, MeshFacetList& facets)
{
    if (!Openable(file))
        return juce::Result::fail(kCannotOpen);
    // Opened by the whole path, however long it is, without waiting.
    FileCloser in{OpenInputFile(file.getFullPathName().toRawUTF8())};
    if (in.f == nullptr)
        return juce::Result::fail(kCannotOpen);

    // The text form begins with "solid"; so may a binary file's header, whose
    // size then matches its facet count.
    unsigned char start[84];
    const size_t got = std::fread(start, 1, sizeof start, in.f);
    size_t first = 0;
    while (first < got && std::isspace(start[first]))
        ++first;
    if (got - first >= 5 && juce::String((const char*) start + first, 5).equalsIgnoreCase("solid"))
    {
        bool binary = false;
        if (got == sizeof start)
        {
            const uint64_t n = (uint64_t) start[80] | ((uint64_t) start[81] << 8) | ((uint64_t) start[82] << 16) |
                               ((uint64_t) start[83] << 24);
            binary = (uint64_t) file.getSize() == 84 + 50 * n;
        }
        if (!binary)
        {
            std::rewind(in.f);
            return ReadStlText(in.f, facets);
        }
    }
    std::rewind(in.f);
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
} // namespace

// A mesh larger than the memory the program may take ends its reading with
// the reason; the 3D view goes on without it.
juce::Result ReadOffFile(const juce::File& file, MeshFacetList& facets)
{
    try {
        return ReadOff(file, facets);
    } catch (const std::bad_alloc&) {
        return OutOfMemory();
    }
}

juce::Result ReadStlFile(const juce::File& file, MeshFacetList& facets)
{
    try {
        return ReadStl(file, facets);
    } catch (const std::bad_alloc&) {
        return OutOfMemory();
    }
}
