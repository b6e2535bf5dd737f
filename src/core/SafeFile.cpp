/*
 * Turns file bytes into text and moves whole files between disk and memory. Reading runs from
 * OpenRegularFile, which hands out a descriptor only for a regular file, through ReadInputFile,
 * which gathers the bytes in a malloc buffer, to TextFromFileBytes, which decodes them as UTF-16,
 * UTF-8 or code page 1252. Writing runs through ReplaceFileSafely, which fills a temporary file
 * beside the target and renames it into place. Writers share one process-wide lock and one
 * replaceable folder-sync function; the readers use neither.
 */
#include "core/SafeFile.h"

#include "core/PiMutex.h"
#include "core/Report.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using CodePoints = std::vector<juce::juce_wchar>;

constexpr juce::juce_wchar kReplacement = 0xFFFD;

// Code page 1252 from 0x80 to 0x9F; the five unassigned bytes keep their
// own code.
constexpr juce::juce_wchar kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The decoders that build a text add their characters through here, so the collected points hold
// no zero that would end the string early.
void Push(CodePoints& out, juce::juce_wchar c)
{
    out.push_back(c == 0 ? kReplacement : c);
}

// Strict UTF-8: false at the first byte that does not belong to a well-formed
// sequence (shortest form, no surrogates, at most U+10FFFF). Each character
// goes to emit.
template <typename Emit>
bool DecodeUtf8(const unsigned char* p, size_t n, Emit emit)
{
    size_t i = 0;
    while (i < n)
    {
        const unsigned char b = p[i];
        if (b < 0x80)
        {
            emit(b);
            ++i;
            continue;
        }
        // Example: E2 82 AC has extra = 2 and starts with c = 2; 82 makes it 0x82, AC makes it
        // 0x20AC, which passes the minimum of 0x800.
        int extra;
        juce::juce_wchar c;
        juce::juce_wchar minimum;
        // C0 and C1 are left out because they could only start overlong forms of codes below 0x80;
        // F5 and above would lie beyond U+10FFFF.
        if (b >= 0xC2 && b <= 0xDF)
        {
            extra = 1;
            c = b & 0x1F;
            minimum = 0x80;
        }
        else if (b >= 0xE0 && b <= 0xEF)
        {
            extra = 2;
            c = b & 0x0F;
            minimum = 0x800;
        }
        else if (b >= 0xF0 && b <= 0xF4)
        {
            extra = 3;
            c = b & 0x07;
            minimum = 0x10000;
        }
        else
            return false;
        // The lead byte and its followers must all be there: with 2 bytes left and extra = 2 the
        // sequence is cut, and nothing past the end is read.
        if (n - i <= (size_t) extra)
            return false;
        for (int k = 1; k <= extra; ++k)
        {
            const unsigned char t = p[i + (size_t) k];
            if ((t & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (t & 0x3F);
        }
        // The lead byte alone does not rule these out: E0 80 80 decodes to 0, below its minimum,
        // and ED A0 80 to the surrogate 0xD800.
        if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        emit(c);
        i += (size_t) extra + 1;
    }
    return true;
}

// Cannot fail, as each byte gives exactly one character; this makes it usable as the last resort.
// Bytes outside 0x80 to 0x9F equal their Unicode code.
void DecodeCp1252(const unsigned char* p, size_t n, CodePoints& out)
{
    for (size_t i = 0; i < n; ++i)
    {
        const unsigned char b = p[i];
        Push(out, (b >= 0x80 && b <= 0x9F) ? kCp1252High[b - 0x80] : (juce::juce_wchar) b);
    }
}

void DecodeUtf16(const unsigned char* p, size_t n, bool bigEndian, CodePoints& out)
{
    auto unit = [&](size_t at) -> juce::juce_wchar {
        return bigEndian ? (juce::juce_wchar) ((p[at] << 8) | p[at + 1])
                         : (juce::juce_wchar) ((p[at + 1] << 8) | p[at]);
    };
    size_t i = 0;
    while (i + 1 < n)
    {
        const juce::juce_wchar u = unit(i);
        i += 2;
        // A high surrogate needs its low half: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600. When the next unit is no low half it is not consumed, so D800 0041 becomes
        // U+FFFD followed by "A".
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n)
        {
            const juce::juce_wchar low = unit(i);
            if (low >= 0xDC00 && low <= 0xDFFF)
            {
                i += 2;
                Push(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                continue;
            }
        }
        Push(out, (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : u);
    }
    if (i < n)
        Push(out, kReplacement);
}

// The folder is opened only to get a descriptor for fsync, which writes out its entries, among
// them a renamed file's new name.
int SyncFolderDefault(const char* folder)
{
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const int r = ::fsync(fd);
    ::close(fd);
    return r;
}

// Never null, since SetFolderSyncFunction puts the built-in function in place of null; atomic
// because a write may load it while another thread exchanges it.
std::atomic<FolderSyncFunction> gFolderSync{&SyncFolderDefault};

// One lock for all targets, so two threads writing the same target cannot meet in its one
// temporary file. It is built on first use.
PiMutex& WriteLock()
{
    static PiMutex lock;
    return lock;
}

// "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x".
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}
} // namespace

bool IsWellFormedUtf8(const void* data, size_t size)
{
    if (data == nullptr)
        return size == 0;
    return DecodeUtf8(static_cast<const unsigned char*>(data), size, [](juce::juce_wchar) {});
}

juce::String TextFromFileBytes(const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};
    const auto* p = static_cast<const unsigned char*>(data);
    CodePoints points;
    // No encoding gives more characters than bytes, so the vector does not grow while decoding.
    points.reserve(size + 1);
    // FF and FE never occur in valid UTF-8, so this test takes no UTF-8 text away. FE first means
    // the high byte of each unit comes first.
    if (size >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF)))
        DecodeUtf16(p + 2, size - 2, p[0] == 0xFE, points);
    else
    {
        if (size >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        {
            p += 3;
            size -= 3;
        }
        if (!DecodeUtf8(p, size, [&points](juce::juce_wchar c) { Push(points, c); }))
        {
            // The characters before the bad byte are already in the list and must go. For 41 E9,
            // "A" is pushed before E9 fails for want of followers; the second pass then gives "A"
            // and U+00E9.
            points.clear();
            DecodeCp1252(p, size, points);
        }
    }
    if (points.empty())
        return {};
    // The count bounds the copy, because the vector has no terminating zero.
    return juce::String(juce::CharPointer_UTF32(points.data()), points.size());
}

