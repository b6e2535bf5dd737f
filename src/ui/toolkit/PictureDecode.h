#pragma once
// Decoding picture files held in memory (PNG, JPEG, GIF) without trusting
// them: damaged, truncated or foreign bytes give an invalid image, never a
// crash. Each format goes through its own library (libpng, libjpeg, giflib)
// with error handling of our own; the toolkit's readers give up badly on
// damaged files. Pictures of more than 16 million pixels are refused as soon
// as their header declares the size, before any memory is taken for them;
// libjpeg's own allocations are capped as well.

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

// An ARGB (or RGB) image, or an invalid image when the bytes are no picture.
juce::Image DecodePicture(const void* data, size_t size);
