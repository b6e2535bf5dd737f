#include "ui/view3d/GLToolpath.h"

#include "interp/LineList.h"
#include "ui/view3d/ViewSettings.h"
#include "preview/GCodeLoader.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace juce::gl;

namespace
{
constexpr int kChunk = ToolpathStore::kChunkVertices;

// The axis groups the settings show: XYZ, ABC, UVW.
void ShownGroups(bool groups[3])
{
    const ViewSettings& vs = CurrentViewSettings();
    for (int g = 0; g < 3; ++g)
        groups[g] = vs.displayAxisEnabled[3 * g] != 0 || vs.displayAxisEnabled[3 * g + 1] != 0 ||
                    vs.displayAxisEnabled[3 * g + 2] != 0;
}

// The preview's line runs, readable while held: the toolpath lock taken as a
// reader without waiting, and no pass rebuilding them.
class RunsAccess
{
public:
    RunsAccess()
    {
        loader = gGCodeLoader;
        if (loader != nullptr && loader->GetToolpathLock().tryEnterRead())
        {
            held = true;
            readable = !loader->IsPassRunning();
        }
    }
    ~RunsAccess()
    {
        if (held)
            loader->GetToolpathLock().exitRead();
    }
    RunsAccess(const RunsAccess&) = delete;
    RunsAccess& operator=(const RunsAccess&) = delete;

    // The runs of a program line; null when there are none or they may not be read.
    const ToolpathLineRun* Runs(int line) const
    {
        if (!readable)
            return nullptr;
        const Interpreter::LineRecord* r = gProgram.GetLineRecord(line);
        return r == nullptr ? nullptr : r->attachments;
    }
    bool Readable() const { return readable; }

private:
    GCode_Loader* loader = nullptr;
    bool held = false;
    bool readable = false;
};
} // namespace

void AppendRunRanges(int32_t first, int32_t count, int chunkCount, std::vector<ToolpathRange>& out)
{
    if (first <= 0 || count < 0)
        return;
    const int64_t s = (int64_t) first - 1;
    const int64_t e = (int64_t) first + count - 1;
    const int64_t lastChunk = std::min<int64_t>(e / kChunk, (int64_t) chunkCount - 1);
    for (int64_t c = s / kChunk; c <= lastChunk; ++c)
    {
        const int from = c == s / kChunk ? (int) (s % kChunk) : 0;
        const int to = c == e / kChunk ? (int) (e % kChunk) : kChunk - 1;
        out.push_back({(int) c, from, to - from + 1});
    }
}

void MergeRanges(std::vector<ToolpathRange>& ranges)
{
    const auto before = [](const ToolpathRange& a, const ToolpathRange& b) {
        return a.chunk != b.chunk ? a.chunk < b.chunk : a.first < b.first;
    };
    // Lines selected in program order come sorted already.
    if (!std::is_sorted(ranges.begin(), ranges.end(), before))
        std::sort(ranges.begin(), ranges.end(), before);
    size_t n = 0;
    for (size_t i = 0; i < ranges.size(); ++i)
    {
        if (n > 0)
        {
            ToolpathRange& last = ranges[n - 1];
            const int lastEnd = last.first + last.count - 1;   // last vertex slot
            if (ranges[i].chunk == last.chunk && ranges[i].first <= lastEnd)
            {
                last.count = std::max(lastEnd, ranges[i].first + ranges[i].count - 1) - last.first + 1;
                continue;
            }
        }
        ranges[n++] = ranges[i];
    }
    ranges.resize(n);
}

void JoinAtRepeatedPoints(std::vector<ToolpathRange>& ranges, const std::function<bool(int, int)>& samePoint)
{
    size_t n = 0;
    for (size_t i = 0; i < ranges.size(); ++i)
    {
        if (n > 0)
        {
            ToolpathRange& last = ranges[n - 1];
            const int lastEnd = last.first + last.count - 1;
            if (ranges[i].chunk == last.chunk && ranges[i].first == lastEnd + 1 && samePoint(last.chunk, lastEnd))
            {
                last.count += ranges[i].count;
                continue;
            }
        }
        ranges[n++] = ranges[i];
    }
    ranges.resize(n);
}

