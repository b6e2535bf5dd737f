// The Gerber reader: statements against the objects it collects and the
// comment lines it writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "GerberTestSupport.h"

namespace
{
using GerberTest::Converter;
constexpr double kIn = kGerberInchCoordinate;

struct ParseCase
{
    const char* name;
    std::string text;
    bool ok;
    std::vector<std::string> comments;
    std::function<void(const Gerber2GCode&)> check;
};

void ExpectPoint(const GerberObject& o, int k, double x, double y)
{
    ASSERT_NE(nullptr, o.GetPoint(k));
    EXPECT_NEAR(x, o.GetPoint(k)->x, 1e-9);
    EXPECT_NEAR(y, o.GetPoint(k)->y, 1e-9);
    EXPECT_EQ(0, o.GetPoint(k)->z);
}

TEST(GerberParse, StatementsByTable)
{
    const std::vector<ParseCase> cases = {
        {"inch coordinates in format 2.4", "%FSLAX24Y24*%\nX12345Y-6789D02*\n", true, {},
         [](const Gerber2GCode& g) {
             EXPECT_DOUBLE_EQ(1.2345 * kIn, g.prevX);
             EXPECT_DOUBLE_EQ(-0.6789 * kIn, g.prevY);
             EXPECT_TRUE(g.objects.empty());
         }},
        {"trailing zeros omitted are filled up", "%FSTAX24Y24*%%MOMM*%X-12Y3D02*", true, {},
         [](const Gerber2GCode& g) {
             EXPECT_DOUBLE_EQ(-12.0, g.prevX);
             EXPECT_DOUBLE_EQ(30.0, g.prevY);
         }},
        {"modal D01 draws again", "%MOMM*%\nG01X100Y100D01*\nX200*\n", true, {},
         [](const Gerber2GCode& g) {
             ASSERT_EQ(1u, g.objects.size());
             const GerberObject& t = *g.objects[0];
             EXPECT_EQ(GerberObject::kTrack, t.type);
             EXPECT_EQ(nullptr, t.aperture);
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
             EXPECT_TRUE(g.objects.empty());
             ASSERT_NE(nullptr, g.currentAperture);
             EXPECT_EQ(10, g.lastDCode);
         }},
        {"G00 stops the parse", "G04 first*\nG00X0Y0*\nX1D03*", false, {";ERROR: G; line:2"},
         [](const Gerber2GCode& g) { EXPECT_TRUE(g.objects.empty()); }},
        {"LPC ends the open track; later objects are clear", "%MOMM*%X0Y0D02*X1000D01*%LPC*%X2000D01*D03*", true, {},
         [](const Gerber2GCode& g) {
             ASSERT_EQ(3u, g.objects.size());
             EXPECT_FALSE(g.objects[0]->clear);
             EXPECT_EQ(2, g.objects[0]->GetPointCount());
             EXPECT_TRUE(g.objects[1]->clear);
             ExpectPoint(*g.objects[1], 0, 1, 0);
             EXPECT_TRUE(g.objects[2]->clear);
             EXPECT_EQ(GerberObject::kFlash, g.objects[2]->type);
         }},
        {"one extended block is one statement", "%FSLAX24Y24*MOMM*%", true, {},
         [](const Gerber2GCode& g) {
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
             const auto* r = dynamic_cast<const GerberApertureRectangle*>(g.apertures.at(0).get());
             ASSERT_NE(nullptr, r);
             EXPECT_EQ(2, r->sizeX);
             EXPECT_EQ(2, r->sizeY);
         }},
        {"inch aperture sizes and holes", "%ADD13C,0.1X0.05*%", true, {},
         [](const Gerber2GCode& g) {
             const auto* c = dynamic_cast<const GerberApertureCircle*>(g.apertures.at(0).get());
             ASSERT_NE(nullptr, c);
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
             ASSERT_EQ(2u, m->primitives.size());
             EXPECT_DOUBLE_EQ(0.5, m->primitives[0].points[0].x);
             EXPECT_DOUBLE_EQ(0.25, m->primitives[1].points[0].x);
             EXPECT_EQ(-1, m->primitives[1].Exposure());
         }},
        {"a second macro of one name is ignored", "%AMA*1,1,1,0,0*%%AMA*1,1,2,0,0*%", true, {},
         [](const Gerber2GCode& g) {
             ASSERT_EQ(1u, g.macros.size());
             EXPECT_EQ("*1,1,1,0,0*", g.macros[0]->body);
         }},
        {"a failing macro", "%AMB*1,1,1/0,0,0*%%ADD16B*%", false,
         {";ERROR: Macro definition; line:1", ";ERROR: AD; line:1"}, nullptr},
        {"full circle in multi-quadrant mode", "%MOMM*%X1000Y0D02*G75*G03X1000Y0I-1000J0D01*", true, {},
         [](const Gerber2GCode& g) {
             ASSERT_EQ(1u, g.objects.size());
             // the start point, 34 intermediate points and the end
             ASSERT_EQ(36, g.objects[0]->GetPointCount());
             ExpectPoint(*g.objects[0], 0, 1, 0);
             ExpectPoint(*g.objects[0], 35, 1, 0);
             for (const Vector3& p : g.objects[0]->points)
                 EXPECT_NEAR(1, std::hypot(p.x, p.y), 1e-9);
         }},
        {"the same in single-quadrant mode adds nothing", "%MOMM*%X1000Y0D02*G74*G03X1000Y0I1000J0D01*", true, {},
         [](const Gerber2GCode& g) {
             ASSERT_EQ(1u, g.objects.size());
             EXPECT_EQ(1, g.objects[0]->GetPointCount());
         }},
        {"single-quadrant signs from the direction", "%MOMM*%X1000Y0D02*G74*G02X0Y-1000I1000J0D01*", true, {},
         [](const Gerber2GCode& g) {
             ASSERT_EQ(1u, g.objects.size());
             EXPECT_DOUBLE_EQ(-1, g.i);
             for (const Vector3& p : g.objects[0]->points) {
                 EXPECT_NEAR(1, std::hypot(p.x, p.y), 1e-9);
                 EXPECT_LE(p.y, 1e-12);
             }
         }},
        {"an arc of radius 0 is a jump, not a failure", "%MOMM*%G75*G02X1000Y0I0J0D01*", true, {},
         [](const Gerber2GCode& g) { ExpectPoint(*g.objects.at(0), g.objects[0]->GetPointCount() - 1, 1, 0); }},
        {"a block beginning with I is no data block", "%MOMM*%X0Y0D02*X1000D01*I1J1*", true,
         {";Unsupported & deprecated code I1; line:1"},
         [](const Gerber2GCode& g) { EXPECT_EQ(nullptr, g.currentPath); }},
        {"regions and G37", "%MOMM*%G36*X0Y0D02*X1000D01*Y1000D01*G37*X0D01*", true, {},
         [](const Gerber2GCode& g) {
             ASSERT_EQ(1u, g.objects.size());
             EXPECT_EQ(GerberObject::kRegion, g.objects[0]->type);
             EXPECT_EQ(4, g.objects[0]->GetPointCount());
         }},
        {"a select of an undefined aperture", "%ADD10C,1*%D10*D11*X1D03*", true, {},
         [](const Gerber2GCode& g) { EXPECT_EQ(nullptr, g.objects.at(0)->aperture); }},
        {"step and repeat is not applied", "%SRX2Y2I1J1*%\n", true, {";Unsupported code SR; line:1"}, nullptr},
        {"deprecated image parameters", "%IPNEG*%%IR90*%%MIA1B0*%%OFA1B0*%%SFA2B1*%%IPPOS*%%IN x*%%ASAXBY*%", true,
         {";Unsupported & deprecated code IP; line:1", ";Unsupported & deprecated code IR; line:1",
          ";Unsupported & deprecated code MI; line:1", ";Unsupported & deprecated code OF; line:1",
          ";Unsupported & deprecated code SF"},
         [](const Gerber2GCode& g) { EXPECT_DOUBLE_EQ(kIn, g.offsetA); }},
        {"a statement cut across lines reads as on one", "%MO\nMM*%X10\n00Y0D0\n3*", true, {},
         [](const Gerber2GCode& g) { ExpectPoint(*g.objects.at(0), 0, 1, 0); }},
        {"a block opening after data on one line", "%MOMM*%X1000Y1000D03*%LPC*%X0Y0D03*", true, {},
         [](const Gerber2GCode& g) {
             ASSERT_EQ(2u, g.objects.size());
             EXPECT_TRUE(g.objects[1]->clear);
         }},
        {"a block still open at the end", "%MOMM*%\n%ADD10C,1*\nX0Y0D03*\n", false, {";ERROR: %; line:4"}, nullptr},
        {"a coordinate beyond the limit", "X9999999999999999Y0D02*", false,
         {";ERROR: Value out of range; line:1"}, nullptr},
        {"too many polygon vertices", "%ADD10P,1X200000*%", false,
         {";ERROR: Value out of range; line:1", ";ERROR: AD; line:1"}, nullptr},
        {"an aperture beyond the limit", "%MOMM*%%ADD10C,9999999999999*%", false,
         {";ERROR: Value out of range; line:1", ";ERROR: AD; line:1"}, nullptr},
        {"an arc of too many steps", "%MOMM*%G75*X0Y0D02*G03X0Y0I500000000000J0D01*", false,
         {";ERROR: Value out of range; line:1"}, nullptr},
        {"an unknown MO", "%MOXX*%", false, {";ERROR: MO; line:1"}, nullptr},
        {"NUL bytes are skipped", std::string("G04 a\0b*\n\0\n  \n", 14) + "%MOMM*%X1000D03*", true, {},
         [](const Gerber2GCode& g) { ExpectPoint(*g.objects.at(0), 0, 1, 0); }},
        {"an empty text", "", true, {}, [](const Gerber2GCode& g) { EXPECT_TRUE(g.objects.empty()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Converter conv;
        EXPECT_EQ(c.ok, conv.Feed(c.text));
        EXPECT_EQ(c.comments, conv.Comments());
        if (c.check)
            c.check(conv.gerber);
    }
}

TEST(GerberParse, HelpersOnPositions)
{
    int next = 0;
    EXPECT_EQ(-1, Gerber2GCode::FindAfter("ABX", 'X', 0));
    EXPECT_EQ(3, Gerber2GCode::FindAfter("ABX1", 'X', 0));
    EXPECT_EQ(-1, Gerber2GCode::FindAfter("AB", 'X', 0));
    EXPECT_EQ(-12, Gerber2GCode::ReadInt("X-12Y", 1, &next));
    EXPECT_EQ(4, next);
    EXPECT_EQ(0, Gerber2GCode::ReadInt("XY", 1, &next));
    EXPECT_DOUBLE_EQ(1.5, Gerber2GCode::ReadDouble("C, 1.5X2", 2, &next));
    EXPECT_EQ(6, next);
    EXPECT_DOUBLE_EQ(-120000, Gerber2GCode::ReadCoordinate("X-12Y", 1, 6));
    EXPECT_DOUBLE_EQ(1.5, Gerber2GCode::ReadCoordinate("X1.5", 1, 0));
}

TEST(GerberParse, LongFileOnOneLineReadsAsSplit)
{
    std::string split = "%FSLAX24Y24*%\n%MOMM*%\n%ADD10C,0.2*%\nD10*\n";
    for (int k = 0; k < 200; ++k)
        split += "X" + std::to_string(k * 1000) + "Y" + std::to_string((k % 7) * 1000) + "D0" +
                 std::to_string(k % 3 == 0 ? 2 : 1) + "*\n";
    std::string oneLine = split;
    oneLine.erase(std::remove(oneLine.begin(), oneLine.end(), '\n'), oneLine.end());
    Converter a, b;
    ASSERT_TRUE(a.Feed(split));
    ASSERT_TRUE(b.Feed(oneLine));
    ASSERT_EQ(a.gerber.objects.size(), b.gerber.objects.size());
    for (size_t k = 0; k < a.gerber.objects.size(); ++k)
        ASSERT_EQ(a.gerber.objects[k]->points.size(), b.gerber.objects[k]->points.size());
    EXPECT_GT(a.gerber.objects.size(), 50u);
}
} // namespace
