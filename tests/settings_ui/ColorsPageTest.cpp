// The Colors page: every picker writes its own key through the colour
// selector it opens, alpha included; the colour set and the 3D view's alpha
// and thickness.

#include "PageInputSupport.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"

#include <iterator>

namespace
{
using ColorsPage = SettingsUi::PageFixture;
using SettingsUi::Row;

using ColourKey = SettingsColour SettingsStruct::*;
using SettingsKeys::ColourToText;
using SettingsKeys::ParseColour;

// Pairs each picker's row label with the settings field it must write. The label is what Row
// searches the page for, so it has to match the row's text exactly. The field is a pointer to
// member, which lets one loop apply the same entry to gSettings and to the form's copy.
const struct
{
    const char* label;
    ColourKey key;
} kPickers[] = {
    {"Custom Color:", &SettingsStruct::displayColorCustom},
    {"Background:", &SettingsStruct::color3DBack},
    {"Axes:", &SettingsStruct::color3DAxes},
    {"Grid:", &SettingsStruct::color3DGrid},
    {"Limits:", &SettingsStruct::color3DLimits},
    {"Extents:", &SettingsStruct::color3DExtents},
    {"Extents Feed:", &SettingsStruct::color3DExtentsFeed},
    {"Gauges:", &SettingsStruct::color3DGauges},
    {"Traverse:", &SettingsStruct::color3DToolpathTraverse},
    {"Line:", &SettingsStruct::color3DToolpathLine},
    {"Arc:", &SettingsStruct::color3DToolpathArc},
    {"Sync:", &SettingsStruct::color3DToolpathSync},
    {"Probe:", &SettingsStruct::color3DToolpathProbe},
    {"Selected:", &SettingsStruct::color3DToolpathSelected},
    {"Hover:", &SettingsStruct::color3DToolpathHover},
    {"Completed:", &SettingsStruct::color3DToolpathCompleted},
    {"History:", &SettingsStruct::color3DToolpathHistory},
    {"Position:", &SettingsStruct::color3DPositionPos},
    {"Simulation:", &SettingsStruct::color3DPositionSim},
    {"G28:", &SettingsStruct::color3DPositionG28},
    {"G30:", &SettingsStruct::color3DPositionG30},
    {"Wire:", &SettingsStruct::color3DWire},
    {"Wire Skin:", &SettingsStruct::color3DWireSkin},
    {"Line No:", &SettingsStruct::colorGCodeLineNo},
    {"G Word:", &SettingsStruct::colorGCodeGWord},
    {"M Word:", &SettingsStruct::colorGCodeMWord},
    {"Axis Word:", &SettingsStruct::colorGCodeAxisWord},
    {"IJKR Word:", &SettingsStruct::colorGCodeIJKRWord},
    {"N Word:", &SettingsStruct::colorGCodeNWord},
    {"O Word:", &SettingsStruct::colorGCodeOWord},
    {"S Word:", &SettingsStruct::colorGCodeSWord},
    {"T Word:", &SettingsStruct::colorGCodeTWord},
    {"F Word:", &SettingsStruct::colorGCodeFWord},
    {"Numbers:", &SettingsStruct::colorGCodeNumber},
    {"Param:", &SettingsStruct::colorGCodeParam},
    {"Expression:", &SettingsStruct::colorGCodeExpression},
    {"Comment:", &SettingsStruct::colorGCodeComment},
    {"Script:", &SettingsStruct::colorGCodeScript},
    {"Other:", &SettingsStruct::colorGCodeOther},
};

// Reads the colour a picker shows from the background of its text field. A picker without that
// field yields the default colour, which is 0 as ARGB and differs from the colours compared here,
// so the test fails on a comparison instead of dereferencing null.
juce::Colour Swatch(MyColorPicker& picker)
{
    auto* swatch = GuiTest::FindChild<MyTextEditor>(picker);
    return swatch != nullptr ? swatch->findColour(juce::TextEditor::backgroundColourId) : juce::Colour();
}

// Opens the picker's colour selector with its star button; null when none showed.
juce::ColourSelector* OpenSelector(Form_Settings& form, MyColorPicker& picker)
{
    SettingsUi::Reveal(form, picker);
    auto* star = GuiTest::FindChild<juce::DrawableButton>(picker);
    if (star == nullptr)
        return nullptr;
    GuiTest::ClickCentre(*star);
    juce::ColourSelector* selector = nullptr;
    // The selector is looked for on the desktop, not inside the picker. The condition assigns the
    // pointer as it polls, so after a timeout it is still null and the caller's assertion reports
    // it.
    GuiTest::WaitFor([&] { return (selector = GuiTest::FindOnDesktop<juce::ColourSelector>()) != nullptr; }, 5);
    return selector;
}

// Dismisses the selector and waits until it has left the desktop, because cancelling a modal
// component takes effect only once messages are dispatched. Without the wait the next OpenSelector
// could find the old selector and change the previous picker's colour.
void CloseSelector()
{
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    GuiTest::WaitFor([] { return GuiTest::FindOnDesktop<juce::ColourSelector>() == nullptr; }, 5);
}
} // namespace

