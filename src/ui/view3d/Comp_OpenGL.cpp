/*
 * Turns mouse input and polled machine positions into camera changes, history points and frame
 * requests for the renderer held in context. Camera edits go through ChangeCamera as short
 * callbacks, and pan, angle and field of view are also copied to gSettings. Mouse handlers first
 * record what they want, a camera change or a pick, and then call RepaintView, which may drop or
 * postpone the frame. The position timer, a resize and the view's reappearance request frames
 * directly, past that throttle. A double click's pick travels as a number: it is stored in
 * selectionWaiting, answered by a drawn frame and collected in handleAsyncUpdate.
 */
#include "ui/view3d/Comp_OpenGL.h"

#include "core/Vector3.h"
#include "interp/Interp.h"
#include "motion/MotionEngine.h"
#include "settings/SettingsStruct.h"
#include "ui/view3d/ProgramListingLink.h"

#include <cmath>

Comp_OpenGL* gCompOpenGL = nullptr;

namespace
{
constexpr float kMaxFieldOfView = 3.1415927f;

void Out3(float a, float b, float c, float* x, float* y, float* z)
{
    *x = a;
    *y = b;
    *z = c;
}

// True when some axis of a differs from b's by more than 1e-11; both all set.
bool Moved(const Position9& a, const Position9& b)
{
    for (int i = 0; i < 9; ++i)
        if (std::abs(a.axis[i] - b.axis[i]) > 1e-11)
            return true;
    return false;
}
} // namespace

Comp_OpenGL::Comp_OpenGL()
{
    setOpaque(true);
    // Both remembered positions start at zero, so a machine that stands elsewhere gets a history
    // point from the first fresh poll.
    lastMachine.SetZero();
    lastSecond.SetZero();
    context.SetViewSize(getWidth(), getHeight());
    // triggerAsyncUpdate hands the answer over to the message thread, where handleAsyncUpdate may
    // touch components.
    context.SetLinePickAnswered([this] { triggerAsyncUpdate(); });
    // Attached last, once the size and the callback are in place, because rendering may start from
    // here on.
    context.attachTo(*this);
}

Comp_OpenGL::~Comp_OpenGL()
{
    // The timer and the renderer are let go while the component is still whole; both call back
    // into it.
    StopRefresh();
    context.detach();
}

void Comp_OpenGL::RepaintView()
{
    // A frame drawn for another reason still shows the settings as they are now.
    context.RefreshSettings();
    if (const MotionEngine* engine = gMotionEngine)
    {
        // In these states the frames come from timerCallback as the position changes, so mouse and
        // settings changes add none of their own.
        const int state = engine->GetEngineState();
        if ((state == MotionEngine::StateManual || state == MotionEngine::StateRunning) &&
            engine->GetInterpState() <= 2)
            return;
    }
    if (gSettings.display3DRefresh > 100)
    {
        // Unsigned subtraction stays right when the millisecond counter wraps round to 0.
        const juce::uint32 since = juce::Time::getMillisecondCounter() - context.GetLastFrameTime();
        if (since < 100)
        {
            // A pick is answered only by a frame: a later one, then.
            if (PickWaiting() && !pickFrame.isTimerRunning())
                pickFrame.startTimer((int) (100 - since));
            return;
        }
    }
    context.RequestFrame();
}

bool Comp_OpenGL::PickWaiting() const
{
    // Two kinds of pick count: a double click whose number is still held, and a hover request
    // newer than the last one answered.
    return selectionWaiting != 0 || context.GetHoverAnswered() < context.GetHoverRequested();
}

void Comp_OpenGL::StartRefresh(int ms)
{
    // Out-of-range intervals are moved to the nearest bound: 10 becomes 50 and 5000 becomes 2500.
    // The held value is what GetRefreshInterval reports.
    refreshMs = juce::jlimit(50, 2500, ms);
    startTimer(refreshMs);
}

void Comp_OpenGL::StopRefresh()
{
    refreshMs = 0;
    stopTimer();
}

void Comp_OpenGL::ShowingChanged()
{
    const bool now = isShowing();
    // Just the change from hidden to shown asks for a frame; repeated calls with the same state do
    // nothing more.
    if (now && !viewShown)
        context.RequestFrame();
    viewShown = now;
}

void Comp_OpenGL::SetSimPosition(bool shown, const Position9& position)
{
    context.SetSimPosition(shown, position);
    RepaintView();
}

void Comp_OpenGL::timerCallback()
{
    // A busy machine lock skips the tick.
    bool fresh = false;
    const Position9 machine = context.ReadMachinePosition(&fresh);
    if (!fresh)
        return;
    Position9 second;
    second.SetUnset();
    {
        // Tried, not waited for, so a busy interpreter cannot stall the message thread. Without
        // the lock, second stays unset and the machine position alone decides whether something
        // changed.
        std::unique_lock<PiRecursiveMutex> hold(gInterpreter.sharedLock, std::try_to_lock);
        if (hold.owns_lock())
            gInterpreter.ToMachine(machine, &second);
    }
    // IsAllSet comes first in each pair, so a new position with an unset axis is never compared.
    const bool changed = (machine.IsAllSet() && Moved(machine, lastMachine)) ||
                         (second.IsAllSet() && Moved(second, lastSecond));
    lastMachine = machine;
    lastSecond = second;
    if (!changed)
        return;
    context.AddHistoryPosition(machine);
    // A hidden view keeps the point for its next frame.
    if (viewShown)
        context.RequestFrame();
}

