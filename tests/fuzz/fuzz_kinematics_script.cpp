// The profile's kinematics script: any bytes as "Kinematics.txt", run by the
// start-up of the application's script context, then its Forward and Inverse
// called on a position. A start-up that fails leaves the context reset (no
// block evaluated); the calls answer 0 or 1 and leave the context usable.

#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "core/Position9.h"
#include "script/ScriptKinematics.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const juce::File script = [] {
        FuzzSupport::LoadDefaultSettings();
        const juce::File profiles = FuzzSupport::ScratchFolder().getChildFile("profiles");
        profiles.getChildFile("Fuzz").createDirectory();
        CopyToWide(gSettings.profilePath, 4096, 4095, profiles.getFullPathName() + "/");
        CopyToWide(gSettings.profileName, 4097, 4096, "Fuzz");
        return profiles.getChildFile("Fuzz/Kinematics.txt");
    }();
    CHECK(gScript != nullptr);
    if (size > 16 * 1024)
        return 0;
    FuzzSupport::WriteBytes(script, data, size);
    const bool started = Interpreter::InitKinematicsScript();
    if (!started)
        CHECK(!gScript->IsEvaluated());
    Position9 a = Position9::FromValues(1, 2, 3, 4, 5, 6, 7, 8, 9);
    Position9 b;
    const int forward = Interpreter::CallScriptForward(true, a, b);
    CHECK(forward == 0 || forward == 1);
    const int inverse = Interpreter::CallScriptInverse(true, b, a);
    CHECK(inverse == 0 || inverse == 1);
    CHECK(Interpreter::CallScriptForward(false, a, b) == 1);
    gScript->Reset();
    return 0;
}
