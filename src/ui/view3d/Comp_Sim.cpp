/*
 * Converts a slider value into a program line and a nine-axis position on the previewed toolpath,
 * and passes both to the program listing. A value change, from the user or from SetValue, ends in
 * sliderValueChanged, which calls FindSimPlace, keeps the result in lastPlace, tells the listing
 * and then repaints the 3D view. The toolpath is shared with the preview, so its vertices are
 * copied out under the read lock and worked on after it is released.
 */
#include "ui/view3d/Comp_Sim.h"

#include "interp/LineList.h"
#include "ui/view3d/ProgramListingLink.h"
#include "ui/view3d/Comp_OpenGL.h"
#include "preview/GCodeLoader.h"

#include <algorithm>
#include <cmath>

namespace
{
Position9 PositionOf(const ToolpathVertex& v)
{
    return Position9::FromValues(v.x, v.y, v.z, v.a, v.b, v.c, v.u, v.v, v.w);
}

// Vertex n under the toolpath read lock; false when there is none (also
// while a pass runs or after the preview was cleared).
bool ReadVertex(const GCode_Loader& loader, int n, ToolpathVertex& out)
{
    // The lock is taken afresh for each vertex, so a long walk does not keep a writer out. The
    // copy is needed because the pointer must not be used once the lock is gone.
    const juce::ScopedReadLock hold(loader.GetToolpathLock());
    if (loader.IsPassRunning() || loader.toolpathCleared.load())
        return false;
    const ToolpathVertex* v = loader.GetVertex(n);
    if (v == nullptr)
        return false;
    out = *v;
    return true;
}
} // namespace

SimPlace FindSimPlace(const GCode_Loader* loader, double value, int lineCount)
{
    SimPlace place;
    place.position.SetUnset();
    if (loader == nullptr || !std::isfinite(value))
        return place;
    const double length = value * loader->GetTotalLength();

    int k;
    ToolpathVertex v;
    bool last;
    {
        const juce::ScopedReadLock hold(loader->GetToolpathLock());
        if (loader->IsPassRunning() || loader->toolpathCleared.load())
            return place;
        k = loader->FindVertexByLength((float) length);
        const ToolpathVertex* found = loader->GetVertex(k);
        if (found == nullptr)
            return place;
        v = *found;
        last = k == loader->GetVertexCount() - 1;
    }

    // Past the end of the toolpath: the line at the same fraction of the program.
    if (last && length - 0.001 > v.length)
    {
        // Held to the last line: value 1 would name one past it.
        const int n = std::min((int) (lineCount * value), lineCount - 1);
        if (n > 0)
            place.line = n;
        return place;
    }
    if (v.line <= 0)
        return place;
    // The line stays that of the vertex found, even when the walk below passes earlier vertices.
    place.line = v.line;

    Position9 p = PositionOf(v);
    double current = v.length;
    // Steps back until the target lies on the segment from q to p. Target 80, vertex at 100,
    // previous one 30 away: current drops to 70, and the point is (80 - 70) / 30, a third of the
    // way from q to p. If a vertex cannot be read, the last point reached is used.
    while (k > 0 && length < current)
    {
        ToolpathVertex before;
        if (!ReadVertex(*loader, k - 1, before))
            break;
        const Position9 q = PositionOf(before);
        const double d = p.Distance(q);
        current -= d;
        if (length >= current)
        {
            // d cannot be 0 here: the target was below current before the subtraction and is not
            // below it now.
            p = Position9::Lerp(q, p, (length - current) / d);
            break;
        }
        p = q;
        --k;
    }
    place.position = p;
    place.shown = p.IsAllSet();
    return place;
}

Comp_Sim::Comp_Sim()
{
    lastPlace.position.SetUnset();
    slider.setSliderStyle(juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    // Until a real range is set, values are held to this tiny span at 0.
    slider.setRange(0.0, 0.000001, 0.000001);
    slider.setValue(0.0, juce::dontSendNotification);
    slider.addListener(this);
    addAndMakeVisible(slider);
    setBounds(0, 0, 100, 20);
}

Comp_Sim::~Comp_Sim()
{
    slider.removeListener(this);
}

void Comp_Sim::resized()
{
    slider.setBounds(getLocalBounds());
}

void Comp_Sim::SetValueSilent(double x)
{
    slider.setValue(juce::jlimit(slider.getMinimum(), slider.getMaximum(), x), juce::dontSendNotification);
}

void Comp_Sim::SetValue(double x)
{
    const double before = slider.getValue();
    // Synchronous notification means lastPlace is already up to date when this returns.
    slider.setValue(juce::jlimit(slider.getMinimum(), slider.getMaximum(), x), juce::sendNotificationSync);
    // The slider stays silent when its value does not change; the toolpath
    // under it may have.
    if (slider.getValue() == before)
        sliderValueChanged(&slider);
}

void Comp_Sim::sliderValueChanged(juce::Slider*)
{
    lastPlace = FindSimPlace(gGCodeLoader, slider.getValue(), gProgram.GetLineCount());
    if (ProgramListingLink* listing = GetProgramListing())
    {
        if (lastPlace.line > 0)
            listing->SelectLineNoSimUpdate(lastPlace.line);
        // Sent even when there is nothing to show, so that an earlier marker is taken away.
        listing->SetSimPosition(lastPlace.shown, lastPlace.position);
    }
    if (gCompOpenGL != nullptr)
        gCompOpenGL->RepaintView();
}
