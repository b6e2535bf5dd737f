// The two-pane splitter: placing panes and bar, and dragging the bar.

#include "GuiTestSupport.h"

#include "ui/mainwindow/PanelManager.h"

#include <gtest/gtest.h>

namespace
{
// Checks the two-pane splitter first as plain arithmetic and then with a mouse. Each table row
// gives an area width, a stored position and the edge it is measured from, together with the
// expected pane bounds. The drag tests put a manager, two panes and a real bar into a window, and
// the manager lays them out again whenever the host is resized.
struct SplitCase
{
    int width;
    int position;
    int anchor;
    int firstWidth;
    int secondX;
    int secondWidth;
};

class Splitter : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(Splitter, PlacesPanesAndBar)
{
    const SplitCase c = GetParam();
    juce::Component a, b, barComponent;
    PanelManager m(0);
    // The number is the pane's minimum width, so the first pane needs 250 pixels and the second
    // needs 100.
    m.SetFirst(&a, 250);
    m.SetSecond(&b, 100);
    m.SetBar(&barComponent, 3, c.position, c.anchor);
    m.SetFirstVisible(true);
    m.SetSecondVisible(true);
    m.Layout({0, 0, c.width, 400});
    EXPECT_EQ(a.getBounds(), juce::Rectangle<int>(0, 0, c.firstWidth, 400));
    EXPECT_EQ(barComponent.getBounds(), juce::Rectangle<int>(c.firstWidth, 0, 3, 400));
    EXPECT_EQ(b.getBounds(), juce::Rectangle<int>(c.secondX, 0, c.secondWidth, 400));
    EXPECT_EQ(m.GetPosition(), c.position) << "the stored position is never clamped";
    EXPECT_TRUE(barComponent.isVisible());
}

// In row one, 50 is raised to the minimum of 250, the bar takes 3, and 747 remain. In row two,
// 2000 is cut to 1000 - 100 = 900, and the bar comes out of the second pane, leaving 97. In row
// three, 300 cannot hold both minimums, so the first pane gets half. Row four measures from the
// right: 1000 - 260 - 3 = 737.
INSTANTIATE_TEST_SUITE_P(Table, Splitter,
                         ::testing::Values(SplitCase{1000, 50, 0, 250, 253, 747}, SplitCase{1000, 2000, 0, 900, 903, 97},
                                           SplitCase{300, 200, 0, 150, 153, 147},
                                           SplitCase{1000, 260, 1, 737, 740, 260}));

TEST(SplitterPanes, HiddenPaneGivesTheOtherTheWholeAreaAndHidesTheBar)
{
    juce::Component a, b, barComponent;
    PanelManager m(1);
    m.SetFirst(&a, 50);
    m.SetSecond(&b, 50);
    m.SetBar(&barComponent, 3, 100, 0);
    EXPECT_FALSE(barComponent.isVisible()) << "both panes start hidden";
    m.SetSecondVisible(true);
    // The area does not start at zero, so the results also show that its offset is carried into
    // the bounds.
    m.Layout({5, 10, 200, 300});
    EXPECT_EQ(b.getBounds(), juce::Rectangle<int>(5, 10, 200, 300));
    EXPECT_FALSE(a.isVisible());
    EXPECT_FALSE(barComponent.isVisible());
    m.SetFirstVisible(true);
    m.Layout({5, 10, 200, 300});
    EXPECT_EQ(a.getBounds(), juce::Rectangle<int>(5, 10, 200, 100)) << "stacked: the position is the height";
    // The second pane starts at 10 + 100 + 3 = 113 and gets the remaining 300 - 103 = 197.
    EXPECT_EQ(b.getBounds(), juce::Rectangle<int>(5, 113, 200, 197));
    EXPECT_EQ(m.GetBarStart(), 110);
}

// The divider follows the mouse on either anchor, through real input.
class BarDrag : public GuiTest::LookAndFeelFixture, public ::testing::WithParamInterface<int>
{
};

struct SplitHost : public juce::Component
{
    PanelManager manager{0};
    PanelManagerBar bar{manager};
    juce::Component a, b;
    SplitHost(int anchor)
    {
        manager.SetFirst(&a, 250);
        manager.SetSecond(&b, 100);
        manager.SetBar(&bar, 3, 260, anchor);
        addAndMakeVisible(a);
        addAndMakeVisible(b);
        addAndMakeVisible(bar);
        // These calls come after the children are added, because addAndMakeVisible shows a
        // component regardless of what the manager had decided.
        manager.SetFirstVisible(true);
        manager.SetSecondVisible(true);
    }
    void resized() override { manager.Layout(getLocalBounds()); }
};

TEST_P(BarDrag, MovesTheBarByTheMouseDistance)
{
    GuiTest::TestWindow window(1000, 300);
    SplitHost host(GetParam());
    host.setBounds(0, 0, 1000, 300);
    window.addAndMakeVisible(host);
    GuiTest::Settle();
    // Towards the side that keeps both panes above their minimums.
    const int d = GetParam() == 0 ? 37 : -37;
    const int start = host.bar.getX();
    ASSERT_EQ(start, GetParam() == 0 ? 260 : 737);
    // Points in the host's coordinates: the bar itself moves under the mouse.
    GuiTest::MouseDown(host, {start + 1, 150});
    // A stop halfway shows that the end position depends on the whole distance from the press and
    // does not add up the single steps.
    GuiTest::MouseDrag(host, {start + 1 + d / 2, 150});
    GuiTest::MouseDrag(host, {start + 1 + d, 150});
    GuiTest::MouseUp(host, {start + 1 + d, 150});
    GuiTest::Settle();
    EXPECT_EQ(host.bar.getX(), start + d);
    EXPECT_EQ(host.a.getWidth(), start + d);
    EXPECT_EQ(host.b.getX(), start + d + 3);
}

INSTANTIATE_TEST_SUITE_P(Anchors, BarDrag, ::testing::Values(0, 1));
} // namespace
