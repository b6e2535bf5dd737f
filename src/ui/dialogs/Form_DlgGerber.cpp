/*
 * Builds a three-column option form from a table of row specs and writes each edit straight into
 * an ImportGerberOptions record. The constructor walks Rows() once, taking the next slider, box,
 * heading or separator member for each row and stacking it in its column. The change callbacks
 * find the sender's index in its member array and use RowsOf to get the spec at the same index,
 * whose member pointer selects the field to write. Table order and member order must therefore
 * stay the same.
 */
#include "ui/dialogs/Form_DlgGerber.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <vector>

#include "import/ImportOptions.h"
#include "settings/SettingsStruct.h"
#include "ui/dialogs/ImportDialogParts.h"
#include "ui/toolkit/MyDocumentWindow.h"
#include "ui/toolkit/UIColours.h"

using namespace ImportDialogParts;

namespace
{
using R = ImportGerberOptions;

constexpr int kWidth = 750;
constexpr int kPitch = 28;   // a row and the gap below it
constexpr int kTop = 45;     // the first row of every column
constexpr double kBig = 1000000.0;
const double kNoDefault = std::numeric_limits<double>::quiet_NaN();

// A column: where its rows, its headings and its separators start, where its
// rows end, and where a second box on a line starts.
struct Column
{
    int rowX;
    int headingX;
    int right;
};
// The right edges 248 and 498 end 2 short of the dividers at 250 and 500. From row start to right
// edge there are 148, 170 and 166 pixels, so a slider 140 wide fits in each column.
const Column kColumns[3] = {{100, 15, 248}, {328, 265, 498}, {578, 515, 744}};

enum class Kind
{
    Slider,
    Box,
    Heading,
    Separator,
};

// One row of the dialog, top to bottom per column. A box with sameLine sits
// on the line of the box before it, at x.
struct RowSpec
{
    Kind kind;
    int column;
    const char* id;
    const char* label;
    const char* text;   // a box's text, a heading's text
    int width;
    int x = 0;          // 0: the column's row start
    // A row with this set must directly follow its partner in the table: the constructor looks one
    // row ahead to limit the partner's width, and reuses the line of the column's last box.
    bool sameLine = false;
    // A box sets flag, a slider sets either number or integer, and a heading or separator sets
    // none. As pointers to members they fit in one static table and apply to whichever record the
    // dialog edits.
    bool R::*flag = nullptr;
    double R::*number = nullptr;
    int32_t R::*integer = nullptr;
    double range[6] = {};   // minimum, maximum, interval, step, drag range, default
};

RowSpec Slider(int column, const char* id, const char* label, double R::*field, double mn, double mx, double interval,
               double step, double drag, double def)
{
    RowSpec s{Kind::Slider, column, id, label, "", 140};
    s.number = field;
    // The constructor passes range[0] to range[5] to SetUpSlider in this order, so the two must
    // change together.
    const double r[6] = {mn, mx, interval, step, drag, def};
    std::copy(std::begin(r), std::end(r), s.range);
    return s;
}
RowSpec IntSlider(int column, const char* id, const char* label, int32_t R::*field, double mn, double mx,
                  double interval, double step, double drag, double def)
{
    RowSpec s = Slider(column, id, label, nullptr, mn, mx, interval, step, drag, def);
    s.integer = field;
    return s;
}
RowSpec Box(int column, const char* id, const char* label, const char* text, bool R::*field, int width, int x = 0,
            bool sameLine = false)
{
    RowSpec s{Kind::Box, column, id, label, text, width, x, sameLine};
    s.flag = field;
    return s;
}
RowSpec Heading(int column, const char* text)
{
    return RowSpec{Kind::Heading, column, "", "", text, 235};
}
RowSpec Separator(int column)
{
    return RowSpec{Kind::Separator, column, "", "", "", 220};
}

// Built on the first call and kept until the program ends, so the pointers RowsOf returns stay
// valid. Order within a column is the order on screen, while each column keeps its own y. A new
// slider or box row also needs kSliderCount or kBoxCount raised, and a new heading or separator
// needs a larger member array.
const std::vector<RowSpec>& Rows()
{
    static const std::vector<RowSpec> rows = {
        Slider(0, "FeedSpeed", "Feed Speed:", &R::FeedSpeed, 0, kBig, 0.1, 10, 500, 1500),
        Slider(0, "PlungeSpeed", "Plunge Speed:", &R::PlungeSpeed, 0, kBig, 0.1, 10, 500, 100),
        Slider(0, "SafeHeight", "Safe Height:", &R::SafeHeight, -kBig, kBig, 0.001, 1, 100, 5),
        Slider(0, "StartHeight", "Start Height:", &R::StartHeight, -kBig, kBig, 0.001, 1, 100, 0),
        Box(0, "UseToolChange", "Tool Change:", "", &R::UseToolChange, 200),
        Box(0, "Mirror", "Mirror:", "", &R::Mirror, 200),
        Slider(0, "PCBSizeX", "Size X:", &R::PCBSizeX, 0, kBig, 0.01, 1, 200, 0),
        Slider(0, "PCBSizeY", "Size Y:", &R::PCBSizeY, 0, kBig, 0.01, 1, 200, 0),
        Separator(0),
        Box(0, "UseSpindle", "Outputs:", "Spindle", &R::UseSpindle, 200),
        Slider(0, "SpindleSpeed", "", &R::SpindleSpeed, 0, kBig, 0.1, 100, 10000, 24000),
        Box(0, "UseFlood", "", "Flood", &R::UseFlood, 200),
        Box(0, "UseMist", "", "Mist", &R::UseMist, 200),
        Separator(0),
        Box(0, "UsePolygons", "Use:", "Polygons", &R::UsePolygons, 200),
        Box(0, "UseTracks", "", "Tracks", &R::UseTracks, 200),
        Box(0, "UsePads", "", "Pads", &R::UsePads, 200),
        Box(0, "UsePadsWithHoles", "", "Holes", &R::UsePadsWithHoles, 200, 175),

        Heading(1, "Mark Pads:"),
        Box(1, "MarkPadsCircle", "", "Circle", &R::MarkPadsCircle, 90),
        Box(1, "MarkPadsRectangle", "", "Rectangle", &R::MarkPadsRectangle, 90, 400, true),
        Box(1, "MarkPadsOval", "", "Oval", &R::MarkPadsOval, 90),
        Box(1, "MarkPadsPolygon", "", "Polygon", &R::MarkPadsPolygon, 90, 400, true),
        Box(1, "MarkPadsOther", "", "Other", &R::MarkPadsOther, 90),
        Slider(1, "MarkPadsCutHeight", "Cut Height:", &R::MarkPadsCutHeight, -kBig, kBig, 0.001, 1, 100, -0.15),
        Box(1, "MarkPadsPause", "Pause:", "", &R::MarkPadsPause, 90),
        IntSlider(1, "MarkPadsToolNumber", "Tool:", &R::MarkPadsToolNumber, 0, 10000, 1, 1, 100, 1),
        Separator(1),
        Heading(1, "Cutting Path:"),
        Box(1, "CutModeIsolation", "", "Isolation", &R::CutModeIsolation, 90),
        Box(1, "CutModeCenterline", "", "Centerline", &R::CutModeCenterline, 90, 408, true),
        IntSlider(1, "CutModePasses", "Passes:", &R::CutModePasses, 1, 100, 1, 0, 0, kNoDefault),
        Slider(1, "CutModeCutHeight", "Cut Height:", &R::CutModeCutHeight, -kBig, kBig, 0.001, 1, 100, -0.15),
        Box(1, "CutModePause", "Pause:", "", &R::CutModePause, 120),
        IntSlider(1, "CutModeToolNumber", "Tool:", &R::CutModeToolNumber, 0, 10000, 1, 1, 100, 3),
        Slider(1, "CutModeToolDiameter", "Diameter:", &R::CutModeToolDiameter, 0, kBig, 0.001, 0.1, 10, 0.2),

        Heading(2, "Drill Pads:"),
        Box(2, "DrillPadsCircle", "", "Circle", &R::DrillPadsCircle, 90),
        Box(2, "DrillPadsRectangle", "", "Rectangle", &R::DrillPadsRectangle, 90, 650, true),
        Box(2, "DrillPadsOval", "", "Oval", &R::DrillPadsOval, 90),
        Box(2, "DrillPadsPolygon", "", "Polygon", &R::DrillPadsPolygon, 90, 650, true),
        Box(2, "DrillPadsOther", "", "Other", &R::DrillPadsOther, 90),
        Slider(2, "DrillPadsCutHeight", "Cut Height:", &R::DrillPadsCutHeight, -kBig, kBig, 0.001, 1, 100, -3),
        Box(2, "DrillPadsPause", "Pause:", "", &R::DrillPadsPause, 120),
        IntSlider(2, "DrillPadsToolNumber", "Tool:", &R::DrillPadsToolNumber, 0, 10000, 1, 1, 100, 2),
        Separator(2),
        Heading(2, "Clear Copper:"),
        Box(2, "ClearCopperEnabled", "Enable:", "", &R::ClearCopperEnabled, 120),
        Box(2, "ClearCopperOutline", "Outline:", "", &R::ClearCopperOutline, 120),
        Slider(2, "ClearCopperBorder", "Border:", &R::ClearCopperBorder, 0, 100, 0.01, 1, 50, 0),
        Slider(2, "ClearCopperCutHeight", "Cut Height:", &R::ClearCopperCutHeight, -kBig, kBig, 0.001, 1, 100, -0.15),
        Box(2, "ClearCopperPause", "Pause:", "", &R::ClearCopperPause, 120),
        IntSlider(2, "ClearCopperToolNumber", "Tool:", &R::ClearCopperToolNumber, 0, 10000, 1, 1, 100, 4),
        Slider(2, "ClearCopperToolDiameter", "Diameter:", &R::ClearCopperToolDiameter, 0, kBig, 0.001, 0.1, 10, 0.2),
    };
    return rows;
}

// The row specs of one kind, in table order (their index is the member's).
std::vector<const RowSpec*> RowsOf(Kind kind)
{
    std::vector<const RowSpec*> out;
    for (const RowSpec& s : Rows())
        if (s.kind == kind)
            out.push_back(&s);
    return out;
}
} // namespace

