#pragma once
// The toolpath on the graphics side: one uploaded line strip per chunk of the
// preview's store, the optional lit surface between the XYZ and the UVW path,
// and the drawing with its emphasis: the part already executed (completed),
// the lines selected in the program panel and the line under the mouse
// (hover), found by drawing the toolpath with each vertex's line index as its
// colour and reading one pixel back.
//
// Everything runs on the render thread with the view's context current.
// Emphasis redraws sub-ranges of the uploaded buffers with a constant colour;
// the vertex data are never changed after the upload. The line runs and the
// selection are read under the preview's toolpath lock (tried, never waited
// for: a frame that finds it taken draws the toolpath without emphasis) and
// the selection's read lock.

#include "ui/view3d/GLMesh.h"
#include "preview/ToolpathStore.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// A run of vertex slots inside one chunk.
struct ToolpathRange
{
    int chunk;
    int first;
    int count;
};

// The slots, chunk by chunk, of the strip of a line run {first, count}: the
// vertices first - 1 .. first + count - 1, cut at chunk boundaries; chunks at
// or beyond chunkCount are left out, and so is a run whose first is 0 or less.
void AppendRunRanges(int32_t first, int32_t count, int chunkCount, std::vector<ToolpathRange>& out);
// Sorts the ranges by chunk and slot and joins those that overlap or share a
// vertex (their strips together draw the same segments).
void MergeRanges(std::vector<ToolpathRange>& ranges);
// Joins merged ranges that meet at a repeated point: where one ends at slot s
// of a chunk and the next begins at s + 1 and samePoint(chunk, s) tells that
// slots s and s + 1 hold the same position (a strip restarted there), the
// joint adds a segment of no length, so one strip draws both.
void JoinAtRepeatedPoints(std::vector<ToolpathRange>& ranges, const std::function<bool(int, int)>& samePoint);
// Appends the parts of the strip that none of the covered strips (merged, as
// MergeRanges leaves them) draws: the strip's segments without theirs, each
// stretch a strip of its own. A strip of one vertex is appended as it is.
void AppendUncovered(const ToolpathRange& strip, const std::vector<ToolpathRange>& covered,
                     std::vector<ToolpathRange>& out);
// A coarser copy of a strip for views where its segments are far below a
// pixel: of the vertex indices in (a strip of vertices, in order) the ones
// that keep every vertex of in within tolerance (model units, XYZ) of the
// strip out draws. The first and the last are always kept, and so is every
// vertex whose colour (red, green, blue; not the alpha, which shades feed
// moves by height) differs from a neighbour's, so that each segment drawn
// joins two vertices of one colour.
void SimplifyStrip(const ToolpathVertex* vertices, const std::vector<int32_t>& in, float tolerance,
                   std::vector<int32_t>& out);
// The coarse strips of a chunk of count vertices, tolerances doubling from
// its mean segment; a level is kept when it has at most half the vertices of
// the last one kept. None for fewer than 256 vertices.
struct ToolpathDetailLevel
{
    float tolerance;
    std::vector<int32_t> indices;   // ascending, first and last vertex included
};
std::vector<ToolpathDetailLevel> BuildDetailLevels(const ToolpathVertex* vertices, int count);

class GLToolpath
{
public:
    GLToolpath() = default;
    ~GLToolpath() { Release(); }
    GLToolpath(const GLToolpath&) = delete;
    GLToolpath& operator=(const GLToolpath&) = delete;

    // Deletes the coarse strips, every chunk mesh, last first, then every
    // skin mesh.
    void Release();

    // normal w, selected w + 0.5, completed w, hover w + 1.5.
    void SetLineWidth(float w);
    // 0xAARRGGBB; 0 draws in the vertex colours.
    void SetSelectedColour(uint32_t argb) { SetColour(selectedColour, argb); }
    void SetCompletedColour(uint32_t argb) { SetColour(completedColour, argb); }
    void SetHoverColour(uint32_t argb) { SetColour(hoverColour, argb); }

    // Appends the chunk's line strip and, when linked and with 4 or more
    // vertices, the lit surface between its UVW and XYZ points.
    void UploadChunk(const GLExtensionTable* table, const ToolpathVertex* vertices, int count, bool linked);
    int GetChunkCount() const { return chunks.Size(); }
    int GetSkinCount() const { return skins.Size(); }
    // Whether frames draw each chunk's XYZ path from the coarsest strip that
    // stays within kDetailPixels of a pixel of every vertex in the current
    // view (on by default), and how many chunks the last Draw drew so.
    void SetDetailLevelsUsed(bool used) { detailUsed = used; }
    int GetCoarseChunkCount() const;
    static constexpr float kDetailPixels = 0.0625f;

