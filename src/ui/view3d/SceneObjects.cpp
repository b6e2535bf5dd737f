/*
 * Turns tool positions, axes, past machine positions and an OBJ text into OpenGL geometry and
 * draws it. The marker, the tripod and the sample model build their geometry in their
 * constructors, so drawing them just sets a matrix or a few states and replays it; a marker is
 * rebuilt when its size or label changes. The position history works the other way round: adding
 * and clearing touch a locked ring and raise a flag, and the next draw records new display lists
 * from a copy of that ring. Display lists and buffers belong to the context, so it must be current
 * while they are built, drawn or deleted.
 */
#include "ui/view3d/SceneObjects.h"

#include "ui/view3d/ViewSettings.h"
#include "ui/toolkit/UIColours.h"
#include "ui/view3d/StrokeFont.h"

#include <algorithm>
#include <new>

using namespace juce::gl;

namespace
{
const juce::Colour kRed(0xFFFF0000);
const juce::Colour kGreen(0xFF008000);
const juce::Colour kBlue(0xFF0000FF);

// Read at the moment of the call, so geometry already built keeps the handle size it was built
// with until its next rebuild.
float Handle()
{
    return (float) CurrentViewSettings().displayHandleSize;
}

float LabelZ()
{
    return 2.0f + 10.0f * Handle() + 0.03f;
}
} // namespace

// ---------------------------------------------------------------------------
// SceneMarker

SceneMarker::BodyShape SceneMarker::BodyFor(float size)
{
    // Without a usable diameter the body takes its size from the handle: at handle size 1 it
    // widens from radius 0.5 to 3. A size of 6 gives a cylinder of radius 3 and a label height of
    // 3.
    if (size < 0.01f)
        return {0.5f, 3.0f * Handle(), 3.0f * Handle()};
    return {size * 0.5f, size * 0.5f, size * 0.5f};
}

// bodySize is still 0 here, so the first body is the funnel. The body comes before the label
// because it yields the height the label is drawn with. The star is drawn here alone, so it keeps
// the completed-path colour of this moment.
SceneMarker::SceneMarker(const GLExtensionTable* table, juce::Colour main, const juce::String& text,
                         const float rotationDegrees[3], bool withStar)
    : labelColour(GetContrastColour(main)), labelText(text), mainColour(main), showStar(withStar)
{
    std::copy(rotationDegrees, rotationDegrees + 3, rotation);
    const float origin[3] = {0, 0, 0};
    MakeRevolvedSolid(pointer, table, 18, origin, 2, 2.0f, 0.0f, 0.5f, true, true, true, kRed);
    labelHeight = RebuildBody(table);
    RebuildLabel(table);
    star.DrawStrokeText(table, "*", 0, 0, 0, 1.5f, juce::Colour(CurrentViewSettings().color3DToolpathCompleted));
}

float SceneMarker::RebuildBody(const GLExtensionTable* table)
{
    const BodyShape shape = BodyFor(bodySize);
    const float centre[3] = {0, 0, 2};
    MakeRevolvedSolid(body, table, 18, centre, 2, 10.0f * Handle(), shape.startRadius, shape.endRadius, true, true,
                      true, mainColour);
    return shape.labelHeight;
}

void SceneMarker::RebuildLabel(const GLExtensionTable* table)
{
    label.DrawStrokeText(table, labelText, 0, 0, LabelZ(), labelHeight, labelColour);
}

// Fits the text to the body by dividing the height by its length, capped at 3 handle sizes. Size
// 12 with "T12" starts from 6 and gives 2. An empty text skips the division, which would otherwise
// be by zero.
void SceneMarker::SetLabelText(const GLExtensionTable* table, const juce::String& text, float size)
{
    if (size == bodySize && text == labelText)
        return;
    bodySize = size;
    float h = RebuildBody(table);
    // Drops the remembered number, so that a later SetLabelNumber with the number shown before, at
    // the same size, does not return early and leave this text standing.
    labelNumber = -1;
    labelText = text;
    if (text.length() > 0)
        h /= (float) text.length();
    labelHeight = std::min(h, 3.0f * Handle());
    RebuildLabel(table);
}

// One or two characters keep the full height; longer numbers divide it by one less than their
// length. At size 8 and handle size 1, 123 gives 4 / 2 = 2, while 12 would give 4 and is capped at
// 3.
void SceneMarker::SetLabelNumber(const GLExtensionTable* table, int32_t number, float size)
{
    if (size == bodySize && number == labelNumber)
        return;
    bodySize = size;
    float h = RebuildBody(table);
    labelNumber = number;
    labelText = juce::String(number);
    if (labelText.length() > 2)
        h /= (float) (labelText.length() - 1);
    labelHeight = std::min(h, 3.0f * Handle());
    RebuildLabel(table);
}

