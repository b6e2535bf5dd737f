// Button captions: renders 63 x 63 button pictures whose captions must be cut
// to fit, and prints the time per picture (best and mean of the runs).
//
//   caption_bench [--chars N] [--runs N] [--target-scale F]
//
// Defaults: a caption of 100,000 characters (Latin, Cyrillic and CJK mixed),
// 20 runs. The target is a mean below 50 ms per picture; --target-scale
// multiplies it (0: a target no run meets). A missed target is marked
// "MISSED" and the exit code is 1; 2 for a command line it does not take.
// Run it in an optimised build without sanitizers (see bench/CMakeLists.txt),
// with the packaged fonts: JUCE_FONT_PATH=/usr/share/fonts/truetype/dejavu.

#include "BenchOptions.h"
#include "ui/toolkit/ButtonImages.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace
{
juce::String MakeCaption(int chars)
{
    const juce::String words[] = {"Spindle ", juce::String::fromUTF8("\xd0\xa8\xd0\xbf\xd0\xb8\xd0\xbd\xd0\xb4 "),
                                   juce::String::fromUTF8("\xe4\xb8\xbb\xe8\xbd\xb4 ")};
    juce::String s;
    s.preallocateBytes(static_cast<size_t>(chars) * 3);
    for (int i = 0; s.length() < chars; ++i)
        s += words[i % 3];
    return s.substring(0, chars);
}
} // namespace

int main(int argc, char** argv)
{
    int chars = 100000;
    int runs = 20;
    double scale = 1.0;
    BenchOptions options;
    options.Count("--chars", 1, 10000000, chars).Count("--runs", 1, 10000000, runs).Scale("--target-scale", scale);
    if (!options.Parse(argc, argv, "caption_bench [--chars N] [--runs N] [--target-scale F]"))
        return 2;
    const double target = 50.0 * scale;

    juce::ScopedJuceInitialiser_GUI gui;
    const juce::String caption = MakeCaption(chars);

    // The first picture loads the font and its glyphs; it is not counted.
    auto first = CreateButtonImage(63, 63, 0, 0, 1.8f, 0.0f, nullptr, 0, nullptr, 0, juce::Colours::white, false,
                                   false, juce::Colours::orange, caption);

    double best = 1e9, total = 0.0;
    for (int r = 0; r < runs; ++r)
    {
        const auto t0 = std::chrono::steady_clock::now();
        auto picture = CreateButtonImage(63, 63, 0, 0, 1.8f, 0.0f, nullptr, 0, nullptr, 0, juce::Colours::white,
                                         false, false, juce::Colours::orange, caption);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        best = std::min(best, ms);
        total += ms;
    }
    const juce::String shown = FitButtonCaption(caption, juce::Font(22.0f, juce::Font::bold), 63);
    std::printf("caption of %d characters cut to %d characters for 63 pixels\n", chars, shown.length());
    const bool met = total / runs < target;
    std::printf("per picture: best %.3f ms, mean %.3f ms over %d runs (target below %g ms)%s\n", best, total / runs,
                runs, target, MissedMark(met));
    return met ? 0 : 1;
}
