/*
 * Builds the parameter panels of the kinematics models and moves their values between millimetres
 * and the displayed unit. One shared base constructor lays out title and slider rows from a static
 * table; the model-specific classes only supply description, table and positions. SetValues fills
 * the sliders and remembers what it was given, so that GetValues can return untouched values
 * without conversion loss. CreateKinematicsComp picks the panel by the model's dynamic type, and a
 * static initialiser at the end registers that factory with the kinematics code.
 */
#include "ui/toolkit/KinematicsComps.h"

#include "kinematics/KinematicsBase.h"
#include "kinematics/KinematicsDelta.h"
#include "kinematics/KinematicsModels.h"
#include "kinematics/Kinematics_Trivial.h"

#include <cmath>
#include <limits>

// --- The shared panel ---------------------------------------------------------------

KinematicsParamComp::KinematicsParamComp(const char* description, int descriptionHeight,
                                         const KinematicsRowSpec* rows, int rowCount, int titleY, int sliderY,
                                         int pitch, int height)
{
    // The height is provisional. As the top is 0, withBottom at the end of the constructor makes
    // the passed height the final one.
    setBounds(0, 0, 555, 2500);

    if (description != nullptr)
    {
        descriptionBox = std::make_unique<MyTextBox>();
        descriptionBox->SetText(juce::String::fromUTF8(description));
        descriptionBox->setBounds(140, 0, 415, descriptionHeight);
        addAndMakeVisible(*descriptionBox);
    }

    if (rows == nullptr || rowCount <= 0)
    {
        noConfiguration = std::make_unique<MyLabel>();
        noConfiguration->SetText("No configuration needed");
        noConfiguration->setBounds(140, 79, 415, 22);
        addAndMakeVisible(*noConfiguration);
    }
    else
    {
        for (int k = 0; k < rowCount; ++k)
        {
            const KinematicsRowSpec& r = rows[k];
            auto* title = titles.add(new MyLabel());
            title->SetText(juce::String::fromUTF8(r.title));
            // Title and slider of row k share the same pitch. With titleY 107, sliderY 129 and
            // pitch 55, the third row (k = 2) has its title at 217 and its slider at 239.
            title->setBounds(140, titleY + pitch * k, 415, 22);
            title->setFont(juce::Font(14.0f, juce::Font::bold));

            auto* slider = sliders.add(new MySlider());
            slider->SetLabelText(juce::translate(juce::String::fromUTF8(r.caption)));
            slider->SetUnitText(GetUnitText());
            slider->SetRange(r.minimum, r.maximum, r.interval, 0.0, 0.0, std::numeric_limits<double>::quiet_NaN());
            slider->setBounds(140, sliderY + pitch * k, 150, 22);
            slider->GetUnitLabel()->setBounds(286, sliderY + pitch * k, 50, 22);
        }
        for (auto* t : titles)
            addAndMakeVisible(t);
        for (auto* s : sliders)
            addAndMakeVisible(s);
    }

    setBounds(getBounds().withBottom(height));
}

KinematicsParamComp::~KinematicsParamComp() = default;

// Values are matched to rows by index, in millimetres; rows beyond the end of the vector get 0.
// The unit in force is kept in shownUnits, because the numbers in the sliders stay in that unit
// even if units changes before GetValues is called.
void KinematicsParamComp::SetValues(const std::vector<double>& values)
{
    given.assign(static_cast<size_t>(sliders.size()), 0.0);
    shown.assign(static_cast<size_t>(sliders.size()), 0.0);
    shownUnits = units;
    for (int k = 0; k < sliders.size(); ++k)
    {
        MySlider* s = sliders[k];
        s->SetUnitText(GetUnitText());
        // Offset 146 from the slider's x of 140 gives 286, the x the constructor uses.
        s->GetUnitLabel()->setBounds(s->getX() + 146, s->getY(), s->getWidth(), s->getHeight());
        const double mm = static_cast<size_t>(k) < values.size() ? values[static_cast<size_t>(k)] : 0.0;
        s->SetValue(ToDisplay(mm));
        given[static_cast<size_t>(k)] = mm;
        // Read back from the slider instead of storing ToDisplay(mm), so that GetValues compares
        // like with like even if the slider rounds or limits what it is set to.
        shown[static_cast<size_t>(k)] = s->GetValue();
    }
}

