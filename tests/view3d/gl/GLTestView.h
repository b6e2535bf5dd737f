#pragma once
// A real juce::OpenGLContext on a component of a desktop window. Work for
// the render thread is handed over as jobs and waited for; each frame
// clears to the background, loads the camera's matrices and calls the
// scene, which the render thread alone touches.

#include "ui/view3d/GLMesh.h"
#include "ui/view3d/ViewCamera.h"

#include "GuiTestSupport.h"
#include "XGrab.h"

#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace SceneTest
{

// Keeps the GL driver libraries loaded until the process ends (GLDriverLeaks.cpp).
void KeepGLDriversLoaded();

class GLTestView : public juce::Component, private juce::OpenGLRenderer
{
public:
    GLTestView()
    {
        setOpaque(true);
        context.setRenderer(this);
        context.setComponentPaintingEnabled(false);
        context.setContinuousRepainting(false);
        context.attachTo(*this);
    }
    ~GLTestView() override { context.detach(); }

    // Runs fn on the render thread with the context current; false when the
    // context never ran it.
    bool OnRender(std::function<void()> fn)
    {
        auto done = std::make_shared<std::atomic<bool>>(false);
        {
            std::lock_guard<std::mutex> hold(jobLock);
            jobs.push_back([fn, done] {
                fn();
                *done = true;
            });
        }
        context.triggerRepaint();
        return GuiTest::WaitFor([&] {
            context.triggerRepaint();
            return done->load();
        });
    }

    // Waits until two whole frames of the current scene reached the screen.
    bool Frame()
    {
        const int start = frames.load();
        return GuiTest::WaitFor([&] {
            context.triggerRepaint();
            return frames.load() >= start + 3;
        });
    }

    juce::Image Grab()
    {
        return Frame() ? GuiTest::GrabComponent(*this) : juce::Image();
    }

    bool WaitReady()
    {
        return GuiTest::WaitFor([&] { return ready.load(); });
    }

    // The camera as the last frame used it, for the test's thread.
    ViewCamera Camera()
    {
        std::lock_guard<std::mutex> hold(cameraLock);
        return camera;
    }

    // Set on the render thread (through OnRender) or before the context starts.
    std::function<void()> scene;
    std::function<void()> closing;
    ViewCamera camera;
    juce::Colour background{juce::Colours::black};
    GLExtensionTable table;
    juce::OpenGLContext context;

private:
    void newOpenGLContextCreated() override
    {
        table = GLExtensionTable::FromCurrentContext();
        KeepGLDriversLoaded();
        ready = true;
    }

    void renderOpenGL() override
    {
        using namespace juce::gl;
        std::vector<std::function<void()>> todo;
        {
            std::lock_guard<std::mutex> hold(jobLock);
            todo.swap(jobs);
        }
        for (auto& job : todo)
            job();
        const double scale = context.getRenderingScale();
        const int w = juce::roundToInt(scale * getWidth()), h = juce::roundToInt(scale * getHeight());
        glViewport(0, 0, w, h);
        glDisable(GL_MULTISAMPLE);
        glClearColor(background.getFloatRed(), background.getFloatGreen(), background.getFloatBlue(), 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        {
            std::lock_guard<std::mutex> hold(cameraLock);
            camera.SetSize(w, h);
        }
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(camera.GetProjectionMatrix().Data());
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(camera.GetViewMatrix().Data());
        if (scene)
            scene();
        glFinish();
        ++frames;
    }

    void openGLContextClosing() override
    {
        if (closing)
            closing();
    }

    std::mutex jobLock;
    std::mutex cameraLock; // the frame's size against Camera()
    std::vector<std::function<void()>> jobs;
    std::atomic<int> frames{0};
    std::atomic<bool> ready{false};
};

// Where the pixel of a model point lies in a grab of the view (the view's
// top left at 0, 0), from the camera's matrices.
inline juce::Point<float> PixelOf(const ViewCamera& camera, float x, float y, float z)
{
    const GLMatrix m = camera.GetProjectionMatrix() * camera.GetViewMatrix();
    const float in[4] = {x, y, z, 1};
    float clip[4];
    m.Transform(in, clip);
    const float nx = clip[0] / clip[3], ny = clip[1] / clip[3];
    const float wx = (nx + 1) * 0.5f * (float) camera.width;
    const float wy = (ny + 1) * 0.5f * (float) camera.height;
    return {wx, (float) camera.height - wy};
}

// Folder for pictures a person looks at: BREV_SHOTS, or none.
inline void SaveShot(const juce::Image& image, const char* name)
{
    const char* dir = std::getenv("BREV_SHOTS");
    if (dir != nullptr && image.isValid())
        GuiTest::SavePng(image, juce::File(juce::String(dir)).getChildFile(juce::String(name) + ".png"));
}

} // namespace SceneTest
