// The windows of the run controls and the Program menu on the virtual X
// display: the loop dialog and what typed counts give, a program's operator
// dialog answered in its window while the job waits, and the clipboard.

#include "RunControlSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <limits>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui_toolkit/GuiTestSupport.h"
#include "ui_toolkit/XGrab.h"
#include "interp/OperatorDialog.h"
#include "ui/dialogs/Form_DlgGCode.h"
#include "ui/dialogs/LoopDialog.h"
#include "ui/toolkit/MyDocumentWindow.h"
#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/MyWidgets.h"

using namespace RunControlTest;

namespace
{
// Runs the message loop until the condition holds or the deadline passes.
template <typename Pred>
bool Pump(Pred pred, double seconds = 20.0)
{
    // The condition is tested before the first dispatch, so one that already holds returns without
    // running the loop. It runs on the test's own thread between slices of the loop and may look
    // at components directly.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred())
    {
        // Checked after the condition, so a condition that comes true during the last slice still
        // counts as success.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Short slices let timers, X events and posted messages run while the condition is looked
        // at again about every 5 ms.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}

// The open top-level window with the title, or null.
MyDocumentWindow* FindWindow(const juce::String& title)
{
    // Walks JUCE's list of desktop components. A hidden window counts as closed, which is what the
    // tests that wait for null rely on.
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
    // Looks at direct children only, in child order, and takes derived classes too. LayoutTable
    // relies on that order: slider i must belong to field i.
    std::vector<T*> out;
    for (juce::Component* c : parent.getChildren())
        if (auto* t = dynamic_cast<T*>(c))
            out.push_back(t);
    return out;
}

juce::TextButton* Button(juce::Component& parent, const juce::String& text)
{
    // The whole button text must match; null tells the caller that there is no such button.
    for (juce::TextButton* b : Children<juce::TextButton>(parent))
        if (b->getButtonText() == text)
            return b;
    return nullptr;
}

// What the slider holds after the operator typed the text into its box.
double Typed(MySlider& slider, const juce::String& text)
{
    // Uses the slider's own text conversion and then its setter, so range and step apply as for
    // typed text, but no key events or edit box take part. FieldsShowInTheProgramsOrder covers the
    // real typing.
    slider.SetValue(slider.GetValueFromText(text));
    return slider.GetValue();
}
} // namespace

TEST(LoopDialog, RowAndTypedCounts)
{
    // Declared before the window so that it is destroyed after it: an AlertWindow does not own its
    // custom components and must not outlive the slider it shows.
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
    // The cases share one slider and build on each other, so their order matters. "abc" expects
    // the 7 left by "7", and "12x" expects the 1000 left by "1e3", which shows that it is not read
    // as 12. 100001 is held at the maximum, and 2.4 lands on the step of 1 as 2.
    const Case cases[] = {
        // Text that is no number is refused: the count stays. 0 and below
        // are lifted to 1.
        {"7", 7}, {"abc", 7}, {"nan", 7}, {"0", 1}, {"-4", 1}, {"100001", 100000}, {"100000", 100000}, {"2.4", 2},
        {"1e3", 1000}, {"12x", 1000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoopCountOfValue(Typed(*slider, c.text)), c.count) << c.text;
    // 5 differs from the minimum and from the 1000 left by the table, so the check below can tell
    // a kept count from a reset one.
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
    // Escape gives 0 although 12 was entered, so 0 stands for a cancelled dialog. The empty text
    // leaves the slider alone, and Return then gives its starting count of 1.
    const Case cases[] = {
        {juce::KeyPress::returnKey, "12", 12},
        {juce::KeyPress::escapeKey, "12", 0},
        {juce::KeyPress::returnKey, "", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typed);
        // AskLoopCount returns only once the dialog is answered, so the answer is scheduled before
        // the call and runs from the dialog's message loop. The case is captured by copy, so the
        // callback does not depend on the loop variable.
        juce::Timer::callAfterDelay(100, [c] {
            auto* alert = dynamic_cast<juce::AlertWindow*>(juce::ModalComponentManager::getInstance()->getModalComponent(0));
            if (alert == nullptr)
                return;
            if (c.typed[0] != '\0')
                if (auto* slider = dynamic_cast<MySlider*>(alert->getCustomComponent(0)))
                    Typed(*slider, c.typed);
            // Called through the base class, where keyPressed is public; the virtual call still
            // reaches the alert's own handler.
            static_cast<juce::Component*>(alert)->keyPressed(juce::KeyPress(c.key));
        });
        EXPECT_EQ(AskLoopCount(), c.count);
    }
}

// Fixture for a running program that asks the operator. The presenter stands between the waiting
// job and the window: it is installed after the environment is up and removed before the
// environment goes down.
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
        // Both conditions are needed: the engine may be idle while the machine is still busy.
        // Pumping keeps the window's messages flowing meanwhile; false means that 20 seconds were
        // not enough.
        return Pump([this] { return engine->GetEngineState() == MotionEngine::StateIdle && !IsMachineBusy(); });
    }
};

TEST_F(OperatorDialogWindow, OkSetsTheParameterAndTheJobGoesOn)
{
    // The numbers after the label are decimals, default, minimum and maximum: the row starts at
    // -5, and the -7.25 entered later fits two decimals and the range -50 to 0. The parameter's
    // name joins the program's name and the label in lower case, "_depth-depth".
    Load("(name,Depth)\n(dlg,Depth,2,-5,-50,0)\nG0 X1\nM2\n");
    Cmd().Execute(228);
    MyDocumentWindow* window = nullptr;
    // The window opens from the message loop, so it has to be pumped for. The assignment inside
    // the condition keeps the pointer for the steps below.
    ASSERT_TRUE(Pump([&] { return (window = FindWindow("Brevantic Depth")) != nullptr; }));
    juce::Component* content = window->GetContent();
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(window->isCurrentlyModal());
    std::vector<MySlider*> sliders = Children<MySlider>(*content);
    ASSERT_EQ(sliders.size(), 1u);
    EXPECT_EQ(sliders[0]->GetLabelText(), "Depth:");
    EXPECT_EQ(sliders[0]->GetValue(), -5.0);
    // The move to X1 comes after the dialog's line, so X must still be 0 while the window is open.
    EXPECT_EQ(X(), 0.0) << "the job waits";
    Typed(*sliders[0], "-7.25");
    ASSERT_NE(Button(*content, "OK"), nullptr);
    // triggerClick posts the click; it takes effect while Settled pumps the loop.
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
    // NaN here means that the parameter does not exist: Cancel must not store the default of -5
    // either.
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
    // The job can end before its window has gone, so the window gets a wait of its own after
    // Settled.
    EXPECT_TRUE(Pump([&] { return FindWindow("Brevantic Depth") == nullptr; }, 5.0));
    EXPECT_EQ(X(), 0.0);
}

// The dialog lists its fields from the top in the order the program asks
// for them; the operator's number typed into the top row's box is the first
// field's.
TEST_F(OperatorDialogWindow, FieldsShowInTheProgramsOrder)
{
    // The labels stand in reverse alphabetical order, so a dialog that sorted its fields by name
    // would show them upside down and fail.
    Load("(name,Pocket)\n(dlg,Width,0,40,0,100)\n(dlg,Depth,0,5,0,50)\n(dlg,Corner,0,2,0,10)\nG0 X1\nM2\n");
    Cmd().Execute(228);
    MyDocumentWindow* window = nullptr;
    ASSERT_TRUE(Pump([&] { return (window = FindWindow("Brevantic Pocket")) != nullptr; }));
    juce::Component& content = *window->GetContent();
    std::vector<MySlider*> rows = Children<MySlider>(content);
    ASSERT_EQ(rows.size(), 3u);
    // Child order says nothing about the place on the screen, so the rows are sorted by height
    // before they are compared with the program's order.
    std::sort(rows.begin(), rows.end(), [](MySlider* a, MySlider* b) { return a->getY() < b->getY(); });
    const char* labels[] = {"Width:", "Depth:", "Corner:"};
    const double defaults[] = {40, 5, 2};
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ(rows[i]->GetLabelText(), juce::String(labels[i])) << i;
        EXPECT_EQ(rows[i]->GetValue(), defaults[i]) << i;
        EXPECT_EQ(rows[i]->getX(), rows[0]->getX()) << "one column";
    }
    // As the X server shows it: each row's label is drawn where the row stands.
    const auto drawn = [&](const juce::Image& shot, juce::Component& label) {
        // The shot covers the whole window, so the label's bounds are converted from its own
        // coordinates to the window's.
        const juce::Rectangle<int> area = window->getLocalArea(&label, label.getLocalBounds());
        // The label's top left pixel stands for the background, which holds as long as the text
        // does not touch that corner.
        const juce::Colour back = shot.getPixelAt(area.getX(), area.getY());
        int ink = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                ink += GuiTest::ColourNear(shot.getPixelAt(x, y), back, 40) ? 0 : 1;
        // Pixels within the tolerance of 40 count as background. More than 10 others are asked
        // for, so a few stray pixels do not pass as text.
        return ink > 10;
    };
    juce::Image shot;
    EXPECT_TRUE(GuiTest::WaitFor(
        [&] {
            // Grabbed anew on each try, since the X server may show the window later than the
            // components are laid out. The last shot stays in the outer variable for the picture
            // saved below.
            shot = GuiTest::GrabComponent(*window);
            return shot.isValid() && std::all_of(rows.begin(), rows.end(),
                                                 [&](MySlider* r) { return drawn(shot, *r->GetLabel()); });
        },
        10));
    if (const char* dir = std::getenv("BREV_SCREENSHOT_DIR"))
        GuiTest::SavePng(shot, juce::File(dir).getChildFile("program-dialog-order.png"));

