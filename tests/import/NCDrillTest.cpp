// The drill-file reader: format detection as a table of file texts, the holes
// and tools read in convert mode, bad input, and the real drill files of the
// gerbv examples against the pads of their copper layers.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "import/NCDrill2GCode.h"
#include "import/ImportOptions.h"

namespace
{
// Tests the drill reader in its two modes: a new converter detects units, zero suppression and
// digit counts, while one built by Reader is given these and collects holes and slots per tool.
// Most cases pass text straight to the converter. The example boards go through both modes in
// turn, detection first and then reading with the detected fields, and their holes are held
// against the pads of a Gerber layer or against a known size. Positions and diameters come back in
// millimetres whatever the file's units. The board tests need the gerbv examples installed at a
// fixed path and fail without them.
struct Hole
{
    int tool;
    double x, y;
};

// The holes of a conversion in file order per tool.
std::vector<Hole> Holes(const NCDrill2GCode& c)
{
    std::vector<Hole> out;
    // Tools come in the order in which the file first names them, not by number: after T2 and then
    // T0, the hole of tool 2 is first. Slots are left out.
    for (const auto& t : c.GetTools())
        for (const auto& h : t.holes)
            out.push_back({t.number, h.first, h.second});
    return out;
}

// Detection is the default mode, so nothing is set first. It must succeed for any text in the
// table, even an empty one.
NCDrill2GCode Detected(const std::string& text)
{
    NCDrill2GCode c;
    EXPECT_EQ(c.ConvertText(text.data(), text.size(), nullptr, {}), 1);
    return c;
}

// A converter in convert mode with the format given.
NCDrill2GCode Reader(bool metric, bool keepLeading, bool keepTrailing, int integer, int decimal)
{
    NCDrill2GCode c;
    // Detection is on in a new converter and sets the five fields itself, so it must be off for
    // the values below to count.
    c.SetDetectFormat(false);
    c.Metric = metric;
    c.KeepLeadingZeros = keepLeading;
    c.KeepTrailingZeros = keepTrailing;
    c.FormatInteger = integer;
    c.FormatDecimal = decimal;
    return c;
}

// The converter is taken by reference because the caller reads its tools or its error text
// afterwards.
int Read(NCDrill2GCode& c, const std::string& text)
{
    return c.ConvertText(text.data(), text.size(), nullptr, {});
}

const char* const kExamples = "/usr/share/doc/gerbv/examples/";
} // namespace

// Where the header is silent, the number of digits decides: 5, 6 and 7 digits give 2:3, 2:4 and
// 2:5 in inches, and 8 give 4:4 metric. A unit command shifts this: with M71 six digits are 3:3,
// and with M72 eight digits are 2:6.
TEST(NCDrillDetect, FileTextsGiveTheFiveFields)
{
    struct Case
    {
        const char* name;
        std::string text;
        // A true flag means that the zeros at that end are written. Both are true for numbers of
        // full width such as X012500Y034000; X012501Y034001 shows zeros only in front, so trailing
        // is false.
        bool metric, leading, trailing;
        int integer, decimal;
    } cases[] = {
        {"empty file", "", false, false, false, 2, 4},
        // How a diameter is written says nothing of the coordinates.
        {"tool diameter gives no format", "T01C0.0350F200S65\n", false, false, false, 2, 4},
        {"diameter of 1 or more is metric", "T1C1.00\nX1000Y2000\n", true, false, true, 3, 3},
        {"METRIC,TZ", "M48\nMETRIC,TZ\n%\nX10Y20\n", true, false, true, 3, 3},
        {"INCH,LZ", "M48\nINCH,LZ\n%\nX10Y20\n", false, true, false, 2, 4},
        {"FILE_FORMAT=2:4 with INCH", ";FILE_FORMAT=2:4\nINCH\nX012500Y034000\n", false, true, true, 2, 4},
        {"FILE_FORMAT=2:4 with INCH,TZ", ";FILE_FORMAT=2:4\nINCH,TZ\nX12500Y34000\n", false, false, true, 2, 4},
        {"FILE_FORMAT=3:3 metric by its integer digits", ";FILE_FORMAT=3:3\nX012500Y034000\n", true, true, true, 3, 3},
        {"FILE_FORMAT=2:5 inch by its integer digits", ";FILE_FORMAT=2:5\nX0125000Y0340000\n", false, true, true, 2, 5},
        {"FILE_FORMAT=99:99 is ignored", ";FILE_FORMAT=99:99\nINCH\nX012500Y034000\n", false, true, true, 2, 4},
        {"FILE_FORMAT without colon is ignored", ";FILE_FORMAT=24\nX012500Y034000\n", false, true, true, 2, 4},
        {"length 5", "X01250Y03400\n", false, true, true, 2, 3},
        {"length 6", "X012500Y034000\n", false, true, true, 2, 4},
        {"length 7", "X0125000Y0340000\n", false, true, true, 2, 5},
        {"length 8", "X01250000Y03400000\n", true, true, true, 4, 4},
        {"only leading zeros", "X012501Y034001\n", false, true, false, 2, 4},
        {"leading zeros suppressed, wider than 2:4", "M72\nX1250000Y340000\n", false, false, true, 2, 5},
        {"M71", "M71\nX012500Y034000\n", true, true, true, 3, 3},
        {"M72", "M72\nX01250000Y03400000\n", false, true, true, 2, 6},
        {"slot line lengths end at the next letter", "X012500Y034000G85X022500Y044000\n", false, true, true, 2,
         4},
        {"CR line ends", "M48\rINCH,TZ\r%\rX12500Y34000\r", false, false, true, 2, 4},
    };
    for (const Case& k : cases) {
        const NCDrill2GCode c = Detected(k.text);
        EXPECT_EQ(c.GetMetric(), k.metric) << k.name;
        EXPECT_EQ(c.GetKeepLeadingZeros(), k.leading) << k.name;
        EXPECT_EQ(c.GetKeepTrailingZeros(), k.trailing) << k.name;
        EXPECT_EQ(c.GetFormatInteger(), k.integer) << k.name;
        EXPECT_EQ(c.GetFormatDecimal(), k.decimal) << k.name;
    }
}

