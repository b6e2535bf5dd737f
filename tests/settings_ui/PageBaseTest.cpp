// The page base: row layout (empty page, clipped row and its unit label,
// hidden rows, label gaps, plain components), unit helpers, text limits.

#include "SettingsUiSupport.h"
#include "settings/Settings.h"
#include "ui/settings/Form_SettingsBase.h"
#include "ui/toolkit/MySlider.h"

namespace
{
// Exposes AddRow through the using-declaration so that each test can build a page from just the
// rows it needs.
class TestPage : public Form_SettingsBase
{
public:
    explicit TestPage(Form_Settings& owner) : Form_SettingsBase(owner, "Test") {}
    using Form_SettingsBase::AddRow;
};

using SettingsPageBase = SettingsUi::Fixture;
} // namespace

TEST_F(SettingsPageBase, APageWithoutRowsIs65High)
{
    Form_Settings& form = Open();
    TestPage page(form);
    // Only the width matters here: 500 less the 150 before the widgets and 20 at the right leaves
    // 330. The height of 10 is replaced by the one the layout works out.
    page.setSize(500, 10);
    EXPECT_EQ(page.getHeight(), 65);
    EXPECT_EQ(page.GetTitleLabel().getBounds(), juce::Rectangle<int>(150, 15, 330, 22));
    EXPECT_EQ(page.GetSeparator().getBounds(), juce::Rectangle<int>(150, 48, 330, 6));
}

TEST_F(SettingsPageBase, AWideRowIsClippedAndItsUnitLabelKeepsItsPlace)
{
    Form_Settings& form = Open();
    TestPage page(form);
    MySlider wide;
    wide.width = 400;
    wide.SetUnitText("mm");
    page.AddRow(wide, "Wide:", nullptr);
    MySlider indented;
    indented.width = 100;
    indented.SetIndent(30);
    indented.SetUnitText("mm/min");
    page.AddRow(indented, "Indented:", nullptr);
    MySlider beside;
    beside.width = 80;
    beside.SetIndent(200);
    // Cancels one full row step, 22 high plus the gap of 11, so the row that would start at 131
    // lands at 98.
    beside.SetVerticalOffset(-(22 + 11));   // on the row above
    page.AddRow(beside, {}, nullptr);
    page.setSize(500, 10);

    EXPECT_EQ(wide.getBounds(), juce::Rectangle<int>(150, 65, 330, 22));
    // The label's x comes from the requested width of 400, not the clipped 330, which puts it at
    // 546, beyond the page's right edge.
    EXPECT_EQ(wide.GetUnitLabel()->getBounds(), juce::Rectangle<int>(150 + 400 - 4, 65, 100, 22));
    // The label is a child of the page, not of the slider, so the slider's clipped bounds don't
    // cut it off.
    EXPECT_EQ(wide.GetUnitLabel()->getParentComponent(), &page);
    EXPECT_TRUE(wide.GetUnitLabel()->isVisible());
    EXPECT_EQ(indented.getBounds(), juce::Rectangle<int>(180, 98, 100, 22));
    EXPECT_EQ(indented.GetUnitLabel()->getBounds(), juce::Rectangle<int>(276, 98, 100, 22));
    EXPECT_EQ(beside.getBounds(), juce::Rectangle<int>(350, 98, 80, 22));
    EXPECT_FALSE(beside.GetUnitLabel()->isVisible());   // no unit text
    // The row moved up adds no height: the page ends one gap below the indented row, at 131.
    EXPECT_EQ(page.getHeight(), 98 + 22 + 11);

    // Narrower than the row's start: nothing of the widget shows.
    page.setSize(160, 10);
    // 160 - 150 - 20 gives -10, which has to end as a width of 0.
    EXPECT_EQ(wide.getWidth(), 0);
}

TEST_F(SettingsPageBase, HiddenRowsTakeNoRoomUntilShownAgain)
{
    Form_Settings& form = Open();
    TestPage page(form);
    MyTextEditor a, b, c;
    page.AddRow(a, "A:", nullptr);
    page.AddRow(b, "B:", nullptr).setVisible(false);
    page.AddRow(c, "C:", nullptr);
    page.setSize(500, 10);
    EXPECT_EQ(a.getY(), 65);
    EXPECT_EQ(c.getY(), 98);
    EXPECT_EQ(page.getHeight(), 131);

    b.setVisible(true);
    // With b back in the layout, c and the page's end each move down by one step of 33.
    page.UpdateLayout();
    EXPECT_EQ(b.getY(), 98);
    EXPECT_EQ(c.getY(), 131);
    EXPECT_EQ(page.getHeight(), 164);
}

