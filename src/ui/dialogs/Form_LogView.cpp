/*
 * Shows a long text as rows of equal height, with mouse selection, scrolling and copying. Text is
 * cut at its line ends by ForEachSegment and stored by AddLines, which has DropOldest trim the
 * front; UpdateScrollBars then sizes both bars from the line count and the longest line. The bars
 * hold the scroll position in pixels, and painting, hit testing, keys and wheel work from it
 * there. Columns are turned into pixels by one average width, so the font has to be fixed-width.
 * lines has at least one entry from the constructor on, which the clamping code relies on.
 */
#include "ui/dialogs/Form_LogView.h"

#include <cmath>

namespace
{
// Calls f(segment, endsLine) for each piece of text between line ends.
template <typename F>
void ForEachSegment(const juce::String& text, F&& f)
{
    auto start = text.getCharPointer();
    auto p = start;
    for (;;)
    {
        const juce::juce_wchar c = *p;
        if (c == 0)
        {
            // Runs even when nothing is left after the last line end: "a\n" gives "a" and then "",
            // and an empty text gives one empty segment.
            f(juce::String(start, p), false);
            return;
        }
        if (c == '\n' || c == '\r')
        {
            f(juce::String(start, p), true);
            ++p;
            // c is the character just passed, so "\r\n" counts as one line end. After a final "\r"
            // this reads the terminating zero.
            if (c == '\r' && *p == '\n')
                ++p;
            start = p;
            continue;
        }
        ++p;
    }
}
} // namespace

Form_LogView::Form_LogView()
{
    setWantsKeyboardFocus(true);
    setMouseCursor(juce::MouseCursor::IBeamCursor);
    setColour(backgroundColourId, juce::Colour(0xfff5f5f5));
    setColour(textColourId, juce::Colours::black);
    setColour(selectionColourId, juce::Colour(0xffb4d5fe));
    for (juce::ScrollBar* bar : {&vertical, &horizontal})
    {
        bar->setAutoHide(false);
        bar->addListener(this);
        bar->setMouseCursor(juce::MouseCursor::NormalCursor);
        addAndMakeVisible(*bar);
    }
    lines.emplace_back();
    SetFont(juce::Font(juce::Font::getDefaultMonospacedFontName(), 16.0f, juce::Font::plain));
}

Form_LogView::~Form_LogView() = default;

void Form_LogView::SetFont(const juce::Font& newFont)
{
    font = newFont;
    // Both sizes are divisors elsewhere, so neither may fall below 1. The height is rounded up to
    // whole pixels, 16.4 giving 17; the width stays fractional and is averaged over ten letters.
    lineHeight = juce::jmax(1, juce::roundToInt(std::ceil(font.getHeight())));
    charWidth = juce::jmax(1.0f, font.getStringWidthFloat("MMMMMMMMMM") / 10.0f);
    UpdateScrollBars();
    repaint();
}

void Form_LogView::SetText(const juce::String& text)
{
    lines.clear();
    lines.emplace_back();
    longestLine = 0;
    anchor = caret = Place();
    AddLines(text, true);
    vertical.setCurrentRangeStart(0.0, juce::dontSendNotification);
    horizontal.setCurrentRangeStart(0.0, juce::dontSendNotification);
    UpdateScrollBars();
    repaint();
}

void Form_LogView::Append(const juce::String& text)
{
    AddLines(text, true);
    UpdateScrollBars();
    // Comes after UpdateScrollBars so that the limit counts the new lines. The bar holds its range
    // within the limits: with 1600 pixels of text and 400 shown, asking for 1600 gives a start of
    // 1200.
    vertical.setCurrentRangeStart(vertical.getMaximumRangeLimit(), juce::dontSendNotification);
    repaint();
}

void Form_LogView::AddLines(const juce::String& text, bool toLastLine)
{
    bool first = toLastLine;
    ForEachSegment(text, [&](const juce::String& segment, bool endsLine) {
        if (first)
        {
            if (segment.isNotEmpty())
                lines.back() += segment;
            first = false;
        }
        else
            lines.push_back(segment);
        // Measured on the stored line, not the segment, because the first piece may have
        // lengthened an existing line: "ab" plus "c\nd" gives "abc" and "d".
        longestLine = juce::jmax(longestLine, lines.back().length());
        juce::ignoreUnused(endsLine);
    });
    DropOldest();
}

void Form_LogView::DropOldest()
{
    const size_t excess = lines.size() > kMaxLines ? lines.size() - kMaxLines : 0;
    if (excess == 0)
        return;
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(excess));
    for (Place* p : {&anchor, &caret})
    {
        p->line -= static_cast<int>(excess);
        if (p->line < 0)
            *p = Place();
    }
}

