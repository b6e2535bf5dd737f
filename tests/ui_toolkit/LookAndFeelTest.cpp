// The program's look-and-feel: menu and title-bar geometry from the menu
// settings, the title texts around the menu bar, the progress bar, slider and
// file-browser layouts and the colours it takes from the current set.

#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "XGrab.h"

#include "interp/LineList.h"
#include "ui/toolkit/WindowArea.h"

#include <cmath>
#include <cstdlib>
#include <limits>

using namespace GuiTest;

namespace
{

class LookAndFeelTest : public LookAndFeelFixture
{
protected:
    void TearDown() override
    {
        SetWindowArea({});
        gProgram.SetFileName(L"");
        LookAndFeelFixture::TearDown();
    }
};

TEST_F(LookAndFeelTest, MenuSizesFollowTheMenuSetting)
{
    struct Case
    {
        int menuSize;
        int barHeight;
        float fontHeight;
    };
    const Case cases[] = {{16, 14, 11.43f}, {24, 22, 17.14f}, {64, 62, 45.71f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.menuSize);
        gSettings.displayMenuSize = c.menuSize;
        EXPECT_EQ(lookAndFeel.getDefaultMenuBarHeight(), c.barHeight);
        const juce::Font font = lookAndFeel.getPopupMenuFont();
        EXPECT_NEAR(font.getHeight(), c.fontHeight, 0.01f);
        EXPECT_FALSE(font.isBold());

        int w = 0, h = 0;
        lookAndFeel.getIdealPopupMenuItemSize("Emergency Stop", false, 99, w, h);
        EXPECT_EQ(h, c.menuSize);
        EXPECT_EQ(w, font.getStringWidth("Emergency Stop") + 2 * c.menuSize);
        lookAndFeel.getIdealPopupMenuItemSize("", true, 99, w, h);
        EXPECT_EQ(w, 50);
        EXPECT_EQ(h, 10);
    }
}

TEST_F(LookAndFeelTest, TitleButtonsAreSquaresFromTheRightOrTheLeft)
{
    // A 400-pixel resizable window: a one-pixel border, so the title bar
    // starts at x 1 and is 398 wide; the buttons' top is held at 4 - 2.
    struct Case
    {
        int dlgSize;
        bool left;
        int side, minX, maxX, closeX;
    };
    const Case cases[] = {
        {12, false, 16, 343, 359, 379}, {20, false, 24, 315, 339, 369}, {32, false, 36, 273, 309, 354},
        {12, true, 16, 21, 37, 5},      {20, true, 24, 29, 53, 5},      {32, true, 36, 41, 77, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.dlgSize << (c.left ? " left" : " right"));
        gSettings.displayMenuDlgSize = c.dlgSize;
        auto* window = new MyDocumentWindow(nullptr, new juce::Component(), false, true, false, true, 400, 300, false);
        window->setTitleBarButtonsRequired(juce::DocumentWindow::allButtons, c.left);
        window->resized();
        EXPECT_EQ(window->getTitleBarHeight(), c.dlgSize);
        struct Expect
        {
            juce::Button* button;
            const char* name;
            int x;
        };
        for (const Expect& e : {Expect{window->getMinimiseButton(), "minimise", c.minX},
                                Expect{window->getMaximiseButton(), "maximise", c.maxX},
                                Expect{window->getCloseButton(), "close", c.closeX}})
        {
            ASSERT_NE(e.button, nullptr) << e.name;
            EXPECT_EQ(e.button->getName(), e.name);
            EXPECT_EQ(e.button->getBounds(), juce::Rectangle<int>(e.x, 2, c.side, c.side)) << e.name;
            EXPECT_FALSE(e.button->getWantsKeyboardFocus());
            EXPECT_NE(dynamic_cast<MyLookAndFeel::GlassWindowButton*>(e.button), nullptr);
        }
        window->CloseWithResult(0);
    }
    EXPECT_EQ(lookAndFeel.createDocumentWindowButton(1234), nullptr);
}

TEST_F(LookAndFeelTest, TitleEndsBeforeTheButtonsAndClearOfTheMenuBar)
{
    // Title bar 20 high (font 15) with title-bar buttons of displayMenuDlgSize 20:
    // the title may end at A = w - 100 and may not start left of the menu bar's right edge.
    juce::Font bold(15.0f, juce::Font::bold);
    const int full = bold.getStringWidth("Brevantic");
    struct Case
    {
        int w;
        juce::Rectangle<int> menuBar;
        int right;  // the title box's right edge (A)
        int width;  // its width (-1: the whole text)
    };
    const Case cases[] = {
        {800, {40, 0, 200, 18}, 700, -1},
        {800, {}, 700, -1},                 // no menu bar yet
        {800, {40, 0, 650, 18}, 700, 10},   // the menu ends 10 pixels before A
        {800, {40, 0, 900, 18}, 700, 0},    // the menu reaches past A
        {160, {40, 0, 200, 18}, 60, 0},     // narrow: A 60, left of the menu's end
        {90, {}, 0, 0},                     // narrower than the buttons: A held at 0
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.w << " " << c.menuBar.toString());
        const auto t = MyLookAndFeel::LayoutTitleBarTexts("Brevantic", {}, c.w, 20, c.menuBar);
        EXPECT_EQ(t.title, "Brevantic");
        EXPECT_FLOAT_EQ(t.titleFontHeight, 15.0f);
        EXPECT_EQ(t.titleBox.getRight(), c.right);
        EXPECT_EQ(t.titleBox.getWidth(), c.width < 0 ? full : c.width);
        EXPECT_EQ(t.titleBox.getY(), 0); // (20 - 15) / 2 - 2, truncated
        EXPECT_EQ(t.titleBox.getHeight(), 20);
        EXPECT_TRUE(t.program.isEmpty());
    }

