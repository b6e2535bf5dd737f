// Text commands: any bytes as one command of the pipe (the text up to the
// first NUL, read as the pipe's reader reads it: as UTF-8 when it is UTF-8,
// in the settings' code page otherwise) or of a command line.
// Queries print to standard output (sent to /dev/null here); actions are
// posted and run, with every command disabled and no window, panel or
// machine, so none of them reaches a file or the machine.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "FuzzSupport.h"
#include "app/Command.h"
#include "core/CodePage.h"
#include "core/SafeFile.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Command* command = [] {
        FuzzSupport::LoadDefaultSettings();
        const juce::File runtime = FuzzSupport::ScratchFolder().getChildFile("runtime");
        runtime.createDirectory();
        chmod(runtime.getFullPathName().toRawUTF8(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8(), 1);
        CHECK(std::freopen("/dev/null", "w", stdout) != nullptr);
        return new Command();
    }();
    if (size > 4096)
        return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    const int len = static_cast<int>(strnlen(bytes, size));
    const juce::String text = IsWellFormedUtf8(bytes, static_cast<size_t>(len)) ? juce::String::fromUTF8(bytes, len)
                                                                                : BytesToString(bytes, len);
    command->ProcessCommandLine(text, (size & 1) != 0);
    RunPostedCalls();
    return 0;
}
