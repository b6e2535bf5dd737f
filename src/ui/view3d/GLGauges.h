#pragma once
// The axis gauges along the left edge of the 3D view: one small vertical bar
// per displayed axis, its letter on top and a marker where the machine
// position lies between the axis's motor limits. The strip is painted with
// juce::Graphics into an image 122 pixels wide and copied into the GL frame
// by NonShaderContext.
//
// Render thread only (the frame's last step).

#include "core/Position9.h"
#include "ui/view3d/GLMesh.h"

#include <juce_opengl/juce_opengl.h>

// The strip's width in component pixels.
constexpr int kGaugeStripWidth = 122;

// Paints the strip for a view h pixels high into g (the image already
// cleared), from the settings displayGauges, displayAxisOrder, the motor
// limits and color3DGauges.
void PaintGauges(juce::Graphics& g, int h, const Position9& machinePosition);

// A software renderer drawing into an image, which Flush copies into the GL
// frame of the context (bottom left, width x height window pixels).
class NonShaderContext : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    NonShaderContext(juce::OpenGLContext& context, int width, int height, juce::Image image);
    ~NonShaderContext() override;

    // Copies the image into the frame; without shaders nothing is copied.
    // table gives glActiveTexture and glBindFramebuffer.
    void Flush(const GLExtensionTable& table);

private:
    juce::OpenGLContext& context;
    int x = 0, y = 0, width, height;
    juce::Image image;
};

// The whole strip for one frame: the image (kept by the caller, replaced
// when the height changes) cleared, painted with the rendering scale and
// flushed into the frame. A view below 1 pixel high draws nothing.
void DrawGaugeStrip(juce::OpenGLContext& context, const GLExtensionTable& table, juce::Image& image, int h,
                    const Position9& machinePosition, float scale);
