#include "app/OpenExternal.h"

#include <cerrno>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

bool OpenExternal(const std::string& target)
{
    if (target.empty() || target[0] == '-' || target.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        return false;
    // Everything the child needs is made before the fork.
    std::string program = "xdg-open";
    std::string argument = target;
    char* argv[] = {program.data(), argument.data(), nullptr};
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        // The middle process ends at once; the opener is adopted by init.
        const pid_t opener = fork();
        if (opener == 0)
        {
            execvp(argv[0], argv);
            _exit(127);
        }
        _exit(opener < 0 ? 1 : 0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
