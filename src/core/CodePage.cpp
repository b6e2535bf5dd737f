/*
 * Converts text between 8-bit code pages and wide characters, one character at a time through
 * iconv. A code page number is looked up in a fixed table, and the converter found there carries
 * an index that picks the calling thread's iconv descriptor. The text functions loop over Encode
 * or Decode, and their variants differ in how the converter is chosen: passed in, by number, or
 * the current one. The two current converters are process-wide atomics, while descriptors belong
 * to one thread. The CopyString family skips the converters and hands out the string's UTF-8
 * bytes.
 */
#include "core/CodePage.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <vector>

namespace
{

struct CodePageEntry
{
    int codePage;
    const char* encoding;
};

// The supported code pages and their iconv names. The entry of 1252 is the
// fall-back for every other number.
const CodePageEntry kCodePages[] = {
    {437, "IBM437"},         {850, "IBM850"},         {852, "IBM852"},
    {1250, "CP1250"},        {1251, "CP1251"},        {1252, "CP1252"},
    {1253, "CP1253"},        {1254, "CP1254"},        {1255, "CP1255"},
    {1256, "CP1256"},        {1257, "CP1257"},        {1258, "CP1258"},
    {28591, "ISO-8859-1"},   {28592, "ISO-8859-2"},   {28593, "ISO-8859-3"},
    {28594, "ISO-8859-4"},   {28595, "ISO-8859-5"},   {28596, "ISO-8859-6"},
    {28597, "ISO-8859-7"},   {28598, "ISO-8859-8"},   {28599, "ISO-8859-9"},
    {28603, "ISO-8859-13"},  {28605, "ISO-8859-15"},  {28606, "ISO-8859-16"},
    {65001, "UTF-8"},
};
constexpr int kCount = int(sizeof kCodePages / sizeof kCodePages[0]);
// Counted by hand from the table above: a row inserted before 1252 shifts it, and this number must
// follow.
constexpr int kDefaultIndex = 5; // 1252

// Serves both directions, because the two converter structs have the same fields in the same
// order, as the braces in the constructor require.
template <typename Converter>
struct ConverterTable
{
    Converter items[kCount];
    ConverterTable()
    {
        for (int i = 0; i < kCount; ++i)
            items[i] = Converter{kCodePages[i].codePage, kCodePages[i].encoding, i};
    }
    // Never returns null. 65001 gives the entry at index 24; an unlisted number such as 932 gives
    // the 1252 entry, whose codePage field then reads 1252.
    const Converter* Find(int codePage) const
    {
        for (const Converter& c : items)
            if (c.codePage == codePage)
                return &c;
        return &items[kDefaultIndex];
    }
};

const ConverterTable<WcToMbConverter>& Encoders()
{
    // Built at the first call, which the language makes thread-safe, so the table is also ready
    // for callers that run during static initialisation.
    static const ConverterTable<WcToMbConverter> table;
    return table;
}

const ConverterTable<MbToWcConverter>& Decoders()
{
    static const ConverterTable<MbToWcConverter> table;
    return table;
}

// Null means that no code page has been set yet; the getters then fall back to 1252.
std::atomic<const WcToMbConverter*> gCurrentEncoder{nullptr};
std::atomic<const MbToWcConverter*> gCurrentDecoder{nullptr};

// iconv descriptors are not safe to share between threads, so every thread
// opens its own, once per code page and direction, and closes them when it ends.
struct ThreadIconv
{
    iconv_t enc[kCount];
    iconv_t dec[kCount];
    // Remembers a failed iconv_open too, so an encoding that iconv lacks is not tried again for
    // every character.
    bool triedEnc[kCount] = {};
    bool triedDec[kCount] = {};

