/*
 * Holds a program's text as heap blocks cut at line ends and finds a line through an index of
 * block, offset and length records. A load runs its source through the block cutter, which hands
 * finished blocks to a callback that copies them; appended lines gather in a pending buffer that
 * becomes a block once it is full. Neither way adds to the index: BuildIndex flushes the pending
 * buffer and scans the blocks, so it has to run before GetLine can see new text. Blocks and their
 * lengths are parallel arrays that must grow and shrink together. Several methods take the write
 * lock again while holding it, which relies on the JUCE lock being re-entrant.
 */
#include "interp/LineList.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <functional>
#include <new>

#include "core/CodePage.h"
#include "core/SafeFile.h"
#include "core/Report.h"

Interpreter::LineListCls gProgram;

namespace Interpreter
{

namespace
{

// Room of the working and pending buffers: the longest line and its line end
// ("\r\n" at most; appended lines end in "\n" and keep room for a terminator).
constexpr int kBufferCapacity = kLineListMaxLine + 2;

// UTF-8 form of a wide path.
std::string WideToUtf8Path(const wchar_t* path)
{
    if (path == nullptr)
        return {};
    char buffer[kLineListFileName];
    // 65001 is the number of the UTF-8 code page.
    UcsToBytesCP(path, buffer, (int)sizeof(buffer), 65001);
    return buffer;
}

int CountNewlines(const char* bytes, int length)
{
    int n = 0;
    for (int i = 0; i < length; ++i)
        if (bytes[i] == '\n')
            ++n;
    return n;
}

// Appends a block and its length; false (the block freed, both arrays as
// they were) when the arrays cannot grow.
bool AppendBlock(std::vector<char*>& blocks, std::vector<int32_t>& lengths, char* block, int length) noexcept
{
    try
    {
        blocks.push_back(block);
        lengths.push_back(length);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        // Unequal sizes mean the first push_back worked and the second threw, so the pointer is
        // taken out again. If the first one threw, the sizes are equal and nothing needs undoing.
        // The block is freed here in both cases, so a caller must not free it after a false.
        if (blocks.size() > lengths.size())
            blocks.pop_back();
        std::free(block);
        return false;
    }
}

// Allocates one byte more than the length and puts a zero there, so even an empty block is a
// valid, terminated allocation. The caller owns the result and releases it with free.
char* CopyBlock(const char* bytes, int length)
{
    char* block = static_cast<char*>(std::malloc((size_t)length + 1));
    if (block == nullptr)
        return nullptr;
    if (length > 0)
        std::memcpy(block, bytes, (size_t)length);
    block[length] = 0;
    return block;
}

} // namespace

// Cuts a byte source into blocks that end at line ends: each block takes
// kLineListBlockSize bytes and ends after the last line end among them; when
// they hold no line end at all (one long line), the block grows to the end of
// that line, up to kLineListMaxLine bytes and its newline.
class BlockCutter
{
public:
    // read(dst, n) reads up to n bytes and returns how many; 0 means the end.
    using ReadFn = std::function<int(char*, int)>;

    BlockCutter(ReadFn reader) : read(std::move(reader)) {}

