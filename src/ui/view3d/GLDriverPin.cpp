/*
 * Walks the shared objects mapped into the process, picks those whose path matches a part of the
 * GL driver stack, and reopens each with flags that keep it mapped until the process ends.
 */
#include "ui/view3d/GLDriverPin.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

namespace GLDriver
{

void KeepLoaded()
{
    std::vector<std::string> names;
    // The walk only copies names, and the libraries are opened after it, so dlopen isn't called
    // from inside the callback. Returning 0 keeps the walk going to the last object.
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
    // RTLD_NOLOAD: only libraries already mapped; the added reference is never
    // dropped.
    for (const std::string& name : names)
        dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

} // namespace GLDriver
