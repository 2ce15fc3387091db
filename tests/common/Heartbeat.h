#pragma once

// How the main thread answers: a timer that ticks every 50 ms keeps the longest wait between ticks.

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace testsupport {

class Heartbeat {
public:
    Heartbeat() {
        last_ = std::chrono::steady_clock::now();
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Beat(); });
        timer_.start(50);
    }
    std::chrono::milliseconds Longest() {
        Beat();
        return longest_;
    }

private:
    void Beat() {
        const auto now = std::chrono::steady_clock::now();
        longest_ = std::max(longest_, std::chrono::duration_cast<std::chrono::milliseconds>(now - last_));
        last_ = now;
    }
    QTimer timer_;
    std::chrono::steady_clock::time_point last_;
    std::chrono::milliseconds longest_{0};
};

}  // namespace testsupport
