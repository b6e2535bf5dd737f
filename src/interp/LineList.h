#pragma once
// The program text container: the bytes of one G-code program in a few large
// text blocks, and a line index that finds line n in constant time.
//
// Blocks are cut at line ends, so a line never spans two blocks. Texts are
// read in blocks of about 256 KB; a block holding a line that crosses that
// size grows to the end of the line, so the only line a load refuses is one
// longer than kLineListMaxLine characters (without its line end) or one that
// holds a zero byte (the index would end the block's lines there). A refused
// load (or append) keeps everything the container held before it and names
// the line in GetLoadError.
//
// Lines appended since the last BuildIndex become lines only when the index is
// built again. The bytes are stored exactly as read; only GetLineString
// converts from a code page.
//
// Locking: changes of the block arrays and the index take the write lock;
// SaveFile, GetText, CopyFrom (on its source) and the input stream take the
// read lock. GetLineCount, GetLine, GetLineString, GetLineRecord, GetBlock...
// take no lock: any number of threads may read at once, but not while another
// thread changes the same container. The line count alone may be read at
// any time (while an index is built it is the number of lines indexed so far).

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "core/RelaxedAtomic.h"

// The preview's run of a program line (preview/ToolpathStore.h): the
// container only keeps the head of each line's list.
struct ToolpathLineRun;

namespace Interpreter
{

constexpr int kLineListBlockSize = 262144;     // bytes read per block before its line is completed
constexpr int kLineListMaxLine = 262655;       // longest line, in bytes without its line end
constexpr int kLineListLineBuffer = 262656;    // buffer size GetLine(n, buffer) assumes
constexpr int kLineListChunk = 32768;          // line records per index chunk
constexpr int kLineListFileName = 4096;        // wide characters of the file name, terminator included
constexpr int kLineListAppendMax = 511;        // bytes of a line appended as text, wide text or format

struct LineRecord
{
    int32_t block;                    // index of the block holding the line
    int32_t offset;                   // offset of the line's first byte in the block
    int32_t length;                   // bytes without the line end ("\n" or "\r\n")
    ToolpathLineRun* attachments;     // the preview's runs of the line (the preview owns them)
};

class LineListCls
{
public:
    LineListCls();
    ~LineListCls();
    LineListCls(const LineListCls&) = delete;
    LineListCls& operator=(const LineListCls&) = delete;

    // Empties the container: name, text, pending lines and index.
    void Clear();
    // Drops the line index (and the heads of the preview's runs); the text stays.
    void ClearIndex();
    // Replaces this content by a copy of other's (text, pending lines, index,
    // name); the copied lines carry no attachments. Left empty when out of memory.
    void CopyFrom(LineListCls& other);

    // Reads an open stream (opened "rb") into new blocks after the existing
    // ones and closes it. Returns the bytes read, -1 for a null stream, 0 when
    // the load failed (the container then holds what it held before).
    int LoadFile(FILE* file);
    // Sets the file name, opens the file and loads it; -1 when it cannot be
    // opened. Only a regular file is opened: anything else (a folder, a named
    // pipe, a device) is refused with -1 and a load error that names the path
    // and what it is.
    int LoadFromPath(const char* path);
    int LoadFromPath(const juce::String& path);
    int LoadFromWidePath(const wchar_t* path);
    // Replaces the content by a copy of text (length bytes, or up to a zero
    // byte); a non-null fileName replaces the name. Returns the bytes taken, or
    // 0 when the text is missing or empty or the load failed (the old content
    // then stays).
    int LoadFromMemory(const char* text, int length, const wchar_t* fileName = nullptr);

