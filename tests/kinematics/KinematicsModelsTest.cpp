// The transformations of every kinematics model.

#include "kinematics/KinematicsBase.h"
#include "kinematics/KinematicsDelta.h"
#include "kinematics/KinematicsItem.h"
#include "kinematics/KinematicsModels.h"
#include "kinematics/Kinematics_Trivial.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using Pos = std::array<double, 9>;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kSentinel = -12345.678;

struct ModelCase
{
    std::string label;
    std::function<KinematicsBase*()> make;
    double tolerance;
    std::function<std::vector<Pos>()> grid; // axis positions the model reaches
    bool transforms = true;                 // false: both directions always refuse
};

std::ostream& operator<<(std::ostream& os, const ModelCase& c)
{
    return os << c.label;
}

// All nine axes varied; C (index 5) is an angle.
std::vector<Pos> GeneralGrid()
{
    std::vector<Pos> out;
    const double lin[] = {-250.5, 0.0, 13.25, 1000.0};
    const double ang[] = {-370.0, -90.0, 0.0, 45.0, 180.0, 359.9};
    int k = 0;
    for (double x : lin)
        for (double y : lin)
            for (double z : {-3.5, 0.0, 77.0})
                for (double c : ang)
                {
                    ++k;
                    out.push_back({x, y, z, 0.1 * k, -2.0 * k, c, 5.0 - k, k * 0.01, -k * 1.5});
                }
    return out;
}

std::vector<Pos> BipodGrid() // distance 100; the effector hangs below the motors (y > 0)
{
    std::vector<Pos> out;
    for (double x : {-50.0, 0.0, 36.0, 50.0, 100.0, 150.0})
        for (double y : {0.5, 48.0, 200.0})
            out.push_back({x, y, 7.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0});
    return out;
}

std::vector<Pos> TripodGrid() // default geometry
{
    std::vector<Pos> out;
    for (double x : {-30.0, -10.0, 0.0, 25.0})
        for (double y : {-30.0, 0.0, 12.5, 25.0})
            for (double z : {-110.0, -126.4645, -150.0})
                out.push_back({x, y, z, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0});
    return out;
}

std::vector<Pos> TripodLinearGrid() // default geometry
{
    std::vector<Pos> out;
    for (double x : {-60.0, 0.0, 20.0, 60.0})
        for (double y : {-60.0, -10.0, 0.0, 60.0})
            for (double z : {-50.0, 0.0, 5.0, 100.0})
                out.push_back({x, y, z, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0});
    return out;
}

template <class T>
std::function<KinematicsBase*()> Make()
{
    return [] { return new T; };
}

std::vector<ModelCase> AllModels()
{
    std::vector<ModelCase> cases = {
        {"HBot", Make<Kinematics_HBot>(), 1e-9, GeneralGrid},
        {"Bipod", Make<Kinematics_Bipod>(), 1e-9, BipodGrid},
        {"Tripod", Make<Kinematics_Tripod>(), 1e-6, TripodGrid},
        {"TripodLinear", Make<Kinematics_TripodLinear>(), 1e-6, TripodLinearGrid},
        {"RotaryC", Make<Kinematics_RotaryC>(), 1e-9, GeneralGrid},
        {"RotaryA", Make<Kinematics_RotaryA>(), 1e-9, GeneralGrid},
        {"RotaryB", Make<Kinematics_RotaryB>(), 1e-9, GeneralGrid},
        {"TableAC", Make<Kinematics_TableAC>(), 0, GeneralGrid, false},
        {"TableBC", Make<Kinematics_TableBC>(), 0, GeneralGrid, false},
        {"TableAB", Make<Kinematics_TableAB>(), 0, GeneralGrid, false},
        {"HeadCA", Make<Kinematics_HeadCA>(), 0, GeneralGrid, false},
        {"HeadCB", Make<Kinematics_HeadCB>(), 0, GeneralGrid, false},
        {"HeadBA", Make<Kinematics_HeadBA>(), 0, GeneralGrid, false},
        {"HeadBTableC", Make<Kinematics_HeadBTableC>(), 0, GeneralGrid, false},
        {"HeadBTableA", Make<Kinematics_HeadBTableA>(), 0, GeneralGrid, false},
    };
    // Every registered model, made through its registry entry.
    for (KinematicsItem* e : KinematicsItem::GetList())
        cases.push_back({"Registered_" + e->name, [e] { return e->Create(); }, 1e-9, GeneralGrid});
    return cases;
}

