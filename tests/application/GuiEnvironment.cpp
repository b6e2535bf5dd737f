// JUCE's GUI for the in-process tests, on the main thread that runs them.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <memory>

// Last: Xlib's macros clash with names above.
#include <X11/Xlib.h>

namespace
{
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
