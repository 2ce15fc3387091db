#include "core/Timer.h"

#include "core/MainThread.h"

#include <QTimer>

Timer::Timer(QObject* parent) : QObject(parent), timer_(new QTimer(this)) {
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(period_);
    connect(timer_, &QTimer::timeout, this, [this] { Fired(); });
}

Timer::~Timer() = default;

Timer::RunModes Timer::RunMode() const {
    std::lock_guard lock(mutex_);
    return mode_;
}

int Timer::Period() const {
    std::lock_guard lock(mutex_);
    return period_;
}

void Timer::SetRunMode(RunModes mode) {
    bool changed;
    {
        std::lock_guard lock(mutex_);
        changed = mode_ != mode;
        mode_ = mode;
    }
    Schedule(changed);
}

void Timer::SetPeriod(int milliseconds) {
    if (milliseconds < 0) milliseconds = 0;
    bool changed;
    {
        std::lock_guard lock(mutex_);
        changed = period_ != milliseconds;
        period_ = milliseconds;
    }
    if (changed) Schedule(true);
}

void Timer::Reset() { Schedule(true); }

void Timer::Schedule(bool restart) {
    if (IsMainThread())
        Apply(restart);
    else
        PostToMainThread([this, restart] { Apply(restart); }, this);
}

// Brings the QTimer in line with the stored settings; the stored values are the latest
// wishes of any thread, so a queued Apply that arrives late still does the right thing.
void Timer::Apply(bool restart) {
    RunModes mode;
    int period;
    {
        std::lock_guard lock(mutex_);
        mode = mode_;
        period = period_;
    }
    if (mode == RunModes::Off) {
        timer_->stop();
        return;
    }
    const bool single = mode == RunModes::Single;
    if (timer_->isActive() && !restart && timer_->isSingleShot() == single && timer_->interval() == period) return;
    timer_->setSingleShot(single);
    timer_->setInterval(period);
    timer_->start();
}

void Timer::Fired() {
    {
        std::lock_guard lock(mutex_);
        if (mode_ == RunModes::Off) return;  // switched off by another thread, not applied yet
        if (mode_ == RunModes::Single) mode_ = RunModes::Off;
    }
    Action();
}