    // The operator types into the top row's box and presses OK.
    auto* box = GuiTest::FindChild<MySliderBase::MySliderBaseLabelComp>(*rows[0]);
    ASSERT_NE(box, nullptr);
    GuiTest::ClickCentre(*box);
    ASSERT_TRUE(GuiTest::WaitFor([&] { return box->isBeingEdited(); }));
    juce::ComponentPeer& peer = *window->getPeer();
    // Selects the 40 in the box, so that the 12 replaces it and is not added to it.
    GuiTest::Ctrl(peer, 'a');
    GuiTest::Type(peer, "12");
    GuiTest::Return(peer);
    // Return has to end the edit first, so the box has handed over its text before OK is clicked.
    ASSERT_TRUE(GuiTest::WaitFor([&] { return !box->isBeingEdited(); }));
    GuiTest::ClickCentre(*Button(content, "OK"));
    ASSERT_TRUE(Settled());
    // Only Width changes; Depth and Corner keep their defaults 5 and 2. A top row bound to another
    // field's parameter would show up here.
    EXPECT_EQ(Param("_pocket-width"), 12.0);
    EXPECT_EQ(Param("_pocket-depth"), 5.0);
    EXPECT_EQ(Param("_pocket-corner"), 2.0);
    EXPECT_NEAR(X(), 1.0, 1e-9);
}