TEST_F(ColorsPage, EveryPickerWritesItsOwnKey)
{
    // Pins the size of the table, so that an entry dropped by accident fails here instead of
    // quietly going untested.
    ASSERT_EQ(std::size(kPickers), 39u);
    // All fields start from one colour, set before Open so that the form's copy begins with it.
    // 0x102030 is no multiple of 0x030507, so the start value cannot pass for a colour chosen
    // below.
    for (const auto& p : kPickers)
        gSettings.*p.key = 0xff102030u;
    Open();
    Form_SettingsBase& page = Show("023 User interface: Colors");
    // The counter determines each entry's colour: n = 0 gives 0x80030507, n = 1 gives 0xff060a0e
    // and the last, n = 38, gives 0xff75c411. The product stays within 24 bits, so it never
    // reaches the alpha byte, and no two entries share a colour.
    int n = 0;
    for (const auto& p : kPickers)
    {
        SCOPED_TRACE(p.label);
        // Distinct colours, some of them partly transparent.
        const uint32_t colour = (n % 3 == 0 ? 0x80000000u : 0xff000000u) | static_cast<uint32_t>(0x030507 * (n + 1));
        ++n;
        auto* picker = Row<MyColorPicker>(page, p.label);
        ASSERT_NE(picker, nullptr);
        // Still the start colour, although earlier pickers have been changed by now: their choices
        // must not show up here.
        EXPECT_EQ(Swatch(*picker).getARGB(), 0xff102030u);
        juce::ColourSelector* selector = OpenSelector(*form, *picker);
        ASSERT_NE(selector, nullptr);
        selector->setCurrentColour(juce::Colour(colour), juce::sendNotification);
        // The selector announces a change asynchronously, so the copy is polled instead of being
        // read straight after the call.
        ASSERT_TRUE(GuiTest::WaitFor([&] { return (*copy).*p.key == colour; }, 5));
        EXPECT_EQ(Swatch(*picker).getARGB(), colour);
        CloseSelector();
    }
    // Each key holds its own colour: no picker wrote another's key.
    n = 0;
    // A second pass after all the edits, since a later picker could overwrite an earlier key after
    // that key was checked. It must use the same order and formula as the first loop to arrive at
    // the same colours.
    for (const auto& p : kPickers)
    {
        const uint32_t colour = (n % 3 == 0 ? 0x80000000u : 0xff000000u) | static_cast<uint32_t>(0x030507 * (n + 1));
        ++n;
        EXPECT_EQ((*copy).*p.key, colour) << p.label;
        // The edits belong to the form's copy; the running settings keep the start colour as long
        // as OK is not pressed.
        EXPECT_EQ(gSettings.*p.key, 0xff102030u) << p.label;
    }
    // The keys the page does not show are untouched.
    EXPECT_EQ(copy->colorGCodeError, gSettings.colorGCodeError);
    EXPECT_EQ(copy->colorCam, gSettings.colorCam);
}

