/*
 * Feeds single lines to the line reader and checks the values, collected assignments and error
 * messages that come out. Most expressions are read as the value of an X word through
 * ExprReader::Value, whole lines through Read. Tests prepare numbered and named parameters, units,
 * offsets or the active frame in the state first, since the reader looks them up while it reads.
 * Assignments land in the block and leave the state alone, so a parameter set up once serves later
 * reads in the same test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include "interp/InterpState.h"
#include "interp/LineReader.h"
#include "interp/SystemParams.h"

#include "ReaderTestSupport.h"

using namespace Interpreter;

namespace
{

// A reader linked to a parameter set of its own, in a started program.
struct ExprReader : ReaderRig
{
    // Reads "X<value>" and gives the X word's value.
    int Value(const std::string& text, double* value)
    {
        // The X in front makes the text a complete word, so the reader evaluates it as it would in
        // a program. The value is copied even after a failure and means something only when the
        // result is 0.
        const int r = Read("X" + text);
        *value = block.X.value;
        return r;
    }
};

// One row of a table: the text after the X and either its value or the exact message. When error
// is set, value is not looked at.
struct ValueCase
{
    const char* text;
    double value;        // NaN: expect NaN
    const char* error;   // null: expect success
};

} // namespace

TEST(ReaderExpr, ValuesAndErrorsTable)
{
    ExprReader r;
    // These make the indirect rows work: ##2 reads #2 = 1 and then #1 = 3, and #[2*1+3] reads #5 =
    // -2.5.
    r.state.numbered[1] = 3;
    r.state.numbered[2] = 1;
    r.state.numbered[5] = -2.5;
    // By default a function outside its domain gives NaN, even log[0], where the C library gives
    // minus infinity. The operators are stricter: 1/0 and a fractional power of a negative number
    // are errors in this mode too.
    const double nan = std::nan("");
    // Rules the rows pin down: powers group from the left, so 2**3**2 is 8**2 = 64 and not 512; a
    // sign binds before a power, so -8**2 is 64; mod gives no negative result, so -7 mod 3 is 2;
    // eq accepts a difference of 0.0000005 but not 0.000002; fix rounds down and trunc towards
    // zero. A shift by 32 gives 0, while 257 acts as 1. The hex row stays within 32 bits. sin
    // takes a sum as its argument, but atan2 needs brackets around one.
    const ValueCase cases[] = {
        {"[1+2*3]", 7, nullptr},
        {"[2**3**2]", 64, nullptr},
        {"[10-2-3]", 5, nullptr},
        {"[2*3+4*5]", 26, nullptr},
        {"[1+2*3**2-4/2]", 17, nullptr},
        {"[1 lt 2 and 3 gt 2]", 1, nullptr},
        {"[1+1 eq 2]", 1, nullptr},
        {"[7 mod -3]", 1, nullptr},
        {"[-7 mod 3]", 2, nullptr},
        {"[7 MOD 3]", 1, nullptr},
        {"[1 eq 1.0000005]", 1, nullptr},
        {"[1 ne 1.000002]", 1, nullptr},
        {"[2 ge 2]", 1, nullptr},
        {"[2 le 1]", 0, nullptr},
        {"[0 or 0]", 0, nullptr},
        {"[1 xor 1]", 0, nullptr},
        {"[-8**2]", 64, nullptr},
        {"--5", 5, nullptr},
        {"-#1", -3, nullptr},
        {"##2", 3, nullptr},
        {"#[2*1+3]", -2.5, nullptr},
        {"[[1+2]*[3+4]]", 21, nullptr},
        {"sin[30]", 0.5, nullptr},
        {"sin[30+60]", 1, nullptr},
        {"cos[60]", 0.5, nullptr},
        {"atan2[1, 1]", 45, nullptr},
        {"atan2[#2, [#1-2]]", 45, nullptr},
        {"ASIN[1]", 90, nullptr},
        {"pi[]", 3.141592653589793, nullptr},
        {"sqrt[16]", 4, nullptr},
        {"sqr[3]", 9, nullptr},
        {"abs[-2]", 2, nullptr},
        {"deg[pi[]]", 180, nullptr},
        {"pow[2, 10]", 1024, nullptr},
        {"exp10[2]", 100, nullptr},
        {"exp2[3]", 8, nullptr},
        {"log10[1000]", 3, nullptr},
        {"log2[8]", 3, nullptr},
        {"min[3, 2]", 2, nullptr},
        {"max[3, 2]", 3, nullptr},
        {"hex[ff]", 255, nullptr},
        {"hex[ 1FFFFFFFF ]", 4294967295.0, nullptr},
        {"bin[101]", 5, nullptr},
        {"not[-5]", 1, nullptr},
        {"not[3]", 0, nullptr},
        {"and[6, 3]", 2, nullptr},
        {"or[6, 3]", 7, nullptr},
        {"xor[6, 3]", 5, nullptr},
        {"shl[1, 31]", 2147483648.0, nullptr},
        {"shl[1, 32]", 0, nullptr},
        {"shr[256, 4]", 16, nullptr},
        {"shl[1, 257]", 2, nullptr},
        {"round[2.5]", 3, nullptr},
        {"round[-2.5]", -3, nullptr},
        {"fix[-1.5]", -2, nullptr},
        {"fup[1.2]", 2, nullptr},
        {"trunc[-1.7]", -1, nullptr},
        {"exists[#<nothing>]", 0, nullptr},
        {"exists[#<_units>]", 1, nullptr},
        {"exists[#<_probe_x>]", 0, nullptr},
        {"sqrt[-1]", nan, nullptr},
        {"log[0]", nan, nullptr},
        {"[1/0]", 0, "Invalid argument for '/'"},
        {"[[-8]**[1/3]]", 0, "Invalid argument for '**'"},
        {"atan2[1+1, 1]", 0, "Unexpected character '+'"},
        {"hex[]", 0, "Invalid number "},
        {"bin[2]", 0, "Invalid number "},
        {"exists[1]", 0, "Unexpected character '1'"},
        {"#<nothing>", 0, "Parameter does not exist 'nothing'"},
        {"#5001", 0, "Parameter is out of range '5001'"},
        {"#-1", 0, "Parameter is out of range '-1'"},
        {"#1.5", 0, "Invalid number "},
        {"#<>", 0, "Invalid parameter name"},
        {"#<abc", 0, "Unclosed parameter 'abc'"},
        {"[1+2", 0, "Missing right expression bracket"},
        {"[1 foo 2]", 0, "Unknown operator 'foo'"},
        {"[1 ? 2]", 0, "Unknown operator '?'"},
        {"frob[1]", 0, "Unknown function 'frob'"},
        {"sin 30", 0, "Missing left expression bracket"},
        {"pi[1]", 0, "Missing right expression bracket"},
        {"min[1, 2", 0, "Missing right expression bracket"},
        {"tomachine[1, 9]", 0, "Invalid argument for 'TOMACHINE'"},
        {"towork[1, -1]", 0, "Invalid argument for 'TOWORK'"},
        {"[1+", 0, "Unexpected end of line"},
        {"abc", 0, "Unknown function 'abc'"},
    };
    for (const ValueCase& c : cases)
    {
        double v = 0;
        const int result = r.Value(c.text, &v);
        if (c.error == nullptr)
        {
            // ASSERT ends the table at the first row that fails to read, whereas a wrong value or
            // message lets the remaining rows run.
            ASSERT_EQ(result, 0) << c.text << ": " << r.errors.GetMessage();
            // NaN equals nothing, itself included, so EXPECT_NEAR could not check it.
            if (std::isnan(c.value))
                EXPECT_TRUE(std::isnan(v)) << c.text << " gave " << v;
            else
                EXPECT_NEAR(v, c.value, 1e-9) << c.text;
        }
        else
        {
            EXPECT_NE(result, 0) << c.text;
            EXPECT_STREQ(r.errors.GetMessage(), c.error) << c.text;
        }
    }
}

// With strictNumbers set, the domain errors that otherwise give NaN fail the read and name the
// function. Reading a parameter whose value is NaN fails as well.
TEST(ReaderExpr, StrictNumbersTurnDomainErrorsIntoErrors)
{
    ExprReader r;
    r.reader.strictNumbers = true;
    const ValueCase cases[] = {
        {"sqrt[-1]", 0, "Invalid argument for 'SQRT'"},
        {"atan2[0, 0]", 0, "Invalid argument for 'ATAN2'"},
        {"pow[-8, 0.5]", 0, "Invalid argument for 'POW'"},
        {"log[0]", 0, "Invalid argument for 'LOG'"},
        {"log10[-1]", 0, "Invalid argument for 'LOG10'"},
        {"log2[0]", 0, "Invalid argument for 'LOG2'"},
        {"#<_probe_x>", 0, "Invalid number 'NAN'"},
    };
    for (const ValueCase& c : cases)
    {
        double v = 0;
        EXPECT_NE(r.Value(c.text, &v), 0) << c.text;
        EXPECT_STREQ(r.errors.GetMessage(), c.error) << c.text;
    }
    double v = 0;
    // A negative base is still fine with a whole exponent: only a power with no real result is
    // refused.
    EXPECT_EQ(r.Value("pow[-8, 3]", &v), 0);
    EXPECT_DOUBLE_EQ(v, -512);
}

TEST(ReaderExpr, TimeFunctions)
{
    ExprReader r;
    double v = 0;
    const double before = (double)std::time(nullptr);
    ASSERT_EQ(r.Value("datetime[]", &v), 0);
    EXPECT_GE(v, before);
    // Allows five seconds for a slow machine between the two clock reads.
    EXPECT_LE(v, before + 5);
    // 2021-03-04 05:06:07 local time, built the way the reader takes it apart.
    struct tm parts = {};
    // struct tm counts years from 1900 and months from 0, so 121 and 2 are 2021 and March; the
    // rows below expect the calendar numbers 2021 and 3.
    parts.tm_year = 121;
    parts.tm_mon = 2;
    parts.tm_mday = 4;
    parts.tm_hour = 5;
    parts.tm_min = 6;
    parts.tm_sec = 7;
    // -1 lets mktime work out whether summer time applies on that date, so the hour comes back as
    // 5 in any time zone.
    parts.tm_isdst = -1;
    r.state.numbered[9] = (double)mktime(&parts);
    const ValueCase cases[] = {
        {"year[#9]", 2021, nullptr}, {"month[#9]", 3, nullptr},  {"day[#9]", 4, nullptr},
        {"hour[#9]", 5, nullptr},    {"minute[#9]", 6, nullptr}, {"second[#9]", 7, nullptr},
    };
    for (const ValueCase& c : cases)
    {
        ASSERT_EQ(r.Value(c.text, &v), 0) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    // A time that is not a number gives no date instead of an undefined cast.
    r.state.numbered[9] = std::nan("");
    ASSERT_EQ(r.Value("year[#9]", &v), 0);
    EXPECT_TRUE(std::isnan(v));
}

TEST(ReaderExpr, NamedParametersUnitsAndPrecision)
{
    ExprReader r;
    r.state.numbered[1] = 3;
    r.state.frames[0].localParams.SetNamedParam("pos3", 0, 0, 42);
    r.state.globalParams.SetNamedParam("_len", 0, kUnitLength, 25.4);
    r.state.globalParams.SetNamedParam("_spu", 0, kUnitStepsPerLength, 100);
    double v = 0;
    // #1 is 3, and its text is inserted into the name before the lookup, which makes pos3.
    ASSERT_EQ(r.Value("#<pos#1>", &v), 0);
    EXPECT_EQ(v, 42);
    ASSERT_EQ(r.Value("#<POS3>", &v), 0) << "names compare without regard to case";
    EXPECT_EQ(v, 42);
    ASSERT_EQ(r.Value("#<_len>", &v), 0);
    EXPECT_EQ(v, 25.4);
    // The length was stored as 25.4 with units 0; in inches it reads as 25.4 / 25.4 = 1. The
    // conversion happens on reading.
    r.state.modal.units = 1;   // inches
    ASSERT_EQ(r.Value("#<_len>", &v), 0);
    EXPECT_DOUBLE_EQ(v, 1.0);
    ASSERT_EQ(r.Value("#<_spu>", &v), 0);
    EXPECT_EQ(v, 100) << "only lengths convert";
    EXPECT_EQ(r.state.globalParams.GetNamedParam("_len"), 25.4) << "the stored value stays";
    // A system parameter reads live through the installed lookup.
    ASSERT_EQ(r.Value("#<_units>", &v), 0);
    // It follows modal.units, set to 1 above, and is given as the G code number for inches.
    EXPECT_EQ(v, 20);

    // Names in a subroutine frame are that frame's.
    r.state.frames[2].localParams.SetNamedParam("depth", 0, 0, 7);
    // frameIndex picks the local parameters in use, so depth is found now, while pos3, which lives
    // in frame 0, no longer is.
    r.state.frameIndex = 2;
    ASSERT_EQ(r.Value("#<depth>", &v), 0);
    EXPECT_EQ(v, 7);
    EXPECT_NE(r.Value("#<pos3>", &v), 0);
    EXPECT_STREQ(r.errors.GetMessage(), "Parameter does not exist 'pos3'");

    // The precision suffix and its inserted form.
    r.state.frameIndex = 0;
    r.state.numbered[4] = 2.6;
    r.state.frames[0].localParams.SetNamedParam("p3", 0, 0, 1);
    r.state.frames[0].localParams.SetNamedParam("q2.60", 0, 0, 2);
    ASSERT_EQ(r.Value("#<p#4>", &v), 0) << r.errors.GetMessage();
    EXPECT_EQ(v, 1) << "a value without precision is inserted rounded";
    r.state.globalParams.SetNamedParam("_dec", 0, 0, 2);
    r.state.frames[0].localParams.SetNamedParam("dec", 0, 0, 2.6);
    // The inner #<dec,2> reads 2.6 and inserts it with two decimals as 2.60, so the outer name
    // becomes q2.60. Without the suffix it would be q3.
    ASSERT_EQ(r.Value("#<q#<dec,2>>", &v), 0) << r.errors.GetMessage();
    EXPECT_EQ(v, 2) << "a suffix inserts that many decimals";
    // A comma in a name must be followed by a digit; otherwise the name counts as not closed.
    EXPECT_NE(r.Value("#<a,x>", &v), 0);
    EXPECT_STREQ(r.errors.GetMessage(), "Unclosed parameter 'a'");
}

TEST(ReaderExpr, LongNamesStopAtTheirBuffer)
{
    ExprReader r;
    double v = 0;
    const std::string name500(500, 'm');
    r.state.frames[0].localParams.SetNamedParam(name500.c_str(), 0, 0, 6);
    ASSERT_EQ(r.Value("#<" + name500 + ">", &v), 0) << r.errors.GetMessage();
    EXPECT_EQ(v, 6);
    // A name grown past 511 characters by an inserted value fails cleanly.
    r.state.numbered[7] = 123456789;
    // 505 letters and the 9 digits of #7 make 514 characters, three more than fit.
    const std::string grow(505, 'g');
    EXPECT_NE(r.Value("#<" + grow + "#7>", &v), 0);
    // Only the start of the message is compared, because the rest is the overlong name.
    EXPECT_EQ(std::string(r.errors.GetMessage()).rfind("Unclosed parameter '", 0), 0u);
}

TEST(ReaderExpr, AssignmentsSeeTheLineBeforeIt)
{
    ExprReader r;
    r.state.numbered[1] = 9;
    // #2 gets 9, the value #1 had before the line, because #1=2 is only noted in the block when #1
    // is read again.
    ASSERT_EQ(r.Read("#1=2 #2=#1"), 0) << r.errors.GetMessage();
    EXPECT_EQ(r.block.paramSets.Get(1), 2);
    EXPECT_EQ(r.block.paramSets.Get(2), 9);
    EXPECT_EQ(r.block.itemCount, 2);

    // For named parameters a second assignment on the line replaces the first; for numbered ones
    // it is an error, as the table below shows.
    ASSERT_EQ(r.Read("#<a>=1 #<a>=2 #< b> = [1+1]"), 0) << r.errors.GetMessage();
    EXPECT_EQ(r.block.namedParamSets.GetNamedParam("a"), 2);
    EXPECT_EQ(r.block.namedParamSets.GetNamedParam("b"), 2) << "a blank after the < is skipped";

    r.state.workPosition.SetZero();
    ASSERT_EQ(r.Read("#<_x>=5"), 0);
    EXPECT_EQ(r.block.namedParamSets.GetNamedParam("_x"), 5);
    EXPECT_EQ(r.state.workPosition.x, 0) << "an assignment is only collected by the reader";

    // The range is checked just outside both ends: 0 and 5001 are refused as targets. The last row
    // has nothing after the equal sign, so it fails for want of a value.
    struct
    {
        const char* line;
        const char* error;
    } errors[] = {
        {"#1=2 #1=3", "Unexpected"},
        {"#0=1", "Parameter is out of range '0'"},
        {"#5001=1", "Parameter is out of range '5001'"},
        {"#1 2", "Equal sign missing '1'"},
        {"#<a> 2", "Equal sign missing 'a'"},
        {"#<>=2", "Invalid parameter name"},
        {"#1=", "Unexpected end of line"},
    };
    for (const auto& e : errors)
    {
        EXPECT_NE(r.Read(e.line), 0) << e.line;
        EXPECT_STREQ(r.errors.GetMessage(), e.error) << e.line;
    }
}

TEST(ReaderExpr, WordsTakeExpressionValues)
{
    ExprReader r;
    r.state.numbered[3] = 2;
    // #3 is 2, so G[#3-1] is G1; codes are kept times ten, hence 10 in slot 1. The minus before a
    // bracket negates the whole expression: Y is -(1+1) = -2.
    ASSERT_EQ(r.Read("G[#3-1] X1e3 Y-[1+1] S#3"), 0) << r.errors.GetMessage();
    EXPECT_EQ(r.block.gCodes[1], 10);
    EXPECT_EQ(r.block.X.value, 1);
    EXPECT_TRUE(r.block.E.given) << "X1e3 is the X word 1 and the E word 3";
    EXPECT_EQ(r.block.E.value, 3);
    EXPECT_EQ(r.block.Y.value, -2);
    EXPECT_EQ(r.block.S.value, 2);
}

TEST(ReaderExpr, ToMachineAndToWork)
{
    ExprReader r;
    r.state.modal.workOffset.SetZero();
    r.state.modal.workOffset.x = 10;
    r.state.modal.workOffset.z = -5;
    r.state.workPosition.SetZero();
    r.state.machinePosition.SetZero();
    double v = 0;
    // The second argument is the axis, 0 for x and 2 for z. With the offsets 10 and -5, work 1 on
    // x is machine 1 + 10 = 11, machine 0 on z is work 0 - (-5) = 5, and work 2 on z is machine 2
    // - 5 = -3.
    ASSERT_EQ(r.Value("tomachine[1, 0]", &v), 0) << r.errors.GetMessage();
    EXPECT_DOUBLE_EQ(v, 11);
    ASSERT_EQ(r.Value("towork[0, 2]", &v), 0);
    EXPECT_DOUBLE_EQ(v, 5);
    ASSERT_EQ(r.Value("tomachine[2, 2.4]", &v), 0) << "the axis is rounded";
    EXPECT_DOUBLE_EQ(v, -3);
}

TEST(ReaderExpr, StringsWithSubstitution)
{
    ExprReader r;
    r.state.numbered[1] = 7;
    // Through O-word labels, which read their text with ReadString.
    ASSERT_EQ(r.Read("O<pt#1> sub"), 0) << r.errors.GetMessage();
    EXPECT_STREQ(r.block.oWordName.Text(), "pt7");
    ASSERT_EQ(r.Read("O<a b.c-d_e> sub"), 0);
    EXPECT_STREQ(r.block.oWordName.Text(), "a b.c-d_e");
    // Letters, digits, blanks, dots, dashes and underscores passed above; a star is refused and
    // the whole line with it.
    EXPECT_NE(r.Read("O<a*b> sub"), 0);
    EXPECT_STREQ(r.errors.GetMessage(), "Invalid string");
    // A value that is not finite inserts nothing.
    r.state.numbered[2] = std::nan("");
    ASSERT_EQ(r.Read("O<x#2y> sub"), 0);
    EXPECT_STREQ(r.block.oWordName.Text(), "xy");

    // Substitution cannot grow a label past its 511 characters: the label
    // stops there and the rest of the line is left unread.
    r.state.numbered[3] = 1234567;
    // 505 letters and the 7 digits of #3 come to 512, one too many. Reading stops before the
    // closing bracket, which is then taken for the O-word's keyword and gives the message below.
    const std::string label = "O<" + std::string(505, 'a') + "#3>";
    EXPECT_NE(r.Read(label), 0);
    EXPECT_STREQ(r.errors.GetMessage(), "Unknown O-word '>'");
    // Five letters fewer leave room: 500 + 7 = 507 characters, and the line reads to its end.
    ASSERT_EQ(r.Read("O<" + std::string(500, 'a') + "#3>"), 0) << r.errors.GetMessage();
    EXPECT_EQ(r.block.oWordName.Length(), 507);
}
