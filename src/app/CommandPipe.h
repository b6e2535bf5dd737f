#pragma once
// The text-command pipe: a pair of FIFOs, "<name>_in" carrying commands in
// and "<name>_out" carrying replies out, in a folder only this user can
// reach (XDG_RUNTIME_DIR; unset, "brevantic-<uid>" of mode 0700 in the
// temporary folder).
//
// Both FIFOs are created with mode 0600 and opened with O_NOFOLLOW. A path
// that is not a FIFO, belongs to another user or is open to others is
// refused (logged), and so is a folder of that kind. A FIFO of our own that
// nobody reads (left behind by a process that was killed) is made anew; one
// that another process of ours reads is left alone and this one has no pipe
// (not logged).
//
// Commands are records of 1024 bytes whose last byte is a line feed; the
// text is the bytes before the first NUL, read as UTF-8 when they are
// UTF-8 and in the settings' code page otherwise. A record that does not end in a
// line feed is dropped, and so is a partial record that is not completed
// within 100 ms. Replies are written without blocking: without a reader the
// reply is dropped; a reader that went away raises no SIGPIPE.
//
// Threads: ReadRecord and Write run on the "Command" thread; the rest on the
// thread that owns the Command.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <string>

class TextCommandPipe
{
public:
    static constexpr int kRecordSize = 1024;
    static constexpr int kPartialTimeoutMs = 100;

    // The folder the FIFOs live in (not created).
    static std::string GetFolder();
    // The FIFO paths of a pipe name.
    static std::string GetInPath(const std::string& name);
    static std::string GetOutPath(const std::string& name);

    // Creates the pair; null when that failed (the reason is logged).
    static std::unique_ptr<TextCommandPipe> Create(const std::string& name);
    ~TextCommandPipe();
    TextCommandPipe(const TextCommandPipe&) = delete;
    TextCommandPipe& operator=(const TextCommandPipe&) = delete;

    // Waits up to waitMs for input. True with the text of a whole record in
    // text; false when no complete record arrived (malformed or partial
    // records are dropped on the way).
    bool ReadRecord(juce::String& text, int waitMs);
    // Writes the bytes to the reply FIFO, waiting up to timeoutMs for room
    // (not at all while the last reply timed out and none went through
    // since). False (the reply dropped) without a reader or when time ran
    // out.
    bool Write(const void* data, int length, int timeoutMs);

private:
    TextCommandPipe() = default;

    std::string inPath, outPath;
    int inFd = -1;
    int outFd = -1;
    bool stalled = false;
    // Identity of the files made here: only those are removed at the end.
    uint64_t inDev = 0, inIno = 0, outDev = 0, outIno = 0;
    char record[kRecordSize] = {};
    int filled = 0;
    int64_t partialSince = 0;
};
