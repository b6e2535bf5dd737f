// The script hooks of the drawing imports: "Scripts.txt" fixtures through the
// built import-run against exact programs, every hook where it belongs, bad
// scripts, the header's script part, two scripted imports at once and the
// stand-alone script test host.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "GcodeRunCall.h"
#include "ImportTestSupport.h"
#include "TestSupport.h"
#include "import/GCodeImportWriter.h"
#include "import/ImportScript.h"
#include "interp/LineList.h"
#include "settings/Settings.h"
#include "core/Report.h"

namespace
{
namespace fs = std::filesystem;
using GcodeRunCall::Output;
using GcodeRunCall::ToolFolder;
using ImportTestSupport::Lines;
using ImportTestSupport::SplitLines;
using Strings = std::vector<std::string>;

// One path of three points, cut at -1 from a start height of 1.
const char kSquare[] = "layer L\npath\n0 0 0\n10 0 0\n10 10 0\n";
// The heights show up in the expected program: StartHeight=1 gives "G00 Z1.0" before the plunge
// and CutHeight=-1 gives "G01 Z-1.0". The scripts are off unless ScriptEnabled is set.
const char kSquareArgs[] = "--option ScriptEnabled=1 --option CutHeight=-1 --option StartHeight=1";

// Runs from the header through the comments of the layer to the plunge at the first point. A hook
// on feed moves leaves these lines alone, since the plunge does not go through it.
const Strings kHead = {"G17", "G90", "G21", "G00 Z5.0", "M03 S24000.0", ";  Layer: L", ";  Feed Speed: 1500.0000",
                       ";  Plunge Speed: 100.0000", ";  Safe Height: 5.0000", ";  Start Height: 1.0000",
                       ";  Cut Height: -1.0000", "G00 X0.0 Y0.0", "G00 Z1.0", "G01 Z-1.0 F100.0"};
// The two feed moves of the path and the rise to the start height. F stands on the first line
// alone because the feed changes there, from the plunge's 100 to 1500, and then stays.
const Strings kDefaultCut = {"G01 X10.0 F1500.0", "G01 Y10.0", "G01 Z1.0"};
const Strings kTail = {"G00 Z5.0", "M05", "%"};

// "%", lines before the header, the head, the cut and the tail.
Strings Program(const Strings& before, const Strings& cut)
{
    // `before` lands between "%" and "G17", where the lines of onImportHeader appear. Cases whose
    // lines fall elsewhere edit the result or spell out the program.
    Strings p = {"%"};
    p.insert(p.end(), before.begin(), before.end());
    p.insert(p.end(), kHead.begin(), kHead.end());
    p.insert(p.end(), cut.begin(), cut.end());
    p.insert(p.end(), kTail.begin(), kTail.end());
    return p;
}

class ScriptRun : public ::testing::Test
{
protected:
    ToolFolder tool{IMPORT_RUN_PATH, "brev-import-script"};
    // Members are initialised in the order of their declaration, so `tool` has to stay above this
    // line, which reads its folder.
    fs::path profile = tool.dir.path / "profile";

    // Creates the folder without a Scripts.txt, so a test that doesn't call Script() runs with no
    // script file.
    void SetUp() override { fs::create_directories(profile); }

    // Opening truncates, so each call replaces the script before it, and the temporary stream
    // closes the file before the tool starts. Binary mode and the std::string keep zero bytes and
    // line ends as given.
    void Script(const std::string& text) const { std::ofstream(profile / "Scripts.txt", std::ios::binary) << text; }

    // `more` follows the standard arguments and can add options or settings for a single case.
    Output Square(const std::string& script, const std::string& more = "") const
    {
        Script(script);
        return Run(tool.Program("square.paths", kSquare), std::string(kSquareArgs) + " " + more);
    }

