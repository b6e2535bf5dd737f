// Operator dialogs of a G-code program, answered by the test in place of the
// window: OK writes the entered values, Cancel stops the line that showed the
// dialog, an instance without dialogs takes the defaults, and a waiter that
// gave up leaves nothing an answer could write into.

#include <cmath>
#include <thread>

#include "FlowTestSupport.h"
#include "interp/OperatorDialog.h"
#include "core/Report.h"

using namespace Interpreter;

namespace
{
class DialogOperatorTest : public RunTestBase
{
protected:
    void SetUp() override
    {
        RunTestBase::SetUp();
        while (TakeOperatorDialog() != nullptr) {
        }
    }
};

const char kProgram[] = "(name,Probe depth)\n(dlg,Depth,2,-5,-50,0)\n(dlg,Feed rate,0,100,1,500)\nG0 X1\n#<_after>=1\nM2\n";

// Generous: only a safety net so that a broken run cannot hang the suite.
constexpr int kWaitMs = 20000;
} // namespace

TEST_F(DialogOperatorTest, WithoutDialogsTheDefaultsAreTaken)
{
    FlowRun run;
    ASSERT_EQ(-1, run.Run(kProgram, 3)) << run.Error();
    EXPECT_EQ(-5.0, run.Named("_probe_depth-depth"));
    EXPECT_EQ(100.0, run.Named("_probe_depth-feed_rate"));
    EXPECT_EQ(nullptr, TakeOperatorDialog());
}

TEST_F(DialogOperatorTest, OkWritesTheEnteredValues)
{
    FlowRun run;
    run.Prepare(kProgram, 0);
    run.interp->state.globalParams.SetNamedParam("_probe_depth-feed_rate", 0, 0, 250);
    std::thread worker([&] { run.Run(); });
    std::shared_ptr<OperatorDialogCls> dialog = TakeOperatorDialog(kWaitMs);
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ("Brevantic Probe depth", dialog->GetWindowTitle().toStdString());
    std::vector<OperatorDialogForm::Slider>& sliders = dialog->GetForm().getSliders();
    ASSERT_EQ(2u, sliders.size());
    const OperatorDialogForm::Slider* depth = nullptr;
    for (OperatorDialogForm::Slider& s : sliders)
        if (s.label == "Depth")
            depth = &s;
    ASSERT_NE(nullptr, depth);
    EXPECT_DOUBLE_EQ(0.01, depth->interval);
    EXPECT_EQ(-50.0, depth->minimum);
    EXPECT_EQ(0.0, depth->maximum);
    EXPECT_EQ(-5.0, depth->value);
    for (OperatorDialogForm::Slider& s : sliders) {
        if (s.label == "Depth")
            s.value = -7.25;
        else
            EXPECT_EQ(250.0, s.value);   // starts from the parameter's present value
    }
    // Nothing is written before the answer.
    EXPECT_TRUE(std::isnan(run.interp->state.globalParams.GetNamedParam("_probe_depth-depth")));
    EXPECT_TRUE(dialog->Answer(true));
    EXPECT_FALSE(dialog->Answer(false));   // one answer only
    worker.join();
    EXPECT_EQ(-1, run.result) << run.Error();
    EXPECT_EQ(-7.25, run.Named("_probe_depth-depth"));
    EXPECT_EQ(250.0, run.Named("_probe_depth-feed_rate"));
    EXPECT_EQ(1.0, run.Named("_after"));
    EXPECT_EQ(1, run.Count(MotionCmd::MoveTraverse));
}

TEST_F(DialogOperatorTest, CancelAtTheFirstWordFailsThatLine)
{
    FlowRun run;
    run.Prepare(kProgram, 0);
    std::thread worker([&] { run.Run(); });
    std::shared_ptr<OperatorDialogCls> dialog = TakeOperatorDialog(kWaitMs);
    ASSERT_NE(nullptr, dialog);
    EXPECT_TRUE(dialog->Answer(false));
    worker.join();
    EXPECT_EQ(2, run.result);
    EXPECT_EQ(0, run.Count(MotionCmd::MoveTraverse));
    EXPECT_TRUE(std::isnan(run.Named("_probe_depth-depth")));
    EXPECT_FALSE(run.interp->dialogAccepted);
}

namespace
{
// The interpreter's thread in the engine: a juce::Thread that can be told to exit.
class RunThread : public juce::Thread
{
public:
    explicit RunThread(FlowRun& r) : juce::Thread("MotionEngine"), flow(r) {}
    void run() override { flow.Run(); }

private:
    FlowRun& flow;
};
} // namespace

// The engine thread stops waiting when it must exit; the dialog's answer that
// comes later writes only into the dialog's own state (checked under the
// address sanitizer), and the program's parameters stay untouched.
TEST_F(DialogOperatorTest, WaiterThatGaveUpIsNotWrittenInto)
{
    std::shared_ptr<OperatorDialogCls> dialog;
    {
        FlowRun run;
        run.Prepare(kProgram, 0);
        RunThread thread(run);
        thread.startThread();
        dialog = TakeOperatorDialog(kWaitMs);
        ASSERT_NE(nullptr, dialog);
        // Waited for, never killed: its wait for the dialog ends on the exit request.
        thread.signalThreadShouldExit();
        ASSERT_TRUE(thread.waitForThreadToExit(kWaitMs));
        EXPECT_EQ(2, run.result);
        EXPECT_TRUE(dialog->IsAbandoned());
        EXPECT_TRUE(std::isnan(run.Named("_probe_depth-depth")));
        EXPECT_TRUE(Report::LogContains("Operator dialog left unanswered"));
    }
    // The interpreter is gone; the window closes only now.
    for (OperatorDialogForm::Slider& s : dialog->GetForm().getSliders())
        s.value = 1;
    EXPECT_TRUE(dialog->Answer(true));
    EXPECT_TRUE(dialog->IsAnswered());
}

// The window side is reached through the presenter; it may answer on its own
// thread later.
TEST_F(DialogOperatorTest, PresenterReceivesThePostedDialog)
{
    std::shared_ptr<OperatorDialogCls> shown;
    std::thread answerer;
    SetOperatorDialogPresenter([&](std::shared_ptr<OperatorDialogCls> d) {
        shown = d;
        answerer = std::thread([d] { d->Answer(true); });
    });
    FlowRun run;
    const int r = run.Run(kProgram, 0);
    SetOperatorDialogPresenter({});
    if (answerer.joinable())
        answerer.join();
    EXPECT_EQ(-1, r) << run.Error();
    ASSERT_NE(nullptr, shown);
    EXPECT_EQ(-5.0, run.Named("_probe_depth-depth"));
    EXPECT_EQ(nullptr, TakeOperatorDialog());   // answered dialogs leave the queue
}