// Returns millimetres. If 10 mm is shown as 0.394 inch, converting back would give 10.0076; since
// the slider still holds the number recorded by SetValues, the original 10 is returned. This keeps
// repeated opening and saving from shifting a parameter.
void KinematicsParamComp::GetValues(std::vector<double>& values)
{
    for (int k = 0; k < sliders.size(); ++k)
    {
        const MySlider* s = sliders[k];
        const double now = s->GetValue();
        const auto i = static_cast<size_t>(k);
        double v = shownUnits == 1 ? now * 25.4 : now;
        // Exact comparison is right here, as both numbers come from GetValue of the same slider.
        // The size check covers a call before any SetValues, when nothing is remembered and the
        // slider's number is converted.
        if (i < given.size() && now == shown[i] && std::isfinite(given[i]))
        {
            // Untouched: the given value itself, when the row could show it.
            const double display = shownUnits == 1 ? given[i] / 25.4 : given[i];
            // A given value outside the slider's range is not handed back: 0 in a row with minimum
            // 0.001 yields the slider's own value.
            if (display >= s->GetMinimum() && display <= s->GetMaximum())
                v = given[i];
        }
        // Existing elements are overwritten and missing ones appended; elements beyond the last
        // row stay as they were.
        if (i < values.size())
            values[i] = v;
        else
            values.push_back(v);
    }
}

// --- The panels of the models ----------------------------------------------------------

namespace
{
// GetValues compares the displayed number with the slider limits, so the limits in these tables
// apply to the number shown, whether it is in millimetres or inches.
constexpr double kBig = 1000000.0;

const KinematicsRowSpec kBipodRows[] = {
    {"Distance between motors", "Distance:", 0.001, kBig, 0.001},
};
const KinematicsRowSpec kRotaryRows[] = {
    {"Distance from center of rotation to zero height", "Distance:", 0.0, kBig, 0.0001},
};
// The row order is the index order of the vectors in SetValues and GetValues, so moving a row
// assigns its value to another parameter. The row count is passed as a literal in the panel's
// constructor and has to change with the table.
const KinematicsRowSpec kTripodRows[] = {
    {"Length of push rods", "Arm Length:", 0.001, kBig, 0.001},
    {"Distance from effector center to push rods", "Effector Offset:", 0.001, kBig, 0.001},
    {"Distance from center to motor axis", "Fixed Offset:", 0.001, kBig, 0.001},
    {"Motor hinge length", "Hinge Length:", 0.001, kBig, 0.001},
};
// The three carriage offsets accept negative values, unlike the lengths above them.
const KinematicsRowSpec kTripodLinearRows[] = {
    {"Length of push rods", "Arm Length:", 0.001, kBig, 0.001},
    {"Distance from effector center to push rods", "Effector Offset:", 0.001, kBig, 0.001},
    {"Distance from carriage to efector", "Radius:", 0.001, kBig, 0.001},
    {"Height of first carriage above table", "Offset 1:", -kBig, kBig, 0.001},
    {"Height of second carriage above table", "Offset 2:", -kBig, kBig, 0.001},
    {"Height of third carriage above table", "Offset 3:", -kBig, kBig, 0.001},
};

// The label ends at 79 + 22 = 101, which leaves 11 pixels below it. The panels with rows keep the
// same margin: for six rows, 129 + 5 * 55 + 22 = 426 against a height of 437.
constexpr int kNoConfigHeight = 112;
} // namespace

// The null table sends the base constructor into its "No configuration needed" branch, so the zero
// positions and pitch are not used.
#define BREV_NO_CONFIG_COMP(cls, description, boxHeight) \
    cls::cls() : KinematicsParamComp(description, boxHeight, nullptr, 0, 0, 0, 0, kNoConfigHeight) {}

// A null description leaves out the description box altogether.
BREV_NO_CONFIG_COMP(Kinematics_TrivialComp, nullptr, 0)
BREV_NO_CONFIG_COMP(Kinematics_HBotComp, nullptr, 0)
BREV_NO_CONFIG_COMP(Kinematics_RotaryCComp, Kinematics_RotaryC::description, 48)
BREV_NO_CONFIG_COMP(Kinematics_TableACComp, Kinematics_TableAC::description, 48)
BREV_NO_CONFIG_COMP(Kinematics_TableBCComp, Kinematics_TableBC::description, 48)
BREV_NO_CONFIG_COMP(Kinematics_TableABComp, Kinematics_TableAB::description, 48)
BREV_NO_CONFIG_COMP(Kinematics_HeadCAComp, Kinematics_HeadCA::description, 48)
BREV_NO_CONFIG_COMP(Kinematics_HeadCBComp, Kinematics_HeadCB::description, 48)
BREV_NO_CONFIG_COMP(Kinematics_HeadBAComp, Kinematics_HeadBA::description, 48)
BREV_NO_CONFIG_COMP(Kinematics_HeadBTableCComp, Kinematics_HeadBTableC::description, 48)
BREV_NO_CONFIG_COMP(Kinematics_HeadBTableAComp, Kinematics_HeadBTableA::description, 48)

