// The Gerber import through the built import-run: real copper layers (the
// examples of the Gerber viewer package) import finished and without error
// lines; a layer written on one line gives the same program; a file with an
// error ends as failed with its comment lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GcodeRunCall.h"
#include "TestSupport.h"

namespace
{
using GcodeRunCall::Output;
using GcodeRunCall::ToolFolder;

const std::string kExamples = "/usr/share/doc/gerbv/examples/";

class GerberImportRun : public ::testing::Test
{
protected:
    ToolFolder tool{IMPORT_RUN_PATH, "brev-import-run"};

    Output Gerber(const std::string& path, const std::string& more = "") const
    {
        return tool.Call("--kind gerber --option CutModeToolDiameter=0.2 " + more + " '" + path + "'");
    }
};

bool HasError(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        if (line.find(";ERROR") != std::string::npos)
            return true;
    return false;
}

TEST_F(GerberImportRun, ExamplesImportWithoutErrors)
{
    for (const char* name : {"protel-pnp/SE_SG_IF_V2.GBL", "am-test/am-test.gbx", "eaglecad1/top-cop.gbx",
                             "thermal/dsp.GP1", "polarity/6_vbat.gbr", "dan/top_sr.gbx",
                             "hellboard/hellboard.front.gbr"}) {
        SCOPED_TRACE(name);
        const Output o = Gerber(kExamples + name, "--option MarkPadsCircle=1 --option CutModeCenterline=1");
        EXPECT_EQ(0, o.exitCode) << o.err;
        EXPECT_FALSE(HasError(o.out));
        EXPECT_GT(o.out.size(), 100u);
    }
}

TEST_F(GerberImportRun, LayerOnOneLineGivesTheSameProgram)
{
    const std::string path = kExamples + "protel-pnp/SE_SG_IF_V2.GTL";
    std::string text = TestSupport::ReadAll(path);
    std::string oneLine;
    for (char c : text)
        if (c != '\n' && c != '\r')
            oneLine += c;
    const std::string clearing = "--option ClearCopperEnabled=1 --option ClearCopperBorder=1";
    const Output split = Gerber(path, clearing);
    const Output joined = Gerber(tool.Program("one-line.gtl", oneLine), clearing);
    EXPECT_EQ(0, split.exitCode) << split.err;
    EXPECT_FALSE(HasError(split.out));
    EXPECT_GT(split.out.size(), 10000u);
    EXPECT_TRUE(split.out == joined.out);
}

// Bytes after the end code are no statements: a file padded with zero bytes
// after its M02 imports as the same file without them, and the log says how
// many bytes were left.
TEST_F(GerberImportRun, ZeroBytesAfterTheEndAreLeft)
{
    const std::string options = "--option MarkPadsCircle=1 --option CutModeCenterline=1";
    const std::string fixtures = TestSupport::FixturePath("import", "gerber").string();
    const Output small = Gerber(fixtures + "/small.gbr", options);
    const Output padded = Gerber(fixtures + "/zero-padded.gbr", options);
    EXPECT_EQ(0, padded.exitCode) << padded.err;
    EXPECT_FALSE(HasError(padded.out));
    EXPECT_NE(padded.err.find("log Gerber import of " + fixtures + "/zero-padded.gbr: the 512 bytes after the end "
                              "code on line 13 were left unread"),
              std::string::npos)
        << padded.err;
    EXPECT_EQ(small.err.find("were left unread"), std::string::npos) << small.err;
    ASSERT_EQ(0, small.exitCode) << small.err;
    EXPECT_TRUE(small.out == padded.out);

    // A real board, written once as it is and once padded as some writers
    // pad their files.
    const std::string board = TestSupport::ReadAll(kExamples + "protel-pnp/SE_SG_IF_V2.GBL");
    ASSERT_NE(board.find("M02*"), std::string::npos);
    const Output plain = Gerber(tool.Program("board.gbl", board), options);
    const Output zeros = Gerber(tool.Program("board.gbl", board + std::string(4096, '\0')), options);
    EXPECT_EQ(0, zeros.exitCode) << zeros.err;
    EXPECT_GT(zeros.out.size(), 100u);
    EXPECT_TRUE(plain.out == zeros.out);
    EXPECT_NE(zeros.err.find("were left unread"), std::string::npos) << zeros.err;

    // The layers of the ekf2 example are padded so: the padding no longer
    // refuses them; what ends them is their own broken aperture on line 98.
    const std::string l1 = kExamples + "ekf2/l1.grb";
    const Output ekf = Gerber(l1);
    EXPECT_EQ(1, ekf.exitCode);
    EXPECT_EQ((std::vector<std::string>{"%", ";ERROR: AD; line:98", "%"}), ekf.out);
    EXPECT_NE(ekf.err.find("log Gerber import of " + l1 + ": the 476 bytes after the end code on line 25815 were "
                           "left unread"),
              std::string::npos)
        << ekf.err;
}

TEST_F(GerberImportRun, AnErrorEndsAsFailedWithItsLines)
{
    const Output o = Gerber(TestSupport::FixturePath("import", "gerber").string() + "/error.gbr", "--messages");
    EXPECT_EQ(1, o.exitCode);
    EXPECT_EQ((std::vector<std::string>{"%", ";ERROR: G; line:5", "%"}), o.out);
    EXPECT_NE(std::string::npos, o.err.find("state 6"));
    const Output missing = Gerber("/nonexistent/board.gbr");
    EXPECT_EQ(1, missing.exitCode);
    EXPECT_TRUE(missing.out.empty());
}
} // namespace
