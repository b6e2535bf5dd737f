/*
 * Exercises the container that holds a program's text in blocks and finds its lines. Text comes in
 * from a file, from memory or by appending, and becomes readable as lines once BuildIndex has run;
 * saving, too, writes just the indexed part. The tests compare the result with a simple splitter
 * of their own, with special care for lines at block boundaries and at the longest allowed length.
 * A load returns the byte count, 0 for refused text or -1 for a source that cannot be opened, and
 * a failed load keeps the earlier program. The last tests read from several threads and interrupt
 * or repeat the index build.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <juce_core/juce_core.h>

#include "interp/LineList.h"
#include "core/SafeFile.h"
#include "preview/ToolpathStore.h"
#include "core/Report.h"

using Interpreter::LineListCls;
using Interpreter::kLineListBlockSize;
using Interpreter::kLineListMaxLine;

namespace
{

// Owns a folder for one test. The destructor removes it with its contents, also when a failed
// ASSERT leaves the test early.
class TempDir
{
public:
    TempDir()
        : dir(CreateFreshFolder("linelist"))
    {
        dir.createDirectory();
    }
    ~TempDir() { dir.deleteRecursively(); }
    std::string Path(const char* name) const { return dir.getChildFile(name).getFullPathName().toStdString(); }

private:
    juce::File dir;
};

// Binary mode keeps "\r\n" and zero bytes exactly as given. A failed ASSERT returns from this
// helper only; the calling test goes on.
void WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::string ReadFileBytes(const std::string& path)
{
    juce::MemoryBlock data;
    juce::File(path).loadFileAsData(data);
    return std::string(static_cast<const char*>(data.getData()), data.getSize());
}

std::string Line(const LineListCls& list, int n)
{
    const int len = list.GetLine(n, nullptr, 0);
    if (len < 0)
        return "<none>";
    std::vector<char> buffer((size_t)len + 1);
    EXPECT_EQ(list.GetLine(n, buffer.data(), (int)buffer.size()), len);
    return std::string(buffer.data(), (size_t)len);
}

// The lines of a text as the index must find them.
std::vector<std::string> SplitExpected(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        // A carriage return belongs to the line end only when a newline follows. For
        // "G0\r\nG1\r\n" the first piece is "G0\r", which becomes "G0"; a carriage return at the
        // very end of the text would stay.
        if (end < text.size() && !line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        // After a final newline start equals the size and the loop ends, so "a\nb\n" gives two
        // lines and no empty third one.
        start = end + 1;
    }
    return lines;
}

void ExpectLines(const LineListCls& list, const std::vector<std::string>& expected)
{
    // The count is checked with ASSERT so that a wrong number of lines is reported once instead of
    // line by line.
    ASSERT_EQ(list.GetLineCount(), (int)expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(Line(list, (int)i), expected[i]) << "line " << i;
}

// A text whose line number `longIndex` has `longLength` characters and begins
// exactly at byte `startsAt`.
std::string TextWithLongLineAt(size_t startsAt, size_t longLength)
{
    std::string text;
    int n = 0;
    // The margin of 40 bytes is wider than a filler line, so the subtraction below cannot go under
    // zero. The row of semicolons then ends just before startsAt. A startsAt of 0 would wrap
    // around and must not be passed.
    while (text.size() + 40 < startsAt)
        text += "G1 X" + std::to_string(n++) + " Y2.5\n";
    text += std::string(startsAt - text.size() - 1, ';') + "\n";
    text += std::string(longLength, 'A') + "\nG0 X0\n";
    return text;
}

} // namespace

TEST(LineList, IndexesLinesAndLineEnds)
{
    struct Case
    {
        std::string text;
        std::vector<std::string> lines;
    };
    // The last line counts even without a newline, a lone newline is one empty line, and a
    // carriage return without a newline stays inside its line.
    const Case cases[] = {
        {"a\nb\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"\n", {""}},
        {"G0\r\nG1\r\n", {"G0", "G1"}},
        {"G0\rG1", {"G0\rG1"}},
        {"\n\nX\n", {"", "", "X"}},
    };
    for (const Case& c : cases)
    {
        LineListCls list;
        EXPECT_EQ(list.LoadFromMemory(c.text.data(), (int)c.text.size()), (int)c.text.size());
        EXPECT_EQ(list.BuildIndex(), (int)c.lines.size());
        ExpectLines(list, c.lines);
    }
    LineListCls empty;
    EXPECT_EQ(empty.LoadFromMemory("", 0), 0);
    EXPECT_EQ(empty.BuildIndex(), 0);
}

TEST(LineList, GetLineOutsideAndIntoSmallBuffers)
{
    LineListCls list;
    const std::string text = "G1 X10\n" + std::string(700, 'Y') + "\n";
    list.LoadFromMemory(text.data(), (int)text.size());
    list.BuildIndex();
    char buffer[512];
    // The buffer is filled first to show that a call outside the program also writes an empty
    // string, and does not just return -1. The first index past the end is the line count itself.
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(list.GetLine(-1, buffer, sizeof(buffer)), -1);
    EXPECT_STREQ(buffer, "");
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(list.GetLine(list.GetLineCount(), buffer, sizeof(buffer)), -1);
    EXPECT_STREQ(buffer, "");
    // A line that does not fit reports its full length; the copy stays bounded.
    EXPECT_EQ(list.GetLine(1, buffer, sizeof(buffer)), 700);
    EXPECT_EQ(std::strlen(buffer), sizeof(buffer) - 1);
    EXPECT_EQ(list.GetLine(0, buffer, sizeof(buffer)), 6);
    EXPECT_STREQ(buffer, "G1 X10");
    // The array form knows its size.
    char small[4];
    EXPECT_EQ(list.GetLine(1, small), 700);
    EXPECT_STREQ(small, "YYY");
}

TEST(LineList, LineAcrossTheBlockBoundaryLoads)
{
    // A line of 600 bytes beginning at byte 262144: the block ends at the
    // last line end before it instead of failing the load.
    const std::string text = TextWithLongLineAt(kLineListBlockSize, 600);
    TempDir dir;
    const std::string path = dir.Path("boundary.nc");
    WriteFile(path, text);

    LineListCls fromFile;
    // The bytes cut off at the end of one block must turn up at the start of the next, so the
    // total still equals the whole text.
    EXPECT_EQ(fromFile.LoadFromPath(path.c_str()), (int)text.size());
    EXPECT_EQ(fromFile.GetTotalLength(), (int)text.size());
    fromFile.BuildIndex();
    ExpectLines(fromFile, SplitExpected(text));
    // Every block ends at a line end.
    for (int b = 0; b < fromFile.GetBlockCount(); ++b)
    {
        int length = 0;
        const char* bytes = fromFile.GetBlock(b, &length);
        ASSERT_GT(length, 0);
        EXPECT_EQ(bytes[length - 1], '\n');
    }

    LineListCls fromMemory;
    EXPECT_EQ(fromMemory.LoadFromMemory(text.data(), (int)text.size()), (int)text.size());
    fromMemory.BuildIndex();
    ExpectLines(fromMemory, SplitExpected(text));
}

TEST(LineList, ExactBlockWithoutNewlineIsOneBlock)
{
    // The text fills one block to the last byte and has no newline. It must load as a single line,
    // without an empty second block behind it.
    const std::string text(kLineListBlockSize, 'G');
    TempDir dir;
    const std::string path = dir.Path("exact.nc");
    WriteFile(path, text);
    LineListCls list;
    EXPECT_EQ(list.LoadFromPath(path.c_str()), kLineListBlockSize);
    EXPECT_EQ(list.GetBlockCount(), 1);
    EXPECT_EQ(list.BuildIndex(), 1);
}

TEST(LineList, LongestLineLoadsAndOneMoreIsRefusedNamingIt)
{
    TempDir dir;
    struct Case
    {
        size_t startsAt;
        size_t length;
        bool loads;
    };
    // The longest line, 262655 characters, is 511 longer than a block of 262144, so these cases
    // need a block to grow beyond its usual size. They place the line at the start, in the middle
    // of a block and after the first block boundary.
    const Case cases[] = {
        {0, (size_t)kLineListMaxLine, true},
        {0, (size_t)kLineListMaxLine + 1, false},
        {100000, (size_t)kLineListMaxLine, true},
        {100000, (size_t)kLineListMaxLine + 1, false},
        {(size_t)kLineListBlockSize + 50, (size_t)kLineListMaxLine, true},
    };
    for (const Case& c : cases)
    {
        // The helper cannot take 0, hence the empty string. Otherwise it adds a one-character line
        // and "G0 X0" behind startsAt, so the long line really begins 8 bytes later.
        std::string text = c.startsAt == 0 ? std::string() : TextWithLongLineAt(c.startsAt, 1);
        // The message counts lines from 1, while GetLine counts from 0.
        const int longLine = (int)SplitExpected(text).size() + 1;
        text += std::string(c.length, 'X') + "\nM30\n";
        const std::string path = dir.Path("long.nc");
        WriteFile(path, text);

        LineListCls list;
        const std::string old = "G0 X1\nG1 X2\n";
        list.LoadFromMemory(old.data(), (int)old.size());
        list.BuildIndex();
        Report::ClearLog();
        // Cleared before loading, so after a refusal the list must be empty. The list named kept
        // below skips this step and must hold on to its old lines.
        list.Clear();
        const int result = list.LoadFromPath(path.c_str());
        if (c.loads)
        {
            EXPECT_EQ(result, (int)text.size());
            list.BuildIndex();
            ExpectLines(list, SplitExpected(text));
            EXPECT_EQ(list.GetLoadError(), "");
        }
        else
        {
            EXPECT_EQ(result, 0);
            const std::string expected = "Line " + std::to_string(longLine) + " is longer than 262655 characters";
            EXPECT_EQ(list.GetLoadError(), expected);
            EXPECT_TRUE(Report::LogContains(expected));
            EXPECT_EQ(list.GetBlockCount(), 0);
            EXPECT_EQ(list.GetTotalLength(), 0);

            // From memory the refused text leaves the old program in place.
            LineListCls kept;
            kept.LoadFromMemory(old.data(), (int)old.size());
            kept.BuildIndex();
            EXPECT_EQ(kept.LoadFromMemory(text.data(), (int)text.size()), 0);
            EXPECT_EQ(kept.GetLoadError(), expected);
            kept.BuildIndex();
            ExpectLines(kept, {"G0 X1", "G1 X2"});
        }
    }
}

// The longest line counts its characters without the line end, so a
// "\r\n" file holds lines of the same length as a "\n" file.
TEST(LineList, LongestLineWithCarriageReturnLoads)
{
    const std::string longest(kLineListMaxLine, 'C');
    for (const std::string& before : {std::string(), std::string("G0 X1\r\n")})
    {
        const std::string text = before + longest + "\r\nM30\r\n";
        LineListCls list;
        EXPECT_EQ(list.LoadFromMemory(text.data(), (int)text.size()), (int)text.size())
            << list.GetLoadError();
        list.BuildIndex();
        const int n = before.empty() ? 0 : 1;
        ASSERT_EQ(list.GetLineCount(), n + 2);
        // The length leaves out both characters of the line end. Counting the carriage return
        // would refuse this line, which has exactly the allowed length.
        EXPECT_EQ(list.GetLine(n, nullptr, 0), kLineListMaxLine);
        std::vector<char> buffer(Interpreter::kLineListLineBuffer);
        list.GetLine(n + 1, buffer.data(), (int)buffer.size());
        EXPECT_STREQ(buffer.data(), "M30");

        // One character more is still refused.
        const std::string tooLong = before + longest + "C\r\nM30\r\n";
        LineListCls refused;
        EXPECT_EQ(refused.LoadFromMemory(tooLong.data(), (int)tooLong.size()), 0);
        EXPECT_EQ(refused.GetLoadError(),
                  "Line " + std::to_string(n + 1) + " is longer than 262655 characters");
    }
}

// A zero byte in a file would end its block's lines there and the lines
// after it would silently be left out of the program: the load is refused,
// naming the line, and what was loaded before stays.
TEST(LineList, ZeroByteInAFileIsRefusedNamingItsLine)
{
    TempDir dir;
    const std::string path = dir.Path("zero.nc");
    std::string text = "G0 Z10\nG1 X5\nG1 Y";
    // Added as a single character, because a zero inside the literal would end the text there. The
    // byte falls in "G1 Y", the third line.
    text += '\0';
    text += "5\nG0 Z10\nM30\n";
    WriteFile(path, text);

    LineListCls list;
    const std::string old = "G0 X1\n";
    list.LoadFromMemory(old.data(), (int)old.size());
    Report::ClearLog();
    EXPECT_EQ(list.LoadFromPath(path.c_str()), 0);
    EXPECT_EQ(list.GetLoadError(), "Line 3 holds a zero byte");
    EXPECT_TRUE(Report::LogContains("Line 3 holds a zero byte"));
    // Built again to show that the old text itself is still there, and not just its index.
    list.BuildIndex();
    ExpectLines(list, {"G0 X1"});
}

TEST(LineList, FailedLoadFileKeepsWhatWasLoadedBefore)
{
    TempDir dir;
    const std::string first = dir.Path("first.nc");
    const std::string bad = dir.Path("bad.nc");
    WriteFile(first, "G0 X1\n");
    WriteFile(bad, "G1\n" + std::string(kLineListMaxLine + 5, 'Z') + "\n");
    LineListCls list;
    EXPECT_EQ(list.LoadFromPath(first.c_str()), 6);
    // The refused load returns 0, unlike the -1 for a stream that was never opened. The six bytes
    // of the first file stay loaded.
    EXPECT_EQ(list.LoadFile(std::fopen(bad.c_str(), "rb")), 0);
    EXPECT_EQ(list.GetLoadError(), "Line 2 is longer than 262655 characters");
    EXPECT_EQ(list.GetTotalLength(), 6);
    list.BuildIndex();
    ExpectLines(list, {"G0 X1"});
}

TEST(LineList, MissingFileAndNullStream)
{
    LineListCls list;
    list.LoadFromMemory("G0\n", 3);
    list.BuildIndex();
    EXPECT_EQ(list.LoadFromPath("/nonexistent/folder/x.nc"), -1);
    EXPECT_EQ(list.LoadFile(nullptr), -1);
    ExpectLines(list, {"G0"});
    // The name is taken over even though the file could not be opened, while the lines are still
    // those of the earlier text.
    ASSERT_NE(list.GetFileName(), nullptr);
    EXPECT_EQ(juce::String(list.GetFileName()), "/nonexistent/folder/x.nc");
}

TEST(LineList, AppendLinesAcrossBlocksAndAtTheLimit)
{
    LineListCls list;
    std::vector<std::string> expected;
    // About 600 KB of lines, so pending becomes a block more than once.
    for (int i = 0; i < 20000; ++i)
    {
        std::string line = "G1 X" + std::to_string(i) + " Y" + std::string((size_t)(i % 37), '5');
        expected.push_back(line);
        // The return value includes the newline that AppendLine adds, so a line of n characters
        // gives n + 1.
        ASSERT_EQ(list.AppendLine((int)line.size(), line.data()), (int)line.size() + 1);
    }
    // Appended lines are not lines before the index is built again.
    EXPECT_EQ(list.GetLineCount(), 0);
    const std::string longest(kLineListMaxLine, 'L');
    EXPECT_EQ(list.AppendLine((int)longest.size(), longest.data()), kLineListMaxLine + 1);
    expected.push_back(longest);
    const std::string tooLong(kLineListMaxLine + 1, 'T');
    EXPECT_EQ(list.AppendLine((int)tooLong.size(), tooLong.data()), 0);
    // 20000 short lines and the longest one make 20001, so the refused line would have been number
    // 20002. It leaves nothing behind, and the next append takes that number.
    EXPECT_EQ(list.GetLoadError(), "Line 20002 is longer than 262655 characters");
    EXPECT_EQ(list.AppendFormat("G%d X%.1f", 0, 1.5), 8);
    expected.push_back("G0 X1.5");
    EXPECT_EQ(list.BuildIndex(), (int)expected.size());
    ExpectLines(list, expected);
    EXPECT_GT(list.GetBlockCount(), 2);
}

TEST(LineList, SaveWritesOnlyIndexedBlocksAndReplacesSafely)
{
    TempDir dir;
    const std::string path = dir.Path("out.nc");
    LineListCls list;
    list.LoadFromMemory("G0 X1\nG1 X2\n", 12);
    list.BuildIndex();
    // Not indexed yet, so this line is missing from the count and also from the saved file.
    list.AppendLine(3, "M30");
    EXPECT_EQ(list.GetLineCount(), 2);
    EXPECT_EQ(list.SaveFile(path.c_str()), 0);
    EXPECT_EQ(ReadFileBytes(path), "G0 X1\nG1 X2\n");
    // No temporary file may remain beside the target after a successful save.
    EXPECT_FALSE(juce::File(path + ".tmp").exists());

    // A file that cannot be written: -1 and the old file stays as it was.
    const std::string folder = dir.Path("sub");
    juce::File(folder).createDirectory();
    EXPECT_EQ(list.SaveFile(folder.c_str()), -1);
    EXPECT_EQ(list.SaveFile("/nonexistent/folder/out.nc"), -1);
    // The cast picks the overload that takes a stream; a bare nullptr would fit a path just as
    // well.
    EXPECT_EQ(list.SaveFile(static_cast<FILE*>(nullptr)), -1);
    EXPECT_EQ(ReadFileBytes(path), "G0 X1\nG1 X2\n");
}

TEST(LineList, CodePagesOfAppendedText)
{
    LineListCls list;
    // Three characters and the newline make 4 bytes. U+010D in code page 1250 and U+00E8 in 1252
    // are both the byte 0xE8, so the block holds the same byte at 1 and 5, and the right letter
    // comes back only with the right code page.
    EXPECT_EQ(list.AppendWide(L"(\u010d)", 1250), 4);
    EXPECT_EQ(list.AppendText(juce::String(juce::CharPointer_UTF8("(\xc3\xa8)")), 1252), 4);
    list.BuildIndex();
    int length = 0;
    const char* bytes = list.GetBlock(0, &length);
    ASSERT_EQ(length, 8);
    EXPECT_EQ((unsigned char)bytes[1], 0xE8);
    EXPECT_EQ((unsigned char)bytes[5], 0xE8);
    EXPECT_EQ(list.GetLineString(0, 1250), juce::String(juce::CharPointer_UTF8("(\xc4\x8d)")));
    EXPECT_EQ(list.GetLineString(1, 1252), juce::String(juce::CharPointer_UTF8("(\xc3\xa8)")));
    EXPECT_EQ(list.GetLineString(5, 1252), juce::String());
}

TEST(LineList, TextStopsAtTheBlockLimit)
{
    LineListCls list;
    const std::string line(1000, 'x');
    // 41 blocks of 262 lines (262 * 1001 bytes >= 262144 each).
    for (int i = 0; i < 41 * 262; ++i)
        list.AppendLine((int)line.size(), line.data());
    list.BuildIndex();
    ASSERT_EQ(list.GetBlockCount(), 41);
    const juce::String text = list.GetText(40);
    EXPECT_TRUE(text.endsWith("ERROR: MEMORY LIMIT"));
    // Forty whole blocks and the 19 characters of the notice. With a limit of 41 the program fits
    // exactly and no notice is added.
    EXPECT_EQ(text.length(), 40 * 262 * 1001 + 19);
    EXPECT_FALSE(list.GetText(41).contains("ERROR"));
}

TEST(LineList, InputStreamReadsBlockByBlock)
{
    LineListCls list;
    const std::string line(1000, 'x');
    for (int i = 0; i < 300; ++i)
        list.AppendLine((int)line.size(), line.data());
    list.BuildIndex();
    int firstBlock = 0;
    list.GetBlock(0, &firstBlock);
    LineListCls::InputStream stream(&list);
    EXPECT_EQ(stream.getTotalLength(), 300 * 1001);
    char buffer[1000];
    // Ten bytes before the end of the first block a read returns just those ten, although 1000
    // were asked for and more follow. A reader has to go on until it gets -1, which marks the end.
    stream.setPosition(firstBlock - 10);
    EXPECT_EQ(stream.read(buffer, 1000), 10);
    EXPECT_EQ(stream.getPosition(), firstBlock);
    stream.setPosition(300 * 1001);
    EXPECT_TRUE(stream.isExhausted());
    EXPECT_EQ(stream.read(buffer, 1000), -1);

    LineListCls::InputStream none(nullptr);
    EXPECT_EQ(none.getTotalLength(), -1);
    EXPECT_TRUE(none.isExhausted());
    EXPECT_EQ(none.read(buffer, 10), -1);
    EXPECT_FALSE(none.setPosition(0));
}

TEST(LineList, CopyFromAndAttachments)
{
    LineListCls list;
    list.LoadFromMemory("G0\nG1\nG2\n", 9, L"prog.nc");
    list.BuildIndex();
    Interpreter::LineRecord* r = list.GetLineRecord(1);
    ASSERT_NE(r, nullptr);
    // The preview owns its runs: the container only holds the head.
    ToolpathLineRun second{3, 4, nullptr};
    ToolpathLineRun first{1, 2, &second};
    r->attachments = &first;

    LineListCls copy;
    // The copy can be read at once, without building its index. It takes the lines, name and
    // length but not the attachments, which would otherwise be reachable from two lists.
    copy.CopyFrom(list);
    ExpectLines(copy, {"G0", "G1", "G2"});
    EXPECT_EQ(copy.GetLineRecord(1)->attachments, nullptr);
    EXPECT_EQ(juce::String(copy.GetFileName()), "prog.nc");
    EXPECT_EQ(copy.GetTotalLength(), 9);
    // Rebuilding the index drops the head and frees no run (the address
    // checker would see a free of these).
    EXPECT_EQ(list.BuildIndex(), 3);
    EXPECT_EQ(list.GetLineRecord(1)->attachments, nullptr);
    EXPECT_EQ(list.GetLineRecord(3), nullptr);
}

TEST(LineList, ConcurrentReaders)
{
    LineListCls list;
    std::vector<std::string> expected;
    for (int i = 0; i < 70000; ++i)
    {
        std::string line = "N" + std::to_string(i) + " G1 X" + std::to_string(i * 3);
        expected.push_back(line);
        list.AppendLine((int)line.size(), line.data());
    }
    // The index is finished before a thread starts; from here on the readers share the list
    // without a lock of their own.
    ASSERT_EQ(list.BuildIndex(), 70000);

    std::atomic<int> mismatches{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 6; ++t)
    {
        readers.emplace_back([&, t] {
            std::vector<char> buffer(Interpreter::kLineListLineBuffer);
            char small[512];
            for (int i = t; i < 70000; i += 3)
            {
                const int len = list.GetLine(i, buffer.data(), (int)buffer.size());
                if (len != (int)expected[(size_t)i].size() || expected[(size_t)i] != buffer.data())
                    ++mismatches;
                if (list.GetLine(i, small) != len || expected[(size_t)i] != small)
                    ++mismatches;
            }
            if (t % 2 == 0)
            {
                LineListCls::InputStream stream(&list);
                // The text is plain ASCII, so its length in characters can be compared with the
                // length in bytes.
                if (stream.readEntireStreamAsString().length() != (int)stream.getTotalLength())
                    ++mismatches;
            }
            else if (list.GetText(100).length() != list.GetTotalLength())
                ++mismatches;
        });
    }
    for (auto& r : readers)
        r.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(LineList, IndexBuildStopsWhenItsThreadIsAskedTo)
{
    struct Builder : juce::Thread
    {
        Builder(LineListCls& l) : juce::Thread("GCodeLoader"), list(l) {}
        void run() override
        {
            // The thread asks itself to stop before it starts, so the build meets the request
            // right away and the outcome does not depend on timing.
            signalThreadShouldExit();
            result = list.BuildIndex();
        }
        LineListCls& list;
        // Starts at 1 so that the check for 0 or less fails if the thread never stored a result.
        int result = 1;
    };
    LineListCls list;
    const std::string line(100, 'x');
    for (int i = 0; i < 5000; ++i)
        list.AppendLine((int)line.size(), line.data());
    Builder builder(list);
    builder.startThread();
    builder.waitForThreadToExit(10000);
    EXPECT_LE(builder.result, 0);
    EXPECT_LT(list.GetLineCount(), 5000);
    // This call runs on the test's own thread, which nobody asked to stop. It shows that an
    // interrupted build leaves the text complete and can be repeated.
    EXPECT_EQ(list.BuildIndex(), 5000);
}

// The line count is read on other threads (the command pipe's answers, the
// command states) while a preview pass builds the index again: it only ever
// grows from 0 to the whole count during a build.
TEST(LineList, LineCountReadWhileTheIndexIsBuilt)
{
    LineListCls list;
    for (int i = 0; i < 20000; ++i)
        list.AppendFormat("G1 X%d", i);
    ASSERT_EQ(list.BuildIndex(), 20000);
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!done.load())
        {
            const int n = list.GetLineCount();
            // Counts what it sees outside 0 to 20000. A value in between is allowed, since the
            // reader may look in the middle of a build.
            if (n < 0 || n > 20000)
                ++bad;
        }
    });
    for (int round = 0; round < 5; ++round)
        EXPECT_EQ(list.BuildIndex(), 20000);
    // Must be set before the join, because the reader loops until it sees the flag.
    done = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
}

TEST(LineList, FileHelpers)
{
    TempDir dir;
    const std::string path = dir.Path("exists.nc");
    WriteFile(path, "G0\n");
    EXPECT_EQ(Interpreter::FileExists(path.c_str()), 1);
    // The narrow and the wide form of the path must find the same file.
    EXPECT_EQ(Interpreter::FileExists(juce::String(path).toWideCharPointer()), 1);
    EXPECT_EQ(Interpreter::FileExists("/nonexistent/x"), 0);
    FILE* f = Interpreter::OpenFileRead(juce::String(path).toWideCharPointer());
    ASSERT_NE(f, nullptr);
    std::fclose(f);
}
