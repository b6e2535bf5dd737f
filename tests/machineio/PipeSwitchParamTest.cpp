// The pipe's "param" writes of the spindle's and the coolant's parameters on
// the simulated controller: at rest a job of their own that leaves the window
// ready for the next job (the product refreshes the command states, never the
// test), at a program's M0 code inside it; several sent back to back all take
// effect, in order; the value goes into the line as the interpreter's reader
// reads it; a value with text after it is refused for every parameter.

#include "MachineIOSupport.h"
#include "OutputSequence.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "preview/GCodeLoader.h"

using MachineIOTest::kMove;
using MachineIOTest::OutputSequence;
using MachineIOTest::Sent;
using MachineIOTest::SimMachineEnv;
using EngineTest::WaitFor;

namespace
{
constexpr uint32_t kFloodBit = 0x8u;   // the flood on output 4

int ModalFlood()
{
    return gInterpreter.state.modal.flood.load();
}

double Numbered(int n)
{
    std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
    return gInterpreter.state.numbered[n];
}

// What the machine was last told of the spindle: 1, -1, 0; 2 while unknown.
int Told(const MotionEngine& engine)
{
    const SwitchState now = engine.Switches().Now();
    return now.spindleKnown ? now.spindle : 2;
}
} // namespace

class PipeSwitchParam : public SimMachineEnv
{
protected:
    void SetUp() override
    {
        SimMachineEnv::SetUp();
        PlainSwitchSettings(4);
        gGCodeLoader = &loader;
        Code("G0 X0\nS8000 M5\nM9");
        ASSERT_EQ(Outputs() & kFloodBit, 0u);
        Report::ClearLog();
    }
    void TearDown() override
    {
        if (engine->GetEngineState() != MotionEngine::StateIdle)
        {
            engine->SetCtrlStopSoftBegin();
            WaitIdle();
        }
        RunPostedCalls();
        gGCodeLoader = nullptr;
        SimMachineEnv::TearDown();
    }

    bool Enabled(int id) { return Cmd().GetItem(id)->enabled.load(); }

    void Pipe(const std::string& text) { Cmd().ProcessCommandLine(juce::String::fromUTF8(text.c_str()), false); }

    // The pipe's reply to the text (printed on standard output).
    std::string Reply(const std::string& text)
    {
        ::testing::internal::CaptureStdout();
        Pipe(text);
        return ::testing::internal::GetCapturedStdout();
    }

    // Waits until the engine is at rest and takes code again, its job's
    // completion told and the calls it posted run; the command states are
    // what the product made of it.
    bool WaitAtRest()
    {
        const bool rest = WaitFor([this] {
            return engine->GetEngineState() == MotionEngine::StateIdle && !engine->IsCompleting() &&
                   !IsMachineBusy() && engine->CanExecute();
        });
        RunPostedCalls();
        return rest;
    }

    void LoadPreviewed(const std::string& text)
    {
        LoadProgram(text);
        loader.Start();
        ASSERT_TRUE(WaitFor([this] { return !loader.IsRunning() && loader.IsLoaded(); }))
            << loader.GetErrorText();
    }

    std::string Log() { return ::testing::PrintToString(Report::LogLines()); }

    GCode_Loader loader;
};

// The fault: the write ran as a job with no completion, and the window stayed
// as while a job runs (Start, Open and the switches disabled, the pipe's open
// and start refused) until another job ran.
TEST_F(PipeSwitchParam, AWriteAtRestLeavesTheWindowReadyForTheNextJob)
{
    LoadPreviewed("G1 X2 F600\nM2\n");
    Cmd().Refresh();   // the loaded program, before the write
    ASSERT_TRUE(Enabled(Command::kStartId));

    Pipe("param _flood=0");   // the flood is off already
    RunPostedCalls();
    ASSERT_TRUE(WaitAtRest());
    EXPECT_TRUE(Enabled(Command::kStartId)) << "Machine/Start";
    EXPECT_TRUE(Enabled(3)) << "File/Open";
    for (int id : {260, 261, 262, 263, 264})
        EXPECT_TRUE(Enabled(id)) << id;
    const std::string missing = (profileRoot.path / "absent.nc").string();
    EXPECT_EQ(Reply("open " + missing), "refused: file not found: " + missing + "\n");

    // The pipe's start runs the loaded program.
    Pipe("start");
    RunPostedCalls();
    ASSERT_TRUE(WaitFor([this] { return MachinePosition().axis[0] > 1.99; })) << Log();
    ASSERT_TRUE(WaitAtRest());
    EXPECT_EQ(EngineTest::AlertMessages(), std::vector<std::string>{});
}

