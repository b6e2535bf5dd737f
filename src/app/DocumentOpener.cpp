// The detached "xdg-open" start: fork twice, so that the launcher becomes a
// child of init and the caller waits only for the short-lived middle process.

#include "app/DocumentOpener.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/Report.h"

bool OpenWithDefaultApplication(const juce::File& file)
{
    if (file == juce::File())
        return false;
    // Everything the children use is made before the fork: after it only
    // async-signal-safe calls run.
    const std::string path = file.getFullPathName().toStdString();
    char program[] = "xdg-open";
    std::string argument = path;
    char* const argv[] = {program, argument.data(), nullptr};
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);

    const pid_t middle = ::fork();
    if (middle < 0)
    {
        if (devNull >= 0)
            ::close(devNull);
        Report::Log("The default application could not be started for " + path);
        return false;
    }
    if (middle == 0)
    {
        ::setsid();
        const pid_t launcher = ::fork();
        if (launcher == 0)
        {
            if (devNull >= 0)
                ::dup2(devNull, STDIN_FILENO);
            ::execvp(program, argv);
            ::_exit(127);
        }
        ::_exit(launcher < 0 ? 1 : 0);
    }
    if (devNull >= 0)
        ::close(devNull);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR)
    {
    }
    const bool started = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!started)
        Report::Log("The default application could not be started for " + path);
    return started;
}
