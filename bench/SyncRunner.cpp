/*
 * Starts a program through a small launcher process, times it and turns the outcome into a
 * RunResult. RunChild builds the argument and environment arrays, spawns the launcher and waits
 * for it, then reads two numbers the launcher left in a temporary file: the program's peak memory
 * and its wait status. The launcher's own exit status only tells whether the measurement worked;
 * success of the program is judged from the second number. When the program failed and a log was
 * kept, TailOfFile supplies the end of that log for the error text.
 */
#include "SyncRunner.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// An entry without '=' comes back whole, since find then gives npos; "PATH=/bin" gives "PATH".
std::string VarName(const std::string& entry)
{
    return entry.substr(0, entry.find('='));
}

// The inherited environment with the given entries put in place of those of the same names.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& overrides)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& o : overrides)
            replaced = replaced || VarName(o) == VarName(entry);
        if (!replaced)
            env.push_back(entry);
    }
    // Inherited entries of the same names were dropped above, so a lookup by name finds the
    // override and not the old value.
    env.insert(env.end(), overrides.begin(), overrides.end());
    return env;
}

// The launcher beside this benchmark's executable (see spawn/main.cpp).
std::string SpawnerPath()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    // readlink writes no terminating zero, so the length must come from n.
    std::string self(buf, size_t(n));
    return self.substr(0, self.rfind('/') + 1) + "velutra-bench-spawn";
}

// The result points into the strings' own buffers, so the vector passed in must outlive it and
// stay unchanged. The closing null pointer is how posix_spawn finds the end of the array.
std::vector<char*> Pointers(const std::vector<std::string>& strings)
{
    std::vector<char*> p;
    for (const std::string& s : strings)
        p.push_back(const_cast<char*>(s.c_str()));
    p.push_back(nullptr);
    return p;
}

} // namespace

RunResult RunChild(const std::vector<std::string>& argv, const ChildSetup& setup)
{
    RunResult result;
    // The launcher runs the program as its own child and reports its rusage in a file, so the peak is the
    // program's own and not the high-water mark this large process hands over through posix_spawn.
    const std::string spawner = SpawnerPath();
    // A writable array, because mkstemp puts the real name over the X's in place.
    char usagePath[] = "/tmp/velutra-bench-usage-XXXXXX";
    const int usageFd = mkstemp(usagePath);
    if (usageFd < 0) {
        result.error = QStringLiteral("mkstemp: %1").arg(QString::fromUtf8(strerror(errno)));
        return result;
    }
    ::close(usageFd);
    // The launcher takes the path of the usage file first, then the program and its arguments.
    std::vector<std::string> launched{spawner, usagePath};
    launched.insert(launched.end(), argv.begin(), argv.end());
    std::vector<char*> args = Pointers(launched);
    const std::vector<std::string> envStrings = MergedEnvironment(setup.env);
    std::vector<char*> envp = Pointers(envStrings);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (!setup.logPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, setup.logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The actions run in the order they were added: descriptor 1 must already be the log when
        // 2 is made a copy of it.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so rc is what goes to strerror, not errno.
    if (rc != 0) {
        result.error = QStringLiteral("cannot start %1: %2").arg(QString::fromStdString(spawner), QString::fromUtf8(strerror(rc)));
        ::unlink(usagePath);
        return result;
    }

    int status = 0;
    struct rusage usage {};
    // A signal handled by this process can interrupt the wait while the child still runs, so EINTR
    // just waits again.
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            result.error = QStringLiteral("wait4: %1").arg(QString::fromUtf8(strerror(errno)));
            ::unlink(usagePath);
            return result;
        }
    }
    result.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // An empty or unopened usage file leaves this at -1, which the check below takes as a failed
    // launcher.
    long maxRssKiB = -1;
    int programStatus = 0;
    {
        std::ifstream in(usagePath);
        in >> maxRssKiB >> programStatus;
    }
    ::unlink(usagePath);
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0) || maxRssKiB < 0) {
        result.error = QStringLiteral("the launcher %1 failed").arg(QString::fromStdString(spawner));
        return result;
    }
    // From here the same macros decode the program's status instead of the launcher's.
    status = programStatus;
    result.peakMiB = maxRssKiB / 1024.0;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        result.ok = true;
    else if (WIFEXITED(status))
        result.error = QStringLiteral("exited with code %1").arg(WEXITSTATUS(status));
    else
        result.error = QStringLiteral("killed by signal %1").arg(WTERMSIG(status));
    if (!result.ok && !setup.logPath.empty())
        result.error += QStringLiteral("; last lines of its output:\n") + QString::fromStdString(TailOfFile(setup.logPath));
    return result;
}

std::string TailOfFile(const std::string& path, int lines)
{
    std::ifstream in(path);
    std::deque<std::string> last;
    for (std::string line; std::getline(in, line);) {
        last.push_back(line);
        // Keeps at most `lines` entries in memory however long the file is: with 15, reading the
        // 16th line drops the first.
        if (int(last.size()) > lines)
            last.pop_front();
    }
    std::string out;
    for (const std::string& l : last)
        out += "    " + l + "\n";
    return out;
}
