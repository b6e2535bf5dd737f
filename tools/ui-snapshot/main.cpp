// ui-snapshot: draws row widgets of the UI toolkit into PNG files, to look at
// a colour set without starting the program.
//
//   ui-snapshot [--colour-set N] [--custom 0xAARRGGBB] DIR
//
// Writes into DIR (made when missing):
//   separator.png  a horizontal separator row, 200 x 6
//   label.png      a heading label reading three full blocks, 200 x 22
//   rows.png       a form with one row of each widget
// N is the colour set (0 dark, 1 grey, 2 light, 3 custom; default 1; a value
// outside 0..3 is held to that range as the program holds the setting).
// --custom gives the base colour of set 3 (default 0xff136c74, as in the
// settings). Nothing is printed on success; on a bad argument the usage goes
// to standard error and the exit code is 2; when a file cannot be written its
// name goes to standard error and the exit code is 1.

#include "settings/SettingsStruct.h"
#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/MyWidgets.h"
#include "ui/toolkit/UIColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace
{
void Usage()
{
    std::fprintf(stderr, "usage: ui-snapshot [--colour-set N] [--custom 0xAARRGGBB] DIR\n");
}

// A whole decimal int, optionally signed.
bool ParseInt(const char* text, int& out)
{
    const juce::String s(text);
    if (s.isEmpty() || s.length() > 11)
        return false;
    const juce::String digits = s.startsWithChar('-') || s.startsWithChar('+') ? s.substring(1) : s;
    if (digits.isEmpty() || !digits.containsOnly("0123456789"))
        return false;
    const juce::int64 v = s.getLargeIntValue();
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    out = static_cast<int>(v);
    return true;
}

// "0x" and one to eight hexadecimal digits.
bool ParseArgb(const char* text, uint32_t& out)
{
    const juce::String s(text);
    if (!s.startsWithIgnoreCase("0x"))
        return false;
    const juce::String digits = s.substring(2);
    if (digits.isEmpty() || digits.length() > 8 || !digits.containsOnly("0123456789abcdefABCDEF"))
        return false;
    out = static_cast<uint32_t>(digits.getHexValue64());
    return true;
}

// Writes the component's snapshot safely: a temporary file renamed over the target.
bool WriteSnapshot(juce::Component& comp, const juce::File& file)
{
    const juce::Image image = comp.createComponentSnapshot(comp.getLocalBounds(), true, 1.0f);
    juce::TemporaryFile temp(file);
    {
        juce::FileOutputStream out(temp.getFile());
        juce::PNGImageFormat png;
        if (!out.openedOk() || !png.writeImageToStream(image, out))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

// A settings-page-like form: a label column of 130 pixels, the widgets from
// x 140, each row below the last.
class RowsForm : public juce::Component
{
public:
    RowsForm()
    {
        heading.SetText("Heading");
        textBox.SetText("A read-only explanation that wraps onto a second line of the box.");
        editor.SetText("Text");
        multi.SetText("First line\nSecond line");
        combo.addItem("First item", 1);
        combo.addItem("Second item", 2);
        combo.SetSelectedId(1);
        radio.AddButton("One", true, true, 70);
        radio.AddButton("Two", false, true, 70);
        picker.SetColour(0xFF136C74u);
        button.SetText("Button");
        ip.SetAddress(0x0100A8C0);
        mac.SetAddress(0x5E0001u);
        slider.SetValue(12.5);
        slider.SetUnitText("mm");

        const char* const names[] = {"Separator:", "Label:",  "Text box:", "Text:", "Lines:", "Choice:", "Options:",
                                     "Colour:",    "Button:", "Address:",  "MAC:",  "Value:", "Divider:"};
        MyBaseComp* rows[] = {&sepH, &heading, &textBox, &editor, &multi, &combo, &radio,
                              &picker, &button, &ip, &mac, &slider, &sepV};
        juce::Component* comps[] = {&sepH, &heading, &textBox, &editor, &multi, &combo, &radio,
                                    &picker, &button, &ip, &mac, &slider, &sepV};
        slider.width = 150;
        int y = 8;
        for (size_t i = 0; i < std::size(rows); ++i)
        {
            rows[i]->SetLabelText(names[i]);
            const int w = rows[i]->width > 0 ? rows[i]->width : 400;
            comps[i]->setBounds(140 + rows[i]->GetIndent(), y + rows[i]->GetVerticalOffset(), w, rows[i]->height);
            addAndMakeVisible(comps[i]);
            y += rows[i]->height + 6;
        }
        // The separators carry no name label; the slider's unit goes right of it.
        addAndMakeVisible(slider.GetUnitLabel());
        slider.GetUnitLabel()->setBounds(slider.getRight() - 4, slider.getY(), 100, slider.getHeight());
        setSize(555, y + 2);
    }

    void paint(juce::Graphics& g) override { g.fillAll(GetUIColour(0)); }

private:
    MySeparatorH sepH;
    MyLabel heading;
    MyTextBox textBox;
    MyTextEditor editor;
    MyTextMulti multi;
    MyComboBox combo;
    MyRadioButton radio;
    MyColorPicker picker;
    MyButton button;
    MyIPComponent ip;
    MyMACComponent mac;
    MySlider slider;
    MySeparatorV sepV;
};

int Run(const juce::File& dir)
{
    if (!dir.isDirectory() && !dir.createDirectory())
    {
        std::fprintf(stderr, "ui-snapshot: cannot make the folder %s\n", dir.getFullPathName().toRawUTF8());
        return 1;
    }

    MySeparatorH separator;
    separator.setSize(200, 6);
    MyLabel label;
    label.SetText(juce::String::fromUTF8("\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88"));
    label.setSize(200, 22);
    RowsForm form;

    struct Shot
    {
        juce::Component* comp;
        const char* name;
    };
    for (const Shot& s : {Shot{&separator, "separator.png"}, Shot{&label, "label.png"}, Shot{&form, "rows.png"}})
    {
        const juce::File file = dir.getChildFile(s.name);
        if (!WriteSnapshot(*s.comp, file))
        {
            std::fprintf(stderr, "ui-snapshot: cannot write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    int set = 1;
    uint32_t custom = 0xFF136C74u;
    const char* dir = nullptr;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--colour-set") == 0 && i + 1 < argc)
        {
            if (!ParseInt(argv[++i], set))
            {
                Usage();
                return 2;
            }
        }
        else if (std::strcmp(argv[i], "--custom") == 0 && i + 1 < argc)
        {
            if (!ParseArgb(argv[++i], custom))
            {
                Usage();
                return 2;
            }
        }
        else if (argv[i][0] != '-' && dir == nullptr)
        {
            dir = argv[i];
        }
        else
        {
            Usage();
            return 2;
        }
    }
    if (dir == nullptr)
    {
        Usage();
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    gSettings.displayColorSet = set;
    gSettings.displayColorCustom = custom;
    DeriveColourSet(3, custom);
    return Run(juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(dir)));
}
