// The windows of the run controls and the Program menu on the virtual X
// display: the loop dialog and what typed counts give, a program's operator
// dialog answered in its window while the job waits, and the clipboard.

#include "RunControlSupport.h"

#include <fstream>
#include <limits>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/dialogs/Form_DlgGCode.h"
#include "ui/dialogs/LoopDialog.h"
#include "ui/toolkit/MyDocumentWindow.h"
#include "ui/toolkit/MySlider.h"

using namespace RunControlTest;

namespace
{
// Runs the message loop until the condition holds or the deadline passes.
template <typename Pred>
bool Pump(Pred pred, double seconds = 20.0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}

// The open top-level window with the title, or null.
MyDocumentWindow* FindWindow(const juce::String& title)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* w = dynamic_cast<MyDocumentWindow*>(desktop.getComponent(i)))
            if (w->getName() == title && w->isVisible())
                return w;
    return nullptr;
}

template <typename T>
std::vector<T*> Children(juce::Component& parent)
{
    std::vector<T*> out;
    for (juce::Component* c : parent.getChildren())
        if (auto* t = dynamic_cast<T*>(c))
            out.push_back(t);
    return out;
}

juce::TextButton* Button(juce::Component& parent, const juce::String& text)
{
    for (juce::TextButton* b : Children<juce::TextButton>(parent))
        if (b->getButtonText() == text)
            return b;
    return nullptr;
}

// What the slider holds after the operator typed the text into its box.
double Typed(MySlider& slider, const juce::String& text)
{
    slider.SetValue(slider.GetValueFromText(text));
    return slider.GetValue();
}
} // namespace

