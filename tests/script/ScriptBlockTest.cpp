// Script blocks: preparing, evaluating, generated G-code, Include, failures.

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "NotAFileSupport.h"
#include "ScriptTestSupport.h"
#include "core/Report.h"

using Interpreter::ScriptCls;
using namespace ScriptTest;

namespace {

// Drives a script context without an interpreter run: JavaScript lines are appended to its block,
// the block is evaluated, and the result is read back either as generated G-code lines or as an
// error text. A run uses the block up whether it succeeds or fails, and a failure also drops the
// generated lines. The test framework builds a new fixture for each test, so script variables and
// pending output never cross from one test to the next, though they do persist between runs inside
// one test.
class ScriptBlock : public ::testing::Test {
protected:
    std::unique_ptr<ScriptCls> script{MakeFull()};
};

TEST_F(ScriptBlock, GeneratedLinesAreTakenInOrderThenCleared)
{
    // The for header and its body are separate block lines, so this also shows that the lines are
    // evaluated as one text and not one by one.
    ASSERT_TRUE(RunLines(*script, {"GCode.Add('G0 X10');", "for (var i = 1; i <= 2; i++)",
                                   "  GCode.Add('G1 Y' + Utils.IntToStr(i));"}))
        << script->GetError();
    EXPECT_EQ(script->block.GetLineCount(), 0);  // the block is used up
    EXPECT_TRUE(script->HasOutputLine());
    char buffer[512];
    // The return value is the length without the closing zero: "G0 X10" has 6 characters. An empty
    // generated line is possible, so the end of the output is reported as -1 further down.
    ASSERT_EQ(script->TakeOutputLine(buffer, (int)sizeof(buffer)), 6);
    EXPECT_STREQ(buffer, "G0 X10");
    // outputIndex is the position of the next line to take; the lines already taken stay in the
    // list until the last one is gone.
    EXPECT_EQ(script->outputIndex, 1u);
    EXPECT_EQ(TakeAll(*script), (std::vector<std::string>{"G1 Y1", "G1 Y2"}));
    // The last line taken clears the output.
    EXPECT_EQ(script->output.GetLineCount(), 0);
    EXPECT_EQ(script->outputIndex, 0u);
    EXPECT_EQ(script->TakeOutputLine(buffer, (int)sizeof(buffer)), -1);
}

TEST_F(ScriptBlock, ClearDiscardsTheLinesAddedSoFar)
{
    ASSERT_TRUE(RunLines(*script, {"GCode.Add('G0 X10');", "GCode.Clear();", "GCode.Add('G1 X2');"}));
    EXPECT_EQ(TakeAll(*script), (std::vector<std::string>{"G1 X2"}));

    // With nothing added after Clear the run still succeeds, and the output counts as empty.
    ASSERT_TRUE(RunLines(*script, {"GCode.Add('G0 X10');", "GCode.Clear();"}));
    EXPECT_FALSE(script->HasOutputLine());
}

// Called plainly (not on a group name) the GCode functions do nothing.
TEST_F(ScriptBlock, GCodeFunctionsActOnlyAsGroupMembers)
{
    // o.f runs with o as its this value, and o carries a parent property of its own, the number 5.
    // Having a property of that name must not pass for being a group. The plain Clear at the end
    // must likewise leave 'G0 X3' in place.
    ASSERT_TRUE(RunLines(*script, {"Add('G0 X1');", "var o = { parent: 5, f: GCode.Add };", "o.f('G0 X2');",
                                   "GCode.Add('G0 X3');", "Clear();"}));
    EXPECT_EQ(TakeAll(*script), (std::vector<std::string>{"G0 X3"}));
}

TEST_F(ScriptBlock, ZeroByteEndsAGeneratedLine)
{
    // The doubled backslash lets the script engine, not the C++ compiler, produce the zero
    // character. The text has five characters and is kept up to the zero, as "G0". Add without an
    // argument gives an empty line, not the word "undefined".
    ASSERT_TRUE(RunLines(*script, {"GCode.Add('G0\\u0000X1');", "GCode.Add('G1 X2');", "GCode.Add();"}));
    EXPECT_EQ(TakeAll(*script), (std::vector<std::string>{"G0", "G1 X2", ""}));
}

TEST_F(ScriptBlock, ErrorsAreKeptAndDiscardTheOutput)
{
    struct Case {
        std::vector<const char*> lines;
        const char* errorStart;
    };
    // In f the "1 +" keeps the recursive call out of tail position, so the stack has to grow until
    // the engine refuses. The String(o) case recurses through the engine's own text conversion
    // instead. The last case throws a value that cannot be turned into text; its empty errorStart
    // matches anything, so only the presence of an error is checked.
    const Case cases[] = {
        {{"GCode.Add('G0 X1');", "throw new Error('boom');"}, "Error: boom"},
        {{"GCode.Add('G0 X1');", "var x = ;"}, "SyntaxError"},
        {{"GCode.Add('G0 X1');", "undefinedFunction();"}, "ReferenceError"},
        {{"function f() { return 1 + f(); }", "f();"}, "RangeError"},
        {{"var o = { toString: function () { return String(o); } };", "String(o);"}, "RangeError"},
        {{"throw { toString: function () { throw 1; } };"}, ""},
    };
    // The cases share one context, so each failure must leave it fit to run the next block.
    for (const Case& c : cases) {
        for (const char* line : c.lines)
            script->block.AppendLine((int)std::strlen(line), line);
        EXPECT_FALSE(script->RunBlock()) << c.lines.back();
        ASSERT_NE(script->GetError(), nullptr);
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(std::string(script->GetError()).rfind(c.errorStart, 0), 0u) << script->GetError();
        EXPECT_LE(std::strlen(script->GetError()), (size_t)Interpreter::kScriptErrorMax);
        EXPECT_FALSE(script->HasOutputLine());
        EXPECT_EQ(script->block.GetLineCount(), 0);
    }
    // A later good block clears the error.
    ASSERT_TRUE(RunLines(*script, {"GCode.Add('G0 X1');"}));
    // After a success the error is a null pointer, not an empty text.
    EXPECT_EQ(script->GetError(), nullptr);
}

// An error names the line of the block it came from, on the script's thread
// and without it: the block's own line whose statement failed, also when the
// error came from a function (of the block, of the program or of an
// included file) that line called. A message that
// names its line already, or a thrown value that is no error, gets nothing
// added, and a trace getter of the script's own that throws is no failure.
TEST_F(ScriptBlock, ErrorNamesTheLineOfTheScript)
{
    const std::string included = testing::TempDir() + "brev-included-error.js";
    {
        std::ofstream out(included, std::ios::binary);
        out << "var i1 = 1;\nvar i2 = 2;\nnull.q;\n";
    }
    const std::string includeLine = "Include('" + included + "');";
    // Joining an array of n empty items gives n - 1 separators, so this line is nine characters
    // over the limit.
    const std::string longAdd = "GCode.Add(new Array(" + std::to_string(Interpreter::kLineListMaxLine + 10) + ").join('x'));";
    struct Case {
        std::vector<std::string> lines;
        std::string error;
    };
    const Case cases[] = {
        {{"var a = 1;", "var b = 2;", "var c = a.foo.bar;"},
         "TypeError: cannot read property 'bar' of undefined (line 3 of the script)"},
        {{"GCode.Add('G0 X1');", "throw new Error('boom');"}, "Error: boom (line 2 of the script)"},
        {{"function f() {", "  return null.x;", "}", "f();"},
         "TypeError: cannot read property 'x' of null (line 4 of the script)"},
        {{"var x = 1;", "var y = ;"}, "SyntaxError: empty expression not allowed (line 2)"},
        {{"throw 'plain text';"}, "plain text"},
        {{"var s = 1;", "", longAdd},
         "RangeError: GCode.Add: the line is longer than " + std::to_string(Interpreter::kLineListMaxLine)
             + " characters (line 3 of the script)"},
        {{"var n = 1;", "Include('/nonexistent/brev-none.js');"},
         "Error: Include: cannot open \"/nonexistent/brev-none.js\" (line 2 of the script)"},
        {{"var k = 1;", includeLine},
         "Error: Include: \"" + included + "\": TypeError: cannot read property 'q' of null (line 2 of the script)"},
        {{"Object.defineProperty(Error.prototype, 'stack', { get: function () { throw 1; } });",
          "throw new Error('no line');"},
         "Error: no line"},
    };
    for (bool onThread : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.lines.back() + (onThread ? " (script thread)" : ""));
            // A fresh context for each case is needed: the last one replaces the stack getter on
            // Error.prototype, which would take the line numbers from the cases of the second
            // pass.
            std::unique_ptr<ScriptCls> s{MakeFull()};
            for (const std::string& line : c.lines)
                s->block.AppendLine((int)line.size(), line.c_str());
            EXPECT_FALSE(onThread ? s->RunBlock(&NeverStop, nullptr) : s->RunBlock());
            ASSERT_NE(s->GetError(), nullptr);
            EXPECT_EQ(std::string(s->GetError()), c.error);
        }
    }
    std::remove(included.c_str());
}