// The fields stay as constructed, with both flags true and 0:0. An empty but readable file
// differs: it ends with both flags false and 2:4.
TEST(NCDrillDetect, UnreadableFileKeepsTheDefaults)
{
    NCDrill2GCode c;
    EXPECT_EQ(c.Convert("/nonexistent/drill.txt"), 0);
    EXPECT_FALSE(c.GetMetric());
    EXPECT_TRUE(c.GetKeepLeadingZeros());
    EXPECT_TRUE(c.GetKeepTrailingZeros());
    EXPECT_EQ(c.GetFormatInteger(), 0);
    EXPECT_EQ(c.GetFormatDecimal(), 0);
}

// In 2:4, X015 with trailing zeros dropped is filled up on the right to 015000, and X15000 with
// leading zeros dropped is counted from the right; both are 1.5 inch, or 38.1 mm. With 0:0 a
// metric 12345 counts thousandths and gives 12.345, while inch digits with leading zeros kept take
// two places before the point, so Y1 is 10 inches. One decimal point makes the whole line literal:
// Y30 beside X12.5 is 30 mm.
TEST(NCDrillRead, CoordinatesByTheNumberRules)
{
    struct Case
    {
        const char* name;
        NCDrill2GCode reader;
        std::string text;
        std::vector<Hole> holes;
    } cases[] = {
        {"2:4 trailing zeros suppressed", Reader(false, true, false, 2, 4), "X015Y0\n", {{0, 38.1, 0}}},
        {"2:4 leading zeros suppressed", Reader(false, false, true, 2, 4), "X15000Y0\n", {{0, 38.1, 0}}},
        {"no format, metric, leading suppressed", Reader(true, false, true, 0, 0), "X12345Y1\n",
         {{0, 12.345, 0.001}}},
        {"no format, inch, leading kept", Reader(false, true, true, 0, 0), "X015Y1\n", {{0, 38.1, 25.4 * 10}}},
        {"decimal X makes Y literal", Reader(true, false, true, 0, 0), "X12.5Y30\n", {{0, 12.5, 30}}},
        {"decimal text is literal with a format", Reader(true, false, true, 4, 4), "X125.73Y-80.01\n",
         {{0, 125.73, -80.01}}},
        {"one coordinate reuses the other", Reader(true, true, true, 4, 4), "X00010000Y00020000\nY00015000\n",
         {{0, 1, 2}, {0, 1, 1.5}}},
        // A slot is no hole; the next line goes on from its end.
        {"slot line", Reader(true, true, true, 4, 4), "X00010000Y00020000G85X00030000Y00040000\nX00050000\n",
         {{0, 5, 4}}},
        {"signs", Reader(true, true, true, 4, 4), "X-00010000Y+00020000\n", {{0, -1, 2}}},
        {"holes before a tool go to tool 0", Reader(true, false, true, 0, 0), "X1.0Y2.0\nT3\nX3.0Y4.0\n",
         {{0, 1, 2}, {3, 3, 4}}},
        {"T0 selects tool 0", Reader(true, false, true, 0, 0), "T2\nX1.0Y1.0\nT0\nX2.0Y2.0\n",
         {{2, 1, 1}, {0, 2, 2}}},
        {"M and header lines are skipped", Reader(true, false, true, 0, 0),
         "M48\nMETRIC,TZ\n;FILE_FORMAT=2:4\n%\nG05\nM71\nX1.0Y1.0\nM30\n", {{0, 1, 1}}},
        {"CR line ends and blanks", Reader(true, false, true, 0, 0), "  X1.0Y1.0 \r\rX2.0Y2.0\r\n", {{0, 1, 1}, {0, 2, 2}}},
    };
    // The reader in each row is changed by reading, so the rows cannot be const.
    for (Case& k : cases) {
        ASSERT_EQ(Read(k.reader, k.text), 1) << k.name << ": " << k.reader.GetError();
        const std::vector<Hole> got = Holes(k.reader);
        // Must stop the test on a mismatch, because the loop below indexes both lists by the same
        // count.
        ASSERT_EQ(got.size(), k.holes.size()) << k.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].tool, k.holes[i].tool) << k.name << " hole " << i;
            // Inch values pass through a multiplication by 25.4, so they are compared with a
            // tolerance rather than exactly.
            EXPECT_NEAR(got[i].x, k.holes[i].x, 1e-9) << k.name << " hole " << i;
            EXPECT_NEAR(got[i].y, k.holes[i].y, 1e-9) << k.name << " hole " << i;
        }
    }
}

