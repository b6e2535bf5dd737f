#pragma once
// The nine-axis tables of the motor, limit and range pages: a header row of
// fixed labels, then one row per axis X Y Z A B C U V W whose widgets sit at
// fixed places inside the row and report to the page. The pages derive their
// own header and axis row classes from these two.
//
// Linear axes (X Y Z U V W) show lengths in the copy's unit; the rotary axes
// A B C show degrees as stored.

#include "core/AxisTables.h"
#include "settings/SettingsStruct.h"
#include "ui/settings/Form_SettingsBase.h"
#include "ui/toolkit/MyBaseComp.h"
#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/MyWidgets.h"
#include "ui/toolkit/UIColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <initializer_list>
#include <vector>

namespace AxisRows
{
constexpr int kAxes = 9;

inline bool IsRotary(int axis)
{
    return axis >= 3 && axis <= 5;
}

// "Motor X:", "Axis B:", ...: composed, then translated as a whole.
inline juce::String RowName(const char* prefix, int axis)
{
    return juce::translate(juce::String(prefix) + juce::String::charToString(AxisLetter(axis)) + ":");
}

// "°" as UTF-8.
inline juce::String Degree()
{
    return juce::String::fromUTF8("\xc2\xb0");
}

// "/s²" as UTF-8.
inline juce::String SquaredSeconds()
{
    return juce::String::fromUTF8("/s\xc2\xb2");
}
} // namespace AxisRows

// The header of a nine-axis table: a row 16 high filling the row width, with
// labels at fixed places in the colour of the rows' name labels.
class AxisTableHeader : public MyBaseComp, public juce::Component
{
public:
    struct Column
    {
        const char* text;
        int x;
        int width;
    };

    explicit AxisTableHeader(std::initializer_list<Column> columns)
    {
        height = 16;
        for (const Column& c : columns)
        {
            auto* l = new juce::Label({}, juce::String::fromUTF8(c.text));
            l->setJustificationType(juce::Justification::centredLeft);
            l->setColour(juce::Label::textColourId, GetUIColour(12).withAlpha(0.9f));
            l->setBounds(c.x, 0, c.width, 16);
            addAndMakeVisible(l);
            labels.add(l);
        }
    }

    const juce::OwnedArray<juce::Label>& GetLabels() const { return labels; }

private:
    juce::OwnedArray<juce::Label> labels;
};

// One axis of a nine-axis table: a row of the default size whose name label
// names the axis. The widgets are placed once; the row moves as a whole.
class AxisTableRow : public MyBaseComp, public juce::Component
{
public:
    // name: the row's name label, already translated.
    AxisTableRow(int axisIndex, const juce::String& name) : axis(axisIndex)
    {
        label.attachToComponent(this, true);
        SetLabelText(name);
    }

    const int axis;

protected:
    // A widget at (x, 0, w, 22), reporting to the listener.
    template <class Widget>
    void Place(Widget& widget, int x, int w, MyBaseComp::Listener* to)
    {
        widget.SetListener(to);
        addAndMakeVisible(widget);
        widget.setBounds(x, 0, w, 22);
    }

    // A slider at (x, 0, w, 22) with its unit label at (unitX, 0, unitW, 22).
    void PlaceSlider(MySlider& slider, int x, int w, int unitX, int unitW, const juce::String& unit,
                     MyBaseComp::Listener* to)
    {
        slider.SetUnitText(unit);
        Place(slider, x, w, to);
        juce::Label* u = slider.GetUnitLabel();
        if (u->getParentComponent() != this)
            addChildComponent(u);
        u->setBounds(unitX, 0, unitW, 22);
        u->setVisible(unit.isNotEmpty());
    }
};

// The range of a slider, as MySliderBase::SetRange takes it.
struct AxisSliderRange
{
    double minimum, maximum, interval, step, dragRange, defaultValue;
};

