#pragma once
// Button pictures made at run time: an icon outline (the serialised path
// format of juce::Path::writePathToStream, as the embedded icon table holds
// it) or a text caption in a chosen colour, optionally over a background
// picture, with an optional frame and an optional translucent highlight.
// Message thread only (the caption font is shared).

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// A new width x height picture, in this order: the background picture
// (bytes of a PNG, JPEG or GIF file) stretched over the whole image; the
// highlight, a rounded area in highlightColour at alpha 0.25; the frame, a
// rounded line 2 pixels wide in highlightColour; then the icon, scaled by
// scale, turned by angle (radians) about its own centre, centred by its
// unturned bounds and moved by the offsets, in colour; or, without icon data,
// the caption in colour (bold, 22 pixels), cut at its end to fit, "..." when
// not even one character fits.
// Missing or undecodable background bytes and missing, truncated or malformed
// outline data leave that part out. A size below 1 pixel gives an empty image.
std::unique_ptr<juce::DrawableImage> CreateButtonImage(int width, int height, int offsetX, int offsetY, float scale,
                                                       float angle, const void* backgroundData, int backgroundLength,
                                                       const void* iconData, int iconLength, juce::Colour colour,
                                                       bool frame, bool highlight, juce::Colour highlightColour,
                                                       const juce::String& caption);

// The square icon-only form: size x size, no offset, no turn, no background,
// colour for icon and frame, no highlight, no caption.
std::unique_ptr<juce::DrawableImage> CreateIconImage(int size, const void* iconData, int iconLength,
                                                     juce::Colour colour, bool frame, float scale);
// The frame flag comes before the scale: a call with the two swapped does not compile.
std::unique_ptr<juce::DrawableImage> CreateIconImage(int size, const void* iconData, int iconLength,
                                                     juce::Colour colour, float scale, bool frame) = delete;

// Reads outline data into path. False (path left empty) when the data is
// missing, ends before its end mark or inside an element, holds an unknown
// element or a coordinate that is not finite.
bool LoadButtonOutline(const void* data, int length, juce::Path& path);

// The caption as the picture shows it in font for an image width pixels
// wide: the longest start of it (whole characters) narrower than width;
// "..." when not even one character fits; empty for an empty caption.
juce::String FitButtonCaption(const juce::String& caption, const juce::Font& font, int width);

// A size x size ARGB image, transparent, with the outline (as for
// CreateButtonImage) filled in colour, its bounds fitted into the square
// keeping proportions and centred. Null, truncated or malformed data, or a
// size below 1, give the empty image (no pixels when the size is below 1).
juce::Image CreateFittedIconImage(int size, const void* iconData, int iconLength, juce::Colour colour);
