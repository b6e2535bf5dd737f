// The vertex layout, the chunked store at its chunk boundaries, the length
// search, the run blocks and the selection list.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "preview/GCodeLoader.h"
#include "preview/ToolpathStore.h"

namespace
{
constexpr int kChunk = ToolpathStore::kChunkVertices;

// Appends count vertices whose length is their index times step.
void Fill(ToolpathStore& store, int count, float step = 1.0f)
{
    for (int i = 0; i < count; ++i) {
        ToolpathVertex* v = store.Append();
        ASSERT_NE(v, nullptr);
        v->length = (float)(store.GetVertexCount() - 1) * step;
        v->line = store.GetVertexCount() - 1;
    }
}
} // namespace

// The fields follow one another without a gap: w at 32 ends where colour begins at 36, and length
// at 44 ends at the full size of 48. Adding, moving or widening a field breaks these offsets.
TEST(ToolpathStore, VertexIsTheGlLayout)
{
    EXPECT_EQ(sizeof(ToolpathVertex), 48u);
    EXPECT_EQ(offsetof(ToolpathVertex, x), 0u);
    EXPECT_EQ(offsetof(ToolpathVertex, z), 8u);
    EXPECT_EQ(offsetof(ToolpathVertex, a), 12u);
    EXPECT_EQ(offsetof(ToolpathVertex, u), 24u);
    EXPECT_EQ(offsetof(ToolpathVertex, w), 32u);
    EXPECT_EQ(offsetof(ToolpathVertex, colour), 36u);
    EXPECT_EQ(offsetof(ToolpathVertex, line), 40u);
    EXPECT_EQ(offsetof(ToolpathVertex, length), 44u);
    // Pins the numeric values, which would shift if an enumerator were inserted before these.
    EXPECT_EQ((int)MoveType::Traverse, 2);
    EXPECT_EQ((int)MoveType::Probe, 6);
}

TEST(ToolpathStore, ChunkBoundaries)
{
    struct Case
    {
        int vertices;
        int chunks;
        int lastChunkCount;
    };
    // A full chunk brings no empty one after it: kChunk vertices still make one chunk, and only
    // vertex kChunk + 1 opens the second, which then holds 1.
    const Case cases[] = {
        {0, 0, 0}, {1, 1, 1}, {kChunk - 1, 1, kChunk - 1}, {kChunk, 1, kChunk}, {kChunk + 1, 2, 1},
    };
    for (const Case& c : cases) {
        ToolpathStore store;
        Fill(store, c.vertices);
        EXPECT_EQ(store.GetVertexCount(), c.vertices) << c.vertices;
        EXPECT_EQ(store.GetChunkCount(), c.chunks) << c.vertices;
        // Starts at a value no chunk can have, so the 0 expected for the empty store must have
        // been written by the call, which there asks for chunk -1.
        int count = -1;
        ToolpathVertex* last = store.GetVertexChunk(c.chunks - 1, &count);
        EXPECT_EQ(count, c.lastChunkCount) << c.vertices;
        EXPECT_EQ(last == nullptr, c.chunks == 0) << c.vertices;
        // The index just past the end and a negative one both give null, as does the chunk index
        // past the end.
        EXPECT_EQ(store.GetVertex(c.vertices), nullptr);
        EXPECT_EQ(store.GetVertex(-1), nullptr);
        EXPECT_EQ(store.GetVertexChunk(c.chunks, &count), nullptr);
        if (c.vertices > 0) {
            // Vertex n lies in chunk n / kChunk at slot n mod kChunk, zeroed but for what was set.
            const int n = c.vertices - 1;
            // For n = kChunk this is chunk 1, slot 0. The count pointer may be null when the
            // caller does not need it.
            EXPECT_EQ(store.GetVertex(n), store.GetVertexChunk(n / kChunk, nullptr) + n % kChunk);
            EXPECT_EQ(store.GetVertex(n)->line, n);
            // Fill never sets x, so it shows whether Append zeroed the vertex.
            EXPECT_EQ(store.GetVertex(n)->x, 0.0f);
        }
    }
}

TEST(ToolpathStore, PointerArrayGrowsByHalfAndEight)
{
    ToolpathStore store;
    Fill(store, 1);
    EXPECT_EQ(store.GetChunkCapacity(), 8);
    // One vertex is there already, so 8 * kChunk more fill eight chunks and put one vertex into a
    // ninth, more than the eight pointers the array has room for.
    Fill(store, 8 * kChunk);   // the ninth chunk
    EXPECT_EQ(store.GetChunkCount(), 9);
    EXPECT_EQ(store.GetChunkCapacity(), 16);
    ToolpathVertex* first = store.GetVertex(0);
    EXPECT_EQ(first, store.GetVertexChunk(0, nullptr)) << "chunks never move";
    // Release gives up the chunks and the pointer array, so the held count and the capacity drop
    // to 0 too.
    store.Release();
    EXPECT_EQ(store.GetVertexCount(), 0);
    EXPECT_EQ(store.GetChunkCount(), 0);
    EXPECT_EQ(store.GetHeldChunkCount(), 0);
    EXPECT_EQ(store.GetChunkCapacity(), 0);
}

