// The drawing imports' real option dialogs opened by their commands: their
// windows and widgets, a row clicked by the operator reaching the settings
// and the converter on OK, the drill dialog's detection reaching the drill
// converter, and the settings without a row kept.

#include "FileCmdsSupport.h"
#include "GuiTestSupport.h"

#include "ui/dialogs/Form_DlgCAD.h"
#include "ui/dialogs/Form_DlgGerber.h"
#include "ui/dialogs/Form_DlgNCDrill.h"
#include "ui/toolkit/MyDocumentWindow.h"

using namespace FileCmdsTest;

namespace
{
MyDocumentWindow* OpenOptionWindow()
{
    MyDocumentWindow* found = nullptr;
    PumpUntil(
        [&found] {
            for (MyDocumentWindow* w : GuiTest::OpenDialogWindows())
                if (w->getName() == "Brevantic Import" && w->isShowing())
                    found = w;
            return found != nullptr;
        },
        5.0);
    return found;
}

// The row of that id in the dialog.
juce::Component* RowOf(juce::Component& dialog, const juce::String& id)
{
    for (auto* child : dialog.getChildren())
        if (child->getComponentID() == id)
            return child;
    return nullptr;
}

// Clicks the row's first box through the window's peer.
void ClickBox(juce::Component& dialog, const juce::String& id)
{
    juce::Component* row = RowOf(dialog, id);
    ASSERT_NE(nullptr, row) << id;
    ASSERT_GT(row->getNumChildComponents(), 0);
    juce::Component& box = *row->getChildComponent(0);
    GuiTest::Click(box, {11, box.getHeight() / 2});
    GuiTest::Settle();
}

// Every child of the dialog inside the window's content area: the names of
// those that are not.
std::string Outside(const juce::Component& dialog)
{
    std::string out;
    for (auto* child : dialog.getChildren())
        if (child->isVisible() && child->getWidth() > 0 && !dialog.getLocalBounds().contains(child->getBounds()))
            out += child->getComponentID().toStdString() + " ";
    return out;
}

juce::Button& OkOf(juce::Component* dialog)
{
    if (auto* d = dynamic_cast<Form_DlgCAD*>(dialog))
        return d->GetOkButton();
    if (auto* d = dynamic_cast<Form_DlgGerber*>(dialog))
        return d->GetOkButton();
    return dynamic_cast<Form_DlgNCDrill&>(*dialog).GetOkButton();
}

class ImportDialogs : public FileCommands
{
protected:
    void SetUp() override
    {
        FileCommands::SetUp();
        gSettings.displayMenuSize = 24;
        gSettings.displayMenuDlgSize = 20;
        gSettings.displayDlgX = gSettings.displayDlgY = -1;
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    }
    void TearDown() override
    {
        FileCommands::TearDown();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }
    MyLookAndFeel lookAndFeel;
};

const char kInchDrill[] = "M48\nINCH,TZ\nT1C0.0400\n%\nT1\nX15000Y10000\nM30\n";
} // namespace