// The message holds 399 letters of two bytes, 798 bytes, well past the limit. Backing off from a
// split letter costs one byte, so the length may fall slightly short of 511.
TEST_F(ScriptBlock, LongErrorTextIsCutTo511Bytes)
{
    // "é" is two bytes: the cut never splits it.
    ASSERT_FALSE(RunLines(*script, {"throw new Error(new Array(400).join('\\u00e9'));"}));
    const std::string error = script->GetError();
    EXPECT_LE(error.size(), 511u);
    EXPECT_GE(error.size(), 509u);
    EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(error.c_str(), (int)error.size()));
}

TEST_F(ScriptBlock, BlockTooLargeGeneratesNothing)
{
    // This output is deliberately not taken: the refused block below must discard it as well, not
    // just its own line.
    ASSERT_TRUE(RunLines(*script, {"GCode.Add('G0 X1');"}));
    // Each filler line is a comment of 1003 characters. 300 of them, about 301,000 bytes, are
    // refused, while the 250 used further down, about 251,000 bytes, still fit.
    const std::string filler = "// " + std::string(1000, 'x');
    script->block.AppendLine(20, "GCode.Add('G0 X2');");
    for (int i = 0; i < 300; ++i)
        script->block.AppendLine((int)filler.size(), filler.c_str());
    EXPECT_FALSE(script->RunBlock());
    ASSERT_NE(script->GetError(), nullptr);
    EXPECT_STREQ(script->GetError(), "Block too large");
    EXPECT_FALSE(script->HasOutputLine());
    EXPECT_EQ(script->block.GetLineCount(), 0);
    EXPECT_EQ(script->block.GetBlockCount(), 0);

    // A block just under one text block still runs.
    script->block.AppendLine(20, "GCode.Add('G0 X3');");
    for (int i = 0; i < 250; ++i)
        script->block.AppendLine((int)filler.size(), filler.c_str());
    EXPECT_TRUE(script->RunBlock()) << script->GetError();
    EXPECT_EQ(TakeAll(*script), (std::vector<std::string>{"G0 X3"}));
}

