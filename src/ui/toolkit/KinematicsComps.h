#pragma once
// The settings panels of the kinematics models: the model's description and
// one titled value row per parameter. A panel moves parameter values between
// a list of doubles in millimetres and its rows, which show millimetres or
// inches. The settings window creates a model instance for itself, takes its
// panel (KinematicsBase::GetComp), sets the unit, fills it with SetValues and
// reads it back with GetValues; panels never write into a model themselves.
//
// The kinematics folder cannot build JUCE components: this file registers the
// factory that KinematicsBase::GetComp calls. It builds a panel only on the
// message thread of a running JUCE application; elsewhere GetComp stays null.

#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/MyWidgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class KinematicsBase;

class KinematicsBaseComp : public juce::Component
{
public:
    ~KinematicsBaseComp() override = default;

    // Shows the values (millimetres) in the rows, in the current unit.
    virtual void SetValues(const std::vector<double>& values) = 0;
    // Writes the rows' values (millimetres) into the list: value k replaces
    // element k or is appended.
    virtual void GetValues(std::vector<double>& values) = 0;

    // 1 inches, anything else millimetres; shown from the next SetValues on.
    void SetUnits(int newUnits) { units = newUnits; }
    int GetUnits() const { return units; }
    juce::String GetUnitText() const { return units == 1 ? "in" : "mm"; }
    double ToDisplay(double mm) const { return units == 1 ? mm / 25.4 : mm; }
    double FromDisplay(double v) const { return units == 1 ? v * 25.4 : v; }

protected:
    int units = 0;
};

// One parameter row: title label text, slider caption, range and grid.
struct KinematicsRowSpec
{
    const char* title;
    const char* caption;
    double minimum;
    double maximum;
    double interval;
};

// The shared panel: an optional description box, then either the rows or the
// label "No configuration needed".
class KinematicsParamComp : public KinematicsBaseComp
{
public:
    // description: null for none; rows: null / 0 for a model without
    // parameters. Row k's title label is at y titleY + pitch * k, its slider
    // at sliderY + pitch * k. The panel is 555 pixels wide and height high.
    KinematicsParamComp(const char* description, int descriptionHeight, const KinematicsRowSpec* rows,
                        int rowCount, int titleY, int sliderY, int pitch, int height);
    ~KinematicsParamComp() override;

    void SetValues(const std::vector<double>& values) override;
    void GetValues(std::vector<double>& values) override;

private:
    std::unique_ptr<MyTextBox> descriptionBox;
    std::unique_ptr<MyLabel> noConfiguration;
    juce::OwnedArray<MyLabel> titles;
    juce::OwnedArray<MySlider> sliders;
    // What SetValues gave each row (millimetres) and what the row then held:
    // a row the operator left alone returns the given value exactly, so the
    // unit conversion and the grid never change a stored calibration.
    std::vector<double> given;
    std::vector<double> shown;
    int shownUnits = 0; // the unit the rows show (of the last SetValues)
};

#define BREV_KINEMATICS_COMP(cls) \
    class cls : public KinematicsParamComp \
    { \
    public: \
        cls(); \
    };

BREV_KINEMATICS_COMP(Kinematics_TrivialComp)
BREV_KINEMATICS_COMP(Kinematics_HBotComp)
BREV_KINEMATICS_COMP(Kinematics_RotaryCComp)
BREV_KINEMATICS_COMP(Kinematics_TableACComp)
BREV_KINEMATICS_COMP(Kinematics_TableBCComp)
BREV_KINEMATICS_COMP(Kinematics_TableABComp)
BREV_KINEMATICS_COMP(Kinematics_HeadCAComp)
BREV_KINEMATICS_COMP(Kinematics_HeadCBComp)
BREV_KINEMATICS_COMP(Kinematics_HeadBAComp)
BREV_KINEMATICS_COMP(Kinematics_HeadBTableCComp)
BREV_KINEMATICS_COMP(Kinematics_HeadBTableAComp)
BREV_KINEMATICS_COMP(Kinematics_BipodComp)
BREV_KINEMATICS_COMP(Kinematics_RotaryAComp)
BREV_KINEMATICS_COMP(Kinematics_RotaryBComp)
BREV_KINEMATICS_COMP(Kinematics_TripodComp)
BREV_KINEMATICS_COMP(Kinematics_TripodLinearComp)

#undef BREV_KINEMATICS_COMP

// The panel of the model's class; null for a class without one.
std::unique_ptr<KinematicsBaseComp> CreateKinematicsComp(const KinematicsBase& model);
