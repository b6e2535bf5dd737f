// Mesa loads its driver with dlopen and unloads it at exit, so that its own
// allocations (kept for the life of the process) are reported as leaks from
// an unknown module. The test program keeps the GL libraries mapped (see
// KeepGLDriversLoaded) and leaves allocations inside them, and the visual
// list JUCE never frees, to the leak checker's suppressions.

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

namespace SceneTest
{

void KeepGLDriversLoaded()
{
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            const char* name = info->dlpi_name;
            if (name != nullptr && (std::strstr(name, "/dri/") != nullptr || std::strstr(name, "libGLX") != nullptr ||
                                    std::strstr(name, "libglapi") != nullptr || std::strstr(name, "libLLVM") != nullptr ||
                                    std::strstr(name, "libgallium") != nullptr))
                static_cast<std::vector<std::string>*>(data)->push_back(name);
            return 0;
        },
        &names);
    for (const std::string& name : names)
        dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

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
