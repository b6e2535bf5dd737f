// gScript: the start-up run of "Kinematics.txt", the Forward and Inverse
// calls, and the position objects handed to scripts.

#include <cwchar>

#include "ScriptTestSupport.h"
#include "core/Position9.h"
#include "core/Vector3.h"
#include "script/ScriptKinematics.h"
#include "script/ScriptPosition.h"
#include "settings/SettingsStruct.h"
#include "core/Report.h"

using Interpreter::CallScriptForward;
using Interpreter::CallScriptInverse;
using Interpreter::InitKinematicsScript;
using namespace ScriptTest;

namespace {

// Searching the log for this text tells a failed start-up from one that found nothing to run,
// since both leave the script unevaluated.
const char* const kFailLine = "ERROR: Kinematics failed to initialize";

// A temporary profile "P" whose folder may hold a "Kinematics.txt".
class KinematicsScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(gScript, nullptr);
        // The saved copies start zero-filled and are one element longer than the count copied
        // here, so they stay terminated even when the source fills the whole count.
        std::wcsncpy(savedPath, gSettings.profilePath, 4095);
        std::wcsncpy(savedName, gSettings.profileName, 4096);
        // getFullPathName ends without a separator, so the slash is added here. The string is kept
        // in a local because toWideCharPointer points into its storage.
        const juce::String folder = temp.Get().getFullPathName() + "/";
        std::wcsncpy(gSettings.profilePath, folder.toWideCharPointer(), 4095);
        std::wcsncpy(gSettings.profileName, L"P", 4096);
        temp.File("P").createDirectory();
        Report::ClearLog();
    }
    void TearDown() override
    {
        // The settings and gScript are globals, so the old path and name go back and the heap is
        // renewed. Otherwise a Forward defined by one test would still answer in the next.
        std::wcsncpy(gSettings.profilePath, savedPath, 4095);
        std::wcsncpy(gSettings.profileName, savedName, 4096);
        gScript->Reset();
    }
    // Replaces any earlier text, so a test can start up repeatedly with different scripts.
    void WriteScript(const std::string& text) { temp.Write("P/Kinematics.txt", text); }

    // Deleted with the fixture, after TearDown has pointed the settings away from it.
    TempFolder temp;
    wchar_t savedPath[4096] = {};
    wchar_t savedName[4097] = {};
};

// Calling Math.Sqrt and the global IsFinite also shows that the Math group is registered in
// gScript. Inverse undoes only X and reports a result that is not finite by returning false.
const char* const kDoubling =
    "function Forward(a, b) { b.X = a.X * 2; b.W = a.W + Math.Sqrt(4); return true; }\n"
    "function Inverse(a, b) { b.X = a.X / 2; return IsFinite(b.X); }\n";

TEST_F(KinematicsScript, StartUpRunsTheProfileScript)
{
    WriteScript(kDoubling);
    ASSERT_TRUE(InitKinematicsScript());
    EXPECT_TRUE(gScript->IsEvaluated());
    EXPECT_FALSE(Report::LogContains(kFailLine));

    Position9 a = Position9::FromValues(1, 2, 3, 4, 5, 6, 7, 8, 9);
    Position9 b;
    // The call gives 0 when the script function returns true, and 1 otherwise. Here X is 1 * 2 = 2
    // and W is 9 + sqrt(4) = 11.
    EXPECT_EQ(CallScriptForward(true, a, b), 0);
    EXPECT_EQ(b.x, 2);
    EXPECT_EQ(b.w, 11);
    EXPECT_EQ(b.y, 0);  // untouched

    Position9 c;
    EXPECT_EQ(CallScriptInverse(true, b, c), 0);
    EXPECT_EQ(c.x, 1);
    // Half of infinity is still infinity, so IsFinite makes Inverse return false.
    b.x = std::numeric_limits<double>::infinity();
    EXPECT_EQ(CallScriptInverse(true, b, c), 1);  // a false result

    // Script kinematics switched off: nothing is called.
    Position9 d;
    // Forward is loaded and succeeded above with the same input, so the 1 can come only from the
    // switch.
    EXPECT_EQ(CallScriptForward(false, a, d), 1);
    EXPECT_EQ(d.x, 0);
}

TEST_F(KinematicsScript, FailingScriptIsResetAndLogged)
{
    // The first line is valid by itself, but the text is compiled as a whole. The syntax error in
    // the second line therefore keeps Forward from being defined, and the call below gives 1.
    WriteScript("function Forward(a, b) { return true; }\nvar broken = ;\n");
    EXPECT_FALSE(InitKinematicsScript());
    EXPECT_TRUE(Report::LogContains(kFailLine));
    EXPECT_TRUE(Report::LogContains("SyntaxError"));
    EXPECT_FALSE(gScript->IsEvaluated());
    // The reset after the failure also clears the error, so its message can be found only in the
    // log.
    EXPECT_EQ(gScript->GetError(), nullptr);
    Position9 a, b;
    EXPECT_EQ(CallScriptForward(true, a, b), 1);

    Report::ClearLog();
    // This text compiles and fails only when run, the other way a start-up can go wrong. The log
    // was cleared first so that the earlier failure cannot satisfy the checks.
    WriteScript("throw new Error('no model');\n");
    EXPECT_FALSE(InitKinematicsScript());
    EXPECT_TRUE(Report::LogContains(kFailLine));
    EXPECT_TRUE(Report::LogContains("no model"));
}

