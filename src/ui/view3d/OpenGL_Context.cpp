/*
 * Draws the 3D scene on the OpenGL render thread from values that other threads leave behind. The
 * message thread stores settings, pick requests, the simulated position and past positions under
 * inputLock; renderOpenGL copies them into frame members, which the drawing code then uses without
 * that lock. A frame first builds the scene if needed, then takes over program boxes and toolpath,
 * applies the stored values, reads interpreter and controller, and draws. Losing the context drops
 * the GL objects and sets flags, so the next context rebuilds them in its first frames. The nine
 * axes are handled as three groups of three, group g covering axes 3g to 3g+2.
 */
#include "ui/view3d/OpenGL_Context.h"
#include "ui/view3d/GLGauges.h"

#include "app/Command.h"
#include "controller/MachineState.h"
#include "interp/Interp.h"
#include "motion/MotionEngine.h"
#include "settings/Profile.h"
#include "settings/SettingsStruct.h"
#include "preview/GCodeLoader.h"

#include <cmath>

using namespace juce::gl;

namespace
{
// One enabled axis is enough to show its whole group: g = 1 tests flags 3, 4 and 5.
bool GroupShown(int g)
{
    const ViewSettings& s = CurrentViewSettings();
    return s.displayAxisEnabled[3 * g] != 0 || s.displayAxisEnabled[3 * g + 1] != 0 ||
           s.displayAxisEnabled[3 * g + 2] != 0;
}
} // namespace

OpenGL_Context::OpenGL_Context()
{
    RefreshSettings();
    camera.Init();
    // Nothing is known before the first frame reads it: no marker, no offsets.
    inputs.machinePosition.SetUnset();
    inputs.offsetOrigin.SetUnset();
    inputs.workOrigin.SetUnset();
    // 8 bits for each colour and for alpha, 16 bits of depth, no stencil. JUCE wants the pixel
    // format, renderer and component painting set before the context is attached, so they belong
    // in the constructor.
    juce::OpenGLPixelFormat format(8, 8, 16, 0);
    format.multisamplingLevel = 2;
    setPixelFormat(format);
    setRenderer(this);
    // Frames come only on request, so code that changes something visible has to trigger a
    // repaint.
    setContinuousRepainting(false);
    setComponentPaintingEnabled(false);
    lastFrameTime = juce::Time::getMillisecondCounter();
}

OpenGL_Context::~OpenGL_Context()
{
    // The owner detaches the context first, which closes it on the render
    // thread; what is left here holds no GL names any more.
    detach();
    ReleaseAll();
}

// Everything goes back to null, so a second call finds nothing left to free. The context has to be
// current while objects still own GL names, which is why openGLContextClosing calls this.
void OpenGL_Context::ReleaseAll()
{
    toolpathRenderer.reset();
    axisLines.reset();
    for (auto& p : axisTripods)
        p.reset();
    for (auto& p : limitBoxes)
        p.reset();
    for (auto& p : grids)
        p.reset();
    machineModel.clear();
    machineModel.shrink_to_fit();
    for (auto& p : extentsBoxes)
        p.reset();
    for (auto& p : feedExtentsBoxes)
        p.reset();
    for (auto& p : positionMarkers)
        p.reset();
    for (auto& p : simMarkers)
        p.reset();
    // This makes SceneComplete false, so no frame draws with the emptied pointers.
    wiresReady = false;
    // The ring of past positions stays for the next context.
    if (history != nullptr)
        history->ReleaseLists();
}

// ---- message thread

void OpenGL_Context::RefreshSettings()
{
    // The folder is fetched before the lock is taken, which keeps the time the render thread may
    // wait for inputLock short.
    juce::File folder = GetProfileFolder();
    std::lock_guard<std::mutex> hold(inputLock);
    pendingSettings.CopyFrom(gSettings);
    pendingProfileFolder = std::move(folder);
}

// There is one slot for each kind of pick, so a newer request overwrites one not yet answered. If
// requests 4 and 5 arrive between two frames, only 5 is answered, and a caller waiting for 4 must
// accept any answer number from 4 up.
int OpenGL_Context::Request(PickRequest& pick, int x, int y)
{
    std::lock_guard<std::mutex> hold(inputLock);
    pick.x = x;
    pick.y = y;
    pick.waiting = true;
    return ++pick.number;
}

