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
#include <functional>
#include <string>

// The text of a file's bytes. A UTF-8 byte-order mark is dropped; a UTF-16
// byte-order mark (either order) makes the rest UTF-16 (an unpaired surrogate
// and a trailing odd byte become U+FFFD). Otherwise bytes that are valid
// UTF-8 are read as such; anything else (a character cut at the end, Latin-1
// bytes, overlong forms, surrogates) makes the whole text code page 1252,
// which a hand-edited file most likely holds. A zero byte becomes U+FFFD, so
// the text never ends early.
juce::String TextFromFileBytes(const void* data, size_t size);

// Reads a whole file and decodes it with TextFromFileBytes; false when it is
// not a file or cannot be read.
bool ReadTextFile(const juce::File& file, juce::String& text);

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