void ExpectNear(const Pos& want, const Pos& got, double tol, const std::string& what)
{
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(want[i], got[i], tol) << what << " index " << i;
}

class ModelRoundTrip : public ::testing::TestWithParam<ModelCase>
{
};

TEST_P(ModelRoundTrip, InverseThenForwardAndForwardThenInverseReturnTheStartPoint)
{
    const ModelCase& c = GetParam();
    std::unique_ptr<KinematicsBase> model(c.make());
    ASSERT_TRUE(model);
    const std::vector<Pos> grid = c.grid();
    ASSERT_FALSE(grid.empty());
    for (const Pos& p : grid)
    {
        Pos m, back, m2;
        m.fill(kSentinel);
        const std::string at = "point (" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " +
                               std::to_string(p[2]) + ", C " + std::to_string(p[5]) + ")";
        if (!c.transforms)
        {
            Pos out;
            out.fill(kSentinel);
            EXPECT_FALSE(model->Inverse(p.data(), out.data())) << at;
            EXPECT_FALSE(model->Forward(p.data(), out.data())) << at;
            for (double v : out)
                EXPECT_EQ(kSentinel, v) << "a refusing model wrote its output";
            continue;
        }
        ASSERT_TRUE(model->Inverse(p.data(), m.data())) << at;
        // Forward of the motor positions, then Inverse again: the motor start point.
        ASSERT_TRUE(model->Forward(m.data(), back.data())) << at;
        ExpectNear(p, back, c.tolerance, "inverse-forward " + at);
        ASSERT_TRUE(model->Inverse(back.data(), m2.data())) << at;
        ExpectNear(m, m2, c.tolerance, "forward-inverse " + at);
    }
}

INSTANTIATE_TEST_SUITE_P(AllModels, ModelRoundTrip, ::testing::ValuesIn(AllModels()),
                         [](const ::testing::TestParamInfo<ModelCase>& info) { return info.param.label; });

// ---------------------------------------------------------------------------
// Fixed values of the models' geometry.

enum class Dir
{
    Forward,
    Inverse
};

// Converts in with a fresh model (params unless empty) in direction dir; out
// starts filled with kSentinel, so that what the model leaves shows.
bool Convert(const std::function<KinematicsBase*()>& make, const std::vector<double>& params, Dir dir,
             const Pos& in, Pos* out)
{
    std::unique_ptr<KinematicsBase> model(make());
    if (!params.empty())
        model->SetParams(params);
    out->fill(kSentinel);
    return dir == Dir::Forward ? model->Forward(in.data(), out->data()) : model->Inverse(in.data(), out->data());
}

struct KnownCase
{
    const char* label;
    std::function<KinematicsBase*()> make;
    std::vector<double> params; // empty: the model's defaults
    Dir dir;
    Pos in;
    Pos want;
    double tol;
};