juce::String Form_LogView::GetText() const
{
    juce::String text;
    size_t bytes = 0;
    for (const juce::String& line : lines)
        bytes += line.getNumBytesAsUTF8() + 1;
    text.preallocateBytes(bytes);
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (i > 0)
            text << "\n";
        text << lines[i];
    }
    return text;
}

juce::Rectangle<int> Form_LogView::TextArea() const
{
    const int bar = getLookAndFeel().getDefaultScrollbarWidth();
    return getLocalBounds().withTrimmedRight(bar).withTrimmedBottom(bar).reduced(2, 1);
}

void Form_LogView::resized()
{
    const int bar = getLookAndFeel().getDefaultScrollbarWidth();
    const auto b = getLocalBounds();
    vertical.setBounds(b.getRight() - bar, 0, bar, juce::jmax(0, b.getHeight() - bar));
    horizontal.setBounds(0, b.getBottom() - bar, juce::jmax(0, b.getWidth() - bar), bar);
    UpdateScrollBars();
}

void Form_LogView::UpdateScrollBars()
{
    const auto area = TextArea();
    vertical.setRangeLimits(0.0, static_cast<double>(lines.size()) * lineHeight, juce::dontSendNotification);
    // Passing the old start back keeps the position, held within the limits just set; the limits
    // therefore come first.
    vertical.setCurrentRange(vertical.getCurrentRangeStart(), juce::jmax(1, area.getHeight()),
                             juce::dontSendNotification);
    vertical.setSingleStepSize(lineHeight);
    horizontal.setRangeLimits(0.0, (longestLine + 2) * static_cast<double>(charWidth), juce::dontSendNotification);
    horizontal.setCurrentRange(horizontal.getCurrentRangeStart(), juce::jmax(1, area.getWidth()),
                               juce::dontSendNotification);
    horizontal.setSingleStepSize(charWidth);
}

int Form_LogView::GetFirstVisibleLine() const
{
    return static_cast<int>(vertical.getCurrentRangeStart() / lineHeight);
}

int Form_LogView::GetHorizontalOffset() const
{
    return static_cast<int>(horizontal.getCurrentRangeStart());
}

void Form_LogView::ScrollToLine(int line)
{
    vertical.setCurrentRangeStart(static_cast<double>(line) * lineHeight, juce::dontSendNotification);
    repaint();
}

void Form_LogView::scrollBarMoved(juce::ScrollBar*, double)
{
    repaint();
}

void Form_LogView::paint(juce::Graphics& g)
{
    g.fillAll(findColour(backgroundColourId));
    const auto area = TextArea();
    g.saveState();
    g.reduceClipRegion(area);
    g.setFont(font);

    const double top = vertical.getCurrentRangeStart();
    const double left = horizontal.getCurrentRangeStart();
    const int firstLine = juce::jmax(0, static_cast<int>(top / lineHeight));
    const int lastLine = juce::jmin(static_cast<int>(lines.size()) - 1,
                                    static_cast<int>((top + area.getHeight()) / lineHeight));
    // One column more on the left and a few on the right cover cells cut by the edges. Offset 100,
    // width 80 and cells of 8 give 13 columns from 11 on.
    const int firstColumn = juce::jmax(0, static_cast<int>(left / charWidth) - 1);
    const int columns = static_cast<int>(area.getWidth() / charWidth) + 3;
    const Place from = caret < anchor ? caret : anchor;
    const Place to = caret < anchor ? anchor : caret;
    const float ascent = font.getAscent();

    for (int i = firstLine; i <= lastLine; ++i)
    {
        const juce::String& line = lines[static_cast<size_t>(i)];
        const float y = static_cast<float>(area.getY() + i * lineHeight - top);
        const float x0 = static_cast<float>(area.getX() - left);
        if (!(from == to) && i >= from.line && i <= to.line)
        {
            const int c0 = i == from.line ? from.column : 0;
            // A line the selection runs past is marked one cell beyond its text, so its line end,
            // and an empty line, shows as selected.
            const int c1 = i == to.line ? to.column : line.length() + 1;
            g.setColour(findColour(selectionColourId));
            g.fillRect(x0 + c0 * charWidth, y, (c1 - c0) * charWidth, static_cast<float>(lineHeight));
        }
        if (firstColumn >= line.length())
            continue;
        g.setColour(findColour(textColourId));
        g.drawSingleLineText(line.substring(firstColumn, firstColumn + columns),
                             juce::roundToInt(x0 + firstColumn * charWidth), juce::roundToInt(y + ascent));
    }
    g.restoreState();
}

