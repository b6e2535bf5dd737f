/*
 * Draws JUCE's windows, menus, toolbars, sliders, tick boxes and alerts in the toolkit's style.
 * The set's colours are read with GetUIColour while painting, so another colour set shows at the
 * next repaint; the sizes of menus and title-bar buttons derive from the two menu settings. JUCE
 * calls the overridden methods, and these share the capitalised helpers. For the title bar,
 * LayoutTitleBarTexts measures and places the texts, and drawDocumentWindowTitleBar then draws
 * them with the font heights it returned.
 */
#include "ui/toolkit/MyLookAndFeel.h"

#include "interp/LineList.h"
#include "settings/SettingsStruct.h"
#include "ui/toolkit/StopControls.h"
#include "ui/toolkit/WindowArea.h"
#include "ui/toolkit/UIColours.h"
#include "ui/toolkit/WindowKinds.h"

#include <algorithm>
#include <cmath>

namespace
{
// The toolkit's own boxes (its message boxes and questions) and menus.
const WindowKind kMessageBox("message box");
const WindowKind kMenu("menu");
} // namespace

namespace
{
// The title bar's one font, bold; every use sets its height. Kept for the
// life of the program (never destroyed, so no typeface outlives its cache).
juce::Font& TitleFont()
{
    static juce::Font* font = new juce::Font(juce::Font(16.0f, juce::Font::bold));
    return *font;
}

int MenuSize()
{
    return gSettings.displayMenuSize;
}

int MenuDlgSize()
{
    return gSettings.displayMenuDlgSize;
}
} // namespace

// ---------------------------------------------------------------------------
// Title-bar buttons.
// ---------------------------------------------------------------------------

MyLookAndFeel::GlassWindowButton::GlassWindowButton(const juce::String& name, juce::Colour c,
                                                    const juce::Path& normal, const juce::Path& toggled)
    : juce::Button(name), colour(c), normalShape(normal), toggledShape(toggled)
{
    // A click on a title-bar button must not take the keyboard focus away from the field being
    // edited.
    setWantsKeyboardFocus(false);
}

void MyLookAndFeel::GlassWindowButton::paintButton(juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    float a = isButtonDown ? 1.0f : (isMouseOver ? 0.8f : 0.4f);
    if (!isEnabled())
        a = 0.1f;

    // Idle buttons fade towards the title bar: lighter on a light bar, darker on a dark one.
    const juce::Colour base =
        GetUIColour(2).getPerceivedBrightness() > 0.5f ? colour.brighter(1.0f - a) : colour.darker(1.0f - a);

    // s is the side that positionDocumentWindowButtons gives the button, so the two formulas must
    // stay alike. With a setting of 20, s is 24, the ball is 15.84 wide and starts at 3.08.
    const float s = static_cast<float>(gSettings.displayMenuDlgSize + 4);
    const float d = s * 0.66f;
    const float o = s * 0.17f - 1.0f;

    if (d > 1.0f)
    {
        // Laying the colour over opaque white keeps the ball opaque even when base is translucent.
        // The tint is weak at the top and bottom edges and full at 0.4 of the height.
        const juce::Colour top = juce::Colours::white.overlaidWith(base.withMultipliedAlpha(0.3f));
        juce::ColourGradient body(top, 0.0f, o, top, 0.0f, o + d, false);
        body.addColour(0.4, juce::Colours::white.overlaidWith(base));
        g.setGradientFill(body);
        g.fillEllipse(o, o, d, d);

        // The gloss: white that has faded out completely at 0.3 of the ball's height.
        g.setGradientFill(juce::ColourGradient(juce::Colours::white, 0.0f, o + d * 0.06f, juce::Colours::transparentWhite,
                                               0.0f, o + d * 0.3f, false));
        g.fillEllipse(o + d * 0.2f, o + d * 0.05f, d * 0.6f, d * 0.4f);

        const juce::Colour shadow = juce::Colours::black.withAlpha(base.getFloatAlpha() * 0.5f);
        // A radial gradient from the ball's centre to its lower edge. It stays clear up to 0.7 of
        // the radius, so the shade touches the rim and leaves the middle as it is.
        juce::ColourGradient ring(juce::Colours::transparentBlack, o + d * 0.5f, o + d * 0.5f, shadow, o + d * 0.5f,
                                  o + d, true);
        ring.addColour(0.7, juce::Colours::transparentBlack);
        ring.addColour(0.8, juce::Colours::black.withAlpha(0.1f));
        g.setGradientFill(ring);
        g.fillEllipse(o, o, d, d);

        g.setColour(shadow);
        g.drawEllipse(o, o, d, d, 1.0f);
    }

    // JUCE sets the toggle state of the maximise button while the window fills the screen; the
    // symbol then changes to the restore shape.
    const juce::Path& shape = getToggleState() ? toggledShape : normalShape;
    if (!shape.isEmpty())
    {
        g.setColour(juce::Colours::black.withAlpha(colour.getFloatAlpha() * 0.5f));
        // The symbol is fitted into a square of side 0.4 s. Its centre, 0.3 s - 1 + 0.2 s, equals
        // that of the ball, 0.17 s - 1 + 0.33 s, so both lie at 0.5 s - 1.
        g.fillPath(shape, shape.getTransformToScaleToFit(0.3f * s - 1.0f, 0.3f * s - 1.0f, 0.4f * s, 0.4f * s, true));
    }
}

