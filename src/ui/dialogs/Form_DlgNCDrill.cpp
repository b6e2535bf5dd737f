/*
 * Lets the operator set the options of a drill import by editing the given record directly. The
 * constructor first has the converter read the drill file and puts the units, zero handling and
 * number format it found into the record; only then are the rows built, because their first states
 * come from that record. From then on the rows report to ToggleChanged and DoubleValueChanged,
 * which pick the field by the sender's address. The two buttons only close the window with
 * different codes; neither undoes what was written.
 */
#include "ui/dialogs/Form_DlgNCDrill.h"

#include "import/ImportOptions.h"
#include "import/NCDrill2GCode.h"
#include "settings/SettingsStruct.h"
#include "ui/dialogs/ImportDialogParts.h"
#include "ui/toolkit/MyDocumentWindow.h"
#include "ui/toolkit/UIColours.h"

using namespace ImportDialogParts;

namespace
{
constexpr int kWidth = 500;
constexpr int kGap = 11;             // between rows
constexpr int kHeadingGap = 16;      // above a heading
constexpr int kTopSeparatorY = 33;
constexpr int kLeftX = 100;
constexpr int kLeftRight = 248;      // the rows end before the divider at 250
constexpr int kRightX = 265;
constexpr int kRightEdge = 494;      // inside the window's border
constexpr double kBig = 1000000.0;
} // namespace

Form_DlgNCDrill::Form_DlgNCDrill(ImportNCDrillOptions* record)
    : options(record), okButton("OK"), cancelButton("Cancel")
{
    if (options == nullptr)
    {
        // The dialog owns this record, so options stays valid for the dialog's whole life and the
        // code below needs no null checks.
        ownRecord = std::make_unique<ImportNCDrillOptions>();
        options = ownRecord.get();
    }
    setName("NCDrill");
    // Must come before Build, which reads the ticks of the units, format and zero boxes from the
    // record just once.
    DetectFormat();
    Build();
}

Form_DlgNCDrill::~Form_DlgNCDrill()
{
    okButton.removeListener(this);
    cancelButton.removeListener(this);
}

// The file's own format, as the converter reads it. Whatever the result:
// a file that cannot be read leaves the converter's defaults.
void Form_DlgNCDrill::DetectFormat()
{
    auto detector = std::make_unique<NCDrill2GCode>();
    detector->SetDetectFormat(true);
    detector->Convert(options->FileName);
    // Only these five fields are overwritten; speeds, heights, sizes and ticks keep the record's
    // values. It happens at each opening, so units or a format picked earlier in the same record
    // give way to the file's.
    options->Metric = detector->GetMetric();
    options->KeepLeadingZeros = detector->GetKeepLeadingZeros();
    options->KeepTrailingZeros = detector->GetKeepTrailingZeros();
    options->FormatInteger = detector->GetFormatInteger();
    options->FormatDecimal = detector->GetFormatDecimal();
}

