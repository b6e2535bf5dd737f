/*
 * Edits an ImportCADOptions record directly: the constructor brings the record into a state its
 * mode allows and builds three columns of rows from it, and later changes are written to it at
 * once. Rows report through ToggleChanged and DoubleValueChanged, which find the field by
 * comparing the sender with the member rows. Mode and axis changes go on to ModeChanged and
 * AxisChanged, which first settle the record and then derive ticks and enabled states from it. OK
 * and Cancel just close the window with different results, so the record already holds the edits
 * by then.
 */
#include "ui/dialogs/Form_DlgCAD.h"

#include "import/ImportOptions.h"
#include "settings/SettingsStruct.h"
#include "ui/dialogs/ImportDialogParts.h"
#include "ui/toolkit/MyDocumentWindow.h"
#include "ui/toolkit/UIColours.h"

using namespace ImportDialogParts;

namespace
{
constexpr int kWidth = 750;
constexpr int kPitch = 28;          // a row and the gap below it
constexpr int kTop = 45;            // the first row of every column
constexpr int kFirstX = 100;
constexpr int kFirstRight = 248;    // the rows end before the divider at 250
constexpr int kSecondX = 350;
constexpr int kSecondHeadingX = 265;
constexpr int kSecondRight = 498;
constexpr int kThirdX = 515;
constexpr int kThirdRight = 744;    // inside the window's border
constexpr double kBig = 1000000.0;

// The fields of one group of the third column, in the order of the groups.
struct GroupFields
{
    // Pointers to members let one loop build all four groups and one handler store their changes.
    // The ids stand in the order spindle, flood, mist, delay, pause, because BuildThirdColumn
    // picks them by index.
    const char* heading;
    bool ImportCADOptions::*spindle;
    bool ImportCADOptions::*flood;
    bool ImportCADOptions::*mist;
    double ImportCADOptions::*delay;
    bool ImportCADOptions::*pause;
    const char* ids[5];
};
// Entry i belongs to groups[i]; BuildThirdColumn, ToggleChanged and DoubleValueChanged all rely on
// that pairing, so the order here must not change on its own.
const GroupFields kGroups[4] = {
    {"Bottom - Off:", &ImportCADOptions::BottomOffSpindle, &ImportCADOptions::BottomOffFlood,
     &ImportCADOptions::BottomOffMist, &ImportCADOptions::BottomOffDelay, &ImportCADOptions::BottomOffPause,
     {"BottomOffSpindle", "BottomOffFlood", "BottomOffMist", "BottomOffDelay", "BottomOffPause"}},
    {"Top - Off:", &ImportCADOptions::TopOffSpindle, &ImportCADOptions::TopOffFlood, &ImportCADOptions::TopOffMist,
     &ImportCADOptions::TopOffDelay, &ImportCADOptions::TopOffPause,
     {"TopOffSpindle", "TopOffFlood", "TopOffMist", "TopOffDelay", "TopOffPause"}},
    {"Top - On:", &ImportCADOptions::TopOnSpindle, &ImportCADOptions::TopOnFlood, &ImportCADOptions::TopOnMist,
     &ImportCADOptions::TopOnDelay, &ImportCADOptions::TopOnPause,
     {"TopOnSpindle", "TopOnFlood", "TopOnMist", "TopOnDelay", "TopOnPause"}},
    {"Bottom - On:", &ImportCADOptions::BottomOnSpindle, &ImportCADOptions::BottomOnFlood,
     &ImportCADOptions::BottomOnMist, &ImportCADOptions::BottomOnDelay, &ImportCADOptions::BottomOnPause,
     {"BottomOnSpindle", "BottomOnFlood", "BottomOnMist", "BottomOnDelay", "BottomOnPause"}},
};

// Taking the row as MyBaseComp& converts it to the same base type as the sender, so the two
// addresses can be compared whatever the row's own class is.
bool Is(MyBaseComp* sender, MyBaseComp& row)
{
    return sender == &row;
}
} // namespace

// ---- the extents row