TEST_F(ColorsPage, TransparentColoursKeepTheirAlpha)
{
    // One text carries alpha digits, the other has only six digits. Both must survive the whole
    // way from text to number, through the selector and back to the same text.
    for (const char* text : {"0x80ff0000", "0x336699"})
    {
        SCOPED_TRACE(text);
        const uint32_t stored = ParseColour(text);
        gSettings.color3DGrid = stored;
        Open();
        Form_SettingsBase& page = Show("023 User interface: Colors");
        auto* picker = Row<MyColorPicker>(page, "Grid:");
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(Swatch(*picker).getARGB(), stored);
        juce::ColourSelector* selector = OpenSelector(*form, *picker);
        ASSERT_NE(selector, nullptr);
        // The selector starts at the stored colour, alpha included.
        EXPECT_EQ(selector->getCurrentColour().getARGB(), stored);
        // The copy already equals the stored colour, so choosing that colour at once would satisfy
        // the last wait without any write. Going through opaque green first makes the return to
        // the stored value a real change.
        selector->setCurrentColour(juce::Colour(0xff00ff00u), juce::sendNotification);
        ASSERT_TRUE(GuiTest::WaitFor([&] { return copy->color3DGrid == 0xff00ff00u; }, 5));
        selector->setCurrentColour(juce::Colour(stored), juce::sendNotification);
        ASSERT_TRUE(GuiTest::WaitFor([&] { return copy->color3DGrid == stored; }, 5));
        // As the settings file writes it.
        EXPECT_EQ(ColourToText(copy->color3DGrid), juce::String(text));
        CloseSelector();
    }
}

TEST_F(ColorsPage, ColourSetAlphaAndThickness)
{
    // The list's ids are the stored number plus one: stored 3 shows id 4, and choosing id 1 stores
    // 0. The numbers 7 and -1 match no item, so id 0, no selection, is expected for them.
    const struct
    {
        int stored;
        int shownId;
        int chosen;
        int after;
    } sets[] = {{3, 4, 1, 0}, {7, 0, 3, 2}, {-1, 0, 4, 3}, {0, 1, 2, 1}};
    for (const auto& c : sets)
    {
        SCOPED_TRACE(c.stored);
        gSettings.displayColorSet = 1;
        gSettings.color3DAlpha = 0.27;
        gSettings.color3DThickness = 9;
        Open();
        // The number under test goes into the copy after Open, so that gSettings keeps 1 and the
        // later check can tell the two apart. Fresh comes afterwards because the page takes its
        // values from the copy.
        copy->displayColorSet = c.stored;
        Form_SettingsBase& page = Fresh("023 User interface: Colors");
        auto* set = Row<MyComboBox>(page, "Color set:");
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->GetSelectedId(), c.shownId);
        // Showing a number must not write it back: 7 remains 7 until the user chooses something.
        EXPECT_EQ(copy->displayColorSet, c.stored);
        SettingsUi::Choose(*set, c.chosen);
        EXPECT_EQ(copy->displayColorSet, c.after);
        // Only the number: the running colour set stays until OK.
        EXPECT_EQ(gSettings.displayColorSet, 1);

        auto* alpha = Row<MySlider>(page, "Alpha:");
        auto* thickness = Row<MySlider>(page, "Thickness:");
        ASSERT_TRUE(alpha && thickness);
        // A value the slider cannot represent is shown adjusted, 0.27 as 0.3 and 9 as 5, while the
        // copy keeps what was stored.
        EXPECT_DOUBLE_EQ(alpha->GetValue(), 0.3);
        EXPECT_DOUBLE_EQ(copy->color3DAlpha, 0.27);
        EXPECT_DOUBLE_EQ(thickness->GetValue(), 5);
        EXPECT_DOUBLE_EQ(copy->color3DThickness, 9);
    }
    // The sliders are looked up again on the page left open by the last pass of the loop. Only a
    // typed value replaces the stored 0.27 and 9.
    auto* alpha = Row<MySlider>(*form->GetPage(), "Alpha:");
    auto* thickness = Row<MySlider>(*form->GetPage(), "Thickness:");
    SettingsUi::EnterValue(*form, *window, *alpha, "0.5");
    EXPECT_DOUBLE_EQ(copy->color3DAlpha, 0.5);
    SettingsUi::EnterValue(*form, *window, *thickness, "2");
    EXPECT_DOUBLE_EQ(copy->color3DThickness, 2);
}
