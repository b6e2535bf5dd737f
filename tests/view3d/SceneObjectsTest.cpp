#include "ui/view3d/SceneObjects.h"

#include "LateThreadStart.h"
#include "SceneTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace
{
class SceneObjectsTest : public SceneTest::SettingsFixture
{
};

const float kNoTurn[3] = {0, 0, 0};

TEST_F(SceneObjectsTest, MarkerLabelHeights)
{
    for (double handle : {1.0, 20.0})
    {
        gSettings.displayHandleSize = handle;
        const float cap = 3.0f * (float) handle;
        SceneMarker m(nullptr, juce::Colour(0xffffff00), "", kNoTurn, true);
        // A new marker: funnel body, label height 3 x handle.
        EXPECT_FLOAT_EQ(m.LabelHeight(), cap);
        EXPECT_EQ(m.LabelNumber(), -1);
        EXPECT_EQ(m.Label().Size(), 0);
        EXPECT_EQ(m.Star().Size(), 1);
        EXPECT_EQ(m.Pointer().Size(), 2); // cone side and top cap
        const struct
        {
            int number;
            float size, height;
        } numbers[] = {{12, 6, std::min(3.0f, cap)}, {5, 6, std::min(3.0f, cap)}, {123, 6, std::min(1.5f, cap)},
                       {1234, 40, std::min(20.0f / 3, cap)}, {7, 0.005f, cap}, {7, 100, std::min(50.0f, cap)}};
        for (const auto& n : numbers)
        {
            m.SetLabelNumber(nullptr, n.number, n.size);
            EXPECT_FLOAT_EQ(m.LabelHeight(), n.height) << n.number << " handle " << handle;
            EXPECT_EQ(m.LabelText(), juce::String(n.number));
            EXPECT_EQ(m.Label().Size(), 1);
        }
        const struct
        {
            const char* text;
            float size, height;
        } texts[] = {{"ABC", 6, std::min(1.0f, cap)}, {"G", 6, std::min(3.0f, cap)}, {"", 0, cap},
                     {"XY", 0.001f, std::min(1.5f * (float) handle, cap)}};
        for (const auto& t : texts)
        {
            m.SetLabelText(nullptr, t.text, t.size);
            EXPECT_FLOAT_EQ(m.LabelHeight(), t.height) << t.text << " handle " << handle;
            EXPECT_EQ(m.LabelNumber(), -1);
        }
    }
}

TEST_F(SceneObjectsTest, MarkerBodyAndUnchangedLabels)
{
    EXPECT_FLOAT_EQ(SceneMarker::BodyFor(6).startRadius, 3);
    EXPECT_FLOAT_EQ(SceneMarker::BodyFor(6).endRadius, 3);
    EXPECT_FLOAT_EQ(SceneMarker::BodyFor(0.009f).startRadius, 0.5f);
    EXPECT_FLOAT_EQ(SceneMarker::BodyFor(0.009f).endRadius, 3);

    SceneMarker m(nullptr, juce::Colour(0xff000080), "T", kNoTurn, false);
    m.SetLabelText(nullptr, "T1", 4);
    const GLMesh* label = m.Label().Get(0);
    const GLMesh* body = m.Body().Get(0);
    // The same size and text rebuild nothing.
    m.SetLabelText(nullptr, "T1", 4);
    EXPECT_EQ(m.Label().Get(0), label);
    EXPECT_EQ(m.Body().Get(0), body);
    m.SetLabelNumber(nullptr, 3, 4);
    m.SetLabelNumber(nullptr, 3, 4);
    label = m.Label().Get(0);
    m.SetLabelNumber(nullptr, 3, 4);
    EXPECT_EQ(m.Label().Get(0), label);
    m.SetLabelNumber(nullptr, 4, 4);
    EXPECT_EQ(m.LabelText(), "4");
}

Position9 At(double x)
{
    Position9 p;
    p.SetZero();
    p.AxisRef(0) = x;
    p.AxisRef(3) = -x;
    return p;
}

TEST_F(SceneObjectsTest, HistoryRingKeepsTheNewest)
{
    gSettings.displayAxisOrigin[0] = 0.5;
    PositionHistory h(juce::Colour(0xff282828));
    EXPECT_EQ(h.Capacity(), PositionHistory::kCapacity);
    EXPECT_TRUE(h.Snapshot().empty());
    for (int i = 0; i < 8193; ++i)
        h.Add(At(i));
    const auto strip = h.Snapshot();
    ASSERT_EQ(strip.size(), 8192u);
    // Newest first, the oldest (0) overwritten; the origin added.
    EXPECT_FLOAT_EQ(strip.front()[0], 8192.5f);
    EXPECT_FLOAT_EQ(strip.front()[3], -8192.0f);
    EXPECT_FLOAT_EQ(strip.back()[0], 1.5f);
    EXPECT_EQ(h.WriteIndex(), 1);

    // Clear keeps the write index; the next position goes to the slot after.
    h.Clear();
    EXPECT_TRUE(h.Snapshot().empty());
    EXPECT_EQ(h.WriteIndex(), 1);
    h.Add(At(7));
    EXPECT_EQ(h.WriteIndex(), 2);
    ASSERT_EQ(h.Snapshot().size(), 1u);
    EXPECT_FLOAT_EQ(h.Snapshot()[0][0], 7.5f);
}

// A history whose allocations above a limit fail.
class ScarceHistory : public PositionHistory
{
public:
    ScarceHistory() : PositionHistory(juce::Colours::white) {}
    int limit = 1 << 30;
    void Shrink(int newLimit)
    {
        limit = newLimit;
        Clear();
    }

protected:
    Entry** AllocateSlots(int n) override { return n > limit ? nullptr : PositionHistory::AllocateSlots(n); }
};

TEST_F(SceneObjectsTest, HistoryShrinksWhenMemoryIsShortAndWrapsItsWriteIndex)
{
    ScarceHistory h;
    for (int i = 0; i < 5000; ++i)
        h.Add(At(i));
    EXPECT_EQ(h.WriteIndex(), 5000);
    h.Shrink(3000);
    EXPECT_EQ(h.Capacity(), 2048);
    EXPECT_LT(h.WriteIndex(), 2048);
    for (int i = 0; i < 3000; ++i)
        h.Add(At(i));
    EXPECT_EQ(h.Snapshot().size(), 2048u);
    EXPECT_FLOAT_EQ(h.Snapshot().front()[0], 2999.0f);
    // Nothing at all: an inactive ring that takes nothing.
    h.Shrink(0);
    EXPECT_EQ(h.Capacity(), 0);
    EXPECT_EQ(h.WriteIndex(), 0);
    h.Add(At(1));
    EXPECT_TRUE(h.Snapshot().empty());
    h.Clear();
    EXPECT_EQ(h.Capacity(), 0);
}

TEST_F(SceneObjectsTest, SampleModelTextLoads)
{
    ObjModel m;
    ASSERT_TRUE(m.LoadText(SampleModel::kObjText).wasOk());
    ASSERT_EQ(m.shapes.size(), 1);
    EXPECT_EQ(m.shapes[0]->mesh.vertices.size(), 6u);
    EXPECT_EQ(m.shapes[0]->mesh.normals.size(), 6u);
    EXPECT_EQ(m.shapes[0]->mesh.indices.size(), 24u);
    SampleModel model(nullptr, juce::Colours::white, 10);
    EXPECT_EQ(model.records.size(), 1u);
    EXPECT_EQ(model.records[0].vertexBuffer, 0u);
}

} // namespace

