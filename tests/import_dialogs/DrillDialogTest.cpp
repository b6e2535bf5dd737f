// The drill option dialog: presets from the file's own detection (compared
// with the converter run alone in detect mode) over a table of drill files,
// good and bad; the format lines and the zero boxes; every row its field.

#include "ImportDialogSupport.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "import/NCDrill2GCode.h"
#include "ui/dialogs/Form_DlgNCDrill.h"

using namespace ImportDialogTest;
namespace fs = std::filesystem;

namespace
{
class DrillDialog : public DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        folder = juce::File::createTempFile("drill-dialog");
        folder.createDirectory();
    }
    void TearDown() override
    {
        DialogFixture::TearDown();
        folder.deleteRecursively();
    }

    juce::String Write(const std::string& name, const std::string& bytes)
    {
        const fs::path p = fs::path(folder.getFullPathName().toStdString()) / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return juce::String(p.string());
    }

    Form_DlgNCDrill& OpenOn(ImportNCDrillOptions& r) { return Open(new Form_DlgNCDrill(&r)); }

    // The boxes as the operator sees them: units, the ticked format, zeros.
    std::string Shown()
    {
        std::string s = Ticked("Metric", 0) ? "in" : "";
        s += Ticked("Metric", 1) ? "mm" : "";
        const char* formats[2][3] = {{"2:3", "2:4", "2:5"}, {"4:2", "4:3", "4:4"}};
        for (int line = 0; line < 2; ++line)
            for (int i = 0; i < 3; ++i)
                if (Ticked(line == 0 ? "Format2" : "Format4", i))
                    s += std::string(" ") + formats[line][i];
        s += Ticked("KeepZeros") ? " keep" : "";
        s += Ticked("SuppressLeadingZeros") ? " -lead" : "";
        s += Ticked("SuppressTrailingZeros") ? " -trail" : "";
        return s;
    }

    juce::File folder;
};

std::string Format(const ImportNCDrillOptions& r)
{
    return std::string(r.Metric ? "mm" : "in") + " lead" + (r.KeepLeadingZeros ? "1" : "0") + " trail" +
           (r.KeepTrailingZeros ? "1" : "0") + " " + std::to_string(r.FormatInteger) + ":" +
           std::to_string(r.FormatDecimal);
}

// The boxes that show a record's format, by the dialog's rules.
std::string ShownFor(const ImportNCDrillOptions& r)
{
    std::string s = r.Metric ? "mm" : "in";
    if (r.FormatInteger == 2 && r.FormatDecimal >= 3 && r.FormatDecimal <= 5)
        s += " 2:" + std::to_string(r.FormatDecimal);
    if (r.FormatInteger == 4 && r.FormatDecimal >= 2 && r.FormatDecimal <= 4)
        s += " 4:" + std::to_string(r.FormatDecimal);
    s += r.KeepLeadingZeros && r.KeepTrailingZeros ? " keep" : "";
    s += !r.KeepLeadingZeros ? " -lead" : "";
    s += !r.KeepTrailingZeros ? " -trail" : "";
    return s;
}
} // namespace

