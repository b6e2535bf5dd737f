/*
 * Builds the state tab and keeps three numberings in step: tab 0 is the speed page, 1 the IO page,
 * and tab k + 2 is user page k, with its viewport. The constructor creates the pages, adds their
 * viewports as tabs and selects the saved tab. A layout gives each page the height of the current
 * one. A tab switch stores the new index and asks the viewport to bring back its scroll position.
 */
#include "ui/panels/Comp_StateTab.h"

#include "settings/SettingsStruct.h"
#include "ui/toolkit/UIColours.h"

Comp_StateTab::Comp_StateTab() : juce::TabbedComponent(juce::TabbedButtonBar::TabsAtTop)
{
    lastRole0 = GetUIColour(0);
    speedPage = std::make_unique<Comp_StateSpeed>();
    // Both fixed pages exist before the first addTab, since that call already selects a tab and
    // lays the component out over them.
    speedViewport = std::make_unique<Comp_TabViewport>(speedPage.get(), -1);
    ioPage = std::make_unique<Comp_StateIO>();
    ioViewport = std::make_unique<Comp_TabViewport>(ioPage.get(), -1);
    addTab(juce::translate("Speed"), GetUIColour(3), speedViewport.get(), false);
    addTab(juce::translate("IO"), GetUIColour(3), ioViewport.get(), false);
    for (int i = 1; i <= 5; ++i)
    {
        auto page = std::make_unique<Comp_StateParams>("State" + juce::String(i) + ".txt");
        if (page->GetEntryCount() > 0)
            userPages.push_back(std::move(page));
    }
    for (size_t k = 0; k < userPages.size(); ++k)
    {
        // Slots go by position among the filled files, not by file number: if only State2.txt and
        // State4.txt yield entries, they get slots 0 and 1 and tabs 2 and 3.
        userViewports.push_back(std::make_unique<Comp_TabViewport>(userPages[k].get(), static_cast<int>(k)));
        addTab(userPages[k]->GetTitle(), GetUIColour(3), userViewports.back().get(), false);
    }
    setColour(juce::TabbedComponent::backgroundColourId, GetUIColour(3));
    setColour(juce::TabbedComponent::outlineColourId, GetUIColour(10));
    setOutline(0);
    setIndent(0);
    setTabBarDepth(26);
    // An index beyond the tabs (user files removed since) shows the first.
    const int tab = gSettings.displayTabState;
    setCurrentTabIndex(tab >= 0 && tab < getNumTabs() ? tab : 0, true);
}

Comp_StateTab::~Comp_StateTab()
{
    // Members are destroyed before the base class, so the tabs drop their pointers to the
    // viewports while these still exist.
    clearTabs();
}

Comp_StateParams* Comp_StateTab::GetUserPage(int k) const
{
    return k >= 0 && k < GetUserPageCount() ? userPages[static_cast<size_t>(k)].get() : nullptr;
}

juce::Component* Comp_StateTab::GetPage(int index) const
{
    if (index == 0)
        return speedPage.get();
    if (index == 1)
        return ioPage.get();
    return GetUserPage(index - 2);
}

int Comp_StateTab::GetPageHeight(int index) const
{
    if (index == 0)
        return speedPage->GetPageHeight();
    if (index == 1)
        return ioPage->GetPageHeight();
    const Comp_StateParams* page = GetUserPage(index - 2);
    return page != nullptr ? page->GetPageHeight() : 0;
}

Comp_TabViewport* Comp_StateTab::GetViewport(int index) const
{
    if (index == 0)
        return speedViewport.get();
    if (index == 1)
        return ioViewport.get();
    const int k = index - 2;
    return k >= 0 && k < static_cast<int>(userViewports.size()) ? userViewports[static_cast<size_t>(k)].get()
                                                                 : nullptr;
}

void Comp_StateTab::paint(juce::Graphics& g) { PaintPanelTabs(*this, lastRole0, g); }

void Comp_StateTab::resized()
{
    juce::TabbedComponent::resized();
    // Each page sits in its viewport, where its place is its scroll position:
    // a layout sets only its size and leaves the page where the operator
    // scrolled it (the viewport holds it within the new range).
    const int h = GetPageHeight(getCurrentTabIndex());
    for (int i = 0; i < GetPageCount(); ++i)
        GetPage(i)->setSize(getWidth(), h);
}

void Comp_StateTab::currentTabChanged(int newIndex, const juce::String&)
{
    // The first addTab selects tab 0 while the bar holds one tab; without the count check that
    // would overwrite the saved index before the constructor reads it. Clearing the tabs reports
    // -1, which is not stored either.
    if (newIndex >= 0 && getNumTabs() > 2)
        gSettings.displayTabState = newIndex;
    if (auto* viewport = dynamic_cast<Comp_TabViewport*>(getTabContentComponent(newIndex)))
        viewport->RestoreScollPosition();
}