// The value goes into the line as plain digits: an exponent the reader does
// not take opened an error box and switched nothing.
TEST_F(PipeSwitchParam, ValuesOfAnyMagnitudeSwitchWithoutAnAlert)
{
    struct Case
    {
        const char* before;   // code at rest first
        const char* write;
        bool spindle, flood;  // what turns afterwards
    };
    const Case cases[] = {
        {"M5\nM9", "param _spindle=3", true, false},
        {"M5\nM9", "param _spindle_on=1e308", true, false},
        {"M5\nM9", "param _flood=0.00001", false, true},
        {"S8000 M3\nM8", "param _spindle_on=5e-324", false, true},   // below the switch's threshold: off
        {"S8000 M3\nM8", "param _flood=-0.0", true, false},
        {"M5\nM8", "param _spindle_cw=-1.7976931348623157e308", true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.write);
        Code(c.before);
        Report::ClearLog();
        Pipe(c.write);
        RunPostedCalls();
        ASSERT_TRUE(WaitAtRest());
        EXPECT_EQ(EngineTest::AlertMessages(), std::vector<std::string>{});
        EngineTest::AnswerAllAlerts();
        EXPECT_EQ(Told(*engine), c.spindle ? 1 : 0) << Log();
        EXPECT_TRUE(WaitFor([&] { return (Spindle() > 0.0) == c.spindle; }, 5)) << Spindle();
        EXPECT_EQ((Outputs() & kFloodBit) != 0, c.flood);
        EXPECT_EQ(ModalFlood(), c.flood ? 1 : 0);
    }
}

// The shortest plain text of a double (no exponent), as the writes carry it,
// is read back as the same double by the machine interpreter's reader, and
// the longest of them still fits a line.
TEST_F(PipeSwitchParam, TheReaderTakesPlainDigitsOfEveryMagnitude)
{
    const double values[] = {DBL_MAX, -DBL_MAX, 1e308, DBL_MIN, -DBL_MIN, std::numeric_limits<double>::denorm_min(),
                             2.2250738585072009e-308, -0.0, 0.00001, 0.1, 1.0 / 3.0};
    for (double v : values)
    {
        char digits[400];
        const auto r = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed);
        ASSERT_EQ(r.ec, std::errc());
        const std::string text(digits, r.ptr);
        const std::string line = "#<_read>=" + text;
        SCOPED_TRACE(line);
        EXPECT_LE(("#<_spindle_ccw>=" + text).size(), 511u) << "the longest line of a write";
        ASSERT_TRUE(engine->Execute(juce::String(line), nullptr));
        ASSERT_TRUE(WaitAtRest());
        EXPECT_EQ(EngineTest::AlertMessages(), std::vector<std::string>{});
        EngineTest::AnswerAllAlerts();
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        const double read = gInterpreter.state.globalParams.GetNamedParam("_read");
        EXPECT_EQ(read, v);
        EXPECT_EQ(std::signbit(read), std::signbit(v));
    }
}

// Two writes back to back at rest: the second came while the first's job ran
// and was refused as busy.
TEST_F(PipeSwitchParam, TwoWritesAtRestBothTakeEffect)
{
    Pipe("param _spindle=3");
    Pipe("param _flood=1");
    RunPostedCalls();
    ASSERT_TRUE(WaitAtRest());
    EXPECT_EQ(Told(*engine), 1) << Log();
    EXPECT_NE(Outputs() & kFloodBit, 0u) << Log();
    EXPECT_TRUE(Enabled(3));
    EXPECT_EQ(EngineTest::AlertMessages(), std::vector<std::string>{});
}

