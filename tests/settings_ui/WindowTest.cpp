// The settings window: the first page and settingsPageNumber, page switch,
// layout, list painting per colour set, the kinematics parameter copies.

#include "SettingsUiSupport.h"
#include "kinematics/KinematicsItem.h"
#include "ui/toolkit/UIColours.h"

#include <climits>

namespace
{
using SettingsWindow = SettingsUi::Fixture;

// A kinematics model registered only while the object lives.
struct TestKinematics : KinematicsItem
{
    // Each parameter gets the same name "p"; only their number matters here. The cast selects the
    // vector's count constructor, so params must not be negative.
    TestKinematics(int id, int params)
        : KinematicsItem(id, "Test" + std::to_string(id), "test model", std::vector<std::string>(static_cast<size_t>(params), "p"))
    {
    }
    KinematicsBase* Create() const override { return nullptr; }
};
} // namespace

TEST_F(SettingsWindow, TheStoredPageNumberIsHeldToTheRegisteredPages)
{
    // The count is read from the registry, so the expected rows follow the registered pages: with
    // 10 of them, 99 and INT_MAX both give row 9. The 99 case holds up to 100 pages, and {1, 1}
    // needs at least two.
    const int pages = SettingsPageList::GetList().size();
    const struct
    {
        int stored;
        int shown;
    } cases[] = {{99, pages - 1}, {-5, 0}, {INT_MAX, pages - 1}, {INT_MIN, 0}, {1, 1}};
    for (const auto& c : cases)
    {
        // Stored before Open, because the number is taken up as the window opens.
        gSettings.settingsPageNumber = c.stored;
        Form_Settings& form = Open();
        EXPECT_EQ(form.GetPageRow(), c.shown) << c.stored;
        // The held number is also written back, so the out-of-range value does not survive in the
        // settings.
        EXPECT_EQ(gSettings.settingsPageNumber, c.shown) << c.stored;
        ASSERT_NE(form.GetPage(), nullptr);
        EXPECT_EQ(form.GetPage()->getName(), SettingsPageList::GetList()[c.shown]->GetName());
        EXPECT_EQ(form.GetPageList().getSelectedRow(), c.shown);
    }
}

TEST_F(SettingsWindow, APageSwitchIsRememberedAfterCancel)
{
    Form_Settings& form = Open();
    const int drivers = SettingsUi::RowOf("60 Motor Drivers");
    // Through the list, as the operator clicks it.
    juce::ListBox& list = form.GetPageList();
    // With true the rectangle is relative to the list box itself, the component the click is aimed
    // at.
    const juce::Rectangle<int> rowBox = list.getRowPosition(drivers, true);
    GuiTest::Click(list, rowBox.getCentre());
    GuiTest::Settle();
    EXPECT_EQ(form.GetPageRow(), drivers);
    EXPECT_EQ(form.GetPage()->getName(), "60 Motor Drivers");
    // Both settings objects carry the new row while the window is still open, without an OK.
    EXPECT_EQ(copy->settingsPageNumber, drivers);
    EXPECT_EQ(gSettings.settingsPageNumber, drivers);

    // No selected row: the page stays.
    Form_SettingsBase* shown = form.GetPage();
    // -1 is the list box's "no row", and the list's size is the first row past the end; neither
    // may replace the page or the stored number.
    form.selectedRowsChanged(-1);
    form.selectedRowsChanged(SettingsPageList::GetList().size());
    EXPECT_EQ(form.GetPage(), shown);
    EXPECT_EQ(gSettings.settingsPageNumber, drivers);

    Close();   // Cancel drops the window
    EXPECT_EQ(Open().GetPage()->getName(), "60 Motor Drivers");
}

TEST_F(SettingsWindow, LayoutAtTheSmallestAndTheTallWindow)
{
    const struct
    {
        int w, h;
    } sizes[] = {{780, 400}, {778, 728}};
    for (const auto& s : sizes)
    {
        Form_Settings& form = Open(s.w, s.h);
        // The top edge of the button strip. For 780 x 400 it is 400 - 2 - 35 = 363: Cancel sits at
        // (703, 368), OK at (623, 368), the list is 361 high, and the viewport is 603 wide with a
        // page of 583.
        const int bottom = s.h - 2 - 35;
        EXPECT_EQ(form.GetCancelButton().getBounds(), juce::Rectangle<int>(s.w - 2 - 80 + 5, bottom + 5, 70, 25));
        EXPECT_EQ(form.GetOkButton().getBounds(), juce::Rectangle<int>(s.w - 2 - 160 + 5, bottom + 5, 70, 25));
        EXPECT_EQ(form.GetPageList().getBounds(), juce::Rectangle<int>(2, 2, 170, bottom - 2));
        EXPECT_EQ(form.GetViewport().getBounds(), juce::Rectangle<int>(175, 2, s.w - 2 - 175, bottom - 2));
        ASSERT_NE(form.GetPage(), nullptr);
        EXPECT_EQ(form.GetPage()->getWidth(), s.w - 2 - 175 - 20);
        EXPECT_EQ(form.GetViewport().getViewedComponent(), form.GetPage());
    }
}

