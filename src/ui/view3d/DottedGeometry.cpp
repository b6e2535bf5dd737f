/*
 * Builds the dotted boxes, axis lines, floor grid and travel limits of the 3D view. Each shape has
 * a Collect function that makes plain vertex lists from the current view settings, and a Build
 * function that passes those lists to Upload, which turns every line into its own GL_POINTS mesh.
 * Grid and limits box both start from GetLimitRect, so they agree on the rectangle and on its
 * lowest height.
 */
#include "ui/view3d/DottedGeometry.h"

#include "ui/view3d/ViewSettings.h"

#include <algorithm>
#include <cmath>

namespace
{
void AddLine(DottedLines& lines, const float a[3], const float b[3], float step, juce::Colour colourA,
             juce::Colour colourB, int k)
{
    lines.emplace_back();
    MakeDottedLine(lines.back(), a, b, step, colourA, colourB, k);
    // A line without dots draws nothing and needs no mesh.
    if (lines.back().vertices.empty())
        lines.pop_back();
}

void Upload(GLMeshList& list, const GLExtensionTable* table, const DottedLines& lines)
{
    // Clearing first makes a rebuild replace the old meshes; an empty collection leaves the list
    // empty.
    list.Clear();
    for (const auto& line : lines)
        list.Add(UploadScratch(table, juce::gl::GL_POINTS, line));
}

int ClampGroup(int group)
{
    // Keeps 3 * group + 2 within the nine axes: group 2 uses 6, 7 and 8.
    return std::clamp(group, 0, 2);
}
} // namespace

DottedLines CollectDottedBox(juce::Colour colour, float step, float x1, float x2, float y1, float y2, float z1,
                             float z2)
{
    DottedLines lines;
    // Nothing is drawn for an x/y area that is all zero, whatever z is, or for one whose upper
    // bound lies below its lower one.
    if ((x1 == 0 && x2 == 0 && y1 == 0 && y2 == 0) || x2 < x1 || y2 < y1)
        return lines;
    // Corners 0 to 3 go round the rectangle at z1, and 4 to 7 repeat them at z2. The edge table
    // relies on this: four edges round each level, then four uprights joining i to i + 4.
    const float c[8][3] = {{x1, y1, z1}, {x2, y1, z1}, {x2, y2, z1}, {x1, y2, z1},
                           {x1, y1, z2}, {x2, y1, z2}, {x2, y2, z2}, {x1, y2, z2}};
    static const int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                     {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto& e : edges)
        AddLine(lines, c[e[0]], c[e[1]], step, colour, colour, 0);
    return lines;
}

DottedLines CollectAxisLines(bool showX, bool showY, bool showZ)
{
    DottedLines lines;
    const juce::Colour colour(CurrentViewSettings().color3DAxes);
    const bool show[3] = {showX, showY, showZ};
    const float origin[3] = {0, 0, 0};
    for (int axis = 0; axis < 3; ++axis)
        if (show[axis])
        {
            float end[3] = {0, 0, 0};
            // Each axis runs from the origin 500 units in the positive direction.
            end[axis] = 500.0f;
            AddLine(lines, origin, end, 1.0f, colour, colour, 0);
        }
    return lines;
}

LimitRect GetLimitRect(int group)
{
    const ViewSettings& vs = CurrentViewSettings();
    group = ClampGroup(group);
    const int a = 3 * group, b = a + 1, c = a + 2;
    double negA = vs.motionLimitNeg[a], posA = vs.motionLimitPos[a];
    double negB = vs.motionLimitNeg[b], posB = vs.motionLimitPos[b];
    // With all four limits zero, both axes fall back to -501 .. 501. Otherwise a pair in the wrong
    // order is replaced on its own and the other pair is kept.
    if (negA == 0 && posA == 0 && negB == 0 && posB == 0)
        negA = negB = -501, posA = posB = 501;
    else
    {
        if (negA > posA)
            negA = -501, posA = 501;
        if (negB > posB)
            negB = -501, posB = 501;
    }
    // The third axis has no fallback; its limits are merely sorted. Limits of -50 and 10 with an
    // origin of 5 give a lowest height of -45 and a highest of 15.
    const double negC = vs.motionLimitNeg[c], posC = vs.motionLimitPos[c];
    LimitRect r;
    r.xmin = (float) negA + (float) vs.displayAxisOrigin[a];
    r.xmax = (float) posA + (float) vs.displayAxisOrigin[a];
    r.ymin = (float) negB + (float) vs.displayAxisOrigin[b];
    r.ymax = (float) posB + (float) vs.displayAxisOrigin[b];
    r.zOrigin = (float) vs.displayAxisOrigin[c];
    r.zLowest = (float) std::min(negC, posC) + r.zOrigin;
    r.zHighest = (float) std::max(negC, posC) + r.zOrigin;
    return r;
}

