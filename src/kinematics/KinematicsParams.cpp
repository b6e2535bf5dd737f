#include "kinematics/KinematicsParams.h"

#include "kinematics/KinematicsBase.h"
#include "kinematics/KinematicsItem.h"
#include "settings/MySettings.h"
#include "settings/Settings.h"

#include <cmath>
#include <memory>
#include <vector>

std::string KinematicsParamKey(const KinematicsItem& entry, int i)
{
    return "motionKinematics_" + entry.name + "_" + entry.GetParamName(i);
}

void LoadKinematicsSettings()
{
    if (gMySettings)
        LoadKinematicsSettings(*gMySettings);
}

void LoadKinematicsSettings(MySettings& store)
{
    // A copy: the list is not to be held across anything that might register.
    const std::vector<KinematicsItem*> entries = KinematicsItem::GetList();
    for (KinematicsItem* entry : entries)
    {
        // The model's own defaults for parameters without a stored value.
        std::unique_ptr<KinematicsBase> model(entry->Create());
        std::vector<double> params;
        if (model)
            model->GetParams(params);

        const int count = entry->GetParamCount();
        for (int i = 0; i < count; ++i)
        {
            const size_t k = static_cast<size_t>(i);
            const double fallback = k < params.size() ? params[k] : 0.0;
            const juce::String key = juce::String::fromUTF8(KinematicsParamKey(*entry, i).c_str());
            double value = MySettings::IsValidKey(key) ? store.ReadDouble(key, fallback) : fallback;
            // A damaged value that reads as not-a-number would leave the model
            // without a geometry: it takes the model's default instead.
            if (std::isnan(value))
                value = fallback;
            if (k < params.size())
                params[k] = value;
            else
                params.push_back(value);
            entry->SetParamValue(i, value);
        }
        if (model)
            model->SetParams(params);
    }
}

void SaveKinematicsSettings(MySettings& store)
{
    for (const KinematicsItem* entry : KinematicsItem::GetList())
    {
        const int count = entry->GetParamCount();
        for (int i = 0; i < count; ++i)
        {
            // A name that cannot be an element of the file is not written
            // (it would make the whole file unreadable).
            const juce::String key = juce::String::fromUTF8(KinematicsParamKey(*entry, i).c_str());
            if (MySettings::IsValidKey(key))
                store.WriteDouble(key, entry->GetParamValue(i));
        }
    }
}

namespace
{
int KinematicsIdOfName(const std::string& name)
{
    const KinematicsItem* item = KinematicsItem::FindByName(name);
    return item != nullptr ? item->GetId() : 0;
}

std::string KinematicsNameOfId(int id)
{
    const KinematicsItem* item = KinematicsItem::FindById(id);
    return item != nullptr ? item->GetName() : std::string();
}

// The settings load and save reach the models through these from the start.
[[maybe_unused]] const bool sSettingsHooked = [] {
    KinematicsSettingsHooks hooks;
    hooks.idOfName = KinematicsIdOfName;
    hooks.nameOfId = KinematicsNameOfId;
    hooks.saveParams = SaveKinematicsSettings;
    SetKinematicsSettingsHooks(hooks);
    return true;
}();
} // namespace
