// The Scripts page on the real command table and built-in macros, over a
// temporary profile, with a recording "xdg-open" first in PATH: which file
// each group's "Edit Script" writes, what it writes, and what the opener got.

#include "SettingsUiSupport.h"
#include "core/Report.h"
#include "machinecmds/BuiltInMacros.h"
#include "machinecmds/DefaultScripts.h"
#include "settings/Settings.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
using SettingsUi::Row;

// An "xdg-open" first in PATH for the object's life: each start appends its
// arguments, one per line, then "end", to a file.
class RecordingOpener
{
public:
    // The members are initialised before this body runs, so the folder and the record path already
    // exist as values when the script text is put together. PATH is changed last, once the script
    // is complete and executable.
    RecordingOpener()
    {
        const fs::path script = dir.path / "xdg-open";
        // The temporary stream closes at the end of the statement, so the script is fully on disk
        // before it can be started. Quoting "$@" keeps an argument with blanks on one line: one
        // start with one path records two lines, the path and "end".
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << record.string()
                              << "'; done\nprintf 'end\\n' >> '" << record.string() << "'\n";
        fs::permissions(script, fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        // Copied into a string because the pointer from getenv may not survive the setenv below.
        oldPath = path != nullptr ? path : "";
        setenv("PATH", (dir.path.string() + ":" + oldPath).c_str(), 1);
    }
    ~RecordingOpener() { setenv("PATH", oldPath.c_str(), 1); }
    // A copy's destructor would put the old PATH back while the original still relies on the
    // changed one.
    RecordingOpener(const RecordingOpener&) = delete;
    RecordingOpener& operator=(const RecordingOpener&) = delete;

    // Reads the whole record anew at each call. Before the first start there is no file, and the
    // result is empty.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::ifstream in(record);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The recorded lines once that many starts ended (or the deadline passed).
    std::vector<std::string> Wait(int starts)
    {
        std::vector<std::string> lines;
        // Counts "end" lines rather than all lines, so a start that has written its path but not
        // yet finished is waited for. The count covers the opener's whole life, so callers pass a
        // running total. After the deadline the last reading is returned as it is, and callers
        // have to check its size.
        GuiTest::WaitFor([&] {
            lines = Lines();
            return std::count(lines.begin(), lines.end(), "end") >= starts;
        }, 10);
        return lines;
    }

    // Has to stay above record, whose initialiser uses dir.path: members are initialised in the
    // order of declaration.
    TestSupport::TempDir dir{"brev-opener"};
    fs::path record = dir.path / "opened.txt";
    std::string oldPath;
};

// Puts a carriage return before every line feed: "A\nB" becomes "A\r\nB". The input must have bare
// line feeds, since an existing "\r\n" would become "\r\r\n".
std::string WithCrLf(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Binary mode keeps the carriage returns that the tests compare. A missing file reads as an empty
// string, so where empty text is expected the file's existence needs a check of its own.
std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Scrolls the surrounding viewport so that the component lies about 60 pixels below its top edge
// and a click can reach it. A component at y = 400 scrolls the view to 340, one at y = 20 to 0.
// Outside a viewport nothing happens.
void Reveal(juce::Component& c)
{
    if (auto* view = c.findParentComponentOfClass<juce::Viewport>())
    {
        juce::Component* content = view->getViewedComponent();
        // The component may be nested several levels deep, so its bounds are converted to the
        // coordinates of the scrolled content.
        const juce::Rectangle<int> r = content->getLocalArea(&c, c.getLocalBounds());
        view->setViewPosition(0, std::max(0, r.getY() - 60));
        GuiTest::Settle();
    }
}

class ScriptsPage : public SettingsUi::Fixture
{
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        MakeCommand();
    }
    void TearDown() override
    {
        std::error_code ec;
        // Gives the owner's rights back in case a test ended while the folder was read-only, which
        // would hinder its removal. The error code form does not throw when the folder was never
        // made.
        fs::permissions(ScriptsDir(), fs::perms::owner_all, ec);
        Fixture::TearDown();
    }

    fs::path ScriptsDir() const { return ProfileFolder() / "Scripts"; }
    Form_SettingsBase& ShowScripts()
    {
        Open();
        return Show("503 Program Options:Scripts");
    }
    // The groups' drop-downs share the caption "Command:", so the group number, 0 to 8, picks
    // among them.
    MyComboBox& Box(Form_SettingsBase& page, int group)
    {
        auto* box = Row<MyComboBox>(page, "Command:", group);
        EXPECT_NE(box, nullptr);
        return *box;
    }
    // Chooses the item in the group and clicks its "Edit Script".
    void Edit(Form_SettingsBase& page, int group, int id)
    {
        MyComboBox& box = Box(page, group);
        // The synchronous notification lets the page handle the choice before the button is
        // clicked.
        box.setSelectedId(id, juce::sendNotificationSync);
        auto* row = Row<MyButton>(page, "", group);
        // A failed ASSERT leaves only Edit. The calling test goes on to its own checks.
        ASSERT_NE(row, nullptr);
        auto* button = GuiTest::FindChild<juce::TextButton>(*row);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->getButtonText(), "Edit Script");
        Reveal(*button);
        GuiTest::ClickCentre(*button);
        GuiTest::Settle();
    }