void SceneMarker::Draw() const
{
    glPushMatrix();
    // OpenGL applies the last call to the vertices first: the marker turns about its tip by Z,
    // then Y, then X, and is moved to the position afterwards. Moving a marker therefore needs no
    // rebuild.
    glTranslatef(position[0], position[1], position[2]);
    glRotatef(rotation[0], 1, 0, 0);
    glRotatef(rotation[1], 0, 1, 0);
    glRotatef(rotation[2], 0, 0, 1);
    glEnable(GL_DEPTH_TEST);
    pointer.DrawPushed();
    body.DrawPushed();
    // Label and star are drawn without the depth test, so solids in front do not hide them. The
    // test is still off when Draw returns.
    glDisable(GL_DEPTH_TEST);
    label.DrawLines();
    if (showStar)
        star.DrawLines();
    glPopMatrix();
}

// ---------------------------------------------------------------------------
// AxisTripod

AxisTripod::AxisTripod(const GLExtensionTable* table, const juce::String& firstLetter,
                       const juce::String& secondLetter, const float o[3], const juce::String& thirdLetter,
                       bool showFirst, bool showSecond, bool showThird)
    : show{showFirst, showSecond, showThird}
{
    const juce::String letters[3] = {firstLetter, secondLetter, thirdLetter};
    const juce::Colour colours[3] = {kGreen, kRed, kBlue};
    for (int i = 0; i < 3; ++i)
    {
        // The tripod's origin moved along axis i alone, which lets one loop body build all three
        // arrows.
        auto along = [&](float distance) {
            std::array<float, 3> p = {o[0], o[1], o[2]};
            p[(size_t) i] += distance;
            return p;
        };
        // The shaft runs from 1 to 23 and the cone from 21 to 25, so they overlap by 2. The ring
        // has no length and goes from radius 1 to 2, closing the cone's base around the shaft. The
        // letter stands 1 beyond the tip.
        const auto shaftAt = along(1), coneAt = along(21), letterAt = along(26);
        MakeRevolvedSolid(shaft[i], table, 12, shaftAt.data(), i, 22, 1, 1, true, true, false, colours[i]);
        MakeRevolvedSolid(cone[i], table, 12, coneAt.data(), i, 4, 2, 0, true, false, false, colours[i]);
        MakeRevolvedSolid(ring[i], table, 12, coneAt.data(), i, 0, 1, 2, true, false, false, colours[i]);
        letter[i].DrawStrokeText(table, letters[i], letterAt[0], letterAt[1], letterAt[2], 2.5f, colours[i]);
    }
}

// The origin given to the constructor is part of the geometry, so it turns with the angle about
// the point given here. Hidden axes are built too, so changing show takes effect at the next Draw.
void AxisTripod::Draw(float x, float y, float z, float angle) const
{
    glPushMatrix();
    glTranslatef(x, y, z);
    glRotatef(angle, 0, 0, 1);
    for (int i = 0; i < 3; ++i)
        if (show[i])
        {
            shaft[i].DrawPushed();
            cone[i].DrawPushed();
            ring[i].DrawPushed();
            letter[i].DrawLines();
        }
    glPopMatrix();
}

// ---------------------------------------------------------------------------
// PositionHistory

PositionHistory::PositionHistory(juce::Colour c)
{
    SetColour(c);
    // Within the constructor this reaches the base class's AllocateSlots, even for a derived
    // class; an override counts from later Resize calls on.
    Resize(kCapacity);
    // Resize raised the flag, but an empty ring has nothing to record yet.
    changed = false;
}

PositionHistory::~PositionHistory()
{
    const juce::ScopedWriteLock hold(lock);
    FreeSlots();
    for (GLuint& list : lists)
        if (list != 0)
        {
            glDeleteLists(list, 1);
            list = 0;
        }
}

// Returns null instead of throwing, which Resize relies on to try a smaller ring. The pointers are
// uninitialised until Resize fills them.
PositionHistory::Entry** PositionHistory::AllocateSlots(int n)
{
    return new (std::nothrow) Entry*[(size_t) n];
}

// Needs the write lock held and capacity still describing the present ring, since it deletes that
// many slots; unused ones are null, which delete accepts.
void PositionHistory::FreeSlots()
{
    if (entries != nullptr)
        for (int i = 0; i < capacity; ++i)
            delete entries[i];
    delete[] entries;
    entries = nullptr;
}