// Lays out both columns from one running y, which the lambdas capture by reference and advance by
// one row each. The calls must therefore stay in their visual order from top to bottom.
void Form_DlgNCDrill::Build()
{
    const ImportNCDrillOptions& o = *options;

    SetUpHeading(heading, "NCDrill");
    heading.setBounds(100, 0, kRightEdge - 100, kRowHeight);
    addAndMakeVisible(heading);
    topSeparator.setBounds(15, kTopSeparatorY, 470, topSeparator.height);
    addAndMakeVisible(topSeparator);

    // Left column.
    int y = kTopSeparatorY + topSeparator.height + 6;
    auto slider = [&](MySlider& s, const char* id, const char* label, double mn, double mx, double interval,
                      double step, double drag, double def, double value) {
        SetUpSlider(s, id, label, mn, mx, interval, step, drag, def, value, this);
        Place(s, kLeftX, y, 140, kLeftRight);
        addAndMakeVisible(s);
        y += kRowHeight + kGap;
    };
    auto box = [&](MyRadioButton& b, const char* id, const char* label, bool ticked) {
        SetUpBox(b, id, label, {}, ticked, 200, this);
        Place(b, kLeftX, y, 200, kLeftRight);
        addAndMakeVisible(b);
        y += kRowHeight + kGap;
    };
    slider(feedSpeed, "FeedSpeed", "Feed Speed:", 0, kBig, 0.1, 100, 2000, 1500, o.FeedSpeed);
    slider(plungeSpeed, "PlungeSpeed", "Plunge Speed:", 0, kBig, 0.1, 10, 1000, 100, o.PlungeSpeed);
    slider(safeHeight, "SafeHeight", "Safe Height:", -kBig, kBig, 0.001, 0.1, 10, 5, o.SafeHeight);
    slider(startHeight, "StartHeight", "Start Height:", -kBig, kBig, 0.001, 0.1, 10, 0, o.StartHeight);
    slider(cutHeight, "CutHeight", "Cut Height:", -kBig, kBig, 0.001, 0.1, 10, -3, o.CutHeight);
    box(toolChange, "UseToolChange", "Tool Change:", o.UseToolChange);
    box(mirror, "Mirror", "Mirror:", o.Mirror);
    slider(sizeX, "PCBSizeX", "Size X:", 0, 100000, 0.01, 1, 200, 0, o.PCBSizeX);
    slider(sizeY, "PCBSizeY", "Size Y:", 0, 100000, 0.01, 1, 200, 0, o.PCBSizeY);
    // The last row has already added a gap that no row follows; taking it off gives the column's
    // true bottom.
    const int leftBottom = y - kGap;

    // Right column.
    y = kTopSeparatorY + topSeparator.height;
    auto heading3 = [&](MyLabel& label, const char* text) {
        SetUpGroupHeading(label, text);
        label.setBounds(kRightX, y, kRightEdge - kRightX, kRowHeight);
        addAndMakeVisible(label);
        y += kRowHeight + kGap;
    };
    auto row = [&](MyRadioButton& r, const char* id, int width) {
        r.setComponentID(id);
        r.SetListener(this);
        Place(r, kRightX, y, width, kRightEdge);
        addAndMakeVisible(r);
        y += kRowHeight + kGap;
    };
    heading3(unitsHeading, "Units:");
    units.AddButton("Inches", !o.Metric, true, 110);
    units.AddButton("Millimeters", o.Metric, true, 110);
    row(units, "Metric", 220);
    // Each row leaves 11 pixels below it; adding 16 - 11 = 5 makes the space above a heading 16.
    y += kHeadingGap - kGap;
    heading3(formatHeading, "Format:");
    // Button index and decimals run together: index 0 to 2 stands for 3 to 5 decimals here and for
    // 2 to 4 in the next line. ToggleChanged does the reverse sum, so both places must change
    // together. A format outside the six, such as 0:0, ticks nothing.
    for (int d = 3; d <= 5; ++d)
        format2.AddButton("2:" + juce::String(d), o.FormatInteger == 2 && o.FormatDecimal == d, true, 70);
    row(format2, "Format2", 210);
    for (int d = 2; d <= 4; ++d)
        format4.AddButton("4:" + juce::String(d), o.FormatInteger == 4 && o.FormatDecimal == d, true, 70);
    row(format4, "Format4", 210);
    y += kHeadingGap - kGap;
    heading3(zerosHeading, "Leading/Trailing Zeroes:");
    keepZeros.AddButton("Keep leading and trailing zeroes", o.KeepLeadingZeros && o.KeepTrailingZeros, false, 250);
    row(keepZeros, "KeepZeros", 250);
    suppressLeading.AddButton("Suppress leading zeroes", !o.KeepLeadingZeros, false, 250);
    row(suppressLeading, "SuppressLeadingZeros", 250);
    suppressTrailing.AddButton("Suppress trailing zeroes", !o.KeepTrailingZeros, false, 250);
    row(suppressTrailing, "SuppressTrailingZeros", 250);
    const int rightBottom = y - kGap;

    // Bottom.
    const int separatorY = juce::jmax(rightBottom + 16, leftBottom + 11);
    // Both columns have nine rows. The left one starts 6 pixels lower, the right one has two extra
    // heading gaps of 5, so the right side decides: from the same base, 10 + 16 = 26 against 6 +
    // 11 = 17.
    bottomSeparator.setBounds(15, separatorY, 470, bottomSeparator.height);
    addAndMakeVisible(bottomSeparator);
    const int dividerTop = kTopSeparatorY + topSeparator.height;
    divider.setBounds(250, dividerTop, divider.width, separatorY - 6 - dividerTop);
    addAndMakeVisible(divider);

    const int rowY = separatorY + bottomSeparator.height + 6;
    SetUpBox(scriptEnabled, "ScriptEnabled", {}, "Enable Scripts", o.ScriptEnabled, 150, this);
    Place(scriptEnabled, 30, rowY, 150, 200, kButtonHeight);
    addAndMakeVisible(scriptEnabled);
    okButton.setBounds(320, rowY, kButtonWidth, kButtonHeight);
    cancelButton.setBounds(400, rowY, kButtonWidth, kButtonHeight);
    okButton.addListener(this);
    cancelButton.addListener(this);
    addAndMakeVisible(okButton);
    addAndMakeVisible(cancelButton);

    setSize(kWidth, rowY + kButtonHeight + 11 + gSettings.displayMenuDlgSize);
}