    // As a member it is built before SetUp and destroyed after TearDown, so PATH leads to the
    // recorder for the whole test.
    RecordingOpener opener;
};
} // namespace

TEST_F(ScriptsPage, EachGroupWritesItsBuiltInTextAndOpensTheFile)
{
    const struct
    {
        int group;
        int id;
        const char* file;
        std::string text;   // as written (line feeds as CR LF)
    } cases[] = {
        {0, 276, "_Tools.Change.gcode", WithCrLf(BuiltInMacroText(276))},
        {1, 881, "_Move.To_....gcode", WithCrLf(BuiltInMacroText(881))},
        {1, 880, "_Move.To_Zero.gcode", WithCrLf(BuiltInMacroText(880))},
        {2, 921, "_Absolute_Position.As_G30.gcode", WithCrLf(BuiltInMacroText(921))},
        {3, 942, "_Work_Position.Camera_XY.gcode", WithCrLf(BuiltInMacroText(942))},
        {4, 957, "_Work_Offset.Axis_To_Zero.XY.gcode", WithCrLf(BuiltInMacroText(957))},
        {5, 975, "_Tool_Offset.From_Tool_Table.gcode", WithCrLf(BuiltInMacroText(975))},
        {6, 980, "_Coordinate_System.Select.1.gcode", WithCrLf(BuiltInMacroText(980))},
        {7, 1009, "_Measure.Measure_Surface.gcode", WithCrLf(BuiltInMacroText(1009))},
        {7, 1004, "_Home.gcode", WithCrLf(BuiltInMacroText(1004))},
        {8, 3, "M3.gcode", WithCrLf(DefaultMCodeText(3))},
        {8, 7, "M7.gcode", ""},
    };
    Form_SettingsBase& page = ShowScripts();
    int starts = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        // Groups 0 to 7 hold macros, whose text must not be empty, or the comparison below could
        // pass with nothing written. Group 8 holds the M-codes, where M7 is expected to give an
        // empty file.
        if (c.group < 8)
        {
            EXPECT_FALSE(c.text.empty()) << "the built-in macros are linked";
        }
        const fs::path file = ScriptsDir() / c.file;
        // The file must be absent first, so that what is read later comes from this click.
        ASSERT_FALSE(fs::exists(file));
        Edit(page, c.group, c.id);
        // Needed before ReadAll, which could not tell a missing M7.gcode from an empty one.
        ASSERT_TRUE(fs::is_regular_file(file));
        EXPECT_EQ(ReadAll(file), c.text);
        // The record grows over the cases, so the third case waits for three ends and then expects
        // 2 * 3 = 6 lines. More lines would mean that one click started the opener twice.
        const std::vector<std::string> lines = opener.Wait(++starts);
        ASSERT_GE(lines.size(), 2u);
        // The full path as one argument, then the end of that start.
        EXPECT_EQ(lines[lines.size() - 2], file.string());
        EXPECT_EQ(lines.back(), "end");
        EXPECT_EQ(static_cast<int>(lines.size()), 2 * starts);
    }
}