    // Calls emit(bytes, length) per block; false when a line is too long
    // (error() names it) or memory runs out.
    bool Run(const std::function<bool(const char*, int)>& emit)
    {
        // A cutter is good for one Run: the line and byte counters and the error text are not
        // reset here.
        buffer.reset(static_cast<char*>(std::calloc(kBufferCapacity, 1)));
        if (buffer == nullptr)
            return Fail("Out of memory while reading the program");
        char* buf = buffer.get();
        int used = 0;
        bool end = false;
        bool emitted = false;
        for (;;)
        {
            // Bytes kept from the previous round sit at the front of the buffer, so only the rest
            // of the block size is requested.
            used += Fill(buf + used, kLineListBlockSize - used, end);
            if (end)
            {
                // At the end the remainder goes out as it is, with or without a final line end. An
                // empty source still emits one block of length 0.
                if (used > 0 || !emitted)
                {
                    if (!Emit(emit, buf, used))
                        return false;
                }
                return true;
            }
            // A full block: cut after its last line end.
            int cut = used;
            while (cut > 0 && buf[cut - 1] != '\n')
                --cut;
            if (cut == 0)
            {
                // One line fills the whole block: read on to its end.
                cut = ExtendLine(buf, used, end);
                if (cut < 0)
                    return false;
            }
            if (!Emit(emit, buf, cut))
                return false;
            emitted = true;
            // The start of the unfinished line moves to the front, so the buffer begins at a line
            // start in every round. With the last newline at index 262100, cut is 262101, 43 bytes
            // move down and the next Fill asks for 262101. The ranges can overlap, hence memmove.
            std::memmove(buf, buf + cut, (size_t)(used - cut));
            used -= cut;
        }
    }

    const std::string& Error() const { return error; }
    int64_t BytesRead() const { return bytesRead; }

private:
    // The buffer comes from calloc, so it has to be released with free instead of delete.
    struct FreeDeleter
    {
        void operator()(char* p) const { std::free(p); }
    };

    // Repeats the read until room is filled, because one call may deliver fewer bytes than asked.
    // Only a result of 0 or less sets end, so a short count without end cannot occur, and Run can
    // take a return without end as a full block.
    int Fill(char* dst, int room, bool& end)
    {
        int got = 0;
        while (got < room)
        {
            const int n = read(dst + got, room - got);
            if (n <= 0)
            {
                end = true;
                break;
            }
            got += n;
        }
        bytesRead += got;
        return got;
    }

    // The block buf[0..used) holds no line end. Reads on until the line ends;
    // returns the block length (after the newline, or everything at the end of
    // the text), -1 when the line is longer than the longest line allowed.
    int ExtendLine(char* buf, int& used, bool& end)
    {
        // The longest line counts without its line end: after kLineListMaxLine
        // characters there is room for "\n" or for "\r\n".
        while (used < kLineListMaxLine + 1
               || (used == kLineListMaxLine + 1 && buf[used - 1] == '\r'))
        {
            // One byte at a time, so nothing after the newline is consumed and the block ends
            // exactly there. For a line of 262655 characters plus "\r\n", used reaches 262656 with
            // '\r' last, the second loop condition grants one more read, and '\n' brings used to
            // 262657, the full buffer capacity.
            if (Fill(buf + used, 1, end) == 0)
                return used;   // the text ends inside the line: the last block
            if (buf[used++] == '\n')
                return used;
        }
        // kLineListMaxLine characters and a further one that ends no line.
        Fail(LineTooLong());
        return -1;
    }

    // The buffer starts at a line start when this is called, so the overlong line is the one right
    // after the lines already emitted.
    std::string LineTooLong() const
    {
        return "Line " + std::to_string(linesDone + 1) + " is longer than "
               + std::to_string(kLineListMaxLine) + " characters";
    }

    bool Emit(const std::function<bool(const char*, int)>& emit, const char* bytes, int length)
    {
        // A zero byte ends a block's text for the index: the lines after it
        // would silently be missing from the program.
        if (const void* zero = std::memchr(bytes, 0, (size_t)length))
        {
            const int at = (int)(static_cast<const char*>(zero) - bytes);
            return Fail("Line " + std::to_string(linesDone + CountNewlines(bytes, at) + 1)
                        + " holds a zero byte");
        }
        if (!emit(bytes, length))
            return Fail("Out of memory while reading the program");
        // Raised only after the block was accepted, since both error texts take this as the number
        // of complete lines before the buffer.
        linesDone += CountNewlines(bytes, length);
        return true;
    }

    bool Fail(const std::string& text)
    {
        error = text;
        return false;
    }

