// The program: loads libbrevantic.so, which lies beside this executable, by
// its absolute path and hands the command line to its entry StartLib.
// A library or entry that cannot be loaded: the loader's message, exit 127.

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/StartLib.h"

namespace
{
// The folder of this executable, with a trailing "/"; empty when unknown.
std::string OwnFolder()
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    const std::string exe(path, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}
} // namespace

int main(int argc, char* argv[])
{
    const std::string folder = OwnFolder();
    if (folder.empty())
    {
        std::fprintf(stderr, "brevantic: cannot find the program's own folder\n");
        return 127;
    }
    const std::string library = folder + "libbrevantic.so";
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        std::fprintf(stderr, "brevantic: %s\n", ::dlerror());
        return 127;
    }
    auto* start = reinterpret_cast<decltype(&StartLib)>(::dlsym(handle, "StartLib"));
    if (start == nullptr)
    {
        std::fprintf(stderr, "brevantic: %s\n", ::dlerror());
        return 127;
    }
    return start(argc, argv);
}
