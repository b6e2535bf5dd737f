// The preview's listener (the window's side of the preview): it hears every
// progress value and end state in the order they are posted; what it does
// not take, the preview reports itself. And the figures the system
// parameters read of the preview.

#include <mutex>
#include <string>
#include <vector>

#include "PreviewTestSupport.h"
#include "core/Report.h"

namespace
{
// Records what it hears as "p<value>" and "s<code>" in one sequence; takes
// the messages when asked to.
class RecordingListener : public PreviewListener
{
public:
    explicit RecordingListener(bool takes) : takes(takes) { SetPreviewListener(this); }
    ~RecordingListener() override { SetPreviewListener(nullptr); }

    bool PreviewProgress(double value) override
    {
        std::lock_guard<std::mutex> hold(lock);
        heard.push_back("p" + std::to_string((int)value));
        return takes;
    }
    bool PreviewState(int code, const juce::String& text) override
    {
        std::lock_guard<std::mutex> hold(lock);
        heard.push_back("s" + std::to_string(code));
        texts.push_back(text);
        return takes;
    }
    std::vector<std::string> States()
    {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<std::string> states;
        for (const std::string& h : heard)
            if (h[0] == 's')
                states.push_back(h);
        return states;
    }

    std::mutex lock;
    std::vector<std::string> heard;
    std::vector<juce::String> texts;

private:
    const bool takes;
};

struct SinkLog
{
    std::vector<int> codes;
    static void Take(void* user, int code, const juce::String&) { static_cast<SinkLog*>(user)->codes.push_back(code); }
};

std::vector<std::string> AsStates(const std::vector<int>& codes)
{
    std::vector<std::string> out;
    for (int c : codes)
        out.push_back("s" + std::to_string(c));
    return out;
}

// A pass on this thread of the program, with a state sink beside the listener.
GCode_Loader& PassWithSink(std::unique_ptr<GCode_Loader>& loader, const std::string& text, SinkLog& sink)
{
    gProgram.Clear();
    gProgram.LoadFromMemory(text.data(), (int)text.size());
    loader = std::make_unique<GCode_Loader>();
    loader->SetStateSink(&SinkLog::Take, &sink);
    loader->RunPass();
    return *loader;
}
} // namespace

TEST_F(PreviewTest, ListenerHearsEveryStateInOrder)
{
    struct Case
    {
        const char* program;
        bool takes;
        int endState;
    };
    const Case cases[] = {
        {"G0 X1\nG1 X2 F100\nM2\n", true, 1},
        {"G0 X1\nG1 X2 F100\nM2\n", false, 1},
        {"G1 X1 F100\nG1 X2 Q\nM2\n", true, 2},
        {"G1 X1 F100\nG1 X2 Q\nM2\n", false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + (c.takes ? " taken" : " not taken"));
        Report::ClearLog();
        RecordingListener listener(c.takes);
        SinkLog sink;
        GCode_Loader& l = PassWithSink(loader, c.program, sink);
        ASSERT_EQ(l.GetEndState(), c.endState);
        // The same states, in the same order, as the loader's own sink.
        EXPECT_EQ(listener.States(), AsStates(sink.codes));
        ASSERT_FALSE(listener.heard.empty());
        EXPECT_EQ(listener.heard.front(), "p100") << "a pass starts busy";
        EXPECT_EQ(listener.heard.back(), "s" + std::to_string(c.endState));
        // The progress ends at 0 just before the end state.
        ASSERT_GE(listener.heard.size(), 2u);
        EXPECT_EQ(listener.heard[listener.heard.size() - 2], "p0");
        if (c.endState == 2) {
            EXPECT_EQ(listener.texts.back(), l.GetErrorText());
        }
        // Only what the listener declined goes to the log.
        EXPECT_EQ(Report::LogContains("Error in G-code!"), c.endState == 2 && !c.takes);
    }
}

TEST_F(PreviewTest, WithoutListenerTheProgressGoesToTheReport)
{
    SetPreviewListener(nullptr);
    Report::ClearLog();
    Report::Progress(0.5);
    SinkLog sink;
    GCode_Loader& l = PassWithSink(loader, "G1 X1 F100\nG1 X2 Q\nM2\n", sink);
    EXPECT_EQ(l.GetEndState(), 2);
    EXPECT_EQ(Report::ProgressValue(), 0.0);
    EXPECT_TRUE(Report::LogContains("Error in G-code!"));
}

TEST_F(PreviewTest, FiguresForTheSystemParameters)
{
    Interpreter::PreviewFigures f;
    gGCodeLoader = nullptr;
    EXPECT_FALSE(GetPreviewFigures(f));
    EXPECT_FALSE(IsProgramLoaded());

    GCode_Loader& l = Pass("G0 X-1 Y2\nG1 X3 Y-4 Z5 F100\nM2\n");
    gGCodeLoader = &l;
    ASSERT_TRUE(GetPreviewFigures(f));
    EXPECT_TRUE(IsProgramLoaded());
    EXPECT_EQ(f.totalLength, l.GetTotalLength());
    EXPECT_EQ(f.totalTime, l.GetTotalTime());
    EXPECT_EQ(f.limitLine, l.GetLimitLine());
    const std::pair<Position9, Position9> pairs[] = {
        {f.extentsMin, l.GetExtentsMin()},           {f.extentsMax, l.GetExtentsMax()},
        {f.traverseMin, l.GetTraverseExtentsMin()}, {f.traverseMax, l.GetTraverseExtentsMax()},
        {f.feedMin, l.GetFeedExtentsMin()},         {f.feedMax, l.GetFeedExtentsMax()},
    };
    for (const auto& p : pairs)
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(p.first.axis[i], p.second.axis[i]) << i;
    EXPECT_EQ(f.extentsMax.z, 5.0) << "the pass was read, not a default";

    // Through the interpreter's reader, as the system parameters ask.
    Interpreter::SetPreviewFiguresReader(&GetPreviewFigures);
    Interpreter::PreviewFigures read;
    EXPECT_TRUE(Interpreter::ReadPreviewFigures(read));
    EXPECT_EQ(read.totalLength, l.GetTotalLength());
    Interpreter::SetPreviewFiguresReader(nullptr);
    EXPECT_FALSE(Interpreter::ReadPreviewFigures(read));

    l.Clear();
    EXPECT_FALSE(IsProgramLoaded());
    gGCodeLoader = nullptr;
}