// The dialog opens with what the converter alone detects in the file, and
// shows it; a file it cannot read gives inches, both zeros kept, no format.
TEST_F(DrillDialog, PresetsFromTheFilesOwnFormat)
{
    struct Case
    {
        const char* name;
        std::string text;
        const char* expected;   // boxes that must show; the rest as the converter says
    };
    std::string bigLine = "X" + std::string(1 << 20, '1') + "\n";
    std::string big;
    big.reserve(52u << 20);
    big = "M48\nINCH,TZ\nT1C0.04\n%\nT1\n";
    while (big.size() < (50u << 20))
        big += "X12345Y6789\n";
    std::string binary(4096, '\0');
    for (size_t i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>((i * 7919) & 0xFF);
    const Case cases[] = {
        {"inch_tz.drl", "M48\nINCH,TZ\nT1C0.0400\n%\nT1\nX15000Y10000\nM30\n", "in -lead"},
        {"metric_lz.drl", "M48\nMETRIC,LZ\nT1C1.000\n%\nT1\nX00123Y00456\nM30\n", "mm -trail"},
        {"file_format.drl", ";FILE_FORMAT=4:3\nM48\nMETRIC\nT1C0.8\n%\nT1\nX0012345Y0001000\nM30\n", "mm 4:3"},
        {"file_format_2_9.drl", ";FILE_FORMAT=2:9\nM48\nINCH\nT1C0.04\n%\nT1\nX15Y1\nM30\n", ""},
        {"no_header.drl", "T1C0.8\nX1000Y2000\nX30000Y4000\n", ""},
        {"inch_and_metric.drl", "M48\nINCH,TZ\nMETRIC,LZ\nT1C0.8\n%\nT1\nX1000Y2000\n", ""},
        {"empty.drl", "", ""},
        {"binary.drl", binary, ""},
        {"one_long_line.drl", bigLine, ""},
        {"fifty_megabytes.drl", big, ""},
    };
    std::vector<std::pair<std::string, juce::String>> files;
    for (const Case& c : cases)
        files.emplace_back(c.expected, Write(c.name, c.text));
    // A name that is no UTF-8, as JUCE hands it over from the folder.
    Write(std::string("latin1-\xe9t\xe9.drl"), "M48\nINCH,TZ\n%\nX15000Y10000\n");
    for (const juce::File& f : folder.findChildFiles(juce::File::findFiles, false, "latin1-*"))
        files.emplace_back("", f.getFullPathName());
    ASSERT_EQ(std::size(cases) + 1, files.size());

    for (const auto& [expected, path] : files)
    {
        SCOPED_TRACE(path.toStdString().substr(0, 200));
        NCDrill2GCode alone;
        alone.SetDetectFormat(true);
        alone.Convert(path);

        ImportNCDrillOptions r;   // creation values: millimetres, 0:0
        r.FileName = path;
        OpenOn(r);
        EXPECT_EQ(Format(alone), Format(r));
        EXPECT_EQ(ShownFor(r), Shown());
        // The boxes the file's header asks for are among those shown.
        std::istringstream tokens(expected);
        for (std::string t; tokens >> t;)
            EXPECT_NE(std::string::npos, (" " + Shown() + " ").find(" " + t + " ")) << t << " in " << Shown();
        EXPECT_EQ(500, window->getWidth());
        EXPECT_EQ("", OutsideWidgets());
        delete window;
        GuiTest::Settle();
    }

    // A file that cannot be read: the converter's defaults.
    ImportNCDrillOptions missing;
    missing.FileName = folder.getChildFile("missing.drl").getFullPathName();
    OpenOn(missing);
    EXPECT_EQ("in lead1 trail1 0:0", Format(missing));
    EXPECT_EQ("in keep", Shown());
}

TEST_F(DrillDialog, FormatLinesAndZeroBoxes)
{
    ImportNCDrillOptions r;
    r.FileName = Write("inch_tz.drl", "M48\nINCH,TZ\nT1C0.0400\n%\nT1\nX15000Y10000\nM30\n");
    OpenOn(r);
    Click("Format2", 1);
    EXPECT_EQ("in lead0 trail1 2:4", Format(r));
    EXPECT_EQ("in 2:4 -lead", Shown());
    Click("Format4", 1);
    EXPECT_EQ("in lead0 trail1 4:3", Format(r));
    EXPECT_EQ("in 4:3 -lead", Shown());
    Click("Format2", 0);
    EXPECT_EQ("in 2:3 -lead", Shown());
    EXPECT_EQ("in lead0 trail1 2:3", Format(r));
    Click("Metric", 1);
    EXPECT_TRUE(r.Metric);
    Click("Metric", 0);
    EXPECT_FALSE(r.Metric);

    // The zero boxes: ticking one unticks the others; unticking changes nothing.
    Click("KeepZeros");
    EXPECT_EQ("in lead1 trail1 2:3", Format(r));
    EXPECT_EQ("in 2:3 keep", Shown());
    Click("SuppressLeadingZeros");
    EXPECT_EQ("in lead0 trail1 2:3", Format(r));
    EXPECT_EQ("in 2:3 -lead", Shown());
    Click("SuppressLeadingZeros");
    EXPECT_EQ("in lead0 trail1 2:3", Format(r));
    EXPECT_EQ("in 2:3", Shown());
    Click("SuppressTrailingZeros");
    EXPECT_EQ("in lead1 trail0 2:3", Format(r));
    EXPECT_EQ("in 2:3 -trail", Shown());

    // Both zeros suppressed in the file: both boxes ticked.
    delete window;
    GuiTest::Settle();
    ImportNCDrillOptions both;
    both.FileName = Write("both.drl", "M48\nINCH,TZ,LZ\n%\nX15Y1\n");
    OpenOn(both);
    EXPECT_FALSE(both.KeepLeadingZeros);
    EXPECT_FALSE(both.KeepTrailingZeros);
    EXPECT_TRUE(Ticked("SuppressLeadingZeros"));
    EXPECT_TRUE(Ticked("SuppressTrailingZeros"));
    EXPECT_FALSE(Ticked("KeepZeros"));
}

// Every box and value row writes its own field; the spindle and coolant
// fields have no row and stay.
TEST_F(DrillDialog, EveryRowWritesItsOwnField)
{
    ImportNCDrillOptions r;
    r.FileName = Write("plain.drl", "M48\nMETRIC\n%\nX1.0Y2.0\n");
    r.UseSpindle = false;
    r.UseFlood = true;
    r.UseMist = true;
    OpenOn(r);
    struct Case
    {
        const char* field;
        const char* typed;   // null: a box
        double value;
    };
    const Case cases[] = {
        {"FeedSpeed", "321.5", 321.5}, {"PlungeSpeed", "45.5", 45.5}, {"SafeHeight", "-2.5", -2.5},
        {"StartHeight", "1.25", 1.25}, {"CutHeight", "-3.75", -3.75}, {"PCBSizeX", "100.25", 100.25},
        {"PCBSizeY", "80.5", 80.5},    {"UseToolChange", nullptr, 0},  {"Mirror", nullptr, 0},
        {"ScriptEnabled", nullptr, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.field);
        const ImportNCDrillOptions before = r;
        const auto* f = FindImportOptionField<ImportNCDrillOptions>(c.field);
        ASSERT_NE(nullptr, f);
        if (c.typed == nullptr)
        {
            Click(c.field);
            EXPECT_NE(before.*f->flag, r.*f->flag);
        }
        else
        {
            Enter(c.field, c.typed);
            EXPECT_EQ(c.value, r.*f->number);
        }
        EXPECT_EQ(c.field, ChangedFields(before, r));
    }
    EXPECT_FALSE(r.UseSpindle);
    EXPECT_TRUE(r.UseFlood);
    EXPECT_TRUE(r.UseMist);
    EXPECT_EQ(-1.0, r.SpindleSpeed);
}

TEST_F(DrillDialog, WindowAndButtons)
{
    for (const int expected : {MyDocumentWindow::kOk, MyDocumentWindow::kCancel})
    {
        ImportNCDrillOptions r;
        r.FileName = Write("inch_tz.drl", "M48\nINCH,TZ\nT1C0.0400\n%\nT1\nX15000Y10000\nM30\n");
        Form_DlgNCDrill& d = OpenOn(r);
        KeepPicture("import-drill");
        int result = -1;
        window->enterModalState(true, juce::ModalCallbackFunction::create([&result](int v) { result = v; }), false);
        Click("Mirror");
        GuiTest::ClickCentre(expected == MyDocumentWindow::kOk ? d.GetOkButton() : d.GetCancelButton());
        ASSERT_TRUE(GuiTest::WaitFor([&] { return result != -1; }));
        EXPECT_EQ(expected, result);
        EXPECT_TRUE(r.Mirror);
    }
}
