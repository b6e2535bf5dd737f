// The View menu's work on the window: camera presets, zoom, follow and
// centre of the 3D view, what the view draws, the three main panels and the
// window reset. The command table runs it through the window seam.
//
// The handlers only compute target values and hand them to the view; the
// view stores camera angle, field of view and pan in the settings itself.

#include "ui/mainwindow/ViewCommands.h"

#include "app/Command.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "core/Position9.h"
#include "interp/Interp.h"
#include "settings/SettingsStruct.h"
#include "ui/mainwindow/Layout_Main.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/view3d/Comp_OpenGL.h"
#include "preview/GCodeLoader.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
constexpr float kHalfPi = 1.5707963f;
constexpr double kSixthPi = 0.5235987755982988;
// The zoom step of the menu's Zoom In and Zoom Out.
constexpr float kZoomFactor = 1.15f;
// The largest field of view the view draws (as the mouse wheel's zoom).
constexpr float kMaxFieldOfView = 3.1415927f;

void SetTicked(Command& c, int id, bool ticked)
{
    if (CommandItem* item = c.GetItem(id))
        item->ticked.store(ticked);
}

int Toggled(int value)
{
    return value == 0 ? 1 : 0;
}

// The camera's distance, the third projection value of the view.
float CameraDistance(const Comp_OpenGL& view)
{
    float x = 0, y = 0, z = 0;
    view.GetProjection(&x, &y, &z);
    return z;
}

// The field of view that shows half a size of h around the middle.
float FieldOfViewForHalfSize(const Comp_OpenGL& view, double h)
{
    const double d = std::abs((double) CameraDistance(view));
    return (float) (2.0 * std::atan(h / ((double) 1.2f * d)));
}

// The point the view follows: the simulated tool position while the view
// shows one, else the machine position (while the machine lock is busy, the
// last one the view read). An axis nobody has reported takes the camera
// centre's coordinate, so that it does not move the view.
void GetFollowPoint(Comp_OpenGL& view, double out[3])
{
    float cx = 0, cy = 0, cz = 0;
    view.GetCameraCenter(&cx, &cy, &cz);
    out[0] = cx;
    out[1] = cy;
    out[2] = cz;
    Position9 p;
    p.SetUnset();
    if (!view.GetSimPosition(&p))
        p = view.GetMachinePosition();
    for (int i = 0; i < 3; ++i)
        if (Position9::IsSetValue(p.axis[i]))
            out[i] = p.axis[i];
}

// The centre the view's frames give the camera while it does not follow
// the machine: the origin of the active coordinate system (0 for an axis
// without one).
void GetWorkOrigin(double out[3])
{
    Position9 origin;
    origin.SetUnset();
    {
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        gInterpreter.conv.GetWorkRotation(&origin, nullptr);
    }
    for (int i = 0; i < 3; ++i)
        out[i] = Position9::IsSetValue(origin.axis[i]) ? origin.axis[i] : 0.0;
}

void PanTo(Comp_OpenGL& view, double x, double y, double z)
{
    float px = 0, py = 0;
    view.ProjectToPan(x, y, z, &px, &py);
    view.SetCameraPan(px, py);
}

double SetOrZero(double v)
{
    return Position9::IsSetValue(v) ? v : 0.0;
}

// The ticked menu entries of the view settings, with the value Reset
// Windows gives each.
struct ViewFlag
{
    int id;
    int SettingsStruct::*field;
    int resetValue;
};
constexpr ViewFlag kViewFlags[] = {
    {163, &SettingsStruct::displayFollowPosition, 0},
    {166, &SettingsStruct::displayGrid, 1},
    {167, &SettingsStruct::displayAxesLines, 1},
    {168, &SettingsStruct::displayAxesCenter, 1},
    {172, &SettingsStruct::displayGauges, 7},
    {169, &SettingsStruct::displayLimits, 1},
    {170, &SettingsStruct::displayExtents, 1},
    {171, &SettingsStruct::displayToolpathHistory, 1},
    {173, &SettingsStruct::displayHoover, 1},
    {174, &SettingsStruct::displayCompleted, 1},
    {175, &SettingsStruct::displayDepthTest, 0},
    {176, &SettingsStruct::displayMultisample, 1},
    {177, &SettingsStruct::displayObjects, 1},
};

// ---- camera presets and zoom