int OpenGL_Context::RequestHover(int x, int y)
{
    return Request(hoverPick, x, y);
}

int OpenGL_Context::GetHoverRequested() const
{
    std::lock_guard<std::mutex> hold(inputLock);
    return hoverPick.number;
}

int OpenGL_Context::RequestLinePick(int x, int y)
{
    return Request(linePick, x, y);
}

// Returns the number of the last answered request, with its line read under the same lock. The
// line belongs to the caller's request only once that number has reached the one RequestLinePick
// returned.
int OpenGL_Context::GetLinePick(int* line) const
{
    std::lock_guard<std::mutex> hold(inputLock);
    if (line != nullptr)
        *line = linePickLine;
    return linePickAnswer;
}

void OpenGL_Context::SetPicksAnsweredHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> hold(inputLock);
    picksAnsweredHook = std::move(hook);
}

// Hiding keeps the last coordinates. They are held as float, so GetSimPosition gives back rounded
// values.
void OpenGL_Context::SetSimPosition(bool show, const Position9& position)
{
    std::lock_guard<std::mutex> hold(inputLock);
    simShown = show;
    if (show)
        for (int i = 0; i < 9; ++i)
            simPosition[i] = (float) position.axis[i];
    // Stays set until ApplyMessageValues finds the markers built, so a position given before the
    // first scene is not lost.
    simPending = true;
}

// The caller's position is left untouched when the result is false.
bool OpenGL_Context::GetSimPosition(Position9* position) const
{
    std::lock_guard<std::mutex> hold(inputLock);
    if (simShown && position != nullptr)
        for (int i = 0; i < 9; ++i)
            position->axis[i] = simPosition[i];
    return simShown;
}

// Called with the machine's lock held, so the lock order is machine first, then inputLock. Code
// that waits for a machine's lock while holding inputLock could deadlock.
void OpenGL_Context::KeepMachinePosition(const MachineState* m, const Position9& p)
{
    std::lock_guard<std::mutex> hold(inputLock);
    knownMachineState = m;
    knownMachinePosition = p;
}

// Gives the live position if the lock is free, else the last one kept for the same controller
// state, else an unset one. Only the first case sets fresh to true.
Position9 OpenGL_Context::ReadMachinePosition(bool* fresh)
{
    if (fresh != nullptr)
        *fresh = false;
    Position9 p;
    p.SetUnset();
    MachineState* m = gMachineState;
    if (m == nullptr)
        return p;
    {
        // The message thread does not wait for a controller busy under the lock.
        std::unique_lock<PiRecursiveMutex> hold(m->lock, std::try_to_lock);
        if (hold.owns_lock())
        {
            p = m->machinePosition;
            KeepMachinePosition(m, p);
            if (fresh != nullptr)
                *fresh = true;
            return p;
        }
    }
    std::lock_guard<std::mutex> hold(inputLock);
    // The stored pointer serves as an identity tag and is not dereferenced; it keeps the position
    // of an earlier controller state from being reported for the current one.
    if (knownMachineState == m)
        p = knownMachinePosition;
    return p;
}

// A position with even one unset axis is dropped and not counted.
void OpenGL_Context::AddHistoryPosition(const Position9& machinePosition)
{
    if (!machinePosition.IsAllSet())
        return;
    std::lock_guard<std::mutex> hold(inputLock);
    // A view that draws no frames (hidden) keeps only the latest ring's worth.
    if ((int) pendingHistory.size() >= PositionHistory::kCapacity)
        pendingHistory.erase(pendingHistory.begin());
    pendingHistory.push_back(machinePosition);
    ++historyPositions;
}

void OpenGL_Context::ClearHistory()
{
    std::lock_guard<std::mutex> hold(inputLock);
    pendingHistory.clear();
    // The ring belongs to the render thread, so only a flag is set here. ApplyMessageValues
    // empties the ring before adding what is pending, so positions added after this call survive.
    historyClear = true;
}

juce::String OpenGL_Context::GetGLVendor() const
{
    std::lock_guard<std::mutex> hold(textLock);
    return glVendor;
}

