#include "host/StartLib.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "host/Application.h"
#include "host/ApplicationInstance.h"
#include "core/SafeFile.h"
#include "host/HostApi.h"
#include "settings/Profile.h"
#include "ui/toolkit/DisplayCheck.h"

// The host interface's running flag (host/HostApi.h), set around the main loop.
std::atomic<bool> gIsRunning{false};

namespace
{
std::atomic<bool> gInStartLib{false};

void WriteText(const char* text, size_t length)
{
    while (length > 0)
    {
        const ssize_t n = ::write(STDOUT_FILENO, text, length);
        if (n <= 0)
            return;
        text += n;
        length -= static_cast<size_t>(n);
    }
}

// Runs inside the signal handler: write and backtrace_symbols_fd never take
// the allocator's locks, so a crash inside the allocator cannot hang it.
void CrashReport(void*)
{
    static const char head[] = "CrashHandler:\n";
    WriteText(head, sizeof head - 1);
    void* frames[128];
    const int count = ::backtrace(frames, 128);
    ::backtrace_symbols_fd(frames, count, STDOUT_FILENO);
    WriteText("\n", 1);
}

// SIGTERM and SIGHUP become SIGINT on the message thread: the message
// manager's handler asks for the quit, and the signal wakes the thread's
// wait for events. pthread_kill is async-signal-safe.
pthread_t gMessageThread;
std::atomic<bool> gEndSignalsInstalled{false};
struct sigaction gEarlierTerm;
struct sigaction gEarlierHup;

void ForwardAsInterrupt(int)
{
    const int saved = errno;
    ::pthread_kill(gMessageThread, SIGINT);
    errno = saved;
}

// The base name of the running executable (the launcher), for the older flat
// layout's files.
juce::String LauncherName()
{
    const juce::File exe("/proc/self/exe");
    const juce::File target = exe.getLinkedTarget();
    return target.getFileNameWithoutExtension();
}
} // namespace

void HandleEndSignalsAsInterrupt()
{
    if (gEndSignalsInstalled.load())
        return;
    // Only where the message manager quits on SIGINT (a standalone start).
    struct sigaction interrupt{};
    if (::sigaction(SIGINT, nullptr, &interrupt) != 0 || (interrupt.sa_flags & SA_SIGINFO) != 0
        || interrupt.sa_handler == SIG_DFL || interrupt.sa_handler == SIG_IGN)
        return;
    gMessageThread = ::pthread_self();
    struct sigaction forward{};
    forward.sa_handler = &ForwardAsInterrupt;
    sigemptyset(&forward.sa_mask);
    forward.sa_flags = 0;
    ::sigaction(SIGTERM, &forward, &gEarlierTerm);
    ::sigaction(SIGHUP, nullptr, &gEarlierHup);
    // Started with SIGHUP ignored (nohup): it stays ignored.
    if ((gEarlierHup.sa_flags & SA_SIGINFO) != 0 || gEarlierHup.sa_handler != SIG_IGN)
        ::sigaction(SIGHUP, &forward, nullptr);
    gEndSignalsInstalled.store(true);
}

void RestoreEndSignals()
{
    if (!gEndSignalsInstalled.exchange(false))
        return;
    ::sigaction(SIGTERM, &gEarlierTerm, nullptr);
    ::sigaction(SIGHUP, &gEarlierHup, nullptr);
}

void InstallCrashHandler()
{
    // The first backtrace loads the unwinder; done here, not in the handler.
    void* frames[4];
    ::backtrace(frames, 4);
    juce::SystemStats::setApplicationCrashHandler(&CrashReport);
}

extern "C" int StartLib(int argc, char* argv[])
{
    if (gInStartLib.exchange(true))
        return -1;
    InstallCrashHandler();

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add(TextFromFileBytes(argv[i], std::strlen(argv[i])));

    const ApplicationInstance::ClaimResult claim = ApplicationInstance::ClaimOrHandOver(JoinCommandLine(arguments));
    if (claim.claim != ApplicationInstance::Claim::First)
    {
        int code = 0;
        if (claim.claim == ApplicationInstance::Claim::Failed)
        {
            std::fprintf(stderr, "Brevantic: the running instance was not reached: %s\n", claim.message.toRawUTF8());
            code = 1;
        }
        else if (claim.claim == ApplicationInstance::Claim::NotAllDone)
        {
            std::fprintf(stderr, "Brevantic: %s\n", claim.message.toRawUTF8());
            code = 2;
        }
        gInStartLib.store(false);
        return code;
    }
    if (claim.message.isNotEmpty())
        std::fprintf(stderr, "Brevantic: %s\n", claim.message.toRawUTF8());

    const char* why = nullptr;
    if (!CanOpenDisplay(&why))
    {
        std::fprintf(stderr, "Brevantic: %s\n", why);
        ApplicationInstance::Release();
        gInStartLib.store(false);
        return 1;
    }

    // JUCE takes the library for the executable: the application folder is
    // the library's, the launcher's name names the older layout's files.
    SetApplicationFolder({}, LauncherName());

    // One copy per profile, also for starts through another channel folder.
    const ProfileLocation profile = ResolveProfileLocation(FindProfileArgument(arguments));
    MakeProfileFolder(profile);
    const ApplicationInstance::ClaimResult guard
        = ApplicationInstance::ClaimProfile(profile.GetProfileFolder(), JoinCommandLine(arguments));
    if (guard.claim != ApplicationInstance::Claim::First)
    {
        const int code = guard.claim == ApplicationInstance::Claim::Failed       ? 1
                       : guard.claim == ApplicationInstance::Claim::NotAllDone ? 2
                                                                                : 0;
        if (code != 0)
            std::fprintf(stderr, "Brevantic: %s\n", guard.message.toRawUTF8());
        ApplicationInstance::Release();
        gInStartLib.store(false);
        return code;
    }
    if (guard.message.isNotEmpty())
        std::fprintf(stderr, "Brevantic: %s\n", guard.message.toRawUTF8());

    gIsRunning.store(true);
    juce::JUCEApplicationBase::createInstance = &CreateBrevanticApplication;
    const int code = juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
    RestoreEndSignals();
    gIsRunning.store(false);

    ApplicationInstance::Release();
    gInStartLib.store(false);
    return code;
}
