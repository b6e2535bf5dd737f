// ui-snapshot: draws row widgets of the UI toolkit into PNG files, to look at
// a colour set without starting the program.
//
//   ui-snapshot [--colour-set N] [--custom 0xAARRGGBB] [--profile PROFILE] [--program FILE] DIR
//
// Writes into DIR (made when missing):
//   separator.png  a horizontal separator row, 200 x 6
//   label.png      a heading label reading three full blocks, 200 x 22
//   rows.png       a form with one row of each widget
//   dialogs-coordinate.png, dialogs-camera.png, dialogs-controller.png,
//   dialogs-tooltable.png   the coordinate, camera offset, controller
//                  parameter and tool table dialogs' contents (nothing
//                  connected, an empty tool table)
//   window.png     a 320 x 240 dialog window, resizable, with all three
//                  title-bar buttons and an empty content
//   toolbar.png    an empty horizontal toolbar, 300 x 42
//   progress.png   a progress bar at one half, without text, 200 x 20
//   icon.png       a button image, 63 x 63: a square outline 30 units wide
//                  at scale 1.8 in the text colour, with frame and
//                  highlight in orange (0xFFFFA500)
//   caption.png    a button image, 63 x 63, with the caption "Go"
//   rotated.png    a button image, 63 x 63: a 30 x 10 bar turned by pi/2
//   mainform.png   the main form, 800 x 600, as the main window shows it
//                  (outline 0, tab-bar indent -1): status "Ready", progress
//                  0.5, ten refresh ticks after connecting the simulator
//   layout.png     the main form at 1150 x 622 with its layout: default
//                  toolbar size and divider positions, all panes shown,
//                  taken after the 3D view's 100 ms settling; with
//                  --profile the toolbar files of that profile folder are
//                  read (with the command table, which writes the folder's
//                  "Keys.txt" when it has none)
//   import-cad.png, import-gerber.png, import-drill.png
//                  the option dialogs of the DXF, Gerber and drill imports
//                  in their windows, on records of typical values (the drill
//                  dialog on no file: inches, both zeros kept)
//   positions.png  the position tab, 260 x 210, on its "Machine" page with
//                  four rows: X at its negative limit (-100), Y at its
//                  positive limit (100), Z unset, A at 0
//   state.png      the state tab, 260 x 320, on its "IO" page, the lamps
//                  coloured from fixed status words
//   editor.png     the G-code editor window, 640 x 400, with a short program
//                  holding every kind of token
//   log.png        the log window, 640 x 400, with log lines (one longer
//                  than the window) and a selection
//   gcode.png      the program panel, 400 x 300, listing FILE (--program;
//                  a short sample program without it), rows 2 and 4
//                  selected, row 3 bookmarked
//   shortcuts.png  the settings window's content, 778 x 378, on its
//                  Shortcuts page: one row marked as clashing, one selected
//   transform.png  the seven program transformation dialogs side by side
//                  (transformation, shift, scale, rotate, mirror, points,
//                  warp), each as its window shows it below the title bar
//   jog.png        the jog pad at height 120 with the X/Y and U/V crosses
//                  and all nine axes, at the width it gives itself, over
//                  the window's background
// The windows and bars are drawn by the program's look-and-feel with the
// default menu sizes (displayMenuSize 24). window.png and mainform.png need
// an X display (desktop windows); without one the other files are written,
// the missing display is reported and the exit code is 1.
// N is the colour set (0 dark, 1 grey, 2 light, 3 custom; default 1; a value
// outside 0..3 is held to that range as the program holds the setting).
// --custom gives the base colour of set 3 (default 0xff136c74, as in the
// settings). Nothing is printed on success; on a bad argument the usage goes
// to standard error and the exit code is 2; when a file cannot be written its
// name goes to standard error and the exit code is 1.

