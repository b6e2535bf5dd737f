// The simulation slider and the axis gauges strip on the real 3D view:
// the strip's image as painted, then its pixels and the simulation marker
// in pictures from the X server.

#include "GLTestView.h"
#include "RealViewSupport.h"
#include "SceneTestSupport.h"

#include "../../../tools/ToolProfile.h"
#include "controller/MachineState.h"
#include "interp/LineList.h"
#include "ui/panels/Comp_GCode.h"
#include "ui/toolkit/MyLookAndFeel.h"
#include "ui/view3d/Comp_OpenGL.h"
#include "ui/view3d/Comp_Sim.h"
#include "preview/GCodeLoader.h"
#include "ui/view3d/GLGauges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace
{
using SceneTest::SaveShot;

const char* const kProgram = "G90 G21 G17\n"
                             "G0 X0 Y0 Z0\n"
                             "G0 X100 Y0\n"
                             "G1 X100 Y80 F500\n"
                             "G2 X60 Y80 I-20 J0\n"
                             "M30\n";

juce::Colour Opaque(juce::Colour c)
{
    return c.withAlpha((uint8_t) 255);
}

class SimGauges : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = std::make_unique<SettingsStruct>(gSettings);
        ToolProfile::SetUp(juce::File(juce::String(profile.path.string())));
        gSettings.displayGrid = 0;
        gSettings.displayLimits = 0;
        gSettings.displayAxesLines = 0;
        gSettings.displayAxesCenter = 0;
        gSettings.displayExtents = 0;
        gSettings.displayMultisample = 0;
        gSettings.display3DRefresh = 50;
        gSettings.displayGauges = 7;
        for (int i = 0; i < 9; ++i)
        {
            gSettings.displayAxisOrder[i] = i;
            gSettings.motorLimitNeg[i] = 0;
            gSettings.motorLimitPos[i] = 100;
        }
        gCompGCode = &panel;
        SceneTest::KeepGLDriversLoaded();
    }

    void TearDown() override
    {
        gCompOpenGL = nullptr;
        view.reset();
        gCompGCode = nullptr;
        gMachineState = nullptr;
        gGCodeLoader = nullptr;
        loader.reset();
        gProgram.Clear();
        gInterpreter.Setup(nullptr, nullptr, nullptr);
        gSettings = *saved;
    }

    // The strip painted for a view h high, before it goes to the frame.
    static juce::Image Strip(int h, const Position9& position)
    {
        juce::Image image(juce::Image::ARGB, kGaugeStripWidth, h, true);
        juce::Graphics g(image);
        PaintGauges(g, h, position);
        return image;
    }

    static Position9 At(double x)
    {
        Position9 p;
        p.SetZero();
        p.x = x;
        return p;
    }

    juce::Colour Base() const { return juce::Colour(gSettings.color3DGauges); }
    juce::Colour Frame() const { return Base().darker(0.5f); }

    void Load()
    {
        gProgram.LoadFromMemory(kProgram, (int) std::strlen(kProgram));
        loader = std::make_unique<GCode_Loader>();
        gGCodeLoader = loader.get();
        loader->RunPass();
        ASSERT_EQ(loader->GetEndState(), 1) << loader->GetErrorText();
    }

    void OpenView(int w, int h) { SceneTest::ShowView(view, w, h); }
    juce::Image Grab(const char* shot) { return SceneTest::GrabView(*view, shot); }

    TestSupport::TempDir profile{"brev-sim"};
    std::unique_ptr<SettingsStruct> saved;
    Comp_GCode panel;
    std::unique_ptr<GCode_Loader> loader;
    std::unique_ptr<Comp_OpenGL> view;
};