TEST(ToolpathStore, ChunksAreBlocksAlignedToTheirSize)
{
    // Together the two lines say that kChunk is the largest number of vertices that fits a block:
    // one more would exceed kChunkBytes.
    EXPECT_LE(sizeof(ToolpathVertex) * kChunk, ToolpathStore::kChunkBytes);
    EXPECT_GT(sizeof(ToolpathVertex) * (kChunk + 1), ToolpathStore::kChunkBytes);
    ToolpathStore store;
    // Makes three chunks, so the alignment is checked on more than the first.
    Fill(store, 2 * kChunk + 1);
    for (int k = 0; k < store.GetChunkCount(); ++k)
        EXPECT_EQ(reinterpret_cast<uintptr_t>(store.GetVertexChunk(k, nullptr)) % ToolpathStore::kChunkBytes, 0u)
            << k;
}

// Clear keeps the chunks: the next pass fills the same memory, every vertex
// zeroed anew, and takes more chunks only past the ones kept.
TEST(ToolpathStore, ClearKeepsTheChunksForTheNextPass)
{
    ToolpathStore store;
    Fill(store, 2 * kChunk + 5);
    // Marks every vertex, so that memory reused without zeroing would show up as 7 further down.
    for (int n = 0; n < store.GetVertexCount(); ++n)
        store.GetVertex(n)->x = 7.0f;
    ToolpathVertex* kept[3];
    for (int k = 0; k < 3; ++k)
        kept[k] = store.GetVertexChunk(k, nullptr);

    store.Clear();
    EXPECT_EQ(store.GetVertexCount(), 0);
    EXPECT_EQ(store.GetChunkCount(), 0);
    // GetChunkCount counts the chunks in use, GetHeldChunkCount those in memory: 0 and 3 after
    // Clear. Kept vertices are out of reach until they are appended again.
    EXPECT_EQ(store.GetHeldChunkCount(), 3);
    EXPECT_EQ(store.GetVertex(0), nullptr);
    int count = -1;
    EXPECT_EQ(store.GetVertexChunk(0, &count), nullptr);
    EXPECT_EQ(count, 0);

    // Needs two of the three kept chunks; they must be taken in their old order.
    Fill(store, kChunk + 1);
    EXPECT_EQ(store.GetChunkCount(), 2);
    EXPECT_EQ(store.GetVertexChunk(0, nullptr), kept[0]);
    EXPECT_EQ(store.GetVertexChunk(1, nullptr), kept[1]);
    // The first and last slot of chunk 0 and the first of chunk 1, all of which held 7 before
    // Clear.
    for (int n : {0, kChunk - 1, kChunk}) {
        EXPECT_EQ(store.GetVertex(n)->x, 0.0f) << n;
        EXPECT_EQ(store.GetVertex(n)->line, n) << n;
    }
    EXPECT_EQ(store.GetVertexChunk(1, &count), kept[1]);
    EXPECT_EQ(count, 1);

    // From kChunk + 1 this leads to 3 * kChunk + 1 vertices: the third chunk is the last kept one,
    // the fourth is new and holds a single vertex.
    Fill(store, 2 * kChunk);   // past the kept ones
    EXPECT_EQ(store.GetChunkCount(), 4);
    EXPECT_EQ(store.GetHeldChunkCount(), 4);
    EXPECT_EQ(store.GetVertexChunk(2, nullptr), kept[2]);
    EXPECT_EQ(store.GetVertex(3 * kChunk)->line, 3 * kChunk);
}

