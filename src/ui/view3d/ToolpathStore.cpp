/*
 * Holds toolpath vertices in fixed-size chunks and line runs in fixed-size blocks, so both can
 * grow without moving what is already stored. Pointers handed out by Append and Take therefore
 * stay valid until Clear or Release frees the memory. Vertex n lives in chunk n / kChunkVertices
 * at slot n % kChunkVertices, and the lookups all rest on that rule. When memory runs out the
 * caller gets a null pointer and the stored contents remain as they were.
 */
#include "ui/view3d/ToolpathStore.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

ToolpathVertex* ToolpathStore::Append()
{
    const int n = vertexCount;
    // The largest 32-bit int; one more vertex would overflow vertexCount.
    if (n == 2147483647)
        return nullptr;
    const int k = n / kChunkVertices;
    if (k >= chunkCount) {
        auto* chunk = static_cast<ToolpathVertex*>(std::malloc(sizeof(ToolpathVertex) * kChunkVertices));
        if (chunk == nullptr)
            return nullptr;
        if (chunkCount >= chunkCapacity) {
            const int m = chunkCount + 1;
            // Grows by about half and rounds to a multiple of 8 that is always above m: 1 gives 8,
            // 9 gives 16, 17 gives 32.
            const int capacity = (m + m / 2 + 8) / 8 * 8;
            auto** grown = static_cast<ToolpathVertex**>(std::realloc(chunks, sizeof(ToolpathVertex*) * (size_t)capacity));
            // A failed realloc leaves the old table intact, so only the new chunk has to be freed.
            if (grown == nullptr) {
                std::free(chunk);
                return nullptr;
            }
            chunks = grown;
            chunkCapacity = capacity;
        }
        chunks[chunkCount++] = chunk;
    }
    ToolpathVertex* v = chunks[k] + n % kChunkVertices;
    // malloc leaves the memory unset, so each vertex is zeroed as it is handed out.
    std::memset(static_cast<void*>(v), 0, sizeof(ToolpathVertex));
    ++vertexCount;
    return v;
}

void ToolpathStore::Clear()
{
    for (int i = 0; i < chunkCount; ++i)
        std::free(chunks[i]);
    std::free(chunks);
    chunks = nullptr;
    chunkCapacity = 0;
    chunkCount = 0;
    vertexCount = 0;
}

ToolpathVertex* ToolpathStore::GetVertex(int n) const
{
    if (n < 0 || n >= vertexCount)
        return nullptr;
    return chunks[n / kChunkVertices] + n % kChunkVertices;
}

ToolpathVertex* ToolpathStore::GetVertexChunk(int k, int* count) const
{
    if (k < 0 || k >= chunkCount) {
        if (count != nullptr)
            *count = 0;
        return nullptr;
    }
    // With 1000 vertices per chunk and 2500 in all, chunks 0 and 1 report 1000 and chunk 2 reports
    // 500.
    if (count != nullptr)
        *count = k < vertexCount / kChunkVertices ? kChunkVertices : vertexCount % kChunkVertices;
    return chunks[k];
}

// The search expects lengths that never decrease along the path. It first picks a chunk by its end
// values, then bisects inside it.
int ToolpathStore::FindVertexByLength(float length) const
{
    if (chunkCount == 0)
        return 0;
    // Past the last index, so GetVertex returns null for it.
    if (std::isnan(length))
        return vertexCount;
    const int lastChunk = chunkCount - 1;
    const int lastChunkSlot = vertexCount - 1 - kChunkVertices * lastChunk;
    auto lastSlot = [&](int i) { return i == lastChunk ? lastChunkSlot : kChunkVertices - 1; };

    int chosen = -1;
    for (int i = 0; i < chunkCount && chosen < 0; ++i) {
        const ToolpathVertex* chunk = chunks[i];
        if (chunk[0].length > length)
            chosen = i == 0 ? lastChunk : i - 1;
        else if (chunk[lastSlot(i)].length >= length)
            chosen = i;
    }
    if (chosen < 0)
        chosen = lastChunk;

    const ToolpathVertex* chunk = chunks[chosen];
    const int base = chosen * kChunkVertices;
    const int S = lastSlot(chosen);
    if (length <= chunk[0].length)
        return base;
    if (length >= chunk[S].length)
        return base + S;

    // mid is the upper slot of the neighbouring pair being tested, hence the range from 1 to S.
    // For lengths 10, 20, 30 and a wanted 25, S is 2 and mid starts at 2: 25 lies between slots 1
    // and 2, and slot 2 is returned.
    int lo = 1;
    int hi = S + 1;
    int mid = (S + 2) / 2;
    for (;;) {
        const float p = chunk[mid - 1].length;
        const float q = chunk[mid].length;
        if (length == p)
            return base + mid;
        if (length == q)
            return base + mid + 1;
        if (p < length && length < q)
            return base + mid;
        const int oldLo = lo;
        const int oldHi = hi;
        if (length < p)
            hi = mid;
        else if (length > q)
            lo = mid;
        mid = (lo + hi) / 2;
        // Lengths that are no numbers compare false both ways: without
        // progress the search ends like one that found nothing.
        if (mid > S || mid <= 0 || lo == hi || (lo == oldLo && hi == oldHi))
            return vertexCount;
    }
}

ToolpathLineRun* ToolpathRunPool::Take(int32_t first, int32_t count)
{
    if (used >= kBlockRuns) {
        auto* block = static_cast<ToolpathLineRun*>(std::malloc(sizeof(ToolpathLineRun) * kBlockRuns));
        if (block == nullptr)
            return nullptr;
        try {
            blocks.push_back(block);
        } catch (const std::bad_alloc&) {
            std::free(block);
            return nullptr;
        }
        // Reset only once the block is stored; after a failure the pool still counts as full and
        // the next call tries again.
        used = 0;
    }
    ToolpathLineRun* run = blocks.back() + used++;
    run->first = first;
    run->count = count;
    run->next = nullptr;
    return run;
}

void ToolpathRunPool::Release()
{
    for (ToolpathLineRun* block : blocks)
        std::free(block);
    blocks.clear();
    blocks.shrink_to_fit();
    // Marks the pool as full, so the next Take allocates before it touches blocks.back().
    used = kBlockRuns;
}

size_t ToolpathRunPool::GetRunCount() const
{
    // Only the last block can be partly filled: three blocks of 100 with 40 used make 240. An
    // empty pool needs its own case because used then equals kBlockRuns.
    return blocks.empty() ? 0 : (blocks.size() - 1) * kBlockRuns + (size_t)used;
}
