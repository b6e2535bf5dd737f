// A switch of the settings page asks the X server nothing for the widgets it
// builds, places and removes: only JUCE's text fields ask where the pointer
// is when each registers its listener of the whole desktop's mouse (once) and
// withdraws it (twice). A widget placed or removed inside a showing window
// asks whether the window is minimised, a round trip each, and the Colors and
// Shortcuts pages place hundreds.

#include "SettingsUiSupport.h"
#include "XRequestCount.h"

namespace
{
// With the command table, so the Shortcuts page lists every command.
class PageSwitch : public SettingsUi::Fixture
{
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        MakeCommand();
    }
};

int TextFields(juce::Component& c)
{
    int n = dynamic_cast<juce::TextEditor*>(&c) != nullptr ? 1 : 0;
    for (juce::Component* child : c.getChildren())
        n += TextFields(*child);
    return n;
}
} // namespace

TEST_F(PageSwitch, AsksTheXServerOnlyForTheTextFieldsItMakesAndDrops)
{
    Open();
    ASSERT_NE(XRequestsSent(), 0u);
    const SettingsPageList::Registry& pages = SettingsPageList::GetList();
    // Down the list and back to the first page, as a click on each row.
    for (int step = 1; step <= pages.size(); ++step)
    {
        const int row = step % pages.size();
        SCOPED_TRACE(pages[row]->GetName());
        const int dropped = TextFields(*form->GetPage());
        const unsigned long before = XRequestsSent();
        form->SelectPage(row);
        const unsigned long asked = XRequestsSent() - before;
        ASSERT_EQ(form->GetPageRow(), row);
        const int made = TextFields(*form->GetPage());
        // And a few for the list's selection, the page area and its scroll
        // bar, most of them without a reply.
        EXPECT_LE(asked, static_cast<unsigned long>(made + 2 * dropped + 20))
            << made << " text fields made, " << dropped << " dropped";
        GuiTest::Settle();
    }
}

// The panel behind the page is drawn once for its place and colours and then
// copied: a change of the colour set still shows at the next paint.
TEST_F(PageSwitch, ThePagePanelFollowsTheColourSet)
{
    gSettings.displayColorSet = 1;
    Form_Settings& first = Open();
    // A strip of the panel below the rows of the first page.
    const juce::Rectangle<int> strip =
        first.GetViewport().getBounds().withTrimmedRight(20).removeFromBottom(40).withTrimmedBottom(5);
    ASSERT_LT(first.GetViewport().getY() + first.GetPage()->getBottom(), strip.getY());
    const juce::Image set1 = first.createComponentSnapshot(strip, true, 1.0f);
    gSettings.displayColorSet = 2;
    const juce::Image changed = first.createComponentSnapshot(strip, true, 1.0f);
    const juce::Image set2 = Open().createComponentSnapshot(strip, true, 1.0f);
    EXPECT_GT(GuiTest::DifferentPixels(set1, set2), 0);
    EXPECT_EQ(GuiTest::DifferentPixels(changed, set2), 0);
}