namespace
{
// Positions arrive on this thread (as from the message thread) while another
// records the strips (as the render thread does). Both run freely, except at
// a few pauses where the adding waits (with a deadline) for a snapshot taken
// there, which must hold every position added so far: the reads fall among
// the adds however the threads are scheduled. A fixed run of adds could end
// before the reading thread first got the processor, as it does when that
// thread starts late.
TEST_F(SceneObjectsTest, HistoryReadWhileAdding)
{
    // Each pause: the adds before it, and the newest of them in the ring (the
    // ring is cleared after position 9000).
    const struct
    {
        int at;
        size_t size;
        int newest;
    } pauses[] = {{1, 1, 0}, {4000, 4000, 3999}, {9001, 0, -1}, {15000, 5999, 14999}};
    std::vector<std::string> expected;
    for (const auto& p : pauses)
        expected.push_back(std::to_string(p.size) + " from " + std::to_string(p.newest));
    for (int lateMs : {0, 1000})
    {
        SCOPED_TRACE("reading thread started " + std::to_string(lateMs) + " ms late");
        PositionHistory h(juce::Colours::white);
        std::atomic<int> asked{-1}, answered{-1};
        std::atomic<bool> done{false}, readerEnded{false};
        std::string fault;
        std::vector<std::string> atPauses;
        LateThreadStart::SetDelayMs(lateMs);
        std::thread reader([&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!done && fault.empty() && std::chrono::steady_clock::now() < deadline)
            {
                const int pause = asked.load();
                const auto strip = h.Snapshot();
                if (strip.size() > (size_t) PositionHistory::kCapacity)
                    fault = "a snapshot of " + std::to_string(strip.size()) + " positions";
                // Newest first, one apart: a consistent ring.
                for (size_t i = 1; i < strip.size() && fault.empty(); ++i)
                    if (strip[i - 1][0] - strip[i][0] != 1.0f)
                        fault = std::to_string(strip[i - 1][0]) + " before " + std::to_string(strip[i][0]);
                if (pause != answered.load())
                {
                    atPauses.push_back(std::to_string(strip.size()) + " from " +
                                       std::to_string(strip.empty() ? -1 : (int) strip.front()[0]));
                    answered = pause;
                }
            }
            readerEnded = true;
        });
        LateThreadStart::SetDelayMs(0);
        size_t next = 0;
        for (int i = 0; i < 20000; ++i)
        {
            if (next < std::size(pauses) && pauses[next].at == i)
            {
                asked = (int) next;
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (answered.load() != (int) next && !readerEnded && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::yield();
                ++next;
            }
            h.Add(At(i));
            if (i == 9000)
                h.Clear();
        }
        done = true;
        reader.join();
        EXPECT_EQ(fault, "");
        EXPECT_EQ(atPauses, expected);
        const auto last = h.Snapshot();
        ASSERT_FALSE(last.empty());
        EXPECT_FLOAT_EQ(last.front()[0], 19999.0f);
    }
}
} // namespace