// Returns a new button that the caller takes over, or null for a type other than the three handled
// here. The shapes use units of their own, since paintButton scales them to the button's size.
juce::Button* MyLookAndFeel::createDocumentWindowButton(int buttonType)
{
    juce::Path shape;
    if (buttonType == juce::DocumentWindow::closeButton)
    {
        shape.addLineSegment(juce::Line<float>(0.0f, 0.0f, 1.0f, 1.0f), 0.21f);
        shape.addLineSegment(juce::Line<float>(1.0f, 0.0f, 0.0f, 1.0f), 0.21f);
        return new GlassWindowButton("close", juce::Colour(0xFFDD1100), shape, shape);
    }
    if (buttonType == juce::DocumentWindow::minimiseButton)
    {
        shape.addLineSegment(juce::Line<float>(0.0f, 0.5f, 1.0f, 0.5f), 0.15f);
        return new GlassWindowButton("minimise", juce::Colour(0xFFAA8811), shape, shape);
    }
    if (buttonType == juce::DocumentWindow::maximiseButton)
    {
        shape.addLineSegment(juce::Line<float>(0.5f, 0.0f, 0.5f, 1.0f), 0.15f);
        shape.addLineSegment(juce::Line<float>(0.0f, 0.5f, 1.0f, 0.5f), 0.15f);

        juce::Path restore;
        restore.startNewSubPath(45.0f, 100.0f);
        restore.lineTo(0.0f, 100.0f);
        restore.lineTo(0.0f, 0.0f);
        restore.lineTo(100.0f, 0.0f);
        restore.lineTo(100.0f, 45.0f);
        restore.addRectangle(45.0f, 45.0f, 100.0f, 100.0f);
        // paintButton fills its shapes, so the outline is turned into an area 30 units thick
        // first. JUCE allows the source path to be the destination as well.
        juce::PathStrokeType(30.0f).createStrokedPath(restore, restore);
        return new GlassWindowButton("maximise", juce::Colour(0xFF119911), shape, restore);
    }
    return nullptr;
}

void MyLookAndFeel::positionDocumentWindowButtons(juce::DocumentWindow&, int titleBarX, int titleBarY,
                                                  int titleBarW, int titleBarH, juce::Button* minimiseButton,
                                                  juce::Button* maximiseButton, juce::Button* closeButton,
                                                  bool positionTitleBarButtonsOnLeft)
{
    const int s = MenuDlgSize() + 4;
    // Centres the buttons in the bar, counted from at least 4 pixels down: y 0, a bar 30 high and
    // s 24 give 4 + 3 = 7.
    const int top = std::max(titleBarY, 4) + (titleBarH - s) / 2;

    if (positionTitleBarButtonsOnLeft)
    {
        int x = titleBarX + 4;
        // Close comes first at the far left. A button the window does not have leaves no gap,
        // because x advances only for those present.
        for (juce::Button* b : {closeButton, minimiseButton, maximiseButton})
            if (b != nullptr)
            {
                b->setBounds(x, top, s, s);
                x += s;
            }
        return;
    }

    // The gaps are a quarter of a button wide. A bar 400 wide from x 0 with s 24 puts close at 400
    // - 30 = 370, maximise at 340 and minimise, without a gap, at 316.
    const int closeX = titleBarX + titleBarW - (s + s / 4);
    int lastX = closeX;
    if (closeButton != nullptr)
        closeButton->setBounds(closeX, top, s, s);
    if (maximiseButton != nullptr)
    {
        // Counted from closeX even when there is no close button, so that place then stays empty.
        lastX = closeX - (s + s / 4);
        maximiseButton->setBounds(lastX, top, s, s);
    }
    // With neither of the other buttons, minimise takes the place of the close button.
    if (minimiseButton != nullptr)
    {
        // Directly left of the button placed last.
        const int x = (closeButton != nullptr || maximiseButton != nullptr) ? lastX - s : closeX;
        minimiseButton->setBounds(x, top, s, s);
    }
}

// ---------------------------------------------------------------------------
// Windows.
// ---------------------------------------------------------------------------

void MyLookAndFeel::fillResizableWindowBackground(juce::Graphics& g, int, int, const juce::BorderSize<int>&,
                                                  juce::ResizableWindow&)
{
    g.fillAll(GetUIColour(0));
}