void PositionHistory::Resize(int n)
{
    const juce::ScopedWriteLock hold(lock);
    changed = true;
    // Must come before capacity changes, or the old ring would be walked with the new length.
    FreeSlots();
    capacity = n;
    for (;;)
    {
        entries = capacity > 0 ? AllocateSlots(capacity) : nullptr;
        if (entries != nullptr)
        {
            std::fill(entries, entries + capacity, nullptr);
            break;
        }
        // From 8192 the attempts go 4096, 2048 and on down to 4 and 2, and a failure at 2 gives
        // up. An n of 0 or less ends here at once.
        if (capacity <= 3)
        {
            capacity = 0;
            break;
        }
        capacity /= 2;
    }
    // A smaller ring must not leave the next slot past its end.
    if (capacity == 0)
        writeIndex = 0;
    else if (writeIndex >= capacity)
        writeIndex %= capacity;
}

void PositionHistory::Add(const Position9& p)
{
    const juce::ScopedWriteLock hold(lock);
    if (entries == nullptr || capacity <= 0)
        return;
    changed = true;
    auto entry = std::make_unique<Entry>();
    // The display origin is added as the position is stored, so a later change of origin leaves
    // stored points where they were.
    for (int i = 0; i < 9; ++i)
        (*entry)[(size_t) i] = (float) (p.GetAxis(i) + CurrentViewSettings().displayAxisOrigin[i]);
    // Once the ring has gone round, this slot holds the oldest entry, which the new one replaces.
    delete entries[writeIndex];
    entries[writeIndex] = entry.release();
    writeIndex = writeIndex + 1 >= capacity ? 0 : writeIndex + 1;
}

// Remakes the ring at its present capacity, so one that a failed allocation cut to 4096 stays at
// 4096.
void PositionHistory::Clear()
{
    // Copied out in a scope of its own, so the read lock is released before Resize asks for the
    // write lock.
    int n;
    {
        const juce::ScopedReadLock hold(lock);
        n = capacity;
    }
    // An inactive ring stays inactive.
    Resize(n);
}

void PositionHistory::ReleaseLists()
{
    for (GLuint& list : lists)
        if (list != 0)
        {
            glDeleteLists(list, 1);
            list = 0;
        }
    // With the list names at 0 the next Draw would have nothing to call; the flag makes it record
    // the kept ring again.
    changed = true;
}

void PositionHistory::SetColour(juce::Colour c)
{
    colour[0] = c.getFloatRed();
    colour[1] = c.getFloatGreen();
    colour[2] = c.getFloatBlue();
    colour[3] = c.getFloatAlpha();
}

std::vector<PositionHistory::Entry> PositionHistory::Snapshot() const
{
    const juce::ScopedReadLock hold(lock);
    std::vector<Entry> out;
    if (entries == nullptr)
        return out;
    // Walks back from the newest slot to 0, then from the end down to the write index. With 4
    // slots and five adds the write index is 1, and the order is slots 0, 3, 2, 1: the fifth,
    // fourth, third and second positions. Null slots are those not filled since the last Resize.
    for (int i = writeIndex - 1; i >= 0; --i)
        if (entries[i] != nullptr)
            out.push_back(*entries[i]);
    for (int i = capacity - 1; i >= writeIndex; --i)
        if (entries[i] != nullptr)
            out.push_back(*entries[i]);
    return out;
}

int PositionHistory::Capacity() const
{
    const juce::ScopedReadLock hold(lock);
    return capacity;
}

int PositionHistory::WriteIndex() const
{
    const juce::ScopedReadLock hold(lock);
    return writeIndex;
}

void PositionHistory::RebuildLists()
{
    // Works on a copy, so the lock is not held during the GL calls. An empty copy still records
    // lists, which is how a cleared path disappears.
    const std::vector<Entry> strip = Snapshot();
    for (int t = 0; t < 3; ++t)
    {
        if (lists[t] == 0)
            lists[t] = glGenLists(1);
        // Recording also draws, so Draw does not call the lists in a frame that rebuilds them.
        glNewList(lists[t], GL_COMPILE_AND_EXECUTE);
        glBegin(GL_LINE_STRIP);
        // The colour is recorded into the list, so SetColour shows from the next recording on.
        glColor4fv(colour);
        for (const Entry& e : strip)
            glVertex3fv(&e[(size_t) (3 * t)]);
        glEnd();
        glEndList();
    }
}

void PositionHistory::Draw()
{
    glDisable(GL_LIGHTING);
    glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
    glLineWidth(1.0f);
    glPushMatrix();
    bool hasRing;
    {
        const juce::ScopedReadLock hold(lock);
        hasRing = entries != nullptr;
    }
    // The flag is lowered before the ring is copied. An Add during the rebuild raises it again and
    // the next frame records once more; lowering it afterwards could lose that position.
    if (changed.exchange(false) && hasRing)
        RebuildLists();
    else
        for (GLuint list : lists)
            if (list != 0)
                glCallList(list);
    glPopMatrix();
}

