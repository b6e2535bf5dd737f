// Jogging: a Jog record in the ring hands the interpolation over to the
// engine's jog request (eng_GetJogDir). Every cycle each axis ramps its own
// velocity towards direction x speed with its jog acceleration or
// deceleration, and brakes so that it comes to rest on an active soft limit.
// The jog ends when every direction is released and every axis stands: the
// Jog record is output, turned into a Synchronize record and output again,
// and the analysis goes on behind it.
//
// A pause or soft stop while jogging ramps the axes down with their jog
// deceleration first; the jog then ends as if released (a soft stop then
// reports InterpStopSoft). A hard stop is immediate (CheckCtrl).

#include "motion/Interpolator_v1.h"

#include <cmath>

#include "motion/PlannerApi.h"
#include "settings/SettingsStruct.h"

namespace
{
constexpr double kEps = Interpolator_v1::kEps;

// The requested speed as the planner takes it: a speed that is not a finite
// number of at least 0 counts as 0.
double JogRequestSpeed(double speed)
{
    return std::isfinite(speed) && speed > 0 ? speed : 0.0;
}

// An axis's jog acceleration or deceleration from its own limit: the path
// limit stands in for a missing one and caps a larger one where the axis's
// group follows the path.
double JogLimit(double axisLimit, double pathLimit, bool groupEnabled)
{
    if (groupEnabled && ((axisLimit > pathLimit && pathLimit > kEps) || axisLimit < kEps))
        return pathLimit;
    return axisLimit;
}

// Outcome of one limit set's check of an axis.
enum class LimitOutcome
{
    Next,   // the other set may still check the axis
    Done,   // the axis was stopped for good in this cycle
};

struct JogBounds
{
    double neg, pos;
    bool negActive, posActive;
    int negFlag, posFlag;   // rows of Backlash::outsideAtStart
};
} // namespace

// ---------------------------------------------------------------- start

void Interpolator_v1::StartJog()
{
    planKept = false;
    MotionCmd::Data* jog = analyzeRecord;
    if (!FlushPendingStep())
        return;
    planMode = PlanJog;
    jogHalt = 0;
    double speed = 0;
    jogBits = static_cast<int>(eng_GetJogDir(&speed));
    jogSpeed = JogRequestSpeed(speed);
    jogVelocity.SetZero();
    // The direction (and a backlash announcement) still belongs to the
    // record interpolated last.
    GetJogDirection(static_cast<uint32_t>(jogBits));
    if (state != InterpAnalyze)
        return;
    CheckJogSpeed();
    interpRecord = jog;
    interpCursor = {jog->auxIndex, 0};
}

// ---------------------------------------------------------------- direction and limits

void Interpolator_v1::GetJogDirection(uint32_t bits)
{
    jogDirection.SetZero();
    for (int i = 0; i < 9; ++i) {
        if (bits & (1u << (2 * i)))
            jogDirection.axis[i] -= 1;
        if (bits & (1u << (2 * i + 1)))
            jogDirection.axis[i] += 1;
    }
    double n = 0;
    for (int g = 0; g < 3; ++g) {
        double s = 0;
        for (int k = 3 * g; k < 3 * g + 3; ++k)
            s += jogDirection.axis[k] * jogDirection.axis[k];
        if (s > kEps)
            n = std::fmax(n, std::sqrt(s));
    }
    if (n > kEps)
        for (double& d : jogDirection.axis)
            d /= n;

    if (gSettings.motorBacklashType != 0) {
        bool changed = false;
        for (int i = 0; i < 9; ++i) {
            axisBacklashPrev[i] = axisBacklash[i];
            if (jogDirection.axis[i] > kEps)
                axisBacklash[i] = 0;
            else if (jogDirection.axis[i] < -kEps)
                axisBacklash[i] = gSettings.motorBacklash[i];
            changed = changed || std::fabs(axisBacklash[i] - axisBacklashPrev[i]) > kEps;
        }
        if (gSettings.motorBacklashType == 1 && changed) {
            MotionCmd::Data* r = interpRecord != nullptr ? interpRecord : analyzeRecord;
            if (!Output(interpCursor.slot, r, true))
                return;
        }
    }

    // Directions pointing at an active limit the axis stands on are cleared.
    // The check only decides directions here: the axes keep their position
    // and velocity, which the next cycle moves on from.
    const Position9 pos = position;
    const Position9 vel = jogVelocity;
    CheckJogLimits(pos.axis, vel.axis);
    position = pos;
    jogVelocity = vel;
}

void Interpolator_v1::CheckJogSpeed()
{
    bool pathAxes = false;
    for (int g = 0; g < 3; ++g) {
        if (!groupEnabled[g])
            continue;
        for (int k = 3 * g; k < 3 * g + 3; ++k)
            pathAxes = pathAxes || std::fabs(jogDirection.axis[k]) > kEps;
    }
    const double pathMax = gSettings.motionMaxSpeed;
    if (pathAxes && pathMax > kEps && pathMax < jogSpeed)
        jogSpeed = pathMax;
    for (int i = 0; i < 9; ++i) {
        const double limit = gSettings.motorMaxSpeed[i];
        const double d = jogDirection.axis[i];
        if (limit > kEps && limit < std::fabs(d * jogSpeed))
            jogSpeed = std::fabs(limit / d);
    }
}