juce::String OpenGL_Context::GetGLRenderer() const
{
    std::lock_guard<std::mutex> hold(textLock);
    return glRenderer;
}

juce::String OpenGL_Context::GetGLVersion() const
{
    std::lock_guard<std::mutex> hold(textLock);
    return glVersion;
}

juce::String OpenGL_Context::GetGLExtensions() const
{
    std::lock_guard<std::mutex> hold(textLock);
    return glExtensions;
}

// Returns a copy, so the caller can compute with one consistent camera while the render thread
// moves the centre.
ViewCamera OpenGL_Context::GetCamera() const
{
    std::lock_guard<std::mutex> hold(cameraLock);
    return camera;
}

// Sizes are in component pixels; DrawFrame applies the rendering scale. While either is below 1,
// frames take in new values but draw nothing.
void OpenGL_Context::SetViewSize(int w, int h)
{
    viewWidth = w;
    viewHeight = h;
}

// ---- render thread

void OpenGL_Context::newOpenGLContextCreated()
{
    // Drops whatever belonged to an earlier context and sets the rebuild flags before the new
    // context's functions are looked up.
    openGLContextClosing();
    table = GLExtensionTable::FromCurrentContext();
    hasBindBuffer = table.HasBuffers();
    triggerRepaint();
}

void OpenGL_Context::openGLContextClosing()
{
    // Must come before ReleaseAll, which destroys the renderer whose chunk count is asked for. The
    // flag makes HandOverToolpath upload the loader's chunks again without a new load.
    if (toolpathRenderer != nullptr && toolpathRenderer->GetChunkCount() > 0)
        reloadToolpath = true;
    ReleaseAll();
    hoverLine = -1;   // no toolpath renderer
    // A new context shows the loaded program's boxes again.
    reloadExtents = true;
    lightsConfigured = false;
    sceneReady = false;
    // Differs from every real tool number, so the new markers get their label even if the tool has
    // not changed.
    lastTool = -1;
}

// Covers the objects that later steps of the frame use without a null test. Extents boxes,
// toolpath and history may be missing and are tested where they are drawn. A new object drawn
// without a test has to be added here.
bool OpenGL_Context::SceneComplete() const
{
    if (axisLines == nullptr || !wiresReady)
        return false;
    for (int g = 0; g < 3; ++g)
        if (axisTripods[g] == nullptr || limitBoxes[g] == nullptr || grids[g] == nullptr ||
            positionMarkers[g] == nullptr || simMarkers[g] == nullptr)
            return false;
    return true;
}

void OpenGL_Context::RebuildExtents()
{
    // Cleared before the work, so a request that arrives during the rebuild is kept for the next
    // frame. The old boxes go before the loader is checked, so an unloaded program leaves none.
    reloadExtents = false;
    for (auto& p : extentsBoxes)
        p.reset();
    for (auto& p : feedExtentsBoxes)
        p.reset();
    const GCode_Loader* loader = gGCodeLoader;
    if (loader == nullptr || !loader->IsLoaded())
        return;
    const auto build = [this](std::array<std::unique_ptr<GLMeshList>, 3>& boxes, const Position9& lo,
                              const Position9& hi, juce::Colour colour) {
        for (int g = 0; g < 3; ++g)
        {
            float r[6];
            for (int a = 0; a < 3; ++a)
            {
                const int i = 3 * g + a;
                // The values are laid out as minimum and maximum pairs, shifted by the display
                // origin as the position markers are. For g = 1 and a = 2, axis 5 fills r[4] and
                // r[5]; limits 0 and 100 with origin 10 become 10 and 110.
                r[2 * a] = (float) (lo.axis[i] + frameSettings.displayAxisOrigin[i]);
                r[2 * a + 1] = (float) (hi.axis[i] + frameSettings.displayAxisOrigin[i]);
            }
            boxes[g] = std::make_unique<GLMeshList>();
            BuildDottedBox(*boxes[g], &table, colour, 2.0f, r[0], r[1], r[2], r[3], r[4], r[5]);
        }
    };
    build(feedExtentsBoxes, loader->GetFeedExtentsMin(), loader->GetFeedExtentsMax(),
          juce::Colour(frameSettings.color3DExtentsFeed));
    build(extentsBoxes, loader->GetExtentsMin(), loader->GetExtentsMax(), juce::Colour(frameSettings.color3DExtents));
}

