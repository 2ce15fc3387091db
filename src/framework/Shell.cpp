/*
 * Runs one external program at a time and gathers its standard output and error in a single
 * buffer. Execute spawns the program, then Collect drains the pipe and reaps the process, on the
 * calling thread or on waiter_ in asynchronous mode; Finish publishes the outcome and wakes Close.
 * The mutex guards the running flag, pid, exit code and output. Asynchronous runs also post
 * Completed to the main thread, after Finish.
 */
#include "framework/Shell.h"

#include "framework/Exceptions.h"
#include "framework/MainThread.h"
#include "framework/NativeName.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

// Time a terminated process gets to end before it is killed.
constexpr int kGraceMs = 2000;

using Clock = std::chrono::steady_clock;

// A death by signal becomes 128 plus the signal number, as in shells: SIGKILL (9) gives 137.
int ExitCodeFromStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 128;
}

}  // namespace

Shell::Shell(QObject* parent) : QObject(parent) {}

Shell::~Shell() {
    {
        std::lock_guard lock(mutex_);
        if (running_ && pid_ > 0) kill(-pid_, SIGKILL);
    }
    // Joined with the lock released, because Collect and Finish take it on the waiter thread.
    // Destroying a thread that is still joinable would end the whole program.
    if (waiter_.joinable()) waiter_.join();
}

bool Shell::IsRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

int Shell::ExitCode() const {
    std::lock_guard lock(mutex_);
    return exitCode_;
}

QByteArray Shell::ResultBytes() const {
    std::lock_guard lock(mutex_);
    return output_;
}

QString Shell::Result() const { return FromNative(ResultBytes()); }

void Shell::Execute(const QString& program, const QStringList& arguments) {
    {
        std::lock_guard lock(mutex_);
        if (running_) throw RuntimeException(QStringLiteral("The shell is already running a process."));
    }
    if (waiter_.joinable()) waiter_.join();  // the previous asynchronous run has ended

    int fd = -1;
    QByteArray failure;
    bool started;
    {
        std::lock_guard lock(mutex_);
        running_ = true;
        exitCode_ = 0;
        output_.clear();
        // Spawning under the lock keeps Close from seeing a running shell without a pid.
        started = Spawn(program, arguments, &fd, &failure);
    }
    const bool async = mode_ == ExecuteModes::Asynchronous;
    if (!started) {
        // A failed start ends like a run: the error text becomes the output, and an asynchronous
        // caller still gets Completed.
        Finish(Outcome{CannotStartCode, failure});
        if (async) PostToMainThread([this] { Completed(); }, this);
        return;
    }
    if (!async) {
        Finish(Collect(fd, timeOut_));
        return;
    }
    // The time-out is copied here, so a later change does not touch this run. Assigning to waiter_
    // requires the join above, since replacing a joinable thread terminates the program.
    waiter_ = std::thread([this, fd, timeOut = timeOut_] {
        Finish(Collect(fd, timeOut));
        PostToMainThread([this] { Completed(); }, this);
    });
}

bool Shell::Spawn(const QString& program, const QStringList& arguments, int* outFd, QByteArray* failure) {
    const QByteArray programBytes = ToNative(program);
    std::vector<QByteArray> argBytes;
    argBytes.reserve(arguments.size() + 1);
    argBytes.push_back(programBytes);
    for (const QString& a : arguments) argBytes.push_back(ToNative(a));
    // The spawned program receives C strings, so an embedded NUL would silently cut an argument
    // short.
    for (const QByteArray& a : argBytes) {
        if (a.contains('\0')) {
            *failure = "cannot run " + programBytes + ": an argument contains a NUL character";
            return false;
        }
    }
    if (programBytes.isEmpty()) {
        *failure = "cannot run an unnamed program";
        return false;
    }
    std::vector<char*> argv;
    // These pointers lead into argBytes, which must stay unchanged until the spawn call returns.
    for (QByteArray& a : argBytes) argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    // Close-on-exec keeps the original descriptors out of the child; the copies made on 1 and 2
    // below do not carry the flag.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        *failure = "cannot run " + programBytes + ": " + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    // The child would otherwise inherit blocked and ignored signals, and could miss the SIGTERM
    // meant to end it. SIGKILL and SIGSTOP are left out because their handling cannot be changed.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // Its own process group, so Close reaches whatever the program starts in turn.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const bool searchPath = !programBytes.contains('/');
    const int err = searchPath ? posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ)
                               : posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must go, or the read in Collect would never reach end of file.
    close(pipeFds[1]);
    if (err != 0) {
        close(pipeFds[0]);
        *failure = "cannot run " + programBytes + ": " + std::strerror(err);
        return false;
    }
    pid_ = pid;
    *outFd = pipeFds[0];
    return true;
}

