// The Geometry page ("022 User interface: Geometry"): the 3D view's rotation
// and mirroring of the whole view, whether the three axis groups are linked,
// and per group (X Y Z, A B C, U V W) the enabled axes, the origin and the
// orientation; a preset list fills all of them for four machine layouts.
//
// Angles are stored in radians and shown in whole degrees; origins are
// stored and shown as they are (no unit conversion). Only a change of
// rotation or mirroring clears the preset shown; choosing the preset shown
// again changes nothing (the list reports only a new choice).

#include "settings/SettingsStruct.h"
#include "ui/settings/Form_Settings.h"
#include "ui/settings/Form_SettingsBase.h"
#include "ui/settings/SettingsPageList.h"
#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/MyWidgets.h"

#include <cmath>

// Edits the view and axis settings through sliders and check boxes, with the settings structure as
// the only lasting state. A single edit goes from the child control straight to a handler, which
// finds the field by the sender's address and stores the converted value. A preset takes the other
// way: it overwrites all the fields first and then reloads every control from them. The three axis
// groups share flat arrays, where the index is group times three plus the axis within the group.
class Form_Settings_Geometry : public Form_SettingsBase, public MyBaseComp::Listener
{
public:
    // Three sliders labelled "X:", "Y:", "Z:", each followed by one
    // caption-less check box. The children report to the page directly.
    class MySliderWithRadioButton3 : public MyBaseComp, public juce::Component
    {
    public:
        MySliderWithRadioButton3();
        MySlider slider[3];
        MyRadioButton box[3];
    };

    // Three sliders labelled "X:", "Y:", "Z:"; they report to the page directly.
    class MySlider3 : public MyBaseComp, public juce::Component
    {
    public:
        MySlider3();
        MySlider slider[3];
    };

    explicit Form_Settings_Geometry(Form_Settings& owner);

    void IntValueChanged(MyBaseComp* sender, int value) override;
    void DoubleValueChanged(MyBaseComp* sender, double value) override;
    void ToggleChanged(MyBaseComp* sender, int index, bool state, int count) override;

private:
    // Three groups of three axes give the nine entries that the preset arrays hold.
    static constexpr int kGroups = 3;

    void ShowAll();
    void ApplyPreset(int id);

    MyComboBox preset;
    MySliderWithRadioButton3 rotation;
    MySeparatorH separator1;
    MyRadioButton link;
    struct Group
    {
        MySeparatorH separator;
        MyLabel caption;
        MyRadioButton enabled;
        MySlider3 origin;
        MySlider3 orientation;
    } groups[kGroups];
    MyLabel end;
};