    // Leaves Scripts.txt as it is: callers that want a script write it first.
    Output Run(const std::string& paths, const std::string& args) const
    {
        return tool.Call("--kind paths --profile '" + profile.string() + "' " + args + " '" + paths + "'");
    }
};

struct ScriptCase
{
    const char* name;
    std::string script;
    std::string args;
    Strings program;
};

TEST_F(ScriptRun, HookResultsAndObjectsGiveTheirPrograms)
{
    // With both feed moves swallowed, the rise comes straight after the plunge at F100. It is then
    // the first line at the cutting feed and has to carry the F1500.0.
    const Strings noCut = {"G01 Z1.0 F1500.0"};
    // The hook's result is taken by JavaScript truth: true, 2, 'x' and {} replace the move, while
    // 0, '' and NaN keep it. In the Position.X case the path's points at X10 become X11; the
    // second move writes just Y10.0, because X, Z and the feed of 500 are unchanged, and the rise
    // then has to bring back F1500.0.
    const std::vector<ScriptCase> cases = {
        {"every feed replaced", "function onImportMoveFeed() { return true; }", "", Program({}, noCut)},
        {"0 keeps the move", "function onImportMoveFeed() { return 0; }", "", Program({}, kDefaultCut)},
        {"2 replaces it", "function onImportMoveFeed() { return 2; }", "", Program({}, noCut)},
        {"an empty text keeps it", "function onImportMoveFeed() { return ''; }", "", Program({}, kDefaultCut)},
        {"a text replaces it", "function onImportMoveFeed() { return 'x'; }", "", Program({}, noCut)},
        {"NaN and undefined keep it", "function onImportMoveFeed(x) { return x > 5 ? NaN : undefined; }", "",
         Program({}, kDefaultCut)},
        {"an object replaces it", "function onImportMoveFeed() { return {}; }", "", Program({}, noCut)},
        // The script move writes every axis that differs, Z too in 2D.
        {"moveFeed after Position.X",
         "function onImportMoveFeed(x) { Position.X = x + 1; moveFeed(500); return true; }", "",
         Program({}, {"G01 X11.0 Z0.0 F500.0", "G01 Y10.0", "G01 Z1.0 F1500.0"})},
        {"moveTraverse of Position",
         "function onImportMoveTraverse() { Position.setY(Position.getY() + 2); Position.W = 4; moveTraverse();"
         " addGCodeLine(Position.toString()); return true; }",
         "",
         {"%", "G17", "G90", "G21", "G00 Z5.0", "M03 S24000.0", ";  Layer: L", ";  Feed Speed: 1500.0000",
          ";  Plunge Speed: 100.0000", ";  Safe Height: 5.0000", ";  Start Height: 1.0000",
          ";  Cut Height: -1.0000", "G00 X0.0 Y2.0 W4.0", "X0.000000 Y2.000000 Z5.000000", "G00 Z1.0",
          "G01 Z-1.0 F100.0", "G01 X10.0 Y0.0 F1500.0", "G01 Y10.0", "G01 Z1.0", "G00 Z5.0", "M05", "%"}},
        {"setMistFloodOff with flood on", "function onImportHeader() { setFloodOn(); setMistFloodOff(); setMistOn(); }",
         "", [] {
             // end() - 1 is the place before the closing "%", after "M05". The script leaves the
             // mist on, so the footer ends with an "M09"; the next case turns its flood off itself
             // and gets none.
             Strings p = Program({"M8", "M9", "M7"}, kDefaultCut);
             p.insert(p.end() - 1, "M09");
             return p;
         }()},
        {"State.getFlood and State.Flood",
         "function onImportHeader() { setFloodOn(); addGCodeLine(State.getFlood() + ' ' + State.Flood);"
         " setMistFloodOff(); addGCodeLine('' + State.Flood); }",
         "", Program({"M8", "true true", "M9", "false"}, kDefaultCut)},
        {"toString of Settings and State",
         "function onImportHeader() { addGCodeLine(Settings.toString() + '|' + State + '|' + Settings.Mode); }", "",
         Program({"SETTINGS object|SETTINGS object|0"}, kDefaultCut)},
        {"State follows the output",
         "function onImportFooter() { addGCodeLine([State.Speed, State.Spindle, State.getSpindleSpeed(),"
         " State.Mist].join(' ')); }",
         "", [] {
             // The footer hook runs after "M05", so the spindle reads false while its speed is
             // still 24000. The feed is the 1500 of the last cut.
             Strings p = Program({}, kDefaultCut);
             p.insert(p.end() - 1, "1500 false 24000 false");
             return p;
         }()},
        {"setSpindleOn with a speed and with -5",
         "function onImportHeader() { setSpindleOn(-5); setSpindleOn(300); setSpindleOn(300); setSpindleOff();"
         " setSpindleOn(400); }",
         "--option UseSpindle=0", [] {
             // A speed of -5 starts the spindle without an S word. 300 on a running spindle writes
             // "S300.0" alone, and the second 300 writes nothing. After "M5" the next call needs
             // both, "M3 S400.0".
             Strings p = Program({"M3", "S300.0", "M5", "M3 S400.0"}, kDefaultCut);
             // With UseSpindle=0 the header leaves out its own spindle start. "M05" stays in the
             // tail because the script left the spindle running. The line must be in kHead:
             // erasing end() would be undefined behaviour.
             p.erase(std::find(p.begin(), p.end(), "M03 S24000.0"));
             return p;
         }()},
    };
    for (const ScriptCase& c : cases) {
        const Output o = Square(c.script, c.args);
        EXPECT_EQ(o.exitCode, 0) << c.name << o.err;
        EXPECT_EQ(o.out, c.program) << c.name;
    }
}

TEST_F(ScriptRun, FeedSpeedOfTheSettingsInInches)
{
    const Output o =
        Square("function onImportHeader() { addGCodeLine('' + Settings.FeedSpeed + ' ' + Settings.getScale()); }",
               "--set units=1 --option FeedSpeed=1000 --option Scale=2");
    EXPECT_EQ(o.exitCode, 0) << o.err;
    ASSERT_GE(o.out.size(), 3u);
    // The script sees the feed in the units of the program: 1000 / 25.4 = 39.37007874015748. The
    // scale has no unit and stays 2.
    EXPECT_EQ(o.out[1], "39.37007874015748 2");
    // "%", the hook's line, "G17" and "G90" come first, so index 4 is the units line, here "G20"
    // for inches in place of "G21".
    EXPECT_EQ(o.out[4], "G20");
}

TEST_F(ScriptRun, EveryHookIsCalledWhereItBelongs)
{
    const fs::path dir = fs::absolute(TestSupport::FixturePath("import", "scripts"));
    Script(TestSupport::ReadAll(dir / "hooks.js"));
    std::string args = TestSupport::ReadAll(dir / "hooks.args");
    // The arguments are pasted into one command, which a line break would cut short. Breaks are
    // deleted and not turned into blanks, so options on separate lines of hooks.args need a blank
    // between them.
    args.erase(std::remove(args.begin(), args.end(), '\n'), args.end());
    const Output o = Run((dir / "hooks.paths").string(), args);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out, SplitLines(TestSupport::ReadAll(dir / "hooks.nc")));
}

