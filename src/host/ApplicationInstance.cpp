/*
 * Lets one copy hold a lock per channel folder and one per profile folder, and passes a later
 * start's command line to the holder. ClaimOrHandOver comes first: it takes the channel lock and
 * opens the socket, or sends the command line through HandOver. ClaimProfile follows, because it
 * records that socket's path in the profile's lock file. StartTaking then runs TakeLoop on a
 * thread that reads each message, calls take and answers with a receipt. StopTaking ends the
 * thread; Release also gives up the socket and both locks.
 */
#include "host/ApplicationInstance.h"

#include "host/Application.h"
#include "core/SafeFile.h"
#include "settings/Profile.h"

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace ApplicationInstance
{
namespace
{
constexpr char kMagic[4] = {'B', 'R', 'V', '1'};
// Counted in UTF-8 bytes of the text alone; the 8-byte header comes on top.
constexpr uint32_t kMaxText = 64 * 1024;
constexpr char kReceipt = 'A';
constexpr char kReceiptNotAll = 'N'; // followed by a message of what is not done
constexpr const char* kNoChannel = "running without the instance channel, later starts cannot reach this copy: ";

std::mutex gLock; // guards the fields below (start-up and shutdown only)
int gLockFd = -1;
int gProfileLockFd = -1;
juce::String gProblem;
int gListenFd = -1;
// StopTaking writes to end 1 to wake the poll on end 0.
int gWakePipe[2] = {-1, -1};
juce::String gSocketPath;
std::thread gThread;

juce::String ErrnoText()
{
    return juce::String(std::strerror(errno));
}

// Waits until fd is ready for events or the deadline passes.
bool WaitFd(int fd, short events, std::chrono::steady_clock::time_point deadline)
{
    for (;;)
    {
        // The cast drops fractions, so 0.6 ms left counts as 0 and ends the wait. The time left is
        // computed anew on each pass, so signals that interrupt poll do not push the deadline
        // back.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left.count()));
        // Hang-up and error events also count as ready; the send or recv that follows reports
        // them.
        if (r > 0)
            return true;
        if (r < 0 && errno != EINTR)
            return false;
    }
}

// Moves size bytes through the socket (sending or receiving) before the
// deadline.
template <typename Move>
bool MoveAll(int fd, short events, size_t size, std::chrono::steady_clock::time_point deadline, Move move)
{
    size_t done = 0;
    while (done < size)
    {
        if (!WaitFd(fd, events, deadline))
            return false;
        const ssize_t n = move(done, size - done);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // recv returns 0 once the peer has closed its end, so a message cut short fails here
        // instead of looping.
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool WriteAll(int fd, const char* data, size_t size, std::chrono::steady_clock::time_point deadline)
{
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error; without it SIGPIPE would by
    // default end the process.
    return MoveAll(fd, POLLOUT, size, deadline,
                   [&](size_t at, size_t left) { return ::send(fd, data + at, left, MSG_NOSIGNAL); });
}

bool ReadAll(int fd, char* data, size_t size, std::chrono::steady_clock::time_point deadline)
{
    return MoveAll(fd, POLLIN, size, deadline, [&](size_t at, size_t left) { return ::recv(fd, data + at, left, 0); });
}

bool MakeAddress(const juce::String& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string p = path.toStdString();
    // The terminating zero must fit as well. On Linux sun_path has 108 bytes, so a path of 107
    // bytes passes and one of 108 is refused.
    if (p.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, p.c_str(), p.size() + 1);
    return true;
}

// The folder must be the user's own folder (not a link to one) and closed to
// others: another user's channel is never used.
bool CheckFolder(const juce::String& folder, juce::String& message)
{
    struct stat st{};
    // lstat describes a link itself; stat would follow it, and the link test below could never
    // match.
    if (::lstat(folder.toRawUTF8(), &st) != 0)
    {
        message = "cannot use the instance folder " + folder + ": " + ErrnoText();
        return false;
    }
    if (S_ISLNK(st.st_mode))
    {
        message = "the instance folder " + folder + " is a symbolic link";
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    {
        message = "the instance folder " + folder + " belongs to another user";
        return false;
    }
    // 022 is the write bit of group and others: mode 0755 gives 0 and passes, mode 0775 gives 020
    // and is refused.
    if ((st.st_mode & 022) != 0)
    {
        message = "the instance folder " + folder + " is writable by other users";
        return false;
    }
    return true;
}

bool EnsureFolder(const juce::String& folder, juce::String& message)
{
    // A folder that already exists is accepted at this point, but goes through the same checks as
    // a new one.
    if (::mkdir(folder.toRawUTF8(), 0700) != 0 && errno != EEXIST)
    {
        message = "cannot make the instance folder " + folder + ": " + ErrnoText();
        return false;
    }
    return CheckFolder(folder, message);
}

// A command line that names a file relative to this process's working
// folder (an existing file, or a file name by its form) goes as the file's
// full path: the running instance has another working folder. So does a
// profile: the value of a profile option as the profile folder this start
// would run on, a ".settings" name of an existing file or with a folder as a
// full path.
juce::String WithAbsolutePaths(const juce::String& commandLine)
{
    const juce::File here = juce::File::getCurrentWorkingDirectory();
    const juce::String name = UnquoteArgument(commandLine);
    if (name.isNotEmpty() && !juce::File::isAbsolutePath(name) && !commandLine.containsIgnoreCase(".settings"))
    {
        const juce::File file = here.getChildFile(name);
        if (file.existsAsFile() || CommandLineFileName(commandLine).isNotEmpty())
            return JoinCommandLine(juce::StringArray(file.getFullPathName()));
    }

    juce::StringArray arguments = SplitCommandLine(commandLine);
    bool changed = false;
    for (int i = 0; i < arguments.size(); ++i)
    {
        juce::String& argument = arguments.getReference(i);
        // ".settings" is 9 characters long, so the length test leaves an argument that is only the
        // extension as it is.
        if (argument.endsWithIgnoreCase(".settings") && argument.length() > 9 && !juce::File::isAbsolutePath(argument)
            && (here.getChildFile(argument).existsAsFile() || argument.containsChar('/')))
        {
            argument = here.getChildFile(argument).getFullPathName();
            changed = true;
        }
        if (IsProfileOption(argument) && i + 1 < arguments.size())
        {
            // Advancing i here consumes the option's value, so the loop does not examine it again
            // as an argument of its own.
            juce::String& profile = arguments.getReference(++i);
            const juce::String folder = ResolveProfileLocation(profile).GetProfileFolder().getFullPathName();
            changed = changed || folder != profile;
            profile = folder;
        }
    }
    // An untouched line is sent exactly as it came; rejoining could change its quotes and blanks.
    return changed ? JoinCommandLine(arguments) : commandLine;
}

// One message of the hand-over form: its text, or false for a broken one.
bool ReceiveMessage(int fd, std::chrono::steady_clock::time_point deadline, juce::String& text)
{
    std::string message(8, '\0');
    uint32_t length = 0;
    if (!ReadAll(fd, message.data(), 8, deadline))
        return false;
    std::memcpy(&length, message.data() + 4, sizeof length);
    // The length is checked before the resize, so a broken header cannot demand a buffer of up to
    // 4 GiB.
    if (std::memcmp(message.data(), kMagic, sizeof kMagic) != 0 || length > kMaxText)
        return false;
    message.resize(8 + length);
    if (length > 0 && !ReadAll(fd, message.data() + 8, length, deadline))
        return false;
    return ParseHandOver(message.data(), message.size(), text);
}

ClaimResult HandOver(const juce::String& socketPath, const juce::String& commandLine, int timeoutMs)
{
    // One deadline covers the connection attempts, the sending and the wait for the receipt.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    sockaddr_un address{};
    if (!MakeAddress(socketPath, address))
        return {Claim::Failed, "the instance channel's path is too long: " + socketPath};

    // The running instance makes its socket right after taking the lock: a
    // start that comes in between retries until the deadline.
    int fd = -1;
    for (;;)
    {
        // Each attempt gets a new socket, because the state of a socket after a failed connect is
        // unspecified.
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return {Claim::Failed, "cannot make a socket: " + ErrnoText()};
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            break;
        // The text is taken before close, which may change errno.
        const juce::String why = ErrnoText();
        ::close(fd);
        fd = -1;
        // Tested after the attempt, so even a timeout of 0 tries to connect once.
        if (std::chrono::steady_clock::now() >= deadline)
            return {Claim::Failed, "cannot reach the running instance: " + why};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    const std::string message = MakeHandOver(WithAbsolutePaths(commandLine));
    char receipt = 0;
    // A longer message would be refused by ReceiveMessage at the other end, so it is not sent at
    // all.
    const bool sent = message.size() <= kMaxText + 8 && WriteAll(fd, message.data(), message.size(), deadline)
                   && ReadAll(fd, &receipt, 1, deadline);
    juce::String notDone;
    const bool ok = sent
                 && (receipt == kReceipt || (receipt == kReceiptNotAll && ReceiveMessage(fd, deadline, notDone)));
    ::close(fd);
    if (!ok)
        return {Claim::Failed, "the running instance did not take the command line"};
    if (receipt == kReceiptNotAll)
        return {Claim::NotAllDone, notDone};
    return {Claim::HandedOver, {}};
}

// One later start: its text, or false for a broken or foreign message.
bool ReceiveOne(int fd, juce::String& text)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    // The kernel supplies the peer's user id, so the sender cannot choose it. A refused peer gets
    // no receipt: its read ends at the close.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid())
        return false;
    return ReceiveMessage(fd, std::chrono::steady_clock::now() + std::chrono::seconds(5), text);
}

void TakeLoop(int listenFd, int wakeFd, std::function<juce::String(const juce::String&)> take)
{
    ::pthread_setname_np(::pthread_self(), "Instance");
    for (;;)
    {
        pollfd p[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        // The wake pipe is looked at before the listener, so a stop request wins over starts that
        // are still waiting.
        if (p[1].revents != 0)
            return;
        if ((p[0].revents & POLLIN) == 0)
            continue;
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        juce::String text;
        if (ReceiveOne(fd, text))
        {
            // take runs on this thread and the receipt waits for its result, so a slow take holds
            // up this start and those queued behind it.
            const juce::String notDone = take(text);
            std::string receipt(1, kReceipt);
            // The cut counts characters and the limit counts bytes. A character needs at most 4
            // bytes in UTF-8, so 16384 characters fit into 65536 bytes and the receiver accepts
            // the message.
            if (notDone.isNotEmpty())
                receipt = kReceiptNotAll + MakeHandOver(notDone.substring(0, static_cast<int>(kMaxText / 4)));
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            WriteAll(fd, receipt.data(), receipt.size(), deadline);
        }
        ::close(fd);
    }
}
} // namespace

// Layout: 4 magic bytes, a 4-byte length, then the UTF-8 text. "abc" gives 4 + 4 + 3 = 11 bytes.
// The length is in the machine's own byte order, which suffices because a Unix socket joins
// processes on one machine.
std::string MakeHandOver(const juce::String& text)
{
    const std::string bytes = text.toStdString();
    const uint32_t length = static_cast<uint32_t>(bytes.size());
    std::string message(kMagic, sizeof kMagic);
    message.append(reinterpret_cast<const char*>(&length), sizeof length);
    return message + bytes;
}

bool ParseHandOver(const char* data, size_t size, juce::String& text)
{
    uint32_t length = 0;
    if (data == nullptr || size < 8 || std::memcmp(data, kMagic, sizeof kMagic) != 0)
        return false;
    std::memcpy(&length, data + 4, sizeof length);
    // The size must match exactly: with a length of 3 only 11 bytes pass, and both missing and
    // trailing bytes are refused. On failure text is left unchanged.
    if (length > kMaxText || size != 8 + static_cast<size_t>(length))
        return false;
    text = TextFromFileBytes(data + 8, length);
    return true;
}

juce::String GetChannelFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative value is ignored, since it would mean a different folder for each working folder.
    // User id 1000 then gets /tmp/brevantic-1000.
    if (runtime != nullptr && runtime[0] == '/')
        return juce::String::fromUTF8(runtime);
    return "/tmp/brevantic-" + juce::String(static_cast<int>(::geteuid()));
}

ClaimResult ClaimOrHandOver(const juce::String& commandLine, int timeoutMs)
{
    std::lock_guard<std::mutex> guard(gLock);
    // flock belongs to the opened file, so a second open in this process would conflict with our
    // own lock and look like another running copy.
    if (gLockFd >= 0)
        return {Claim::First, {}};

    const juce::String folder = GetChannelFolder();
    juce::String message;
    if (!EnsureFolder(folder, message))
    {
        // Another user's folder (or a link planted where ours belongs) must
        // not keep the program from running: it runs without the channel.
        gProblem = kNoChannel + message;
        return {Claim::First, gProblem};
    }
    const juce::String lockPath = folder + "/Brevantic.lock";
    const juce::String socketPath = folder + "/Brevantic.socket";

    // The lock goes with the open descriptor, so a crash frees it and a leftover file does not
    // block a start. O_CLOEXEC keeps it out of programs started from here, which would otherwise
    // hold the lock on.
    const int lockFd = ::open(lockPath.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0)
        return {Claim::Failed, "cannot open " + lockPath + ": " + ErrnoText()};
    // LOCK_NB makes a held lock return at once with EWOULDBLOCK, the one error that means another
    // copy is running.
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0)
    {
        const int err = errno;
        ::close(lockFd);
        if (err != EWOULDBLOCK)
            return {Claim::Failed, "cannot lock " + lockPath + ": " + juce::String(std::strerror(err))};
        return HandOver(socketPath, commandLine, timeoutMs);
    }

    // The lock is ours: a socket left by an instance that crashed goes.
    gLockFd = lockFd;
    ::unlink(socketPath.toRawUTF8());
    sockaddr_un address{};
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && MakeAddress(socketPath, address)
        && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 16) == 0)
    {
        // From listen on, connections queue in the backlog. A start that arrives before
        // StartTaking can connect and send, and then waits for its receipt until its own deadline.
        gListenFd = fd;
        gSocketPath = socketPath;
        return {Claim::First, {}};
    }
    // Running without the channel: later starts cannot reach this one and say so.
    gProblem = kNoChannel + ("cannot make the socket " + socketPath + ": " + ErrnoText());
    if (fd >= 0)
        ::close(fd);
    return {Claim::First, gProblem};
}

// Catches two copies that use different channel folders but the same profile. Call it after
// ClaimOrHandOver, which sets gSocketPath. If no lock can be had for a reason other than another
// copy, the result is still First, with a message, and the start goes on unguarded.
ClaimResult ClaimProfile(const juce::File& profileFolder, const juce::String& commandLine, int timeoutMs)
{
    std::lock_guard<std::mutex> guard(gLock);
    if (gProfileLockFd >= 0)
        return {Claim::First, {}};
    const juce::String folder = profileFolder.getFullPathName();
    const juce::String lockPath = profileFolder.getChildFile(kProfileLockName).getFullPathName();

    // A profile that cannot be written still takes the lock of a file that
    // is there (a lock needs no write access).
    bool writable = true;
    int fd = ::open(lockPath.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    int openError = fd < 0 ? errno : 0;
    if (fd < 0)
    {
        writable = false;
        fd = ::open(lockPath.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        // A file that is not there could not be made: that is the reason.
        if (fd < 0 && errno != ENOENT)
            openError = errno;
    }
    if (fd < 0)
        return {Claim::First, "the profile " + folder + " is not guarded against a second copy: cannot open "
                                  + lockPath + ": " + juce::String(std::strerror(openError))};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
    {
        gProfileLockFd = fd;
        // The channel of this copy, for a later start that comes through
        // another channel folder.
        if (writable)
        {
            // Without a channel gSocketPath is empty and the line is a bare newline, which tells a
            // later start that this copy takes no command lines.
            const std::string line = gSocketPath.toStdString() + "\n";
            // Truncating first keeps the tail of a longer, older path from staying behind the new
            // line.
            if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, line.data(), line.size(), 0) != static_cast<ssize_t>(line.size()))
                return {Claim::First, "later starts through another channel folder cannot reach this instance: "
                                          "cannot write " + lockPath + ": " + ErrnoText()};
        }
        return {Claim::First, {}};
    }
    const int err = errno;
    if (err != EWOULDBLOCK)
    {
        ::close(fd);
        return {Claim::First, "the profile " + folder + " is not guarded against a second copy: cannot lock "
                                  + lockPath + ": " + juce::String(std::strerror(err))};
    }

    // Another copy runs on this profile: its channel is in the lock file
    // (written right after it took the lock; a start in between reads again).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::min(timeoutMs, 2000));
    std::string socketPath;
    for (;;)
    {
        // 512 bytes are enough: gSocketPath is set only after MakeAddress accepted the path, which
        // bounds it by sun_path.
        char buffer[512];
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
        const std::string text(buffer, n > 0 ? static_cast<size_t>(n) : 0);
        const size_t end = text.find('\n');
        // The newline marks a complete entry. An empty file, or a path without its newline, is
        // read again until the deadline.
        if (end != std::string::npos)
        {
            socketPath = text.substr(0, end);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(fd);
    const juce::String inUse = "the profile " + folder + " is in use by another running copy";
    if (socketPath.empty() || socketPath[0] != '/')
        return {Claim::Failed, inUse + ", which takes no command lines"};
    // HandOver starts a fresh timeout after the wait above, so with timeoutMs at 5000 the whole
    // call can last about 7000 ms.
    ClaimResult handed = HandOver(juce::String::fromUTF8(socketPath.c_str()), commandLine, timeoutMs);
    if (handed.claim == Claim::Failed)
        handed.message = inUse + ": " + handed.message;
    return handed;
}

// Reports only what ClaimOrHandOver stored; problems met by ClaimProfile are found in its result
// alone.
juce::String GetProblem()
{
    std::lock_guard<std::mutex> guard(gLock);
    return gProblem;
}

void StartTaking(std::function<juce::String(const juce::String&)> take)
{
    std::lock_guard<std::mutex> guard(gLock);
    // Does nothing without a listening socket, with a thread already running or with an empty
    // function.
    if (gListenFd < 0 || gThread.joinable() || !take)
        return;
    if (::pipe2(gWakePipe, O_CLOEXEC) != 0)
        return;
    // The thread gets copies of the descriptors, so it needs neither the globals nor gLock, which
    // StopTaking holds while it joins.
    gThread = std::thread([listenFd = gListenFd, wakeFd = gWakePipe[0], take = std::move(take)] {
        TakeLoop(listenFd, wakeFd, take);
    });
}

void StopTaking()
{
    std::lock_guard<std::mutex> guard(gLock);
    if (!gThread.joinable())
        return;
    const char stop = 1;
    (void)!::write(gWakePipe[1], &stop, 1);
    // Waits for a hand-over in progress to finish. gLock is held meanwhile, so take must not call
    // GetProblem or another function here that locks it. The pipe is closed only afterwards,
    // because the thread polls it until it ends.
    gThread.join();
    ::close(gWakePipe[0]);
    ::close(gWakePipe[1]);
    gWakePipe[0] = gWakePipe[1] = -1;
}

void Release()
{
    // Must run before the guard below: StopTaking locks the same mutex, which is not recursive.
    StopTaking();
    std::lock_guard<std::mutex> guard(gLock);
    // The socket file goes while the channel lock is still held. With the lock freed first, a new
    // copy could bind its own socket and this unlink would remove it.
    if (gListenFd >= 0)
    {
        ::close(gListenFd);
        ::unlink(gSocketPath.toRawUTF8());
        gListenFd = -1;
        gSocketPath = {};
    }
    if (gLockFd >= 0)
    {
        ::close(gLockFd);
        gLockFd = -1;
    }
    if (gProfileLockFd >= 0)
    {
        ::close(gProfileLockFd);
        gProfileLockFd = -1;
    }
    gProblem = {};
}
} // namespace ApplicationInstance
