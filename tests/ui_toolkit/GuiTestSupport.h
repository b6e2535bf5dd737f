#pragma once
// Driving real JUCE components on the test's X server.
//
// A TestWindow is a desktop window; widgets are added to it and operated
// through the window's juce::ComponentPeer (handleMouseEvent,
// handleMouseWheel, handleKeyPress), so hit-testing, focus and drag detection
// are JUCE's own. Deliveries that JUCE posts (text-change messages, change
// broadcasts, async updates, menus) are awaited by running the message loop.

#include "settings/SettingsStruct.h"
#include "ui/toolkit/MyBaseComp.h"
#include "ui/toolkit/MyDocumentWindow.h"
#include "ui/toolkit/MyLookAndFeel.h"
#include "ui/toolkit/UIColours.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace GuiTest
{

// Runs the message loop for about ms milliseconds.
inline void RunLoop(int ms = 20)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

// Runs the message loop until cond() holds; false when it does not within the deadline.
inline bool WaitFor(const std::function<bool()>& cond, int seconds = 20)
{
    const juce::uint32 end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(seconds) * 1000u;
    while (!cond())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        RunLoop(5);
    }
    return true;
}

// Runs a program (looked up in PATH) while the message loop goes on; true
// when it ended with 0 within the time, else why not. Started with
// posix_spawn: juce::ChildProcess builds the argument list after fork(),
// and an allocation there can hang the child for good when another thread
// held the sanitizer's allocator at the fork.
inline ::testing::AssertionResult RunTool(const std::vector<std::string>& arguments, int seconds = 10)
{
    std::string line;
    for (const std::string& a : arguments)
        line += (line.empty() ? "" : " ") + a;
    char errPath[] = "/tmp/brev-tool-XXXXXX";
    const int errFd = mkstemp(errPath);
    if (errFd < 0)
        return ::testing::AssertionFailure() << line << ": no file for its errors";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(errFd);
    auto errors = [&] {
        std::string text = juce::File(errPath).loadFileAsString().trim().toStdString();
        unlink(errPath);
        return text;
    };
    if (spawned != 0)
    {
        errors();
        return ::testing::AssertionFailure() << line << " did not start";
    }
    int status = 0;
    bool ended = false;
    WaitFor([&] { return ended = waitpid(pid, &status, WNOHANG) == pid; }, seconds);
    if (!ended)
    {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return ::testing::AssertionFailure() << line << " still runs after " << seconds << " s: " << errors();
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return ::testing::AssertionFailure() << line << " ended with " << status << ": " << errors();
    errors();
    return ::testing::AssertionSuccess();
}

// True when every pixel of the image is fully transparent.
inline bool AllClear(const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() != 0)
                return false;
    return true;
}

// How many pixels two pictures of one size differ in; -1 for sizes that differ.
inline int DifferentPixels(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return -1;
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += a.getPixelAt(x, y) != b.getPixelAt(x, y) ? 1 : 0;
    return n;
}

// Lets every message posted so far be delivered.
inline void Settle()
{
    RunLoop(30);
}

// Event times: each event is 10 ms after the last; separate clicks are a
// second apart so that JUCE never sees a double click.
inline juce::int64& EventClock()
{
    static juce::int64 t = juce::Time::currentTimeMillis();
    return t;
}
inline juce::int64 NextTime(int stepMs = 10)
{
    return EventClock() += stepMs;
}

// The peer and peer position of a point given in target's coordinates.
struct PeerPoint
{
    juce::ComponentPeer* peer;
    juce::Point<float> pos;
};
inline PeerPoint ToPeer(juce::Component& target, juce::Point<int> at)
{
    juce::Component* top = target.getTopLevelComponent();
    return {top->getPeer(), top->getLocalPoint(&target, at).toFloat()};
}

inline void MouseEvent(juce::Component& target, juce::Point<int> at, juce::ModifierKeys mods, int stepMs = 10)
{
    PeerPoint p = ToPeer(target, at);
    ASSERT_NE(p.peer, nullptr);
    // JUCE also asks where the pointer really is (a button pressed and dragged
    // off does not click): the X pointer goes along with the events.
    juce::Desktop::setMousePosition(target.localPointToGlobal(at));
    juce::ModifierKeys::currentModifiers = mods;
    p.peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, p.pos, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             NextTime(stepMs));
}

