// The text-command pipe of a running start: records answered through the
// pipe and on standard output, actions carried out, and a working pipe
// again after a start was killed.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "ProcessSupport.h"

using AppTest::AppFolder;
using AppTest::Child;

namespace
{
class PipeClient
{
public:
    explicit PipeClient(const std::string& folder)
    {
        out = open((folder + "/Brevantic_out").c_str(), O_RDONLY | O_NONBLOCK);
        in = open((folder + "/Brevantic_in").c_str(), O_WRONLY | O_NONBLOCK);
    }
    ~PipeClient()
    {
        if (in >= 0)
            close(in);
        if (out >= 0)
            close(out);
    }
    bool IsOpen() const { return in >= 0 && out >= 0; }
    // Sends one record and returns the reply ("" when none came in time).
    std::string Ask(const std::string& text, double seconds = 10.0)
    {
        std::string rec(1024, '\0');
        rec.replace(0, text.size(), text);
        rec[1023] = '\n';
        if (write(in, rec.data(), rec.size()) != 1024)
            return "write failed";
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        while (std::chrono::steady_clock::now() < end)
        {
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, 20) > 0)
            {
                char buf[2048];
                const ssize_t n = read(out, buf, sizeof buf);
                if (n > 0)
                    return std::string(buf, static_cast<size_t>(n));
            }
        }
        return {};
    }
    void Send(const std::string& text)
    {
        std::string rec(1024, '\0');
        rec.replace(0, text.size(), text);
        rec[1023] = '\n';
        ASSERT_EQ(write(in, rec.data(), rec.size()), 1024);
    }

private:
    int in = -1;
    int out = -1;
};

// The reply to the query once it equals the expected text (actions are
// carried out on the message thread after their record was read).
bool AnswersWithin(PipeClient& client, const std::string& query, const std::string& expected, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (std::chrono::steady_clock::now() < end)
    {
        if (client.Ask(query) == expected)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}
} // namespace

TEST(TextPipeProcess, RecordsAreAnsweredAndAKilledStartLeavesAWorkingPipe)
{
    AppFolder folder;
    {
        Child host;
        ASSERT_TRUE(host.Start({folder.Host()}, folder.Env(), folder.path));
        ASSERT_TRUE(host.WaitOut("ready running=1")) << host.Out() << host.Err();
        struct stat st{};
        ASSERT_EQ(lstat((folder.Xdg() + "/Brevantic_in").c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        PipeClient client(folder.Xdg());
        ASSERT_TRUE(client.IsOpen());
        EXPECT_EQ(client.Ask("isestop"), "0");
        EXPECT_TRUE(host.WaitOut("\n0\n", 10.0)) << host.Out();   // the same value on standard output
        client.Send("gcode G0 X1|G0 X2|G0 X3");
        EXPECT_TRUE(AnswersWithin(client, "linecount", "3", 30.0));
        EXPECT_TRUE(host.WaitOut("program 3", 30.0)) << host.Out();

        host.Signal(SIGKILL);
        int status = 0;
        ASSERT_TRUE(host.Wait(status));
    }
    // The FIFOs the killed start left behind are made anew.
    Child host;
    ASSERT_TRUE(host.Start({folder.Host()}, folder.Env(), folder.path));
    ASSERT_TRUE(host.WaitOut("ready running=1")) << host.Out() << host.Err();
    PipeClient client(folder.Xdg());
    ASSERT_TRUE(client.IsOpen());
    EXPECT_EQ(client.Ask("ispause"), "0");
    host.Signal(SIGINT);
    int status = 0;
    ASSERT_TRUE(host.Wait(status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
