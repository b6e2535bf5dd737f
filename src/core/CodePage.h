#pragma once
// Conversion between 8-bit text in a Windows code page (G-code programs,
// profile text files, controller texts) and Unicode (UI strings and arrays of
// 32-bit wchar_t characters).
//
// Code pages are named by their Windows numbers: 437, 850, 852, 1250 to 1258,
// 28591 to 28599 (ISO 8859-1 to -9), 28603 (ISO 8859-13), 28605 (ISO 8859-15),
// 28606 (ISO 8859-16) and 65001 (UTF-8). Any other number means 1252.
// The converters come from the C library's iconv. A character that cannot be
// converted becomes '_'; text of 7-bit bytes is taken unchanged.

#include <juce_core/juce_core.h>

// Converts one character into the bytes of a code page.
struct WcToMbConverter
{
    int codePage;
    const char* encoding; // iconv's name of the code page
    int index;            // position in the code-page table

    // Writes c (not 0) into dst, using at most room bytes. Returns the number of
    // bytes written, or -1 when c has no representation or does not fit.
    // Every call starts from a fresh conversion state.
    int Encode(wchar_t c, char* dst, int room) const;
};

// Converts the bytes at a position of a code-page text into one character.
struct MbToWcConverter
{
    int codePage;
    const char* encoding;
    int index;

    // Decodes one character from src, which has avail bytes left. Returns the
    // number of bytes consumed, or -1 for an illegal or incomplete sequence.
    // Every call starts from a fresh conversion state.
    int Decode(const char* src, int avail, wchar_t* out) const;
};

// Look-ups in the code-page table; they change nothing. Unknown numbers give
// the converter of 1252. The converters live as long as the process.
const WcToMbConverter* GetWcToMbConverter(int codePage);
const MbToWcConverter* GetMbToWcConverter(int codePage);

// Make a code page's encoder or decoder the current one (process-wide; both
// start as 1252). Return the number passed.
int SetWcToMbCodePage(int codePage);
int SetMbToWcCodePage(int codePage);

// The current converters.
const WcToMbConverter* GetCurrentWcToMbConverter();
const MbToWcConverter* GetCurrentMbToWcConverter();

// 32-bit characters to bytes. src is terminated by a 0 character; dst holds n
// bytes (n >= 1) and is always terminated. At most n - 1 characters are taken.
// Returns the number of bytes written before the terminator.
int UcsToBytesCP(const wchar_t* src, char* dst, int n, int codePage);
int UcsToBytes(const wchar_t* src, char* dst, int n);
int UcsToBytesWith(const wchar_t* src, char* dst, int n, const WcToMbConverter* encoder);

// Bytes to a UI string. src has len bytes; a NUL byte ends it earlier.
// Texts of any length are decoded whole.
juce::String BytesToStringCP(const char* src, int len, int codePage);
juce::String BytesToString(const char* src, int len);
juce::String BytesToStringWith(const char* src, int len, const MbToWcConverter* decoder);

// Bytes to 32-bit characters. dst must hold len + 1 characters; the result is
// always terminated. Returns the number of characters before the terminator.
int BytesToUcsCP(const char* src, int len, wchar_t* dst, int codePage);
int BytesToUcs(const char* src, int len, wchar_t* dst);
int BytesToUcsWith(const char* src, int len, wchar_t* dst, const MbToWcConverter* decoder);

// UI string to a byte buffer of n bytes: the string's UTF-8 text, unconverted.
// At most n - 1 bytes are copied (never half a character), dst[n - 1] and the
// byte after the copied text are set to 0. Returns the number of bytes copied.
// The code page of CopyStringCP is accepted and not used.
int CopyString(const juce::String& text, char* dst, int n);
int CopyString2(const juce::String& text, char* dst, int n);
int CopyStringCP(const juce::String& text, char* dst, int n, int codePage);

// The string's UTF-8 text with strncpy's rules: the rest of dst is filled with
// 0, and there is no terminator when the text has n bytes or more. Returns the
// number of text bytes copied.
int CopyStringN(const juce::String& text, char* dst, int n);

// Texts that need no conversion: return their first argument unchanged.
const char* PassThrough(const char* text, int codePage);
const wchar_t* PassThrough(const wchar_t* text, int codePage);