void MyLookAndFeel::drawResizableWindowBorder(juce::Graphics& g, int w, int h, const juce::BorderSize<int>&,
                                              juce::ResizableWindow&)
{
    // A fully transparent colour in the set means that windows have no border.
    const juce::Colour border = GetUIColour(1);
    if (border.getAlpha() == 0)
        return;
    g.setColour(border);
    g.drawRect(0, 0, w, h, 1);
}

// Left empty so that JUCE's own frame for resizable windows is not drawn;
// drawResizableWindowBorder supplies the edge.
void MyLookAndFeel::drawResizableFrame(juce::Graphics&, int, int, const juce::BorderSize<int>&)
{
}

// Puts the title right-aligned in front of the space kept for the buttons, and the program's path
// right-aligned between the menu bar and the title. Without a path, or with one that has no width,
// it returns with just the title fields filled in. It changes the shared title font, which keeps
// the height set last.
MyLookAndFeel::TitleBarTexts MyLookAndFeel::LayoutTitleBarTexts(const juce::String& windowName,
                                                                const juce::String& programFile, int w, int h,
                                                                juce::Rectangle<int> menuBar)
{
    TitleBarTexts t;
    const int dlg = MenuDlgSize();
    // a is the right limit of the title, five button sizes before the end of the bar; m is the end
    // of the menu bar, at most a. With w 1000, a setting of 24 and a menu ending at 300, a is 880
    // and m is 300.
    const int a = std::max(0, w - 5 * dlg);
    const int m = std::min(a, menuBar.getRight());

    juce::Font& font = TitleFont();
    // The title grows with the bar up to a height of 32, which gives a font height of 24; a taller
    // bar does not enlarge it further.
    font.setHeight(static_cast<float>(std::min(h, 32)) * 0.75f);
    t.titleFontHeight = font.getHeight();
    t.title = windowName;
    if (gSettings.saveDisabled != 0)
        t.title += "(R)";
    // The title may use the room between menu and buttons and no more. A longer one keeps its
    // whole text here and gets an ellipsis when it is drawn.
    const int titleW = std::max(0, std::min(font.getStringWidth(t.title), a - m));
    const int titleX = a - titleW;
    t.titleBox = {titleX, static_cast<int>((static_cast<float>(h) - font.getHeight()) * 0.5f - 2.0f), titleW, h};

    if (programFile.isEmpty())
        return t;
    font.setHeight(static_cast<float>(std::min(h, 28)) * 0.6f);
    t.programFontHeight = font.getHeight();
    juce::String text = programFile;
    int n = font.getStringWidth(text);
    if (n <= 0)
        return t;
    const int left = std::min(titleX, m);
    // One button size stays free between the path and the title. In the example above, a title 200
    // wide starts at 680, which leaves 680 - 300 - 24 = 356 for the path.
    const int space = std::max(0, titleX - left - dlg);
    if (n > space)
    {
        // Keep the end of the path: drop about the share of characters that
        // does not fit, and mark the cut.
        const double keep = static_cast<double>(space) / static_cast<double>(n);
        // The 3 makes room for the dots. A path of 100 characters that is 500 wide, with 356 free,
        // has keep 0.712; cut is 3 + 28.8, rounded down to 31 characters.
        const int length = text.length();
        const int cut = static_cast<int>(3.0 + static_cast<double>(length) * (1.0 - keep));
        // With no space at all cut is three more than the length; the limit then leaves just the
        // dots, in a box of width 0 that is not drawn.
        text = "..." + text.substring(std::min(cut, length));
        // Characters differ in width, so the share was an estimate: the text is measured again and
        // its box held to the space.
        n = std::min(font.getStringWidth(text), space);
    }
    t.program = text;
    // Dividing by 1.5 instead of 2 sets the smaller path text lower. In a bar 30 high the title
    // has y 1 and height 22.5, the path y 6 and height 16.8, so their lower edges come close: 23.5
    // and 22.8.
    t.programBox = {left + space - n, static_cast<int>((static_cast<float>(h) - font.getHeight()) / 1.5f - 2.0f), n, h};
    return t;
}

