// A thread the process never joins (a script given up because it never
// ended) may still log while the process ends, after the static objects have
// been destroyed. The kept log and the calls waiting for the message thread
// outlive them all.

#include <gtest/gtest.h>

#include "core/MessagePost.h"
#include "core/Report.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

constexpr const char* kLateLine = "logged after the static objects";

// Constructed before every other static object of the program (the first
// priority of initialisation), so destroyed after all of them. Once armed, its
// destruction lets a waiting thread log a line and waits for it; the process
// ends with 2 when the line was not kept.
class AfterTheStatics
{
public:
    void Arm()
    {
        thread = std::thread([this] {
            {
                std::unique_lock<std::mutex> hold(lock);
                changed.wait(hold, [this] { return go; });
            }
            Report::Log(kLateLine);
            kept = Report::LogContains(kLateLine);
        });
    }

    ~AfterTheStatics()
    {
        if (!thread.joinable())
            return;
        {
            const std::lock_guard<std::mutex> hold(lock);
            go = true;
        }
        changed.notify_all();
        thread.join();
        if (!kept)
            std::_Exit(2);
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    bool go = false;
    bool kept = false;
    std::thread thread;
};

AfterTheStatics gAfterTheStatics __attribute__((init_priority(101)));

// In a process of its own, started afresh: the log and the message queue are
// first used after the object above exists.
TEST(ReportAtExitDeathTest, AThreadLogsAfterTheStaticObjectsAreDestroyed)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Report::Log("before the end");
            // Delivered: the late line posts a delivery of its own.
            RunPostedCalls();
            gAfterTheStatics.Arm();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
