#pragma once
// The program's look-and-feel: window frames and title bars with round
// title-bar buttons, a menu bar and pop-up menus sized from the setting
// displayMenuSize, toolbars, layout resizer bars, linear sliders, toggle
// buttons, progress bars and the file browser of non-native file dialogs.
//
// Every colour comes from the UI colour table at the moment of drawing, so a
// change of colour set shows at the next repaint. Everything not overridden
// here is drawn by juce::LookAndFeel_V3. Message thread only.

#include <juce_gui_extra/juce_gui_extra.h>

class MyLookAndFeel : public juce::LookAndFeel_V3
{
public:
    MyLookAndFeel() = default;

    // A round title-bar button: a glass sphere in the button's colour that
    // blends into the title bar while idle, with its shape drawn on it.
    class GlassWindowButton : public juce::Button
    {
    public:
        GlassWindowButton(const juce::String& name, juce::Colour colour, const juce::Path& normalShape,
                          const juce::Path& toggledShape);
        void paintButton(juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

        juce::Colour GetColour() const { return colour; }

    private:
        juce::Colour colour;
        juce::Path normalShape;
        juce::Path toggledShape;
    };

    // Where the title bar puts its texts, for a window with an icon: the
    // window's name right-aligned before the title-bar buttons and clear of the
    // menu bar, and the loaded program's file name (cut at its start when it
    // does not fit) left of it. An empty text or a box of width 0 shows nothing.
    struct TitleBarTexts
    {
        juce::String title;
        juce::Rectangle<int> titleBox;
        float titleFontHeight = 0.0f;
        juce::String program;
        juce::Rectangle<int> programBox;
        float programFontHeight = 0.0f;
    };
    // w, h: the title bar's size; menuBar: the main window's menu-bar bounds;
    // programFile: the loaded program's file name (empty when none).
    static TitleBarTexts LayoutTitleBarTexts(const juce::String& windowName, const juce::String& programFile, int w,
                                             int h, juce::Rectangle<int> menuBar);

    // alert window: drawn in the current colour set, the icon whole inside
    // the box; an alert without a title carries the program's name. Each is
    // a StopThroughAlertWindow, which leaves the stop controls within reach.
    static juce::String AlertTitle(const juce::String& title);
    juce::AlertWindow* createAlertWindow(const juce::String& title, const juce::String& message,
                                         const juce::String& button1, const juce::String& button2,
                                         const juce::String& button3, juce::MessageBoxIconType iconType,
                                         int numButtons, juce::Component* associatedComponent) override;
    void drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                      juce::TextLayout& textLayout) override;

    // button
    void drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool isMouseOver,
                          bool isButtonDown) override;

    // file browser
    juce::AttributedString createFileChooserHeaderText(const juce::String& title,
                                                       const juce::String& instructions) override;
    void layoutFileBrowserComponent(juce::FileBrowserComponent& browser,
                                    juce::DirectoryContentsDisplayComponent* fileList,
                                    juce::FilePreviewComponent* preview, juce::ComboBox* currentPathBox,
                                    juce::TextEditor* filenameBox, juce::Button* goUpButton) override;

    // pop-up menu and menu bar; each menu's window is marked as one
    // (WindowKinds.h)
    void preparePopupMenuWindow(juce::Component& window) override;
    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;
    void drawMenuBarBackground(juce::Graphics& g, int width, int height, bool isMouseOverBar,
                               juce::MenuBarComponent& menuBar) override;
    int getDefaultMenuBarHeight() override;
    void drawMenuBarItem(juce::Graphics& g, int width, int height, int itemIndex, const juce::String& itemText,
                         bool isMouseOverItem, bool isMenuOpen, bool isMouseOverBar,
                         juce::MenuBarComponent& menuBar) override;

    // slider
    void drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                          juce::Slider& slider) override;
    void drawLinearSliderBackground(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                    juce::Slider& slider) override;
    void drawLinearSliderThumb(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                               juce::Slider& slider) override;
    juce::Slider::SliderLayout getSliderLayout(juce::Slider& slider) override;

    // resizable window
    void drawResizableFrame(juce::Graphics& g, int w, int h, const juce::BorderSize<int>& border) override;
    void fillResizableWindowBackground(juce::Graphics& g, int w, int h, const juce::BorderSize<int>& border,
                                       juce::ResizableWindow& window) override;
    void drawResizableWindowBorder(juce::Graphics& g, int w, int h, const juce::BorderSize<int>& border,
                                   juce::ResizableWindow& window) override;

    // document window
    void drawDocumentWindowTitleBar(juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                    int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                    bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton(int buttonType) override;
    void positionDocumentWindowButtons(juce::DocumentWindow& window, int titleBarX, int titleBarY, int titleBarW,
                                       int titleBarH, juce::Button* minimiseButton, juce::Button* maximiseButton,
                                       juce::Button* closeButton, bool positionTitleBarButtonsOnLeft) override;

    // toolbar
    void paintToolbarBackground(juce::Graphics& g, int width, int height, juce::Toolbar& toolbar) override;
    void paintToolbarButtonBackground(juce::Graphics& g, int width, int height, bool isMouseOver, bool isMouseDown,
                                      juce::ToolbarItemComponent& item) override;
    void paintToolbarButtonLabel(juce::Graphics& g, int x, int y, int width, int height, const juce::String& text,
                                 juce::ToolbarItemComponent& item) override;

    // progress bar
    void drawProgressBar(juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                         const juce::String& textToShow) override;

    // stretchable layout resizer bar
    void drawStretchableLayoutResizerBar(juce::Graphics& g, int w, int h, bool isVerticalBar, bool isMouseOver,
                                         bool isMouseDragging) override;

private:
    // The tick box of a toggle button: a glass sphere, with a tick when ticked.
    void DrawTickBox(juce::Graphics& g, juce::Component& button, float x, float y, float w, float h, bool ticked,
                     bool isEnabled, bool isMouseOver, bool isButtonDown);
    // The filled part of a bar slider.
    static void DrawBarShape(juce::Graphics& g, juce::Rectangle<float> r, juce::Colour base, float stroke);
};