TEST_F(SettingsPageBase, HeadingsHaveTheSmallGapAndPlainComponentsKeepTheirWidth)
{
    Form_Settings& form = Open();
    TestPage page(form);
    MyLabel heading;
    heading.SetText("Heading");
    page.AddRow(heading, {}, nullptr);
    juce::TextButton plain("Plain");
    // The layout replaces only the y of 0. The x, width and height stay as set here, although the
    // component never went through AddRow.
    plain.setBounds(20, 0, 90, 30);
    page.addAndMakeVisible(plain);
    juce::Label own("own", "Own label");
    // Lies outside the flow and takes no room, so the box below follows the button directly: 93 +
    // 30 + 11 = 134.
    own.setBounds(5, 500, 50, 20);
    page.addAndMakeVisible(own);
    MyTextBox box;
    page.AddRow(box, "Box:", nullptr);
    page.setSize(500, 10);

    EXPECT_EQ(heading.getBounds(), juce::Rectangle<int>(150, 65, 330, 22));
    EXPECT_EQ(plain.getBounds(), juce::Rectangle<int>(20, 65 + 22 + 6, 90, 30));
    EXPECT_EQ(own.getBounds(), juce::Rectangle<int>(5, 500, 50, 20));   // a label of the page's own stays
    EXPECT_EQ(box.getY(), 93 + 30 + 11);
    EXPECT_EQ(page.getHeight(), 134 + 44 + 11);
}

TEST_F(SettingsPageBase, RowsEndByTheLimit)
{
    Form_Settings& form = Open();
    TestPage page(form);
    // Holding pointers keeps each widget at a fixed address while the vector grows, since the page
    // has already been given references to them.
    std::vector<std::unique_ptr<MyTextMulti>> rows;
    for (int i = 0; i < 40; ++i)
    {
        rows.push_back(std::make_unique<MyTextMulti>());
        rows.back()->height = 100;
        page.AddRow(*rows.back(), "Row:", nullptr);
    }
    page.setSize(500, 10);
    // Without a limit, 40 rows of 100 + 11 after the first 65 would reach 4505. The rows past the
    // limit are squeezed to no height.
    EXPECT_EQ(page.getHeight(), 3015);
    EXPECT_EQ(rows.back()->getHeight(), 0);
}

TEST_F(SettingsPageBase, UnitHelpersFollowTheCopy)
{
    Form_Settings& form = Open();
    TestPage page(form);
    const struct
    {
        int units;
        const char* text;
        double shown25_4;
        // Only 1 selects inches; 0, 2 and -1 all give millimetres, where values pass through
        // unchanged.
        double stored1;
    } cases[] = {{1, "in", 1.0, 25.4}, {0, "mm", 25.4, 1.0}, {2, "mm", 25.4, 1.0}, {-1, "mm", 25.4, 1.0}};
    for (const auto& c : cases)
    {
        // The units change after the page is built, so the helpers have to read them on every
        // call.
        form.GetSettings().units = c.units;
        EXPECT_EQ(page.GetUnitText(), c.text) << c.units;
        EXPECT_DOUBLE_EQ(page.ToDisplayUnits(25.4), c.shown25_4) << c.units;
        EXPECT_DOUBLE_EQ(page.FromDisplayUnits(1.0), c.stored1) << c.units;
    }
    // The global record plays no part.
    gSettings.units = 1;
    form.GetSettings().units = 0;
    EXPECT_EQ(page.GetUnitText(), "mm");
}

TEST_F(SettingsPageBase, TextRowsStayInsideTheirArray)
{
    wchar_t array[8];
    // Filling the array with a non-zero character makes the check of the last element prove that
    // StoreText wrote the terminator.
    for (wchar_t& c : array)
        c = L'x';
    Form_SettingsBase::StoreText(array, 8, "0123456789");
    EXPECT_EQ(Form_SettingsBase::ReadText(array, 8), "0123456");
    EXPECT_EQ(array[7], 0);

    Form_Settings& form = Open();
    TestPage page(form);
    MyTextEditor editor;
    // The limit is the array size including the terminator, so 8 allows seven typed characters, as
    // StoreText does.
    Form_SettingsBase::LimitText(editor, 8);
    page.AddRow(editor, "Text:", nullptr);
    page.setBounds(0, 0, 500, 10);
    // The page must be showing in a window before the editor can take the keyboard focus.
    window->addAndMakeVisible(page);
    editor.grabKeyboardFocus();
    window->Type("0123456789");
    GuiTest::Settle();
    EXPECT_EQ(editor.getText(), "0123456");
}
