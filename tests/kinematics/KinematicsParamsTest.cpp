// Every model's parameters in the settings file.

#include "kinematics/KinematicsDelta.h"
#include "kinematics/KinematicsItem.h"
#include "kinematics/KinematicsModels.h"
#include "kinematics/KinematicsParams.h"
#include "settings/MySettings.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

class KinematicsParams : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile("kinparams");
        ASSERT_TRUE(folder.createDirectory());
        file = folder.getChildFile("Settings.settings");
    }
    void TearDown() override { folder.deleteRecursively(); }

    std::unique_ptr<MySettings> OpenStore() { return std::make_unique<MySettings>(file, "Settings"); }

    // The kinematics parameter keys the store holds, in store order.
    static std::vector<std::string> ParamKeys(const MySettings& store)
    {
        std::vector<std::string> keys;
        const juce::StringPairArray& all = const_cast<MySettings&>(store).getAllProperties();
        for (const juce::String& k : all.getAllKeys())
            if (k.startsWith("motionKinematics_"))
                keys.push_back(k.toStdString());
        return keys;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File folder;
    juce::File file;
};

KinematicsItemStore<Kinematics_Tripod>* NewTripodEntry()
{
    return new KinematicsItemStore<Kinematics_Tripod>(300, "Tripod", "rotary delta", 4, "armLength", "effectorOffset",
                                                      "fixedOffset", "hingeLength");
}

TEST_F(KinematicsParams, TheSystemRegistryWritesNoKeys)
{
    auto store = OpenStore();
    SaveKinematicsSettings(*store);
    EXPECT_TRUE(ParamKeys(*store).empty());
}

TEST_F(KinematicsParams, ValuesRoundTripThroughTheFile)
{
    std::unique_ptr<KinematicsItemStore<Kinematics_Tripod>> tripod(NewTripodEntry());
    KinematicsItemStore<Kinematics_TripodLinear> linear(310, "TripodLinear", "linear delta", 6, "armLength",
                                                        "effectorOffset", "radius", "offset1", "offset2", "offset3");
    const std::vector<double> tripodValues = {150.25, 0.1, 1e-7, -40.000000000000007};
    const std::vector<double> linearValues = {269, 32, 108.125, -1.5, 0, 123456.789};
    for (int i = 0; i < 4; ++i)
        tripod->SetParamValue(i, tripodValues[static_cast<size_t>(i)]);
    for (int i = 0; i < 6; ++i)
        linear.SetParamValue(i, linearValues[static_cast<size_t>(i)]);

    {
        auto store = OpenStore();
        SaveKinematicsSettings(*store);
        EXPECT_EQ((std::vector<std::string>{
                      "motionKinematics_Tripod_armLength", "motionKinematics_Tripod_effectorOffset",
                      "motionKinematics_Tripod_fixedOffset", "motionKinematics_Tripod_hingeLength",
                      "motionKinematics_TripodLinear_armLength", "motionKinematics_TripodLinear_effectorOffset",
                      "motionKinematics_TripodLinear_radius", "motionKinematics_TripodLinear_offset1",
                      "motionKinematics_TripodLinear_offset2", "motionKinematics_TripodLinear_offset3"}),
                  ParamKeys(*store));
        ASSERT_TRUE(store->Save());
    }
    ASSERT_TRUE(file.existsAsFile());
    EXPECT_TRUE(file.loadFileAsString().contains("<motionKinematics_Tripod_fixedOffset>"));

    // Other values in the entries, then the file read again.
    for (int i = 0; i < 4; ++i)
        tripod->SetParamValue(i, 999.0);
    for (int i = 0; i < 6; ++i)
        linear.SetParamValue(i, 999.0);
    auto store = OpenStore();
    LoadKinematicsSettings(*store);
    EXPECT_EQ(tripodValues, tripod->GetParamValues());
    EXPECT_EQ(linearValues, linear.GetParamValues());
}

TEST_F(KinematicsParams, AbsentKeysGiveTheModelDefaultsAndBadTextGivesZero)
{
    std::unique_ptr<KinematicsItemStore<Kinematics_Tripod>> tripod(NewTripodEntry());
    // More names than the model has parameters: the extra one defaults to 0.
    KinematicsItemStore<Kinematics_Bipod> bipod(200, "Bipod", "", 2, "distance", "spare");
    bipod.SetParamValue(1, 5.0);

    auto store = OpenStore();
    store->WriteText("motionKinematics_Tripod_effectorOffset", "abc");
    store->WriteText("motionKinematics_Tripod_hingeLength", "41.5");
    LoadKinematicsSettings(*store);

    EXPECT_EQ((std::vector<double>{144, 0, 168, 41.5}), tripod->GetParamValues());
    EXPECT_EQ((std::vector<double>{100, 0}), bipod.GetParamValues());
}

