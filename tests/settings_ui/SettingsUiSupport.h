#pragma once
// The settings window's tests: a profile with its command table
// (CommandTest::CommandEnv), the grey colour set, and the window shown in a
// desktop window of the test's X server so input goes through its peer.

#include "CommandTestSupport.h"
#include "GuiTestSupport.h"
#include "settings/SettingsStruct.h"
#include "ui/settings/Form_Settings.h"
#include "ui/settings/SettingsPageList.h"
#include "ui/toolkit/MyWidgets.h"

#include <memory>

namespace SettingsUi
{

// The registered row of a page name; -1 when none.
inline int RowOf(const juce::String& name)
{
    const SettingsPageList::Registry& list = SettingsPageList::GetList();
    for (int i = 0; i < list.size(); ++i)
        if (list[i]->GetName() == name)
            return i;
    return -1;
}

// The row widget of the page whose name label reads the text (visible or not).
template <class T>
T* Row(juce::Component& page, const juce::String& label, int nth = 0)
{
    for (auto* child : page.getChildren())
        if (auto* t = dynamic_cast<T*>(child))
            if (t->GetLabelText() == label && nth-- == 0)
                return t;
    return nullptr;
}

class Fixture : public CommandTest::CommandEnv
{
protected:
    void SetUp() override
    {
        CommandEnv::SetUp();
        gSettings.displayColorSet = 1;
        gSettings.settingsPageNumber = 0;
        gSettings.units = 0;
    }
    void TearDown() override
    {
        Close();
        CommandEnv::TearDown();
    }

    // The window content on a copy of gSettings, inside a desktop window.
    Form_Settings& Open(int w = 778, int h = 728)
    {
        Close();
        copy = std::make_unique<SettingsStruct>(gSettings);
        window = std::make_unique<GuiTest::TestWindow>(w, h);
        form = std::make_unique<Form_Settings>(*copy);
        form->setBounds(0, 0, w, h);
        window->addAndMakeVisible(*form);
        GuiTest::Settle();
        return *form;
    }
    // Shows the page of the registered name.
    Form_SettingsBase& Show(const juce::String& name)
    {
        const int row = RowOf(name);
        EXPECT_GE(row, 0) << name;
        form->SelectPage(row);
        GuiTest::Settle();
        return *form->GetPage();
    }
    void Close()
    {
        form.reset();
        window.reset();
    }

    std::unique_ptr<SettingsStruct> copy;
    std::unique_ptr<GuiTest::TestWindow> window;
    std::unique_ptr<Form_Settings> form;
};

} // namespace SettingsUi
