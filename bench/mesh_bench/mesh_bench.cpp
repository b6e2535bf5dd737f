// Machine-model meshes: reads a binary STL of 1,000,000 facets and an OFF
// file of 500,000 triangles, each turned into lit vertices as the machine
// model's parts are, and prints the time of each (best and mean of the runs).
//
//   mesh_bench [--facets N] [--triangles N] [--runs N] [--target-scale F]
//
// The files are written once into a temporary folder. The target is a mean
// below 1 s for each; --target-scale multiplies it (0: a target no run
// meets). A missed target is marked "MISSED" and the exit code is 1; 2 for
// a command line it does not take. Run it in an optimised build without
// sanitizers (see bench/CMakeLists.txt).

#include "BenchOptions.h"
#include "core/SafeFile.h"
#include "ui/view3d/GLMesh.h"
#include "ui/view3d/MeshReaders.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{
// A strip of triangles over a wavy surface: n triangles on a grid.
void WriteStl(const juce::File& file, int facets)
{
    juce::MemoryOutputStream out;
    std::string header(80, ' ');
    header.replace(0, 11, "mesh_bench ");
    out.write(header.data(), 80);
    out.writeInt(facets);
    const int columns = 1000;
    for (int k = 0; k < facets; ++k)
    {
        const float x = (float) (k / 2 % columns), y = (float) (k / 2 / columns);
        const float z = std::sin(x * 0.05f) * std::cos(y * 0.05f);
        const float corners[3][3] = {{x, y, z}, {x + 1, y, z}, {x + (k % 2), y + 1, z}};
        out.writeFloat(0);
        out.writeFloat(0);
        out.writeFloat(1);
        for (const auto& c : corners)
            for (float v : c)
                out.writeFloat(v);
        out.writeShort(0);
    }
    ReplaceFileSafely(file.getFullPathName().toStdString(), out.getData(), out.getDataSize());
}

void WriteOff(const juce::File& file, int triangles)
{
    const int columns = 1000;
    const int rows = (triangles / 2 + columns - 1) / columns;
    const int vertices = (columns + 1) * (rows + 1);
    std::string text = "OFF\n" + std::to_string(vertices) + " " + std::to_string(triangles) + " 0\n";
    char line[96];
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= columns; ++c)
        {
            std::snprintf(line, sizeof line, "%d %d %.6f\n", c, r, std::sin(c * 0.05) * std::cos(r * 0.05));
            text += line;
        }
    for (int t = 0; t < triangles; ++t)
    {
        const int cell = t / 2, r = cell / columns, c = cell % columns;
        const int a = r * (columns + 1) + c, b = a + 1, d = a + columns + 1, e = d + 1;
        if (t % 2 == 0)
            std::snprintf(line, sizeof line, "3 %d %d %d\n", a, b, e);
        else
            std::snprintf(line, sizeof line, "3 %d %d %d\n", a, e, d);
        text += line;
    }
    ReplaceFileSafely(file.getFullPathName().toStdString(), text.data(), text.size());
}

double Seconds(const std::function<void()>& fn)
{
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// False when the mean misses the target (in milliseconds).
bool Run(const char* name, int runs, double target, const std::function<juce::Result(MeshFacetList&)>& reader,
         int expected)
{
    double best = 1e9, total = 0;
    size_t vertices = 0;
    for (int i = 0; i < runs; ++i)
    {
        const double s = Seconds([&] {
            MeshFacetList facets;
            const juce::Result r = reader(facets);
            if (r.failed() || facets.size() != expected)
            {
                std::fprintf(stderr, "%s: %s, %d facets\n", name, r.getErrorMessage().toRawUTF8(), facets.size());
                std::exit(1);
            }
            MeshScratch<LitVertex> scratch;
            const float offset[3] = {0, 0, 0}, rotation[3] = {0.1f, 0.2f, 0.3f}, move[3] = {10, 20, 30};
            FillFacetScratch(scratch, facets, offset, 1.0f, rotation, move);
            vertices = scratch.vertices.size();
        });
        best = std::min(best, s);
        total += s;
    }
    const bool met = total / runs * 1000 < target;
    std::printf("%-34s %9d facets %9zu lit vertices  best %7.1f ms  mean %7.1f ms  (target %g ms)%s\n", name,
                expected, vertices, best * 1000, total / runs * 1000, target, MissedMark(met));
    return met;
}
} // namespace

int main(int argc, char** argv)
{
    int facets = 1000000, triangles = 500000, runs = 3;
    double scale = 1.0;
    BenchOptions options;
    options.Count("--facets", 1, 20000000, facets)
        .Count("--triangles", 1, 20000000, triangles)
        .Count("--runs", 1, 1000, runs)
        .Scale("--target-scale", scale);
    if (!options.Parse(argc, argv, "mesh_bench [--facets N] [--triangles N] [--runs N] [--target-scale F]"))
        return 2;
    const double target = 1000.0 * scale;
    juce::TemporaryFile stlFile(".stl"), offFile(".off");
    WriteStl(stlFile.getFile(), facets);
    WriteOff(offFile.getFile(), triangles);
    bool ok = Run("binary STL into lit vertices", runs, target,
                  [&](MeshFacetList& f) { return ReadStlFile(stlFile.getFile(), f); }, facets);
    ok = Run("OFF into lit vertices", runs, target,
             [&](MeshFacetList& f) { return ReadOffFile(offFile.getFile(), f); }, triangles) && ok;
    return ok ? 0 : 1;
}