void MyLookAndFeel::drawDocumentWindowTitleBar(juce::DocumentWindow& window, juce::Graphics& g, int w, int h, int,
                                               int, const juce::Image* icon, bool)
{
    const juce::Colour bar = GetUIColour(2);
    g.setColour(bar);
    g.fillRect(0, 0, w, h);

    // Only the main window has an icon; dialogs show the bare strip and their buttons.
    if (icon == nullptr || !icon->isValid())
        return;

    const bool active = window.isActiveWindow();
    const juce::Rectangle<int> ib = icon->getBounds();
    g.setOpacity(active ? 1.0f : 0.6f);
    // The icon keeps its own size and is centred in a square as wide as the bar is high, then
    // raised by one pixel.
    g.drawImageAt(*icon, h / 2 - ib.getWidth() / 2, h / 2 - ib.getHeight() / 2 - 1);

    juce::String program;
    // A null name leaves the path empty, and the layout then provides the title alone.
    if (const wchar_t* name = gProgram.GetFileName())
        program = juce::String(name);

    const TitleBarTexts t = LayoutTitleBarTexts(window.getName(), program, w, h, GetWindowArea(&window));
    const juce::Colour text = bar.contrasting(active ? 0.4f : 0.2f);
    juce::Font& font = TitleFont();

    g.setColour(text);
    // The layout may have left the shared font at the height for the path, so the title's height
    // has to be set again before drawing.
    font.setHeight(t.titleFontHeight);
    g.setFont(font);
    g.drawText(t.title, t.titleBox, juce::Justification::topLeft, true);

    if (t.program.isNotEmpty() && t.programBox.getWidth() > 0)
    {
        font.setHeight(t.programFontHeight);
        g.setFont(font);
        g.drawText(t.program, t.programBox, juce::Justification::topRight, true);
    }
}

// ---------------------------------------------------------------------------
// Menus.
// ---------------------------------------------------------------------------

int MyLookAndFeel::getDefaultMenuBarHeight()
{
    return MenuSize() - 2;
}

// Left empty: whatever lies behind the menu bar shows between its items.
void MyLookAndFeel::drawMenuBarBackground(juce::Graphics&, int, int, bool, juce::MenuBarComponent&)
{
}

void MyLookAndFeel::drawMenuBarItem(juce::Graphics& g, int width, int height, int, const juce::String& itemText,
                                    bool isMouseOverItem, bool isMenuOpen, bool, juce::MenuBarComponent& menuBar)
{
    // The alpha shows the state: full for an item under the mouse or with its menu open, 0.8 for
    // an idle one. A disabled bar is tested first, so its items stay at 0.5 even under the mouse.
    juce::Colour c = GetUIColour(12);
    if (!menuBar.isEnabled())
        c = c.withMultipliedAlpha(0.5f);
    else if (!isMouseOverItem && !isMenuOpen)
        c = c.withMultipliedAlpha(0.8f);
    g.setColour(c);
    g.setFont(juce::Font(static_cast<float>(height) * 0.75f));
    g.drawText(itemText, 0, 2, width, height, juce::Justification::centred, false);
}

juce::Font MyLookAndFeel::getPopupMenuFont()
{
    // A menu size of 28 gives a font height of 20, which leaves space above and below the text in
    // a row.
    return juce::Font(static_cast<float>(MenuSize()) / 1.4f);
}

void MyLookAndFeel::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int, int& idealWidth,
                                              int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 10;
        return;
    }
    idealHeight = MenuSize();
    // Measured with the font the menu is drawn in, plus one row height on either side: a text 100
    // wide at menu size 28 gives 156.
    idealWidth = getPopupMenuFont().getStringWidth(text) + 2 * MenuSize();
}

void MyLookAndFeel::preparePopupMenuWindow(juce::Component& window)
{
    juce::LookAndFeel_V3::preparePopupMenuWindow(window);
    kMenu.Mark(window);
}

void MyLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    // Menu texts follow the colour set.
    setColour(juce::PopupMenu::textColourId, GetUIColour(12));
    g.fillAll(GetUIColour(0));
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.drawRect(0, 0, width, height, 1);
}

// ---------------------------------------------------------------------------
// Layout bars and toolbars.
// ---------------------------------------------------------------------------

void MyLookAndFeel::drawStretchableLayoutResizerBar(juce::Graphics& g, int, int, bool, bool isMouseOver,
                                                    bool isMouseDragging)
{
    // An idle bar paints nothing, so the parent shows through until the mouse is over the bar or
    // drags it.
    if (isMouseOver || isMouseDragging)
        g.fillAll(GetUIColour(3).contrasting(0.3f));
}

void MyLookAndFeel::paintToolbarBackground(juce::Graphics& g, int width, int height, juce::Toolbar& toolbar)
{
    // The gradient runs across the toolbar's short side: from top to bottom when it is horizontal,
    // from left to right when it is vertical.
    const float endX = toolbar.isVertical() ? static_cast<float>(width - 1) : 0.0f;
    const float endY = toolbar.isVertical() ? 0.0f : static_cast<float>(height - 1);
    g.setGradientFill(juce::ColourGradient(GetUIColour(4), 0.0f, 0.0f, GetUIColour(5), endX, endY, false));
    g.fillRect(1, 1, width - 2, height - 2);

    g.setColour(GetUIColour(7));
    // This line lies one pixel inside the frame drawn next, so the frame does not cover it.
    g.drawHorizontalLine(2, 2.0f, static_cast<float>(width - 2));

    g.setColour(GetUIColour(6));
    g.drawRect(1, 1, width - 2, height - 2, 1);
}

