// The Help menu: the manuals beside the executable, the update check against
// a loopback server, and the opener that receives addresses.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <sys/stat.h>

#include "core/Published.h"
#include "EngineTestSupport.h"
#include "app/Command.h"
#include "app/CommandHelp.h"
#include "app/OpenExternal.h"

namespace
{
// A one-connection-at-a-time HTTP server on 127.0.0.1 with a fixed answer.
class LoopbackHttp
{
public:
    // Answer sends the fixed status and body to each connection. Silent reads one request and then
    // holds the connection open without a reply until the destructor sets stop.
    enum class Mode
    {
        Answer,
        Silent,
    };
    LoopbackHttp(int status, std::string body, Mode mode = Mode::Answer)
        : status(status), body(std::move(body)), mode(mode)
    {
        // Port 0 lets the system pick a free port, so Url() has to ask the listener which one it
        // got.
        EXPECT_TRUE(listener.createListener(0, "127.0.0.1"));
        // Started in the constructor's body, when every member is initialized, also lock and
        // request, which are declared after the thread.
        thread = std::thread([this] { Serve(); });
    }
    ~LoopbackHttp()
    {
        // Set before the join: both inner loops of Serve() and its outer one end on this flag.
        // They look at it at least every 50 ms while they wait, so the join is short.
        stop = true;
        listener.close();
        thread.join();
    }
    juce::String Url() const { return "http://127.0.0.1:" + juce::String(listener.getBoundPort()) + "/release.txt"; }
    std::string Request()
    {
        // Serve() writes the request on its own thread, so a copy is taken under the lock. It is
        // empty until a first request has been read.
        std::lock_guard<std::mutex> g(lock);
        return request;
    }

private:
    void Serve()
    {
        while (!stop)
        {
            // A bounded wait instead of a blocking accept, so that stop is noticed when no client
            // comes.
            if (listener.waitUntilReady(true, 50) != 1)
                continue;
            std::unique_ptr<juce::StreamingSocket> c(listener.waitForNextConnection());
            if (c == nullptr)
                continue;
            std::string req;
            char buf[4096];
            // The blank line that ends the headers may arrive split over two reads, so the search
            // covers everything received so far. A body after the headers is not waited for.
            while (req.find("\r\n\r\n") == std::string::npos && !stop)
            {
                if (c->waitUntilReady(true, 50) != 1)
                    continue;
                const int n = c->read(buf, sizeof buf, false);
                if (n <= 0)
                    break;
                req.append(buf, static_cast<size_t>(n));
            }
            {
                // Stored before the reply goes out: a client that has its answer can count on
                // Request() holding what it sent.
                std::lock_guard<std::mutex> g(lock);
                request = req;
            }
            if (mode == Mode::Silent)
            {
                while (!stop)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                // Leaving here closes the connection through c and ends the thread; a silent
                // server takes one connection only.
                return;
            }
            const std::string reason = status == 200 ? "OK" : "Not Found";
            const std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + reason
                                      + "\r\nContent-Type: text/plain\r\nContent-Length: "
                                      + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            c->write(reply.data(), static_cast<int>(reply.size()));
        }
    }

