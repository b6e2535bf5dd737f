// The main form's status row, progress and busy overlay, state messages and
// their alerts, the engine's alert windows and the reporting services.

#include "MainFormTestSupport.h"

#include "app/RecentFiles.h"
#include "interp/LineList.h"
#include "preview/GCodeLoader.h"

#include <thread>

namespace
{
using namespace MainFormTest;

class Form : public FormEnv
{
};

// A preview loader that counts its starts.
class CountingLoader : public GCode_Loader
{
public:
    void Start() override { ++starts; }
    int starts = 0;
};

bool IsOverlayShown(MainFormComponent& c)
{
    juce::Component& o = c.GetBusyOverlay();
    return o.getParentComponent() == &c && o.isVisible() && c.getIndexOfChildComponent(&o) == c.getNumChildComponents() - 1 &&
           o.getBounds() == c.getLocalBounds();
}

TEST_F(Form, StatusRowAtTwoWidths)
{
    struct Row
    {
        int width, labelWidth;
    } rows[] = {{400, 147}, {800, 547}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.width);
        OpenForm(row.width, 300);
        MainFormComponent& c = Comp();
        const int y = 300 - 21;
        EXPECT_EQ(c.GetLED().getBounds(), juce::Rectangle<int>(row.width - 21, y, 19, 19));
        EXPECT_EQ(c.GetBufferBar().getBounds(), juce::Rectangle<int>(row.width - 51, y, 28, 19));
        EXPECT_EQ(c.GetProgressBar().getBounds(), juce::Rectangle<int>(row.width - 153, y, 100, 19));
        EXPECT_EQ(c.GetStatusLabel().getBounds(), juce::Rectangle<int>(100, y, row.labelWidth, 19));
        EXPECT_EQ(c.getTabbedButtonBar().getNumTabs(), 1);
        EXPECT_EQ(c.getTabContentComponent(0), form->GetLayout());
        EXPECT_TRUE(gUIStateManager.IsRegistered(form));
    }
    CloseForm();
    EXPECT_EQ(gUIStateManager.GetRegisteredCount(), 0);
}

// Progress 0.5 with the one-value message: 50 % and the overlay; then 0:
// 0 % and no overlay.
TEST_F(Form, ProgressMessagesSetTheBarAndTheOverlay)
{
    OpenForm();
    (new MainForm_Progress_CB(0.5))->post();
    ASSERT_TRUE(GuiTest::WaitFor([&] { return form->IsBusy(); }, 5));
    EXPECT_EQ(Comp().GetProgressValue(), 0.5);
    EXPECT_TRUE(IsOverlayShown(Comp()));
    EXPECT_EQ(MainForm::GetProgress(), 0.5);

    (new MainForm_Progress_CB(0.0))->post();
    ASSERT_TRUE(GuiTest::WaitFor([&] { return !form->IsBusy(); }, 5));
    EXPECT_EQ(Comp().GetProgressValue(), 0.0);
    EXPECT_EQ(Comp().GetBusyOverlay().getParentComponent(), nullptr);

    // A text replaces the percentage; a message without one brings it back.
    (new MainForm_Progress_CB("Loading", true, 0.25))->post();
    ASSERT_TRUE(GuiTest::WaitFor([&] { return form->IsBusy(); }, 5));
    EXPECT_EQ(Comp().GetProgressValue(), 0.25);
}

TEST_F(Form, BusyTwiceThenNotBusyOnce)
{
    OpenForm();
    form->SetBusy(true);
    form->SetBusy(true);
    EXPECT_TRUE(IsOverlayShown(Comp()));
    form->SetBusy(false);
    EXPECT_FALSE(form->IsBusy());
    EXPECT_EQ(Comp().GetBusyOverlay().getParentComponent(), nullptr);
}

