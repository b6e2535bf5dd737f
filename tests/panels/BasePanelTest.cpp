// The panel bases: values and decimals, heights, the override row's buttons,
// slider and layout, the marker as the X server shows it, and the tab
// viewport's scroll position.
#include "PanelTestSupport.h"

#include "ui/panels/Comp_BasePanelOvrd.h"
#include "ui/panels/Comp_Panel_Editor.h"
#include "ui/panels/Comp_TabViewport.h"

#include <cmath>
#include <limits>

using namespace PanelTest;

namespace
{
// NaN compares unequal even to itself, so a plain comparison of old and new value sees a second
// NaN as a change. The value tests rely on this.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One object can be registered through both SetListener and SetOvrdListener. Each callback has its
// own counter, so a test can show that the right callback came and also that a wrong one did not.
struct CountingListener : Comp_BasePanel::PanelListener, Comp_BasePanelOvrd::PanelOvrdListener
{
    int values = 0, buttons = 0, clicks = 0, doubles = 0, overrides = 0;
    void PanelValueChanged(Comp_BasePanel*) override { ++values; }
    void PanelButtonClicked(Comp_BasePanel*) override { ++buttons; }
    void PanelClicked(Comp_BasePanel*) override { ++clicks; }
    void PanelDoubleClicked(Comp_BasePanel*) override { ++doubles; }
    void PanelOvrdChanged(Comp_BasePanelOvrd*) override { ++overrides; }
};

// A component that counts its layouts.
struct Holder : juce::Component
{
    // Set-up such as adding children may raise this, so a test sets it back to zero just before
    // the action it measures.
    int layouts = 0;
    void resized() override { ++layouts; }
};
} // namespace

class PanelBases : public PanelEnv
{
};

// Each case uses a fresh panel, and the first value is already expected to notify. So 1.5 then
// -2.25 counts 2, while 1.5 twice counts 1 because the repeat is swallowed.
TEST_F(PanelBases, SetValueNotifiesOnlyNewValues)
{
    struct Case
    {
        const char* name;
        double first, second;
        // The count covers both calls, not the second alone.
        int notified;          // after the second value
        const char* text;      // shown after the second value
    };
    const Case cases[] = {
        {"NaN twice notifies twice", kNaN, kNaN, 2, "---"},
        {"an equal value notifies once", 1.5, 1.5, 1, "1.500"},
        {"a new value", 1.5, -2.25, 2, "-2.250"},
        {"infinite shows dashes", 1.0, kInf, 2, "---"},
        {"minus infinite", 1.0, -kInf, 2, "---"},
        {"large", 0.0, 1e12, 2, "1000000000000.000"},
        {"large negative", 0.0, -1e12, 2, "-1000000000000.000"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Comp_BasePanel panel;
        CountingListener l;
        // The listener goes on before the first value, otherwise the counts in the table would be
        // one lower.
        panel.SetListener(&l);
        panel.SetValue(c.first);
        panel.SetValue(c.second);
        EXPECT_EQ(l.values, c.notified);
        EXPECT_EQ(panel.GetValueLabel().getText(), c.text);
    }
    // A NaN panel told NaN again notifies each time.
    Comp_BasePanel panel;
    CountingListener l;
    panel.SetListener(&l);
    // A panel that was never given a value shows dashes, the same text as for NaN and the
    // infinities.
    EXPECT_EQ(panel.GetValueLabel().getText(), "---");
    for (int i = 0; i < 3; ++i)
        panel.SetValue(kNaN);
    // Three calls give three notifications, so even the first NaN on an untouched panel counts as
    // new. Skipping NaN as unchanged would break this.
    EXPECT_EQ(l.values, 3);
}

// While the user types in the label, new values must be stored and reported but must not overwrite
// the text. The text catches up at the next update after the editor has closed.
TEST_F(PanelBases, AnEditedLabelKeepsItsText)
{
    GuiTest::TestWindow window(300, 100);
    Comp_BasePanel panel;
    CountingListener l;
    panel.SetListener(&l);
    panel.setBounds(0, 0, 250, 44);
    window.addAndMakeVisible(panel);
    panel.SetValue(1.0);
    panel.GetValueLabel().setEditable(true);
    panel.GetValueLabel().showEditor();
    ASSERT_TRUE(panel.GetValueLabel().isBeingEdited());
    panel.SetValue(2.0);
    EXPECT_EQ(panel.GetValue(), 2.0);
    EXPECT_EQ(l.values, 2);
    // This call comes while the editor is open, so the label is left alone, as the "1.000" below
    // shows.
    panel.SetDecimals(1);
    // True discards what the editor holds, so the label falls back to its text from before the
    // edit. That is the 1.0 written with three decimals, although the value is 2.0 by now.
    panel.GetValueLabel().hideEditor(true);
    EXPECT_EQ(panel.GetValueLabel().getText(), "1.000");
    // The same number of decimals again still has to rewrite the label. An early return for an
    // unchanged setting would leave the old "1.000" standing.
    panel.SetDecimals(1);
    EXPECT_EQ(panel.GetValueLabel().getText(), "2.0");
}

TEST_F(PanelBases, Decimals)
{
    struct Case
    {
        int decimals;
        double value;
        const char* text;
    };
    // 1.25 is exact in binary, so it is a true tie and goes to the even digit, 1.2. The double
    // nearest 0.00005 lies slightly above it, so four decimals round it away from zero to -0.0001.
    // A negative value that rounds to zero keeps its sign, as -0.04 shows.
    const Case cases[] = {
        {1, 1.25, "1.2"},  {1, -0.04, "-0.0"}, {4, 3.14159265, "3.1416"}, {4, -0.00005, "-0.0001"},
        {3, 250000.123456, "250000.123"}, {1, kNaN, "---"}, {4, kInf, "---"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.decimals) + " " + std::to_string(c.value));
        Comp_BasePanel panel;
        CountingListener l;
        // The value is set before the listener is attached, so the count checked below belongs to
        // SetDecimals alone.
        panel.SetValue(c.value);
        panel.SetListener(&l);
        panel.SetDecimals(c.decimals);
        EXPECT_EQ(panel.GetDecimals(), c.decimals);
        EXPECT_EQ(panel.GetValueLabel().getText(), juce::String(c.text));
        EXPECT_EQ(l.values, 0) << "decimals do not notify";
    }
}