void OpenGL_Context::HandOverToolpath()
{
    GCode_Loader* loader = gGCodeLoader;
    if (loader == nullptr)
        return;
    // Tested without the lock so that an ordinary frame does not wait for the loader. The flags
    // are read again once the lock is held.
    if (!reloadToolpath && !loader->toolpathReady.load() && !loader->toolpathCleared.load())
        return;
    const juce::ScopedWriteLock hold(loader->GetToolpathLock());
    // A cleared program wins over a ready one: with both flags set, the old toolpath is released
    // and nothing is uploaded.
    if ((reloadToolpath || loader->toolpathReady.load()) && !loader->toolpathCleared.load())
    {
        const int chunkCount = loader->GetChunkCount();
        if (chunkCount > 0)
        {
            if (toolpathRenderer == nullptr)
                toolpathRenderer = std::make_unique<GLToolpath>();
            GLToolpath& t = *toolpathRenderer;
            t.Release();
            t.SetLineWidth((float) juce::jlimit(1.0, 5.0, frameSettings.color3DThickness));
            t.SetSelectedColour(frameSettings.color3DToolpathSelected);
            t.SetCompletedColour(frameSettings.color3DToolpathCompleted);
            t.SetHoverColour(frameSettings.color3DToolpathHover);
            for (int k = 0; k < chunkCount; ++k)
            {
                int count = 0;
                const ToolpathVertex* v = loader->GetVertexChunk(k, &count);
                t.UploadChunk(&table, v, count, frameSettings.displayAxisLink != 0);
            }
        }
    }
    else if (toolpathRenderer != nullptr)
    {
        toolpathRenderer->Release();
        // A discarded program has no line under the mouse to select.
        hoverLine = -1;
    }
    reloadToolpath = false;
    loader->toolpathReady = false;
    loader->toolpathCleared = false;
}

// Both locks are only tried, so a busy interpreter or controller does not hold up the frame; its
// values from the previous frame stay in use. The first lock is released before the second is
// tried, so this function does not hold both.
void OpenGL_Context::ReadInputs()
{
    {
        std::unique_lock<PiRecursiveMutex> hold(gInterpreter.sharedLock, std::try_to_lock);
        if (hold.owns_lock())
        {
            gInterpreter.conv.GetOffsetPosition(&inputs.offsetOrigin, &inputs.offsetAngle);
            gInterpreter.conv.GetWorkRotation(&inputs.workOrigin, &inputs.workAngle);
            inputs.currentTool = gInterpreter.state.modal.currentTool;
            double diameter = 0;
            // GetToolGeometry signals success with 0. With no tool, or on failure, the diameter is
            // 0.
            if (inputs.currentTool > 0 && gInterpreter.GetToolGeometry(inputs.currentTool, &diameter) == 0)
                inputs.toolDiameter = diameter;
            else
                inputs.toolDiameter = 0;
        }
    }
    MachineState* m = gMachineState;
    if (m == nullptr)
        return;
    std::unique_lock<PiRecursiveMutex> hold(m->lock, std::try_to_lock);
    if (!hold.owns_lock())
        return;
    inputs.machinePosition = m->machinePosition;
    inputs.sourceIndex = m->sourceIndex;
    inputs.busy = IsMachineBusy();
    KeepMachinePosition(m, inputs.machinePosition);
}

void OpenGL_Context::ApplyMessageValues()
{
    std::lock_guard<std::mutex> hold(inputLock);
    if (simPending && simMarkers[0] != nullptr)
    {
        simPending = false;
        if (simShown)
            for (int g = 0; g < 3; ++g)
                for (int a = 0; a < 3; ++a)
                    simMarkers[g]->position[a] = simPosition[3 * g + a];
    }
    simDrawn = simShown && simMarkers[0] != nullptr;
    // Leaves pendingHistory and historyClear as they are until a history exists to take them.
    if (history == nullptr)
        return;
    if (historyClear)
    {
        history->Clear();
        historyClear = false;
    }
    for (const Position9& p : pendingHistory)
        history->Add(p);
    pendingHistory.clear();
}

