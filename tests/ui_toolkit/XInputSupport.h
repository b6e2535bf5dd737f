#pragma once
// An operator's hands on the test's X server for the in-process GUI suites:
// xdotool moves the pointer, clicks and types while the message loop goes on,
// so every event travels through the X server, the window's focus and JUCE's
// own event handling, as a person's would. The suite's own X server (its
// xvfb-run) is the one xdotool talks to.

#include "GuiTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

namespace XInput
{

// Runs xdotool with the arguments; true when it ended well.
inline ::testing::AssertionResult Xdo(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command{"xdotool"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return GuiTest::RunTool(command);
}

// True when xdotool runs here.
inline bool Available()
{
    static const bool found = static_cast<bool>(Xdo({"getmouselocation"}));
    return found;
}

// What xdotool prints (its standard output), run without the message loop:
// for questions to the X server that need nothing of the program.
inline std::string XdoOutput(const std::string& arguments)
{
    std::string out;
    if (FILE* pipe = ::popen(("xdotool " + arguments + " 2>/dev/null").c_str(), "r"))
    {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            out += buffer;
        ::pclose(pipe);
    }
    return out;
}

// The X window under the pointer as the X server has it.
inline unsigned long WindowUnderPointer()
{
    const std::string shell = XdoOutput("getmouselocation --shell");
    const size_t at = shell.find("WINDOW=");
    return at == std::string::npos ? 0 : std::strtoul(shell.c_str() + at + 7, nullptr, 10);
}

// Notes when any window of the program was last brought to the front.
class RaiseWatch : private juce::ComponentListener
{
public:
    RaiseWatch()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            windows.push_back(desktop.getComponent(i));
        for (auto& w : windows)
            w->addComponentListener(this);
    }
    ~RaiseWatch() override
    {
        for (auto& w : windows)
            if (w != nullptr)
                w->removeComponentListener(this);
    }
    // Milliseconds since a window was last brought to the front.
    juce::uint32 QuietFor() const { return juce::Time::getMillisecondCounter() - last; }

private:
    void componentBroughtToFront(juce::Component&) override { last = juce::Time::getMillisecondCounter(); }

    std::vector<juce::Component::SafePointer<juce::Component>> windows;
    juce::uint32 last = juce::Time::getMillisecondCounter();
};

// The X window that holds the keyboard as the X server has it.
inline unsigned long FocusedWindow()
{
    return std::strtoul(XdoOutput("getwindowfocus").c_str(), nullptr, 10);
}

// Moves the pointer onto the screen point and waits (20 s at most) until
// the X server has the component's own window under it and holding the
// keyboard, and the program's windows have stopped changing their order and
// the keyboard has stayed there for half a second. A window just shown may
// not stand there on the server yet, one opened before it may still be
// raised as its late events come in (the modal one then raised again above
// it), and the focus given to a window as it opens may reach the program
// late: a click meanwhile lands on whatever window is on top at that
// instant, and an editor it opens loses the keyboard to the late focus
// event, as it would for a person. A window that the server does not give
// the keyboard within two seconds asks for it, as the program does when it
// shows a window.
inline ::testing::AssertionResult PointerOnto(juce::Component& c, juce::Point<int> p)
{
    juce::ComponentPeer* peer = c.getPeer();
    if (peer == nullptr)
        return ::testing::AssertionFailure() << "the component is in no window";
    const auto window = static_cast<unsigned long>(reinterpret_cast<juce::pointer_sized_uint>(peer->getNativeHandle()));
    if (!Xdo({"mousemove", std::to_string(p.x), std::to_string(p.y)}))
        return ::testing::AssertionFailure() << "xdotool could not move the pointer";
    RaiseWatch raises;
    unsigned long under = 0;
    unsigned long focused = 0;
    const juce::uint32 start = juce::Time::getMillisecondCounter();
    juce::uint32 focusSince = 0;
    bool asked = false;
    const bool there = GuiTest::WaitFor([&] {
        const juce::uint32 now = juce::Time::getMillisecondCounter();
        under = WindowUnderPointer();
        focused = FocusedWindow();
        if (focused != window)
        {
            focusSince = 0;
            if (!asked && now - start >= 2000 && c.getPeer() == peer)
            {
                peer->grabFocus();
                asked = true;
            }
        }
        else if (focusSince == 0)
            focusSince = now;
        return under == window && raises.QuietFor() >= 500 && focusSince != 0 && now - focusSince >= 500;
    });
    if (!there)
        return ::testing::AssertionFailure() << "the X server has window " << under << " under " << p.toString()
                                             << " and window " << focused << " holding the keyboard, not the "
                                             << "component's " << window << ", or the windows kept changing "
                                             << "their order";
    return ::testing::AssertionSuccess();
}

// Moves the pointer onto the point of the component (its coordinates) and
// clicks the left button count times, the clicks a tenth of a second apart.
inline ::testing::AssertionResult Click(juce::Component& c, juce::Point<int> at, int count = 1)
{
    if (::testing::AssertionResult onto = PointerOnto(c, c.localPointToGlobal(at)); !onto)
        return onto;
    ::testing::AssertionResult clicked =
        Xdo({"click", "--repeat", std::to_string(count), "--delay", "100", "1"});
    GuiTest::Settle();
    return clicked;
}

inline ::testing::AssertionResult ClickCentre(juce::Component& c, int count = 1)
{
    return Click(c, c.getLocalBounds().getCentre(), count);
}

// Types the text into the window that holds the keyboard.
inline ::testing::AssertionResult Type(const juce::String& text)
{
    ::testing::AssertionResult typed = Xdo({"type", "--delay", "20", "--", text.toStdString()});
    GuiTest::Settle();
    return typed;
}

// Presses keys by their names ("Return", "ctrl+a", "BackSpace").
inline ::testing::AssertionResult Keys(const std::string& keys)
{
    ::testing::AssertionResult pressed = Xdo({"key", "--delay", "20", keys});
    GuiTest::Settle();
    return pressed;
}

// Clicks the value box of a slider (its first child label), selects what it
// shows, types the text (nothing: the box emptied) and presses Return, then
// waits until the box is no longer edited.
inline ::testing::AssertionResult EnterIntoBox(juce::Label& box, const juce::String& text)
{
    if (auto r = ClickCentre(box); !r)
        return r;
    if (!GuiTest::WaitFor([&] { return box.isBeingEdited(); }))
    {
        const juce::Point<int> p = box.localPointToGlobal(box.getLocalBounds().getCentre());
        juce::Component* under = juce::Desktop::getInstance().findComponentAt(p);
        return ::testing::AssertionFailure()
               << "the box did not open its editor; clicked at " << p.toString() << " on "
               << (under != nullptr ? typeid(*under).name() : "nothing") << " in "
               << (under != nullptr ? under->getTopLevelComponent()->getName() : juce::String()) << "; box "
               << box.getScreenBounds().toString() << ", mouse "
               << (juce::Desktop::getInstance().getMainMouseSource().isDragging() ? "held down" : "up")
               << ", modal "
               << (juce::Component::getCurrentlyModalComponent() != nullptr
                       ? juce::Component::getCurrentlyModalComponent()->getName()
                       : juce::String("none"));
    }
    if (auto r = Keys("ctrl+a"); !r)
        return r;
    if (auto r = text.isEmpty() ? Keys("BackSpace") : Type(text); !r)
        return r;
    if (auto r = Keys("Return"); !r)
        return r;
    if (!GuiTest::WaitFor([&] { return !box.isBeingEdited(); }))
        return ::testing::AssertionFailure() << "the box still edits after Return";
    GuiTest::Settle();
    return ::testing::AssertionSuccess();
}

// The number of pixels of the image whose colour is clearly red (the mark
// of a refused field).
inline int RedPixels(const juce::Image& image)
{
    int red = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const juce::Colour c = image.getPixelAt(x, y);
            if (c.getRed() > c.getGreen() + 60 && c.getRed() > c.getBlue() + 60)
                ++red;
        }
    return red;
}

// The relative luminance of a colour (sRGB, alpha ignored).
inline double Luminance(juce::Colour c)
{
    auto channel = [](juce::uint8 v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.getRed()) + 0.7152 * channel(c.getGreen()) + 0.0722 * channel(c.getBlue());
}

// The contrast ratio of two colours: 1 (alike) to 21 (black on white).
inline double Contrast(juce::Colour a, juce::Colour b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of written text with its ground in a picture of it: the
// ground is the picture's most frequent colour, the text its pixel most
// unlike the ground.
inline double TextContrast(const juce::Image& image)
{
    std::map<juce::uint32, int> counts;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ++counts[image.getPixelAt(x, y).withAlpha(1.0f).getARGB()];
    if (counts.empty())
        return 1.0;
    juce::uint32 ground = counts.begin()->first;
    for (const auto& [argb, n] : counts)
        if (n > counts[ground])
            ground = argb;
    double best = 1.0;
    for (const auto& [argb, n] : counts)
        best = std::max(best, Contrast(juce::Colour(argb), juce::Colour(ground)));
    return best;
}

} // namespace XInput
