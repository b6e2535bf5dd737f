#pragma once
// The registry of settings pages. Each page class has one static
// registration object, SettingsPageListStore<Page>, holding the page's full
// name; the registry keeps the objects sorted by name, and that order is the
// order of the settings window's page list.
//
// A full name is a decimal prefix, a blank and the title, e.g.
// "00 General" or "022 User interface: Geometry". A blank sorts before every
// digit, so a top page comes before the pages whose prefix extends its own.
// A name with a colon is listed indented, showing only the part after the
// first colon (ListText). Adding a page is adding its class and one line
//
//     static SettingsPageListStore<Form_Settings_Foo> fooPage("23 Foo");
//
// in its source file; neither the window nor another page changes.
//
// Registration runs while static objects are built (before the program
// starts its threads) and ends when they are destroyed; the registry does
// not change while the program runs. It does not own its entries.

#include <juce_core/juce_core.h>

#include <memory>

class Form_Settings;
class Form_SettingsBase;

class SettingsPageList
{
public:
    using Registry = juce::Array<SettingsPageList*>;

    // Inserts this entry into the program's registry at its sorted place
    // (after any entry of the same name).
    explicit SettingsPageList(const juce::String& fullName);
    // Inserts into another registry (tests).
    SettingsPageList(const juce::String& fullName, Registry& registry);
    // Removes this entry from the registry it went into.
    virtual ~SettingsPageList();
    SettingsPageList(const SettingsPageList&) = delete;
    SettingsPageList& operator=(const SettingsPageList&) = delete;

    // A new page for the window; the caller owns it.
    virtual std::unique_ptr<Form_SettingsBase> Create(Form_Settings& owner) const = 0;

    const juce::String& GetName() const { return name; }

    // The program's registry, sorted; empty until a page registers.
    static const Registry& GetList();

    // The index at which a name goes into a sorted registry: after every
    // entry whose name compares lower or equal (String::compare, case-
    // sensitive by character code).
    static int InsertIndex(const Registry& registry, const juce::String& name);

    // What the page list shows of a full name: leading digits, then leading
    // blanks removed; with a colon only the trimmed part after the first
    // colon, and indented is set.
    static juce::String ListText(const juce::String& fullName, bool& indented);

private:
    static Registry& Program();

    juce::String name;
    Registry* owner;
};

template <class Page>
class SettingsPageListStore : public SettingsPageList
{
public:
    using SettingsPageList::SettingsPageList;

    std::unique_ptr<Form_SettingsBase> Create(Form_Settings& owner) const override
    {
        return std::make_unique<Page>(owner);
    }
};
