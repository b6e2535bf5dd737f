// The import commands: the point list and G-code without a dialog, the
// drawings through their option windows (OK stores and starts, Cancel and
// the close button store nothing, OK while busy stores without starting).

#include "FileCmdsSupport.h"
#include "core/Report.h"

#include "ui/dialogs/Form_DlgCAD.h"
#include "ui/dialogs/Form_DlgGerber.h"
#include "ui/dialogs/Form_DlgNCDrill.h"
#include "ui/toolkit/MyDocumentWindow.h"

using namespace FileCmdsTest;

namespace
{
// The open option window, or null.
MyDocumentWindow* FindOptionWindow()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* w = dynamic_cast<MyDocumentWindow*>(juce::TopLevelWindow::getTopLevelWindow(i)))
            if (w->getName() == "Brevantic Import" && w->isVisible())
                return w;
    return nullptr;
}

// One drawing kind: its command, file, option form and settings.
struct Variant
{
    int id;
    const char* file;
    const char* started;
    const char* kindText;   // the CAD record's kind; empty for the others
    double SettingsStruct::*feed;
    // Sets the feed in the record the window's form edits; false when the
    // form is not the variant's.
    bool (*edit)(juce::Component* form, double feed);
    // The feed the importer was handed.
    double (*handedFeed)();
};

bool EditCad(juce::Component* form, double feed)
{
    auto* f = dynamic_cast<Form_DlgCAD*>(form);
    return f != nullptr && f->GetOptions() != nullptr && (f->GetOptions()->FeedSpeed = feed, true);
}
bool EditGerber(juce::Component* form, double feed)
{
    auto* f = dynamic_cast<Form_DlgGerber*>(form);
    return f != nullptr && f->GetOptions() != nullptr && (f->GetOptions()->FeedSpeed = feed, true);
}
bool EditDrill(juce::Component* form, double feed)
{
    auto* f = dynamic_cast<Form_DlgNCDrill*>(form);
    return f != nullptr && f->GetOptions() != nullptr && (f->GetOptions()->FeedSpeed = feed, true);
}

const Variant kVariants[] = {
    {107, "plan.dxf", "dxf", "DXF", &SettingsStruct::importCAD_FeedSpeed, &EditCad, [] { return gHanded.cad.FeedSpeed; }},
    {108, "plot.plt", "hpgl", "HPGL/PLT", &SettingsStruct::importCAD_FeedSpeed, &EditCad,
     [] { return gHanded.cad.FeedSpeed; }},
    {109, "board.gbr", "gerber", "", &SettingsStruct::importGerber_FeedSpeed, &EditGerber,
     [] { return gHanded.gerber.FeedSpeed; }},
    {110, "holes.drl", "drill", "", &SettingsStruct::importNCDrill_FeedSpeed, &EditDrill,
     [] { return gHanded.drill.FeedSpeed; }},
};

// The option dialog's "OK" (ok) or "Cancel" button; null for another form.
juce::Button* DialogButton(juce::Component* form, bool ok)
{
    if (auto* f = dynamic_cast<Form_DlgCAD*>(form))
        return ok ? &f->GetOkButton() : &f->GetCancelButton();
    if (auto* f = dynamic_cast<Form_DlgGerber*>(form))
        return ok ? &f->GetOkButton() : &f->GetCancelButton();
    if (auto* f = dynamic_cast<Form_DlgNCDrill*>(form))
        return ok ? &f->GetOkButton() : &f->GetCancelButton();
    return nullptr;
}

enum class Close
{
    Ok,
    Cancel,
    TitleBar,
};
} // namespace

TEST_F(FileCommands, OptionDialogs)
{
    for (const Variant& v : kVariants)
    {
        for (const Close how : {Close::Ok, Close::Cancel, Close::TitleBar})
        {
            for (const bool busyAtOk : {false, true})
            {
                if (busyAtOk && how != Close::Ok)
                    continue;
                SCOPED_TRACE(std::string(v.file) + " close " + std::to_string(int(how)) + " busy " + std::to_string(busyAtOk));
                machine.isOpen = 0;
                gHanded = {};
                Command& c = MakeCommand();
                c.LoadProgramText("G0 X9\n");
                gSettings.*v.feed = 100.0;
                const juce::File drawing = Write(v.file, "drawing");
                gChooser.answer = drawing;
                c.Execute(v.id);

                MyDocumentWindow* window = FindOptionWindow();
                ASSERT_NE(nullptr, window);
                EXPECT_TRUE(window->isCurrentlyModal());
                ASSERT_TRUE(v.edit(window->GetContent(), 1234.0));
                juce::Button* ok = DialogButton(window->GetContent(), true);
                juce::Button* cancel = DialogButton(window->GetContent(), false);
                ASSERT_TRUE(ok != nullptr && cancel != nullptr);
                if (busyAtOk)
                    SetMachine(true, true, false);
                if (how == Close::Ok)
                    ok->triggerClick();
                else if (how == Close::Cancel)
                    cancel->triggerClick();
                else
                    window->closeButtonPressed();
                ASSERT_TRUE(PumpUntil([] { return FindOptionWindow() == nullptr; }));
                // The modal callback follows the window's end.
                PumpUntil([] { return !gHanded.calls.empty(); }, how == Close::Ok && !busyAtOk ? 10.0 : 0.3);

                if (how == Close::Ok)
                    EXPECT_DOUBLE_EQ(1234.0, gSettings.*v.feed);
                else
                    EXPECT_DOUBLE_EQ(100.0, gSettings.*v.feed);
                if (how == Close::Ok && !busyAtOk)
                {
                    ASSERT_EQ((std::vector<std::string>{v.started}), gHanded.calls);
                    EXPECT_DOUBLE_EQ(1234.0, v.handedFeed());
                    EXPECT_TRUE(gHanded.programEmptyAtStart);
                    if (*v.kindText)
                    {
                        EXPECT_EQ(juce::String(v.kindText), gHanded.cad.Kind);
                        EXPECT_EQ(drawing.getFullPathName(), gHanded.cad.FileName);
                    }
                }
                else
                {
                    EXPECT_TRUE(gHanded.calls.empty());
                    EXPECT_GT(gProgram.GetLineCount(), 0) << "the program stays";
                }
            }
        }
    }
}