    ThreadIconv()
    {
        // (iconv_t) -1 is iconv's own failure value, so the destructor can tell opened descriptors
        // from the rest with one test.
        for (int i = 0; i < kCount; ++i)
            enc[i] = dec[i] = (iconv_t) -1;
    }
    ~ThreadIconv()
    {
        for (int i = 0; i < kCount; ++i)
        {
            if (enc[i] != (iconv_t) -1)
                iconv_close(enc[i]);
            if (dec[i] != (iconv_t) -1)
                iconv_close(dec[i]);
        }
    }
    iconv_t Encoder(int i)
    {
        if (!triedEnc[i])
        {
            triedEnc[i] = true;
            // iconv_open takes the target encoding first and the source second; Decoder passes
            // them the other way round.
            enc[i] = iconv_open(kCodePages[i].encoding, "WCHAR_T");
        }
        return enc[i];
    }
    iconv_t Decoder(int i)
    {
        if (!triedDec[i])
        {
            triedDec[i] = true;
            dec[i] = iconv_open("WCHAR_T", kCodePages[i].encoding);
        }
        return dec[i];
    }
};

ThreadIconv& ThreadConverters()
{
    static thread_local ThreadIconv converters;
    return converters;
}

// The longest byte sequence of one character in any supported code page (UTF-8).
constexpr int kMaxSequence = 4;

} // namespace

// Converts into a scratch buffer and copies to dst at the end, so a failed call leaves dst
// untouched. The euro sign in UTF-8 needs 3 bytes: with room 2 the result is -1 and nothing is
// written.
int WcToMbConverter::Encode(wchar_t c, char* dst, int room) const
{
    if (!dst || room <= 0 || c == 0)
        return -1;
    // Every supported code page is a superset of 7-bit ASCII.
    if (c > 0 && c < 0x80)
    {
        dst[0] = (char) c;
        return 1;
    }
    if (index < 0 || index >= kCount)
        return -1;
    iconv_t cd = ThreadConverters().Encoder(index);
    if (cd == (iconv_t) -1)
        return -1;

    // The descriptor is reused from call to call, and an earlier failed conversion may have left
    // shift state behind.
    iconv(cd, nullptr, nullptr, nullptr, nullptr); // fresh state
    wchar_t in[1] = {c};
    char* inPtr = reinterpret_cast<char*>(in);
    size_t inLeft = sizeof in;
    char out[16];
    char* outPtr = out;
    size_t outLeft = sizeof out;
    // A positive result counts characters converted in a non-reversible way; those are accepted,
    // and just the error value is refused.
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == (size_t) -1 || inLeft != 0)
        return -1;
    // Stateful code pages (1258) may hold the character back until the flush.
    if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == (size_t) -1)
        return -1;
    const int produced = int(sizeof out - outLeft);
    if (produced <= 0 || produced > room)
        return -1;
    std::memcpy(dst, out, (size_t) produced);
    return produced;
}

// Bytes below 0x80 are answered without iconv. For the UTF-8 bytes E2 82 AC the loop offers one,
// then two bytes and gets EINVAL, succeeds with three and returns 3.
int MbToWcConverter::Decode(const char* src, int avail, wchar_t* out) const
{
    if (!src || !out || avail <= 0)
        return -1;
    const unsigned char first = (unsigned char) src[0];
    if (first < 0x80)
    {
        *out = (wchar_t) first;
        return 1;
    }
    if (index < 0 || index >= kCount)
        return -1;
    iconv_t cd = ThreadConverters().Decoder(index);
    if (cd == (iconv_t) -1)
        return -1;

    // Offer one byte more each time until iconv has a whole character, so that
    // exactly the bytes of the first character are consumed.
    const int limit = avail < kMaxSequence ? avail : kMaxSequence;
    for (int n = 1; n <= limit; ++n)
    {
        // The previous round ended on an incomplete sequence, and this one starts again from the
        // first byte.
        iconv(cd, nullptr, nullptr, nullptr, nullptr); // fresh state
        char* inPtr = const_cast<char*>(src);
        size_t inLeft = (size_t) n;
        wchar_t buf[4];
        char* outPtr = reinterpret_cast<char*>(buf);
        size_t outLeft = sizeof buf;
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == (size_t) -1)
        {
            if (errno == EINVAL)
                continue; // incomplete: needs more bytes
            return -1;    // illegal sequence
        }
        // Brings out a character that a stateful decoder is holding back; otherwise the count
        // below would be 0 and the character refused.
        if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == (size_t) -1)
            return -1;
        const size_t produced = (sizeof buf - outLeft) / sizeof(wchar_t);
        if (produced != 1)
            return -1;
        *out = buf[0];
        return n;
    }
    return -1; // the input ends inside a sequence
}

