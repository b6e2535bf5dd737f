#include "ui/view3d/GLToolpath.h"

#include "interp/LineList.h"
#include "settings/SettingsStruct.h"
#include "ui/view3d/GCodeLoader.h"

#include <algorithm>
#include <cmath>

using namespace juce::gl;

namespace
{
constexpr int kChunk = ToolpathStore::kChunkVertices;

// The axis groups the settings show: XYZ, ABC, UVW.
void ShownGroups(bool groups[3])
{
    for (int g = 0; g < 3; ++g)
        groups[g] = gSettings.displayAxisEnabled[3 * g] != 0 || gSettings.displayAxisEnabled[3 * g + 1] != 0 ||
                    gSettings.displayAxisEnabled[3 * g + 2] != 0;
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

void GLToolpath::Release()
{
    chunks.Clear();
    skins.Clear();
    scratch.clear();
    scratch.shrink_to_fit();
    hovered.clear();
    hovered.shrink_to_fit();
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
    if (!linked || count < 4)
        return;
    const std::vector<LitVertex> records = BuildSkin(vertices, count);
    skins.Add(std::make_unique<GLMesh>(table, GL_TRIANGLE_STRIP, records.data(), (int) records.size(), nullptr, 0,
                                       GL_STATIC_DRAW));
}

void GLToolpath::DrawRange(const GLExtensionTable* table, const GLMesh& mesh, float width, const Colour& colour,
                           int first, int count, int colourOffset) const
{
    if (count <= 0 || first < 0 || first >= mesh.VertexCount())
        return;
    count = std::min(count, mesh.VertexCount() - first);
    glDisable(GL_LIGHTING);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glLineWidth(width);
    table->glBindBuffer(GL_ARRAY_BUFFER, mesh.VertexBuffer());
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (colour.IsVertexColour())
    {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(ToolpathVertex), reinterpret_cast<const void*>((size_t) colourOffset));
    }
    else
    {
        glDisableClientState(GL_COLOR_ARRAY);
        glColor4ub(colour.rgba[0], colour.rgba[1], colour.rgba[2], colour.rgba[3]);
    }
    for (int g = 0; g < 3; ++g)
    {
        if (!groups[g])
            continue;
        glVertexPointer(3, GL_FLOAT, sizeof(ToolpathVertex), reinterpret_cast<const void*>((size_t) g * 12));
        glDrawArrays(GL_LINE_STRIP, first, count);
    }
    table->glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void GLToolpath::DrawRanges(const GLExtensionTable* table, const std::vector<ToolpathRange>& ranges, float width,
                            const Colour& colour) const
{
    for (const ToolpathRange& r : ranges)
    {
        if (r.chunk < 0 || r.chunk >= chunks.Size())
            continue;
        const GLMesh& mesh = *chunks.Get(r.chunk);
        if (mesh.UsesBuffers())
            DrawRange(table, mesh, width, colour, r.first, r.count);
    }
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
    const Colour vertexColour;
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
            DrawRange(table, mesh, normalWidth, vertexColour, 0, count);
        else if (i < cc)
            DrawRange(table, mesh, completedWidth, completedColour, 0, count);
        else
        {
            DrawRange(table, mesh, completedWidth, completedColour, 0, cs + 1);
            DrawRange(table, mesh, normalWidth, vertexColour, cs, count - cs);
        }
    }

    // The selection, every chunk's ranges merged into as few draws as the
    // strips allow; the hovered line among them half transparent.
    if (!runs.Readable() || gGCodeLoader == nullptr || chunks.Size() == 0)
        return;
    scratch.clear();
    hovered.clear();
    gGCodeLoader->SelectionEnterRead();
    const int selected = gGCodeLoader->GetSelectionCount();
    for (int k = 0; k < selected; ++k)
    {
        const int32_t v = gGCodeLoader->GetSelection(k);
        if (v == -1 || v <= 0)
            continue;
        std::vector<ToolpathRange>& into = v - 1 == hoverLine ? hovered : scratch;
        for (const ToolpathLineRun* run = runs.Runs(v - 1); run != nullptr; run = run->next)
            AppendRunRanges(run->first, run->count, chunks.Size(), into);
    }
    gGCodeLoader->SelectionExitRead();
    MergeRanges(scratch);
    DrawRanges(table, scratch, selectedWidth, selectedColour);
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
    const juce::Colour skin(gSettings.color3DWireSkin);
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
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    const Colour lineIndex;
    for (int i = 0; i < chunks.Size(); ++i)
    {
        const GLMesh& mesh = *chunks.Get(i);
        if (mesh.UsesBuffers())
            DrawRange(table, mesh, normalWidth + 4, lineIndex, 0, mesh.VertexCount(), 40);
    }
    uint8_t pixel[4] = {255, 255, 255, 255};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    hoverLine = LineFromPixel(pixel, gProgram.GetLineCount());
    glShadeModel(GL_SMOOTH);
    glEnable(GL_DITHER);
    glEnable(GL_MULTISAMPLE);
}

void GLToolpath::DrawHover(const GLExtensionTable* table)
{
    if (hoverLine == -1)
        return;
    ShownGroups(groups);
    const RunsAccess runs;
    scratch.clear();
    for (const ToolpathLineRun* run = runs.Runs(hoverLine); run != nullptr; run = run->next)
        if (run->first % kChunk != 0)
            AppendRunRanges(run->first, run->count, chunks.Size(), scratch);
    DrawRanges(table, scratch, hoverWidth, hoverColour);
}