inline void MouseDown(juce::Component& target, juce::Point<int> at,
                      juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
{
    MouseEvent(target, at, juce::ModifierKeys(), 1000); // moved there first, a second after anything else
    MouseEvent(target, at, buttons);
}
inline void MouseDrag(juce::Component& target, juce::Point<int> at,
                      juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
{
    MouseEvent(target, at, buttons);
}
inline void MouseUp(juce::Component& target, juce::Point<int> at)
{
    MouseEvent(target, at, juce::ModifierKeys());
}
inline void Click(juce::Component& target, juce::Point<int> at,
                  juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
{
    MouseDown(target, at, buttons);
    MouseUp(target, at);
}
// Two clicks 10 ms apart on one spot: a double click.
inline void DoubleClick(juce::Component& target, juce::Point<int> at)
{
    MouseDown(target, at);
    MouseUp(target, at);
    MouseEvent(target, at, juce::ModifierKeys::leftButtonModifier);
    MouseUp(target, at);
}
inline void ClickCentre(juce::Component& target,
                        juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
{
    Click(target, target.getLocalBounds().getCentre(), buttons);
}

// One wheel event over the point; keyboard modifiers as held during it.
inline void Wheel(juce::Component& target, juce::Point<int> at, float deltaX, float deltaY,
                  juce::ModifierKeys keys = {}, bool reversed = false)
{
    PeerPoint p = ToPeer(target, at);
    ASSERT_NE(p.peer, nullptr);
    juce::Desktop::setMousePosition(target.localPointToGlobal(at));
    juce::ModifierKeys::currentModifiers = keys;
    juce::MouseWheelDetails w{};
    w.deltaX = deltaX;
    w.deltaY = deltaY;
    w.isReversed = reversed;
    w.isSmooth = false;
    w.isInertial = false;
    p.peer->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, p.pos, NextTime(1000), w);
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
}

// Key presses go to the focused component of the window's peer.
inline void Key(juce::ComponentPeer& peer, const juce::KeyPress& key)
{
    juce::ModifierKeys::currentModifiers = key.getModifiers();
    peer.handleKeyPress(key);
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
}
// Types each character (code point) of the text as one key press.
inline void Type(juce::ComponentPeer& peer, const juce::String& text)
{
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const juce::juce_wchar c = *p;
        Key(peer, juce::KeyPress(static_cast<int>(c), juce::ModifierKeys(), c));
    }
}
inline void Ctrl(juce::ComponentPeer& peer, char c)
{
    Key(peer, juce::KeyPress(c, juce::ModifierKeys::ctrlModifier, 0));
}
inline void Return(juce::ComponentPeer& peer)
{
    Key(peer, juce::KeyPress(juce::KeyPress::returnKey));
}

// A plain desktop window away from the pointer's start (the screen centre).
class TestWindow : public juce::Component
{
public:
    explicit TestWindow(int w = 600, int h = 450)
    {
        setOpaque(true);
        setBounds(10, 10, w, h);
        addToDesktop(0);
        setVisible(true);
        // Mapped and focused before any input is sent.
        const bool focused = WaitFor([this] {
            getPeer()->grabFocus();
            return getPeer()->isFocused();
        });
        EXPECT_TRUE(focused) << "the test window never got the input focus";
    }
    ~TestWindow() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        removeFromDesktop();
        Settle();
    }
    void paint(juce::Graphics& g) override { g.fillAll(GetUIColour(0)); }

    juce::ComponentPeer& Peer() { return *getPeer(); }
    void Type(const juce::String& text) { GuiTest::Type(Peer(), text); }
    void Ctrl(char c) { GuiTest::Ctrl(Peer(), c); }
    void Return() { GuiTest::Return(Peer()); }
};

// Every callback a listener received, in order.
struct Call
{
    Call(std::string k, MyBaseComp* s) : kind(std::move(k)), sender(s) {}
    std::string kind; // "Clicked", "Int", "Double", "Text", "Toggle", "UInt64"
    MyBaseComp* sender = nullptr;
    juce::int64 i = 0;       // Int / UInt64 value, Toggle index
    double d = 0.0;          // Double value
    juce::String text;       // Text
    bool state = false;      // Toggle state
    int count = 0;           // Toggle number of buttons
};

class RecordingListener : public MyBaseComp::Listener
{
public:
    std::vector<Call> calls;

    void Clicked(MyBaseComp* s) override { calls.emplace_back("Clicked", s); }
    void IntValueChanged(MyBaseComp* s, int v) override
    {
        Call c{"Int", s};
        c.i = v;
        calls.push_back(c);
    }
    void DoubleValueChanged(MyBaseComp* s, double v) override
    {
        Call c{"Double", s};
        c.d = v;
        calls.push_back(c);
    }
    void TextChanged(MyBaseComp* s, const juce::String& t) override
    {
        Call c{"Text", s};
        c.text = t;
        calls.push_back(c);
    }
    void ToggleChanged(MyBaseComp* s, int index, bool state, int count) override
    {
        Call c{"Toggle", s};
        c.i = index;
        c.state = state;
        c.count = count;
        calls.push_back(c);
    }
    void UInt64ValueChanged(MyBaseComp* s, uint64_t v) override
    {
        Call c{"UInt64", s};
        c.i = static_cast<juce::int64>(v);
        calls.push_back(c);
    }
};

// The first child of type T (depth-first) below c.
template <class T>
T* FindChild(juce::Component& c, const std::function<bool(T&)>& match = nullptr)
{
    for (auto* child : c.getChildren())
    {
        if (auto* t = dynamic_cast<T*>(child))
            if (!match || match(*t))
                return t;
        if (auto* deeper = FindChild<T>(*child, match))
            return deeper;
    }
    return nullptr;
}

// The first desktop window holding a component of type T.
template <class T>
T* FindOnDesktop()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* top = desktop.getComponent(i))
        {
            if (auto* t = dynamic_cast<T*>(top))
                return t;
            if (auto* t = FindChild<T>(*top))
                return t;
        }
    return nullptr;
}

