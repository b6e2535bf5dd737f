#pragma once
// An import option dialog in its window on the test's X server, as the
// import commands show it, and an operator's hands on its rows: boxes
// clicked and values typed through the window's peer. Rows are found by
// their component ids (the names of the fields they edit).

#include "GuiTestSupport.h"
#include "XGrab.h"

#include <cstdlib>
#include <map>
#include <string>

#include "import/ImportOptions.h"
#include "ui/toolkit/MyDocumentWindow.h"
#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/MyWidgets.h"

namespace ImportDialogTest
{

// The component with the id below c (depth-first), or null.
inline juce::Component* FindById(juce::Component& c, const juce::String& id)
{
    for (auto* child : c.getChildren())
    {
        if (child->getComponentID() == id)
            return child;
        if (auto* deeper = FindById(*child, id))
            return deeper;
    }
    return nullptr;
}

// Every field of a record as "name=value" lines, for comparing records.
template <typename Record>
std::map<std::string, std::string> FieldTexts(const Record& r)
{
    std::map<std::string, std::string> out;
    for (const auto& f : Record::Fields())
        out[f.name] = f.GetText(r).toStdString();
    return out;
}

// The names of the fields whose values differ.
template <typename Record>
std::string ChangedFields(const Record& before, const Record& after)
{
    const auto a = FieldTexts(before);
    const auto b = FieldTexts(after);
    std::string out;
    for (const auto& [name, value] : a)
        if (b.at(name) != value)
            out += (out.empty() ? "" : " ") + name;
    return out;
}

class DialogFixture : public GuiTest::LookAndFeelFixture
{
protected:
    void SetUp() override
    {
        LookAndFeelFixture::SetUp();
        // BREV_COLOUR_SET picks the colour set of the pictures kept for a person.
        if (const char* set = std::getenv("BREV_COLOUR_SET"))
            gSettings.displayColorSet = std::atoi(set);
    }

    // Shows the dialog in a window of its own, as the import commands do,
    // with the keyboard focus; the window owns the dialog.
    template <class Dialog>
    Dialog& Open(Dialog* dialog)
    {
        window = new MyDocumentWindow(nullptr, dialog, false, false, false, false, 0, 0, false);
        window->setName("Brevantic Import");
        window->setVisible(true);
        GuiTest::WaitFor([this] {
            window->getPeer()->grabFocus();
            return window->getPeer()->isFocused();
        });
        GuiTest::Settle();
        content = dialog;
        return *dialog;
    }

    juce::Component& Row(const juce::String& id)
    {
        juce::Component* c = FindById(*content, id);
        EXPECT_NE(c, nullptr) << "no row " << id;
        return c != nullptr ? *c : *content;
    }
    juce::ToggleButton* Box(const juce::String& id, int index)
    {
        juce::Component& row = Row(id);
        return index < row.getNumChildComponents() ? dynamic_cast<juce::ToggleButton*>(row.getChildComponent(index))
                                                   : nullptr;
    }
    // Clicks the box's tick as the operator does.
    void Click(const juce::String& id, int index = 0)
    {
        juce::ToggleButton* b = Box(id, index);
        ASSERT_NE(b, nullptr) << id << " " << index;
        GuiTest::Click(*b, {11, b->getHeight() / 2});
        GuiTest::Settle();
    }
    bool Ticked(const juce::String& id, int index = 0)
    {
        juce::ToggleButton* b = Box(id, index);
        return b != nullptr && b->getToggleState();
    }
    // Enabled as the operator sees it: the row and everything above it.
    bool Enabled(const juce::String& id)
    {
        return Row(id).isEnabled();
    }
    MySlider& Slider(const juce::String& id)
    {
        auto* s = dynamic_cast<MySlider*>(&Row(id));
        EXPECT_NE(s, nullptr) << id << " is no slider";
        return *s;
    }
    // Types the text into the slider's value box and presses Return.
    void Enter(const juce::String& id, const juce::String& text)
    {
        MySlider& s = Slider(id);
        auto* box = GuiTest::FindChild<MySliderBase::MySliderBaseLabelComp>(s);
        ASSERT_NE(box, nullptr);
        GuiTest::ClickCentre(*box);
        ASSERT_TRUE(GuiTest::WaitFor([&] { return box->isBeingEdited(); })) << id;
        juce::ComponentPeer& peer = *window->getPeer();
        GuiTest::Ctrl(peer, 'a');
        GuiTest::Type(peer, text);
        GuiTest::Return(peer);
        ASSERT_TRUE(GuiTest::WaitFor([&] { return !box->isBeingEdited(); })) << id;
        GuiTest::Settle();
    }

    // Every row widget (MyBaseComp) and button lies inside the window's
    // content area; the names of those that do not.
    std::string OutsideWidgets()
    {
        std::string out;
        const juce::Rectangle<int> area = content->getLocalBounds();
        for (auto* child : content->getChildren())
        {
            if (!child->isVisible() || child->getWidth() == 0)
                continue;
            if (!area.contains(child->getBounds()))
                out += (child->getComponentID().isNotEmpty() ? child->getComponentID() : child->getName()).toStdString()
                       + "@" + child->getBounds().toString().toStdString() + " ";
        }
        return out;
    }

    // With BREV_SCREENSHOT_DIR set, keeps the window as the X server shows it
    // there ("<name>-set<N>.png"), for a person to look at.
    void KeepPicture(const juce::String& name)
    {
        if (const char* dir = std::getenv("BREV_SCREENSHOT_DIR"))
        {
            window->repaint();
            GuiTest::Settle();
            GuiTest::SavePng(GuiTest::GrabComponent(*window),
                             juce::File(dir).getChildFile(name + "-set" + juce::String(GetUIColourSet()) + ".png"));
        }
    }

    MyDocumentWindow* window = nullptr;
    juce::Component* content = nullptr;
};

} // namespace ImportDialogTest
