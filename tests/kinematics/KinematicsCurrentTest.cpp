// The current model: creating, replacing and using it from several threads.

#include "kinematics/KinematicsBase.h"
#include "kinematics/KinematicsDelta.h"
#include "kinematics/KinematicsItem.h"
#include "kinematics/KinematicsModels.h"

#include "settings/SettingsStruct.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

class CurrentKinematics : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedId = gSettings.motionKinematics;
        DeleteKinematics();
    }
    void TearDown() override
    {
        DeleteKinematics();
        gSettings.motionKinematics = savedId;
    }
    int savedId = 0;
};

TEST_F(CurrentKinematics, WithoutAModelEveryCallRefuses)
{
    const double in[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    double out[9] = {};
    EXPECT_FALSE(KinematicsForward(in, out));
    EXPECT_FALSE(KinematicsInverse(in, out));
    EXPECT_EQ(0, KinematicsGetId());
    EXPECT_EQ("", KinematicsGetName());
    EXPECT_FALSE(KinematicsSetParams({1.0}));
    EXPECT_TRUE(WithKinematics([](KinematicsBase* m) { return m == nullptr; }));
}

TEST_F(CurrentKinematics, StartUpCreatesTheConfiguredModelWithItsEntryValues)
{
    KinematicsItemStore<Kinematics_Bipod> bipod(200, "BipodTest", "", 1, "distance");
    bipod.SetParamValue(0, 50.0);

    // An unknown configured id gives the Trivial model.
    gSettings.motionKinematics = 77;
    ApplyCurrentKinematics(false);
    EXPECT_EQ(1, KinematicsGetId());
    EXPECT_EQ("Trivial", KinematicsGetName());

    // Applying settings without a change of model keeps the same object.
    KinematicsBase* first = WithKinematics([](KinematicsBase* m) { return m; });
    ApplyCurrentKinematics(false);
    EXPECT_EQ(first, WithKinematics([](KinematicsBase* m) { return m; }));

    // A changed model is made anew and takes its entry's parameter values.
    gSettings.motionKinematics = 200;
    ApplyCurrentKinematics(); // the configured model changed: a new object
    EXPECT_EQ(200, KinematicsGetId());
    EXPECT_EQ("BipodTest", KinematicsGetName());
    std::vector<double> params;
    WithKinematics([&](KinematicsBase* m) { m->GetParams(params); });
    EXPECT_EQ(std::vector<double>{50.0}, params);

    // Changed values reach the existing model.
    bipod.SetParamValue(0, 100.0);
    KinematicsBase* current = WithKinematics([](KinematicsBase* m) { return m; });
    ApplyCurrentKinematics(false);
    EXPECT_EQ(current, WithKinematics([](KinematicsBase* m) { return m; }));
    params.clear();
    WithKinematics([&](KinematicsBase* m) { m->GetParams(params); });
    EXPECT_EQ(std::vector<double>{100.0}, params);

    const double motor[9] = {60, 80, 0, 0, 0, 0, 0, 0, 0};
    double axis[9] = {};
    ASSERT_TRUE(KinematicsForward(motor, axis));
    EXPECT_NEAR(36.0, axis[0], 1e-12);
    EXPECT_NEAR(48.0, axis[1], 1e-12);

    DeleteKinematics();
    EXPECT_EQ(0, KinematicsGetId());
}

// The message thread replaces the model and changes its parameters while
// other threads convert positions through it. Every use holds the lock, so no
// thread ever touches a deleted model (the address sanitizer would report it)
// and every result belongs to one consistent model.
TEST_F(CurrentKinematics, ReplacingWhileOtherThreadsUseIt)
{
    ReplaceKinematics(new Kinematics_HBot);

    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    std::atomic<int> wrong{0};

    auto reader = [&] {
        const double motor[9] = {10, 4, 0, 0, 0, 0, 10, 4, 0};
        while (!stop.load())
        {
            double axis[9];
            if (KinematicsForward(motor, axis))
                calls.fetch_add(1);
            WithKinematics([&](KinematicsBase* m) {
                if (!m)
                    return;
                const int id = m->GetId();
                double a[9], back[9];
                const double p[9] = {5, -3, -120, 0, 0, 0, 0, 0, 0};
                if (id == 300 || id == 100 || id == 1)
                {
                    // Inverse then Forward of one model within one lock.
                    if (m->Inverse(p, a) && m->Forward(a, back) && std::fabs(back[0] - p[0]) > 1e-6)
                        wrong.fetch_add(1);
                }
                else
                {
                    wrong.fetch_add(1);
                }
            });
            (void)KinematicsGetName();
        }
    };

    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back(reader);

    for (int round = 0; round < 600; ++round)
    {
        switch (round % 3)
        {
        case 0: ReplaceKinematics(new Kinematics_Tripod); break;
        case 1: ReplaceKinematics(new Kinematics_HBot); break;
        default: ApplyCurrentKinematics(true); break; // the Trivial model
        }
        KinematicsSetParams({144.0, 68.0, 168.0 + round % 5, 40.0});
        if (round % 50 == 0)
            DeleteKinematics();
        std::this_thread::yield();
    }
    // Let the readers run against the last model too.
    while (calls.load() < 100)
        std::this_thread::yield();
    stop = true;
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(0, wrong.load());
}

} // namespace
