// What no import may read: a named pipe without a writer, /dev/zero, a folder
// and a socket are refused unopened with the reason, by the readers and by
// every kind of import-run (which then ends at once, failed); a drawing too
// large for the memory the process has ends its import with "out of memory".

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GcodeRunCall.h"
#include "NotAFileSupport.h"
#include "TestSupport.h"
#include "core/SafeFile.h"
#include "import/Gerber2GCode.h"
#include "import/ImportFrame.h"

namespace
{
using GcodeRunCall::Output;
using GcodeRunCall::ToolFolder;
using NotAFileSupport::NotAFiles;

std::string Joined(const Output& o)
{
    std::string all;
    for (const std::string& line : o.out)
        all += line + "\n";
    return all + o.err;
}

// The readers themselves: each refusal names what the path is, at once.
TEST(NotAFileImport, ReadersRefuseWhatIsNoRegularFile)
{
    NotAFiles paths(".dxf");
    ASSERT_TRUE(paths.Complete());
    TestSupport::Watchdog watchdog("reading what is no regular file", 60);
    for (const NotAFileSupport::Case& c : paths.cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NotARegularFile(c.path.c_str()), c.reason);
        std::string text, why;
        juce::String error;
        EXPECT_EQ(ImportFrame::ReadFile(juce::String::fromUTF8(c.path.c_str()), text, error),
                  ImportFrame::FileRead::Refused);
        EXPECT_EQ(error.toStdString(), c.reason);
        EXPECT_TRUE(text.empty());
        FileBytes bytes;
        EXPECT_FALSE(Gerber2GCode::ReadFileBytes(juce::String::fromUTF8(c.path.c_str()), bytes, &why));
        EXPECT_EQ(why, c.reason);
        EXPECT_FALSE(ReadInputFile(c.path.c_str(), bytes, &why));
        EXPECT_EQ(why, c.reason);
        EXPECT_EQ(OpenInputFile(c.path.c_str(), &why), nullptr);
        EXPECT_EQ(why, c.reason);
    }
    // A missing file is just not there; a regular one (also through a link)
    // reads whole.
    const std::string missing = paths.dir.path.string() + "/missing.dxf";
    std::string why = "x";
    FileBytes bytes;
    EXPECT_EQ(NotARegularFile(missing.c_str()), "");
    EXPECT_FALSE(ReadInputFile(missing.c_str(), bytes, &why));
    EXPECT_EQ(why, "");
    const std::string file = paths.dir.path.string() + "/part.dxf";
    const std::string link = paths.dir.path.string() + "/part-link.dxf";
    std::ofstream(file) << "0\nEOF\n";
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    for (const std::string& path : {file, link}) {
        ASSERT_TRUE(ReadInputFile(path.c_str(), bytes, &why)) << path;
        EXPECT_EQ(std::string(bytes.data(), bytes.size()), "0\nEOF\n");
        EXPECT_EQ(why, "");
    }
}

class NotAFileImportRun : public ::testing::Test
{
protected:
    ToolFolder tool{IMPORT_RUN_PATH, "brev-import-run"};

    Output Import(const std::string& kind, const std::string& path, const std::string& before = "") const
    {
        return tool.Call("--kind " + kind + " '" + path + "'", before + NotAFileSupport::Deadline());
    }
};

const char* const kKinds[] = {"csv", "paths", "dxf", "hpgl", "gerber", "drill"};

// Every kind ends at once, failed, with the reason; none waits for a writer
// or reads /dev/zero until the memory is gone.
TEST_F(NotAFileImportRun, EveryKindRefusesWhatIsNoRegularFile)
{
    for (const char* kind : kKinds) {
        NotAFiles paths(std::string(".") + kind);
        ASSERT_TRUE(paths.Complete());
        for (const NotAFileSupport::Case& c : paths.cases) {
            SCOPED_TRACE(std::string(kind) + ", " + c.what);
            const Output o = Import(kind, c.path);
            EXPECT_EQ(o.exitCode, 1) << Joined(o);
            EXPECT_NE(Joined(o).find(c.reason), std::string::npos) << Joined(o);
        }
    }
}

// The export reads its program as the program load does.
TEST_F(NotAFileImportRun, ExportRefusesAProgramThatIsNoRegularFile)
{
    NotAFiles paths(".nc");
    ASSERT_TRUE(paths.Complete());
    for (const NotAFileSupport::Case& c : paths.cases) {
        SCOPED_TRACE(c.what);
        const Output o = tool.Call("--export csv --out '" + (tool.dir.path / "out.csv").string() + "' '" + c.path + "'",
                                   NotAFileSupport::Deadline());
        EXPECT_EQ(o.exitCode, 1) << Joined(o);
        EXPECT_NE(o.err.find("unable to read the program " + c.path + ": " + c.reason), std::string::npos) << o.err;
    }
}

// A drawing larger than the memory the process may take ends its import
// with the reason; the process itself goes on to its end.
TEST_F(NotAFileImportRun, DrawingTooLargeForMemoryEndsTheImport)
{
    for (const char* kind : kKinds) {
        SCOPED_TRACE(kind);
        const std::string path = (tool.dir.path / (std::string("large.") + kind)).string();
        ASSERT_TRUE(NotAFileSupport::MakeSparseFile(path, NotAFileSupport::kTooLargeBytes));
        const Output o = Import(kind, path, NotAFileSupport::LimitedMemoryWords());
        std::filesystem::remove(path);
        EXPECT_EQ(o.exitCode, 1) << Joined(o);
        EXPECT_NE(Joined(o).find("out of memory"), std::string::npos) << Joined(o);
    }
}
} // namespace
