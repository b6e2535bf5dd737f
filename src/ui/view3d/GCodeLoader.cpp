/*
 * Keeps the headless totals and extents of a program preview, and the linked nodes attached to
 * program lines. An interpreter run hands each path point to the static callback, which passes it
 * to the virtual AddPathPoint; that widens the overall box and either the traverse box or the feed
 * box. The point counters also tell whether a box is still empty, so counters and boxes are reset
 * together. Start clears everything before it sets the loaded flag.
 */
#include "ui/view3d/GCodeLoader.h"

#include <cstdlib>

#include "interp/LineList.h"

GCode_Loader* gGCodeLoader = nullptr;

LineAttachmentNode* LineAttachmentAdd(LineAttachmentNode** head, int32_t first, int32_t second)
{
    if (head == nullptr)
        return nullptr;
    auto* node = static_cast<LineAttachmentNode*>(std::malloc(sizeof(LineAttachmentNode)));
    if (node == nullptr)
        return nullptr;
    node->first = first;
    node->second = second;
    node->next = *head;
    *head = node;
    return node;
}

void LineAttachmentFreeAll(LineAttachmentNode** head)
{
    if (head == nullptr)
        return;
    LineAttachmentNode* node = *head;
    while (node != nullptr)
    {
        // The link is read before the free, because the node's memory is gone afterwards.
        LineAttachmentNode* next = node->next;
        std::free(node);
        node = next;
    }
    *head = nullptr;
}

GCode_Loader::GCode_Loader() = default;
GCode_Loader::~GCode_Loader() = default;

namespace
{
// With first set, every set axis of p overwrites both bounds, so the zeros left by a reset don't
// count. An axis without a set value leaves its bounds as they are.
void Extend(Position9& lo, Position9& hi, const Position9& p, bool first)
{
    for (int i = 0; i < 9; ++i) {
        const double v = p.GetAxis(i);
        if (!Position9::IsSetValue(v))
            continue;
        if (first || v < lo.GetAxis(i))
            lo.AxisRef(i) = v;
        if (first || v > hi.GetAxis(i))
            hi.AxisRef(i) = v;
    }
}
} // namespace

int GCode_Loader::MotionCallback(void* user, int lineIndex, const Position9* point, int kind, double feed)
{
    auto* loader = static_cast<GCode_Loader*>(user);
    if (loader == nullptr || point == nullptr)
        return 1;
    return loader->AddPathPoint(lineIndex, *point, kind, feed) ? 1 : 0;
}

void GCode_Loader::ResetPath()
{
    pathPoints = traversePoints = feedPoints = 0;
    extentsMin.SetZero();
    extentsMax.SetZero();
    traverseMin.SetZero();
    traverseMax.SetZero();
    feedMin.SetZero();
    feedMax.SetZero();
}

bool GCode_Loader::AddPathPoint(int lineIndex, const Position9& point, int kind, double feed)
{
    (void)lineIndex;
    (void)feed;
    if (kind == 6)
        return true;   // probe markers are no part of the program's extents
    // The counter is tested before it is raised: a first point at 5 gives the bounds 5 to 5, not 0
    // to 5.
    Extend(extentsMin, extentsMax, point, pathPoints == 0);
    ++pathPoints;
    if (kind == 2) {
        Extend(traverseMin, traverseMax, point, traversePoints == 0);
        ++traversePoints;
    } else {
        Extend(feedMin, feedMax, point, feedPoints == 0);
        ++feedPoints;
    }
    return true;
}

void GCode_Loader::Start()
{
    // The qualified name bypasses an override in a derived class, so only this class's own state
    // is reset here.
    GCode_Loader::Clear();
    loaded.store(gProgram.GetLineCount() > 0);
}

void GCode_Loader::Clear()
{
    loaded.store(false);
    ResetPath();
    totalLength = 0;
    totalTime = 0;
    limitLine = -1;
}

void GCode_Loader::Reload()
{
    if (loaded.load())
        Start();
}
