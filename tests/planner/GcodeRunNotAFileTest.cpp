// gcode-run on what is no program file: a named pipe without a writer,
// /dev/zero, a folder and a socket end the run at once, failed, with the
// reason on standard error (none waits for a writer or reads on for good).

#include <gtest/gtest.h>

#include <string>

#include "GcodeRunCall.h"
#include "NotAFileSupport.h"

TEST(GcodeRunNotAFile, RefusedAtOnceWithTheReason)
{
    NotAFileSupport::NotAFiles paths(".nc");
    ASSERT_TRUE(paths.Complete());
    const GcodeRunCall::ToolFolder tool(GCODE_RUN_PATH, "brev-gcode-run");
    for (const NotAFileSupport::Case& c : paths.cases) {
        SCOPED_TRACE(c.what);
        for (const char* engine : {"", "--engine "}) {
            const GcodeRunCall::Output o = tool.Call(engine + ("'" + c.path + "'"), NotAFileSupport::Deadline());
            EXPECT_EQ(o.exitCode, 1) << engine;
            EXPECT_TRUE(o.out.empty()) << engine;
            EXPECT_EQ(o.err, "Unable to open file: " + c.path + ": " + c.reason + "\n") << engine;
        }
    }
}