Form_DlgCAD::MyExtentsComponent::MyExtentsComponent()
{
    height = 48;
    label.attachToComponent(this, true);
    // The boxes sit like the five on a die: top left, top right, centre, bottom left, bottom
    // right. Box k stands for the value k + 1 in the record, so the centre is 3.
    const juce::Point<int> corners[5] = {{0, 0}, {32, 0}, {16, 16}, {0, 32}, {32, 32}};
    for (int k = 0; k < 5; ++k)
    {
        MyRadioButton& box = boxes[k];
        box.setComponentID("Extents" + juce::String(k + 1));
        box.AddButton({}, false, false, 25);
        box.setBounds(corners[k].x, corners[k].y, 25, 22);
        addAndMakeVisible(box);
    }
    // The width is the right-hand offset plus a box: 32 + 25 = 57.
    setSize(57, height);
}

Form_DlgCAD::MyExtentsComponent::~MyExtentsComponent() = default;

// ---- construction

Form_DlgCAD::Form_DlgCAD(ImportCADOptions* record)
    : options(record), okButton("OK"), cancelButton("Cancel")
{
    // Without a record from the caller the dialog edits one of its own, so `options` is non-null
    // from here on and the other methods use it unchecked. A record passed in must outlive the
    // dialog.
    if (options == nullptr)
    {
        ownRecord = std::make_unique<ImportCADOptions>();
        options = ownRecord.get();
    }
    setName(options->Kind);

    SetUpHeading(heading, options->Kind);
    heading.setBounds(kFirstX, 0, kThirdRight - kFirstX, kRowHeight);
    Show(heading);
    topSeparator.setBounds(15, 33, 720, topSeparator.height);
    Show(topSeparator);

    int bottom1 = 0, bottom2 = 0, bottom3 = 0;
    // May run before the record is adjusted, because this column shows none of the fields changed
    // below.
    BuildFirstColumn(bottom1);

    // The record as the mode allows it: tabs only in 2D, the axis choice
    // only in 3D, and with the UVW axes no other plane.
    ImportCADOptions& o = *options;
    // Mode 1 is 3D. A 2D record with Plane 2, for instance, is put back to Plane 0 before the
    // second column reads it; otherwise its boxes would show a choice that the mode does not
    // offer.
    if (o.Mode == 1)
        o.TabEnabled = false;
    else
    {
        o.UseUVW = false;
        o.Plane = 0;
    }
    // Matters in 3D, where UseUVW may still be set: UseUVW with Plane 2 becomes UseUVW with Plane
    // 0.
    if (o.UseUVW)
        o.Plane = 0;

    BuildSecondColumn(bottom2);
    BuildThirdColumn(bottom3);

    // The tallest column decides where the bottom line goes, so rows added to any column push the
    // buttons down by themselves.
    const int separatorY = juce::jmax(bottom1, bottom2, bottom3) + 16;
    bottomSeparator.setBounds(15, separatorY, 720, bottomSeparator.height);
    Show(bottomSeparator);
    // The dividers run from 36 to 6 pixels above the bottom line, hence the two subtractions.
    leftDivider.setBounds(250, 36, leftDivider.width, separatorY - 6 - 36);
    rightDivider.setBounds(500, 36, rightDivider.width, separatorY - 6 - 36);
    Show(leftDivider);
    Show(rightDivider);

    const int rowY = separatorY + bottomSeparator.height + 6;
    SetUpBox(scriptEnabled, "ScriptEnabled", {}, "Enable Scripts", o.ScriptEnabled, 150, this);
    Place(scriptEnabled, 30, rowY, 150, 200, kButtonHeight);
    Show(scriptEnabled);
    okButton.setBounds(570, rowY, kButtonWidth, kButtonHeight);
    cancelButton.setBounds(650, rowY, kButtonWidth, kButtonHeight);
    okButton.addListener(this);
    cancelButton.addListener(this);
    Show(okButton);
    Show(cancelButton);

    setSize(kWidth, rowY + kButtonHeight + 11 + gSettings.displayMenuDlgSize);
}

Form_DlgCAD::~Form_DlgCAD()
{
    okButton.removeListener(this);
    cancelButton.removeListener(this);
}

void Form_DlgCAD::Show(juce::Component& c)
{
    addAndMakeVisible(c);
}

