// The DXF and HP-GL imports run whole by import-run: the thread, its end
// state and the program it leaves in the loaded program.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>

#include "ImportTestSupport.h"
#include "TestSupport.h"

namespace
{
struct RunResult
{
    int exitCode = -1;
    std::vector<std::string> out;
};

RunResult ImportRun(const std::string& args)
{
    RunResult r;
    const std::string command = std::string(IMPORT_RUN_PATH) + " " + args + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return r;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    const int status = pclose(pipe);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ImportTestSupport::SplitLines(text);
    return r;
}

TEST(CADImportRun, ProgramsAndEndStates)
{
    TestSupport::TempDir dir("brev-cad-run");
    const std::string hpgl = (dir.path / "square.plt").string();
    std::ofstream(hpgl) << "IN;SP3;PU0,0;PD400,0,400,400,0,400,0,0;PU;\n";
    const std::string empty = (dir.path / "empty.plt").string();
    std::ofstream(empty) << "IN;SP1;PU;\n";
    const std::string circle = TestSupport::FixturePath("import", "dxf/circle.dxf").string();
    const std::string flags = " --option Mode=0 --option StartHeight=0 --option CutHeight=-1 --option StepDown=0"
                              " --option SafeHeight=5 --option FeedSpeed=600 --option PlungeSpeed=60 "
                              "--option UseSpindle=0 --option Extents=0 ";

    RunResult square = ImportRun("--kind hpgl" + flags + "'" + hpgl + "'");
    EXPECT_EQ(square.exitCode, 0);
    EXPECT_EQ(square.out, (std::vector<std::string>{
                              "%", "G17", "G90", "G21", "G00 Z5.0", ";  Layer: Pen: 3", ";  Feed Speed: 600.0000",
                              ";  Plunge Speed: 60.0000", ";  Safe Height: 5.0000", ";  Start Height: 0.0000",
                              ";  Cut Height: -1.0000", "G00 X0.0 Y0.0", "G00 Z0.0", "G01 Z-1.0 F60.0",
                              "G01 X10.0 F600.0", "G01 Y10.0", "G01 X0.0", "G01 Y0.0", "G01 Z0.0", "G00 Z5.0", "%"}));

    RunResult nothing = ImportRun("--kind hpgl '" + empty + "'");
    EXPECT_EQ(nothing.exitCode, 0);
    EXPECT_EQ(nothing.out, (std::vector<std::string>{"%", "(no elements)", "%"}));

    // A file that cannot be read fails (state 6) and leaves no program.
    RunResult missing = ImportRun("--kind hpgl '" + (dir.path / "missing.plt").string() + "'");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.out.empty());

    // A drawing refused fails (state 6) and shows why.
    const std::string far = (dir.path / "far.plt").string();
    std::ofstream(far) << "IN;PD1000000000000,0;\n";
    RunResult refused = ImportRun("--kind hpgl '" + far + "'");
    EXPECT_EQ(refused.exitCode, 1);
    ASSERT_EQ(refused.out.size(), 3u);
    EXPECT_EQ(refused.out[1], ";  Coordinate not finite or beyond 1e9 mm in layer Pen: 0");

    // A feed of 0 would leave the cutting moves to the feed the machine was
    // left with: refused (state 6), saying why.
    RunResult noFeed = ImportRun("--kind dxf" + flags + "--option FeedSpeed=0 '" + circle + "'");
    EXPECT_EQ(noFeed.exitCode, 1);
    EXPECT_EQ(noFeed.out, (std::vector<std::string>{"%", ";  Feed speed must be greater than 0", "%"}));

    RunResult dxf = ImportRun("--kind dxf" + flags + "'" + circle + "'");
    EXPECT_EQ(dxf.exitCode, 0);
    ASSERT_GE(dxf.out.size(), 3u);
    EXPECT_NE(std::find(dxf.out.begin(), dxf.out.end(), "G03 X10.0 Y15.0 J-5.0 F600.0"), dxf.out.end());
}
// Files the DXF reader would never finish (a line of 1024 bytes or more, a
// UTF-16 file read as one line) or would read as something else end as failed
// with the reason, naming the file and line, and the thread ends.
TEST(CADImportRun, BrokenDrawingsFailNamingFileAndLine)
{
    TestSupport::TempDir dir("brev-cad-broken");
    const std::string lf = TestSupport::ReadAll(TestSupport::FixturePath("import", "dxf/circle.dxf"));
    ASSERT_FALSE(lf.empty());
    const std::string text = "0\nSECTION\n2\nENTITIES\n0\nTEXT\n8\n0\n1\n" + std::string(1100, 'a') + "\n0\nENDSEC\n0\nEOF\n";
    const struct
    {
        const char* name;
        const char* kind;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"text.dxf", "dxf", text, ";  text.dxf: line 10: line of 1100 bytes"},
        {"cut.dxf", "dxf", lf.substr(0, lf.size() / 2), ";  cut.dxf: line "},
        {"marked.dxf", "dxf", "\xfe\xff" + lf, ";  marked.dxf: line 1: line of "},
        {"wide.dxf", "dxf", std::string("0\0\n\0", 4), ";  wide.dxf: line 1: zero byte"},
        {"nan.plt", "hpgl", "IN;\nPD1" + std::string(400, '0') + ",0;\n", ";  nan.plt: line 2: PD parameters"},
        {"wide.plt", "hpgl", std::string("I\0N\0;\0", 6), ";  wide.plt: line 1: zero byte"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = (dir.path / c.name).string();
        std::ofstream(path, std::ios::binary) << c.bytes;
        RunResult r = ImportRun(std::string("--kind ") + c.kind + " '" + path + "'");
        EXPECT_EQ(r.exitCode, 1);
        ASSERT_EQ(r.out.size(), 3u);
        EXPECT_EQ(r.out[0], "%");
        EXPECT_EQ(r.out[1].rfind(c.reason, 0), 0u) << r.out[1];
        EXPECT_EQ(r.out[2], "%");
    }
}
} // namespace
