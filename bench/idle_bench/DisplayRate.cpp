/*
 * Gives the first RandR output a mode with a computed pixel clock when its current mode yields no
 * rate, then reads the rate back from the server. GiveDisplayRefreshRate opens its own connection,
 * lets Set make the changes and then judges by a second query, not by what Set returned. ModeRate
 * serves both steps: it decides whether a new mode is needed and whether the display reports a
 * rate afterwards. The X error handler is a separate, process-wide setting.
 */
#include "DisplayRate.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// The rate of the CRTC's mode in Hz, 0 when its mode has no timing.
double ModeRate(const XRRScreenResources& resources, RRMode id)
{
    for (int i = 0; i < resources.nmode; ++i) {
        const XRRModeInfo& m = resources.modes[i];
        // Both totals are checked because they are the divisor. A clock of 0 also gives 0.0, which
        // callers treat as no rate.
        if (m.id == id && m.hTotal > 0 && m.vTotal > 0)
            return (double)m.dotClock / ((double)m.hTotal * (double)m.vTotal);
    }
    return 0.0;
}

// True only when a new mode was accepted. A display that already has a rate gives false too, so
// false alone does not mean failure.
bool Set(Display* display, int hz)
{
    const Window root = DefaultRootWindow(display);
    int eventBase = 0, errorBase = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase)) {
        std::fprintf(stderr, "the display has no RandR\n");
        return false;
    }
    XRRScreenResources* resources = XRRGetScreenResources(display, root);
    if (resources == nullptr || resources->noutput < 1) {
        std::fprintf(stderr, "the display has no RandR output\n");
        if (resources != nullptr)
            XRRFreeScreenResources(resources);
        return false;
    }
    RROutput output = resources->outputs[0];
    XRROutputInfo* info = XRRGetOutputInfo(display, resources, output);
    // An output without a CRTC leaves this null, and then neither the mode nor the work area is
    // touched.
    XRRCrtcInfo* crtc = info != nullptr && info->crtc != 0 ? XRRGetCrtcInfo(display, resources, info->crtc) : nullptr;
    bool done = false;
    if (crtc == nullptr)
        std::fprintf(stderr, "the display's first output shows nothing\n");
    else if (ModeRate(*resources, crtc->mode) > 0.0)
        std::printf("the display reports %.2f Hz already\n", ModeRate(*resources, crtc->mode));
    else {
        // Blanking as a monitor's timing has it; the clock gives the rate.
        XRRModeInfo mode{};
        const std::string name = std::to_string(crtc->width) + "x" + std::to_string(crtc->height) + "@" +
                                 std::to_string(hz);
        mode.width = crtc->width;
        mode.height = crtc->height;
        mode.hSyncStart = crtc->width + 48;
        mode.hSyncEnd = crtc->width + 80;
        mode.hTotal = crtc->width + 160;
        mode.vSyncStart = crtc->height + 3;
        mode.vSyncEnd = crtc->height + 10;
        mode.vTotal = crtc->height + 40;
        // Inverse of ModeRate: 1280x1024 at 60 Hz has totals 1440 and 1064, so the clock is 1440 *
        // 1064 * 60 = 91929600, and dividing by the totals gives 60 again.
        mode.dotClock = (unsigned long)mode.hTotal * mode.vTotal * (unsigned long)hz;
        mode.name = const_cast<char*>(name.c_str());
        mode.nameLength = (unsigned int)name.size();
        // The order matters: a CRTC takes only a mode that its output already lists. Position,
        // rotation and size stay as they were.
        const RRMode id = XRRCreateMode(display, root, &mode);
        XRRAddOutputMode(display, output, id);
        done = XRRSetCrtcConfig(display, resources, info->crtc, CurrentTime, crtc->x, crtc->y, id, crtc->rotation,
                                &output, 1) == RRSetConfigSuccess;
        if (!done)
            std::fprintf(stderr, "the display refused the mode %s\n", name.c_str());
    }
    if (crtc != nullptr) {
        // JUCE reads RandR's modes only where a window manager put the work
        // area on the root window.
        const Atom workArea = XInternAtom(display, "_NET_WORKAREA", False);
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // An absent property comes back with type None, so the type check catches it; a work area
        // already set is kept.
        if (XGetWindowProperty(display, root, workArea, 0, 4, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) != Success ||
            type != XA_CARDINAL || items < 4) {
            // Xlib takes format 32 data as an array of long, even where long has 64 bits.
            const long area[4] = {0, 0, (long)crtc->width, (long)crtc->height};
            XChangeProperty(display, root, workArea, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(area), 4);
        }
        if (data != nullptr)
            XFree(data);
        XRRFreeCrtcInfo(crtc);
    }
    if (info != nullptr)
        XRRFreeOutputInfo(info);
    XRRFreeScreenResources(resources);
    XSync(display, False);
    return done;
}
} // namespace

void IgnoreXProtocolErrors()
{
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}

bool GiveDisplayRefreshRate(int hz)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no X display\n");
        return false;
    }
    // The result is left unused, since the query below settles both cases.
    Set(display, hz);
    // What JUCE will read.
    bool reports = false;
    // Fetched anew because ModeRate looks the mode up by id, and a list read before the change
    // would lack the new one.
    XRRScreenResources* resources = XRRGetScreenResources(display, DefaultRootWindow(display));
    if (resources != nullptr && resources->noutput > 0) {
        if (XRROutputInfo* info = XRRGetOutputInfo(display, resources, resources->outputs[0])) {
            if (XRRCrtcInfo* crtc = info->crtc != 0 ? XRRGetCrtcInfo(display, resources, info->crtc) : nullptr) {
                const double rate = ModeRate(*resources, crtc->mode);
                std::printf("the display reports %.2f Hz\n", rate);
                reports = rate > 0.0;
                XRRFreeCrtcInfo(crtc);
            }
            XRRFreeOutputInfo(info);
        }
    }
    if (resources != nullptr)
        XRRFreeScreenResources(resources);
    XCloseDisplay(display);
    return reports;
}
