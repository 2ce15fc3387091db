#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace testsupport {

// Runs its action once the time given has passed, unless ended first: a disk a test holds is let
// go then at the latest, so a test that fails goes on to fail instead of hanging.
class Watchdog {
public:
    Watchdog() = default;
    ~Watchdog() { End(); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    void Start(std::chrono::milliseconds most, std::function<void()> action) {
        thread_ = std::thread([this, most, action = std::move(action)] {
            std::unique_lock lock(mutex_);
            if (!over_.wait_for(lock, most, [this] { return ended_; })) action();
        });
    }
    bool Running() const { return thread_.joinable(); }
    // Ends it, its action not run if its time has not come.
    void End() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
        }
        over_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable over_;
    bool ended_ = false;
    std::thread thread_;
};

}  // namespace testsupport