TEST_F(ScriptsPage, GroupsListTheCommandsByTheirFullNames)
{
    Form_SettingsBase& page = ShowScripts();
    const struct
    {
        const char* caption;
        int items;   // with "---"
        int secondId;
        const char* secondText;
    } groups[] = {
        {"Tools", 3, 276, "Tools/Change"},
        {"Move", 20, 880, "Move/To Zero"},
        {"Absolute Position", 18, 903, "Absolute Position/To Zero"},
        {"Work Position", 18, 924, "Work Position/To Zero"},
        {"Work Offset", 14, 944, "Work Offset/To Zero"},
        {"Tool Offset", 16, 960, "Tool Offset/To Zero"},
        {"Coordinate System", 23, 980, "Coordinate System/Select/1"},
        {"Home & Measure", 6, 1004, "Home"},
        {"M-Code", 9, 2, "M2"},
    };
    // Collects the labels that are direct children of the page, in child order, which has to match
    // the order of the groups.
    std::vector<MyLabel*> captions;
    for (auto* child : page.getChildren())
        if (auto* l = dynamic_cast<MyLabel*>(child))
            captions.push_back(l);
    ASSERT_EQ(captions.size(), 9u);
    int total = 0;
    for (int g = 0; g < 9; ++g)
    {
        SCOPED_TRACE(g);
        EXPECT_EQ(captions[static_cast<size_t>(g)]->getText(), groups[g].caption);
        MyComboBox& box = Box(page, g);
        EXPECT_EQ(box.getNumItems(), groups[g].items);
        EXPECT_EQ(box.getItemId(0), -1);
        EXPECT_EQ(box.getItemText(0), "---");
        EXPECT_EQ(box.GetSelectedId(), -1);
        EXPECT_EQ(box.getItemId(1), groups[g].secondId);
        EXPECT_EQ(box.getItemText(1), groups[g].secondText);
        EXPECT_EQ(box.getWidth(), 200);
        // Leaves out the M-codes and each group's "---": 2 + 19 + 17 + 17 + 13 + 15 + 22 + 5 =
        // 110.
        if (g < 8)
            total += box.getNumItems() - 1;
    }
    EXPECT_EQ(total, 110);
    EXPECT_EQ(Box(page, 1).getItemText(4), "Move/Axis To Zero/Y");
    EXPECT_EQ(Box(page, 7).getItemText(5), "Measure/Measure Surface");

    // One drop-down shows a choice at a time; "---" resets nothing.
    const struct
    {
        int group, id;
        // The selected id expected in each group after the step. The steps build on one another:
        // choosing 880 in group 1 turns group 4 from 944 back to -1, while the last step picks
        // "---" in group 1 and group 4 keeps 945.
        int shown[9];
    } steps[] = {
        {4, 944, {-1, -1, -1, -1, 944, -1, -1, -1, -1}},
        {1, 880, {-1, 880, -1, -1, -1, -1, -1, -1, -1}},
        {8, 5, {-1, -1, -1, -1, -1, -1, -1, -1, 5}},
        {4, 945, {-1, -1, -1, -1, 945, -1, -1, -1, -1}},
        {1, -1, {-1, -1, -1, -1, 945, -1, -1, -1, -1}},
    };
    for (const auto& s : steps)
    {
        Box(page, s.group).setSelectedId(s.id, juce::sendNotificationSync);
        for (int g = 0; g < 9; ++g)
            EXPECT_EQ(Box(page, g).GetSelectedId(), s.shown[g]) << "group " << g << " after " << s.id;
    }
}

TEST_F(ScriptsPage, FilesWithTextStayAndEmptyOnesAreFilled)
{
    fs::create_directories(ScriptsDir());
    std::ofstream(ScriptsDir() / "_Move.To_Zero.gcode", std::ios::binary) << "G0 Z5";
    // Opening the stream is enough to create the file, with a length of zero.
    std::ofstream(ScriptsDir() / "_Tools.Select.gcode", std::ios::binary) << "";
    std::ofstream(ScriptsDir() / "M4.gcode", std::ios::binary) << "(mine)\n";
    std::ofstream(ScriptsDir() / "M6.gcode", std::ios::binary) << "";
    Form_SettingsBase& page = ShowScripts();

    // "---" does nothing, in a command group and in the M-code group.
    Edit(page, 1, -1);
    Edit(page, 8, -1);
    const struct
    {
        int group, id;
        const char* file;
        // Text that was there stays byte for byte: "(mine)\n" keeps its bare line feed, which a
        // rewrite would have turned into CR LF.
        std::string bytes;
    } cases[] = {
        {1, 880, "_Move.To_Zero.gcode", "G0 Z5"},
        {0, 577, "_Tools.Select.gcode", WithCrLf(BuiltInMacroText(577))},
        {8, 4, "M4.gcode", "(mine)\n"},
        {8, 6, "M6.gcode", WithCrLf(DefaultMCodeText(6))},
        // Opened again: the same file, unchanged.
        {0, 577, "_Tools.Select.gcode", WithCrLf(BuiltInMacroText(577))},
    };
    int starts = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        Edit(page, c.group, c.id);
        EXPECT_EQ(ReadAll(ScriptsDir() / c.file), c.bytes);
        const std::vector<std::string> lines = opener.Wait(++starts);
        ASSERT_EQ(static_cast<int>(lines.size()), 2 * starts);
        // The "---" clicks started nothing before these.
        EXPECT_EQ(lines[lines.size() - 2], (ScriptsDir() / c.file).string());
    }
    // If these texts were empty, a file that was filled would look the same as one left alone.
    EXPECT_FALSE(BuiltInMacroText(577).empty());
    EXPECT_FALSE(DefaultMCodeText(6).empty());
    // Nothing else was written.
    int files = 0;
    for (const auto& e : fs::directory_iterator(ScriptsDir()))
        files += e.is_regular_file() ? 1 : 0;
    // The four files made at the start. The fifth case opens one of them again.
    EXPECT_EQ(files, 4);
}

