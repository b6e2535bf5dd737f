// Text commands: the words and their replies on standard output and through
// the pipe, the pipe's FIFOs, "param" and "mdi".

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/Published.h"
#include "EngineTestSupport.h"
#include "NotAFileSupport.h"
#include "TestSupport.h"
#include "core/Report.h"
#include "app/Command.h"
#include "app/CommandPipe.h"
#include "controller/ControllerSim.h"
#include "interp/LineList.h"
#include "ui/panels/Comp_GCode.h"

namespace
{
std::atomic<int> gEstops{0};
void CountEstop()
{
    ++gEstops;
}

int64_t NowMs()
{
    return juce::Time::getMillisecondCounter();
}

// The command processed with its standard output captured.
std::string Say(Command& c, const std::string& text)
{
    testing::internal::CaptureStdout();
    c.ProcessCommandLine(juce::String::fromUTF8(text.c_str()), false);
    return testing::internal::GetCapturedStdout();
}

// Keeps what the commands print to standard output out of the log for its
// lifetime. The test's own failure messages go there too: when the test has
// failed, everything captured is printed again.
class QuietStdout
{
public:
    QuietStdout() { testing::internal::CaptureStdout(); }
    ~QuietStdout()
    {
        const std::string out = testing::internal::GetCapturedStdout();
        if (::testing::Test::HasFailure())
            std::fputs(out.c_str(), stdout);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;
};

class TextCommandTest : public EngineTest::EngineEnv
{
protected:
    void SetUp() override
    {
        EngineTest::EngineEnv::SetUp();
        chmod(runtime.path.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
        gEstops = 0;
        MachineActionHandlers h;
        h.emergencyStop = CountEstop;
        SetMachineActionHandlers(h);
    }
    void TearDown() override
    {
        CloseClient();
        delete gCompGCode;
        gCompGCode = nullptr;
        EngineTest::EngineEnv::TearDown();
        SetMachineActionHandlers({});
        unsetenv("XDG_RUNTIME_DIR");
    }

    Command& MakeCommand()
    {
        Publish(gCommand, new Command()); // the engine's thread looks it up
        return *gCommand;
    }

    std::string InPath() const { return TextCommandPipe::GetInPath(Command::kPipeName); }
    std::string OutPath() const { return TextCommandPipe::GetOutPath(Command::kPipeName); }

    void OpenClient()
    {
        outFd = open(OutPath().c_str(), O_RDONLY | O_NONBLOCK);
        inFd = open(InPath().c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(outFd, 0);
        ASSERT_GE(inFd, 0);
    }
    void CloseClient()
    {
        if (inFd >= 0)
            close(inFd);
        if (outFd >= 0)
            close(outFd);
        inFd = outFd = -1;
    }
    void SendRecord(const std::string& text)
    {
        std::string rec(1024, '\0');
        rec.replace(0, std::min<size_t>(text.size(), 1023), text.substr(0, 1023));
        rec[1023] = '\n';
        // The command FIFO may be full for a moment: wait for room.
        ssize_t n = -1;
        for (int tries = 0; tries < 500 && n < 0; ++tries)
        {
            n = write(inFd, rec.data(), rec.size());
            if (n < 0 && errno == EAGAIN)
            {
                pollfd p{inFd, POLLOUT, 0};
                poll(&p, 1, 10);
            }
            else if (n < 0)
                break;
        }
        ASSERT_EQ(n, 1024);
    }
    // The reply bytes that arrive within the time.
    std::string ReadReply(double seconds = 5.0)
    {
        std::string got;
        const int64_t end = NowMs() + static_cast<int64_t>(seconds * 1000);
        while (NowMs() < end)
        {
            pollfd p{outFd, POLLIN, 0};
            if (poll(&p, 1, 20) > 0)
            {
                char buf[2048];
                const ssize_t n = read(outFd, buf, sizeof buf);
                if (n > 0)
                {
                    got.append(buf, static_cast<size_t>(n));
                    // A reply comes in one write; a little more time for a
                    // second one would only mix replies.
                    return got;
                }
            }
        }
        return got;
    }
    // Machine fields as a status poll leaves them (published for the queries).
    void SetMachine(std::function<void(MachineState&)> fn)
    {
        std::lock_guard<PiRecursiveMutex> g(machine.lock);
        fn(machine);
        machine.PublishStatus();
    }

    TestSupport::TempDir runtime{"brev-runtime"};
    int inFd = -1, outFd = -1;
};

TEST_F(TextCommandTest, WordsAndQueriesTable)
{
    Command& c = MakeCommand();
    MakeEngine(false);
    SetMachine([](MachineState& m) {
        m.limit = 0x0180;          // bits 7 and 8
        m.jog = 0x0100 | 0x0080;   // joga2 (bit 8) and jog8 (bit 7)
        m.input = 0x0005;
        m.output = 0x80000001u;
        m.aux3 = 1234;
        m.bufferAvailable = 17;
        m.sourceIndex = 99999;     // outside the ring
    });
    gInterpreter.state.numbered[100] = 7.25;
    struct Case
    {
        const char* text;
        const char* out;
    };
    const Case cases[] = {
        {"isestop", "0\n"},
        {"ispause", "0\n"},
        {"estop ", ""},
        {"ESTOP", ""},
        {"Estop", ""},
        {"isestop\r", ""},
        {"Profile=x", ""},
        {"-P isestop", ""},
        {"limit", "00000180\n"},
        {"limit8", "1\n"},
        {"limit9", "1\n"},
        {"limit1", "0\n"},
        {"limit10", ""},
        {"jog8", "1\n"},
        {"joga2", "1\n"},
        {"joga1", "0\n"},
        {"input", "00000005\n"},
        {"input3", "1\n"},
        {"output", "80000001\n"},
        {"output1", "1\n"},
        {"aux3", "1234\n"},
        {"aux5", ""},
        {"buffer", "17\n"},
        {"line", "-1\n"},
        {"posmachinex", "nan\n"},
        {"posw", "nan\n"},
        {"param 100", "7.250000\n"},
        {"param 100abc", "7.250000\n"},
        {"param 5001", "0.000000\n"},
        {"param 99999999999", "0.000000\n"},
        {"param _absentglobal", "0.000000\n"},
        {"param absentlocal", "nan\n"},
        {"param =5", ""},
        {"param a=b=c", ""},
        {"param ", ""},
        {"nonsense", ""},
    };
    for (const Case& k : cases)
    {
        std::string out = Say(c, k.text);
        if (out == "-nan\n")
            out = "nan\n";
        EXPECT_EQ(out, k.out) << "text: " << k.text;
    }
    // Nine NaN lines before a report.
    const std::string all = Say(c, "posmachine");
    EXPECT_EQ(all.rfind("X: ", 0), 0u);
    EXPECT_NE(all.find("nan\nW: "), std::string::npos);
}

TEST_F(TextCommandTest, SimulatorReportsLimitAndAuxWords)
{
    MakeEngine();
    ConnectSim();
    Command& c = MakeCommand();
    ASSERT_TRUE(EngineTest::WaitFor([&] {
        std::lock_guard<PiRecursiveMutex> g(machine.lock);
        return machine.machinePosition.IsAllSet();
    }));
    auto* sim = dynamic_cast<ControllerSim*>(machine.controller);
    ASSERT_NE(sim, nullptr);
    const uint16_t aux[4] = {1, 2, 300, 65535};
    sim->SetTestInputs(0x0100, 77, 0.0, 0, 0, 0x0004, 0x0101, aux);
    ASSERT_TRUE(EngineTest::WaitFor([&] { return Say(c, "limit") == "00000101\n"; }, 5.0));
    EXPECT_EQ(Say(c, "limit9"), "1\n");
    EXPECT_EQ(Say(c, "limit1"), "1\n");
    EXPECT_EQ(Say(c, "limit2"), "0\n");
    EXPECT_EQ(Say(c, "aux4"), "65535\n");
    EXPECT_EQ(Say(c, "aux3"), "300\n");
    EXPECT_EQ(Say(c, "input3"), "1\n");
    EXPECT_EQ(Say(c, "joga2"), "1\n");
    EXPECT_EQ(Say(c, "jogpot"), "77\n");
    EXPECT_EQ(Say(c, "posmachinex"), "0.000000\n");
}

TEST_F(TextCommandTest, InchDisplayDividesLinearAxesOnly)
{
    Command& c = MakeCommand();
    SetMachine([](MachineState& m) {
        m.machinePosition.SetZero();
        m.machinePosition.x = 25.4;
        m.machinePosition.a = 90.0;
    });
    // The text commands take the units as the last refresh saw them.
    gSettings.units = 1;
    c.Refresh();
    EXPECT_EQ(Say(c, "posmachinex"), "1.000000\n");
    EXPECT_EQ(Say(c, "posmachinea"), "90.000000\n");
    gSettings.units = 0;
    EXPECT_EQ(Say(c, "posmachinex"), "1.000000\n");
    c.Refresh();
    EXPECT_EQ(Say(c, "posmachinex"), "25.400000\n");
}

TEST_F(TextCommandTest, ParamWritesAndRefusals)
{
    Command& c = MakeCommand();
    struct Case
    {
        const char* write;
        const char* read;
        const char* out;
    };
    const Case cases[] = {
        {"param 100=2.5", "param 100", "2.500000\n"},
        {"param 100abc=3", "param 100", "3.000000\n"},
        {"param 5001=1", "param 5001", "0.000000\n"},
        {"param _mine=4.5", "param _MINE", "4.500000\n"},
        {"param local=1.5", "param local", "1.500000\n"},
        {"param 101=junk", "param 101", "0.000000\n"},
        {"param 102=1e999", "param 102", "9.000000\n"},   // refused: keeps its value
        {"param 103=nan", "param 103", "9.000000\n"},
        {"param  104 = 6", "param 104", "6.000000\n"},
    };
    gInterpreter.state.numbered[102] = 9.0;
    gInterpreter.state.numbered[103] = 9.0;
    for (const Case& k : cases)
    {
        EXPECT_EQ(Say(c, k.write), "") << k.write;
        EXPECT_EQ(Say(c, k.read), k.out) << k.write;
    }
    // A 600-byte name is cut to 511 bytes on both sides.
    const std::string longName(600, 'q');
    Say(c, "param " + longName + "=8");
    EXPECT_EQ(Say(c, "param " + longName.substr(0, 511)), "8.000000\n");
}

TEST_F(TextCommandTest, ActionsArePostedAndGCodeSplits)
{
    Command& c = MakeCommand();
    Say(c, "estop");
    EXPECT_EQ(gEstops.load(), 0);   // posted, not run on the arriving thread
    RunPostedCalls();
    EXPECT_EQ(gEstops.load(), 1);

    c.GetItem(224)->enabled = true;
    struct Case
    {
        const char* text;
        int lines;
        const char* second;
    };
    const Case cases[] = {
        {"gcode G0 X10|G1 Y5\\G1 X0", 3, "G1 Y5"},
        {"gcode a||b", 3, ""},
        {"gcode \"G0 X1|G0 X2\"", 2, "G0 X2"},
    };
    for (const Case& k : cases)
    {
        Say(c, k.text);
        RunPostedCalls();
        EXPECT_EQ(gProgram.GetLineCount(), k.lines) << k.text;
        EXPECT_EQ(gProgram.GetLineString(1, 0).trimEnd(), juce::String(k.second)) << k.text;
    }
    // "open": a quoted name with a blank opens; a folder or a missing file
    // does nothing but answer why, as File/Open disabled does.
    c.GetItem(3)->enabled = true;
    const juce::File part = juce::File(runtime.path.string()).getChildFile("my part.nc");
    ASSERT_TRUE(part.replaceWithText("G0 X1\nG0 X2\nG0 X3\nG0 X4\n"));
    EXPECT_EQ(Say(c, "open " + runtime.path.string()),
              "refused: not a file: " + runtime.path.string() + ": it is a folder\n");
    EXPECT_EQ(Say(c, "open " + runtime.path.string() + "/absent.nc"),
              "refused: file not found: " + runtime.path.string() + "/absent.nc\n");
    c.GetItem(3)->enabled = false;
    EXPECT_EQ(Say(c, "open \"" + part.getFullPathName().toStdString() + "\""),
              "refused: File/Open is not available now\n");
    c.GetItem(3)->enabled = true;
    EXPECT_EQ(RunPostedCalls(), 0);
    Say(c, "open \"" + part.getFullPathName().toStdString() + "\"");
    EXPECT_EQ(RunPostedCalls(), 1);
    EXPECT_GE(gProgram.GetLineCount(), 4);

    // Disabled: nothing.
    c.GetItem(224)->enabled = false;
    Say(c, "gcode G0 X99");
    RunPostedCalls();
    EXPECT_GE(gProgram.GetLineCount(), 4);
}

// A path that is no regular file (a named pipe nobody writes, /dev/zero, a
// folder, a socket): "open" answers why at once and posts nothing; the open
// itself, as the command line, a drop or a paste reach it, refuses it on the
// message thread without opening it, with an alert naming it. The loaded
// program stays, whatever the file's extension asks for.
TEST_F(TextCommandTest, OpenRefusesWhatIsNoRegularFile)
{
    Command& c = MakeCommand();
    c.GetItem(3)->enabled = true;
    c.GetItem(224)->enabled = true;
    Say(c, "gcode G0 X1|G0 X2");
    RunPostedCalls();
    ASSERT_EQ(gProgram.GetLineCount(), 2);
    EngineTest::AnswerAllAlerts();
    for (const char* extension : {".nc", ".dxf", ".plt", ".gbr", ".drl", ".csv", ".settings"})
    {
        NotAFileSupport::NotAFiles paths(extension);
        ASSERT_TRUE(paths.Complete());
        for (const NotAFileSupport::Case& k : paths.cases)
        {
            SCOPED_TRACE(std::string(extension) + ", " + k.what);
            EXPECT_EQ(Say(c, "open " + k.path), "refused: not a file: " + k.path + ": " + k.reason + "\n");
            EXPECT_EQ(RunPostedCalls(), 0);
            {
                TestSupport::Watchdog watchdog("opening what is no regular file", 60);
                c.OpenFile(juce::File(juce::String::fromUTF8(k.path.c_str())));
                c.PasteProgramText(juce::String::fromUTF8(k.path.c_str()));
            }
            RunPostedCalls();
            EXPECT_EQ(gProgram.GetLineCount(), 2);
            const std::vector<std::string> alerts = EngineTest::AlertMessages();
            EngineTest::AnswerAllAlerts();
            ASSERT_FALSE(alerts.empty());
            for (const std::string& alert : alerts)
            {
                EXPECT_NE(alert.find(k.path), std::string::npos) << alert;
                EXPECT_NE(alert.find(k.reason), std::string::npos) << alert;
            }
        }
    }
}

TEST_F(TextCommandTest, PipeAnswersRecordsAndDropsOthers)
{
    Command& c = MakeCommand();
    ASSERT_TRUE(c.HasPipe());
    struct stat st{};
    ASSERT_EQ(lstat(InPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(lstat(OutPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    OpenClient();

    testing::internal::CaptureStdout();
    SendRecord("isestop");
    EXPECT_EQ(ReadReply(), "0");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "0\n");

    // A short write alone is lost; the next record is still answered.
    ASSERT_EQ(write(inFd, "isestop\n", 8), 8);
    EXPECT_EQ(ReadReply(0.4), "");
    SendRecord("buffer");
    EXPECT_EQ(ReadReply(), "0");
    // A record without its line feed is dropped, the next one answered.
    std::string bad(1024, '\0');
    memcpy(bad.data(), "isestop", 7);
    bad[1023] = 'x';
    ASSERT_EQ(write(inFd, bad.data(), 1024), 1024);
    SendRecord(std::string(1023, 'z'));   // a full record of an unknown word
    SendRecord("ispause");
    EXPECT_EQ(ReadReply(), "0");

    // estop through the pipe.
    SendRecord("estop");
    EXPECT_TRUE(EngineTest::WaitFor([] { RunPostedCalls(); return gEstops.load() == 1; }, 5.0));
}

// A client may ask for the speed many thousand times a second. A query that
// copied the machine state under its lock, descheduled in the middle on a
// loaded machine, kept the engine thread from its next controller call for
// milliseconds, and the controller ran empty mid-cut. The queries answer
// what the last status poll published, also while another thread holds the
// lock, so they can never hold it themselves.
TEST_F(TextCommandTest, PipeQueriesAnswerWhileTheMachineLockIsHeld)
{
    MakeEngine(false); // stepped: the test makes the status polls
    ConnectSim();
    Command& c = MakeCommand();
    ASSERT_TRUE(c.HasPipe());
    OpenClient();
    QuietStdout quiet;
    auto* sim = dynamic_cast<ControllerSim*>(machine.controller);
    ASSERT_NE(sim, nullptr);
    sim->SetTestInputs(0, 0, 0.0, 0, 0, 0, 0x0101);
    machine.Update();

    // Held as a driver's exchange or an engine pass holds it, until the
    // query has been answered (or has not, within the deadline).
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        std::lock_guard<PiRecursiveMutex> guard(machine.lock);
        held = true;
        while (!release.load())
            std::this_thread::yield();
    });
    ASSERT_TRUE(EngineTest::WaitFor([&] { return held.load(); }, 5.0));
    SendRecord("limit");
    const std::string reply = ReadReply(5.0);
    release = true;
    holder.join();
    EXPECT_EQ(reply, "00000101") << "the query waited for the machine-state lock";

    // The next poll's status is what the queries answer then.
    sim->SetTestInputs(0, 0, 0.0, 0, 0, 0, 0x0002);
    machine.Update();
    SendRecord("limit");
    EXPECT_EQ(ReadReply(), "00000002");
}

// A file name of more than ASCII through the pipe: UTF-8 is read as such
// (the file is taken, a missing one is named as it was sent); bytes that are no
// UTF-8 are read in the code page.
TEST_F(TextCommandTest, PipeReadsFileNamesInUtf8)
{
    Command& c = MakeCommand();
    ASSERT_TRUE(c.HasPipe());
    c.GetItem(3)->enabled = true;
    OpenClient();
    const std::string folder = runtime.path.string();
    const std::string part = folder + "/Pr\xc3\xbc" "fteil \xc3\xa4.nc";
    ASSERT_TRUE(juce::File(juce::String::fromUTF8(part.c_str())).replaceWithText("G0 X1\n"));

    testing::internal::CaptureStdout();
    SendRecord("open " + folder + "/gone \xc3\xbc.nc");
    EXPECT_EQ(ReadReply(), "refused: file not found: " + folder + "/gone \xc3\xbc.nc");
    SendRecord("open " + folder + "/gone \xe4.nc");
    EXPECT_EQ(ReadReply(), "refused: file not found: " + folder + "/gone \xc3\xa4.nc");
    // The existing file is taken (no refusal; the next record's reply is the
    // first that comes).
    SendRecord("open \"" + part + "\"");
    SendRecord("isestop");
    EXPECT_EQ(ReadReply(), "0");
    testing::internal::GetCapturedStdout();
}

// Malformed input through the pipe is dropped; the next whole record is
// still answered.
TEST_F(TextCommandTest, BadRecordsLoseNothingAfterThem)
{
    Command& c = MakeCommand();
    ASSERT_TRUE(c.HasPipe());
    OpenClient();
    auto record = [](const std::string& text) {
        std::string rec(1024, '\0');
        rec.replace(0, text.size(), text);
        rec[1023] = '\n';
        return rec;
    };
    std::string r1023 = record("isestop");
    r1023.erase(1000, 1);
    std::string r1025 = record("isestop");
    r1025.insert(1000, 1, 'x');
    std::string noLineFeed = record("isestop");
    noLineFeed[1023] = '\0';
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* reply;   // to the bytes themselves
    };
    const Case cases[] = {
        {"1023 bytes", r1023, ""},
        {"1025 bytes", r1025, ""},
        {"no line feed", noLineFeed, ""},
        {"all NUL", record(""), ""},
        {"text after a NUL", record(std::string("isestop\0junk", 12)), "0"},
        {"invalid UTF-8", record("isestop\xff\xfe"), ""},
        // Overlong forms pass a lax UTF-8 check: read as such, the text's
        // characters and bytes disagree and its words overran their buffer.
        {"overlong UTF-8", record("param \xc0\x81\xc0\x81" "aram \xc0\x81\xc0\x81\xc0\x89\xc0\x89\xc0\x89\xc0\x89\xc0\x89"),
         "nan"},   // read in the code page: a parameter of no such name
        {"trailing CR", record("isestop\r"), ""},
    };
    QuietStdout quiet;
    for (const Case& k : cases)
    {
        ASSERT_EQ(write(inFd, k.bytes.data(), k.bytes.size()), static_cast<ssize_t>(k.bytes.size())) << k.name;
        // A reply that must come is waited for as long as any; one that must
        // not come gets a short look (a late one shows in the next reply).
        EXPECT_EQ(ReadReply(*k.reply != '\0' ? 5.0 : 0.3), k.reply) << k.name;
        SendRecord("ispause");
        EXPECT_EQ(ReadReply(), "0") << k.name;
    }
    // 10,000 records at once (a blocking writer of its own), then a query.
    std::thread writer([&] {
        const int fd = open(InPath().c_str(), O_WRONLY);
        const std::string rec = record("param 100=1");
        for (int i = 0; i < 10000 && fd >= 0; ++i)
            if (write(fd, rec.data(), rec.size()) != 1024)
                break;
        if (fd >= 0)
            close(fd);
    });
    writer.join();
    SendRecord("param 100");
    EXPECT_EQ(ReadReply(20.0), "1.000000");
    // A reader that went away: the reply fails without SIGPIPE, and a new
    // reader gets the next one.
    close(outFd);
    SendRecord("isestop");
    SendRecord("isestop");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    outFd = open(OutPath().c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(outFd, 0);
    SendRecord("ispause");
    EXPECT_EQ(ReadReply(), "0");
}

TEST_F(TextCommandTest, ClientThatNeverReadsCannotBlockEstop)
{
    Command& c = MakeCommand();
    ASSERT_TRUE(c.HasPipe());
    // Only the command side is opened: every reply is dropped at once.
    inFd = open(InPath().c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(inFd, 0);
    {
        QuietStdout quiet;
        for (int i = 0; i < 20; ++i)
            SendRecord("posmachine");
        SendRecord("estop");
        EXPECT_TRUE(EngineTest::WaitFor([] { RunPostedCalls(); return gEstops.load() == 1; }, 1.0));
    }

    // A reader that opened the reply side and never reads: once the FIFO is
    // full one reply waits 250 ms, the next ones not at all.
    outFd = open(OutPath().c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(outFd, 0);
    {
        QuietStdout quiet;
        // Replies of 1023 bytes each.
        SetMachine([](MachineState& m) { m.machinePosition.SetValues(1e300, 1e300, 1e300, 1e300, 1e300, 1e300, 1e300, 1e300, 1e300); });
        const int fill = fcntl(outFd, F_GETPIPE_SZ) / 1000 + 20;
        for (int i = 0; i < fill; ++i)
            SendRecord("posmachine");
        SendRecord("estop");
        EXPECT_TRUE(EngineTest::WaitFor([] { RunPostedCalls(); return gEstops.load() == 2; }, 3.0));
    }
    char buf[4096];
    EXPECT_EQ(read(outFd, buf, sizeof buf), static_cast<ssize_t>(sizeof buf));   // the FIFO was full
}

TEST_F(TextCommandTest, UnsafePathsAreRefusedAndStaleFifosReplaced)
{
    // A symlink or a regular file at the command path: no pipe, logged.
    const std::string in = InPath();
    {
        ASSERT_EQ(symlink("/dev/null", in.c_str()), 0);
        Command c;
        EXPECT_FALSE(c.HasPipe());
        EXPECT_TRUE(Report::LogContains("refused"));
        unlink(in.c_str());
    }
    {
        juce::File(in).replaceWithText("x");
        chmod(in.c_str(), 0600);
        Command c;
        EXPECT_FALSE(c.HasPipe());
        unlink(in.c_str());
    }
    // A FIFO open to others: refused.
    {
        ASSERT_EQ(mkfifo(in.c_str(), 0600), 0);
        chmod(in.c_str(), 0666);
        Command c;
        EXPECT_FALSE(c.HasPipe());
        unlink(in.c_str());
    }
    // A stale FIFO of our own (nobody reads it): made anew.
    {
        ASSERT_EQ(mkfifo(in.c_str(), 0600), 0);
        Command c;
        EXPECT_TRUE(c.HasPipe());
        // A second one while the first reads: no pipe, the first keeps its
        // own, and nothing is logged.
        Report::ClearLog();
        Command d;
        EXPECT_FALSE(d.HasPipe());
        EXPECT_TRUE(Report::LogLines().empty());
    }
    // The pipe's files are gone with it.
    struct stat st{};
    EXPECT_NE(lstat(in.c_str(), &st), 0);
    // A folder open to others is refused.
    chmod(runtime.path.c_str(), 0777);
    {
        Command c;
        EXPECT_FALSE(c.HasPipe());
    }
    chmod(runtime.path.c_str(), 0700);
}

TEST_F(TextCommandTest, AnotherUserCannotOpenTheFifo)
{
    if (getuid() != 0 || system("command -v setpriv >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs root and setpriv";
    Command& c = MakeCommand();
    ASSERT_TRUE(c.HasPipe());
    const std::string cmd = "timeout 5 setpriv --reuid=65534 --regid=65534 --clear-groups sh -c 'echo isestop > \""
                            + InPath() + "\"' 2>/dev/null";
    const int status = system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
    // The owner still can.
    OpenClient();
    SendRecord("isestop");
    QuietStdout quiet;
    EXPECT_EQ(ReadReply(), "0");
}

TEST_F(TextCommandTest, ShutdownIsQuickWithAClientConnected)
{
    MakeCommand();
    OpenClient();
    SendRecord("isestop");
    ReadReply();
    // The thread's stop wait is 500 ms; a reader stuck in the pipe would
    // keep the destructor far longer.
    std::atomic<bool> done{false};
    std::thread closer([&] {
        delete gCommand;
        gCommand = nullptr;
        done = true;
    });
    EXPECT_TRUE(EngineTest::WaitFor([&] { return done.load(); }, 3.0));
    closer.join();
    struct stat st{};
    EXPECT_NE(lstat(InPath().c_str(), &st), 0);
}

TEST_F(TextCommandTest, ParamWritesWhileAJobRunsParameterLines)
{
    MakeEngine();
    ConnectSim();
    Command& c = MakeCommand();
    std::string program;
    for (int i = 0; i < 100000; ++i)
        program += "#200 = [#200 + 1]\n";
    LoadProgram(program);
    ASSERT_TRUE(engine->Start(EngineTest::CountCompletion, 0, 0, 1, juce::String()));
    std::atomic<bool> done{false};
    std::thread writer([&] {
        int i = 0;
        while (!done.load())
        {
            c.ProcessCommandLine("param _pw" + juce::String(i % 50) + "=" + juce::String(i), false);
            c.ProcessCommandLine("param 300=" + juce::String(i), false);
            ++i;
        }
    });
    const bool ended = WaitIdle(120.0);
    done = true;
    writer.join();
    EXPECT_TRUE(ended);
    EXPECT_EQ(gInterpreter.state.numbered[200], 100000.0);
}
} // namespace