void Comp_OpenGL::RequestHoverAt(juce::Point<int> p)
{
    // The component counts y from the top, the renderer from the bottom: in a view 600 high, y =
    // 10 is passed on as 590.
    context.RequestHover(p.x, getHeight() - p.y);
}

void Comp_OpenGL::mouseMove(const juce::MouseEvent& e)
{
    movePos = e.getPosition();
    // The request has to precede RepaintView. A throttled repaint starts pickFrame only if it
    // already sees a pick waiting; the other way round, the hover could stay unanswered until some
    // later frame.
    RequestHoverAt(movePos);
    RepaintView();
}

void Comp_OpenGL::mouseDown(const juce::MouseEvent& e)
{
    // Shortcut keys and keyboard jogging keep working after a click here.
    if (auto* top = getTopLevelComponent(); top != nullptr && top != this && top->getWantsKeyboardFocus())
        top->grabKeyboardFocus();
    // The first drag step measures its movement from here.
    downPos = e.getPosition();
    RequestHoverAt(downPos);
    RepaintView();
}

void Comp_OpenGL::mouseDrag(const juce::MouseEvent& e)
{
    // The event is dropped only when the live button state and the event's own both show no
    // button.
    if (!juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown() &&
        !e.mods.isAnyMouseButtonDown())
        return;
    const juce::Point<int> p = e.getPosition();
    const auto& mods = e.mods;
    const bool modifierKey = mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown();
    const bool left = mods.isLeftButtonDown(), right = mods.isRightButtonDown(), middle = mods.isMiddleButtonDown();
    if (right && !left && !middle && !modifierKey)
    {
        // Filled inside the callback and stored afterwards, so gSettings gets exactly the angles
        // the camera ended up with. This relies on ChangeCamera running the callback before it
        // returns.
        float ax = 0, ay = 0, az = 0;
        context.ChangeCamera([&](ViewCamera& c) {
            // Each pixel adds 0.005, so a drag of 100 pixels down adds 0.5 to angleX.
            c.angleX += (float) (p.y - downPos.y) * 0.005f;
            c.angleY += (float) (p.x - downPos.x) * 0.005f;
            ax = c.angleX;
            ay = c.angleY;
            az = c.angleZ;
        });
        gSettings.displayCameraAngleX = ax;
        gSettings.displayCameraAngleY = ay;
        gSettings.displayCameraAngleZ = az;
    }
    else if (left && !right && !middle && !modifierKey && getWidth() > 0 && getHeight() > 0)
    {
        float px = 0, py = 0;
        const float w = (float) getWidth(), h = (float) getHeight();
        context.ChangeCamera([&](ViewCamera& c) {
            // height / h is the scene distance one pixel covers: with a height of 300 in a view
            // 600 high, 10 pixels down add 5 to panY. The pan is the point in the middle of the
            // view, so panX falls as the pointer goes right and the scene follows the pointer. The
            // size test above keeps the divisions from meeting zero.
            const float height = c.HeightForFov(c.fieldOfView);
            c.panX -= c.GetAspect() * height / w * (float) (p.x - downPos.x);
            c.panY += height / h * (float) (p.y - downPos.y);
            px = c.panX;
            py = c.panY;
        });
        gSettings.displayCameraPanX = px;
        gSettings.displayCameraPanY = py;
    }
    // Moved along at each step, whichever button is held, so the next event adds just its own
    // distance and not the whole drag again.
    downPos = p;
    RepaintView();
}

void Comp_OpenGL::mouseUp(const juce::MouseEvent& e)
{
    upPos = e.getPosition();
}

void Comp_OpenGL::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (gSettings.displayHoover == 0)
        return;
    // The line under the click, read by the next frame: the hovered line may
    // still be the one of an earlier place.
    const juce::Point<int> p = e.getMouseDownPosition();
    // Stored before RepaintView, so that PickWaiting counts this pick if the throttle holds the
    // frame back.
    selectionWaiting = context.RequestLinePick(p.x, getHeight() - p.y);
    RepaintView();
}

void Comp_OpenGL::handleAsyncUpdate()
{
    if (selectionWaiting == 0)
        return;
    // Picks are numbered in order: if 5 is waited for and 4 has been answered, the function
    // returns and a later update brings the answer. A line of -1 ends the wait without selecting
    // anything.
    int line = -1;
    if (context.GetLinePick(&line) < selectionWaiting)
        return;   // a later double click's answer is still to come
    selectionWaiting = 0;
    ProgramListingLink* listing = GetProgramListing();
    if (line != -1 && listing != nullptr)
        listing->SelectLine(line);
    RepaintView();
}

