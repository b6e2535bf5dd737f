#pragma once
// The OpenGL side of the 3D view: the view's juce::OpenGLContext and its
// renderer. It owns every object on the graphics card (the fixed scene, the
// machine model, the extents boxes, the uploaded toolpath, the position
// history) and draws one frame whenever the view asks for one.
//
// Threads:
// - newOpenGLContextCreated, renderOpenGL and openGLContextClosing run on the
//   context's render thread; every GL object is created, used and deleted
//   there only.
// - The requests (ReloadScene, ReloadExtents, RequestHover, RequestLinePick,
//   SetSimPosition, AddHistoryPosition, ClearHistory, the camera setters)
//   come from the message thread and only store plain values (atomics, or
//   under the small input lock, a leaf); the next frame applies them. The
//   picks are numbered, and a frame that draws answers each one waiting,
//   whatever it finds (a frame that draws nothing leaves them waiting for the
//   next); a line pick's answer is handed to the message thread through the
//   answer callback. The getters read such
//   copies, never an object the render thread may delete. The settings the
//   frame draws with are such a value too: the message thread copies them
//   from gSettings with every frame request (RequestFrame, ReloadScene,
//   ReloadExtents), the frame takes its own copy at its start, and nothing on
//   the render thread reads gSettings.
// - The frame takes the preview's toolpath lock as a writer for the hand-over
//   of a new toolpath only, and copies its inputs (machine position, executed
//   slot, offsets, tool) under try-locks of gInterpreter's sharedLock and the
//   MachineState lock, keeping the last copy while either is busy. Whoever
//   reads the machine position under that lock (a frame, ReadMachinePosition)
//   leaves it, still holding the lock, as the view's last known position
//   (under the input lock).
// - The position history's ring outlives the GL context: a closed context
//   (the view hidden) releases only its display lists, the next one draws
//   the same ring; a scene reload starts a new ring.

#include "core/Position9.h"
#include "ui/view3d/DottedGeometry.h"
#include "ui/view3d/GLToolpath.h"
#include "ui/view3d/SceneObjects.h"
#include "ui/view3d/ViewCamera.h"
#include "ui/view3d/ViewSettings.h"

#include <juce_opengl/juce_opengl.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class MachineState;

// One part of the machine model as "3dObj.txt" describes it, read and
// waiting for its upload.
struct MachineModelPart
{
    MeshFacetList facets;
    float offset[3] = {0, 0, 0};
    float scale = 1;
    float rotation[3] = {0, 0, 0};
    float translation[3] = {0, 0, 0};
    juce::Colour colour;
};

// At most this many parts are read from "3dObj.txt".
constexpr int kMaxModelParts = 1000;

// An ARGB colour text: an optional "0x", then hexadecimal digits (other
// characters skipped), the last eight counting; no digit gives the fallback.
uint32_t ParseModelColour(const juce::String& text, uint32_t fallback);
// The parts of the machine model of a profile folder: "3dObj.txt" read
// read-only, each part's mesh from the folder "3dObj". Parts whose file is
// missing, unreadable or names a place outside "3dObj" are skipped.
std::vector<std::unique_ptr<MachineModelPart>> ReadMachineModel(const juce::File& profileFolder);

class OpenGL_Context : public juce::OpenGLContext, public juce::OpenGLRenderer
{
public:
    OpenGL_Context();
    ~OpenGL_Context() override;

    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