    juce::StreamingSocket listener;
    int status;
    std::string body;
    Mode mode;
    std::atomic<bool> stop{false};
    std::thread thread;
    std::mutex lock;
    std::string request;
};

// The request holds the whole line (ended by a CR or LF).
bool HasHeaderLine(const std::string& request, const std::string& line)
{
    // The leading line feed ties the match to the start of a line. Only the first such place is
    // looked at.
    const size_t at = request.find("\n" + line);
    if (at == std::string::npos)
        return false;
    // Index of the byte just after the line: with the line feed at 10 and a line of 12 characters,
    // the line fills 11 to 22 and end is 23. A longer value fails here, as 47110 would for
    // "Bv-Cnt: 4711".
    const size_t end = at + 1 + line.size();
    return end < request.size() && (request[end] == '\r' || request[end] == '\n');
}

class HelpTest : public EngineTest::EngineEnv
{
protected:
    void SetUp() override
    {
        EngineTest::EngineEnv::SetUp();
        // The recording opener first in PATH.
        const std::string opener = bin.path.string() + "/xdg-open";
        // The script appends each argument as a line of its own, so a target split into several
        // arguments would show as several lines. The temporary stream is closed at the end of this
        // statement, before the chmod.
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" << record() << "\"\n";
        chmod(opener.c_str(), 0755);
        oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
        setenv("PATH", (bin.path.string() + ":" + oldPath).c_str(), 1);
        setenv("XDG_RUNTIME_DIR", bin.path.c_str(), 1);
        chmod(bin.path.c_str(), 0700);
    }
    void TearDown() override
    {
        // A check still running would reach into the next test, so it has to end before the
        // environment is put back.
        EngineTest::WaitFor([] { return !IsUpdateCheckRunning(); }, 30.0);
        setenv("PATH", oldPath.c_str(), 1);
        unsetenv("XDG_RUNTIME_DIR");
        EngineTest::EngineEnv::TearDown();
    }
    std::string record() const { return bin.path.string() + "/opened.txt"; }
    // The lines the opener received, waiting for the count.
    juce::StringArray Opened(int expected)
    {
        juce::StringArray lines;
        // After 20 s the lines found so far are returned, even if too few; more than expected are
        // returned as well. Callers therefore compare the size themselves.
        EngineTest::WaitFor(
            [&] {
                lines = juce::StringArray::fromLines(juce::File(record()).loadFileAsString().trimEnd());
                lines.removeEmptyStrings();
                return lines.size() >= expected;
            },
            20.0);
        return lines;
    }
    // The check's alert text once it is shown.
    std::string CheckAlert(const juce::String& url, const juce::String& download)
    {
        EXPECT_TRUE(StartUpdateCheck(url, download));
        std::string text;
        EngineTest::WaitFor(
            [&] {
                // Posted calls run only when the test runs them, so each try does that before it
                // looks for an alert.
                RunPostedCalls();
                const auto alerts = MotionEngine::GetPendingAlerts();
                if (alerts.empty())
                    return false;
                text = alerts.back().message;
                return true;
            },
            20.0);
        // An alert left pending could be taken for the next check's answer.
        EngineTest::AnswerAllAlerts();
        // Only one check runs at a time: without this wait the next StartUpdateCheck could return
        // false.
        EngineTest::WaitFor([] { return !IsUpdateCheckRunning(); }, 20.0);
        return text;
    }