void On_View_TopView(Command&)
{
    if (Comp_OpenGL* view = gCompOpenGL)
    {
        view->SetCameraAngle(0.0f, 0.0f, 0.0f);
        view->RepaintView();
    }
}

void On_View_SideView(Command&)
{
    if (Comp_OpenGL* view = gCompOpenGL)
    {
        view->SetCameraAngle(-kHalfPi, -kHalfPi, 0.0f);
        view->RepaintView();
    }
}

void On_View_FrontView(Command&)
{
    if (Comp_OpenGL* view = gCompOpenGL)
    {
        view->SetCameraAngle(-kHalfPi, 0.0f, 0.0f);
        view->RepaintView();
    }
}

void On_View_PerspectiveView(Command&)
{
    if (Comp_OpenGL* view = gCompOpenGL)
    {
        view->SetCameraAngle((float) gSettings.displayCameraPerspectiveX, (float) gSettings.displayCameraPerspectiveY,
                             0.0f);
        view->RepaintView();
    }
}

void On_View_ZoomIn(Command&)
{
    if (Comp_OpenGL* view = gCompOpenGL)
    {
        const float next = view->GetFieldOfView() / kZoomFactor;
        // A field of view that reached 0 would leave nothing to zoom out from.
        if (next > 0.0f)
            view->SetFieldOfView(next);
        view->RepaintView();
    }
}

void On_View_ZoomOut(Command&)
{
    if (Comp_OpenGL* view = gCompOpenGL)
    {
        const float next = view->GetFieldOfView() * kZoomFactor;
        // Beyond half a turn the view could not draw it and would fall back
        // to its start zoom; it stops there as the mouse wheel's zoom does.
        view->SetFieldOfView(next > kMaxFieldOfView ? kMaxFieldOfView : next);
        view->RepaintView();
    }
}

void On_View_ZoomPosition(Command&)
{
    if (Comp_OpenGL* view = gCompOpenGL)
    {
        double p[3];
        GetFollowPoint(*view, p);
        PanTo(*view, p[0], p[1], p[2]);
        view->SetFieldOfView(FieldOfViewForHalfSize(*view, 20.0));
        view->RepaintView();
    }
}

void On_View_ZoomPart(Command&)
{
    Comp_OpenGL* view = gCompOpenGL;
    const GCode_Loader* loader = gGCodeLoader;
    if (view == nullptr || loader == nullptr)
        return;
    const Position9 feedMin = loader->GetFeedExtentsMin(), feedMax = loader->GetFeedExtentsMax();
    const Position9 allMin = loader->GetExtentsMin(), allMax = loader->GetExtentsMax();
    double c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = (SetOrZero(feedMin.axis[i]) + SetOrZero(feedMax.axis[i])) / 2.0;
    PanTo(*view, c[0], c[1], c[2]);

    const double dx = SetOrZero(allMax.axis[0]) - SetOrZero(allMin.axis[0]);
    const double dy = SetOrZero(allMax.axis[1]) - SetOrZero(allMin.axis[1]);
    float size = (float) (2.0 * std::max(dx, dy));
    if (size < 0.01f)
        size = (float) ((gSettings.motionLimitPos[0] - gSettings.motionLimitNeg[0]) * 1.2);
    const double half = size < 0.01f ? 25.0 : (double) size * 0.5;
    view->SetFieldOfView(FieldOfViewForHalfSize(*view, half));
    view->RepaintView();
}

void On_View_FollowPosition(Command& c)
{
    SettingsStruct& s = gSettings;
    s.displayFollowPosition = Toggled(s.displayFollowPosition);
    if (Comp_OpenGL* view = gCompOpenGL)
    {
        if (s.displayFollowPosition != 0)
        {
            double p[3];
            GetFollowPoint(*view, p);
            view->SetCameraCenter((float) p[0], (float) p[1], (float) p[2]);
            PanTo(*view, p[0], p[1], p[2]);
        }
        else
        {
            // The centre returns to the work origin, where the frames keep
            // it from now on, and the pan takes over the old centre, so the
            // picture stays where it is.
            float cx = 0, cy = 0, cz = 0, px = 0, py = 0, pz = 0;
            view->GetCameraCenter(&cx, &cy, &cz);
            view->GetCameraPan(&px, &py, &pz);
            double origin[3];
            GetWorkOrigin(origin);
            view->SetCameraCenter((float) origin[0], (float) origin[1], (float) origin[2]);
            float ox = 0, oy = 0;
            view->ProjectToPan(cx, cy, cz, &ox, &oy);
            view->SetCameraPan(ox + px, oy + py);
        }
        view->RepaintView();
    }
    SetTicked(c, 163, s.displayFollowPosition != 0);
    c.Refresh();
}

