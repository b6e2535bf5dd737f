// The program's comment commands as the engine carries them out: status
// text, dialog, standard output, the user's log file, and programs started
// by a comment (the whitelist, arguments, missing programs, waiting and
// being stopped). Files live in a temporary folder.

#include "EngineTestSupport.h"
#include "core/Report.h"

#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "machinecmds/MachineCommands.h"

using namespace EngineTest;
using MotionCmd::Data;

namespace
{
// Builds the record of one comment command. At most kTextChars - 1 characters of the text are
// taken; a longer text is cut.
Data Comment(int command, const std::string& text)
{
    Data r;
    r.type = MotionCmd::Comment;
    r.comment.subCommand = command;
    std::strncpy(r.comment.text, text.c_str(), MotionCmd::kTextChars - 1);
    return r;
}

// The tests also use this on a file that does not exist and expect an empty string then.
std::string FileText(const std::filesystem::path& path)
{
    return TestSupport::ReadAll(path);
}

// A shell script in dir, executable.
std::string Script(const std::filesystem::path& dir, const std::string& name, const std::string& body)
{
    const std::filesystem::path path = dir / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
    return path.string();
}

// Replaces the whole whitelist. Each char is widened on its own, so the text has to be plain
// ASCII; at most 1039 characters are taken.
void SetWhitelist(const std::string& text)
{
    std::wstring wide(text.begin(), text.end());
    std::wcsncpy(gSettings.gcodeExecWhitelist, wide.c_str(), 1039);
}
} // namespace

// Starts each test with a connected engine and an empty temporary folder for logs and scripts.
class EngineComments : public EngineOutput
{
protected:
    void SetUp() override
    {
        EngineOutput::SetUp();
        Connect();
    }
    // Expects the command to be accepted even where its file or program is refused. The tests look
    // for a refusal in the report's log and status text, not in the result of Send.
    void Run(int command, const std::string& text) { EXPECT_TRUE(Send(Comment(command, text))); }

    TestSupport::TempDir dir{"brev-comments"};
};

TEST_F(EngineComments, StatusTextAndPrint)
{
    Run(MotionCmd::CommentMsg, "Tool 3 please");
    EXPECT_EQ(Report::StatusText(), "Tool 3 please");
    EXPECT_EQ(engine->GetStatusText(), "Tool 3 please");
    Run(MotionCmd::CommentPrint, "printed line");
    EXPECT_TRUE(Report::LogContains("printed line"));
    // Each comment command goes out as a marker first, in program order.
    EXPECT_EQ(fake.Executed(240, 0).size(), 2u);
}

TEST_F(EngineComments, LogFileOpenWriteAppendClose)
{
    const std::filesystem::path log = dir.path / "job.log";
    Run(MotionCmd::CommentLogOpen, log.string());
    Run(MotionCmd::CommentLog, "one");
    Run(MotionCmd::CommentLog, "two");
    // The blanks around the name have to be trimmed, and the log is still open from the first
    // command. Appending must keep "one" and "two".
    Run(MotionCmd::CommentLogAppend, " " + log.string() + " ");
    Run(MotionCmd::CommentLog, "three");
    Run(MotionCmd::CommentLogClose, "");
    // With no log open the command is still accepted, but its text goes nowhere.
    Run(MotionCmd::CommentLog, "not written");
    EXPECT_EQ(FileText(log), "one\ntwo\nthree\n");
    // Opening, unlike appending, starts the file afresh: only "again" is left of it.
    Run(MotionCmd::CommentLogOpen, log.string());
    Run(MotionCmd::CommentLog, "again");
    Run(MotionCmd::CommentLogClose, "");
    EXPECT_EQ(FileText(log), "again\n");
}

