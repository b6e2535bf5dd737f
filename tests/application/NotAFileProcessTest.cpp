// The running program given a named pipe that nobody writes as its program,
// on the command line of its start and through the text-command pipe's
// "open": it is refused unopened with the reason, and the window goes on
// answering (a program sent afterwards is loaded by the message thread).

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>

#include "ProcessSupport.h"

using AppTest::AnswersWithin;
using AppTest::AppFolder;
using AppTest::Child;
using AppTest::PipeClient;

TEST(NotAFileProcess, ANamedPipeAsProgramIsRefusedAndTheWindowAnswers)
{
    AppFolder folder;
    const std::string fifo = folder.path + "/waiting.nc";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Child host;
    ASSERT_TRUE(host.Start({folder.Host(), fifo}, folder.Env(), folder.path));
    ASSERT_TRUE(host.WaitOut("ready running=1")) << host.Out() << host.Err();
    const std::string why = "it is a named pipe (FIFO)";
    EXPECT_TRUE(host.WaitOut("alert Warning: The program " + fifo + " was not loaded: " + why + ".\n", 60.0))
        << host.Out();
    // The message thread reports the (empty) program: it did not stay in open().
    EXPECT_TRUE(host.WaitOut("program 0 -\n", 60.0)) << host.Out();

    PipeClient client(folder.Xdg());
    ASSERT_TRUE(client.IsOpen());
    EXPECT_EQ(client.Ask("open " + fifo), "refused: not a file: " + fifo + ": " + why);
    client.Send("gcode G0 X1|G0 X2|G0 X3");
    EXPECT_TRUE(AnswersWithin(client, "linecount", "3", 60.0));
    EXPECT_TRUE(host.WaitOut("program 3", 60.0)) << host.Out();

    host.Signal(SIGINT);
    int status = 0;
    ASSERT_TRUE(host.Wait(status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
