#pragma once
// Composite objects of the 3D view's scene: the position marker, the axis
// tripod, the ring of past machine positions and the sample model. Built,
// drawn and deleted on the render thread; PositionHistory::Add and Clear
// come from the message thread under the history's lock.

#include "core/Position9.h"
#include "ui/view3d/GLMesh.h"
#include "ui/view3d/ObjModel.h"

#include <array>
#include <vector>

// The marker at a tool position: a red pointer cone with its tip on the
// position, a body standing for the tool (a cylinder of the tool's diameter,
// or a funnel for a diameter below 0.01), a label on top and a star at the
// tip.
class SceneMarker
{
public:
    SceneMarker(const GLExtensionTable* table, juce::Colour mainColour, const juce::String& labelText,
                const float rotationDegrees[3], bool showStar);

    // Rebuild body and label when the size or the text (number) changed.
    void SetLabelText(const GLExtensionTable* table, const juce::String& text, float size);
    void SetLabelNumber(const GLExtensionTable* table, int32_t number, float size);
    // Rebuilds the body from the stored size; returns that size's label height.
    float RebuildBody(const GLExtensionTable* table);
    void Draw() const;

    float position[3] = {0, 0, 0};

    float LabelHeight() const { return labelHeight; }
    const juce::String& LabelText() const { return labelText; }
    int32_t LabelNumber() const { return labelNumber; }
    float BodySize() const { return bodySize; }
    const GLLitMeshList& Pointer() const { return pointer; }
    const GLLitMeshList& Body() const { return body; }
    const GLMeshList& Label() const { return label; }
    const GLMeshList& Star() const { return star; }

    // The body's start and end radius and the label height a size gives.
    struct BodyShape
    {
        float startRadius, endRadius, labelHeight;
    };
    static BodyShape BodyFor(float size);

private:
    void RebuildLabel(const GLExtensionTable* table);

    float labelHeight = 0;
    juce::Colour labelColour;
    juce::String labelText;
    int32_t labelNumber = -1;
    juce::Colour mainColour;
    float bodySize = 0;
    float rotation[3] = {0, 0, 0};
    GLLitMeshList pointer;
    GLLitMeshList body;
    GLMeshList label;
    GLMeshList star;
    bool showStar = false;
};

// Three labelled arrows along X (green), Y (red) and Z (blue).
class AxisTripod
{
public:
    AxisTripod(const GLExtensionTable* table, const juce::String& firstLetter, const juce::String& secondLetter,
               const float origin[3], const juce::String& thirdLetter, bool showFirst, bool showSecond,
               bool showThird);
    // At the point, turned by angle degrees about Z.
    void Draw(float x, float y, float z, float angle) const;

    bool show[3];
    GLLitMeshList shaft[3], cone[3], ring[3];
    GLMeshList letter[3];
};

// The most recent machine positions (plus each axis's display origin), in a
// ring of 8192, drawn as line strips of the XYZ, ABC and UVW triples, newest
// first.
class PositionHistory
{
public:
    static constexpr int kCapacity = 8192;
    using Entry = std::array<float, 9>;

    explicit PositionHistory(juce::Colour colour);
    virtual ~PositionHistory();
    PositionHistory(const PositionHistory&) = delete;
    PositionHistory& operator=(const PositionHistory&) = delete;

    void Add(const Position9& p);    // message thread
    void Clear();                    // message thread; keeps the write index
    void Draw();                     // render thread
    // Render thread, with the context current (as it closes): deletes the
    // display lists and keeps the ring; the next Draw, in whatever context,
    // records them anew.
    void ReleaseLists();
    void SetColour(juce::Colour colour);

    // The stored positions, newest first, as the strips take them.
    std::vector<Entry> Snapshot() const;
    int Capacity() const;
    int WriteIndex() const;

protected:
    // Drops every entry and makes a ring of n slots; a failed allocation
    // halves n, down to an inactive ring of 0. The write index is brought
    // back into the ring.
    void Resize(int n);
    // Room for n slot pointers, or null when there is none.
    virtual Entry** AllocateSlots(int n);

private:
    void FreeSlots();
    void RebuildLists();

    int32_t writeIndex = 0;
    int32_t capacity = 0;
    Entry** entries = nullptr;
    juce::ReadWriteLock lock;
    std::atomic<bool> changed{false};
    GLuint lists[3] = {0, 0, 0};
    float colour[4] = {1, 1, 1, 1};
};

// A small lit model from OBJ text the program carries, drawn from buffer
// objects (nothing without them).
class SampleModel
{
public:
    SampleModel(const GLExtensionTable* table, juce::Colour colour, float scale);
    ~SampleModel();
    SampleModel(const SampleModel&) = delete;
    SampleModel& operator=(const SampleModel&) = delete;
    void Draw() const;

    static const char* const kObjText;

    struct BufferRecord
    {
        GLuint vertexBuffer = 0;
        GLuint indexBuffer = 0;
        int indexCount = 0;
        const GLExtensionTable* table = nullptr;
    };
    ObjModel model;
    std::vector<BufferRecord> records;
    float colour[4] = {1, 1, 1, 1};
};