// Bad scripts never stop the import: each case gives the default program
// (with the lines named) and, where a hook failed, one log line for it.
struct BadCase
{
    const char* name;
    std::string script;
    Strings before;    // lines between "%" and "G17"
    std::string log;   // the log text on standard error, empty for none
};

TEST_F(ScriptRun, BadScriptsGiveTheDefaultProgram)
{
    // The explicit length carries the text past its zero byte: 10 characters, the zero and 11 more
    // make 22.
    const std::string zero("var a = 1;\0 var b = 2;", 22);
    // Where the failure shows depends on when it happens. An error while the script is loaded
    // becomes a ";Script error" line in the program and nothing is logged. An error inside a hook
    // is logged, and the program gets no line for it. Output written before the error stays: in
    // "missing arguments" the line "one" is kept and "two" is not reached. A hook that fails
    // before its "return true" counts as not replacing the move.
    const std::vector<BadCase> cases = {
        {"empty", "", {}, ""},
        {"a syntax error", "var x = 1; +", {";Script error: SyntaxError: parse error (line 1, end of input)"}, ""},
        {"a throw at the top", "throw new Error('boom');", {";Script error: Error: boom"}, ""},
        {"a zero byte", zero, {";Script error: SyntaxError: invalid token (line 1)"}, ""},
        {"Latin-1 bytes", "function onImportHeader() { addGCodeLine('caf\xe9'); }", {"caf\xc3\xa9"}, ""},
        {"hooks that are no functions", "var onImportMoveFeed = 5; var onImportHeader = 'x';", {},
         "log Script error in onImportHeader: TypeError: 'x' not callable\n"
         "log Script error in onImportMoveFeed: TypeError: 5 not callable"},
        {"a hook that throws", "function onImportMoveFeed() { throw new Error('no'); }", {},
         "log Script error in onImportMoveFeed: Error: no"},
        {"moveFeed of a text", "function onImportMoveFeed() { moveFeed('x'); return true; }", {},
         "log Script error in onImportMoveFeed: TypeError: number required, found 'x' (stack index 0)"},
        {"moveFeed(Infinity)", "function onImportMoveFeed() { moveFeed(Infinity); return true; }", {},
         "log Script error in onImportMoveFeed: RangeError: number is not finite"},
        {"Position.X of a text", "function onImportMoveFeed() { Position.X = 'a'; return true; }", {},
         "log Script error in onImportMoveFeed: TypeError: number required, found 'a' (stack index 0)"},
        {"missing arguments", "function onImportHeader() { addGCodeLine('one'); msg(); addGCodeLine('two'); }",
         {"one"}, "log Script error in onImportHeader: TypeError: string required, found undefined (stack index 0)"},
        {"line breaks", "function onImportHeader() { addGCodeLine('G00 X1\\nG00 X2\\r\\nG00 X3\\n'); }",
         {"G00 X1", "G00 X2", "G00 X3"}, ""},
        {"a long line", "function onImportHeader() { addGCodeLine(new Array(10001).join('y')); }",
         {std::string(GCode_ImportWriter::kLineLimit, 'y')}, ""},
        {"a script that takes all memory", "var s = 'x'; while (true) s = s + s;",
         {";Script error: Error: alloc failed"}, ""},
        {"endless recursion", "function f() { return f() + 1; } f();",
         {";Script error: RangeError: callstack limit"}, ""},
    };
    for (const BadCase& c : cases) {
        const Output o = Square(c.script);
        EXPECT_EQ(o.exitCode, 0) << c.name << o.err;
        EXPECT_EQ(o.out, Program(c.before, kDefaultCut)) << c.name;
        // An expected log is compared in full, so an additional message fails the case as well.
        const Strings logs = SplitLines(o.err);
        if (c.log.empty())
            EXPECT_TRUE(o.err.empty()) << c.name << o.err;
        else
            EXPECT_EQ(logs, SplitLines(c.log)) << c.name;
    }
}

