// The "Command" thread's life, and posted refreshes from other threads while
// the table goes away.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <juce_core/juce_core.h>

#include "LateThreadStart.h"
#include "TestSupport.h"
#include "app/Command.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"

// The thread runs once the table is complete and stops with it.
TEST(CommandThread, RunsWhileTheTableExists)
{
    // A pipe folder of its own: the pipe of another test process running at
    // the same time is a running instance's, and this table would get none.
    TestSupport::TempDir runtime("brev-app-pipe");
    ASSERT_FALSE(runtime.path.empty());
    setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
    auto c = std::make_unique<Command>();
    EXPECT_TRUE(c->IsThreadRunning());
    ASSERT_NE(c->GetItem(Command::kCount - 1), nullptr);
    c.reset();   // stops the thread before the items go
    unsetenv("XDG_RUNTIME_DIR");
}

namespace
{
// JUCE's log lines while it is installed.
class LogRecorder : public juce::Logger
{
public:
    LogRecorder() { juce::Logger::setCurrentLogger(this); }
    ~LogRecorder() override { juce::Logger::setCurrentLogger(nullptr); }
    std::string Text()
    {
        std::lock_guard<std::mutex> guard(lock);
        return text;
    }

protected:
    void logMessage(const juce::String& message) override
    {
        std::lock_guard<std::mutex> guard(lock);
        text += message.toStdString() + "\n";
    }

private:
    std::mutex lock;
    std::string text;
};
} // namespace

// A thread the scheduler starts late (as under load) is waited for, never
// killed: the table goes only once its thread has ended, and nothing of it is
// used afterwards (checked under the address sanitizer).
TEST(CommandThread, LateStartedThreadIsWaitedForNotKilled)
{
    TestSupport::TempDir runtime("brev-app-pipe");
    ASSERT_FALSE(runtime.path.empty());
    setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
    LogRecorder log;
    for (int round = 0; round < 3; ++round)
    {
        LateThreadStart::SetDelayMs(600);
        auto c = std::make_unique<Command>();
        LateThreadStart::SetDelayMs(0);
        EXPECT_TRUE(c->IsThreadRunning());
        c.reset();
    }
    EXPECT_EQ(std::string::npos, log.Text().find("killing thread")) << log.Text();
    unsetenv("XDG_RUNTIME_DIR");
}

// Four threads post refreshes while the table is replaced and deleted: the
// requests share posted calls, and a call that runs after the table went
// finds gCommand and touches nothing else.
TEST(CommandThread, RefreshASyncWhileTheTableGoes)
{
    SettingsStruct saved = gSettings;
    CopyToWide(gSettings.profilePath, 4096, 4095, "");
    RunPostedCalls();
    for (int round = 0; round < 3; ++round)
    {
        auto* table = new Command();
        gCommand = table;
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                while (!go.load())
                    std::this_thread::yield();
                for (int i = 0; i < 2000; ++i)
                    table->RefreshASync();
            });
        go = true;
        // The message thread runs some of the calls meanwhile.
        for (int i = 0; i < 50; ++i)
            RunPostedCalls();
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(table->GetRefreshRequestCount(), 4 * 2000);
        gCommand = nullptr;
        delete table;
        // Whatever is still posted finds no table.
        RunPostedCalls();
    }

    // Coalesced: many requests before the message thread runs give one refresh.
    gCommand = new Command();
    const int before = gCommand->GetRefreshCount();
    for (int i = 0; i < 100; ++i)
        gCommand->RefreshASync();
    EXPECT_EQ(RunPostedCalls(), 1);
    EXPECT_EQ(gCommand->GetRefreshCount(), before + 1);
    delete gCommand;
    gCommand = nullptr;
    gSettings = saved;
}
