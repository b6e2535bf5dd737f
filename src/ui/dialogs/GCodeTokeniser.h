#pragma once
// The G-code editor's syntax colouring: splits the document into tokens of
// 17 types (the values readNextToken returns and the index into the colour
// scheme). The program listing colours its rows by rules of its own.
//
// Whether a token starts its line is read from the document itself (only
// blanks before it on its line), so any number of tokenisers and edits in
// any order give the same tokens. Message thread only.

#include <juce_gui_extra/juce_gui_extra.h>

class GCodeTokeniser : public juce::CodeTokeniser
{
public:
    enum TokenType
    {
        tokenError = 0,
        tokenOther,
        tokenLineNo,   // in the scheme only; never returned
        tokenGWord,
        tokenMWord,
        tokenAxisWord,
        tokenIJKRWord,
        tokenNWord,
        tokenOWord,
        tokenSWord,
        tokenTWord,
        tokenFWord,
        tokenNumber,
        tokenParameter,
        tokenExpression,
        tokenComment,
        tokenScript,
        tokenTypeCount
    };

    // Consumes one token (at least one character unless the document has
    // ended) and returns its type.
    int readNextToken(juce::CodeDocument::Iterator& source) override;
    // The 17 types by name, coloured with the current G-code colour settings
    // (built anew at every call).
    juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;

    // The scheme entry's name of a type ("Error" ... "Script").
    static const char* GetTypeName(int type);
};