const WcToMbConverter* GetWcToMbConverter(int codePage)
{
    return Encoders().Find(codePage);
}

const MbToWcConverter* GetMbToWcConverter(int codePage)
{
    return Decoders().Find(codePage);
}

// Returns the number as passed, even when it is unknown and 1252 has become current.
int SetWcToMbCodePage(int codePage)
{
    gCurrentEncoder.store(GetWcToMbConverter(codePage));
    return codePage;
}

int SetMbToWcCodePage(int codePage)
{
    gCurrentDecoder.store(GetMbToWcConverter(codePage));
    return codePage;
}

const WcToMbConverter* GetCurrentWcToMbConverter()
{
    const WcToMbConverter* c = gCurrentEncoder.load();
    return c ? c : GetWcToMbConverter(1252);
}

const MbToWcConverter* GetCurrentMbToWcConverter()
{
    const MbToWcConverter* c = gCurrentDecoder.load();
    return c ? c : GetMbToWcConverter(1252);
}

// A null src gives an empty string. Characters that fail to encode, including one too long for the
// space left, become '_' and the loop goes on: "a" and a euro sign into n = 4 as UTF-8 give "a_",
// since 2 bytes remain and 3 are needed.
int UcsToBytesWith(const wchar_t* src, char* dst, int n, const WcToMbConverter* encoder)
{
    if (!dst || n < 1)
        return 0;
    if (!encoder)
        encoder = GetWcToMbConverter(1252);
    int out = 0;
    if (src)
    {
        // The limit n - 1 keeps the last byte free for the terminator. Each pass writes at least
        // one byte.
        for (int taken = 0; taken < n - 1 && out < n - 1; ++taken)
        {
            const wchar_t c = src[taken];
            if (c == 0)
                break;
            const int r = encoder->Encode(c, dst + out, n - 1 - out);
            if (r <= 0)
                dst[out++] = '_';
            else
                out += r;
        }
    }
    dst[out] = '\0';
    dst[n - 1] = '\0';
    return out;
}

int UcsToBytesCP(const wchar_t* src, char* dst, int n, int codePage)
{
    return UcsToBytesWith(src, dst, n, GetWcToMbConverter(codePage));
}

int UcsToBytes(const wchar_t* src, char* dst, int n)
{
    return UcsToBytesWith(src, dst, n, GetCurrentWcToMbConverter());
}

// After a failed decode it skips a single byte and tries again from the next, so one bad byte
// cannot swallow the text behind it. A UTF-8 text cut after E2 82 yields two '_'. Each pass
// consumes at least one byte per character stored, which bounds count by len.
int BytesToUcsWith(const char* src, int len, wchar_t* dst, const MbToWcConverter* decoder)
{
    if (!dst)
        return 0;
    if (!decoder)
        decoder = GetMbToWcConverter(1252);
    int count = 0;
    if (src && len > 0)
    {
        int pos = 0;
        while (pos < len && src[pos] != '\0')
        {
            wchar_t c;
            const int r = decoder->Decode(src + pos, len - pos, &c);
            if (r <= 0)
            {
                c = L'_';
                pos += 1;
            }
            else
            {
                pos += r;
            }
            dst[count++] = c;
        }
    }
    // Always terminated, also when the input ran to len without a NUL:
    // count <= len, and dst holds len + 1 characters.
    dst[count] = 0;
    return count;
}