TEST_F(OperatorDialogWindow, ThirtyFieldsInTwoColumns)
{
    std::string program = "(name,Many)\n";
    // Each field's default is its own number, so a value found under the wrong parameter gives
    // itself away.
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
    // Counts the distinct left edges of the rows, which is the number of columns.
    std::set<int> columns;
    for (MySlider* s : sliders)
    {
        columns.insert(s->getX());
        EXPECT_TRUE(content->getLocalBounds().contains(s->getBounds())) << s->GetLabelText();
    }
    EXPECT_EQ(columns.size(), 2u);
    // By the measures in LayoutTable, thirty rows in one column would reach 39 + 30 * 33 = 1029
    // before the buttons, already past this limit.
    EXPECT_LE(window->getHeight(), 1024);
    Button(*content, "OK")->triggerClick();
    ASSERT_TRUE(Settled());
    // F1 stands in the first column and F30 in the second, so both columns are seen to be written.
    EXPECT_EQ(Param("_many-f1"), 1.0);
    EXPECT_EQ(Param("_many-f30"), 30.0);
    EXPECT_NEAR(X(), 1.0, 1e-9);
}

// A program's dialog built straight from a request: fields F1..Fn (in that
// order) bound to parameters p1..pn.
struct ProgramDialogRequest
{
    // The tables fill this by position, so the order of the members matters: {"A", "a", 2, 5, 0,
    // 10} means two decimals, default 5 and the range 0 to 10.
    struct Field
    {
        std::string label;
        std::string param;
        int decimals = 0;
        double defaultValue = 0;
        double minimum = 0;
        double maximum = 100;
    };

