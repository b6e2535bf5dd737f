// The text-command pipe's record framing: the input written into the command
// FIFO of a fresh pipe at once, then read back record by record. Exactly the
// 1024-byte records (counted from the first byte) whose last byte is a line
// feed come out, in order, each as the text of its bytes before the first
// NUL, read as UTF-8 when they are UTF-8 and in the settings' code page
// otherwise; a partial record at the end gives nothing. The FIFO is read
// until it is empty: a read that gives up (its wait ran out while this
// thread was descheduled after a dropped record) is asked again while bytes
// remain.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FuzzSupport.h"
#include "app/CommandPipe.h"
#include "core/CodePage.h"
#include "core/SafeFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        FuzzSupport::LoadDefaultSettings();
        // A folder only this user reaches, as the pipe wants it.
        const juce::File folder = FuzzSupport::ScratchFolder().getChildFile("runtime");
        folder.createDirectory();
        ::chmod(folder.getFullPathName().toRawUTF8(), 0700);
        setenv("XDG_RUNTIME_DIR", folder.getFullPathName().toRawUTF8(), 1);
        return true;
    }();
    (void)ready;
    // The whole input fits the FIFO's buffer: one write, no reader needed.
    if (size > 60 * 1024)
        return 0;
    const int k = TextCommandPipe::kRecordSize;
    std::unique_ptr<TextCommandPipe> pipe = TextCommandPipe::Create("fuzz");
    CHECK(pipe != nullptr);
    const int fd = ::open(TextCommandPipe::GetInPath("fuzz").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    CHECK(fd >= 0);
    size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        CHECK(n > 0);
        written += (size_t)n;
    }

    std::vector<juce::String> expected;
    for (size_t at = 0; at + (size_t)k <= size; at += (size_t)k) {
        const char* record = reinterpret_cast<const char*>(data + at);
        if (record[k - 1] != '\n')
            continue;
        const int len = (int)strnlen(record, (size_t)k - 1);
        expected.push_back(IsWellFormedUtf8(record, (size_t)len) ? juce::String::fromUTF8(record, len)
                                                                               : BytesToString(record, len));
    }
    juce::String text;
    size_t got = 0;
    // The writer stays open while reading: the reader sees no end of file.
    for (;;) {
        if (pipe->ReadRecord(text, 5)) {
            CHECK(got < expected.size());
            CHECK(text == expected[got]);
            ++got;
            continue;
        }
        int queued = 0;
        CHECK(::ioctl(fd, FIONREAD, &queued) == 0);
        if (queued == 0)
            break;
    }
    CHECK(got == expected.size());
    ::close(fd);
    return 0;
}
