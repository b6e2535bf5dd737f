#include "kinematics/KinematicsItem.h"

#include "settings/SettingsStruct.h"

// The configured model id lives in the settings record (0 until it is loaded).
KinematicsItem* KinematicsItem::GetCurrent()
{
    if (KinematicsItem* e = FindById(gSettings.motionKinematics))
        return e;
    return FindById(1);
}
