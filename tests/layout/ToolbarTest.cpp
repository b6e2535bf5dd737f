// Toolbar files, item sets and the buttons in the main layout, driven with
// real input in the main form.

#include "MainFormTestSupport.h"

#include "ui/mainwindow/IconData.h"
#include "ui/mainwindow/Layout_Main.h"
#include "ui/mainwindow/Toolbar.h"
#include "ui/toolkit/ButtonImages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace
{
// Checks how toolbar files become item lists, how built-in and file items combine, and which
// labels and icons the buttons get. Text goes through ParseItems or ReadItems, or is written to
// the profile folder, where a factory picks it up when it is constructed; a file must therefore be
// written before its factory is made. File items have the flag below added to their command id, so
// expected values are written as id | F.
constexpr int F = MyToolbarItemFactory::kFileItemFlag;

class Toolbars : public MainFormTest::FormEnv
{
protected:
    void SetUp() override
    {
        FormEnv::SetUp();
        MakeTable();
    }
    void Write(const char* name, const std::string& bytes)
    {
        std::ofstream(ProfileFolder() / name, std::ios::binary) << bytes;
    }
    static std::vector<int> Ids(const ToolbarItemList& list)
    {
        std::vector<int> ids;
        for (const ToolbarItem& i : list)
            ids.push_back(i.id);
        return ids;
    }
    // Gives either the items a toolbar starts with, where ids may repeat, or the palette of all
    // items that it offers.
    static std::vector<int> Set(juce::ToolbarItemFactory& f, bool all = false)
    {
        juce::Array<int> ids;
        if (all)
            f.getAllToolbarItemIds(ids);
        else
            f.getDefaultItemSet(ids);
        return std::vector<int>(ids.begin(), ids.end());
    }
};

TEST_F(Toolbars, BottomFileGivesItsEntries)
{
    Write("BtnBottom.txt", "; c\nMachine.Start \"Go\"\n Machine.Stop\n---\nmachine.start\nMachine.Emergency_Stop\n");
    MyToolbarItemFactoryBottom bottom(nullptr);
    // The indented line and the lower-case line are skipped. The dashes become -1, JUCE's
    // separator id, and the underscore in the last name stands for a blank.
    EXPECT_EQ(Set(bottom), (std::vector<int>{228 | F, -1, 227 | F}));
    EXPECT_EQ(bottom.GetItems()[0].text, "\"Go\"") << "the text keeps its quotes";
    // createItem hands over a new component, so the caller has to own it.
    std::unique_ptr<juce::ToolbarItemComponent> go(bottom.createItem(228 | F));
    std::unique_ptr<juce::ToolbarItemComponent> stop(bottom.createItem(227 | F));
    // This entry has no text of its own, so the button falls back to the command's full name.
    EXPECT_EQ(stop->getButtonText(), gCommand->GetItemFullName(227, "/"));
    MyToolbarItemFactoryRight right(nullptr);
    EXPECT_EQ(right.GetItemCount(), 0) << "no BtnRight.txt";
}

TEST_F(Toolbars, LabelsAreTheCommandsFullNames)
{
    MyToolbarItemFactoryLeft left(nullptr);
    std::unique_ptr<juce::ToolbarItemComponent> zero(left.createItem(880));
    EXPECT_TRUE(zero->getButtonText().endsWith("Move/To Zero")) << zero->getButtonText();
    std::unique_ptr<juce::ToolbarItemComponent> stop(left.createItem(227));
    EXPECT_TRUE(stop->getButtonText().endsWith("Emergency Stop")) << stop->getButtonText();
}

// One input text with the ids and texts expected from it. In the parsed list a separator line has
// id 0, and the factory turns it into -1 later.
struct ParseCase
{
    const char* text;
    std::vector<int> ids;
    std::vector<const char*> texts;
};

TEST_F(Toolbars, LineFormsAsATable)
{
    // The text begins after the first blank and ends at the next one, so two blanks give an empty
    // text and "Go on" gives "Go". Quotes keep the blanks together, and a missing closing quote is
    // accepted. Lines may end in a line feed, a carriage return or both. Unknown names are
    // skipped, and a repeated command stays in the list twice.
    const std::vector<ParseCase> cases = {
        {"", {}, {}},
        {"; only a comment\n;Machine.Start\n\n", {}, {}},
        {"---\n--- more\n", {0, 0}, {"", ""}},
        {"--\n", {}, {}},
        {"\tMachine.Start\n Machine.Start\n", {}, {}},
        {"Machine.Start  Go\n", {228 | F}, {""}},
        {"Machine.Start Go on\n", {228 | F}, {"Go"}},
        {"Machine.Start \"Go on\" x\n", {228 | F}, {"\"Go on\""}},
        {"Machine.Start \"unclosed\n", {228 | F}, {"\"unclosed"}},
        {"Machine.Start A\r\nMachine.Stop B\rMachine.Pause C", {228 | F, 229 | F, 230 | F}, {"A", "B", "C"}},
        {"Machine.Start A\nMachine.Start B\n", {228 | F, 228 | F}, {"A", "B"}},
        {"File.Open_...\n", {3 | F}, {""}},
        {"MACHINE.START\nMachine/Start\n", {}, {}},
    };
    for (const ParseCase& c : cases)
    {
        const ToolbarItemList list = MyToolbarItemFactory::ParseItems(c.text);
        EXPECT_EQ(Ids(list), c.ids) << c.text;
        // Both sizes bound the loop, so a list of the wrong length is reported by the check above
        // and never read past its end.
        for (size_t i = 0; i < list.size() && i < c.texts.size(); ++i)
            EXPECT_EQ(list[i].text, juce::String(c.texts[i])) << c.text;
    }
}

TEST_F(Toolbars, FilesThatAreOddNeverFail)
{
    const std::string longLine = "Machine.Start " + std::string(1 << 20, 'x') + "\n";
    // A byte order mark is skipped, and invalid UTF-8 or a line of a million characters does not
    // lose the next line. The explicit length of 31 keeps the zero bytes in the string; reading
    // stops at the first of them, so the second command is not found.
    const std::vector<std::pair<std::string, std::vector<int>>> files = {
        {"\xEF\xBB\xBFMachine.Start\n", {228 | F}},
        {std::string("Machine.Start \0x\nMachine.Stop\0\n", 31), {228 | F}},
        {"Machine.Start \xFF\xFE\x80\nMachine.Stop\n", {228 | F, 229 | F}},
        {longLine + "Machine.Stop\n", {228 | F, 229 | F}},
    };
    for (const auto& [bytes, ids] : files)
    {
        Write("BtnTop.txt", bytes);
        EXPECT_EQ(Ids(MyToolbarItemFactory::ReadItems(juce::File((ProfileFolder() / "BtnTop.txt").string()))), ids);
    }
    std::filesystem::remove(ProfileFolder() / "BtnTop.txt");
    // The file is removed first, because a folder cannot be created under a name that is still
    // taken.
    std::filesystem::create_directory(ProfileFolder() / "BtnTop.txt");
    MyToolbarItemFactoryTop top(nullptr);
    EXPECT_EQ(top.GetItemCount(), 0) << "a folder of that name reads as no file";
}

TEST_F(Toolbars, BuiltInSetsAndPalettes)
{
    MyToolbarItemFactoryTop top(nullptr);
    MyToolbarItemFactoryLeft left(nullptr);
    const std::vector<int> topSet = {227, -1,  3,   -1,  228, 229, 230, -1,  155, 156, 157,
                                     158, -1,  159, 160, 161, 162, -1,  260, 261, 262};
    const std::vector<int> leftSet = {880, 893, 895, 896, -1, 944, 937, 930, 939, 976, -1, 1004};
    EXPECT_EQ(Set(top), topSet);
    EXPECT_EQ(Set(left), leftSet);
    // The palette lists each command once, without the separators between groups, and then JUCE's
    // separator, spacer and flexible spacer, -1 to -3.
    EXPECT_EQ(Set(top, true), (std::vector<int>{227, 3, 228, 229, 230, 155, 156, 157, 158, 159, 160, 161, 162, 260,
                                                261, 262, -1, -2, -3}));

    Write("BtnLeft.txt", "Machine.Start x\n---\n");
    MyToolbarItemFactoryLeft leftWithFile(nullptr);
    std::vector<int> expected = leftSet;
    // Items from the file follow the built-in ones after an added separator. The last -1 is the
    // file's own line of dashes.
    expected.insert(expected.end(), {-1, 228 | F, -1});
    EXPECT_EQ(Set(leftWithFile), expected);
    EXPECT_EQ(Set(leftWithFile, true), (std::vector<int>{880, 893, 895, 896, 944, 937, 930, 939, 976, 1004, -1, -2,
                                                         -3, 228 | F}));

    // Each of the 26 built-in buttons has an icon of its own.
    std::set<std::string> icons;
    std::vector<int> builtIn = topSet;
    builtIn.insert(builtIn.end(), leftSet.begin(), leftSet.end());
    for (int id : builtIn)
    {
        const char* data = nullptr;
        int size = 0;
        // Negative ids are separators and have no icon.
        if (id < 0)
            continue;
        ASSERT_TRUE(MyToolbarItemFactory::GetBuiltInIcon(id, data, size)) << id;
        juce::Path p;
        EXPECT_TRUE(LoadButtonOutline(data, size, p)) << id;
        // The set compares whole outlines byte by byte, so two buttons sharing an icon would lower
        // the count. The top toolbar gives 16 and the left one 10.
        icons.insert(std::string(data, static_cast<size_t>(size)));
    }
    EXPECT_EQ(icons.size(), 26u);
}
} // namespace
