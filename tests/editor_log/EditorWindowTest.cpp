// The G-code editor window opened by the main form: the program's text in
// it, typing through the window's peer, Verify and Update with their alerts,
// both refused while a job runs on the simulator, and the cut program that
// cannot be loaded back.

#include "MainFormTestSupport.h"
#include "XGrab.h"

#include "interp/Interp.h"
#include "interp/LineList.h"
#include "preview/GCodeLoader.h"
#include "settings/SettingsStruct.h"
#include "ui/dialogs/Form_Editor.h"
#include "ui/toolkit/MyDocumentWindow.h"

#include <cstdio>

namespace
{
using namespace MainFormTest;

// A preview that counts its passes.
class CountingLoader : public GCode_Loader
{
public:
    void Start() override
    {
        ++starts;
        GCode_Loader::Start();
    }
    int starts = 0;
};

// The loaded program's bytes.
std::string ProgramText()
{
    std::string bytes;
    for (int i = 0; i < gProgram.GetBlockCount(); ++i)
    {
        int length = 0;
        const char* block = gProgram.GetBlock(i, &length);
        bytes.append(block, static_cast<size_t>(length));
    }
    return bytes;
}

juce::String ProgramName()
{
    const wchar_t* n = gProgram.GetFileName();
    return n != nullptr ? juce::String(n) : juce::String();
}

class EditorWindow : public FormEnv
{
protected:
    void SetUp() override
    {
        FormEnv::SetUp();
        MakeTable();
        OpenForm();
        gSettings.displayEditX = gSettings.displayEditY = -1;
        gSettings.displayEditW = 700;
        gSettings.displayEditH = 500;
        gGCodeLoader = &loader;
    }

    void TearDown() override
    {
        CloseAlerts();
        if (engine != nullptr && engine->GetEngineState() != MotionEngine::StateIdle)
        {
            engine->SetCtrlStopSoftBegin();
            WaitIdle();
        }
        loader.Clear();
        gGCodeLoader = nullptr;
        FormEnv::TearDown();
    }

    // The test's own load: a preview pass that reads the program ends first.
    void LoadNamedProgram(const std::string& text, const wchar_t* name)
    {
        loader.Clear();
        gProgram.Clear();
        ASSERT_GT(gProgram.LoadFromMemory(text.c_str(), static_cast<int>(text.size()), name), 0);
        gProgram.BuildIndex();
    }

    Form_Editor& Open()
    {
        form->ShowEditor();
        GuiTest::Settle();
        MyDocumentWindow* w = form->GetEditorWindow();
        EXPECT_NE(w, nullptr);
        auto* editor = w != nullptr ? dynamic_cast<Form_Editor*>(w->GetContent()) : nullptr;
        EXPECT_NE(editor, nullptr);
        // Keys reach a window with the input focus.
        EXPECT_TRUE(GuiTest::WaitFor([w] {
            w->getPeer()->grabFocus();
            return w->getPeer()->isFocused();
        }));
        return *editor;
    }

    // Clicks the push button of the row through the window's peer.
    void Press(MyButton& row)
    {
        auto* button = GuiTest::FindChild<juce::TextButton>(row);
        ASSERT_NE(button, nullptr);
        GuiTest::ClickCentre(*button);
        GuiTest::Settle();
    }

    juce::ComponentPeer& Peer(Form_Editor& editor) { return *editor.getPeer(); }