void AppendUncovered(const ToolpathRange& strip, const std::vector<ToolpathRange>& covered,
                     std::vector<ToolpathRange>& out)
{
    const int a = strip.first, b = strip.first + strip.count - 1;   // first and last slot
    if (b <= a)
    {
        out.push_back(strip);
        return;
    }
    // The first covered strip of the chunk that draws a segment at or after a.
    auto it = std::partition_point(covered.begin(), covered.end(), [&](const ToolpathRange& r) {
        return r.chunk < strip.chunk || (r.chunk == strip.chunk && r.first + r.count - 1 <= a);
    });
    int from = a;   // the first slot not yet handed out or covered
    for (; it != covered.end() && it->chunk == strip.chunk && it->first < b; ++it)
    {
        const int s = it->first, e = it->first + it->count - 1;
        if (e <= s)
            continue;   // a lone point covers no segment
        if (s > from)
            out.push_back({strip.chunk, from, s - from + 1});
        from = std::max(from, e);
    }
    if (from < b)
        out.push_back({strip.chunk, from, b - from + 1});
}

void SimplifyStrip(const ToolpathVertex* vertices, const std::vector<int32_t>& in, float tolerance,
                   std::vector<int32_t>& out)
{
    out.clear();
    const size_t n = in.size();
    if (n <= 2 || !(tolerance > 0))
    {
        out = in;
        return;
    }
    // A vertex within the tolerance of the last one kept is left out: it is
    // that close to the segment that starts there.
    const double limit = (double) tolerance * tolerance;
    // Colours differ where the move type changes; the alpha shading of the
    // feed moves by height is left to the blend between the kept vertices.
    const auto colour = [&](size_t i) {
        const uint8_t* c = vertices[in[i]].colour.rgba;
        return (uint32_t) c[0] | (uint32_t) c[1] << 8 | (uint32_t) c[2] << 16;
    };
    out.push_back(in[0]);
    const ToolpathVertex* anchor = &vertices[in[0]];
    for (size_t i = 1; i + 1 < n; ++i)
    {
        const ToolpathVertex& v = vertices[in[i]];
        const double dx = (double) v.x - anchor->x, dy = (double) v.y - anchor->y, dz = (double) v.z - anchor->z;
        // Not a number keeps its vertex too.
        if (!(dx * dx + dy * dy + dz * dz <= limit) || colour(i) != colour(i - 1) || colour(i) != colour(i + 1))
        {
            out.push_back(in[i]);
            anchor = &v;
        }
    }
    out.push_back(in[n - 1]);
}

int GLToolpath::GetCoarseChunkCount() const
{
    return (int) std::count_if(frameLevel.begin(), frameLevel.end(), [](int level) { return level >= 0; });
}

void GLToolpath::Release()
{
    for (ChunkDetail& d : details)
        for (DetailLevel& l : d.levels)
            if (l.buffer != 0 && detailTable != nullptr)
                detailTable->glDeleteBuffers(1, &l.buffer);
    details.clear();
    details.shrink_to_fit();
    frameLevel.clear();
    frameLevel.shrink_to_fit();
    chunks.Clear();
    skins.Clear();
    selectionKept = false;
    for (std::vector<ToolpathRange>* v : {&scratch, &hovered, &plain, &completed, &hoverStrips})
    {
        v->clear();
        v->shrink_to_fit();
    }
    drawFirsts.clear();
    drawFirsts.shrink_to_fit();
    drawCounts.clear();
    drawCounts.shrink_to_fit();
}

void GLToolpath::SetLineWidth(float w)
{
    normalWidth = w;
    selectedWidth = w + 0.5f;
    completedWidth = w;
    hoverWidth = w + 1.5f;
}

void GLToolpath::SetColour(Colour& c, uint32_t argb)
{
    c.rgba[0] = (uint8_t) (argb >> 16);
    c.rgba[1] = (uint8_t) (argb >> 8);
    c.rgba[2] = (uint8_t) argb;
    c.rgba[3] = (uint8_t) (argb >> 24);
}

