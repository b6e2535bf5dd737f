/*
 * Scans whole programs line by line through LineReaderCls::ReadSubs and checks which O-word
 * definitions end up in the program state, with their line and kind, and which lines stop the scan
 * with which message. Scanner wires a reader to a block, an error log and a state of its own and
 * feeds it the lines. Definitions stay in that state from line to line, so the cases use a new
 * Scanner each to start with an empty table.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "interp/InterpState.h"
#include "interp/LineReader.h"
#include "interp/SystemParams.h"
#include "TestSupport.h"

using namespace Interpreter;

namespace
{

// The members point at one another (the context at the state and the errors, the reader at
// lineNumber), so a copy would still refer to the first object. The block and the errors stand
// before the reader because its constructor takes them.
struct Scanner
{
    BlockCls block;
    ErrorLogCls errors;
    ProgramStateCls state;
    SystemParamsContext context;
    LineReaderCls reader;
    int frame0Line = 0;
    int lineNumber = 0;
    char buffer[600];

    Scanner() : reader(block, errors)
    {
        errors.Initialise(&block, &frame0Line);
        context.state = &state;
        context.errors = &errors;
        reader.LinkValues(&context);
        reader.lineNumber = &lineNumber;
    }

    // Scans the lines as the interpreter does before a run: 0 when the scan
    // went through (to the end or the closing "%"), else the failing code.
    int Scan(const std::vector<std::string>& lines, int* stoppedAt = nullptr)
    {
        // Back to the state before a program has started; the state decides whether a "%" opens
        // the program or closes it.
        state.readerState = 0;
        for (size_t i = 0; i < lines.size(); ++i)
        {
            // Lines count from 0. The reader sees the number through its pointer, so it must be
            // set before ReadSubs runs.
            lineNumber = (int)i;
            // A line longer than 599 characters is cut here to fit the buffer.
            std::snprintf(buffer, sizeof(buffer), "%s", lines[i].c_str());
            errors.Clear();
            const int r = reader.ReadSubs(buffer);
            // The code -1 is the closing "%", a normal end, so it is turned into 0.
            if (r == -1)
            {
                if (stoppedAt != nullptr)
                    *stoppedAt = (int)i;
                return 0;
            }
            if (r != 0)
            {
                if (stoppedAt != nullptr)
                    *stoppedAt = (int)i;
                return r;
            }
        }
        // Running out of lines leaves stoppedAt as the caller set it.
        return 0;
    }
};

std::vector<std::string> ReadFixture(const char* name)
{
    std::vector<std::string> lines;
    std::ifstream in(TestSupport::FixturePath("interp", std::string("values/") + name));
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

} // namespace

TEST(ReadSubs, ScriptBlocksAreSkipped)
{
    const std::vector<std::string> lines = ReadFixture("subs_with_script.nc");
    // A fixture that could not be opened gives an empty list, which fails here.
    ASSERT_GT(lines.size(), 10u);
    Scanner s;
    int stopped = -1;
    ASSERT_EQ(s.Scan(lines, &stopped), 0) << s.errors.GetMessage() << " at line " << stopped;
    EXPECT_EQ(lines[(size_t)stopped], "%") << "the closing % ends the scan";
    EXPECT_EQ(s.state.readerState, 1);

    struct Expected
    {
        const char* name;
        int line;
        int kind;
    } expected[] = {
        {"100", 2, OWordCls::kSub},
        {"probe tool", 11, OWordCls::kSub},
        {"300", 12, OWordCls::kLabel},
        {"400", 17, OWordCls::kLabel},
    };
    // The exact count shows that nothing else in the fixture, script text included, was taken for
    // a definition.
    EXPECT_EQ(s.state.oWords.Count(), 4);
    for (const Expected& e : expected)
    {
        OWordCls* entry = s.state.oWords.FindOWord(e.name);
        ASSERT_NE(entry, nullptr) << e.name;
        EXPECT_EQ(entry->line, e.line) << e.name;
        EXPECT_EQ(entry->kind, e.kind) << e.name;
    }
}

TEST(ReadSubs, DefinitionsAndErrors)
{
    Scanner s;
    EXPECT_NE(s.Scan({"O100 sub", "O100 endsub", "O100 sub"}), 0);
    EXPECT_STREQ(s.errors.GetMessage(), "O-word with same name exists '100'");
    EXPECT_NE(s.errors.GetTrailText().find("ReadSubs"), std::string::npos) << s.errors.GetTrailText();

    Scanner t;
    EXPECT_NE(t.Scan({"G0", "O100 sub", "O100 (bare)"}), 0) << "a bare label counts as a definition";

    Scanner u;
    int stopped = -1;
    EXPECT_NE(u.Scan({"!{", "x=1", "!x"}, &stopped), 0);
    EXPECT_STREQ(u.errors.GetMessage(), "Unknown character 'x'");

    Scanner v;
    EXPECT_EQ(v.Scan({"G0 X1\x01"}), 0) << "characters after the first are not checked";
    Scanner w;
    EXPECT_NE(w.Scan({"\x7f G0"}), 0);
    EXPECT_STREQ(w.errors.GetMessage(), "Invalid character");

    Scanner x;
    // With a subroutine frame active a definition is refused, though the same line scans well in
    // frame 0.
    x.state.frameIndex = 1;
    EXPECT_NE(x.Scan({"O100 sub"}), 0);
    EXPECT_STREQ(x.errors.GetMessage(), "Unexpected");

    Scanner y;
    EXPECT_NE(y.Scan({"Oabc sub"}), 0);
    // A label without angle brackets must be a number; the blank at the end belongs to the
    // message.
    EXPECT_STREQ(y.errors.GetMessage(), "Invalid number ");

    // Calls and control flow define nothing; a "%" before the program starts it.
    Scanner z;
    EXPECT_EQ(z.Scan({"%", "O100 call", "O200 if [1]", "(O300 sub)", ""}), 0);
    EXPECT_EQ(z.state.oWords.Count(), 0);
}