void Form_DlgCAD::BuildFirstColumn(int& bottom)
{
    const ImportCADOptions& o = *options;
    int y = kTop;
    // Adds the row's height and the usual gap. A normal row advances y by kPitch, 28; the taller
    // extents row passes its own height and keeps the same gap.
    auto next = [&y](int h = kRowHeight) { y += h + (kPitch - kRowHeight); };
    // The three columns share groupSeparators: this one takes 0 to 2, the second 3 and 4, the
    // third 5 to 7. Another divider in one column shifts the start index of those after it.
    int separator = 0;
    auto divide = [&] {
        MySeparatorH& s = groupSeparators[separator++];
        s.setBounds(15, y, 220, s.height);
        Show(s);
        y += s.height + 8;
    };

    SetUpBox(unitsMM, "UnitsMM", "Units:", "Metric (mm)", o.UnitsMM, 110, this);
    Place(unitsMM, kFirstX, y, 110, kFirstRight);
    next();
    // Two boxes show one flag, so they start in opposite states; ToggleChanged keeps them that
    // way.
    SetUpBox(unitsInch, "UnitsInch", {}, "Imperial (in)", !o.UnitsMM, 110, this);
    Place(unitsInch, kFirstX, y, 110, kFirstRight);
    next();
    SetUpSlider(scale, "Scale", "Scale:", 0, 10000, 0.001, 0.1, 50, 1, o.Scale, this);
    Place(scale, kFirstX, y, 140, kFirstRight);
    next();
    extents.setComponentID("Extents");
    extents.SetLabelText("Extents");
    extents.GetLabel()->setFont(juce::Font(14.0f, juce::Font::plain));
    for (int k = 0; k < 5; ++k)
    {
        // A record value of 0 leaves all five boxes empty.
        extents.boxes[k].SetToggleState(0, o.Extents == k + 1);
        // The listener goes on the individual boxes, because ToggleChanged identifies the corner
        // by which box sent the change.
        extents.boxes[k].SetListener(this);
    }
    extents.setTopLeftPosition(kFirstX, y);
    next(extents.height);
    SetUpSlider(loops, "Loops", "Loops:", 1, 1000, 1, 1, 100, 1, o.Loops, this);
    Place(loops, kFirstX, y, 140, kFirstRight);
    next();
    SetUpBox(interpolate, "InterpolateArcs", "Interpolate:", {}, o.InterpolateArcs, 110, this);
    Place(interpolate, kFirstX, y, 110, kFirstRight);
    next();
    divide();
    SetUpSlider(feedSpeed, "FeedSpeed", "Feed Speed:", 0, kBig, 0.1, 10, 500, 1500, o.FeedSpeed, this);
    Place(feedSpeed, kFirstX, y, 140, kFirstRight);
    next();
    SetUpSlider(plungeSpeed, "PlungeSpeed", "Plunge Speed:", 0, kBig, 0.1, 10, 500, 100, o.PlungeSpeed, this);
    Place(plungeSpeed, kFirstX, y, 140, kFirstRight);
    next();
    divide();
    SetUpBox(toolChange, "UseToolChange", "Tool Change:", {}, o.UseToolChange, 200, this);
    Place(toolChange, kFirstX, y, 200, kFirstRight);
    next();
    divide();
    SetUpBox(useSpindle, "UseSpindle", "Outputs:", "Spindle", o.UseSpindle, 200, this);
    Place(useSpindle, kFirstX, y, 200, kFirstRight);
    next();
    SetUpSlider(spindleSpeed, "SpindleSpeed", {}, 0, kBig, 0.1, 100, 10000, 24000, o.SpindleSpeed, this);
    Place(spindleSpeed, kFirstX, y, 140, kFirstRight);
    next();
    SetUpBox(useFlood, "UseFlood", {}, "Flood", o.UseFlood, 100, this);
    // Flood and Mist share a line: no next() comes between them, and Flood's limit of 175 is where
    // Mist begins.
    Place(useFlood, kFirstX, y, 100, 175);
    SetUpBox(useMist, "UseMist", {}, "Mist", o.UseMist, 100, this);
    Place(useMist, 175, y, 100, kFirstRight);
    // No next() follows the last row, so this is its lower edge without a gap.
    bottom = y + kRowHeight;

    for (juce::Component* c : {(juce::Component*)&unitsMM, (juce::Component*)&unitsInch, (juce::Component*)&scale,
                               (juce::Component*)&extents, (juce::Component*)&loops, (juce::Component*)&interpolate,
                               (juce::Component*)&feedSpeed, (juce::Component*)&plungeSpeed,
                               (juce::Component*)&toolChange, (juce::Component*)&useSpindle,
                               (juce::Component*)&spindleSpeed, (juce::Component*)&useFlood, (juce::Component*)&useMist})
        Show(*c);
}

