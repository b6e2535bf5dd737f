// The language switch through the dispatcher (ids 120 to 151): two fixture
// languages in the application's "Lang" folder, the command names and
// shortcut texts, the toolbar tooltips of the main form, and language files
// that are missing or malformed.

#include "GuiTestSupport.h"
#include "core/Report.h"
#include "TestSupport.h"

#include "app/Command.h"
#include "app/KeyPressText.h"
#include "core/TextHelpers.h"
#include "settings/Profile.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"
#include "settings/Translations.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/mainwindow/UIState.h"
#include "ui/panels/Comp_GCode.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kZoomIn = 159;
constexpr int kZoomOut = 160;

class Language : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = std::make_unique<SettingsStruct>(gSettings);
        savedTranslations = gTranslations;
        app = juce::File(juce::String(root.path.string()));
        profile = app.getChildFile("Profiles/Test");
        profile.createDirectory();
        app.getChildFile("Lang").createDirectory();
        CopyToWide(gSettings.profilePath, 4096, 4095, app.getChildFile("Profiles").getFullPathName() + "/");
        CopyToWide(gSettings.profileName, 4097, 4096, "Test");
        CopyToWide(gSettings.lang, 260, 259, "");
        gSettings.displayColorSet = 1;
        SetApplicationFolder(app);
        WriteLang("DE.txt", "(name,Deutsch)\n; menu\nView=Ansicht\nView/Zoom In=Hineinzoomen\n"
                            "View/Zoom Out=Herauszoomen\nView/Show=Anzeigen\nView/Show/Show Grid=Gitter\n"
                            "View/Show/Show Limits=Grenzen\n");
        WriteLang("FR.txt", "(name,Francais)\nView=Vue\nView/Zoom In=Zoom avant\n");
        // Names a language but holds no entry.
        WriteLang("XX.txt", "(name,Kaputt)\n; Menu\n(version,2)\n");
        // Show Grid on the top and on the bottom toolbar, Show Limits once.
        profile.getChildFile("BtnTop.txt").replaceWithText("View.Show.Show_Grid G1\n");
        profile.getChildFile("BtnBottom.txt").replaceWithText("View.Show.Show_Grid G2\nView.Show.Show_Limits L\n");

        gTranslations = new Translations();
        gTranslations->ScanLanguages();
        gTranslations->LoadLanguage("");
        gCompGCode = &panel;
        command = std::make_unique<Command>();
        gCommand = command.get();
        form = std::make_unique<MainForm>(static_cast<MainWindow*>(nullptr));
        gMainForm = form.get();
        Report::ClearLog();
    }

    void TearDown() override
    {
        gMainForm = nullptr;
        form.reset();
        gUIStateManager.Stop();
        gUIStateManager.Clear();
        gCommand = nullptr;
        command.reset();
        RunPostedCalls();
        gCompGCode = nullptr;
        delete gTranslations;
        gTranslations = savedTranslations;
        SetApplicationFolder({});
        gSettings = *saved;
    }

    void WriteLang(const char* name, const char* text)
    {
        ASSERT_TRUE(app.getChildFile("Lang").getChildFile(name).replaceWithText(text));
    }

    // The list index of the language named so; -1 when it is not listed.
    int IndexOf(const juce::String& name) const
    {
        for (int i = 0; i < gTranslations->GetLanguageCount(); ++i)
            if (gTranslations->GetLanguage(i)->name == name)
                return i;
        return -1;
    }

    void Switch(const juce::String& name)
    {
        const int index = IndexOf(name);
        ASSERT_GE(index, 0) << name;
        EXPECT_TRUE(command->Execute(120 + index));
    }

    juce::String Lang() const { return WideToString(gSettings.lang, 260); }
    juce::String Name(int id) { return command->GetItem(id)->name; }

    struct Button
    {
        juce::ToolbarItemComponent* component;
        int command;
    };
    // Every toolbar button, top, left, bottom, right, each in order.
    std::vector<Button> Buttons() const
    {
        std::vector<Button> out;
        for (int t = 0; t < 4; ++t)
            if (juce::Toolbar* bar = form->GetToolbar(t))
                for (int i = 0; i < bar->getNumItems(); ++i)
                    if (auto* c = bar->getItemComponent(i))
                        out.push_back({c, bar->getItemId(i) & 0x0FFFFFFF});
        return out;
    }

    TestSupport::TempDir root{"brev-language"};
    juce::File app, profile;
    std::unique_ptr<SettingsStruct> saved;
    Translations* savedTranslations = nullptr;
    Comp_GCode panel;
    std::unique_ptr<Command> command;
    std::unique_ptr<MainForm> form;
};