Form_LogView::Place Form_LogView::PlaceAt(juce::Point<int> p) const
{
    const auto area = TextArea();
    Place place;
    const double y = p.y - area.getY() + vertical.getCurrentRangeStart();
    place.line = juce::jlimit(0, static_cast<int>(lines.size()) - 1, static_cast<int>(std::floor(y / lineHeight)));
    const double x = p.x - area.getX() + horizontal.getCurrentRangeStart();
    // Rounds to the nearest gap between characters, not to the cell under the pointer: with cells
    // of 8, x 19 gives column 2 and x 20 gives column 3.
    place.column = juce::jlimit(0, lines[static_cast<size_t>(place.line)].length(),
                                static_cast<int>(std::lround(x / charWidth)));
    return place;
}

void Form_LogView::mouseDown(const juce::MouseEvent& e)
{
    grabKeyboardFocus();
    caret = PlaceAt(e.getPosition());
    if (!e.mods.isShiftDown())
        anchor = caret;
    repaint();
}

void Form_LogView::mouseDrag(const juce::MouseEvent& e)
{
    // Scrolls by one row before PlaceAt, so that the caret lands in the text just brought into
    // view.
    const auto area = TextArea();
    if (e.y < area.getY())
        vertical.moveScrollbarInSteps(-1, juce::dontSendNotification);
    else if (e.y > area.getBottom())
        vertical.moveScrollbarInSteps(1, juce::dontSendNotification);
    caret = PlaceAt(e.getPosition());
    repaint();
}

void Form_LogView::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    float dx = wheel.deltaX, dy = wheel.deltaY;
    if (e.mods.isShiftDown() && dx == 0.0f)
        std::swap(dx, dy);
    // A positive delta moves towards the top: 0.5 with rows of 16 is 112 pixels, or 7 rows.
    if (dy != 0.0f)
        vertical.setCurrentRangeStart(vertical.getCurrentRangeStart() - dy * 14.0f * lineHeight,
                                      juce::dontSendNotification);
    if (dx != 0.0f)
        horizontal.setCurrentRangeStart(horizontal.getCurrentRangeStart() - dx * 14.0f * charWidth,
                                        juce::dontSendNotification);
    repaint();
}

void Form_LogView::SetSelection(Place from, Place to)
{
    // The line is clamped first because the column's limit is that line's length. The ends stay in
    // the given order; readers sort them.
    auto clamp = [this](Place p) {
        p.line = juce::jlimit(0, static_cast<int>(lines.size()) - 1, p.line);
        p.column = juce::jlimit(0, lines[static_cast<size_t>(p.line)].length(), p.column);
        return p;
    };
    anchor = clamp(from);
    caret = clamp(to);
    repaint();
}

juce::String Form_LogView::GetSelectedText() const
{
    const Place from = caret < anchor ? caret : anchor;
    const Place to = caret < anchor ? anchor : caret;
    if (from == to)
        return {};
    juce::String text;
    for (int i = from.line; i <= to.line; ++i)
    {
        const juce::String& line = lines[static_cast<size_t>(i)];
        const int c0 = i == from.line ? from.column : 0;
        // Unlike in paint, the line end is no extra column here; it is added below. From (0,2) to
        // (1,1) in "abcd" and "efg" gives "cd\ne".
        const int c1 = i == to.line ? to.column : line.length();
        text << line.substring(c0, c1);
        if (i < to.line)
            text << "\n";
    }
    return text;
}

void Form_LogView::CopySelection()
{
    const juce::String text = GetSelectedText();
    if (text.isNotEmpty())
        juce::SystemClipboard::copyTextToClipboard(text);
}

bool Form_LogView::keyPressed(const juce::KeyPress& key)
{
    const auto command = juce::ModifierKeys::commandModifier;
    if (key == juce::KeyPress('c', command, 0) || key == juce::KeyPress(juce::KeyPress::insertKey, command, 0))
    {
        CopySelection();
        return true;
    }
    // One row fewer than fits, so a row stays in view across pages: 288 pixels at 16 give 17.
    const int page = juce::jmax(1, TextArea().getHeight() / lineHeight - 1);
    if (key.isKeyCode(juce::KeyPress::upKey))
        vertical.moveScrollbarInSteps(-1, juce::dontSendNotification);
    else if (key.isKeyCode(juce::KeyPress::downKey))
        vertical.moveScrollbarInSteps(1, juce::dontSendNotification);
    else if (key.isKeyCode(juce::KeyPress::pageUpKey))
        vertical.moveScrollbarInSteps(-page, juce::dontSendNotification);
    else if (key.isKeyCode(juce::KeyPress::pageDownKey))
        vertical.moveScrollbarInSteps(page, juce::dontSendNotification);
    else if (key.isKeyCode(juce::KeyPress::homeKey))
        vertical.scrollToTop(juce::dontSendNotification);
    else if (key.isKeyCode(juce::KeyPress::endKey))
        vertical.scrollToBottom(juce::dontSendNotification);
    else
        return false;
    repaint();
    return true;
}
