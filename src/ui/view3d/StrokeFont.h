#pragma once
// The 3D view's stroke font: each character a few straight segments on a
// grid of 4 x 6 units (unit = size / 6) around its centre, flat in the XY
// plane. Glyphs exist for "*", "+", "0" to "9" and A B C G L P S T U V W X Y
// Z; every other code (chosen by its low byte) draws a small square.

#include "ui/view3d/GLMesh.h"

// Appends two vertices per segment of the character's glyph.
void DrawStrokeChar(juce::juce_wchar code, const float centre[3], juce::Colour colour, float size,
                    std::vector<ColourVertex>& vertices);

// The vertices and indices of a whole text centred on the position, as
// GLMeshList::DrawStrokeText uploads them.
void MakeStrokeText(MeshScratch<ColourVertex>& scratch, const juce::String& text, const float position[3],
                    float size, juce::Colour colour);