std::vector<LitVertex> GLToolpath::BuildSkin(const ToolpathVertex* vertices, int count)
{
    std::vector<LitVertex> records((size_t) count * 2);
    for (int i = 0; i < count; ++i)
    {
        const ToolpathVertex& v = vertices[i];
        records[(size_t) 2 * i] = LitVertex{v.u, v.v, v.w, 0, 0, 0};
        records[(size_t) 2 * i + 1] = LitVertex{v.x, v.y, v.z, 0, 0, 0};
    }
    const auto point = [&](int k) {
        const LitVertex& r = records[(size_t) k];
        return Vector3(r.x, r.y, r.z);
    };
    for (int k = 2; k <= 2 * count - 2; ++k)
    {
        const Vector3 n = Vector3::Minus(point(k), point(k + 1)).Cross(Vector3::Minus(point(k - 1), point(k + 1)));
        const double len = n.Length();
        // A degenerate triangle (a straight or repeated stretch) has no
        // normal: its records keep the last one.
        if (!(len > 0) || !std::isfinite(len))
            continue;
        for (int r = k - 1; r <= k + 1; ++r)
        {
            records[(size_t) r].nx = (float) (n.x / len);
            records[(size_t) r].ny = (float) (n.y / len);
            records[(size_t) r].nz = (float) (n.z / len);
        }
    }
    return records;
}

void GLToolpath::UploadChunk(const GLExtensionTable* table, const ToolpathVertex* vertices, int count, bool linked)
{
    if (vertices == nullptr || count < 0)
        count = 0;
    chunks.Add(std::make_unique<GLMesh>(table, GL_LINE_STRIP, vertices, count, GL_STATIC_DRAW));
    AddDetailLevels(table, vertices, chunks.Get(chunks.Size() - 1)->UsesBuffers() ? count : 0);
    if (!linked || count < 4)
        return;
    const std::vector<LitVertex> records = BuildSkin(vertices, count);
    skins.Add(std::make_unique<GLMesh>(table, GL_TRIANGLE_STRIP, records.data(), (int) records.size(), nullptr, 0,
                                       GL_STATIC_DRAW));
}

std::vector<ToolpathDetailLevel> BuildDetailLevels(const ToolpathVertex* vertices, int count)
{
    std::vector<ToolpathDetailLevel> levels;
    // Short chunks draw fast as they are; a path without a finite length
    // has nothing to measure the tolerances by.
    constexpr int kShortest = 256;
    if (vertices == nullptr || count < kShortest)
        return levels;
    double length = 0;
    for (int i = 1; i < count; ++i)
    {
        const double dx = (double) vertices[i].x - vertices[i - 1].x;
        const double dy = (double) vertices[i].y - vertices[i - 1].y;
        const double dz = (double) vertices[i].z - vertices[i - 1].z;
        length += std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    if (!(length > 0) || !std::isfinite(length))
        return levels;
    // The tolerances double from the mean segment; each level comes from the
    // one before with the growth of the tolerance, so that a vertex stays
    // within the sum of the steps, the level's tolerance.
    std::vector<int32_t> in((size_t) count), out;
    for (int i = 0; i < count; ++i)
        in[(size_t) i] = i;
    double tolerance = length / (count - 1), previous = 0;
    size_t stored = (size_t) count;
    for (int k = 0; k < 64 && in.size() > 2 && std::isfinite(tolerance); ++k, previous = tolerance, tolerance *= 2)
    {
        SimplifyStrip(vertices, in, (float) (tolerance - previous), out);
        in.swap(out);
        // A level is kept when it draws at most half the vertices of the
        // last one kept.
        if (in.size() * 2 > stored)
            continue;
        levels.push_back({(float) tolerance, in});
        stored = in.size();
    }
    return levels;
}

void GLToolpath::AddDetailLevels(const GLExtensionTable* table, const ToolpathVertex* vertices, int count)
{
    details.push_back({});
    ChunkDetail& d = details.back();
    for (ToolpathDetailLevel& built : BuildDetailLevels(vertices, count))
    {
        DetailLevel level{built.tolerance, 0, std::move(built.indices)};
        table->glGenBuffers(1, &level.buffer);
        table->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, level.buffer);
        table->glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr) (level.indices.size() * sizeof(int32_t)),
                            level.indices.data(), GL_STATIC_DRAW);
        table->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        detailTable = table;
        d.levels.push_back(std::move(level));
    }
    // Only a chunk with coarse strips needs its bounds.
    if (d.levels.empty())
        return;
    constexpr float inf = std::numeric_limits<float>::infinity();
    for (int a = 0; a < 3; ++a)
    {
        d.lo[a] = inf;
        d.hi[a] = -inf;
    }
    for (int i = 0; i < count; ++i)
    {
        const float p[3] = {vertices[i].x, vertices[i].y, vertices[i].z};
        for (int a = 0; a < 3; ++a)
        {
            d.lo[a] = std::min(d.lo[a], p[a]);
            d.hi[a] = std::max(d.hi[a], p[a]);
        }
    }
}

