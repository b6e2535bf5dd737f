/*
 * Checks conversion between wide text and bytes for a table of code pages, and the bounded string
 * copies. The sample table drives the round trips, while the helpers Encode and DecodeUcs wrap the
 * raw calls and verify length and terminator on each use. The functions ending in CP name their
 * page per call; BytesToString, BytesToUcs and UcsToBytes depend on a current converter that stays
 * set between calls. A test that changes the current page therefore has to put 1252 back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/CodePage.h"

namespace
{

// The characters in text and the bytes must stand in the same order, because whole strings are
// compared in both directions.
struct PageSample
{
    int codePage;
    std::wstring text;  // characters outside ASCII that the code page holds
    std::string bytes;  // their bytes in that code page
};

// Bytes taken from the published code-page tables.
const PageSample kSamples[] = {
    {437, L"\u00E9\u00C7\u2591", "\x82\x80\xB0"},
    {850, L"\u00E9\u00D8\u00DF", "\x82\x9D\xE1"},
    {852, L"\u010D\u0141\u0151", "\x9F\x9D\x8B"},
    {1250, L"\u010D\u0141\u0171", "\xE8\xA3\xFB"},
    {1251, L"\u0416\u044F\u0401", "\xC6\xFF\xA8"},
    {1252, L"\u00E8\u20AC\u00DF", "\xE8\x80\xDF"},
    {1253, L"\u03A9\u03B1\u20AC", "\xD9\xE1\x80"},
    {1254, L"\u015F\u011E\u0131", "\xFE\xD0\xFD"},
    {1255, L"\u05D0\u05E9\u20AA", "\xE0\xF9\xA4"},
    {1256, L"\u0639\u0628\u060C", "\xDA\xC8\xA1"},
    {1257, L"\u0105\u0113\u0172", "\xE0\xE7\xD8"},
    {1258, L"\u0103\u0111\u01A1\u20AB", "\xE3\xF0\xF5\xFE"},
    {28591, L"\u00E9\u00FF\u00A9", "\xE9\xFF\xA9"},
    {28592, L"\u010D\u0141\u0151", "\xE8\xA3\xF5"},
    {28593, L"\u0125\u0120\u016D", "\xB6\xD5\xFD"},
    {28594, L"\u0101\u0138\u014A", "\xE0\xA2\xBD"},
    {28595, L"\u0416\u044F\u2116", "\xB6\xEF\xF0"},
    {28596, L"\u0639\u0628\u061F", "\xD9\xC8\xBF"},
    {28597, L"\u03A9\u03B1\u0390", "\xD9\xE1\xC0"},
    {28598, L"\u05D0\u05E9\u00F7", "\xE0\xF9\xBA"},
    {28599, L"\u015F\u011E\u0131", "\xFE\xD0\xFD"},
    {28603, L"\u0105\u0113\u2019", "\xE0\xE7\xFF"},
    {28605, L"\u20AC\u0160\u0178", "\xA4\xA6\xBE"},
    {28606, L"\u0219\u021B\u20AC", "\xBA\xFE\xA4"},
    {65001, L"\u4E2D\u00E9\U0001F600", "\xE4\xB8\xAD\xC3\xA9\xF0\x9F\x98\x80"},
};

// n is the full buffer size including the terminator, while the returned length leaves the
// terminator out. The 'x' filling means that a terminator found by strlen was written by the call.
std::string Encode(const std::wstring& text, int codePage, int n = 256)
{
    std::vector<char> buf((size_t) n, 'x');
    const int len = UcsToBytesCP(text.c_str(), buf.data(), n, codePage);
    EXPECT_EQ(len, (int) std::strlen(buf.data()));
    return std::string(buf.data(), (size_t) len);
}

std::wstring DecodeUcs(const std::string& bytes, int codePage)
{
    // One wide character per input byte plus the terminator is enough: a multi-byte sequence never
    // yields more wide characters than it has bytes.
    std::vector<wchar_t> buf(bytes.size() + 1, L'x');
    const int n = BytesToUcsCP(bytes.data(), (int) bytes.size(), buf.data(), codePage);
    EXPECT_EQ(buf[(size_t) n], 0);
    return std::wstring(buf.data(), (size_t) n);
}

juce::String Wide(const std::wstring& w)
{
    return juce::String(w.c_str());
}

} // namespace

TEST(CodePage, EveryListedPageConvertsBothWays)
{
    for (const PageSample& s : kSamples)
    {
        SCOPED_TRACE(s.codePage);
        // ASCII on both sides shows that the converted characters neither swallow nor shift their
        // neighbours.
        const std::wstring text = L"G1 X" + s.text + L"!";
        const std::string bytes = "G1 X" + s.bytes + "!";
        // Unknown pages fall back to 1252, so comparing the number proves that the listed page has
        // a converter of its own.
        EXPECT_EQ(GetWcToMbConverter(s.codePage)->codePage, s.codePage);
        EXPECT_EQ(GetMbToWcConverter(s.codePage)->codePage, s.codePage);

        EXPECT_EQ(Encode(text, s.codePage), bytes);
        EXPECT_EQ(DecodeUcs(bytes, s.codePage), text);
        EXPECT_EQ(BytesToStringCP(bytes.data(), (int) bytes.size(), s.codePage), Wide(text));

        // A character that no 8-bit page holds becomes '_'.
        if (s.codePage != 65001)
        {
            EXPECT_EQ(Encode(L"a\u4E2Db", s.codePage), "a_b");
        }
    }
}

TEST(CodePage, SevenBitTextPassesUnchanged)
{
    const char line[] = "G01 X1";
    for (const PageSample& s : kSamples)
        EXPECT_EQ(BytesToStringCP(line, 6, s.codePage), juce::String("G01 X1")) << s.codePage;
    // 9999 is no known page and takes the 1252 fallback, which leaves ASCII as it is.
    EXPECT_EQ(BytesToStringCP(line, 6, 9999), juce::String("G01 X1"));
}

TEST(CodePage, SameByteDifferentPages)
{
    const char e8 = '\xE8';
    EXPECT_EQ(BytesToStringCP(&e8, 1, 1250), Wide(L"\u010D"));
    EXPECT_EQ(BytesToStringCP(&e8, 1, 1252), Wide(L"\u00E8"));
    // Unknown numbers mean 1252.
    EXPECT_EQ(BytesToStringCP(&e8, 1, 12345), Wide(L"\u00E8"));
}

TEST(CodePage, UndecodableBytesBecomeUnderscores)
{
    // The literal is split because a hex escape takes as many hex digits as follow: "\x81b" would
    // be read as one escape.
    EXPECT_EQ(DecodeUcs("a\x81" "b", 1252), L"a_b"); // undefined in 1252
    // An incomplete UTF-8 sequence at the end: one '_' per remaining byte.
    EXPECT_EQ(DecodeUcs("A\xE4\xB8", 65001), L"A__");
    // A broken sequence in the middle costs only its first byte.
    EXPECT_EQ(DecodeUcs("\xE4" "AB", 65001), L"_AB");
    // 0xFF cannot occur in UTF-8, so it costs one '_' while the complete sequence before it is
    // still decoded.
    EXPECT_EQ(DecodeUcs("\xC3\xA9\xFF", 65001), L"\u00E9_");
    EXPECT_EQ(BytesToStringCP("x\x81", 2, 1252), juce::String("x_"));
}

TEST(CodePage, UnconvertibleCharactersBecomeUnderscores)
{
    EXPECT_EQ(Encode(L"\u4E2D", 1250), "_");
    EXPECT_EQ(Encode(L"\u4E2D", 65001), "\xE4\xB8\xAD");
    EXPECT_EQ(Encode(L"\u010D", 1252), "_");
    // A lone surrogate is no character in any page.
    EXPECT_EQ(Encode(std::wstring(1, (wchar_t) 0xD800), 65001), "_");
}

TEST(CodePage, EncodingStopsAtTheBufferSize)
{
    // n = 4 and ten characters: three bytes and the terminator.
    std::unique_ptr<char[]> dst(new char[4]);
    // The heap block is exactly as large as the n passed in, so a memory checker would catch a
    // write of even one byte too many.
    EXPECT_EQ(UcsToBytesCP(L"ABCDEFGHIJ", dst.get(), 4, 1250), 3);
    EXPECT_STREQ(dst.get(), "ABC");

    // A multi-byte character that does not fit the room left is written as '_'.
    std::unique_ptr<char[]> small(new char[3]);
    // Of the three bytes one is kept for the terminator, leaving two, and U+4E2D needs three in
    // UTF-8. The substitute '_' needs just one.
    EXPECT_EQ(UcsToBytesCP(L"\u4E2D", small.get(), 3, 65001), 1);
    EXPECT_STREQ(small.get(), "_");

    char one[1] = {'x'};
    // With room for a single byte the terminator takes it, and the count is 0.
    EXPECT_EQ(UcsToBytesCP(L"A", one, 1, 1252), 0);
    EXPECT_EQ(one[0], '\0');
}

TEST(CodePage, BytesToUcsAlwaysTerminates)
{
    // Exactly len bytes, no NUL among them: the result still ends in 0.
    std::unique_ptr<char[]> src(new char[3]{'A', '\xE8', 'C'});
    std::unique_ptr<wchar_t[]> dst(new wchar_t[4]);
    for (int i = 0; i < 4; ++i)
        dst[(size_t) i] = L'x';
    EXPECT_EQ(BytesToUcsCP(src.get(), 3, dst.get(), 1252), 3);
    EXPECT_EQ(std::wstring(dst.get()), L"A\u00E8C");

    // Stopping at len inside a longer text.
    wchar_t out[3] = {L'x', L'x', L'x'};
    EXPECT_EQ(BytesToUcsCP("ABCDEF", 2, out, 1252), 2);
    EXPECT_EQ(out[2], 0);

    // A NUL ends the text earlier.
    wchar_t nul[6];
    // The length counts five bytes, but decoding stops at the NUL in third place and returns 2.
    EXPECT_EQ(BytesToUcsCP("AB\0CD", 5, nul, 1252), 2);
    EXPECT_EQ(std::wstring(nul), L"AB");

    wchar_t empty[1] = {L'x'};
    EXPECT_EQ(BytesToUcsCP("A", 0, empty, 1252), 0);
    EXPECT_EQ(empty[0], 0);
}

TEST(CodePage, LongLinesAreDecodedWhole)
{
    // Far beyond the usual working buffer: nothing may be cut.
    const std::string line = "(" + std::string(5000, '\xE8') + ")";
    const juce::String s = BytesToStringCP(line.data(), (int) line.size(), 1252);
    // 5000 converted bytes and the two parentheses make 5002 characters; the checks below look at
    // both ends and the middle.
    ASSERT_EQ(s.length(), 5002);
    EXPECT_EQ(s[0], '(');
    EXPECT_EQ(s[2500], (juce::juce_wchar) 0xE8);
    EXPECT_EQ(s[5001], ')');

    const std::string plain(5000, 'G');
    EXPECT_EQ(BytesToStringCP(plain.data(), (int) plain.size(), 1252).length(), 5000);

    // A negative length is treated like zero and gives an empty string.
    EXPECT_EQ(BytesToStringCP("abc", -1, 1252), juce::String());
    EXPECT_EQ(BytesToStringCP("abc", 0, 1252), juce::String());
    EXPECT_EQ(BytesToStringCP("AB\0\xE8", 4, 1252), juce::String("AB"));
}

TEST(CodePage, LookupsAndCurrentConverters)
{
    // Expects 1252 to be current on entry, which holds as long as no earlier test leaves another
    // page set.
    const WcToMbConverter* before = GetCurrentWcToMbConverter();
    EXPECT_EQ(before->codePage, 1252);
    EXPECT_EQ(GetWcToMbConverter(1258)->codePage, 1258);
    EXPECT_EQ(GetCurrentWcToMbConverter(), before); // a look-up changes nothing
    // The pointers are compared, not just the page numbers: an unknown page returns the very same
    // converter object as 1252.
    EXPECT_EQ(GetWcToMbConverter(9999), GetWcToMbConverter(1252));
    EXPECT_EQ(GetMbToWcConverter(-1), GetMbToWcConverter(1252));

    EXPECT_EQ(SetMbToWcCodePage(1251), 1251);
    EXPECT_EQ(BytesToString("\xC6", 1), Wide(L"\u0416"));
    wchar_t w[2];
    EXPECT_EQ(BytesToUcs("\xC6", 1, w), 1);
    EXPECT_EQ(w[0], (wchar_t) 0x0416);

    // The two directions are set separately; the decoding side stays on 1251 while encoding
    // switches to UTF-8.
    EXPECT_EQ(SetWcToMbCodePage(65001), 65001);
    char b[8];
    EXPECT_EQ(UcsToBytes(L"\u0416", b, sizeof b), 2);
    EXPECT_STREQ(b, "\xD0\x96");

    // Both directions go back to 1252, or later tests that use the current converters would see
    // the wrong page.
    SetMbToWcCodePage(1252);
    SetWcToMbCodePage(1252);
    EXPECT_EQ(BytesToString("\xC6", 1), Wide(L"\u00C6"));
}

TEST(CodePage, ConvertsOnSeveralThreadsAtOnce)
{
    std::vector<std::thread> threads;
    // One int per thread, so no two threads write the same element and no lock is needed. The
    // values are read after the joins.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([t, &failures] {
            // Picks rows 0, 6, 12 and 18, which are pages 437, 1253, 28591 and 28597. The table
            // must keep at least 19 rows for this.
            const PageSample& s = kSamples[(size_t) t * 6];
            for (int i = 0; i < 200; ++i)
            {
                char buf[32];
                UcsToBytesCP(s.text.c_str(), buf, sizeof buf, s.codePage);
                wchar_t back[32];
                BytesToUcsCP(buf, (int) std::strlen(buf), back, s.codePage);
                if (std::wstring(back) != s.text)
                    ++failures[(size_t) t];
            }
        });
    }
    for (auto& th : threads)
        th.join();
    for (int f : failures)
        EXPECT_EQ(f, 0);
}

TEST(CopyString, CopiesUtf8Bytes)
{
    char five[5];
    EXPECT_EQ(CopyStringCP("ABCDEFG", five, 5, 1250), 4);
    EXPECT_STREQ(five, "ABCD");

    char buf[16];
    EXPECT_EQ(CopyString(Wide(L"X\u00E9"), buf, sizeof buf), 3); // UTF-8, not converted
    EXPECT_STREQ(buf, "X\xC3\xA9");

    // Never half a character: the two bytes of the e-acute do not fit after "a".
    char three[3];
    // Three bytes leave two for text. After "a" one is left, too few for the two-byte character,
    // so the copy stops there and returns 1.
    EXPECT_EQ(CopyString2(Wide(L"a\u00E9"), three, 3), 1);
    EXPECT_STREQ(three, "a");

    char one[1] = {'x'};
    EXPECT_EQ(CopyString("abc", one, 1), 0);
    EXPECT_EQ(one[0], '\0');
}

TEST(CopyString, NFollowsStrncpy)
{
    char buf[6];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(CopyStringN("ABC", buf, 6), 3);
    EXPECT_EQ(std::memcmp(buf, "ABC\0\0\0", 6), 0); // the rest filled with zeros

    char four[5];
    std::memset(four, 'x', sizeof four);
    // The array has five bytes but n is 4. The fifth keeps its 'x' and so shows that neither a
    // terminator nor text went past n.
    EXPECT_EQ(CopyStringN("ABCDEFG", four, 4), 4);
    EXPECT_EQ(std::memcmp(four, "ABCDx", 5), 0); // no terminator, nothing past n
}