    // The toolpath in the vertex colours with its completed part (up to the
    // first vertex of the executed line completedLine; none for 0 or less)
    // and the selected lines.
    void Draw(const GLExtensionTable* table, int completedLine);
    // The lit surfaces in color3DWireSkin.
    void DrawSkin() const;
    // Draws the line indices at window pixel (x, y) (origin bottom left) and
    // reads the line there back: -1 unless a line of the loaded program is
    // drawn there (and for x or y 0). Only that pixel is drawn.
    int PickLine(const GLExtensionTable* table, int x, int y);
    // The line at (x, y) (PickLine) becomes the hovered line. Nothing for x
    // or y 0.
    void PickHover(const GLExtensionTable* table, int x, int y);
    // The hovered line thicker, in the hover colour.
    void DrawHover(const GLExtensionTable* table);
    int GetHoverLine() const { return hoverLine; }

    // The line a pick read back from the four bytes of a pixel: -1 unless it
    // names one of lineCount lines.
    static int LineFromPixel(const uint8_t rgba[4], int lineCount);
    // The normals of a skin strip of 2 x n records, as the upload computes them.
    static std::vector<LitVertex> BuildSkin(const ToolpathVertex* vertices, int count);

private:
    struct Colour
    {
        uint8_t rgba[4] = {0, 0, 0, 0};
        bool IsVertexColour() const { return (rgba[0] | rgba[1] | rgba[2] | rgba[3]) == 0; }
    };
    static void SetColour(Colour& c, uint32_t argb);
    // The ranges (sorted by chunk) in every shown axis group, the state set
    // once and each chunk's ranges in one call; colourOffset 36 gives the
    // vertex colours, 40 the line indices.
    // With detail set, the XYZ strips draw from the coarse strip frameLevel
    // chose for their chunk.
    void DrawRanges(const GLExtensionTable* table, const std::vector<ToolpathRange>& ranges, float width,
                    const Colour& colour, int colourOffset = 36, bool detail = false);
    // The coarse strips of the chunk just uploaded and, when it has any, its
    // XYZ bounds.
    void AddDetailLevels(const GLExtensionTable* table, const ToolpathVertex* vertices, int count);
    // For each chunk the coarsest strip the current matrices and viewport
    // allow into frameLevel (-1: every vertex).
    void ChooseDetailLevels();

    // A chunk's XYZ bounds and coarse strips (index buffers into its vertex
    // buffer), tolerances growing.
    struct DetailLevel
    {
        float tolerance;
        GLuint buffer;
        std::vector<int32_t> indices;   // the buffer's, ascending
    };
    // The strips of drawFirsts / drawCounts, one call.
    static void MultiDraw(const GLExtensionTable* table, const std::vector<int32_t>& firsts,
                          const std::vector<int32_t>& counts);
    // The strips of drawFirsts / drawCounts in the coarse strip of the level
    // where they are long enough.
    void DrawCoarse(const GLExtensionTable* table, const DetailLevel& level);
    struct ChunkDetail
    {
        float lo[3], hi[3];
        std::vector<DetailLevel> levels;
    };
    const GLExtensionTable* detailTable = nullptr;
    std::vector<ChunkDetail> details;
    std::vector<int> frameLevel;
    bool detailUsed = true;

    GLMeshOwner chunks;
    GLMeshOwner skins;
    int hoverLine = -1;
    float normalWidth = 1, selectedWidth = 1.5f, completedWidth = 1, hoverWidth = 2.5f;
    Colour selectedColour, completedColour, hoverColour;
    bool groups[3] = {true, false, false};
    // The selected ranges, kept while the selection, the preview's toolpath
    // and the hovered line stay as they were when they were collected.
    std::vector<ToolpathRange> scratch;   // the selected ranges but the hovered line's
    std::vector<ToolpathRange> hovered;   // those of the selected line under the mouse
    bool selectionKept = false;
    const void* keptLoader = nullptr;
    uint32_t keptSelection = 0, keptToolpath = 0;
    int keptHover = -1;
    std::vector<ToolpathRange> hoverStrips;   // the hovered line's ranges
    std::vector<ToolpathRange> plain;     // the frame's unselected ranges in the vertex colours
    std::vector<ToolpathRange> completed; // and in the completed colour
    std::vector<int32_t> drawFirsts;      // one chunk's ranges as glMultiDrawArrays takes them
    std::vector<int32_t> drawCounts;
    std::vector<int32_t> fineFirsts, fineCounts;   // DrawCoarse's ends and short strips
    std::vector<GLsizei> coarseCounts;             // and its stretches of coarse strips
    std::vector<const void*> coarseOffsets;
};
