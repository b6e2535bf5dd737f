// The settings window's hand-over of edited kinematics parameters to the
// running model, against the engine on the simulated controller: refused
// while a job runs (the values wait for OK), taken at once when idle, always
// under the kinematics lock while the engine's and the controller's threads
// use the model.

#include "EngineTestSupport.h"
#include "app/Command.h"
#include "kinematics/KinematicsItem.h"
#include "ui/settings/Form_Settings.h"
#include "ui/settings/Form_Settings_Kinematic.h"

#include <algorithm>
#include <atomic>
#include <thread>

using namespace EngineTest;

namespace
{
// Keeps two lengths; the transformations are the identity.
class TwoLengths : public KinematicsBase
{
public:
    int GetId() const override { return 2; }
    void SetParams(const std::vector<double>& p) override
    {
        if (p.size() >= 2)
            params.assign(p.begin(), p.begin() + 2);
    }
    void GetParams(std::vector<double>& p) const override { p = params; }
    bool Forward(const double motor[9], double axis[9]) const override
    {
        std::copy_n(motor, 9, axis);
        return params.size() == 2;
    }
    bool Inverse(const double axis[9], double motor[9]) const override
    {
        std::copy_n(axis, 9, motor);
        return params.size() == 2;
    }

    std::vector<double> params{0.0, 0.0};
};

std::vector<double> LiveParams()
{
    return WithKinematics([](KinematicsBase* k) {
        std::vector<double> p;
        if (k != nullptr)
            k->GetParams(p);
        return p;
    });
}
} // namespace

TEST_F(EngineEnv, KinematicsEditsReachTheRunningModelOnlyWhenIdle)
{
    KinematicsItemStore<TwoLengths> entry(2, "TwoLengths", "Two lengths", 2, "arm", "offset");
    entry.SetParamValue(0, 10.0);
    entry.SetParamValue(1, 20.0);
    gSettings.motionKinematics = 2;
    ApplyCurrentKinematics(true);
    ASSERT_EQ(KinematicsGetId(), 2);

    MakeEngine();
    ConnectSim();
    ASSERT_TRUE(WaitFor([] { return IsControllerConnected(); }));

    // Another reader of the model besides the engine's and the controller's threads.
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        const double motor[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        double axis[9];
        while (!stop.load())
            KinematicsForward(motor, axis);
    });

    LoadProgram("G4 P1\nG0 X5\nM2\n");
    ASSERT_TRUE(engine->Start(&CountCompletion, 0, 0, 1, juce::String()));
    ASSERT_TRUE(WaitFor([&] { return engine->GetEngineState() != MotionEngine::StateStarting; }));
    ASSERT_TRUE(IsMachineBusy());
    EXPECT_FALSE(Form_Settings_MotionKinematic::HandToRunningModel(2, {33.0, 44.0}));
    EXPECT_EQ(LiveParams(), (std::vector<double>{10.0, 20.0}));

    ASSERT_TRUE(WaitFor([&] { return gCompletions.load() == 1 && !IsMachineBusy(); }));
    EXPECT_EQ(LiveParams(), (std::vector<double>{10.0, 20.0}));

    // OK: the window's lists go into the registry, the apply into the model.
    Form_Settings::ApplyKinematicsParams({KinematicsParamCopy{2, {33.0, 44.0}}});
    ApplyCurrentKinematics();
    EXPECT_EQ(LiveParams(), (std::vector<double>{33.0, 44.0}));

    // Idle: taken at once, while the other threads go on using the model.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(Form_Settings_MotionKinematic::HandToRunningModel(2, {double(i), 1.0}));
    EXPECT_EQ(LiveParams(), (std::vector<double>{199.0, 1.0}));
    // Another model's values are not the running model's.
    EXPECT_FALSE(Form_Settings_MotionKinematic::HandToRunningModel(1, {5.0, 5.0}));

    stop = true;
    reader.join();
    EXPECT_NEAR(MachinePosition().axis[0], 5.0, 1e-9);
}
