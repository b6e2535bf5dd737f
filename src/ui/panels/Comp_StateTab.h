#pragma once
// The state tab of the left column: the pages "Speed" (feed and spindle
// panels, active codes), "IO" (the controller's signals as lamps) and one
// page for each of the profile's files "State1.txt" to "State5.txt" that
// yields at least one entry, named by its title. Each page sits in a
// scrolling view; user page k keeps its scroll position in
// displayTabStateScroll k. The current tab is kept in displayTabState.
// Message thread only.

#include "ui/panels/Comp_StateIO.h"
#include "ui/panels/Comp_StateParams.h"
#include "ui/panels/Comp_StateSpeed.h"
#include "ui/panels/Comp_TabViewport.h"

#include <memory>
#include <vector>

class Comp_StateTab : public juce::TabbedComponent
{
public:
    Comp_StateTab();
    ~Comp_StateTab() override;

    Comp_StateSpeed& GetSpeedPage() { return *speedPage; }
    Comp_StateIO& GetIOPage() { return *ioPage; }
    // User page k (0-based, in file order), null when k is not below the count.
    Comp_StateParams* GetUserPage(int k) const;
    int GetUserPageCount() const { return static_cast<int>(userPages.size()); }
    // Every page in tab order: speed, IO, then the user pages.
    int GetPageCount() const { return 2 + GetUserPageCount(); }
    juce::Component* GetPage(int index) const;
    // The page's own height (0 for an index out of range).
    int GetPageHeight(int index) const;
    Comp_TabViewport* GetViewport(int index) const;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void currentTabChanged(int newIndex, const juce::String& name) override;

private:
    juce::Colour lastRole0;
    std::unique_ptr<Comp_StateSpeed> speedPage;
    std::unique_ptr<Comp_TabViewport> speedViewport;
    std::unique_ptr<Comp_StateIO> ioPage;
    std::unique_ptr<Comp_TabViewport> ioViewport;
    std::vector<std::unique_ptr<Comp_StateParams>> userPages;
    std::vector<std::unique_ptr<Comp_TabViewport>> userViewports;
};
