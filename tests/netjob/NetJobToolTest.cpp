// gcode-run --engine against a network controller: the tool connects the
// controller its profile names and runs a short job on it over UDP, also
// through a link that drops, repeats and corrupts packets; an emergency
// stop behind a full buffer; a controller that stalls; controllers that
// never answer, answer with another serial or fall silent mid-job.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FakeController.h"
#include "GcodeRunCall.h"
#include "NetJobTestSupport.h"
#include "TestSupport.h"

extern char** environ;

namespace
{
using Clock = std::chrono::steady_clock;

using ToolRun = GcodeRunCall::SummaryRun;

// gcode-run as a child process, its output in files of the folder.
class Tool
{
public:
    // env: "NAME=VALUE" entries added to this process's environment.
    Tool(const std::vector<std::string>& args, const std::filesystem::path& dir, const std::string& name,
         std::vector<std::string> env = {})
        : outFile(dir / (name + ".out")), errFile(dir / (name + ".err"))
    {
        std::vector<std::string> all = {GCODE_RUN_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (char** e = environ; *e != nullptr; ++e)
            envp.push_back(*e);
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Tool()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    Tool(const Tool&) = delete;
    Tool& operator=(const Tool&) = delete;

    pid_t Pid() const { return pid; }

    // Still running (false once it has ended; its status is kept).
    bool Running()
    {
        if (pid <= 0)
            return false;
        if (waitpid(pid, &status, WNOHANG) != pid)
            return true;
        pid = 0;
        return false;
    }

    // Waits for the end, at most seconds; past them the tool is killed and
    // the run's exit code is -1.
    ToolRun Wait(double seconds)
    {
        ToolRun r;
        const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        while (Running() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (Running()) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = 0;
            r.err = "killed at the deadline\n";
        } else if (pid == 0 && WIFEXITED(status)) {
            r.exitCode = WEXITSTATUS(status);
        }
        std::istringstream out(TestSupport::ReadAll(outFile));
        std::string line;
        while (std::getline(out, line))
            GcodeRunCall::AddSummaryLine(r.lines, line);
        r.err += TestSupport::ReadAll(errFile);
        return r;
    }

private:
    std::filesystem::path outFile, errFile;
    pid_t pid = -1;
    int status = 0;
};

// A fake controller on its own UDP port and a profile naming it.
struct Station
{
    Station(const std::filesystem::path& root, const std::string& name, int32_t profileSerial = NetJob::kSerial)
        : profile(root / name)
    {
        fake.SetRunMotion(true);
        port = fake.StartUdp();
        NetJob::WriteProfile(profile, port, profileSerial, FakeController::LoopbackIp());
    }

    std::vector<std::string> Args() const { return {"--profile", profile.string(), "--engine", NetJob::JobPath()}; }

    FakeController fake;
    int port = 0;
    std::filesystem::path profile;
};

bool IsStatusRead(const FakeRequest& r)
{
    return r.Command() == 1;
}

// What the controller executed apart from its status and information reads:
// command, argument, sub-command and payload of each request.
std::vector<std::vector<uint8_t>> Commands(const FakeController& fake)
{
    std::vector<std::vector<uint8_t>> out;
    for (const FakeRequest& r : fake.Executed()) {
        if (IsStatusRead(r))
            continue;
        std::vector<uint8_t> c(r.bytes.begin() + 1, r.bytes.begin() + 6);
        c.insert(c.end(), r.bytes.begin() + 8, r.bytes.end());
        out.push_back(std::move(c));
    }
    return out;
}

size_t CountOutcome(const FakeController& fake, FakeRequest::Outcome outcome)
{
    size_t n = 0;
    for (const FakeRequest& r : fake.Requests())
        n += r.outcome == outcome ? 1 : 0;
    return n;
}

// The steps the fake reports as units, per axis.
std::vector<double> StepsAsUnits(const std::array<int32_t, 9>& steps)
{
    std::vector<double> v(9, 0.0);
    for (int i = 0; i < 3; ++i)
        v[i] = steps[i] / NetJob::kStepsPerUnit[i];
    return v;
}

// The summary's end line is where the controller stands.
void ExpectEndAt(const ToolRun& r, const std::array<int32_t, 9>& steps)
{
    const std::vector<double> standing = StepsAsUnits(steps);
    const std::vector<double>& end = r.lines.at("end");
    ASSERT_EQ(end.size(), 9u);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(end[i], standing[i], 1e-9) << "axis " << i;
}

// From the first output on (command 64) the controller holds its buffer
// full: it takes nothing more. Where it stood then, and the status polls it
// answered since. It is the fake's hook until the test takes that away.
struct BufferHeldFull
{
    std::atomic<bool> held{false};
    std::atomic<int> polls{0};
    std::array<int32_t, 9> at{};

    explicit BufferHeldFull(FakeController& fake)
    {
        fake.SetHook([this, &fake](const FakeRequest& r) {
            if (r.Command() == 64 && !held) {
                fake.SetFreeSlots(0);
                at = fake.Steps();
                held = true;
            } else if (held && r.Command() == 1 && r.Sub() == 1) {
                ++polls;
            }
        });
    }
};

template <typename Pred>
bool WaitUntil(Pred pred, double seconds)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (!pred()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
} // namespace

TEST(NetJobTool, CleanAndLossyLinksEndAtTheProgrammedSteps)
{
    TestSupport::TempDir dir("netjob");
    Station clean(dir.path, "clean");
    Station lossy(dir.path, "lossy");
    ASSERT_NE(clean.port, 0);
    ASSERT_NE(lossy.port, 0);
    // 10 % dropped, 10 % repeated and 5 % corrupted, each way.
    lossy.fake.SetLossyLink(30, 0.10, 0.10, 0.05);

    // Both at once: each has its own controller.
    Tool cleanTool(clean.Args(), dir.path, "clean");
    Tool lossyTool(lossy.Args(), dir.path, "lossy");
    const ToolRun c = cleanTool.Wait(120);
    const ToolRun l = lossyTool.Wait(300);

    ASSERT_EQ(c.exitCode, 0) << c.err;
    ASSERT_EQ(c.lines.at("state"), std::vector<double>{9}) << "the program's end";
    for (const auto* run : {&c, &l}) {
        const char* name = run == &c ? "clean" : "lossy";
        const Station& s = run == &c ? clean : lossy;
        SCOPED_TRACE(name);
        EXPECT_EQ(run->exitCode, c.exitCode) << run->err;
        EXPECT_EQ(run->lines.at("state"), c.lines.at("state"));
        // The controller ran every step once: it stands at the programmed end.
        EXPECT_EQ(s.fake.ExecutedSteps(), NetJob::EndSteps());
        const std::array<int32_t, 9> steps = s.fake.Steps();
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(steps[i], NetJob::EndSteps()[i]) << "axis " << i;
        // Every period the engine sent ran once, and so did the dwell and the output.
        EXPECT_EQ(static_cast<double>(s.fake.ExecutedSegments()), run->lines.at("steps").at(0));
        EXPECT_EQ(s.fake.Executed(48, 0).size(), 1u);
        EXPECT_EQ(s.fake.Executed(64, 0).size(), 1u);
        // The end line is the controller's report.
        const std::vector<double>& end = run->lines.at("end");
        ASSERT_EQ(end.size(), 9u);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(end[i], NetJob::kEnd[i], 1e-9) << "axis " << i;
    }
    // The lossy link did its worst, and the controller still executed the
    // very commands of the clean run, in the same order.
    EXPECT_GT(CountOutcome(lossy.fake, FakeRequest::Outcome::Dropped), 0u);
    EXPECT_GT(CountOutcome(lossy.fake, FakeRequest::Outcome::Invalid), 0u);
    EXPECT_GT(CountOutcome(lossy.fake, FakeRequest::Outcome::Duplicate), 0u);
    EXPECT_TRUE(Commands(lossy.fake) == Commands(clean.fake));
    EXPECT_EQ(Commands(lossy.fake).size(), Commands(clean.fake).size());
}

TEST(NetJobTool, EmergencyStopBehindAFullBuffer)
{
    TestSupport::TempDir dir("netjob");
    Station s(dir.path, "estop");
    ASSERT_NE(s.port, 0);
    // From the output on, the controller holds its buffer full.
    BufferHeldFull full(s.fake);

    Tool tool(s.Args(), dir.path, "estop");
    // The job waits for room, polling the controller.
    ASSERT_TRUE(WaitUntil([&] { return full.polls >= 5 || !tool.Running(); }, 60)) << "the job never waited";
    ASSERT_TRUE(tool.Running());
    ASSERT_EQ(kill(tool.Pid(), SIGUSR1), 0);
    const ToolRun r = tool.Wait(60);
    s.fake.SetHook(nullptr);

    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.lines.at("state"), std::vector<double>{8}) << "stopped hard";
    EXPECT_NE(r.err.find("Emergency stop"), std::string::npos) << r.err;
    // The stop reached the controller while it still held its buffer full:
    // between the output and the stop only status polls went out.
    const std::vector<FakeRequest> executed = s.fake.Executed();
    size_t output = executed.size(), stop = executed.size();
    for (size_t i = 0; i < executed.size(); ++i) {
        if (executed[i].Command() == 64 && output == executed.size())
            output = i;
        if (executed[i].Command() == 3 && executed[i].Sub() == 1 && stop == executed.size())
            stop = i;
    }
    ASSERT_LT(output, stop);
    ASSERT_LT(stop, executed.size()) << "no emergency stop reached the controller";
    for (size_t i = output + 1; i < stop; ++i)
        EXPECT_TRUE(executed[i].Command() == 1 && executed[i].Sub() == 1) << i;
    // Nothing moved after the output, and the end line says where it stands.
    EXPECT_EQ(s.fake.Steps(), full.at);
    ExpectEndAt(r, full.at);
}

// A hard stop asked of the engine early in the job: the controller's status
// (its stop flag clear) does not withdraw it, the job stops short of its end
// and the summary says how it ended.
TEST(NetJobTool, HardStopAskedEarlyStopsTheJob)
{
    TestSupport::TempDir dir("netjob");
    Station s(dir.path, "hardstop");
    ASSERT_NE(s.port, 0);
    std::vector<std::string> args = s.Args();
    args.insert(args.begin(), {"--hardstop-at", "0.02"});
    Tool tool(args, dir.path, "hardstop");
    const ToolRun r = tool.Wait(120);

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.lines.at("state"), std::vector<double>{8}) << "stopped hard";
    // The tool asks for the stop at the latest when the program pauses (M0)
    // and before it resumes the pause, so the last move never goes out.
    EXPECT_NE(s.fake.Steps()[0], NetJob::EndSteps()[0]) << "the job ran to its last point";
    ExpectEndAt(r, s.fake.Steps());
}

// A controller that answers but takes nothing more and does not move: the
// no-progress watchdog (shortened here to 2 s) stops the job hard, and the
// summary says so instead of a clean end.
TEST(NetJobTool, StalledControllerEndsByTheWatchdog)
{
    TestSupport::TempDir dir("netjob");
    Station s(dir.path, "stalled");
    ASSERT_NE(s.port, 0);
    BufferHeldFull full(s.fake);

    Tool tool(s.Args(), dir.path, "stalled", {"BREV_GCODE_RUN_NO_PROGRESS=2"});
    const ToolRun r = tool.Wait(120);
    s.fake.SetHook(nullptr);

    ASSERT_TRUE(full.held.load());
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.err.find("No progress for 2 s"), std::string::npos) << r.err;
    EXPECT_EQ(r.lines.at("state"), std::vector<double>{8}) << "stopped hard, not the program's end";
    // The end line is where the controller stands.
    EXPECT_EQ(s.fake.Steps(), full.at);
    ExpectEndAt(r, full.at);
}

