#pragma once
// The kinematics page ("203 Motion:Kinematic"): the model drop-down and the
// chosen model's parameter panel. See the .cpp for how edits travel.

#include "ui/settings/Form_SettingsBase.h"
#include "ui/toolkit/MyWidgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class KinematicsBase;
class KinematicsBaseComp;
class KinematicsItem;

class Form_Settings_MotionKinematic : public Form_SettingsBase, public MyBaseComp::Listener
{
public:
    explicit Form_Settings_MotionKinematic(Form_Settings& owner);
    ~Form_Settings_MotionKinematic() override;

    void IntValueChanged(MyBaseComp* sender, int value) override;

    // The panel shown; null when none.
    KinematicsBaseComp* GetShownComp() const;
    MyComboBox& GetModelChoice() { return model; }

    // Gives the values to the running model (gKinematics) when its id is id
    // and the machine is idle, under the kinematics lock; true when it took them.
    static bool HandToRunningModel(int id, const std::vector<double>& values);

private:
    void Show(KinematicsItem& entry);
    // Reads the panel back into the window's list (and, when idle, into the
    // running model), then deletes the shown model.
    void SaveBack();

    MyComboBox model;
    MySeparatorH separator;
    juce::Component container;
    std::unique_ptr<KinematicsBase> shown;
    KinematicsBaseComp* shownComp = nullptr;   // owned by shown
};
