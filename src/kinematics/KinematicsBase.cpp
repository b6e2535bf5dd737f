/*
 * Keeps the one current kinematics model and forwards calls to it under a recursive lock.
 * ApplyCurrentKinematics builds a model from the configured registry entry, or keeps the present
 * one, and gives it the entry's parameters; ReplaceKinematics swaps the pointer. Settings panels
 * come from a registered pair of functions and belong to their model.
 */
#include "kinematics/KinematicsBase.h"

#include "core/Published.h"
#include "kinematics/KinematicsItem.h"

KinematicsBase* gKinematics = nullptr;

namespace
{
// Set while the library loads (constant-initialised before that).
KinematicsCompCreateFn sCompCreate = nullptr;
KinematicsCompDeleteFn sCompDelete = nullptr;
} // namespace

void SetKinematicsCompFactory(KinematicsCompCreateFn create, KinematicsCompDeleteFn destroy)
{
    sCompCreate = create;
    sCompDelete = destroy;
}

KinematicsBase::~KinematicsBase()
{
    // The delete function was stored with the panel, so registering another factory later does not
    // change how this panel is freed.
    if (comp != nullptr && compDelete != nullptr)
        compDelete(comp);
}

KinematicsBaseComp* KinematicsBase::GetComp()
{
    // Both functions are required, since a panel without its delete function could not be freed.
    // If the factory returns null, the next call tries again.
    if (comp == nullptr && sCompCreate != nullptr && sCompDelete != nullptr)
    {
        comp = sCompCreate(*this);
        if (comp != nullptr)
            compDelete = sCompDelete;
    }
    return comp;
}

void KinematicsBase::SetParams(const std::vector<double>&) {}

void KinematicsBase::GetParams(std::vector<double>&) const {}

bool KinematicsBase::Limits(double*, double*, double*, double*) const
{
    return false;
}

std::string GetKinematicsName(const KinematicsBase* model)
{
    if (!model)
        return std::string();
    const KinematicsItem* e = KinematicsItem::FindById(model->GetId());
    return e ? e->name : std::string();
}

PiRecursiveMutex& GetKinematicsMutex()
{
    static PiRecursiveMutex m;
    return m;
}

void ReplaceKinematics(KinematicsBase* model)
{
    KinematicsBase* old = nullptr;
    {
        KinematicsLock lock;
        old = gKinematics;
        // Readers take the lock; a check whether a model exists may look
        // without it: one aligned word, written atomically.
        Publish(gKinematics, model);
    }
    // Passing the model that is already current must not delete it.
    if (old != model)
        delete old;
}

void DeleteKinematics()
{
    ReplaceKinematics(nullptr);
}

void ApplyCurrentKinematics(bool recreate)
{
    KinematicsItem* entry = KinematicsItem::GetCurrent();
    if (!entry)
        return;

    // A new model is made and given its parameters before it becomes current,
    // so no other thread ever sees it half set up.
    bool needNew = recreate;
    if (!needNew)
    {
        KinematicsLock lock;
        // The null test comes first because the id is read through the pointer. The lock ends with
        // this block, so Create below runs without it.
        needNew = lock.Get() == nullptr || lock->GetId() != entry->id;
    }
    if (needNew)
    {
        KinematicsBase* model = entry->Create();
        if (model)
            model->SetParams(entry->GetParamValues());
        // If Create returned null, this removes the current model.
        ReplaceKinematics(model);
        return;
    }
    // Keeping the object also keeps the settings panel it owns.
    KinematicsSetParams(entry->GetParamValues());
}

bool KinematicsForward(const double motor[9], double axis[9])
{
    KinematicsLock lock;
    return lock ? lock->Forward(motor, axis) : false;
}

bool KinematicsInverse(const double axis[9], double motor[9])
{
    KinematicsLock lock;
    return lock ? lock->Inverse(axis, motor) : false;
}

int KinematicsGetId()
{
    KinematicsLock lock;
    return lock ? lock->GetId() : 0;
}

std::string KinematicsGetName()
{
    KinematicsLock lock;
    // The lock is held until the name has been looked up, so the model cannot be replaced and
    // deleted while its id is read.
    return GetKinematicsName(lock.Get());
}

bool KinematicsSetParams(const std::vector<double>& params)
{
    KinematicsLock lock;
    if (!lock)
        return false;
    lock->SetParams(params);
    return true;
}
