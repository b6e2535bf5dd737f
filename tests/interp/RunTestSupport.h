#pragma once
// Shared set-up of the interpreter run tests: known settings for the values
// the runs read (speeds, tolerances, resolutions), restored afterwards, and
// the machine interpreter reset to them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/MotionCmd.h"
#include "interp/CodeTables.h"
#include "interp/GCodeTrace.h"
#include "interp/Interp.h"
#include "settings/SettingsStruct.h"

// The message of an error text (the part before the line).
inline std::string ErrorMessage(const juce::String& errorText)
{
    const std::string s = errorText.toStdString();
    const size_t cut = s.find("\n\nLine (");
    return cut == std::string::npos ? s : s.substr(0, cut);
}

// The program fixture (tests/interp/data/<program>) through the trace: it
// runs to its end, and its records read as the trace fixture, line for line.
inline void ExpectTraceOfFixture(const std::string& program, const std::string& trace)
{
    const std::string text = TestSupport::ReadAll(TestSupport::FixturePath("interp", program));
    const std::string expected = TestSupport::ReadAll(TestSupport::FixturePath("interp", trace));
    ASSERT_FALSE(text.empty());
    ASSERT_FALSE(expected.empty());
    const Interpreter::TraceResult result = Interpreter::TraceText(text);
    EXPECT_EQ(-1, result.code) << result.errorText;
    std::string got;
    for (const MotionCmd::Data& r : result.records)
        got += Interpreter::FormatTraceRecord(r) + "\n";
    EXPECT_EQ(expected, got);
}

class RunTestBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = gSettings;
        gSettings.speedTraverse = 6000;
        gSettings.speedTraverseABC = 3600;
        gSettings.speedFeed = 600;
        gSettings.speedSpindle = 1000;
        gSettings.motionCAMTolerance = 0.01;
        gSettings.motionBlendTolerance[0] = 0.05;
        gSettings.displayResolution = 0.01;
        gSettings.displaySpindleRPM = 0;
        gSettings.transWarpRes = 1;
        gSettings.singleStepEnabled = 0;
        gSettings.units = 0;
        Interpreter::InitCodeTables();
        gInterpreter.Setup(nullptr, nullptr, nullptr);
        Interpreter::ApplyRunOptions(gInterpreter.tables, 0);
        gInterpreter.transform.Clear();
    }

    void TearDown() override
    {
        gInterpreter.transform.Clear();
        gInterpreter.Setup(nullptr, nullptr, nullptr);
        gSettings = saved;
    }

    static std::string Message(const juce::String& errorText) { return ErrorMessage(errorText); }

    SettingsStruct saved;
};

// Collects what reaches the callbacks of an instance.
struct Collector
{
    std::vector<MotionCmd::Data> records;
    struct PathPoint
    {
        int line;
        Position9 point;
        int kind;
    };
    std::vector<PathPoint> points;
    bool refuse = false;

    static int Process(void* user, MotionCmd::Data* rec)
    {
        auto* c = static_cast<Collector*>(user);
        if (c->refuse)
            return 0;
        c->records.push_back(*rec);
        return 1;
    }
    static int Path(void* user, int line, const Position9* p, int kind, double)
    {
        static_cast<Collector*>(user)->points.push_back({line, *p, kind});
        return 1;
    }
    void Install(Interpreter::InterpCls& interp)
    {
        interp.SetProcessCallback(this, &Process);
        interp.SetRunContext(this, &Path, 0);
    }
};

// A private instance set up from the machine interpreter with the run
// options of the preview and no program, its callbacks on a collector.
class InstanceTestBase : public RunTestBase
{
protected:
    void SetUp() override
    {
        RunTestBase::SetUp();
        interp.SetupFrom(nullptr, gInterpreter);
        Interpreter::ApplyRunOptions(interp.tables, 3);
        collector.Install(interp);
    }

    Interpreter::InterpCls interp;
    Collector collector;
};

// Loads text into list and binds it to interp, set up from the machine
// interpreter with the run options of kind (0 machine, 2 program check,
// 3 preview), with the collector on its callbacks.
inline void BindProgram(Interpreter::LineListCls& list, Interpreter::InterpCls& interp, const std::string& text,
                        int kind, Collector& collector)
{
    list.LoadFromMemory(text.c_str(), (int)text.size());
    list.BuildIndex();
    interp.SetupFrom(&list, gInterpreter);
    Interpreter::ApplyRunOptions(interp.tables, kind);
    collector.Install(interp);
}
