#include "SyncRunner.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

RunResult RunChild(const std::vector<std::string>& argv)
{
    RunResult result;
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        result.error = QStringLiteral("cannot start %1: %2").arg(QString::fromStdString(argv[0]), QString::fromUtf8(strerror(rc)));
        return result;
    }

    int status = 0;
    struct rusage usage {};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            result.error = QStringLiteral("wait4: %1").arg(QString::fromUtf8(strerror(errno)));
            return result;
        }
    }
    result.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    result.peakMiB = usage.ru_maxrss / 1024.0;  // KiB on Linux
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        result.ok = true;
    else if (WIFEXITED(status))
        result.error = QStringLiteral("exited with code %1").arg(WEXITSTATUS(status));
    else
        result.error = QStringLiteral("killed by signal %1").arg(WTERMSIG(status));
    return result;
}