double Interpolator_v1::CalcJogAcc(int axis) const
{
    return JogLimit(gSettings.motorMaxAcceleration[axis], gSettings.motionMaxAcceleration, groupEnabled[axis / 3]);
}

double Interpolator_v1::CalcJogDec(int axis) const
{
    return JogLimit(gSettings.motorMaxDeceleration[axis], gSettings.motionMaxDeceleration, groupEnabled[axis / 3]);
}

double Interpolator_v1::CalcJogStopDist(double deceleration, double velocity)
{
    return deceleration > kEps ? velocity * velocity / (2 * deceleration) : 0.0;
}

void Interpolator_v1::CheckJogLimits(const double* prevPos, const double* prevVel)
{
    const int mode = gSettings.ignoreLimits;
    const bool checkAxis = mode == 0 || mode == 1;
    const bool checkMotor = mode == 0 || mode == 2;
    const double dt = stepTime;
    const bool internal = gSettings.motorBacklashType == 2;

    for (int i = 0; i < 9; ++i) {
        const double jd = CalcJogDec(i);
        auto S = [jd](double v) { return CalcJogStopDist(jd, v); };
        const double q = prevPos[i];
        const double u = prevVel[i];
        double& p = position.axis[i];
        double& v = jogVelocity.axis[i];
        double& dir = jogDirection.axis[i];

        auto check = [&](const JogBounds& b, bool axisSet) {
            if (v < -kEps && b.negActive) {
                const double N = b.neg;
                if (backlash.outsideAtStart[b.negFlag][i]) {
                    // Started beyond this bound: only inwards.
                    p = q;
                    v = 0;
                    dir = 0;
                    return LimitOutcome::Done;
                }
                if (N > p - S(v)) {
                    if (jd <= kEps) {
                        // No deceleration limit: the axis stops on the bound.
                        p = q < N ? q : N;
                        v = 0;
                    } else if (N >= q - S(u)) {
                        // Already within braking distance: brake from the
                        // previous state (and stop where the speed is used up).
                        const double w = u + jd * dt + kEps;
                        if (w >= 0) {
                            const double t = -u / jd;
                            p = q + u * t + jd * t * t / 2;
                            v = 0;
                        } else {
                            p = q + u * dt + jd * dt * dt / 2;
                            v = w;
                        }
                    } else if (std::fabs(u) > kEps) {
                        const double t = std::fabs(N - (q - S(u))) / std::fabs(u);
                        if (dt < t) {
                            p = q + u * dt;
                            v = u;
                            return LimitOutcome::Next;
                        }
                        const double r = dt - t;
                        p = q + u * t + u * r + jd * r * r / 2;
                        v = std::fmin(u + jd * r, 0.0);
                    }
                    dir = 0;
                    // Whatever the rounding: never beyond the bound.
                    if (q >= N && p < N) {
                        p = N;
                        v = 0;
                    }
                }
                return LimitOutcome::Next;
            }
            if (v > kEps && b.posActive) {
                const double P = b.pos;
                if (backlash.outsideAtStart[b.posFlag][i]) {
                    p = q;
                    v = 0;
                    dir = 0;
                    return LimitOutcome::Done;
                }
                if (p + S(v) > P + kEps) {
                    if (jd <= kEps) {
                        p = q > P ? q : P;
                        v = 0;
                    } else if (P <= q + S(u)) {
                        const double w = u - jd * dt - kEps;
                        if (w <= 0) {
                            const double t = u / jd;
                            p = q + u * t - jd * t * t / 2;
                            v = 0;
                        } else {
                            p = q + u * dt - jd * dt * dt / 2;
                            v = w;
                        }
                    } else if (std::fabs(u) > kEps) {
                        const double t = std::fabs(P - (q + S(u))) / u;
                        if (dt < t) {
                            p = q + u * dt;
                            v = u;
                            return LimitOutcome::Next;
                        }
                        const double r = dt - t;
                        p = q + u * t + u * r - jd * r * r / 2;
                        v = std::fmax(u - jd * r, 0.0);
                    }
                    dir = 0;
                    if (q <= P && p > P) {
                        p = P;
                        v = 0;
                    }
                }
                return LimitOutcome::Next;
            }
            if (std::fabs(v) <= kEps) {
                const bool atNeg = dir < -kEps && b.negActive && p <= b.neg + kEps;
                const bool atPos = dir > kEps && b.posActive && p >= b.pos - kEps;
                if (atNeg || atPos) {
                    v = 0;
                    dir = 0;
                    if (axisSet)
                        return LimitOutcome::Done;
                }
            }
            return LimitOutcome::Next;
        };

        if (checkAxis) {
            JogBounds b;
            b.neg = gSettings.motionLimitNeg[i] - (internal ? gSettings.motorBacklash[i] : 0.0);
            b.pos = gSettings.motionLimitPos[i];
            b.negActive = gSettings.motionLimitNegAct[i] == 1;
            b.posActive = gSettings.motionLimitPosAct[i] == 1;
            b.negFlag = 0;
            b.posFlag = 1;
            if (check(b, true) == LimitOutcome::Done)
                continue;
        }
        if (checkMotor) {
            JogBounds b;
            b.neg = gSettings.motorLimitNeg[i];
            b.pos = gSettings.motorLimitPos[i];
            b.negActive = gSettings.motorLimitNegAct[i] == 1;
            b.posActive = gSettings.motorLimitPosAct[i] == 1;
            b.negFlag = 2;
            b.posFlag = 3;
            check(b, false);
        }
    }
}

