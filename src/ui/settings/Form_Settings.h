#pragma once
// The settings window's content: the list of registered settings pages
// (SettingsPageList.h) on the left, the selected page on the right, OK and
// Cancel at the bottom.
//
// The pages edit a copy of the settings record that the opener owns, and two
// lists of the window's own: the shortcut entries (keys, MDI texts and
// input pins of the commands) and the parameter values of every registered
// kinematics. These two live in a SettingsEdits record that the opener may
// share (GetEdits); nothing of the window reaches gSettings, "Keys.txt", the
// command table or the kinematics registry by itself. OK asks the opener's
// OK handler (SetOkHandler), which takes the copy and, only when it takes
// it, writes the edits (WriteKeys, ApplyKinematicsParams); when it refuses,
// the window stays open with every edit. Otherwise OK closes the enclosing
// MyDocumentWindow with 2, Cancel with 1. Outside such a window the buttons
// do nothing.
//
// The page shown is remembered in settingsPageNumber of both the copy and
// gSettings, so the window reopens on it after OK or Cancel. Message thread only.

#include "app/Command.h"
#include "ui/settings/Form_SettingsBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct SettingsStruct;

// One command as the shortcut settings edit it.
struct ShortcutEntry
{
    int id = 0;
    juce::String path;     // menu path, the key of its line in "Keys.txt"
    juce::String name;     // display name
    int menuLevel = 0;     // leading "@" of the path: 0 command, 1 submenu, 2 top menu
    int depth = 1;         // parts of the path ("/" count + 1)
    int64_t key = 0;       // key code low 32 bits, modifiers high 32 bits; 0 none
    bool keyConflict = false;
    juce::String text;     // MDI text; empty none
    bool textConflict = false;
    int pin = 0;           // input binding (Command::ValidBinding); 0 or -1 none
    bool pinConflict = false;
};

// The edited parameter values of one registered kinematics.
struct KinematicsParamCopy
{
    int id = 0;
    juce::Array<double> values;
};

// What the window edits besides the settings copy.
struct SettingsEdits
{
    // False when there was no command table to list: then there is nothing
    // to write, and "Keys.txt" is left alone.
    bool shortcutsListed = false;
    std::vector<ShortcutEntry> shortcuts;
    std::vector<KinematicsParamCopy> kinematics;
};

class Form_Settings : public juce::Component, public juce::ListBoxModel, private juce::Button::Listener
{
public:
    // Builds the edits from the command table (gCommand) and the kinematics
    // registry and shows the page of gSettings.settingsPageNumber (held to
    // the registered pages and written back).
    explicit Form_Settings(SettingsStruct& copy);
    ~Form_Settings() override;

    // The copy being edited.
    SettingsStruct& GetSettings() { return settings; }

    // The window's edits; they outlive the window for an opener that keeps
    // the pointer.
    std::shared_ptr<SettingsEdits> GetEdits() const { return edits; }

    // The shortcut entries, edited in place; null outside 0 .. count - 1.
    int GetCommandCount() const;
    ShortcutEntry* GetCommand(int index);

    // Empties values, then appends the copy's values of that kinematics id
    // (none for an id without a copy).
    void GetKinematicsParams(int id, juce::Array<double>& values) const;
    // Replaces the copy's values of that id; an id without a copy is ignored.
    void SetKinematicsParams(int id, const juce::Array<double>& values);

    // 0 while open, 1 after Cancel, 2 after OK.
    int GetResult() const { return result; }

    // Asked when OK is pressed, before the window closes: true lets it close
    // with OK; false keeps it open with every edit (the handler has told the
    // operator why). Without one OK closes.
    using OkHandler = std::function<bool()>;
    void SetOkHandler(OkHandler handler) { okHandler = std::move(handler); }

    // The page shown (null when none is registered) and its list row.
    Form_SettingsBase* GetPage() const { return page.get(); }
    int GetPageRow() const { return pageRow; }
    // Shows the page of a list row (as a click on the row does).
    void SelectPage(int row);

    juce::ListBox& GetPageList() { return pageList; }
    juce::Viewport& GetViewport() { return viewport; }
    juce::TextButton& GetOkButton() { return ok; }
    juce::TextButton& GetCancelButton() { return cancel; }

    void paint(juce::Graphics& g) override;
    void resized() override;

    // ListBoxModel: one row per registered page.
    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    void selectedRowsChanged(int lastRowSelected) override;
    juce::MouseCursor getMouseCursorForRow(int row) override;

    // The shortcut entries of a command table, in id order (see the .cpp
    // for the commands left out).
    static std::vector<ShortcutEntry> BuildShortcutEntries(Command& command);
    // One copy per registered kinematics, in registry order.
    static std::vector<KinematicsParamCopy> BuildKinematicsCopies();

    // Writes the entries' lines into "Keys.txt" through
    // Command::UpdateKeysFile, which keeps the file's lines of paths no entry
    // has, and, when it was written, sets the command table (gCommand) from
    // what the file holds.
    // A conflict mark drops only its own binding, and only while another
    // entry still holds the same one; each drop is logged. When the file
    // cannot be written the table stays as it was, the operator is told and
    // false is returned.
    static bool WriteKeys(const std::vector<ShortcutEntry>& entries);
    // The lines' entries that WriteKeys hands to the writer (conflicts
    // resolved as above; dropped bindings are added to dropped when given).
    static std::vector<CommandKeyEntry> KeyFileEntries(const std::vector<ShortcutEntry>& entries,
                                                       juce::StringArray* dropped = nullptr);
    // Sets every still registered kinematics' parameters from its copy (0 for
    // parameters the copy has no value for).
    static void ApplyKinematicsParams(const std::vector<KinematicsParamCopy>& copies);

private:
    void buttonClicked(juce::Button* button) override;
    // A panel behind the page list or the page: its gradient is the dearest
    // part of the window's painting, so it is drawn once into a picture for
    // its place and colours (the background's and the panel's four) and the
    // picture is copied for every repaint.
    struct PanelPicture
    {
        juce::Rectangle<int> area;
        juce::Colour colours[5];
        juce::Image image;
    };
    static void PaintPanel(juce::Graphics& g, juce::Rectangle<int> r, PanelPicture& picture);
    // The page as wide as the page area less the scroll bar's room.
    void SizePage();

    int result = 0;
    OkHandler okHandler;
    PanelPicture pagePanel, listPanel;
    juce::Viewport viewport;
    juce::ListBox pageList;
    std::unique_ptr<Form_SettingsBase> page;
    int pageRow = -1;
    juce::TextButton ok;
    juce::TextButton cancel;
    SettingsStruct& settings;
    std::shared_ptr<SettingsEdits> edits;
};
