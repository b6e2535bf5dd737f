#pragma once

// The parameters of every registered kinematics model in the settings file,
// one double per parameter under the key
//   "motionKinematics_" + model name + "_" + parameter name.
// The selected model itself (key "motionKinematics") belongs to the settings
// record; LoadSettings and SaveSettings reach the models through the hooks
// this folder sets (SetKinematicsSettingsHooks).

#include <string>

class KinematicsItem;
class MySettings;

// The settings key of parameter i of the entry.
std::string KinematicsParamKey(const KinematicsItem& entry, int i);

// Gives every registry entry the values stored for it, falling back to the
// model's own defaults for keys that are absent or read as not-a-number.
// Reads gMySettings; does nothing while it is null. The current model is not
// touched.
void LoadKinematicsSettings();
void LoadKinematicsSettings(MySettings& store);

// Writes the value of every parameter of every registered entry, in registry
// order. SaveSettings calls it at the place of "motionKinematics".
void SaveKinematicsSettings(MySettings& store);
