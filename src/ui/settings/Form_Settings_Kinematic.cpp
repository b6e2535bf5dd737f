// "203 Motion:Kinematic": the choice of the kinematics model and the model's
// own panel for its parameters.
//
// The page shows one model at a time: a model object made from its registry
// entry, whose panel is filled from the window's parameter list of that
// model. Leaving the page or choosing another model reads the panel back
// into that list ("save back"), so edits survive page and model switches;
// OK writes the lists into the registry and the apply hands them to the
// current model.
//
// Save back also gives the values to the running model at once when it is
// the same model, but only while the machine is idle, and under the
// kinematics lock: the engine and the status decoding use that model from
// their own threads, and a job must not see its geometry change mid-move.
// During a job the values wait in the window's list for OK.

#include "ui/settings/Form_Settings_Kinematic.h"

#include "app/Command.h"
#include "kinematics/KinematicsBase.h"
#include "kinematics/KinematicsItem.h"
#include "settings/SettingsStruct.h"
#include "ui/settings/Form_Settings.h"
#include "ui/settings/SettingsPageList.h"
#include "ui/toolkit/KinematicsComps.h"

#include <vector>

namespace
{
const int kContainerX = 10;
const int kContainerWidth = 555;
const int kContainerHeight = 2500;
} // namespace

Form_Settings_MotionKinematic::Form_Settings_MotionKinematic(Form_Settings& owner)
    : Form_SettingsBase(owner, juce::translate("Motion Kinematic"))
{
    const SettingsStruct& s = GetSettings();
    for (const KinematicsItem* item : KinematicsItem::GetList())
        if (item != nullptr && item->GetId() > 0)
            model.addItem(juce::String::fromUTF8(item->GetDescription().c_str()), item->GetId());
    model.SetSelectedId(s.motionKinematics);
    model.width = 280;
    AddRow(model, juce::translate("Kinematic:"), this);
    AddRow(separator, {}, nullptr);
    container.setBounds(kContainerX, 0, kContainerWidth, kContainerHeight);
    addAndMakeVisible(container);

    KinematicsItem* entry = KinematicsItem::FindById(s.motionKinematics);
    if (entry == nullptr)
        entry = KinematicsItem::FindById(1);
    if (entry != nullptr)
        Show(*entry);
}

Form_Settings_MotionKinematic::~Form_Settings_MotionKinematic()
{
    SaveBack();
}

void Form_Settings_MotionKinematic::IntValueChanged(MyBaseComp* sender, int value)
{
    if (sender != &model)
        return;
    SaveBack();
    if (KinematicsItem* entry = KinematicsItem::FindById(value))
    {
        Show(*entry);
        UpdateLayout();
        GetSettings().motionKinematics = entry->GetId();
    }
    else
        GetSettings().motionKinematics = 1;
}

KinematicsBaseComp* Form_Settings_MotionKinematic::GetShownComp() const
{
    return shown != nullptr ? shownComp : nullptr;
}

void Form_Settings_MotionKinematic::Show(KinematicsItem& entry)
{
    juce::Array<double> values;
    GetOwner().GetKinematicsParams(entry.GetId(), values);
    shown.reset(entry.Create());
    shownComp = shown != nullptr ? shown->GetComp() : nullptr;
    if (shownComp == nullptr)
        return;
    shownComp->SetUnits(GetSettings().units);
    shownComp->SetValues(std::vector<double>(values.begin(), values.end()));
    container.addAndMakeVisible(shownComp);
    shownComp->setTopLeftPosition(0, 0);
    container.setSize(kContainerWidth, shownComp->getHeight());
}

void Form_Settings_MotionKinematic::SaveBack()
{
    if (shown == nullptr)
        return;
    if (shownComp != nullptr)
    {
        // Values beyond the panel's rows stay as the list held them.
        juce::Array<double> kept;
        const int id = shown->GetId();
        GetOwner().GetKinematicsParams(id, kept);
        std::vector<double> values(kept.begin(), kept.end());
        shownComp->GetValues(values);
        HandToRunningModel(id, values);
        GetOwner().SetKinematicsParams(id, juce::Array<double>(values.data(), static_cast<int>(values.size())));
        container.removeChildComponent(shownComp);
    }
    shownComp = nullptr;
    shown.reset();   // deletes its panel
}

bool Form_Settings_MotionKinematic::HandToRunningModel(int id, const std::vector<double>& values)
{
    if (IsMachineBusy())
        return false;
    return WithKinematics([&](KinematicsBase* running) {
        if (running == nullptr || running->GetId() != id)
            return false;
        running->SetParams(values);
        return true;
    });
}

static SettingsPageListStore<Form_Settings_MotionKinematic> kinematicPage("203 Motion:Kinematic");