TEST_F(SimGauges, StripLayoutLettersAndMarkers)
{
    // X, Y and Z at x = 5, 18 and 31, ten pixels wide; nothing after them.
    {
        const juce::Image s = Strip(116, At(25));
        for (int x : {5, 14, 18, 27, 31, 40})
            EXPECT_TRUE(GuiTest::ColourNear(s.getPixelAt(x, 50), Frame(), 2)) << x;
        for (int x : {4, 15, 17, 28, 30, 41, 44, 100})
            EXPECT_EQ(s.getPixelAt(x, 50).getAlpha(), 0) << x;
        // Limits 0 to 100, X at 25, h 116: the marker's two rows start at 87.
        for (int x : {5, 10, 14})
        {
            EXPECT_TRUE(GuiTest::ColourNear(s.getPixelAt(x, 87), Base(), 2)) << x;
            EXPECT_TRUE(GuiTest::ColourNear(s.getPixelAt(x, 88), Base(), 2)) << x;
            EXPECT_FALSE(GuiTest::ColourNear(s.getPixelAt(x, 86), Base(), 2)) << x;
            EXPECT_FALSE(GuiTest::ColourNear(s.getPixelAt(x, 89), Base(), 2)) << x;
        }
        // A letter above each bar.
        for (int x0 : {5, 18, 31})
        {
            int inked = 0;
            for (int y = 3; y < 13; ++y)
                for (int x = x0; x < x0 + 10; ++x)
                    inked += s.getPixelAt(x, y).getAlpha() > 100 ? 1 : 0;
            EXPECT_GT(inked, 5) << x0;
        }
    }
    // Both limits 0: -100 .. 100, X 0 in the middle (113 - 50 - 1).
    gSettings.motorLimitNeg[0] = gSettings.motorLimitPos[0] = 0;
    {
        const juce::Image s = Strip(116, At(0));
        EXPECT_TRUE(GuiTest::ColourNear(s.getPixelAt(8, 62), Base(), 2));
        EXPECT_TRUE(GuiTest::ColourNear(s.getPixelAt(8, 63), Base(), 2));
    }
    // Inverted limits too; a position that is no number sits at the top edge.
    gSettings.motorLimitNeg[0] = 50;
    gSettings.motorLimitPos[0] = -50;
    {
        const juce::Image s = Strip(116, At(std::numeric_limits<double>::quiet_NaN()));
        EXPECT_TRUE(GuiTest::ColourNear(s.getPixelAt(8, 0), Base(), 2));
        EXPECT_FALSE(GuiTest::ColourNear(s.getPixelAt(8, 1), Base(), 2));
    }
}

TEST_F(SimGauges, LowViewAndBadSettings)
{
    // 12 pixels high: no bars, only letters and markers (X 25 of 0 .. 100
    // sits at the bar top 9: rows 8 and 9).
    {
        const juce::Image s = Strip(12, At(25));
        EXPECT_TRUE(GuiTest::ColourNear(s.getPixelAt(8, 8), Base(), 2));
        EXPECT_TRUE(GuiTest::ColourNear(s.getPixelAt(8, 9), Base(), 2));
        for (int y : {10, 11})
            EXPECT_EQ(s.getPixelAt(5, y).getAlpha(), 0) << y;
    }
    const auto empty = [](const juce::Image& s) {
        for (int y = 0; y < s.getHeight(); ++y)
            for (int x = 0; x < s.getWidth(); ++x)
                if (s.getPixelAt(x, y).getAlpha() != 0)
                    return false;
        return true;
    };
    // Rows 0 and 3 with row 3 hidden: only X.
    gSettings.displayGauges = 1 + 8;
    gSettings.displayAxisOrder[3] = -1;
    {
        const juce::Image s = Strip(116, At(25));
        EXPECT_TRUE(GuiTest::ColourNear(s.getPixelAt(5, 50), Frame(), 2));
        EXPECT_EQ(s.getPixelAt(18, 50).getAlpha(), 0);
    }
    // An axis index past the last, a negative mask, bits above row 8 alone,
    // a transparent colour: nothing to see.
    gSettings.displayGauges = 1;
    gSettings.displayAxisOrder[0] = 9;
    EXPECT_TRUE(empty(Strip(116, At(25))));
    gSettings.displayAxisOrder[0] = 0;
    gSettings.displayGauges = -1;
    EXPECT_TRUE(empty(Strip(116, At(25))));
    gSettings.displayGauges = 1 << 9;
    EXPECT_TRUE(empty(Strip(116, At(25))));
    gSettings.displayGauges = 7;
    gSettings.color3DGauges = 0x00a4a4a4u;
    EXPECT_TRUE(empty(Strip(116, At(25))));
}

TEST_F(SimGauges, StripOnTheScreenInBothColourSets)
{
    MachineState machine;
    machine.machinePosition.SetZero();
    machine.machinePosition.x = 25;
    gMachineState = &machine;
    ASSERT_NO_FATAL_FAILURE(Load());
    for (juce::uint32 back : {0xff000000u, 0xffffffffu})
    {
        SCOPED_TRACE(back);
        gSettings.color3DBack = back;
        ASSERT_NO_FATAL_FAILURE(OpenView(600, 450));
        const juce::Image image = Grab(back == 0xff000000u ? "gauges-dark" : "gauges-light");
        // Frames of X, Y, Z; gaps and the area right of the strip show the background.
        for (int x : {5, 18, 31})
            EXPECT_TRUE(GuiTest::ColourNear(image.getPixelAt(x, 200), Opaque(Frame()), 3)) << x;
        for (int x : {16, 29, 60})
            EXPECT_TRUE(GuiTest::ColourNear(image.getPixelAt(x, 200), Opaque(juce::Colour(back)), 3)) << x;
        // X 25 of 0 .. 100 on a bar 434 high from 13: rows 337 and 338.
        EXPECT_TRUE(GuiTest::ColourNear(image.getPixelAt(9, 337), Opaque(Base()), 3));
        EXPECT_TRUE(GuiTest::ColourNear(image.getPixelAt(9, 338), Opaque(Base()), 3));
        EXPECT_FALSE(GuiTest::ColourNear(image.getPixelAt(9, 335), Opaque(Base()), 3));
        gCompOpenGL = nullptr;
        view.reset();
    }
}