// The heights are fixed numbers: the override row adds 33 to the plain panel's 44, giving 77, and
// collapsing takes it off again.
TEST_F(PanelBases, HeightsAndCollapsing)
{
    Comp_BasePanel plain;
    EXPECT_EQ(plain.GetHeight(), 44);
    Comp_Base base;
    EXPECT_EQ(base.GetHeight(), 38);

    // Panel in a page in a tab in a column: collapsing lays out the page and
    // the component four levels up.
    Holder column, tab, page;
    // The parents of the panel are, from the inside out, page, tab, column and top, so top is the
    // fourth level. None of them is given bounds here, so the counts do not come from resizing the
    // holders in the test.
    Holder* levels[3] = {&column, &tab, &page};
    Holder top;
    top.addChildComponent(column);
    column.addChildComponent(tab);
    tab.addChildComponent(page);
    Comp_BasePanelOvrd panel;
    page.addAndMakeVisible(panel);
    EXPECT_TRUE(panel.IsExpanded());
    EXPECT_EQ(panel.GetHeight(), 77);
    for (Holder* h : levels)
        h->layouts = 0;
    top.layouts = 0;
    panel.SetExpanded(false);
    EXPECT_FALSE(panel.IsExpanded());
    EXPECT_EQ(panel.GetHeight(), 44);
    EXPECT_EQ(page.layouts, 1);
    EXPECT_EQ(top.layouts, 1);
    // The level between is skipped: a layout passed up parent by parent would fail here.
    EXPECT_EQ(tab.layouts, 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(panel.GetOverrideControl(i).isVisible()) << i;
    panel.SetExpanded(true);
    EXPECT_EQ(panel.GetHeight(), 77);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(panel.GetOverrideControl(i).isVisible()) << i;
}

// The plus button stands at width - 170 but not left of 63: 233 gives 63, 234 gives 64 and 400
// gives 230. The slider fills the space from 68 to the plus button, so at 400 it is 230 - 68 = 162
// wide. At 250 that space would be 12 and the slider gets empty bounds; at 251 it is 13 and the
// slider appears.
TEST_F(PanelBases, OverrideRowLayoutByWidth)
{
    struct Case
    {
        int width;
        int plusX;
        juce::Rectangle<int> slider;
    };
    const Case cases[] = {
        {100, 63, {}},
        {233, 63, {}},
        {234, 64, {}},
        {250, 80, {}},
        {251, 81, {68, 48, 13, 20}},
        {400, 230, {68, 48, 162, 20}},
        {1000, 830, {68, 48, 762, 20}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.width);
        Comp_BasePanelOvrd panel;
        // setBounds lays out the children before it returns, so this test needs neither a window
        // nor a wait.
        panel.setBounds(0, 0, c.width, 77);
        EXPECT_EQ(panel.GetButton().getBounds(), juce::Rectangle<int>(3, 3, 38, 38));
        EXPECT_EQ(panel.GetValueLabel().getBounds(), juce::Rectangle<int>(0, 2, c.width, 44));
        EXPECT_EQ(panel.GetOverrideLabel().getBounds(), juce::Rectangle<int>(0, 46, c.width, 30));
        EXPECT_EQ(panel.GetResetButton().getBounds(), juce::Rectangle<int>(6, 44, 28, 28));
        EXPECT_EQ(panel.GetMinusButton().getBounds(), juce::Rectangle<int>(37, 44, 28, 28));
        EXPECT_EQ(panel.GetPlusButton().getBounds(), juce::Rectangle<int>(c.plusX, 44, 28, 28));
        EXPECT_EQ(panel.GetSlider().getBounds(), c.slider);
    }
}

// The steps share one panel and run in order, so a step with an empty preparation starts from the
// factor the step before it left. The narrowed range stays in force, so that step has to come
// last.
TEST_F(PanelBases, OverrideButtonsThroughThePeer)
{
    GuiTest::TestWindow window(300, 120);
    Comp_BasePanelOvrd panel;
    CountingListener l;
    panel.SetOvrdListener(&l);
    panel.SetListener(&l);
    panel.setBounds(0, 0, 300, 77);
    window.addAndMakeVisible(panel);
    GuiTest::Settle();
    EXPECT_EQ(panel.GetOverrideLabel().getText(), "100.0%");

    struct Step
    {
        const char* name;
        std::function<void()> before;
        Comp_DrawableButton* button;
        double factor;
        const char* text;
    };
    // From 1.0, minus gives 0.9 and plus returns to 1.0. Plus from 0.01 lands on 0.1 and not on
    // 0.11. Minus from 0.05 would fall below the range and stops at 0.01. Reset aims at 1.0, which
    // the range 0.5 to 0.9 cuts to 0.9.
    const Step steps[] = {
        {"minus", [] {}, &panel.GetMinusButton(), 0.9, "90.0%"},
        {"plus", [] {}, &panel.GetPlusButton(), 1.0, "100.0%"},
        {"plus at the minimum gives 10 %", [&] { panel.SetOverride(0.01); }, &panel.GetPlusButton(), 0.1, "10.0%"},
        {"minus below the minimum clamps", [&] { panel.SetOverride(0.05); }, &panel.GetMinusButton(), 0.01,
         "1.0%"},
        {"reset", [&] { panel.SetOverride(2.0); }, &panel.GetResetButton(), 1.0, "100.0%"},
        {"reset clamps to the range", [&] { panel.SetOverrideRange(0.5, 0.9); }, &panel.GetResetButton(), 0.9,
         "90.0%"},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.name);
        s.before();
        // Cleared after the preparation, because SetOverride or SetOverrideRange may notify too
        // and the click alone is to be counted.
        l.overrides = 0;
        GuiTest::ClickCentre(*s.button);
        GuiTest::Settle();
        EXPECT_NEAR(panel.GetOverride(), s.factor, 1e-9);
        EXPECT_EQ(panel.GetOverrideLabel().getText(), s.text);
        // The slider works in percent and the panel in factors, hence the 100.
        EXPECT_NEAR(panel.GetSlider().getValue(), s.factor * 100.0, 1e-9);
        EXPECT_EQ(l.overrides, 1);
    }
    EXPECT_EQ(l.buttons, 0) << "the row's buttons are not the panel's button";

    // The panel's own button toggles the row and is not reported as a click.
    GuiTest::ClickCentre(panel.GetButton());
    EXPECT_FALSE(panel.IsExpanded());
    GuiTest::ClickCentre(panel.GetButton());
    EXPECT_TRUE(panel.IsExpanded());
    EXPECT_EQ(l.buttons, 0);
}