// A slider row of a page: its range, the value shown, width 150 and the unit text.
inline void SetUpRowSlider(MySlider& slider, const AxisSliderRange& r, double shown, const juce::String& unit)
{
    slider.SetRange(r.minimum, r.maximum, r.interval, r.step, r.dragRange, r.defaultValue);
    slider.SetValue(shown);
    slider.width = 150;
    slider.SetUnitText(unit);
}

// Where a slider sits in an axis row: slider x and width, unit label x and width.
struct AxisSliderPlace
{
    int x, width, unitX, unitWidth;
};

// An axis row of sliders; slider k edits the page's key k.
class AxisSlidersRow : public AxisTableRow
{
public:
    AxisSlidersRow(int axisIndex, const juce::String& name) : AxisTableRow(axisIndex, name) {}

    MySlider& AddSlider(const AxisSliderPlace& place, const AxisSliderRange& range, const juce::String& unit,
                        double shown, MyBaseComp::Listener* to)
    {
        auto* s = sliders.add(new MySlider());
        s->SetRange(range.minimum, range.maximum, range.interval, range.step, range.dragRange, range.defaultValue);
        s->SetValue(shown);
        PlaceSlider(*s, place.x, place.width, place.unitX, place.unitWidth, unit, to);
        return *s;
    }

    juce::OwnedArray<MySlider> sliders;
};

// A page of nine axis rows whose sliders edit per-axis keys of the copy.
// Slider k of every row edits key k, converted as the key's kind says:
//  - Length: display units for linear axes, degrees unconverted;
//  - PerLength (steps per unit): the inverse, so steps per inch show 25.4
//    times the steps per millimetre;
//  - SpeedPerMinute: stored per second, shown per minute (after the length
//    conversion for linear axes).
class AxisSliderPage : public Form_SettingsBase, public MyBaseComp::Listener
{
public:
    enum class Kind
    {
        Length,
        PerLength,
        SpeedPerMinute
    };
    using AxisArray = double (SettingsStruct::*)[kSettingsAxes];
    struct Key
    {
        AxisArray values;
        Kind kind;
    };

    AxisSliderPage(Form_Settings& owner, const juce::String& title, std::initializer_list<Key> keyList)
        : Form_SettingsBase(owner, title), keys(keyList)
    {
    }

    double Shown(int axis, const Key& key) const
    {
        const double v = (GetSettings().*key.values)[axis];
        const bool rotary = AxisRows::IsRotary(axis);
        switch (key.kind)
        {
        case Kind::PerLength:
            return rotary ? v : FromDisplayUnits(v);
        case Kind::SpeedPerMinute:
            return (rotary ? v : ToDisplayUnits(v)) * 60.0;
        case Kind::Length:
        default:
            return rotary ? v : ToDisplayUnits(v);
        }
    }

    double Stored(int axis, const Key& key, double shown) const
    {
        const bool rotary = AxisRows::IsRotary(axis);
        switch (key.kind)
        {
        case Kind::PerLength:
            return rotary ? shown : ToDisplayUnits(shown);
        case Kind::SpeedPerMinute:
            return (rotary ? shown : FromDisplayUnits(shown)) / 60.0;
        case Kind::Length:
        default:
            return rotary ? shown : FromDisplayUnits(shown);
        }
    }

    // Stores a slider's value into its key; false when the sender is none
    // of the rows' sliders.
    bool StoreSlider(MyBaseComp* sender, double value, int* axisOut = nullptr)
    {
        for (AxisSlidersRow* row : rows)
            for (int k = 0; k < row->sliders.size() && k < static_cast<int>(keys.size()); ++k)
                if (sender == row->sliders[k])
                {
                    (GetSettings().*keys[static_cast<size_t>(k)].values)[row->axis]
                        = Stored(row->axis, keys[static_cast<size_t>(k)], value);
                    if (axisOut != nullptr)
                        *axisOut = row->axis;
                    return true;
                }
        return false;
    }

    void DoubleValueChanged(MyBaseComp* sender, double value) override { StoreSlider(sender, value); }

    AxisSlidersRow* GetAxisRow(int axis) const
    {
        return axis >= 0 && axis < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(axis)] : nullptr;
    }