namespace
{
// A block's step: the grid step, times ten until the columns fit.
float BlockStep(float step, double span)
{
    // If kMaxGridColumns were 100, a span of 5000 at step 10 would need 500 columns, so the step
    // would grow to 100 and leave 50. A negative span keeps the step.
    while (span / step > kMaxGridColumns)
        step *= 10.0f;
    return step;
}

// Columns rightwards from max(xmin, 0) while x < xmax, the first numbered 0.
void RightColumns(DottedLines& lines, const LimitRect& r, float step, float yFrom, float yTo, float z, int k,
                  juce::Colour c, juce::Colour d)
{
    const float start = std::max(r.xmin, 0.0f);
    step = BlockStep(step, (double) r.xmax - start);
    for (int j = 0; j <= kMaxGridColumns; ++j)
    {
        // Computed from j rather than summed up, so rounding errors do not build up across a wide
        // grid.
        const float x = start + (float) j * step;
        if (!(x < r.xmax))
            break;
        const float a[3] = {x, yFrom, z}, b[3] = {x, yTo, z};
        // Every tenth column is dark from end to end; the others run from the lighter colour into
        // the dark one.
        AddLine(lines, a, b, step, j % 10 == 0 ? d : c, d, k);
    }
}

// Columns leftwards from -step (or xmax when that is further left) while
// xmin < x, the first numbered 1.
void LeftColumns(DottedLines& lines, const LimitRect& r, float step, float yFrom, float yTo, float z, int k,
                 juce::Colour c, juce::Colour d)
{
    // The step is widened before start is worked out, so the first column sits one final step left
    // of 0. Column 0 belongs to RightColumns and is not drawn twice. Numbering from 1 puts the
    // dark columns at matching places: at step 10 they fall on -100 here and on 0 and 100 on the
    // right.
    step = BlockStep(step, (double) std::min(0.0f, r.xmax) - r.xmin);
    const float start = r.xmax < -step ? r.xmax : -step;
    for (int j = 1; j <= kMaxGridColumns + 1; ++j)
    {
        const float x = start - (float) (j - 1) * step;
        if (!(r.xmin < x))
            break;
        const float a[3] = {x, yFrom, z}, b[3] = {x, yTo, z};
        AddLine(lines, a, b, step, j % 10 == 0 ? d : c, d, k);
    }
}
} // namespace

DottedLines CollectGrid(int group)
{
    DottedLines lines;
    const LimitRect r = GetLimitRect(group);
    // The larger side picks the step. The fallback rectangle is 1002 wide, just above 1000, and so
    // gets 20; an extent of 3000 gets 50.
    const double extent = std::max((double) r.xmax - r.xmin, (double) r.ymax - r.ymin);
    float step = 10.0f;
    if (extent > 20000)
        step = 500.0f;
    else if (extent > 2000)
        step = 50.0f;
    else if (extent > 1000)
        step = 20.0f;
    const juce::Colour c(CurrentViewSettings().color3DGrid);
    const juce::Colour d = c.darker(0.6f);
    const float z = r.zLowest;
    // The floor is drawn in up to four blocks, split at x = 0 and y = 0, with the lines running
    // away from y = 0 in both directions.
    if (r.ymax > 0)
    {
        const float y0 = std::max(r.ymin, 0.0f);
        RightColumns(lines, r, step, y0, r.ymax, z, 0, c, d);
        if (r.xmin < -step)
            LeftColumns(lines, r, step, y0, r.ymax, z, 0, c, d);
    }
    if (r.ymin < -step)
    {
        // The lower blocks begin one step below 0, because the upper ones already start at y = 0.
        // If the whole rectangle lies lower still, they begin at its upper edge.
        const float y1 = r.ymax < -step ? r.ymax : -step;
        RightColumns(lines, r, step, y1, r.ymin, z, 9, c, d);
        if (r.xmin < -step)
            LeftColumns(lines, r, step, y1, r.ymin, z, 9, c, d);
    }
    return lines;
}

DottedLines CollectLimitsBox(int group)
{
    DottedLines lines;
    const LimitRect r = GetLimitRect(group);
    const juce::Colour full(CurrentViewSettings().color3DLimits);
    const juce::Colour dark = full.darker(0.5f);
    // The order matters below: index 0 is the ring at the axis origin, and the uprights join rings
    // 1 and 2, the lowest and the highest.
    const float heights[3] = {r.zOrigin, r.zLowest, r.zHighest};
    float p[3][4][3];
    for (int h = 0; h < 3; ++h)
    {
        const float corners[4][2] = {{r.xmin, r.ymin}, {r.xmax, r.ymin}, {r.xmax, r.ymax}, {r.xmin, r.ymax}};
        for (int i = 0; i < 4; ++i)
        {
            p[h][i][0] = corners[i][0];
            p[h][i][1] = corners[i][1];
            p[h][i][2] = heights[h];
        }
    }
    // The remainder by 4 closes each ring, leading corner 3 back to corner 0.
    for (int h = 0; h < 3; ++h)
        for (int i = 0; i < 4; ++i)
            AddLine(lines, p[h][i], p[h][(i + 1) % 4], 2.5f, dark, full, 0);
    for (int i = 0; i < 4; ++i)
        AddLine(lines, p[1][i], p[2][i], 2.5f, dark, full, 0);
    return lines;
}

void BuildDottedBox(GLMeshList& list, const GLExtensionTable* table, juce::Colour colour, float step, float x1,
                    float x2, float y1, float y2, float z1, float z2)
{
    Upload(list, table, CollectDottedBox(colour, step, x1, x2, y1, y2, z1, z2));
}

void BuildAxisLines(GLMeshList& list, const GLExtensionTable* table, bool showX, bool showY, bool showZ)
{
    Upload(list, table, CollectAxisLines(showX, showY, showZ));
}

void BuildGrid(GLMeshList& list, const GLExtensionTable* table, int group)
{
    Upload(list, table, CollectGrid(group));
}

void BuildLimitsBox(GLMeshList& list, const GLExtensionTable* table, int group)
{
    Upload(list, table, CollectLimitsBox(group));
}
