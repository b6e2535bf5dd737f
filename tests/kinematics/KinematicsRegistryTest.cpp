// The registry of kinematics models: lookups, ordering and parameter access.

#include "kinematics/KinematicsBase.h"
#include "kinematics/KinematicsDelta.h"
#include "kinematics/KinematicsItem.h"
#include "kinematics/KinematicsModels.h"

#include "settings/SettingsStruct.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<int> Ids()
{
    std::vector<int> ids;
    for (const KinematicsItem* e : KinematicsItem::GetList())
        ids.push_back(e->id);
    return ids;
}

TEST(KinematicsRegistry, HoldsTrivialAsId1)
{
    const auto& list = KinematicsItem::GetList();
    ASSERT_EQ(1u, list.size());
    const KinematicsItem* e = list[0];
    EXPECT_EQ(1, e->id);
    EXPECT_EQ("Trivial", e->name);
    EXPECT_EQ("Direct axis to motor mapping", e->description);
    EXPECT_EQ(0, e->GetParamCount());
    EXPECT_TRUE(e->GetParamValues().empty());

    std::unique_ptr<KinematicsBase> model(e->Create());
    ASSERT_TRUE(model);
    EXPECT_EQ(1, model->GetId());
    EXPECT_EQ("Trivial", GetKinematicsName(model.get()));
}

TEST(KinematicsRegistry, LookupsByIdAndName)
{
    struct Case
    {
        const char* name;
        bool found;
    };
    for (const Case& c : {Case{"Trivial", true}, Case{"trivial", false}, Case{"TRIVIAL", false},
                          Case{"Trivial ", false}, Case{"", false}, Case{"HBot", false}})
        EXPECT_EQ(c.found, KinematicsItem::FindByName(c.name) != nullptr) << '"' << c.name << '"';

    EXPECT_EQ(KinematicsItem::GetList()[0], KinematicsItem::FindById(1));
    for (int id : {0, -1, 2, 100, 300})
        EXPECT_EQ(nullptr, KinematicsItem::FindById(id)) << id;

    // Models without an entry have no name.
    Kinematics_HBot hbot;
    EXPECT_EQ("", GetKinematicsName(&hbot));
    EXPECT_EQ("", GetKinematicsName(nullptr));
}

TEST(KinematicsRegistry, OrderedByIdWithEqualIdsInRegistrationOrder)
{
    const std::vector<int> before = Ids();
    {
        KinematicsItemStore<Kinematics_HBot> e500(500, "E500", "", 0);
        KinematicsItemStore<Kinematics_HBot> e200a(200, "E200a", "", 0);
        KinematicsItemStore<Kinematics_HBot> e800(800, "E800", "", 0);
        KinematicsItemStore<Kinematics_HBot> e200b(200, "E200b", "", 0);
        KinematicsItemStore<Kinematics_HBot> e1(1, "Second1", "", 0);
        KinematicsItemStore<Kinematics_HBot> e200c(200, "E200c", "", 0);
        KinematicsItemStore<Kinematics_HBot> e100(100, "E100", "", 0);

        std::vector<std::string> names;
        for (const KinematicsItem* e : KinematicsItem::GetList())
            names.push_back(e->name);
        EXPECT_EQ((std::vector<std::string>{"Trivial", "Second1", "E100", "E200a", "E200b", "E200c", "E500", "E800"}),
                  names);

        // Lookups find the first entry in registry order.
        EXPECT_EQ("Trivial", KinematicsItem::FindById(1)->name);
        EXPECT_EQ("E200a", KinematicsItem::FindById(200)->name);
        EXPECT_EQ(&e200b, KinematicsItem::FindByName("E200b"));
        {
            KinematicsItemStore<Kinematics_Bipod> dup(50, "E500", "", 0);
            EXPECT_EQ(&dup, KinematicsItem::FindByName("E500"));
        }
        EXPECT_EQ(&e500, KinematicsItem::FindByName("E500"));
    }
    // Every entry removed itself again.
    EXPECT_EQ(before, Ids());
}

TEST(KinematicsRegistry, ParameterAccessByIndex)
{
    KinematicsItemStore<Kinematics_Tripod> entry(300, "TestTripod", "rotary delta", 4, "armLength",
                                                 "effectorOffset", "fixedOffset", "hingeLength");
    ASSERT_EQ(4, entry.GetParamCount());
    EXPECT_EQ("armLength", entry.GetParamName(0));
    EXPECT_EQ("hingeLength", entry.GetParamName(3));
    EXPECT_EQ((std::vector<double>{0, 0, 0, 0}), entry.GetParamValues());

    entry.SetParamValue(1, 68.5);
    entry.SetParamValue(3, -2.0);
    for (int bad : {-1, 4, 1000})
    {
        EXPECT_EQ("", entry.GetParamName(bad)) << bad;
        EXPECT_EQ(0.0, entry.GetParamValue(bad)) << bad;
        entry.SetParamValue(bad, 99.0);
    }
    EXPECT_EQ((std::vector<double>{0, 68.5, 0, -2.0}), entry.GetParamValues());
    EXPECT_EQ(68.5, entry.GetParamValue(1));

    std::unique_ptr<KinematicsBase> model(entry.Create());
    EXPECT_EQ(300, model->GetId());
    EXPECT_EQ("TestTripod", GetKinematicsName(model.get()));

    // Names beyond the stated count are not parameters.
    KinematicsItemStore<Kinematics_Bipod> shortEntry(201, "Short", "", 1, "distance", "ignored");
    EXPECT_EQ(1, shortEntry.GetParamCount());
    EXPECT_EQ(1u, shortEntry.GetParamValues().size());
}

TEST(KinematicsRegistry, CurrentFollowsTheConfiguredIdAndFallsBackToId1)
{
    const int saved = gSettings.motionKinematics;
    KinematicsItemStore<Kinematics_HBot> hbot(100, "HBotTest", "", 0);

    struct Case
    {
        int configured;
        int expected;
    };
    for (const Case& c : {Case{100, 100}, Case{1, 1}, Case{0, 1}, Case{-3, 1}, Case{4242, 1}})
    {
        gSettings.motionKinematics = c.configured;
        const KinematicsItem* e = KinematicsItem::GetCurrent();
        ASSERT_NE(nullptr, e) << c.configured;
        EXPECT_EQ(c.expected, e->id) << c.configured;
    }
    gSettings.motionKinematics = saved;
}

} // namespace