Form_DlgGerber::Form_DlgGerber(ImportGerberOptions* record) : options(record), okButton("OK"), cancelButton("Cancel")
{
    if (options == nullptr)
    {
        // ownRecord only owns the fallback. A record passed in is not owned and must outlive the
        // dialog.
        ownRecord = std::make_unique<ImportGerberOptions>();
        options = ownRecord.get();
    }
    R& o = *options;
    setName("Gerber");
    // Checked in debug builds only. The loop below takes one array element per row, and the
    // callbacks index the specs up to the same counts, so both must agree with the table.
    jassert(RowsOf(Kind::Slider).size() == kSliderCount && RowsOf(Kind::Box).size() == kBoxCount);

    SetUpHeading(heading, "Gerber");
    heading.setBounds(100, 0, kColumns[2].right - 100, kRowHeight);
    addAndMakeVisible(heading);
    topSeparator.setBounds(15, 33, 720, topSeparator.height);
    addAndMakeVisible(topSeparator);

    // Holes are drilled in pads only.
    if (!o.UsePads)
        o.UsePadsWithHoles = false;

    int y[3] = {kTop, kTop, kTop};
    int lastBoxY[3] = {kTop, kTop, kTop};
    int nextSlider = 0, nextBox = 0, nextHeading = 0, nextSeparator = 0;
    const std::vector<RowSpec>& rows = Rows();
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const RowSpec& s = rows[i];
        const Column& c = kColumns[s.column];
        int& at = y[s.column];
        // The right end of a box: the next box on its line, or the column's edge.
        int right = c.right;
        // In the second column Circle starts at 328 and is 90 wide, which would reach 418, but
        // Rectangle beside it starts at 400. Place therefore gets 400 as the right limit instead
        // of 498.
        if (i + 1 < rows.size() && rows[i + 1].sameLine)
            right = rows[i + 1].x;
        switch (s.kind)
        {
            case Kind::Separator:
            {
                MySeparatorH& sep = groupSeparators[nextSeparator++];
                sep.setBounds(c.headingX, at, s.width, sep.height);
                addAndMakeVisible(sep);
                at += sep.height + 8;
                break;
            }
            case Kind::Heading:
            {
                MyLabel& label = groupHeadings[nextHeading++];
                SetUpGroupHeading(label, s.text);
                label.setBounds(c.headingX, at, juce::jmin(s.width, c.right - c.headingX), kRowHeight);
                addAndMakeVisible(label);
                at += kPitch;
                break;
            }
            case Kind::Slider:
            {
                MySlider& slider = sliders[nextSlider++];
                // Reads whichever field the spec points to. A double holds every int32_t exactly,
                // so a tool number loses nothing here.
                const double value = s.integer != nullptr ? static_cast<double>(o.*s.integer) : o.*s.number;
                SetUpSlider(slider, s.id, s.label, s.range[0], s.range[1], s.range[2], s.range[3], s.range[4],
                            s.range[5], value, this);
                Place(slider, c.rowX, at, s.width, c.right);
                addAndMakeVisible(slider);
                at += kPitch;
                break;
            }
            case Kind::Box:
            {
                MyRadioButton& box = boxes[nextBox++];
                SetUpBox(box, s.id, s.label, s.text, o.*s.flag, s.width, this);
                // A sameLine box takes the y of the box before it and does not advance the column.
                // In the second column the heading is at 45, Circle and Rectangle both at 73, and
                // Oval at 101.
                const int boxY = s.sameLine ? lastBoxY[s.column] : at;
                Place(box, s.x != 0 ? s.x : c.rowX, boxY, s.width, right);
                addAndMakeVisible(box);
                lastBoxY[s.column] = boxY;
                if (!s.sameLine)
                    at += kPitch;
                // The two linked boxes are recognised by their field, so they may stand anywhere
                // in the table. Both rows must exist, because the code after the loop and
                // ToggleChanged use these pointers directly.
                if (s.flag == &R::UsePads)
                    pads = &box;
                if (s.flag == &R::UsePadsWithHoles)
                    holes = &box;
                break;
            }
        }
    }
    // Has to wait until the loop has set holes. Its tick is already right, since the record was
    // corrected before the loop read it.
    holes->setEnabled(o.UsePads);

    // The bottom: 16 pixels below the lowest column.
    const int lowest = juce::jmax(y[0], y[1], y[2]) - (kPitch - kRowHeight);
    // With the present table the first column is the lowest: 45 plus 16 rows of 28 and two
    // separators, against 14 and 15 rows with one separator each. Taking off kPitch - kRowHeight
    // drops the gap below the last row.
    const int separatorY = lowest + 16;
    bottomSeparator.setBounds(15, separatorY, 720, bottomSeparator.height);
    addAndMakeVisible(bottomSeparator);
    // The dividers run from 36 to 6 above the bottom separator, so they can be placed only once
    // separatorY is known.
    leftDivider.setBounds(250, 36, leftDivider.width, separatorY - 6 - 36);
    rightDivider.setBounds(500, 36, rightDivider.width, separatorY - 6 - 36);
    addAndMakeVisible(leftDivider);
    addAndMakeVisible(rightDivider);

    const int rowY = separatorY + bottomSeparator.height + 6;
    // This box is not in the table and has no index among the boxes, which is why ToggleChanged
    // handles it before its search.
    SetUpBox(scriptEnabled, "ScriptEnabled", {}, "Enable Scripts", o.ScriptEnabled, 150, this);
    Place(scriptEnabled, 30, rowY, 150, 200, kButtonHeight);
    addAndMakeVisible(scriptEnabled);
    okButton.setBounds(570, rowY, kButtonWidth, kButtonHeight);
    cancelButton.setBounds(650, rowY, kButtonWidth, kButtonHeight);
    okButton.addListener(this);
    cancelButton.addListener(this);
    addAndMakeVisible(okButton);
    addAndMakeVisible(cancelButton);

    setSize(kWidth, rowY + kButtonHeight + 11 + gSettings.displayMenuDlgSize);
}