    TestSupport::TempDir bin{"brev-help"};
    std::string oldPath;
};

TEST_F(HelpTest, UpdateCheckAnswers)
{
    gSettings.cnt = 4711;
    const juce::String release = GetReleaseText();
    EXPECT_EQ(release, "Brevantic Vyr 2018.4.24");
    struct Case
    {
        int status;
        std::string body;
        const char* alert;
        bool opensDownload;
    };
    // The text is compared for equality, not by age: a trailing line feed or the older 2017.1.1
    // both count as new. A 404 is unable even with the right text, and so is the last body of
    // 1048576 + 23 bytes, although it begins with the right text.
    const Case cases[] = {
        {200, release.toStdString(), "You have latest version!", false},
        {200, release.toStdString() + "\n", "New version is available!", true},
        {200, "Brevantic Vyr 2017.1.1", "New version is available!", true},
        {404, release.toStdString(), "Unable to check for updates!", false},
        {200, "<html>error</html>", "Unable to check for updates!", false},
        {200, release.toStdString() + std::string(1024 * 1024, 'x'), "Unable to check for updates!", false},
    };
    int opened = 0;
    for (const Case& k : cases)
    {
        LoopbackHttp server(k.status, k.body);
        EXPECT_EQ(CheckAlert(server.Url(), "http://127.0.0.1:1/download"), k.alert) << k.body.substr(0, 40);
        const std::string req = server.Request();
        EXPECT_EQ(req.rfind("POST ", 0), 0u) << req;
        EXPECT_TRUE(HasHeaderLine(req, "Bv-Ver: Brevantic Vyr 2018.4.24")) << req;
        EXPECT_TRUE(HasHeaderLine(req, "Bv-Cnt: 4711")) << req;
        for (const char* h : {"Bv-Ser: ", "Bv-Tim: ", "Bv-Os: ", "Bv-Mem: "})
            EXPECT_NE(req.find(h), std::string::npos) << h;
        if (k.opensDownload)
        {
            ++opened;
            // The record file grows over the whole test, so the count runs on from case to case
            // and the newest address is at opened - 1.
            const juce::StringArray lines = Opened(opened);
            ASSERT_EQ(lines.size(), opened);
            EXPECT_EQ(lines[opened - 1], "http://127.0.0.1:1/download");
        }
    }
    // Still two lines: the cases after the last download added none.
    EXPECT_EQ(Opened(opened).size(), opened);
}

TEST_F(HelpTest, UnreachableServerOrNoAddressIsUnable)
{
    // A closed port: a listener made and closed again.
    int port = 0;
    {
        juce::StreamingSocket s;
        ASSERT_TRUE(s.createListener(0, "127.0.0.1"));
        port = s.getBoundPort();
    }
    EXPECT_EQ(CheckAlert("http://127.0.0.1:" + juce::String(port) + "/r", ""), "Unable to check for updates!");
    // An empty address also starts a check, as CheckAlert expects true from the start; the failure
    // comes as the alert.
    EXPECT_EQ(CheckAlert("", ""), "Unable to check for updates!");
}

TEST_F(HelpTest, SilentServerLeavesTheStopFree)
{
    MachineActionHandlers h;
    // Static, so the handler can count without a capture; set to 0 again below for a repeated run
    // in the same process.
    static std::atomic<int> estops{0};
    estops = 0;
    h.emergencyStop = [] { ++estops; };
    SetMachineActionHandlers(h);
    Publish(gCommand, new Command()); // the engine's thread looks it up
    {
        // The block sets the server's lifetime: its end drops the held connection.
        LoopbackHttp server(200, "", LoopbackHttp::Mode::Silent);
        const int64_t start = juce::Time::getMillisecondCounter();
        EXPECT_TRUE(StartUpdateCheck(server.Url(), ""));
        EXPECT_FALSE(StartUpdateCheck(server.Url(), ""));   // one at a time
        gCommand->ProcessCommandLine("estop", false);
        // The stop is posted by the command and runs in RunPostedCalls, so this shows that neither
        // the start nor the command waited for the server.
        EXPECT_TRUE(EngineTest::WaitFor([] { RunPostedCalls(); return estops.load() == 1; }, 1.0));
        EXPECT_LT(juce::Time::getMillisecondCounter() - start, 1000u);
        // Still running, so the stop was carried out during the check and not after it.
        EXPECT_TRUE(IsUpdateCheckRunning());
    }
    // The server is gone: the check ends as unable.
    EXPECT_TRUE(EngineTest::WaitFor([] { return !IsUpdateCheckRunning(); }, 30.0));
    RunPostedCalls();
    EngineTest::AnswerAllAlerts();
    SetMachineActionHandlers({});
}

TEST_F(HelpTest, ManualsPresentAndMissing)
{
    Publish(gCommand, new Command()); // the engine's thread looks it up
    const juce::File doc = GetManualFile("Doc");
    doc.deleteRecursively();
    for (int id : {1134, 1135})
    {
        gCommand->Execute(id);
        const auto alerts = MotionEngine::GetPendingAlerts();
        ASSERT_FALSE(alerts.empty()) << id;
        EXPECT_EQ(alerts.back().message, "Help file does not exist!");
        EXPECT_EQ(alerts.back().title, "Warning");
        EngineTest::AnswerAllAlerts();
    }
    ASSERT_TRUE(doc.createDirectory());
    doc.getChildFile("Brevantic_Vyr.pdf").replaceWithText("%PDF");
    doc.getChildFile("Brevantic_Vyr_GCode.pdf").replaceWithText("%PDF");
    gCommand->Execute(1134);
    gCommand->Execute(1135);
    // Each opener runs on as a process of its own: they may record in
    // either order.
    juce::StringArray lines = Opened(2);
    // Removed before the assertions, since a failing ASSERT returns at once and would leave the
    // folder behind.
    doc.deleteRecursively();
    ASSERT_EQ(lines.size(), 2);
    // Sorted with letter case counted: '.' comes before '_', so Brevantic_Vyr.pdf is first
    // whichever opener wrote first.
    lines.sort(false);
    EXPECT_EQ(lines[0], "file:" + doc.getChildFile("Brevantic_Vyr.pdf").getFullPathName());
    EXPECT_EQ(lines[1], "file:" + doc.getChildFile("Brevantic_Vyr_GCode.pdf").getFullPathName());
    EXPECT_TRUE(MotionEngine::GetPendingAlerts().empty());
}

TEST_F(HelpTest, OpenerTakesTheTargetAsOneArgument)
{
    // Blanks, the semicolon and $(id) have to arrive unchanged in one line; a shell in between
    // would split or expand them.
    EXPECT_TRUE(OpenExternal("file:/tmp/a b; touch /tmp/brev-never $(id)"));
    EXPECT_FALSE(OpenExternal("-x"));
    EXPECT_FALSE(OpenExternal(""));
    EXPECT_FALSE(OpenExternal("a\nb"));
    const juce::StringArray lines = Opened(1);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], "file:/tmp/a b; touch /tmp/brev-never $(id)");
}
} // namespace