    static std::shared_ptr<Interpreter::OperatorDialogCls> Make(const char* title, const std::vector<Field>& fields,
                                                                 Interpreter::ParamListCls& globals)
    {
        // Fills the request by hand, without a program or a job, so tests can use values such as
        // NaN or a minimum above the maximum. Values that the rows should start from must be in
        // globals before this call, as ValuesClampedOrDefaulted does it.
        Interpreter::DlgRequestCls request;
        request.SetTitle(title, static_cast<int>(std::strlen(title)));
        for (auto it = fields.begin(); it != fields.end(); ++it)
        {
            Interpreter::DlgFieldRec* f = request.FindOrCreateField(it->label.c_str());
            // snprintf cuts a name that is too long for the array and still ends it with a zero.
            std::snprintf(f->paramName, sizeof f->paramName, "%s", it->param.c_str());
            f->decimals = it->decimals;
            f->defaultValue = it->defaultValue;
            f->minimum = it->minimum;
            f->maximum = it->maximum;
        }
        return std::make_shared<Interpreter::OperatorDialogCls>(request, globals, false);
    }

    static std::vector<Field> Numbered(int n)
    {
        std::vector<Field> out;
        for (int i = 1; i <= n; ++i)
            out.push_back({"F" + std::to_string(i), "p" + std::to_string(i), 0, double(i), 0, 100});
        return out;
    }
};

// The rows, separators and buttons of 0, 10, 11 and 30 fields.
TEST(ProgramDialogWindow, LayoutTable)
{
    // Set before the windows are built: the title font's expected height of 20 comes from it.
    gSettings.displayMenuDlgSize = 20;
    struct Case
    {
        int fields;
        int width;
        int firstColumn;   // rows in the first column
        int okX;
    };
    // Up to 10 fields take one column; from 11 on there are two, the first taking the odd one: 11
    // gives 6 and 5, 30 gives 15 and 15. OK starts 180 left of the window's edge, 310 - 180 = 130
    // and 620 - 180 = 440, which leaves room for two buttons of 70, the gap of 10 and a margin of
    // 30.
    const Case cases[] = {{0, 310, 0, 130}, {10, 310, 10, 130}, {11, 620, 6, 440}, {30, 620, 15, 440}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fields);
        Interpreter::ParamListCls globals;
        auto dialog = ProgramDialogRequest::Make("Layout", ProgramDialogRequest::Numbered(c.fields), globals);
        // Opens the window directly, so neither the presenter nor a waiting job is needed and the
        // pointer is there at once.
        auto* window = dynamic_cast<MyDocumentWindow*>(Form_DlgGCode::ShowWindow(dialog));
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->getName(), juce::String("Brevantic Layout"));
        juce::Component& content = *window->GetContent();
        EXPECT_EQ(window->getWidth(), c.width);

        std::vector<juce::Label*> labels;
        // Picked by its text, since the content may hold other labels as well.
        for (juce::Label* l : Children<juce::Label>(content))
            if (l->getText() == "Layout")
                labels.push_back(l);
        ASSERT_EQ(labels.size(), 1u);
        EXPECT_EQ(labels[0]->getBounds(), juce::Rectangle<int>(0, 0, c.width, 22));
        EXPECT_EQ(labels[0]->getFont().getHeight(), 20.0f);
        EXPECT_TRUE(labels[0]->getFont().isBold());

        const std::vector<MySlider*> sliders = Children<MySlider>(content);
        ASSERT_EQ(static_cast<int>(sliders.size()), c.fields);
        // Where the first row starts, just under the upper separator (33 + 6). With no fields it
        // stays there, and the lower separator follows at once.
        int bottom = 39;
        for (int i = 0; i < c.fields; ++i)
        {
            const bool first = i < c.firstColumn;
            // Rows count from 0 again in the second column: with 11 fields, the seventh stands
            // beside the first at y 39, 310 further right.
            const int row = first ? i : i - c.firstColumn;
            MySlider& s = *sliders[static_cast<size_t>(i)];
            EXPECT_EQ(s.getBounds(), juce::Rectangle<int>(first ? 150 : 460, 39 + row * 33, 150, 22)) << i;
            EXPECT_EQ(s.GetLabelText(), juce::String("F") + juce::String(i + 1) + ":");
            EXPECT_LE(s.GetLabel()->getRight(), s.getX());
            // A row takes 22 and a gap of 11. The larger value is kept because the second column
            // can be shorter: with 11 fields the first ends at 237 and the second at 204.
            bottom = juce::jmax(bottom, s.getBottom() + 11);
        }
        const std::vector<MySeparatorH*> rules = Children<MySeparatorH>(content);
        ASSERT_EQ(rules.size(), 2u);
        EXPECT_EQ(rules[0]->getBounds(), juce::Rectangle<int>(0, 33, c.width - 30, 6));
        EXPECT_EQ(rules[1]->getBounds(), juce::Rectangle<int>(0, bottom, c.width - 30, 6));
        std::vector<MySeparatorV*> columnRules;
        // Only visible ones count, so a column rule that exists but is hidden in the one-column
        // layout does no harm.
        for (MySeparatorV* v : Children<MySeparatorV>(content))
            if (v->isVisible())
                columnRules.push_back(v);
        ASSERT_EQ(columnRules.size(), c.width == 620 ? 1u : 0u);
        if (!columnRules.empty())
        {
            EXPECT_EQ(columnRules[0]->getX(), 310);
            EXPECT_EQ(columnRules[0]->getY(), 39);
            EXPECT_EQ(columnRules[0]->getBottom(), bottom);
        }
        juce::TextButton* ok = Button(content, "OK");
        juce::TextButton* cancel = Button(content, "Cancel");
        ASSERT_NE(ok, nullptr);
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(ok->getBounds(), juce::Rectangle<int>(c.okX, bottom + 12, 70, 26));
        EXPECT_EQ(cancel->getBounds(), juce::Rectangle<int>(c.okX + 80, bottom + 12, 70, 26));
        if (c.fields == 0)
        {
            EXPECT_EQ(bottom, 39);
            EXPECT_EQ(ok->getY(), 51);
        }
        // With 10 fields bottom is 39 + 10 * 33 = 369, so the buttons stand at 381 and the window
        // is 438 high.
        EXPECT_EQ(window->getHeight(), bottom + 12 + 26 + 11 + 20);
        cancel->triggerClick();
        // The next case uses the same title, so this window must be gone before that one opens.
        // Cancel also counts as an answer, as the check below shows.
        ASSERT_TRUE(Pump([&] { return FindWindow("Brevantic Layout") == nullptr; }));
        EXPECT_TRUE(dialog->IsAnswered());
    }
}