void Form_DlgCAD::BuildSecondColumn(int& bottom)
{
    const ImportCADOptions& o = *options;
    int y = kTop;
    auto next = [&y] { y += kPitch; };
    // Continues after the three separators of the first column.
    int separator = 3;
    auto divide = [&] {
        MySeparatorH& s = groupSeparators[separator++];
        s.setBounds(kSecondHeadingX, y, 220, s.height);
        Show(s);
        y += s.height + 8;
    };
    auto heading = [&](MyLabel& label, const char* text, int width) {
        SetUpGroupHeading(label, text);
        label.setBounds(kSecondHeadingX, y, width, kRowHeight);
        Show(label);
    };

    heading(modeHeading, "Mode:", 85);
    mode.setComponentID("Mode");
    // The button index runs against the record value: button 0 is 3D, stored as 1, and button 1 is
    // 2D, stored as 0. ModeChanged translates between them.
    mode.AddButton("3D", o.Mode == 1, true, 70);
    mode.AddButton("2D", o.Mode == 0, true, 70);
    mode.SetListener(this);
    Place(mode, kSecondX, y, 140, kSecondRight);
    next();
    axes.setComponentID("Plane");
    // Buttons 1 and 2 have the same numbers as the Plane values they stand for, which AxisChanged
    // uses. Button 0 stands for UseUVW, and no tick at all means the XY plane.
    axes.AddButton("UVW", false, false, 55);
    axes.AddButton("ZXY", false, false, 55);
    axes.AddButton("YZX", false, false, 55);
    axes.SetListener(this);
    Place(axes, 310, y, 165, kSecondRight);
    // Sets the ticks by index, so all three buttons must exist by now.
    ShowAxisBoxes();
    next();
    divide();
    heading(heightHeading, "Height:", 220);
    next();
    SetUpBox(safeHeightEnabled, "SafeHeightEnabled", "Safe Height:", "Enable", o.SafeHeightEnabled, 200, this);
    Place(safeHeightEnabled, kSecondX, y, 200, kSecondRight);
    next();
    SetUpSlider(safeHeight, "SafeHeight", {}, -kBig, kBig, 0.001, 1, 100, 5, o.SafeHeight, this);
    Place(safeHeight, kSecondX, y, 140, kSecondRight);
    next();
    SetUpSlider(startHeight, "StartHeight", "Start Height:", -kBig, kBig, 0.001, 1, 100, 0, o.StartHeight, this);
    Place(startHeight, kSecondX, y, 140, kSecondRight);
    next();
    SetUpSlider(stepDown, "StepDown", "Step Down:", -kBig, kBig, 0.001, 1, 100, 0, o.StepDown, this);
    Place(stepDown, kSecondX, y, 140, kSecondRight);
    next();
    SetUpSlider(cutHeight, "CutHeight", "Cut Height:", -kBig, kBig, 0.001, 1, 100, 0, o.CutHeight, this);
    Place(cutHeight, kSecondX, y, 140, kSecondRight);
    next();
    divide();
    heading(tabsHeading, "Tabs:", 220);
    next();
    SetUpBox(tabEnabled, "TabEnabled", {}, "Enable", o.TabEnabled, 200, this);
    Place(tabEnabled, kSecondX, y, 200, kSecondRight);
    next();
    SetUpSlider(tabDistance, "TabDistance", "Distance:", 0, kBig, 0.001, 1, 100, 0, o.TabDistance, this);
    Place(tabDistance, kSecondX, y, 140, kSecondRight);
    next();
    SetUpSlider(tabSize, "TabSize", "Size:", 0, kBig, 0.001, 1, 100, 0, o.TabSize, this);
    Place(tabSize, kSecondX, y, 140, kSecondRight);
    next();
    SetUpBox(tangKnife, "TangKnifeEnabled", "Tangent Knife:", "Enable", o.TangKnifeEnabled, 200, this);
    Place(tangKnife, kSecondX, y, 200, kSecondRight);
    bottom = y + kRowHeight;

    for (juce::Component* c : {(juce::Component*)&mode, (juce::Component*)&axes, (juce::Component*)&safeHeightEnabled,
                               (juce::Component*)&safeHeight, (juce::Component*)&startHeight,
                               (juce::Component*)&stepDown, (juce::Component*)&cutHeight,
                               (juce::Component*)&tabEnabled, (juce::Component*)&tabDistance,
                               (juce::Component*)&tabSize, (juce::Component*)&tangKnife})
        Show(*c);

    // The enabled states of the normalised record.
    const bool planeFree = o.Plane == 0 && !o.UseUVW;
    axes.setEnabled(o.Mode == 1);
    safeHeightEnabled.setEnabled(planeFree);
    // The slider needs both conditions: a ticked box with Plane 1 still leaves it disabled.
    safeHeight.setEnabled(o.SafeHeightEnabled && planeFree);
    EnableModeRows();
}