// Each command's dialog: its width, every widget inside, a box the operator
// clicks stored on OK and handed to the converter.
TEST_F(ImportDialogs, CommandsOpenTheRealDialogs)
{
    struct Case
    {
        int command;
        const char* file;
        std::string text;
        int width;
        const char* row;             // a box the operator clicks
        int SettingsStruct::*key;    // its settings field
        const char* started;
    };
    const Case cases[] = {
        {107, "part.dxf", "0\nEOF\n", 750, "UseFlood", &SettingsStruct::importCAD_UseFlood, "dxf"},
        {108, "plot.plt", "IN;SP1;PU0,0;PD400,0;\n", 750, "InterpolateArcs", &SettingsStruct::importCAD_InterpolateArcs,
         "hpgl"},
        {109, "board.gbr", "%FSLAX24Y24*%\n%MOMM*%\nM02*\n", 750, "Mirror", &SettingsStruct::importGerber_Mirror,
         "gerber"},
        {110, "holes.drl", kInchDrill, 500, "Mirror", &SettingsStruct::importNCDrill_Mirror, "drill"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        gHanded = {};
        gSettings.*c.key = 0;
        Command& cmd = MakeCommand();
        gChooser.answer = Write(c.file, c.text);
        cmd.Execute(c.command);
        MyDocumentWindow* window = OpenOptionWindow();
        ASSERT_NE(nullptr, window);
        juce::Component* dialog = window->GetContent();
        EXPECT_EQ(c.width, window->getWidth());
        EXPECT_EQ("", Outside(*dialog));
        ClickBox(*dialog, c.row);
        GuiTest::ClickCentre(OkOf(dialog));
        ASSERT_TRUE(PumpUntil([] { return !gHanded.calls.empty(); }));
        EXPECT_EQ((std::vector<std::string>{c.started}), gHanded.calls);
        EXPECT_EQ(1, gSettings.*c.key);
    }
    EXPECT_TRUE(gHanded.drill.Mirror);
}

// File/Open of a drawing in 3D with tabs: the dialog drops the tabs, OK
// stores that; Cancel stores nothing.
TEST_F(ImportDialogs, OpenedDrawingStoresTheDialogsRecord)
{
    for (const bool ok : {true, false})
    {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        gHanded = {};
        gSettings.importCAD_Mode = 1;
        gSettings.importCAD_TabEnabled = 1;
        Command& c = MakeCommand();
        c.OpenFile(Write("open.dxf", "0\nEOF\n"));
        MyDocumentWindow* window = OpenOptionWindow();
        ASSERT_NE(nullptr, window);
        auto* dialog = dynamic_cast<Form_DlgCAD*>(window->GetContent());
        ASSERT_NE(nullptr, dialog);
        GuiTest::ClickCentre(ok ? dialog->GetOkButton() : dialog->GetCancelButton());
        PumpUntil([] { return !gHanded.calls.empty(); }, ok ? 10.0 : 0.3);
        EXPECT_EQ(ok ? 0 : 1, gSettings.importCAD_TabEnabled);
        EXPECT_EQ(ok ? 1u : 0u, gHanded.calls.size());
        if (ok) {
            EXPECT_FALSE(gHanded.cad.TabEnabled);
        }
    }
}

// The drill converter gets the file's own format from the dialog (the
// record's creation values would read this inch file as millimetres), and
// the settings the dialog has no row for stay as they were.
TEST_F(ImportDialogs, DrillImportStartsWithTheDetectedFormat)
{
    gSettings.importNCDrill_UseSpindle = 0;
    gSettings.importNCDrill_UseFlood = 1;
    gSettings.importNCDrill_UseMist = 1;
    Command& c = MakeCommand();
    gChooser.answer = Write("inch.drl", kInchDrill);
    c.Execute(110);
    MyDocumentWindow* window = OpenOptionWindow();
    ASSERT_NE(nullptr, window);
    GuiTest::ClickCentre(OkOf(window->GetContent()));
    ASSERT_TRUE(PumpUntil([] { return !gHanded.calls.empty(); }));
    const ImportNCDrillOptions& d = gHanded.drill;
    EXPECT_FALSE(d.Metric);
    EXPECT_FALSE(d.KeepLeadingZeros);
    EXPECT_TRUE(d.KeepTrailingZeros);
    EXPECT_EQ(2, d.FormatInteger);
    EXPECT_EQ(4, d.FormatDecimal);
    EXPECT_FALSE(d.UseSpindle);
    EXPECT_TRUE(d.UseFlood);
    EXPECT_TRUE(d.UseMist);
    EXPECT_EQ(0, gSettings.importNCDrill_UseSpindle);
    EXPECT_EQ(1, gSettings.importNCDrill_UseFlood);
    EXPECT_EQ(1, gSettings.importNCDrill_UseMist);
}