    ReadFn read;
    std::unique_ptr<char, FreeDeleter> buffer;
    std::string error;
    int64_t bytesRead = 0;
    int linesDone = 0;
};

// ---------------------------------------------------------------- construction

LineListCls::LineListCls()
{
    fileName[0] = 0;
}

LineListCls::~LineListCls()
{
    const juce::ScopedWriteLock sl(lock);
    ClearUnlocked();
}

void LineListCls::Clear()
{
    const juce::ScopedWriteLock sl(lock);
    ClearUnlocked();
}

// The caller must hold the write lock, or be sure that no other thread uses the container. The
// index goes before the blocks because its records refer to them by position.
void LineListCls::ClearUnlocked()
{
    fileName[0] = 0;
    totalLength = 0;
    std::free(pending);
    pending = nullptr;
    pendingLength = 0;
    appendedLines = 0;
    ClearIndex();
    FreeBlocksFrom(0);
    // Swapping with an empty vector also gives back the array's memory, which clear() would keep.
    std::vector<char*>().swap(blocks);
    std::vector<int32_t>().swap(blockLengths);
}

// Drops the blocks from first to the end and cuts both arrays to the same size. A first at or past
// the end does nothing. Index records that point into the removed blocks must be gone by then.
void LineListCls::FreeBlocksFrom(size_t first)
{
    for (size_t i = first; i < blocks.size(); ++i)
        std::free(blocks[i]);
    if (first < blocks.size())
    {
        blocks.resize(first);
        blockLengths.resize(first);
    }
}

void LineListCls::ClearIndex()
{
    // The preview's runs live in blocks the preview owns: the records, and
    // with them the heads, just go.
    const juce::ScopedWriteLock sl(lock);
    lineCount = 0;
    for (LineRecord* chunk : lineChunks)
        std::free(chunk);
    std::vector<LineRecord*>().swap(lineChunks);
}

// Holds its own write lock and the source's read lock for the whole copy, so the source cannot
// change between blocks and index. The self check comes first because clearing would otherwise
// destroy the source. Each copying step runs only while ok holds, and a failure ends in an empty
// container rather than half a copy.
void LineListCls::CopyFrom(LineListCls& other)
{
    if (&other == this)
        return;
    const juce::ScopedWriteLock sl(lock);
    const juce::ScopedReadLock rl(other.lock);
    ClearUnlocked();
    bool ok = true;
    if (other.pending != nullptr)
    {
        // Takes the full capacity, not just the used length, because AppendLine goes on writing
        // into this buffer up to kBufferCapacity.
        pending = static_cast<char*>(std::malloc(kBufferCapacity));
        ok = pending != nullptr;
        if (ok)
        {
            std::memcpy(pending, other.pending, kBufferCapacity);
            pendingLength = other.pendingLength;
            appendedLines = other.appendedLines;
        }
    }
    for (size_t i = 0; ok && i < other.blocks.size(); ++i)
    {
        char* copy = CopyBlock(other.blocks[i], other.blockLengths[i]);
        ok = copy != nullptr;
        if (ok)
        {
            blocks.push_back(copy);
            blockLengths.push_back(other.blockLengths[i]);
        }
    }
    for (size_t i = 0; ok && i < other.lineChunks.size(); ++i)
    {
        auto* chunk = static_cast<LineRecord*>(std::malloc(sizeof(LineRecord) * kLineListChunk));
        ok = chunk != nullptr;
        if (ok)
        {
            std::memcpy(chunk, other.lineChunks[i], sizeof(LineRecord) * kLineListChunk);
            // The heads point to runs that belong to the other container's preview. Every slot of
            // the chunk is reset, including those past the line count.
            for (int k = 0; k < kLineListChunk; ++k)
                chunk[k].attachments = nullptr;
            lineChunks.push_back(chunk);
        }
    }
    if (!ok)
    {
        ClearUnlocked();
        return;
    }
    // Block positions are the same in the copy, so the copied records fit without any adjustment.
    lineCount = other.lineCount;
    std::memcpy(fileName, other.fileName, sizeof(fileName));
    totalLength = other.totalLength;
}

// ---------------------------------------------------------------- filling

void LineListCls::SetLoadError(const std::string& text)
{
    // The message has a lock of its own, so reading it does not wait for an index build or a save
    // that holds the container lock.
    const juce::ScopedLock sl(errorLock);
    loadError = text;
}

std::string LineListCls::GetLoadError() const
{
    const juce::ScopedLock sl(errorLock);
    return loadError;
}

// Takes ownership of the stream and closes it on success and on failure. The write lock is held
// only while a finished block is added, not during the reads, so readers may see the blocks arrive
// one by one. No other thread may add or remove blocks meanwhile, because the rollback works by
// position.
int LineListCls::LoadFile(FILE* file)
{
    if (file == nullptr)
        return -1;
    SetLoadError({});
    size_t firstNew;
    int64_t oldTotal;
    {
        const juce::ScopedReadLock rl(lock);
        // Marks where this load begins: on failure everything from this position on is removed and
        // the old total is restored.
        firstNew = blocks.size();
        oldTotal = totalLength;
    }
    BlockCutter cutter([file](char* dst, int n) { return (int)std::fread(dst, 1, (size_t)n, file); });
    bool ok = cutter.Run([this](const char* bytes, int length) {
        char* block = CopyBlock(bytes, length);
        // The false makes the cutter stop and set its out-of-memory text, which then becomes the
        // load error.
        if (block == nullptr)
            return false;
        const juce::ScopedWriteLock sl(lock);
        return AppendBlock(blocks, blockLengths, block, length);
    });
    // A read that failed half-way must not pass for the end of the text.
    std::string error = cutter.Error();
    if (ok && std::ferror(file) != 0)
    {
        ok = false;
        error = "The file could not be read to its end";
    }
    // Closed only after the ferror check, which needs the open stream.
    std::fclose(file);
    if (!ok)
    {
        // Nothing of this file is kept; what the container held before stays.
        {
            const juce::ScopedWriteLock sl(lock);
            FreeBlocksFrom(firstNew);
            totalLength = oldTotal;
        }
        SetLoadError(error);
        juce::String name = fileName[0] != 0 ? juce::String(fileName) : juce::String("program");
        Report::Log(("Loading \"" + name + "\" failed: " + juce::String(error)).toStdString());
        return 0;
    }
    {
        const juce::ScopedWriteLock sl(lock);
        // The total is set once at the end, so it does not include a load still in progress.
        totalLength = oldTotal + cutter.BytesRead();
    }
    return (int)cutter.BytesRead();
}

int LineListCls::LoadFromPath(const char* path)
{
    // The name is kept as text; the file is opened with the path's own bytes.
    const juce::String name = path != nullptr ? juce::String::fromUTF8(path) : juce::String();
    SetFileName(name.toWideCharPointer());
    return OpenAndLoad(path);
}

int LineListCls::LoadFromPath(const juce::String& path)
{
    return LoadFromWidePath(path.toWideCharPointer());
}

int LineListCls::LoadFromWidePath(const wchar_t* path)
{
    SetFileName(path);
    if (path == nullptr)
        return -1;
    // The temporary string lives until the end of this statement, so the pointer stays valid for
    // the whole load.
    return OpenAndLoad(WideToUtf8Path(path).c_str());
}

int LineListCls::OpenAndLoad(const char* path)
{
    std::string notAFile;
    FILE* file = OpenInputFile(path, &notAFile);
    if (file == nullptr)
    {
        // When notAFile comes back empty, the load error is empty too, and only the -1 tells that
        // nothing was opened.
        SetLoadError(notAFile.empty() ? std::string() : std::string(path) + ": " + notAFile);
        return -1;
    }
    return LoadFile(file);
}

// Builds all new blocks in local arrays first and touches the container only when the whole text
// has been cut. That keeps the old content intact on failure and the write lock short. A missing
// or empty text returns before anything but the load error has changed.
int LineListCls::LoadFromMemory(const char* text, int length, const wchar_t* name)
{
    SetLoadError({});
    if (text == nullptr || length <= 0)
        return 0;
    // A zero byte ends the text.
    const int total = (int)strnlen(text, (size_t)length);
    if (total == 0)
        return 0;
    int position = 0;
    std::vector<char*> newBlocks;
    std::vector<int32_t> newLengths;
    BlockCutter cutter([&](char* dst, int n) {
        // At the end of the text take is 0, which the cutter reads as the end.
        const int take = std::min(n, total - position);
        std::memcpy(dst, text + position, (size_t)take);
        position += take;
        return take;
    });
    const bool ok = cutter.Run([&](const char* bytes, int len) {
        char* block = CopyBlock(bytes, len);
        return block != nullptr && AppendBlock(newBlocks, newLengths, block, len);
    });
    if (!ok)
    {
        // Frees the blocks collected so far; the one that could not be added was already freed by
        // AppendBlock.
        for (char* b : newBlocks)
            std::free(b);
        SetLoadError(cutter.Error());
        Report::Log("Loading the program failed: " + cutter.Error());
        return 0;
    }
    const juce::ScopedWriteLock sl(lock);
    wchar_t keptName[kLineListFileName];
    // ClearUnlocked wipes the name as well, so it is saved here and put back when the caller gives
    // no new one.
    std::memcpy(keptName, fileName, sizeof(keptName));
    ClearUnlocked();
    // The container's arrays are empty at this point, so the swap hands over the new blocks and
    // leaves nothing to free in the local ones.
    blocks.swap(newBlocks);
    blockLengths.swap(newLengths);
    if (name != nullptr)
        SetFileName(name);
    else
        std::memcpy(fileName, keptName, sizeof(fileName));
    totalLength = total;
    return total;
}

// Turns the pending buffer itself into a block instead of copying it; ownership passes to the
// block array. Without pending text it does nothing.
bool LineListCls::FlushPending()
{
    if (pending == nullptr)
        return true;
    // Cuts the allocation down to the text and its terminator. The old buffer stays valid when
    // realloc fails.
    char* block = static_cast<char*>(std::realloc(pending, (size_t)pendingLength + 1));
    if (block == nullptr)
        block = pending;   // shrinking failed: keep the larger buffer
    block[pendingLength] = 0;
    const juce::ScopedWriteLock sl(lock);
    blocks.push_back(block);
    blockLengths.push_back(pendingLength);
    pending = nullptr;
    pendingLength = 0;
    return true;
}

// The bytes should hold no line end of their own: BuildIndex would split them into several lines,
// while appendedLines counts one. A length of 0 appends an empty line, and bytes may then be null.
int LineListCls::AppendLine(int length, const char* bytes)
{
    if (length < 0 || (length > 0 && bytes == nullptr))
        return 0;
    if (length > kLineListMaxLine)
    {
        // The line is refused; what was appended before stays.
        const int lineNumber = lineCount + appendedLines + 1;
        SetLoadError("Line " + std::to_string(lineNumber) + " is longer than "
                     + std::to_string(kLineListMaxLine) + " characters");
        return 0;
    }
    // A line that does not fit into the rest of pending starts a new block.
    if (pending != nullptr && pendingLength + length + 1 > kBufferCapacity - 1)
        FlushPending();
    if (pending == nullptr)
    {
        // An empty buffer fits any accepted line: 262655 bytes and "\n" make 262656, which leaves
        // the last byte of the capacity for the terminator FlushPending writes.
        pending = static_cast<char*>(std::calloc(kBufferCapacity, 1));
        if (pending == nullptr)
            return 0;
        pendingLength = 0;
    }
    if (length > 0)
        std::memcpy(pending + pendingLength, bytes, (size_t)length);
    pending[pendingLength + length] = '\n';
    pendingLength += length + 1;
    totalLength += length + 1;
    ++appendedLines;
    // Flushing at the block size keeps appended blocks about as large as loaded ones; shorter text
    // stays pending until BuildIndex.
    if (pendingLength >= kLineListBlockSize)
        FlushPending();
    return length + 1;
}

int LineListCls::AppendText(const juce::String& text, int codePage)
{
    std::vector<wchar_t> wide;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
        wide.push_back((wchar_t)p.getAndAdvance());
    // AppendWide takes no length, so the terminator has to be part of the array.
    wide.push_back(0);
    return AppendWide(wide.data(), codePage);
}

// A null text counts as length 0 and so appends an empty line.
int LineListCls::AppendWide(const wchar_t* text, int codePage)
{
    char buffer[kLineListAppendMax + 1];
    const int n = text != nullptr ? UcsToBytesCP(text, buffer, (int)sizeof(buffer), codePage) : 0;
    return AppendLine(n, buffer);
}

int LineListCls::AppendFormat(const char* format, ...)
{
    if (format == nullptr)
        return 0;
    char buffer[kLineListAppendMax + 1];
    va_list args;
    va_start(args, format);
    // The size passed includes the terminator, so at most 510 characters are written. For a longer
    // text n is the length it would have had, which is why the length is taken from the buffer
    // below.
    const int n = std::vsnprintf(buffer, kLineListAppendMax, format, args);
    va_end(args);
    if (n < 0)
        return 0;
    return AppendLine((int)std::strlen(buffer), buffer);
}

// ---------------------------------------------------------------- index

LineRecord* LineListCls::AddLineRecord(int block, int offset)
{
    const size_t chunkIndex = (size_t)(lineCount / kLineListChunk);
    if (chunkIndex == lineChunks.size())
    {
        auto* chunk = static_cast<LineRecord*>(std::calloc(kLineListChunk, sizeof(LineRecord)));
        if (chunk == nullptr)
            return nullptr;
        lineChunks.push_back(chunk);
    }
    LineRecord* r = &lineChunks[chunkIndex][lineCount % kLineListChunk];
    r->block = block;
    r->offset = offset;
    r->length = 0;
    r->attachments = nullptr;
    // A separate load and store, not one atomic step, so only one thread at a time may add
    // records.
    lineCount = lineCount + 1;
    return r;
}

// Holds the write lock for the whole scan and rebuilds from the first block, so every earlier
// record pointer and attachment head becomes invalid.
int LineListCls::BuildIndex()
{
    const juce::ScopedWriteLock sl(lock);
    ClearIndex();
    // Has to come before the scan: the flush adds the last block, and its lines would otherwise be
    // missing from the index.
    if (pending != nullptr)
        FlushPending();
    appendedLines = 0;
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        const char* bytes = blocks[b];
        const int32_t length = blockLengths[b];
        // The block's text ends at its first zero byte.
        const char* zero = static_cast<const char*>(std::memchr(bytes, 0, (size_t)length));
        const int32_t end = zero != nullptr ? (int32_t)(zero - bytes) : length;
        int32_t checked = 0;
        for (int32_t i = 0; i < end;)
        {
            // The stop request is polled at a line start, once at least 4096 bytes of the block
            // have passed since the last poll. A line is indexed by then, so the returned value is
            // below zero and differs from the 0 for no memory. The partial index stays in place.
            if (i - checked >= 4096)
            {
                checked = i;
                if (juce::Thread::currentThreadShouldExit())
                    return -lineCount;
            }
            LineRecord* open = AddLineRecord((int)b, i);
            if (open == nullptr)
            {
                ClearUnlocked();
                return 0;
            }
            const char* nl = static_cast<const char*>(std::memchr(bytes + i, '\n', (size_t)(end - i)));
            const int32_t stop = nl != nullptr ? (int32_t)(nl - bytes) : end;
            // For "ab\r\ncd" this gives offset 0 with length 2, after the CR is taken off, and
            // then offset 4 with length 2. A CR at the very end of a block without a newline stays
            // in the line.
            open->length = stop - i;
            // A CR before the line end is not part of the line.
            if (nl != nullptr && open->length > 0 && bytes[stop - 1] == '\r')
                open->length--;
            // Text that ends in a newline stops the loop here, so no extra empty line is added
            // after it.
            i = nl != nullptr ? stop + 1 : end;
        }
    }
    return lineCount;
}

