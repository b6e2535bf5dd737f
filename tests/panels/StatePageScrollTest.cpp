// A user state page's scroll position across a session: the page opens
// where the profile says it was left, stays there when the X server resizes
// the window, follows the wheel, and the position scrolled to is what the
// settings file holds after the exit and what the next start shows.
#include "PanelTestSupport.h"

#include "settings/MySettings.h"
#include "settings/Settings.h"
#include "ui/panels/Comp_StateTab.h"

#include <fstream>

using namespace PanelTest;

#ifdef BREV_XDOTOOL
namespace
{
// The launcher's left column in a document window of its own: the room of
// the position tab, the state tab and the jog panel's strip below it.
class ColumnWindow : public juce::DocumentWindow
{
public:
    static constexpr int kWidth = 250, kPositionRoom = 205, kBelow = 47;

    explicit ColumnWindow(int height)
        : juce::DocumentWindow("State pages", GetUIColour(0), juce::DocumentWindow::allButtons, false)
    {
        // Built before it shows, as the launcher builds its layout.
        column.tab = std::make_unique<Comp_StateTab>();
        column.addAndMakeVisible(*column.tab);
        column.setSize(kWidth, height);
        setContentNonOwned(&column, true);
        setResizable(true, false);
        setTopLeftPosition(40, 40);
        addToDesktop();
        setVisible(true);
    }
    ~ColumnWindow() override { clearContentComponent(); }

    Comp_StateTab& Tab() { return *column.tab; }
    juce::Component& Column() { return column; }
    std::string WindowId() { return std::to_string(reinterpret_cast<juce::pointer_sized_uint>(getPeer()->getNativeHandle())); }

private:
    struct Column : juce::Component
    {
        void resized() override
        {
            auto r = getLocalBounds();
            r.removeFromTop(kPositionRoom);
            tab->setBounds(r.withTrimmedBottom(kBelow));
        }
        std::unique_ptr<Comp_StateTab> tab;
    } column;
};
} // namespace

class StatePageScroll : public PanelEnv
{
protected:
    void SetUp() override
    {
        PanelEnv::SetUp();
        // Fifteen rows of 30 pixels.
        std::string rows = "name Mine\n";
        for (int i = 1; i <= 15; ++i)
            rows += "param " + std::to_string(i) + " 3 P" + std::to_string(i) + ":\n";
        std::ofstream(ProfileFolder() / "State2.txt", std::ios::binary) << rows;
    }
    void TearDown() override
    {
        window.reset();
        PanelEnv::TearDown();
    }

    juce::File SettingsFile() const { return juce::File((ProfileFolder() / "Settings.settings").string()); }

    // The settings record written to the profile's file as File/Exit writes it.
    void SaveProfile()
    {
        MySettings store(SettingsFile(), "Settings");
        gMySettings = &store;
        SaveSettings();
        gMySettings = nullptr;
    }
    int SavedInt(const char* key) const { return MySettings(SettingsFile(), "Settings").ReadInt(key, -1); }

    // A start: the settings read from the profile, the column built and
    // shown, then sized by the X server as a window manager places it
    // (content height + 10).
    Comp_TabViewport& Start()
    {
        {
            MySettings store(SettingsFile(), "Settings");
            store.readOnly = true;
            gMySettings = &store;
            LoadSettings();
            gMySettings = nullptr;
        }
        window = std::make_unique<ColumnWindow>(kHeight);
        GuiTest::Settle();
        const int tabHeight = window->Tab().getHeight();
        const juce::Rectangle<int> outer = window->getBounds();
        EXPECT_TRUE(Xdo({"windowsize", window->WindowId(), juce::String(outer.getWidth()),
                         juce::String(outer.getHeight() + 10)}));
        EXPECT_TRUE(GuiTest::WaitFor([&] { return window->Tab().getHeight() == tabHeight + 10; }, 10))
            << window->Tab().getHeight();
        GuiTest::Settle();
        EXPECT_EQ(window->Tab().getCurrentTabIndex(), 2);
        return *window->Tab().GetViewport(2);
    }
    // File/Exit: the window goes, then the settings are saved.
    void Exit()
    {
        window.reset();
        GuiTest::Settle();
        SaveProfile();
    }

    // Wheel notches over the middle of the viewport, up (button 4) or down (5).
    void Wheel(Comp_TabViewport& v, int notches, bool up)
    {
        const juce::Point<int> at = v.getScreenBounds().getCentre();
        ASSERT_TRUE(Xdo({"mousemove", juce::String(at.x), juce::String(at.y)}));
        for (int i = 0; i < notches; ++i)
        {
            const int before = v.getViewPositionY();
            ASSERT_TRUE(Xdo({"click", up ? "4" : "5"}));
            ASSERT_TRUE(GuiTest::WaitFor([&] { return v.getViewPositionY() != before; }, 10)) << "notch " << i;
        }
        GuiTest::Settle();
    }

    // The viewport's pixels as the X server shows them.
    static juce::Image Picture(Comp_TabViewport& v)
    {
        v.repaint();
        GuiTest::Settle();
        return GuiTest::GrabComponent(v);
    }
    // The viewport 120 pixels high before the server makes it 130: the page
    // of 450 pixels scrolls by up to 320.
    static constexpr int kHeight = ColumnWindow::kPositionRoom + 26 + 120 + ColumnWindow::kBelow;

    std::unique_ptr<ColumnWindow> window;
};

TEST_F(StatePageScroll, TheUserPageOpensWhereItWasLeft)
{
    gSettings.displayTabState = 2;
    gSettings.displayTabStateScroll[0] = 298;
    SaveProfile();

    Comp_TabViewport* page = &Start();
    EXPECT_EQ(page->getViewPositionY(), 298);
    const juce::Image opened = Picture(*page);
    KeepPicture(window->Column(), "state-page-opened");

    // Two notches up: the position left at the exit.
    Wheel(*page, 2, true);
    const int left = page->getViewPositionY();
    EXPECT_LT(left, 298);
    EXPECT_GT(left, 0) << "two notches should not reach the top";
    EXPECT_EQ(gSettings.displayTabStateScroll[0], left);
    const juce::Image atExit = Picture(*page);
    EXPECT_GT(GuiTest::DifferentPixels(opened, atExit), 0) << "the wheel moved nothing on the screen";
    Exit();
    EXPECT_EQ(SavedInt("displayTabStateScroll0"), left);
    EXPECT_EQ(SavedInt("displayTabState"), 2);

    page = &Start();
    EXPECT_EQ(page->getViewPositionY(), left);
    EXPECT_EQ(GuiTest::DifferentPixels(atExit, Picture(*page)), 0) << "the page does not look as it was left";
    KeepPicture(window->Column(), "state-page-restarted");
}
#endif
