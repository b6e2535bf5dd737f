// Coordinate conversions between work coordinates (what the program talks
// about, after all offsets) and machine coordinates (what the controller
// moves to), the target of a move from a block's words, polar words, unit
// conversion and the small position queries of the 3D view.
//
// A ConversionsCls is a small handle bound to the state it reads (modal
// state, program transformation, machine tables); it owns nothing and changes
// none of it. The interpreter binds its own; tests bind bare state objects.
#pragma once

#include <string>

#include "core/Position9.h"
#include "core/Vector3.h"

namespace Interpreter {

class ModalStateCls;
class MachineTablesCls;
class TransformCls;

class ConversionsCls {
public:
    // Receives the message of a failed conversion (the interpreter records it
    // as its error).
    using ErrorSink = void (*)(void* user, const char* message);

    ConversionsCls() = default;
    ConversionsCls(const ModalStateCls* modal, const TransformCls* transform, const MachineTablesCls* tables)
    {
        Bind(modal, transform, tables);
    }
    void Bind(const ModalStateCls* modal, const TransformCls* transform, const MachineTablesCls* tables);
    void SetErrorSink(ErrorSink sink, void* user);

    // Work to machine: offsets, scale, axis rotation, coordinate-system
    // rotation and offsets, then the transformation. Result 0.
    int ToMachine(const Position9& work, Position9* machine, bool applyTransform) const;
    // Machine to work: the same steps undone in reverse order. Result 0.
    int ToWork(const Position9& machine, Position9* work, bool applyTransform) const;

    // The target of a move from the axis words of a block (program units,
    // unset where the block has no word). Override -1 uses the current mode.
    // 0, or 1 after a polar error (recorded through the error sink).
    int ComputeTarget(const Position9& currentMachine, const Position9& currentWork, const Position9& words,
                      double polarAngle, double polarDistance, Position9* workTarget, Position9* machineTarget,
                      Position9* finalWorkTarget, bool machineCoordinates, bool applyTransform,
                      int distanceOverride = -1, int rotaryOverride = -1);

    // The polar words of a block: in polar mode the plane's two axis words
    // become distance and angle. 0, or 1 when a polar word meets an axis word
    // of the plane.
    int SplitPolarWords(const Position9& words, Position9* outWords, double* outAngle, double polarAngleWord,
                        double polarDistanceWord, double* outDistance);

    // Machine coordinates of the work origin (without tool offset and
    // transformation) and the total rotation. Result 0.
    int GetOffsetPosition(Position9* position, double* angle) const;
    // Origin and rotation of the active coordinate system. Result 0.
    int GetWorkRotation(Position9* position, double* angle) const;

    double ToMachineUnits(double value) const;
    double ToProgramUnits(double value) const;

    // Counter-clockwise rotation by angle degrees in the plane (0 XY, 1 YZ,
    // 2 ZX) of the point about the centre, in place.
    static void RotateInPlane(int plane, Vector3& point, const Vector3& centre, double angle);
    // Counter-clockwise rotation of (x, y) about the origin, in place.
    static void RotateXY(double& x, double& y, double angle);

    // The controller's machine position for the machine interpreter while
    // the controller reports valid positions; otherwise all axes 0.
    int GetMachineStatePosition(Position9* position) const;
    // Spindle speed used by feed-per-revolution and synchronised moves.
    double GetSpindleSpeed() const;
    // The programmed feed of the current feed mode; NaN for other modes.
    double GetFeed() const;

    // The message of the last failure.
    const std::string& GetLastError() const { return lastError; }

private:
    // Offsets and factors of the chain, with unset centres read as 0 and
    // unset factors as 1.
    struct Chain;
    Chain MakeChain(bool withToolOffset) const;
    bool TransformOn(bool applyTransform) const;
    int Fail(const char* message);

    const ModalStateCls* modal = nullptr;
    const TransformCls* transform = nullptr;
    const MachineTablesCls* tables = nullptr;
    ErrorSink sink = nullptr;
    void* sinkUser = nullptr;
    std::string lastError;
};

}  // namespace Interpreter
