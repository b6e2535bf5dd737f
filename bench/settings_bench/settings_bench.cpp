// settings_bench: how long do building the settings window and switching its
// pages take?
//
// The window opens from the menu and each click in its page list deletes the
// shown page and builds the next, so both must feel immediate. Measured over
// 20 rounds (--rounds) on a default profile with its command table (no
// controller, no discovery), after one round that is not timed (fonts and
// images are loaded the first time they are drawn): building the window
// content (its shortcut entries and kinematics copies, the first page) shown
// in a desktop window, and selecting every registered page in turn, each
// selection followed by a paint of the window. Targets in an optimised
// build: below 20 ms a build, below 30 ms a switch, on average over the
// rounds, for all switches and for each page. Needs an X display (run it
// under xvfb-run):
//
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBREV_BENCH=ON
//   cmake --build build/release --target settings_bench
//   xvfb-run -a build/release/bench/settings_bench
//
//   settings_bench [--rounds N] [--target-scale F]
//
// --rounds sets the timed rounds (1 to 1000, default 20); --target-scale
// multiplies the targets (0: targets no run meets).
//
// Prints the number of pages, then for builds and switches the mean and the
// slowest time in milliseconds, with the target, the switch to each page
// (the Colors page builds 39 colour pickers, the Shortcuts page a table of
// every command), and the Shortcuts table scrolled through all its entries.
// A mean that misses its target (the build's, the switches' or one page's)
// is marked "MISSED" and the exit code is 1; 2 for a command line it does
// not take.

#include "BenchOptions.h"
#include "BenchProfile.h"
#include "app/Command.h"
#include "settings/SettingsStruct.h"
#include "ui/settings/Form_Settings.h"
#include "ui/settings/SettingsPageList.h"
#include "ui/toolkit/MyLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Bool, Status, ...) clash with names above.
#include <X11/Xlib.h>

namespace
{
// Without a window manager some window properties are refused; JUCE's own
// applications ignore X protocol errors, and so does the benchmark.
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

struct Figures
{
    double sum = 0.0;
    double worst = 0.0;
    int count = 0;
    void Add(double ms)
    {
        sum += ms;
        worst = std::max(worst, ms);
        ++count;
    }
    double Mean() const { return count > 0 ? sum / count : 0.0; }
};

// The table of the page shown, when it has one (the Shortcuts page).
juce::TableListBox* FindTable(juce::Component& c)
{
    for (auto* child : c.getChildren())
    {
        if (auto* t = dynamic_cast<juce::TableListBox*>(child))
            return t;
        if (auto* t = FindTable(*child))
            return t;
    }
    return nullptr;
}

// Paints the component as the screen would show it.
void Paint(juce::Component& c)
{
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    c.paintEntireComponent(g, true);
}
} // namespace

int main(int argc, char** argv)
{
    int rounds = 20;
    double scale = 1.0;
    BenchOptions options;
    options.Count("--rounds", 1, 1000, rounds).Scale("--target-scale", scale);
    if (!options.Parse(argc, argv, "settings_bench [--rounds N] [--target-scale F]"))
        return 2;
    const double buildTarget = 20.0 * scale, switchTarget = 30.0 * scale;

    XSetErrorHandler(IgnoreXError);
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::File folder = MakeBenchProfile("settings_bench");
    MyLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    int result = 0;
    {
        auto commands = std::make_unique<Command>();
        gCommand = commands.get();
        const int pages = SettingsPageList::GetList().size();

        juce::Component window;
        window.setBounds(10, 10, 778, 728);
        window.addToDesktop(0);
        window.setVisible(true);

        Figures build, change, unused;
        std::vector<Figures> perPage(static_cast<size_t>(std::max(pages, 1)));
        Figures scroll;
        for (int round = -1; round < rounds; ++round)
        {
            Figures& builds = round < 0 ? unused : build;
            Figures& changes = round < 0 ? unused : change;
            SettingsStruct copy(gSettings);
            gSettings.settingsPageNumber = 0;
            auto t0 = Clock::now();
            auto form = std::make_unique<Form_Settings>(copy);
            form->setBounds(window.getLocalBounds());
            window.addAndMakeVisible(*form);
            Paint(*form);
            builds.Add(Ms(t0));
            for (int row = 1; row < pages; ++row)
            {
                t0 = Clock::now();
                form->SelectPage(row);
                Paint(*form);
                const double ms = Ms(t0);
                changes.Add(ms);
                if (round >= 0)
                    perPage[static_cast<size_t>(row)].Add(ms);
                // The Shortcuts table scrolled through every entry, a paint per screen.
                if (auto* table = FindTable(*form); table != nullptr && round >= 0)
                {
                    t0 = Clock::now();
                    const int perScreen = std::max(1, table->getHeight() / table->getRowHeight() - 1);
                    for (int r = 0; r < table->getNumRows(); r += perScreen)
                    {
                        table->scrollToEnsureRowIsOnscreen(std::min(r + perScreen, table->getNumRows() - 1));
                        Paint(*form);
                    }
                    scroll.Add(Ms(t0));
                }
            }
            form.reset();
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        }
        window.removeFromDesktop();
        gCommand = nullptr;

        bool met = build.Mean() < buildTarget;
        std::printf("pages      %d\n", pages);
        std::printf("build      mean %7.2f ms  slowest %7.2f ms  (target below %g ms)%s\n", build.Mean(), build.worst,
                    buildTarget, MissedMark(met));
        const bool switches = change.Mean() < switchTarget;
        met = met && switches;
        std::printf("switch     mean %7.2f ms  slowest %7.2f ms  (target below %g ms, each page as well)%s\n",
                    change.Mean(), change.worst, switchTarget, MissedMark(switches));
        for (int row = 1; row < pages; ++row)
        {
            const Figures& page = perPage[static_cast<size_t>(row)];
            const bool pageMet = page.Mean() < switchTarget;
            met = met && pageMet;
            std::printf("  %-34s mean %7.2f ms  slowest %7.2f ms%s\n",
                        SettingsPageList::GetList()[row]->GetName().toRawUTF8(), page.Mean(), page.worst,
                        MissedMark(pageMet));
        }
        if (scroll.count > 0)
            std::printf("shortcuts  scrolled through every entry: mean %7.2f ms  slowest %7.2f ms\n", scroll.Mean(),
                        scroll.worst);
        if (!met)
            result = 1;
    }
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    folder.deleteRecursively();
    return result;
}
