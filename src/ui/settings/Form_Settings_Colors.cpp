// The Colors page ("023 User interface: Colors"): the colour set of the user
// interface, the base colour of the custom set, and the colours of the 3D
// view and of the G-code text.
//
// Each picker stores the ARGB value it reports (alpha kept) into its own
// key at once, so the copy follows every movement in the colour selector.
// Choosing a set stores only the set's number: the interface and the 3D
// view take the colours when the window's OK applies the copy.

#include "settings/SettingsStruct.h"
#include "ui/settings/Form_Settings.h"
#include "ui/settings/Form_SettingsBase.h"
#include "ui/settings/SettingsPageList.h"
#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/MyWidgets.h"

#include <cstdint>
#include <iterator>

namespace
{
using ColourKey = SettingsColour SettingsStruct::*;

// Ties a label to a member of the settings record rather than to an address, so the tables can be
// constant and shared by every copy. The label is kept untranslated; AddPicker translates it when
// the page is built.
struct ColourRow
{
    const char* label;
    ColourKey key;
};

const ColourRow k3DRows[] = {
    {"Background:", &SettingsStruct::color3DBack},     {"Axes:", &SettingsStruct::color3DAxes},
    {"Grid:", &SettingsStruct::color3DGrid},           {"Limits:", &SettingsStruct::color3DLimits},
    {"Extents:", &SettingsStruct::color3DExtents},     {"Extents Feed:", &SettingsStruct::color3DExtentsFeed},
    {"Gauges:", &SettingsStruct::color3DGauges},
};
// Table order is screen order. These rows come after the alpha and thickness sliders.
const ColourRow kToolpathRows[] = {
    {"Traverse:", &SettingsStruct::color3DToolpathTraverse},   {"Line:", &SettingsStruct::color3DToolpathLine},
    {"Arc:", &SettingsStruct::color3DToolpathArc},             {"Sync:", &SettingsStruct::color3DToolpathSync},
    {"Probe:", &SettingsStruct::color3DToolpathProbe},         {"Selected:", &SettingsStruct::color3DToolpathSelected},
    {"Hover:", &SettingsStruct::color3DToolpathHover},         {"Completed:", &SettingsStruct::color3DToolpathCompleted},
    {"History:", &SettingsStruct::color3DToolpathHistory},
};
const ColourRow kPositionRows[] = {
    {"Position:", &SettingsStruct::color3DPositionPos}, {"Simulation:", &SettingsStruct::color3DPositionSim},
    {"G28:", &SettingsStruct::color3DPositionG28},      {"G30:", &SettingsStruct::color3DPositionG30},
    {"Wire:", &SettingsStruct::color3DWire},            {"Wire Skin:", &SettingsStruct::color3DWireSkin},
};
const ColourRow kGCodeRows[] = {
    {"Line No:", &SettingsStruct::colorGCodeLineNo},      {"G Word:", &SettingsStruct::colorGCodeGWord},
    {"M Word:", &SettingsStruct::colorGCodeMWord},        {"Axis Word:", &SettingsStruct::colorGCodeAxisWord},
    {"IJKR Word:", &SettingsStruct::colorGCodeIJKRWord},  {"N Word:", &SettingsStruct::colorGCodeNWord},
    {"O Word:", &SettingsStruct::colorGCodeOWord},        {"S Word:", &SettingsStruct::colorGCodeSWord},
    {"T Word:", &SettingsStruct::colorGCodeTWord},        {"F Word:", &SettingsStruct::colorGCodeFWord},
    {"Numbers:", &SettingsStruct::colorGCodeNumber},      {"Param:", &SettingsStruct::colorGCodeParam},
    {"Expression:", &SettingsStruct::colorGCodeExpression}, {"Comment:", &SettingsStruct::colorGCodeComment},
    {"Script:", &SettingsStruct::colorGCodeScript},       {"Other:", &SettingsStruct::colorGCodeOther},
};

// The leading 1 is the custom colour, which is in no table: 1 + 7 + 9 + 6 + 16 makes 39. A further
// table or a single picker must be counted here, because AddPicker fills the arrays without
// testing their size.
constexpr int kPickerCount = 1 + static_cast<int>(std::size(k3DRows) + std::size(kToolpathRows)
                                                  + std::size(kPositionRows) + std::size(kGCodeRows));
} // namespace

// The page has no record of changes of its own: the constructor reads the copy into the widgets,
// and the two callbacks write each change straight back.
class Form_Settings_Colors : public Form_SettingsBase, public MyBaseComp::Listener
{
public:
    explicit Form_Settings_Colors(Form_Settings& owner);

    void IntValueChanged(MyBaseComp* sender, int value) override;
    void DoubleValueChanged(MyBaseComp* sender, double value) override;

private:
    void AddPicker(const char* label, ColourKey key);

