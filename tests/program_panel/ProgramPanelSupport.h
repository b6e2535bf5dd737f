#pragma once
// The program panel in a test window on the engine tests' machine: a real
// command table, a preview whose passes run on the test thread, the panel as
// gCompGCode.

#include "EngineTestSupport.h"
#include "GuiTestSupport.h"

#include "app/Command.h"
#include "interp/LineList.h"
#include "preview/GCodeLoader.h"
#include "ui/mainwindow/AppSeams.h"
#include "ui/panels/Comp_GCode.h"

#include <sys/stat.h>

#include <memory>
#include <string>

namespace ProgramPanelTest
{

// A preview that runs its passes on the calling thread.
class SyncLoader : public GCode_Loader
{
public:
    void Start() override { RunPass(); }
    // The program counts as loaded without a pass (the interpreter refuses
    // lines the listing still shows).
    void MarkLoaded() { loaded = true; }
};

class PanelEnv : public EngineTest::EngineEnv
{
protected:
    void SetUp() override
    {
        EngineTest::EngineEnv::SetUp();
        setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
        chmod(runtime.path.c_str(), 0700);
        gCommand = new Command();
        gGCodeLoader = &loader;
        window = std::make_unique<GuiTest::TestWindow>(600, 450);
        panel = std::make_unique<Comp_GCode>();
        gCompGCode = panel.get();
        window->addAndMakeVisible(*panel);
        panel->setBounds(0, 0, 260, 450);
        InstallAppWindowSeam();
        GuiTest::Settle();
    }
    void TearDown() override
    {
        gCompGCode = nullptr;
        panel.reset();
        window.reset();
        gGCodeLoader = nullptr;
        loader.Clear();
        EngineTest::EngineEnv::TearDown();
        unsetenv("XDG_RUNTIME_DIR");
    }

    // The program loaded and previewed, the listing refreshed.
    void Load(const std::string& text)
    {
        LoadProgram(text);
        loader.Start();
        ASSERT_TRUE(loader.IsLoaded()) << loader.GetErrorText();
        panel->UpdateContent(0);
        GuiTest::Settle();
    }

    // n lines "G1 X<i> Y<i % 2> F600" (line 0 "G0 X0 Y0"): a zigzag, so
    // no point is dropped as collinear and line i ends at X = i.
    static std::string Lines(int n)
    {
        std::string text = "G0 X0 Y0\n";
        for (int i = 1; i < n; ++i)
            text += "G1 X" + std::to_string(i) + " Y" + std::to_string(i % 2) + " F600\n";
        return text;
    }

    TestSupport::TempDir runtime{"brev-panel"};
    SyncLoader loader;
    std::unique_ptr<GuiTest::TestWindow> window;
    std::unique_ptr<Comp_GCode> panel;
};

} // namespace ProgramPanelTest