TEST(KinematicsModels, KnownResults)
{
    const KnownCase cases[] = {
        {"HBot forward", Make<Kinematics_HBot>(), {}, Dir::Forward, {10, 4, 1, 2, 3, 4, 10, 4, 9},
         {7, 3, 1, 2, 3, 4, 7, 3, 9}, 0},
        {"HBot inverse", Make<Kinematics_HBot>(), {}, Dir::Inverse, {7, 3, 1, 2, 3, 4, 7, 3, 9},
         {10, 4, 1, 2, 3, 4, 10, 4, 9}, 0},
        {"Bipod forward", Make<Kinematics_Bipod>(), {100}, Dir::Forward, {60, 80, 1, 2, 3, 4, 5, 6, 7},
         {36, 48, 1, 2, 3, 4, 5, 6, 7}, 1e-12},
        {"Bipod inverse", Make<Kinematics_Bipod>(), {100}, Dir::Inverse, {36, 48, 1, 2, 3, 4, 5, 6, 7},
         {60, 80, 1, 2, 3, 4, 5, 6, 7}, 1e-12},
        {"RotaryC forward", Make<Kinematics_RotaryC>(), {}, Dir::Forward, {1, 0, 0, 0, 0, 90, 0, 0, 0},
         {0, -1, 0, 0, 0, 90, 0, 0, 0}, 1e-12},
        {"RotaryC inverse", Make<Kinematics_RotaryC>(), {}, Dir::Inverse, {0, -1, 0, 0, 0, 90, 0, 0, 0},
         {1, 0, 0, 0, 0, 90, 0, 0, 0}, 1e-12},
        {"RotaryA copies", Make<Kinematics_RotaryA>(), {50}, Dir::Forward, {1, 2, 3, 4, 5, 6, 7, 8, 9},
         {1, 2, 3, 4, 5, 6, 7, 8, 9}, 0},
        {"Tripod forward 0 0 0", Make<Kinematics_Tripod>(), {}, Dir::Forward, {0, 0, 0, 1, 2, 3, 4, 5, 6},
         {0, 0, -126.4645, 1, 2, 3, 4, 5, 6}, 5e-5},
        {"Tripod forward 90 90 90", Make<Kinematics_Tripod>(), {}, Dir::Forward, {90, 90, 90, 0, 0, 0, 0, 0, 0},
         {0, 0, -181.0768, 0, 0, 0, 0, 0, 0}, 5e-5},
        {"Tripod forward 10 20 30", Make<Kinematics_Tripod>(), {}, Dir::Forward, {10, 20, 30, 0, 0, 0, 0, 0, 0},
         {8.8315, -14.8372, -140.3777, 0, 0, 0, 0, 0, 0}, 5e-5},
        {"Tripod inverse 10 20 30", Make<Kinematics_Tripod>(), {}, Dir::Inverse,
         {8.831459, -14.837190, -140.377661, 0, 0, 0, 0, 0, 0}, {10, 20, 30, 0, 0, 0, 0, 0, 0}, 1e-4},
        {"TripodLinear inverse centre", Make<Kinematics_TripodLinear>(), {}, Dir::Inverse,
         {0, 0, 0, 1, 2, 3, 4, 5, 6}, {246.3676, 246.3676, 246.3676, 1, 2, 3, 4, 5, 6}, 5e-5},
        {"TripodLinear forward centre", Make<Kinematics_TripodLinear>(), {}, Dir::Forward,
         {std::sqrt(269.0 * 269 - 108 * 108), std::sqrt(269.0 * 269 - 108 * 108), std::sqrt(269.0 * 269 - 108 * 108),
          0, 0, 0, 0, 0, 0},
         {0, 0, 0, 0, 0, 0, 0, 0, 0}, 1e-9},
        // The offsets shift the carriages; the effector offset changes nothing.
        {"TripodLinear inverse with offsets", Make<Kinematics_TripodLinear>(), {269, 999, 108, 5, -2, 0.5},
         Dir::Inverse, {0, 0, 0, 0, 0, 0, 0, 0, 0},
         {246.3676 + 5, 246.3676 - 2, 246.3676 + 0.5, 0, 0, 0, 0, 0, 0}, 5e-5},
    };
    for (const KnownCase& c : cases)
    {
        Pos out;
        const bool ok = Convert(c.make, c.params, c.dir, c.in, &out);
        ASSERT_TRUE(ok) << c.label;
        ExpectNear(c.want, out, c.tol, c.label);
    }
}

TEST(KinematicsModels, TrivialKeepsUnsetValues)
{
    const Pos in = {1, 2, 3, kNaN, 0, 0, 0, 0, -4};
    Kinematics_Trivial t;
    for (Dir d : {Dir::Forward, Dir::Inverse})
    {
        Pos out;
        out.fill(kSentinel);
        ASSERT_TRUE(d == Dir::Forward ? t.Forward(in.data(), out.data()) : t.Inverse(in.data(), out.data()));
        for (int i = 0; i < 9; ++i)
        {
            if (std::isnan(in[i]))
                EXPECT_TRUE(std::isnan(out[i]));
            else
                EXPECT_EQ(in[i], out[i]);
        }
    }
}

// ---------------------------------------------------------------------------
// Positions a model cannot reach, and geometry that has no finite answer:
// both return false and leave the output as it was.

struct RefusedCase
{
    const char* label;
    std::function<KinematicsBase*()> make;
    std::vector<double> params;
    Dir dir;
    Pos in;
};

