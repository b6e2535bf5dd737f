#pragma once
// The 3D view's dotted orientation aids: axis lines, the grid of each axis
// group, the soft-limit box of each group and the extents boxes. Each is a
// GLMeshList of GL_POINTS meshes, one per dotted line, built on the render
// thread from the settings (limits, axis origins, colours). The Collect
// functions give the same lines as scratch data without GL.
//
// Dots follow length: a line holds at most kMaxDotsPerLine dots and a grid
// block at most kMaxGridColumns columns (the block's step grows tenfold
// until it fits), so huge limits or extents stay cheap.

#include "ui/view3d/GLMesh.h"

constexpr int kMaxGridColumns = 1000;

using DottedLines = std::vector<MeshScratch<ColourVertex>>;

DottedLines CollectDottedBox(juce::Colour colour, float step, float x1, float x2, float y1, float y2, float z1,
                             float z2);
DottedLines CollectAxisLines(bool showX, bool showY, bool showZ);
DottedLines CollectGrid(int group);
DottedLines CollectLimitsBox(int group);

// Each replaces the list's meshes with the lines above.
void BuildDottedBox(GLMeshList& list, const GLExtensionTable* table, juce::Colour colour, float step, float x1,
                    float x2, float y1, float y2, float z1, float z2);
void BuildAxisLines(GLMeshList& list, const GLExtensionTable* table, bool showX, bool showY, bool showZ);
void BuildGrid(GLMeshList& list, const GLExtensionTable* table, int group);
void BuildLimitsBox(GLMeshList& list, const GLExtensionTable* table, int group);

// The soft-limit rectangle of an axis group (axes a, b, c = 3g .. 3g+2), in
// floats: a reversed or all-zero a/b range becomes -501 .. 501, the c range
// is only put in order; every value plus the axis origin.
struct LimitRect
{
    float xmin, xmax, ymin, ymax;
    float zOrigin, zLowest, zHighest;
};
LimitRect GetLimitRect(int group);
