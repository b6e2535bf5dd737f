// The single exit of the interpreter's records: move geometry, feed speed of
// lines, the joining of short collinear feed lines into one, and the hand-over
// to the process and path callbacks.

#include <cmath>

#include "interp/ArcSegmenter.h"
#include "interp/Interp.h"
#include "interp/LineExec.h"
#include "settings/SettingsStruct.h"

namespace Interpreter
{

namespace
{
// Axes are indexed directly in this file (every index is in 0..8): the
// geometry runs for every move.
double GroupLength(const Position9& d, int first)
{
    const double a = d.axis[first], b = d.axis[first + 1], c = d.axis[first + 2];
    return std::sqrt(a * a + b * b + c * c);
}

// Unit vector of each group of three axes; a zero group stays zero.
Position9 GroupUnits(const Position9& d, const double* lengths)
{
    Position9 out;
    for (int g = 0; g < 3; ++g) {
        const double len = lengths[g];
        for (int i = 0; i < 3; ++i) {
            const int a = g * 3 + i;
            out.axis[a] = len > 0 ? d.axis[a] / len : 0.0;
        }
    }
    return out;
}

Vector3 UnitOr0(const Vector3& v)
{
    const double len = v.Length();
    if (!(len > 0))
        return Vector3(0, 0, 0);
    return Vector3(v.x / len, v.y / len, v.z / len);
}

// Line geometry from a delta: lengths, directions and ratio.
void LineGeometry(MotionCmd::MovePayload& m, const Position9& delta)
{
    MotionSegment& s = m.segment;
    s.delta = delta;
    const double* d = delta.axis;
    double L = 0;
    for (int g = 0; g < 3; ++g) {
        const double a = d[g * 3], b = d[g * 3 + 1], c = d[g * 3 + 2];
        const double len = std::sqrt(a * a + b * b + c * c);
        s.lengths[g] = len;
        if (len > L)
            L = len;
        for (int i = 0; i < 3; ++i)
            s.dirStart.axis[g * 3 + i] = len > 0 ? d[g * 3 + i] / len : 0.0;
    }
    s.dirEnd = s.dirStart;
    for (int a = 0; a < 9; ++a)
        s.ratio.axis[a] = L > 0 ? s.lengths[a / 3] * s.dirStart.axis[a] / L : 0.0;
}
} // namespace

void LineExecCls::CalcMoveGeometry(MotionCmd::Data* rec)
{
    MotionCmd::MovePayload& m = rec->move;
    MotionSegment& s = m.segment;
    Position9 delta;
    for (int a = 0; a < 9; ++a)
        delta.axis[a] = m.position.axis[a] - m.positionStart.axis[a];

    if (rec->type != MotionCmd::MoveArc) {
        LineGeometry(m, delta);
        m.plane = 0;
        m.radius = 0;
        m.arcLength = 0;
        m.helix = Vector3(0, 0, 1);
        m.normal = Vector3(0, 0, 1);
        m.center = Vector3(delta.x / 2, delta.y / 2, delta.z / 2);
        m.angle = M_PI;
        m.angleStart = 0;
        m.angleEnd = 0;
        return;
    }

    // Arc: the caller has set plane, radius, centre, angle and arc length.
    s.delta = delta;
    for (int g = 0; g < 3; ++g)
        s.lengths[g] = GroupLength(delta, g * 3);
    s.lengths[0] = m.arcLength;
    const Position9 units = GroupUnits(delta, s.lengths);

    // Axis order of the plane: XY (0), YZ (-1), ZX (-2).
    int ax[3] = {0, 1, 2};
    if (m.plane == -1) {
        ax[0] = 1; ax[1] = 2; ax[2] = 0;
    } else if (m.plane == -2) {
        ax[0] = 2; ax[1] = 0; ax[2] = 1;
    }
    const double sgn = m.angle < 0 ? -1.0 : 1.0;
    const double absAngle = std::fabs(m.angle);
    const double h = absAngle > 0 ? (m.position.axis[ax[2]] - m.positionStart.axis[ax[2]]) / absAngle : 0.0;
    const double c[3] = {m.center.x, m.center.y, m.center.z};
    const double cu = c[ax[0]], cv = c[ax[1]];
    const double su = m.positionStart.axis[ax[0]], sv = m.positionStart.axis[ax[1]];
    const double sw = m.positionStart.axis[ax[2]];
    const double eu = m.position.axis[ax[0]], ev = m.position.axis[ax[1]], ew = m.position.axis[ax[2]];
    double st[3], et[3];
    st[0] = su + sgn * (cv - sv);
    st[1] = sv - sgn * (cu - su);
    st[2] = sw + h;
    et[0] = eu - sgn * (cv - ev);
    et[1] = ev + sgn * (cu - eu);
    et[2] = ew - h;
    double ds[3], de[3];
    ds[ax[0]] = st[0] - su;
    ds[ax[1]] = st[1] - sv;
    ds[ax[2]] = st[2] - sw;
    de[ax[0]] = eu - et[0];
    de[ax[1]] = ev - et[1];
    de[ax[2]] = ew - et[2];
    const Vector3 dStart = UnitOr0(Vector3(ds[0], ds[1], ds[2]));
    const Vector3 dEnd = UnitOr0(Vector3(de[0], de[1], de[2]));
    s.dirStart = units;
    s.dirEnd = units;
    s.dirStart.SetXYZ(dStart);
    s.dirEnd.SetXYZ(dEnd);

    double L = s.lengths[0];
    if (s.lengths[1] > L)
        L = s.lengths[1];
    if (s.lengths[2] > L)
        L = s.lengths[2];
    s.ratio.SetZero();
    if (L > 0) {
        for (int a = 3; a < 9; ++a)
            s.ratio.axis[a] = s.lengths[a / 3] * units.axis[a] / L;
        s.ratio.axis[ax[0]] = absAngle * m.radius / L;
        s.ratio.axis[ax[1]] = absAngle * m.radius / L;
        s.ratio.axis[ax[2]] = s.lengths[0] * s.dirStart.axis[ax[2]] / L;
    }
}

// ---------------------------------------------------------------- routing

int LineExecCls::MotionCmd_Process(MotionCmd::Data* rec)
{
    int r;
    if (rec->type == MotionCmd::MoveLine && rec->move.probe == 0 && rec->move.feedMode < 3) {
        r = MotionCmd_MoveLineAppend(rec);
        return r != 0 ? PassOn(r, "MotionCmd_Process") : 0;
    }
    if ((r = FlushPendingLine(false)) != 0)
        return PassOn(r, "MotionCmd_Process");
    if ((r = EmitRecord(rec)) != 0)
        return PassOn(r, "MotionCmd_Process");
    return 0;
}

int LineExecCls::EmitRecord(MotionCmd::Data* rec)
{
    InterpCls& I = *owner;
    if (!I.runRangeOutput)
        return 0;
    if (I.processCallback != nullptr && I.processCallback(I.processUser, rec) == 0)
        return 2;
    if (I.pathCallback != nullptr)
        return WritePathRecord(rec);
    return 0;
}

namespace
{
// Where the end P of a line of a joined run falls on the joined line from S
// along D (dd its squared length in XYZ), as a part of it: never behind the
// part the line before reached, never past the joined line's end.
double OnJoinedLine(const Position9& P, const Position9& S, const Position9& D, double dd, double reached)
{
    double t = dd > 0 ? ((P.x - S.x) * D.x + (P.y - S.y) * D.y + (P.z - S.z) * D.z) / dd : 0.0;
    if (!(t > reached))
        t = reached;
    return t > 1 ? 1 : t;
}
} // namespace

int LineExecCls::EmitJoinedRecord(MotionCmd::Data* rec)
{
    InterpCls& I = *owner;
    if (!I.runRangeOutput || I.pathCallback == nullptr)
        return EmitRecord(rec);
    if (I.processCallback != nullptr && I.processCallback(I.processUser, rec) == 0)
        return 2;
    // Each older line of the run (pendingTail up to the newest's
    // predecessor) ends where its own end falls on the joined line, never
    // behind the end of the line before it: the points go along the joined
    // line in its direction, and the stretches between them add up to it.
    const Position9& S = pendingStart;
    const Position9 D = Position9::Difference(rec->move.position, S);
    const double dd = D.x * D.x + D.y * D.y + D.z * D.z;
    double reached = 0;
    for (PendingLineNode* n = pendingTail; n != nullptr; n = n->newer) {
        const double t = reached = OnJoinedLine(n->record.move.position, S, D, dd, reached);
        Position9 p;
        for (int a = 0; a < 9; ++a)
            p.axis[a] = S.axis[a] + t * D.axis[a];
        if (I.CallPathCallback(n->record.lineIndex, &p, 3) == 0)
            return 2;
    }
    return WritePathRecord(rec);
}

int LineExecCls::WritePathRecord(MotionCmd::Data* rec)
{
    InterpCls& I = *owner;
    switch (rec->type) {
    case MotionCmd::MoveTraverse:
        return I.CallPathCallback(rec->lineIndex, &rec->move.position, 2) == 0 ? 2 : 0;
    case MotionCmd::MoveLine:
        if (rec->move.probe != 0 || rec->move.feedMode > 2)
            return 0;
        return I.CallPathCallback(rec->lineIndex, &rec->move.position, 3) == 0 ? 2 : 0;
    case MotionCmd::MoveArc: {
        const MotionCmd::MovePayload& m = rec->move;
        ArcSegmenter seg;
        const Position9 centre = Position9::FromXYZ(m.center.x, m.center.y, m.center.z);
        Position9 change = m.segment.delta;
        const int steps = seg.SetupFromChange(m.position, centre, change, m.angle, m.radius, I.GetPathResolution(),
                                              m.helix, m.normal);
        if (steps <= 0) {
            return I.CallPathCallback(rec->lineIndex, &m.position, 4) == 0 ? 2 : 0;
        }
        Position9 p;
        for (;;) {
            const int last = seg.Next(p);
            if (I.CallPathCallback(rec->lineIndex, &p, 4) == 0)
                return 2;
            if (last != 0)
                break;
        }
        return 0;
    }
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- lines

int LineExecCls::MotionCmd_MoveLine(int lineIndex, const Position9& start, const Position9& end, double speed,
                                    double F)
{
    // The record is built in the spare pending node, so that joining takes
    // the node over instead of copying the whole record into it (see
    // MotionCmd_MoveLineAppend). The record starts as a fresh one would.
    if (spareNode == nullptr)
        spareNode = new PendingLineNode;
    MotionCmd::Data& rec = spareNode->record;
    rec.DataExClear();
    rec.Initialize();
    rec.type = MotionCmd::MoveLine;
    rec.lineIndex = lineIndex;
    rec.move.probe = 0;
    rec.move.ignoreLimits = 0;
    rec.move.speedZero = 0;
    rec.move.positionStart = start;
    rec.move.position = end;
    CalcMoveGeometry(&rec);
    int r;
    if (std::isfinite(speed) && speed > 0) {
        rec.move.feedMode = 0;
        rec.move.feedValue = speed;
        rec.move.speed = speed;
    } else if ((r = MotionCmd_MoveLineSetSpeed(&rec, F)) != 0) {
        return PassOn(r, "MotionCmd_MoveLine");
    }
    if ((r = MotionCmd_Process(&rec)) != 0)
        return PassOn(r, "MotionCmd_MoveLine");
    return 0;
}

int LineExecCls::MotionCmd_MoveLineSetSpeed(MotionCmd::Data* rec, double F)
{
    InterpCls& I = *owner;
    const ModalStateCls& modal = I.state.modal;
    MotionCmd::MovePayload& m = rec->move;
    m.feedMode = modal.feedMode;
    switch (modal.feedMode) {
    case 1: {
        if (!std::isfinite(F))
            return I.LogError(1, "MotionCmd_MoveLineSetSpeed", true,
                              "Inverse time move without %s word is not valid", "F");
        double L = m.segment.lengths[0];
        if (m.segment.lengths[1] > L)
            L = m.segment.lengths[1];
        if (m.segment.lengths[2] > L)
            L = m.segment.lengths[2];
        m.feedValue = F;
        m.speed = L * F / 60.0;
        return 0;
    }
    case 0:
        m.feedValue = m.speed = modal.feedPerMinute / 60.0;
        return 0;
    case 2: {
        m.feedValue = modal.feedPerRev;
        m.speed = std::fabs(I.GetSpindleSpeed()) * m.feedValue / 60.0;
        if (gSettings.displaySpindleRPM == 0) {
            m.feedMode = 0;
            m.feedValue = m.speed;
        }
        return 0;
    }
    default:
        return I.LogError(1, "MotionCmd_MoveLineSetSpeed", true, "Unexpected");
    }
}

int LineExecCls::MotionCmd_MoveLineAppend(MotionCmd::Data* rec)
{
    InterpCls& I = *owner;
    if (rec->type != MotionCmd::MoveLine)
        return I.LogError(1, "MotionCmd_MoveLineAppend", true, "Unexpected");
    if (!I.runRangeOutput)
        return 0;

    // A record built in the spare node (MotionCmd_MoveLine) joins the run
    // as that node: it leaves the spare slot before the flush below, which
    // may put the run's newest node there.
    PendingLineNode* own = nullptr;
    if (spareNode != nullptr && rec == &spareNode->record) {
        own = spareNode;
        spareNode = nullptr;
    }

    const ModalStateCls& modal = I.state.modal;
    const double tol = modal.camTol;
    bool join = pendingHead != nullptr && modal.blendMode == 0 && tol > 0 && pendingCount < kMaxPendingLines;
    if (join) {
        const MotionCmd::MovePayload& last = pendingHead->record.move;
        const MotionCmd::MovePayload& m = rec->move;
        for (int a = 3; a < 9 && join; ++a)
            join = m.position.axis[a] == last.position.axis[a];
        join = join && m.speed == last.speed && m.feedMode == last.feedMode;
        join = join && (m.position.x != last.position.x || m.position.y != last.position.y ||
                        m.position.z != last.position.z);
    }
    if (join) {
        // Every pending end point must lie within the tolerance of the
        // segment from the run's start to the new end.
        const Vector3 S = pendingStart.GetXYZ();
        const Vector3 E = rec->move.position.GetXYZ();
        const Vector3 D(E.x - S.x, E.y - S.y, E.z - S.z);
        const double dd = D.x * D.x + D.y * D.y + D.z * D.z;
        for (PendingLineNode* n = pendingTail; n != nullptr && join; n = n->newer) {
            const Vector3 P = n->record.move.position.GetXYZ();
            const Vector3 PS(P.x - S.x, P.y - S.y, P.z - S.z);
            double t = (PS.x * D.x + PS.y * D.y + PS.z * D.z) / dd;
            if (!std::isfinite(t)) {
                join = false;
                break;
            }
            if (t < 0)
                t = 0;
            if (t > 1)
                t = 1;
            const double dx = PS.x - t * D.x, dy = PS.y - t * D.y, dz = PS.z - t * D.z;
            const double dist = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (!std::isfinite(dist) || dist > tol)
                join = false;
        }
    }
    if (!join) {
        const int r = FlushPendingLine(false);
        if (r != 0) {
            if (own != nullptr)
                ReleaseNode(own);
            return PassOn(r, "MotionCmd_MoveLineAppend");
        }
    }

    PendingLineNode* node = own;
    if (node == nullptr) {
        node = spareNode;
        if (node != nullptr)
            spareNode = nullptr;
        else
            node = new PendingLineNode;
        node->record = *rec;
    }
    node->older = pendingHead;
    node->newer = nullptr;
    if (pendingHead != nullptr)
        pendingHead->newer = node;
    pendingHead = node;
    if (pendingTail == nullptr) {
        pendingTail = node;
        pendingStart = rec->move.positionStart;
    }
    pendingCount++;
    return 0;
}

void LineExecCls::ReleaseNode(PendingLineNode* n)
{
    if (spareNode == nullptr) {
        n->record.DataExClear();
        n->newer = n->older = nullptr;
        spareNode = n;
    } else {
        delete n;
    }
}

void LineExecCls::DestroyPending()
{
    PendingLineNode* n = pendingTail;
    while (n != nullptr) {
        PendingLineNode* next = n->newer;
        ReleaseNode(n);
        n = next;
    }
    pendingHead = pendingTail = nullptr;
    pendingCount = 0;
    pendingStart.SetUnset();
    pendingMarkCount = 0;
}

int LineExecCls::DiscardPendingLine()
{
    DestroyPending();
    return 0;
}

int LineExecCls::EmitPiecesWithMarks(bool separate)
{
    // The run leaves the pending list as a whole: oldest line first.
    PendingLineNode* n = pendingTail;
    const Position9 S = pendingStart;
    const Position9 D = Position9::Difference(pendingHead->record.move.position, S);
    const double dd = D.x * D.x + D.y * D.y + D.z * D.z;
    const bool joined = pendingCount > 1 && !separate;
    const size_t marks = pendingMarkCount;
    pendingHead = pendingTail = nullptr;
    pendingCount = 0;
    pendingStart.SetUnset();
    pendingMarkCount = 0;

    // A joined run goes out in pieces of the joined line, each up to where
    // the end of a line followed by a step pause falls on it (never behind
    // the end of the piece before), the last one up to the run's end.
    Position9 from = S;
    double reached = 0;
    size_t mark = 0;
    int r = 0;
    for (int index = 1; n != nullptr; ++index) {
        PendingLineNode* next = n->newer;
        const bool marked = mark < marks && pendingMarks[mark].afterLine == index;
        MotionCmd::Data& rec = n->record;
        if (r == 0 && !joined) {
            r = EmitRecord(&rec);
        } else if (r == 0) {
            const Position9& P = rec.move.position;
            const double t = reached = OnJoinedLine(P, S, D, dd, reached);
            Position9 to = P;
            if (next != nullptr)
                for (int a = 0; a < 9; ++a)
                    to.axis[a] = S.axis[a] + t * D.axis[a];
            const Position9 delta = Position9::Difference(to, from);
            double length = 0;
            for (int a = 0; a < 9; ++a)
                length = std::fmax(length, std::fabs(delta.axis[a]));
            // A piece of (next to) no length is left to the next one; the
            // last one ends the run where it ends.
            if ((marked && length > 1e-9) || (next == nullptr && length > 0)) {
                rec.move.positionStart = from;
                rec.move.position = to;
                LineGeometry(rec.move, delta);
                r = EmitRecord(&rec);
                from = to;
            }
        }
        while (r == 0 && mark < marks && pendingMarks[mark].afterLine == index)
            r = EmitMark(mark++);
        ReleaseNode(n);
        n = next;
    }
    return r != 0 ? PassOn(r, "FlushPendingLine") : 0;
}

int LineExecCls::FlushPendingLine(bool separate)
{
    if (pendingHead == nullptr)
        return 0;
    if (pendingMarkCount > 0)
        return EmitPiecesWithMarks(separate);
    int r = 0;
    if (!separate) {
        // The newest line leaves; the older ones of the run are dropped
        // (a path heard line by line has their points first).
        PendingLineNode* newest = pendingHead;
        const bool joined = pendingCount > 1;
        const bool perLine = joined && owner->pathPointPerLine;
        if (joined) {
            // The joined line starts where the run started, so that its
            // position minus its start is its delta.
            MotionCmd::MovePayload& m = newest->record.move;
            m.positionStart = pendingStart;
            LineGeometry(m, Position9::Difference(m.position, pendingStart));
        }
        pendingHead = newest->older;
        if (pendingHead != nullptr)
            pendingHead->newer = nullptr;
        else
            pendingTail = nullptr;
        newest->older = nullptr;
        // The points of the older lines are taken from the run, before it goes.
        if (perLine)
            r = EmitJoinedRecord(&newest->record);
        DestroyPending();
        if (!perLine)
            r = EmitRecord(&newest->record);
        ReleaseNode(newest);
    } else {
        PendingLineNode* n = pendingTail;
        pendingHead = pendingTail = nullptr;
        pendingCount = 0;
        pendingStart.SetUnset();
        while (n != nullptr) {
            PendingLineNode* next = n->newer;
            if (r == 0)
                r = EmitRecord(&n->record);
            ReleaseNode(n);
            n = next;
        }
    }
    return r != 0 ? PassOn(r, "FlushPendingLine") : 0;
}

} // namespace Interpreter
