#pragma once
// The left column's panels, as far as the main layout places them: the
// position tab (pages "Work", "Machine", "Motors", "GCode"), the state tab
// (pages "Speed", "IO" and the user's pages), the jog pad and the jog panel.
// Their contents come with the display panels; until then each is an empty
// component that paints its background and frame.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// A component with named pages (children, one shown at a time).
class Comp_PagedTab : public juce::Component
{
public:
    explicit Comp_PagedTab(std::initializer_list<const char*> pageNames);
    ~Comp_PagedTab() override;

    int GetPageCount() const { return static_cast<int>(pages.size()); }
    // The page of that name; null when there is none.
    juce::Component* GetPage(const juce::String& name) const;
    juce::Component* GetPage(int index) const;

    void paint(juce::Graphics& g) override;
    void resized() override;

protected:
    // Puts page in place of the page of the same name (shown as that one was).
    void ReplacePage(std::unique_ptr<juce::Component> page);

    std::vector<std::unique_ptr<juce::Component>> pages;
};

class Comp_PositionTab : public Comp_PagedTab
{
public:
    Comp_PositionTab();
};

class Comp_StateSpeed;

class Comp_StateTab : public Comp_PagedTab
{
public:
    Comp_StateTab();
    ~Comp_StateTab() override;
    // The pages after "Speed" and "IO"; none yet.
    int GetUserPageCount() const { return GetPageCount() - 2; }
    // The "Speed" page with the feed and spindle panels.
    Comp_StateSpeed& GetSpeedPage() { return *speedPage; }

private:
    Comp_StateSpeed* speedPage = nullptr;   // owned as page 0
};

// The jog pad; its buttons depend on the two cross flags it was built with.
class Comp_Jog : public juce::Component
{
public:
    Comp_Jog();
    bool GetCrossXY() const { return crossXY; }
    bool GetCrossUV() const { return crossUV; }
    // Builds the pad again for the current settings (displayJogCrossXY,
    // displayJogCrossUV); counts its calls.
    void Rebuild();
    int GetRebuildCount() const { return rebuilds; }
    void paint(juce::Graphics& g) override;

private:
    bool crossXY = false;
    bool crossUV = false;
    int rebuilds = 0;
};

class Comp_JogPanel : public juce::Component
{
public:
    void paint(juce::Graphics& g) override;
};
