// Hardware driver throughput: short moves through MachineState::Move to the
// fake controller over UDP on 127.0.0.1, batched as the settings allow.
// Prints moves per second and the packets that carried them.
//
//   driver_bench [--moves N] [--packet P] [--record R] [--backlash]
//
// Defaults: 200000 moves, deviceMaxPacket 20, 100 moves per motion record
// (a new record starts a new batch), no backlash amounts.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FakeController.h"
#include "controller/ControllerBrevantic.h"
#include "controller/MachineState.h"
#include "kinematics/KinematicsBase.h"
#include "kinematics/Kinematics_Trivial.h"
#include "motion/MotionEngine.h"
#include "settings/SettingsStruct.h"

namespace
{
// Starts from a fresh SettingsStruct, so no stored profile influences the figures. The packet
// limit is the one setting taken from the command line; it must be in place before the driver
// connects.
void Configure(int packet)
{
    gSettings = SettingsStruct{};
    gSettings.cycleTime = 0.001;
    gSettings.deviceBuffer = 128;
    gSettings.deviceMaxPacket = packet;
    gSettings.motorStepWidth = 12;
    gSettings.driverMicrostepping = 4;
    gSettings.driverCurrent = 0.5;
    gSettings.thcAxis = -1;
    for (double& spu : gSettings.motorStepsPerUnit)
        spu = 1000.0;
}
} // namespace

int main(int argc, char** argv)
{
    long moves = 200000;
    int packet = 20;
    int record = 100;
    bool withBacklash = false;
    // An option that needs a value but stands last fails its i + 1 test and falls through to the
    // usage message.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--moves") == 0 && i + 1 < argc)
            moves = std::atol(argv[++i]);
        else if (std::strcmp(argv[i], "--packet") == 0 && i + 1 < argc)
            packet = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--record") == 0 && i + 1 < argc)
            record = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--backlash") == 0)
            withBacklash = true;
        else {
            std::fprintf(stderr, "usage: driver_bench [--moves N] [--packet P] [--record R] [--backlash]\n");
            return 2;
        }
    }
    // atoi and atol give 0 for text that is no number, so this check turns such values away too.
    // It also keeps record from being 0 in the division i / record below.
    if (moves < 1 || packet < 1 || record < 1) {
        std::fprintf(stderr, "driver_bench: counts must be at least 1\n");
        return 2;
    }

    Configure(packet);
    ReplaceKinematics(new Kinematics_Trivial);
    MotionEngine engine;
    gMotionEngine = &engine;
    MachineState* state = new MachineState;
    gMachineState = state;

    FakeController fake;
    std::atomic<long> movePackets{0};
    // Set before the server starts, so that no request goes uncounted. The count is atomic so that
    // the hook may run on another thread than the one that prints it.
    fake.SetHook([&](const FakeRequest& r) {
        if (r.Command() == 32)
            ++movePackets;
    });
    const int port = fake.StartUdp();
    if (port == 0) {
        std::fprintf(stderr, "driver_bench: no UDP server\n");
        return 1;
    }
    state->Connect(ControllerBrevantic::kConnectionNetwork, 0, 1234, FakeController::LoopbackIp(), port);
    if (state->isOpen == 0) {
        std::fprintf(stderr, "driver_bench: the driver did not connect\n");
        return 1;
    }

    int32_t steps[9] = {};
    // The six amounts not listed are 0.
    const int16_t backlash[9] = {3, -2, 1};
    long failed = 0;
    const auto start = std::chrono::steady_clock::now();
    for (long i = 1; i <= moves; ++i) {
        // Short segments of a line, 3 by 2 by 1 steps per cycle.
        steps[0] += 3;
        // The positions add up from move to move: after 1000 moves they are 3000, -2000 and 1000.
        steps[1] -= 2;
        steps[2] += 1;
        // Whole-number division: with 100 moves per record, moves 1 to 99 get index 0 and moves
        // 100 to 199 get index 1, so the first record is one move short.
        const int32_t index = static_cast<int32_t>(i / record);
        if (!state->Move(index, steps, withBacklash ? backlash : nullptr, 10.0f, 25.0f, 0x12))
            ++failed;
        // movePackets is kept outside the fake, so the total survives this.
        if (i % 20000 == 0)
            fake.ClearRecord(); // keep the fake's memory small
    }
    // Flushed before the clock is read, so that the time covers moves still waiting in a batch. A
    // failure here counts as one more failed operation.
    if (!state->Flush(0))
        ++failed;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("driver_bench: %ld moves, deviceMaxPacket %d, %d moves per record%s\n", moves, packet, record,
                withBacklash ? ", with backlash" : "");
    std::printf("  %.3f s, %.0f moves/s, %ld move packets (%.1f moves per packet)\n", seconds, moves / seconds,
                movePackets.load(), movePackets.load() > 0 ? double(moves) / movePackets.load() : 0.0);
    if (failed != 0)
        std::printf("  %ld operations failed\n", failed);

    // The driver disconnects while the fake still runs, and each global pointer is cleared before
    // its object goes away.
    state->Disconnect();
    fake.StopServers();
    gMachineState = nullptr;
    delete state;
    gMotionEngine = nullptr;
    ReplaceKinematics(nullptr);
    return failed == 0 ? 0 : 1;
}