// Does work only when the tool number changes. The markers are used without a null test, which
// relies on SceneComplete having passed earlier in the frame.
void OpenGL_Context::UpdateToolLabel()
{
    if (inputs.currentTool == lastTool)
        return;
    lastTool = inputs.currentTool;
    for (auto& marker : positionMarkers)
    {
        if (lastTool > 0)
            marker->SetLabelNumber(&table, lastTool, (float) inputs.toolDiameter);
        else
            marker->SetLabelText(&table, juce::String(), 0);
    }
}

void OpenGL_Context::renderOpenGL()
{
    {
        std::lock_guard<std::mutex> hold(inputLock);
        // Copying the whole set once keeps a frame consistent: a settings change made while
        // drawing shows from the next frame on.
        frameSettings = pendingSettings;
        frameProfileFolder = pendingProfileFolder;
    }
    // The object needs a name to live until the function returns; an unnamed temporary would be
    // destroyed on this very line.
    const ScopedFrameSettings useFrameSettings(frameSettings);
    const double start = juce::Time::getMillisecondCounterHiRes();
    lastFrameTime = juce::Time::getMillisecondCounter();
    // Reads and clears the flag in one step, so a request made during the build triggers another
    // one. Building takes up the whole frame, and nothing is drawn in it.
    if (reloadScene.exchange(false))
    {
        sceneReady = false;
        // New settings (the axes' display origins among them) start a new history.
        history.reset();
        BuildScene(!lightsConfigured);
        return;
    }
    if (!sceneReady)
    {
        BuildScene(!lightsConfigured);
        return;
    }
    if (!SceneComplete())
    {
        // The next frame then builds the scene again.
        sceneReady = false;
        return;
    }
    if (reloadExtents.load())
        RebuildExtents();
    HandOverToolpath();
    ApplyMessageValues();
    ReadInputs();

    const int w = viewWidth.load(), h = viewHeight.load();
    if (w < 1 || h < 1)
        return;
    DrawFrame(getRenderingScale());
    if (measureFrames.load())
    {
        // Waits until the GL commands are carried out, so the measured time includes the drawing
        // and not just issuing it. The wait costs speed, hence only when measuring.
        glFinish();
        const double end = juce::Time::getMillisecondCounterHiRes();
        lastFrameMs = end - start;
        lastFrameChunks = toolpathRenderer != nullptr ? toolpathRenderer->GetChunkCount() : 0;
        lastFrameEnd = end;
    }
    ++framesDrawn;
}

void OpenGL_Context::AnswerPicks(double scale)
{
    PickRequest hover, line;
    {
        // Both requests are taken and marked as done in one step, and the picking then runs
        // without the lock. A request made meanwhile sets waiting again and is answered in the
        // next frame.
        std::lock_guard<std::mutex> hold(inputLock);
        hover = hoverPick;
        line = linePick;
        hoverPick.waiting = false;
        linePick.waiting = false;
    }
    if (!hover.waiting && !line.waiting)
        return;
    // Without a toolpath (or buffers to draw its line indices from) no line
    // is under any pixel.
    const bool canPick = toolpathRenderer != nullptr && table.HasBuffers();
    // The requests are in component pixels, the viewport in device pixels.
    const auto device = [scale](int v) { return juce::roundToInt(v * scale); };
    if (line.waiting)
    {
        // At scale 1.5 a request at x = 100 looks at device pixel 150. The result is -1 when there
        // is nothing to pick from.
        const int found = canPick ? toolpathRenderer->PickLine(&table, device(line.x), device(line.y)) : -1;
        {
            std::lock_guard<std::mutex> hold(inputLock);
            linePickAnswer = line.number;
            linePickLine = found;
        }
        // Called after the lock is released, because a handler that calls GetLinePick takes
        // inputLock, which is not recursive.
        if (linePickAnswered)
            linePickAnswered();
    }
    if (hover.waiting)
    {
        // With hover display off no picking is done, yet the request is still marked as answered
        // below, so nobody keeps waiting for it.
        if (frameSettings.displayHoover != 0)
        {
            if (canPick)
            {
                toolpathRenderer->PickHover(&table, device(hover.x), device(hover.y));
                hoverLine = toolpathRenderer->GetHoverLine();
            }
            else
                hoverLine = -1;
        }
        // The line first, then the number: whoever sees the number sees its line.
        hoverAnswered = hover.number;
    }
}