    // Appends one line (without line end); returns length + 1, or 0 when the
    // line is too long (nothing changes) or memory runs out.
    int AppendLine(int length, const char* bytes);
    // Appends a text converted to the code page (at most 511 bytes).
    int AppendText(const juce::String& text, int codePage);
    int AppendWide(const wchar_t* text, int codePage);
    // Appends one printf-formatted line of at most 510 characters.
    int AppendFormat(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;

    // Makes the appended lines visible and rebuilds the index. Returns the line
    // count, 0 when out of memory (the container is then empty), or minus the
    // lines indexed so far when the calling thread was asked to stop.
    int BuildIndex();

    void SetFileName(const wchar_t* name);
    // Takes the next line record (allocating a chunk when needed); null when
    // out of memory.
    LineRecord* AddLineRecord(int block, int offset);

    int GetLineCount() const { return lineCount; }
    // Copies line n and a terminator into buffer (size bytes): at most
    // size - 1 bytes are copied, always terminated. Returns the line's full
    // length, so a result of size or more tells that the line did not fit
    // (a program line may hold kLineListMaxLine bytes: a buffer of
    // kLineListLineBuffer bytes holds any line); -1 with an empty text for an
    // n out of range. A null buffer just gives the length.
    int GetLine(int n, char* buffer, int size) const;
    // The same into a character array, whose size is known.
    template <size_t N>
    int GetLine(int n, char (&buffer)[N]) const
    {
        return GetLine(n, buffer, (int)N);
    }
    juce::String GetLineString(int n, int codePage) const;
    LineRecord* GetLineRecord(int n) const;

    int GetBlockCount() const { return (int)blocks.size(); }
    const char* GetBlock(int i, int* length) const;
    // The whole text, each byte as the character of that code; after maxBlocks
    // blocks the text ends with "ERROR: MEMORY LIMIT".
    juce::String GetText(int maxBlocks) const;

    const wchar_t* GetFileName() const { return fileName[0] != 0 ? fileName : nullptr; }
    int GetTotalLength() const { return (int)totalLength; }
    LineListCls* Self() { return this; }

    // Writes every block (pending lines are not written): to a temporary file
    // renamed over the target, so a failed write leaves the old file. 0, or -1
    // when the file cannot be written.
    int SaveFile(const char* path) const;
    int SaveFile(const juce::String& path) const;
    int SaveFile(const wchar_t* path) const;
    // The stream form writes into an open stream; -1 for a null stream or a
    // failed write.
    int SaveFile(FILE* file) const;

    // The reason of the last refused load or append (names the line, or the
    // path of what is no regular file); empty when the last one succeeded.
    std::string GetLoadError() const;

    // A read-only byte stream over a container.
    class InputStream : public juce::InputStream
    {
    public:
        explicit InputStream(LineListCls* list) : container(list) {}
        juce::int64 getTotalLength() override;
        bool isExhausted() override;
        int read(void* destBuffer, int maxBytesToRead) override;
        juce::int64 getPosition() override;
        bool setPosition(juce::int64 newPosition) override;

    private:
        LineListCls* container;
        juce::int64 position = 0;
    };

private:
    friend class BlockCutter;

    void FreeBlocksFrom(size_t first);
    void ClearUnlocked();
    bool FlushPending();
    void SetLoadError(const std::string& text);
    int OpenAndLoad(const char* path);

    mutable juce::ReadWriteLock lock;
    std::vector<char*> blocks;
    std::vector<int32_t> blockLengths;
    // Read without the lock (GetLineCount) by other threads while a preview
    // pass rebuilds the index.
    RelaxedAtomic<int32_t> lineCount{0};
    std::vector<LineRecord*> lineChunks;
    char* pending = nullptr;
    int32_t pendingLength = 0;
    int32_t appendedLines = 0;     // lines appended since the last index build
    wchar_t fileName[kLineListFileName];
    int64_t totalLength = 0;

    mutable juce::CriticalSection errorLock;
    std::string loadError;
};

// Small file helpers. Paths given as wide text are converted to UTF-8 (at most
// 4095 bytes, "_" for a character that cannot be converted). OpenFileRead and
// FileExists open regular files only (core/SafeFile.h, OpenInputFile).
int FileExists(const wchar_t* path);
int FileExists(const char* path);
int FileExists(const juce::String& path);
FILE* OpenFileRead(const wchar_t* path);
FILE* OpenFile(const char* path, const char* mode);
FILE* OpenFile(const juce::String& path, const char* mode);
FILE* OpenFile(const wchar_t* path, const char* mode);

} // namespace Interpreter

// The loaded program.
extern Interpreter::LineListCls gProgram;