    CountingLoader loader;
};

TEST_F(EditorWindow, ShowsTheProgramAndTabTypesTwoSpaces)
{
    LoadNamedProgram("G0 X1\nG1 X2 F100\n", L"/parts/a.nc");
    Form_Editor& editor = Open();
    EXPECT_EQ(editor.GetText(), "G0 X1\nG1 X2 F100\n");
    EXPECT_EQ(editor.GetProgramFileName(), "/parts/a.nc");

    // Click at the start of the first line and press Tab, then a letter.
    juce::CodeEditorComponent& code = editor.GetEditor();
    GuiTest::Click(code, {2, 4});
    GuiTest::Settle();
    // The click focuses the editor once its window has the input focus
    // (which the X server may hand over late).
    ASSERT_TRUE(GuiTest::WaitFor([&] {
        code.getPeer()->grabFocus();
        if (code.getPeer()->isFocused() && !code.hasKeyboardFocus(true))
            code.grabKeyboardFocus();
        return code.hasKeyboardFocus(true);
    }, 5));
    code.moveCaretToTop(false);
    GuiTest::Key(Peer(editor), juce::KeyPress(juce::KeyPress::tabKey));
    GuiTest::Type(Peer(editor), "N");
    GuiTest::Settle();
    EXPECT_EQ(editor.GetText(), "  NG0 X1\nG1 X2 F100\n");
    // Editing leaves the loaded program alone.
    EXPECT_EQ(ProgramText(), "G0 X1\nG1 X2 F100\n");

    // Opening it again drops the edits.
    form->ShowEditor();
    GuiTest::Settle();
    EXPECT_EQ(editor.GetText(), "G0 X1\nG1 X2 F100\n");
}

// The G word shows on screen in its colour from the settings.
TEST_F(EditorWindow, TokensShowInTheirColours)
{
    gSettings.colorGCodeGWord = 0xffff00ff;
    LoadNamedProgram("G1 G1 G1 G1 G1 G1\n", L"c.nc");
    Form_Editor& editor = Open();
    ASSERT_TRUE(GuiTest::WaitFor([&] { return editor.isShowing(); }, 5));
    // The X server shows the editor once its paint has come through.
    int magenta = 0, background = 0;
    juce::Image shot;
    GuiTest::WaitFor(
        [&] {
            shot = GuiTest::GrabComponent(editor.GetEditor());
            magenta = background = 0;
            for (int y = 0; y < shot.getHeight(); ++y)
                for (int x = 0; x < shot.getWidth(); ++x)
                {
                    const juce::Colour c = shot.getPixelAt(x, y);
                    magenta += (c.getRed() > 200 && c.getGreen() < 60 && c.getBlue() > 200) ? 1 : 0;
                    background += c.getARGB() == 0xffffffff ? 1 : 0;
                }
            return magenta > 20 && background > shot.getWidth() * shot.getHeight() / 2;
        },
        5);
    EXPECT_GT(magenta, 20);
    EXPECT_GT(background, shot.getWidth() * shot.getHeight() / 2);
}

TEST_F(EditorWindow, VerifyShowsTheInterpretersError)
{
    LoadNamedProgram("G0 X1\n", L"v.nc");
    Form_Editor& editor = Open();
    editor.GetDocument().replaceAllContent("G0 X1\nG999\n");
    const juce::String expected = Interpreter::InterpCls::CheckGCode(0, "G0 X1\nG999\n", {}, nullptr);
    ASSERT_TRUE(expected.isNotEmpty());
    Press(editor.GetVerifyButton());
    juce::AlertWindow* alert = FindAlert(expected);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->getName(), "Error in G-Code");
    EXPECT_EQ(ProgramText(), "G0 X1\n");
    CloseAlerts();

    // A clean text shows nothing.
    editor.GetDocument().replaceAllContent("G0 X2\n");
    Press(editor.GetVerifyButton());
    EXPECT_EQ(CountAlerts(), 0);
}

TEST_F(EditorWindow, UpdateLoadsTheTextUnderTheSameName)
{
    LoadNamedProgram("G0 X1\n", L"/parts/u.nc");
    Form_Editor& editor = Open();
    editor.GetDocument().insertText(juce::CodeDocument::Position(editor.GetDocument(), 1, 0), "G0 Y5\n");
    const int before = loader.starts;
    Press(editor.GetUpdateButton());
    EXPECT_EQ(ProgramText(), "G0 X1\nG0 Y5\n");
    EXPECT_EQ(ProgramName(), "/parts/u.nc");
    EXPECT_EQ(loader.starts, before + 1);
    EXPECT_EQ(gProgram.GetLineCount(), 2);
}