#include "controller/MachineState.h"
#include "ui/settings/Form_Settings.h"
#include "ui/settings/SettingsPageList.h"
#include "core/Report.h"
#include "core/SafeFile.h"
#include "settings/MySettings.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"
#include "app/Command.h"
#include "interp/LineList.h"
#include "ui/dialogs/Form_Editor.h"
#include "ui/dialogs/Form_Log.h"
#include "ui/dialogs/Form_DlgMirror.h"
#include "ui/dialogs/Form_DlgPoints.h"
#include "ui/dialogs/Form_DlgRotate.h"
#include "ui/dialogs/Form_DlgScale.h"
#include "ui/dialogs/Form_DlgShift.h"
#include "ui/dialogs/Form_DlgTrans.h"
#include "ui/dialogs/Form_DlgWarp.h"
#include "ui/mainwindow/Layout_Main.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/mainwindow/MainFormComponent.h"
#include "ui/panels/Comp_GCode.h"
#include "ui/panels/Comp_Jog.h"
#include "ui/panels/Comp_PositionTab.h"
#include "preview/GCodeLoader.h"
#include "ui/mainwindow/UIState.h"
#include "import/ImportOptions.h"
#include "ui/dialogs/Form_DlgCAD.h"
#include "ui/dialogs/Form_DlgGerber.h"
#include "ui/dialogs/Form_DlgNCDrill.h"
#include "ui/dialogs/Form_ControllerParams.h"
#include "ui/dialogs/Form_DlgCoord.h"
#include "ui/dialogs/Form_DlgWebCamOffset.h"
#include "ui/dialogs/Form_ToolTable.h"
#include "ui/toolkit/ButtonImages.h"
#include "ui/toolkit/MyDocumentWindow.h"
#include "ui/toolkit/MyLookAndFeel.h"
#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/MyWidgets.h"
#include "ui/toolkit/UIColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <algorithm>
#include <memory>
#include <vector>

// Last: Xlib's macros (None, Bool, Status, ...) clash with names above.
#include <X11/Xlib.h>