namespace
{
// Left edges of the three columns, 134 apart. A slider of 90 plus its box of 25 ends at 24 + 115 =
// 139, and a plain slider of 110 at 134, both short of the next column at 158.
const int kColumnX[3] = {24, 158, 292};

// Used on the way from the settings to the sliders; ToRadians is its inverse for the way back. A
// stored pi / 2 is shown as 90.
double ToDegrees(double radians)
{
    return radians * 180.0 / juce::MathConstants<double>::pi;
}
double ToRadians(double degrees)
{
    return degrees / 180.0 * juce::MathConstants<double>::pi;
}

// Shared by the rotation and orientation sliders, so that all angles on the page have the same
// limits.
void SetAngleRange(MySlider& s)
{
    s.SetRange(-360, 360, 1, 1, 180, 0);
}

// The four presets, angles in degrees.
struct Preset
{
    double rotation[3];
    // True becomes a scale of -1 on that axis, false a scale of 1.
    bool mirror[3];
    bool link;
    // The arrays of nine run X Y Z, A B C, U V W.
    bool enabled[9];
    double origin[9];
    double orientation[9];
};
// The order has to match kPresetNames in the page's constructor, because the item id minus one is
// the index here. In the foam cutter row, origin entries 2 and 8 put Z at 300 and W at -300, and
// orientation entry 7 turns V by 180 degrees.
const Preset kPresets[4] = {
    // Normal
    {{0, 0, 0}, {false, false, false}, false, {true, true, true, false, false, false, false, false, false},
     {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    // Mirror
    {{0, 0, 0}, {true, true, false}, false, {true, true, true, false, false, false, false, false, false},
     {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    // Lathe
    {{90, 180, 90}, {false, false, false}, false, {true, false, true, false, false, false, false, false, false},
     {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 90, 0, 0, 0, 0, 0, 0, 0}},
    // Foam cutter
    {{0, 0, 0}, {false, false, false}, true, {true, true, false, false, false, false, true, true, false},
     {0, 0, 300, 0, 0, 0, 0, 0, -300}, {0, 0, 0, 0, 0, 0, 0, 180, 0}},
};
} // namespace

// Only places the children. The page sets itself as their listener later, so a handler gets the
// single slider or box as sender, not this row.
Form_Settings_Geometry::MySliderWithRadioButton3::MySliderWithRadioButton3()
{
    label.attachToComponent(this, true);
    static const char* const kNames[3] = {"X:", "Y:", "Z:"};
    for (int i = 0; i < 3; ++i)
    {
        slider[i].SetLabelText(kNames[i]);
        slider[i].setBounds(kColumnX[i], 0, 90, 22);
        addAndMakeVisible(slider[i]);
        box[i].AddButton({}, false, true, 25);
        box[i].setBounds(kColumnX[i] + 90, 0, 25, 22);
        addAndMakeVisible(box[i]);
    }
}

Form_Settings_Geometry::MySlider3::MySlider3()
{
    label.attachToComponent(this, true);
    static const char* const kNames[3] = {"X:", "Y:", "Z:"};
    for (int i = 0; i < 3; ++i)
    {
        slider[i].SetLabelText(kNames[i]);
        slider[i].setBounds(kColumnX[i], 0, 110, 22);
        addAndMakeVisible(slider[i]);
    }
}

Form_Settings_Geometry::Form_Settings_Geometry(Form_Settings& owner)
    : Form_SettingsBase(owner, juce::translate("Geometry"))
{
    static const char* const kPresetNames[4] = {"Normal", "Mirror", "Lathe", "Foam Cutter"};
    // Ids run from 1 to 4, which leaves 0 free for no selection. No preset is selected when the
    // page opens, since the settings hold only the resulting values and not which preset made
    // them.
    for (int i = 0; i < 4; ++i)
        preset.addItem(juce::translate(kPresetNames[i]), i + 1);
    preset.width = 150;
    AddRow(preset, juce::translate("Select Preset:"), this);

    for (int i = 0; i < 3; ++i)
    {
        SetAngleRange(rotation.slider[i]);
        rotation.slider[i].SetListener(this);
        rotation.box[i].SetListener(this);
    }
    AddRow(rotation, juce::translate("Rotate & Mirror"), this);

    addAndMakeVisible(separator1);

    link.AddButton("Link", false, false, 110);
    AddRow(link, "Axis System:", this);

    static const char* const kCaptions[kGroups] = {"XYZ", "ABC", "UVW"};
    static const char* const kAxes[kGroups][3] = {{"X", "Y", "Z"}, {"A", "B", "C"}, {"U", "V", "W"}};
    for (int g = 0; g < kGroups; ++g)
    {
        Group& group = groups[g];
        addAndMakeVisible(group.separator);
        group.caption.SetText(juce::translate(kCaptions[g]));
        AddRow(group.caption, {}, this);
        for (int i = 0; i < 3; ++i)
            group.enabled.AddButton(kAxes[g][i], false, false, 40);
        AddRow(group.enabled, "Axis:", this);
        for (int i = 0; i < 3; ++i)
        {
            // Origins get a far wider range than the angles and are passed on without conversion.
            group.origin.slider[i].SetRange(-1000000, 1000000, 1, 10, 500, 0);
            group.origin.slider[i].SetListener(this);
            SetAngleRange(group.orientation.slider[i]);
            group.orientation.slider[i].SetListener(this);
        }
        AddRow(group.origin, juce::translate("Origin:"), this);
        AddRow(group.orientation, juce::translate("Orientation:"), this);
    }
    AddRow(end, {}, this);

    // Comes last because it sets values and toggles on controls that must already have their
    // ranges and buttons.
    ShowAll();
}

// Copies the settings into every control except the preset list. It serves both the first display
// and the refresh after a preset.
void Form_Settings_Geometry::ShowAll()
{
    const SettingsStruct& s = GetSettings();
    const double rotations[3] = {s.displayCameraRotationX, s.displayCameraRotationY, s.displayCameraRotationZ};
    const double scales[3] = {s.displayCameraScaleX, s.displayCameraScaleY, s.displayCameraScaleZ};
    for (int i = 0; i < 3; ++i)
    {
        rotation.slider[i].SetValue(ToDegrees(rotations[i]));
        // Only the sign of the scale counts: any negative value shows as mirrored.
        rotation.box[i].SetToggleState(0, scales[i] < 0);
    }
    link.SetToggleState(0, s.displayAxisLink != 0);
    for (int g = 0; g < kGroups; ++g)
        for (int i = 0; i < 3; ++i)
        {
            // Position in the flat arrays: group 2 with axis 1 gives 2 * 3 + 1 = 7, which is V.
            const int a = g * 3 + i;
            groups[g].enabled.SetToggleState(i, s.displayAxisEnabled[a] != 0);
            groups[g].origin.slider[i].SetValue(s.displayAxisOrigin[a]);
            groups[g].orientation.slider[i].SetValue(ToDegrees(s.displayAxisOrientation[a]));
        }
}

// The id must be 1 to 4, as IntValueChanged checks; 0 would read before the table. Everything the
// page edits is overwritten, including origins and axes the user had set by hand.
void Form_Settings_Geometry::ApplyPreset(int id)
{
    const Preset& p = kPresets[id - 1];
    SettingsStruct& s = GetSettings();
    s.displayCameraRotationX = ToRadians(p.rotation[0]);
    s.displayCameraRotationY = ToRadians(p.rotation[1]);
    s.displayCameraRotationZ = ToRadians(p.rotation[2]);
    s.displayCameraScaleX = p.mirror[0] ? -1.0 : 1.0;
    s.displayCameraScaleY = p.mirror[1] ? -1.0 : 1.0;
    s.displayCameraScaleZ = p.mirror[2] ? -1.0 : 1.0;
    s.displayAxisLink = p.link ? 1 : 0;
    // The table has nine entries per array, so kSettingsAxes must not exceed nine.
    for (int a = 0; a < kSettingsAxes; ++a)
        s.displayAxisEnabled[a] = p.enabled[a] ? 1 : 0;
    for (int a = 0; a < kSettingsAxes; ++a)
        s.displayAxisOrigin[a] = p.origin[a];
    for (int a = 0; a < kSettingsAxes; ++a)
        s.displayAxisOrientation[a] = ToRadians(p.orientation[a]);
    // Runs after the last write, so the controls show the complete preset and not a mixture of old
    // and new values.
    ShowAll();
}

void Form_Settings_Geometry::IntValueChanged(MyBaseComp* sender, int id)
{
    // Lets through only ids that have a table entry. The 0 that stands for a cleared list changes
    // no setting.
    if (sender == &preset && id >= 1 && id <= 4)
        ApplyPreset(id);
}

void Form_Settings_Geometry::DoubleValueChanged(MyBaseComp* sender, double x)
{
    SettingsStruct& s = GetSettings();
    double* rotations[3] = {&s.displayCameraRotationX, &s.displayCameraRotationY, &s.displayCameraRotationZ};
    for (int i = 0; i < 3; ++i)
        if (sender == &rotation.slider[i])
        {
            *rotations[i] = ToRadians(x);
            // The view no longer matches the preset shown, so the selection is cleared; 0 belongs
            // to no item.
            preset.SetSelectedId(0);
            return;
        }
    // The return is reached only after a match, as other sliders go on through continue. A 90 from
    // the orientation slider of C (group 1, axis 2) stores about 1.5708 at index 5.
    for (int g = 0; g < kGroups; ++g)
        for (int i = 0; i < 3; ++i)
        {
            if (sender == &groups[g].origin.slider[i])
                s.displayAxisOrigin[g * 3 + i] = x;
            else if (sender == &groups[g].orientation.slider[i])
                s.displayAxisOrientation[g * 3 + i] = ToRadians(x);
            else
                continue;
            return;
        }
}

void Form_Settings_Geometry::ToggleChanged(MyBaseComp* sender, int index, bool state, int)
{
    SettingsStruct& s = GetSettings();
    double* scales[3] = {&s.displayCameraScaleX, &s.displayCameraScaleY, &s.displayCameraScaleZ};
    // The box replaces the whole scale with -1 or 1, so a stored scale of another size is not
    // kept.
    for (int i = 0; i < 3; ++i)
        if (sender == &rotation.box[i])
        {
            *scales[i] = state ? -1.0 : 1.0;
            preset.SetSelectedId(0);
            return;
        }
    if (sender == &link)
    {
        s.displayAxisLink = state ? 1 : 0;
        return;
    }
    // The index check keeps a write inside its own group: index 3 from the X Y Z row would
    // otherwise land on A.
    for (int g = 0; g < kGroups; ++g)
        if (sender == &groups[g].enabled && index >= 0 && index < 3)
            s.displayAxisEnabled[g * 3 + index] = state ? 1 : 0;
}

static SettingsPageListStore<Form_Settings_Geometry> geometryPage("022 User interface: Geometry");