// What a field starts at: its parameter's value held in the range and on
// the grid of its decimals, or its default; odd requests still give a
// usable row.
TEST(ProgramDialogWindow, ValuesClampedOrDefaulted)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* what;
        ProgramDialogRequest::Field field;
        double stored;      // the parameter's value before (NaN: no parameter)
        double shown;
        double interval;
    };
    // The step is ten to the minus decimals, but no finer than 1e-7, as the case of 400 shows.
    // With -5 decimals the step is 100000, and 250000, halfway between two steps, goes up to
    // 300000. A NaN default gives 0, not the minimum of -10; with the limits the wrong way round
    // the minimum, 10, wins.
    const Case cases[] = {
        {"parameter in range", {"A", "a", 2, 5, 0, 10}, 1.234, 1.23, 0.01},
        {"parameter above the maximum", {"A", "a", 1, 5, 0, 10}, 12, 10, 0.1},
        {"parameter below the minimum", {"A", "a", 0, 5, -3, 10}, -8, -3, 1},
        {"no parameter: the default", {"A", "a", 3, 5.5, 0, 10}, nan, 5.5, 0.001},
        {"default outside the range", {"A", "a", 0, 50, 0, 10}, nan, 10, 1},
        {"NaN default", {"A", "a", 0, nan, -10, 10}, nan, 0, 1},
        {"minimum above maximum", {"A", "a", 0, 5, 10, 0}, nan, 10, 1},
        {"decimals -5", {"A", "a", -5, 250000, 0, 1e6}, nan, 300000, 1e5},
        {"decimals 400", {"A", "a", 400, 0.5, 0, 1}, nan, 0.5, 1e-7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Interpreter::ParamListCls globals;
        // NaN marks a case without a parameter. The list then stays empty, so the row has to fall
        // back on the field's default.
        if (!std::isnan(c.stored))
            globals.SetNamedParam("a", 0, 0, c.stored);
        auto dialog = ProgramDialogRequest::Make("Values", {c.field}, globals);
        auto* window = dynamic_cast<MyDocumentWindow*>(Form_DlgGCode::ShowWindow(dialog));
        ASSERT_NE(window, nullptr);
        std::vector<MySlider*> sliders = Children<MySlider>(*window->GetContent());
        ASSERT_EQ(sliders.size(), 1u);
        EXPECT_NEAR(sliders[0]->GetValue(), c.shown, 1e-9);
        // Compared relative to its size: the absolute tolerance of 1e-9 used for the values would
        // let a step of 1e-7 be off by one percent.
        EXPECT_DOUBLE_EQ(sliders[0]->GetInterval(), c.interval);
        EXPECT_TRUE(std::isfinite(sliders[0]->GetValue()));
        Button(*window->GetContent(), "OK")->triggerClick();
        ASSERT_TRUE(Pump([&] { return FindWindow("Brevantic Values") == nullptr; }));
        // A fresh list, so the value read back can only come from Apply and not from what was
        // stored before the dialog opened.
        Interpreter::ParamListCls after;
        ASSERT_TRUE(dialog->Apply(after));
        EXPECT_NEAR(after.GetNamedParam("a"), c.shown, 1e-9) << "OK writes what the row shows";
    }
}

