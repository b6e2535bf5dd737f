#pragma once
// The log window's text: a read-only list of lines that paints only the rows
// on screen, with both scroll bars, no caret, a mouse selection and Ctrl+C.
// It keeps at most kMaxLines lines and drops the oldest beyond that, so
// appending costs the same at any length. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>

class Form_LogView : public juce::Component, private juce::ScrollBar::Listener
{
public:
    static constexpr size_t kMaxLines = 100000;

    Form_LogView();
    ~Form_LogView() override;

    // Replaces the text; "\n", "\r\n" and "\r" end lines, and a text that
    // ends with a line end ends with an empty line. Scrolls to the top.
    void SetText(const juce::String& text);
    // Adds the text at the end of the last line (as typed there) and
    // scrolls to the end.
    void Append(const juce::String& text);
    // The lines joined with "\n".
    juce::String GetText() const;
    int GetNumLines() const { return static_cast<int>(lines.size()); }
    const juce::String& GetLine(int index) const { return lines[static_cast<size_t>(index)]; }

    void SetFont(const juce::Font& newFont);
    int GetLineHeight() const { return lineHeight; }
    // The first line shown at the top, and the horizontal offset in pixels.
    int GetFirstVisibleLine() const;
    int GetHorizontalOffset() const;
    void ScrollToLine(int line);

    // The selection as (line, column) ends, from <= to; empty when equal.
    struct Place
    {
        int line = 0;
        int column = 0;
        bool operator<(const Place& o) const { return line < o.line || (line == o.line && column < o.column); }
        bool operator==(const Place& o) const { return line == o.line && column == o.column; }
    };
    void SetSelection(Place from, Place to);
    juce::String GetSelectedText() const;

    juce::ScrollBar& GetVerticalScrollBar() { return vertical; }
    juce::ScrollBar& GetHorizontalScrollBar() { return horizontal; }

    enum ColourIds
    {
        backgroundColourId = 0x1f00a01,
        textColourId = 0x1f00a02,
        selectionColourId = 0x1f00a03,
    };

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed(const juce::KeyPress& key) override;

private:
    void scrollBarMoved(juce::ScrollBar* bar, double newRangeStart) override;
    // The first piece goes to the end of the last line, each further one
    // makes a line.
    void AddLines(const juce::String& text, bool toLastLine);
    void DropOldest();
    void UpdateScrollBars();
    juce::Rectangle<int> TextArea() const;
    Place PlaceAt(juce::Point<int> p) const;
    void CopySelection();

    std::deque<juce::String> lines;
    int longestLine = 0;   // characters of the longest line since the last SetText
    juce::Font font;
    int lineHeight = 16;
    float charWidth = 8.0f;
    juce::ScrollBar vertical{true};
    juce::ScrollBar horizontal{false};
    Place anchor, caret;   // the selection runs between them
};
