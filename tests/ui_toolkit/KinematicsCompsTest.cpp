// The kinematics settings panels: one per model, laid out by its table, made
// by the model's GetComp on the message thread only, converting millimetres
// and inches without drifting stored values.

#include "GuiTestSupport.h"
#include "kinematics/KinematicsDelta.h"
#include "kinematics/KinematicsModels.h"
#include "kinematics/Kinematics_Trivial.h"
#include "ui/toolkit/KinematicsComps.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <typeinfo>
#include <vector>

using namespace GuiTest;

namespace
{

// Compares each settings panel with a table of expected widgets and then sends values through it.
// Panels() pairs a model factory with the panel class, size, description and rows expected of it;
// the layout test builds each model, calls GetComp and sorts the panel's children with PartsOf.
// The value tests call SetUnits, SetValues and GetValues in that order, since a unit change
// reaches the rows only with the next SetValues. A panel dies with its model, so the model has to
// stay alive while the panel or its sliders are in use.
struct RowSpec
{
    const char* title;
    const char* caption;
    // Compared exactly with the slider's limits. The interval is also the expected step, and
    // maximum - minimum the expected drag range.
    double minimum, maximum, interval;
    // Each slider sits 22 pixels below its title, and rows of one panel are 55 pixels apart
    // (titles at 107, 162, 217).
    int titleY, sliderY;
};

struct PanelSpec
{
    // Each call makes a new model that the caller owns; the tests put it in a unique_ptr.
    std::function<KinematicsBase*()> make;
    // A reference is enough: type_info objects last until the program ends.
    const std::type_info& comp;
    // Ends 11 pixels below the last widget: a last slider at 294, 22 high, gives 294 + 22 + 11 =
    // 327.
    int height;
    int descriptionHeight; // 0: no description box
    // Read only when descriptionHeight is above 0, so it may be null for panels without a box.
    const char* description;
    std::vector<RowSpec> rows; // empty: "No configuration needed"
};

// Wraps construction of T so that models of different types fit one table; nothing is built until
// the function is called.
template <class T>
std::function<KinematicsBase*()> Make()
{
    return [] { return new T; };
}

// Rows are matched with the panel's labels and sliders by index, so they must stand in the order
// the panel adds them.
const RowSpec kTripodRows[] = {
    {"Length of push rods", "Arm Length:", 0.001, 1e6, 0.001, 107, 129},
    {"Distance from effector center to push rods", "Effector Offset:", 0.001, 1e6, 0.001, 162, 184},
    {"Distance from center to motor axis", "Fixed Offset:", 0.001, 1e6, 0.001, 217, 239},
    {"Motor hinge length", "Hinge Length:", 0.001, 1e6, 0.001, 272, 294},
};
// The three offsets may be negative, unlike the lengths above them. The missing-value test relies
// on this split: rows 0 to 2 cannot hold 0, rows 3 to 5 can.
const RowSpec kTripodLinearRows[] = {
    {"Length of push rods", "Arm Length:", 0.001, 1e6, 0.001, 107, 129},
    {"Distance from effector center to push rods", "Effector Offset:", 0.001, 1e6, 0.001, 162, 184},
    {"Distance from carriage to efector", "Radius:", 0.001, 1e6, 0.001, 217, 239},
    {"Height of first carriage above table", "Offset 1:", -1e6, 1e6, 0.001, 272, 294},
    {"Height of second carriage above table", "Offset 2:", -1e6, 1e6, 0.001, 327, 349},
    {"Height of third carriage above table", "Offset 3:", -1e6, 1e6, 0.001, 382, 404},
};

std::vector<PanelSpec> Panels()
{
    // Shared by the A and B rotary models. Unlike the other length rows it may be 0, and its
    // interval is ten times finer.
    const RowSpec rotary = {"Distance from center of rotation to zero height", "Distance:", 0, 1e6, 0.0001, 75, 97};
    return {
        {Make<Kinematics_Trivial>(), typeid(Kinematics_TrivialComp), 112, 0, nullptr, {}},
        {Make<Kinematics_HBot>(), typeid(Kinematics_HBotComp), 112, 0, nullptr, {}},
        {Make<Kinematics_RotaryC>(), typeid(Kinematics_RotaryCComp), 112, 48, Kinematics_RotaryC::description, {}},
        {Make<Kinematics_TableAC>(), typeid(Kinematics_TableACComp), 112, 48, Kinematics_TableAC::description, {}},
        {Make<Kinematics_TableBC>(), typeid(Kinematics_TableBCComp), 112, 48, Kinematics_TableBC::description, {}},
        {Make<Kinematics_TableAB>(), typeid(Kinematics_TableABComp), 112, 48, Kinematics_TableAB::description, {}},
        {Make<Kinematics_HeadCA>(), typeid(Kinematics_HeadCAComp), 112, 48, Kinematics_HeadCA::description, {}},
        {Make<Kinematics_HeadCB>(), typeid(Kinematics_HeadCBComp), 112, 48, Kinematics_HeadCB::description, {}},
        {Make<Kinematics_HeadBA>(), typeid(Kinematics_HeadBAComp), 112, 48, Kinematics_HeadBA::description, {}},
        {Make<Kinematics_HeadBTableC>(), typeid(Kinematics_HeadBTableCComp), 112, 48,
         Kinematics_HeadBTableC::description, {}},
        {Make<Kinematics_HeadBTableA>(), typeid(Kinematics_HeadBTableAComp), 112, 48,
         Kinematics_HeadBTableA::description, {}},
        {Make<Kinematics_Bipod>(), typeid(Kinematics_BipodComp), 130, 64, Kinematics_Bipod::description,
         {{"Distance between motors", "Distance:", 0.001, 1e6, 0.001, 75, 97}}},
        {Make<Kinematics_RotaryA>(), typeid(Kinematics_RotaryAComp), 130, 64, Kinematics_RotaryA::description, {rotary}},
        {Make<Kinematics_RotaryB>(), typeid(Kinematics_RotaryBComp), 130, 64, Kinematics_RotaryB::description, {rotary}},
        {Make<Kinematics_Tripod>(), typeid(Kinematics_TripodComp), 327, 96, Kinematics_Tripod::description,
         std::vector<RowSpec>(std::begin(kTripodRows), std::end(kTripodRows))},
        {Make<Kinematics_TripodLinear>(), typeid(Kinematics_TripodLinearComp), 437, 96,
         Kinematics_TripodLinear::description,
         std::vector<RowSpec>(std::begin(kTripodLinearRows), std::end(kTripodLinearRows))},
    };
}

// The panel's own widgets, by kind, in the order they were added.
struct Parts
{
    std::vector<MyTextBox*> boxes;
    std::vector<MyLabel*> labels;
    std::vector<MySlider*> sliders;
};
// Looks at direct children only, and the pointers stay owned by the panel. A slider's unit label
// is a child of the panel too, so the label counts checked below hold only while that label is not
// a MyLabel.
Parts PartsOf(juce::Component& comp)
{
    Parts p;
    for (auto* c : comp.getChildren())
    {
        if (auto* b = dynamic_cast<MyTextBox*>(c))
            p.boxes.push_back(b);
        if (auto* l = dynamic_cast<MyLabel*>(c))
            p.labels.push_back(l);
        if (auto* s = dynamic_cast<MySlider*>(c))
            p.sliders.push_back(s);
    }
    return p;
}

class KinematicsCompTest : public GuiFixture
{
};

TEST_F(KinematicsCompTest, EveryModelHasItsPanelLaidOutByItsTable)
{
    for (const PanelSpec& spec : Panels())
    {
        std::unique_ptr<KinematicsBase> model(spec.make());
        SCOPED_TRACE(spec.comp.name());
        KinematicsBaseComp* comp = model->GetComp();
        ASSERT_NE(comp, nullptr);
        // typeid of the object gives its exact class, so a panel of a derived or sibling class
        // fails here.
        EXPECT_EQ(typeid(*comp), spec.comp);
        EXPECT_EQ(model->GetComp(), comp); // made once
        EXPECT_EQ(comp->getBounds(), juce::Rectangle<int>(0, 0, 555, spec.height));
        EXPECT_EQ(comp->GetUnits(), 0);

        const Parts parts = PartsOf(*comp);
        if (spec.descriptionHeight > 0)
        {
            ASSERT_EQ(parts.boxes.size(), 1u);
            EXPECT_EQ(parts.boxes[0]->getBounds(), juce::Rectangle<int>(140, 0, 415, spec.descriptionHeight));
            EXPECT_EQ(parts.boxes[0]->getText(), juce::String::fromUTF8(spec.description));
            EXPECT_TRUE(parts.boxes[0]->isVisible());
        }
        else
        {
            EXPECT_TRUE(parts.boxes.empty());
        }

        if (spec.rows.empty())
        {
            ASSERT_EQ(parts.labels.size(), 1u);
            EXPECT_EQ(parts.labels[0]->getText(), "No configuration needed");
            EXPECT_EQ(parts.labels[0]->getBounds(), juce::Rectangle<int>(140, 79, 415, 22));
            EXPECT_TRUE(parts.sliders.empty());
            continue;
        }
        // Both counts are asserted, not just expected, because the loop indexes the two lists by
        // row.
        ASSERT_EQ(parts.labels.size(), spec.rows.size());
        ASSERT_EQ(parts.sliders.size(), spec.rows.size());
        for (size_t k = 0; k < spec.rows.size(); ++k)
        {
            const RowSpec& r = spec.rows[k];
            MyLabel* title = parts.labels[k];
            MySlider* s = parts.sliders[k];
            EXPECT_EQ(title->getText(), r.title);
            EXPECT_EQ(title->getPosition(), juce::Point<int>(140, r.titleY));
            EXPECT_TRUE(title->getFont().isBold());
            EXPECT_EQ(title->getFont().getHeight(), 14.0f);
            EXPECT_EQ(s->GetLabelText(), r.caption);
            EXPECT_EQ(s->GetUnitText(), "mm");
            EXPECT_EQ(s->getBounds(), juce::Rectangle<int>(140, r.sliderY, 150, 22));
            // Starts at 286, 4 pixels inside the slider's right edge at 140 + 150 = 290.
            EXPECT_EQ(s->GetUnitLabel()->getBounds(), juce::Rectangle<int>(286, r.sliderY, 50, 22));
            EXPECT_EQ(s->GetUnitLabel()->getParentComponent(), comp);
            EXPECT_EQ(s->GetMinimum(), r.minimum);
            EXPECT_EQ(s->GetMaximum(), r.maximum);
            EXPECT_EQ(s->GetInterval(), r.interval);
            EXPECT_EQ(s->GetStep(), r.interval);
            EXPECT_EQ(s->GetDragRange(), r.maximum - r.minimum);
            EXPECT_TRUE(s->isVisible());
        }
    }
}

TEST_F(KinematicsCompTest, PanelIsDeletedWithItsModelAndNeverMadeOffTheMessageThread)
{
    auto model = std::make_unique<Kinematics_Bipod>();
    // SafePointer turns null when the component is deleted, so the check after reset() never
    // touches freed memory.
    juce::Component::SafePointer<juce::Component> comp(model->GetComp());
    ASSERT_NE(comp.getComponent(), nullptr);
    model.reset();
    EXPECT_EQ(comp.getComponent(), nullptr);

    // A non-null marker that is never dereferenced: ending up null proves that GetComp returned
    // null, not that the assignment was skipped.
    KinematicsBaseComp* fromThread = reinterpret_cast<KinematicsBaseComp*>(1);
    std::thread worker([&fromThread] {
        Kinematics_Tripod headless;
        fromThread = headless.GetComp();
    });
    // The join must come before the read: it ends the worker's access to fromThread.
    worker.join();
    EXPECT_EQ(fromThread, nullptr);
}

TEST_F(KinematicsCompTest, UnitsConvertAtTheNextSetValues)
{
    Kinematics_Bipod model;
    KinematicsBaseComp* comp = model.GetComp();
    ASSERT_NE(comp, nullptr);
    MySlider* s = PartsOf(*comp).sliders.at(0);

    // Only 1 means inches; 2 and -1 show that other numbers fall back to millimetres.
    const std::pair<int, const char*> units[] = {{1, "in"}, {0, "mm"}, {2, "mm"}, {-1, "mm"}};
    for (const auto& u : units)
    {
        comp->SetUnits(u.first);
        EXPECT_EQ(comp->GetUnitText(), u.second);
        EXPECT_EQ(comp->ToDisplay(25.4), u.first == 1 ? 1.0 : 25.4);
        EXPECT_EQ(comp->FromDisplay(2.0), u.first == 1 ? 50.8 : 2.0);
    }

    comp->SetUnits(1);
    comp->SetValues({25.4});
    EXPECT_NEAR(s->GetValue(), 1.0, 1e-12);
    EXPECT_EQ(s->GetUnitText(), "in");
    // By now the unit label is 150 wide, against 50 in a freshly made panel; its position is the
    // same.
    EXPECT_EQ(s->GetUnitLabel()->getBounds(), juce::Rectangle<int>(286, 97, 150, 22));
    s->SetValue(2.0); // the operator's change
    std::vector<double> out;
    comp->GetValues(out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_DOUBLE_EQ(out[0], 50.8);

    // Switching back shows in the rows only at the next SetValues; the rows
    // still show inches, and are read as inches.
    comp->SetValues({25.4});
    comp->SetUnits(0);
    EXPECT_EQ(s->GetUnitText(), "in");
    s->SetValue(3.0);
    // Two entries for a one-row panel: GetValues must replace the first (3.0 in becomes 76.2) and
    // leave the 8.0 beyond its rows alone.
    out.assign({7.0, 8.0});
    comp->GetValues(out);
    EXPECT_EQ(out, (std::vector<double>{3.0 * 25.4, 8.0}));
    comp->SetValues({25.4});
    EXPECT_EQ(s->GetUnitText(), "mm");
    EXPECT_NEAR(s->GetValue(), 25.4, 1e-9);
}

TEST_F(KinematicsCompTest, UntouchedRowsReturnExactlyWhatTheyWereGiven)
{
    struct Case
    {
        std::function<KinematicsBase*()> make;
        int units;
        // One value per row of the model, because the returned list is compared whole.
        std::vector<double> given;
    };
    // The values lie off the 0.001 grid, at the range ends (-1e6, 1e6) or below one interval
    // (1e-9), where reading back the slider would be most likely to alter them.
    const Case cases[] = {
        {Make<Kinematics_Bipod>(), 1, {250.0}}, // 9.842519... in on a 0.001 grid would return 250.0122
        {Make<Kinematics_Bipod>(), 0, {100.00049}},
        {Make<Kinematics_RotaryA>(), 1, {33.3333333}},
        {Make<Kinematics_Tripod>(), 1, {144.123456789, 68.1, 168.0000001, 40.05}},
        {Make<Kinematics_TripodLinear>(), 1, {269.0, 32.0, 108.7, -3.33333, 0.0, 12.5}},
        {Make<Kinematics_TripodLinear>(), 0, {269.0004, 32.0001, 108.7, -1e6, 1e6, 1e-9}},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<KinematicsBase> model(c.make());
        KinematicsBaseComp* comp = model->GetComp();
        ASSERT_NE(comp, nullptr);
        comp->SetUnits(c.units);
        comp->SetValues(c.given);
        std::vector<double> out;
        comp->GetValues(out);
        EXPECT_EQ(out, c.given) << typeid(*comp).name() << " units " << c.units;
        comp->GetValues(out); // again, into the filled list
        EXPECT_EQ(out, c.given);

        // A row the operator changed reads from the row; the others stay exact.
        std::vector<MySlider*> sliders = PartsOf(*comp).sliders;
        // One display unit, so 25.4 mm when the panel is in inches.
        sliders.back()->SetValue(sliders.back()->GetValue() + 1.0);
        comp->GetValues(out);
        // Written as k + 1 < size so that an empty list cannot wrap the unsigned subtraction; the
        // last, changed row is left out.
        for (size_t k = 0; k + 1 < out.size(); ++k)
            EXPECT_EQ(out[k], c.given[k]);
        // FromDisplay uses the panel's current units, which match the rows' here because SetValues
        // followed SetUnits.
        EXPECT_DOUBLE_EQ(out.back(), comp->FromDisplay(sliders.back()->GetValue()));
        EXPECT_NE(out.back(), c.given.back());
    }
}

TEST_F(KinematicsCompTest, MissingOrUnusableValuesReadAsTheRowsShowThem)
{
    Kinematics_TripodLinear model;
    KinematicsBaseComp* comp = model.GetComp();
    ASSERT_NE(comp, nullptr);
    comp->SetUnits(1);
    comp->SetValues({}); // every row 0, held at its minimum
    std::vector<double> out;
    comp->GetValues(out);
    ASSERT_EQ(out.size(), 6u);
    // The limit keeps its number in either unit, so the 0.001 minimum is read as inches and comes
    // back as 0.0254 mm.
    for (int k = 0; k < 3; ++k)
        EXPECT_DOUBLE_EQ(out[static_cast<size_t>(k)], 0.001 * 25.4) << k; // minimum 0.001 in
    for (int k = 3; k < 6; ++k)
        EXPECT_EQ(out[static_cast<size_t>(k)], 0.0) << k;

    // A NaN or an infinity never reaches the list.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    comp->SetUnits(0);
    // Four values for six rows: the bad ones and the two missing ones are tested together. The
    // infinities end at the limits of their rows, 1e6 and 0.001; for the NaN only a finite result
    // is required.
    comp->SetValues({nan, inf, -inf, 5.0});
    comp->GetValues(out);
    for (double v : out)
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(out[1], 1e6);
    EXPECT_EQ(out[2], 0.001);
    EXPECT_EQ(out[3], 5.0);

    // Panels without rows leave any list alone.
    Kinematics_Trivial trivial;
    KinematicsBaseComp* none = trivial.GetComp();
    ASSERT_NE(none, nullptr);
    // Passed to both calls, so a panel that cleared or resized the list would be caught.
    std::vector<double> list = {1.0, 2.0};
    none->SetValues(list);
    none->GetValues(list);
    EXPECT_EQ(list, (std::vector<double>{1.0, 2.0}));
}

} // namespace
