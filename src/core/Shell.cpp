#include "core/Shell.h"

#include "core/Exceptions.h"
#include "core/MainThread.h"
#include "core/NativeName.h"

#include <fcntl.h>
#include <poll.h>
#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

// Time a terminated process gets to end before it is killed.
constexpr int kGraceMs = 2000;

using Clock = std::chrono::steady_clock;

int ExitCodeFromStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 128;
}

// The file a program name stands for: a name without "/" is looked up in PATH. "" when none.
QByteArray FindProgram(const QByteArray& program) {
    if (program.contains('/')) return program;
    QByteArray path = qgetenv("PATH");
    if (path.isEmpty()) path = "/usr/local/bin:/usr/bin:/bin";
    for (const QByteArray& dir : path.split(':')) {
        const QByteArray candidate = (dir.isEmpty() ? QByteArray(".") : dir) + '/' + program;
        struct stat st;
        if (::stat(candidate.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.constData(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// What a process shows of itself in /proc: reading it never asks a disk.
QByteArray ProcText(const QByteArray& path) {
    const int fd = open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char text[512];
    const ssize_t n = read(fd, text, sizeof text);
    close(fd);
    return n > 0 ? QByteArray(text, qsizetype(n)).trimmed() : QByteArray();
}

QByteArray ProcLink(const QByteArray& path) {
    char target[PATH_MAX];
    const ssize_t n = readlink(path.constData(), target, sizeof target);
    return n > 0 ? QByteArray(target, qsizetype(n)) : QByteArray();
}

// The string at `address` in the memory of process `pid` ("" when it cannot be read).
QByteArray StringAt(const QByteArray& pid, unsigned long address) {
    if (address == 0) return {};
    const int fd = open(("/proc/" + pid + "/mem").constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    QByteArray text;
    char chunk[512];
    // Read a page's end at most at a time: the page after the string may not be mapped.
    while (text.size() < PATH_MAX) {
        const unsigned long at = address + (unsigned long)text.size();
        const size_t most = std::min<size_t>(sizeof chunk, 4096 - at % 4096);
        const ssize_t n = pread(fd, chunk, most, off_t(at));
        if (n <= 0) break;
        const char* end = static_cast<const char*>(memchr(chunk, '\0', size_t(n)));
        text.append(chunk, end ? qsizetype(end - chunk) : qsizetype(n));
        if (end) {
            close(fd);
            return text;
        }
    }
    close(fd);
    return {};
}

// How a system call names what it works on: a descriptor (its first argument), a path relative
// to a folder's descriptor (its first two), or a path (its first). Calls on no file: none.
enum class Names { None, Descriptor, AtPath, Path };

Names NamedBy(long call) {
    static const long descriptor[] = {SYS_read, SYS_write, SYS_pread64, SYS_pwrite64, SYS_readv, SYS_writev,
                                      SYS_preadv, SYS_pwritev, SYS_preadv2, SYS_pwritev2, SYS_fstat, SYS_fstatfs,
                                      SYS_fsync, SYS_fdatasync, SYS_ftruncate, SYS_fallocate, SYS_getdents64,
                                      SYS_lseek, SYS_ioctl, SYS_copy_file_range, SYS_fchmod, SYS_fchown,
                                      SYS_fgetxattr, SYS_fsetxattr, SYS_flistxattr, SYS_fremovexattr, SYS_close,
                                      SYS_flock, SYS_fadvise64, SYS_sync_file_range, SYS_fchdir};
    static const long atPath[] = {SYS_openat, SYS_newfstatat, SYS_statx, SYS_unlinkat, SYS_mkdirat, SYS_mknodat,
                                  SYS_fchmodat, SYS_fchownat, SYS_faccessat, SYS_utimensat, SYS_readlinkat,
                                  SYS_renameat2, SYS_linkat, SYS_name_to_handle_at,
#ifdef SYS_openat2
                                  SYS_openat2,
#endif
#ifdef SYS_faccessat2
                                  SYS_faccessat2,
#endif
#ifdef SYS_renameat
                                  SYS_renameat,
#endif
    };
    static const long path[] = {SYS_truncate, SYS_statfs, SYS_getxattr, SYS_lgetxattr, SYS_setxattr,
                                SYS_lsetxattr, SYS_listxattr, SYS_llistxattr, SYS_removexattr, SYS_lremovexattr,
                                SYS_chdir,
#ifdef SYS_open
                                SYS_open, SYS_creat, SYS_stat, SYS_lstat, SYS_access, SYS_mkdir, SYS_rmdir,
                                SYS_unlink, SYS_chmod, SYS_chown, SYS_lchown, SYS_readlink, SYS_utime, SYS_utimes,
                                SYS_rename, SYS_link,
#endif
    };
    const auto in = [call](const auto& calls) {
        return std::find(std::begin(calls), std::end(calls), call) != std::end(calls);
    };
    return in(descriptor) ? Names::Descriptor : in(atPath) ? Names::AtPath : in(path) ? Names::Path : Names::None;
}

// The place named by the call a thread of process `pid` is inside, from its /proc/<pid>/task/<tid>
// ("": a call on no file, or none).
QByteArray CallPlace(const QByteArray& pid, const QByteArray& task) {
    // "<call> <arguments...> <stack> <counter>" while inside a call; "running", or "-1 ...", if not.
    const QByteArray syscall = task + "/syscall";
    const QByteArray call = ProcText(syscall);
    const QList<QByteArray> words = call.split(' ');
    if (words.size() < 3) return {};
    bool ok = false;
    const Names names = NamedBy(words[0].toLong(&ok));
    if (!ok || names == Names::None) return {};
    const unsigned long first = words[1].toULong(nullptr, 16), second = words[2].toULong(nullptr, 16);
    const QByteArray process = "/proc/" + pid;
    const auto descriptor = [&process](unsigned long fd) {
        return ProcLink(int(fd) == AT_FDCWD ? process + "/cwd" : process + "/fd/" + QByteArray::number(int(fd)));
    };
    QByteArray place;
    if (names == Names::Descriptor) {
        place = descriptor(first);
    } else {
        // A path relative to the folder's descriptor, or to the process's folder. A call given no
        // path (or an empty one, as fstatat with AT_EMPTY_PATH) works on the descriptor itself.
        const QByteArray named = StringAt(pid, names == Names::AtPath ? second : first);
        const QByteArray folder = names == Names::AtPath ? descriptor(first) : ProcLink(process + "/cwd");
        place = named.startsWith('/') ? named : named.isEmpty() ? folder : folder + '/' + named;
    }
    // A pipe or a socket names no file; a call that has returned meanwhile may have left another's
    // memory.
    if (!place.startsWith('/') || ProcText(syscall) != call) return {};
    return place;
}

// WaitsOn for process `pid` and those it started, these first: the work is the deepest one's.
QByteArray ProcessWaitsOn(const QByteArray& pid, int depth) {
    const QByteArray tasks = "/proc/" + pid + "/task";
    std::vector<QByteArray> threads;
    if (DIR* dir = opendir(tasks.constData())) {
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') threads.push_back(tasks + '/' + entry->d_name);
        closedir(dir);
    }
    if (depth < 8)
        for (const QByteArray& thread : threads)
            for (const QByteArray& child : ProcText(thread + "/children").split(' '))
                if (!child.isEmpty())
                    if (QByteArray place = ProcessWaitsOn(child, depth + 1); !place.isEmpty()) return place;
    for (const QByteArray& thread : threads)
        if (QByteArray place = CallPlace(pid, thread); !place.isEmpty()) return place;
    return {};
}

// Puts fd at target for the program to inherit.
void Place(int fd, int target) {
    if (fd == target) fcntl(fd, F_SETFD, 0);
    else dup2(fd, target);
}

// The forked child, up to the program: async-signal-safe calls only.
[[noreturn]] void RunChild(const char* file, char* const* argv, char* const* envp, int out, int errPipe,
                           pid_t parent) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
    setpgid(0, 0);
    // Dies with the thread that started it: the main thread, or a caller waiting for the end.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(Shell::CannotStartCode);  // the application is already gone
    const int nul = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nul >= 0) Place(nul, 0);
    Place(out, 1);
    Place(out, 2);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(file, argv, envp);
    const int err = errno;
    if (write(errPipe, &err, sizeof err) < 0) {
    }
    _exit(Shell::CannotStartCode);
}

}  // namespace

Shell::Shell(QObject* parent) : QObject(parent) {}

Shell::~Shell() {
    {
        std::lock_guard lock(mutex_);
        if (running_ && pid_ > 0) kill(-pid_, SIGKILL);
    }
    std::lock_guard lock(waiterMutex_);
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

void Shell::SetEnvironmentVariable(const QString& name, const QString& value) {
    std::lock_guard lock(mutex_);
    environment_.insert(ToNative(name), ToNative(value));
}

void Shell::Execute(const QString& program, const QStringList& arguments) {
    {
        std::lock_guard lock(mutex_);
        if (running_) throw RuntimeException(QStringLiteral("The shell is already running a process."));
    }
    {
        std::lock_guard lock(waiterMutex_);
        if (waiter_.joinable()) waiter_.join();  // the previous asynchronous run has ended
    }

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
        Finish(Outcome{CannotStartCode, failure});
        if (async) PostToMainThread([this] { Completed(); }, this);
        return;
    }
    if (!async) {
        Finish(Collect(fd, timeOut_));
        return;
    }
    std::lock_guard waiterLock(waiterMutex_);
    waiter_ = std::thread([this, fd, timeOut = timeOut_] {
        Finish(Collect(fd, timeOut));
        // Joined as soon as it is done: no thread of a run that has ended is left for a later
        // process (a fork) to wait on. Only this one: another may have been started meanwhile.
        PostToMainThread(
            [this, self = std::this_thread::get_id()] {
                {
                    std::lock_guard lock(waiterMutex_);
                    if (waiter_.joinable() && waiter_.get_id() == self) waiter_.join();
                }
                Completed();
            },
            this);
    });
}

bool Shell::Spawn(const QString& program, const QStringList& arguments, int* outFd, QByteArray* failure) {
    const QByteArray programBytes = ToNative(program);
    std::vector<QByteArray> argBytes;
    argBytes.reserve(arguments.size() + 1);
    argBytes.push_back(programBytes);
    for (const QString& a : arguments) argBytes.push_back(ToNative(a));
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
    const QByteArray file = FindProgram(programBytes);
    if (file.isEmpty()) {
        *failure = "cannot run " + programBytes + ": " + std::strerror(ENOENT);
        return false;
    }
    std::vector<char*> argv;
    for (QByteArray& a : argBytes) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The application's environment, with the values set for this shell in place of its own.
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) {
        const char* equals = std::strchr(*e, '=');
        const QByteArray name = equals ? QByteArray(*e, equals - *e) : QByteArray(*e);
        if (!environment_.contains(name)) envp.push_back(*e);
    }
    std::vector<QByteArray> own;
    for (auto it = environment_.cbegin(); it != environment_.cend(); ++it) own.push_back(it.key() + '=' + it.value());
    for (QByteArray& e : own) envp.push_back(e.data());
    envp.push_back(nullptr);

    int pipeFds[2];
    int errFds[2];  // an exec failure comes back through it; a success closes it
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        *failure = "cannot run " + programBytes + ": " + std::strerror(errno);
        return false;
    }
    if (pipe2(errFds, O_CLOEXEC) != 0) {
        *failure = "cannot run " + programBytes + ": " + std::strerror(errno);
        close(pipeFds[0]);
        close(pipeFds[1]);
        return false;
    }
    // fork + exec rather than posix_spawn: only a forked child can ask to die with us, so a
    // copy never goes on writing after the application was killed.
    const pid_t parent = getpid();
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    const pid_t pid = fork();
    if (pid == 0) RunChild(file.constData(), argv.data(), envp.data(), pipeFds[1], errFds[1], parent);
    const int forkErr = errno;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    close(pipeFds[1]);
    close(errFds[1]);
    if (pid < 0) {
        close(pipeFds[0]);
        close(errFds[0]);
        *failure = "cannot run " + programBytes + ": " + std::strerror(forkErr);
        return false;
    }
    // Its own process group, so Close reaches whatever the program starts in turn (set on both
    // sides: whichever comes first).
    setpgid(pid, pid);
    int execErr = 0;
    ssize_t n;
    while ((n = read(errFds[0], &execErr, sizeof execErr)) < 0 && errno == EINTR) {
    }
    close(errFds[0]);
    if (n == ssize_t(sizeof execErr)) {
        close(pipeFds[0]);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        *failure = "cannot run " + programBytes + ": " + std::strerror(execErr);
        return false;
    }
    pid_ = pid;
    *outFd = pipeFds[0];
    return true;
}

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
    pid_ = -1;
    return outcome;
}