namespace
{
// The reason a file of this type is not read; null for a regular file.
const char* NotRegularReason(mode_t mode)
{
    if (S_ISREG(mode))
        return nullptr;
    if (S_ISDIR(mode))
        return "it is a folder";
    if (S_ISFIFO(mode))
        return "it is a named pipe (FIFO)";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "it is a device";
    if (S_ISSOCK(mode))
        return "it is a socket";
    return "it is not a regular file";
}

// The descriptor of a regular file opened for reading, and its status; -1
// as OpenInputFile fails.
int OpenRegularFile(const char* path, std::string* notAFile, struct stat& status)
{
    if (notAFile != nullptr)
        notAFile->clear();
    if (path == nullptr || *path == 0)
    {
        errno = ENOENT;
        return -1;
    }
    // Sets errno after any close, so a refused path reports EINVAL whatever the calls before it
    // left there.
    auto refuse = [notAFile](const char* reason) {
        if (notAFile != nullptr)
            *notAFile = reason;
        errno = EINVAL;
        return -1;
    };
    // Looked at before opening: opening alone blocks on a named pipe and
    // has effects on some devices.
    if (::stat(path, &status) == 0)
    {
        if (const char* reason = NotRegularReason(status.st_mode))
            return refuse(reason);
    }
    // O_NONBLOCK keeps open from waiting if the path has become a pipe since the check; O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    // Overwrites the status from the path check, so type and size belong to the file actually
    // opened.
    if (::fstat(fd, &status) != 0)
    {
        // close may change errno, so the cause of the failure is kept across it.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    if (const char* reason = NotRegularReason(status.st_mode))
    {
        ::close(fd);
        return refuse(reason);
    }
    // Reading a regular file never waits; the flag goes all the same.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}
} // namespace

std::string NotARegularFile(const char* path)
{
    struct stat status{};
    if (path == nullptr || ::stat(path, &status) != 0)
        return {};
    const char* reason = NotRegularReason(status.st_mode);
    return reason != nullptr ? reason : std::string();
}

FILE* OpenInputFile(const char* path, std::string* notAFile)
{
    struct stat status{};
    const int fd = OpenRegularFile(path, notAFile, status);
    if (fd < 0)
        return nullptr;
    // On success the stream owns the descriptor and fclose closes it; on failure it is still ours
    // to close.
    FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr)
    {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

void FileBytes::clear()
{
    buffer.reset();
    length = 0;
}

bool ReadInputFile(const char* path, FileBytes& bytes, std::string* why)
{
    // Emptied first, so a failed read leaves no earlier content behind.
    bytes.clear();
    std::string reason;
    struct stat status{};
    const int fd = OpenRegularFile(path, &reason, status);
    if (why != nullptr)
        *why = reason;
    if (fd < 0)
        return false;
    // Every failure after the open ends here, which frees the buffer and closes the descriptor.
    // The text is a string built before the call, so neither step can alter the errno message.
    auto fail = [fd, why](char* buffer, const std::string& text) {
        std::free(buffer);
        ::close(fd);
        if (why != nullptr)
            *why = text;
        return false;
    };
    // One byte more than the file's size, so that its end is seen without
    // growing; a file that grows while it is read (or tells no size) grows
    // the buffer by halves.
    const auto known = static_cast<unsigned long long>(status.st_size > 0 ? status.st_size : 0);
    if (known >= static_cast<unsigned long long>(PTRDIFF_MAX))
        return fail(nullptr, "out of memory");
    // A 10-byte file gets 11 bytes: the first read can return 10, and the next still has room for
    // one and returns 0, the end.
    size_t capacity = static_cast<size_t>(known) + 1;
    char* buffer = static_cast<char*>(std::malloc(capacity));
    if (buffer == nullptr)
        return fail(nullptr, "out of memory");
    size_t used = 0;
    for (;;)
    {
        // A read into no room would return 0 and pass for the end of the file, so the buffer grows
        // first.
        if (used == capacity)
        {
            const size_t grown = capacity < 4096 ? 4096 : capacity + capacity / 2;
            if (grown <= capacity || grown >= static_cast<size_t>(PTRDIFF_MAX))
                return fail(buffer, "out of memory");
            // A failed realloc leaves the old block valid, so it is kept in its own variable until
            // then and fail can free it.
            char* larger = static_cast<char*>(std::realloc(buffer, grown));
            if (larger == nullptr)
                return fail(buffer, "out of memory");
            buffer = larger;
            capacity = grown;
        }
        const ssize_t n = ::read(fd, buffer + used, capacity - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(buffer, std::strerror(errno));
        if (n == 0)
            break;
        used += static_cast<size_t>(n);
    }
    ::close(fd);
    // Only a complete read hands the buffer over; from here FileBytes frees it.
    bytes.buffer.reset(buffer);
    bytes.length = used;
    return true;
}

bool ReadTextFile(const juce::File& file, juce::String& text, std::string* why)
{
    const std::string path = file.getFullPathName().toStdString();
    std::string reason;
    FileBytes bytes;
    bool ok = ReadInputFile(path.c_str(), bytes, &reason);
    if (ok)
    {
        // Decoding allocates with new, which throws, unlike the malloc buffer; the caller's text
        // is assigned only when decoding succeeds.
        try
        {
            text = TextFromFileBytes(bytes.data(), bytes.size());
        }
        catch (const std::bad_alloc&)
        {
            ok = false;
            reason = "out of memory";
        }
    }
    // A file that cannot be opened leaves the reason empty and is not logged, so callers may try
    // optional files quietly.
    if (!ok && !reason.empty())
        Report::Log(path + " was not read: " + reason);
    if (why != nullptr)
        *why = reason;
    return ok;
}

juce::File CreateFreshFolder(const juce::String& prefix, const juce::File& parent)
{
    const juce::File where =
        parent == juce::File() ? juce::File::getSpecialLocation(juce::File::tempDirectory) : parent;
    if (!where.createDirectory().wasOk())
        return {};
    // mkdtemp writes the chosen characters over the six X's, so it needs this writable copy, which
    // then holds the real name.
    std::string pattern = where.getChildFile(prefix + "-XXXXXX").getFullPathName().toStdString();
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    return juce::File(juce::String::fromUTF8(pattern.c_str()));
}

std::string SafeFileTempPath(const std::string& path)
{
    return path + ".tmp";
}

FolderSyncFunction SetFolderSyncFunction(FolderSyncFunction fn)
{
    return gFolderSync.exchange(fn != nullptr ? fn : &SyncFolderDefault);
}

bool ReplaceFileSafely(const std::string& path, const std::function<bool(FILE*)>& writer)
{
    if (path.empty() || path.back() == '/')
        return false;
    const std::string temp = SafeFileTempPath(path);
    // Held from removing the old temporary file to the folder sync.
    std::lock_guard<PiMutex> guard(WriteLock());

    // The new file keeps the permissions of the one it replaces; a new file
    // gets those the process's file mask allows.
    bool keepMode = false;
    mode_t mode = 0;
    struct stat old;
    if (::stat(path.c_str(), &old) == 0)
    {
        if (S_ISDIR(old.st_mode))
            return false;
        keepMode = true;
        mode = old.st_mode & 07777;
    }

    // What an interrupted write left under the temporary name goes first, so
    // that the new file is always one of our own (never written through a
    // link, never with the permissions of a stale file).
    if (::unlink(temp.c_str()) != 0 && errno != ENOENT)
        return false;
    // O_EXCL makes the open fail if anything has the name again. A replacement starts as 0600, so
    // its content is not open to others before the old permissions are set.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, keepMode ? 0600 : 0666);
    if (fd < 0)
        return false;
    FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr)
    {
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    // An empty writer is allowed and makes an empty file.
    bool ok = !writer || writer(file);
    // The order matters: fflush hands the buffered bytes to the system, fsync puts them on disk,
    // and only then may the rename show them. fflush and fclose stand left of "&& ok" so that they
    // run even after a failure.
    ok = std::fflush(file) == 0 && ok;
    ok = ok && (!keepMode || ::fchmod(fd, mode) == 0);
    ok = ok && ::fsync(fd) == 0;
    ok = std::fclose(file) == 0 && ok;
    ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok)
    {
        ::unlink(temp.c_str());
        return false;
    }
    const FolderSyncFunction sync = gFolderSync.load();
    sync(FolderOf(path).c_str());
    return true;
}

bool ReplaceFileSafely(const std::string& path, const void* data, size_t size)
{
    return ReplaceFileSafely(path, [&](FILE* file) {
        // Null data with a size above 0 counts as a failed write, so the old file stays.
        return size == 0 || (data != nullptr && std::fwrite(data, 1, size, file) == size);
    });
}
