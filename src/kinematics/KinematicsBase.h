#pragma once

// The model interface of the machine kinematics and the one current model.
//
// A kinematics model converts between motor positions (what the controller
// moves and reports) and axis positions (machine coordinates X Y Z A B C U V W).
// Every transformation takes and fills arrays of nine doubles in that index
// order; lengths are millimetres, angles degrees, NaN marks an unset value.

#include <mutex>
#include <string>
#include <vector>

#include "core/PiMutex.h"

class KinematicsBaseComp; // the model's settings panel (built with the UI toolkit)

class KinematicsBase
{
public:
    KinematicsBase() = default;
    KinematicsBase(const KinematicsBase&) = delete;
    KinematicsBase& operator=(const KinematicsBase&) = delete;
    virtual ~KinematicsBase();

    // The id of the model, equal to the id of its registry entry.
    virtual int GetId() const = 0;

    // Takes the parameter values in parameter order; each model accepts only the
    // list lengths it documents and ignores other lists.
    virtual void SetParams(const std::vector<double>& params);

    // Writes value k at index k (replacing or appending); elements beyond the
    // model's parameter count stay. A model without parameters leaves the list alone.
    virtual void GetParams(std::vector<double>& params) const;

    // Motor positions to axis positions. False when the motor positions have no
    // axis position; then nothing is written to axis.
    virtual bool Forward(const double motor[9], double axis[9]) const = 0;

    // Axis positions to motor positions. False when the axis position cannot be
    // reached; then nothing is written to motor.
    virtual bool Inverse(const double axis[9], double motor[9]) const = 0;

    // Reads none of its arguments; false in every model.
    virtual bool Limits(double* a, double* b, double* c, double* d) const;

    // The model's settings panel, made at the first call (message thread
    // only) by the factory the user interface registers, and deleted with the
    // model. Null while no factory is registered or it makes none (headless).
    KinematicsBaseComp* GetComp();

protected:
    KinematicsBaseComp* comp = nullptr;

private:
    void (*compDelete)(KinematicsBaseComp*) = nullptr;
};

// The settings panels are JUCE components built above this folder: the user
// interface registers how a model's panel is made and deleted. Without a
// registration GetComp returns null.
using KinematicsCompCreateFn = KinematicsBaseComp* (*)(KinematicsBase& model);
using KinematicsCompDeleteFn = void (*)(KinematicsBaseComp* comp);
void SetKinematicsCompFactory(KinematicsCompCreateFn create, KinematicsCompDeleteFn destroy);

// The name of the registry entry whose id equals the model's id; empty when
// the model is null or no entry has that id.
std::string GetKinematicsName(const KinematicsBase* model);

// ---------------------------------------------------------------------------
// The current model.
//
// gKinematics is null before start-up created it and after shutdown deleted it.
// It may be read, called or replaced only while holding the kinematics lock
// (KinematicsLock, or one of the functions below, which take it themselves):
// status decoding and the exported functions call it from other threads while
// the message thread may replace it.
// ---------------------------------------------------------------------------
extern KinematicsBase* gKinematics;

// The lock of the current model. Recursive, and a leaf: nothing else is locked
// while it is held by the functions of this file.
PiRecursiveMutex& GetKinematicsMutex();

// Holds the kinematics lock for its lifetime; Get() is gKinematics (may be null).
class KinematicsLock
{
public:
    KinematicsLock() : guard(GetKinematicsMutex()) {}
    KinematicsBase* Get() const { return gKinematics; }
    KinematicsBase* operator->() const { return gKinematics; }
    explicit operator bool() const { return gKinematics != nullptr; }

private:
    std::lock_guard<PiRecursiveMutex> guard;
};

// Runs fn(KinematicsBase*) with the lock held and returns its result; the
// pointer handed in is gKinematics and may be null.
template <class Fn>
auto WithKinematics(Fn&& fn) -> decltype(fn(static_cast<KinematicsBase*>(nullptr)))
{
    KinematicsLock lock;
    return fn(lock.Get());
}

// Makes model the current one under the lock and deletes the old model after
// the lock is released (nobody can reach it any more). Null deletes the model.
void ReplaceKinematics(KinematicsBase* model);

// Start-up and settings apply (call LoadKinematicsSettings first where the
// file was read): when recreate is set, no model exists or the current model
// is not the configured one, the current model becomes a new one made by
// KinematicsItem::GetCurrent; otherwise the same object stays. In every case
// the current model then takes the entry's parameter values.
void ApplyCurrentKinematics(bool recreate = false);

// Deletes the current model and sets gKinematics to null (shutdown).
void DeleteKinematics();

// Calls of the current model under the lock; false / 0 / empty when there is none.
bool KinematicsForward(const double motor[9], double axis[9]);
bool KinematicsInverse(const double axis[9], double motor[9]);
int KinematicsGetId();
std::string KinematicsGetName();
bool KinematicsSetParams(const std::vector<double>& params);
