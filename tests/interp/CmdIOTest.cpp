// Input and output commands: the records the M codes build (byte layouts of
// the data blocks included), the output image and the range checks.

#include <cstring>

#include "CmdRunSupport.h"

using namespace Interpreter;

namespace
{
// Runs short programs through the inherited fixture and compares what comes out: the records
// gathered by the collector, the output image in the modal state and the error text. The table
// tests run one command per row, pick its record with TheIORecord and flatten it with View, so
// that one set of comparisons serves every record type. Run returns -1 for a program that ended
// normally and 1 for one that failed. The image tests read Modal() after the run, and one calls
// the command methods directly to see their return codes.
class CmdIOTest : public CmdRunTest
{
};

// The payload of an input/output record as one flat view.
struct IOFields
{
    // The table rows fill these members by position, so a new or moved int would shift the
    // expected values without a compile error.
    int type = 0;
    int a = 0;   // device / number
    int b = 0;   // value
    // Holds the payload length for records with data bytes, but output.direct for an Output
    // record.
    int len = 0;
    std::vector<int> data;
    // Filled from Q for M67 to M69 and from R for M66, whose D word gives the reply length.
    int argument = 0;
    int reply = 0;
};

// Copies only the members that belong to r.type; the rest keep their zero defaults, so a row also
// states which fields its record type does not use.
IOFields View(const MotionCmd::Data& r)
{
    IOFields f;
    f.type = r.type;
    // The second bound keeps a wrong length from reading past the data block. f.len still shows
    // the length as recorded, so the mismatch fails the comparison.
    auto bytes = [&](const uint8_t* d, int n) {
        for (int i = 0; i < n && i < MotionCmd::kDataBytes; ++i)
            f.data.push_back(d[i]);
    };
    switch (r.type) {
    case MotionCmd::WaitInput: f.a = r.waitInput.device; f.b = r.waitInput.value; break;
    case MotionCmd::Output: f.a = r.output.number; f.b = r.output.value; f.len = r.output.direct; break;
    case MotionCmd::ExtOut:
        f.a = r.extOut.device; f.b = r.extOut.value; f.len = r.extOut.length;
        bytes(r.extOut.data, r.extOut.length);
        f.argument = r.extOut.argument; f.reply = r.extOut.replyLength;
        break;
    case MotionCmd::TXOut: f.len = r.txOut.length; bytes(r.txOut.data, r.txOut.length); break;
    case MotionCmd::I2C:
        f.b = r.i2c.value; f.len = r.i2c.length; bytes(r.i2c.data, r.i2c.length);
        f.argument = r.i2c.argument; f.reply = r.i2c.replyLength;
        break;
    // These three types share the input payload, so one branch reads them all.
    case MotionCmd::Input: case MotionCmd::ExtIn: case MotionCmd::Aux:
        f.a = r.input.device; f.b = r.input.value; f.argument = r.input.argument; f.reply = r.input.replyLength;
        break;
    default: break;
    }
    return f;
}

// The only input/output record of a run.
const MotionCmd::Data* TheIORecord(const std::vector<MotionCmd::Data>& records, int* count)
{
    // Stays null when nothing matches, and with several matches ends at the last one, so callers
    // check the count before using the pointer. It points into the caller's vector and is valid
    // only until that vector changes.
    const MotionCmd::Data* found = nullptr;
    *count = 0;
    for (const MotionCmd::Data& r : records)
        if ((r.type >= MotionCmd::Output && r.type <= MotionCmd::Aux) || r.type == MotionCmd::WaitInput) {
            found = &r;
            ++*count;
        }
    return found;
}
} // namespace