TEST(NetJobTool, ControllersThatFailEndTheJob)
{
    TestSupport::TempDir dir("netjob");
    // Nothing answers at the address: the link's repetitions end the attempt.
    Station deaf(dir.path, "deaf");
    deaf.fake.SetSilent(true);
    // A controller with another serial than the profile's.
    Station other(dir.path, "other", NetJob::kSerial + 1);
    // A controller that falls silent after the dwell.
    Station silent(dir.path, "silent");
    std::atomic<size_t> silentFrom{0};
    silent.fake.SetHook([&](const FakeRequest& r) {
        if (r.Command() == 48) {
            silentFrom = silent.fake.RequestCount() + 1;
            silent.fake.SetSilent(true);
        }
    });

    // The three at once: each takes the link's full time-out.
    Tool deafTool(deaf.Args(), dir.path, "deaf");
    Tool otherTool(other.Args(), dir.path, "other");
    Tool silentTool(silent.Args(), dir.path, "silent");
    const ToolRun d = deafTool.Wait(120);
    const ToolRun o = otherTool.Wait(120);
    const ToolRun q = silentTool.Wait(120);
    silent.fake.SetHook(nullptr);

    for (const ToolRun* r : {&d, &o}) {
        EXPECT_EQ(r->exitCode, 1) << r->err;
        EXPECT_NE(r->err.find("The controller could not be connected: NET"), std::string::npos) << r->err;
        EXPECT_EQ(r->lines.count("time"), 1u) << "the summary still comes";
    }
    // Twelve sends of the first request, then nothing.
    const std::vector<FakeRequest> tries = deaf.fake.Requests();
    EXPECT_EQ(tries.size(), 12u);
    for (const FakeRequest& t : tries)
        EXPECT_EQ(t.bytes, tries.front().bytes);
    // The other serial ends it after the information request: nothing is configured.
    EXPECT_EQ(other.fake.Executed().size(), 1u);
    EXPECT_TRUE(other.fake.Executed(2).empty());

    EXPECT_EQ(q.exitCode, 1) << q.err;
    EXPECT_NE(q.err.find("Controller disconnected!"), std::string::npos) << q.err;
    EXPECT_EQ(q.lines.at("state"), std::vector<double>{13});
    // One request sent twelve times went unanswered; then the driver gave up.
    const std::vector<FakeRequest> after = silent.fake.Requests();
    ASSERT_GT(silentFrom.load(), 0u);
    ASSERT_LE(silentFrom.load(), after.size());
    EXPECT_EQ(after.size() - silentFrom.load(), 12u);
    for (size_t i = silentFrom; i < after.size(); ++i)
        EXPECT_EQ(after[i].bytes, after[silentFrom].bytes);
}
