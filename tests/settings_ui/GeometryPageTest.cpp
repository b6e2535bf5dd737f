// The Geometry page: the four presets from several stored states, rotation
// and mirroring (which clear the preset shown), the axis groups, and values
// off the sliders' grid.

#include "PageInputSupport.h"
#include "settings/SettingsStruct.h"

#include <cmath>

namespace
{
using GeometryPage = SettingsUi::PageFixture;
using SettingsUi::Row;

// Angles are compared exactly, not within a tolerance, so expected values are built from this
// constant in the order degrees / 180 * kPi. Another order of operations could differ in the last
// bit.
const double kPi = juce::MathConstants<double>::pi;

// The row of the page whose name label reads the text (also the page's own
// row classes, found by their MyBaseComp part).
juce::Component* NamedRow(juce::Component& page, const juce::String& label, int nth = 0)
{
    // nth counts down only on rows whose label matches, so "Origin:" with nth = 1 gives the second
    // such row. Too few matches end in null.
    for (auto* child : page.getChildren())
        if (auto* row = dynamic_cast<MyBaseComp*>(child))
            if (row->GetLabelText() == label && nth-- == 0)
                return child;
    return nullptr;
}

// The i-th slider, and the i-th check box row, inside a composite row.
MySlider* Inner(juce::Component* row, int i)
{
    // A null row is passed on as null, so callers can nest the lookups and test just the final
    // result.
    if (row == nullptr)
        return nullptr;
    for (auto* child : row->getChildren())
        if (auto* s = dynamic_cast<MySlider*>(child))
            if (i-- == 0)
                return s;
    return nullptr;
}
// The counterpart of Inner for check boxes. Each mirror box is a row of its own with a single
// toggle, so callers pick the box by i and then read toggle 0.
MyRadioButton* InnerBox(juce::Component* row, int i)
{
    if (row == nullptr)
        return nullptr;
    for (auto* child : row->getChildren())
        if (auto* b = dynamic_cast<MyRadioButton*>(child))
            if (i-- == 0)
                return b;
    return nullptr;
}

// What a preset must leave in the settings. The arrays of nine are indexed by axis, three to a
// group, in the order of the stored arrays.
struct Expected
{
    double rotation[3];   // radians
    double scale[3];
    int link;
    int enabled[9];
    double origin[9];
    double orientation[9]; // radians
};

// Indexed by the preset's id minus one. The third, for instance, turns the camera, disables axis 1
// and gives it an orientation of a quarter turn; the fourth links the axis system, enables axes 0,
// 1, 6 and 7, and moves the origins of axes 2 and 8 to 300 and -300.
const Expected kPresets[4] = {
    {{0, 0, 0}, {1, 1, 1}, 0, {1, 1, 1, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {{0, 0, 0}, {-1, -1, 1}, 0, {1, 1, 1, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {{kPi / 2, kPi, kPi / 2},
     {1, 1, 1},
     0,
     {1, 0, 1, 0, 0, 0, 0, 0, 0},
     {0, 0, 0, 0, 0, 0, 0, 0, 0},
     {0, kPi / 2, 0, 0, 0, 0, 0, 0, 0}},
    {{0, 0, 0}, {1, 1, 1}, 1, {1, 1, 0, 0, 0, 0, 1, 1, 0}, {0, 0, 300, 0, 0, 0, 0, 0, -300}, {0, 0, 0, 0, 0, 0, 0, kPi, 0}},
};

// Sets every field a preset writes, with one value for each kind of field. A preset that left out
// a field would leave this value behind for ExpectStored to find.
void Fill(SettingsStruct& s, double angle, double scale, int flag, double origin)
{
    s.displayCameraRotationX = s.displayCameraRotationY = s.displayCameraRotationZ = angle;
    s.displayCameraScaleX = s.displayCameraScaleY = s.displayCameraScaleZ = scale;
    s.displayAxisLink = flag;
    for (int a = 0; a < kSettingsAxes; ++a)
    {
        s.displayAxisEnabled[a] = flag;
        s.displayAxisOrigin[a] = origin;
        s.displayAxisOrientation[a] = angle;
    }
}

// Gathers the page's widgets once. The pointers belong to the page, so a new object is needed
// whenever the page is rebuilt, and a widget that was not found stays null until Complete reports
// it.
class GeometryRows
{
public:
    explicit GeometryRows(juce::Component& page)
        : preset(Row<MyComboBox>(page, "Select Preset:")), rotation(NamedRow(page, "Rotate & Mirror")),
          link(Row<MyRadioButton>(page, "Axis System:"))
    {
        for (int g = 0; g < 3; ++g)
        {
            enabled[g] = Row<MyRadioButton>(page, "Axis:", g);
            origin[g] = NamedRow(page, "Origin:", g);
            orientation[g] = NamedRow(page, "Orientation:", g);
        }
    }
    bool Complete() const
    {
        bool ok = preset && rotation && link;
        // Asking for the third slider is enough: Inner counts up to it, so finding it proves that
        // the first two exist as well.
        for (int g = 0; g < 3; ++g)
            ok = ok && enabled[g] && Inner(origin[g], 2) && Inner(orientation[g], 2);
        return ok && Inner(rotation, 2) && InnerBox(rotation, 2);
    }
    // Every widget shows what the copy holds.
    void ExpectShown(const SettingsStruct& s) const
    {
        const double rot[3] = {s.displayCameraRotationX, s.displayCameraRotationY, s.displayCameraRotationZ};
        const double scale[3] = {s.displayCameraScaleX, s.displayCameraScaleY, s.displayCameraScaleZ};
        for (int i = 0; i < 3; ++i)
        {
            // Sliders show whole degrees while the settings hold radians, so -pi is shown as -180.
            // The mirror box depends on the sign alone: a scale of -0.5 is on, 0 is off.
            EXPECT_EQ(Inner(rotation, i)->GetValue(), std::round(rot[i] * 180 / kPi)) << i;
            EXPECT_EQ(InnerBox(rotation, i)->GetToggleState(0), scale[i] < 0) << i;
        }
        EXPECT_EQ(link->GetToggleState(0), s.displayAxisLink != 0);
        for (int a = 0; a < kSettingsAxes; ++a)
        {
            // Axis a belongs to group a / 3 at place a % 3: axis 7 is the second toggle of the
            // third group.
            EXPECT_EQ(enabled[a / 3]->GetToggleState(a % 3), s.displayAxisEnabled[a] != 0) << a;
            // Origins are compared without rounding, so this holds only for values the slider can
            // show. The presets' 0, 300 and -300 are such values.
            EXPECT_EQ(Inner(origin[a / 3], a % 3)->GetValue(), s.displayAxisOrigin[a]) << a;
            EXPECT_EQ(Inner(orientation[a / 3], a % 3)->GetValue(), std::round(s.displayAxisOrientation[a] * 180 / kPi))
                << a;
        }
    }

    MyComboBox* preset;
    juce::Component* rotation;
    MyRadioButton* link;
    MyRadioButton* enabled[3];
    juce::Component* origin[3];
    juce::Component* orientation[3];
};

// Compares the settings with the expected table, whereas ExpectShown compares the widgets with the
// settings. Both are needed to show that a preset reached the storage and the screen.
void ExpectStored(const SettingsStruct& s, const Expected& e)
{
    // Exactly: the presets store the angles' radians and the scales as they are.
    EXPECT_EQ(s.displayCameraRotationX, e.rotation[0]);
    EXPECT_EQ(s.displayCameraRotationY, e.rotation[1]);
    EXPECT_EQ(s.displayCameraRotationZ, e.rotation[2]);
    EXPECT_EQ(s.displayCameraScaleX, e.scale[0]);
    EXPECT_EQ(s.displayCameraScaleY, e.scale[1]);
    EXPECT_EQ(s.displayCameraScaleZ, e.scale[2]);
    EXPECT_EQ(s.displayAxisLink, e.link);
    // The tables hold nine entries an array, so kSettingsAxes must not grow beyond that without
    // extending them.
    for (int a = 0; a < kSettingsAxes; ++a)
    {
        EXPECT_EQ(s.displayAxisEnabled[a], e.enabled[a]) << a;
        EXPECT_EQ(s.displayAxisOrigin[a], e.origin[a]) << a;
        EXPECT_EQ(s.displayAxisOrientation[a], e.orientation[a]) << a;
    }
}
} // namespace

TEST_F(GeometryPage, PresetsStoreEveryKeyFromAnyState)
{
    // Each start state is combined with each preset and both unit settings, 3 * 4 * 2 = 24 runs,
    // since a preset has to give the same result whatever was stored before.
    const struct
    {
        double angle, scale;
        int flag;
        double origin;
    } states[] = {
        {0.0, 1.0, 0, 0.0},
        {0.1, -0.5, 1, 12.5},   // off the grid, a scale that is no mirror flag
        {-kPi, 0.0, 1, -2000000.0},
    };
    gSettings.displayCameraRotationX = 0.5;
    for (int units : {0, 1})
    {
        gSettings.units = units;
        Open();
        for (const auto& st : states)
            for (int id = 1; id <= 4; ++id)
            {
                SCOPED_TRACE(testing::Message() << "preset " << id << " from angle " << st.angle << " units " << units);
                // The copy is filled before Fresh, because the new page takes its values from it.
                Fill(*copy, st.angle, st.scale, st.flag, st.origin);
                Form_SettingsBase& page = Fresh("022 User interface: Geometry");
                GeometryRows rows(page);
                ASSERT_TRUE(rows.Complete());
                // A new page shows no preset. This also makes the choice below a change, which
                // matters because choosing the item already shown reports nothing.
                EXPECT_EQ(rows.preset->GetSelectedId(), 0);
                SettingsUi::Choose(*rows.preset, id);
                ExpectStored(*copy, kPresets[id - 1]);
                rows.ExpectShown(*copy);
                EXPECT_EQ(rows.preset->GetSelectedId(), id);
            }
    }
    EXPECT_EQ(gSettings.displayCameraRotationX, 0.5);   // only the copy
}

TEST_F(GeometryPage, RotationAndMirrorClearThePresetAndOtherRowsDoNot)
{
    Open();
    Form_SettingsBase& page = Show("022 User interface: Geometry");
    GeometryRows rows(page);
    ASSERT_TRUE(rows.Complete());

    // Rows that keep the preset shown, and what each stores.
    SettingsUi::Choose(*rows.preset, 3);
    SettingsUi::EnterValue(*form, *window, *Inner(rows.origin[2], 1), "-75");
    // The third group's second slider is axis 2 * 3 + 1 = 7.
    EXPECT_EQ(copy->displayAxisOrigin[7], -75);
    SettingsUi::EnterValue(*form, *window, *Inner(rows.orientation[1], 0), "45");
    EXPECT_EQ(copy->displayAxisOrientation[3], 45.0 / 180 * kPi);
    SettingsUi::ClickToggle(*form, *rows.link, 0);
    EXPECT_EQ(copy->displayAxisLink, 1);
    // Preset 3 left axis 5 disabled and axis 0 enabled, so the two toggles cover switching on and
    // switching off.
    SettingsUi::ClickToggle(*form, *rows.enabled[1], 2);
    EXPECT_EQ(copy->displayAxisEnabled[5], 1);
    SettingsUi::ClickToggle(*form, *rows.enabled[0], 0);
    EXPECT_EQ(copy->displayAxisEnabled[0], 0);
    EXPECT_EQ(rows.preset->GetSelectedId(), 3);
    EXPECT_EQ(rows.preset->getText(), "Lathe");

    // The same preset again: the list reports nothing, nothing is stored.
    SettingsUi::Choose(*rows.preset, 3);
    // Had the preset been applied again, this origin would be back at 0.
    EXPECT_EQ(copy->displayAxisOrigin[7], -75);

    // A rotation clears it and stores only that angle.
    SettingsUi::EnterValue(*form, *window, *Inner(rows.rotation, 1), "-30");
    EXPECT_EQ(copy->displayCameraRotationY, -30.0 / 180 * kPi);
    // Still the quarter turn stored by preset 3: only the Y angle was replaced.
    EXPECT_EQ(copy->displayCameraRotationX, kPi / 2);
    EXPECT_EQ(rows.preset->GetSelectedId(), 0);
    EXPECT_EQ(rows.preset->getText(), "");

    // Mirror: exactly -1 and 1, and the preset cleared.
    SettingsUi::Choose(*rows.preset, 2);
    EXPECT_EQ(copy->displayCameraScaleX, -1.0);
    // Preset 2 mirrors X and Y, so this click switches X off, and Y must keep its -1.
    SettingsUi::ClickToggle(*form, *InnerBox(rows.rotation, 0), 0);
    EXPECT_EQ(copy->displayCameraScaleX, 1.0);
    EXPECT_EQ(copy->displayCameraScaleY, -1.0);
    EXPECT_EQ(rows.preset->GetSelectedId(), 0);
    SettingsUi::ClickToggle(*form, *InnerBox(rows.rotation, 2), 0);
    EXPECT_EQ(copy->displayCameraScaleZ, -1.0);

    // After a clear the same preset stores again.
    SettingsUi::Choose(*rows.preset, 2);
    // Includes the Z scale, which the last click had set to -1 and the preset returns to 1.
    ExpectStored(*copy, kPresets[1]);
}

TEST_F(GeometryPage, ValuesOffTheGridAreKeptUntilMoved)
{
    // Filled before Open, so that the odd values reach the page through the form's copy. The Z
    // scale is then set to 0 to cover a scale that is neither positive nor negative.
    Fill(gSettings, 0.1, -0.5, 1, 0.25);
    gSettings.displayCameraScaleZ = 0.0;
    Open();
    Form_SettingsBase& page = Show("022 User interface: Geometry");
    GeometryRows rows(page);
    ASSERT_TRUE(rows.Complete());
    // 0.1 rad is 5.73 degrees, shown as 6; the copy keeps 0.1.
    EXPECT_EQ(Inner(rows.rotation, 0)->GetValue(), 6);
    EXPECT_EQ(Inner(rows.orientation[2], 2)->GetValue(), 6);
    // The origin of 0.25 is shown as 0, the nearest whole number.
    EXPECT_EQ(Inner(rows.origin[0], 0)->GetValue(), 0);
    EXPECT_TRUE(InnerBox(rows.rotation, 0)->GetToggleState(0));
    EXPECT_FALSE(InnerBox(rows.rotation, 2)->GetToggleState(0));
    EXPECT_EQ(copy->displayCameraRotationX, 0.1);
    EXPECT_EQ(copy->displayCameraScaleX, -0.5);

    // Moved with the "+" button: one degree more, in radians.
    juce::TextButton* plus = GuiTest::FindChild<juce::TextButton>(
        *Inner(rows.orientation[2], 2), [](juce::TextButton& b) { return b.getButtonText() == "+"; });
    ASSERT_NE(plus, nullptr);
    SettingsUi::Reveal(*form, *plus);
    GuiTest::ClickCentre(*plus);
    GuiTest::Settle();
    // The step starts from the 6 degrees shown, not from the stored 5.73, so the result is 7
    // degrees or about 0.1222 rad; adding a degree to 0.1 would give about 0.1175.
    EXPECT_EQ(copy->displayAxisOrientation[8], 7.0 / 180 * kPi);
    // The neighbouring slider also shows 6, but nobody moved it, so its 0.1 is not rounded.
    EXPECT_EQ(copy->displayAxisOrientation[7], 0.1);

    // The mirror box on a scale of -0.5: off stores exactly 1, on exactly -1.
    SettingsUi::ClickToggle(*form, *InnerBox(rows.rotation, 0), 0);
    EXPECT_EQ(copy->displayCameraScaleX, 1.0);
    SettingsUi::ClickToggle(*form, *InnerBox(rows.rotation, 0), 0);
    // The original -0.5 does not return: once clicked, the box stores only the two exact values.
    EXPECT_EQ(copy->displayCameraScaleX, -1.0);
}
