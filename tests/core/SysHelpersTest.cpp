/*
 * Runs the socket, console, file and random helpers against the real operating system: a loopback
 * datagram, captured standard output and files on disk. The file tests build their inputs through
 * a TempDir, which deletes its folder at the end of the scope, so a path from it is good only
 * while that object lives. The file helpers report failure as -1, and CompareTextFiles gives 0 for
 * equal files or the 1-based number of the first line that differs.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>

#include "core/SysHelpers.h"

namespace fs = std::filesystem;

namespace
{

class TempDir
{
public:
    TempDir()
    {
        // mkdtemp overwrites the X characters in place, so the template has to be a writable
        // string.
        std::string tmpl = (fs::temp_directory_path() / "brev-sys-XXXXXX").string();
        char* made = ::mkdtemp(tmpl.data());
        EXPECT_NE(made, nullptr);
        // On failure path_ stays empty, which the destructor checks before it removes anything.
        path_ = made ? made : "";
    }
    ~TempDir()
    {
        // With an error_code remove_all reports file system errors through it, so a failed cleanup
        // does not throw out of the destructor.
        std::error_code ec;
        if (!path_.empty())
            fs::remove_all(path_, ec);
    }
    std::string File(const std::string& name, const std::string& content) const
    {
        const std::string p = (path_ / name).string();
        // The temporary stream is flushed and closed at the end of this statement, so the caller
        // can open the file at once.
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
    std::string Path(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

} // namespace

TEST(Udp, SendsAndReceivesOnLoopback)
{
    const int rx = UdpOpen();
    const int tx = UdpOpen();
    ASSERT_GE(rx, 0);
    ASSERT_GE(tx, 0);
    ASSERT_EQ(UdpBind(rx, 0), 0); // any free port

    // Bounded wait: the test never hangs on a lost datagram.
    timeval timeout{5, 0};
    ASSERT_EQ(setsockopt(rx, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout), 0);

    // Port 0 let the system choose, so the real port has to be read back. It is already in network
    // byte order and goes into the target address unchanged.
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    ASSERT_EQ(getsockname(rx, reinterpret_cast<sockaddr*>(&bound), &len), 0);
    EXPECT_EQ(bound.sin_addr.s_addr, htonl(INADDR_ANY)); // every local address

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = bound.sin_port;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(UdpSend(tx, &to, "ping", 4), 4);

    char buf[16] = {};
    sockaddr_in from{};
    EXPECT_EQ(UdpReceive(rx, &from, buf, sizeof buf), 4);
    EXPECT_EQ(std::string(buf, 4), "ping");
    EXPECT_EQ(from.sin_addr.s_addr, htonl(INADDR_LOOPBACK));

    // tx was never bound by hand; sending gave it a port, so its address is read only after
    // UdpSend.
    sockaddr_in txAddr{};
    len = sizeof txAddr;
    ASSERT_EQ(getsockname(tx, reinterpret_cast<sockaddr*>(&txAddr), &len), 0);
    EXPECT_EQ(from.sin_port, txAddr.sin_port);

    // Binding the port in host byte order: a second socket on the same port fails.
    const int again = UdpOpen();
    EXPECT_EQ(UdpBind(again, ntohs(bound.sin_port)), -1);
    EXPECT_EQ(UdpClose(again), 0);

    EXPECT_EQ(UdpClose(rx), 0);
    EXPECT_EQ(UdpClose(tx), 0);
    EXPECT_EQ(UdpStartup(), 0);
    EXPECT_EQ(UdpCleanup(), 0);
}

TEST(LogAt, PrintsTheCursorSequenceFirst)
{
    ::testing::internal::CaptureStdout();
    // The numbers go into the sequence as row 3, then column 17.
    LogAt(3, 17, "X=%d", 5);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\x1b[3;17HX=5");
}

TEST(GetFileLength, CountsEveryByte)
{
    TempDir dir;
    std::string big(200000, 'a');
    // A count that stopped at a zero byte or changed line feeds would not reach 200000.
    big[1000] = '\0';
    big[2000] = '\n';
    const std::string path = dir.File("big.bin", big);
    for (bool byteMode : {true, false})
    {
        int length = -1;
        EXPECT_EQ(GetFileLength(path.c_str(), &length, byteMode), 0);
        EXPECT_EQ(length, 200000);
    }

    int length = -1;
    EXPECT_EQ(GetFileLength(dir.File("empty.txt", "").c_str(), &length, true), 0);
    EXPECT_EQ(length, 0);

    // Back to -1, so the 0 expected below shows that the failing call writes the length too.
    length = -1;
    EXPECT_EQ(GetFileLength(dir.Path("missing.txt").c_str(), &length, true), -1);
    EXPECT_EQ(length, 0);
}

TEST(CompareTextFiles, ReportsTheFirstDifferingLine)
{
    TempDir dir;
    const std::string text = "G0 X0\nG1 X10 F100\nM30\n";
    const std::string a = dir.File("a.nc", text);

    EXPECT_EQ(CompareTextFiles(a.c_str(), dir.File("copy.nc", text).c_str()), 0);
    EXPECT_EQ(CompareTextFiles(a.c_str(), dir.File("longer.nc", text + "%\n").c_str()), 4);
    EXPECT_EQ(CompareTextFiles(dir.File("shorter.nc", "G0 X0\n").c_str(), a.c_str()), 2);
    EXPECT_EQ(CompareTextFiles(a.c_str(), dir.File("changed.nc", "G0 X0\nG1 X11 F100\nM30\n").c_str()), 2);
    // A missing final line feed makes the last line differ.
    EXPECT_EQ(CompareTextFiles(a.c_str(), dir.File("nolf.nc", "G0 X0\nG1 X10 F100\nM30").c_str()), 3);
    EXPECT_EQ(CompareTextFiles(a.c_str(), dir.Path("missing.nc").c_str()), -1);
    EXPECT_EQ(CompareTextFiles(dir.Path("missing.nc").c_str(), a.c_str()), -1);

    // A 600-character line counts as pieces of 259: a change at character 500
    // is reported in the second piece.
    std::string longLine(600, 'x');
    const std::string la = dir.File("la.txt", longLine + "\n");
    // With pieces of 259 the second one covers indexes 259 to 517, which includes 500.
    longLine[500] = 'y';
    EXPECT_EQ(CompareTextFiles(la.c_str(), dir.File("lb.txt", longLine + "\n").c_str()), 2);
}

// A folder opens but cannot be read: two folders are not "equal files", and a
// read error is no end of file.
TEST(CompareTextFiles, AReadErrorIsAFailureNotEquality)
{
    TempDir dir;
    const std::string empty = dir.File("empty.nc", "");
    const std::string sub = dir.Path("sub");
    ASSERT_TRUE(fs::create_directory(sub));
    EXPECT_EQ(CompareTextFiles(sub.c_str(), sub.c_str()), -1);
    EXPECT_EQ(CompareTextFiles(empty.c_str(), sub.c_str()), -1);
    EXPECT_EQ(CompareTextFiles(sub.c_str(), empty.c_str()), -1);
}

TEST(RandomInt, StaysInTheCLibraryRange)
{
    int first = RandomInt();
    bool varied = false;
    for (int i = 0; i < 100; ++i)
    {
        const int v = RandomInt();
        EXPECT_GE(v, 0);
        EXPECT_LE(v, RAND_MAX);
        varied = varied || v != first;
    }
    EXPECT_TRUE(varied);
}