float Comp_OpenGL::ZoomedFieldOfView(float fov, float d)
{
    float next = fov;
    if (d > 0)
        next = fov / 1.1f;
    else if (d < 0)
        next = fov * 1.1f;
    // Written as a negated test so that NaN is caught along with zero and negative results.
    if (!(next > 0))
        return fov;
    // From 3.0 a step outwards would give 3.3, which is held to kMaxFieldOfView.
    return next > kMaxFieldOfView ? kMaxFieldOfView : next;
}

void Comp_OpenGL::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    SetFieldOfView(ZoomedFieldOfView(GetFieldOfView(), wheel.deltaY));
    RepaintView();
}

void Comp_OpenGL::resized()
{
    // The new size goes in first, so the requested frame is drawn for it.
    context.SetViewSize(getWidth(), getHeight());
    context.RequestFrame();
}

float Comp_OpenGL::GetFieldOfView() const
{
    return context.GetCamera().fieldOfView;
}

void Comp_OpenGL::SetFieldOfView(float fov)
{
    // The value is taken as given; the upper bound is applied by ZoomedFieldOfView on the wheel's
    // path. No frame is requested here, so the caller follows up with RepaintView.
    context.ChangeCamera([fov](ViewCamera& c) { c.fieldOfView = fov; });
    gSettings.displayCameraFieldOfView = fov;
}

void Comp_OpenGL::GetCameraPan(float* x, float* y, float* z) const
{
    // One copy of the camera serves all three values, so they belong to the same moment.
    const ViewCamera c = context.GetCamera();
    Out3(c.panX, c.panY, c.panZ, x, y, z);
}

void Comp_OpenGL::SetCameraPan(float x, float y)
{
    context.ChangeCamera([x, y](ViewCamera& c) {
        c.panX = x;
        c.panY = y;
    });
    gSettings.displayCameraPanX = x;
    gSettings.displayCameraPanY = y;
}

void Comp_OpenGL::GetCameraAngle(float* x, float* y, float* z) const
{
    const ViewCamera c = context.GetCamera();
    Out3(c.angleX, c.angleY, c.angleZ, x, y, z);
}

void Comp_OpenGL::SetCameraAngle(float x, float y, float z)
{
    context.ChangeCamera([x, y, z](ViewCamera& c) {
        c.angleX = x;
        c.angleY = y;
        c.angleZ = z;
    });
    gSettings.displayCameraAngleX = x;
    gSettings.displayCameraAngleY = y;
    gSettings.displayCameraAngleZ = z;
}

void Comp_OpenGL::GetProjection(float* x, float* y, float* z) const
{
    const ViewCamera c = context.GetCamera();
    Out3(c.eyeX, c.eyeY, c.eyeZ, x, y, z);
}

void Comp_OpenGL::GetCameraCenter(float* x, float* y, float* z) const
{
    const ViewCamera c = context.GetCamera();
    Out3(c.centreX, c.centreY, c.centreZ, x, y, z);
}

void Comp_OpenGL::SetCameraCenter(float x, float y, float z)
{
    // Unlike pan and angle, the centre is not copied to gSettings; the same holds for rotation and
    // scale below.
    context.ChangeCamera([x, y, z](ViewCamera& c) {
        c.centreX = x;
        c.centreY = y;
        c.centreZ = z;
    });
}

void Comp_OpenGL::GetCameraRotation(float* x, float* y, float* z) const
{
    const ViewCamera c = context.GetCamera();
    Out3(c.rotationX, c.rotationY, c.rotationZ, x, y, z);
}

void Comp_OpenGL::SetCameraRotation(float x, float y, float z)
{
    context.ChangeCamera([x, y, z](ViewCamera& c) {
        c.rotationX = x;
        c.rotationY = y;
        c.rotationZ = z;
    });
}

void Comp_OpenGL::GetCameraScale(float* x, float* y, float* z) const
{
    const ViewCamera c = context.GetCamera();
    Out3(c.scaleX, c.scaleY, c.scaleZ, x, y, z);
}

void Comp_OpenGL::SetCameraScale(float x, float y, float z)
{
    context.ChangeCamera([x, y, z](ViewCamera& c) {
        c.scaleX = x;
        c.scaleY = y;
        c.scaleZ = z;
    });
}

void Comp_OpenGL::ProjectToPan(double x, double y, double z, float* panX, float* panY) const
{
    // The order of the steps matters, since turning and per-axis scaling do not commute. With no
    // turns, a centre of 0 and a scale of 2, the point (10, 0, 0) gives the pan (20, 0). The
    // camera's angleZ takes no part, and the depth v.z is dropped.
    const ViewCamera c = context.GetCamera();
    Vector3 v(x - c.centreX, y - c.centreY, z - c.centreZ);
    v = v.RotatedX(c.rotationX).RotatedY(c.rotationY).RotatedZ(c.rotationZ);
    v = Vector3(v.x * c.scaleX, v.y * c.scaleY, v.z * c.scaleZ);
    v = v.RotatedX(c.angleX).RotatedY(c.angleY);
    *panX = (float) v.x;
    *panY = (float) v.y;
}