    // A settings file opened as a file marks the title.
    gSettings.saveDisabled = 1;
    EXPECT_EQ(MyLookAndFeel::LayoutTitleBarTexts("Mill", {}, 800, 20, {}).title, "Mill(R)");
}

TEST_F(LookAndFeelTest, ProgramNameKeepsTheEndOfTheLongPath)
{
    // w 1200: A = 1100, the menu bar ends at 340; the name sits 20 pixels
    // left of the title, right-aligned, cut at its start.
    const juce::Rectangle<int> menuBar(40, 0, 300, 18);
    const juce::String latin = "/home/operator/" + juce::String::repeatedString("part-", 797) + "x.ngc";
    const juce::String cyrillic = juce::String::repeatedString(juce::String::fromUTF8("/\xd0\x94\xd0\xb5\xd1\x82\xd0\xb0\xd0\xbb\xd1\x8c"), 571) + ".ngc";
    const juce::String cjk = juce::String::repeatedString(juce::String::fromUTF8("/\xe9\x9b\xb6\xe4\xbb\xb6"), 1332) + ".ngc";
    ASSERT_GE(latin.length(), 4000);
    ASSERT_GE(cyrillic.length(), 4000);
    ASSERT_GE(cjk.length(), 4000);

    struct Case
    {
        const char* name;
        juce::String path;
        int w;
        bool cut;
    };
    const Case cases[] = {
        {"short", "/home/operator/part.ngc", 1200, false},
        {"latin", latin, 1200, true},
        {"cyrillic", cyrillic, 1200, true},
        {"cjk", cjk, 1200, true},
        {"no room", latin, 450, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto t = MyLookAndFeel::LayoutTitleBarTexts("Brevantic", c.path, c.w, 20, menuBar);
        const int titleX = t.titleBox.getX();
        const int space = std::max(0, titleX - 340 - 20);
        EXPECT_NEAR(t.programFontHeight, 12.0f, 0.001f);
        EXPECT_EQ(t.programBox.getRight(), space > 0 ? titleX - 20 : 340);
        EXPECT_LE(t.programBox.getWidth(), space);
        EXPECT_GE(t.programBox.getX(), 340);
        EXPECT_EQ(t.programBox.getY(), 3); // (20 - 12) / 1.5 - 2, truncated
        if (!c.cut)
        {
            EXPECT_EQ(t.program, c.path);
            continue;
        }
        ASSERT_TRUE(t.program.startsWith("..."));
        const juce::String kept = t.program.substring(3);
        EXPECT_TRUE(c.path.endsWith(kept));
        if (space > 100)
        {
            // Most of the room is used, by whole characters of the path's end.
            EXPECT_FALSE(kept.isEmpty());
            EXPECT_GT(t.programBox.getWidth(), space / 2);
            EXPECT_EQ(juce::String::fromUTF8(t.program.toRawUTF8()), t.program);
        }
        else
        {
            EXPECT_EQ(t.programBox.getWidth(), 0);
        }
    }
}

TEST_F(LookAndFeelTest, MainWindowTitleBarPixels)
{
    // A window with an icon is drawn as the main window: icon, program name,
    // title; the menu bar's place and the strip before the buttons stay bare.
    // The window is 700 wide: title bar x 1..698, A = 598 (window x 599), the
    // minimise button from x 615.
    for (int set : {0, 1, 2, 3})
    {
        SCOPED_TRACE(set);
        gSettings.displayColorSet = set;
        SetWindowArea({40, 0, 200, 18});
        gProgram.SetFileName(L"/home/operator/programs/a-rather-long-program-name-that-will-not-fit-here.ngc");
        auto* window = new MyDocumentWindow(nullptr, new juce::Component(), false, true, true, true, 700, 300, false);
        ASSERT_EQ(window->getMinimiseButton()->getX(), 615);
        juce::Image icon(juce::Image::ARGB, 15, 15, true);
        icon.clear(icon.getBounds(), juce::Colours::magenta);
        window->setIcon(icon);
        const juce::Image shot = window->createComponentSnapshot(window->getLocalBounds(), true, 1.0f);
        const juce::Colour bar = GetUIColour(2);

        auto columnBare = [&](int x) {
            for (int y = 1; y < 21; ++y)
                if (shot.getPixelAt(x, y) != bar)
                    return false;
            return true;
        };
        // The icon, at 0.6 opacity in a window without the focus: x 3..17,
        // y 2..16 of the title bar (centred, one pixel higher).
        const juce::Colour iconPixel = bar.interpolatedWith(juce::Colours::magenta, 0.6f);
        for (auto p : {juce::Point<int>(3, 2), juce::Point<int>(17, 16)})
            EXPECT_TRUE(ColourNear(shot.getPixelAt(1 + p.x, 1 + p.y), iconPixel, 2)) << p.toString();
        for (auto p : {juce::Point<int>(2, 9), juce::Point<int>(18, 9), juce::Point<int>(9, 17)})
            EXPECT_EQ(shot.getPixelAt(1 + p.x, 1 + p.y), bar) << p.toString();

        for (int x = 1 + 18; x <= 1 + 240; ++x)
            EXPECT_TRUE(columnBare(x)) << "menu bar place, x " << x;
        for (int x = 599; x < 615; ++x)
            EXPECT_TRUE(columnBare(x)) << "before the buttons, x " << x;
        const auto t = MyLookAndFeel::LayoutTitleBarTexts("Brevantic", "/x", 698, 20, {40, 0, 200, 18});
        int titleColumns = 0, nameColumns = 0, gapColumns = 0;
        for (int x = 1 + t.titleBox.getX(); x < 599; ++x)
            titleColumns += columnBare(x) ? 0 : 1;
        for (int x = 1 + 241; x < 1 + t.titleBox.getX() - 20; ++x)
            nameColumns += columnBare(x) ? 0 : 1;
        for (int x = 1 + t.titleBox.getX() - 20; x < 1 + t.titleBox.getX(); ++x)
            gapColumns += columnBare(x) ? 0 : 1;
        EXPECT_GT(titleColumns, 40);
        EXPECT_GT(nameColumns, 100);
        EXPECT_EQ(gapColumns, 0);
        window->CloseWithResult(0);
    }
}

TEST_F(LookAndFeelTest, ProgressBar)
{
    double value = 0.0;
    juce::ProgressBar bar(value);
    struct Case
    {
        const char* name;
        int width, height;
        double progress;
        bool drawn;
    };
    const Case cases[] = {
        {"zero", 200, 20, 0.0, false},
        {"below zero", 200, 20, -0.5, false},
        {"not a number", 200, 20, std::numeric_limits<double>::quiet_NaN(), false},
        {"half", 200, 20, 0.5, true},
        {"one", 200, 20, 1.0, true},
        {"above one", 200, 20, 7.0, true},
        {"no height, stripes", 200, 0, 1.0, false},
        {"negative height, stripes", 200, -3, 1.0, false},
        {"no height, half", 200, 0, 0.5, false},
        {"no width", 0, 20, 1.0, false},
    };
    for (int set : {0, 1, 2, 3})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << set << " " << c.name);
            gSettings.displayColorSet = set;
            juce::Image image(juce::Image::ARGB, 200, 20, true);
            {
                juce::Graphics g(image);
                lookAndFeel.drawProgressBar(g, bar, c.width, c.height, c.progress, {});
            }
            EXPECT_EQ(AllClear(image), !c.drawn);
            if (!c.drawn)
                continue;
            const juce::Colour background = GetUIColour(2).contrasting(0.2f);
            // The right half is background only while the bar is below one.
            if (c.progress < 1.0)
            {
                EXPECT_EQ(image.getPixelAt(150, 10), background);
                EXPECT_EQ(image.getPixelAt(199, 0), background);
                EXPECT_NE(image.getPixelAt(50, 10), background);
            }
            else
            {
                int stripes = 0;
                for (int x = 0; x < 200; ++x)
                    stripes += image.getPixelAt(x, 10) != background ? 1 : 0;
                EXPECT_GT(stripes, 50);
                EXPECT_LT(stripes, 200);
            }
        }
}

