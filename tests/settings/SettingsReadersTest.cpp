// A thread that reads the settings with no lock counts as running from its
// start (Starting) until its body's Scope ends, with no gap where its body
// begins: the question may be asked at any moment of that step.

#include "settings/SettingsReaders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// A reader's thread, held before its body begins and inside it until let go.
struct HeldReader
{
    std::mutex lock;
    std::condition_variable changed;
    bool letBegin = false;
    bool begun = false;
    bool letEnd = false;

    void Run()
    {
        {
            std::unique_lock<std::mutex> hold(lock);
            changed.wait(hold, [this] { return letBegin; });
        }
        const SettingsReaders::Scope reading(this);
        {
            std::unique_lock<std::mutex> hold(lock);
            begun = true;
            changed.notify_all();
            changed.wait(hold, [this] { return letEnd; });
        }
    }

    void Set(bool HeldReader::*flag)
    {
        const std::lock_guard<std::mutex> hold(lock);
        this->*flag = true;
        changed.notify_all();
    }

    // True once its body has begun; false when it has not within seconds.
    bool WaitBegun()
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(10), [this] { return begun; });
    }
};

HeldReader* gReaderBeginning = nullptr;
bool gBegunBetweenLooks = false;

// Lets the reader's body begin between the question's looks and waits for it,
// for seconds at most: a body that cannot begin there leaves the test stuck
// no longer than that.
void BeginBetweenLooks()
{
    gReaderBeginning->Set(&HeldReader::letBegin);
    gBegunBetweenLooks = gReaderBeginning->WaitBegun();
}

TEST(SettingsReaders, AReaderWhoseBodyBeginsWhileTheQuestionIsAskedCounts)
{
    ASSERT_FALSE(SettingsReaders::AnyRunning());
    HeldReader reader;
    SettingsReaders::Starting(&reader);
    std::thread thread([&reader] { reader.Run(); });

    gReaderBeginning = &reader;
    SettingsReaders::SetBetweenLooksHookForTest(&BeginBetweenLooks);
    EXPECT_TRUE(SettingsReaders::AnyRunning()) << (gBegunBetweenLooks ? "its body began between the looks" : "");
    SettingsReaders::SetBetweenLooksHookForTest(nullptr);
    gReaderBeginning = nullptr;

    reader.Set(&HeldReader::letBegin);
    ASSERT_TRUE(reader.WaitBegun());
    EXPECT_TRUE(SettingsReaders::AnyRunning());
    reader.Set(&HeldReader::letEnd);
    thread.join();
    EXPECT_FALSE(SettingsReaders::AnyRunning());
}

} // namespace