    // ---- message thread
    void ReloadScene()
    {
        RefreshSettings();
        reloadScene = true;
    }
    void ReloadExtents()
    {
        RefreshSettings();
        reloadExtents = true;
    }
    // Hands the next frame a fresh copy of the settings it draws with.
    void RefreshSettings();
    // A fresh settings copy and a frame; every frame request of the message
    // thread comes through here.
    void RequestFrame()
    {
        RefreshSettings();
        triggerRepaint();
    }
    // Window pixel in component units, y counted from the bottom: the next
    // frame that draws reads the program line there into the hovered line
    // (with hover display off it changes nothing; without a toolpath it is
    // -1). Returns the request's number (1, 2, ...). A request still waiting
    // when a later one comes is answered with the later one, by the line at
    // the later place.
    int RequestHover(int x, int y);
    int GetHoverLine() const { return hoverLine.load(); }
    // The number of the last hover request made, and of the last one a
    // frame answered (its line is GetHoverLine's); 0 before any.
    int GetHoverRequested() const;
    int GetHoverAnswered() const { return hoverAnswered.load(); }
    // Window pixel as for RequestHover: the next frame that draws reads the
    // program line there for a selection (the double click's), apart from
    // the hover. Returns the request's number; a later request takes the
    // place of one still waiting.
    int RequestLinePick(int x, int y);
    // The number of the last line pick answered (0 before any) and its line
    // (-1 for none) in *line.
    int GetLinePick(int* line) const;
    // Called on the render thread when a frame has answered a line pick.
    // Set before the context is attached.
    void SetLinePickAnswered(std::function<void()> answered) { linePickAnswered = std::move(answered); }
    // Called on the render thread in every frame that draws, once it has
    // answered the picks waiting and before it draws (tests hold the render
    // thread there); an empty function for none.
    void SetPicksAnsweredHook(std::function<void()> hook);
    void SetSimPosition(bool show, const Position9& position);
    bool GetSimPosition(Position9* position) const;
    // The machine position, read under a try-lock of MachineState::lock
    // (never waiting for it); *fresh (when given) tells whether the lock was
    // had. While it is busy, the last position this view read (the message
    // thread's reads and the frames'), kept for the gMachineState it was
    // read from; all unset before the first read and without gMachineState.
    Position9 ReadMachinePosition(bool* fresh = nullptr);
    void AddHistoryPosition(const Position9& machinePosition);
    void ClearHistory();
    // History positions handed over so far (for tests that wait for one).
    int GetHistoryPositionCount() const { return historyPositions.load(); }
    uint32_t GetLastFrameTime() const { return lastFrameTime.load(); }
    bool HasBindBuffer() const { return hasBindBuffer.load(); }
    // The GL identification texts; empty until the first scene build.
    juce::String GetGLVendor() const;
    juce::String GetGLRenderer() const;
    juce::String GetGLVersion() const;
    juce::String GetGLExtensions() const;
    // Frames drawn with the scene (for tests and tools that wait for one).
    int GetFrameCount() const { return framesDrawn.load(); }
    // Measuring (benchmarks): each frame ends with glFinish and records when
    // it ended (juce::Time::getMillisecondCounterHiRes), how long it took and
    // how many toolpath chunks it drew.
    void SetMeasureFrames(bool on) { measureFrames = on; }
    double GetLastFrameEnd() const { return lastFrameEnd.load(); }
    double GetLastFrameMs() const { return lastFrameMs.load(); }
    int GetLastFrameChunks() const { return lastFrameChunks.load(); }
    // Whether frames draw far-off stretches of the toolpath from its coarse
    // strips (on by default), and how many chunks the last frame drew so.
    void SetDetailLevelsUsed(bool used) { detailLevelsUsed = used; }
    int GetLastFrameCoarseChunks() const { return lastFrameCoarseChunks.load(); }

    // The camera: a copy, or a change made under the camera lock.
    ViewCamera GetCamera() const;
    template <typename F>
    void ChangeCamera(F&& change)
    {
        std::lock_guard<std::mutex> hold(cameraLock);
        change(camera);
    }
    // The component's size in component pixels; below 1 the frame draws nothing.
    void SetViewSize(int w, int h);

    // ---- render thread
    void BuildScene(bool setUpLights);
    // The axis gauges strip along the left edge, the frame's last step.
    void DrawGauges(const Position9& machinePosition, float renderingScale);

private:
    struct FrameInputs
    {
        Position9 machinePosition;
        int sourceIndex = -1;
        bool busy = false;
        Position9 offsetOrigin;
        double offsetAngle = 0;
        Position9 workOrigin;
        double workAngle = 0;
        int currentTool = 0;
        double toolDiameter = 0;
    };