// Characters of a program that is not UTF-8 go back as the bytes they came from.
TEST_F(EditorWindow, UpdateKeepsTheBytesOfAProgramInACodePage)
{
    LoadNamedProgram("(caf\xe9)\nG0 X1\n", L"cp.nc");
    Form_Editor& editor = Open();
    EXPECT_EQ(editor.GetText(), juce::String::fromUTF8("(caf\xc3\xa9)\nG0 X1\n"));
    Press(editor.GetUpdateButton());
    EXPECT_EQ(ProgramText(), "(caf\xe9)\nG0 X1\n");

    LoadNamedProgram("(Gr\xc3\xb6\xc3\x9f" "e)\n", L"u8.nc");
    form->ShowEditor();
    GuiTest::Settle();
    EXPECT_EQ(editor.GetText(), juce::String::fromUTF8("(Gr\xc3\xb6\xc3\x9f" "e)\n"));
    Press(editor.GetUpdateButton());
    EXPECT_EQ(ProgramText(), "(Gr\xc3\xb6\xc3\x9f" "e)\n");
}

TEST_F(EditorWindow, BothButtonsAreIgnoredDuringAJob)
{
    LoadNamedProgram("G0 X1\n", L"j.nc");
    Form_Editor& editor = Open();
    editor.GetDocument().replaceAllContent("G999\n");
    MakeEngine(true);
    ConnectSim();
    ASSERT_TRUE(engine->Start(nullptr, 0, 0, 1, "G4 P2"));
    ASSERT_TRUE(GuiTest::WaitFor([] { return IsMachineBusy(); }, 10));
    const int before = loader.starts;
    Press(editor.GetUpdateButton());
    Press(editor.GetVerifyButton());
    EXPECT_EQ(CountAlerts(), 0);
    EXPECT_EQ(ProgramText(), "G0 X1\n");
    EXPECT_EQ(loader.starts, before);
    engine->SetCtrlStopSoftBegin();
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(GuiTest::WaitFor([] { return !IsMachineBusy(); }, 10));

    // Afterwards they work again.
    Press(editor.GetVerifyButton());
    EXPECT_NE(FindAlert(), nullptr);
    CloseAlerts();
}

// 41 storage blocks: the first 40 with a mark at both ends; Update refused.
TEST_F(EditorWindow, ProgramOverTheLimitIsShownCutAndCannotBeLoadedBack)
{
    std::string text;
    text.reserve(11u << 20);
    char line[64];
    for (int i = 0; text.size() < static_cast<size_t>(Interpreter::kLineListBlockSize) * 41 + 1000; ++i)
    {
        std::snprintf(line, sizeof line, "G1 X%d.125 Y%d.5 F1200\n", i % 1000, i % 700);
        text += line;
    }
    LoadNamedProgram(text, L"big.nc");
    ASSERT_GT(gProgram.GetBlockCount(), Form_Editor::kMaxBlocks);
    const int lines = gProgram.GetLineCount();

    Form_Editor& editor = Open();
    const juce::String shown = editor.GetText();
    EXPECT_TRUE(shown.startsWith("ERROR: MEMORY LIMIT\nG1 X0.125 Y0.5 F1200\n"));
    EXPECT_TRUE(shown.endsWith("\nERROR: MEMORY LIMIT"));
    EXPECT_LT(shown.length(), static_cast<int>(text.size()));

    const int before = loader.starts;
    Press(editor.GetUpdateButton());
    juce::AlertWindow* alert = FindAlert("longer than the editor holds");
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->getName(), "Error");
    EXPECT_EQ(gProgram.GetLineCount(), lines);
    EXPECT_EQ(ProgramName(), "big.nc");
    EXPECT_EQ(loader.starts, before);
}
} // namespace