// ---------------------------------------------------------------- reading

void LineListCls::SetFileName(const wchar_t* name)
{
    if (name == nullptr)
    {
        fileName[0] = 0;
        return;
    }
    // A longer name is cut to 4095 characters, which leaves room for the terminator.
    const size_t n = wcsnlen(name, (size_t)kLineListFileName - 1);
    std::memcpy(fileName, name, n * sizeof(wchar_t));
    fileName[n] = 0;
    fileName[kLineListFileName - 1] = 0;
}

// The record belongs to the container and is valid until the index is cleared or rebuilt. Appended
// lines are out of range until then.
LineRecord* LineListCls::GetLineRecord(int n) const
{
    if (n < 0 || n >= lineCount)
        return nullptr;
    return &lineChunks[(size_t)(n / kLineListChunk)][n % kLineListChunk];
}

int LineListCls::GetLine(int n, char* buffer, int size) const
{
    const LineRecord* r = GetLineRecord(n);
    if (r == nullptr)
    {
        if (buffer != nullptr && size > 0)
            buffer[0] = 0;
        return -1;
    }
    if (buffer != nullptr && size > 0)
    {
        // With a size of 8 and a line of 10 bytes, 7 are copied, the terminator goes to index 7
        // and the result is 10.
        const int copy = r->length < size - 1 ? r->length : size - 1;
        if (copy > 0)
            std::memcpy(buffer, blocks[(size_t)r->block] + r->offset, (size_t)copy);
        buffer[copy] = 0;
    }
    return r->length;
}

