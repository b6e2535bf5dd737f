// The controller events: which listener hears them (the one subscribed last
// of those still subscribed, none after it unsubscribed), the engine as the
// listener of a status block's stop flag, and an Unsubscribe that returns
// only after the events under way have returned.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ControllerSimTestSupport.h"
#include "controller/ControllerEvents.h"
#include "controller/ControllerStatus.h"
#include "controller/DeviceLink.h"
#include "core/MotionCmd.h"

namespace
{
// Records every event as a short name.
class Recorder : public ControllerEventListener
{
public:
    void ControllerStopRaised() override { Add("raised"); }
    void ControllerStopWithdrawn() override { Add("withdrawn"); }
    void ControllerStopCommanded() override { Add("commanded"); }
    void ControllerStopReleased() override { Add("released"); }
    void ControllerInputsChanged() override { Add("inputs"); }
    void ControllerEventReported(int code) override { Add("event " + std::to_string(code)); }
    bool IsHardStopInForce() const override { return hardStop; }

    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(seen);
        return out;
    }

    bool hardStop = true;

private:
    void Add(const std::string& s) { seen.push_back(s); }
    std::vector<std::string> seen;
};

void RaiseEach()
{
    ControllerEvents::StopRaised();
    ControllerEvents::StopWithdrawn();
    ControllerEvents::StopCommanded();
    ControllerEvents::StopReleased();
    ControllerEvents::InputsChanged();
    ControllerEvents::EventReported(201);
}
} // namespace

// The fixture's engine (MachineEnvTest) is subscribed throughout; the
// recorders stack on top of it.
TEST_F(MachineEnvTest, ControllerEventsReachTheLastSubscribedListenerOnly)
{
    Recorder first;
    Recorder second;
    ControllerEvents::Subscribe(&first);
    RaiseEach();
    EXPECT_EQ(first.Take(), (std::vector<std::string>{"raised", "withdrawn", "commanded", "released", "inputs",
                                                      "event 201"}));
    EXPECT_TRUE(ControllerEvents::IsHardStopInForce());

    ControllerEvents::Subscribe(&second);
    RaiseEach();
    EXPECT_TRUE(first.Take().empty());
    EXPECT_EQ(second.Take().size(), 6u);
    second.hardStop = false;
    EXPECT_FALSE(ControllerEvents::IsHardStopInForce());

    // The earlier one takes the events over again; an unsubscribed listener
    // is never called, wherever it stood.
    ControllerEvents::Unsubscribe(&second);
    RaiseEach();
    EXPECT_TRUE(second.Take().empty());
    EXPECT_EQ(first.Take().size(), 6u);
    ControllerEvents::Subscribe(&second);
    ControllerEvents::Unsubscribe(&first);
    RaiseEach();
    EXPECT_TRUE(first.Take().empty());
    EXPECT_EQ(second.Take().size(), 6u);
    ControllerEvents::Unsubscribe(&second);
    ControllerEvents::Unsubscribe(&second); // twice: nothing happens

    // Back with the fixture's engine.
    ControllerEvents::StopRaised();
    EXPECT_EQ(engine.GetCtrl(), MotionCmd::CtrlStopHardBegin);
    ControllerEvents::StopReleased();
    EXPECT_EQ(engine.GetCtrl(), MotionCmd::CtrlNone);
}

// The status block's stop flag reaches the engine subscribed last; once it
// is destroyed, the one before it, which the flag did not reach meanwhile.
TEST_F(MachineEnvTest, StatusStopFlagReachesTheLiveEngine)
{
    DeviceLink link; // zero-filled, no transport
    link.info[8] = 128;
    DevPut16(link.status + StatusBlock::FreeSlots, 100);
    auto setFlags = [&](uint32_t flags) { DevPut32(link.status + StatusBlock::Flags, flags); };
    const uint32_t stopFlag = StatusBlock::FlagStop;

    auto inner = std::make_unique<MotionEngine>();
    setFlags(stopFlag);
    DecodeControllerStatus(&link);
    EXPECT_EQ(inner->GetCtrl(), MotionCmd::CtrlStopHardBegin);
    EXPECT_EQ(engine.GetCtrl(), MotionCmd::CtrlNone);
    setFlags(0);
    DecodeControllerStatus(&link);
    EXPECT_EQ(inner->GetCtrl(), MotionCmd::CtrlNone);

    inner.reset();
    setFlags(stopFlag);
    DecodeControllerStatus(&link);
    EXPECT_EQ(engine.GetCtrl(), MotionCmd::CtrlStopHardBegin);
    setFlags(0);
    DecodeControllerStatus(&link);
    EXPECT_EQ(engine.GetCtrl(), MotionCmd::CtrlNone);
}

namespace
{
// Holds the stop event until released.
class BlockingListener : public Recorder
{
public:
    void ControllerStopRaised() override
    {
        entered.store(true);
        while (!release.load())
            std::this_thread::yield();
        returned.store(true);
    }
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    std::atomic<bool> returned{false};
};
} // namespace

TEST(ControllerEvents, UnsubscribeWaitsForTheEventUnderWay)
{
    BlockingListener listener;
    ControllerEvents::Subscribe(&listener);
    std::thread driver([] { ControllerEvents::StopRaised(); });
    ASSERT_TRUE(WaitFor([&] { return listener.entered.load(); }, 10));

    std::atomic<bool> unsubscribed{false};
    std::atomic<bool> eventReturnedFirst{false};
    std::thread owner([&] {
        ControllerEvents::Unsubscribe(&listener);
        eventReturnedFirst.store(listener.returned.load());
        unsubscribed.store(true);
    });
    // Give a wrong Unsubscribe the chance to return early; a right one
    // cannot, whatever the pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    listener.release.store(true);
    ASSERT_TRUE(WaitFor([&] { return unsubscribed.load(); }, 10));
    EXPECT_TRUE(eventReturnedFirst.load());
    driver.join();
    owner.join();
    // Gone: events find no listener now.
    EXPECT_FALSE(ControllerEvents::IsHardStopInForce());
    ControllerEvents::StopRaised();
    EXPECT_TRUE(listener.Take().empty());
}