void Interpolator_v1::UpdateJogLimits()
{
    bool (&out)[4][9] = backlash.outsideAtStart;
    for (int i = 0; i < 9; ++i) {
        const double p = position.axis[i];
        const double withTakeUp = p + softBacklashTakeUp[i];
        if (withTakeUp >= gSettings.motionLimitNeg[i])
            out[0][i] = false;
        if (withTakeUp <= gSettings.motionLimitPos[i])
            out[1][i] = false;
        if (p >= gSettings.motorLimitNeg[i])
            out[2][i] = false;
        if (p <= gSettings.motorLimitPos[i])
            out[3][i] = false;
    }
}

// ---------------------------------------------------------------- one cycle

void Interpolator_v1::HaltJog(int kind)
{
    if (jogHalt == 2)
        return;   // a soft stop is not turned back into a pause
    jogHalt = kind;
    jogDirection.SetZero();
}

void Interpolator_v1::InterpolateJog()
{
    if (stepTime < kEps)
        stepTime = gSettings.cycleTime;
    const double dt = stepTime;
    const Position9 prevPos = position;
    const Position9 prevVel = jogVelocity;
    axisCentripetal.SetZero();

    if (jogHalt == 0) {
        double speed = 0;
        const int bits = static_cast<int>(eng_GetJogDir(&speed));
        speed = JogRequestSpeed(speed);
        if (bits != jogBits) {
            jogSpeed = speed;
            GetJogDirection(static_cast<uint32_t>(bits));
            if (state != InterpRun)
                return;
            jogBits = bits;
            CheckJogSpeed();
        } else if (std::fabs(jogSpeed - speed) > kEps) {
            jogSpeed = speed;
            CheckJogSpeed();
        }
    }

    for (int i = 0; i < 9; ++i) {
        const double d = jogDirection.axis[i];
        const double T = d * jogSpeed;
        const double v = jogVelocity.axis[i];
        double& p = position.axis[i];
        if (std::fabs(v - T) < kEps) {
            p += v * dt;
            continue;
        }
        const bool slowing = (d < kEps && v < T) || (d > -kEps && v > T);
        const double a = slowing ? CalcJogDec(i) : CalcJogAcc(i);
        if (a < kEps) {
            jogVelocity.axis[i] = T;
            p += T * dt;
        } else if (v < T) {
            const double w = v + a * dt;
            if (w > T + kEps) {
                const double t = std::fabs(T - v) / a;
                p += v * t + a * t * t / 2 + T * (dt - t);
                jogVelocity.axis[i] = T;
            } else {
                p += v * dt + a * dt * dt / 2;
                jogVelocity.axis[i] = w;
            }
        } else {
            const double w = v - a * dt;
            if (w < T - kEps) {
                const double t = std::fabs(T - v) / a;
                p += v * t - a * t * t / 2 + T * (dt - t);
                jogVelocity.axis[i] = T;
            } else {
                p += v * dt - a * dt * dt / 2;
                jogVelocity.axis[i] = w;
            }
        }
    }

    CheckJogLimits(prevPos.axis, prevVel.axis);
    MotionUpdate(prevPos.axis);
    UpdateJogLimits();

    bool moving = false;
    for (int i = 0; i < 9 && !moving; ++i)
        moving = std::fabs(jogDirection.axis[i]) > kEps || std::fabs(jogVelocity.axis[i]) > kEps;
    if (moving) {
        if (!Output(interpCursor.slot, interpRecord))
            return;
    } else {
        EndJog();
        if (state == InterpErrConnection)
            return;
    }
    stepTime = gSettings.cycleTime;
}

void Interpolator_v1::EndJog()
{
    MotionCmd::Data* jog = interpRecord;
    const bool stop = jogHalt == 2;
    jogHalt = 0;
    windowStart = {interpCursor.slot, 0};
    planMode = PlanAccumulate;
    state = InterpAnalyze;
    if (!Output(interpCursor.slot, jog))
        return;
    jog->type = MotionCmd::Synchronize;
    if (!Output(interpCursor.slot, jog))
        return;
    if (stop)
        state = InterpStopSoft;
}
