#pragma once
// The G-code editor's content: a syntax-coloured copy of the loaded program
// (at most its first 40 storage blocks) with "Update", which makes the edited
// text the program under the same file name, and "Verify", which checks the
// edited text with the interpreter and shows the first error. Both do
// nothing while the machine is busy. Message thread only.

#include "ui/dialogs/GCodeTokeniser.h"
#include "ui/toolkit/MyWidgets.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

class Form_Editor : public juce::Component, public MyBaseComp::Listener
{
public:
    // Storage blocks of the program the editor holds at most.
    static constexpr int kMaxBlocks = 40;

    Form_Editor();
    ~Form_Editor() override;

    // Replaces the document by the loaded program's text (edits are dropped).
    // A longer program is shown cut, with "ERROR: MEMORY LIMIT" at its start
    // and end; such a document cannot be loaded back.
    void LoadText();

    // The document's whole text.
    juce::String GetText() const { return document.getAllContent(); }
    juce::CodeDocument& GetDocument() { return document; }
    juce::CodeEditorComponent& GetEditor() { return *editor; }
    MyButton& GetUpdateButton() { return updateButton; }
    MyButton& GetVerifyButton() { return verifyButton; }
    const juce::String& GetProgramFileName() const { return programFileName; }
    // The bytes "Update" hands over: the document in the encoding the
    // program came in (UTF-8, or one byte per character when the program
    // was not UTF-8).
    juce::MemoryBlock GetDocumentBytes() const;

    void Clicked(MyBaseComp* sender) override;
    void resized() override;

private:
    void Update();
    void Verify();

    MyButton updateButton;
    MyButton verifyButton;
    juce::CodeDocument document;
    GCodeTokeniser tokeniser;
    std::unique_ptr<juce::CodeEditorComponent> editor;
    juce::String programFileName;
    bool overLimit = false;   // the document holds a cut program
    bool singleBytes = false; // the program's bytes were not UTF-8
};