TEST_F(SimGauges, DraggingTheSliderMovesTheMarkerAndSelectsTheLine)
{
    MyLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    gSettings.color3DPositionSim = 0xff00ffffu;
    gSettings.displayGauges = 0;
    gSettings.displayCameraFieldOfView = 0.1;
    gSettings.displayCameraAngleX = gSettings.displayCameraAngleY = 0;
    gSettings.displayCameraPanX = gSettings.displayCameraPanY = 0;
    ASSERT_NO_FATAL_FAILURE(Load());
    ASSERT_NO_FATAL_FAILURE(OpenView(600, 450));
    for (int i = 0; i < 10; ++i)
        GuiTest::Wheel(*view, {300, 225}, 0, 1);
    Comp_Sim sim;
    sim.GetSlider().setRange(0.0, 1.0, 0.000001);
    sim.setSize(400, 24);
    sim.addToDesktop(0);
    sim.setTopLeftPosition(0, 500);
    sim.setVisible(true);
    // Whether the slider's middle row differs between two pictures.
    auto rowChanged = [](const juce::Image& a, const juce::Image& b) {
        for (int x = 0; x < a.getWidth() && x < b.getWidth(); ++x)
            if (a.getPixelAt(x, 12) != b.getPixelAt(x, 12))
                return true;
        return false;
    };
    // The slider's own picture once it is drawn: its middle row is not one colour.
    juce::Image sliderBefore;
    EXPECT_TRUE(GuiTest::WaitFor(
        [&] {
            sliderBefore = GuiTest::GrabComponent(sim);
            for (int x = 1; x < sliderBefore.getWidth(); ++x)
                if (sliderBefore.getPixelAt(x, 12) != sliderBefore.getPixelAt(0, 12))
                    return true;
            return false;
        },
        5));
    const juce::Image before = Grab("sim-before");
    GuiTest::MouseDown(sim.GetSlider(), {20, 12});
    GuiTest::MouseDrag(sim.GetSlider(), {120, 12});
    GuiTest::MouseDrag(sim.GetSlider(), {240, 12});
    GuiTest::MouseUp(sim.GetSlider(), {240, 12});
    GuiTest::RunLoop(60);
    const double value = sim.GetValue();
    EXPECT_GT(value, 0.3);
    EXPECT_LT(value, 0.9);

    const SimPlace place = FindSimPlace(loader.get(), value, gProgram.GetLineCount());
    ASSERT_TRUE(place.shown);
    EXPECT_EQ(panel.GetSelectedLine(), place.line);
    EXPECT_EQ(sim.GetLastPlace().line, place.line);
    Position9 shown;
    ASSERT_TRUE(view->GetSimPosition(&shown));
    EXPECT_NEAR(shown.x, place.position.x, 1e-4);
    EXPECT_NEAR(shown.y, place.position.y, 1e-4);
    const juce::Image after = Grab("sim-after");
    // The thumb moves in the slider's picture once its repaint has come through.
    juce::Image sliderAfter;
    GuiTest::WaitFor(
        [&] {
            sliderAfter = GuiTest::GrabComponent(sim);
            return rowChanged(sliderAfter, sliderBefore);
        },
        5);
    SaveShot(sliderAfter, "sim-slider");
    const auto p = SceneTest::PixelOf(view->GetContext().GetCamera(), (float) place.position.x,
                                      (float) place.position.y, (float) place.position.z);
    // The marker (a lit ball in the simulation colour, cyan here) appears
    // where the walk put it: pixels there turn from the background or the
    // red feed line towards cyan.
    int turned = 0;
    for (int y = (int) p.y - 4; y <= (int) p.y + 4; ++y)
        for (int x = (int) p.x - 4; x <= (int) p.x + 4; ++x)
        {
            if (x < 0 || y < 0 || x >= after.getWidth() || y >= after.getHeight())
                continue;
            const juce::Colour a = after.getPixelAt(x, y), b = before.getPixelAt(x, y);
            if (a.getBlue() > b.getBlue() + 40 && a.getGreen() > b.getGreen() + 40 && a.getBlue() > a.getRed())
                ++turned;
        }
    EXPECT_GE(turned, 3);
    // The thumb moved in the slider's own picture.
    EXPECT_TRUE(rowChanged(sliderAfter, sliderBefore));
    sim.removeFromDesktop();
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

} // namespace