TEST_F(ScriptBlock, IncludeEvaluatesAFileInTheGlobalScope)
{
    TempFolder temp;
    const std::string lib = temp.Write("lib.js", "var libValue = 3;\nfunction Twice(x) { return 2 * x; }\n");
    const std::string line = "Include('" + lib + "'); GCode.Add('X' + Utils.IntToStr(Twice(libValue)));";
    // Twice and libValue are looked up when the statement runs, after Include has defined them as
    // globals, so the same line can use them: 2 * 3 gives X6.
    ASSERT_TRUE(RunLines(*script, {line.c_str()})) << script->GetError();
    EXPECT_EQ(TakeAll(*script), (std::vector<std::string>{"X6"}));
}

TEST_F(ScriptBlock, IncludeFailuresFailTheBlock)
{
    TempFolder temp;
    const std::string missing = temp.File("missing.js").getFullPathName().toStdString();
    const std::string broken = temp.Write("broken.js", "var = 1;\n");
    // The path is needed before the file exists, because the file's only statement includes
    // itself. The nesting limit turns that endless recursion into an error.
    const std::string self = temp.File("self.js").getFullPathName().toStdString();
    temp.Write("self.js", "Include('" + self + "');\n");
    const std::string folder = temp.Get().getFullPathName().toStdString();

    struct Case {
        std::string name;
        const char* errorPart;
    };
    const Case cases[] = {
        {missing, "cannot open"}, {"", "cannot open"}, {folder, "cannot open"},
        {broken, "SyntaxError"}, {self, "nested too deeply"},
    };
    for (const Case& c : cases) {
        // The Add call has already run when Include fails, so the check below shows that its line
        // is withdrawn.
        const std::string line = "GCode.Add('G0 X1'); Include('" + c.name + "');";
        EXPECT_FALSE(RunLines(*script, {line.c_str()})) << c.name;
        ASSERT_NE(script->GetError(), nullptr);
        const std::string error = script->GetError();
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
        EXPECT_FALSE(script->HasOutputLine());
    }
    // What is no regular file is refused unopened: a named pipe without a
    // writer would hold the script for good.
    NotAFileSupport::NotAFiles others(".js");
    ASSERT_TRUE(others.Complete());
    for (const NotAFileSupport::Case& c : others.cases) {
        const std::string line = "Include('" + c.path + "');";
        EXPECT_FALSE(RunLines(*script, {line.c_str()})) << c.what;
        ASSERT_NE(script->GetError(), nullptr);
        EXPECT_NE(std::string(script->GetError()).find("cannot open"), std::string::npos) << script->GetError();
    }
    // A script may catch the failure and go on.
    const std::string line = "try { Include('" + missing + "'); } catch (e) { GCode.Add('caught'); }";
    ASSERT_TRUE(RunLines(*script, {line.c_str()}));
    EXPECT_EQ(TakeAll(*script), (std::vector<std::string>{"caught"}));
}