// State codes 0 to 6: the panel's updates, the command states, the recent
// files, the preview start and the alerts, each alert closed with Escape
// through its window's peer.
TEST_F(Form, StateCodes)
{
    OpenForm();
    Command& table = MakeTable();
    CountingLoader loader;
    gGCodeLoader = &loader;
    const juce::StringArray savedRecent = gRecentFiles;
    const std::string text = "G0 X1\n";
    ASSERT_GT(gProgram.LoadFromMemory(text.c_str(), (int)text.size(), L"/tmp/part.nc"), 0);

    struct Row
    {
        int code;
        std::string text;
        std::vector<int> contentUpdates;   // of the panel, this code's only
        int refreshes;
        const char* alertTitle;            // null: none
        const char* alertText;
    } rows[] = {
        {0, "", {1}, 1, nullptr, nullptr},
        {1, "", {0}, 1, nullptr, nullptr},
        {2, "Unknown G-code: G999", {1}, 1, "Error in G-code!", "Unknown G-code: G999"},
        {3, "", {1}, 1, "Abort!", "Operation was aborted."},
        {4, "", {}, 0, nullptr, nullptr},
        {-1, "", {}, 0, nullptr, nullptr},
        {5, "", {}, 0, nullptr, nullptr},
        {6, "", {}, 1, "Error in import file!", ""},
        {7, "", {}, 0, nullptr, nullptr},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.code);
        const size_t updatesBefore = panel.GetContentUpdates().size();
        const int refreshesBefore = table.GetRefreshCount();
        gRecentFiles.clear();
        (new MainForm_State_CB(row.code, row.text))->post();
        GuiTest::Settle();
        const std::vector<int> updates(panel.GetContentUpdates().begin() + (long)updatesBefore,
                                       panel.GetContentUpdates().end());
        EXPECT_EQ(updates, row.contentUpdates);
        EXPECT_EQ(table.GetRefreshCount() - refreshesBefore, row.refreshes);
        const bool recent = row.code == 1 || row.code == 5;
        EXPECT_EQ(gRecentFiles.size() == 1 && gRecentFiles[0] == "/tmp/part.nc", recent);
        EXPECT_EQ(loader.starts, row.code >= 5 ? 1 : 0);   // 5 starts the preview
        if (row.alertTitle == nullptr)
        {
            EXPECT_EQ(FindAlert(), nullptr);
            continue;
        }
        juce::AlertWindow* alert = FindAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->getName(), row.alertTitle);
        EXPECT_EQ(alert->getDescription(), row.alertText);
        EXPECT_EQ(alert->getNumButtons(), 1);
        PressKey(*alert, juce::KeyPress::escapeKey);
        EXPECT_TRUE(GuiTest::WaitFor([] { return FindAlert() == nullptr; }, 5));
    }

    // An import that left no program only refreshes the states.
    gProgram.Clear();
    const int refreshesBefore = table.GetRefreshCount();
    (new MainForm_State_CB(5))->post();
    GuiTest::Settle();
    EXPECT_EQ(loader.starts, 1);
    EXPECT_EQ(table.GetRefreshCount() - refreshesBefore, 1);
    gGCodeLoader = nullptr;
    gRecentFiles = savedRecent;
}

// An engine alert opens as a modal window: OK (Return) answers it, and so
// does Escape; the answer raises no emergency stop (the stop that goes with a
// box's Escape while the machine moves is the key's, StopRule.h).
TEST_F(Form, EngineAlertClosedByOkAndByEscape)
{
    MakeEngine(false);
    ConnectSim();
    OpenForm();
    struct Row
    {
        int key;
        bool stopRaised;
    } rows[] = {{juce::KeyPress::returnKey, false}, {juce::KeyPress::escapeKey, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.key);
        // From another thread, as the engine posts it.
        std::thread([] { MotionEngine::ShowAlertWindowAsync("Error", "Controller disconnected!"); }).join();
        ASSERT_TRUE(GuiTest::WaitFor([] { return FindAlert("Controller disconnected!") != nullptr; }, 5));
        juce::AlertWindow* alert = FindAlert("Controller disconnected!");
        EXPECT_EQ(alert->getName(), "Error");
        EXPECT_TRUE(alert->isCurrentlyModal());
        EXPECT_EQ(MotionEngine::GetPendingAlerts().size(), 1u);
        PressKey(*alert, row.key);
        ASSERT_TRUE(GuiTest::WaitFor([] { return FindAlert() == nullptr; }, 5));
        EXPECT_TRUE(MotionEngine::GetPendingAlerts().empty());
        EXPECT_EQ(engine->GetCtrl() >= MotionCmd::CtrlStopHardBegin, row.stopRaised);
    }
    CloseForm();
    // Without a form the alerts wait headless again.
    MotionEngine::ShowAlertWindowAsync("Error", "later");
    GuiTest::Settle();
    EXPECT_EQ(FindAlert(), nullptr);
    EXPECT_EQ(MotionEngine::GetPendingAlerts().size(), 1u);
}

