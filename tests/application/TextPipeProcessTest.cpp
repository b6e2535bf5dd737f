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
using AppTest::AnswersWithin;
using AppTest::Child;
using AppTest::PipeClient;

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