TEST_F(ScriptBlock, PrintReachesTheLog)
{
    Report::ClearLog();
    ASSERT_TRUE(RunLines(*script, {"Print('probe at ' + Utils.NumToStr(1.5));", "Debug('debug only');"}));
    EXPECT_TRUE(Report::LogContains("probe at 1.500000"));
    EXPECT_FALSE(Report::LogContains("debug only"));

    Report::ClearLog();
    // This prints 699 characters. Finding a run of 512 but none of 513 pins the cut at exactly
    // 512.
    ASSERT_TRUE(RunLines(*script, {"Print(new Array(700).join('y'));"}));
    const auto lines = Report::LogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(std::string(512, 'y')), std::string::npos);
    EXPECT_EQ(lines.back().find(std::string(513, 'y')), std::string::npos);
}

// Text that is no valid UTF-8 (a program in another code page) and deeply
// nested input are script errors, never a crash.
TEST_F(ScriptBlock, HostileInputStaysInsideTheContext)
{
    // The bytes ff and fe never occur in UTF-8, and c3 opens a two-byte letter that the quote does
    // not complete. The text is refused before anything runs, so Add produces no line.
    const char bytes[] = "var s = '\xff\xfe\xc3'; GCode.Add('(' + s.length + ')');";
    script->block.AppendLine((int)std::strlen(bytes), bytes);
    EXPECT_FALSE(script->RunBlock());
    ASSERT_NE(script->GetError(), nullptr);
    EXPECT_EQ(std::string(script->GetError()).rfind("SyntaxError", 0), 0u) << script->GetError();
    EXPECT_FALSE(script->HasOutputLine());

    // Only the presence of an error is checked here, not its text; what matters is that 5000
    // nested parentheses do not exhaust the native stack.
    const std::string nested = "var x = " + std::string(5000, '(') + "1" + std::string(5000, ')') + ";";
    script->block.AppendLine((int)nested.size(), nested.c_str());
    EXPECT_FALSE(script->RunBlock());
    ASSERT_NE(script->GetError(), nullptr);

    // The context still works afterwards.
    ASSERT_TRUE(RunLines(*script, {"GCode.Add('ok');"}));
    EXPECT_EQ(TakeAll(*script), (std::vector<std::string>{"ok"}));
}

TEST_F(ScriptBlock, PrepareAndEvalRunABlockLoadedFromAFile)
{
    TempFolder temp;
    const std::string path = temp.Write("block.txt", "GCode.Add('G0 X1');\r\nGCode.Add('G0 X2');\r\n");
    ASSERT_GT(script->block.LoadFromPath(path.c_str()), 0);
    // Preparing and evaluating are separate steps in this order. PrepareBlock leaves the two lines
    // in the block, and EvalBlock is what produces the output.
    ASSERT_TRUE(script->PrepareBlock());
    EXPECT_EQ(script->block.GetLineCount(), 2);
    ASSERT_TRUE(script->EvalBlock()) << script->GetError();
    EXPECT_TRUE(script->IsEvaluated());
    EXPECT_EQ(TakeAll(*script), (std::vector<std::string>{"G0 X1", "G0 X2"}));
}

}  // namespace