TEST(KinematicsModels, RefusedPositionsReturnFalseAndWriteNothing)
{
    const RefusedCase cases[] = {
        // Out of reach.
        {"Bipod wires cannot meet", Make<Kinematics_Bipod>(), {100}, Dir::Forward, {10, 200, 0, 0, 0, 0, 0, 0, 0}},
        {"Bipod distance 0 forward", Make<Kinematics_Bipod>(), {0}, Dir::Forward, {60, 80, 0, 0, 0, 0, 0, 0, 0}},
        {"Bipod distance 0 inverse", Make<Kinematics_Bipod>(), {0}, Dir::Inverse, {36, 48, 0, 0, 0, 0, 0, 0, 0}},
        {"Bipod negative distance", Make<Kinematics_Bipod>(), {-5}, Dir::Inverse, {36, 48, 0, 0, 0, 0, 0, 0, 0}},
        {"Tripod arms too short", Make<Kinematics_Tripod>(), {}, Dir::Inverse, {0, 0, -400, 0, 0, 0, 0, 0, 0}},
        {"Tripod far aside", Make<Kinematics_Tripod>(), {}, Dir::Inverse, {300, 0, -120, 0, 0, 0, 0, 0, 0}},
        {"Tripod push rods cannot meet", Make<Kinematics_Tripod>(), {20, 68, 168, 40}, Dir::Forward,
         {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"TripodLinear beyond reach", Make<Kinematics_TripodLinear>(), {}, Dir::Inverse,
         {400, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"TripodLinear carriages too far apart", Make<Kinematics_TripodLinear>(), {}, Dir::Forward,
         {0, 0, 1000, 0, 0, 0, 0, 0, 0}},
        // No finite answer: a zero denominator or values that are not numbers.
        {"Tripod inverse at z 0", Make<Kinematics_Tripod>(), {}, Dir::Inverse, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"Tripod inverse at z 0 off centre", Make<Kinematics_Tripod>(), {}, Dir::Inverse,
         {10, -5, 0, 0, 0, 0, 0, 0, 0}},
        {"Tripod sphere centres all on the axis", Make<Kinematics_Tripod>(), {144, 68, 68, 0}, Dir::Forward,
         {10, 20, 30, 0, 0, 0, 0, 0, 0}},
        {"Tripod forward of an unset angle", Make<Kinematics_Tripod>(), {}, Dir::Forward,
         {kNaN, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"Tripod inverse of an unset point", Make<Kinematics_Tripod>(), {}, Dir::Inverse,
         {0, kNaN, -120, 0, 0, 0, 0, 0, 0}},
        {"Tripod inverse of an infinite point", Make<Kinematics_Tripod>(), {}, Dir::Inverse,
         {0, 0, -kInf, 0, 0, 0, 0, 0, 0}},
        {"TripodLinear radius 0", Make<Kinematics_TripodLinear>(), {269, 32, 0, 0, 0, 0}, Dir::Forward,
         {246, 246, 246, 0, 0, 0, 0, 0, 0}},
        {"TripodLinear forward of an unset height", Make<Kinematics_TripodLinear>(), {}, Dir::Forward,
         {246, kNaN, 246, 0, 0, 0, 0, 0, 0}},
        {"TripodLinear forward of an infinite height", Make<Kinematics_TripodLinear>(), {}, Dir::Forward,
         {246, 246, kInf, 0, 0, 0, 0, 0, 0}},
        {"TripodLinear inverse of an infinite height", Make<Kinematics_TripodLinear>(), {}, Dir::Inverse,
         {0, 0, kInf, 0, 0, 0, 0, 0, 0}},
        {"TripodLinear inverse of an unset point", Make<Kinematics_TripodLinear>(), {}, Dir::Inverse,
         {kNaN, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"Bipod forward of an unset length", Make<Kinematics_Bipod>(), {}, Dir::Forward,
         {kNaN, 80, 0, 0, 0, 0, 0, 0, 0}},
        {"Bipod inverse of an infinite point", Make<Kinematics_Bipod>(), {}, Dir::Inverse,
         {kInf, 80, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const RefusedCase& c : cases)
    {
        Pos out;
        const bool ok = Convert(c.make, c.params, c.dir, c.in, &out);
        EXPECT_FALSE(ok) << c.label;
        for (double v : out)
            EXPECT_EQ(kSentinel, v) << c.label << ": output written on failure";
    }
}

// ---------------------------------------------------------------------------
// Parameters.

struct ParamCase
{
    const char* label;
    std::function<KinematicsBase*()> make;
    std::vector<double> defaults;
};

TEST(KinematicsModels, ParametersDefaultsAndListLengths)
{
    const ParamCase cases[] = {
        {"Trivial", Make<Kinematics_Trivial>(), {}},
        {"HBot", Make<Kinematics_HBot>(), {}},
        {"Bipod", Make<Kinematics_Bipod>(), {100}},
        {"Tripod", Make<Kinematics_Tripod>(), {144, 68, 168, 40}},
        {"TripodLinear", Make<Kinematics_TripodLinear>(), {269, 32, 108, 0, 0, 0}},
        {"RotaryC", Make<Kinematics_RotaryC>(), {}},
        {"RotaryA", Make<Kinematics_RotaryA>(), {0}},
        {"RotaryB", Make<Kinematics_RotaryB>(), {0}},
        {"TableAC", Make<Kinematics_TableAC>(), {}},
        {"HeadBTableA", Make<Kinematics_HeadBTableA>(), {}},
    };
    for (const ParamCase& c : cases)
    {
        std::unique_ptr<KinematicsBase> model(c.make());
        const size_t n = c.defaults.size();

        std::vector<double> got;
        model->GetParams(got);
        EXPECT_EQ(c.defaults, got) << c.label;

        // A longer list: the first n elements are replaced, the rest stay.
        std::vector<double> longer(n + 2, -1.0);
        model->GetParams(longer);
        for (size_t k = 0; k < n; ++k)
            EXPECT_EQ(c.defaults[k], longer[k]) << c.label;
        EXPECT_EQ(-1.0, longer[n]) << c.label;
        EXPECT_EQ(-1.0, longer[n + 1]) << c.label;

        // A list of the right length is taken.
        std::vector<double> changed;
        for (size_t k = 0; k < n; ++k)
            changed.push_back(1.5 + static_cast<double>(k));
        model->SetParams(changed);
        got.clear();
        model->GetParams(got);
        EXPECT_EQ(changed, got) << c.label;

        // Lists of other lengths are ignored (the B rotary takes value 0 of any list).
        if (std::string(c.label) == "RotaryB")
            continue;
        model->SetParams(std::vector<double>(n + 1, 77.0));
        if (n > 0)
            model->SetParams(std::vector<double>(n - 1, 77.0));
        got.clear();
        model->GetParams(got);
        EXPECT_EQ(changed, got) << c.label << " took a list of the wrong length";
    }
}

TEST(KinematicsModels, RotaryHeightWithAnEmptyList)
{
    Kinematics_RotaryB b;
    b.SetParams({5.0, 6.0});
    std::vector<double> got;
    b.GetParams(got);
    EXPECT_EQ(std::vector<double>{5.0}, got);
    b.SetParams({});
    got.clear();
    b.GetParams(got);
    EXPECT_EQ(std::vector<double>{0.0}, got);

    Kinematics_RotaryA a;
    a.SetParams({5.0});
    a.SetParams({});
    got.clear();
    a.GetParams(got);
    EXPECT_EQ(std::vector<double>{5.0}, got);
}

TEST(KinematicsModels, LinearDeltaOffsetMovesOnlyItsCarriage)
{
    Kinematics_TripodLinear model;
    const Pos p = {20, -10, 5, 0, 0, 0, 0, 0, 0};
    Pos m0, m1, back;
    ASSERT_TRUE(model.Inverse(p.data(), m0.data()));
    model.SetParams({269, 32, 108, 3.25, 0, 0});
    ASSERT_TRUE(model.Inverse(p.data(), m1.data()));
    EXPECT_NEAR(m0[0] + 3.25, m1[0], 1e-12);
    EXPECT_EQ(m0[1], m1[1]);
    EXPECT_EQ(m0[2], m1[2]);
    // The carriage raised by the same amount keeps the effector where it was.
    ASSERT_TRUE(model.Forward(m1.data(), back.data()));
    ExpectNear(p, back, 1e-9, "forward with offset");
}

TEST(KinematicsModels, EveryModelRefusesLimitsAndReportsItsId)
{
    struct IdCase
    {
        std::function<KinematicsBase*()> make;
        int id;
    };
    const IdCase cases[] = {
        {Make<Kinematics_Trivial>(), 1},       {Make<Kinematics_HBot>(), 100},
        {Make<Kinematics_Bipod>(), 200},       {Make<Kinematics_Tripod>(), 300},
        {Make<Kinematics_TripodLinear>(), 310}, {Make<Kinematics_RotaryC>(), 500},
        {Make<Kinematics_RotaryA>(), 800},     {Make<Kinematics_RotaryB>(), 810},
        {Make<Kinematics_TableAC>(), 1000},    {Make<Kinematics_TableBC>(), 1010},
        {Make<Kinematics_TableAB>(), 1020},    {Make<Kinematics_HeadCA>(), 1100},
        {Make<Kinematics_HeadCB>(), 1110},     {Make<Kinematics_HeadBA>(), 1120},
        {Make<Kinematics_HeadBTableC>(), 1200}, {Make<Kinematics_HeadBTableA>(), 1210},
    };
    for (const IdCase& c : cases)
    {
        std::unique_ptr<KinematicsBase> model(c.make());
        EXPECT_EQ(c.id, model->GetId());
        EXPECT_FALSE(model->Limits(nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(nullptr, model->GetComp());
    }
}

} // namespace