TEST_F(ScriptRun, MsgAndTheLogReachStandardError)
{
    // Both feed moves end at X10, so "msg at 10" appearing twice shows that the hook is called
    // again after its first failure. The message comes before the undefined foo() and gets out
    // both times.
    const Output o = Square("function onImportMoveFeed(x) { msg('at ' + x); foo(); }");
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out, Program({}, kDefaultCut));
    // The error of a hook is logged once per import, however often it fails.
    EXPECT_EQ(SplitLines(o.err), Strings({"msg at 10", "msg at 10", "log Script error in onImportMoveFeed: "
                                                                     "ReferenceError: identifier 'foo' undefined"}));
}

// A hook that never ends cannot be interrupted from inside: the import
// thread gives it up when it is asked to stop, so the tool ends at
// --max-time instead of waiting for the hook.
TEST_F(ScriptRun, AHookThatNeverEndsDoesNotHoldTheTool)
{
    const Output o = Square("function onImportMoveFeed(x) { for (;;) {} }", "--max-time 2");
    EXPECT_EQ(o.exitCode, 3) << o.err;
    // The header and the plunge come before the first feed move, yet nothing of them is printed
    // when the run ends this way.
    EXPECT_TRUE(o.out.empty());
}

TEST_F(ScriptRun, TenMegabytesOfScript)
{
    std::string script;
    while (script.size() < 10u * 1024 * 1024)
        script += "// a comment line that fills a large script file to its size\n";
    // The hook stands after the comments, so "big" appears only if the file was read to its very
    // end.
    script += "function onImportHeader() { addGCodeLine('big'); }\n";
    const Output o = Square(script);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out, Program({"big"}, kDefaultCut));
}