TEST(NCDrillRead, ToolsAndDiameters)
{
    NCDrill2GCode c = Reader(true, false, true, 0, 0);
    // The diameter ends at the next letter, so F200S65 is not part of it. A C without digits gives
    // 0 instead of an error.
    ASSERT_EQ(Read(c, "T01C0.0350F200S65\nT3C.8\nT4C\nT02\nT2C1.0\nT3C0.9\n"), 1);
    const auto& tools = c.GetTools();
    ASSERT_EQ(tools.size(), 4u);
    EXPECT_EQ(tools[0].number, 1);
    EXPECT_DOUBLE_EQ(tools[0].diameter, 0.035);
    EXPECT_EQ(tools[1].number, 3);
    // A second definition changes the diameter but not the place of the tool in the list.
    EXPECT_DOUBLE_EQ(tools[1].diameter, 0.9);   // the later definition replaces it
    EXPECT_EQ(tools[2].number, 4);
    EXPECT_DOUBLE_EQ(tools[2].diameter, 0);
    // The bare T02 already made this entry, and the later T2C1.0 filled in its diameter, so there
    // is one tool 2 and not two.
    EXPECT_EQ(tools[3].number, 2);
    EXPECT_DOUBLE_EQ(tools[3].diameter, 1.0);

    NCDrill2GCode inch = Reader(false, false, true, 0, 0);
    ASSERT_EQ(Read(inch, "T01C0.0350F200S65\n"), 1);
    // 0.035 inch times 25.4 is 0.889 mm.
    EXPECT_NEAR(inch.GetTools().at(0).diameter, 0.889, 1e-12);
}

TEST(NCDrillRead, BadInputEndsWithAnErrorOrReadsSafely)
{
    // As a number this is far beyond the range of a double, so it tests overflow as well as
    // length.
    const std::string longDigits(10000, '7');
    struct Case
    {
        const char* name;
        std::string text;
        // The result in convert mode. Length alone is no error: 10000 zeros still read as 0, and a
        // file with headers but no holes succeeds.
        int result;
    } cases[] = {
        {"coordinate of 10000 digits", "X" + longDigits + "Y1\n", 0},
        {"coordinate beyond 1e9 mm", "X2000000000.0Y1.0\n", 0},
        {"diameter of 10000 digits", "T1C" + longDigits + "\n", 0},
        {"tool number of 20 digits", "T12345678901234567890\n", 0},
        {"long comment line", ";" + std::string(10000, 'a') + "\nX1.0Y1.0\n", 1},
        {"long line of zeros", "X" + std::string(10000, '0') + "Y1.0\n", 1},
        {"no M48, headers only", "INCH,TZ\nT1C0.8\n", 1},
        {"double minus", "X--5Y1.0\n", 0},
        {"X without digits", "X1.0\nX\n", 0},
        {"Y without digits", "X1.0Y\n", 0},
        {"inf", "XinfY1.0\n", 0},
        {"nan diameter", "T1Cnan\n", 0},
        {"slot without its end", "X1.0Y1.0G85\n", 0},
    };
    for (const Case& k : cases) {
        NCDrill2GCode c = Reader(true, false, true, 4, 4);
        EXPECT_EQ(Read(c, k.text), k.result) << k.name;
        if (k.result == 0) {
            // A failed read must tell the user where, so the error text has to name a line.
            EXPECT_NE(c.GetError().find("line "), std::string::npos) << k.name << ": " << c.GetError();
        }
        NCDrill2GCode d;
        // Detection accepts the same texts, including those that convert mode rejects, so a file
        // that passes detection can still fail when it is read.
        EXPECT_EQ(Read(d, k.text), 1) << k.name << " (detect)";
    }
}