protected:
    // Adds the header and its nine rows (already made, X to W) as rows of
    // the page; each row's slider k shows key k with the unit text given by
    // unit (axis, k).
    template <class Header, class Row>
    void AddTable(Header& header, juce::OwnedArray<Row>& axisRows,
                  std::initializer_list<AxisSliderPlace> places, std::initializer_list<AxisSliderRange> ranges,
                  const std::function<juce::String(int axis, int k)>& unit)
    {
        AddRow(header, {}, nullptr);
        for (int axis = 0; axis < AxisRows::kAxes; ++axis)
        {
            Row& row = *axisRows[axis];
            for (size_t k = 0; k < places.size() && k < keys.size(); ++k)
                row.AddSlider(places.begin()[k], ranges.begin()[k], unit(axis, static_cast<int>(k)),
                              Shown(axis, keys[k]), this);
            rows.push_back(&row);
            addAndMakeVisible(row);
        }
    }

    std::vector<Key> keys;
    std::vector<AxisSlidersRow*> rows;
};

// The design of the motor limit and the motion range pages: per axis a
// negative and a positive end (sliders, key 0 and key 1 of the page), each
// with an on/off flag beside it.
class LimitTableRow : public AxisSlidersRow
{
public:
    using AxisSlidersRow::AxisSlidersRow;

    // Adds both ends and both flags as the row's widgets.
    void Build(AxisSliderPage& page, bool negativeOn, bool positiveOn, const juce::String& unit,
               double negativeShown, double positiveShown)
    {
        const AxisSliderRange range{-1000000, 1000000, 0.0001, 1, 1000, 0};
        AddSlider({0, 150, 146, 100}, range, unit, negativeShown, &page);
        negativeFlag.AddButton({}, negativeOn, true, 25);
        Place(negativeFlag, 170, 25, &page);
        AddSlider({200, 150, 346, 100}, range, unit, positiveShown, &page);
        positiveFlag.AddButton({}, positiveOn, true, 25);
        Place(positiveFlag, 370, 25, &page);
    }

    MyRadioButton negativeFlag;
    MyRadioButton positiveFlag;
};

class LimitTablePage : public AxisSliderPage
{
public:
    using FlagArray = int (SettingsStruct::*)[kSettingsAxes];

    LimitTablePage(Form_Settings& owner, const juce::String& title, AxisArray negative, FlagArray negativeFlags,
                   AxisArray positive, FlagArray positiveFlags)
        : AxisSliderPage(owner, title, {{negative, Kind::Length}, {positive, Kind::Length}}),
          negativeFlags(negativeFlags), positiveFlags(positiveFlags)
    {
    }

    void ToggleChanged(MyBaseComp* sender, int, bool state, int) override
    {
        SettingsStruct& s = GetSettings();
        for (LimitTableRow* row : limitRows)
        {
            if (sender == &row->negativeFlag)
                (s.*negativeFlags)[row->axis] = state ? 1 : 0;
            else if (sender == &row->positiveFlag)
                (s.*positiveFlags)[row->axis] = state ? 1 : 0;
        }
    }

protected:
    // Adds the header and the nine rows (X to W).
    template <class Header, class Row>
    void AddLimitTable(Header& header, juce::OwnedArray<Row>& axisRows)
    {
        const SettingsStruct& s = GetSettings();
        AddRow(header, {}, nullptr);
        for (int axis = 0; axis < AxisRows::kAxes; ++axis)
        {
            Row& row = *axisRows[axis];
            row.Build(*this, (s.*negativeFlags)[axis] != 0, (s.*positiveFlags)[axis] != 0,
                      AxisRows::IsRotary(axis) ? AxisRows::Degree() : GetUnitText(), Shown(axis, keys[0]),
                      Shown(axis, keys[1]));
            rows.push_back(&row);
            limitRows.push_back(&row);
            addAndMakeVisible(row);
        }
    }

private:
    FlagArray negativeFlags;
    FlagArray positiveFlags;
    std::vector<LimitTableRow*> limitRows;
};
