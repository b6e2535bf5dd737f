// The listing's row colouring: one table of row text to coloured runs, then
// the painted pixels of rows in the panel.

#include "ProgramPanelSupport.h"

#include "settings/SettingsStruct.h"
#include "ui/panels/Comp_GCodeRow.h"

#include <cstdlib>
#include <vector>

using namespace ProgramPanelTest;

namespace
{
using R = ListingRole;

struct Seg
{
    std::string text;
    ListingRole role;
    bool operator==(const Seg& o) const { return text == o.text && role == o.role; }
};

std::ostream& operator<<(std::ostream& os, const Seg& s)
{
    return os << "{\"" << s.text << "\", " << (int) s.role << "}";
}

// The runs of text merged where neighbours share a colour (the listing draws
// them apart; what shows is the same).
std::vector<Seg> Colour(const std::string& text, bool optionalBlock, float width = 10000.0f)
{
    std::vector<ListingRun> runs;
    const juce::String s(text);
    ColourListingRow(s, optionalBlock, 10.0f, width, runs);
    std::vector<Seg> segs;
    for (const ListingRun& r : runs)
    {
        const std::string part = r.ellipsis ? "..." : s.substring(r.start, r.start + r.length).toStdString();
        if (!segs.empty() && segs.back().role == r.role && !r.ellipsis)
            segs.back().text += part;
        else
            segs.push_back({part, r.role});
    }
    return segs;
}

TEST(ListingRow, RulesColourTheRow)
{
    struct Case
    {
        const char* text;
        bool optionalBlock;
        std::vector<Seg> segs;
    };
    const Case cases[] = {
        {"G1 X10.5 Y-2", false,
         {{"G1", R::GWord}, {" ", R::Other}, {"X", R::AxisWord}, {"10.5", R::Number}, {" ", R::Other},
          {"Y", R::AxisWord}, {"-2", R::Number}}},
        // The space before the comment was pending: it takes the comment colour.
        {"N10 G1 X5 (move)", false,
         {{"N10", R::NWord}, {" ", R::Other}, {"G1", R::GWord}, {" ", R::Other}, {"X", R::AxisWord},
          {"5", R::Number}, {" (move)", R::Comment}}},
        {"#<_x>=5", false, {{"#<_x", R::Number}, {">=", R::Other}, {"5", R::Number}}},
        {"#1=5", false, {{"#1", R::Number}, {"=", R::Other}, {"5", R::Number}}},
        {"/G1 X1", true, {{"/", R::Other}, {"G1", R::GWord}, {" ", R::Other}, {"X", R::AxisWord}, {"1", R::Number}}},
        {"/G1 X1", false, {{"/G1 X1", R::Comment}}},
        {"/G1 //note", true, {{"/", R::Other}, {"G1", R::GWord}, {" //note", R::Comment}}},
        {"G1 X1 ; x", false, {{"G1", R::GWord}, {" ", R::Other}, {"X", R::AxisWord}, {"1", R::Number},
                                    {" ; x", R::Comment}}},
        {"o100 sub", false, {{"o100 sub", R::OWord}}},
        {"M3 S1000 T1 F100", false,
         {{"M3", R::MWord}, {" ", R::Other}, {"S1000", R::SWord}, {" ", R::Other}, {"T1", R::TWord},
          {" ", R::Other}, {"F100", R::FWord}}},
        {"G2 I1 j-1 R5", false,
         {{"G2", R::GWord}, {" ", R::Other}, {"I", R::IJKRWord}, {"1", R::Number}, {" ", R::Other},
          {"j", R::IJKRWord}, {"-1", R::Number}, {" ", R::Other}, {"R", R::IJKRWord}, {"5", R::Number}}},
        // Nested brackets stay in the expression colour, comments inside too.
        // (the last "]" was pending when the comment began: it joins it)
        {"X[1+[2*3]](c)", false, {{"X", R::AxisWord}, {"[1+[2*3]", R::Expression}, {"](c)", R::Comment}}},
        {"X[1;2]", false, {{"X", R::AxisWord}, {"[1;2]", R::Expression}}},
        // A surplus "]" leaves the rest of the row in the expression colour.
        {"G1]X1 Y2", false, {{"G1", R::GWord}, {"]X1 Y2", R::Expression}}},
        {"G1]X1[Y2", false, {{"G1", R::GWord}, {"]X1[", R::Expression}, {"Y", R::AxisWord}, {"2", R::Number}}},
        {"P5 Q1.5 @2 ^3", false,
         {{"P5 Q1.5 ", R::Other}, {"@", R::AxisWord}, {"2", R::Number}, {" ", R::Other}, {"^", R::AxisWord},
          {"3", R::Number}}},
        {"", false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.text) + (c.optionalBlock ? " (optional block)" : ""));
        EXPECT_EQ(Colour(c.text, c.optionalBlock), c.segs);
    }
}