void GLToolpath::ChooseDetailLevels()
{
    frameLevel.assign(details.size(), -1);
    if (!detailUsed)
        return;
    GLfloat m[16], p[16];
    GLint viewport[4];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (viewport[2] <= 0 || viewport[3] <= 0)
        return;
    // How far a model point may move for its picture to move by one pixel
    // at clip depth w: the view's rows take an eye-space step of length L at
    // most L * |row| into x, y and w, and a visible point's x / w is within
    // -1 .. 1, so its window position moves by at most
    // L (|row x| + |row w|) / w * size / 2.
    const auto rowLength = [&](int r) { return std::sqrt(p[r] * p[r] + p[4 + r] * p[4 + r] + p[8 + r] * p[8 + r]); };
    const double wRow = rowLength(3);
    const double perX = (rowLength(0) + wRow) * viewport[2] / 2;
    const double perY = (rowLength(1) + wRow) * viewport[3] / 2;
    // The model's largest stretch into eye space.
    double stretch = 0;
    for (int c = 0; c < 3; ++c)
        stretch = std::max(stretch, std::sqrt((double) m[4 * c] * m[4 * c] + (double) m[4 * c + 1] * m[4 * c + 1] +
                                               (double) m[4 * c + 2] * m[4 * c + 2]));
    const double perPixel = std::max(perX, perY) * stretch;
    if (!(perPixel > 0) || !std::isfinite(perPixel))
        return;
    for (size_t i = 0; i < details.size(); ++i)
    {
        const ChunkDetail& d = details[i];
        if (d.levels.empty())
            continue;
        // The nearest depth of the chunk's box: a corner's.
        double w = HUGE_VAL;
        for (int corner = 0; corner < 8; ++corner)
        {
            const double x = corner & 1 ? d.hi[0] : d.lo[0], y = corner & 2 ? d.hi[1] : d.lo[1],
                         z = corner & 4 ? d.hi[2] : d.lo[2];
            const double ex = m[0] * x + m[4] * y + m[8] * z + m[12];
            const double ey = m[1] * x + m[5] * y + m[9] * z + m[13];
            const double ez = m[2] * x + m[6] * y + m[10] * z + m[14];
            const double ew = m[3] * x + m[7] * y + m[11] * z + m[15];
            w = std::min(w, p[3] * ex + p[7] * ey + p[11] * ez + p[15] * ew);
        }
        if (!(w > 0) || !std::isfinite(w))
            continue;
        const double allowed = kDetailPixels * w / perPixel;
        for (int k = (int) d.levels.size() - 1; k >= 0; --k)
            if (d.levels[(size_t) k].tolerance <= allowed)
            {
                frameLevel[i] = k;
                break;
            }
    }
}

void GLToolpath::MultiDraw(const GLExtensionTable* table, const std::vector<int32_t>& firsts,
                           const std::vector<int32_t>& counts)
{
    if (firsts.empty())
        return;
    if (table->glMultiDrawArrays != nullptr)
        table->glMultiDrawArrays(GL_LINE_STRIP, firsts.data(), counts.data(), (GLsizei) firsts.size());
    else
        for (size_t k = 0; k < firsts.size(); ++k)
            glDrawArrays(GL_LINE_STRIP, firsts[k], counts[k]);
}