void On_View_CenterZero(Command& c)
{
    gSettings.displayFollowPosition = 0;
    if (Comp_OpenGL* view = gCompOpenGL)
    {
        Position9 zero, machine;
        zero.SetZero();
        machine.SetZero();
        {
            std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
            gInterpreter.ToMachine(zero, &machine);
        }
        view->SetCameraCenter((float) SetOrZero(machine.axis[0]), (float) SetOrZero(machine.axis[1]),
                              (float) SetOrZero(machine.axis[2]));
        view->SetCameraPan(0.0f, 0.0f);
        view->RepaintView();
    }
    SetTicked(c, 163, false);
    c.Refresh();
}

// ---- what the view draws

void ToggleShow(Command& c, int id, int& setting)
{
    setting = Toggled(setting);
    if (Comp_OpenGL* view = gCompOpenGL)
        view->RepaintView();
    SetTicked(c, id, setting != 0);
    c.Refresh();
}

void On_View_Show_ShowGrid(Command& c) { ToggleShow(c, 166, gSettings.displayGrid); }
void On_View_Show_ShowAxesLines(Command& c) { ToggleShow(c, 167, gSettings.displayAxesLines); }
void On_View_Show_ShowAxesCenter(Command& c) { ToggleShow(c, 168, gSettings.displayAxesCenter); }
void On_View_Show_ShowLimits(Command& c) { ToggleShow(c, 169, gSettings.displayLimits); }
void On_View_Show_ShowExtents(Command& c) { ToggleShow(c, 170, gSettings.displayExtents); }
void On_View_Show_ShowHoover(Command& c) { ToggleShow(c, 173, gSettings.displayHoover); }
void On_View_Show_ShowCompleted(Command& c) { ToggleShow(c, 174, gSettings.displayCompleted); }
void On_View_Show_ShowDepthTest(Command& c) { ToggleShow(c, 175, gSettings.displayDepthTest); }
void On_View_Show_ShowMultisample(Command& c) { ToggleShow(c, 176, gSettings.displayMultisample); }
void On_View_Show_ShowObjects(Command& c) { ToggleShow(c, 177, gSettings.displayObjects); }

void On_View_Show_ShowToolpathHistory(Command& c)
{
    int& setting = gSettings.displayToolpathHistory;
    setting = Toggled(setting);
    if (Comp_OpenGL* view = gCompOpenGL)
    {
        if (setting == 0)
            view->ClearHistory();
        view->RepaintView();
    }
    SetTicked(c, 171, setting != 0);
    c.Refresh();
}

void On_View_Show_ShowGauges(Command& c)
{
    // The magnitude keeps the gauge style; the sign shows or hides them.
    int& setting = gSettings.displayGauges;
    setting = setting == std::numeric_limits<int>::min() ? 0 : -setting;
    if (Comp_OpenGL* view = gCompOpenGL)
        view->RepaintView();
    SetTicked(c, 172, setting > 0);
    c.Refresh();
}

// ---- the panels

void TogglePanel(Command& c, int id, int& setting, void (MainForm::*show)(bool))
{
    setting = Toggled(setting);
    if (MainForm* form = gMainForm)
        (form->*show)(setting != 0);
    SetTicked(c, id, setting != 0);
    c.Refresh();
}

void On_View_Panel_Position(Command& c)
{
    TogglePanel(c, 179, gSettings.displayPanelPos, &MainForm::ShowPanelPosition);
}
void On_View_Panel_3D(Command& c)
{
    TogglePanel(c, 180, gSettings.displayPanel3D, &MainForm::ShowPanel3D);
}
void On_View_Panel_GCode(Command& c)
{
    TogglePanel(c, 181, gSettings.displayPanelGCode, &MainForm::ShowPanelGCode);
}

// ---- Reset Windows