// An n out of range gives an empty string, the same as an empty line; GetLine can tell the two
// apart.
juce::String LineListCls::GetLineString(int n, int codePage) const
{
    const LineRecord* r = GetLineRecord(n);
    if (r == nullptr)
        return {};
    return BytesToStringCP(blocks[(size_t)r->block] + r->offset, r->length, codePage);
}

// Returns the container's own bytes, not a copy, so the pointer holds only until the text is
// cleared or replaced. Pending lines are in no block yet and cannot be reached here.
const char* LineListCls::GetBlock(int i, int* length) const
{
    if (i < 0 || i >= (int)blocks.size())
    {
        if (length != nullptr)
            *length = 0;
        return nullptr;
    }
    if (length != nullptr)
        *length = blockLengths[(size_t)i];
    return blocks[(size_t)i];
}

juce::String LineListCls::GetText(int maxBlocks) const
{
    const juce::ScopedReadLock rl(lock);
    juce::String text;
    std::vector<juce::juce_wchar> chars;
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        if ((int)b >= maxBlocks)
        {
            text << "ERROR: MEMORY LIMIT";
            break;
        }
        chars.clear();
        const char* bytes = blocks[b];
        // The cast to unsigned char keeps bytes from 128 up as codes 128 to 255; a signed char
        // would turn them into negative values. A zero byte ends the block's text, as it does for
        // the index.
        for (int32_t i = 0; i < blockLengths[b] && bytes[i] != 0; ++i)
            chars.push_back((juce::juce_wchar)(unsigned char)bytes[i]);
        chars.push_back(0);
        text += juce::String(juce::CharPointer_UTF32(chars.data()));
    }
    return text;
}