// ---------------------------------------------------------------------------
// SampleModel

// An octahedron with smooth normals, our own.
const char* const SampleModel::kObjText = "# sample model: an octahedron\n"
                                          "o gem\n"
                                          "v 1 0 0\nv -1 0 0\nv 0 1 0\nv 0 -1 0\nv 0 0 1\nv 0 0 -1\n"
                                          "vn 1 0 0\nvn -1 0 0\nvn 0 1 0\nvn 0 -1 0\nvn 0 0 1\nvn 0 0 -1\n"
                                          "f 1//1 3//3 5//5\n"
                                          "f 3//3 2//2 5//5\n"
                                          "f 2//2 4//4 5//5\n"
                                          "f 4//4 1//1 5//5\n"
                                          "f 3//3 1//1 6//6\n"
                                          "f 2//2 3//3 6//6\n"
                                          "f 4//4 2//2 6//6\n"
                                          "f 1//1 4//4 6//6\n";

SampleModel::SampleModel(const GLExtensionTable* table, juce::Colour c, float scale)
{
    colour[0] = c.getFloatRed();
    colour[1] = c.getFloatGreen();
    colour[2] = c.getFloatBlue();
    colour[3] = c.getFloatAlpha();
    if (model.LoadText(kObjText).failed())
        return;
    for (const ObjModel::Shape* shape : model.shapes)
    {
        BufferRecord record;
        // Kept for Draw and the destructor, so the table must outlive the model. Without buffer
        // support the record stays empty and both skip it.
        record.table = table;
        if (table != nullptr && table->HasBuffers())
        {
            const ObjModel::Mesh& mesh = shape->mesh;
            std::vector<LitVertex> vertices;
            vertices.reserve(mesh.vertices.size());
            for (size_t i = 0; i < mesh.vertices.size(); ++i)
            {
                const ObjModel::Vertex& p = mesh.vertices[i];
                // A vertex without a normal of its own gets a fixed one, which keeps the read
                // within the normals. The scale applies to positions alone.
                const ObjModel::Vertex n = i < mesh.normals.size() ? mesh.normals[i] : ObjModel::Vertex{0.5f, 0.5f, 0.5f};
                vertices.push_back(LitVertex{p.x * scale, p.y * scale, p.z * scale, n.x, n.y, n.z});
            }
            record.indexCount = (int) mesh.indices.size();
            table->glGenBuffers(1, &record.vertexBuffer);
            table->glBindBuffer(GL_ARRAY_BUFFER, record.vertexBuffer);
            table->glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr) (vertices.size() * sizeof(LitVertex)), vertices.data(),
                                GL_STATIC_DRAW);
            table->glGenBuffers(1, &record.indexBuffer);
            table->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, record.indexBuffer);
            table->glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr) (mesh.indices.size() * 4), mesh.indices.data(),
                                GL_STATIC_DRAW);
        }
        records.push_back(record);
    }
}

SampleModel::~SampleModel()
{
    for (BufferRecord& r : records)
        if (r.table != nullptr && r.table->HasBuffers())
        {
            if (r.vertexBuffer != 0)
                r.table->glDeleteBuffers(1, &r.vertexBuffer);
            if (r.indexBuffer != 0)
                r.table->glDeleteBuffers(1, &r.indexBuffer);
        }
}

void SampleModel::Draw() const
{
    glEnable(GL_LIGHTING);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glLineWidth(1.0f);
    glColor4fv(colour);
    for (const BufferRecord& r : records)
    {
        if (r.table == nullptr || !r.table->HasBuffers())
            continue;
        // The buffers must be bound before the pointers are set: with a buffer bound, the pointer
        // arguments are byte offsets into it. Positions start at 0 and normals at 12, after three
        // 4-byte floats.
        r.table->glBindBuffer(GL_ARRAY_BUFFER, r.vertexBuffer);
        r.table->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, r.indexBuffer);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        // Arrays left enabled by other drawing would be read too, through pointers that do not
        // belong to this mesh.
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_INDEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(3, GL_FLOAT, sizeof(LitVertex), nullptr);
        glNormalPointer(GL_FLOAT, sizeof(LitVertex), reinterpret_cast<const void*>(12));
        glDrawElements(GL_TRIANGLES, r.indexCount, GL_UNSIGNED_INT, nullptr);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_INDEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
}
