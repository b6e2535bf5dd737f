// The exported C interface in the process: neutral values while no object
// exists, and one forwarded call each on a real engine, machine state,
// command table and kinematics model.

#include "ui/mainwindow/MainForm.h"
#include "EngineTestSupport.h"
#include "RingExportChecks.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/Published.h"
#include "kinematics/KinematicsItem.h"
#include "kinematics/KinematicsModels.h"
#include "host/HostApi.h"
#include "motion/InterpolatorOutput.h"
#include "ui/mainwindow/MainWindowState.h"

using namespace EngineTest;

namespace
{
void CommandSeen(int) {}
void OtherCommandSeen(int) {}

std::vector<wchar_t> Filled(size_t n, wchar_t c)
{
    return std::vector<wchar_t>(n, c);
}

// The text in a buffer, up to its first zero or its end.
std::wstring TextOf(const std::vector<wchar_t>& buffer)
{
    return std::wstring(buffer.begin(), std::find(buffer.begin(), buffer.end(), L'\0'));
}

// A record of its own for each ring slot: a dwell tagged with a number.
MotionCmd::Data Tagged(int tag)
{
    MotionCmd::Data r;
    r.type = MotionCmd::Delay;
    r.lineIndex = tag;
    return r;
}
} // namespace

// Every export while none of the objects exists: nothing changes, nothing is
// written, and the result is 0, false, null or 0.0.
TEST(ExportsWithoutObjects, GiveTheirNeutralValues)
{
    ASSERT_EQ(nullptr, gMotionEngine);
    ASSERT_EQ(nullptr, gMachineState);
    ASSERT_EQ(nullptr, gCommand);
    ASSERT_EQ(nullptr, gMainForm);
    ASSERT_FALSE(KinematicsLock());

    EXPECT_FALSE(GetIsRunning());
    EXPECT_FALSE(GetIsReady());
    EXPECT_EQ(&gSettings, GetSettings());

    // A callback given before the command table exists is dropped.
    cmd_RegisterCallback(&CommandSeen);
    cmd_Refresh();
    {
        Command table;
        EXPECT_EQ(nullptr, table.GetCallback());
    }

    EXPECT_EQ(nullptr, eng_GetInterpolatorOutputCB());
    eng_RegisterInterpolator(nullptr);
    ExpectRingExportsNeutral();

    double speed = 7.0;
    EXPECT_EQ(0u, eng_GetJogDir(&speed));
    EXPECT_EQ(0.0, speed);
    EXPECT_EQ(0u, eng_GetJogDir(nullptr));
    EXPECT_EQ(0.0, eng_GetSpindleRPM());
    EXPECT_FALSE(eng_SpindleReverse());
    EXPECT_FALSE(eng_SpindleStop());

    eng_SetCtrlAbort(122);
    EXPECT_EQ(0, eng_GetCtrlAbort());
    EXPECT_EQ(0, eng_GetCtrl());
    bool (*const setters[])() = {eng_SetCtrlPauseBegin,    eng_SetCtrlPause,        eng_SetCtrlPauseEnd,
                                 eng_SetCtrlPauseNone,     eng_SetCtrlStopSoftBegin, eng_SetCtrlStopSoft,
                                 eng_SetCtrlStopSoftNone,  eng_SetCtrlStopHardBegin, eng_SetCtrlStopHard,
                                 eng_SetCtrlStopHardNone};
    for (auto set : setters)
        EXPECT_FALSE(set());

    machine_Update();
    EXPECT_EQ(0, machine_GetControllerType());
    EXPECT_EQ(0, machine_GetControllerSerial());
    EXPECT_EQ(0, machine_GetControllerVersion());
    EXPECT_FALSE(machine_IsControllerBufferAvailable());
    EXPECT_FALSE(machine_IsControllerBufferEmpty());

    std::vector<wchar_t> name = Filled(300, L'#');
    EXPECT_EQ(0, kinematics_GetName(name.data()));
    EXPECT_EQ(Filled(300, L'#'), name);
    EXPECT_EQ(0, kinematics_GetIdx());
    const double from[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    double to[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    EXPECT_FALSE(kinematics_Forward(from, to));
    EXPECT_FALSE(kinematics_Inverse(from, to));
    for (double v : to)
        EXPECT_EQ(-1.0, v);
    EXPECT_EQ(0, kinematics_Limits(nullptr, nullptr, nullptr, nullptr));
}

// A call that found an object keeps it alive: the object's pointer is
// withdrawn only once no call holds it, and no call finds it afterwards.
TEST(ExportsWithoutObjects, WithdrawalWaitsForTheCallsUsingTheObject)
{
    ASSERT_EQ(nullptr, gMachineState);
    auto* machine = new MachineState();
    machine->controllerType = 7;
    Publish(gMachineState, machine);
    {
        const ExportedHold<MachineState> hold(gMachineState);
        ASSERT_TRUE(hold);
        EXPECT_FALSE(ExportedObjectsLock().try_lock()) << "a withdrawal would go on while the object is in use";
    }
    EXPECT_EQ(machine, WithdrawExported(gMachineState));
    EXPECT_EQ(nullptr, gMachineState);
    EXPECT_EQ(0, machine_GetControllerType());
    delete machine;

    // A host asking all the time while the objects come and go, as at
    // start-up and shutdown (a use after delete fails under the sanitizers).
    std::atomic<bool> done{false};
    std::thread host([&] {
        while (!done.load())
        {
            const int type = machine_GetControllerType();
            EXPECT_TRUE(type == 0 || type == 7) << type;
        }
    });
    for (int i = 0; i < 200; ++i)
    {
        auto* m = new MachineState();
        m->controllerType = 7;
        Publish(gMachineState, m);
        std::this_thread::yield();
        delete WithdrawExported(gMachineState);
    }
    done.store(true);
    host.join();
    EXPECT_EQ(nullptr, gMachineState);
}

// ---------------------------------------------------------------- system

TEST(ExportsSystem, ReadyOnlyWhileRunningWithAReadyMainWindow)
{
    MainForm form, other;
    struct Case
    {
        bool running;
        MainForm* current;    // gMainForm
        MainForm* marked;     // the form whose window marked itself ready
        bool ready;
    };
    // Only the window's mark counts (a host polls from another thread while
    // gMainForm is being set): the mark is what the window sets once its form
    // exists and withdraws before the form goes.
    const Case cases[] = {
        {false, nullptr, nullptr, false}, {true, nullptr, nullptr, false}, {true, &form, nullptr, false},
        {true, &form, &other, true},      {true, &form, &form, true},      {false, &form, &form, false},
        {true, nullptr, &form, true},
    };
    for (const Case& c : cases) {
        gIsRunning.store(c.running);
        gMainForm = c.current;
        MainWindowState::SetReady(c.marked);
        EXPECT_EQ(c.running, GetIsRunning());
        EXPECT_EQ(c.ready, GetIsReady()) << c.running << " " << (c.current != nullptr) << " "
                                         << (c.marked == nullptr ? "none" : c.marked == &form ? "same" : "other");
    }
    gIsRunning.store(false);
    gMainForm = nullptr;
    MainWindowState::SetReady(nullptr);
}

TEST(ExportsSystem, CommandCallbackAndRefreshReachTheTable)
{
    Command table;
    gCommand = &table;
    cmd_RegisterCallback(&CommandSeen);
    EXPECT_EQ(&CommandSeen, table.GetCallback());
    cmd_RegisterCallback(&OtherCommandSeen);
    EXPECT_EQ(&OtherCommandSeen, table.GetCallback());
    cmd_RegisterCallback(nullptr);
    EXPECT_EQ(nullptr, table.GetCallback());

    const int requests = table.GetRefreshRequestCount();
    const int refreshes = table.GetRefreshCount();
    cmd_Refresh();
    EXPECT_EQ(requests + 1, table.GetRefreshRequestCount());
    RunPostedCalls();
    EXPECT_EQ(refreshes + 1, table.GetRefreshCount());
    gCommand = nullptr;
}

// ---------------------------------------------------------------- engine

class ExportsEngine : public EngineEnv
{
};

// A ring of the smallest size, filled, read, released and filled again
// across its end: the exports report the ring's own counts and records.
TEST_F(ExportsEngine, RingOf32)
{
    gSettings.motionEngineBuffer = 32;
    MakeEngine(false);
    MotionCmdBuffer& ring = engine->GetBuffer();
    ASSERT_EQ(32, eng_GetBufferSize());
    EXPECT_EQ(nullptr, eng_Peek(-1));
    EXPECT_EQ(nullptr, eng_Peek(32));
    EXPECT_EQ(nullptr, eng_Peek(0));
    EXPECT_EQ(nullptr, eng_Read());
    EXPECT_EQ(0, eng_GetReadIdx());

    int tag = 0;
    while (ring.GetFree() > 0) {
        const MotionCmd::Data r = Tagged(tag++);
        ASSERT_TRUE(ring.Write(&r));
    }
    EXPECT_EQ(31, tag);
    EXPECT_EQ(31, eng_GetBufferFull());
    EXPECT_EQ(0, eng_GetBufferFree());
    EXPECT_EQ(31, eng_GetBufferUnread());
    EXPECT_EQ(31, eng_GetWriteIdx());

    for (int i = 0; i < 20; ++i) {
        MotionCmd::Data* r = eng_Read();
        ASSERT_NE(nullptr, r);
        EXPECT_EQ(i, r->lineIndex);
        EXPECT_EQ(i, r->auxIndex);
    }
    eng_Free(20);
    EXPECT_EQ(20, eng_GetFreeIdx());
    for (int i = 0; i < 20; ++i) {
        const MotionCmd::Data r = Tagged(tag++);
        ASSERT_TRUE(ring.Write(&r));
    }
    // Write 19, read 20, free 20: the counts wrap with the indices.
    EXPECT_EQ(19, eng_GetWriteIdx());
    EXPECT_EQ(20, eng_GetReadIdx());
    EXPECT_EQ(31, eng_GetBufferFull());
    EXPECT_EQ(0, eng_GetBufferFree());
    EXPECT_EQ(31, eng_GetBufferUnread());
    ASSERT_NE(nullptr, eng_Peek(31));
    EXPECT_EQ(31, eng_Peek(31)->auxIndex);
    EXPECT_EQ(32, eng_Peek(0)->lineIndex);
    EXPECT_EQ(nullptr, eng_Peek(19));
    EXPECT_EQ(nullptr, eng_Peek(-1));
    EXPECT_EQ(nullptr, eng_Peek(32));

    // Reading back after a rewind, and nothing once all is read.
    eng_SetReadIdx(25);
    EXPECT_EQ(25, eng_GetReadIdx());
    for (int i = 0; i < 26; ++i)
        ASSERT_NE(nullptr, eng_Read());
    EXPECT_EQ(19, eng_GetReadIdx());
    EXPECT_EQ(nullptr, eng_Read());
    EXPECT_EQ(19, eng_GetReadIdx());
    EXPECT_EQ(0, eng_GetBufferUnread());

    eng_SetReadIdx(10);
    EXPECT_EQ(10, eng_GetReadIdx());
    eng_FreeUnread();
    EXPECT_EQ(0, eng_GetBufferUnread());
    EXPECT_EQ(10, eng_GetWriteIdx());
    EXPECT_EQ(nullptr, eng_Peek(10));
}

// Each control request from every control value: accepted or refused, the
// value it leaves, and one command refresh for each change.
TEST_F(ExportsEngine, ControlRequests)
{
    MakeEngine(false);
    Command table;
    gCommand = &table;

    using Setter = bool (*)();
    // The requests that bring the value from 0 to each starting value.
    struct Start
    {
        int value;
        std::vector<Setter> path;
    };
    const Start starts[] = {
        {0, {}},
        {1, {eng_SetCtrlPauseBegin}},
        {2, {eng_SetCtrlPause}},
        {3, {eng_SetCtrlPause, eng_SetCtrlPauseEnd}},
        {6, {eng_SetCtrlStopSoftBegin}},
        {7, {eng_SetCtrlStopSoft}},
        {8, {eng_SetCtrlStopHardBegin}},
        {9, {eng_SetCtrlStopHard}},
    };
    struct Rule
    {
        const char* name;
        Setter set;
        std::vector<int> from;  // values that accept the request
        int to;
    };
    const Rule rules[] = {
        {"PauseBegin", eng_SetCtrlPauseBegin, {0}, 1},
        {"Pause", eng_SetCtrlPause, {0, 1}, 2},
        {"PauseEnd", eng_SetCtrlPauseEnd, {2}, 3},
        {"PauseNone", eng_SetCtrlPauseNone, {0, 1, 2, 3}, 0},
        {"StopSoftBegin", eng_SetCtrlStopSoftBegin, {0, 1, 2, 3, 6}, 6},
        {"StopSoft", eng_SetCtrlStopSoft, {0, 1, 2, 3, 6}, 7},
        {"StopSoftNone", eng_SetCtrlStopSoftNone, {6, 7}, 0},
        {"StopHardBegin", eng_SetCtrlStopHardBegin, {0, 1, 2, 3, 6, 7, 8}, 8},
        {"StopHard", eng_SetCtrlStopHard, {0, 1, 2, 3, 6, 7, 8}, 9},
        {"StopHardNone", eng_SetCtrlStopHardNone, {0, 8, 9}, 0},
    };
    auto reset = [] {
        eng_SetCtrlStopHard();
        eng_SetCtrlStopHardNone();
    };
    for (const Rule& rule : rules) {
        for (const Start& start : starts) {
            SCOPED_TRACE(std::string(rule.name) + " from " + std::to_string(start.value));
            reset();
            for (Setter s : start.path)
                ASSERT_TRUE(s());
            ASSERT_EQ(start.value, eng_GetCtrl());
            const bool accepted =
                std::find(rule.from.begin(), rule.from.end(), start.value) != rule.from.end();
            const int requests = table.GetRefreshRequestCount();
            EXPECT_EQ(accepted, rule.set());
            const int now = accepted ? rule.to : start.value;
            EXPECT_EQ(now, eng_GetCtrl());
            EXPECT_EQ(requests + (now != start.value ? 1 : 0), table.GetRefreshRequestCount());
        }
    }
    reset();
    RunPostedCalls();
    gCommand = nullptr;

    // The event code keeps its sign.
    eng_SetCtrlAbort(201);
    EXPECT_EQ(201, eng_GetCtrlAbort());
    eng_SetCtrlAbort(-3);
    EXPECT_EQ(-3, eng_GetCtrlAbort());
    eng_SetCtrlAbort(0);
}

TEST_F(ExportsEngine, JogDirectionAndOutputCallback)
{
    MakeEngine(false);
    engine->SetJogRequest(0x6, 12.5);
    double speed = 0;
    EXPECT_EQ(0x6u, eng_GetJogDir(&speed));
    EXPECT_EQ(12.5, speed);
    // A null speed is not written; the bits still come.
    EXPECT_EQ(0x6u, eng_GetJogDir(nullptr));

    EXPECT_EQ(&InterpolatorOutputCB, eng_GetInterpolatorOutputCB());
}

// The spindle commands need only an engine: without a controller whose
// firmware is accepted the record is dropped, and still true is returned.
TEST_F(ExportsEngine, SpindleCommandsWithoutAController)
{
    MakeEngine(false);
    EXPECT_TRUE(eng_SpindleReverse());
    EXPECT_TRUE(eng_SpindleStop());
}

// The spindle speed comes from the machine state alone, as displaySpindleRPM
// selects it.
TEST_F(ExportsEngine, SpindleSpeedFollowsTheDisplaySetting)
{
    ASSERT_EQ(nullptr, gMotionEngine);
    machine.spindleSpeed = 1000;   // as set, reported by the controller
    machine.spindleIdxRpm = 1190;  // index pulse
    machine.spindleRpm = 1200;     // encoder
    struct Case
    {
        int mode;
        int dir;
        double rpm;
    };
    const Case cases[] = {
        {0, -1, 1000}, {1, -1, 1190}, {2, -1, -1200}, {2, 1, 1200}, {2, 0, 0}, {3, -1, 1000}, {-1, 1, 1000},
    };
    for (const Case& c : cases) {
        gSettings.displaySpindleRPM = c.mode;
        machine.spindleDir = static_cast<int8_t>(c.dir);
        EXPECT_EQ(c.rpm, eng_GetSpindleRPM()) << "mode " << c.mode << " dir " << c.dir;
    }
}

TEST_F(ExportsEngine, MachineStateFields)
{
    machine.controllerType = 258;
    machine.serial = 4711;
    machine.firmwareVersion = 33;
    machine.bufferEmpty = 1;
    const int available[] = {-1, 0, 1, 90};
    for (int a : available) {
        machine.bufferAvailable = a;
        EXPECT_EQ(a > 0, machine_IsControllerBufferAvailable()) << a;
    }
    EXPECT_EQ(258, machine_GetControllerType());
    EXPECT_EQ(4711, machine_GetControllerSerial());
    EXPECT_EQ(33, machine_GetControllerVersion());
    EXPECT_TRUE(machine_IsControllerBufferEmpty());
    machine.bufferEmpty = 0;
    EXPECT_FALSE(machine_IsControllerBufferEmpty());
}

// Host threads that never stop calling the exports: the withdrawal still
// ends (new calls find nothing while it is under way), and so does every
// call, each with the object or its neutral value.
TEST_F(ExportsEngine, WithdrawalEndsWhileHostsKeepCalling)
{
    MakeEngine(false);
    engine->SetJogRequest(0x3, 5.0);
    std::atomic<bool> done{false};
    std::atomic<long> calls{0};
    std::vector<std::thread> hosts;
    for (int t = 0; t < 6; ++t)
        hosts.emplace_back([&] {
            while (!done.load()) {
                double speed = 0;
                const unsigned bits = eng_GetJogDir(&speed);
                EXPECT_TRUE((bits == 0x3 && speed == 5.0) || (bits == 0 && speed == 0.0)) << bits;
                // Each update holds the state's lock, so the calls' holds overlap.
                machine_Update();
                ++calls;
            }
        });
    ASSERT_TRUE(WaitFor([&] { return calls.load() > 1000; }));
    std::atomic<bool> withdrawn{false};
    MotionEngine* taken = nullptr;
    std::thread shutdown([&] {
        taken = WithdrawExported(gMotionEngine);
        withdrawn.store(true);
    });
    const bool inTime = WaitFor([&] { return withdrawn.load(); }, 30.0);
    const long before = calls.load();
    const bool callsGoOn = WaitFor([&] { return calls.load() > before + 1000; }, 30.0);
    done.store(true);
    for (std::thread& h : hosts)
        h.join();
    shutdown.join();
    EXPECT_TRUE(inTime) << "the withdrawal waited for host calls that kept coming";
    EXPECT_TRUE(callsGoOn);
    EXPECT_EQ(engine.get(), taken);
    EXPECT_EQ(nullptr, gMotionEngine);
    double speed = 1.0;
    EXPECT_EQ(0u, eng_GetJogDir(&speed));
    EXPECT_EQ(0.0, speed);
}

// machine_Update without an open controller clears the state on one thread
// while others read it through the exports; the control requests of a host
// refresh the command table the main window publishes meanwhile. Under the
// thread sanitizer every read is ordered with the writes.
TEST_F(ExportsEngine, ReadsWhileTheStateIsUpdatedAndTheTablePublished)
{
    MakeEngine(false);
    Command table;
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        while (!done.load())
            machine_Update();
    });
    threads.emplace_back([&] {
        while (!done.load()) {
            EXPECT_EQ(0, machine_GetControllerType());
            EXPECT_EQ(0, machine_GetControllerSerial());
            EXPECT_EQ(0, machine_GetControllerVersion());
            EXPECT_FALSE(machine_IsControllerBufferAvailable());
            EXPECT_FALSE(machine_IsControllerBufferEmpty());
            EXPECT_EQ(0.0, eng_GetSpindleRPM());
        }
    });
    std::atomic<long> requests{0};
    threads.emplace_back([&] {
        while (!done.load()) {
            eng_SetCtrlPause();
            eng_SetCtrlPauseNone();
            ++requests;
        }
    });
    for (int i = 0; i < 2000 || requests.load() < 200; ++i) {
        Publish(gCommand, (i % 2) == 0 ? &table : nullptr);
        std::this_thread::yield();
    }
    done.store(true);
    for (std::thread& t : threads)
        t.join();
    // With the table published, each change is one refresh request.
    Publish(gCommand, &table);
    const int before = table.GetRefreshRequestCount();
    ASSERT_TRUE(eng_SetCtrlPause());
    ASSERT_TRUE(eng_SetCtrlPauseNone());
    EXPECT_EQ(before + 2, table.GetRefreshRequestCount());
    Publish(gCommand, nullptr);
    RunPostedCalls();
}

