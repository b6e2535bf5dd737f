#pragma once
// The program panel's manual-data-input line: the operator types one or more
// G-code lines, or "/" and a command's key text, and runs them with Return.
// What ran is kept in a history (newest first, at most 50 entries) that a
// call-out pop-up shows, from which an entry can be taken back into the line.
// The history is saved in the settings file and restored at start-up.
// Message thread.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// One history entry: the text and the command it names (0 for G-code).
struct MDIHistoryEntry
{
    juce::String text;
    int id = 0;
};

// The history pop-up: a list of the entries; Return picks the selected one.
class Comp_MDIHistory : public juce::Component, public juce::ListBoxModel, public juce::KeyListener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void LinePicked(const juce::String& text, int id) = 0;
        virtual void HistoryClosed() = 0;
    };

    // A list box that leaves Return to its key listener.
    class MyListbox : public juce::ListBox
    {
    public:
        using juce::ListBox::ListBox;
        bool keyPressed(const juce::KeyPress& key) override;
    };

    Comp_MDIHistory(const std::vector<MDIHistoryEntry>& entries, Listener* listener);
    ~Comp_MDIHistory() override;

    int getNumRows() override { return (int) entries.size(); }
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked(int, const juce::MouseEvent&) override {}
    void listBoxItemDoubleClicked(int, const juce::MouseEvent&) override {}
    using juce::Component::keyPressed;
    using juce::Component::keyStateChanged;
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;
    bool keyStateChanged(bool, juce::Component*) override { return false; }
    void resized() override { listBox.setBounds(getLocalBounds()); }

    juce::ListBox& GetListBox() { return listBox; }
    // The line no longer hears of it (it is going away).
    void DropListener() { listener = nullptr; }

private:
    MyListbox listBox;
    std::vector<MDIHistoryEntry> entries;
    Listener* listener;
};

class Comp_MDI : public juce::TextEditor,
                 public juce::TextEditor::Listener,
                 public juce::KeyListener,
                 public Comp_MDIHistory::Listener
{
public:
    static constexpr int kMaxHistory = 50;

    Comp_MDI();
    ~Comp_MDI() override;
    Comp_MDI(const Comp_MDI&) = delete;
    Comp_MDI& operator=(const Comp_MDI&) = delete;

    // "/keytext" (any number of leading "/"): the command of that key text,
    // when enabled; it joins the history with its id. Otherwise G-code: an
    // alert when no controller is connected, its firmware is not accepted,
    // the engine cannot take code now, the text fails the program check or
    // the engine refuses it; else the engine runs it and it joins the
    // history. The display settings are applied again in every case.
    // False when a G-code line was refused with an alert.
    virtual bool ExecuteLine(const juce::String& text);

    // Adds an entry at the front unless its text equals one of the three
    // newest entries; the oldest beyond 50 go.
    virtual void AddToHistory(const juce::String& text, int id);
    // Text typed elsewhere that belongs in the line: inserted at the caret.
    virtual void ForwardKey(const juce::String& text);

    int GetHistoryCount() const { return (int) history.size(); }
    // Entry k (0 is the newest); null out of range.
    const MDIHistoryEntry* GetHistoryLine(int k) const;
    // Append at the old end, unless the text equals the oldest entry's
    // (the loader reads the saved lines newest first).
    void RestoreHistoryLine(const juce::String& text);
    void PushHistoryLine(const MDIHistoryEntry& entry);
    // Closes the pop-up and deletes every entry.
    void ClearHistory();
    // The texts, oldest first.
    juce::StringArray GetHistory() const;

    // The line's text.
    juce::String GetLineText() const { return getText(); }
    // Replaces the text; the caret goes to its end.
    void SetLineText(const juce::String& text)
    {
        setText(text, true);
        moveCaretToEnd();
    }
    // Lines of the text (0 when empty); the panel's layout follows it.
    int GetLineCount() const { return lineCount; }

    // Opens the history pop-up under the line (nothing when open already or
    // when the history is empty).
    void ShowHistory();
    bool IsHistoryOpen() const { return historyBox != nullptr; }
    juce::CallOutBox* GetHistoryBox() const { return historyBox.getComponent(); }
    // The pop-up's size for the current history.
    juce::Rectangle<int> HistorySize() const;

    // Comp_MDIHistory::Listener
    void LinePicked(const juce::String& text, int id) override;
    void HistoryClosed() override { historyBox = nullptr; }

    // JUCE
    void paint(juce::Graphics& g) override;
    void textEditorTextChanged(juce::TextEditor&) override;
    // Typed or pasted text: line ends as "\n" (a pasted "\r\n" or "\r"), a
    // tab as a blank, other control characters (DEL among them) left out,
    // in one pass before the editor takes it. Return refuses a line that
    // holds one all the same (set whole), with a message, and takes them out.
    void insertTextAtCaret(const juce::String& text) override;
    using juce::TextEditor::keyPressed;
    using juce::TextEditor::keyStateChanged;
    // A key bound to a command, other than the line's editing keys, is
    // handed to the main window's shortcut keys and never typed; so are
    // Backspace and Delete in the empty line.
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;
    // A key's release ends the hold of Backspace or Delete that deleted.
    bool keyStateChanged(bool isKeyDown, juce::Component*) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;

    // The emergency-stop key runs its command wherever the line's focus is;
    // true when key is it (also with more modifiers held, as in the window).
    static bool HandleEmergencyStopKey(const juce::KeyPress& key);
    // The line's own keys, which stay the line's also when a command is
    // bound to them (the built-in keys bind Backspace, Tab, Up, Home, End,
    // Ctrl+C and Ctrl+V): Return, Escape, Tab, the arrows, Home, End,
    // Backspace and Delete without Ctrl (while the line holds text), and
    // Ctrl+A, C, V, X and Z.
    static bool IsEditingKey(const juce::KeyPress& key);

private:
    void RunLine();
    void FocusMainWindow();
    // A key bound to a command and no editing key goes to the main window's
    // shortcut keys (a Ctrl key moves the focus there first, as any Ctrl
    // key but the line's own does); true when it was such a key. Backspace and Delete edit
    // only while the line holds text: in the empty line they delete
    // nothing, and the command bound to them runs (Backspace pauses, as in
    // the main window), but not while the press that emptied the line is
    // still held. A jog key's press starts its jog there: the editor
    // keeps the key state of keys without Ctrl, which the window's keyboard
    // jog otherwise follows.
    bool HandBoundKeyToWindow(const juce::KeyPress& key);
    // Backspace or Delete without Ctrl or Alt while the line is empty.
    bool DeletesNothing(const juce::KeyPress& key) const;

    juce::StringArray lines;
    int lineCount = 0;
    std::vector<MDIHistoryEntry> history;   // newest first
    juce::String pickedText;
    int pickedId = 0;
    // Backspace or Delete deleted and is still held: its repeats in the
    // line it emptied run no command.
    bool deleteHeld = false;
    juce::Component::SafePointer<juce::CallOutBox> historyBox;
};

// The input history kept in the settings file ("mdiHistoryCount",
// "mdiHistory" + index), through the program panel.
void LoadMDIHistory();
void SaveMDIHistory();