void OpenGL_Context::DrawFrame(double scale)
{
    ViewCamera cam;
    {
        // The centre is changed in the shared camera and then copied, so the rest of the frame
        // works on the copy and GetCamera callers wait only briefly.
        std::lock_guard<std::mutex> hold(cameraLock);
        camera.SetSize(viewWidth.load(), viewHeight.load());
        // The view centre.
        if (frameSettings.displayFollowPosition != 0 && simDrawn)
        {
            camera.centreX = simMarkers[0]->position[0];
            camera.centreY = simMarkers[0]->position[1];
            camera.centreZ = simMarkers[0]->position[2];
        }
        else
        {
            // Without following, the view centres on the work origin.
            const Position9& p = frameSettings.displayFollowPosition != 0 ? inputs.machinePosition : inputs.workOrigin;
            // An unset axis leaves the centre where it was.
            if (Position9::IsSetValue(p.axis[0]))
                camera.centreX = (float) p.axis[0];
            if (Position9::IsSetValue(p.axis[1]))
                camera.centreY = (float) p.axis[1];
            if (Position9::IsSetValue(p.axis[2]))
                camera.centreZ = (float) p.axis[2];
        }
        cam = camera;
    }

    const int w = juce::roundToInt(cam.width * scale), h = juce::roundToInt(cam.height * scale);
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(cam.GetProjectionMatrix().Data());
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(cam.GetViewMatrix().Data());

    // Needs the viewport and matrices just loaded, and comes before the clear, which wipes
    // anything picking may have left in the colour and depth buffers.
    AnswerPicks(scale);
    // The hook is copied under the lock and called outside it, so it may itself call functions
    // here that take inputLock.
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> hold(inputLock);
        if (picksAnsweredHook)
            hook = picksAnsweredHook;
    }
    if (hook)
        hook();

    juce::OpenGLHelpers::clear(juce::Colour(frameSettings.color3DBack));
    glEnable(GL_MULTISAMPLE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);

    if (frameSettings.displayObjects != 0)
        for (const auto& part : machineModel)
            part->Draw();

    glDisable(GL_MULTISAMPLE);
    glEnable(GL_CULL_FACE);
    bool shown[3];
    for (int g = 0; g < 3; ++g)
        shown[g] = GroupShown(g);
    if (frameSettings.displayGrid != 0)
        for (int g = 0; g < 3; ++g)
            if (shown[g])
                grids[g]->DrawPoints();
    if (frameSettings.displayLimits != 0)
        for (int g = 0; g < 3; ++g)
            if (shown[g])
                limitBoxes[g]->DrawPoints();
    if (frameSettings.displayAxesLines != 0)
    {
        const Position9& o = inputs.offsetOrigin;
        // An unset offset axis counts as 0, so the lines are drawn even before an offset is known.
        axisLines->DrawAt(Position9::IsSetValue(o.axis[0]) ? (float) o.axis[0] : 0.0f, Position9::IsSetValue(o.axis[1]) ? (float) o.axis[1] : 0.0f,
                          Position9::IsSetValue(o.axis[2]) ? (float) o.axis[2] : 0.0f, (float) inputs.offsetAngle);
    }
    if (frameSettings.displayExtents != 0)
    {
        for (auto* boxes : {&extentsBoxes, &feedExtentsBoxes})
            for (int g = 0; g < 3; ++g)
                if (shown[g] && (*boxes)[g] != nullptr)
                    (*boxes)[g]->DrawPoints();
    }
    glEnable(GL_MULTISAMPLE);

    if (frameSettings.displayAxesCenter != 0)
    {
        const Position9& wo = inputs.workOrigin;
        const auto at = [&](int i) { return Position9::IsSetValue(wo.axis[i]) ? (float) wo.axis[i] : 0.0f; };
        // Only the first group turns with the work rotation; the other two are drawn at angle 0.
        for (int g = 0; g < 3; ++g)
            if (shown[g])
                axisTripods[g]->Draw(at(3 * g), at(3 * g + 1), at(3 * g + 2), g == 0 ? (float) inputs.workAngle : 0.0f);
    }
    if (frameSettings.displayToolpathHistory != 0)
    {
        // Without the depth test the history shows through objects in front of it.
        glDisable(GL_DEPTH_TEST);
        if (history != nullptr)
            history->Draw();
    }

    // The machine position markers, each axis plus its display origin; a
    // group with an axis the controller has not reported shows no marker.
    bool markerSet[3];
    for (int g = 0; g < 3; ++g)
    {
        markerSet[g] = true;
        for (int a = 0; a < 3; ++a)
            markerSet[g] = markerSet[g] && Position9::IsSetValue(inputs.machinePosition.axis[3 * g + a]);
        if (markerSet[g])
            for (int a = 0; a < 3; ++a)
                positionMarkers[g]->position[a] =
                    (float) (inputs.machinePosition.axis[3 * g + a] + frameSettings.displayAxisOrigin[3 * g + a]);
    }

    if (frameSettings.displayAxisLink != 0)
    {
        if (toolpathRenderer != nullptr)
        {
            glEnable(GL_DEPTH_TEST);
            glEnable(GL_MULTISAMPLE);
            // Culling is off so that the skin shows from both sides.
            glDisable(GL_CULL_FACE);
            toolpathRenderer->DrawSkin();
        }
        glDisable(GL_DEPTH_TEST);
        const juce::Colour wire(frameSettings.color3DWire);
        // The wire joins the markers of the first and third groups, so both need a complete
        // position.
        if (markerSet[0] && markerSet[2])
            DrawLine(wire, positionMarkers[0]->position, positionMarkers[2]->position);
        if (simDrawn)
            DrawLine(wire, simMarkers[0]->position, simMarkers[2]->position);
    }

    // Has to run before the markers are drawn, or they would show the previous tool for one frame.
    UpdateToolLabel();

    for (int g = 0; g < 3; ++g)
    {
        if (!shown[g])
            continue;
        if (markerSet[g])
            positionMarkers[g]->Draw();
        if (simDrawn)
            simMarkers[g]->Draw();
    }

    if (toolpathRenderer != nullptr)
    {
        // Depth test and multisampling are set explicitly both ways, since the steps above leave
        // them in different states depending on the settings.
        if (frameSettings.displayDepthTest != 0)
            glEnable(GL_DEPTH_TEST);
        else
            glDisable(GL_DEPTH_TEST);
        if (frameSettings.displayMultisample != 0)
            glEnable(GL_MULTISAMPLE);
        else
            glDisable(GL_MULTISAMPLE);
        if (frameSettings.displayHoover != 0)
            toolpathRenderer->DrawHover(&table);
        // Stays -1 unless completed lines are to be shown, the machine is busy and a motion engine
        // exists.
        int completedLine = -1;
        if (frameSettings.displayCompleted != 0 && inputs.busy && gMotionEngine != nullptr)
            completedLine = gMotionEngine->GetBuffer().PeekExecutedLine(inputs.sourceIndex);
        toolpathRenderer->SetDetailLevelsUsed(detailLevelsUsed.load());
        toolpathRenderer->Draw(&table, completedLine);
        lastFrameCoarseChunks = toolpathRenderer->GetCoarseChunkCount();
    }

    // Drawn last, so the gauges lie over the scene.
    if (table.HasBuffers() && frameSettings.displayGauges > 0)
        DrawGauges(inputs.machinePosition, (float) scale);
}

void OpenGL_Context::DrawGauges(const Position9& machinePosition, float renderingScale)
{
    int h;
    {
        // Only the height is needed, so the lock is held just to read it and not while drawing. It
        // is in component pixels, which is why the scale is passed along.
        std::lock_guard<std::mutex> hold(cameraLock);
        h = camera.height;
    }
    DrawGaugeStrip(*this, table, gaugeImage, h, machinePosition, renderingScale);
}
