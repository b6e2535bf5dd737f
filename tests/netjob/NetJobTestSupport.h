#pragma once
// The short job of the network tests and its settings: lines, an arc, a
// dwell, an output and a program pause, ending at X8.25 Y3.5 Z0.75, with
// different steps per unit on X, Y and Z so that a mixed-up axis shows.

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "settings/MySettings.h"
#include "settings/Profile.h"
#include "settings/SettingsStruct.h"

namespace NetJob
{

inline std::string JobPath()
{
    return TestSupport::FixturePath("netjob", "job.nc").string();
}

constexpr double kEnd[9] = {8.25, 3.5, 0.75, 0, 0, 0, 0, 0, 0};
constexpr double kStepsPerUnit[3] = {1000, 800, 400};
// The serial the fake controller reports unless told otherwise.
constexpr int32_t kSerial = 1234;

// The job's end in motor steps.
inline std::array<int64_t, 9> EndSteps()
{
    std::array<int64_t, 9> steps{};
    for (int i = 0; i < 3; ++i)
        steps[i] = std::llround(kEnd[i] * kStepsPerUnit[i]);
    return steps;
}

// Settings keys and values of the job: fast motion, a 5 ms cycle and full
// batches, so that the job is a few dozen exchanges.
inline std::vector<std::pair<std::string, double>> JobSettings()
{
    std::vector<std::pair<std::string, double>> s = {
        {"cycleTime", 0.005},
        {"deviceMaxPacket", 20},
        {"deviceBuffer", 128},
        {"motionMaxSpeed", 100},
        {"motionMaxAcceleration", 1000},
        {"motionMaxDeceleration", 1000},
    };
    for (int a = 0; a < 3; ++a) {
        const std::string n = std::to_string(a);
        s.push_back({"motorStepsPerUnit" + n, kStepsPerUnit[a]});
        s.push_back({"motorMaxSpeed" + n, 100});
        s.push_back({"motorMaxAcceleration" + n, 1000});
        s.push_back({"motorMaxDeceleration" + n, 1000});
    }
    return s;
}

// The same settings in the running process.
inline void ApplyJobSettings(SettingsStruct& g)
{
    g.cycleTime = 0.005;
    g.deviceMaxPacket = 20;
    g.deviceBuffer = 128;
    g.motionMaxSpeed = 100;
    g.motionMaxAcceleration = g.motionMaxDeceleration = 1000;
    for (int a = 0; a < 3; ++a) {
        g.motorStepsPerUnit[a] = kStepsPerUnit[a];
        g.motorMaxSpeed[a] = 100;
        g.motorMaxAcceleration[a] = g.motorMaxDeceleration[a] = 1000;
    }
}

// connectionPrimaryDevice of our network controller of model '1'.
constexpr int32_t kNetworkDevice = (4097 << 16) | '1';

// A profile folder whose settings name the network controller at
// 127.0.0.1:port with the serial, and hold the job's settings.
inline void WriteProfile(const std::filesystem::path& folder, int port, int32_t serial, int32_t ip)
{
    std::filesystem::create_directories(folder);
    MySettings store(juce::File(folder.string()).getChildFile(ProfileFiles::Settings), "Settings");
    store.WriteInt("connectionPrimaryDevice", kNetworkDevice);
    store.WriteInt("connectionPrimarySerial", serial);
    store.WriteInt("connectionPrimaryIP", ip);
    store.WriteInt("connectionPrimaryPort", port);
    for (const auto& kv : JobSettings())
        store.WriteDouble(kv.first, kv.second);
    store.Save();
}

} // namespace NetJob