TEST(ToolpathStore, FindVertexByLength)
{
    ToolpathStore empty;
    // An empty store answers 0 although it has no vertex 0, so a caller must check the count
    // before using the result.
    EXPECT_EQ(empty.FindVertexByLength(5.0f), 0);

    // Lengths equal to the index over a chunk and ten vertices.
    ToolpathStore store;
    Fill(store, kChunk + 10);
    const int last = kChunk + 9;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float length;
        int expected;
    };
    // Inside a chunk the result is the first vertex beyond the length, even on an exact match: 5.0
    // gives 6. The first vertex of either chunk and the last one of each are returned for their
    // own length. A length between two chunks, such as kChunk - 0.5, stays at the last vertex of
    // the earlier one, and lengths past the end give the last vertex. NaN gives the vertex count,
    // which is no valid index.
    const Case cases[] = {
        {0.0f, 0},          {0.5f, 1},           {5.0f, 6},            {5.5f, 6},
        {1000.25f, 1001},   {kChunk - 1.0f, kChunk - 1},                 {kChunk - 0.5f, kChunk - 1},
        {kChunk + 0.0f, kChunk},                 {kChunk + 2.5f, kChunk + 3},
        {(float)last, last}, {last + 100.0f, last},
        {-1.0f, kChunk},    // a negative length picks the last chunk's first vertex
        {nan, kChunk + 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(store.FindVertexByLength(c.length), c.expected) << c.length;
}

TEST(ToolpathStore, FindVertexByLengthEndsOverLengthsThatAreNoNumber)
{
    ToolpathStore store;
    // Vertices 20 to 29 then lose their length. Every ordered comparison with NaN is false, so the
    // lengths no longer form the rising order a search can rely on.
    Fill(store, 40);
    for (int i = 20; i < 30; ++i)
        store.GetVertex(i)->length = std::numeric_limits<float>::quiet_NaN();
    // Lengths before, within and after the gap. Only the end of the search and the range of its
    // result are required, with 40, the vertex count, included.
    for (float length : {3.5f, 21.5f, 25.0f, 35.5f}) {
        const int k = store.FindVertexByLength(length);
        EXPECT_GE(k, 0) << length;
        EXPECT_LE(k, 40) << length;
    }
}

TEST(ToolpathRunPool, TakesRunsFromBlocks)
{
    ToolpathRunPool pool;
    EXPECT_TRUE(pool.IsEmpty());
    // Take fills in first and count and leaves next null; linking the runs is up to the caller, as
    // the loop below does.
    ToolpathLineRun* first = pool.Take(1, 2);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->first, 1);
    EXPECT_EQ(first->count, 2);
    EXPECT_EQ(first->next, nullptr);
    ToolpathLineRun* previous = first;
    // With the first run this makes kBlockRuns + 5, enough to need a second block. The walk along
    // next then shows that a chain may cross from one block to the other.
    for (int i = 1; i < ToolpathRunPool::kBlockRuns + 5; ++i) {
        ToolpathLineRun* run = pool.Take(i, 1);
        ASSERT_NE(run, nullptr);
        previous->next = run;
        previous = run;
    }
    EXPECT_EQ(pool.GetRunCount(), (size_t)ToolpathRunPool::kBlockRuns + 5);
    int visited = 0;
    for (const ToolpathLineRun* r = first; r != nullptr; r = r->next)
        ++visited;
    EXPECT_EQ(visited, ToolpathRunPool::kBlockRuns + 5);
    EXPECT_EQ(pool.GetHeldBlockCount(), 2);

    // The next pass fills the blocks of the last one from their start.
    pool.Clear();
    EXPECT_TRUE(pool.IsEmpty());
    EXPECT_EQ(pool.GetRunCount(), 0u);
    // Gets the address of the very first run again. Its next pointed into the old chain, so Take
    // must reset it, and pointers to runs from before Clear now see new contents.
    ToolpathLineRun* again = pool.Take(7, 3);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->first, 7);
    EXPECT_EQ(again->count, 3);
    EXPECT_EQ(again->next, nullptr);
    // Together with the run just taken these are kBlockRuns + 1, one past the first block. The
    // held count stays 2 because the second block is reused.
    for (int i = 1; i < ToolpathRunPool::kBlockRuns + 1; ++i)
        ASSERT_NE(pool.Take(i, 1), nullptr);
    EXPECT_EQ(pool.GetRunCount(), (size_t)ToolpathRunPool::kBlockRuns + 1);
    EXPECT_EQ(pool.GetHeldBlockCount(), 2);

    pool.Release();
    EXPECT_TRUE(pool.IsEmpty());
    EXPECT_EQ(pool.GetRunCount(), 0u);
    EXPECT_EQ(pool.GetHeldBlockCount(), 0);
}

TEST(ToolpathSelection, EntriesAndBounds)
{
    GCode_Loader loader;
    // Every access to the selection sits between an Enter call and the Exit call of the same kind;
    // no pass or program is needed for it.
    loader.SelectionEnterWrite();
    for (int i = 1; i <= 20; ++i)
        loader.AddSelection(i * 10);
    loader.SelectionExitWrite();
    loader.SelectionEnterRead();
    EXPECT_EQ(loader.GetSelectionCount(), 20);
    EXPECT_EQ(loader.GetSelection(0), 10);
    EXPECT_EQ(loader.GetSelection(19), 200);
    // The two sides differ: an index at the count gives -1, a negative index gives 0, so 0 does
    // not prove that an entry exists.
    EXPECT_EQ(loader.GetSelection(20), -1);
    EXPECT_EQ(loader.GetSelection(-1), 0);
    loader.SelectionExitRead();
    loader.SelectionEnterWrite();
    // The count is read before ExitWrite, so reading is possible under the write lock as well.
    loader.ClearSelection();
    EXPECT_EQ(loader.GetSelectionCount(), 0);
    loader.SelectionExitWrite();
}