void Form_DlgCAD::BuildThirdColumn(int& bottom)
{
    const ImportCADOptions& o = *options;
    int y = kTop;
    for (int i = 0; i < 4; ++i)
    {
        const GroupFields& f = kGroups[i];
        Group& g = groups[i];
        // The first group needs no line above it; groups 1 to 3 use separators 5 to 7.
        if (i > 0)
        {
            MySeparatorH& s = groupSeparators[4 + i];
            s.setBounds(kThirdX, y, 220, s.height);
            Show(s);
            y += s.height + 8;
        }
        SetUpGroupHeading(g.heading, f.heading);
        g.heading.setBounds(kThirdX, y, kThirdRight - kThirdX, kRowHeight);
        Show(g.heading);
        y += kPitch;
        // The member pointer f.spindle is looked up first and then applied to the record, so for
        // group 0 this reads o.BottomOffSpindle.
        SetUpBox(g.spindle, f.ids[0], {}, "Spindle", o.*f.spindle, 90, this);
        // Spindle, Flood and Mist stand side by side at 520, 600 and 680; y moves on after the
        // third.
        Place(g.spindle, 520, y, 90, 600);
        SetUpBox(g.flood, f.ids[1], {}, "Flood", o.*f.flood, 90, this);
        Place(g.flood, 600, y, 90, 680);
        SetUpBox(g.mist, f.ids[2], {}, "Mist", o.*f.mist, 90, this);
        Place(g.mist, 680, y, 90, kThirdRight);
        y += kPitch;
        SetUpSlider(g.delay, f.ids[3], "Delay:", 0, 180, 0.1, 0.1, 10, 0, o.*f.delay, this);
        Place(g.delay, 570, y, 90, kThirdRight);
        y += kPitch;
        SetUpBox(g.pause, f.ids[4], {}, "Pause", o.*f.pause, 90, this);
        Place(g.pause, 680, y, 90, kThirdRight);
        y += kRowHeight;
        for (juce::Component* c : {(juce::Component*)&g.spindle, (juce::Component*)&g.flood,
                                   (juce::Component*)&g.mist, (juce::Component*)&g.delay, (juce::Component*)&g.pause})
            Show(*c);
        y += kPitch - kRowHeight;
    }
    // The loop adds a gap after each group, including the last, so that gap is taken off again to
    // get the lower edge of the last row.
    bottom = y - (kPitch - kRowHeight);
}

// ---- the rules

void Form_DlgCAD::EnableModeRows()
{
    // Reads the mode from the record and not from the boxes, so callers must store a new Mode
    // before calling.
    const ImportCADOptions& o = *options;
    const bool flat = o.Mode == 0;
    for (juce::Component* c : {(juce::Component*)&startHeight, (juce::Component*)&stepDown,
                               (juce::Component*)&cutHeight, (juce::Component*)&tabEnabled,
                               (juce::Component*)&tangKnife})
        c->setEnabled(flat);
    // The two tab sliders need 2D mode and a ticked tab box; ToggleChanged repeats the same
    // condition when the box changes.
    tabDistance.setEnabled(flat && o.TabEnabled);
    tabSize.setEnabled(flat && o.TabEnabled);
}