    MyComboBox colourSet;
    MySeparatorH separator1;
    MyLabel caption3D;
    MySeparatorH separator2;
    MySlider alpha;
    MySlider thickness;
    MySeparatorH separator3;
    MySeparatorH separator4;
    MyLabel captionGCode;

    // The pickers and keys run in parallel: keys[i] names the setting that pickers[i] edits. The
    // array is fixed, so the addresses that IntValueChanged compares stay the same for the page's
    // life.
    MyColorPicker pickers[kPickerCount];
    ColourKey keys[kPickerCount] = {};
    int pickerCount = 0;
};

Form_Settings_Colors::Form_Settings_Colors(Form_Settings& owner) : Form_SettingsBase(owner, juce::translate("Colors"))
{
    const SettingsStruct& s = GetSettings();

    static const char* const kSets[4] = {"Dark", "Medium", "Light", "Custom"};
    // Item ids are one above the set numbers, because id 0 means no selection in a combo box.
    // "Light" is set 2 and has id 3.
    for (int i = 0; i < 4; ++i)
        colourSet.addItem(juce::translate(kSets[i]), i + 1);
    // A set outside 0..3 selects nothing; the copy keeps it until one is chosen.
    colourSet.SetSelectedId(s.displayColorSet >= 0 && s.displayColorSet <= 3 ? s.displayColorSet + 1 : 0);
    colourSet.width = 150;
    AddRow(colourSet, juce::translate("Color set:"), this);

    AddPicker("Custom Color:", &SettingsStruct::displayColorCustom);

    // Separators have neither a label nor a listener, so they are added directly and not through
    // AddRow.
    addAndMakeVisible(separator1);
    caption3D.SetText(juce::translate("3D Colors"));
    AddRow(caption3D, {}, this);
    for (const ColourRow& r : k3DRows)
        AddPicker(r.label, r.key);

    addAndMakeVisible(separator2);
    // Each widget gets its value before AddRow connects the listener, so building the page cannot
    // write anything back into the copy.
    alpha.SetRange(0, 1, 0.1, 0.1, 1, 0.3);
    alpha.SetValue(s.color3DAlpha);
    alpha.width = 150;
    AddRow(alpha, juce::translate("Alpha:"), this);
    thickness.SetRange(1, 5, 1, 1, 5, 1);
    thickness.SetValue(s.color3DThickness);
    thickness.width = 150;
    AddRow(thickness, juce::translate("Thickness:"), this);
    for (const ColourRow& r : kToolpathRows)
        AddPicker(r.label, r.key);

    addAndMakeVisible(separator3);
    for (const ColourRow& r : kPositionRows)
        AddPicker(r.label, r.key);

    addAndMakeVisible(separator4);
    captionGCode.SetText(juce::translate("G-Code Colors"));
    AddRow(captionGCode, {}, this);
    for (const ColourRow& r : kGCodeRows)
        AddPicker(r.label, r.key);
}

void Form_Settings_Colors::AddPicker(const char* label, ColourKey key)
{
    // Takes the next free slot, so the order of the calls sets both the slot and the place on the
    // page; the custom colour has slot 0. The key is stored before the listener is connected, so a
    // report from the picker finds it.
    MyColorPicker& picker = pickers[pickerCount];
    keys[pickerCount] = key;
    ++pickerCount;
    picker.SetColour(static_cast<uint32_t>(GetSettings().*key));
    AddRow(picker, juce::translate(label), this);
}

void Form_Settings_Colors::IntValueChanged(MyBaseComp* sender, int value)
{
    // Both the combo box and the pickers report through this callback, so the sender has to be
    // told apart by address first.
    SettingsStruct& s = GetSettings();
    if (sender == &colourSet)
    {
        // Only ids 1 to 4 are stored, as 0 to 3. Anything else, such as 0 for no selection, leaves
        // the set in the copy as it was.
        if (value >= 1 && value <= 4)
            s.displayColorSet = value - 1;
        return;
    }
    for (int i = 0; i < pickerCount; ++i)
        if (sender == &pickers[i])
        {
            // An ARGB value with a high alpha arrives as a negative int. Passing through uint32_t
            // keeps its bits: -16777216 becomes 0xFF000000, opaque black.
            s.*keys[i] = static_cast<SettingsColour>(static_cast<uint32_t>(value));
            return;
        }
}

void Form_Settings_Colors::DoubleValueChanged(MyBaseComp* sender, double value)
{
    if (sender == &alpha)
        GetSettings().color3DAlpha = value;
    else if (sender == &thickness)
        GetSettings().color3DThickness = value;
}

// The constructor of this static object enters the page in the list, so no other code has to name
// the class.
static SettingsPageListStore<Form_Settings_Colors> colorsPage("023 User interface: Colors");