TEST_F(Language, NamesShortcutsAndSetting)
{
    ASSERT_EQ(Name(kZoomIn), "Zoom In");
    // A key set after the texts were built shows once the texts are rebuilt.
    CommandItem* zoomIn = command->GetItem(kZoomIn);
    zoomIn->keyValue = (int64_t(2) << 32) | 'K';
    const juce::String shortcut = juce::String::fromUTF8(KeyPressToText(zoomIn->keyValue).c_str());
    ASSERT_TRUE(shortcut.isNotEmpty());
    ASSERT_NE(zoomIn->shortcutText, shortcut);

    const struct
    {
        const char* language;
        const char* lang;
        const char* zoomIn;
        const char* zoomOut;
        const char* view;
    } cases[] = {
        {"Deutsch", "DE.txt", "Hineinzoomen", "Herauszoomen", "Ansicht"},
        {"Francais", "FR.txt", "Zoom avant", "Zoom Out", "Vue"},
        {"Francais", "FR.txt", "Zoom avant", "Zoom Out", "Vue"},   // the active one again
        {"English", "", "Zoom In", "Zoom Out", "View"},
    };
    for (const auto& c : cases)
    {
        const int refreshes = command->GetRefreshCount();
        Switch(c.language);
        EXPECT_EQ(Lang(), c.lang) << c.language;
        EXPECT_EQ(Name(kZoomIn), c.zoomIn) << c.language;
        EXPECT_EQ(Name(kZoomOut), c.zoomOut) << c.language;
        EXPECT_EQ(Name(154), c.view) << c.language;
        EXPECT_EQ(zoomIn->shortcutText, shortcut) << c.language;
        EXPECT_GT(command->GetRefreshCount(), refreshes) << c.language;
    }
}

// Of the buttons of one command, the first found (toolbars top, left,
// bottom, right) takes the new tooltip; the others keep theirs.
TEST_F(Language, FirstButtonOfACommandRetitled)
{
    constexpr int kShowGrid = 166, kShowLimits = 169;
    std::vector<Button> grid;
    std::vector<juce::String> before;
    for (const Button& b : Buttons())
        if (b.command == kShowGrid)
        {
            grid.push_back(b);
            before.push_back(b.component->getTooltip());
        }
    ASSERT_GE(grid.size(), 2u);

    Switch("Deutsch");
    EXPECT_EQ(grid[0].component->getTooltip(), "Anzeigen/Gitter");
    for (size_t i = 1; i < grid.size(); ++i)
        EXPECT_EQ(grid[i].component->getTooltip(), before[i]) << i;
    // A command with one button is retitled too.
    int limits = 0;
    for (const Button& b : Buttons())
        if (b.command == kShowLimits)
        {
            EXPECT_EQ(b.component->getTooltip(), "Anzeigen/Grenzen");
            ++limits;
        }
    EXPECT_EQ(limits, 1);
}

// A language file that cannot be read (malformed, or gone since the list was
// made) leaves the language in use and the setting, and says so in the log.
TEST_F(Language, UnreadableFileKeepsTheLanguage)
{
    Switch("Deutsch");
    ASSERT_EQ(Name(kZoomIn), "Hineinzoomen");
    ASSERT_GE(IndexOf("Kaputt"), 0);

    Switch("Kaputt");
    EXPECT_EQ(Lang(), "DE.txt");
    EXPECT_EQ(Name(kZoomIn), "Hineinzoomen");
    EXPECT_TRUE(Report::LogContains("XX.txt"));

    ASSERT_TRUE(app.getChildFile("Lang/FR.txt").deleteFile());
    Report::ClearLog();
    Switch("Francais");
    EXPECT_EQ(Lang(), "DE.txt");
    EXPECT_EQ(Name(kZoomIn), "Hineinzoomen");
    EXPECT_TRUE(Report::LogContains("FR.txt"));
}

// An index without a language changes nothing.
TEST_F(Language, IndexWithoutLanguage)
{
    Switch("Deutsch");
    const int count = gTranslations->GetLanguageCount();
    ASSERT_LT(count, 32);
    const int refreshes = command->GetRefreshCount();
    EXPECT_TRUE(command->Execute(120 + 31));
    EXPECT_EQ(Lang(), "DE.txt");
    EXPECT_EQ(Name(kZoomIn), "Hineinzoomen");
    EXPECT_EQ(command->GetRefreshCount(), refreshes);
}

} // namespace