// During a drag the percentage label follows the slider, but the factor and the listener wait for
// the mouse button to come up. A whole drag is therefore one change for the listener.
TEST_F(PanelBases, SliderDragSetsTheFactorWhenItEnds)
{
    GuiTest::TestWindow window(400, 120);
    Comp_BasePanelOvrd panel;
    CountingListener l;
    panel.SetOvrdListener(&l);
    panel.setBounds(0, 0, 400, 77);
    window.addAndMakeVisible(panel);
    GuiTest::Settle();
    juce::Slider& slider = panel.GetSlider();
    // A panel of 250 or less has an empty slider and the drag would hit nothing. At 400 the slider
    // is 162 wide, so the drag goes from 81 to 32.
    ASSERT_FALSE(slider.getBounds().isEmpty());
    const int y = slider.getHeight() / 2;
    GuiTest::MouseDown(slider, {slider.getWidth() / 2, y});
    GuiTest::MouseDrag(slider, {slider.getWidth() / 5, y});
    GuiTest::Settle();
    const double during = slider.getValue();
    EXPECT_LT(during, 100.0);
    EXPECT_EQ(panel.GetOverrideLabel().getText(), juce::String(during, 1) + "%");
    EXPECT_EQ(panel.GetOverride(), 1.0) << "the factor waits for the drag's end";
    EXPECT_EQ(l.overrides, 0);
    GuiTest::MouseUp(slider, {slider.getWidth() / 5, y});
    GuiTest::Settle();
    EXPECT_NEAR(panel.GetOverride(), slider.getValue() / 100.0, 1e-12);
    EXPECT_EQ(l.overrides, 1);
}