TEST_F(LookAndFeelTest, SliderAndFileBrowserLayouts)
{
    juce::Slider slider(juce::Slider::IncDecButtons, juce::Slider::TextBoxLeft);
    struct Case
    {
        int width;
        int textWidth;
    };
    for (const Case& c : {Case{100, 60}, Case{41, 1}, Case{40, 0}, Case{39, 0}, Case{0, 0}})
    {
        SCOPED_TRACE(c.width);
        slider.setSize(c.width, 22);
        const auto layout = lookAndFeel.getSliderLayout(slider);
        EXPECT_EQ(layout.textBoxBounds, juce::Rectangle<int>(0, 0, c.textWidth, 22));
        EXPECT_EQ(layout.sliderBounds, juce::Rectangle<int>(c.textWidth, 0, c.width - c.textWidth, 22));
    }
    // Other styles keep the older layout.
    juce::LookAndFeel_V2 v2;
    juce::Slider linear(juce::Slider::LinearHorizontal, juce::Slider::TextBoxLeft);
    linear.setSize(200, 30);
    EXPECT_EQ(lookAndFeel.getSliderLayout(linear).textBoxBounds, v2.getSliderLayout(linear).textBoxBounds);
    EXPECT_EQ(lookAndFeel.getSliderLayout(linear).sliderBounds, v2.getSliderLayout(linear).sliderBounds);

    // The file browser of non-native dialogs, 400 x 300, with and without a preview.
    struct Preview : juce::FilePreviewComponent
    {
        void selectedFileChanged(const juce::File&) override {}
    };
    TestSupport::TempDir dir("brev-browser");
    for (bool withPreview : {false, true})
    {
        SCOPED_TRACE(withPreview);
        Preview preview;
        juce::FileBrowserComponent browser(juce::FileBrowserComponent::openMode |
                                               juce::FileBrowserComponent::canSelectFiles,
                                           juce::File(dir.path.string()), nullptr, withPreview ? &preview : nullptr);
        browser.setSize(400, 300);
        const int w = withPreview ? 252 : 384;
        auto* path = DirectChild<juce::ComboBox>(browser);
        auto* name = DirectChild<juce::TextEditor>(browser);
        auto* up = DirectChild<juce::DrawableButton>(browser);
        auto* list = DirectChild<juce::ListBox>(browser);
        ASSERT_TRUE(path && name && up && list);
        EXPECT_EQ(path->getBounds(), juce::Rectangle<int>(8, 4, w - 56, 22));
        EXPECT_EQ(up->getBounds(), juce::Rectangle<int>(w - 42, 4, 50, 22));
        EXPECT_EQ(list->getBounds(), juce::Rectangle<int>(8, 30, w, 240));
        EXPECT_EQ(name->getBounds(), juce::Rectangle<int>(58, 274, w - 50, 22));
        if (withPreview)
        {
            EXPECT_EQ(preview.getBounds(), juce::Rectangle<int>(264, 0, 128, 300));
        }
    }

    const juce::AttributedString header = lookAndFeel.createFileChooserHeaderText("Open", "Choose a program");
    EXPECT_EQ(header.getText(), "Open\n\nChoose a program");
    ASSERT_EQ(header.getNumAttributes(), 2);
    EXPECT_FLOAT_EQ(header.getAttribute(0).font.getHeight(), 17.0f);
    EXPECT_TRUE(header.getAttribute(0).font.isBold());
    EXPECT_FLOAT_EQ(header.getAttribute(1).font.getHeight(), 14.0f);
    EXPECT_EQ(header.getAttribute(1).colour, GetUIColour(12));
    EXPECT_EQ(header.getJustification(), juce::Justification(juce::Justification::centred));
}