void On_View_ResetWindows(Command& c)
{
    SettingsStruct& s = gSettings;
    Comp_OpenGL* view = gCompOpenGL;
    MainForm* form = gMainForm;

    // 1. The camera.
    s.displayCameraPerspectiveX = -kSixthPi;
    s.displayCameraPerspectiveY = -kSixthPi;
    if (view != nullptr)
    {
        view->SetCameraAngle((float) -kSixthPi, (float) -kSixthPi, 0.0f);
        view->SetCameraCenter(0.0f, 0.0f, 0.0f);
        view->SetCameraPan(0.0f, 0.0f);
    }

    // 2. What the view draws.
    for (const ViewFlag& flag : kViewFlags)
    {
        s.*flag.field = flag.resetValue;
        SetTicked(c, flag.id, flag.resetValue != 0);
    }
    if (view != nullptr)
        view->RepaintView();

    // 3. Out of full-screen mode.
    s.displayState = 0;
    juce::Component* window = nullptr;
    if (form != nullptr && form->GetMainWindow() != nullptr)
        window = form->GetMainWindow()->GetWindowComponent();
    auto* resizable = dynamic_cast<juce::ResizableWindow*>(window);
    if (resizable != nullptr)
        resizable->setFullScreen(false);

    // 4. The window's size and place on the first display.
    const juce::Displays& displays = juce::Desktop::getInstance().getDisplays();
    if (!displays.displays.isEmpty())
    {
        const juce::Rectangle<int> area = displays.displays.getReference(0).userArea;
        const Command::WindowPlace place
            = Command::GetResetWindowPlace(area.getX(), area.getY(), area.getWidth(), area.getHeight());
        if (window != nullptr)
            window->setBounds(place.x, place.y, place.w, place.h);
        s.displayX = place.x;
        s.displayY = place.y;
        s.displayW = place.w;
        s.displayH = place.h;
        Layout_Main* layout = form != nullptr ? form->GetLayout() : nullptr;
        s.displayBar1 = 260;
        if (layout != nullptr)
            layout->SetBar1Position(260);
        s.displayBar2 = 260;
        if (layout != nullptr)
            layout->SetBar2Position(260);
    }

    // 5. The tool windows' places.
    s.displayLogW = 542;
    s.displayLogH = 480;
    s.displayCamW = 480;
    s.displayCamH = 310;
    s.displayDlgX = s.displayDlgY = -1;
    s.displayLogX = s.displayLogY = -1;
    s.displayCamX = s.displayCamY = -1;

    // 6. The panels.
    s.displayPanelPos = 1;
    if (form != nullptr)
        form->ShowPanelPosition(true);
    SetTicked(c, 179, true);
    c.Refresh();
    s.displayPanel3D = 1;
    if (form != nullptr)
        form->ShowPanel3D(true);
    SetTicked(c, 180, true);
    s.displayPanelGCode = 1;
    if (form != nullptr)
        form->ShowPanelGCode(true);
    SetTicked(c, 181, true);
    c.Refresh();
}

} // namespace

void RunViewCommandOnWindow(Command& c, int id)
{
    switch (id)
    {
        case 155: On_View_TopView(c); break;
        case 156: On_View_SideView(c); break;
        case 157: On_View_FrontView(c); break;
        case 158: On_View_PerspectiveView(c); break;
        case 159: On_View_ZoomIn(c); break;
        case 160: On_View_ZoomOut(c); break;
        case 161: On_View_ZoomPosition(c); break;
        case 162: On_View_ZoomPart(c); break;
        case 163: On_View_FollowPosition(c); break;
        case 164: On_View_CenterZero(c); break;
        case 166: On_View_Show_ShowGrid(c); break;
        case 167: On_View_Show_ShowAxesLines(c); break;
        case 168: On_View_Show_ShowAxesCenter(c); break;
        case 169: On_View_Show_ShowLimits(c); break;
        case 170: On_View_Show_ShowExtents(c); break;
        case 171: On_View_Show_ShowToolpathHistory(c); break;
        case 172: On_View_Show_ShowGauges(c); break;
        case 173: On_View_Show_ShowHoover(c); break;
        case 174: On_View_Show_ShowCompleted(c); break;
        case 175: On_View_Show_ShowDepthTest(c); break;
        case 176: On_View_Show_ShowMultisample(c); break;
        case 177: On_View_Show_ShowObjects(c); break;
        case 179: On_View_Panel_Position(c); break;
        case 180: On_View_Panel_3D(c); break;
        case 181: On_View_Panel_GCode(c); break;
        case 182: On_View_ResetWindows(c); break;
        default: break;
    }
}
