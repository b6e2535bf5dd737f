#pragma once
// Generators of simple solids as indexed triangle meshes in double
// precision: an axis-aligned box, a cylinder or cone frustum along Z, and a
// slot prism (a band of a width around a segment with a half disc at each
// end, raised to a height). Triangles are counter-clockwise seen from
// outside unless the solid is given inverted.
//
// A segment count that describes no solid (below 3 for a cylinder, below 2
// for a slot) leaves the record empty.

#include <cstdint>
#include <vector>

struct SolidMesh
{
    int32_t triangleCount = 0;
    int32_t vertexCount = 0;
    std::vector<int32_t> indices; // three per triangle
    std::vector<double> vertices; // x, y, z per vertex

    void Clear();
};

void MakeBoxMesh(SolidMesh& mesh, double x1, double x2, double y1, double y2, double z1, double z2);
void MakeCylinderMesh(int segments, SolidMesh& mesh, double z1, double z2, double d1, double d2);
void MakeSlotMesh(int segments, const float a[3], const float b[3], double height, double width, SolidMesh& mesh);