void GLToolpath::DrawCoarse(const GLExtensionTable* table, const DetailLevel& level)
{
    // Each strip of drawFirsts / drawCounts: its stretch between the first
    // and the last coarse vertex inside it from the coarse strip, the ends
    // before and after from every vertex. Short strips as they are.
    constexpr int kShortStrip = 64;
    const std::vector<int32_t>& kept = level.indices;
    fineFirsts.clear();
    fineCounts.clear();
    coarseCounts.clear();
    coarseOffsets.clear();
    for (size_t k = 0; k < drawFirsts.size(); ++k)
    {
        const int32_t first = drawFirsts[k], last = drawFirsts[k] + drawCounts[k] - 1;
        const auto lo = std::lower_bound(kept.begin(), kept.end(), first);
        const auto hi = std::upper_bound(lo, kept.end(), last);
        if (drawCounts[k] < kShortStrip || hi - lo < 2)
        {
            fineFirsts.push_back(first);
            fineCounts.push_back(drawCounts[k]);
            continue;
        }
        const int32_t a = *lo, b = *(hi - 1);
        if (a > first)
        {
            fineFirsts.push_back(first);
            fineCounts.push_back(a - first + 1);
        }
        coarseCounts.push_back((GLsizei) (hi - lo));
        coarseOffsets.push_back(reinterpret_cast<const void*>((size_t) (lo - kept.begin()) * sizeof(int32_t)));
        if (b < last)
        {
            fineFirsts.push_back(b);
            fineCounts.push_back(last - b + 1);
        }
    }
    MultiDraw(table, fineFirsts, fineCounts);
    if (coarseCounts.empty())
        return;
    table->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, level.buffer);
    if (table->glMultiDrawElements != nullptr)
        table->glMultiDrawElements(GL_LINE_STRIP, coarseCounts.data(), GL_UNSIGNED_INT, coarseOffsets.data(),
                                   (GLsizei) coarseCounts.size());
    else
        for (size_t k = 0; k < coarseCounts.size(); ++k)
            glDrawElements(GL_LINE_STRIP, coarseCounts[k], GL_UNSIGNED_INT, coarseOffsets[k]);
    table->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void GLToolpath::DrawRanges(const GLExtensionTable* table, const std::vector<ToolpathRange>& ranges, float width,
                            const Colour& colour, int colourOffset, bool detail)
{
    if (ranges.empty())
        return;
    glDisable(GL_LIGHTING);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glLineWidth(width);
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    const bool vertexColour = colour.IsVertexColour();
    // An opaque colour blends to itself: without blending the driver writes
    // the same pixels without reading them first.
    const bool blending = glIsEnabled(GL_BLEND) == GL_TRUE;
    const bool opaque = !vertexColour && colour.rgba[3] == 255;
    if (vertexColour)
        glEnableClientState(GL_COLOR_ARRAY);
    else
    {
        glDisableClientState(GL_COLOR_ARRAY);
        glColor4ub(colour.rgba[0], colour.rgba[1], colour.rgba[2], colour.rgba[3]);
    }
    if (blending && opaque)
        glDisable(GL_BLEND);
    for (size_t i = 0; i < ranges.size();)
    {
        // This chunk's ranges, clipped to its vertices.
        const int chunk = ranges[i].chunk;
        const GLMesh* mesh = chunk >= 0 && chunk < chunks.Size() ? chunks.Get(chunk) : nullptr;
        drawFirsts.clear();
        drawCounts.clear();
        for (; i < ranges.size() && ranges[i].chunk == chunk; ++i)
        {
            const ToolpathRange& r = ranges[i];
            if (mesh == nullptr || r.count <= 0 || r.first < 0 || r.first >= mesh->VertexCount())
                continue;
            drawFirsts.push_back(r.first);
            drawCounts.push_back(std::min(r.count, mesh->VertexCount() - r.first));
        }
        if (drawFirsts.empty() || !mesh->UsesBuffers())
            continue;
        table->glBindBuffer(GL_ARRAY_BUFFER, mesh->VertexBuffer());
        if (vertexColour)
            glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(ToolpathVertex),
                           reinterpret_cast<const void*>((size_t) colourOffset));
        for (int g = 0; g < 3; ++g)
        {
            if (!groups[g])
                continue;
            glVertexPointer(3, GL_FLOAT, sizeof(ToolpathVertex), reinterpret_cast<const void*>((size_t) g * 12));
            // The coarse strips hold the XYZ path only.
            const int level = detail && g == 0 && chunk < (int) frameLevel.size() ? frameLevel[(size_t) chunk] : -1;
            if (level >= 0)
                DrawCoarse(table, details[(size_t) chunk].levels[(size_t) level]);
            else
                MultiDraw(table, drawFirsts, drawCounts);
        }
    }
    table->glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (blending && opaque)
        glEnable(GL_BLEND);
}