TEST_F(EngineComments, FileNamesThatAreRefused)
{
    const std::filesystem::path profile = ProfileFolder();
    std::filesystem::create_directories(profile / "Scripts");
    // Both files get known contents, so that the checks after the loop can tell whether a refused
    // command touched them. Settings.settings is deliberately not created: its name alone has to
    // be refused.
    std::ofstream(profile / "Parameters.txt") << "_old 1\n";
    std::ofstream(profile / "Scripts" / "_Start.gcode") << "G0 X0\n";
    struct Case
    {
        const char* what;
        std::string name;
        std::string reason;
    };
    // Each name comes with a part of the message expected for it. The "sub/" folder does not
    // exist, so its slash alone has to mark it as a folder.
    const Case cases[] = {
        {"empty", "", "File name is missing"},
        {"blank", "   ", "File name is missing"},
        {"a folder", dir.path.string(), "is a folder"},
        {"a folder by its slash", (dir.path / "sub/").string(), "is a folder"},
        {"the profile's parameters", (profile / "Parameters.txt").string(), "is a file of the profile"},
        {"a command script", (profile / "Scripts" / "_Start.gcode").string(), "is a file of the profile"},
        {"the settings", (profile / "Settings.settings").string(), "is a file of the profile"},
        {"in a missing folder", (dir.path / "none" / "x.log").string(), "Unable to open file"},
    };
    for (const Case& c : cases) {
        for (int command : {MotionCmd::CommentLogOpen, MotionCmd::CommentLogAppend}) {
            // Cleared before each command, or a reason logged by the one before could satisfy the
            // check.
            Report::ClearLog();
            Run(command, c.name);
            // Had the refused file been opened after all, this line would end up in it and the
            // checks after the loop would fail.
            Run(MotionCmd::CommentLog, "overwritten");
            EXPECT_TRUE(Report::LogContains(c.reason)) << c.what;
        }
        Report::ClearLog();
        // The probe log has to refuse the same names for the same reasons.
        Run(MotionCmd::CommentProbeOpen, c.name);
        EXPECT_TRUE(Report::LogContains(c.reason)) << c.what << " (probe log)";
    }
    EXPECT_EQ(FileText(profile / "Parameters.txt"), "_old 1\n");
    EXPECT_EQ(FileText(profile / "Scripts" / "_Start.gcode"), "G0 X0\n");
    EXPECT_FALSE(std::filesystem::exists(profile / "Settings.settings"));
}

