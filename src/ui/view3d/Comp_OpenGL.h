#pragma once
// The 3D view component: hosts the GL renderer (OpenGL_Context) and turns the
// mouse into camera changes. Right drag rotates, left drag pans, the wheel
// zooms, moving the mouse asks for the program line under the pointer and a
// double click selects the line under the click in the program panel, once a
// frame has read it. A timer polls the machine position for the position
// history, shown or hidden, and asks for frames while the view shows on the
// screen; every other change goes through one throttled repaint.
//
// Everything here runs on the message thread; the camera is changed through
// the renderer's camera lock. The renderer tells of a line pick's answer from
// its render thread through an async update.

#include "core/Position9.h"
#include "ui/toolkit/ShowingWatcher.h"
#include "ui/view3d/OpenGL_Context.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Comp_OpenGL : public juce::Component, private juce::Timer, private juce::AsyncUpdater
{
public:
    Comp_OpenGL();
    ~Comp_OpenGL() override;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics&) override {}
    void mouseMagnify(const juce::MouseEvent&, float) override { RepaintView(); }
    void resized() override;

    // A new frame unless the machine is moving under the planner's control
    // or (with display3DRefresh above 100) the last frame began less than
    // 100 ms ago; then, while a pick waits for a frame, one when the 100 ms
    // are over.
    void RepaintView();
    void RepaintNow() { context.RequestFrame(); }
    // The position timer; the interval is held to 50 .. 2500 ms. It runs
    // from StartRefresh to StopRefresh, also while the view is hidden (in a
    // hidden or minimised window or in none), so that the history keeps
    // where the machine went; only the frames wait until the view shows.
    void StartRefresh(int ms);
    void StopRefresh();
    // The position timer's interval in ms; 0 while it is stopped.
    int GetRefreshInterval() const { return refreshMs; }
    // True while the timer runs (started).
    bool IsRefreshRunning() const { return isTimerRunning(); }
    void ReloadScene()
    {
        ++sceneReloads;
        context.ReloadScene();
    }
    // ReloadScene calls so far.
    int GetSceneReloadCount() const { return sceneReloads; }
    void ReloadToolpath() { context.ReloadExtents(); }
    void ClearHistory() { context.ClearHistory(); }
    void SetSimPosition(bool shown, const Position9& position);
    bool GetSimPosition(Position9* position) const { return context.GetSimPosition(position); }
    // The machine position as it is, or the last one the view read while
    // the machine lock is busy (OpenGL_Context::ReadMachinePosition).
    Position9 GetMachinePosition() { return context.ReadMachinePosition(); }
    OpenGL_Context& GetContext() { return context; }
    // True from a double click until its line (if any) is selected.
    bool IsSelectionWaiting() const { return selectionWaiting != 0; }

    float GetFieldOfView() const;
    void SetFieldOfView(float fov);
    void GetCameraPan(float* x, float* y, float* z) const;
    void SetCameraPan(float x, float y);
    void GetCameraAngle(float* x, float* y, float* z) const;
    void SetCameraAngle(float x, float y, float z);
    void GetProjection(float* x, float* y, float* z) const;
    void GetCameraCenter(float* x, float* y, float* z) const;
    void SetCameraCenter(float x, float y, float z);
    void GetCameraRotation(float* x, float* y, float* z) const;
    void SetCameraRotation(float x, float y, float z);
    void GetCameraScale(float* x, float* y, float* z) const;
    void SetCameraScale(float x, float y, float z);

    // The pan that puts the machine-space point (x, y, z) in the middle of
    // the view, as the view draws it: the point less the centre, turned by
    // the model rotation (about X, then Y, then Z), scaled per axis, turned
    // by the camera angle about X, then Y; the pan is the result's x and y.
    void ProjectToPan(double x, double y, double z, float* panX, float* panY) const;

    // The position timer's work, for tests: one poll.
    void PollPosition() { timerCallback(); }
    // The wheel's zoom: the field of view after one step of delta d.
    static float ZoomedFieldOfView(float fov, float d);

private:
    void timerCallback() override;
    // Notes whether the view shows; shown again, it draws the history
    // taken meanwhile.
    void ShowingChanged();
    void RequestHoverAt(juce::Point<int> p);
    bool PickWaiting() const;
    // The answer to the double click's line pick: the line selected.
    void handleAsyncUpdate() override;

    // A frame for a pick that waits for one, once the throttle lets it.
    class PickFrame : public juce::Timer
    {
    public:
        explicit PickFrame(Comp_OpenGL& v) : view(v) {}
        void timerCallback() override
        {
            stopTimer();
            view.RepaintView();
        }

    private:
        Comp_OpenGL& view;
    };

    OpenGL_Context context;
    PickFrame pickFrame{*this};
    int selectionWaiting = 0;   // the double click's line pick waiting for its answer, 0 for none
    juce::Point<int> downPos, upPos, movePos;
    Position9 lastMachine, lastSecond;
    bool positionsRemembered = false;
    int sceneReloads = 0;
    int refreshMs = 0;   // the position timer's interval, 0 while stopped
    // isShowing() as last told (it asks the X server: not for every tick).
    bool viewShown = false;
    ShowingWatcher showing{*this, [this] { ShowingChanged(); }};
};

// The 3D view; null until the main window creates it.
extern Comp_OpenGL* gCompOpenGL;