TEST_F(LookAndFeelTest, BarSlidersAndToggleButtons)
{
    // A bar slider at one half: the filled part left of the thumb position,
    // the slider's background right of it, and the two lines of the panel
    // roles along its bottom.
    juce::Slider bar(juce::Slider::LinearBar, juce::Slider::NoTextBox);
    bar.setRange(0.0, 1.0);
    bar.setValue(0.5, juce::dontSendNotification);
    bar.setColour(juce::Slider::backgroundColourId, juce::Colours::white);
    bar.setColour(juce::Slider::thumbColourId, juce::Colours::red);
    // (without a value box the slider outlines itself in this colour)
    bar.setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    bar.setSize(200, 20);
    const juce::Image slider = bar.createComponentSnapshot(bar.getLocalBounds(), true, 1.0f);
    EXPECT_EQ(slider.getPixelAt(150, 10), juce::Colours::white);
    const juce::Colour filled = slider.getPixelAt(50, 5);
    EXPECT_GT(filled.getRed(), 200);
    EXPECT_LT(filled.getGreen(), 140);
    EXPECT_EQ(slider.getPixelAt(100, 19), GetUIColour(11));
    EXPECT_EQ(slider.getPixelAt(150, 18), GetUIColour(10));

    // A toggle button: the tick box at the left, the text from x 21
    // (tick box 1.1 x 15 pixels, truncated, plus 5); a tick changes only the box.
    juce::ToggleButton toggle("Spindle");
    toggle.setColour(juce::ToggleButton::textColourId, juce::Colours::black);
    toggle.setSize(150, 24);
    const juce::Image off = toggle.createComponentSnapshot(toggle.getLocalBounds(), true, 1.0f);
    toggle.setToggleState(true, juce::dontSendNotification);
    const juce::Image on = toggle.createComponentSnapshot(toggle.getLocalBounds(), true, 1.0f);
    int textLeft = 150, changedRight = -1;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 150; ++x)
        {
            if (on.getPixelAt(x, y) != off.getPixelAt(x, y))
                changedRight = std::max(changedRight, x);
            if (x > 20 && off.getPixelAt(x, y).getAlpha() > 200)
                textLeft = std::min(textLeft, x);
        }
    EXPECT_GE(textLeft, 21);
    EXPECT_LT(textLeft, 30);
    EXPECT_GE(changedRight, 6);
    EXPECT_LE(changedRight, 21);
}

