// The text-command pipe's FIFOs: safe creation, record reading and replies.

#include "app/CommandPipe.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/CodePage.h"
#include "core/Report.h"
#include "core/SafeFile.h"

namespace
{
int64_t NowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void Log(const std::string& text)
{
    Report::Log("Text-command pipe: " + text);
}

// A folder only this user may write to.
bool IsPrivateFolder(const struct stat& st, bool strict)
{
    if (!S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return false;
    return (st.st_mode & (strict ? 077 : 022)) == 0;
}

// The existing entry at path is a FIFO of ours, closed to others.
bool IsOwnFifo(const struct stat& st)
{
    return S_ISFIFO(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

bool PrepareFolder(const std::string& folder)
{
    struct stat st{};
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && folder == runtime) {
        if (stat(folder.c_str(), &st) != 0 || !IsPrivateFolder(st, false)) {
            Log("the folder " + folder + " is not the user's own; no pipe");
            return false;
        }
        return true;
    }
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        Log("the folder " + folder + " could not be made: " + std::strerror(errno));
        return false;
    }
    if (lstat(folder.c_str(), &st) != 0 || !IsPrivateFolder(st, true)) {
        Log("the folder " + folder + " is not the user's own or is open to others; no pipe");
        return false;
    }
    return true;
}

// Makes the FIFO at path anew (a stale one of ours is replaced). checkLive:
// a FIFO that a live process reads counts as in use.
bool MakeFifo(const std::string& path, bool checkLive)
{
    struct stat st{};
    if (lstat(path.c_str(), &st) == 0) {
        if (!IsOwnFifo(st)) {
            Log(path + " is not a FIFO of this user closed to others; refused");
            return false;
        }
        if (checkLive) {
            const int probe = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
            if (probe >= 0) {
                // The pipe of a running instance (not an error: the single
                // running instance keeps it).
                close(probe);
                return false;
            }
        }
        if (unlink(path.c_str()) != 0) {
            Log(path + " could not be removed: " + std::strerror(errno));
            return false;
        }
    } else if (errno != ENOENT) {
        Log(path + ": " + std::strerror(errno));
        return false;
    }
    if (mkfifo(path.c_str(), 0600) != 0) {
        Log(path + " could not be made: " + std::strerror(errno));
        return false;
    }
    return true;
}

void Identity(int fd, uint64_t& dev, uint64_t& ino)
{
    struct stat st{};
    if (fstat(fd, &st) == 0) {
        dev = static_cast<uint64_t>(st.st_dev);
        ino = static_cast<uint64_t>(st.st_ino);
    }
}

// Removes path when it is still the file made here.
void UnlinkIfSame(const std::string& path, uint64_t dev, uint64_t ino)
{
    struct stat st{};
    if (ino != 0 && lstat(path.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_dev) == dev
        && static_cast<uint64_t>(st.st_ino) == ino)
        unlink(path.c_str());
}
} // namespace

std::string TextCommandPipe::GetFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/')
        return runtime;
    const char* tmp = std::getenv("TMPDIR");
    std::string base = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/brevantic-" + std::to_string(static_cast<unsigned long>(getuid()));
}

std::string TextCommandPipe::GetInPath(const std::string& name)
{
    return GetFolder() + "/" + name + "_in";
}

std::string TextCommandPipe::GetOutPath(const std::string& name)
{
    return GetFolder() + "/" + name + "_out";
}