// ---------------------------------------------------------------- saving

int LineListCls::SaveFile(FILE* file) const
{
    if (file == nullptr)
        return -1;
    // Held during the whole write, so a thread that wants to change the text waits until the save
    // is done.
    const juce::ScopedReadLock rl(lock);
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        // Writes up to the first zero byte only, so the file holds the same text that the index
        // covers.
        const size_t n = strnlen(blocks[b], (size_t)blockLengths[b]);
        if (n > 0 && std::fwrite(blocks[b], 1, n, file) != n)
            return -1;
    }
    // fwrite may only have filled the stream's buffer; flushing brings a late write error to light
    // before success is reported. The stream stays open for the caller.
    return std::fflush(file) == 0 ? 0 : -1;
}

int LineListCls::SaveFile(const char* path) const
{
    if (path == nullptr || path[0] == 0)
        return -1;
    // The lambda's argument selects the stream overload, whose result decides whether the write
    // counts as successful.
    return ReplaceFileSafely(path, [this](FILE* file) { return SaveFile(file) == 0; }) ? 0 : -1;
}

int LineListCls::SaveFile(const juce::String& path) const
{
    return SaveFile(path.toRawUTF8());
}

int LineListCls::SaveFile(const wchar_t* path) const
{
    if (path == nullptr)
        return -1;
    return SaveFile(WideToUtf8Path(path).c_str());
}

