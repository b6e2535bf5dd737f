#pragma once
// Paths that name no regular file, for the readers that must refuse them
// unopened: a named pipe nobody writes (opening it would wait for good), the
// device /dev/zero (it never ends), a folder and a socket, each with the
// words of its refusal. And a regular file too large for the memory a child
// process is given, with the way to give it that little.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "TestSupport.h"

#if defined(__SANITIZE_ADDRESS__)
#define BREV_NOTAFILE_ASAN 1
#elif defined(__SANITIZE_THREAD__)
#define BREV_NOTAFILE_TSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BREV_NOTAFILE_ASAN 1
#elif __has_feature(thread_sanitizer)
#define BREV_NOTAFILE_TSAN 1
#endif
#endif

namespace NotAFileSupport
{

struct Case
{
    const char* what;
    std::string path;
    const char* reason;   // as NotARegularFile says it
};

// The four kinds, made in a folder of their own as "<kind><extension>"
// (/dev/zero keeps its name).
class NotAFiles
{
public:
    explicit NotAFiles(const std::string& extension) : dir("brev-notafile")
    {
        const std::string base = dir.path.string() + "/";
        const std::string pipe = base + "pipe" + extension;
        if (::mkfifo(pipe.c_str(), 0600) == 0)
            cases.push_back({"a named pipe without a writer", pipe, "it is a named pipe (FIFO)"});
        cases.push_back({"a device that never ends", "/dev/zero", "it is a device"});
        const std::string folder = base + "folder" + extension;
        std::filesystem::create_directory(folder);
        cases.push_back({"a folder", folder, "it is a folder"});
        const std::string socketPath = base + "socket" + extension;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (fd >= 0 && socketPath.size() < sizeof(address.sun_path))
        {
            std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
                cases.push_back({"a socket", socketPath, "it is a socket"});
        }
        if (fd >= 0)
            ::close(fd);
        // A link counts as what it names.
        const std::string link = base + "link" + extension;
        if (::symlink(pipe.c_str(), link.c_str()) == 0)
            cases.push_back({"a link to the named pipe", link, "it is a named pipe (FIFO)"});
    }

    // Every kind was made (a test checks, so that none is skipped silently).
    bool Complete() const { return cases.size() == 5; }

    TestSupport::TempDir dir;
    std::vector<Case> cases;
};

// The words before a tool's command line that bound its run: killed after
// the seconds (exit 137), so a tool that waits for good fails the test
// instead of holding the run.
inline std::string Deadline(int seconds = 120)
{
    return "timeout -s KILL " + std::to_string(seconds) + " ";
}

// A sparse regular file of the size in bytes (it takes no room on the disk).
inline bool MakeSparseFile(const std::string& path, unsigned long long size)
{
    {
        std::ofstream(path, std::ios::binary);
    }
    return ::truncate(path.c_str(), static_cast<off_t>(size)) == 0;
}

// A file larger than what LimitedMemoryWords allow one allocation.
constexpr unsigned long long kTooLargeBytes = 3ull << 30;

// The words before a tool's command line that give its process little
// memory: under AddressSanitizer or ThreadSanitizer every allocation above
// 64 MB fails (their allocators map their shadow and heap first and cannot
// start under an address-space limit), otherwise the address space is
// limited to 1.5 GB.
inline std::string LimitedMemoryWords()
{
#if defined(BREV_NOTAFILE_ASAN) || defined(BREV_NOTAFILE_TSAN)
#if defined(BREV_NOTAFILE_ASAN)
    const char* name = "ASAN_OPTIONS";
#else
    const char* name = "TSAN_OPTIONS";
#endif
    const char* options = std::getenv(name);
    std::string all = options != nullptr ? options : "";
    if (!all.empty())
        all += ":";
    return std::string(name) + "='" + all + "allocator_may_return_null=1:max_allocation_size_mb=64' ";
#else
    return "ulimit -v 1572864 && ";
#endif
}

} // namespace NotAFileSupport
