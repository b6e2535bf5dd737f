/*
 * Lays several named pages over the same area, inset by one pixel, and shows the first at
 * construction. Pages are looked up by component name or by index, and a page can be swapped for
 * another of the same name. The state tab uses this: it starts with plain placeholders and puts
 * the real speed page in the place of the one called "Speed".
 */
#include "ui/panels/Comp_PositionTab.h"

#include "settings/SettingsStruct.h"
#include "ui/panels/Comp_BasePanelOvrd.h"
#include "ui/toolkit/UIColours.h"

namespace
{
void PaintEmptyPanel(juce::Component& c, juce::Graphics& g)
{
    g.setGradientFill(juce::ColourGradient::vertical(GetUIColour(8), 0.0f, GetUIColour(9),
                                                     static_cast<float>(c.getHeight())));
    g.fillAll();
    g.setColour(GetUIColour(10));
    g.drawRect(c.getLocalBounds());
}
} // namespace

Comp_PagedTab::Comp_PagedTab(std::initializer_list<const char*> pageNames)
{
    for (const char* name : pageNames)
    {
        pages.push_back(std::make_unique<juce::Component>(name));
        addChildComponent(*pages.back());
    }
    if (!pages.empty())
        pages.front()->setVisible(true);
}

Comp_PagedTab::~Comp_PagedTab() = default;

juce::Component* Comp_PagedTab::GetPage(const juce::String& name) const
{
    for (const auto& page : pages)
        if (page->getName() == name)
            return page.get();
    return nullptr;
}

juce::Component* Comp_PagedTab::GetPage(int index) const
{
    return index >= 0 && index < GetPageCount() ? pages[static_cast<size_t>(index)].get() : nullptr;
}

void Comp_PagedTab::ReplacePage(std::unique_ptr<juce::Component> page)
{
    // A replacement whose name matches no page is destroyed on return and changes nothing.
    for (auto& old : pages)
        if (old->getName() == page->getName())
        {
            // The new page is added hidden, so the old one's visibility is carried over.
            const bool shown = old->isVisible();
            removeChildComponent(old.get());
            old = std::move(page);
            addChildComponent(*old);
            old->setVisible(shown);
            old->setBounds(getLocalBounds().reduced(1));
            return;
        }
}

void Comp_PagedTab::paint(juce::Graphics& g) { PaintEmptyPanel(*this, g); }

void Comp_PagedTab::resized()
{
    for (const auto& page : pages)
        page->setBounds(getLocalBounds().reduced(1));
}

Comp_StateTab::Comp_StateTab() : Comp_PagedTab({"Speed", "IO"})
{
    auto speed = std::make_unique<Comp_StateSpeed>();
    // The base class owns the page from the next line on; this pointer stays valid because the new
    // page is also named "Speed".
    speedPage = speed.get();
    ReplacePage(std::move(speed));
}

Comp_StateTab::~Comp_StateTab() = default;
