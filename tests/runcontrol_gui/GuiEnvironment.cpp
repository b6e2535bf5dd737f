// JUCE's GUI (message manager, desktop) for the whole test program, on the
// main thread that runs the tests.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <memory>

// Last: Xlib's macros (None, Bool, Status, ...) clash with names above.
#include <X11/Xlib.h>

namespace
{
// A JUCE application installs a handler that ignores X protocol errors (for
// example a property asked of a window when no window manager runs); the
// test program is no JUCE application, so it installs its own.
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

class JuceGuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        XInitThreads();
        XSetErrorHandler(IgnoreXError);
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override { gui.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

::testing::Environment* const sEnvironment = ::testing::AddGlobalTestEnvironment(new JuceGuiEnvironment);
} // namespace
