// Mesa loads its driver with dlopen and unloads it at exit, so that its own
// allocations (kept for the life of the process) are reported as leaks from
// an unknown module. The test program keeps the GL libraries mapped (see
// KeepGLDriversLoaded) and leaves allocations inside them, and the visual
// list JUCE never frees, to the leak checker's suppressions.

#include "ui/view3d/GLDriverPin.h"

namespace SceneTest
{

void KeepGLDriversLoaded() { GLDriver::KeepLoaded(); }

} // namespace SceneTest

extern "C" const char* __lsan_default_suppressions()
{
    // JUCE's GL context on X11 takes a visual list from XGetVisualInfo and never frees it.
    return "leak:XGetVisualInfo\n"
           "leak:_dri.so\n"
           "leak:libGLX_mesa.so\n"
           "leak:libglapi.so\n"
           "leak:libLLVM\n";
}