// Reads until every holder of the pipe's write end has closed it, including processes the program
// started. A timeOut of zero or less sets no limit. With 5000 and a silent program, SIGTERM goes
// out after 5 s and SIGKILL 2 s later; from then on poll waits without limit.
Shell::Outcome Shell::Collect(int fd, int timeOut) {
    Outcome outcome;
    const bool limited = timeOut > 0;
    Clock::time_point next = Clock::now() + std::chrono::milliseconds(timeOut);
    int stage = 0;  // 0 running, 1 terminated, 2 killed
    char buffer[65536];
    for (;;) {
        int wait = -1;
        if (limited && stage < 2) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
            // Clamped because poll takes a negative time as no limit.
            wait = left < 0 ? 0 : static_cast<int>(left);
        }
        pollfd p{fd, POLLIN, 0};
        const int r = poll(&p, 1, wait);
        if (r < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (r == 0) {  // time-out: terminate, then kill
            Signal(stage == 0 ? SIGTERM : SIGKILL);
            ++stage;
            next = Clock::now() + std::chrono::milliseconds(kGraceMs);
            continue;
        }
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            outcome.output.append(buffer, n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR && errno != EAGAIN) {
            break;
        }
    }
    close(fd);

    pid_t pid;
    {
        std::lock_guard lock(mutex_);
        pid = pid_;
    }
    // Wait without reaping first: until the reap (done under the lock) the pid cannot be
    // reused, so Close never signals a stranger.
    siginfo_t info;
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    std::lock_guard lock(mutex_);
    int status = 0;
    pid_t r;
    while ((r = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    outcome.exitCode = r == pid ? ExitCodeFromStatus(status) : 128;
    // Cleared under the same lock as the reap, so Signal, Close and the destructor find no pid to
    // signal. running_ stays true until Finish.
    pid_ = -1;
    return outcome;
}

void Shell::Signal(int sig) {
    std::lock_guard lock(mutex_);
    // A negative pid addresses the whole process group, whose id equals the child's pid.
    if (running_ && pid_ > 0) kill(-pid_, sig);
}

void Shell::Finish(const Outcome& outcome) {
    {
        std::lock_guard lock(mutex_);
        exitCode_ = outcome.exitCode;
        output_ = outcome.output;
        running_ = false;
    }
    ended_.notify_all();
}

// The caller's lock is released while waiting, which lets Finish clear running_. A negative time
// waits until the run ends.
void Shell::WaitEnded(std::unique_lock<std::mutex>& lock, int milliseconds) {
    if (milliseconds < 0)
        ended_.wait(lock, [this] { return !running_; });
    else
        ended_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return !running_; });
}

// Asks with SIGTERM, allows the grace time, then kills and waits for Finish. With running_ true
// but no pid, the process is already reaped, so only the wait remains.
void Shell::Close() {
    std::unique_lock lock(mutex_);
    if (!running_) return;
    if (pid_ > 0) kill(-pid_, SIGTERM);
    WaitEnded(lock, kGraceMs);
    if (!running_) return;
    if (pid_ > 0) kill(-pid_, SIGKILL);
    WaitEnded(lock, -1);
}
