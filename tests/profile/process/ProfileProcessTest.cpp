// File/Open of a ".settings" file in a running application: the values take
// effect (the loaded program is closed), and the profile's settings file is
// written neither then nor at the save on exit.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "ProcessSupport.h"

using AppTest::AppFolder;
using AppTest::Child;
namespace fs = std::filesystem;

namespace
{
void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The running start's text pipe, both ends opened as a client does.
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
    // Sends one record; the reply, if any, within the time ("" without).
    std::string Ask(const std::string& text, double seconds)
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

private:
    int in = -1;
    int out = -1;
};

bool WaitForPipe(const std::string& xdg)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(xdg + "/Brevantic_in"))
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}
} // namespace

TEST(ProfileProcess, OpenedSettingsFileWritesNothingAtExit)
{
    AppFolder folder;
    const fs::path base(folder.path);
    WriteFile(base / "part.nc", "G0 X1\nG1 X2 F100\nM30\n");
    WriteFile(base / "Other.settings", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Settings>\n"
                                       "  <displayGrid>0</displayGrid>\n  <displayRefresh>200</displayRefresh>\n"
                                       "</Settings>\n");

    Child host;
    ASSERT_TRUE(host.Start({folder.Host(), (base / "part.nc").string()}, folder.Env(), folder.path));
    ASSERT_TRUE(host.WaitOut("program 3 part.nc\n", 120.0)) << host.Out() << host.Err();
    ASSERT_TRUE(WaitForPipe(folder.Xdg()));
    const std::string before = folder.SettingsText();
    ASSERT_FALSE(before.empty());
    ASSERT_NE(folder.SettingsInt("displayGrid"), 0);

    PipeClient client(folder.Xdg());
    ASSERT_TRUE(client.IsOpen());
    ASSERT_EQ(client.Ask("isestop", 10.0), "0");   // the pipe answers
    client.Ask("open Other.settings", 0.5);
    // The load closes the program.
    EXPECT_TRUE(host.WaitOut("program 0 -\n", 60.0)) << host.Out() << host.Err();
    EXPECT_TRUE(folder.SettingsText() == before);

    host.Signal(SIGINT);
    int status = 0;
    ASSERT_TRUE(host.Wait(status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << host.Out() << host.Err();
    EXPECT_TRUE(folder.SettingsText() == before) << "the settings file was written";
}
