#pragma once
// Files read and written safely.
//
// Reading: the bytes of a text file become a UI string only through
// TextFromFileBytes, never by handing them to JUCE's text or XML readers
// unchecked (those step over a cut multi-byte character past the end of
// their buffer).
//
// Writing: every file the program replaces (settings, tool table, work
// offsets, parameters, language template, saved programs) goes through
// ReplaceFileSafely: the content is written to one fixed temporary file beside
// the target (the target's name + ".tmp"), synced, renamed over the target,
// and then the folder is synced too, so that the new name survives a power
// loss. A failed write leaves the old file as it was and returns false; a
// write killed half-way leaves at most that one temporary file, which the next
// write of the same file reuses.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

// The text of a file's bytes. A UTF-8 byte-order mark is dropped; a UTF-16
// byte-order mark (either order) makes the rest UTF-16 (an unpaired surrogate
// and a trailing odd byte become U+FFFD). Otherwise bytes that are valid
// UTF-8 are read as such; anything else (a character cut at the end, Latin-1
// bytes, overlong forms, surrogates) makes the whole text code page 1252,
// which a hand-edited file most likely holds. A zero byte becomes U+FFFD, so
// the text never ends early.
juce::String TextFromFileBytes(const void* data, size_t size);

// Whether the bytes are well-formed UTF-8 as TextFromFileBytes takes it:
// shortest forms only, no surrogates, nothing above U+10FFFF. JUCE's own
// check lets overlong forms through, and a string made of them counts its
// characters and its bytes differently: cutting it overruns its buffer.
bool IsWellFormedUtf8(const void* data, size_t size);

// Input files: programs, drawings and the profile's text files are read only
// from regular files (a symbolic link counts as what it names). Opening a
// named pipe waits for a writer that may never come, a device such as
// /dev/zero never ends, and merely opening a serial port may reset what is
// attached to it: such a path is refused before it is opened. The check is
// made on the path first; the file is then opened without blocking and its
// descriptor checked again, so a path that changes in between is refused too.

// Why the path names no regular file: empty when it does (or when it cannot
// be looked at: opening then tells). Otherwise "it is a folder", "it is a
// named pipe (FIFO)", "it is a device", "it is a socket" or "it is not a
// regular file".
std::string NotARegularFile(const char* path);

// Opens a regular file for reading (binary). Null when it cannot be opened
// (errno set, as by fopen) or is refused: notAFile then holds the reason of
// NotARegularFile; it is left empty for every other failure.
FILE* OpenInputFile(const char* path, std::string* notAFile = nullptr);

// The whole content of a file, in memory of its own (taken with malloc, so
// that running out of it is an answer, not the end of the process).
class FileBytes
{
public:
    FileBytes() = default;
    const char* data() const { return buffer.get(); }
    size_t size() const { return length; }
    void clear();

private:
    friend bool ReadInputFile(const char*, FileBytes&, std::string*);
    struct FreeDeleter
    {
        void operator()(char* p) const { std::free(p); }
    };
    std::unique_ptr<char, FreeDeleter> buffer;
    size_t length = 0;
};

// Reads a whole regular file (opened as OpenInputFile opens it). False when it
// cannot be opened (why empty), is no regular file (why: the reason of
// NotARegularFile), does not fit into memory (why: "out of memory") or its
// reading failed (why: the system's error text).
bool ReadInputFile(const char* path, FileBytes& bytes, std::string* why = nullptr);

// Reads a whole file and decodes it with TextFromFileBytes; false when it is
// not a file or cannot be read. A file that exists but is refused (no regular
// file, out of memory, a read error) is also named with the reason in the
// log; why, when given, gets that reason.
bool ReadTextFile(const juce::File& file, juce::String& text, std::string* why = nullptr);

// Writes through the writer (which gets the open temporary file and returns
// false on failure) and replaces the target as described above. The target is
// a UTF-8 path. The new file keeps the permission bits of the file it
// replaces. Writes in one process are serialised by a lock of their own, held
// while a file is written; the writer runs under it and must not replace
// another file this way. Callers may hold their own locks (the settings store
// does): this lock is taken after them.
bool ReplaceFileSafely(const std::string& path, const std::function<bool(FILE*)>& writer);
bool ReplaceFileSafely(const std::string& path, const void* data, size_t size);

// Makes a new, empty folder named prefix + "-" + six random characters in
// parent (the system's temporary folder when none is given) and returns it;
// an invalid File when none could be made. The name is chosen and made in one
// step, so processes running side by side never share a folder.
juce::File CreateFreshFolder(const juce::String& prefix, const juce::File& parent = {});

// The fixed name of the temporary file of a target.
std::string SafeFileTempPath(const std::string& path);

// The folder sync after a rename, replaceable for tests: gets the folder's
// path, returns 0 on success (a failed folder sync does not fail the write:
// the file itself is complete). Returns the previous function; null restores
// the built-in one.
using FolderSyncFunction = int (*)(const char* folder);
FolderSyncFunction SetFolderSyncFunction(FolderSyncFunction fn);