namespace
{
void Usage()
{
    std::fprintf(stderr, "usage: ui-snapshot [--colour-set N] [--custom 0xAARRGGBB] [--profile PROFILE] [--program FILE] "
                         "DIR\n");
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

// Encodes the image as PNG in memory and writes it through the program's one
// safe file writer (a temporary file renamed over the target).
bool WriteImage(const juce::Image& image, const juce::File& file)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat png;
    if (!image.isValid() || !png.writeImageToStream(image, out))
        return false;
    return ReplaceFileSafely(file.getFullPathName().toStdString(), out.getData(), out.getDataSize());
}

bool WriteSnapshot(juce::Component& comp, const juce::File& file)
{
    return WriteImage(comp.createComponentSnapshot(comp.getLocalBounds(), true, 1.0f), file);
}

// The outline of a w x h rectangle in the icon data format.
juce::MemoryBlock RectangleOutline(float w, float h)
{
    juce::Path p;
    p.addRectangle(0.0f, 0.0f, w, h);
    juce::MemoryOutputStream out;
    p.writePathToStream(out);
    return out.getMemoryBlock();
}

juce::Image ButtonPicture(const std::unique_ptr<juce::DrawableImage>& d)
{
    return d->getImage();
}

// The transformation dialogs side by side on the background colour, 10
// pixels apart.
juce::Image TransformPicture()
{
    std::vector<std::unique_ptr<juce::Component>> dialogs;
    dialogs.push_back(std::make_unique<Form_DlgTrans>());
    dialogs.push_back(std::make_unique<Form_DlgShift>());
    dialogs.push_back(std::make_unique<Form_DlgScale>());
    dialogs.push_back(std::make_unique<Form_DlgRotate>());
    dialogs.push_back(std::make_unique<Form_DlgMirror>());
    dialogs.push_back(std::make_unique<Form_DlgPoints>());
    dialogs.push_back(std::make_unique<Form_DlgWarp>());
    int width = 0, height = 0;
    for (const auto& d : dialogs)
    {
        width += d->getWidth() + 10;
        height = std::max(height, d->getHeight());
    }
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    g.fillAll(GetUIColour(0));
    int x = 0;
    for (const auto& d : dialogs)
    {
        g.drawImageAt(d->createComponentSnapshot(d->getLocalBounds(), true, 1.0f), x, 0);
        x += d->getWidth() + 10;
    }
    return image;
}

// A progress bar drawn into an image of its own size.
juce::Image ProgressPicture()
{
    double value = 0.5;
    juce::ProgressBar bar(value);
    bar.setPercentageDisplay(false);
    bar.setSize(200, 20);
    juce::Image image(juce::Image::ARGB, 200, 20, true);
    juce::Graphics g(image);
    bar.getLookAndFeel().drawProgressBar(g, bar, 200, 20, value, juce::String());
    return image;
}

// A JUCE application ignores X protocol errors (a window property asked
// when no window manager runs, for example); this tool is no JUCE
// application, so it installs the same handler.
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// The X display the dialog window needs.
bool HaveDisplay()
{
    const char* d = std::getenv("DISPLAY");
    return d != nullptr && d[0] != 0;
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

// A new main form (gMainForm) as the main window shows it (outline 0,
// tab-bar indent -1), on the desktop at the size.
MainForm* ShowForm(int width, int height)
{
    auto* form = new MainForm(static_cast<MainWindow*>(nullptr));
    gMainForm = form;
    juce::Component& c = *form->GetComponent();
    auto& tabs = static_cast<juce::TabbedComponent&>(c);
    tabs.setOutline(0);
    tabs.setIndent(-1);
    c.setBounds(20, 20, width, height);
    c.addToDesktop(0);
    c.setVisible(true);
    return form;
}

// The main form on a desktop window, connected to the simulator.
juce::Image MainFormPicture()
{
    MachineState machine;
    gMachineState = &machine;
    machine.Connect(0, 0, 0, 0, 0);
    machine.UpdateNow();
    MainForm* form = ShowForm(800, 600);
    juce::Component& c = *form->GetComponent();
    Report::SetStatus("Ready");
    Report::Progress(0.5);
    for (int i = 0; i < 10; ++i)
    {
        machine.UpdateNow();
        gUIStateManager.OnTick();
    }
    // The progress bar moves to its value on its own timer.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(1000);
    const juce::Image shot = c.createComponentSnapshot(c.getLocalBounds(), true, 1.0f);
    c.removeFromDesktop();
    gMainForm = nullptr;
    delete form;
    machine.Disconnect();
    gMachineState = nullptr;
    Report::Progress(0.0);
    return shot;
}

// The main form at 1150 x 622 with every pane of its layout shown.
juce::Image LayoutPicture(const juce::File& profile)
{
    gSettings.displayToolbarSize = 42;
    gSettings.displayBar1 = 260;
    gSettings.displayBar2 = 260;
    gSettings.displayNumberOfPosRows = 4;
    gSettings.color3DBack = 0xff000000u;
    std::unique_ptr<Command> commands;
    if (profile != juce::File())
    {
        CopyToWide(gSettings.profilePath, 4096, 4095, profile.getParentDirectory().getFullPathName() + "/");
        CopyToWide(gSettings.profileName, 4097, 4096, profile.getFileName());
        commands = std::make_unique<Command>();
        gCommand = commands.get();
    }
    Comp_GCode panel;
    gCompGCode = &panel;
    MainForm* form = ShowForm(1150, 622);
    juce::Component& c = *form->GetComponent();
    Layout_Main& layout = *form->GetLayout();
    layout.GetPanelManager().SetFirstVisible(true);
    layout.GetRightColumn().GetPanelManager().SetFirstVisible(true);
    layout.GetRightColumn().GetPanelManager().SetSecondVisible(true);
    layout.GetPanelManager().SetSecondVisible(true);
    layout.GetRightColumn().Relayout();
    layout.Relayout();
    if (commands != nullptr)
        commands->Refresh();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(500);
    const juce::Image shot = c.createComponentSnapshot(c.getLocalBounds(), true, 1.0f);
    c.removeFromDesktop();
    gMainForm = nullptr;
    delete form;
    gCompGCode = nullptr;
    gCommand = nullptr;
    return shot;
}

// The settings window's content at its smallest (778 x 378) on the Shortcuts
// page: "Open ..." holds the key of "Close" (its row marked), "Open Last
// File" is selected.
juce::Image ShortcutsPicture()
{
    std::unique_ptr<Command> commands;
    if (gCommand == nullptr)
    {
        commands = std::make_unique<Command>();
        gCommand = commands.get();
    }
    juce::Image shot;
    {
        SettingsStruct copy(gSettings);
        const int savedPage = gSettings.settingsPageNumber;
        Form_Settings form(copy);
        form.setSize(778, 378);
        const int64_t ctrlShiftP = (int64_t(3) << 32) | 'P';
        for (int i = 0; i < form.GetCommandCount(); ++i)
        {
            ShortcutEntry& e = *form.GetCommand(i);
            if (e.path == "File/Close")
                e.key = ctrlShiftP;
            else if (e.path == "File/Open ...")
            {
                e.key = ctrlShiftP;
                e.keyConflict = true;
                e.text = "G0 X0";
            }
        }
        const SettingsPageList::Registry& pages = SettingsPageList::GetList();
        for (int row = 0; row < pages.size(); ++row)
            if (pages[row]->GetName().startsWith("024"))
                form.SelectPage(row);
        if (auto* table = dynamic_cast<juce::TableListBox*>(
                form.GetPage() != nullptr ? form.GetPage()->getChildComponent(form.GetPage()->getNumChildComponents() - 1)
                                          : nullptr))
        {
            table->updateContent();
            table->selectRow(3);
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
        shot = form.createComponentSnapshot(form.getLocalBounds(), true, 1.0f);
        gSettings.settingsPageNumber = savedPage;
    }
    if (commands != nullptr)
        gCommand = nullptr;
    return shot;
}

// A dialog in its window as the import commands show it.
juce::Image ImportDialogPicture(juce::Component* dialog)
{
    auto* window = new MyDocumentWindow(nullptr, dialog, false, false, false, false, 0, 0, false);
    window->setName("Brevantic Import");
    window->setVisible(true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    const juce::Image shot = window->createComponentSnapshot(window->getLocalBounds(), true, 1.0f);
    window->CloseWithResult(MyDocumentWindow::kClosed);
    return shot;
}

// A tool window around the content, as the main form opens it, taken after
// its first paints; the window is closed.
juce::Image ToolWindowPicture(juce::Component* content, const juce::String& title,
                              const std::function<void()>& whenShown = nullptr)
{
    auto* window = new MyDocumentWindow(nullptr, content, true, true, true, true, 640, 400, false);
    window->setName(title);
    window->setVisible(true);
    if (whenShown)
        whenShown();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    const juce::Image shot = window->createComponentSnapshot(window->getLocalBounds(), true, 1.0f);
    window->CloseWithResult(MyDocumentWindow::kClosed);
    return shot;
}

bool WriteImportDialogs(const juce::File& dir)
{
    ImportCADOptions cad;
    cad.Kind = "DXF";
    cad.FeedSpeed = 1500;
    cad.PlungeSpeed = 100;
    cad.SafeHeight = 5;
    cad.StepDown = 1;
    cad.CutHeight = -3;
    cad.Extents = 4;
    cad.TopOnSpindle = true;
    cad.BottomOffDelay = 1.5;
    ImportGerberOptions gerber;
    gerber.FeedSpeed = 500;
    gerber.PlungeSpeed = 100;
    gerber.SafeHeight = 5;
    gerber.SpindleSpeed = 24000;
    gerber.MarkPadsToolNumber = 1;
    gerber.CutModeCutHeight = -0.15;
    gerber.CutModeToolNumber = 3;
    gerber.CutModeToolDiameter = 0.2;
    gerber.DrillPadsCircle = true;
    ImportNCDrillOptions drill;
    drill.FeedSpeed = 300;
    drill.PlungeSpeed = 100;
    drill.SafeHeight = 5;
    drill.CutHeight = -3;
    struct Dialog
    {
        juce::Component* dialog;
        const char* name;
    };
    for (const Dialog& d : {Dialog{new Form_DlgCAD(&cad), "import-cad.png"},
                            Dialog{new Form_DlgGerber(&gerber), "import-gerber.png"},
                            Dialog{new Form_DlgNCDrill(&drill), "import-drill.png"}})
    {
        const juce::File file = dir.getChildFile(d.name);
        if (!WriteImage(ImportDialogPicture(d.dialog), file))
        {
            std::fprintf(stderr, "ui-snapshot: cannot write %s\n", file.getFullPathName().toRawUTF8());
            return false;
        }
    }
    return true;
}

// A tab of the left column, 260 wide and height high, on its second page
// after three display ticks; gMachineState is withdrawn afterwards.
template <class Tab>
juce::Image TabPicture(int height)
{
    juce::Component window;
    window.setBounds(40, 40, 260, height);
    auto tab = std::make_unique<Tab>();
    tab->setBounds(window.getLocalBounds());
    window.addAndMakeVisible(*tab);
    window.addToDesktop(0);
    window.setVisible(true);
    tab->setCurrentTabIndex(1);
    for (int i = 0; i < 3; ++i)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
        gUIStateManager.OnTick();
    }
    const juce::Image shot = tab->createComponentSnapshot(tab->getLocalBounds(), true, 1.0f);
    tab.reset();
    window.removeFromDesktop();
    gMachineState = nullptr;
    return shot;
}

// The position tab on a desktop window (its rows refresh only while
// showing), on the "Machine" page.
juce::Image PositionsPicture()
{
    MachineState machine;
    {
        std::lock_guard<PiRecursiveMutex> guard(machine.lock);
        machine.machinePosition.SetZero();
        machine.machinePosition.x = -100.0;
        machine.machinePosition.y = 100.0;
        machine.machinePosition.z = Position9::kUnset;
        machine.motorPosition = machine.machinePosition;
    }
    gMachineState = &machine;
    gSettings.displayNumberOfPosRows = 4;
    gSettings.displayNumberOfDecimals = 3;
    for (int i = 0; i < 9; ++i)
    {
        gSettings.displayAxisOrder[i] = i;
        gSettings.motionLimitNeg[i] = -100.0;
        gSettings.motionLimitPos[i] = 100.0;
    }
    return TabPicture<Comp_PositionTab>(210);
}

// The state tab's "IO" page on fixed status words: outputs 1 and 3 on with
// output 2 driven by PWM, inputs 1 and 8, limit 9, jog bits 1 and "S" with
// the potentiometer at its centre, control bits 1 and 14, aux 1 on, aux 2
// full and aux 4 half, extension words 0x5A and 0x0F.
juce::Image StatePicture()
{
    MachineState machine;
    {
        std::lock_guard<PiRecursiveMutex> guard(machine.lock);
        machine.isValid = 1;
        machine.output = 0x05;
        machine.outputFreq2 = 1000;
        machine.input = 0x81;
        machine.limit = 0x100;
        machine.jog = 0x401;
        machine.jogPot = 512;
        machine.ctrl = 0x2001;
        machine.aux1 = 1;
        machine.aux2 = 1023;
        machine.aux4 = 512;
        machine.extIn1 = 0x5A;
        machine.extOut1 = 0x0F;
    }
    gMachineState = &machine;
    gSettings.jogPotCenter = 512;
    // Half way: ln(512 / 295.4 + 1) is about 1.0.
    gSettings.jogPotCenterR0 = 295.4;
    gSettings.jogPotCenterR1 = 2.0;
    gSettings.displayTabState = 1;
    return TabPicture<Comp_StateTab>(320);
}

// The jog pad with both crosses and nine rows at height 120, as wide as it
// makes itself, over the background of the window.
juce::Image JogPicture()
{
    const auto saved = std::make_unique<SettingsStruct>(gSettings);
    gSettings.displayJogCrossXY = 1;
    gSettings.displayJogCrossUV = 1;
    gSettings.displayNumberOfPosRows = 9;
    for (int i = 0; i < 9; ++i)
        gSettings.displayAxisOrder[i] = i;
    struct Backdrop : juce::Component
    {
        void paint(juce::Graphics& g) override { g.fillAll(GetUIColour(0)); }
    } backdrop;
    backdrop.setSize(1000, 120);
    Comp_Jog pad;
    backdrop.addAndMakeVisible(pad);
    pad.setBounds(0, 0, backdrop.getWidth(), 120);
    backdrop.setSize(pad.getWidth(), 120);
    const juce::Image shot = backdrop.createComponentSnapshot(backdrop.getLocalBounds(), true, 1.0f);
    backdrop.removeChildComponent(&pad);
    gSettings = *saved;
    return shot;
}

// The token colours of the settings' defaults (the tool reads no settings
// file); the colour set and the menu sizes stay as given.
void LoadDefaultTokenColours()
{
    const SettingsStruct given(gSettings);
    const juce::File none = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("ui-snapshot", ".settings");
    {
        MySettings store(none, "Settings");
        store.readOnly = true;
        gMySettings = &store;
        LoadSettings();
        gMySettings = nullptr;
    }
    const SettingsStruct defaults(gSettings);
    gSettings = given;
    DeriveColourSet(3, given.displayColorCustom);
    gSettings.gcodeOptionalBlock = defaults.gcodeOptionalBlock;
    for (SettingsColour SettingsStruct::*c :
         {&SettingsStruct::colorGCodeLineNo, &SettingsStruct::colorGCodeGWord, &SettingsStruct::colorGCodeMWord,
          &SettingsStruct::colorGCodeAxisWord, &SettingsStruct::colorGCodeIJKRWord, &SettingsStruct::colorGCodeNWord,
          &SettingsStruct::colorGCodeOWord, &SettingsStruct::colorGCodeSWord, &SettingsStruct::colorGCodeTWord,
          &SettingsStruct::colorGCodeFWord, &SettingsStruct::colorGCodeNumber, &SettingsStruct::colorGCodeParam,
          &SettingsStruct::colorGCodeExpression, &SettingsStruct::colorGCodeComment,
          &SettingsStruct::colorGCodeScript, &SettingsStruct::colorGCodeOther, &SettingsStruct::colorGCodeError})
        gSettings.*c = defaults.*c;
}

juce::Image EditorPicture()
{
    LoadDefaultTokenColours();
    const std::string text = "%\n(sample program)\nN10 G21 G90 F1200\nG0 X10 Y-5.5 Z2\nG1 Z-1 F#<feed>\n"
                             "G2 X20 Y0 I5 J0\nM3 S12000 T1\n#<feed>=[100*2]\no100 sub\n/G1 X0\nG1 N5 X1\n"
                             "!{\nvar depth = 1.5;\n!}\nM30\n";
    gProgram.LoadFromMemory(text.data(), static_cast<int>(text.size()), L"sample.nc");
    gProgram.BuildIndex();
    // Loaded into the shown window, as the main form does.
    auto* editor = new Form_Editor();
    const juce::Image shot = ToolWindowPicture(editor, "Brevantic G-Code Editor", [editor] { editor->LoadText(); });
    gProgram.Clear();
    return shot;
}

juce::Image LogPicture()
{
    std::vector<std::string> lines = {"Controller connected (simulation)", "Program loaded: sample.nc",
                                      "Preview: 14 lines, 0.2 s",
                                      "A line longer than the window: " + std::string(120, '=') + " end"};
    auto* log = new Form_Log(lines);
    log->AppendLog("Job finished (1234ms)");
    log->GetView().SetSelection({1, 0}, {2, 7});
    return ToolWindowPicture(log, "Brevantic Log");
}

// A preview that reports the program loaded without a pass (no toolpath).
class ListingOnlyLoader : public GCode_Loader
{
public:
    ListingOnlyLoader() { loaded = true; }
};

// The program panel listing program (or a sample), rows 2 and 4 selected,
// row 3 bookmarked; invalid when the program cannot be read.
juce::Image GCodePicture(const juce::File& program)
{
    // The listing's colours and row height are the settings' defaults, in
    // the colour set asked for.
    const auto saved = std::make_unique<SettingsStruct>(gSettings);
    {
        MySettings store(juce::File(), "Settings");
        store.readOnly = true;
        MySettings* const before = gMySettings;
        gMySettings = &store;
        LoadSettings();
        gMySettings = before;
    }
    gSettings.displayColorSet = saved->displayColorSet;
    gSettings.displayColorCustom = saved->displayColorCustom;
    gProgram.Clear();
    if (program != juce::File())
    {
        if (gProgram.LoadFromPath(program.getFullPathName()) <= 0)
            return {};
    }
    else
    {
        const char sample[] = "(Sample program)\nG21 G90 G17\nT1 M6\nM3 S12000\nG0 X10 Y10 Z5\nG1 Z-1 F300\n"
                              "G2 X20 Y10 I5 J0\n#<_depth>=[-1.5*2]\nG1 X30 Y[#<_depth>+12] ; cut\n/M8\n"
                              "O100 sub\nM5\nM30\n";
        gProgram.LoadFromMemory(sample, (int) std::strlen(sample));
    }
    gProgram.BuildIndex();
    ListingOnlyLoader loader;
    gGCodeLoader = &loader;
    juce::Image shot;
    {
        Comp_GCode panel;
        gCompGCode = &panel;
        panel.setSize(400, 300);
        panel.UpdateContent(0);
        panel.AddBookmarkRange(3, 4);
        juce::SparseSet<int> rows;
        rows.addRange({2, 3});
        rows.addRange({4, 5});
        panel.GetListBox().setSelectedRows(rows);
        shot = panel.createComponentSnapshot(panel.getLocalBounds(), true, 1.0f);
        gCompGCode = nullptr;
    }
    gGCodeLoader = nullptr;
    gProgram.Clear();
    gSettings = *saved;
    return shot;
}

int Run(const juce::File& dir, const juce::File& profile, const juce::File& program)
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

    Form_DlgCoord coordinate("Move");
    Form_DlgWebCamOffset camera;
    Form_ControllerParams controller;
    Form_ToolTable toolTable;
    for (const Shot& s : {Shot{&coordinate, "dialogs-coordinate.png"}, Shot{&camera, "dialogs-camera.png"},
                          Shot{&controller, "dialogs-controller.png"}, Shot{&toolTable, "dialogs-tooltable.png"}})
    {
        const juce::File file = dir.getChildFile(s.name);
        if (!WriteSnapshot(*s.comp, file))
        {
            std::fprintf(stderr, "ui-snapshot: cannot write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
    }

    juce::Toolbar toolbar;
    toolbar.setSize(300, 42);

    const juce::MemoryBlock square = RectangleOutline(30.0f, 30.0f);
    const juce::MemoryBlock bar = RectangleOutline(30.0f, 10.0f);
    const juce::Colour text = GetUIColour(12);
    const juce::Colour orange(0xFFFFA500u);
    struct Picture
    {
        juce::Image image;
        const char* name;
    };
    const Picture pictures[] = {
        {toolbar.createComponentSnapshot(toolbar.getLocalBounds(), true, 1.0f), "toolbar.png"},
        {ProgressPicture(), "progress.png"},
        {ButtonPicture(CreateButtonImage(63, 63, 0, 0, 1.8f, 0.0f, nullptr, 0, square.getData(),
                                         static_cast<int>(square.getSize()), text, true, true, orange, {})),
         "icon.png"},
        {ButtonPicture(CreateButtonImage(63, 63, 0, 0, 1.8f, 0.0f, nullptr, 0, nullptr, 0, text, false, false, orange,
                                         "Go")),
         "caption.png"},
        {ButtonPicture(CreateButtonImage(63, 63, 0, 0, 1.8f, juce::MathConstants<float>::halfPi, nullptr, 0,
                                         bar.getData(), static_cast<int>(bar.getSize()), text, false, false, orange,
                                         {})),
         "rotated.png"},
    };
    for (const Picture& p : pictures)
    {
        const juce::File file = dir.getChildFile(p.name);
        if (!WriteImage(p.image, file))
        {
            std::fprintf(stderr, "ui-snapshot: cannot write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
    }

    const juce::File gcodeFile = dir.getChildFile("gcode.png");
    if (!WriteImage(GCodePicture(program), gcodeFile))
    {
        std::fprintf(stderr, "ui-snapshot: cannot write %s\n", gcodeFile.getFullPathName().toRawUTF8());
        return 1;
    }

    if (!HaveDisplay())
    {
        std::fprintf(stderr, "ui-snapshot: window.png needs an X display (DISPLAY is not set)\n");
        return 1;
    }
    // The window deletes itself when closed.
    auto* window = new MyDocumentWindow(nullptr, new juce::Component(), false, true, true, true, 320, 240, false);
    const juce::Image shot = window->createComponentSnapshot(window->getLocalBounds(), true, 1.0f);
    window->CloseWithResult(MyDocumentWindow::kClosed);
    const juce::File file = dir.getChildFile("window.png");
    if (!WriteImage(shot, file))
    {
        std::fprintf(stderr, "ui-snapshot: cannot write %s\n", file.getFullPathName().toRawUTF8());
        return 1;
    }
    const juce::File formFile = dir.getChildFile("mainform.png");
    if (!WriteImage(MainFormPicture(), formFile))
    {
        std::fprintf(stderr, "ui-snapshot: cannot write %s\n", formFile.getFullPathName().toRawUTF8());
        return 1;
    }
    const juce::File transformFile = dir.getChildFile("transform.png");
    if (!WriteImage(TransformPicture(), transformFile))
    {
        std::fprintf(stderr, "ui-snapshot: cannot write %s\n", transformFile.getFullPathName().toRawUTF8());
        return 1;
    }
    const juce::File layoutFile = dir.getChildFile("layout.png");
    if (!WriteImage(LayoutPicture(profile), layoutFile))
    {
        std::fprintf(stderr, "ui-snapshot: cannot write %s\n", layoutFile.getFullPathName().toRawUTF8());
        return 1;
    }
    if (!WriteImportDialogs(dir))
        return 1;
    const juce::File positionsFile = dir.getChildFile("positions.png");
    if (!WriteImage(PositionsPicture(), positionsFile))
    {
        std::fprintf(stderr, "ui-snapshot: cannot write %s\n", positionsFile.getFullPathName().toRawUTF8());
        return 1;
    }
    for (const Picture& p : {Picture{StatePicture(), "state.png"}, Picture{ShortcutsPicture(), "shortcuts.png"},
                             Picture{EditorPicture(), "editor.png"}, Picture{LogPicture(), "log.png"},
                             Picture{JogPicture(), "jog.png"}})
    {
        const juce::File f = dir.getChildFile(p.name);
        if (!WriteImage(p.image, f))
        {
            std::fprintf(stderr, "ui-snapshot: cannot write %s\n", f.getFullPathName().toRawUTF8());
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
    const char* profile = nullptr;
    const char* program = nullptr;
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
        else if (std::strcmp(argv[i], "--profile") == 0 && i + 1 < argc)
        {
            profile = argv[++i];
        }
        else if (std::strcmp(argv[i], "--program") == 0 && i + 1 < argc)
        {
            program = argv[++i];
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

    XSetErrorHandler(IgnoreXError);
    juce::ScopedJuceInitialiser_GUI gui;
    gSettings.displayColorSet = set;
    gSettings.displayColorCustom = custom;
    DeriveColourSet(3, custom);
    gSettings.displayMenuSize = 24;
    gSettings.displayMenuDlgSize = 20;
    MyLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    const juce::File cwd = juce::File::getCurrentWorkingDirectory();
    const int result = Run(cwd.getChildFile(juce::String::fromUTF8(dir)),
                           profile != nullptr ? cwd.getChildFile(juce::String::fromUTF8(profile)) : juce::File(),
                           program != nullptr ? cwd.getChildFile(juce::String::fromUTF8(program)) : juce::File());
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    return result;
}