TEST(NCDrillRead, SlotsAreMilledFromStartToEnd)
{
    NCDrill2GCode c = Reader(true, false, true, 0, 0);
    ASSERT_EQ(Read(c, "T1C1.0\nX1.0Y2.0G85X5.0\nY3.0G85X1.0Y2.0\n"), 1) << c.GetError();
    ASSERT_EQ(c.GetTools().size(), 1u);
    const auto& slots = c.GetTools()[0].slots;
    ASSERT_EQ(slots.size(), 2u);
    // The end gives only X5.0 and takes its Y of 2 from the start of the slot.
    EXPECT_EQ(slots[0], (std::array<double, 4>{1, 2, 5, 2}));
    // The next slot begins where the last one ended.
    EXPECT_EQ(slots[1], (std::array<double, 4>{5, 3, 1, 2}));
    // Neither end of a slot may also be drilled as a hole.
    EXPECT_TRUE(c.GetTools()[0].holes.empty());
}

namespace
{
// The flashed pads (D03) of a Gerber layer with leading zeros omitted, in
// millimetres.
std::vector<std::pair<double, double>> GerberFlashes(const std::string& path)
{
    std::ifstream in(path);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t fs = all.find("%FSLAX");
    EXPECT_NE(fs, std::string::npos) << path;
    // Two digits follow %FSLAX, first the integer and then the decimal places: for %FSLAX24Y24
    // this reads 4, and 12500 is then 1.25 units.
    const int decimals = all[fs + 7] - '0';
    const double unit = all.find("%MOIN") != std::string::npos ? 25.4 : 1.0;
    std::vector<std::pair<double, double>> flashes;
    // Declared outside the loop because a Gerber block may leave out a coordinate that has not
    // changed.
    double x = 0, y = 0;
    std::stringstream blocks(all);
    std::string block;
    while (std::getline(blocks, block, '*')) {
        // Format statements hold an X and a Y themselves, as in %FSLAX24Y24, and would be taken
        // for positions.
        if (block.find('%') != std::string::npos)
            continue;
        // The position is updated for moves without a flash too, since a later block may rely on
        // it.
        for (char axis : {'X', 'Y'}) {
            const size_t at = block.find(axis);
            if (at != std::string::npos)
                (axis == 'X' ? x : y) = std::strtod(block.c_str() + at + 1, nullptr) / std::pow(10, decimals) * unit;
        }
        // Tested after the coordinates, so the flash lands on the position given in its own block.
        if (block.find("D03") != std::string::npos)
            flashes.emplace_back(x, y);
    }
    return flashes;
}

// The drill file read as its option dialog presets it, or with the format.
std::vector<Hole> DrillHoles(const std::string& path, int integer = 0, int decimal = 0)
{
    NCDrill2GCode detector;
    EXPECT_EQ(detector.Convert(juce::String(path)), 1);
    // A count of 0 keeps the detected one; any other value replaces it. Units and zero suppression
    // are always the detected ones.
    NCDrill2GCode reader = Reader(detector.GetMetric(), detector.GetKeepLeadingZeros(),
                                  detector.GetKeepTrailingZeros(), integer != 0 ? integer : detector.GetFormatInteger(),
                                  decimal != 0 ? decimal : detector.GetFormatDecimal());
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(Read(reader, text), 1) << reader.GetError();
    return Holes(reader);
}

// Looks for the nearest pad of each hole, in this direction only: a pad without a hole passes. An
// empty list of holes would pass as well, so the callers also check the number of holes.
void ExpectOnPads(const std::vector<Hole>& holes, const std::vector<std::pair<double, double>>& pads)
{
    for (const Hole& h : holes) {
        // If the layer gave no pads, this value stays and the hole fails.
        double best = std::numeric_limits<double>::max();
        for (const auto& p : pads)
            best = std::min(best, std::hypot(h.x - p.first, h.y - p.second));
        EXPECT_LT(best, 0.001) << "hole " << h.x << " " << h.y;
    }
}
} // namespace

