/*
 * Opens a window at the stored centre or in the middle of the main display, and saves the centre
 * when it closes. The content pointer owns the component while the JUCE base merely shows it, so
 * the destructor detaches it before deleting it. The close button goes through CloseWithResult,
 * which saves the place, ends the modal state and deletes the window, in that order.
 */
#include "ui/toolkit/MyDocumentWindow.h"

#include "settings/SettingsStruct.h"
#include "ui/toolkit/StopControls.h"
#include "ui/toolkit/UIColours.h"

namespace
{
// True when some connected display holds the point.
bool OnAnyDisplay(juce::Point<int> p)
{
    for (const auto& d : juce::Desktop::getInstance().getDisplays().displays)
        if (d.totalArea.contains(p))
            return true;
    return false;
}

juce::Rectangle<int> MainDisplayArea()
{
    // The user area leaves out task bars and the like; the fixed rectangle serves when there is no
    // primary display.
    if (const auto* d = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return d->userArea;
    return {0, 0, 1024, 768};
}
} // namespace

MyDocumentWindow::MyDocumentWindow(juce::Component*, juce::Component* newContent, bool alwaysOnTop, bool resizable,
                                   bool productTitle, bool allButtons, int width, int height, bool remember)
    : juce::DocumentWindow(productTitle ? "Brevantic" : "", GetUIColour(0),
                           resizable && allButtons ? juce::DocumentWindow::allButtons
                                                   : juce::DocumentWindow::closeButton,
                           true),
      rememberPosition(remember)
{
    setAlwaysOnTop(alwaysOnTop);
    setUsingNativeTitleBar(false);
    setTitleBarHeight(gSettings.displayMenuDlgSize);
    setTitleBarTextCentred(false);

    setResizable(resizable, resizable);
    setResizeLimits(170, 132, 10000, 10000);

    // Width and height are settled separately: width 0 with a content 500 wide gives 500.
    const int w = width > 0 ? width : (newContent != nullptr && newContent->getWidth() > 0 ? newContent->getWidth() : 320);
    const int h =
        height > 0 ? height : (newContent != nullptr && newContent->getHeight() > 0 ? newContent->getHeight() : 240);

    const juce::Point<int> stored(gSettings.displayDlgX, gSettings.displayDlgY);
    // A negative coordinate counts as nothing stored.
    if (rememberPosition && stored.x >= 0 && stored.y >= 0 && OnAnyDisplay(stored))
    {
        setSize(w, h);
        setCentrePosition(stored);
    }
    else
    {
        // A centre on no connected display would open the window out of
        // sight (and a modal one would lock the interface): the main display
        // takes it then, and the stored centre is kept.
        setBounds(juce::Rectangle<int>(w, h).withCentre(MainDisplayArea().getCentre()));
    }

    content.reset(newContent);
    // False: the window does not follow the content's size. The size set above stands, and the
    // content is fitted into it.
    setContentNonOwned(newContent, false);
}

MyDocumentWindow::~MyDocumentWindow()
{
    clearContentComponent();
    content.reset();
}

void MyDocumentWindow::CloseWithResult(int result)
{
    if (rememberPosition)
    {
        const juce::Rectangle<int> b = getScreenBounds();
        gSettings.displayDlgX = b.getX() + b.getWidth() / 2;
        gSettings.displayDlgY = b.getY() + b.getHeight() / 2;
    }
    // This must come before the delete: a modal component that is simply deleted reports 0, which
    // would read as kClosed whatever the result was.
    exitModalState(result);
    delete this;
}

void MyDocumentWindow::closeButtonPressed()
{
    CloseWithResult(kClosed);
}

bool MyDocumentWindow::canModalEventBeSentToComponent(const juce::Component* target)
{
    return StopControls::IsControl(target);
}