// ---------------------------------------------------------------- kinematics

namespace
{
// A model with a registry entry whose name is longer than the buffer.
class LongNameModel : public KinematicsBase
{
public:
    static constexpr int kId = 9001;
    int GetId() const override { return kId; }
    bool Forward(const double m[9], double a[9]) const override
    {
        std::copy_n(m, 9, a);
        return true;
    }
    bool Inverse(const double a[9], double m[9]) const override
    {
        std::copy_n(a, 9, m);
        return true;
    }
};

std::wstring Wide(const std::string& utf8)
{
    const juce::String s = juce::String::fromUTF8(utf8.c_str());
    return s.toWideCharPointer();
}

class ExportsKinematics : public ::testing::Test
{
protected:
    void TearDown() override { ReplaceKinematics(nullptr); }
};
} // namespace

// The name: the text, then zeros to 260 characters, nothing beyond them.
TEST_F(ExportsKinematics, NameIsZeroPaddedTo260)
{
    const std::string longName = "\xC3\x9C" + std::string(299, 'n'); // "Ü" and 299 letters
    KinematicsItemStore<LongNameModel> entry(LongNameModel::kId, longName.c_str(), "a long name", 0);
    struct Case
    {
        const char* what;
        KinematicsBase* (*make)();
        std::wstring expected;
    };
    const Case cases[] = {
        {"Trivial", [] () -> KinematicsBase* { return new Kinematics_Trivial; }, L"Trivial"},
        {"no registry entry", [] () -> KinematicsBase* { return new Kinematics_HBot; }, L""},
        {"longer than the buffer", [] () -> KinematicsBase* { return new LongNameModel; },
         Wide(longName).substr(0, 259)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReplaceKinematics(c.make());
        std::vector<wchar_t> name = Filled(300, L'#');
        ASSERT_EQ(260, kinematics_GetName(name.data()));
        EXPECT_EQ(c.expected, TextOf(name));
        for (size_t i = c.expected.size(); i < 260; ++i)
            ASSERT_EQ(L'\0', name[i]) << i;
        for (size_t i = 260; i < name.size(); ++i)
            ASSERT_EQ(L'#', name[i]) << i;
    }
    EXPECT_EQ(0, kinematics_GetName(nullptr));
}

// Every registered model: its id, its name, and no limits.
TEST_F(ExportsKinematics, EveryRegisteredModel)
{
    ASSERT_FALSE(KinematicsItem::GetList().empty());
    for (const KinematicsItem* item : KinematicsItem::GetList()) {
        SCOPED_TRACE(item->name);
        ReplaceKinematics(item->Create());
        EXPECT_EQ(item->id, kinematics_GetIdx());
        std::vector<wchar_t> name = Filled(260, L'#');
        ASSERT_EQ(260, kinematics_GetName(name.data()));
        EXPECT_EQ(Wide(item->name), TextOf(name));
        double a = 1, b = 2, c = 3, d = 4;
        EXPECT_EQ(0, kinematics_Limits(&a, &b, &c, &d));
    }
}

TEST_F(ExportsKinematics, ForwardAndInverse)
{
    ReplaceKinematics(new Kinematics_HBot);
    const double axis[9] = {3, 1, 2, 0, 0, 0, 5, -2, 1};
    double motor[9], back[9];
    ASSERT_TRUE(kinematics_Inverse(axis, motor));
    EXPECT_EQ(4, motor[0]);
    EXPECT_EQ(2, motor[1]);
    EXPECT_EQ(3, motor[6]);
    EXPECT_EQ(7, motor[7]);
    ASSERT_TRUE(kinematics_Forward(motor, back));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(axis[i], back[i]) << i;

    // Null pointers: false, and the other array is left alone.
    double untouched[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    EXPECT_FALSE(kinematics_Forward(nullptr, untouched));
    EXPECT_FALSE(kinematics_Inverse(nullptr, untouched));
    for (double v : untouched)
        EXPECT_EQ(-1.0, v);
    EXPECT_FALSE(kinematics_Forward(axis, nullptr));
    EXPECT_FALSE(kinematics_Inverse(axis, nullptr));

    // Wires too short to meet: no solution, nothing written.
    ReplaceKinematics(new Kinematics_Bipod);
    const double wires[9] = {10, 10, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(kinematics_Forward(wires, untouched));
    for (double v : untouched)
        EXPECT_EQ(-1.0, v);
}