void Form_DlgCAD::ShowAxisBoxes()
{
    // Derives the ticks from the record, so at most one box is ticked: Plane 2 without UVW ticks
    // the third, UseUVW with Plane 0 the first, and Plane 0 alone none. Calling it after each
    // change is what makes the three boxes exclude one another.
    const ImportCADOptions& o = *options;
    axes.SetToggleState(0, o.Plane == 0 && o.UseUVW);
    axes.SetToggleState(1, o.Plane == 1 && !o.UseUVW);
    axes.SetToggleState(2, o.Plane == 2 && !o.UseUVW);
}

// The safe height applies in the XY plane only: out of it the box is
// disabled and cleared; back in it, the box is offered again as it was left.
void Form_DlgCAD::ApplySafeHeightRule()
{
    // Leaving the plane with the box ticked clears the flag and disables both rows. On return the
    // box is enabled but empty, and the slider stays disabled until the box is ticked again, which
    // ToggleChanged handles.
    ImportCADOptions& o = *options;
    const bool planeFree = o.Plane == 0 && !o.UseUVW;
    safeHeightEnabled.setEnabled(planeFree);
    if (!planeFree)
    {
        safeHeightEnabled.SetToggleState(0, false);
        o.SafeHeightEnabled = false;
        safeHeight.setEnabled(false);
    }
}

void Form_DlgCAD::ModeChanged(int index, bool ticked)
{
    ImportCADOptions& o = *options;
    // Only a tick changes the mode. An untick leaves it alone and the code below applies the
    // current mode once more, so the result is the same in whichever order the two buttons report.
    if (ticked && index == 0)
        o.Mode = 1;
    else if (ticked && index == 1)
        o.Mode = 0;
    // May run before TabEnabled is cleared below, because in 3D the tab sliders are disabled
    // whatever that flag says.
    EnableModeRows();
    axes.setEnabled(o.Mode == 1);
    if (o.Mode == 1)
    {
        // The record and the box are cleared together, so going back to 2D starts with tabs and
        // tangent knife off.
        o.TabEnabled = false;
        tabEnabled.SetToggleState(0, false);
        o.TangKnifeEnabled = false;
        tangKnife.SetToggleState(0, false);
    }
    else
    {
        o.UseUVW = false;
        o.Plane = 0;
    }
    // Both calls read Plane and UseUVW, so they must follow the changes above. Switching from 3D
    // with Plane 1 to 2D resets Plane to 0 first, and the safe height box is then offered again.
    ShowAxisBoxes();
    ApplySafeHeightRule();
}

void Form_DlgCAD::AxisChanged(int index, bool ticked)
{
    ImportCADOptions& o = *options;
    if (index == 0)
    {
        // Ticking UVW while Plane is 2 gives UseUVW with Plane 0. Unticking it leaves Plane at 0,
        // the XY plane.
        o.UseUVW = ticked;
        if (o.UseUVW)
            o.Plane = 0;
    }
    else if (index == 1 || index == 2)
    {
        // Ticking button 2 stores Plane 2 and drops UVW; unticking it returns to Plane 0.
        o.Plane = ticked ? index : 0;
        o.UseUVW = false;
    }
    // Outside 3D a choice is discarded, and ShowAxisBoxes then removes the tick.
    if (o.Mode != 1)
    {
        o.UseUVW = false;
        o.Plane = 0;
    }
    ShowAxisBoxes();
    ApplySafeHeightRule();
}