    void ReleaseAll();
    // Keeps p as the last position read from m; called holding m's lock.
    void KeepMachinePosition(const MachineState* m, const Position9& p);
    bool SceneComplete() const;
    void RebuildExtents();
    void HandOverToolpath();
    void ReadInputs();
    void ApplyMessageValues();
    void UpdateToolLabel();
    void DrawFrame(double renderingScale);
    void LoadMachineModel();
    static void SetUpLights();

    GLExtensionTable table;
    mutable std::mutex cameraLock;
    ViewCamera camera;
    std::atomic<int> viewWidth{640}, viewHeight{480};

    mutable std::mutex textLock;
    juce::String glVendor, glRenderer, glVersion, glExtensions;
    std::atomic<bool> hasBindBuffer{false};

    // A pick waiting for a frame (under inputLock).
    struct PickRequest
    {
        int x = 0, y = 0;
        int number = 0;   // the last request made
        bool waiting = false;
    };
    // Places a pick at the window pixel; its number.
    int Request(PickRequest& pick, int x, int y);
    // The picks of this frame, taken from the waiting ones and answered.
    void AnswerPicks(double renderingScale);

    std::atomic<int> hoverLine{-1};
    std::atomic<int> hoverAnswered{0};
    std::function<void()> linePickAnswered;
    std::atomic<uint32_t> lastFrameTime{0};
    std::atomic<int> framesDrawn{0};
    std::atomic<bool> measureFrames{false};
    std::atomic<double> lastFrameEnd{0}, lastFrameMs{0};
    std::atomic<int> lastFrameChunks{0};
    std::atomic<bool> detailLevelsUsed{true};
    std::atomic<int> lastFrameCoarseChunks{0};
    bool lightsConfigured = false;
    bool sceneReady = false;
    std::atomic<bool> reloadScene{false};
    std::atomic<bool> reloadExtents{false};
    bool reloadToolpath = false;
    int lastTool = -1;

    // Values the message thread hands to the next frame (under inputLock).
    mutable std::mutex inputLock;
    bool simShown = false;
    bool simPending = false;
    float simPosition[9] = {};
    std::vector<Position9> pendingHistory;
    std::atomic<int> historyPositions{0};
    const MachineState* knownMachineState = nullptr;   // what knownMachinePosition was read from
    Position9 knownMachinePosition;
    bool historyClear = false;
    ViewSettings pendingSettings;
    juce::File pendingProfileFolder;
    PickRequest hoverPick, linePick;
    int linePickAnswer = 0, linePickLine = -1;   // the last line pick answered and its line
    std::function<void()> picksAnsweredHook;

    // The frame's own copies of pendingSettings and pendingProfileFolder;
    // what the render thread reads.
    ViewSettings frameSettings;
    juce::File frameProfileFolder;

    FrameInputs inputs;

    std::unique_ptr<GLMeshList> axisLines;
    std::array<std::unique_ptr<AxisTripod>, 3> axisTripods;
    std::array<std::unique_ptr<GLMeshList>, 3> limitBoxes;
    std::array<std::unique_ptr<GLMeshList>, 3> grids;
    std::vector<std::unique_ptr<GLLitMeshList>> machineModel;
    std::array<std::unique_ptr<GLMeshList>, 3> extentsBoxes;
    std::array<std::unique_ptr<GLMeshList>, 3> feedExtentsBoxes;
    std::array<std::unique_ptr<SceneMarker>, 3> positionMarkers;
    std::array<std::unique_ptr<SceneMarker>, 3> simMarkers;
    bool wiresReady = false;   // the wires are immediate lines, nothing to build
    std::unique_ptr<GLToolpath> toolpathRenderer;
    std::unique_ptr<PositionHistory> history;
    bool simDrawn = false;   // render thread's copy of simShown
    juce::Image gaugeImage;  // the gauges strip, kept while the height stays
};
