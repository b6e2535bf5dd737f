// editor_bench: the G-code editor with the largest program it holds.
//
// A generated program of 40 storage blocks (about 10 MB, the editor's
// limit) is
//   1. tokenised whole, as the editor does when it is scrolled to the end
//      (target: under 0.5 s), and
//   2. loaded into the editor window with LoadText and painted once, from the
//      call to the first finished frame (target: under 2 s).
// Run in an optimised build on an X display (xvfb-run):
//
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBREV_BENCH=ON
//   cmake --build build/release --target editor_bench && xvfb-run -a build/release/bench/editor_bench
//
// Prints the program's size, the tokens and the two times; exit code 1 when
// a target is missed.

#include <chrono>
#include <cstdio>
#include <memory>

#include <juce_gui_extra/juce_gui_extra.h>

#include "BenchProfile.h"
#include "ProgramGenerator.h"
#include "interp/LineList.h"
#include "ui/dialogs/Form_Editor.h"
#include "ui/dialogs/GCodeTokeniser.h"

// Last: Xlib's macros (None, Bool, Status, ...) clash with names above.
#include <X11/Xlib.h>

namespace
{
// JUCE's window set-up asks for atoms Xvfb may not know; those errors are harmless here.
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}
} // namespace

int main()
{
    XSetErrorHandler(IgnoreXError);
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::File folder = MakeBenchProfile("editor-bench");

    // Whole lines up to 40 blocks of the program container.
    std::string text = BenchProgram::Generate(700000, 10, 5);
    const size_t limit = static_cast<size_t>(Interpreter::kLineListBlockSize) * Form_Editor::kMaxBlocks - 4096;
    if (text.size() > limit)
        text.resize(text.rfind('\n', limit) + 1);
    gProgram.LoadFromMemory(text.data(), static_cast<int>(text.size()), L"bench.nc");
    gProgram.BuildIndex();
    std::printf("program: %zu bytes, %d lines, %d blocks\n", text.size(), gProgram.GetLineCount(),
                gProgram.GetBlockCount());
    bool ok = gProgram.GetBlockCount() <= Form_Editor::kMaxBlocks;

    // 1. The whole document through the tokeniser.
    {
        juce::CodeDocument document;
        document.replaceAllContent(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
        GCodeTokeniser tokeniser;
        const auto t0 = std::chrono::steady_clock::now();
        juce::CodeDocument::Iterator it(document);
        long tokens = 0;
        while (!it.isEOF() && it.peekNextChar() != 0)
        {
            tokeniser.readNextToken(it);
            ++tokens;
        }
        const double s = Seconds(t0);
        std::printf("tokenise: %ld tokens in %.3f s (target 0.5 s)\n", tokens, s);
        ok = ok && s < 0.5;
    }

    // 2. LoadText to the first painted frame, in a shown window.
    {
        auto editor = std::make_unique<Form_Editor>();
        editor->setSize(800, 600);
        editor->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible(true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
        const auto t0 = std::chrono::steady_clock::now();
        editor->LoadText();
        const juce::Image frame = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
        const double s = Seconds(t0);
        std::printf("LoadText to the first frame: %.3f s (target 2 s), %d characters\n", s,
                    editor->GetDocument().getNumCharacters());
        ok = ok && s < 2.0 && frame.isValid();
        editor->removeFromDesktop();
    }

    gProgram.Clear();
    folder.deleteRecursively();
    return ok ? 0 : 1;
}
