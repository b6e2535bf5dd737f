#pragma once
// The item factories of the four toolbars around the main layout.
//
// Every button stands for one command id and runs it when clicked; those of
// the emergency stop, the Stop and the Pause are stop controls, within reach
// also while a box or dialog is modal (StopControls.h). The top
// and left toolbars begin with built-in buttons drawn as icons; every toolbar
// then shows the entries of its toolbar file in the profile folder
// ("BtnTop.txt", "BtnLeft.txt", "BtnBottom.txt", "BtnRight.txt") as text
// buttons. The file is read once, in the constructor; the program never
// writes it.
//
// File format, one entry per line (lines end at LF, CRLF or CR): tokens are
// split at every space, tab, CR and LF, a stretch in double quotes staying one
// token with its quotes. A line that is empty or begins with a space or tab,
// or whose first token begins with ";", is ignored; a first token beginning
// with "---" is a separator. Any other first token is a command name: the
// command's menu path with leading "/" removed, "/" as ".", spaces as "_" and
// the characters \ / : * ? " < > | [ ] ( ) ^ # % & ! @ + = { } ' ~ removed,
// compared case-sensitively; every command whose name matches adds an entry
// (ascending id) whose text is the line's second token. Nothing in a file
// can make reading fail; nothing is reported.
//
// Toolbar item ids: -1 separator, -2 spacer, -3 flexible spacer, a command id
// for a built-in icon button, command id | 0x80000000 for a file entry.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

struct ToolbarItem
{
    int id = 0; // 0 separator, else command id | 0x80000000
    juce::String text;
};
using ToolbarItemList = std::vector<ToolbarItem>;

class MyToolbarItemFactory : public juce::ToolbarItemFactory
{
public:
    static constexpr int kFileItemFlag = static_cast<int>(0x80000000u);

    explicit MyToolbarItemFactory(juce::Button::Listener* listener);

    // Number of entries read from the file, separators included.
    int GetItemCount() const { return static_cast<int>(items.size()); }
    const ToolbarItemList& GetItems() const { return items; }

    // A new button: built-in ids show their icon, file entries a caption
    // (the entry's text when it has one, else the command's name).
    juce::ToolbarItemComponent* createItem(int itemId) override;

    // The entries of a toolbar file's text; the command names are looked up
    // in gCommand (none without it).
    static ToolbarItemList ParseItems(const juce::String& text);
    // The entries of the file; none when it is missing or not a file.
    static ToolbarItemList ReadItems(const juce::File& file);
    // A menu path in the form a toolbar file writes it.
    static juce::String NormaliseCommandPath(const juce::String& path);
    // The icon of a built-in command id: true and the data when it has one.
    static bool GetBuiltInIcon(int commandId, const char*& data, int& size);

protected:
    // The ids of the built-in part, the file's entries after it (a separator
    // first when the built-in part is not empty and there are entries).
    void AppendDefaultSet(juce::Array<int>& ids, std::initializer_list<int> builtIn) const;
    // The palette: the built-in ids, -1, -2, -3, then every file command.
    void AppendAllIds(juce::Array<int>& ids, std::initializer_list<int> builtIn) const;
    void Read(const char* fileName);

private:
    juce::Button::Listener* listener = nullptr;
    ToolbarItemList items;
};

class MyToolbarItemFactoryTop : public MyToolbarItemFactory
{
public:
    explicit MyToolbarItemFactoryTop(juce::Button::Listener* listener);
    void getAllToolbarItemIds(juce::Array<int>& ids) override;
    void getDefaultItemSet(juce::Array<int>& ids) override;
};

class MyToolbarItemFactoryLeft : public MyToolbarItemFactory
{
public:
    explicit MyToolbarItemFactoryLeft(juce::Button::Listener* listener);
    void getAllToolbarItemIds(juce::Array<int>& ids) override;
    void getDefaultItemSet(juce::Array<int>& ids) override;
};

class MyToolbarItemFactoryBottom : public MyToolbarItemFactory
{
public:
    explicit MyToolbarItemFactoryBottom(juce::Button::Listener* listener);
    void getAllToolbarItemIds(juce::Array<int>& ids) override;
    void getDefaultItemSet(juce::Array<int>& ids) override;
};

class MyToolbarItemFactoryRight : public MyToolbarItemFactory
{
public:
    explicit MyToolbarItemFactoryRight(juce::Button::Listener* listener);
    void getAllToolbarItemIds(juce::Array<int>& ids) override;
    void getDefaultItemSet(juce::Array<int>& ids) override;
};
