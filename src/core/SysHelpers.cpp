/*
 * Small wrappers over the C library and IPv4 datagram sockets, with two functions that read files
 * through to measure or compare them. The socket calls work on the descriptor from UdpOpen until
 * UdpClose gives it back; UdpStartup and UdpCleanup do nothing and report success.
 * CompareTextFiles takes both files piece by piece from ReadLinePiece.
 */
#include "core/SysHelpers.h"

#include <arpa/inet.h>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>

int RandomInt()
{
    // Seeds once even when several threads make the first call together.
    static std::once_flag seeded;
    std::call_once(seeded, [] { std::srand((unsigned) std::time(nullptr)); });
    return std::rand();
}

int UdpOpen()
{
    return ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
}

int UdpClose(int sock)
{
    return ::close(sock);
}

int UdpBind(int sock, int port)
{
    sockaddr_in addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons((uint16_t) port);
    return ::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
}

int UdpReceive(int sock, sockaddr_in* from, void* buffer, int size)
{
    // A negative size would turn into a huge size_t.
    if (size < 0)
        size = 0;
    sockaddr_in sender;
    socklen_t senderLen = sizeof sender;
    std::memset(&sender, 0, sizeof sender);
    const ssize_t n = ::recvfrom(sock, buffer, (size_t) size, 0, reinterpret_cast<sockaddr*>(&sender), &senderLen);
    // The sender is passed on only on success; a result of 0 is an empty datagram, not a failure.
    if (n >= 0 && from)
        *from = sender;
    return (int) n;
}

int UdpSend(int sock, const sockaddr_in* to, const void* data, int length)
{
    if (length < 0)
        length = 0;
    // Without an address the length is 0 too, and the datagram goes to the peer the socket is
    // connected to.
    return (int) ::sendto(sock, data, (size_t) length, 0, reinterpret_cast<const sockaddr*>(to),
                          to ? sizeof(sockaddr_in) : 0);
}

int UdpStartup()
{
    return 0;
}

int UdpCleanup()
{
    return 0;
}

void LogAt(int row, int column, const char* format, ...)
{
    // The escape sequence moves the terminal's cursor; row and column count from 1.
    std::printf("\x1b[%d;%dH", row, column);
    if (format)
    {
        va_list args;
        va_start(args, format);
        std::vprintf(format, args);
        va_end(args);
    }
    std::fflush(stdout);
}

int GetFileLength(const char* path, int* length, bool byteMode)
{
    if (length)
        *length = 0;
    if (!path || !length)
        return -1;

    constexpr size_t kBlock = 65536;
    char* block = static_cast<char*>(std::malloc(kBlock));
    if (!block)
        return -1;
    FILE* f = std::fopen(path, byteMode ? "rb" : "r");
    if (!f)
    {
        std::free(block);
        return -1;
    }

    int result = 0;
    long long total = 0;
    for (;;)
    {
        const size_t n = std::fread(block, 1, kBlock, f);
        // Checked before adding, so the length never overflows; a file too long for an int returns
        // -1 with the last total that fitted.
        if (total + (long long) n > INT_MAX)
        {
            result = -1;
            break;
        }
        total += (long long) n;
        *length = (int) total;
        // A short block means the end or an error, and only ferror tells which.
        if (n < kBlock)
        {
            if (std::ferror(f))
                result = -1;
            break;
        }
    }
    std::fclose(f);
    std::free(block);
    return result;
}

namespace
{
// Reads one line, or its next 259 characters when it is longer, including the
// line feed. Returns the number of characters read (0 at the end of the file).
size_t ReadLinePiece(FILE* f, char* buf, size_t cap)
{
    size_t n = 0;
    while (n < cap)
    {
        const int c = std::fgetc(f);
        if (c == EOF)
            break;
        buf[n++] = (char) c;
        if (c == '\n')
            break;
    }
    return n;
}
} // namespace

// Returns 0 for equal files, -1 when one cannot be read, otherwise the number of the first
// differing piece.
int CompareTextFiles(const char* pathA, const char* pathB)
{
    if (!pathA || !pathB)
        return -1;
    FILE* a = std::fopen(pathA, "rb");
    if (!a)
        return -1;
    FILE* b = std::fopen(pathB, "rb");
    if (!b)
    {
        std::fclose(a);
        return -1;
    }

    // Longer lines count once per piece: a first line of 600 characters takes three (259, 259,
    // 82), so a difference in the second line gives 4.
    constexpr size_t kPiece = 259;
    char bufA[kPiece];
    char bufB[kPiece];
    int line = 0;
    int result = 0;
    for (;;)
    {
        const size_t na = ReadLinePiece(a, bufA, kPiece);
        const size_t nb = ReadLinePiece(b, bufB, kPiece);
        // A read error (a folder opens but cannot be read) is no end of file.
        if (std::ferror(a) || std::ferror(b))
        {
            result = -1;
            break;
        }
        if (na == 0 && nb == 0)
            break; // both ended at the same point
        ++line;
        // The lengths are compared first, so memcmp sees only filled bytes; a file that ends early
        // has length 0 here and differs.
        if (na != nb || std::memcmp(bufA, bufB, na) != 0)
        {
            result = line;
            break;
        }
    }
    std::fclose(a);
    std::fclose(b);
    return result;
}