void GLToolpath::Draw(const GLExtensionTable* table, int completedLine)
{
    ShownGroups(groups);
    const RunsAccess runs;
    // The completed point: the vertex before the executed line's first run.
    int cc = -1, cs = 0;
    if (completedLine > 0)
    {
        const ToolpathLineRun* run = runs.Runs(completedLine);
        if (run != nullptr && run->first > 0)
        {
            cc = (run->first - 1) / kChunk;
            cs = (run->first - 1) % kChunk;
        }
    }

    // The selection, every chunk's ranges merged into as few strips as the
    // path allows; the hovered line among them apart. Collected again only
    // when the selection, the toolpath or the hovered line changed.
    GCode_Loader* loader = gGCodeLoader;
    if (!runs.Readable() || loader == nullptr || chunks.Size() == 0)
    {
        selectionKept = false;
        scratch.clear();
        hovered.clear();
    }
    else
    {
        loader->SelectionEnterRead();
        const uint32_t selectionVersion = loader->GetSelectionVersion();
        const uint32_t toolpathVersion = loader->GetToolpathVersion();
        bool stale = !selectionKept || keptLoader != loader || keptSelection != selectionVersion ||
                     keptToolpath != toolpathVersion;
        if (!stale && keptHover != hoverLine)
        {
            // The mouse moved to another line: the kept ranges hold unless
            // the line it left or the one it is on now is selected.
            const int selected = loader->GetSelectionCount();
            for (int k = 0; k < selected && !stale; ++k)
            {
                const int32_t v = loader->GetSelection(k);
                stale = v > 0 && (v - 1 == hoverLine || v - 1 == keptHover);
            }
            keptHover = hoverLine;
        }
        if (stale)
        {
            scratch.clear();
            hovered.clear();
            const int selected = loader->GetSelectionCount();
            for (int k = 0; k < selected; ++k)
            {
                const int32_t v = loader->GetSelection(k);
                if (v == -1 || v <= 0)
                    continue;
                std::vector<ToolpathRange>& into = v - 1 == hoverLine ? hovered : scratch;
                for (const ToolpathLineRun* run = runs.Runs(v - 1); run != nullptr; run = run->next)
                    AppendRunRanges(run->first, run->count, chunks.Size(), into);
            }
            MergeRanges(scratch);
            MergeRanges(hovered);
            // Runs on either side of a change of move type meet at the
            // repeated point that restarts the strip.
            JoinAtRepeatedPoints(scratch, [loader](int chunk, int slot) {
                const ToolpathVertex* p = loader->GetVertex(chunk * kChunk + slot);
                const ToolpathVertex* q = loader->GetVertex(chunk * kChunk + slot + 1);
                return p != nullptr && q != nullptr && p->x == q->x && p->y == q->y && p->z == q->z &&
                       p->a == q->a && p->b == q->b && p->c == q->c && p->u == q->u && p->v == q->v && p->w == q->w;
            });
            // A large selection merges into a few strips: its room goes back.
            if (scratch.capacity() > 4 * scratch.size() + 4096)
                scratch.shrink_to_fit();
            selectionKept = true;
            keptLoader = loader;
            keptSelection = selectionVersion;
            keptToolpath = toolpathVersion;
            keptHover = hoverLine;
        }
        loader->SelectionExitRead();
    }

    // The path under an opaque selection is not drawn: the wider selected
    // strips cover it.
    const bool covering =
        !scratch.empty() && !selectedColour.IsVertexColour() && selectedColour.rgba[3] == 255;
    plain.clear();
    completed.clear();
    const auto add = [&](std::vector<ToolpathRange>& into, int chunk, int first, int count) {
        if (covering)
            AppendUncovered({chunk, first, count}, scratch, into);
        else
            into.push_back({chunk, first, count});
    };
    for (int i = 0; i < chunks.Size(); ++i)
    {
        const GLMesh& mesh = *chunks.Get(i);
        if (!mesh.UsesBuffers())
        {
            if (mesh.DisplayList() != 0)
            {
                glDisable(GL_LIGHTING);
                glLineWidth(normalWidth);
                glCallList(mesh.DisplayList());
            }
            continue;
        }
        const int count = mesh.VertexCount();
        if (cc < 0 || i > cc)
            add(plain, i, 0, count);
        else if (i < cc)
            add(completed, i, 0, count);
        else
        {
            add(completed, i, 0, cs + 1);
            add(plain, i, cs, count - cs);
        }
    }
    const Colour vertexColour;
    ChooseDetailLevels();
    DrawRanges(table, completed, completedWidth, completedColour, 36, true);
    DrawRanges(table, plain, normalWidth, vertexColour, 36, true);
    DrawRanges(table, scratch, selectedWidth, selectedColour, 36, true);
    if (!hovered.empty())
    {
        Colour half = selectedColour;
        half.rgba[3] &= 0x80;
        DrawRanges(table, hovered, selectedWidth, half);
    }
}

