#pragma once

// The FUSE server of a stick (FatImage) stopped with SIGSTOP: every call on its mount then waits,
// as on a disk that stops answering. It is stopped only while each of its threads waits for a
// call, so no call is left half served (a call the server has taken can no longer be ended with
// the process that made it), and it always goes on again once this object ends, so a test that
// fails leaves no process waiting.

#include "common/FatImage.h"
#include "common/TestSupport.h"

#include <dirent.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>

namespace testsupport {

// A stick moved to a folder (below a side, say) while the object lives, and moved back before it
// goes; `at` is empty when it could not be moved.
struct MovedStick {
    std::string at, home;
    MovedStick(const std::string& stick, const std::string& folder) : home(stick) {
        if (::mount(stick.c_str(), folder.c_str(), nullptr, MS_MOVE, nullptr) == 0) at = folder;
    }
    ~MovedStick() {
        if (!at.empty()) ::mount(at.c_str(), home.c_str(), nullptr, MS_MOVE, nullptr);
    }
    MovedStick(const MovedStick&) = delete;
    MovedStick& operator=(const MovedStick&) = delete;
};

class SilentStick {
public:
    // The stick whose image is folder/fat.img.
    explicit SilentStick(const std::string& folder) : image_(folder + "/fat.img") {}
    ~SilentStick() { Resume(); }
    SilentStick(const SilentStick&) = delete;
    SilentStick& operator=(const SilentStick&) = delete;

    bool Stop() {
        pid_ = Server();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Stopped first, then looked at: a request read between a look and the stop would stay in
        // its hands, and a thread of the program waiting for its answer could not end even at exit.
        while (pid_ != 0 && std::chrono::steady_clock::now() < end) {
            if (::kill(pid_, SIGSTOP) != 0) return false;
            if (AllStopped() && Waiting()) return stopped_ = true;
            ::kill(pid_, SIGCONT);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    void Resume() {
        if (stopped_) ::kill(pid_, SIGCONT);
        stopped_ = false;
    }

private:
    // Whether every thread of the server has come to its stop (state T), within a short while.
    bool AllStopped() const {
        const std::string tasks = "/proc/" + std::to_string(pid_) + "/task";
        for (int tries = 0; tries < 200; ++tries) {
            DIR* dir = ::opendir(tasks.c_str());
            if (!dir) return false;
            bool all = true;
            while (dirent* e = ::readdir(dir)) {
                if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
                const std::string stat = readFile(tasks + "/" + e->d_name + "/stat");
                const auto close = stat.rfind(')');
                all = all && close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'T';
            }
            ::closedir(dir);
            if (all) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Each thread of the server sleeps in read(2) on the FUSE device, or in a futex (the main thread
    // of a server that serves calls on several): no call is being served.
    bool Waiting() const {
        const std::string tasks = "/proc/" + std::to_string(pid_) + "/task";
        DIR* dir = ::opendir(tasks.c_str());
        if (!dir) return false;
        bool waiting = true, reading = false;
        while (dirent* e = ::readdir(dir)) {
            if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
            const std::string call = readFile(tasks + "/" + e->d_name + "/syscall");
            reading = reading || call.rfind("0 ", 0) == 0;
            waiting = waiting && (call.rfind("0 ", 0) == 0 || call.rfind("202 ", 0) == 0);
        }
        ::closedir(dir);
        return reading && waiting;
    }
    pid_t Server() const { return FatImage::ServerOf(image_); }

    std::string image_;
    pid_t pid_ = 0;
    bool stopped_ = false;
};

// Two shares that do not answer (as network disks switched off), mounted at two folders while the
// object lives: each a stick of its own moved there, its server stopped. They answer again and go
// back before it ends. Holds() says whether both are in place and silent. `options` are the sticks'
// FUSE mount options (kUncachedStick: even a look at a share's top waits).
class SilentShares {
public:
    SilentShares(const std::string& first, const std::string& second, const std::string& options = "")
        : firstStick_(firstPlace_.path(), options), secondStick_(secondPlace_.path(), options),
          firstMoved_(firstStick_.Folder(), first), secondMoved_(secondStick_.Folder(), second),
          firstServer_(firstPlace_.path()), secondServer_(secondPlace_.path()) {
        holds_ = !firstMoved_.at.empty() && !secondMoved_.at.empty() && firstServer_.Stop() && secondServer_.Stop();
    }
    SilentShares(const SilentShares&) = delete;
    SilentShares& operator=(const SilentShares&) = delete;
    bool Holds() const { return holds_; }

private:
    TempDir firstPlace_, secondPlace_;
    FatImage firstStick_, secondStick_;
    MovedStick firstMoved_, secondMoved_;
    SilentStick firstServer_, secondServer_;
    bool holds_ = false;
};

}  // namespace testsupport