void Form_DlgCAD::ToggleChanged(MyBaseComp* sender, int index, bool state, int)
{
    ImportCADOptions& o = *options;
    // Mode and axes come first because they have several buttons and need the index; the check
    // further down drops any index other than 0 for the remaining rows.
    if (Is(sender, mode))
    {
        ModeChanged(index, state);
        return;
    }
    if (Is(sender, axes))
    {
        AxisChanged(index, state);
        return;
    }
    for (int k = 0; k < 5; ++k)
    {
        if (!Is(sender, extents.boxes[k]))
            continue;
        // The five boxes are separate components, so the others have to be unticked by hand.
        // Ticking the centre stores 3, and unticking it stores 0, which means no choice.
        if (state)
        {
            o.Extents = k + 1;
            for (int other = 0; other < 5; ++other)
                if (other != k)
                    extents.boxes[other].SetToggleState(0, false);
        }
        else
            o.Extents = 0;
        return;
    }
    // Every other row holds one box.
    if (index != 0)
        return;
    // Either box sets the one flag and the other box follows with the opposite state. Unticking
    // "Metric" therefore ticks "Imperial", so one of the two remains chosen.
    if (Is(sender, unitsMM))
    {
        o.UnitsMM = state;
        unitsInch.SetToggleState(0, !o.UnitsMM);
    }
    else if (Is(sender, unitsInch))
    {
        o.UnitsMM = !state;
        unitsMM.SetToggleState(0, o.UnitsMM);
    }
    else if (Is(sender, safeHeightEnabled))
    {
        o.SafeHeightEnabled = state;
        // Follows the box at once. A report from this box normally implies the free plane, since
        // ApplySafeHeightRule disables it otherwise.
        safeHeight.setEnabled(o.SafeHeightEnabled);
    }
    else if (Is(sender, tabEnabled))
    {
        o.TabEnabled = state;
        tabEnabled.setEnabled(o.Mode == 0);
        tabDistance.setEnabled(o.Mode == 0 && o.TabEnabled);
        tabSize.setEnabled(o.Mode == 0 && o.TabEnabled);
    }
    else if (Is(sender, tangKnife))
    {
        o.TangKnifeEnabled = state;
        tangKnife.setEnabled(o.Mode == 0);
    }
    else if (Is(sender, interpolate))
        o.InterpolateArcs = state;
    else if (Is(sender, toolChange))
        o.UseToolChange = state;
    else if (Is(sender, useSpindle))
        o.UseSpindle = state;
    else if (Is(sender, useFlood))
        o.UseFlood = state;
    else if (Is(sender, useMist))
        o.UseMist = state;
    else if (Is(sender, scriptEnabled))
        o.ScriptEnabled = state;
    else
    {
        // Reached when no other row matched. A sender matches at most one box, so running on
        // through the remaining groups changes nothing more.
        for (int i = 0; i < 4; ++i)
        {
            const GroupFields& f = kGroups[i];
            Group& g = groups[i];
            if (Is(sender, g.spindle))
                o.*f.spindle = state;
            else if (Is(sender, g.flood))
                o.*f.flood = state;
            else if (Is(sender, g.mist))
                o.*f.mist = state;
            else if (Is(sender, g.pause))
                o.*f.pause = state;
        }
    }
}

void Form_DlgCAD::DoubleValueChanged(MyBaseComp* sender, double value)
{
    ImportCADOptions& o = *options;
    // Loops passes through TruncatedInt, so it stays out of the table below, which stores values
    // unchanged.
    if (Is(sender, loops))
    {
        o.Loops = TruncatedInt(value);
        return;
    }
    struct Row
    {
        MySlider* slider;
        double ImportCADOptions::*field;
    };
    // Built on each call, because it holds the addresses of this dialog's own sliders. A new
    // slider needs a line here: a sender that is not found is ignored, and its value would not
    // reach the record.
    const Row rows[] = {
        {&scale, &ImportCADOptions::Scale},
        {&feedSpeed, &ImportCADOptions::FeedSpeed},
        {&plungeSpeed, &ImportCADOptions::PlungeSpeed},
        {&spindleSpeed, &ImportCADOptions::SpindleSpeed},
        {&safeHeight, &ImportCADOptions::SafeHeight},
        {&startHeight, &ImportCADOptions::StartHeight},
        {&stepDown, &ImportCADOptions::StepDown},
        {&cutHeight, &ImportCADOptions::CutHeight},
        {&tabDistance, &ImportCADOptions::TabDistance},
        {&tabSize, &ImportCADOptions::TabSize},
        {&groups[0].delay, kGroups[0].delay},
        {&groups[1].delay, kGroups[1].delay},
        {&groups[2].delay, kGroups[2].delay},
        {&groups[3].delay, kGroups[3].delay},
    };
    for (const Row& r : rows)
        if (Is(sender, *r.slider))
        {
            o.*r.field = value;
            return;
        }
}

void Form_DlgCAD::buttonClicked(juce::Button* button)
{
    // The window deletes itself with this dialog: nothing may follow.
    if (button == &okButton)
        CloseWindow(*this, MyDocumentWindow::kOk);
    else if (button == &cancelButton)
        CloseWindow(*this, MyDocumentWindow::kCancel);
}

void Form_DlgCAD::paint(juce::Graphics& g)
{
    g.fillAll(GetUIColour(0));
}
