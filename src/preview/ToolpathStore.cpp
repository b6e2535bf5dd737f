/*
 * Keeps a toolpath's vertices and its per-line runs in large blocks that are filled front to back.
 * Append, inline in the header, hands out vertices while the current chunk has room and goes to
 * AppendInNextChunk at its end; Take does both jobs for runs. Clear only resets the counters, so
 * the next pass refills the same blocks in the same order, while Release also gives the memory
 * back. The lookups turn an index or a length into a chunk and a slot.
 */
#include "preview/ToolpathStore.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace
{
// One chunk's block, aligned to its size. On Linux mapped directly (the
// excess of an oversized mapping given back) and marked for transparent huge
// pages, which the kernel applies where it offers them; elsewhere from the
// heap.
void* AllocateChunk()
{
#if defined(__linux__)
    constexpr size_t size = ToolpathStore::kChunkBytes;
    // Twice the size is mapped because mmap promises only page alignment: any 4 MB span contains a
    // whole 2 MB block that starts on a 2 MB boundary.
    const size_t span = size * 2;
    void* p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(p);
    const uintptr_t aligned = (start + size - 1) & ~(uintptr_t)(size - 1);
    if (aligned > start)
        munmap(p, aligned - start);
    const uintptr_t end = aligned + size;
    if (start + span > end)
        munmap(reinterpret_cast<void*>(end), start + span - end);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(aligned);
#else
    return std::malloc(ToolpathStore::kChunkBytes);
#endif
}

void FreeChunk(void* chunk)
{
#if defined(__linux__)
    munmap(chunk, ToolpathStore::kChunkBytes);
#else
    std::free(chunk);
#endif
}
} // namespace

ToolpathVertex* ToolpathStore::AppendInNextChunk()
{
    const int n = vertexCount;
    if (n == 2147483647)
        return nullptr;
    const int k = chunkCount;
    if (k >= chunksHeld) {
        if (chunksHeld >= chunkCapacity) {
            const int m = chunksHeld + 1;
            // Rounded to a multiple of 8 with about half as much again in reserve: m = 1 gives 8,
            // m = 9 gives 16.
            const int capacity = (m + m / 2 + 8) / 8 * 8;
            auto** grown = static_cast<ToolpathVertex**>(std::realloc(chunks, sizeof(ToolpathVertex*) * (size_t)capacity));
            if (grown == nullptr)
                return nullptr;
            chunks = grown;
            chunkCapacity = capacity;
        }
        auto* chunk = static_cast<ToolpathVertex*>(AllocateChunk());
        if (chunk == nullptr)
            return nullptr;
        chunks[chunksHeld++] = chunk;
    }
    chunkCount = k + 1;
    next = chunks[k];
    // The last chunk the vertex count can reach ends at its limit.
    const int64_t room = std::min<int64_t>(kChunkVertices, (int64_t)2147483647 - (int64_t)k * kChunkVertices);
    // With 43690 vertices per chunk, chunk 49152 has room for only 32767, so vertexCount ends at
    // 2147483647 without overflowing. Room is at least 1 here, so the Append below takes a slot
    // and does not come back.
    chunkEnd = next + room;
    return Append();
}

void ToolpathStore::Clear()
{
    chunkCount = 0;
    vertexCount = 0;
    // Equal pointers send the next Append to AppendInNextChunk, which starts again at chunk 0.
    next = chunkEnd = nullptr;
}

void ToolpathStore::Release()
{
    Clear();
    for (int i = 0; i < chunksHeld; ++i)
        FreeChunk(chunks[i]);
    std::free(chunks);
    chunks = nullptr;
    chunkCapacity = 0;
    chunksHeld = 0;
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
    // A last chunk that is exactly full counts as full: 43690 vertices give 43690 for k = 0, not
    // the remainder 0.
    if (count != nullptr)
        *count = k < vertexCount / kChunkVertices ? kChunkVertices : vertexCount % kChunkVertices;
    return chunks[k];
}

int ToolpathStore::FindVertexByLength(float length) const
{
    if (chunkCount == 0)
        return 0;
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

    // Bisects on the neighbouring slots mid - 1 and mid. For lengths 0, 10, 20, 30 (S = 3) and
    // length 25, mid = 2 compares 10 and 20 and raises lo to 2; then mid = 3 finds 20 < 25 < 30
    // and returns base + 3.
    int lo = 1;
    int hi = S + 1;
    int mid = (S + 2) / 2;
    for (;;) {
        const float p = chunk[mid - 1].length;
        const float q = chunk[mid].length;
        if (length == p)
            return base + mid;
        // mid + 1 stays inside the chunk, since length is below the last slot's here.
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
        if (blocksInUse == blocks.size()) {
            auto* block = static_cast<ToolpathLineRun*>(AllocateChunk());
            if (block == nullptr)
                return nullptr;
            try {
                blocks.push_back(block);
            } catch (const std::bad_alloc&) {
                // The vector did not take the block, so it would leak if not freed here; the
                // counters are still unchanged.
                FreeChunk(block);
                return nullptr;
            }
        }
        ++blocksInUse;
        used = 0;
    }
    ToolpathLineRun* run = blocks[blocksInUse - 1] + used++;
    run->first = first;
    run->count = count;
    run->next = nullptr;
    return run;
}

void ToolpathRunPool::Clear()
{
    blocksInUse = 0;
    // A full count makes the next Take open blocks[0] again.
    used = kBlockRuns;
}

void ToolpathRunPool::Release()
{
    Clear();
    for (ToolpathLineRun* block : blocks)
        FreeChunk(block);
    blocks.clear();
    blocks.shrink_to_fit();
}

size_t ToolpathRunPool::GetRunCount() const
{
    // Blocks before the last one in use are full: with 16-byte runs, two blocks and used = 5 give
    // 131072 + 5 = 131077.
    return blocksInUse == 0 ? 0 : (blocksInUse - 1) * kBlockRuns + (size_t)used;
}
