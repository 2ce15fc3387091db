#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "common/Watchdog.h"

#include <chrono>
#include <string>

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
        if (frozen_ && most.count() > 0) watchdog_.Start(most, [fd = fd_] { ::ioctl(fd, FITHAW, 0); });
    }
    ~Frozen() { Thaw(); }
    Frozen(const Frozen&) = delete;
    Frozen& operator=(const Frozen&) = delete;
    bool Holds() const { return frozen_; }
    void Thaw() {
        watchdog_.End();
        if (frozen_) ::ioctl(fd_, FITHAW, 0);
        frozen_ = false;
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    bool frozen_ = false;
    Watchdog watchdog_;
};

}  // namespace testsupport
