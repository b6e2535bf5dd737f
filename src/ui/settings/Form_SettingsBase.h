#pragma once
// The base of every settings page: the title, the separator under it, the
// settings copy the window edits, the row layout and the unit helpers.
//
// A page:
//  1. takes its owner window and passes it with its translated title to
//     this constructor;
//  2. builds its row widgets (ui/toolkit, MyBaseComp) as members and, row by
//     row in screen order, sets each one's value from the copy (the setters
//     do not notify) and adds it with AddRow, which also sets the name label
//     and makes the page the row's listener;
//  3. answers the MyBaseComp::Listener callbacks of its rows, writing each
//     change into the copy at once (there is no apply per page);
//  4. registers with one static SettingsPageListStore<Page> (SettingsPageList.h).
//
// Lengths are stored in millimetres and shown in the copy's unit
// (ToDisplayUnits, FromDisplayUnits, GetUnitText); text settings are fixed
// wide arrays (LimitText, StoreText).
//
// Row layout (resized), W the page width: the title at (150, 15, W - 170, 22);
// then every visible child in the order added, from y 48:
//  - a row widget with width 0 fills the row (150, y, W - 170, height);
//  - a row widget with width w > 0 first moves by its vertical offset, then
//    sits at x = 150 + indent, w wide but ending by W - 20, with its unit
//    label at (x + w - 4, y, 100, height);
//  - after a row widget the gap is 6 for a MyLabel, 11 otherwise;
//  - a juce::Label that is no row widget (the title, the rows' name and unit
//    labels) keeps its own bounds and takes no room;
//  - any other component keeps its x, width and height, is put at y and
//    takes its height plus 11.
// Hidden children take no room. The rows end by y = 3015; the page takes
// the final y as its height. Message thread only.

#include "ui/toolkit/MyBaseComp.h"
#include "ui/toolkit/MyWidgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

struct SettingsStruct;
class Form_Settings;

class Form_SettingsBase : public juce::Component
{
public:
    // Row geometry.
    static constexpr int kLabelColumn = 150;
    static constexpr int kRightMargin = 20;
    static constexpr int kFirstRowY = 48;
    static constexpr int kMaxRowsHeight = 2967;
    static constexpr int kGap = 11;
    static constexpr int kLabelGap = 6;
    static constexpr int kUnitLabelWidth = 100;

    Form_SettingsBase(Form_Settings& owner, const juce::String& title);
    ~Form_SettingsBase() override;

    Form_Settings& GetOwner() const { return owner; }
    SettingsStruct& GetSettings() const { return *settings; }

    // "in" when the copy's units is 1, else "mm".
    juce::String GetUnitText() const;
    // Millimetres to the copy's unit and back; unchanged unless units is 1.
    double ToDisplayUnits(double mm) const;
    double FromDisplayUnits(double value) const;

    // Lays the rows out again, after rows were shown or hidden.
    void UpdateLayout() { resized(); }

    juce::Label& GetTitleLabel() { return titleLabel; }
    MySeparatorH& GetSeparator() { return separator; }

    void resized() override;

    // A text field for a wide array of the given capacity: at most
    // capacity - 1 characters may be typed or pasted.
    static void LimitText(juce::TextEditor& editor, int capacity);
    // Copies a text into a wide array: at most capacity - 1 characters,
    // always terminated.
    static void StoreText(wchar_t* array, int capacity, const juce::String& text);
    // The text of a wide array (never reads past its end).
    static juce::String ReadText(const wchar_t* array, int capacity);

protected:
    // Sets the row's name label, makes this page its listener (when the
    // widget has one) and adds it as a visible row below the rows added before.
    template <class Widget>
    Widget& AddRow(Widget& widget, const juce::String& labelText, MyBaseComp::Listener* listener)
    {
        widget.SetLabelText(labelText);
        widget.SetListener(listener);
        addAndMakeVisible(widget);
        return widget;
    }

private:
    Form_Settings& owner;
    SettingsStruct* settings;
    juce::Label titleLabel;
    MySeparatorH separator;
};

// Rows of three sub-widgets of one kind, at x 24, 158 and 292 inside the
// row, 110 by 22 each, labelled "1:" to "3:" until the page names them
// after their axes. Every sub-widget reports to the listener given.
template <class Widget>
class SettingsRowTriple : public MyBaseComp, public juce::Component
{
public:
    explicit SettingsRowTriple(MyBaseComp::Listener* listener)
    {
        label.attachToComponent(this, true);
        for (int i = 0; i < 3; ++i)
        {
            items[i].setBounds(24 + 134 * i, 0, 110, 22);
            items[i].SetLabelText(juce::String(i + 1) + ":");
            items[i].SetListener(listener);
            addAndMakeVisible(items[i]);
        }
    }
    ~SettingsRowTriple() override = default;

    Widget items[3];
};