std::unique_ptr<TextCommandPipe> TextCommandPipe::Create(const std::string& name)
{
    if (!PrepareFolder(GetFolder()))
        return nullptr;
    std::unique_ptr<TextCommandPipe> p(new TextCommandPipe());
    p->inPath = GetInPath(name);
    p->outPath = GetOutPath(name);
    if (!MakeFifo(p->inPath, true))
        return nullptr;
    // Read and write: the reader never sees an end of file between clients.
    p->inFd = open(p->inPath.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    struct stat st{};
    if (p->inFd < 0 || fstat(p->inFd, &st) != 0 || !IsOwnFifo(st)) {
        Log(p->inPath + " could not be opened");
        return nullptr;
    }
    Identity(p->inFd, p->inDev, p->inIno);
    if (!MakeFifo(p->outPath, false))
        return nullptr;
    if (lstat(p->outPath.c_str(), &st) == 0 && IsOwnFifo(st)) {
        p->outDev = static_cast<uint64_t>(st.st_dev);
        p->outIno = static_cast<uint64_t>(st.st_ino);
    }
    return p;
}

TextCommandPipe::~TextCommandPipe()
{
    if (inFd >= 0)
        close(inFd);
    if (outFd >= 0)
        close(outFd);
    UnlinkIfSame(inPath, inDev, inIno);
    UnlinkIfSame(outPath, outDev, outIno);
}

bool TextCommandPipe::ReadRecord(juce::String& text, int waitMs)
{
    if (inFd < 0)
        return false;
    const int64_t deadline = NowMs() + waitMs;
    for (;;) {
        const int64_t now = NowMs();
        if (filled > 0 && now - partialSince >= kPartialTimeoutMs)
            filled = 0;   // a partial record: dropped
        if (now >= deadline)
            return false;
        int64_t wait = deadline - now;
        if (filled > 0)
            wait = std::min<int64_t>(wait, partialSince + kPartialTimeoutMs - now);
        pollfd pfd{inFd, POLLIN, 0};
        const int r = poll(&pfd, 1, static_cast<int>(std::max<int64_t>(wait, 1)));
        if (r <= 0)
            continue;
        const ssize_t n = read(inFd, record + filled, static_cast<size_t>(kRecordSize - filled));
        if (n <= 0)
            continue;
        if (filled == 0)
            partialSince = NowMs();
        filled += static_cast<int>(n);
        if (filled < kRecordSize)
            continue;
        filled = 0;
        if (record[kRecordSize - 1] != '\n')
            continue;   // not a record: dropped
        const int len = static_cast<int>(strnlen(record, kRecordSize - 1));
        // Clients here write UTF-8 (file names above all); other bytes are
        // read in the code page of the settings.
        if (IsWellFormedUtf8(record, static_cast<size_t>(len)))
            text = juce::String::fromUTF8(record, len);
        else
            text = BytesToString(record, len);
        return true;
    }
}

bool TextCommandPipe::Write(const void* data, int length, int timeoutMs)
{
    if (data == nullptr || length <= 0)
        return false;
    if (outFd < 0) {
        // No reader yet: ENXIO, and the reply is dropped.
        outFd = open(outPath.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        struct stat st{};
        if (outFd >= 0 && (fstat(outFd, &st) != 0 || !IsOwnFifo(st))) {
            close(outFd);
            outFd = -1;
        }
        if (outFd < 0)
            return false;
    }
    // A reader gone raises SIGPIPE on this thread: held back and consumed.
    sigset_t pipeSet, old;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    const char* p = static_cast<const char*>(data);
    int left = length;
    // A reader that let one reply time out is not read: later replies do
    // not wait for it again until one goes through.
    const int64_t deadline = NowMs() + (stalled ? 0 : timeoutMs);
    bool broken = false;
    while (left > 0) {
        const ssize_t n = write(outFd, p, static_cast<size_t>(left));
        if (n > 0) {
            p += n;
            left -= static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            broken = true;
            break;
        }
        const int64_t rest = deadline - NowMs();
        if (rest <= 0)
            break;
        pollfd pfd{outFd, POLLOUT, 0};
        poll(&pfd, 1, static_cast<int>(rest));
    }
    if (broken) {
        close(outFd);
        outFd = -1;
        const timespec zero{0, 0};
        sigtimedwait(&pipeSet, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    stalled = left != 0 && !broken;
    return left == 0;
}
