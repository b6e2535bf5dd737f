// The Gerber reader: statements against the objects it collects and the
// comment lines it writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "GerberTestSupport.h"
#include "core/SafeFile.h"

namespace
{
using GerberTest::Converter;
// Coordinates in inch files are expected as multiples of this constant, while the aperture sizes
// in the table below are checked against plain millimetre figures (0.1 in gives 2.54).
constexpr double kIn = kGerberInchCoordinate;

// One row of the statement table: a text for a fresh converter, the result and comment lines it
// must give, and an optional look at the state left behind.
struct ParseCase
{
    const char* name;
    // Held as a std::string and not a char pointer, since one row carries zero bytes and gives its
    // length (14) explicitly; a plain literal would end at the first zero.
    std::string text;
    bool ok;
    // Compared whole and in order, so an empty list demands that the reader wrote no comment line.
    std::vector<std::string> comments;
    // May be nullptr when the result and the comment lines say enough. It also runs for rows that
    // expect a failure, to show what the reader kept. A fatal assertion inside it ends the lambda,
    // not the table.
    std::function<void(const Gerber2GCode&)> check;
};

// Checks point k of an object in millimetres, with a tolerance for the scaling from file digits.
void ExpectPoint(const GerberObject& o, int k, double x, double y)
{
    // Guards the reads below from a null pointer. The fatal assertion returns from this helper
    // alone, so the calling check carries on.
    ASSERT_NE(nullptr, o.GetPoint(k));
    EXPECT_NEAR(x, o.GetPoint(k)->x, 1e-9);
    EXPECT_NEAR(y, o.GetPoint(k)->y, 1e-9);
    EXPECT_EQ(0, o.GetPoint(k)->z);
}

// Runs each row through its own converter and compares three things: the result of Feed, the
// comment lines and, where given, the reader's state. A new statement or edge case needs just
// another row.
TEST(GerberParse, StatementsByTable)
{
    const std::vector<ParseCase> cases = {
        {"inch coordinates in format 2.4", "%FSLAX24Y24*%\nX12345Y-6789D02*\n", true, {},
         [](const Gerber2GCode& g) {
             // Four decimals: 12345 reads as 1.2345 and is then scaled from inches. The text has
             // no MO statement, so inch is the unit assumed.
             EXPECT_DOUBLE_EQ(1.2345 * kIn, g.prevX);
             EXPECT_DOUBLE_EQ(-0.6789 * kIn, g.prevY);
             // D02 moves the current point without creating an object.
             EXPECT_TRUE(g.objects.empty());
         }},
        {"trailing zeros omitted are filled up", "%FSTAX24Y24*%%MOMM*%X-12Y3D02*", true, {},
         [](const Gerber2GCode& g) {
             // With T the digits are filled up on the right to the full width of 2 + 4: -12
             // becomes -120000, which is -12.0, and 3 becomes 300000, which is 30.0.
             EXPECT_DOUBLE_EQ(-12.0, g.prevX);
             EXPECT_DOUBLE_EQ(30.0, g.prevY);
         }},
        {"modal D01 draws again", "%MOMM*%\n%ADD10C,0.1*%D10*\nG01X100Y100D01*\nX200*\n", true, {},
         [](const Gerber2GCode& g) {
             // The last block, X200, has no D code and repeats D01. It extends the open track, so
             // there is still one object.
             ASSERT_EQ(1u, g.objects.size());
             const GerberObject& t = *g.objects[0];
             EXPECT_EQ(GerberObject::kTrack, t.type);
             ASSERT_NE(nullptr, t.aperture);
             EXPECT_EQ(10, t.aperture->dCode);
             // Two draws give three points because the track begins at the current point, here the
             // origin, as no D02 came before. Without an FS statement 100 reads as 0.1, three
             // decimals. The last block names no Y and keeps 0.1.
             ASSERT_EQ(3, t.GetPointCount());
             ExpectPoint(t, 0, 0, 0);
             ExpectPoint(t, 1, 0.1, 0.1);
             ExpectPoint(t, 2, 0.2, 0.1);
         }},
        {"G54D10 selects, a flash carries the aperture", "%MOMM*%%ADD10C,0.5*%G54D10*X1000Y0D03*", true, {},
         [](const Gerber2GCode& g) {
             ASSERT_EQ(1u, g.objects.size());
             ASSERT_NE(nullptr, g.objects[0]->aperture);
             EXPECT_EQ(10, g.objects[0]->aperture->dCode);
             ExpectPoint(*g.objects[0], 0, 1, 0);
         }},
        {"D10 then X5Y5 selects twice and moves", "%ADD10C,0.5*%D10*X5Y5*", true, {},
         [](const Gerber2GCode& g) {
             // X5Y5 has no D code, so the last one, D10, applies again: the block selects the
             // aperture a second time and neither draws nor flashes.
             EXPECT_TRUE(g.objects.empty());
             ASSERT_NE(nullptr, g.currentAperture);
             EXPECT_EQ(10, g.lastDCode);
         }},
        {"G00 stops the parse", "G04 first*\nG00X0Y0*\nX1D03*", false, {";ERROR: G; line:2"},
         [](const Gerber2GCode& g) { EXPECT_TRUE(g.objects.empty()); }},
        {"LPC ends the open track; later objects are clear",
         "%MOMM*%%ADD10C,0.1*%D10*X0Y0D02*X1000D01*%LPC*%X2000D01*D03*", true, {},
         [](const Gerber2GCode& g) {
             // The change of polarity splits the drawing in two: a dark track from 0 to 1, a clear
             // track from 1 to 2, then the clear flash.
             ASSERT_EQ(3u, g.objects.size());
             EXPECT_FALSE(g.objects[0]->clear);
             EXPECT_EQ(2, g.objects[0]->GetPointCount());
             EXPECT_TRUE(g.objects[1]->clear);
             // The clear track starts where the dark one stopped, so the current point must
             // outlive the change of polarity.
             ExpectPoint(*g.objects[1], 0, 1, 0);
             EXPECT_TRUE(g.objects[2]->clear);
             EXPECT_EQ(GerberObject::kFlash, g.objects[2]->type);
         }},
        {"one extended block is one statement", "%FSLAX24Y24*MOMM*%", true, {},
         [](const Gerber2GCode& g) {
             // FS is taken and the MOMM behind it in the same block is not, so the unit stays inch
             // while the four decimals are set.
             EXPECT_EQ(0, g.metric);
             EXPECT_EQ(4, g.xDecDigits);
             EXPECT_EQ(4, g.yDecDigits);
         }},
        {"X2 attributes are warnings", "%TF.FileFunction,Copper*%\n%TA.AperFunction,Conductor*%\nG04 x*\n", true,
         {";Unsupported & deprecated code TF; line:1", ";Unsupported & deprecated code TA; line:2"}, nullptr},
        {"an oval needs two sizes", "%ADD11O,1.0*%", false, {";ERROR: AD; line:1"},
         [](const Gerber2GCode& g) { EXPECT_EQ(1u, g.apertures.size()); }},
        {"a rectangle of one size is square", "%MOMM*%%ADD12R,2*%", true, {},
         [](const Gerber2GCode& g) {
             // The cast also proves which class the definition created; a null result would mean
             // the letter R led to another aperture type.
             const auto* r = dynamic_cast<const GerberApertureRectangle*>(g.apertures.at(0).get());
             ASSERT_NE(nullptr, r);
             EXPECT_EQ(2, r->sizeX);
             EXPECT_EQ(2, r->sizeY);
         }},
        {"inch aperture sizes and holes", "%ADD13C,0.1X0.05*%", true, {},
         [](const Gerber2GCode& g) {
             const auto* c = dynamic_cast<const GerberApertureCircle*>(g.apertures.at(0).get());
             ASSERT_NE(nullptr, c);
             // No unit is set, so both numbers are inches: 0.1 gives 2.54 mm and the hole of 0.05
             // gives 1.27 mm.
             EXPECT_DOUBLE_EQ(2.54, c->diameter);
             EXPECT_DOUBLE_EQ(1.27, c->holeX);
         }},
        {"an undefined macro", "%ADD14THING,1*%", false, {";ERROR: Macro missing; line:1", ";ERROR: AD; line:1"},
         nullptr},
        {"a macro with an expression", "%MOMM*%\n%AMDONUT*\n1,1,$1,0,0*\n1,0,$1x0.5,0,0*%\n%ADD15DONUT,1*%", true,
         {},
         [](const Gerber2GCode& g) {
             const auto* m = dynamic_cast<const GerberApertureMacro*>(g.apertures.at(0).get());
             ASSERT_NE(nullptr, m);
             // With $1 = 1 the first circle has a diameter of 1 and the second, where x
             // multiplies, 1 x 0.5 = 0.5. Both are centred on 0, so the X of their first points is
             // the radius: 0.5 and 0.25.
             ASSERT_EQ(2u, m->primitives.size());
             EXPECT_DOUBLE_EQ(0.5, m->primitives[0].points[0].x);
             EXPECT_DOUBLE_EQ(0.25, m->primitives[1].points[0].x);
             // Exposure 0 in the macro text is held as -1, the mark of a primitive that cuts away.
             EXPECT_EQ(-1, m->primitives[1].Exposure());
         }},
        {"a second macro of one name is ignored", "%AMA*1,1,1,0,0*%%AMA*1,1,2,0,0*%", true, {},
         [](const Gerber2GCode& g) {
             ASSERT_EQ(1u, g.macros.size());
             // The first definition wins. The body keeps the star after the name as well as the
             // one that ends the primitive.
             EXPECT_EQ("*1,1,1,0,0*", g.macros[0]->body);
         }},
        {"a failing macro", "%AMB*1,1,1/0,0,0*%%ADD16B*%", false,
         {";ERROR: Macro definition; line:1", ";ERROR: AD; line:1"}, nullptr},
        {"full circle in multi-quadrant mode", "%MOMM*%%ADD10C,0.1*%D10*X1000Y0D02*G75*G03X1000Y0I-1000J0D01*", true, {},
         [](const Gerber2GCode& g) {
             ASSERT_EQ(1u, g.objects.size());
             // the start point, 34 intermediate points and the end
             ASSERT_EQ(36, g.objects[0]->GetPointCount());
             // Start and end coincide, yet both are kept as points, which closes the circle.
             ExpectPoint(*g.objects[0], 0, 1, 0);
             ExpectPoint(*g.objects[0], 35, 1, 0);
             for (const Vector3& p : g.objects[0]->points)
                 EXPECT_NEAR(1, std::hypot(p.x, p.y), 1e-9);
         }},
        {"the same in single-quadrant mode adds nothing",
         "%MOMM*%%ADD10C,0.1*%D10*X1000Y0D02*G74*G03X1000Y0I1000J0D01*", true, {},
         [](const Gerber2GCode& g) {
             ASSERT_EQ(1u, g.objects.size());
             // Start and end are the same point, which in single-quadrant mode means an arc of no
             // length and not a full turn. The track stays in the list with its start point alone.
             EXPECT_EQ(1, g.objects[0]->GetPointCount());
         }},
        {"single-quadrant signs from the direction",
         "%MOMM*%%ADD10C,0.1*%D10*X1000Y0D02*G74*G02X0Y-1000I1000J0D01*", true, {},
         [](const Gerber2GCode& g) {
             ASSERT_EQ(1u, g.objects.size());
             EXPECT_DOUBLE_EQ(-1, g.i);
             for (const Vector3& p : g.objects[0]->points) {
                 EXPECT_NEAR(1, std::hypot(p.x, p.y), 1e-9);
                 // Clockwise from (1, 0) to (0, -1) stays below the X axis; the small allowance is
                 // for rounding at the start point.
                 EXPECT_LE(p.y, 1e-12);
             }
         }},
        {"an arc of radius 0 is a jump, not a failure", "%MOMM*%%ADD10C,0.1*%D10*G75*G02X1000Y0I0J0D01*", true, {},
         [](const Gerber2GCode& g) { ExpectPoint(*g.objects.at(0), g.objects[0]->GetPointCount() - 1, 1, 0); }},
        {"a block beginning with I is no data block", "%MOMM*%%ADD10C,0.1*%D10*X0Y0D02*X1000D01*I1J1*", true,
         {";Unsupported & deprecated code I1; line:1"},
         [](const Gerber2GCode& g) { EXPECT_EQ(nullptr, g.currentPath); }},
        {"regions and G37", "%MOMM*%G36*X0Y0D02*X1000D01*Y1000D01*G37*X0D01*", true, {},
         [](const Gerber2GCode& g) {
             // The draw after G37 adds no second object and raises no error, although no aperture
             // was ever selected.
             ASSERT_EQ(1u, g.objects.size());
             EXPECT_EQ(GerberObject::kRegion, g.objects[0]->type);
             EXPECT_EQ(4, g.objects[0]->GetPointCount());
         }},
        {"a flash after a select of an undefined aperture", "%ADD10C,1*%D10*D11*\nX1D03*", false,
         {";ERROR: Aperture; line:2"}, [](const Gerber2GCode& g) { EXPECT_TRUE(g.objects.empty()); }},
        {"a track without aperture", "%MOMM*%X0Y0D02*\nX1000D01*", false, {";ERROR: Aperture; line:2"}, nullptr},
        {"a region needs no aperture", "%MOMM*%G36*X0Y0D02*X1000D01*Y1000D01*G37*", true, {},
         [](const Gerber2GCode& g) { EXPECT_EQ(1u, g.objects.size()); }},
        {"deprecated image parameters", "%IPNEG*%%IR90*%%MIA1B0*%%OFA1B0*%%SFA2B1*%%IPPOS*%%IN x*%%ASAXBY*%", true,
         {";Unsupported & deprecated code IP; line:1", ";Unsupported & deprecated code IR; line:1",
          ";Unsupported & deprecated code MI; line:1", ";Unsupported & deprecated code OF; line:1",
          ";Unsupported & deprecated code SF"},
         [](const Gerber2GCode& g) { EXPECT_DOUBLE_EQ(kIn, g.offsetA); }},
        {"a statement cut across lines reads as on one", "%MO\nMM*%%ADD10C,0.1*%D10*X10\n00Y0D0\n3*", true, {},
         [](const Gerber2GCode& g) { ExpectPoint(*g.objects.at(0), 0, 1, 0); }},
        {"a block opening after data on one line", "%MOMM*%%ADD10C,0.1*%D10*X1000Y1000D03*%LPC*%X0Y0D03*", true, {},
         [](const Gerber2GCode& g) {
             ASSERT_EQ(2u, g.objects.size());
             // LPC opens its block directly behind the star of a data block, without a line break,
             // and must still apply to the flash that follows.
             EXPECT_TRUE(g.objects[1]->clear);
         }},
        {"a block still open at the end", "%MOMM*%\n%ADD10C,1*\nX0Y0D03*\n", false, {";ERROR: %; line:3"}, nullptr},
        {"a coordinate beyond the limit", "X9999999999999999Y0D02*", false,
         {";ERROR: Value out of range; line:1"}, nullptr},
        {"too many polygon vertices", "%ADD10P,1X200000*%", false,
         {";ERROR: Value out of range; line:1", ";ERROR: AD; line:1"}, nullptr},
        {"an aperture beyond the limit", "%MOMM*%%ADD10C,9999999999999*%", false,
         {";ERROR: Value out of range; line:1", ";ERROR: AD; line:1"}, nullptr},
        {"an arc of too many steps", "%MOMM*%%ADD10C,0.1*%D10*G75*X0Y0D02*G03X0Y0I500000000000J0D01*", false,
         {";ERROR: Value out of range; line:1"}, nullptr},
        {"an unknown MO", "%MOXX*%", false, {";ERROR: MO; line:1"}, nullptr},
        {"NUL bytes are skipped", std::string("G04 a\0b*\n\0\n  \n", 14) + "%MOMM*%%ADD10C,0.1*%D10*X1000D03*", true, {},
         [](const Gerber2GCode& g) { ExpectPoint(*g.objects.at(0), 0, 1, 0); }},
        {"an empty text", "", true, {}, [](const Gerber2GCode& g) { EXPECT_TRUE(g.objects.empty()); }},
        // The line of a statement is the last that holds its text.
        {"an open block at the end, newlines after it", "%FSLAX24Y24*%\n%MOMM*\nX0Y0D02*\n\n\n", false,
         {";ERROR: %; line:3"}, nullptr},
        {"an unended statement, blank lines after it", "G04 x*\nG00\n  \n\n", false, {";ERROR: G; line:2"}, nullptr},
        // An unknown code is named by its first two characters, whole.
        {"an unknown code of two-byte characters", "%\xc3\xa9\xc3\xa8x*%\n", true,
         {";Unsupported & deprecated code \xc3\xa9\xc3\xa8; line:1"}, nullptr},
        {"an unknown code of a letter and a three-byte character", "%T\xe2\x82\xac*%", true,
         {";Unsupported & deprecated code T\xe2\x82\xac; line:1"}, nullptr},
        // Aperture parameters that are no numbers fail the definition.
        {"an aperture of nan", "%ADD10C,nan*%", false, {";ERROR: AD; line:1"}, nullptr},
        {"an aperture hole of inf", "%ADD10C,1Xinf*%", false, {";ERROR: AD; line:1"}, nullptr},
        {"an aperture with an exponent", "%ADD10R,1e5X1*%", false, {";ERROR: AD; line:1"}, nullptr},
        {"an empty aperture parameter", "%ADD10C,*%", false, {";ERROR: AD; line:1"}, nullptr},
        {"a polygon of 3.5 vertices", "%ADD10P,1X3.5*%", false, {";ERROR: AD; line:1"}, nullptr},
        {"a polygon of 4.0 vertices", "%MOMM*%%ADD10P,1X4.0X45*%", true, {},
         [](const Gerber2GCode& g) {
             const auto* p = dynamic_cast<const GerberAperturePoly*>(g.apertures.at(0).get());
             ASSERT_NE(nullptr, p);
             // 4.0 is accepted as a whole number of vertices, whereas the 3.5 of the row before
             // fails the definition.
             EXPECT_EQ(4, p->vertices);
             EXPECT_EQ(45, p->rotation);
         }},
        {"a coordinate of nan", "%ADD10C,1*%D10*Xnan*", false, {";ERROR: Number; line:1"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new converter for each row, so that units, apertures and modal codes of one text
        // cannot leak into the next.
        Converter conv;
        EXPECT_EQ(c.ok, conv.Feed(c.text));
        EXPECT_EQ(c.comments, conv.Comments());
        if (c.check)
            c.check(conv.gerber);
    }
}

// Pins down the position rules of the low-level readers, which take a start index and report the
// index where they stopped.
TEST(GerberParse, HelpersOnPositions)
{
    int next = 0;
    // X is found, but as the last character it has nothing after it, so the answer is the same -1
    // as for a missing letter.
    EXPECT_EQ(-1, Gerber2GCode::FindAfter("ABX", 'X', 0));
    // The result is the index behind the letter, not of it: X sits at 2, its value starts at 3.
    EXPECT_EQ(3, Gerber2GCode::FindAfter("ABX1", 'X', 0));
    EXPECT_EQ(-1, Gerber2GCode::FindAfter("AB", 'X', 0));
    // Reading starts at index 1, takes the sign and two digits, and stops at index 4, the Y.
    EXPECT_EQ(-12, Gerber2GCode::ReadInt("X-12Y", 1, &next));
    EXPECT_EQ(4, next);
    // No digits gives 0, so the value alone does not tell a missing number from a written zero.
    EXPECT_EQ(0, Gerber2GCode::ReadInt("XY", 1, &next));
    // The blank at index 2 is skipped and reading stops at index 6, the X between two sizes.
    EXPECT_DOUBLE_EQ(1.5, Gerber2GCode::ReadDouble("C, 1.5X2", 2, &next));
    EXPECT_EQ(6, next);
    // A width of 6 fills 12 up to 120000; the sign does not count towards the width.
    EXPECT_DOUBLE_EQ(-120000, Gerber2GCode::ReadCoordinate("X-12Y", 1, 6));
    // A width of 0 fills up nothing, and a written decimal point is honoured.
    EXPECT_DOUBLE_EQ(1.5, Gerber2GCode::ReadCoordinate("X1.5", 1, 0));
}

// Line breaks must not carry meaning: the same statements with and without them have to give the
// same objects.
TEST(GerberParse, LongFileOnOneLineReadsAsSplit)
{
    std::string split = "%FSLAX24Y24*%\n%MOMM*%\n%ADD10C,0.2*%\nD10*\n";
    // Each third block is a move and the two after it draw, so 200 blocks give 67 separate tracks.
    for (int k = 0; k < 200; ++k)
        split += "X" + std::to_string(k * 1000) + "Y" + std::to_string((k % 7) * 1000) + "D0" +
                 std::to_string(k % 3 == 0 ? 2 : 1) + "*\n";
    std::string oneLine = split;
    oneLine.erase(std::remove(oneLine.begin(), oneLine.end(), '\n'), oneLine.end());
    Converter a, b;
    ASSERT_TRUE(a.Feed(split));
    ASSERT_TRUE(b.Feed(oneLine));
    // Must be fatal, because the loop below indexes the second list by the size of the first.
    ASSERT_EQ(a.gerber.objects.size(), b.gerber.objects.size());
    for (size_t k = 0; k < a.gerber.objects.size(); ++k)
        ASSERT_EQ(a.gerber.objects[k]->points.size(), b.gerber.objects[k]->points.size());
    // Keeps the comparison from passing on two empty or nearly empty lists.
    EXPECT_GT(a.gerber.objects.size(), 50u);
}
// Step and repeat: the objects between one SR and the next (or M02, or the
// end) are repeated X times at steps of I and Y times at steps of J.
TEST(GerberParse, StepAndRepeatCopiesItsBlock)
{
    Converter c;
    ASSERT_TRUE(c.Feed("%FSLAX24Y24*%%MOMM*%%ADD10C,0.5*%%SRX3Y2I5.0J4.0*%D10*X0Y0D03*X10000Y0D02*X20000D01*"
                       "%SR*%X1000000Y0D03*M02*"));
    const auto& objects = c.gerber.objects;
    // Six copies of a flash and a track make 12 objects; the flash after the closing SR is the
    // thirteenth and is not repeated.
    ASSERT_EQ(13u, objects.size());
    for (int copy = 0; copy < 6; ++copy) {
        SCOPED_TRACE(copy);
        // X runs fastest: copy 4 is column 1 of row 1 and lies at (5, 4).
        const double dx = (copy % 3) * 5.0, dy = (copy / 3) * 4.0;
        // Objects are grouped by copy, each keeping the order of the block, and copy 0 is the
        // block as drawn.
        const GerberObject& flash = *objects[2 * (size_t) copy];
        const GerberObject& track = *objects[2 * (size_t) copy + 1];
        EXPECT_EQ(GerberObject::kFlash, flash.type);
        ExpectPoint(flash, 0, dx, dy);
        EXPECT_EQ(GerberObject::kTrack, track.type);
        ASSERT_EQ(2, track.GetPointCount());
        ExpectPoint(track, 0, 1 + dx, dy);
        ExpectPoint(track, 1, 2 + dx, dy);
        // The same pointer is expected: copies share the aperture and do not duplicate it.
        EXPECT_EQ(objects[0]->aperture, flash.aperture);
    }
    ExpectPoint(*objects[12], 0, 100, 0);

    struct Case
    {
        const char* name;
        std::string text;
        bool ok;
        size_t objects;
        std::vector<std::string> comments;
    } cases[] = {
        {"inch steps, the block ended by the end", "%ADD10C,0.01*%%SRX2Y1I1J0*%D10*X0Y0D03*", true, 2, {}},
        {"the block ended by M02, nothing after it repeated", "%MOMM*%%ADD10C,1*%D10*%SRX1Y2I0J3*%X0Y0D03*M02*X1D03*",
         true, 3, {}},
        {"a count of 0", "%SRX0Y1I1J1*%", false, 0, {";ERROR: SR; line:1"}},
        {"a step of nan", "%SRX2Y1InanJ0*%", false, 0, {";ERROR: SR; line:1"}},
        {"more copies than the points allowed", "%ADD10C,1*%D10*%SRX100000Y100000I1J1*%X0Y0D03*\n%SR*%", false, 1,
         {";ERROR: Value out of range; line:2"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Converter conv;
        EXPECT_EQ(k.ok, conv.Feed(k.text));
        EXPECT_EQ(k.objects, conv.gerber.objects.size());
        EXPECT_EQ(k.comments, conv.Comments());
    }
    // The table counts objects but not their places, so the inch row, which must stay first, is
    // read again: a step of I1 has to put the second flash one inch to the right.
    Converter inch;
    ASSERT_TRUE(inch.Feed(cases[0].text));
    ExpectPoint(*inch.gerber.objects.at(1), 0, kIn, 0);
}

// The example that repeats its board 2 x 3 times draws six boards.
TEST(GerberParse, StepAndRepeatOfARealBoard)
{
    const std::string folder = "/usr/share/doc/gerbv/examples/dan/";
    juce::String once, repeated;
    // Fatal, as the test depends on the installed gerbv examples and has nothing to compare
    // without them.
    ASSERT_TRUE(ReadTextFile(juce::File(folder + "top.gbx"), once));
    ASSERT_TRUE(ReadTextFile(juce::File(folder + "top_sr.gbx"), repeated));
    Converter a, b;
    ASSERT_TRUE(a.Feed(once.toStdString()));
    ASSERT_TRUE(b.Feed(repeated.toStdString()));
    // Without this, two empty boards would satisfy the equation below.
    ASSERT_GT(a.gerber.objects.size(), 10u);
    ASSERT_EQ(6 * a.gerber.objects.size(), b.gerber.objects.size());
    // copy 5 (second column, third row) lies 4 in and 6 in off the first
    const size_t n = a.gerber.objects.size();
    // Copies follow one another in blocks of n objects, so 5 * n + k is object k of the sixth
    // copy. Comparing first points is enough to show the shift.
    for (size_t k = 0; k < n; ++k) {
        const Vector3& p = a.gerber.objects[k]->points[0];
        const Vector3& q = b.gerber.objects[5 * n + k]->points[0];
        ASSERT_NEAR(p.x + 4 * kIn, q.x, 1e-9);
        ASSERT_NEAR(p.y + 6 * kIn, q.y, 1e-9);
    }
}

// A file as the import reads it: bytes with a zero refused, UTF-16 read with
// its mark, and an end (M02) required after statements. What follows the end
// is not read (zero bytes some writers pad their files with, statements); it
// is counted when it is more than blank space.
TEST(GerberParse, FileBytes)
{
    const std::string board = "%MOMM*%\n%ADD10C,1*%\nD10*\nX0Y0D03*\n";
    std::string utf16 = "\xff\xfe";
    // Builds little-endian UTF-16 by putting a zero byte behind each ASCII character; such zeros
    // are legitimate only when the mark announces them.
    for (char ch : board + "M02*\n") {
        utf16 += ch;
        utf16 += '\0';
    }
    const std::string zeros(300, '\0');
    struct Case
    {
        const char* name;
        std::string bytes;
        bool ok;
        // Tells when a file was refused: a zero byte before the end gives 0 objects although the
        // board has a flash, so nothing was parsed, while a missing M02 shows up after parsing and
        // leaves 1.
        size_t objects;
        std::vector<std::string> comments;
        // Counted in bytes of the file, line breaks included: CR, LF and 300 zeros make 302, and
        // in UTF-16 a two-byte line feed plus 8 zeros make 10. Rows that leave it out demand 0.
        size_t trailing = 0;
        int endLine = 0;
    } cases[] = {
        {"zero bytes after M02", board + "M02*" + zeros, true, 1, {}, 300, 5},
        {"zero bytes after the line of M02", board + "M02*\r\n" + zeros, true, 1, {}, 302, 5},
        {"statements after M02", board + "M02*\nX5Y5D03*\n", true, 1, {}, 10, 5},
        {"blank space after M02", board + "M02*\n \t\r\n", true, 1, {}, 0, 5},
        {"M02 ending a block", board + "%M02*%" + zeros, true, 1, {}, 300, 5},
        {"M00, its older form", board + "M00*" + zeros, true, 1, {}, 300, 5},
        {"a UTF-8 mark, then zero bytes after M02", "\xef\xbb\xbf" + board + "M02*" + zeros, true, 1, {}, 300, 5},
        {"UTF-16 with zero units after M02", utf16 + std::string(8, '\0'), true, 1, {}, 10, 5},
        {"a zero byte before M02", board + std::string(1, '\0') + "M02*", false, 0,
         {";ERROR: Zero byte, not a text file; line:5"}},
        {"MO and MI are no end", "%MOMM*%\n%MIA0B0*%\n" + zeros, false, 0,
         {";ERROR: Zero byte, not a text file; line:3"}},
        {"ended by M02", board + "M02*\n", true, 1, {}},
        {"ended by M00", board + "M00*\n", true, 1, {}},
        {"no end", board + "\n  \n", false, 1, {";ERROR: M02 missing; line:4"}},
        {"comments only", "G04 nothing*\n", false, 0, {";ERROR: M02 missing; line:1"}},
        {"blank", "\n \n", true, 0, {}},
        {"UTF-16 with its mark", utf16, true, 1, {}},
        {"UTF-16 without its mark", utf16.substr(2), false, 0, {";ERROR: Zero byte, not a text file; line:1"}},
        {"a zero byte on line 3", std::string("G04 a*\nG04 b*\nG04 \0*\nM02*\n", 26), false, 0,
         {";ERROR: Zero byte, not a text file; line:3"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Converter c;
        // Passes pointer and length, so zero bytes inside the data do not shorten it. Unlike Feed,
        // which skips such bytes, this entry refuses them ahead of the end code.
        EXPECT_EQ(k.ok, c.gerber.ParseFileBytes(k.bytes.data(), k.bytes.size()));
        EXPECT_EQ(k.objects, c.gerber.objects.size());
        EXPECT_EQ(k.comments, c.Comments());
        EXPECT_EQ(k.trailing, c.gerber.trailingBytes);
        // The line of the end code is compared just for rows with bytes left over; the others do
        // not state one.
        if (k.trailing > 0) {
            EXPECT_EQ(k.endLine, c.gerber.endLine);
        }
    }
}
} // namespace
