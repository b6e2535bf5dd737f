// The splash picture, the tray icon and its menu, and the input line's
// history and forwarded keys.

#include "MainFormTestSupport.h"
#include "XGrab.h"

#include "ui/mainwindow/Splash.h"
#include "ui/mainwindow/TrayIconComponent.h"
#include "ui/panels/Comp_MDI.h"

namespace
{
using namespace MainFormTest;

// Checks the windows and helpers around the main form by their pixels, their texts and the
// commands they run. Splash and tray tests work on the real desktop, so they poll for windows that
// appear or vanish through the message loop, and close what they opened. Commands run through the
// table from MakeTable, whose callback records ids for Executed(). The text and history tests call
// their classes directly and need no form or engine.
class SplashTray : public FormEnv
{
};

// Pixels of the colour (within a small tolerance) in the area.
int CountNear(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 8)
{
    int n = 0;
    // Keeps the loops inside the picture; an area wholly outside it counts 0.
    area = area.getIntersection(image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (GuiTest::ColourNear(image.getPixelAt(x, y), colour, tolerance, 255))
                ++n;
    return n;
}

TEST(SplashText, HardwareLine)
{
    // The version is cut as text after four and six digits, not read as a date: 12345 gives
    // "1234.5.", 7 gives "7.." and a ninth digit is dropped. Types 0 and 1, and versions of 0 or
    // less, give the dashes.
    const struct
    {
        int type, version;
        const char* text;
    } rows[] = {
        {0, 20180424, "HW: ---"},  {1, 20180424, "HW: ---"},   {258, 0, "HW: ---"},
        {258, -5, "HW: ---"},      {258, 20180424, "HW: 2018.04.24"}, {2, 12345, "HW: 1234.5."},
        {258, 7, "HW: 7.."},       {258, 123456789, "HW: 1234.56.78"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(Splash::HardwareText(r.type, r.version), r.text) << r.type << " " << r.version;
    // Month and day have no leading zero here, unlike the hardware line's "04".
    EXPECT_EQ(Splash::SoftwareText(), "SW: 2018.4.24");
}

TEST(SplashText, EmbeddedFontIsTheSerifFace)
{
    juce::Typeface::Ptr face = Splash::CreateTypeface();
    ASSERT_NE(face, nullptr);
    // A substitute face would also be non-null, so the name and the style are what prove the right
    // font was loaded.
    EXPECT_EQ(face->getName(), "DejaVu Serif");
    EXPECT_EQ(face->getStyle(), "Book");
}

// The splash as the X server shows it, on the simulator: white, the black
// frame, the logo and both runs of the name in their colours, "HW: ---".
TEST_F(SplashTray, SplashPictureOnTheScreen)
{
    // Comes before the splash is made, so that its hardware line is that of the simulator, which
    // gives the dashes.
    ConnectSim();
    ShowSplash(60000);
    Splash* splash = nullptr;
    ASSERT_TRUE(GuiTest::WaitFor([&] { return (splash = GuiTest::FindOnDesktop<Splash>()) != nullptr; }, 5));
    EXPECT_EQ(splash->getWidth(), 400);
    EXPECT_EQ(splash->getHeight(), 180);
    EXPECT_EQ(splash->getName(), "Brevantic");
    juce::Image shot;
    // The window can be on the desktop before the X server has drawn it, so the grab is repeated
    // until it has the full width and a white pixel in an empty spot.
    const bool grabbed = GuiTest::WaitFor([&] {
        shot = GuiTest::GrabComponent(*splash);
        return shot.isValid() && shot.getWidth() == 400 &&
               GuiTest::ColourNear(shot.getPixelAt(200, 110), juce::Colours::white, 2, 255);
    }, 5);
    ASSERT_TRUE(grabbed) << splash->getScreenBounds().toString();
    EXPECT_TRUE(GuiTest::ColourNear(shot.getPixelAt(0, 90), juce::Colours::black, 2, 255));
    EXPECT_TRUE(GuiTest::ColourNear(shot.getPixelAt(399, 90), juce::Colours::black, 2, 255));
    EXPECT_TRUE(GuiTest::ColourNear(shot.getPixelAt(390, 5), juce::Colours::white, 2, 255));
    EXPECT_GT(CountNear(shot, {10, 0, 135, 135}, juce::Colour(0xFF40406B)), 500);
    // "Brev" left of "antic" in the name's box.
    const juce::Rectangle<int> nameBox(140, 45, 260, 50);
    // The box is split at 110 pixels, x 140 to 249 and 250 to 399. The third check wants none of
    // the second colour in the first 60 pixels, which fixes the order of the two runs while
    // leaving room for where they meet.
    EXPECT_GT(CountNear(shot, nameBox.withWidth(110), juce::Colour(0xFF40406B), 2), 50);
    EXPECT_GT(CountNear(shot, nameBox.withTrimmedLeft(110), juce::Colour(0xFF34312F), 2), 50);
    EXPECT_EQ(CountNear(shot, nameBox.withWidth(60), juce::Colour(0xFF34312F), 2), 0);
    // Both text lines are drawn.
    EXPECT_GT(CountNear(shot, {15, 130, 120, 20}, juce::Colours::black, 60), 20);
    // The limit is lower than for the line above because three dashes leave less ink than digits.
    // The wide tolerance takes in the softened edges of small letters.
    EXPECT_GT(CountNear(shot, {15, 150, 120, 20}, juce::Colours::black, 60), 10);
    // "HW: ---" is narrower than any version: nothing right of it.
    EXPECT_EQ(CountNear(shot, {80, 150, 120, 20}, juce::Colours::black, 60), 0);

    // A click removes it at once.
    GuiTest::ClickCentre(*splash);
    EXPECT_TRUE(GuiTest::WaitFor([] { return GuiTest::FindOnDesktop<Splash>() == nullptr; }, 5));
}

TEST_F(SplashTray, HelpAboutShowsTheSplash)
{
    MakeTable();
    OpenForm();
    gCommand->Execute(1141, nullptr, 0);
    ASSERT_TRUE(GuiTest::WaitFor([] { return GuiTest::FindOnDesktop<Splash>() != nullptr; }, 5));
    // Nobody clicks this one away, so the test deletes it; left open, it could be found by a later
    // test.
    delete GuiTest::FindOnDesktop<Splash>();
    GuiTest::Settle();
}

TEST_F(SplashTray, TrayPicture)
{
    const juce::Image image = TrayIconComponent::CreateTrayImage();
    ASSERT_EQ(image.getWidth(), 16);
    ASSERT_EQ(image.getHeight(), 16);
    EXPECT_TRUE(image.hasAlphaChannel());
    // With a tolerance of 2, blended edge pixels are mostly left out, so the limits stay low for a
    // picture of only 256 pixels.
    const int dark = CountNear(image, image.getBounds(), juce::Colour(0xFF34312F), 2);
    const int light = CountNear(image, image.getBounds(), juce::Colour(0xFFAAA7D9), 2);
    EXPECT_GT(dark, 5);
    EXPECT_GT(light, 5);
    // The light copy is the smaller one, drawn over the dark silhouette.
    EXPECT_GT(dark + light, 40);
    EXPECT_FALSE(GuiTest::AllClear(image));
}

TEST_F(SplashTray, TrayMenuExitRunsFileExit)
{
    MakeTable();
    TrayIconComponent tray;
    EXPECT_EQ(tray.getName(), "Brevantic Tray Icon");
    // A popup menu reports 0 when it is dismissed without a choice, so no command may run.
    TrayIconComponent::MenuResult(0, &tray);
    EXPECT_TRUE(Executed().empty());
    TrayIconComponent::MenuResult(1, &tray);
    EXPECT_EQ(Executed(), std::vector<int>{152});

    // A click opens the menu shortly after: one menu for two quick clicks;
    // dismissing it runs nothing.
    Executed().clear();
    auto& desktop = juce::Desktop::getInstance();
    const int before = desktop.getNumComponents();
    const juce::MouseEvent click(desktop.getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &tray, &tray,
                                 juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
    tray.mouseDown(click);
    tray.mouseDown(click);
    ASSERT_TRUE(GuiTest::WaitFor([&] { return desktop.getNumComponents() > before; }, 5));
    // The wait above ends with the first menu. This extra time gives a second one the chance to
    // appear, so the exact count below means something.
    GuiTest::RunLoop(200);
    EXPECT_EQ(desktop.getNumComponents(), before + 1);
    juce::PopupMenu::dismissAllActiveMenus();
    GuiTest::Settle();
    EXPECT_TRUE(Executed().empty());
}

TEST(MdiHistory, RepeatsOfTheThreeNewestAreSkipped)
{
    Comp_MDI mdi;
    const struct
    {
        // The second "A" is among the three newest (B, A) and is skipped, as is the third (C, B,
        // A). After "D" the three newest are D, C, B, so "A" is added again. An empty line is
        // treated like any other: added once, then skipped as a repeat.
        const char* line;
        bool added;
    } rows[] = {{"A", true}, {"B", true}, {"A", false}, {"C", true}, {"A", false},
                {"D", true}, {"A", true}, {"D", false}, {"", true}, {"", false}};
    int expected = 0;
    for (const auto& r : rows)
    {
        mdi.AddToHistory(r.line, 0);
        expected += r.added ? 1 : 0;
        EXPECT_EQ(mdi.GetHistory().size(), expected) << r.line;
    }
    EXPECT_EQ(mdi.GetHistory(), juce::StringArray({"A", "B", "C", "D", "A", ""}));

    mdi.SetLineText("G0 X");
    // Forwarded text goes in after what the line already holds, and é arrives as one character.
    mdi.ForwardKey("1");
    mdi.ForwardKey(juce::String::fromUTF8("\xc3\xa9"));
    EXPECT_EQ(mdi.GetLineText(), juce::String::fromUTF8("G0 X1\xc3\xa9"));
}

} // namespace