Form_DlgGerber::~Form_DlgGerber()
{
    okButton.removeListener(this);
    cancelButton.removeListener(this);
}

// Finds the box by address and writes its flag through the spec of the same index. Turning Pads
// off also clears and disables Holes; turning it on again enables Holes but leaves it unticked.
void Form_DlgGerber::ToggleChanged(MyBaseComp* sender, int index, bool state, int)
{
    if (index != 0)
        return;
    R& o = *options;
    if (sender == &scriptEnabled)
    {
        o.ScriptEnabled = state;
        return;
    }
    const std::vector<const RowSpec*> specs = RowsOf(Kind::Box);
    for (int i = 0; i < kBoxCount; ++i)
    {
        if (sender != &boxes[i])
            continue;
        o.*specs[static_cast<size_t>(i)]->flag = state;
        if (sender == pads)
        {
            holes->setEnabled(o.UsePads);
            if (!o.UsePads)
            {
                // The field is cleared here directly, so the record is right whether or not
                // SetToggleState calls back. If it does, this method merely writes false once
                // more.
                o.UsePadsWithHoles = false;
                holes->SetToggleState(0, false);
            }
        }
        return;
    }
}

void Form_DlgGerber::DoubleValueChanged(MyBaseComp* sender, double value)
{
    R& o = *options;
    const std::vector<const RowSpec*> specs = RowsOf(Kind::Slider);
    for (int i = 0; i < kSliderCount; ++i)
    {
        if (sender != &sliders[i])
            continue;
        const RowSpec& s = *specs[static_cast<size_t>(i)];
        // Sliders report doubles, so whole-number fields go through TruncatedInt; the others take
        // the value as it comes.
        if (s.integer != nullptr)
            o.*s.integer = TruncatedInt(value);
        else
            o.*s.number = value;
        return;
    }
}

// Neither button touches the record. Edits were stored as they were made, so Cancel differs from
// OK only in the result, and a caller that wants the old values back must keep its own copy.
void Form_DlgGerber::buttonClicked(juce::Button* button)
{
    // The window deletes itself with this dialog: nothing may follow.
    if (button == &okButton)
        CloseWindow(*this, MyDocumentWindow::kOk);
    else if (button == &cancelButton)
        CloseWindow(*this, MyDocumentWindow::kCancel);
}

void Form_DlgGerber::paint(juce::Graphics& g)
{
    g.fillAll(GetUIColour(0));
}
