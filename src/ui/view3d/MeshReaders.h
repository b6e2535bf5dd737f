#pragma once
// Readers of the machine model's mesh files: OFF text (triangles only) and
// STL, binary or text (a file beginning with "solid" whose size is not that
// of a binary file of its count; its faults name their line). Each appends one MeshFacet per triangle, coordinates as the
// file holds them, and reports failure only through its juce::Result (see
// the .cpp for the messages). Both keep no state and run on any thread.

#include "core/Vector3.h"

#include <juce_core/juce_core.h>

struct MeshFacet
{
    Vector3 corners[3]; // in file order
    Vector3 normal;     // STL: as stored; OFF: computed, unit length or 0 for a degenerate triangle
};

// Owns its facets. A reader only appends; after a failure the content is not
// to be used (facets read before the fault stay in it).
using MeshFacetList = juce::OwnedArray<MeshFacet>;

juce::Result ReadOffFile(const juce::File& file, MeshFacetList& facets);
juce::Result ReadStlFile(const juce::File& file, MeshFacetList& facets);