// ---------------------------------------------------------------- stream

juce::int64 LineListCls::InputStream::getTotalLength()
{
    return container != nullptr ? (juce::int64)container->totalLength : -1;
}

bool LineListCls::InputStream::isExhausted()
{
    return container == nullptr || position >= (juce::int64)container->totalLength;
}

// Adds up block lengths from the start to find the one holding position, and delivers bytes from
// that block alone. A caller must therefore loop: with blocks of 100 and 50 bytes and position 90,
// a request for 30 returns 10, and the next one reads on in the second block. A position inside no
// block gives -1.
int LineListCls::InputStream::read(void* destBuffer, int maxBytesToRead)
{
    if (container == nullptr || destBuffer == nullptr || maxBytesToRead < 0)
        return -1;
    const juce::ScopedReadLock rl(container->lock);
    juce::int64 start = 0;
    for (size_t b = 0; b < container->blocks.size(); ++b)
    {
        const juce::int64 length = container->blockLengths[b];
        if (position >= start && position < start + length)
        {
            const juce::int64 left = start + length - position;
            const int n = (int)std::min<juce::int64>(left, maxBytesToRead);
            std::memcpy(destBuffer, container->blocks[b] + (position - start), (size_t)n);
            position += n;
            return n;
        }
        start += length;
    }
    return -1;
}

