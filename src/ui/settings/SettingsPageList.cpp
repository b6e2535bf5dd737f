/*
 * Keeps a sorted array of plain entry pointers: a constructor finds its slot by binary search and
 * inserts itself, and the destructor takes it out of the same array through the remembered owner.
 */
#include "ui/settings/SettingsPageList.h"

#include "ui/settings/Form_SettingsBase.h"

SettingsPageList::Registry& SettingsPageList::Program()
{
    // Built by the first registration, so it outlives every entry.
    static Registry registry;
    return registry;
}

const SettingsPageList::Registry& SettingsPageList::GetList()
{
    return Program();
}

SettingsPageList::SettingsPageList(const juce::String& fullName) : SettingsPageList(fullName, Program())
{
}

SettingsPageList::SettingsPageList(const juce::String& fullName, Registry& registry)
    : name(fullName), owner(&registry)
{
    registry.insert(InsertIndex(registry, name), this);
}

SettingsPageList::~SettingsPageList()
{
    owner->removeFirstMatchingValue(this);
}

int SettingsPageList::InsertIndex(const Registry& registry, const juce::String& name)
{
    // Binary search for the place after the last entry not above the name.
    int first = 0;
    int last = registry.size();
    while (first < last)
    {
        const int half = first + (last - first) / 2;
        // With >= an equal name moves the search right: "01 B" in {"00 A", "01 B", "02 C"} goes to
        // index 2.
        if (name.compare(registry.getUnchecked(half)->name) >= 0)
            first = half + 1;
        else
            last = half;
    }
    return first;
}

juce::String SettingsPageList::ListText(const juce::String& fullName, bool& indented)
{
    // Trimming stops at the blank, so digits in a title survive: "05 3D view" gives "3D view".
    juce::String text = fullName.trimCharactersAtStart("0123456789").trimStart();
    indented = text.containsChar(':');
    if (indented)
        text = text.fromFirstOccurrenceOf(":", false, false).trim();
    return text;
}