TEST_F(KinematicsScript, MissingOrEmptyFileRunsNothing)
{
    // The fixture creates the profile folder but no script in it. A missing file counts as
    // success, as does the empty one written next.
    EXPECT_TRUE(InitKinematicsScript());
    EXPECT_FALSE(gScript->IsEvaluated());
    WriteScript("");
    EXPECT_TRUE(InitKinematicsScript());
    EXPECT_FALSE(gScript->IsEvaluated());
    EXPECT_FALSE(Report::LogContains(kFailLine));
    Position9 a, b;
    EXPECT_EQ(CallScriptForward(true, a, b), 1);
}

TEST_F(KinematicsScript, CallFailuresGiveOne)
{
    WriteScript("var Inverse = 5;\n"
                "function Forward(a, b) { if (a.X > 0) throw new Error('unreachable'); return a.X < 0; }\n");
    ASSERT_TRUE(InitKinematicsScript());
    Position9 a, b;
    a.x = 1;
    EXPECT_EQ(CallScriptForward(true, a, b), 1);  // raises
    a.x = 0;
    EXPECT_EQ(CallScriptForward(true, a, b), 1);  // returns false
    a.x = -1;
    EXPECT_EQ(CallScriptForward(true, a, b), 0);
    EXPECT_EQ(CallScriptInverse(true, a, b), 1);  // not a function
}

// A script that keeps a position object reads 0 from it later instead of
// memory that belonged to an earlier call, even when it froze the object.
TEST_F(KinematicsScript, KeptPositionObjectsAreDetached)
{
    // Object.freeze returns the same object, and freezing does not stop accessors from running.
    // The later write of 99 must be dropped and the read must give 0.
    WriteScript("var kept;\n"
                "function Forward(a, b) { kept = Object.freeze(a); b.X = a.X; return true; }\n"
                "function Inverse(a, b) { kept.X = 99; b.X = kept.X; b.Y = 1; return true; }\n");
    ASSERT_TRUE(InitKinematicsScript());
    Position9 out;
    {
        // The position lives only in this block, so the kept object would refer to dead storage if
        // it were not detached after the call.
        Position9 a = Position9::FromValues(5, 0, 0, 0, 0, 0, 0, 0, 0);
        EXPECT_EQ(CallScriptForward(true, a, out), 0);
        EXPECT_EQ(out.x, 5);
    }
    Position9 in;
    EXPECT_EQ(CallScriptInverse(true, in, out), 0);
    // X falls from 5 to 0, while Y becoming 1 shows that Inverse ran to its end.
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.y, 1);
}

// Position objects: accessors, toString, the three-axis form.
struct PositionFixture {
    // Both are borrowed. The script objects read and write these very positions, which must
    // outlive any use of p9 and p3.
    Position9* nine;
    Vector3* three;
};

// Each put pops the value just pushed, so the stack stays balanced and the function returns no
// results.
duk_ret_t PushPositions(duk_context* ctx, void* udata)
{
    auto* p = static_cast<PositionFixture*>(udata);
    Interpreter::PushScriptPosition(ctx, p->nine);
    duk_put_global_string(ctx, "p9");
    Interpreter::PushScriptPosition3(ctx, p->three);
    duk_put_global_string(ctx, "p3");
    Interpreter::PushScriptPosition(ctx, nullptr);
    duk_put_global_string(ctx, "none");
    return 0;
}

TEST(ScriptPosition, AccessorsAndText)
{
    Interpreter::ScriptCls script(nullptr, true, true, false, false, false);
    Position9 nine = Position9::FromValues(1, 2, 3, 4, 5, 6, 7, 8, -9.5);
    Vector3 three;
    three.x = 1.5;
    three.y = 0;
    three.z = -2;
    PositionFixture fixture{&nine, &three};
    // The protected call turns an error raised while pushing into a return code. It asks for one
    // result and gets none, so Duktape fills in undefined, which the next line removes.
    ASSERT_EQ(duk_safe_call(script.GetContext(), PushPositions, &fixture, 0, 1), 0);
    duk_set_top(script.GetContext(), 0);

    EXPECT_EQ(EvalText(script, "p9.toString()"),
              "X1.000000 Y2.000000 Z3.000000 A4.000000 B5.000000 C6.000000 U7.000000 V8.000000 W-9.500000");
    EXPECT_EQ(EvalText(script, "String(p3)"), "X1.500000 Y0.000000 Z-2.000000");
    // 1 + -9.5 = -8.5 shows that the accessors give numbers; texts would have been joined.
    EXPECT_EQ(EvalText(script, "p9.X + p9.W"), "-8.5");
    EXPECT_EQ(EvalText(script, "typeof p3.W + ' ' + Object.keys(p3).length"), "undefined 3");

    // The closing 0 is the value of the whole expression, so any other text means that an
    // assignment raised. The text 'x' is stored as NaN.
    ASSERT_EQ(EvalText(script, "p9.B = 50; p9.V = 'x'; p3.Z = 7; 0"), "0");
    EXPECT_EQ(nine.b, 50);
    EXPECT_TRUE(std::isnan(nine.v));
    EXPECT_EQ(three.z, 7);

    // A getter taken from a nine-axis object and called on a three-axis one
    // does not read beyond the three axes.
    EXPECT_EQ(EvalText(script, "Object.getOwnPropertyDescriptor(p9, 'W').get.call(p3)"), "0");
    EXPECT_EQ(EvalText(script, "Object.getOwnPropertyDescriptor(p9, 'W').get.call({})"), "0");
    // An object pushed for a null position still has all nine axes, each reading 0.
    EXPECT_EQ(EvalText(script, "none.X + ' ' + none"),
              "0 X0.000000 Y0.000000 Z0.000000 A0.000000 B0.000000 C0.000000 U0.000000 V0.000000 W0.000000");
}

}  // namespace