// Opening a drawing through File/Open takes the same road; a chosen name that
// is no file opens no window; nothing opens while the machine is busy.
TEST_F(FileCommands, DrawingRoads)
{
    Command& c = MakeCommand();
    c.OpenFile(Write("open.dxf", "drawing"));
    MyDocumentWindow* window = FindOptionWindow();
    ASSERT_NE(nullptr, window);
    auto* form = dynamic_cast<Form_DlgCAD*>(window->GetContent());
    ASSERT_NE(nullptr, form);
    EXPECT_EQ(juce::String("DXF"), form->GetOptions()->Kind);
    form->GetCancelButton().triggerClick();
    ASSERT_TRUE(PumpUntil([] { return FindOptionWindow() == nullptr; }));
    EXPECT_TRUE(gHanded.calls.empty());
    const juce::File points = Write("open.csv", "1,2\n");
    c.OpenFile(points);
    EXPECT_EQ((std::vector<std::string>{"csv"}), gHanded.calls);
    EXPECT_EQ(points.getFullPathName(), gHanded.path);

    // Every modal window cancelled (as at quit): the window goes with its record.
    ShowImportOptionsHpgl(Write("cancelled.plt", "x"));
    ASSERT_NE(nullptr, FindOptionWindow());
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    EXPECT_TRUE(PumpUntil([] { return FindOptionWindow() == nullptr; }));
    EXPECT_EQ(1u, gHanded.calls.size()) << "nothing started";

    const int refreshes = c.GetRefreshCount();
    gChooser.answer = TempFile("missing.dxf");
    c.Execute(107);
    gChooser.answer = juce::File(root.path.string());   // a folder
    c.Execute(110);
    EXPECT_EQ(nullptr, FindOptionWindow());
    EXPECT_EQ(refreshes + 2, c.GetRefreshCount());

    SetMachine(true, true, false);
    ShowImportOptionsGerber(Write("b.gbr", "x"));
    EXPECT_EQ(nullptr, FindOptionWindow());
    OnImportOptionsDxf(2, nullptr);   // no record: nothing
}

// CSV: no dialog; the program is cleared and the importer gets the path.
// G-code: loaded as a program whatever its extension.
TEST_F(FileCommands, ImportsWithoutOptions)
{
    Command& c = MakeCommand();
    c.LoadProgramText("G0 X1\n");
    const juce::File points = Write("pts.csv", "1,2,3\n");
    gChooser.answer = points;
    c.Execute(111);
    EXPECT_EQ((std::vector<std::string>{"csv"}), gHanded.calls);
    EXPECT_EQ(points.getFullPathName(), gHanded.path);
    EXPECT_TRUE(gHanded.programEmptyAtStart);

    const juce::File program = Write("looks-like.dxf", "G0 X1\nG0 X2\nM2\n");
    gChooser.answer = program;
    c.Execute(106);
    EXPECT_EQ(3, gProgram.GetLineCount());
    EXPECT_EQ(nullptr, FindOptionWindow());
    EXPECT_EQ(1u, gHanded.calls.size());
    EXPECT_EQ(juce::String("G-Code Files|*.nc;*.tap;*.cnc;*.iso;*.gcode;*.ncf;*.txt|All Files|*"),
              GetFileDialogKind(1).filter);

    // Cancelled: refresh only.
    const int refreshes = c.GetRefreshCount();
    gChooser.answer = juce::File();
    c.Execute(106);
    c.Execute(111);
    EXPECT_EQ(refreshes + 2, c.GetRefreshCount());
    EXPECT_EQ(3, gProgram.GetLineCount());

    // Busy: no dialog at all.
    SetMachine(true, true, false);
    const size_t asked = gChooser.requests.size();
    for (const int id : {106, 107, 108, 109, 110, 111, 116})
        c.Execute(id);
    c.ImportCsv(points);
    EXPECT_EQ(asked, gChooser.requests.size());
    EXPECT_EQ(1u, gHanded.calls.size());
}

// Without the converters installed an import says so instead of doing nothing.
TEST_F(FileCommands, MissingConvertersAreReported)
{
    SetFileConverters({});
    Command& c = MakeCommand();
    c.ImportCsv(Write("p.csv", "1,2\n"));
    EXPECT_TRUE(Report::LogContains("The CSV import is not available"));
    ShowImportOptionsDxf(Write("q.dxf", "x"));
    EXPECT_TRUE(Report::LogContains("The DXF import is not available"));
    EXPECT_EQ(nullptr, FindOptionWindow());
    CloseModalWindows();
}