void Shell::Signal(int sig) {
    std::lock_guard lock(mutex_);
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

void Shell::WaitEnded(std::unique_lock<std::mutex>& lock, int milliseconds) {
    if (milliseconds < 0)
        ended_.wait(lock, [this] { return !running_; });
    else
        ended_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return !running_; });
}

void Shell::Terminate() {
    std::lock_guard lock(mutex_);
    if (running_ && pid_ > 0) kill(-pid_, SIGTERM);
}

bool Shell::WaitFor(std::chrono::milliseconds most) {
    std::unique_lock lock(mutex_);
    WaitEnded(lock, int(std::max<std::chrono::milliseconds::rep>(most.count(), 0)));
    return !running_;
}

std::uint64_t Shell::Ran() const {
    pid_t pid;
    {
        std::lock_guard lock(mutex_);
        if (!running_ || pid_ <= 0) return 0;
        pid = pid_;
    }
    // Read without the lock: a process reaped meanwhile leaves a file that cannot be opened, or
    // one of a stranger whose figure differs, which tells only that something ran.
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/schedstat";
    const int fd = open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[128];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return 0;
    text[n] = '\0';
    return std::strtoull(text, nullptr, 10);
}

QByteArray Shell::WaitsOn() const {
    pid_t pid;
    {
        std::lock_guard lock(mutex_);
        if (!running_ || pid_ <= 0) return {};
        pid = pid_;
    }
    // Read without the lock, as Ran: a process reaped meanwhile shows nothing, or a stranger's
    // call for a moment.
    return ProcessWaitsOn(QByteArray::number(pid), 0);
}

void Shell::Close() {
    std::unique_lock lock(mutex_);
    if (!running_) return;
    if (pid_ > 0) kill(-pid_, SIGTERM);
    WaitEnded(lock, kGraceMs);
    if (!running_) return;
    if (pid_ > 0) kill(-pid_, SIGKILL);
    WaitEnded(lock, -1);
}