TEST(ListingRow, LongRowsEndInDots)
{
    // Advance 10, room 55: "G1" and " " fit, then less than 30 remain.
    EXPECT_EQ(Colour("G1 X100", false, 55.0f),
              (std::vector<Seg>{{"G1", R::GWord}, {" ", R::Other}, {"...", R::Other}}));
    EXPECT_EQ(Colour("G1", false, 29.0f), (std::vector<Seg>{{"...", R::Other}}));
    // One long comment: a single run, no dots (nothing was drawn before it).
    EXPECT_EQ(Colour("(" + std::string(500, 'x') + ")", false, 100.0f).size(), 1u);
}

// ---- painted rows

class PaintedRows : public PanelEnv
{
protected:
    juce::Image Snapshot() { return panel->createComponentSnapshot(panel->getLocalBounds(), true, 1.0f); }

    // The pixel nearest to colour c in the area, by the largest channel difference.
    static int Distance(juce::Colour a, juce::Colour b)
    {
        return std::max({std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                         std::abs(a.getBlue() - b.getBlue())});
    }
    static int Nearest(const juce::Image& image, juce::Rectangle<int> area, juce::Colour c)
    {
        int best = 1000;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                best = std::min(best, Distance(image.getPixelAt(x, y), c));
        return best;
    }
    // Row r's rectangle in the panel.
    juce::Rectangle<int> RowArea(int r)
    {
        juce::ListBox& list = panel->GetListBox();
        return list.getRowPosition(r, true).translated(list.getX(), list.getY());
    }
};

TEST_F(PaintedRows, NumbersHighlightsAndWordColours)
{
    Load("G1 X10 F600\nM3 S1000\n(note)\nG0 Y5\n");
    panel->AddBookmarkRange(2, 3);
    panel->SelectLine(1);
    GuiTest::Settle();
    const juce::Image image = Snapshot();
    const int column = (int) panel->GetLineNumberWidth();
    ASSERT_GT(column, 4);
    // The number column: grey at 20 % over white, red for the bookmark.
    const juce::Colour grey = juce::Colours::white.overlaidWith(juce::Colour(0xff808080).withAlpha(0.2f));
    const juce::Colour red = juce::Colours::white.overlaidWith(juce::Colour(0xffff0000).withAlpha(0.2f));
    const juce::Colour blue = grey.overlaidWith(juce::Colour(0xff0000ff).withAlpha(0.2f));
    EXPECT_LE(Distance(image.getPixelAt(RowArea(0).getX() + 2, RowArea(0).getY() + 1), grey), 3);
    EXPECT_LE(Distance(image.getPixelAt(RowArea(2).getX() + 2, RowArea(2).getY() + 1), red), 3);
    EXPECT_LE(Distance(image.getPixelAt(RowArea(1).getX() + 2, RowArea(1).getY() + 1), blue), 3);
    // The words in their colours, where the runs lie.
    const float cw = panel->GetCodeDigitWidth();
    // After the column and a gap of one number digit (the column is three here).
    const int x0 = RowArea(0).getX() + column + column / 3;
    auto runArea = [&](int row, int first, int count) {
        const juce::Rectangle<int> r = RowArea(row);
        return juce::Rectangle<int>(x0 + (int) (first * cw), r.getY(), (int) (count * cw), r.getHeight());
    };
    const juce::Colour g(gSettings.colorGCodeGWord), axis(gSettings.colorGCodeAxisWord),
        number(gSettings.colorGCodeNumber), m(gSettings.colorGCodeMWord), comment(gSettings.colorGCodeComment);
    EXPECT_LE(Nearest(image, runArea(0, 0, 2), g), 40);
    EXPECT_LE(Nearest(image, runArea(0, 3, 1), axis), 40);
    EXPECT_LE(Nearest(image, runArea(0, 4, 2), number), 40);
    EXPECT_LE(Nearest(image, runArea(2, 0, 6), comment), 40);
    // The line numbers in theirs, left of the code.
    EXPECT_LE(Nearest(image, juce::Rectangle<int>(0, RowArea(3).getY(), column, RowArea(3).getHeight()),
                      juce::Colour(gSettings.colorGCodeLineNo)),
              60);
}

TEST_F(PaintedRows, WithoutProgramOnlyTheColumn)
{
    panel->UpdateContent(1);
    GuiTest::Settle();
    EXPECT_EQ(panel->getNumRows(), 0);
    juce::Image image(juce::Image::ARGB, 200, 20, true);
    {
        juce::Graphics g(image);
        g.fillAll(juce::Colours::white);
        panel->paintListBoxItem(0, g, 200, 20, false);
    }
    const juce::Colour grey = juce::Colours::white.overlaidWith(juce::Colour(0xff808080).withAlpha(0.2f));
    EXPECT_LE(Distance(image.getPixelAt(1, 10), grey), 3);
    for (int x = (int) std::ceil(panel->GetLineNumberWidth()) + 1; x < 200; ++x)
        ASSERT_EQ(image.getPixelAt(x, 10).getARGB(), 0xffffffffu) << x;
}
} // namespace