// Labels are program text: UTF-8, else code page 1252; a label the reader
// cut at its full length loses the part of a character at its end only.
TEST(ProgramDialogWindow, LabelsReadAsProgramText)
{
    std::string longLabel;
    for (int i = 0; i < 300; ++i)
        longLabel += "\xc3\xa4";   // 600 bytes
    juce::String cut;
    // 255 characters are 510 of the 600 bytes. Half a character left at the cut must not show up
    // as an extra sign before the colon.
    for (int i = 0; i < 255; ++i)
        cut << juce::String::fromUTF8("\xc3\xa4");
    struct Case
    {
        std::string label;
        juce::String shown;
    };
    // The byte e4 alone is not valid UTF-8 and is read by code page 1252, which gives the same
    // letter as the first case. A hex escape takes in all hex digits that follow it, so a letter
    // from a to f must not come directly after one.
    const Case cases[] = {
        {"Tiefe \xc3\xa4", juce::String::fromUTF8("Tiefe \xc3\xa4:")},
        {"Tiefe \xe4", juce::String::fromUTF8("Tiefe \xc3\xa4:")},
        {longLabel, cut + ":"},
    };
    for (const Case& c : cases)
    {
        Interpreter::ParamListCls globals;
        auto dialog = ProgramDialogRequest::Make("Labels", {{c.label, "a", 0, 1, 0, 10}}, globals);
        auto* window = dynamic_cast<MyDocumentWindow*>(Form_DlgGCode::ShowWindow(dialog));
        ASSERT_NE(window, nullptr);
        std::vector<MySlider*> sliders = Children<MySlider>(*window->GetContent());
        ASSERT_EQ(sliders.size(), 1u);
        EXPECT_EQ(sliders[0]->GetLabelText(), c.shown);
        Button(*window->GetContent(), "Cancel")->triggerClick();
        ASSERT_TRUE(Pump([&] { return FindWindow("Brevantic Labels") == nullptr; }));
    }
}

// Takes the environment as it is: the test only loads and pastes programs, so it neither connects
// nor installs the presenter.
class Clipboard : public RunEnv
{
};

TEST_F(Clipboard, CopyAndPasteTextAndPath)
{
    Load("G0 X1\nG0 Y2\n");
    Cmd().Execute(223);
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard().toStdString(), gProgram.GetText(384).toStdString());
    // The comparison above would also hold for two empty texts; this makes sure that the program's
    // text was really copied.
    EXPECT_TRUE(juce::SystemClipboard::getTextFromClipboard().contains("G0 Y2"));

    juce::SystemClipboard::copyTextToClipboard("G0 Z3\nG0 Z4\n");
    Cmd().Execute(224);
    // Two lines show that pasting replaces the program, as adding to it would give four, and that
    // the newline at the end makes no third line.
    ASSERT_EQ(gProgram.GetLineCount(), 2);
    EXPECT_EQ(gProgram.GetLineString(1, 1252), "G0 Z4");

    const std::filesystem::path file = ProfileFolder() / "clip.nc";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // paste reads it.
    std::ofstream(file) << "G0 X9\n";
    // Text that names an existing file loads that file, so the first line must be its "G0 X9" and
    // not the path. The newline after the path must not get in the way.
    juce::SystemClipboard::copyTextToClipboard(juce::String(file.string()) + "\n");
    Cmd().Execute(224);
    ASSERT_GE(gProgram.GetLineCount(), 1);
    EXPECT_EQ(gProgram.GetLineString(0, 1252), "G0 X9");
}