void GLToolpath::DrawSkin() const
{
    glEnable(GL_LIGHTING);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    const juce::Colour skin(CurrentViewSettings().color3DWireSkin);
    glColor4f(skin.getFloatRed(), skin.getFloatGreen(), skin.getFloatBlue(), skin.getFloatAlpha());
    for (int i = 0; i < skins.Size(); ++i)
        skins.Get(i)->Draw(true);
}

int GLToolpath::LineFromPixel(const uint8_t rgba[4], int lineCount)
{
    const uint32_t v = (uint32_t) rgba[0] | ((uint32_t) rgba[1] << 8) | ((uint32_t) rgba[2] << 16) |
                       ((uint32_t) rgba[3] << 24);
    if (v >= 0x80000000u || (int) v >= lineCount)
        return -1;
    return (int) v;
}

void GLToolpath::PickHover(const GLExtensionTable* table, int x, int y)
{
    if (x == 0 || y == 0)
        return;
    hoverLine = PickLine(table, x, y);
}

int GLToolpath::PickLine(const GLExtensionTable* table, int x, int y)
{
    if (x == 0 || y == 0)
        return -1;
    ShownGroups(groups);
    glDisable(GL_MULTISAMPLE);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DITHER);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_INDEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glShadeModel(GL_FLAT);
    // Only the pixel read back is cleared and drawn.
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, 1, 1);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    const Colour lineIndex;
    plain.clear();
    for (int i = 0; i < chunks.Size(); ++i)
        plain.push_back({i, 0, chunks.Get(i)->VertexCount()});
    DrawRanges(table, plain, normalWidth + 4, lineIndex, 40);
    uint8_t pixel[4] = {255, 255, 255, 255};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    glDisable(GL_SCISSOR_TEST);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_DITHER);
    glEnable(GL_MULTISAMPLE);
    return LineFromPixel(pixel, gProgram.GetLineCount());
}

void GLToolpath::DrawHover(const GLExtensionTable* table)
{
    if (hoverLine == -1)
        return;
    ShownGroups(groups);
    const RunsAccess runs;
    hoverStrips.clear();
    for (const ToolpathLineRun* run = runs.Runs(hoverLine); run != nullptr; run = run->next)
        if (run->first % kChunk != 0)
            AppendRunRanges(run->first, run->count, chunks.Size(), hoverStrips);
    MergeRanges(hoverStrips);
    DrawRanges(table, hoverStrips, hoverWidth, hoverColour);
}
