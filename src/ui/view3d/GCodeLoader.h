#pragma once
// The program preview as far as the program text container and the system
// parameters meet it: the nodes the preview attaches to program lines, and
// the preview object's totals and extents.
//
// This is the headless part of the preview; the thread that interprets the
// program and fills these values is added with the 3D view.

#include <atomic>
#include <cstdint>

#include "core/Position9.h"

// One node the preview attaches to a program line (a singly linked list per
// line). Nodes are allocated one by one with the C allocator; the program
// text container frees them whenever it clears its line index.
struct LineAttachmentNode
{
    int32_t first;
    int32_t second;
    LineAttachmentNode* next;
};

// Allocates a node with the two values and pushes it onto the front of *head.
// Returns the node, or null when out of memory (the list is unchanged).
LineAttachmentNode* LineAttachmentAdd(LineAttachmentNode** head, int32_t first, int32_t second);
// Frees every node of a list and sets *head to null.
void LineAttachmentFreeAll(LineAttachmentNode** head);

// The preview owner. Its results are read without a lock by the system
// parameters; they are written only by the preview's own thread.
class GCode_Loader
{
public:
    GCode_Loader();
    virtual ~GCode_Loader();

    double GetTotalLength() const { return totalLength; }   // millimetres
    double GetTotalTime() const { return totalTime; }       // seconds
    int GetLimitLine() const { return limitLine; }          // -1 when the pass ran to the end
    Position9 GetExtentsMin() const { return extentsMin; }
    Position9 GetExtentsMax() const { return extentsMax; }
    Position9 GetTraverseExtentsMin() const { return traverseMin; }
    Position9 GetTraverseExtentsMax() const { return traverseMax; }
    Position9 GetFeedExtentsMin() const { return feedMin; }
    Position9 GetFeedExtentsMax() const { return feedMax; }
    int GetPathPointCount() const { return pathPoints; }

    // The path callback of the preview's interpreter run (installed with the
    // interpreter's SetRunContext, user = the loader): takes one point of the
    // tool path. Kind 2 traverse end, 3 feed-line end, 4 arc point, 5
    // synchronised-move point, 6 probe marker. Non-zero goes on, 0 stops.
    static int MotionCallback(void* user, int lineIndex, const Position9* point, int kind, double feed);

    // Forgets the points taken so far (extents back to zero).
    void ResetPath();

    // The program-loaded flag: set when the preview pass over the whole
    // program finished without error.
    bool IsLoaded() const { return loaded.load(); }
    // Interprets gProgram anew for the preview. Headless the pass is not
    // run: the program counts as loaded as soon as it has a line.
    virtual void Start();
    // Discards the preview (path, extents, totals); not loaded.
    virtual void Clear();
    // While a program is loaded, discards the preview and starts again.
    void Reload();

protected:
    // Adds a point to the extents; a loader that draws the path overrides it
    // (and calls this one). Returns false to stop the run.
    virtual bool AddPathPoint(int lineIndex, const Position9& point, int kind, double feed);

    std::atomic<bool> loaded{false};
    int pathPoints = 0;
    int traversePoints = 0;
    int feedPoints = 0;

    double totalLength = 0;
    double totalTime = 0;
    int limitLine = -1;
    Position9 extentsMin, extentsMax;
    Position9 traverseMin, traverseMax;
    Position9 feedMin, feedMax;
};

// The preview object; null until the main window creates it.
extern GCode_Loader* gGCodeLoader;