void MyLookAndFeel::paintToolbarButtonBackground(juce::Graphics& g, int width, int height, bool isMouseOver,
                                                 bool isMouseDown, juce::ToolbarItemComponent&)
{
    // An idle button shows the bare toolbar. The mouse over it adds the outline, and pressing it
    // adds the fill underneath as well.
    if (!isMouseDown && !isMouseOver)
        return;
    const juce::Colour text = GetUIColour(12);
    const juce::Rectangle<float> r(4.0f, 4.0f, static_cast<float>(width - 8), static_cast<float>(height - 8));
    if (isMouseDown)
    {
        g.setColour(text.withAlpha(0.25f));
        g.fillRoundedRectangle(r, 3.0f);
    }
    g.setColour(text);
    g.drawRoundedRectangle(r, 3.0f, 2.0f);
}

void MyLookAndFeel::paintToolbarButtonLabel(juce::Graphics& g, int x, int y, int width, int height,
                                            const juce::String& text, juce::ToolbarItemComponent& item)
{
    g.setColour(GetUIColour(12).withAlpha(item.isEnabled() ? 1.0f : 0.25f));
    // The font height stops at 14, so a taller label gets more lines instead of larger text: a
    // height of 40 allows 40 / 14 = 2 lines, a height of 10 allows one line at 8.5.
    const float f = std::min(static_cast<float>(height) * 0.85f, 14.0f);
    g.setFont(f);
    // A label lower than two pixels still gets one line (no division by a zero font size).
    const int lineHeight = std::max(1, static_cast<int>(f));
    g.drawFittedText(text, x, y, width, height, juce::Justification::centred, std::max(1, height / lineHeight), 0.0f);
}

// ---------------------------------------------------------------------------
// Progress bar.
// ---------------------------------------------------------------------------