TEST(NCDrillExamples, ProtelHolesLieOnTheirPads)
{
    const std::string dir = std::string(kExamples) + "protel-pnp/";
    NCDrill2GCode detector;
    ASSERT_EQ(detector.Convert(juce::String(dir + "SE_SG_IF_V2.TXT")), 1);
    EXPECT_FALSE(detector.GetMetric());
    EXPECT_TRUE(detector.GetKeepLeadingZeros());
    EXPECT_FALSE(detector.GetKeepTrailingZeros());
    // With trailing zeros dropped, digits count from the left, so the two integer places set the
    // scale.
    EXPECT_EQ(detector.GetFormatInteger(), 2);
    EXPECT_EQ(detector.GetFormatDecimal(), 3);
    const std::vector<Hole> holes = DrillHoles(dir + "SE_SG_IF_V2.TXT");
    EXPECT_EQ(holes.size(), 427u);
    ExpectOnPads(holes, GerberFlashes(dir + "SE_SG_IF_V2.GTL"));
}

TEST(NCDrillExamples, HellboardHolesLieOnTheirPads)
{
    const std::string dir = std::string(kExamples) + "hellboard/";
    // The detected fields are not checked one by one here; a wrong unit or digit count would move
    // the holes off their pads.
    const std::vector<Hole> holes = DrillHoles(dir + "hellboard.plated-drill.cnc");
    EXPECT_EQ(holes.size(), 360u);
    ExpectOnPads(holes, GerberFlashes(dir + "hellboard.front.gbr"));
}

TEST(NCDrillExamples, UnitsOfM71AndM72Files)
{
    struct Case
    {
        const char* file;
        bool metric;
    } cases[] = {
        {"nollezappare/ThruHolePlated.ncd", true},
        {"ekf2/drill0.exc", false},
    };
    for (const Case& k : cases) {
        NCDrill2GCode detector;
        ASSERT_EQ(detector.Convert(juce::String(std::string(kExamples) + k.file)), 1) << k.file;
        EXPECT_EQ(detector.GetMetric(), k.metric) << k.file;
        // The right unit alone is not enough: the file must also read through with the detected
        // format and yield holes.
        EXPECT_FALSE(DrillHoles(std::string(kExamples) + k.file).empty()) << k.file;
    }
}

// Boards read as the option dialog presets them have their real size: the
// format comes from the header and the coordinates, never from how the tool
// diameters are written (that once made them 10 times too large).
TEST(NCDrillExamples, DetectedBoardsHaveTheirSize)
{
    struct Case
    {
        const char* file;
        double width, height;   // of the holes, millimetres
    } cases[] = {
        // INCH,TZ with 0.028 tools: 2:4.
        {"hellboard/hellboard.plated-drill.cnc", 87.3, 96.5},
        // M72 without a format, tools 0.006 to 0.126: 2:4 on a Europe card
        // of 160 x 100 mm.
        {"ekf2/drill0.exc", 158.2, 97.1},
        // M71, tools .864 and 1.092: 3:3.
        {"nollezappare/ThruHolePlated.ncd", 90.4, 69.8},
    };
    for (const Case& k : cases) {
        const std::vector<Hole> holes = DrillHoles(std::string(kExamples) + k.file);
        ASSERT_FALSE(holes.empty()) << k.file;
        // Starts from the first hole and not from 0, which would stretch the box to the origin for
        // a board lying away from it. This needs the check for an empty list above.
        double minX = holes[0].x, maxX = holes[0].x, minY = holes[0].y, maxY = holes[0].y;
        for (const Hole& h : holes) {
            minX = std::min(minX, h.x);
            maxX = std::max(maxX, h.x);
            minY = std::min(minY, h.y);
            maxY = std::max(maxY, h.y);
        }
        // The tolerance of 0.1 mm allows for the rounded sizes in the table, while one digit too
        // many or too few would turn 87.3 into 873 or 8.73.
        EXPECT_NEAR(maxX - minX, k.width, 0.1) << k.file;
        EXPECT_NEAR(maxY - minY, k.height, 0.1) << k.file;
    }
}
