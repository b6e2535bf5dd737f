#pragma once
// The program's top-level window. Its constructor is the start-up sequence of
// the whole system: it creates the long-lived objects in their fixed order,
// connects the configured controller, sets the machine interpreter and the
// kinematics script up from the profile, shows itself and marks itself ready,
// then starts the timers. Its destructor withdraws the mark and shuts down in
// order (MainWindow.cpp).
//
// The window is its own menu-bar model (the menus are built from the command
// table each time one opens, MainWindowMenus.cpp) and its own key listener:
// shortcut keys run commands, other printable characters go to the manual
// data input, and the keys bound to the jog commands jog the machine while
// they are held (MainWindowKeys.cpp). The menu bar sits in the title bar.
//
// Message thread only, but for IsReady and IsVisible, which any thread reads.

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>

class KeyboardHandBack;
class ToolWindowStopKey;
class XEventsReadAhead;
class MyLookAndFeel;

class MainWindow : public juce::DocumentWindow, public juce::MenuBarModel, public juce::KeyListener
{
public:
    MainWindow();
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // True from the showing of the window in the start-up on; false once
    // shutdown began.
    bool IsReady() const { return ready.load(); }

    // Whether the window is to be shown ("hide" clears it).
    bool IsVisible() const { return visible.load(); }
    void SetVisible(bool shown);

    // Tells the menu bar that its items changed and lays the window out again.
    void RefreshMenuBar();
    // The window's icon and title-bar height again from the display settings,
    // then RefreshMenuBar.
    void ApplyWindowDisplaySettings();
    // The window's title.
    void SetWindowTitle(const juce::String& title);
    // The top-level window.
    juce::Component* GetWindowComponent() { return this; }
    juce::MenuBarComponent& GetMenuBar() { return menuBar; }

    // Runs the command and, with displayCommandHistory on, records it in the
    // input history of the manual data input; non-zero when a handler ran.
    int HandleShortcut(int id);
    // Brings the keyboard jog in line with the jog keys held now; the
    // direction bits that jog. step is set when a step-jog key is among them.
    // While the window is not the active one every key counts as released
    // (an unfocused window gets no key release). A key that was held when a
    // pause or a stop was asked (on any road) counts as released until it is
    // let go and pressed anew; so does a key whose chord was let go in part
    // (a modifier first), and until then its presses run nothing
    // (KeyCommand.h).
    uint32_t HandleJogKeys(bool* step);
    // A modifier of the running keyboard jog's chord let go or one added
    // (the X server's modifiers held now differ from the chord's): the jog
    // follows the keys held at once, with no key event needed.
    void CheckJogChordModifiers();

    // The direction bits of a jog command id and whether it is a step jog;
    // 0 for any other id.
    static uint32_t JogKeyBits(int id, bool* step);
    // The menus' id ranges and how many languages and tools they list.
    static constexpr int kMaxLanguages = 32;
    static constexpr int kMaxMenuTools = 256;

    // ---- juce::DocumentWindow / juce::Component
    // No traverser: the Tab key never moves the focus between the window's
    // components (JUCE asks the keyboard one for Tab, the other for the rest).
    std::unique_ptr<juce::ComponentTraverser> createFocusTraverser() override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    void focusLost(FocusChangeType cause) override;
    void activeWindowStatusChanged() override;
    // JUCE tells of a modifier let go only so, never as a key event: to the
    // component under the mouse, else to the focused one, each passing it
    // on to its parent (CheckJogChordModifiers).
    void modifierKeysChanged(const juce::ModifierKeys& modifiers) override;
    void resized() override;
    void closeButtonPressed() override;

    // ---- juce::KeyListener
    using juce::Component::keyPressed;
    using juce::Component::keyStateChanged;
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;
    bool keyStateChanged(bool isKeyDown, juce::Component* origin) override;

    // ---- juce::MenuBarModel
    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex(int index, const juce::String& name) override;
    void menuItemSelected(int id, int topLevelMenuIndex) override;

private:
    // The icon and the title-bar height from the display settings.
    void ApplyIconAndTitleBar();
    // Stores the window's geometry in the settings, as resized does.
    void SaveGeometry();
    // The bounds of a new profile's window, or the stored ones held to the
    // resize limits and to the displays.
    juce::Rectangle<int> StartBounds() const;

    // The keyboard jog (message thread): the direction bits of the jog keys
    // down at the last look, those held off since a pause or a stop, and the
    // engine's count of pauses and stops asked at the last look.
    uint32_t jogKeysDown = 0;
    uint32_t jogKeysHeldOff = 0;
    uint32_t jogHaltsSeen = 0;
    // The modifiers held when the keys last jogged (-1 while no key jogs).
    int jogChordMods = -1;
    // Every mouse event on a component of the program: a modifier change
    // sends one to the component under the mouse, also where it is not
    // passed on to the window (a slider, another window).
    struct ModifierWatch : juce::MouseListener
    {
        explicit ModifierWatch(MainWindow& w) : window(w) {}
        void mouseMove(const juce::MouseEvent&) override { window.CheckJogChordModifiers(); }
        void mouseDrag(const juce::MouseEvent&) override { window.CheckJogChordModifiers(); }
        MainWindow& window;
    };
    std::unique_ptr<ModifierWatch> modifierWatch;

    std::atomic<bool> ready{false};
    std::atomic<bool> visible{true};
    std::unique_ptr<MyLookAndFeel> lookAndFeel;
    juce::MenuBarComponent menuBar;
    // Takes the keyboard back when a window that held it closes.
    std::unique_ptr<KeyboardHandBack> keyboardHandBack;
    // The emergency stop's key in the program's tool windows and dialogs.
    std::unique_ptr<ToolWindowStopKey> toolWindowStopKey;
    // Handles window-system events that were read ahead of the message loop.
    std::unique_ptr<XEventsReadAhead> eventsReadAhead;
};
