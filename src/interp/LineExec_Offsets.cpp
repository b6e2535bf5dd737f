// Coordinate systems, offsets, scaling, rotation, cutter compensation, blending and
// the settings commands (G10).
//
// Every offset is kept in millimetres: linear words (X Y Z U V W) arrive in
// program units and are multiplied by 25.4 in inch mode; A B C, angles and
// factors are never converted. Handlers that move the work origin end with a
// Synchronize record so that the next move is resolved under the new offsets.

#include <algorithm>
#include <cmath>

#include "interp/Interp.h"
#include "interp/LineExec.h"
#include "settings/SettingsStruct.h"

namespace Interpreter
{

namespace
{
bool IsLinearAxis(int i)
{
    return i <= 2 || i >= 6;
}

// An axis word in millimetres (linear axes) or as written (A B C).
double AxisToMm(const InterpCls& I, int axis, double v)
{
    return IsLinearAxis(axis) ? I.ToMillimetres(v) : v;
}

// Given axes of `words` (program units) replace those of `target`.
void MergeWords(const InterpCls& I, const Position9& words, Position9& target)
{
    for (int i = 0; i < 9; ++i) {
        const double v = words.GetAxis(i);
        if (Position9::IsSetValue(v))
            target.AxisRef(i) = AxisToMm(I, i, v);
    }
}

Vector3 CentreToMm(const InterpCls& I, const Vector3& c)
{
    return Vector3(I.ToMillimetres(c.x), I.ToMillimetres(c.y), I.ToMillimetres(c.z));
}
} // namespace

// ---------------------------------------------------------------- coordinate systems

int LineExecCls::Cmd_CoordinateSystem(int line, int number)
{
    InterpCls& I = *owner;
    if (number < 1 || number > kCoordSysCount)
        return I.LogError(1, "Cmd_CoordinateSystem", true, "Coordinate system number is not valid");
    const CoordSysRec* rec = I.tables.coordSystems.Get(number);
    if (rec == nullptr)
        return I.LogError(1, "Cmd_CoordinateSystem", true, "Unexpected");
    ModalStateCls& m = I.state.modal;
    m.coordSystem = number;
    m.coordOffsets = rec->offsets;
    m.coordRotation = rec->rotation;
    const int r = Cmd_StopAndSync(line);
    return r != 0 ? PassOn(r, "Cmd_CoordinateSystem") : 0;
}

int LineExecCls::Cmd_Set_CoordinateSystem(int line, int number, const Position9& offsets, double rotation)
{
    InterpCls& I = *owner;
    if (number < 1 || number > kCoordSysCount)
        return I.LogError(1, "Cmd_Set_CoordinateSystem", true, "Coordinate system number is not valid");
    CoordSysRec* rec = I.tables.coordSystems.Get(number);
    if (rec == nullptr || (rec->number != number && rec->number != -1))
        return I.LogError(1, "Cmd_Set_CoordinateSystem", true, "Unexpected");

    const ModalStateCls& m = I.state.modal;
    rec->number = number;
    for (int i = 0; i < 9; ++i) {
        const double v = offsets.GetAxis(i);
        if (!Position9::IsSetValue(v))
            continue;
        const bool incremental = IsLinearAxis(i) ? m.distanceMode == 1 : m.distanceModeABC == 1;
        const double mm = AxisToMm(I, i, v);
        rec->offsets.AxisRef(i) = incremental ? rec->offsets.GetAxis(i) + mm : mm;
    }
    if (std::isfinite(rotation))
        rec->rotation = m.distanceMode == 1 ? rec->rotation + rotation : rotation;
    I.tables.coordSystemsChanged = true;

    // The active system takes the new values at once.
    const int r = number == m.coordSystem ? Cmd_CoordinateSystem(line, number) : Cmd_StopAndSync(line);
    return r != 0 ? PassOn(r, "Cmd_Set_CoordinateSystem") : 0;
}

// ---------------------------------------------------------------- G92

int LineExecCls::Cmd_WorkOffset(int line, const Position9& words, uint8_t cancel, uint8_t machine)
{
    InterpCls& I = *owner;
    ProgramStateCls& st = I.state;
    ModalStateCls& m = st.modal;
    bool any = false;
    for (int i = 0; i < 9; ++i)
        any = any || Position9::IsSetValue(words.GetAxis(i));

    if (cancel != 0) {
        if (!any)
            m.workOffset.SetZero();
        else
            MergeWords(I, words, m.workOffset);
    } else if (any) {
        // The words in millimetres; as machine coordinates (G53) they are first
        // turned into program coordinates.
        Position9 v;
        v.SetUnset();
        MergeWords(I, words, v);
        if (machine != 0) {
            Position9 filled = v;
            for (int i = 0; i < 9; ++i)
                if (!Position9::IsSetValue(filled.GetAxis(i)))
                    filled.AxisRef(i) = st.machinePosition.GetAxis(i);
            Position9 converted;
            int r = I.ToWork(filled, &converted);
            if (r != 0)
                return PassOn(r, "Cmd_WorkOffset");
            for (int i = 0; i < 9; ++i)
                if (Position9::IsSetValue(v.GetAxis(i)))
                    v.AxisRef(i) = converted.GetAxis(i);
        }
        Position9 work;
        int r = I.ToWork(st.machinePosition, &work);
        if (r != 0)
            return PassOn(r, "Cmd_WorkOffset");
        Position9 next = m.workOffset;
        for (int i = 0; i < 9; ++i) {
            const double vi = v.GetAxis(i);
            if (Position9::IsSetValue(vi))
                next.AxisRef(i) = work.GetAxis(i) + m.workOffset.GetAxis(i) - vi;
        }
        m.workOffset = next;
    }
    const int r = Cmd_StopAndSync(line);
    return r != 0 ? PassOn(r, "Cmd_WorkOffset") : 0;
}

// ---------------------------------------------------------------- tool and axis offsets

int LineExecCls::Cmd_ToolOffset(int line, const Position9& offsets)
{
    MergeWords(*owner, offsets, owner->state.modal.toolOffset);
    const int r = Cmd_StopAndSync(line);
    return r != 0 ? PassOn(r, "Cmd_ToolOffset") : 0;
}

int LineExecCls::Cmd_AxisOffset(int line, const Position9& words)
{
    MergeWords(*owner, words, owner->state.modal.axisOffset);
    const int r = Cmd_StopAndSync(line);
    return r != 0 ? PassOn(r, "Cmd_AxisOffset") : 0;
}

int LineExecCls::Cmd_SetLatheMode(int, int value)
{
    owner->state.modal.latheMode = value;
    return 0;
}

// ---------------------------------------------------------------- scaling and rotation

int LineExecCls::Cmd_AxisScale(int line, const Vector3& centre, const Vector3& factors)
{
    ModalStateCls& m = owner->state.modal;
    m.scaleFactors = factors;
    m.scaleCentre = CentreToMm(*owner, centre);
    const int r = Cmd_StopAndSync(line);
    return r != 0 ? PassOn(r, "Cmd_AxisScale") : 0;
}

int LineExecCls::Cmd_AxisRotation(int line, const Vector3& centre, double angle)
{
    ModalStateCls& m = owner->state.modal;
    m.rotationAngle = angle;
    m.rotationCentre = CentreToMm(*owner, centre);
    const int r = Cmd_StopAndSync(line);
    return r != 0 ? PassOn(r, "Cmd_AxisRotation") : 0;
}

// ---------------------------------------------------------------- compensation and blending

int LineExecCls::Cmd_SetCompensation(int, int mode, double diameter)
{
    ModalStateCls& m = owner->state.modal;
    // No move offsets the path by the tool radius yet: a compensation that
    // would change the path is refused rather than cut on the programmed
    // path. Switching off and a diameter of 0 pass.
    if (mode != 0 && diameter != 0)
        return owner->LogError(1, "Cmd_SetCompensation", true,
                               "Cutter compensation is not implemented in this version");
    m.toolComp = 0;
    m.toolCompDia = 0;
    return 0;
}

int LineExecCls::Cmd_BlendMode(int line, int mode, double P, double Q)
{
    InterpCls& I = *owner;
    ModalStateCls& m = I.state.modal;
    MotionCmd::Data rec;
    rec.type = MotionCmd::MotionMode;
    rec.lineIndex = line;
    if (mode == 1) {
        m.blendTol = 0;
        m.blendMode = 1;
        rec.motionMode.blend = 0;
        rec.motionMode.tolerance = 0;
    } else {
        if (std::isfinite(P) && P > 0) {
            m.blendTol = I.ToMillimetres(P);
        } else {
            const double* t = gSettings.motionBlendTolerance;
            m.blendTol = std::max(t[0], std::max(t[1], t[2]));
        }
        if (std::isfinite(Q))
            m.camTol = I.ToMillimetres(Q);
        m.blendMode = 0;
        rec.motionMode.blend = 1;
        rec.motionMode.tolerance = m.blendTol;
    }
    const int r = MotionCmd_Process(&rec);
    return r != 0 ? PassOn(r, "Cmd_BlendMode") : 0;
}

// ---------------------------------------------------------------- tool table and transformation

int LineExecCls::Cmd_Set_ToolTable(int line, int tool, const Position9& offsets, double diameter, double I_,
                                   double J_)
{
    InterpCls& I = *owner;
    if (tool < 0 || tool > kToolCount - 1)
        return I.LogError(1, "Cmd_Set_ToolTable", true, "Tool number is not valid");
    ToolRec* rec = I.tables.tools.Get(tool);
    if (rec == nullptr || (rec->number != tool && rec->number != -1))
        return I.LogError(1, "Cmd_Set_ToolTable", true, "Unexpected");

    // The values arrive in millimetres and are stored as they are.
    rec->number = tool;
    for (int i = 0; i < 9; ++i) {
        const double v = offsets.GetAxis(i);
        if (Position9::IsSetValue(v))
            rec->offsets.AxisRef(i) = v;
    }
    if (std::isfinite(diameter))
        rec->diameter = diameter;
    if (std::isfinite(I_))
        rec->I = I_;
    if (std::isfinite(J_))
        rec->J = J_;
    I.tables.toolTableChanged = true;

    ModalStateCls& m = I.state.modal;
    if (m.currentTool == tool) {
        m.currentToolDia = rec->diameter;
        m.currentToolOff = rec->offsets;
    }
    if (m.selectedTool == tool) {
        m.selectedToolDia = rec->diameter;
        m.selectedToolOff = rec->offsets;
    }
    const int r = Cmd_StopAndSync(line);
    return r != 0 ? PassOn(r, "Cmd_Set_ToolTable") : 0;
}

int LineExecCls::Cmd_Set_Transformation(int, int, const double* six)
{
    double v[6] = {1, 0, 0, 0, 1, 0};
    bool finite = true;
    for (int i = 0; i < 6; ++i)
        finite = finite && std::isfinite(six[i]);
    if (finite)
        for (int i = 0; i < 6; ++i)
            v[i] = six[i];
    if (!owner->transform.SetAffine(v[0], v[1], v[2], v[3], v[4], v[5]))
        return owner->LogError(1, "Cmd_Set_Transformation", true, "Transformation is not valid");
    return 0;
}

} // namespace Interpreter
