/*
 * Copies a rectangle of the X root window into a JUCE ARGB image and writes images out as PNG.
 * Each grab opens its own display connection, clips the rectangle, fetches the pixels in the
 * server's format and decodes them through the image's own colour masks, so no fixed pixel layout
 * is assumed. The PNG is encoded in memory first, so a failed encoding never touches the target
 * file.
 */
#include "XGrab.h"

#include "core/SafeFile.h"

#include <memory>

// Last: Xlib's macros (None, Bool, Status, ...) clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace GuiTest
{

namespace
{
// Bits of a channel mask: its shift and width.
void MaskShape(unsigned long mask, int& shift, int& bits)
{
    shift = 0;
    bits = 0;
    if (mask == 0)
        return;
    // A zero mask has to be gone by now, or this loop would never end. Mask 0xff0000 leaves shift
    // 16 and bits 8.
    while ((mask & 1ul) == 0)
    {
        mask >>= 1;
        ++shift;
    }
    while ((mask & 1ul) != 0)
    {
        mask >>= 1;
        ++bits;
    }
}

juce::uint8 Channel(unsigned long pixel, int shift, int bits)
{
    if (bits == 0)
        return 0;
    const unsigned long v = (pixel >> shift) & ((1ul << bits) - 1);
    // Wide channels lose their low bits; narrow ones are stretched so that full stays full: with 5
    // bits, 31 gives 255 and 16 gives 131.
    return (juce::uint8) (bits >= 8 ? v >> (bits - 8) : (v * 255) / ((1ul << bits) - 1));
}
} // namespace

juce::Image GrabScreenArea(juce::Rectangle<int> area)
{
    std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (display == nullptr)
        return {};
    Display* d = display.get();
    const int screen = DefaultScreen(d);
    // XGetImage fails with an X error when the rectangle reaches beyond the root window. The image
    // can therefore be smaller than asked: x = -10 with width 100 yields 90 columns starting at
    // screen column 0.
    area = area.getIntersection({0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen)});
    if (area.isEmpty())
        return {};
    // Everything drawn so far, by any client, reaches the screen first.
    XSync(d, False);
    XImage* x = XGetImage(d, RootWindow(d, screen), area.getX(), area.getY(), (unsigned) area.getWidth(),
                          (unsigned) area.getHeight(), AllPlanes, ZPixmap);
    if (x == nullptr)
        return {};
    int rs, rb, gs, gb, bs, bb;
    MaskShape(x->red_mask, rs, rb);
    MaskShape(x->green_mask, gs, gb);
    MaskShape(x->blue_mask, bs, bb);
    juce::Image image(juce::Image::ARGB, area.getWidth(), area.getHeight(), false);
    {
        juce::Image::BitmapData out(image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int col = 0; col < area.getWidth(); ++col)
            {
                const unsigned long p = XGetPixel(x, col, y);
                out.setPixelColour(col, y, juce::Colour(Channel(p, rs, rb), Channel(p, gs, gb), Channel(p, bs, bb)));
            }
    }
    // The pixels are copied by now; unlike the display, this image has no owner that frees it.
    XDestroyImage(x);
    return image;
}

juce::Image GrabComponent(juce::Component& component)
{
    return GrabScreenArea(component.getScreenBounds());
}

bool SavePng(const juce::Image& image, const juce::File& file)
{
    juce::MemoryOutputStream bytes;
    juce::PNGImageFormat png;
    if (!image.isValid() || !png.writeImageToStream(image, bytes))
        return false;
    return ReplaceFileSafely(file.getFullPathName().toStdString(), bytes.getData(), bytes.getDataSize());
}

} // namespace GuiTest
