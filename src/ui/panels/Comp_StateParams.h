#pragma once
// A page of the state tab that the operator describes in a text file of the
// profile folder ("State1.txt" to "State5.txt"), read once when the page is
// built. The file, line by line (no trimming, case-sensitive):
//   ; comment                         skipped
//   ---...                            a gap of 15 pixels
//   name TITLE                        the page's title (the tab's name)
//   panel gcodes|mcodes|othercodes    an active-code row
//   label TEXT                        a caption row without a value
//   named NAME FORMAT CAPTION ...     a named interpreter parameter
//   param NUMBER FORMAT CAPTION ...   a numbered parameter (#0 to #5000)
//   expr EXPRESSION FORMAT CAPTION .. the value of an expression
// Lines split at every single space; text in double quotes is not split and
// keeps its quotes, which a title, caption, label or expression sheds at
// both ends. FORMAT is "B" for True/False, else the number of decimals (0 a
// rounded integer). Lines that match nothing are left out without a message;
// a missing or unreadable file gives a page without entries.

#include "ui/panels/Comp_StateSpeed.h"

class Comp_StateParams : public juce::Component, public Comp_StateRows
{
public:
    // Reads the file of that name in the profile folder.
    explicit Comp_StateParams(const juce::String& fileName);
    // Reads the given file.
    explicit Comp_StateParams(const juce::File& file);
    ~Comp_StateParams() override;

    const juce::String& GetTitle() const { return title; }
    int GetPageHeight() const { return RowsHeight(false); }

    // The tokens of a line: split at every single space, quoted text kept
    // together with its quotes; an empty line has none.
    static juce::StringArray Tokenise(const juce::String& line);
    // The token without the double quotes at its start and end.
    static juce::String Trimmed(const juce::String& token);
    // Leading digits with an optional sign; anything else 0. Held to the
    // range of an int.
    static long long IntegerOf(const juce::String& token);

    void resized() override;

private:
    void Read(const juce::File& file);
    void AddLine(const juce::String& line);

    juce::String title;
};