TEST_F(ScriptRun, NoScriptFileMeansNoScripts)
{
    // No Script() call comes before this, so the profile folder has no Scripts.txt although
    // ScriptEnabled=1 asks for one.
    const Output o = Run(tool.Program("square.paths", kSquare), kSquareArgs);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out, Program({}, kDefaultCut));
    EXPECT_EQ(o.err, "");
    // With scripts off the file is not run.
    Script("function onImportHeader() { addGCodeLine('on'); }");
    // The same heights without ScriptEnabled: the program has to match the default one although
    // the file now exists.
    EXPECT_EQ(Run(tool.Program("square.paths", kSquare), "--option CutHeight=-1 --option StartHeight=1").out,
              Program({}, kDefaultCut));
}

// A writer with scripts on that writes only the plane, distance and units
// lines as its header and nothing as its footer.
void ScriptedWriter(GCode_ImportWriter& w, Interpreter::LineListCls& program)
{
    w.SetOutput(&program);
    w.ScriptEnabled = true;
    // Left on, this would add the "G00 Z5.0" line, and the spindle switch below would add "M03"
    // and "M05", to the programs compared here.
    w.SafeHeightEnabled = false;
    w.UseSpindle = false;
}

// In-process writers with the profile in a temporary folder.
class ScriptWriter : public ::testing::Test
{
protected:
    TestSupport::TempDir dir{"brev-script-writer"};
    // Copied while the fixture is constructed, before SetUp changes gSettings, so TearDown can put
    // back the values of the other tests.
    std::unique_ptr<SettingsStruct> saved = std::make_unique<SettingsStruct>(gSettings);

    void SetUp() override
    {
        fs::create_directories(dir.path / "P");
        // The trailing "/" matters: the profile folder is the path with the name "P" put after it,
        // the same folder in which Script() writes.
        CopyToWide(gSettings.profilePath, 4096, 4095, juce::String(dir.path.string() + "/"));
        CopyToWide(gSettings.profileName, 4097, 4096, juce::String("P"));
        // Millimetres, so the headers below hold "G21" whatever the settings were before.
        gSettings.units = 0;
    }
    void TearDown() override
    {
        // TearDown runs even when an ASSERT has left the test early, so the switch can't stay on
        // and disturb later tests.
        ImportScriptHeap::failCreationForTest = false;
        gSettings = *saved;
    }
    void Script(const std::string& text) const
    {
        std::ofstream(dir.path / "P" / "Scripts.txt", std::ios::binary) << text;
    }
};

TEST_F(ScriptWriter, HeaderWithoutAnEngineWritesItsError)
{
    Script("function onImportHeader() { addGCodeLine('never'); }");
    ImportScriptHeap::failCreationForTest = true;
    Interpreter::LineListCls program;
    GCode_ImportWriter w;
    ScriptedWriter(w, program);
    w.Header();
    w.Footer();
    // The error line stands where the hook's line would have been, and the rest of the header
    // follows as usual. 'never' is missing because no script ran.
    EXPECT_EQ(Lines(program), Strings({"; Script error : Failed to create a script engine", "G17", "G90", "G21"}));
    EXPECT_EQ(w.GetScriptHeap(), nullptr);
}