// The value label covers the panel's width, so the mouse events land on the label and the panel
// has to pass them on. The point at x 200 is well clear of the button on the left.
TEST_F(PanelBases, ClicksOnTheNumberReachThePanel)
{
    GuiTest::TestWindow window(300, 100);
    Comp_BasePanel panel;
    CountingListener l;
    panel.SetListener(&l);
    panel.setBounds(0, 0, 250, 44);
    window.addAndMakeVisible(panel);
    GuiTest::Settle();
    GuiTest::Click(panel.GetValueLabel(), {200, 30});
    EXPECT_EQ(l.clicks, 1);
    GuiTest::DoubleClick(panel.GetValueLabel(), {200, 30});
    EXPECT_EQ(l.doubles, 1);
    GuiTest::ClickCentre(panel.GetButton());
    EXPECT_EQ(l.buttons, 1);
}

TEST_F(PanelBases, MarkerPixels)
{
    GuiTest::TestWindow window(300, 100);
    const juce::Colour marker(0xFF00FF00);
    struct Case
    {
        const char* name;
        bool shown;
        double value, minimum, maximum;
        // The leftmost pixel of the marker, not its centre. That is why the middle value gives 123
        // and not 124 in a panel 249 wide.
        int x;   // where the marker starts; -1 none
    };
    const Case cases[] = {
        {"middle", true, 0.0, -10.0, 10.0, 123},
        {"at the minimum", true, -10.0, -10.0, 10.0, 0},
        {"not shown", false, 0.0, -10.0, 10.0, -1},
        {"equal limits", true, 0.0, 5.0, 5.0, -1},
        {"limits 0.0001 apart", true, 5.0, 5.0, 5.0001, -1},
        {"inverted limits", true, 0.0, 10.0, -10.0, -1},
        {"value NaN", true, kNaN, -10.0, 10.0, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Comp_BasePanel panel;
        panel.setBounds(0, 0, 249, 44);
        panel.SetButtonColour(marker);
        panel.ShowMarker(c.shown);
        panel.SetMarkerValue(c.value);
        panel.SetMarkerMin(c.minimum);
        panel.SetMarkerMax(c.maximum);
        window.addAndMakeVisible(panel);
        panel.repaint();
        GuiTest::Settle();
        // The first marker pixel, once the X server shows the new panel.
        int first = -2;
        GuiTest::WaitFor(
            [&] {
                const juce::Image shot = GuiTest::GrabComponent(panel);
                // A picture of another width does not show this panel in full yet, so it is taken
                // again.
                if (shot.getWidth() != 249)
                    return false;
                first = -1;
                for (int x = 0; x < shot.getWidth() && first < 0; ++x)
                    if (GuiTest::ColourNear(shot.getPixelAt(x, 44 - 6), marker, 8))
                        first = x;
                return first == c.x;
            },
            5);
        EXPECT_EQ(first, c.x);
        // The reported area must agree with the pixels: empty exactly in the cases where no marker
        // is drawn.
        EXPECT_EQ(panel.GetMarkerArea().isEmpty(), c.x < 0);
        window.removeChildComponent(&panel);
    }
}

// A colour set by hand survives a change of the colour set, while the others are taken anew at
// Refresh. GetUIColour is called after each change of the set, so the expected colour is that of
// the set in force.
TEST_F(PanelBases, ColoursFollowTheSetUnlessSet)
{
    Comp_BasePanel panel;
    gSettings.displayColorSet = 2;
    panel.Refresh();
    EXPECT_EQ(panel.GetTextColour(), GetUIColour(12));
    EXPECT_EQ(panel.GetButtonColour(), GetUIColour(12));
    EXPECT_EQ(panel.GetValueLabel().findColour(juce::Label::textColourId), GetUIColour(12));
    panel.SetTextColour(juce::Colours::orange);
    gSettings.displayColorSet = 0;
    panel.Refresh();
    EXPECT_EQ(panel.GetTextColour(), juce::Colours::orange);
    EXPECT_EQ(panel.GetButtonColour(), GetUIColour(12));
}

// The page is 800 high in a view of 200, so positions up to 600 can be reached and none of those
// used here is clipped. The same page goes through all the viewports in turn, so none of them may
// delete it.
TEST_F(PanelBases, TabViewportKeepsTheScrollPositionOfItsSlot)
{
    GuiTest::TestWindow window(300, 200);
    juce::Component page;
    page.setSize(280, 800);
    gSettings.displayTabStateScroll[2] = 0;
    gSettings.displayTabStateScroll[3] = 77;
    {
        // Slot -1 means no slot: the saved position reads 0 and a restore leaves the view at 50
        // instead of moving it to 0.
        Comp_TabViewport none(&page, -1);
        none.setBounds(0, 0, 300, 200);
        window.addAndMakeVisible(none);
        none.SetViewY(50);
        EXPECT_EQ(none.GetSavedPosition(), 0);
        none.RestoreScollPosition();
        GuiTest::Settle();
        EXPECT_EQ(none.getViewPositionY(), 50);
        window.removeChildComponent(&none);
    }
    {
        Comp_TabViewport v(&page, 2);
        v.setBounds(0, 0, 300, 200);
        window.addAndMakeVisible(v);
        // Without this call the 120 below would be the first change and would not reach the
        // settings.
        v.SetViewY(10);   // the first change while showing is not stored
        v.SetViewY(120);
        EXPECT_EQ(gSettings.displayTabStateScroll[2], 120);
        v.setVisible(false);
        v.SetViewY(30);
        EXPECT_EQ(gSettings.displayTabStateScroll[2], 120) << "hidden: not stored";
        v.setVisible(true);
        window.removeChildComponent(&v);
    }
    {
        Comp_TabViewport v(&page, 3);
        v.setBounds(0, 0, 300, 200);
        window.addAndMakeVisible(v);
        v.RestoreScollPosition();
        EXPECT_EQ(v.getViewPositionY(), 0) << "the restore is posted";
        // Runs the pending messages, the posted restore among them. Code that needs the restored
        // position has to wait in the same way.
        GuiTest::Settle();
        EXPECT_EQ(v.getViewPositionY(), 77);
        window.removeChildComponent(&v);
    }
    {
        // A viewport gone before its posted restore runs is left alone.
        auto v = std::make_unique<Comp_TabViewport>(&page, 3);
        v->RestoreScollPosition();
        // The restore is still pending here, so its message must notice that the viewport is gone;
        // Settle then lets it run.
        v.reset();
        GuiTest::Settle();
    }
    EXPECT_EQ(page.getParentComponent(), nullptr) << "the viewport never owned the page";
}

// The override panel and the value editor in every colour set: the number
// and the percentage are drawn in the text colour (kept as pictures with
// BREV_SCREENSHOT_DIR).
TEST_F(PanelBases, ColourSetPictures)
{
    GuiTest::TestWindow window(300, 200);
    Comp_BasePanelOvrd panel("Feed");
    panel.setBounds(0, 0, 300, 77);
    window.addAndMakeVisible(panel);
    panel.SetValue(1234.5);
    panel.SetOverride(0.85);
    for (int set = 0; set < 4; ++set)
    {
        SCOPED_TRACE(set);
        // The set changes before Refresh and before the editor is built, so both take their
        // colours from the new set.
        gSettings.displayColorSet = set;
        panel.Refresh();
        panel.repaint();
        auto editor = std::make_unique<Comp_Panel_Editor>(0, 926, "12.500");
        editor->setTopLeftPosition(10, 100);
        window.addAndMakeVisible(*editor);
        GuiTest::Settle();
        KeepPicture(panel, "override-panel");
        KeepPicture(*editor, "value-editor");
        int text = 0;
        GuiTest::WaitFor(
            [&] {
                const juce::Image shot = GuiTest::GrabComponent(panel);
                // Cleared for each picture, otherwise several poor pictures could add up to more
                // than 200.
                text = 0;
                for (int y = 0; y < shot.getHeight(); ++y)
                    for (int x = 150; x < shot.getWidth(); ++x)
                        text += GuiTest::ColourNear(shot.getPixelAt(x, y), GetUIColour(12), 12) ? 1 : 0;
                return text > 200;
            },
            5);
        EXPECT_GT(text, 200) << "the number and the percentage in the text colour";
        window.removeChildComponent(editor.get());
    }
}
