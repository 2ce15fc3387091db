#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

// A file system frozen (as a snapshot tool freezes it) while the object lives: it answers every
// look at once and takes no write. Given `most`, it takes writes again after that at the latest: a
// window that a write holds is then let go, and the test fails on what it waited for instead of
// hanging.
class Frozen {
public:
    explicit Frozen(const std::string& folder, std::chrono::milliseconds most = std::chrono::milliseconds(0))
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        frozen_ = fd_ >= 0 && ::ioctl(fd_, FIFREEZE, 0) == 0;
        if (frozen_ && most.count() > 0)
            watchdog_ = std::thread([this, most] {
                std::unique_lock lock(mutex_);
                if (!over_.wait_for(lock, most, [this] { return ended_; })) ::ioctl(fd_, FITHAW, 0);
            });
    }
    ~Frozen() { Thaw(); }
    Frozen(const Frozen&) = delete;
    Frozen& operator=(const Frozen&) = delete;
    bool Holds() const { return frozen_; }
    void Thaw() {
        if (watchdog_.joinable()) {
            {
                std::lock_guard lock(mutex_);
                ended_ = true;
            }
            over_.notify_all();
            watchdog_.join();
        }
        if (frozen_) ::ioctl(fd_, FITHAW, 0);
        frozen_ = false;
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    bool frozen_ = false;
    std::mutex mutex_;
    std::condition_variable over_;
    bool ended_ = false;
    std::thread watchdog_;
};

}  // namespace testsupport