TEST_F(EngineComments, DialogTitleAndMessage)
{
    struct Case
    {
        std::string text, title, message;
    };
    // The first bar parts the title from the message, and later bars stay in the message. A text
    // that begins with a bar has no title and keeps the bar.
    const Case cases[] = {
        {"Tool change|Insert tool 4|then press OK", "Tool change", "Insert tool 4|then press OK"},
        {"Just a message", "", "Just a message"},
        {"|starts with a bar", "", "|starts with a bar"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        Run(MotionCmd::CommentMsgDlg, c.text);
        const std::vector<MotionEngine::Alert> alerts = MotionEngine::GetPendingAlerts();
        // Exactly one alert is pending in each round, because the round before answered its own.
        ASSERT_EQ(alerts.size(), 1u) << c.text;
        EXPECT_EQ(alerts[0].icon, MotionEngine::AlertIcon::Info);
        EXPECT_EQ(alerts[0].title, c.title) << c.text;
        EXPECT_EQ(alerts[0].message, c.message) << c.text;
        EXPECT_TRUE(engine->IsDialogOpen());
        // The second argument tells Escape (true) from OK (false). An answer uses up the alert, so
        // the same id is turned down the second time.
        EXPECT_TRUE(MotionEngine::AnswerAlert(alerts[0].id, false));
        EXPECT_FALSE(engine->IsDialogOpen());
        EXPECT_FALSE(MotionEngine::AnswerAlert(alerts[0].id, false)) << "answered once";
    }
}

TEST_F(EngineComments, EscapeStopsTheMachineAndReleasesAStop)
{
    Run(MotionCmd::CommentMsgDlg, "Check|the part");
    std::vector<MotionEngine::Alert> alerts = MotionEngine::GetPendingAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    // Emptied so that the count below holds only what the answer sets off.
    fake.ClearRecord();
    EXPECT_TRUE(MotionEngine::AnswerAlert(alerts[0].id, true));
    // The stop's exchange runs on the stop thread: the caller waits for it
    // only a short while, and a loaded machine may take longer.
    EXPECT_TRUE(WaitFor([&] { return fake.Executed(3, 1).size() == 1u; }, 10.0)) << "the emergency stop";
    EXPECT_FALSE(engine->IsDialogOpen());

    // OK does nothing of the kind.
    MotionEngine::ShowAlertWindowAsync("Error", "Something");
    alerts = MotionEngine::GetPendingAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    fake.ClearRecord();
    MotionEngine::AnswerAlert(alerts[0].id, false);
    // Without a second argument, so no command 3 of either kind, stop (1) or release (2), may have
    // gone out.
    EXPECT_TRUE(fake.Executed(3).empty());

    // The emergency-stop command releases the stop once the engine holds a
    // hard stop.
    ASSERT_TRUE(engine->SetCtrlStopHard());
    fake.ClearRecord();
    On_Machine_EmergencyStop();
    EXPECT_TRUE(WaitFor([&] { return fake.Executed(3, 2).size() == 1u; }, 10.0)) << "the release";
}

TEST_F(EngineComments, ProgramsFromTheWhitelist)
{
    // The script writes its first argument to ran.txt beside itself. That the file exists shows
    // that the program ran, and its content shows how the command line was split.
    const std::string marker = Script(dir.path, "marker.sh", "echo \"$1\" > \"$(dirname \"$0\")/ran.txt\"");
    const std::filesystem::path ran = dir.path / "ran.txt";
    struct Case
    {
        const char* what;
        std::string whitelist;
        std::string command;
        bool runs;
        std::string log;
    };
    // Entries are parted by semicolons and match either the file name or the full path, but only
    // as a whole: "marker.shx" does not admit marker.sh. With a quote left open, the rest of the
    // line counts as the program's name, so " one" appears in the message. The last row passes the
    // whitelist and fails only because the program is missing.
    const Case cases[] = {
        {"listed by name", "other; marker.sh", "\"" + marker + "\" \"two words\"", true, ""},
        {"listed by path", marker, marker + " one", true, ""},
        {"only part of a listed name", "marker.shx", marker, false, marker + " is not on whitelist!"},
        {"not listed", "other.sh", marker, false, marker + " is not on whitelist!"},
        {"empty name", "marker.sh", dir.path.string() + "/", false, " is not on whitelist!"},
        {"open quote", "marker.sh", "\"" + marker + " one", false, marker + " one is not on whitelist!"},
        {"listed but missing", "gone.sh", (dir.path / "gone.sh").string(), false, "no such program"},
    };
    for (const Case& c : cases) {
        // Removed each time, so a file left by an earlier row cannot pass for a run.
        std::filesystem::remove(ran);
        Report::ClearLog();
        SetWhitelist(c.whitelist);
        // The waiting form returns after the program has ended, so ran.txt can be checked at once.
        Run(MotionCmd::CommentExecWait, c.command);
        EXPECT_EQ(std::filesystem::exists(ran), c.runs) << c.what;
        if (!c.log.empty()) {
            EXPECT_TRUE(Report::LogContains(c.log)) << c.what;
            EXPECT_NE(Report::StatusText().find(c.log), std::string::npos) << c.what;
        }
    }
    // The last row ran nothing and its file was removed, so there is nothing to read.
    EXPECT_EQ(FileText(dir.path / "ran.txt"), "");
    SetWhitelist("marker.sh");
    // The quotes keep "two words" together as one argument; split at the blank, the file would
    // hold only "two".
    Run(MotionCmd::CommentExecWait, "\"" + marker + "\" \"two words\"");
    EXPECT_EQ(FileText(ran), "two words\n");

    // Without waiting: the program runs on its own.
    std::filesystem::remove(ran);
    Run(MotionCmd::CommentExec, marker + " later");
    // Waits for the content and not for the file, since the shell creates ran.txt before echo has
    // written to it.
    EXPECT_TRUE(WaitFor([&] { return FileText(ran) == "later\n"; }));
}

TEST_F(EngineComments, WaitingForAProgramEndsWithAStop)
{
    // The file started.txt tells the test that the program is running. With exec, sleep takes the
    // place of the shell, so the process the engine started is itself the one that lasts 60
    // seconds.
    const std::string sleeper =
        Script(dir.path, "sleeper.sh", "echo started > \"$(dirname \"$0\")/started.txt\"\nexec sleep 60");
    SetWhitelist("sleeper.sh");
    std::atomic<bool> returned{false};
    // On a thread of its own, because the command does not return while the program runs and the
    // stop has to come from outside.
    std::thread output([&] {
        Run(MotionCmd::CommentExecWait, sleeper);
        returned = true;
    });
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(dir.path / "started.txt"); }));
    // The program has started and the command is still waiting, so a return after this point comes
    // from the stop.
    EXPECT_FALSE(returned.load());
    EXPECT_TRUE(engine->SetCtrlStopSoftBegin());
    // Kept in a variable, so that the thread is joined before the result is checked.
    const bool ended = WaitFor([&] { return returned.load(); });
    if (!ended)
        engine->RequestExit(); // let the thread go before the test ends
    output.join();
    EXPECT_TRUE(ended);
    // The log has to say that the program was stopped, which tells this ending from a program that
    // finished by itself.
    EXPECT_TRUE(Report::LogContains("was stopped"));
}