TEST_F(SettingsWindow, ListRowsAreDrawnInTheColourSet)
{
    for (int set = 0; set < 4; ++set)
    {
        gSettings.displayColorSet = set;
        Form_Settings& form = Open();
        // Selecting row 1 leaves row 0 as the unselected row to compare with.
        form.SelectPage(1);
        GuiTest::Settle();
        juce::ListBox& list = form.GetPageList();
        // At scale 1.0 over the local bounds, image pixels match the list's own coordinates, so
        // the row rectangles can be used to sample the picture directly.
        const juce::Image shot = list.createComponentSnapshot(list.getLocalBounds(), true, 1.0f);
        const juce::Rectangle<int> selected = list.getRowPosition(1, true);
        const juce::Rectangle<int> other = list.getRowPosition(0, true);
        // The selected row's fill, right of its text.
        EXPECT_TRUE(GuiTest::ColourNear(shot.getPixelAt(selected.getRight() - 6, selected.getCentreY()), GetUIColour(12), 2))
            << "set " << set;
        // Text pixels of the other rows are in role 12, of the selected row in role 3.
        auto hasColour = [&](juce::Rectangle<int> r, juce::Colour c) {
            // One close pixel is enough: smoothed glyph edges blend with the background, so few
            // pixels have the pure text colour.
            for (int y = r.getY(); y < r.getBottom(); ++y)
                for (int x = r.getX() + 6; x < r.getX() + 60; ++x)
                    if (GuiTest::ColourNear(shot.getPixelAt(x, y), c, 8, 255))
                        return true;
            return false;
        };
        EXPECT_TRUE(hasColour(other, GetUIColour(12))) << "set " << set;
        EXPECT_TRUE(hasColour(selected, GetUIColour(3))) << "set " << set;
    }
}

TEST_F(SettingsWindow, KinematicsCopiesFollowTheRegistryAtOpening)
{
    auto model = std::make_unique<TestKinematics>(9001, 3);
    for (int i = 0; i < 3; ++i)
        model->SetParamValue(i, 1.5 * (i + 1));
    // Opened after the model is registered and has its values, since the window copies the
    // parameters on opening.
    Form_Settings& form = Open();

    // The 7.0 shows that the call replaces what the array held, and that an unknown id empties it.
    juce::Array<double> values{7.0};
    form.GetKinematicsParams(9001, values);
    EXPECT_EQ(values, juce::Array<double>({1.5, 3.0, 4.5}));
    form.GetKinematicsParams(424242, values);
    EXPECT_TRUE(values.isEmpty());

    // Edits stay in the window until they are applied.
    form.SetKinematicsParams(9001, {10.0});
    // Setting values for an unregistered id adds no entry, so reading it back still gives nothing.
    form.SetKinematicsParams(424242, {1.0});
    form.GetKinematicsParams(424242, values);
    EXPECT_TRUE(values.isEmpty());
    EXPECT_DOUBLE_EQ(model->GetParamValue(0), 1.5);

    // Missing values become 0; a model gone since is skipped.
    std::vector<KinematicsParamCopy> copies = form.GetEdits()->kinematics;
    // The edit gave one value for three parameters, so {10.0} arrives as 10, 0, 0.
    Form_Settings::ApplyKinematicsParams(copies);
    EXPECT_DOUBLE_EQ(model->GetParamValue(0), 10.0);
    EXPECT_DOUBLE_EQ(model->GetParamValue(1), 0.0);
    EXPECT_DOUBLE_EQ(model->GetParamValue(2), 0.0);
    // Destroying the model ends its registration while copies still holds an entry for 9001;
    // applying it again must not touch the dead object.
    model.reset();
    Form_Settings::ApplyKinematicsParams(copies);
}