TEST_F(ScriptWriter, FileNameReachesTheHeaderInUtf8CutBetweenCharacters)
{
    // length and slice count characters, not bytes: the folder has 9 characters in 11 bytes, and
    // "d.dxf" makes it 14 characters.
    Script("function onImportHeader(f) { addGCodeLine(f.length + ' ' + f.slice(0, 12) + ' ' + f.slice(-3)); }");
    const juce::String accented = juce::String::fromUTF8("/tmp/\xc3\xa9t\xc3\xa9/");
    juce::String longName = accented;
    while (longName.getNumBytesAsUTF8() < 2000)
        longName += juce::String::fromUTF8("\xc3\xa9");   // two bytes each
    // Without the "x" the characters would end at odd byte counts, 11 + 2 * 514 = 1039, and a cut
    // there would split none of them.
    longName = "x" + longName;   // byte 1039 falls inside a character
    for (const auto& [name, line] : std::vector<std::pair<juce::String, std::string>>{
             {accented + "d.dxf", "14 /tmp/\xc3\xa9t\xc3\xa9/d.d dxf"},
             // 1038 bytes: "x", the folder and 513 two-byte characters.
             {longName, "523 x/tmp/\xc3\xa9t\xc3\xa9/\xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9\xc3\xa9"}}) {
        Interpreter::LineListCls program;
        GCode_ImportWriter w;
        w.SetOutput(&program);
        w.ScriptEnabled = true;
        w.fileName = name;
        w.Header();
        // The heap lives from Header to Footer, so it is there now and gone after the Footer
        // below.
        EXPECT_NE(w.GetScriptHeap(), nullptr);
        w.Footer();
        EXPECT_EQ(w.GetScriptHeap(), nullptr);
        ASSERT_FALSE(Lines(program).empty());
        // The writer itself puts no "%" in front, unlike the tool's output, so index 0 is the
        // hook's line.
        EXPECT_EQ(Lines(program)[0], line);
    }
}

TEST_F(ScriptWriter, TheNextHeaderAndTheDestructorEndTheHeap)
{
    Script("var n = 0; function onImportHeader() { addGCodeLine('run ' + (++n)); }");
    Interpreter::LineListCls program;
    {
        // The block ends the writer without a Footer, which leaves a live heap for its destructor
        // to release. `program` is declared outside so that it outlives the writer and can be read
        // afterwards.
        GCode_ImportWriter w;
        ScriptedWriter(w, program);
        w.Header();
        w.Header();   // a fresh heap: the script runs anew
        EXPECT_NE(w.GetScriptHeap(), nullptr);
    }
    // The second "run 1" is the point: had the heap been kept, `n` would have counted on to "run
    // 2".
    EXPECT_EQ(Lines(program), Strings({"run 1", "G17", "G90", "G21", "run 1", "G17", "G90", "G21"}));
}

// Two writers with scripts on two threads at once: each program holds only
// the lines of its own hooks.
TEST_F(ScriptWriter, TwoImportsAtOnceKeepTheirOwnLines)
{
    // Feed and scale are read back through Settings, so a mix-up between the two writers would
    // show in the F words and in the bracketed lines.
    Script("function onImportMoveFeed(x, y) { Position.Z = 7; moveFeed(Settings.FeedSpeed);"
           " addGCodeLine('(' + Settings.Scale + ')'); return true; }");
    // Nothing is captured: each thread has a writer of its own and a program that the other
    // doesn't touch. What they share is the profile with its script file.
    auto run = [](double scale, Interpreter::LineListCls* program) {
        GCode_ImportWriter w;
        ScriptedWriter(w, *program);
        w.Scale = scale;
        w.FeedSpeed = scale * 100;
        w.Header();
        Position9 p;
        p.SetUnset();
        for (int i = 1; i <= 300; ++i) {
            // X grows with every step, so every call has a move to write and the count of lines
            // can be foretold.
            p.x = i, p.y = 0, p.z = 0;
            w.MoveFeed(p);
        }
        w.Footer();
    };
    Interpreter::LineListCls a, b;
    std::thread ta(run, 2.0, &a);
    std::thread tb(run, 3.0, &b);
    // Both threads have to end before their programs are read below.
    ta.join();
    tb.join();
    for (auto [program, scale] : {std::pair{&a, 2}, std::pair{&b, 3}}) {
        const Strings lines = Lines(*program);
        // Three header lines, then a move and a bracketed line for each of the 300 steps: 603. The
        // footer adds none.
        ASSERT_EQ(lines.size(), 3u + 2 * 300);
        // Z is the script's 7 and not the 0 that was passed in. The feed is scale * 100, so
        // "F200.0" in one program and "F300.0" in the other.
        EXPECT_EQ(lines[3], "G01 X1.0 Y0.0 Z7.0 F" + std::to_string(scale * 100) + ".0");
        // Moves stand at the odd indexes from 3 on, each followed by its bracketed line; with 603
        // lines k + 1 stays in range. JavaScript prints the scale 2.0 as "2", which is why an int
        // is compared.
        for (size_t k = 3; k < lines.size(); k += 2)
            EXPECT_EQ(lines[k + 1], "(" + std::to_string(scale) + ")");
    }
}