void MyLookAndFeel::drawProgressBar(juce::Graphics& g, juce::ProgressBar&, int width, int height, double progress,
                                   const juce::String& textToShow)
{
    // A bar without height (or width) has nothing to show; the stripes below
    // would have no width and never end.
    if (height < 1 || width < 1 || !(progress > 0.0))
        return;

    const juce::Colour bar = GetUIColour(2);
    const juce::Colour background = bar.contrasting(0.2f);
    const juce::Colour foreground = bar.contrasting(0.5f);
    g.fillAll(background);

    // Below 1 the bar fills in proportion: 0.25 of a bar 200 wide is 0.25 * 198 = 49.5 pixels, as
    // one pixel stays free at either end. From 1 on, moving stripes take its place.
    if (progress < 1.0)
    {
        const double filled = juce::jlimit(0.0, width - 2.0, progress * (width - 2.0));
        drawGlassLozenge(g, 1.0f, 1.0f, static_cast<float>(filled), static_cast<float>(height - 2), foreground, 0.5f,
                         0.0f, true, true, true, true);
    }
    else
    {
        const int stripe = 2 * height;
        // The pattern moves left by one pixel every 15 ms and wraps after one period, where it
        // looks the same again, so no jump is seen. A bar 10 high has a period of 20 pixels and
        // repeats every 300 ms.
        const int position = static_cast<int>((juce::Time::getMillisecondCounter() / 15) % static_cast<juce::uint32>(stripe));
        juce::Path p;
        // A stripe is half a period wide and its lower edge lies half a period further left. The
        // loop therefore runs one period past the right edge; otherwise the slant would leave a
        // gap in the lower corner.
        for (float x = static_cast<float>(-position); x < static_cast<float>(width + stripe); x += static_cast<float>(stripe))
            p.addQuadrilateral(x, 0.0f, x + static_cast<float>(stripe) * 0.5f, 0.0f, x, static_cast<float>(height),
                               x - static_cast<float>(stripe) * 0.5f, static_cast<float>(height));

        // The glass bar is drawn once into a transparent image, which then fills the stripes. They
        // look like cut-outs of one continuous bar and not like separate small ones.
        juce::Image im(juce::Image::ARGB, width, height, true);
        {
            juce::Graphics g2(im);
            drawGlassLozenge(g2, 1.0f, 1.0f, static_cast<float>(width - 2), static_cast<float>(height - 2), foreground,
                             0.5f, 0.0f, true, true, true, true);
        }
        g.setTiledImageFill(im, 0, 0, 0.85f);
        g.fillPath(p);
    }

    if (textToShow.isNotEmpty())
    {
        // The text may lie over filled and unfilled parts, so its colour is chosen to stand out
        // from both.
        g.setColour(juce::Colour::contrasting(background, foreground));
        g.setFont(static_cast<float>(height) * 0.6f);
        g.drawText(textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}

// ---------------------------------------------------------------------------
// Sliders.
// ---------------------------------------------------------------------------

void MyLookAndFeel::DrawBarShape(juce::Graphics& g, juce::Rectangle<float> r, juce::Colour base, float stroke)
{
    // Shades the bar from top to bottom. The light stop at 0.5 and the darker one at 0.51 lie so
    // close together that a sharp edge appears across the middle, as on glass.
    juce::ColourGradient cg(base, 0.0f, r.getY(), base.overlaidWith(juce::Colour(0x070000FFu)), 0.0f, r.getBottom(),
                            false);
    cg.addColour(0.5, base.overlaidWith(juce::Colour(0x33FFFFFFu)));
    cg.addColour(0.51, base.overlaidWith(juce::Colour(0x110000FFu)));
    g.setGradientFill(cg);
    g.fillRect(r);
    g.setColour(juce::Colour(0x80000000u));
    g.drawRect(r, stroke);
}

void MyLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                     float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                     juce::Slider& slider)
{
    g.fillAll(slider.findColour(juce::Slider::backgroundColourId));

    // The two bar styles are drawn below; the others go through the two overrides that pass on to
    // the V2 look.
    if (style != juce::Slider::LinearBar && style != juce::Slider::LinearBarVertical)
    {
        drawLinearSliderBackground(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        drawLinearSliderThumb(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const bool enabled = slider.isEnabled();
    const juce::Colour base =
        slider.findColour(juce::Slider::thumbColourId)
            .withAlpha(slider.isMouseOverOrDragging() && enabled ? 0.9f : 0.75f);

    // Two lines under the area the bar can fill. They span nearly the full width, so the slider's
    // extent can be seen even when the value is at its minimum and no bar is drawn.
    g.setColour(GetUIColour(11));
    g.drawHorizontalLine(y + height, static_cast<float>(x + 2), static_cast<float>(x + width - 2));
    g.setColour(GetUIColour(10));
    g.drawHorizontalLine(y + height - 1, static_cast<float>(x + 2), static_cast<float>(x + width - 2));

    // The thickness of the bar's outline, thinner for a disabled slider.
    const float s = enabled ? 0.9f : 0.3f;
    juce::Rectangle<float> r;
    // A horizontal bar grows from the left to sliderPos, a vertical one from the bottom up to it.
    // With x and y 0, height 20 and sliderPos 50 the horizontal bar starts at 1, 1 and measures 48
    // by 18.
    if (style == juce::Slider::LinearBar)
        r = {static_cast<float>(x + 1), static_cast<float>(y + 1), sliderPos - static_cast<float>(x) - 2.0f,
             static_cast<float>(height - 2)};
    else
        r = {static_cast<float>(x + 1), sliderPos + 1.0f, static_cast<float>(width - 2),
             static_cast<float>(height) - sliderPos - 2.0f};
    // Near the minimum the computed width or height drops below the outline's thickness or even
    // below zero; nothing is drawn then.
    if (r.getWidth() > 1.1f * s && r.getHeight() > 1.1f * s)
        DrawBarShape(g, r, base, s);
}

void MyLookAndFeel::drawLinearSliderBackground(juce::Graphics& g, int x, int y, int width, int height,
                                               float sliderPos, float minSliderPos, float maxSliderPos,
                                               juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // V2 is named explicitly because the V3 look has a slider background of its own.
    juce::LookAndFeel_V2::drawLinearSliderBackground(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos,
                                                     style, slider);
}

void MyLookAndFeel::drawLinearSliderThumb(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                          juce::Slider& slider)
{
    juce::LookAndFeel_V2::drawLinearSliderThumb(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                                slider);
}

juce::Slider::SliderLayout MyLookAndFeel::getSliderLayout(juce::Slider& slider)
{
    if (slider.getSliderStyle() != juce::Slider::IncDecButtons)
        return juce::LookAndFeel_V2::getSliderLayout(slider);

    const int w = slider.getWidth();
    const int h = slider.getHeight();
    // The two step buttons get 40 pixels at the right: a slider 100 wide has a text box of 60. At
    // 40 or less the text box has no width and the buttons take the whole slider.
    const int textW = std::max(0, w - 40);
    juce::Slider::SliderLayout layout;
    layout.textBoxBounds = {0, 0, textW, h};
    layout.sliderBounds = {textW, 0, w - textW, h};
    return layout;
}

// ---------------------------------------------------------------------------
// Toggle buttons.
// ---------------------------------------------------------------------------

void MyLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool isMouseOver,
                                     bool isButtonDown)
{
    // The font follows the button's height up to 15, and the tick box is a tenth larger. A height
    // of 18 gives a font of 13.5 and a box of 14.85 that ends at 18.85; the text starts at 14 + 5
    // = 19.
    const float f = std::min(15.0f, static_cast<float>(button.getHeight()) * 0.75f);
    const float t = 1.1f * f;
    DrawTickBox(g, button, 4.0f, (static_cast<float>(button.getHeight()) - t) * 0.5f, t, t, button.getToggleState(),
                button.isEnabled(), isMouseOver, isButtonDown);

    g.setColour(button.findColour(juce::ToggleButton::textColourId));
    g.setFont(f);
    // This has to follow setColour, which would replace the opacity again.
    if (!button.isEnabled())
        g.setOpacity(0.5f);
    const int textX = static_cast<int>(t) + 5;
    g.drawFittedText(button.getButtonText(), textX, 0, button.getWidth() - textX - 2, button.getHeight(),
                     juce::Justification::centredLeft, 10);
}

void MyLookAndFeel::DrawTickBox(juce::Graphics& g, juce::Component& button, float x, float y, float w, float h,
                                bool ticked, bool isEnabled, bool isMouseOver, bool isButtonDown)
{
    // The ball takes 0.7 of the width, starts at the left edge and is centred vertically, which
    // leaves room for the tick to reach beyond it.
    const float box = w * 0.7f;
    // Taken from the push buttons' colour, so a change of that colour reaches the tick boxes too.
    // Disabled halves the alpha; the mouse raises the contrast.
    const juce::Colour colour = button.findColour(juce::TextButton::buttonColourId)
                                    .withMultipliedAlpha(isEnabled ? 1.0f : 0.5f)
                                    .withMultipliedSaturation(1.3f)
                                    .contrasting(isButtonDown ? 0.2f : (isMouseOver ? 0.1f : 0.0f));
    const float outline = !isEnabled ? 0.3f : ((isMouseOver || isButtonDown) ? 1.1f : 0.5f);
    drawGlassSphere(g, x, y + (h - box) * 0.5f, box, colour, outline);

    if (ticked)
    {
        juce::Path tick;
        // The tick is plotted on a grid of 9 by 9 that is scaled to the whole box. With a box of
        // 18 its upper end lies at 12, 0 while the ball starts at y 2.7, so the tick rises above
        // the ball.
        tick.startNewSubPath(1.5f, 3.0f);
        tick.lineTo(3.0f, 6.0f);
        tick.lineTo(6.0f, 0.0f);
        g.setColour(isEnabled ? juce::Colours::black : juce::Colour(0xFF808080u));
        g.strokePath(tick, juce::PathStrokeType(1.8f),
                     juce::AffineTransform::scale(w / 9.0f, h / 9.0f).translated(x, y));
    }
}

// ---------------------------------------------------------------------------
// File browser.
// ---------------------------------------------------------------------------

juce::AttributedString MyLookAndFeel::createFileChooserHeaderText(const juce::String& title,
                                                                  const juce::String& instructions)
{
    juce::AttributedString s;
    s.setJustification(juce::Justification::centred);
    const juce::Colour text = GetUIColour(12);
    // The colour becomes part of the string here, so a header that already exists keeps the colour
    // it was made with.
    s.append(title + "\n\n", juce::Font(17.0f, juce::Font::bold), text);
    s.append(instructions, juce::Font(14.0f), text);
    return s;
}

void MyLookAndFeel::layoutFileBrowserComponent(juce::FileBrowserComponent& browser,
                                               juce::DirectoryContentsDisplayComponent* fileList,
                                               juce::FilePreviewComponent* preview, juce::ComboBox* currentPathBox,
                                               juce::TextEditor* filenameBox, juce::Button* goUpButton)
{
    juce::LookAndFeel_V2::layoutFileBrowserComponent(browser, fileList, preview, currentPathBox, filenameBox,
                                                     goUpButton);
}

// ---------------------------------------------------------------------------
// Alert windows.
// ---------------------------------------------------------------------------

juce::String MyLookAndFeel::AlertTitle(const juce::String& title)
{
    return title.isEmpty() ? juce::String("Brevantic") : title;
}

// Returns a new window that the caller takes over. A single button gives the result 0; with two or
// three, the last one gives 0 and those before it 1 and 2.
juce::AlertWindow* MyLookAndFeel::createAlertWindow(const juce::String& title, const juce::String& message,
                                                    const juce::String& button1, const juce::String& button2,
                                                    const juce::String& button3, juce::MessageBoxIconType iconType,
                                                    int numButtons, juce::Component* associatedComponent)
{
    // The toolkit's own alert with its buttons and keys, as a window that
    // lets the mouse through to the stop controls.
    auto* alert = new StopThroughAlertWindow(AlertTitle(title), message, iconType, associatedComponent);
    kMessageBox.Mark(*alert);
    if (numButtons == 1)
    {
        // Escape and Return both press the single button, so the box can be dismissed with either
        // key.
        alert->addButton(button1, 0, juce::KeyPress(juce::KeyPress::escapeKey),
                         juce::KeyPress(juce::KeyPress::returnKey));
        return alert;
    }
    // The first letter of a button's text works as its key: Yes and No give y and n. If both start
    // alike, as Save and Skip do, the second button loses its letter and the key presses the
    // first.
    const juce::KeyPress shortcut1((int) juce::CharacterFunctions::toLowerCase(button1[0]), 0, 0);
    juce::KeyPress shortcut2((int) juce::CharacterFunctions::toLowerCase(button2[0]), 0, 0);
    if (shortcut1 == shortcut2)
        shortcut2 = juce::KeyPress();
    if (numButtons == 2)
    {
        alert->addButton(button1, 1, juce::KeyPress(juce::KeyPress::returnKey), shortcut1);
        alert->addButton(button2, 0, juce::KeyPress(juce::KeyPress::escapeKey), shortcut2);
    }
    else if (numButtons == 3)
    {
        // Return is not assigned to any of three buttons; Escape still gives 0.
        alert->addButton(button1, 1, shortcut1);
        alert->addButton(button2, 2, shortcut2);
        alert->addButton(button3, 0, juce::KeyPress(juce::KeyPress::escapeKey));
    }
    return alert;
}

void MyLookAndFeel::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                 juce::TextLayout& textLayout)
{
    // The set's colours may be translucent, but the box has to hide what lies behind it, so
    // background and text are made opaque.
    const juce::Colour back = GetUIColour(0).withAlpha(1.0f);
    const juce::Colour text = GetUIColour(12).withAlpha(1.0f);
    // The window draws the labels of its text fields and combo boxes after
    // the box, in this colour: they follow the set as the message does.
    setColour(juce::AlertWindow::textColourId, text);
    g.fillAll(back);

    // The window lays its text out right of an 80-pixel column for the icon;
    // the icon stays inside that column and inside the box.
    const int column = 80;
    // Stays 0 without an icon, and the text then starts at the left of its area.
    int iconSpace = 0;
    const auto type = alert.getAlertType();
    if (type != juce::MessageBoxIconType::NoIcon)
    {
        // The icon shrinks with a low box but stays between 16 and 56 pixels: a box 150 high with
        // its text at y 50 would allow 92, so 56 is used. It is centred in the first 64 pixels of
        // the column, from 4 to 60, which keeps 20 pixels free before the text.
        const int size = std::max(16, std::min(56, alert.getHeight() - textArea.getY() - 8));
        const juce::Rectangle<float> r((float) textArea.getX() + (float) (column - 16 - size) * 0.5f,
                                       (float) textArea.getY() + 4.0f, (float) size, (float) size);
        juce::Path icon;
        juce::Colour colour;
        juce::String character;
        if (type == juce::MessageBoxIconType::WarningIcon)
        {
            colour = GetUIColour(13);
            character = "!";
            icon.addTriangle(r.getCentreX(), r.getY(), r.getRight(), r.getBottom(), r.getX(), r.getBottom());
            icon = icon.createPathWithRoundedCorners(4.0f);
        }
        else
        {
            // Every type other than warning and info gets the question mark.
            colour = GetUIColour(type == juce::MessageBoxIconType::InfoIcon ? 16 : 14);
            character = type == juce::MessageBoxIconType::InfoIcon ? "i" : "?";
            icon.addEllipse(r);
        }
        juce::GlyphArrangement glyph;
        // The mark's area. A triangle is narrow at the top, so its upper 30 percent is left out
        // and the sides are trimmed more than in the circle.
        const juce::Rectangle<float> mark = type == juce::MessageBoxIconType::WarningIcon
                                                ? r.withTrimmedTop(r.getHeight() * 0.3f).reduced(r.getWidth() * 0.2f, 2.0f)
                                                : r.reduced(r.getWidth() * 0.15f);
        glyph.addFittedText(juce::Font(mark.getHeight() * 0.9f, juce::Font::bold), character, mark.getX(), mark.getY(),
                            mark.getWidth(), mark.getHeight(), juce::Justification::centred, 1);
        // Adds the outline of the character to the icon's own path, so that one fill draws both.
        glyph.createPath(icon);
        // With the even-odd rule the area where character and icon overlap stays unfilled: the
        // mark appears as a hole that shows the background. Non-zero winding could fill it and
        // hide the mark.
        icon.setUsingNonZeroWinding(false);
        g.setColour(colour.withAlpha(1.0f));
        g.fillPath(icon);
        iconSpace = column;
    }

    // The text in the set's text colour, whatever colour it was laid out in.
    juce::TextLayout layout(textLayout);
    for (int i = 0; i < layout.getNumLines(); ++i)
        for (auto* run : layout.getLine(i).runs)
            run->colour = text;
    g.setColour(text);
    // The width shrinks by as much as the start moves right, so the text ends at the same right
    // edge with or without an icon.
    layout.draw(g, juce::Rectangle<int>(textArea.getX() + iconSpace, textArea.getY(),
                                        textArea.getWidth() - iconSpace, textArea.getHeight())
                       .toFloat());

    // Drawn last, so that neither the background nor the icon can cover the outline.
    g.setColour(GetUIColour(10).withAlpha(1.0f));
    g.drawRect(0, 0, alert.getWidth(), alert.getHeight());
}
