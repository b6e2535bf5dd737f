// The dialog window: its size from the arguments or the content, its place
// (remembered centre, main display), its result codes with the window gone,
// and its resize limits under the mouse.

#include "GuiTestSupport.h"

#include <optional>

using namespace GuiTest;

namespace
{

class DocumentWindowTest : public LookAndFeelFixture
{
};

juce::Component* Content(int w, int h)
{
    auto* c = new juce::Component();
    c->setSize(w, h);
    return c;
}

juce::Point<int> MainCentre()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea.getCentre();
}

TEST_F(DocumentWindowTest, SizeFromArgumentsThenContentThenDefault)
{
    struct Case
    {
        int contentW, contentH, width, height;
        int expectW, expectH;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 320, 240},       // nothing known
        {0, 0, 500, 0, 500, 240},     // width given, content of height 0
        {0, 0, 0, 300, 320, 300},
        {200, 150, 0, 0, 200, 150},   // the content's size
        {200, 150, 600, 400, 600, 400}, // given sizes win
        {200, 0, 0, 0, 200, 240},     // each falls back on its own
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.contentW << "x" << c.contentH << " " << c.width << "x" << c.height);
        juce::Component* content = Content(c.contentW, c.contentH);
        auto* w = new MyDocumentWindow(nullptr, content, false, false, false, false, c.width, c.height, true);
        EXPECT_EQ(w->getWidth(), c.expectW);
        EXPECT_EQ(w->getHeight(), c.expectH);
        EXPECT_EQ(w->getBounds().getCentre(), MainCentre());
        EXPECT_EQ(w->GetContent(), content);
        EXPECT_EQ(w->getContentComponent(), content);
        EXPECT_TRUE(w->isOnDesktop());
        EXPECT_FALSE(w->isUsingNativeTitleBar());
        EXPECT_EQ(w->getTitleBarHeight(), 20);
        EXPECT_EQ(w->getName(), "");
        EXPECT_EQ(w->getBackgroundColour(), GetUIColour(0));
        // Not resizable and not all buttons: the close button alone.
        EXPECT_NE(w->getCloseButton(), nullptr);
        EXPECT_EQ(w->getMinimiseButton(), nullptr);
        EXPECT_EQ(w->getMaximiseButton(), nullptr);
        w->CloseWithResult(1);
    }

    // The product title, and all buttons only for a resizable window.
    auto* w = new MyDocumentWindow(nullptr, Content(0, 0), true, true, true, true, 0, 0, false);
    EXPECT_EQ(w->getName(), "Brevantic");
    EXPECT_TRUE(w->isAlwaysOnTop());
    EXPECT_TRUE(w->isResizable());
    EXPECT_NE(w->getMinimiseButton(), nullptr);
    EXPECT_NE(w->getMaximiseButton(), nullptr);
    w->CloseWithResult(1);
    w = new MyDocumentWindow(nullptr, Content(0, 0), false, false, false, true, 0, 0, false);
    EXPECT_EQ(w->getMaximiseButton(), nullptr);
    EXPECT_FALSE(w->isResizable());
    w->CloseWithResult(1);
}

TEST_F(DocumentWindowTest, StoredCentreOnAConnectedDisplayOnly)
{
    struct Case
    {
        int x, y;
        bool remember;
        std::optional<juce::Point<int>> centre; // none: the main display's centre
    };
    const Case cases[] = {
        {-1, -1, true, {}},
        {300, 200, true, juce::Point<int>(300, 200)},
        {300, 200, false, {}},         // a window that does not remember
        {-1, 200, true, {}},           // half a centre is none
        {0, 0, true, juce::Point<int>(0, 0)},
        {10000, 10000, true, {}},      // on no display: the main display takes it
        {300, 10000, true, {}},
        {10000, 300, true, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << (c.remember ? " remembered" : ""));
        gSettings.displayDlgX = c.x;
        gSettings.displayDlgY = c.y;
        auto* w = new MyDocumentWindow(nullptr, Content(0, 0), false, false, false, false, 0, 0, c.remember);
        EXPECT_EQ(w->getBounds().getCentre(), c.centre.value_or(MainCentre()));
        EXPECT_EQ(w->getWidth(), 320);
        // Opening never changes the stored centre.
        EXPECT_EQ(gSettings.displayDlgX, c.x);
        EXPECT_EQ(gSettings.displayDlgY, c.y);
        delete w;
    }
}