TEST_F(LookAndFeelTest, MenusBarsAndLabelsTakeTheCurrentSet)
{
    for (int set : {0, 2})
    {
        SCOPED_TRACE(set);
        gSettings.displayColorSet = set;
        juce::Image image(juce::Image::ARGB, 60, 40, true);
        {
            juce::Graphics g(image);
            lookAndFeel.drawPopupMenuBackground(g, 60, 40);
        }
        EXPECT_EQ(lookAndFeel.findColour(juce::PopupMenu::textColourId), GetUIColour(12));
        EXPECT_EQ(image.getPixelAt(30, 20), GetUIColour(0));
        EXPECT_TRUE(ColourNear(image.getPixelAt(0, 20), GetUIColour(0).overlaidWith(juce::Colours::black.withAlpha(0.6f))));

        // The layout divider shows only under the mouse or while dragged.
        for (bool over : {false, true})
        {
            juce::Image divider(juce::Image::ARGB, 6, 40, true);
            {
                juce::Graphics g(divider);
                lookAndFeel.drawStretchableLayoutResizerBar(g, 6, 40, true, over, false);
            }
            EXPECT_EQ(AllClear(divider), !over);
            if (over)
            {
                EXPECT_EQ(divider.getPixelAt(3, 20), GetUIColour(3).contrasting(0.3f));
            }
        }
    }

    // Toolbar labels too low for one text line still draw (no division by a zero line height).
    juce::ToolbarButton item(1, "Go", std::make_unique<juce::DrawableImage>(), nullptr);
    for (int h : {0, 1, 2, 30})
    {
        juce::Image image(juce::Image::ARGB, 60, 40, true);
        juce::Graphics g(image);
        lookAndFeel.paintToolbarButtonLabel(g, 0, 0, 60, h, "Go", item);
    }
}