TEST(LoopDialog, RowAndTypedCounts)
{
    std::unique_ptr<MySlider> slider;
    std::unique_ptr<juce::AlertWindow> window = CreateLoopDialog(slider);
    EXPECT_EQ(window->getName(), "Please enter number of loops!");
    ASSERT_EQ(window->getNumCustomComponents(), 1);
    EXPECT_EQ(window->getCustomComponent(0), slider.get());
    EXPECT_EQ(slider->getWidth(), 150);
    EXPECT_EQ(slider->GetMinimum(), 1.0);
    EXPECT_EQ(slider->GetMaximum(), 100000.0);
    EXPECT_EQ(slider->GetInterval(), 1.0);
    EXPECT_EQ(slider->GetValue(), 1.0);
    struct Case
    {
        const char* text;
        int count;
    };
    const Case cases[] = {
        // Text that is no number reads as 0, which the range lifts to 1.
        {"7", 7}, {"abc", 1}, {"nan", 1}, {"0", 1}, {"-4", 1}, {"100001", 100000}, {"100000", 100000}, {"2.4", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoopCountOfValue(Typed(*slider, c.text)), c.count) << c.text;
    slider->SetValue(5.0);
    slider->SetValue(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(LoopCountOfValue(slider->GetValue()), 5) << "a value that is no number keeps the count";
}

TEST(LoopDialog, ModalAnswers)
{
    struct Case
    {
        int key;
        const char* typed;
        int count;
    };
    const Case cases[] = {
        {juce::KeyPress::returnKey, "12", 12},
        {juce::KeyPress::escapeKey, "12", 0},
        {juce::KeyPress::returnKey, "", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typed);
        juce::Timer::callAfterDelay(100, [c] {
            auto* alert = dynamic_cast<juce::AlertWindow*>(juce::ModalComponentManager::getInstance()->getModalComponent(0));
            if (alert == nullptr)
                return;
            if (c.typed[0] != '\0')
                if (auto* slider = dynamic_cast<MySlider*>(alert->getCustomComponent(0)))
                    Typed(*slider, c.typed);
            static_cast<juce::Component*>(alert)->keyPressed(juce::KeyPress(c.key));
        });
        EXPECT_EQ(AskLoopCount(), c.count);
    }
}

class OperatorDialogWindow : public RunEnv
{
protected:
    void SetUp() override
    {
        RunEnv::SetUp();
        Connect();
        Form_DlgGCode::InstallPresenter();
    }
    void TearDown() override
    {
        Form_DlgGCode::RemovePresenter();
        RunEnv::TearDown();
    }

    bool Settled()
    {
        return Pump([this] { return engine->GetEngineState() == MotionEngine::StateIdle && !IsMachineBusy(); });
    }
};

TEST_F(OperatorDialogWindow, OkSetsTheParameterAndTheJobGoesOn)
{
    Load("(name,Depth)\n(dlg,Depth,2,-5,-50,0)\nG0 X1\nM2\n");
    Cmd().Execute(228);
    MyDocumentWindow* window = nullptr;
    ASSERT_TRUE(Pump([&] { return (window = FindWindow("Brevantic Depth")) != nullptr; }));
    juce::Component* content = window->GetContent();
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(window->isCurrentlyModal());
    std::vector<MySlider*> sliders = Children<MySlider>(*content);
    ASSERT_EQ(sliders.size(), 1u);
    EXPECT_EQ(sliders[0]->GetLabelText(), "Depth");
    EXPECT_EQ(sliders[0]->GetValue(), -5.0);
    EXPECT_EQ(X(), 0.0) << "the job waits";
    Typed(*sliders[0], "-7.25");
    ASSERT_NE(Button(*content, "OK"), nullptr);
    Button(*content, "OK")->triggerClick();
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Param("_depth-depth"), -7.25);
    EXPECT_NEAR(X(), 1.0, 1e-9);
    EXPECT_EQ(FindWindow("Brevantic Depth"), nullptr);
}

TEST_F(OperatorDialogWindow, CancelFailsTheLine)
{
    Load("(name,Depth)\n(dlg,Depth,2,-5,-50,0)\nG0 X1\nM2\n");
    Cmd().Execute(228);
    MyDocumentWindow* window = nullptr;
    ASSERT_TRUE(Pump([&] { return (window = FindWindow("Brevantic Depth")) != nullptr; }));
    Button(*window->GetContent(), "Cancel")->triggerClick();
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(std::isnan(Param("_depth-depth")));
    EXPECT_EQ(X(), 0.0) << "the program ends at the dialog's line";
    EXPECT_EQ(FindWindow("Brevantic Depth"), nullptr);
}

TEST_F(OperatorDialogWindow, StopClosesTheWindow)
{
    Load("(name,Depth)\n(dlg,Depth,2,-5,-50,0)\nG0 X1\nM2\n");
    Cmd().Execute(228);
    ASSERT_TRUE(Pump([&] { return FindWindow("Brevantic Depth") != nullptr; }));
    Cmd().Execute(229);
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(Pump([&] { return FindWindow("Brevantic Depth") == nullptr; }, 5.0));
    EXPECT_EQ(X(), 0.0);
}

TEST_F(OperatorDialogWindow, ThirtyFieldsInTwoColumns)
{
    std::string program = "(name,Many)\n";
    for (int i = 1; i <= 30; ++i)
        program += "(dlg,F" + std::to_string(i) + ",0," + std::to_string(i) + ",0,100)\n";
    program += "G0 X1\nM2\n";
    Load(program);
    Cmd().Execute(228);
    MyDocumentWindow* window = nullptr;
    ASSERT_TRUE(Pump([&] { return (window = FindWindow("Brevantic Many")) != nullptr; }));
    juce::Component* content = window->GetContent();
    std::vector<MySlider*> sliders = Children<MySlider>(*content);
    ASSERT_EQ(sliders.size(), 30u);
    std::set<int> columns;
    for (MySlider* s : sliders)
    {
        columns.insert(s->getX());
        EXPECT_TRUE(content->getLocalBounds().contains(s->getBounds())) << s->GetLabelText();
    }
    EXPECT_EQ(columns.size(), 2u);
    EXPECT_LE(window->getHeight(), 1024);
    Button(*content, "OK")->triggerClick();
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Param("_many-f1"), 1.0);
    EXPECT_EQ(Param("_many-f30"), 30.0);
    EXPECT_NEAR(X(), 1.0, 1e-9);
}

class Clipboard : public RunEnv
{
};

TEST_F(Clipboard, CopyAndPasteTextAndPath)
{
    Load("G0 X1\nG0 Y2\n");
    Cmd().Execute(223);
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard().toStdString(), gProgram.GetText(384).toStdString());
    EXPECT_TRUE(juce::SystemClipboard::getTextFromClipboard().contains("G0 Y2"));

    juce::SystemClipboard::copyTextToClipboard("G0 Z3\nG0 Z4\n");
    Cmd().Execute(224);
    ASSERT_EQ(gProgram.GetLineCount(), 2);
    EXPECT_EQ(gProgram.GetLineString(1, 1252), "G0 Z4");

    const std::filesystem::path file = ProfileFolder() / "clip.nc";
    std::ofstream(file) << "G0 X9\n";
    juce::SystemClipboard::copyTextToClipboard(juce::String(file.string()) + "\n");
    Cmd().Execute(224);
    ASSERT_GE(gProgram.GetLineCount(), 1);
    EXPECT_EQ(gProgram.GetLineString(0, 1252), "G0 X9");
}
