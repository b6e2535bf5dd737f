/*
 * Carries a program's text from gProgram into a code editor and back out as bytes. LoadText
 * decodes it and records three facts the other methods rely on: the file name, whether the text
 * was cut, and whether its bytes were UTF-8. GetDocumentBytes uses the last of these to encode the
 * document again, and Update and Verify both work on its result, so the text checked is the text
 * that would be loaded. Clicked turns button presses away while the machine is busy.
 */
#include "ui/dialogs/Form_Editor.h"

#include "app/Command.h"
#include "interp/Interp.h"
#include "core/SafeFile.h"
#include "interp/LineList.h"
#include "settings/Translations.h"
#include "ui/dialogs/ProgramFont.h"
#include "ui/toolkit/MyLookAndFeel.h"
#include "ui/toolkit/StopControls.h"
#include "ui/toolkit/WindowKinds.h"

namespace
{
const char* const kLimitMark = "ERROR: MEMORY LIMIT";
const WindowKind kEditorWarning("editor warning");

// An alert with the warning icon and one "OK" (Return); the window deletes
// itself when closed and its accessible description is the message.
void ShowAlert(const juce::String& title, const juce::String& text)
{
    auto* w = new StopThroughAlertWindow(MyLookAndFeel::AlertTitle(title), text, juce::MessageBoxIconType::WarningIcon);
    kEditorWarning.Mark(*w);
    w->setDescription(text);
    w->addButton(Translate("OK"), 1, juce::KeyPress(juce::KeyPress::returnKey));
    w->enterModalState(true, nullptr, true);
}
} // namespace

Form_Editor::Form_Editor()
{
    setName("Editor");
    updateButton.SetText("Update");
    updateButton.SetListener(this);
    verifyButton.SetText("Verify");
    verifyButton.SetListener(this);

    // The editor keeps references to document and tokeniser, so both must outlive it. It must also
    // exist before setSize below, because resized dereferences it.
    editor = std::make_unique<juce::CodeEditorComponent>(document, &tokeniser);
    editor->setFont(ProgramTextFont(16.0f));
    editor->setLineNumbersShown(false);
    editor->setTabSize(2, true);
    // The token colours are meant for a light page, whatever the colour set.
    editor->setColour(juce::CodeEditorComponent::backgroundColourId, juce::Colours::white);
    editor->setColour(juce::CodeEditorComponent::defaultTextColourId, juce::Colours::black);
    editor->setColour(juce::CodeEditorComponent::highlightColourId, juce::Colour(0xffb4d5fe));
    editor->setColour(juce::CaretComponent::caretColourId, juce::Colours::black);
    editor->setColourScheme(tokeniser.getDefaultColourScheme());
    addAndMakeVisible(*editor);
    addAndMakeVisible(updateButton);
    addAndMakeVisible(verifyButton);
    setSize(800, 600);
}

Form_Editor::~Form_Editor()
{
    // The editor refers to the document and the tokeniser.
    editor.reset();
}

void Form_Editor::LoadText()
{
    const wchar_t* name = gProgram.GetFileName();
    programFileName = name != nullptr ? juce::String(name) : juce::String();
    // Exactly kMaxBlocks blocks still fit; from 41 on Update refuses the document.
    overLimit = gProgram.GetBlockCount() > kMaxBlocks;

    // The container gives one character per byte; a program in UTF-8 is
    // shown as its characters.
    const juce::String raw = gProgram.GetText(kMaxBlocks);
    std::string bytes;
    bytes.reserve(static_cast<size_t>(raw.length()));
    for (auto p = raw.getCharPointer(); !p.isEmpty(); ++p)
        bytes.push_back(static_cast<char>(static_cast<unsigned char>(*p)));
    // One ill-formed sequence makes the whole program single-byte. A UTF-8 ü arrives as the two
    // characters C3 BC, and the rebuilt bytes decode to one; a lone FC is not well-formed, so raw
    // is kept, where that character already is ü.
    singleBytes = !IsWellFormedUtf8(bytes.data(), bytes.size());
    juce::String text = singleBytes ? raw : juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size()));
    if (overLimit)
        text = juce::String(kLimitMark) + "\n" + text;

    editor->setColourScheme(tokeniser.getDefaultColourScheme());
    document.replaceAllContent(text);
    // The order matters: replacing the text is itself an undoable edit, so the history is cleared
    // after it, or undo would bring back the previous program. The save point then marks the fresh
    // text as unchanged.
    document.clearUndoHistory();
    document.setSavePoint();
    editor->moveCaretToTop(false);
    editor->scrollToLine(0);
}

juce::MemoryBlock Form_Editor::GetDocumentBytes() const
{
    const juce::String text = document.getAllContent();
    juce::MemoryBlock block;
    if (!singleBytes)
    {
        block.append(text.toRawUTF8(), text.getNumBytesAsUTF8());
        return block;
    }
    // Characters the program's code page holds go back as their byte; one
    // typed beyond it is written in UTF-8.
    juce::MemoryOutputStream out(block, false);
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const juce::juce_wchar c = *p;
        // In a single-byte program ü (U+00FC) goes out as the byte FC, a euro sign (U+20AC) as the
        // three bytes E2 82 AC.
        if (c < 256)
            out.writeByte(static_cast<char>(c));
        else
        {
            char utf8[8] = {};
            const size_t n = juce::CharPointer_UTF8(utf8).getBytesRequiredFor(c);
            juce::CharPointer_UTF8 w(utf8);
            w.write(c);
            out.write(utf8, n);
        }
    }
    // The stream may have grown the block beyond what was written. Flushing trims it to the real
    // length, and this must happen here because the return takes the block before the stream's
    // destructor runs.
    out.flush();
    return block;
}

void Form_Editor::Clicked(MyBaseComp* sender)
{
    if (IsMachineBusy())
        return;
    if (sender == &updateButton)
        Update();
    else if (sender == &verifyButton)
        Verify();
}

void Form_Editor::Update()
{
    if (overLimit)
    {
        ShowAlert(Translate("Error"),
                  Translate("The program is longer than the editor holds: the edited text was not loaded."));
        return;
    }
    if (Command* command = gCommand)
        command->LoadProgramBlock(GetDocumentBytes(), programFileName);
}

void Form_Editor::Verify()
{
    const juce::MemoryBlock block = GetDocumentBytes();
    const juce::String error = Interpreter::InterpCls::CheckGCode(2, {}, {}, &block);
    if (error.isNotEmpty())
        ShowAlert(Translate("Error in G-Code"), error);
}

void Form_Editor::resized()
{
    const juce::Rectangle<int> b = getLocalBounds();
    const int w = b.getWidth();
    const int h = b.getHeight();
    // At 800 by 600 the inset is 780 by 585 at x 10, and the editor gets 553 pixels from y 32.
    // Below a width of 10 the left edge moves to the right edge of the form, so the bounds never
    // stick out.
    const juce::Rectangle<int> inset(w < 10 ? b.getX() + w : b.getX() + 10, b.getY(), juce::jmax(0, w - 20),
                                     juce::jmax(0, h - 15));
    // Each button row is as tall as its button, so the rows never cover the editor.
    updateButton.setBounds(inset.withHeight(juce::jmin(inset.getHeight(), updateButton.height)));
    verifyButton.setBounds(inset.withLeft(juce::jmin(100, inset.getRight()))
                               .withHeight(juce::jmin(inset.getHeight(), verifyButton.height)));
    editor->setBounds(inset.withTrimmedTop(juce::jmin(32, inset.getHeight())));
}