TEST_F(DocumentWindowTest, ClosedCentreOpensTheNextWindow)
{
    // A window that does not remember leaves the stored centre alone.
    auto* plain = new MyDocumentWindow(nullptr, Content(0, 0), false, false, false, false, 0, 0, false);
    plain->setTopLeftPosition(50, 60);
    plain->CloseWithResult(2);
    EXPECT_EQ(gSettings.displayDlgX, -1);
    EXPECT_EQ(gSettings.displayDlgY, -1);

    auto* first = new MyDocumentWindow(nullptr, Content(0, 0), false, true, false, false, 301, 201, true);
    EXPECT_EQ(first->getBounds().getCentre(), MainCentre());
    first->setTopLeftPosition(100, 80);
    first->CloseWithResult(2);
    // x + w / 2 and y + h / 2, truncated.
    EXPECT_EQ(gSettings.displayDlgX, 100 + 150);
    EXPECT_EQ(gSettings.displayDlgY, 80 + 100);

    auto* second = new MyDocumentWindow(nullptr, Content(0, 0), false, false, false, false, 400, 300, true);
    EXPECT_EQ(second->getBounds(), juce::Rectangle<int>(250 - 200, 180 - 150, 400, 300));
    second->CloseWithResult(1);
    EXPECT_EQ(gSettings.displayDlgX, 250);
    EXPECT_EQ(gSettings.displayDlgY, 180);
}

// A content with a Cancel and an OK button that close the window.
class OkCancelContent : public juce::Component
{
public:
    OkCancelContent()
    {
        cancel.onClick = [this] { Close(MyDocumentWindow::kCancel); };
        ok.onClick = [this] { Close(MyDocumentWindow::kOk); };
        addAndMakeVisible(cancel);
        addAndMakeVisible(ok);
        setSize(240, 100);
    }
    void resized() override
    {
        cancel.setBounds(20, 60, 90, 25);
        ok.setBounds(130, 60, 90, 25);
    }
    juce::TextButton cancel{"Cancel"};
    juce::TextButton ok{"OK"};

private:
    void Close(int result)
    {
        if (auto* w = findParentComponentOfClass<MyDocumentWindow>())
            w->CloseWithResult(result);
    }
};

TEST_F(DocumentWindowTest, ModalResultsWithTheWindowGone)
{
    for (int expected : {0, 1, 2})
    {
        SCOPED_TRACE(expected);
        auto* content = new OkCancelContent();
        auto* window = new MyDocumentWindow(nullptr, content, false, true, true, true, 0, 0, false);
        window->setVisible(true);
        juce::Component::SafePointer<MyDocumentWindow> alive(window);
        std::optional<int> result;
        window->enterModalState(true, juce::ModalCallbackFunction::create([&result](int r) { result = r; }), false);
        ASSERT_TRUE(window->isCurrentlyModal());

        if (expected == 0)
            ClickCentre(*window->getCloseButton());
        else
            ClickCentre(expected == 1 ? content->cancel : content->ok);

        ASSERT_TRUE(WaitFor([&] { return result.has_value(); }));
        EXPECT_EQ(*result, expected);
        EXPECT_EQ(alive.getComponent(), nullptr);
        EXPECT_TRUE(OpenDialogWindows().empty());
        EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    }

    // Not modal: closing just deletes the window.
    auto* window = new MyDocumentWindow(nullptr, new OkCancelContent(), false, false, false, false, 0, 0, false);
    juce::Component::SafePointer<MyDocumentWindow> alive(window);
    window->setVisible(true);
    ClickCentre(*window->getCloseButton());
    EXPECT_EQ(alive.getComponent(), nullptr);
}

TEST_F(DocumentWindowTest, ResizeLimitsUnderADrag)
{
    auto* window = new MyDocumentWindow(nullptr, Content(0, 0), false, true, false, true, 400, 300, false);
    window->setTopLeftPosition(100, 100);
    window->setVisible(true);
    auto* corner = DirectChild<juce::ResizableCornerComponent>(*window);
    ASSERT_NE(corner, nullptr);

    struct Case
    {
        juce::Point<int> drag; // from the corner's centre, in pixels
        int w, h;
    };
    const Case cases[] = {
        {{-1000, -1000}, 170, 132},
        {{100, 50}, 500, 350},
        {{20000, 20000}, 10000, 10000},
        {{-231, -169}, 170, 132},
        {{-229, -167}, 171, 133},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.drag.toString());
        window->setSize(400, 300);
        // Points in the window's frame: the corner moves with the drag.
        const juce::Point<int> start = corner->getBounds().getCentre();
        MouseDown(*window, start);
        MouseDrag(*window, start + c.drag / 2);
        MouseDrag(*window, start + c.drag);
        MouseUp(*window, start + c.drag);
        EXPECT_EQ(window->getWidth(), c.w);
        EXPECT_EQ(window->getHeight(), c.h);
        EXPECT_EQ(window->getPosition(), juce::Point<int>(100, 100));
    }
    window->CloseWithResult(0);
}

} // namespace
