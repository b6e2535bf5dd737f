/*
 * Paints the axis gauges in software and lays the picture over the GL frame. DrawGaugeStrip drives
 * the sequence: it makes or clears the caller's image, lets PaintGauges draw into it through a
 * NonShaderContext, then has Flush upload the image as a texture and copy it into the context's
 * framebuffer. Flush needs that GL context to be current, and it binds the earlier framebuffer
 * again when it is done.
 */
#include "ui/view3d/GLGauges.h"

#include "core/AxisTables.h"
#include "ui/view3d/ViewSettings.h"

#include <cmath>

using namespace juce::gl;

void PaintGauges(juce::Graphics& g, int h, const Position9& machinePosition)
{
    const auto& s = CurrentViewSettings();
    if (s.displayGauges <= 0)
        return;
    const juce::Colour base(s.color3DGauges);
    const juce::Colour frame = base.darker(0.5f);
    // Half as opaque as the colour itself, so a transparent colour hides all.
    const juce::Colour fill = base.darker(0.8f).withAlpha(0.5f * base.getFloatAlpha());
    g.setFont(juce::Font(juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain));

    // At h = 100 the label takes 3 to 13 and the bar 13 to 97, which leaves 3 pixels below it.
    // Under 16 pixels the bar has no height and only the label shrinks.
    int labelHeight, barTop, barHeight;
    if (h >= 16)
    {
        labelHeight = 10;
        barTop = 13;
        barHeight = h - 16;
    }
    else
    {
        labelHeight = h - 6;
        barTop = h - 3;
        barHeight = 0;
    }

    // The free width is 117 pixels, exactly nine gauges of 10 with a gap of 3 after each. The
    // widths are still taken from what remains, so a gauge can't run past the strip.
    int x = 5, remaining = kGaugeStripWidth - 5;
    for (int r = 0; r < 9; ++r)
    {
        if ((s.displayGauges & (1 << r)) == 0)
            continue;
        // The bit in displayGauges selects a row of the display order, not an axis; the axis comes
        // from the order table.
        const int a = s.displayAxisOrder[r];
        // The settings allow one index past the last axis; such a row has
        // no letter and no limits.
        if (a < 0 || a > 8)
            continue;
        const int w = remaining > 9 ? 10 : remaining;
        remaining -= w;

        g.setColour(frame);
        g.drawText(juce::String::charToString((juce::juce_wchar) AxisLetter(a)),
                   juce::Rectangle<int>(x, 3, w, labelHeight), juce::Justification::centredTop, false);
        g.drawRect(juce::Rectangle<int>(x, barTop, w, barHeight), 1);
        g.setColour(fill);
        g.fillRect(juce::Rectangle<int>(x + 1, barTop + 1, std::max(0, w - 2), std::max(0, barHeight - 2)));

        float lo = (float) s.motorLimitNeg[a], hi = (float) s.motorLimitPos[a];
        // Written as a negated comparison so that equal, reversed and NaN limits all take the
        // default range; the division below then has no zero divisor from equal limits.
        if (!(lo < hi))
        {
            lo = -100;
            hi = 100;
        }
        // The position as a share of the bar, measured up from its bottom. With limits 0 to 200,
        // position 50 and a bar from 13 to 97, f is 21 and the marker lies at 76. A result that
        // isn't finite puts it at 0.
        const float f = ((float) machinePosition.axis[a] - lo) / (hi - lo) * (float) barHeight;
        const float y = std::isfinite(f) ? (float) (barTop + barHeight) - f : 0.0f;
        // Far outside the limits the marker only has to leave the image.
        const float yc = juce::jlimit(-1.0e6f, 1.0e6f, y);
        // The cast to int below is only defined for values an int can hold, which the clamp
        // ensures.
        g.setColour(base);
        g.fillRect(juce::Rectangle<int>(x, (int) (yc - 1), w, 2));

        const int gap = remaining > 2 ? 3 : remaining;
        remaining -= gap;
        x += w + gap;
    }
}

NonShaderContext::NonShaderContext(juce::OpenGLContext& c, int w, int h, juce::Image im)
    : juce::LowLevelGraphicsSoftwareRenderer(im), context(c), width(w), height(h), image(im)
{
}

NonShaderContext::~NonShaderContext() = default;

void NonShaderContext::Flush(const GLExtensionTable& table)
{
    // Remembered because the copy binds the context's own framebuffer; whatever was bound before
    // is put back at the end.
    const GLuint previous = juce::OpenGLFrameBuffer::getCurrentFrameBufferTarget();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    if (table.glActiveTexture != nullptr)
        table.glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);

    juce::OpenGLTexture texture;
    texture.loadImage(image);
    texture.bind();

    if (table.glBindFramebuffer != nullptr)
        table.glBindFramebuffer(GL_FRAMEBUFFER, context.getFrameBufferID());
    glViewport(x, y, width, height);
    glDisable(GL_DEPTH_TEST);
    if (context.areShadersAvailable())
        context.copyTexture(juce::Rectangle<int>(0, 0, width, height),
                            juce::Rectangle<int>(0, 0, texture.getWidth(), texture.getHeight()), width, height,
                            false);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (table.glBindFramebuffer != nullptr)
        table.glBindFramebuffer(GL_FRAMEBUFFER, previous);
    texture.release();
}

void DrawGaugeStrip(juce::OpenGLContext& context, const GLExtensionTable& table, juce::Image& image, int h,
                    const Position9& machinePosition, float scale)
{
    if (h < 1)
        return;
    // The image is reused from frame to frame, so it has to be cleared each time, or old markers
    // would stay visible under the new ones.
    if (!image.isValid() || image.getHeight() != h)
        image = juce::Image(juce::Image::ARGB, kGaugeStripWidth, h, true);
    image.clear(image.getBounds());

    NonShaderContext renderer(context, kGaugeStripWidth, h, image);
    {
        juce::Graphics g(renderer);
        g.addTransform(juce::AffineTransform::scale(scale, scale));
        PaintGauges(g, h, machinePosition);
    }
    renderer.Flush(table);
}