// Alerts (tool change, errors, warnings) in every colour set: the set's
// background, text and outline, the icon whole inside the box in the set's
// accent colour, and the program's name where the alert brings no title.
TEST_F(LookAndFeelTest, AlertsTakeTheCurrentSetKeepTheirIconWholeAndHaveATitle)
{
    const struct
    {
        juce::MessageBoxIconType type;
        int accent;
    } icons[] = {{juce::MessageBoxIconType::WarningIcon, 13},
                 {juce::MessageBoxIconType::InfoIcon, 16},
                 {juce::MessageBoxIconType::QuestionIcon, 14}};
    for (int set : {0, 1, 2, 3})
        for (const auto& icon : icons)
        {
            SCOPED_TRACE("set " + std::to_string(set) + " icon " + std::to_string((int) icon.type));
            gSettings.displayColorSet = set;
            std::unique_ptr<juce::AlertWindow> alert(
                lookAndFeel.createAlertWindow("", "Insert tool 3 and press OK.", "OK", "", "", icon.type, 1, nullptr));
            ASSERT_NE(alert, nullptr);
            alert->setLookAndFeel(&lookAndFeel);
            EXPECT_EQ(alert->getName(), "Brevantic");
            const juce::Image shot = alert->createComponentSnapshot(alert->getLocalBounds(), true, 1.0f);
            if (const char* dir = std::getenv("BREV_SCREENSHOT_DIR"))
                SavePng(shot, juce::File(dir).getChildFile("alert-set" + juce::String(set) + "-icon" +
                                                            juce::String((int) icon.type) + ".png"));
            const int w = shot.getWidth(), h = shot.getHeight();
            ASSERT_GT(w, 100);
            ASSERT_GT(h, 80);
            EXPECT_EQ(shot.getPixelAt(w - 4, 4), GetUIColour(0).withAlpha(1.0f));
            EXPECT_EQ(shot.getPixelAt(0, h / 2), GetUIColour(10).withAlpha(1.0f));

            int iconPixels = 0, textPixels = 0;
            juce::Rectangle<int> iconBox;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    const juce::Colour c = shot.getPixelAt(x, y);
                    if (ColourNear(c, GetUIColour(icon.accent).withAlpha(1.0f), 2))
                    {
                        ++iconPixels;
                        iconBox = iconBox.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1)
                                                    : iconBox.getUnion({x, y, 1, 1});
                    }
                    if (ColourNear(c, GetUIColour(12).withAlpha(1.0f), 8))
                        ++textPixels;
                }
            EXPECT_GT(iconPixels, 600);
            EXPECT_GE(iconBox.getX(), 4);
            EXPECT_GE(iconBox.getY(), 4);
            EXPECT_LE(iconBox.getRight(), 90) << "the icon stays left of the text";
            EXPECT_LE(iconBox.getBottom(), h - 4);
            EXPECT_GT(textPixels, 150) << "title and message in the set's text colour";
        }
    // A title of its own is kept.
    std::unique_ptr<juce::AlertWindow> titled(lookAndFeel.createAlertWindow(
        "Tool change", "T3", "OK", "", "", juce::MessageBoxIconType::InfoIcon, 1, nullptr));
    EXPECT_EQ(titled->getName(), "Tool change");
}

// The labels of an alert's text fields (the settings password) are drawn in
// the set's text colour, not in black on a dark box.
TEST_F(LookAndFeelTest, AlertFieldLabelsTakeTheSetsTextColour)
{
    for (int set : {0, 1, 2, 3})
    {
        SCOPED_TRACE("set " + std::to_string(set));
        gSettings.displayColorSet = set;
        juce::AlertWindow alert("Password Required", "Please enter your password to access settings.",
                                juce::MessageBoxIconType::QuestionIcon);
        alert.setLookAndFeel(&lookAndFeel);
        alert.addTextEditor("password", {}, "Password:", true);
        alert.addButton("OK", 1);
        const juce::TextEditor* field = alert.getTextEditor("password");
        ASSERT_NE(field, nullptr);
        const juce::Image shot = alert.createComponentSnapshot(alert.getLocalBounds(), true, 1.0f);
        if (const char* dir = std::getenv("BREV_SCREENSHOT_DIR"))
            SavePng(shot, juce::File(dir).getChildFile("alert-field-set" + juce::String(set) + ".png"));
        const juce::Colour text = GetUIColour(12).withAlpha(1.0f);
        int textPixels = 0;
        for (int y = std::max(0, field->getY() - 14); y < field->getY(); ++y)
            for (int x = field->getX(); x < field->getX() + 70 && x < shot.getWidth(); ++x)
                if (ColourNear(shot.getPixelAt(x, y), text, 8))
                    ++textPixels;
        EXPECT_GT(textPixels, 5) << "the label in the set's text colour";
        alert.setLookAndFeel(nullptr);
    }
    gSettings.displayColorSet = 1;
}

} // namespace