// A damaged value that reads as not-a-number would leave the model without a
// geometry (every transformation refused); it takes the model's default, as
// every other settings value that reads as NaN takes its key's default.
TEST_F(KinematicsParams, NotANumberTakesTheModelDefault)
{
    std::unique_ptr<KinematicsItemStore<Kinematics_Tripod>> tripod(NewTripodEntry());
    auto store = OpenStore();
    store->WriteText("motionKinematics_Tripod_armLength", "nan");
    store->WriteText("motionKinematics_Tripod_fixedOffset", "-NaN");
    store->WriteText("motionKinematics_Tripod_hingeLength", "inf");
    LoadKinematicsSettings(*store);
    const std::vector<double>& v = tripod->GetParamValues();
    ASSERT_EQ(4u, v.size());
    EXPECT_EQ(144.0, v[0]);
    EXPECT_EQ(68.0, v[1]);
    EXPECT_EQ(168.0, v[2]);
    EXPECT_EQ(HUGE_VAL, v[3]); // keys without limits keep what was read
}

TEST_F(KinematicsParams, LoadWithoutArgumentsReadsTheProfileStore)
{
    std::unique_ptr<KinematicsItemStore<Kinematics_Tripod>> tripod(NewTripodEntry());
    auto store = OpenStore();
    store->WriteDouble("motionKinematics_Tripod_armLength", 200.5);

    MySettings* saved = gMySettings;
    gMySettings = nullptr;
    LoadKinematicsSettings(); // no store: nothing happens
    EXPECT_EQ((std::vector<double>{0, 0, 0, 0}), tripod->GetParamValues());

    gMySettings = store.get();
    LoadKinematicsSettings();
    gMySettings = saved;
    EXPECT_EQ((std::vector<double>{200.5, 68, 168, 40}), tripod->GetParamValues());
}

TEST_F(KinematicsParams, OnlyModelsWithParametersWriteKeys)
{
    // A registry of a three-parameter model and the parameterless Trivial model.
    KinematicsItemStore<Kinematics_HBot> three(100, "Three", "", 3, "a", "b", "c");
    auto store = OpenStore();
    SaveKinematicsSettings(*store);
    EXPECT_EQ((std::vector<std::string>{"motionKinematics_Three_a", "motionKinematics_Three_b",
                                        "motionKinematics_Three_c"}),
              ParamKeys(*store));
}

// The whole settings cycle: the selected model by name and every model's
// parameters written by SaveSettings and read back at the next start.
TEST_F(KinematicsParams, SettingsCycleKeepsTheModelAndItsParameters)
{
    std::unique_ptr<KinematicsItemStore<Kinematics_Tripod>> tripod(NewTripodEntry());
    MySettings* savedStore = gMySettings;
    const SettingsStruct savedSettings = gSettings;

    {
        auto store = OpenStore();
        gMySettings = store.get();
        LoadSettings();
        LoadKinematicsSettings(); // as at start-up: the entry takes the model's defaults
        gSettings.motionKinematics = 300;
        tripod->SetParamValue(0, 150.5);
        tripod->SetParamValue(3, 0.1);
        SaveSettings();
        gMySettings = nullptr;
    }
    EXPECT_TRUE(file.loadFileAsString().contains("<motionKinematics>Tripod</motionKinematics>"));

    for (int i = 0; i < 4; ++i)
        tripod->SetParamValue(i, -1.0);
    gSettings.motionKinematics = 0;
    {
        auto store = OpenStore();
        gMySettings = store.get();
        LoadSettings();
        LoadKinematicsSettings();
        EXPECT_EQ(300, gSettings.motionKinematics);
        EXPECT_EQ((std::vector<double>{150.5, 68, 168, 0.1}), tripod->GetParamValues());
        EXPECT_EQ(300, KinematicsItem::GetCurrent()->id);

        // A name that differs in letter case selects model 1, saved as "Trivial".
        store->WriteText("motionKinematics", "tripod");
        LoadSettings();
        EXPECT_EQ(1, gSettings.motionKinematics);
        SaveSettings();
        EXPECT_EQ("Trivial", store->ReadText("motionKinematics", {}).toStdString());
        gMySettings = nullptr;
    }

    gMySettings = savedStore;
    gSettings = savedSettings;
}

} // namespace
