// Numbers written to the tool table, the coordinate systems and the
// parameter file read back exactly as written, however long their text (a
// line of twelve numbers near 1e300 is far longer than a line buffer).

#include <gtest/gtest.h>

#include "StateTestSupport.h"
#include "TestSupport.h"

#include <filesystem>
#include <locale.h>
#include <memory>

#include "core/TextHelpers.h"
#include "interp/CoordSysTable.h"
#include "interp/InterpState.h"
#include "interp/NamedParams.h"
#include "interp/ToolTable.h"

using namespace Interpreter;
namespace fs = std::filesystem;

namespace
{
// The value of a number's file text as the C library reads it in the C locale.
double AsWritten(double v)
{
    // The expectation is the value of the formatted text, not v itself, so digits that
    // FormatDouble drops count as no error here; what must survive is the number the text stands
    // for.
    char text[kDoubleTextSize];
    FormatDouble(text, v);
    // Made once and kept for the whole run. Reading with an explicit C locale keeps the decimal
    // point a point, even if the process locale uses a comma.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", (locale_t) 0);
    return strtod_l(text, nullptr, c);
}

// The extremes of a double and numbers that are awkward in decimal: 9007199254740993 is 2^53 + 1,
// which a double cannot hold, so the literal is already ...992; 1e22 is the last power of ten held
// exactly and 1e23 the first that is not; 5e-324 is the smallest positive value.
const double kValues[] = {1e300,  -1e300, 1.7976931348623157e308, 9007199254740993.0, 123456789.123456,
                          0.1,    -2.5e-6, 4.35, 1e22, 1e23, 5e-324};
} // namespace

TEST(ProfileFileNumbers, EveryWrittenNumberReadsBackAsWritten)
{
    TestSupport::TempDir dir("brev-numbers");
    for (double v : kValues)
    {
        SCOPED_TRACE(v);
        const double expected = AsWritten(v);

        auto tools = std::make_unique<ToolTableCls>();
        ToolRec* t = tools->Get(1);
        t->number = 1;
        t->diameter = v;
        for (int i = 0; i < 9; ++i)
            t->offsets.AxisRef(i) = v;
        t->I = t->J = v;
        auto back = std::make_unique<ToolTableCls>();
        ASSERT_EQ(1, StateTestSupport::ParseText(*back, tools->Format()));
        // EXPECT_EQ is exact on purpose: EXPECT_DOUBLE_EQ would forgive a difference of a few
        // units in the last place.
        EXPECT_EQ(expected, back->Get(1)->diameter);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(expected, back->Get(1)->offsets.GetAxis(i)) << i;
        EXPECT_EQ(expected, back->Get(1)->I);
        EXPECT_EQ(expected, back->Get(1)->J);

        auto coords = std::make_unique<CoordSysTableCls>();
        CoordSysRec* c = coords->Get(3);
        c->number = 3;
        for (int i = 0; i < 9; ++i)
            c->offsets.AxisRef(i) = v;
        c->rotation = v;
        auto coordsBack = std::make_unique<CoordSysTableCls>();
        ASSERT_EQ(1, StateTestSupport::ParseText(*coordsBack, coords->Format()));
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(expected, coordsBack->Get(3)->offsets.GetAxis(i)) << i;
        EXPECT_EQ(expected, coordsBack->Get(3)->rotation);

        auto state = std::make_unique<ProgramStateCls>();
        for (int i = 0; i < 9; ++i)
        {
            state->modal.workOffset.AxisRef(i) = v;
            state->modal.home1.AxisRef(i) = v;
            state->modal.home2.AxisRef(i) = v;
        }
        // The file name is the same for each value, so the read must find this round's numbers and
        // not those the round before left.
        const fs::path params = dir.path / "Parameters.txt";
        ASSERT_EQ(0, WriteParameters(*state, params.wstring()));
        // Read into a fresh state, so a position missing from the file cannot pass by still
        // holding v.
        auto again = std::make_unique<ProgramStateCls>();
        MachineTablesCls tables;
        ASSERT_EQ(0, ReadParameters(*again, tables, params.wstring(), nullptr));
        for (int i = 0; i < 9; ++i)
        {
            EXPECT_EQ(expected, again->modal.workOffset.GetAxis(i)) << i;
            EXPECT_EQ(expected, again->modal.home1.GetAxis(i)) << i;
            EXPECT_EQ(expected, again->modal.home2.GetAxis(i)) << i;
        }
    }
}
