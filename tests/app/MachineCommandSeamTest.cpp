// The seam to the machine commands: installed when the library loads, and
// without it the script commands do nothing and the built-in texts are empty.

#include "CommandTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/MachineCommandSeam.h"

using CommandTest::CommandEnv;

namespace
{
class MachineCommandSeam : public CommandEnv
{
protected:
    void TearDown() override
    {
        SetMachineCommandServices(installed);
        CommandEnv::TearDown();
    }

    std::vector<std::string> ScriptFiles() const
    {
        std::vector<std::string> names;
        for (const juce::File& f : GetProfileScriptsFolder().findChildFiles(juce::File::findFiles, false))
            names.push_back(f.getFileName().toStdString());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Each test starts with the entry points taken out; TearDown puts them back.
    MachineCommandServices installed = SetMachineCommandServices({});
};
} // namespace

TEST_F(MachineCommandSeam, InstalledWhenTheLibraryLoads)
{
    EXPECT_NE(installed.dispatchScriptCommand, nullptr);
    EXPECT_NE(installed.builtInMacroText, nullptr);
    EXPECT_NE(installed.defaultMCodeText, nullptr);
    EXPECT_NE(installed.defaultUserScripts, nullptr);
    EXPECT_NE(installed.readUserScriptHeader, nullptr);
    SetMachineCommandServices(installed);
    EXPECT_TRUE(MachineBuiltInMacroText(880).isNotEmpty());
    EXPECT_EQ(MachineDefaultMCodeText(2), "M2");
    EXPECT_EQ(ReadMachineUserScriptHeader("(name,One, 1)\n").name, "One");
    int count = 0;
    EXPECT_NE(MachineDefaultUserScripts(&count), nullptr);
    EXPECT_EQ(count, 5);
}

TEST_F(MachineCommandSeam, WithoutItScriptCommandsDoNothing)
{
    Command& c = MakeCommand();
    ASSERT_TRUE(GetProfileScriptsFolder().createDirectory());
    const juce::File ud1 = GetProfileScriptsFolder().getChildFile("UD1.gcode");
    ASSERT_TRUE(ud1.replaceWithText("(name,One, 1)\nG0 X1\n"));

    c.Execute(880);    // Move/To Zero: its built-in macro is not written
    c.Execute(1020);   // the first user command: not run or loaded
    c.Execute(1120);   // reload of the user commands: the list stays empty
    EXPECT_EQ(c.GetUserScriptCount(), 0);
    EXPECT_EQ(ScriptFiles(), std::vector<std::string>{"UD1.gcode"});
    EXPECT_EQ(GetBuiltInScript(c.GetItem(880), true), "");
    EXPECT_EQ(MachineDefaultMCodeText(6), "");

    // The file is listed under its number; no default commands are added.
    c.ReloadUserScripts();
    ASSERT_EQ(c.GetUserScriptCount(), 1);
    EXPECT_EQ(c.GetUserScript(0)->name, "User Defined 1");
    EXPECT_EQ(c.GetUserScript(0)->mode, 0);
    EXPECT_EQ(ScriptFiles(), std::vector<std::string>{"UD1.gcode"});
    EXPECT_EQ(gProgram.GetLineCount(), 0);
}