void Form_DlgNCDrill::ToggleChanged(MyBaseComp* sender, int index, bool state, int)
{
    ImportNCDrillOptions& o = *options;
    // The radio groups: an unticking notice changes nothing.
    if (sender == &units)
    {
        if (state)
            o.Metric = index == 1;
        return;
    }
    if (sender == &format2 || sender == &format4)
    {
        if (!state || index < 0 || index > 2)
            return;
        // Ticking "4:3" arrives as index 1 from format4 and gives 4 and 2 + 1 = 3; "2:5" is index
        // 2 from format2 and gives 2 and 3 + 2 = 5.
        const bool two = sender == &format2;
        o.FormatInteger = two ? 2 : 4;
        o.FormatDecimal = (two ? 3 : 2) + index;
        MyRadioButton& other = two ? format4 : format2;
        // The two lines are separate controls, so the other one has to be cleared by hand. Should
        // that report back here, it comes with state false and stops at the check above.
        for (int i = 0; i < 3; ++i)
            other.SetToggleState(i, false);
        return;
    }
    if (index != 0)
        return;
    // The zero boxes: a group for ticking only.
    if (sender == &keepZeros || sender == &suppressLeading || sender == &suppressTrailing)
    {
        if (!state)
            return;
        // The sender alone decides both flags: "Suppress leading zeroes" gives false and true,
        // "Suppress trailing zeroes" true and false, and the keep box true and true.
        o.KeepLeadingZeros = sender != &suppressLeading;
        o.KeepTrailingZeros = sender != &suppressTrailing;
        for (MyRadioButton* b : {&keepZeros, &suppressLeading, &suppressTrailing})
            if (b != sender)
                b->SetToggleState(0, false);
        return;
    }
    if (sender == &scriptEnabled)
        o.ScriptEnabled = state;
    else if (sender == &toolChange)
        o.UseToolChange = state;
    else if (sender == &mirror)
        o.Mirror = state;
}

void Form_DlgNCDrill::DoubleValueChanged(MyBaseComp* sender, double value)
{
    ImportNCDrillOptions& o = *options;
    struct Row
    {
        MySlider* slider;
        double ImportNCDrillOptions::*field;
    };
    // The table holds addresses of this dialog's own sliders, so it cannot be static. A new slider
    // must get an entry here, or its changes do not reach the record.
    const Row rows[] = {
        {&feedSpeed, &ImportNCDrillOptions::FeedSpeed},   {&plungeSpeed, &ImportNCDrillOptions::PlungeSpeed},
        {&safeHeight, &ImportNCDrillOptions::SafeHeight}, {&startHeight, &ImportNCDrillOptions::StartHeight},
        {&cutHeight, &ImportNCDrillOptions::CutHeight},   {&sizeX, &ImportNCDrillOptions::PCBSizeX},
        {&sizeY, &ImportNCDrillOptions::PCBSizeY},
    };
    for (const Row& r : rows)
        if (sender == r.slider)
        {
            o.*r.field = value;
            return;
        }
}

void Form_DlgNCDrill::buttonClicked(juce::Button* button)
{
    // The window deletes itself with this dialog: nothing may follow.
    if (button == &okButton)
        CloseWindow(*this, MyDocumentWindow::kOk);
    else if (button == &cancelButton)
        CloseWindow(*this, MyDocumentWindow::kCancel);
}

void Form_DlgNCDrill::paint(juce::Graphics& g)
{
    g.fillAll(GetUIColour(0));
}