TEST_F(ScriptWriter, ScriptTestHostRunsItsLines)
{
    Script("function twice(x) { return 2 * x; }");
    int parent = 0;
    // Each line throws a name when its check fails, so the result tells which one it was. num2str
    // writes six decimals, str2int cuts 12.9 to 12 and gives 0 for 'x', and functions of the
    // script file are reached through Test.
    const char lines[] = "if (int2str(-7) !== '-7') throw 'int2str';\n"
                         "if (num2str(1.5) !== '1.500000') throw 'num2str';\n"
                         "if (str2int('12.9') !== 12 || str2int('x') !== 0) throw 'str2int';\n"
                         "if (str2num('2.5e1') !== 25) throw 'str2num';\n"
                         "if (typeof parent !== 'pointer' || Test.twice(2) !== 4) throw 'globals';\n";
    // An empty result means that no line threw.
    EXPECT_EQ(ImportScriptTest(&parent, lines), "");
    // The first throw decides the result; 'second' doesn't replace it.
    EXPECT_EQ(ImportScriptTest(&parent, "var a = 1;\nthrow 'first';\nthrow 'second';\nmsg('shown');"), "first");
    EXPECT_EQ(ImportScriptTest(nullptr, "int2str();"),
              "TypeError: number required, found undefined (stack index 0)");
}
} // namespace

// An import thread asked to stop (a new import, the stop, quitting) gives a
// hook that never ends up at once; the hook, running on alone, never reaches
// the writer again: the writer is destroyed while it still runs (the
// sanitizers see any touch).
TEST_F(ScriptWriter, AHookThatNeverEndsIsGivenUpWhenTheImportStops)
{
    // The loop uses the writer through lines, moves, Position, Settings, State and msg. The try
    // block swallows what these calls throw, so an error can't end the hook and it really has to
    // be given up.
    Script("function onImportHeader() { for (;;) { try { addGCodeLine('x'); Position.X = 1; moveTraverse();"
           " var f = Settings.FeedSpeed + State.Speed; msg('in'); } catch (e) {} } }");
    // Atomic because the import thread counts the boxes while the test thread reads the count.
    std::atomic<int> boxes{0};
    SetImportScriptMessageBox([&boxes](const juce::String&) { ++boxes; });
    struct Import : juce::Thread
    {
        Import() : juce::Thread("import") {}
        void run() override
        {
            // Program and writer are locals of run(), so they are destroyed when it returns, while
            // the hook may still be looping.
            Interpreter::LineListCls program;
            GCode_ImportWriter w;
            ScriptedWriter(w, program);
            w.Header();
            w.Footer();
            // Set after Header and Footer have returned, so it shows that the import got past the
            // stuck hook and ran to its end.
            header.store(true);
        }
        std::atomic<bool> header{false};
    } import;
    // Cleared before the start, so a "Script stopped" found later comes from this import.
    Report::ClearLog();
    import.startThread();
    // The hook runs: its msg boxes are shown by the import thread.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The first box proves that the hook is inside its loop; a stop sent earlier might not meet a
    // running hook at all. The deadline keeps a hook that shows no box from holding the test for
    // good.
    while (boxes.load() < 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // An EXPECT, so that the test goes on to stop the thread even when no box appeared.
    EXPECT_GE(boxes.load(), 1);
    import.signalThreadShouldExit();
    ASSERT_TRUE(import.waitForThreadToExit(10000)) << "the import waits for its hook";
    EXPECT_TRUE(import.header.load());
    EXPECT_TRUE(Report::LogContains("Script stopped"));
    const int shown = boxes.load();
    // Gives the abandoned hook time to show another box if it still could; the count must be the
    // same afterwards.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(boxes.load(), shown) << "the stopped hook shows no box";
    // The callback refers to the local `boxes`, so it has to be removed before the test returns.
    SetImportScriptMessageBox(nullptr);
}