juce::int64 LineListCls::InputStream::getPosition()
{
    return container != nullptr ? position : -1;
}

bool LineListCls::InputStream::setPosition(juce::int64 newPosition)
{
    if (container == nullptr)
        return false;
    // Any value is accepted; a position outside the text shows up only in the next read.
    position = newPosition;
    return true;
}

// ---------------------------------------------------------------- file helpers

FILE* OpenFile(const char* path, const char* mode)
{
    if (path == nullptr || mode == nullptr)
        return nullptr;
    // Plain fopen, without the regular-file restriction that OpenFileRead gets from OpenInputFile.
    return std::fopen(path, mode);
}

FILE* OpenFile(const juce::String& path, const char* mode)
{
    return OpenFile(path.toRawUTF8(), mode);
}

FILE* OpenFile(const wchar_t* path, const char* mode)
{
    if (path == nullptr)
        return nullptr;
    return OpenFile(WideToUtf8Path(path).c_str(), mode);
}

FILE* OpenFileRead(const wchar_t* path)
{
    if (path == nullptr)
        return nullptr;
    return OpenInputFile(WideToUtf8Path(path).c_str());
}

// Tests by opening the file for reading and closing it again, so a file that OpenInputFile does
// not open counts as absent.
int FileExists(const char* path)
{
    FILE* file = OpenInputFile(path);
    if (file == nullptr)
        return 0;
    std::fclose(file);
    return 1;
}

int FileExists(const juce::String& path)
{
    return FileExists(path.toRawUTF8());
}

int FileExists(const wchar_t* path)
{
    FILE* file = OpenFileRead(path);
    if (file == nullptr)
        return 0;
    std::fclose(file);
    return 1;
}

} // namespace Interpreter