#undef BREV_NO_CONFIG_COMP

Kinematics_BipodComp::Kinematics_BipodComp()
    : KinematicsParamComp(Kinematics_Bipod::description, 64, kBipodRows, 1, 75, 97, 0, 130)
{
}

Kinematics_RotaryAComp::Kinematics_RotaryAComp()
    : KinematicsParamComp(Kinematics_RotaryA::description, 64, kRotaryRows, 1, 75, 97, 0, 130)
{
}

Kinematics_RotaryBComp::Kinematics_RotaryBComp()
    : KinematicsParamComp(Kinematics_RotaryB::description, 64, kRotaryRows, 1, 75, 97, 0, 130)
{
}

Kinematics_TripodComp::Kinematics_TripodComp()
    : KinematicsParamComp(Kinematics_Tripod::description, 96, kTripodRows, 4, 107, 129, 55, 327)
{
}

Kinematics_TripodLinearComp::Kinematics_TripodLinearComp()
    : KinematicsParamComp(Kinematics_TripodLinear::description, 96, kTripodLinearRows, 6, 107, 129, 55, 437)
{
}

// --- Factory -------------------------------------------------------------------------------

namespace
{
// Creates the panel only on a match and leaves out untouched otherwise. The dynamic_cast also
// accepts classes derived from Model, not just Model itself.
template <class Model, class Comp>
bool Make(const KinematicsBase& model, std::unique_ptr<KinematicsBaseComp>& out)
{
    if (dynamic_cast<const Model*>(&model) == nullptr)
        return false;
    out = std::make_unique<Comp>();
    return true;
}
} // namespace

std::unique_ptr<KinematicsBaseComp> CreateKinematicsComp(const KinematicsBase& m)
{
    std::unique_ptr<KinematicsBaseComp> c;
    // The || chain stops at the first match, so at most one panel is built. A model class derived
    // from another listed one has to stand before its base, or the base's panel is taken. Without
    // a match c stays null.
    Make<Kinematics_Trivial, Kinematics_TrivialComp>(m, c) || Make<Kinematics_HBot, Kinematics_HBotComp>(m, c) ||
        Make<Kinematics_RotaryC, Kinematics_RotaryCComp>(m, c) ||
        Make<Kinematics_TableAC, Kinematics_TableACComp>(m, c) ||
        Make<Kinematics_TableBC, Kinematics_TableBCComp>(m, c) ||
        Make<Kinematics_TableAB, Kinematics_TableABComp>(m, c) ||
        Make<Kinematics_HeadCA, Kinematics_HeadCAComp>(m, c) ||
        Make<Kinematics_HeadCB, Kinematics_HeadCBComp>(m, c) ||
        Make<Kinematics_HeadBA, Kinematics_HeadBAComp>(m, c) ||
        Make<Kinematics_HeadBTableC, Kinematics_HeadBTableCComp>(m, c) ||
        Make<Kinematics_HeadBTableA, Kinematics_HeadBTableAComp>(m, c) ||
        Make<Kinematics_Bipod, Kinematics_BipodComp>(m, c) || Make<Kinematics_RotaryA, Kinematics_RotaryAComp>(m, c) ||
        Make<Kinematics_RotaryB, Kinematics_RotaryBComp>(m, c) || Make<Kinematics_Tripod, Kinematics_TripodComp>(m, c) ||
        Make<Kinematics_TripodLinear, Kinematics_TripodLinearComp>(m, c);
    return c;
}

namespace
{
// Panels are JUCE components: they are built only on the message thread of a
// running JUCE application, so models used headless never touch JUCE.
KinematicsBaseComp* CreateForModel(KinematicsBase& model)
{
    if (!juce::MessageManager::existsAndIsCurrentThread())
        return nullptr;
    // Ownership leaves the unique_ptr as a raw pointer, which has to come back through DeleteComp.
    // The result is null for a model the chain does not list.
    return CreateKinematicsComp(model).release();
}

void DeleteComp(KinematicsBaseComp* comp)
{
    delete comp;
}

// The comma expression makes the registration run during static initialisation; the constant
// exists only to carry that call.
[[maybe_unused]] const bool sFactoryRegistered = (SetKinematicsCompFactory(&CreateForModel, &DeleteComp), true);
} // namespace