TEST_F(CmdIOTest, RecordsAndByteLayouts)
{
    // #1..#3 feed the parameter blocks: 8.6 rounds to 9, 257 keeps its low byte.
    const std::string params = "#1=7\n#2=8.6\n#3=257\n";
    struct Row
    {
        const char* line;
        IOFields want;
    };
    // Byte order differs by command: 300 is 1 * 256 + 44, which M64 stores as {1, 44} and M65 as
    // {44, 1}. Without L, M64 takes 1, 2 or 4 bytes, so 70000 becomes {0, 1, 17, 112}, while M66
    // needs just 3 for it. A larger L pads M64 data with leading zeros. With E, Q is the first
    // parameter number and E the count: Q1 E3 sends #1 to #3 as {7, 9, 1}.
    const Row rows[] = {
        {"M59 P3", {MotionCmd::WaitInput, 0, 3, 0, {}, 0, 0}},
        {"M62 P3 Q1", {MotionCmd::Output, 3, 1, 0, {}, 0, 0}},
        {"M62 P0 Q5", {MotionCmd::Output, 0, 5, 0, {}, 0, 0}},
        {"M64 H1 Q300", {MotionCmd::ExtOut, 1, 0, 2, {1, 44}, 0, 0}},
        {"M64 H2 Q258 L6", {MotionCmd::ExtOut, 2, 0, 6, {0, 0, 0, 0, 1, 2}, 0, 0}},
        {"M64 H1 Q70000", {MotionCmd::ExtOut, 1, 0, 4, {0, 1, 17, 112}, 0, 0}},
        {"M64 H1 Q66051 L3", {MotionCmd::ExtOut, 1, 0, 3, {1, 2, 3}, 0, 0}},
        {"M64 H1 Q200", {MotionCmd::ExtOut, 1, 0, 1, {200}, 0, 0}},
        {"M64 H1 L0", {MotionCmd::ExtOut, 1, 0, 0, {}, 0, 0}},
        {"M64 H1 P5 Q1", {MotionCmd::ExtOut, 1, 5, 1, {1}, 0, 0}},
        {"M64 H1 P5 Q0 L3", {MotionCmd::ExtOut, 1, 5, 3, {0, 0, 0}, 0, 0}},
        {"M64 H1 Q1 E3 L5", {MotionCmd::ExtOut, 1, 0, 5, {0, 0, 7, 9, 1}, 0, 0}},
        {"M64 H1 Q1 E3", {MotionCmd::ExtOut, 1, 0, 3, {7, 9, 1}, 0, 0}},
        {"M65 Q300", {MotionCmd::TXOut, 0, 0, 2, {44, 1}, 0, 0}},
        {"M65 Q16777216", {MotionCmd::TXOut, 0, 0, 4, {0, 0, 0, 1}, 0, 0}},
        {"M65 Q1 E3", {MotionCmd::TXOut, 0, 0, 3, {7, 9, 1}, 0, 0}},
        {"M65 Q1 E0", {MotionCmd::TXOut, 0, 0, 0, {}, 0, 0}},
        {"M66 H80 Q70000", {MotionCmd::I2C, 0, 80, 3, {112, 17, 1}, 0, 0}},
        {"M66 H80 Q1 E2", {MotionCmd::I2C, 0, 80, 2, {7, 9}, 0, 0}},
        {"M66 H80 Q1 E2 R4 D6", {MotionCmd::I2C, 0, 80, 2, {7, 9}, 4, 6}},
        {"M67 P2 Q5", {MotionCmd::Input, 0, 2, 0, {}, 5, 4}},
        {"M67 Q5", {MotionCmd::Input, 0, 0, 0, {}, 5, 4}},
        {"M68 H2 Q1 E0.4", {MotionCmd::ExtIn, 2, 0, 0, {}, 1, 1}},
        {"M68 H2 Q1 E3", {MotionCmd::ExtIn, 2, 0, 0, {}, 1, 3}},
        {"M68 H1 P4 Q2", {MotionCmd::ExtIn, 1, 4, 0, {}, 2, 1}},
        {"M69 P3 Q1", {MotionCmd::Aux, 0, 3, 0, {}, 1, 2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        ASSERT_EQ(-1, Run(params + row.line + "\nM2\n")) << Error();
        int count = 0;
        const MotionCmd::Data* rec = TheIORecord(collector.records, &count);
        // Must stop the test here, because the next step dereferences rec.
        ASSERT_EQ(1, count);
        const IOFields got = View(*rec);
        EXPECT_EQ(row.want.type, got.type);
        EXPECT_EQ(row.want.a, got.a);
        EXPECT_EQ(row.want.b, got.b);
        EXPECT_EQ(row.want.len, got.len);
        EXPECT_EQ(row.want.data, got.data);
        EXPECT_EQ(row.want.argument, got.argument);
        EXPECT_EQ(row.want.reply, got.reply);
        // Line indexes start at 0 and the three parameter lines come first, so the command is at
        // index 3.
        EXPECT_EQ(3, rec->lineIndex);
    }
}

TEST_F(CmdIOTest, ParameterBlockOfMoreThanTheRecordHoldsIsCut)
{
    // Asks for 600 parameters starting at #10. The run still succeeds with the block cut to 480
    // bytes, whereas an M64 length of 481 is an error.
    ASSERT_EQ(-1, Run("#10=65\nM65 Q10 E600\nM2\n")) << Error();
    const auto tx = Records(MotionCmd::TXOut);
    ASSERT_EQ(1u, tx.size());
    EXPECT_EQ(480, tx[0].txOut.length);
    EXPECT_EQ(65, tx[0].txOut.data[0]);
    // #11 was never assigned and is sent as 0.
    EXPECT_EQ(0, tx[0].txOut.data[1]);
}

TEST_F(CmdIOTest, PwmAndServoRecordsAndOutputImage)
{
    gSettings.ioOutputRCServoLo = 800;
    gSettings.ioOutputRCServoHi = 2400;
    ASSERT_EQ(-1, Run("M63 P1 Q40\nM63 P2 R50\nM63 P3 Q25 E1000\nM63 P4 Q30\nM63 P4 Q0\nM2\n")) << Error();
    const auto pwm = Records(MotionCmd::OutputPWM);
    // Switching off with Q0 also sends a record, hence five for five commands.
    ASSERT_EQ(5u, pwm.size());
    EXPECT_EQ(1, pwm[0].outputPWM.number);
    EXPECT_DOUBLE_EQ(50, pwm[0].outputPWM.frequency);
    EXPECT_DOUBLE_EQ(40, pwm[0].outputPWM.duty);
    // Servo position 50 with the default pulse widths: 1600 of 20000 us.
    EXPECT_EQ(2, pwm[1].outputPWM.number);
    EXPECT_DOUBLE_EQ(50, pwm[1].outputPWM.frequency);
    EXPECT_DOUBLE_EQ(8, pwm[1].outputPWM.duty);
    // E sets the frequency; the first command has no E and got 50.
    EXPECT_DOUBLE_EQ(1000, pwm[2].outputPWM.frequency);
    EXPECT_DOUBLE_EQ(25, pwm[2].outputPWM.duty);

    const ModalStateCls& m = Modal();
    // The image is indexed from 0, so P1 is entry 0 and P4 is entry 3.
    EXPECT_TRUE(m.outputOn[0]);
    EXPECT_DOUBLE_EQ(50, m.outputFreq[0]);
    EXPECT_DOUBLE_EQ(40, m.outputDuty[0]);
    // Duty 0 marks the output off with frequency 0.
    EXPECT_FALSE(m.outputOn[3]);
    EXPECT_DOUBLE_EQ(0, m.outputFreq[3]);
    EXPECT_DOUBLE_EQ(0, m.outputDuty[3]);
}

TEST_F(CmdIOTest, OutputImageFollowsSingleOutputsAndPatterns)
{
    ASSERT_EQ(-1, Run("M63 P2 Q30\nM62 P0 Q5\nM2\n")) << Error();
    // P0 writes Q as a bit pattern over the outputs: 5 is binary 101, which turns on entries 0 and
    // 2. It also clears the frequency and duty that M63 left on output 2.
    EXPECT_EQ(5, Modal().outputBits);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(i == 0 || i == 2, Modal().outputOn[i]);
        EXPECT_DOUBLE_EQ(0, Modal().outputFreq[i]);
        EXPECT_DOUBLE_EQ(0, Modal().outputDuty[i]);
    }
    ASSERT_EQ(-1, Run("M62 P0 Q5\nM62 P2 Q1\nM62 P1 Q0\nM2\n")) << Error();
    // Single outputs change one bit each: 5 becomes 7 when P2 is set, then 6 when P1 is cleared.
    EXPECT_EQ(6, Modal().outputBits);
    EXPECT_FALSE(Modal().outputOn[0]);
    EXPECT_TRUE(Modal().outputOn[1]);
    EXPECT_TRUE(Modal().outputOn[2]);
}

TEST_F(CmdIOTest, RefusedRecordLeavesOutputImage)
{
    ASSERT_EQ(-1, Run("M2\n")) << Error();
    Modal().outputBits = 0;
    // With the collector refusing records, both commands must return 2 and leave the image as it
    // was; otherwise it would show outputs that were never switched.
    collector.refuse = true;
    EXPECT_EQ(2, interp->exec.Cmd_Output(0, 3, 1));
    EXPECT_EQ(2, interp->exec.Cmd_OutputPWM(0, 2, 100, 50));
    EXPECT_EQ(0, Modal().outputBits);
    EXPECT_FALSE(Modal().outputOn[2]);
    EXPECT_FALSE(Modal().outputOn[1]);
    EXPECT_DOUBLE_EQ(0, Modal().outputDuty[1]);
}

TEST_F(CmdIOTest, Errors)
{
    struct Row
    {
        const char* line;
        const char* message;
    };
    // Several rows pin which words exclude each other: R on M63 rules out Q and E, L0 on M64 rules
    // out P and E, and M66 takes R and D only together and only with E. A parameter block longer
    // than L gives the same size message as L481. For a block that runs out of range, the message
    // names its first parameter.
    const Row rows[] = {
        {"M59 P0", "Value P must be beween 1 and 8"},
        {"M62 P9 Q1", "Value P must be beween 1 and 8"},
        {"M63 P9 Q1", "Value P must be beween 1 and 8"},
        {"M63 P1", "Command 'M63' without required 'Q' word"},
        {"M63 P1 R3 E2", "'E' word without command that uses it"},
        {"M63 P1 R3 Q2", "'Q' word without command that uses it"},
        {"M64 H1 L0 P2", "'P' word without command that uses it"},
        {"M64 H1 L0 E2", "'E' word without command that uses it"},
        {"M64 H3 Q1", "Value H must be beween 1 and 2"},
        {"M64 H1 Q1 L481", "Maximum data size is 480"},
        {"M64 H1 P1 Q1 L481", "Maximum data size is 480"},
        {"M64 H1 Q1 E3 L2", "Maximum data size is 480"},
        {"M64 H1 Q4999 E5", "Parameter is out of range '4999'"},
        {"M64 H1 Q0 E2", "Parameter is out of range '0'"},
        {"M66 H1 Q1 R2", "'R' word without command that uses it"},
        {"M66 H1 Q1 D2", "'D' word without command that uses it"},
        {"M66 H1 Q1 E2 D2", "'D' word without command that uses it"},
        {"M66 H1 Q1 E2 R2", "Command 'M66' without required 'D' word"},
        {"M67 P9 Q1", "Value P must be beween 1 and 8"},
        {"M68 H1 P2 Q1 E1", "'E' word without command that uses it"},
        {"M68 H0 Q1", "Value H must be beween 1 and 2"},
        {"M69 P5 Q1", "Value P must be beween 1 and 4"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(1, Run(std::string(row.line) + "\nM2\n"));
        EXPECT_EQ(row.message, Error());
        int count = 0;
        TheIORecord(collector.records, &count);
        // A refused command must leave no input/output record behind, not even a partial one.
        EXPECT_EQ(0, count);
        // The run ended with an End record all the same.
        ASSERT_FALSE(collector.records.empty());
        EXPECT_EQ(MotionCmd::End, collector.records.back().type);
    }
}
