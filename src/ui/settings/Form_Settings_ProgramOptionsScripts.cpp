// The Scripts page ("503 Program Options:Scripts"): the operator's door to
// the script files that replace the built-in macros of the machine commands
// and to the M-code scripts. For the command or M-code chosen in a group,
// "Edit Script" makes sure its file in the profile's "Scripts" folder exists
// (a missing or empty file gets the built-in text) and hands it to the
// desktop's default application. It edits no setting; files written stay
// whether the window is confirmed or cancelled, and nothing is ever deleted
// or reset.

#include "app/Command.h"
#include "app/DocumentOpener.h"

#include <memory>
#include <vector>

#include "ui/settings/Form_Settings.h"
#include "ui/settings/Form_SettingsBase.h"
#include "ui/settings/SettingsPageList.h"
#include "ui/toolkit/MyWidgets.h"

namespace
{
// The item id of "---".
constexpr int kNone = -1;
constexpr int kGroups = 9;
// The group of the M-code scripts, whose item ids are the M numbers.
constexpr int kMCodeGroup = 8;

struct IdRange
{
    int first, last;
};

// Per group of commands: the caption ids (the second 0 when there is one)
// and the item ids in the order shown.
struct CommandGroup
{
    int caption, secondCaption;
    std::vector<IdRange> items;
};

const std::vector<CommandGroup>& CommandGroups()
{
    static const std::vector<CommandGroup> groups = {
        {274, 0, {{276, 276}, {577, 577}}},                        // Tools
        {879, 0, {{880, 881}, {884, 900}}},                        // Move
        {902, 0, {{903, 904}, {907, 921}}},                        // Absolute Position
        {923, 0, {{924, 925}, {928, 942}}},                        // Work Position
        {943, 0, {{944, 945}, {948, 958}}},                        // Work Offset
        {959, 0, {{960, 961}, {964, 976}}},                        // Tool Offset
        {977, 0, {{980, 990}, {993, 1003}}},                       // Coordinate System
        {1004, 1005, {{1004, 1004}, {1006, 1009}}},                // Home & Measure
    };
    return groups;
}

juce::String DisplayName(int id)
{
    const CommandItem* item = gCommand != nullptr ? gCommand->GetItem(id) : nullptr;
    return item != nullptr ? item->name : juce::String();
}

// The file must hold something before it opens: a missing or empty file is
// written first, and a write that failed leaves it missing or empty.
bool IsFilled(const juce::File& file)
{
    return file.existsAsFile() && file.getSize() > 0;
}

void EditCommandScript(int id)
{
    if (id < 1 || gCommand == nullptr)
        return;
    const CommandItem* item = gCommand->GetItem(id);
    if (item == nullptr)
        return;
    const juce::File file = GetCommandScriptFile(*item);
    if (file == juce::File())
        return;
    if (!IsFilled(file))
    {
        GetBuiltInScript(item, true);   // a failed write is logged there
        if (!IsFilled(file))
            return;
    }
    OpenWithDefaultApplication(file);
}

void EditMCodeScript(int n)
{
    if (n < 1)
        return;
    const juce::File scripts = GetProfileScriptsFolder();
    if (scripts == juce::File())
        return;
    const juce::File file = scripts.getChildFile("M" + juce::String(n) + ".gcode");
    // M7 to M9 have no default text: their file is written empty.
    if (!IsFilled(file) && !Command::WriteDefaultMCodeScript(static_cast<unsigned>(n), true))
        return;
    if (!file.existsAsFile())
        return;
    OpenWithDefaultApplication(file);
}
} // namespace

class Form_Settings_ProgramOptionsScripts : public Form_SettingsBase, public MyBaseComp::Listener
{
public:
    explicit Form_Settings_ProgramOptionsScripts(Form_Settings& owner);

    void IntValueChanged(MyBaseComp* sender, int value) override;
    void Clicked(MyBaseComp* sender) override;

private:
    struct Group
    {
        MyLabel caption;
        MyComboBox command;
        MyButton edit;
        MySeparatorH separator;
    };
    Group groups[kGroups];
};

Form_Settings_ProgramOptionsScripts::Form_Settings_ProgramOptionsScripts(Form_Settings& owner)
    : Form_SettingsBase(owner, juce::translate("Scripts"))
{
    for (int g = 0; g < kGroups; ++g)
    {
        Group& group = groups[g];
        group.command.addItem("---", kNone);
        if (g == kMCodeGroup)
        {
            group.caption.SetText(juce::translate("M-Code"));
            for (int n = 2; n <= 9; ++n)
                group.command.addItem("M" + juce::String(n), n);
        }
        else
        {
            const CommandGroup& c = CommandGroups()[static_cast<size_t>(g)];
            juce::String caption = DisplayName(c.caption);
            if (c.secondCaption != 0)
                caption << " & " << DisplayName(c.secondCaption);
            group.caption.SetText(caption);
            if (gCommand != nullptr)
                for (const IdRange& r : c.items)
                    for (int id = r.first; id <= r.last; ++id)
                        if (gCommand->GetItem(id) != nullptr)
                            group.command.addItem(gCommand->GetItemFullName(id, "/"), id);
        }
        group.command.SetSelectedId(kNone);
        group.command.width = 200;
        group.edit.SetText("Edit Script");
        group.edit.width = 180;
        group.edit.height = 25;
        group.edit.SetIndent(220);
        group.edit.SetVerticalOffset(-34);

        AddRow(group.caption, {}, nullptr);
        AddRow(group.command, juce::translate("Command:"), this);
        AddRow(group.edit, {}, this);
        if (g != kMCodeGroup)
            addAndMakeVisible(group.separator);
    }
}

void Form_Settings_ProgramOptionsScripts::IntValueChanged(MyBaseComp* sender, int value)
{
    if (value == kNone)
        return;
    // One choice at a time: the others go back to "---".
    for (Group& group : groups)
        if (sender != &group.command)
            group.command.SetSelectedId(kNone);
}

void Form_Settings_ProgramOptionsScripts::Clicked(MyBaseComp* sender)
{
    for (int g = 0; g < kGroups; ++g)
    {
        if (sender != &groups[g].edit)
            continue;
        const int id = groups[g].command.GetSelectedId();
        if (g == kMCodeGroup)
            EditMCodeScript(id);
        else
            EditCommandScript(id);
        return;
    }
}

static SettingsPageListStore<Form_Settings_ProgramOptionsScripts> scriptsPage("503 Program Options:Scripts");