int BytesToUcsCP(const char* src, int len, wchar_t* dst, int codePage)
{
    return BytesToUcsWith(src, len, dst, GetMbToWcConverter(codePage));
}

int BytesToUcs(const char* src, int len, wchar_t* dst)
{
    return BytesToUcsWith(src, len, dst, GetCurrentMbToWcConverter());
}

juce::String BytesToStringWith(const char* src, int len, const MbToWcConverter* decoder)
{
    if (!src || len <= 0)
        return {};

    // One pass finds the end of the text and whether a byte has its high bit set.
    int end = 0;
    bool sevenBit = true;
    while (end < len && src[end] != '\0')
    {
        if ((unsigned char) src[end] & 0x80)
            sevenBit = false;
        ++end;
    }
    // 7-bit text is the same in UTF-8 and in the supported code pages, so no decoder is needed.
    if (sevenBit)
        return juce::String::fromUTF8(src, end);

    // Decode the whole text: a program line longer than the usual buffer is
    // decoded into a larger one instead of being cut.
    constexpr int kWorkSize = 1040;
    wchar_t work[kWorkSize];
    // Declared outside the if, because buf may point into it until the string has been built.
    std::vector<wchar_t> big;
    wchar_t* buf = work;
    // The extra place is for the terminator: 1039 bytes still fit in work, 1040 need the vector.
    if (end + 1 > kWorkSize)
    {
        big.resize((size_t) end + 1);
        buf = big.data();
    }
    const int count = BytesToUcsWith(src, end, buf, decoder);
    static_assert(sizeof(wchar_t) == sizeof(juce::juce_wchar), "wchar_t must be 32 bits");
    return juce::String(juce::CharPointer_UTF32(reinterpret_cast<const juce::juce_wchar*>(buf)),
                        (size_t) count);
}

juce::String BytesToStringCP(const char* src, int len, int codePage)
{
    return BytesToStringWith(src, len, GetMbToWcConverter(codePage));
}

juce::String BytesToString(const char* src, int len)
{
    return BytesToStringWith(src, len, GetCurrentMbToWcConverter());
}

int CopyString(const juce::String& text, char* dst, int n)
{
    if (!dst || n < 1)
        return 0;
    // The pointer belongs to text and is used here just while text is alive.
    const char* utf8 = text.toRawUTF8();
    const size_t len = std::strlen(utf8);
    // When the text is cut, the loop below steps back over continuation bytes (10xxxxxx) to a
    // character start. For 61 E2 82 AC and n = 4, copy goes from 3 to 1 and only "a" remains.
    size_t copy = len < (size_t) (n - 1) ? len : (size_t) (n - 1);
    // Never end inside a multi-byte character.
    if (copy < len)
        while (copy > 0 && ((unsigned char) utf8[copy] & 0xC0) == 0x80)
            --copy;
    std::memcpy(dst, utf8, copy);
    dst[copy] = '\0';
    dst[n - 1] = '\0';
    return (int) copy;
}

int CopyString2(const juce::String& text, char* dst, int n)
{
    return CopyString(text, dst, n);
}

int CopyStringCP(const juce::String& text, char* dst, int n, int /*codePage*/)
{
    return CopyString(text, dst, n);
}

// Unlike CopyString, this may cut inside a multi-byte character. "abc" with n = 3 fills dst
// without a terminator; with n = 5 two zeros follow. Both return 3.
int CopyStringN(const juce::String& text, char* dst, int n)
{
    if (!dst || n < 1)
        return 0;
    const char* utf8 = text.toRawUTF8();
    std::strncpy(dst, utf8, (size_t) n);
    const size_t len = std::strlen(utf8);
    return (int) (len < (size_t) n ? len : (size_t) n);
}

// The result is the caller's own pointer, so it is valid just as long as the argument.
const char* PassThrough(const char* text, int /*codePage*/)
{
    return text;
}

const wchar_t* PassThrough(const wchar_t* text, int /*codePage*/)
{
    return text;
}