TEST_F(Form, TwoThreadsLoggingKeepTheirOrder)
{
    OpenForm();
    MainForm::LogClear();
    const int n = 10000;
    auto writer = [n](char tag) {
        for (int i = 0; i < n; ++i)
            MainForm::LogAdd(std::string(1, tag) + std::to_string(i), i % 2 == 0);
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    a.join();
    b.join();
    const std::vector<std::string> lines = MainForm::GetLogLines();
    ASSERT_EQ(lines.size(), static_cast<size_t>(2 * n));
    int next[2] = {0, 0};
    for (const std::string& l : lines)
    {
        const int t = l[0] == 'a' ? 0 : 1;
        ASSERT_EQ(l.substr(1), std::to_string(next[t])) << "kept lines carry no time and keep each thread's order";
        ++next[t];
    }
    GuiTest::Settle();
}

// Posted status and log calls act on the form that exists when they are
// delivered: one deleted meanwhile is never touched.
TEST_F(Form, PostedCallsReachTheFormOfTheirDelivery)
{
    OpenForm();
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        while (!stop.load())
            MainForm::LogAdd("working", true);
    });
    MainForm::SetStatusText("first");
    CloseForm();   // the status call is still queued
    OpenForm();
    MainForm::SetStatusText("second");
    ASSERT_TRUE(GuiTest::WaitFor([&] { return Comp().GetStatusLabel().getText() == "second"; }, 5));
    for (int i = 0; i < 5; ++i)
    {
        CloseForm();
        OpenForm();
    }
    stop = true;
    worker.join();
    GuiTest::Settle();
    EXPECT_EQ(MainForm::GetStatusText(), "second");
    EXPECT_TRUE(MainForm::LogContains("working"));
}

// Texts that are not UTF-8, empty or 100,000 characters long; progress and
// buffer values out of range.
TEST_F(Form, BadInput)
{
    OpenForm();
    const std::string longText(100000, 'x');
    struct Row
    {
        std::string text;
        juce::String shownStart;
    } rows[] = {
        {"caf\xe9 \xff\xfe", juce::String::fromUTF8("caf\xc3\xa9 \xc3\xbf\xc3\xbe")},
        {"", ""},
        {longText, juce::String(longText.substr(0, 100))},
        {longText + "\xff", juce::String(longText.substr(0, 100))},
    };
    for (const Row& row : rows)
    {
        MainForm::SetStatusText(row.text);
        MainForm::LogAdd(row.text, true);
        GuiTest::Settle();
        EXPECT_EQ(MainForm::GetStatusText(), row.text);
        EXPECT_EQ(MainForm::GetLogLines().back(), row.text);
        const juce::String shown = Comp().GetStatusLabel().getText();
        EXPECT_TRUE(shown.startsWith(row.shownStart));
        EXPECT_LE(shown.length(), 1001);
        (new MainForm_State_CB(2, row.text))->post();
        GuiTest::Settle();
        juce::AlertWindow* alert = FindAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_TRUE(alert->getDescription().startsWith(row.shownStart));
        EXPECT_LE(alert->getHeight(), juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea.getHeight());
        PressKey(*alert, juce::KeyPress::returnKey);
        EXPECT_TRUE(GuiTest::WaitFor([] { return FindAlert() == nullptr; }, 5));
    }

    struct Progress
    {
        double in, stored;
    } values[] = {{std::nan(""), 0.0}, {HUGE_VAL, HUGE_VAL}, {-0.5, -0.5}, {9.0 / 7.0, 9.0 / 7.0}, {0.5, 0.5}};
    for (const Progress& p : values)
    {
        SCOPED_TRACE(p.in);
        MainForm::SetProgress(p.in);
        EXPECT_EQ(MainForm::GetProgress(), p.stored);
        EXPECT_EQ(Comp().GetProgressValue(), p.stored);
        // Drawn without fault at any value.
        const juce::Image shot = Comp().createComponentSnapshot(Comp().getLocalBounds());
        EXPECT_TRUE(shot.isValid());
    }
    // From another thread the bar takes the value up at the next refresh.
    std::thread([] { MainForm::SetProgress(0.75); }).join();
    EXPECT_EQ(Comp().GetProgressValue(), 0.5);
    gUIStateManager.OnTick();
    EXPECT_EQ(Comp().GetProgressValue(), 0.75);
}
} // namespace
