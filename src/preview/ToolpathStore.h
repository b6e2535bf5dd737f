#pragma once
// The preview's toolpath records: the vertex (also the OpenGL client vertex
// array layout, stride 48), the move types, the chunked vertex store, the
// per-line runs of vertices and the blocks the runs are taken from.
//
// Free of GUI types: the program text container (interp/LineList.h) holds
// the head of every line's run list.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// The kind of move that ends at a vertex, as the interpreter reports it.
enum class MoveType : int32_t
{
    Traverse = 2,
    Line = 3,
    Arc = 4,
    Sync = 5,
    Probe = 6,
};

// One point of the toolpath. While a preview pass runs, `colour` holds the
// MoveType as a signed 32-bit integer; after the colouring of a successful
// pass it holds the bytes R, G, B, A in this memory order.
struct ToolpathVertex
{
    float x, y, z;      // offset 0
    float a, b, c;      // offset 12
    float u, v, w;      // offset 24
    union {
        int32_t type;
        uint8_t rgba[4];
    } colour;           // offset 36
    int32_t line;       // offset 40: 0-based program line
    float length;       // offset 44: cumulative toolpath length at this point
};
static_assert(sizeof(ToolpathVertex) == 48, "the vertex array stride is 48 bytes");

// One stretch of the toolpath produced by one program line: the strip of
// vertices first - 1 .. first + count - 1. A run whose first is 0 or less is
// never drawn. The runs of a line are linked in the order the line was
// visited.
struct ToolpathLineRun
{
    int32_t first;
    int32_t count;
    ToolpathLineRun* next;
};

// Vertices in chunks of kChunkVertices that never move once allocated, so a
// vertex pointer stays valid until the store is cleared, and each chunk can
// be handed to OpenGL as one array. A chunk fills one 2 MB block aligned to
// 2 MB, which the kernel may back with one huge page (asked for where it
// offers them). Clear keeps the blocks for the next pass: filling memory
// touched before costs no page faults.
class ToolpathStore
{
public:
    static constexpr size_t kChunkBytes = size_t(2) << 20;
    static constexpr int kChunkVertices = (int)(kChunkBytes / sizeof(ToolpathVertex));

    ToolpathStore() = default;
    ~ToolpathStore() { Release(); }
    ToolpathStore(const ToolpathStore&) = delete;
    ToolpathStore& operator=(const ToolpathStore&) = delete;

    // The new vertex, zeroed; null when a new chunk cannot be allocated
    // (nothing changes then).
    ToolpathVertex* Append()
    {
        if (next == chunkEnd)
            return AppendInNextChunk();
        ToolpathVertex* v = next++;
        ++vertexCount;
        std::memset(static_cast<void*>(v), 0, sizeof(ToolpathVertex));
        return v;
    }
    // Empties the store; the chunks are kept for the next vertices.
    void Clear();
    // Empties the store and frees every chunk and the pointer array.
    void Release();

    int GetVertexCount() const { return vertexCount; }
    int GetChunkCount() const { return chunkCount; }
    // Chunks held, in use or kept by Clear.
    int GetHeldChunkCount() const { return chunksHeld; }
    int GetChunkCapacity() const { return chunkCapacity; }
    // Vertex n; null for n < 0 or n >= the vertex count.
    ToolpathVertex* GetVertex(int n) const;
    // The first vertex of chunk k and its vertex count; null (count 0) for a
    // k outside 0 .. chunk count - 1.
    ToolpathVertex* GetVertexChunk(int k, int* count) const;
    // Index k of the vertex that ends the segment holding the length (the
    // segment from vertex k - 1 to k; at a vertex's own length the later
    // segment). 0 for an empty store, the vertex count when the length is no
    // number.
    int FindVertexByLength(float length) const;

private:
    ToolpathVertex* AppendInNextChunk();

    ToolpathVertex** chunks = nullptr;
    int chunkCapacity = 0;
    int chunkCount = 0;     // chunks in use
    int chunksHeld = 0;     // chunks allocated: in use, then kept
    int vertexCount = 0;
    // The free part of the last chunk in use.
    ToolpathVertex* next = nullptr;
    ToolpathVertex* chunkEnd = nullptr;
};

// The line runs of one preview pass, taken from blocks the pool owns: a run
// costs no allocation of its own, and the program text container only drops
// its heads when it clears its index. The blocks are of the chunks' size and
// kind (2 MB, huge pages where offered) and Clear keeps them for the next
// pass, since first touches of fresh memory cost more than the runs' own work.
class ToolpathRunPool
{
public:
    static constexpr int kBlockRuns = (int)(ToolpathStore::kChunkBytes / sizeof(ToolpathLineRun));

    ToolpathRunPool() = default;
    ~ToolpathRunPool() { Release(); }
    ToolpathRunPool(const ToolpathRunPool&) = delete;
    ToolpathRunPool& operator=(const ToolpathRunPool&) = delete;

    // A run {first, count} without a successor; null when out of memory.
    ToolpathLineRun* Take(int32_t first, int32_t count);
    // Every run taken so far becomes invalid; the blocks are kept.
    void Clear();
    // Every run taken so far becomes invalid; the blocks are freed.
    void Release();
    bool IsEmpty() const { return blocksInUse == 0; }
    size_t GetRunCount() const;
    // Blocks held, in use or kept by Clear.
    int GetHeldBlockCount() const { return (int)blocks.size(); }

private:
    std::vector<ToolpathLineRun*> blocks;
    size_t blocksInUse = 0;
    int used = kBlockRuns;   // runs taken from the last block in use
};
