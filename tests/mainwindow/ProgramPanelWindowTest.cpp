// The program panel in the running window: the selected row's simulated
// position as the 3D view shows it on the screen, and a row's pop-up menu
// whose pick runs its command on the simulator.

#include "MainWindowTestSupport.h"
#include "XGrab.h"

#include "preview/GCodeLoader.h"
#include "ui/panels/Comp_GCode.h"
#include "ui/view3d/Comp_OpenGL.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <typeinfo>

using namespace MainWindowTest;

namespace
{
// Rows: 2 ends at X-200, 3 at X200, both at Y0.
const char* const kProgram = "G21 G90\nG0 X0 Y0\nG1 X-200 Y0 F500\nG1 X200 Y0\nM2\n";

class ProgramPanelWindow : public WindowEnv
{
protected:
    void LoadProgram(const std::string& text)
    {
        const std::filesystem::path file = root.path / "panel.nc";
        WriteFile(file, text);
        gCommand->LoadProgramFile(juce::File(file.string()));
        ASSERT_TRUE(GuiTest::WaitFor([] { return gGCodeLoader->GetEndState() == 1 && !gGCodeLoader->IsRunning(); }));
        GuiTest::Settle();
    }
};

// The mean x of the pixels of the marker's hue (magenta, however lit), -1
// without any; their number in count.
double MarkerX(const juce::Image& image, int* count)
{
    double sum = 0;
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const juce::Colour c = image.getPixelAt(x, y);
            const int r = c.getRed(), g = c.getGreen(), b = c.getBlue();
            // Red and blue alike: where the red and blue axes cross at the
            // origin, mixed pixels are reddish or bluish purple.
            if (r > 60 && b > 60 && r > 2 * g && b > 2 * g && std::abs(r - b) * 4 <= std::max(r, b))
            {
                sum += x;
                ++n;
            }
        }
    *count = n;
    return n > 0 ? sum / n : -1.0;
}
} // namespace

TEST_F(ProgramPanelWindow, SelectedRowMovesTheMarkerOnTheScreen)
{
    gSettings.color3DPositionSim = 0xffff00ff;
    gSettings.color3DPositionPos = 0xff00ffff;
    gSettings.color3DToolpathLine = 0xff00ff00;
    gSettings.displayFollowPosition = 0;
    gSettings.displayAutoReload1 = 1;
    gSettings.displayX = 20;
    gSettings.displayY = 20;
    gSettings.displayW = 1600;
    gSettings.displayH = 1000;
    OpenWindow();
    ASSERT_NE(gCompGCode, nullptr);
    ASSERT_NE(gCompOpenGL, nullptr);
    LoadProgram(kProgram);
    ASSERT_EQ(gCompGCode->getNumRows(), 5);
    gCommand->On_View_ZoomPart();

    struct Shot
    {
        int row;
        double x = -1;
        int pixels = 0;
    } shots[] = {{2}, {3}, {2}};
    const int width = gCompOpenGL->getWidth();
    for (Shot& s : shots)
    {
        const int index = static_cast<int>(&s - shots);
        gCompGCode->SelectLine(s.row);
        // Frames until the marker shows whole on its row's side of the view:
        // a loaded machine draws late, and a frame counted before its
        // buffers are swapped is on the screen once two more are counted.
        juce::Image image;
        GuiTest::WaitFor([&] {
            const int start = gCompOpenGL->GetContext().GetFrameCount();
            GuiTest::WaitFor([&] {
                gCompOpenGL->RepaintNow();
                return gCompOpenGL->GetContext().GetFrameCount() >= start + 3;
            }, 5);
            image = GuiTest::GrabComponent(*gCompOpenGL);
            s.x = MarkerX(image, &s.pixels);
            return s.pixels > 20 && (s.x < width * 0.5) == (s.row == 2);
        }, 15);
        ASSERT_TRUE(image.isValid());
        if (const char* dir = std::getenv("BREV_SCREENSHOT_DIR"))
            GuiTest::SavePng(image, juce::File(dir).getChildFile("panel-marker-" + juce::String(index) + "-row" +
                                                                juce::String(s.row) + ".png"));
        EXPECT_GT(s.pixels, 20) << "row " << s.row;
    }
    // Left of the middle for X-200, right of it for X200, and back.
    EXPECT_LT(shots[0].x, width * 0.5);
    EXPECT_GT(shots[1].x, width * 0.5);
    EXPECT_GT(shots[1].x - shots[0].x, width * 0.2);
    EXPECT_NEAR(shots[2].x, shots[0].x, 3.0) << shots[0].pixels << " and " << shots[2].pixels << " pixels";
}

// A right click on a row opens its menu; the pick of "Move/To Selected Line"
// runs the command, and the simulated machine goes to the row's end.
TEST_F(ProgramPanelWindow, RowMenuPickRunsItsCommand)
{
    OpenWindow();
    ASSERT_TRUE(GuiTest::WaitFor([&] { return MachinePosition().IsAllSet() && IsControllerConnected(); }));
    LoadProgram("G21 G90\nG0 X0 Y0\nG1 X-8 Y3 F500\nG1 X8 Y0\nM2\n");
    juce::ListBox& list = gCompGCode->GetListBox();
    const juce::Rectangle<int> rowArea = list.getRowPosition(2, true);
    GuiTest::Click(list, rowArea.getCentre().translated(20, 0), juce::ModifierKeys::rightButtonModifier);
    juce::Component* menu = nullptr;
    ASSERT_TRUE(GuiTest::WaitFor([&] {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (juce::String(typeid(*desktop.getComponent(i)).name()).contains("MenuWindow"))
                menu = desktop.getComponent(i);
        return menu != nullptr && menu->isShowing();
    }, 10));
    EXPECT_EQ(gCompGCode->GetSelectedLine(), 2);

    // The pick with the keys: Down over the enabled items up to it, Return.
    const juce::PopupMenu model = Comp_GCode::BuildMenu(true);
    int downs = 0;
    bool found = false;
    for (juce::PopupMenu::MenuItemIterator it(model); it.next() && !found;)
        if (!it.getItem().isSeparator && it.getItem().isEnabled)
        {
            ++downs;
            found = it.getItem().itemID == 897;
        }
    ASSERT_TRUE(found) << "Move/To Selected Line is enabled";
    for (int i = 0; i < downs; ++i)
    {
        GuiTest::Key(*menu->getPeer(), juce::KeyPress(juce::KeyPress::downKey));
        GuiTest::RunLoop(50);
    }
    GuiTest::Key(*menu->getPeer(), juce::KeyPress(juce::KeyPress::returnKey));
    ASSERT_TRUE(GuiTest::WaitFor([] { return std::count(Executed().begin(), Executed().end(), 897) == 1; }, 10))
        << ::testing::PrintToString(Executed());
    EXPECT_TRUE(GuiTest::WaitFor(
        [&] { return std::abs(MachinePosition().axis[0] + 8.0) < 1e-3 && std::abs(MachinePosition().axis[1] - 3.0) < 1e-3; },
        60))
        << MachinePosition().axis[0] << " " << MachinePosition().axis[1];
}