TEST_F(ScriptsPage, AFileThatCannotBeWrittenOpensNothing)
{
    Form_SettingsBase& page = ShowScripts();

    // A folder where the script file would be.
    fs::create_directories(ScriptsDir() / "_Move.To_Zero.gcode");
    // Cleared before each part, so that the message found afterwards belongs to that part.
    Report::ClearLog();
    Edit(page, 1, 880);
    EXPECT_TRUE(fs::is_directory(ScriptsDir() / "_Move.To_Zero.gcode"));
    EXPECT_TRUE(Report::LogContains("The script file could not be written"));

    // A read-only folder with an empty file in it (the superuser writes all the same).
    std::ofstream(ScriptsDir() / "M7.gcode") << "";
    // Both files have to be made before the folder loses its write permission, which creating them
    // needs.
    std::ofstream(ScriptsDir() / "_Home.gcode") << "";
    // Execute permission stays so that files in the folder can still be reached by name. Only
    // adding, removing or renaming entries is barred.
    fs::permissions(ScriptsDir(), fs::perms::owner_read | fs::perms::owner_exec);
    // Asks the system instead of assuming a failure, because the superuser passes this check. The
    // expectations below follow the answer.
    const bool writable = ::access(ScriptsDir().c_str(), W_OK) == 0;
    Report::ClearLog();
    Edit(page, 8, 7);
    Edit(page, 7, 1004);
    EXPECT_EQ(Report::LogContains("The script file could not be written"), !writable);
    // Only _Home.gcode can show by its content whether it was written, since the text for M7 is
    // empty either way.
    EXPECT_EQ(ReadAll(ScriptsDir() / "_Home.gcode"), writable ? WithCrLf(BuiltInMacroText(1004)) : "");
    // Deleting the folder's entries below needs the write permission again.
    fs::permissions(ScriptsDir(), fs::perms::owner_all);

    // A "Scripts" that is a file: no folder can be made.
    fs::remove_all(ScriptsDir());
    // A plain file now holds the folder's name, so neither the folder nor any path below it can be
    // made.
    std::ofstream(ScriptsDir()) << "not a folder";
    Report::ClearLog();
    Edit(page, 2, 903);
    Edit(page, 8, 2);
    EXPECT_TRUE(Report::LogContains("The script file could not be written"));
    EXPECT_EQ(ReadAll(ScriptsDir()), "not a folder");

    // The last start: only what could be written was opened.
    Edit(page, 3, 924);
    EXPECT_TRUE(Report::LogContains("The script file could not be written"));
    fs::remove(ScriptsDir());
    // The same choice again with the obstacle gone: the folder is made, the script written and the
    // opener started. This gives the Wait below a last start to wait for.
    Edit(page, 3, 924);
    // Three starts when the read-only folder was writable after all (M7, Home and this one),
    // otherwise one.
    const std::vector<std::string> lines = opener.Wait(writable ? 3 : 1);
    std::vector<std::string> opened;
    // Starts that overlap may mix their lines, so path and "end" need not come in pairs. Only the
    // paths are compared, after sorting.
    for (const std::string& l : lines)
        if (l != "end")
            opened.push_back(l);
    std::vector<std::string> expected;
    if (writable)
        expected = {(ScriptsDir() / "M7.gcode").string(), (ScriptsDir() / "_Home.gcode").string()};
    expected.push_back((ScriptsDir() / "_Work_Position.To_Zero.gcode").string());
    // Starts close together may record in either order.
    std::sort(opened.begin(), opened.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(opened, expected);
}

TEST_F(ScriptsPage, AProfilePathIsOnlyAName)
{
    // Blanks, quotes and a command substitution in the profile's name.
    const std::string name = "My \"shop\" 'mill' $(touch F) `touch G`";
    // The profile has to be chosen before the page opens, so that the script goes below this
    // folder.
    UseProfile(name);
    fs::create_directories(root.path / name);
    // A shell that expanded the name would run touch in its working directory. That may be this
    // one or one of the folders on the path, so all of them are searched for F and G below.
    const fs::path cwd = fs::current_path();
    Form_SettingsBase& page = ShowScripts();
    Edit(page, 6, 980);
    const fs::path file = root.path / name / "Scripts" / "_Coordinate_System.Select.1.gcode";
    EXPECT_EQ(ReadAll(file), WithCrLf(BuiltInMacroText(980)));
    const std::vector<std::string> lines = opener.Wait(1);
    // Exactly one argument and its "end". A path split at its blanks would have recorded more
    // lines.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], file.string());
    // Looked at only after Wait has seen the opener finish, so a command run on the way to it
    // would have left its file by now.
    for (const fs::path& dir : {cwd, root.path, root.path / name, root.path / name / "Scripts", opener.dir.path})
    {
        EXPECT_FALSE(fs::exists(dir / "F")) << dir;
        EXPECT_FALSE(fs::exists(dir / "G")) << dir;
    }
}
