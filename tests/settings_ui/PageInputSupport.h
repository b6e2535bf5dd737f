#pragma once
// Operating the rows of a settings page through the window's peer: a row is
// scrolled into the page viewport first, then clicked or typed into as the
// operator would.

#include "SettingsUiSupport.h"
#include "ui/toolkit/MySlider.h"

namespace SettingsUi
{

// Scrolls the window's page viewport so that the component shows.
inline void Reveal(Form_Settings& form, juce::Component& c)
{
    juce::Viewport& view = form.GetViewport();
    juce::Component* page = view.getViewedComponent();
    if (page == nullptr)
        return;
    const juce::Rectangle<int> r = page->getLocalArea(&c, c.getLocalBounds());
    view.setViewPosition(0, std::max(0, r.getY() - 40));
    GuiTest::Settle();
}

// The value box of a slider.
inline juce::Label& ValueBox(MySliderBase& s)
{
    auto* box = GuiTest::FindChild<MySliderBase::MySliderBaseLabelComp>(s);
    EXPECT_NE(box, nullptr);
    return *box;
}

// Clicks the slider's value box, replaces its text by typing and presses Return.
inline void EnterValue(Form_Settings& form, GuiTest::TestWindow& window, MySlider& s, const juce::String& text)
{
    Reveal(form, s);
    juce::Label& box = ValueBox(s);
    GuiTest::ClickCentre(box);
    ASSERT_TRUE(GuiTest::WaitFor([&] { return box.isBeingEdited(); }));
    window.Ctrl('a');
    window.Type(text);
    window.Return();
    ASSERT_TRUE(GuiTest::WaitFor([&] { return !box.isBeingEdited(); }));
    GuiTest::Settle();
}

// The toggle button of a row by its index.
inline juce::ToggleButton& Toggle(juce::Component& row, int index)
{
    int n = 0;
    for (auto* child : row.getChildren())
        if (auto* b = dynamic_cast<juce::ToggleButton*>(child))
            if (n++ == index)
                return *b;
    ADD_FAILURE() << "no button " << index;
    static juce::ToggleButton none;
    return none;
}

inline void ClickToggle(Form_Settings& form, juce::Component& row, int index)
{
    Reveal(form, row);
    GuiTest::ClickCentre(Toggle(row, index));
    GuiTest::Settle();
}

// Chooses an item of a drop-down as the operator does: a click opens its
// menu (on the item shown), the arrow keys move to the item, Return picks it.
inline void Choose(juce::ComboBox& box, int id)
{
    int from = -1, to = -1;
    for (int i = 0; i < box.getNumItems(); ++i)
    {
        if (box.getItemId(i) == box.getSelectedId())
            from = i;
        if (box.getItemId(i) == id)
            to = i;
    }
    ASSERT_GE(to, 0) << "no item " << id;
    if (auto* form = box.findParentComponentOfClass<Form_Settings>())
        Reveal(*form, box);
    juce::ComponentPeer* peer = box.getTopLevelComponent()->getPeer();
    ASSERT_NE(peer, nullptr);
    GuiTest::ClickCentre(box);
    ASSERT_TRUE(GuiTest::WaitFor([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }, 5))
        << "the menu did not open";
    GuiTest::Settle();
    // Keys go to the menu, the modal component.
    for (int i = from; i < to; ++i)
        GuiTest::Key(*peer, juce::KeyPress(juce::KeyPress::downKey));
    for (int i = from; i > to; --i)
        GuiTest::Key(*peer, juce::KeyPress(juce::KeyPress::upKey));
    GuiTest::Key(*peer, juce::KeyPress(juce::KeyPress::returnKey));
    ASSERT_TRUE(GuiTest::WaitFor([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, 5))
        << "the menu did not close";
    GuiTest::Settle();
}

// The fixture of the page tests: Fresh builds the page anew from the copy
// (the list does not report a click on the row already selected).
class PageFixture : public Fixture
{
protected:
    Form_SettingsBase& Fresh(const juce::String& name)
    {
        if (form->GetPageRow() == RowOf(name))
        {
            form->SelectPage(RowOf(name) == 0 ? 1 : 0);
            GuiTest::Settle();
        }
        return Show(name);
    }
};

} // namespace SettingsUi