// Colour-set state is global: each test starts from the grey set with
// expressions evaluated, and puts the colour table back.
class GuiFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedSet = gSettings.displayColorSet;
        savedEval = gSettings.displayDoEval;
        gSettings.displayColorSet = 1;
        gSettings.displayDoEval = 1;
    }
    void TearDown() override
    {
        gSettings.displayColorSet = savedSet;
        gSettings.displayDoEval = savedEval;
        Settle();
    }

private:
    int savedSet = 0;
    int savedEval = 0;
};

// Colour channels within tolerance, alpha within alphaTolerance.
inline bool ColourNear(juce::Colour a, juce::Colour b, int tolerance = 1, int alphaTolerance = 1)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance && std::abs(a.getAlpha() - b.getAlpha()) <= alphaTolerance;
}

// Pixels of the image whose colour channels are within tolerance of the colour (any alpha).
inline int CountNear(const juce::Image& image, juce::Colour colour, int tolerance)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += ColourNear(image.getPixelAt(x, y), colour, tolerance, 255) ? 1 : 0;
    return n;
}

// The direct child of type T of c, or null.
template <class T>
T* DirectChild(juce::Component& c)
{
    for (auto* child : c.getChildren())
        if (auto* t = dynamic_cast<T*>(child))
            return t;
    return nullptr;
}

// Every dialog window on the desktop.
inline std::vector<MyDocumentWindow*> OpenDialogWindows()
{
    std::vector<MyDocumentWindow*> found;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* w = dynamic_cast<MyDocumentWindow*>(desktop.getComponent(i)))
            found.push_back(w);
    return found;
}

// The program's look-and-feel as every component's default, with the menu
// sizes of the default settings (displayMenuSize 24, title bars 20 pixels);
// the window-place and read-only settings are put back afterwards, and
// dialog windows a failed test left open are closed.
class LookAndFeelFixture : public GuiFixture
{
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        saved = {gSettings.displayMenuSize, gSettings.displayMenuDlgSize, gSettings.displayDlgX,
                 gSettings.displayDlgY, gSettings.saveDisabled};
        gSettings.displayMenuSize = 24;
        gSettings.displayMenuDlgSize = 20;
        gSettings.displayDlgX = -1;
        gSettings.displayDlgY = -1;
        gSettings.saveDisabled = 0;
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    }
    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        Settle();
        for (MyDocumentWindow* w : OpenDialogWindows())
            delete w;
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        gSettings.displayMenuSize = saved[0];
        gSettings.displayMenuDlgSize = saved[1];
        gSettings.displayDlgX = saved[2];
        gSettings.displayDlgY = saved[3];
        gSettings.saveDisabled = saved[4];
        GuiFixture::TearDown();
    }

    MyLookAndFeel lookAndFeel;

private:
    std::vector<int> saved;
};

} // namespace GuiTest
