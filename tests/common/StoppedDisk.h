#pragma once

// A disk that stops answering, for the tests: a stick's FUSE server stopped (SIGSTOP), so that every
// call on its mount waits, as on a dying stick or a share whose server went away.

#include "common/FatImage.h"
#include "common/TestSupport.h"
#include "common/Watchdog.h"

#include <QDir>
#include <QString>

#include <dirent.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

namespace testsupport {

// FUSE options for a stick of which the kernel keeps nothing: every call on it goes to its server, as
// on a disk whose contents the system cannot cache (a network share).
constexpr const char* kUncachedStick = "entry_timeout=0,attr_timeout=0,negative_timeout=0";

// The process that serves a stick's image (0: none).
inline pid_t ServerOf(const std::string& image) { return FatImage::ServerOf(image); }

// Where each thread of a program stands, for a test that finds it still running when it should have
// ended: its name, its kernel wait and the kernel's stack of that wait.
inline std::string ThreadsOf(pid_t pid) {
    std::string text;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* dir = ::opendir(tasks.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            if (e->d_name[0] == '.') continue;
            const std::string task = tasks + "/" + e->d_name;
            text += std::string(e->d_name) + " " + readFile(task + "/comm") + "  wchan " + readFile(task + "/wchan") +
                    "\n" + readFile(task + "/stack");
        }
        ::closedir(dir);
    }
    return text;
}

// Whether every thread of a process has stopped: a stop signal is sent at once, but each thread stops
// only once it leaves what it was doing, and until then may still read a request from its disk.
inline bool AllThreadsStopped(pid_t pid) {
    bool all = true, any = false;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* dir = ::opendir(tasks.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            if (e->d_name[0] == '.') continue;
            const std::string stat = readFile(tasks + "/" + e->d_name + "/stat");
            const auto close = stat.rfind(')');
            const char state = close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
            any = true;
            all = all && (state == 'T' || state == 't');
        }
        ::closedir(dir);
    }
    return any && all;
}

inline std::atomic<pid_t> gStopped{0};

// A test that dies leaves no stopped server behind: every other test on the machine would wait on it.
inline void ResumeAndDie(int sig) {
    if (const pid_t server = gStopped.load()) ::kill(server, SIGCONT);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// How many requests a FUSE mount's server has been handed and not yet answered, read from a control
// file system mounted for the purpose (-1: unknown).
inline int FuseWaiting(dev_t device, const std::string& scratch) {
    const std::string control = scratch + "/fusectl";
    QDir().mkpath(QString::fromStdString(control));
    if (::mount("velutra-test-fusectl", control.c_str(), "fusectl", 0, nullptr) != 0) return -1;
    const std::string text = readFile(control + "/" + std::to_string(minor(device)) + "/waiting");
    ::umount2(control.c_str(), MNT_DETACH);
    return text.empty() ? -1 : std::stoi(text);
}

// The stick's server stopped while the object lives: the disk stops answering. It answers again when
// the object ends, and at the latest after `most`: a window the disk holds is then let go, and the test
// fails on what it waited for instead of hanging. It is stopped only with no request in its hands: a
// thread whose request the server has read waits for its answer even through the program's end, as
// the kernel has it, where one whose request waits to be read ends with the program.
class Stopped {
public:
    Stopped(pid_t server, const std::string& mount, const std::string& scratch, std::chrono::milliseconds most)
        : server_(server) {
        gStopped = server;
        for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) std::signal(sig, ResumeAndDie);
        struct stat st {};
        if (server > 0 && ::stat(mount.c_str(), &st) == 0) {
            for (int tries = 0; tries < 100 && !stopped_; ++tries) {
                if (::kill(server, SIGSTOP) != 0) break;
                for (int wait = 0; wait < 200 && !AllThreadsStopped(server); ++wait)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                stopped_ = AllThreadsStopped(server) && FuseWaiting(st.st_dev, scratch) <= 0;
                if (!stopped_) {
                    ::kill(server, SIGCONT);
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            }
        }
        watchdog_.Start(most, [server] { ::kill(server, SIGCONT); });
    }
    ~Stopped() { Resume(); }
    Stopped(const Stopped&) = delete;
    Stopped& operator=(const Stopped&) = delete;

    bool Holds() const { return stopped_; }
    void Resume() {
        if (!watchdog_.Running()) return;
        watchdog_.End();
        ::kill(server_, SIGCONT);
        gStopped = 0;
    }

private:
    pid_t server_;
    bool stopped_ = false;
    Watchdog watchdog_;
};

// Another disk mounted elsewhere while the object lives: the mount table changes.
class OtherMount {
public:
    explicit OtherMount(const std::string& at) : at_(at) {
        QDir().mkpath(QString::fromStdString(at));
        mounted_ = ::mount("velutra-test", at.c_str(), "tmpfs", 0, "size=1m") == 0;
    }
    ~OtherMount() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }

private:
    std::string at_;
    bool mounted_ = false;
};

}  // namespace testsupport
