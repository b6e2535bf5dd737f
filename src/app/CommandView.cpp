// The View menu: camera presets, zoom, follow and centre of the 3D view,
// what the view draws, the three main panels and the window reset. The work
// is the window's (ui/mainwindow/ViewCommands.cpp), reached through the
// window seam; without a window the handlers do nothing.

#include "app/Command.h"
#include "app/WindowSeam.h"

// Each handler passes its own fixed id to the window, through the same call that RunViewCommand
// makes for an id given at run time. A new id therefore has to fit the range tested there as well.
void Command::On_View_TopView() { Window::ViewCommand(*this, 155); }
void Command::On_View_SideView() { Window::ViewCommand(*this, 156); }
void Command::On_View_FrontView() { Window::ViewCommand(*this, 157); }
void Command::On_View_PerspectiveView() { Window::ViewCommand(*this, 158); }
void Command::On_View_ZoomIn() { Window::ViewCommand(*this, 159); }
void Command::On_View_ZoomOut() { Window::ViewCommand(*this, 160); }
void Command::On_View_ZoomPosition() { Window::ViewCommand(*this, 161); }
void Command::On_View_ZoomPart() { Window::ViewCommand(*this, 162); }
void Command::On_View_FollowPosition() { Window::ViewCommand(*this, 163); }
void Command::On_View_CenterZero() { Window::ViewCommand(*this, 164); }
void Command::On_View_Show_ShowGrid() { Window::ViewCommand(*this, 166); }
void Command::On_View_Show_ShowAxesLines() { Window::ViewCommand(*this, 167); }
void Command::On_View_Show_ShowAxesCenter() { Window::ViewCommand(*this, 168); }
void Command::On_View_Show_ShowLimits() { Window::ViewCommand(*this, 169); }
void Command::On_View_Show_ShowExtents() { Window::ViewCommand(*this, 170); }
void Command::On_View_Show_ShowToolpathHistory() { Window::ViewCommand(*this, 171); }
void Command::On_View_Show_ShowGauges() { Window::ViewCommand(*this, 172); }
void Command::On_View_Show_ShowHoover() { Window::ViewCommand(*this, 173); }
void Command::On_View_Show_ShowCompleted() { Window::ViewCommand(*this, 174); }
void Command::On_View_Show_ShowDepthTest() { Window::ViewCommand(*this, 175); }
void Command::On_View_Show_ShowMultisample() { Window::ViewCommand(*this, 176); }
void Command::On_View_Show_ShowObjects() { Window::ViewCommand(*this, 177); }
void Command::On_View_Panel_Position() { Window::ViewCommand(*this, 179); }
void Command::On_View_Panel_3D() { Window::ViewCommand(*this, 180); }
void Command::On_View_Panel_GCode() { Window::ViewCommand(*this, 181); }
void Command::On_View_ResetWindows() { Window::ViewCommand(*this, 182); }

// Picks a window size from the given area and centres it there. An area of 1920 x 1080 at 0,0
// gives 900 x 680 at 510,200.
Command::WindowPlace Command::GetResetWindowPlace(int x, int y, int w, int h)
{
    WindowPlace place;
    // The height chooses the step, and the width matters only in the tallest one. The bounds are
    // exclusive: a height of exactly 600 falls through to 640 x 480.
    if (h > 1000)
    {
        place.w = w > 1920 ? 1280 : 900;
        place.h = w > 1920 ? 720 : 680;
    }
    else if (h > 600)
    {
        place.w = 800;
        place.h = 600;
    }
    else if (h > 480)
    {
        place.w = 640;
        place.h = 480;
    }
    else
    {
        place.w = 600;
        place.h = 400;
    }
    // The area's own origin is added, so the window lands inside an area that does not start at 0:
    // for 1366 x 768 at 1920,0 the size is 800 x 600 and x is 1920 + 683 - 400 = 2203.
    place.x = x + w / 2 - place.w / 2;
    place.y = y + h / 2 - place.h / 2;
    return place;
}

// False tells the caller that the id is not a view command; 165 and 178 lie in the range but have
// no handler above. True says only that the id was passed on, not that a window acted on it.
bool Command::RunViewCommand(int id)
{
    if (id < 155 || id > 182 || id == 165 || id == 178)
        return false;
    Window::ViewCommand(*this, id);
    return true;
}
