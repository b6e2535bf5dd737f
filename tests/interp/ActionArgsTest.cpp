// Action arguments: integer words round halves away from zero, unsigned words
// turn negative values into 0, and the defaults of the words a line leaves out.

#include "CmdRunSupport.h"

using namespace Interpreter;

namespace
{
// Runs short programs through Run and checks the numbers that their words leave in the modal state
// or in the collected motion records. Run gives -1 when a program ends normally and 1 for the
// refused tool number here, with the message in Error. The modal state and the records belong to
// the latest run, so the checks follow directly after the Run call they are about.
class ActionArgsTest : public CmdRunTest
{
};
} // namespace

TEST_F(ActionArgsTest, IntegerWordsRoundHalvesAwayFromZero)
{
    struct Row
    {
        const char* line;
        int selected, current;
    };
    const Row rows[] = {{"T2.5", 3, 0}, {"T2.49", 2, 0}, {"M61 Q1.5", 2, 2}, {"M61 Q0.4", 0, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        // M61 Q0 first puts both tools at 0, so a row cannot pass on what the row before it left.
        // T2.5 then gives selected 3 with current still 0, while M61 Q1.5 sets both to 2.
        ASSERT_EQ(-1, Run(std::string("M61 Q0\n") + row.line + "\nM2\n")) << Error();
        EXPECT_EQ(row.selected, Modal().selectedTool);
        EXPECT_EQ(row.current, Modal().currentTool);
    }
    // -0.5 rounds to -1, which is no tool.
    EXPECT_EQ(1, Run("T-0.5\nM2\n"));
    EXPECT_EQ("Tool number is not valid", Error());

    ASSERT_EQ(-1, Run("M62 P2.5 Q0.5\nM2\n")) << Error();
    const auto out = Records(MotionCmd::Output);
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(3, out[0].output.number);
    EXPECT_EQ(1, out[0].output.value);
}

TEST_F(ActionArgsTest, UnsignedWordsTurnNegativeIntoZero)
{
    // Stored in a byte without the clamp, -5 would wrap to 251 and -300 to 212.
    for (const char* line : {"M64 H1 Q-5", "M65 Q-300", "M66 H1 Q-2"}) {
        SCOPED_TRACE(line);
        ASSERT_EQ(-1, Run(std::string(line) + "\nM2\n")) << Error();
        bool seen = false;
        for (const MotionCmd::Data& r : collector.records) {
            const uint8_t* data = nullptr;
            int length = -1;
            if (r.type == MotionCmd::ExtOut) {
                data = r.extOut.data;
                length = r.extOut.length;
            } else if (r.type == MotionCmd::TXOut) {
                data = r.txOut.data;
                length = r.txOut.length;
            } else if (r.type == MotionCmd::I2C) {
                data = r.i2c.data;
                length = r.i2c.length;
            }
            if (data == nullptr)
                continue;
            seen = true;
            EXPECT_EQ(1, length);
            EXPECT_EQ(0, data[0]);
        }
        // Without this, a program that sent no data record at all would pass the loop unnoticed.
        EXPECT_TRUE(seen);
    }
}

TEST_F(ActionArgsTest, ProbeDwellAndSpindleModeWords)
{
    ASSERT_EQ(-1, Run("G38.3 X5 F100\nM2\n")) << Error();
    auto probes = Records(MotionCmd::Probe);
    ASSERT_EQ(1u, probes.size());
    EXPECT_EQ(3, probes[0].probe.probeMode);
    EXPECT_EQ(0, probes[0].probe.probeValue);

    ASSERT_EQ(-1, Run("G31 X5 P1 F100\nM2\n")) << Error();
    probes = Records(MotionCmd::Probe);
    // Still one record: the probe of the run before must not be counted again.
    ASSERT_EQ(1u, probes.size());
    EXPECT_EQ(2, probes[0].probe.probeMode);
    EXPECT_EQ(1, probes[0].probe.probeValue);

    ASSERT_EQ(-1, Run("G4 P0.5\nM2\n")) << Error();
    const auto delays = Records(MotionCmd::Delay);
    ASSERT_EQ(1u, delays.size());
    EXPECT_DOUBLE_EQ(0.5, delays[0].delay.seconds);
    EXPECT_EQ(1, delays[0].delay.sync);

    // G97 leaves the maximum speed that G96 D set.
    ASSERT_EQ(-1, Run("G96 D1800 S50\nG97\nM2\n")) << Error();
    EXPECT_EQ(0, Modal().spindleMode);
    EXPECT_DOUBLE_EQ(1800, Modal().spindleMaxSpeed);
}