// At a program's M0 the first write runs as code inside it; the second came
// before that code had run and was refused as busy (in the log only), and the
// spindle kept turning. Both go out, in order; the resume sets back what the
// program had, and the program runs to its end.
TEST_F(PipeSwitchParam, TwoWritesAtAnM0BothTakeEffectInOrderAndTheProgramGoesOn)
{
    OutputSequence out;
    LoadProgram("S8000 M3\nM8\nG1 X5 F600\nM0\nG1 X8\nG1 X0\nM2\n");
    const int completions = EngineTest::gCompletions.load();
    ASSERT_TRUE(engine->Start(&EngineTest::CountCompletion, 0, 0, 1, juce::String()));
    ASSERT_TRUE(WaitFor([&] { return MachinePosition().axis[0] > 1.0; }, 5));

    // While the program runs the write is refused.
    Pipe("param _flood=0");
    RunPostedCalls();
    EXPECT_TRUE(Report::LogContains("follow the running program")) << Log();
    EXPECT_EQ(ModalFlood(), 1);

    ASSERT_TRUE(WaitFor([&] { return engine->IsHeld() && engine->CanExecute(); }));
    ASSERT_GT(Spindle(), 0.0);
    ASSERT_NE(Outputs() & kFloodBit, 0u);
    out.Take();
    Report::ClearLog();
    Pipe("param _spindle=5");
    Pipe("param _flood=0");
    RunPostedCalls();
    ASSERT_TRUE(WaitFor([&] {
        return Spindle() == 0.0 && (Outputs() & kFloodBit) == 0 && engine->IsHeld() && engine->CanExecute();
    })) << Log();
    const std::vector<Sent> switched = {{"spindle", 0, 8000, 0}, {"flood", 0, 0, 0}};
    EXPECT_EQ(out.Switches(), switched);
    EXPECT_EQ(Report::LogLines(), std::vector<std::string>{});

    out.Take();
    Pipe("pause");
    RunPostedCalls();
    ASSERT_TRUE(out.WaitForMove());
    const std::vector<Sent> resumed = {{"spindle", 1, 8000, 0}, {"flood", 1, 0, 0}, kMove};
    EXPECT_EQ(out.UpToMove(), resumed);
    ASSERT_TRUE(WaitFor([&] { return EngineTest::gCompletions.load() > completions; }));
    ASSERT_TRUE(WaitAtRest());
    EXPECT_NEAR(MachinePosition().axis[0], 0.0, 1e-6);
    EXPECT_EQ(EngineTest::AlertMessages(), std::vector<std::string>{});
}

// The value is a number with white space around it and nothing else; text
// that is no number at all writes 0 as ever.
TEST_F(PipeSwitchParam, AValueWithTextAfterTheNumberIsRefused)
{
    struct Case
    {
        const char* text;
        double value100;      // #100 afterwards (7 before)
        const char* logged;   // the refusal's line, or null
    };
    const Case cases[] = {
        {"param _spindle_on=1 G0 X100", 7, "param: \"_spindle_on\" was not written: \"1 G0 X100\""},
        {"param 100=5abc", 7, "param: \"100\" was not written: \"5abc\""},
        {"param 100=2.5 ; x", 7, "\"2.5 ; x\""},
        {"param 100=1e", 7, "\"1e\""},
        {"param 100=", 0, nullptr},
        {"param 100=abc", 0, nullptr},
        {"param 100=  -2.5 \t", -2.5, nullptr},
        {"param 100=+1e2", 100, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        {
            std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
            gInterpreter.state.numbered[100] = 7;
        }
        Report::ClearLog();
        Pipe(c.text);
        RunPostedCalls();
        ASSERT_TRUE(WaitAtRest());
        EXPECT_EQ(Numbered(100), c.value100);
        EXPECT_EQ(Told(*engine), 0) << "the spindle stays off";
        if (c.logged != nullptr)
        {
            EXPECT_TRUE(Report::LogContains(c.logged)) << Log();
        }
        else
        {
            EXPECT_EQ(Report::LogLines(), std::vector<std::string>{});
        }
    }
    EXPECT_EQ(Spindle(), 0.0);
}
