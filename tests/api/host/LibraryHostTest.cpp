// A host of the built library: it loads libbrevantic.so at run time, finds
// every export under its plain C name and calls it before the application
// has made any of its objects.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

// The host's one header; only its declarations are used (the functions come
// from the loaded library).
#include "host/HostApi.h"
#include "settings/SettingsStruct.h"

namespace
{
// The local static makes dlopen run once, on the first call, and the tests share that one handle.
// A failed load is kept too: later calls return the same null and do not try again. The handle is
// never closed, so addresses taken from it stay valid until the process ends.
void* Library()
{
    // RTLD_NOW binds every function the library needs at load, so an unresolved one fails here and
    // not in the middle of a test. RTLD_LOCAL keeps its symbols out of the global scope, so they
    // are found through the handle.
    static void* handle = dlopen(BREVANTIC_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    return handle;
}

// Null means either that the library did not load or that it lacks the name. The handle is checked
// first because glibc takes a null handle as RTLD_DEFAULT and would search the test program
// itself.
void* Resolve(const char* name)
{
    void* handle = Library();
    return handle != nullptr ? dlsym(handle, name) : nullptr;
}

// The export of that name, typed as the header declares it.
#define EXPORT(name) reinterpret_cast<decltype(&name)>(Resolve(#name))

// Kept by hand: an export added to the library is checked by name only once it is listed here.
const char* const kNames[] = {
    "GetIsRunning",
    "GetIsReady",
    "GetSettings",
    "cmd_RegisterCallback",
    "cmd_Refresh",
    "eng_GetInterpolatorOutputCB",
    "eng_RegisterInterpolator",
    "eng_GetBufferSize",
    "eng_GetBufferFull",
    "eng_GetBufferFree",
    "eng_GetBufferUnread",
    "eng_GetWriteIdx",
    "eng_GetFreeIdx",
    "eng_GetReadIdx",
    "eng_Read",
    "eng_Peek",
    "eng_SetReadIdx",
    "eng_Free",
    "eng_FreeUnread",
    "eng_GetJogDir",
    "eng_GetSpindleRPM",
    "eng_SpindleReverse",
    "eng_SpindleStop",
    "eng_GetCtrlAbort",
    "eng_SetCtrlAbort",
    "eng_GetCtrl",
    "eng_SetCtrlPauseBegin",
    "eng_SetCtrlPause",
    "eng_SetCtrlPauseEnd",
    "eng_SetCtrlPauseNone",
    "eng_SetCtrlStopSoftBegin",
    "eng_SetCtrlStopSoft",
    "eng_SetCtrlStopSoftNone",
    "eng_SetCtrlStopHardBegin",
    "eng_SetCtrlStopHard",
    "eng_SetCtrlStopHardNone",
    "machine_Update",
    "machine_GetControllerType",
    "machine_GetControllerSerial",
    "machine_GetControllerVersion",
    "machine_IsControllerBufferAvailable",
    "machine_IsControllerBufferEmpty",
    "kinematics_GetName",
    "kinematics_GetIdx",
    "kinematics_Forward",
    "kinematics_Inverse",
    "kinematics_Limits",
};

void CommandSeen(int) {}
} // namespace

TEST(LibraryHost, ResolvesEveryExportByItsPlainName)
{
    ASSERT_NE(nullptr, Library()) << dlerror();
    // EXPECT and not ASSERT, so one run reports every missing name.
    for (const char* name : kNames)
        EXPECT_NE(nullptr, Resolve(name)) << name;
}

TEST(LibraryHost, NeutralValuesBeforeTheApplicationRuns)
{
    ASSERT_NE(nullptr, Library()) << dlerror();
    EXPECT_FALSE(EXPORT(GetIsRunning)());
    EXPECT_FALSE(EXPORT(GetIsReady)());

    EXPORT(cmd_RegisterCallback)(&CommandSeen);
    EXPORT(cmd_Refresh)();

    EXPECT_EQ(nullptr, EXPORT(eng_GetInterpolatorOutputCB)());
    EXPORT(eng_RegisterInterpolator)(nullptr);
    // One array type holds them all, so an export whose declaration in the header stops being
    // int() breaks the build here.
    int (*const counts[])() = {EXPORT(eng_GetBufferSize), EXPORT(eng_GetBufferFull), EXPORT(eng_GetBufferFree),
                               EXPORT(eng_GetBufferUnread), EXPORT(eng_GetWriteIdx), EXPORT(eng_GetFreeIdx),
                               EXPORT(eng_GetReadIdx), EXPORT(eng_GetCtrlAbort), EXPORT(eng_GetCtrl),
                               EXPORT(machine_GetControllerType), EXPORT(machine_GetControllerSerial),
                               EXPORT(machine_GetControllerVersion), EXPORT(kinematics_GetIdx)};
    for (auto count : counts)
        EXPECT_EQ(0, count());
    EXPECT_EQ(nullptr, EXPORT(eng_Read)());
    EXPECT_EQ(nullptr, EXPORT(eng_Peek)(0));
    // These return nothing, so the check is that the calls come back. Index 3 lies outside a
    // buffer whose size was just read as 0.
    EXPORT(eng_SetReadIdx)(3);
    EXPORT(eng_Free)(3);
    EXPORT(eng_FreeUnread)();

    // Starts at 5.0 so that the 0.0 below proves the export wrote it.
    double speed = 5.0;
    EXPECT_EQ(0u, EXPORT(eng_GetJogDir)(&speed));
    EXPECT_EQ(0.0, speed);
    EXPECT_EQ(0u, EXPORT(eng_GetJogDir)(nullptr));
    EXPECT_EQ(0.0, EXPORT(eng_GetSpindleRPM)());

    // The value is dropped: 122 goes in and 0 is read back.
    EXPORT(eng_SetCtrlAbort)(122);
    EXPECT_EQ(0, EXPORT(eng_GetCtrlAbort)());
    bool (*const requests[])() = {EXPORT(eng_SpindleReverse),       EXPORT(eng_SpindleStop),
                                  EXPORT(eng_SetCtrlPauseBegin),    EXPORT(eng_SetCtrlPause),
                                  EXPORT(eng_SetCtrlPauseEnd),      EXPORT(eng_SetCtrlPauseNone),
                                  EXPORT(eng_SetCtrlStopSoftBegin), EXPORT(eng_SetCtrlStopSoft),
                                  EXPORT(eng_SetCtrlStopSoftNone),  EXPORT(eng_SetCtrlStopHardBegin),
                                  EXPORT(eng_SetCtrlStopHard),      EXPORT(eng_SetCtrlStopHardNone),
                                  EXPORT(machine_IsControllerBufferAvailable),
                                  EXPORT(machine_IsControllerBufferEmpty)};
    for (auto request : requests)
        EXPECT_FALSE(request());
    EXPORT(machine_Update)();

    // The filler shows that a result of 0 leaves the buffer untouched, without even a terminator,
    // so a caller must not read it as a string then.
    std::vector<wchar_t> name(300, L'#');
    EXPECT_EQ(0, EXPORT(kinematics_GetName)(name.data()));
    EXPECT_EQ(std::vector<wchar_t>(300, L'#'), name);
    const double from[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // -1 occurs nowhere in the input, so both a cleared output and a copied input would show.
    double to[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    EXPECT_FALSE(EXPORT(kinematics_Forward)(from, to));
    EXPECT_FALSE(EXPORT(kinematics_Inverse)(from, to));
    for (double v : to)
        EXPECT_EQ(-1.0, v);
    EXPECT_EQ(0, EXPORT(kinematics_Limits)(nullptr, nullptr, nullptr, nullptr));
}

// The settings record is there from the library's load on, at one address,
// all zero until a profile is loaded.
TEST(LibraryHost, SettingsRecordIsStable)
{
    ASSERT_NE(nullptr, Library()) << dlerror();
    SettingsStruct* settings = EXPORT(GetSettings)();
    ASSERT_NE(nullptr, settings);
    EXPECT_EQ(settings, EXPORT(GetSettings)());

    const auto* bytes = reinterpret_cast<const unsigned char*>(settings);
    std::vector<unsigned char> zero(sizeof(SettingsStruct), 0);
    EXPECT_EQ(0, std::memcmp(bytes, zero.data(), zero.size()));

    // What the host writes there, the library's record holds.
    settings->jogSpeed = 12.5;
    EXPECT_EQ(12.5, EXPORT(GetSettings)()->jogSpeed);
    // The library stays loaded between tests, so the record keeps what is written. Without this
    // reset, a repeated run in the same process would fail the all-zero comparison above.
    settings->jogSpeed = 0.0;
}
