#include "core/SafeFile.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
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

void Push(CodePoints& out, juce::juce_wchar c)
{
    out.push_back(c == 0 ? kReplacement : c);
}

// Strict UTF-8: false at the first byte that does not belong to a well-formed
// sequence (shortest form, no surrogates, at most U+10FFFF).
bool DecodeUtf8(const unsigned char* p, size_t n, CodePoints& out)
{
    size_t i = 0;
    while (i < n)
    {
        const unsigned char b = p[i];
        if (b < 0x80)
        {
            Push(out, b);
            ++i;
            continue;
        }
        int extra;
        juce::juce_wchar c;
        juce::juce_wchar minimum;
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
        if (n - i <= (size_t) extra)
            return false;
        for (int k = 1; k <= extra; ++k)
        {
            const unsigned char t = p[i + (size_t) k];
            if ((t & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (t & 0x3F);
        }
        if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        Push(out, c);
        i += (size_t) extra + 1;
    }
    return true;
}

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

int SyncFolderDefault(const char* folder)
{
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const int r = ::fsync(fd);
    ::close(fd);
    return r;
}

std::atomic<FolderSyncFunction> gFolderSync{&SyncFolderDefault};

std::mutex& WriteLock()
{
    static std::mutex lock;
    return lock;
}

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

juce::String TextFromFileBytes(const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};
    const auto* p = static_cast<const unsigned char*>(data);
    CodePoints points;
    points.reserve(size + 1);
    if (size >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF)))
        DecodeUtf16(p + 2, size - 2, p[0] == 0xFE, points);
    else
    {
        if (size >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        {
            p += 3;
            size -= 3;
        }
        if (!DecodeUtf8(p, size, points))
        {
            points.clear();
            DecodeCp1252(p, size, points);
        }
    }
    if (points.empty())
        return {};
    return juce::String(juce::CharPointer_UTF32(points.data()), points.size());
}

bool ReadTextFile(const juce::File& file, juce::String& text)
{
    if (!file.existsAsFile())
        return false;
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes))
        return false;
    text = TextFromFileBytes(bytes.getData(), bytes.getSize());
    return true;
}

juce::File CreateFreshFolder(const juce::String& prefix, const juce::File& parent)
{
    const juce::File where =
        parent == juce::File() ? juce::File::getSpecialLocation(juce::File::tempDirectory) : parent;
    if (!where.createDirectory().wasOk())
        return {};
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
    std::lock_guard<std::mutex> guard(WriteLock());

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
    bool ok = !writer || writer(file);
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
        return size == 0 || (data != nullptr && std::fwrite(data, 1, size, file) == size);
    });
}
