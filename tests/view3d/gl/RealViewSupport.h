#pragma once
// The real 3D view component on the test display: shown at the screen
// origin, frames waited for, grabbed from the X server.

#include "GLTestView.h"

#include "ui/view3d/Comp_OpenGL.h"

#include <gtest/gtest.h>

#include <memory>

namespace SceneTest
{

// Waits for n more frames of the view.
inline bool ViewFrames(Comp_OpenGL& view, int n)
{
    const int start = view.GetContext().GetFrameCount();
    return GuiTest::WaitFor([&] {
        view.RepaintNow();
        return view.GetContext().GetFrameCount() >= start + n;
    });
}

// A view w x h in a borderless window at the screen origin, set as
// gCompOpenGL, with the preview's toolpath and two frames drawn.
inline void ShowView(std::unique_ptr<Comp_OpenGL>& view, int w, int h)
{
    view = std::make_unique<Comp_OpenGL>();
    gCompOpenGL = view.get();
    view->setSize(w, h);
    view->addToDesktop(0);
    view->setTopLeftPosition(0, 0);
    view->setVisible(true);
    view->ReloadToolpath();
    ASSERT_TRUE(ViewFrames(*view, 2));
}

// The view as the X server shows it, saved for a person under the name.
inline juce::Image GrabView(Comp_OpenGL& view, const char* shot)
{
    // The last frame counted may still be on its way to the X server.
    EXPECT_TRUE(ViewFrames(view, 3));
    GuiTest::RunLoop(60);
    juce::Image image = GuiTest::GrabComponent(view);
    SaveShot(image, shot);
    return image;
}

} // namespace SceneTest
