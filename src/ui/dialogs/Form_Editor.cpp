#include "ui/dialogs/Form_Editor.h"

#include "interp/LineList.h"

namespace
{
// Blocks of the program shown at most (about 4 MB of text).
const int kMaxBlocks = 16;
} // namespace

Form_Editor::Form_Editor()
{
    setName("Editor");
    text.setMultiLine(true, false);
    text.setReadOnly(true);
    text.setScrollbarsShown(true);
    text.setFont(juce::Font(juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::plain));
    addAndMakeVisible(text);
    setSize(800, 600);
}

void Form_Editor::LoadText()
{
    text.setText(gProgram.GetText(kMaxBlocks), false);
    text.moveCaretToTop(false);
}

void Form_Editor::resized()
{
    text.setBounds(getLocalBounds());
}
