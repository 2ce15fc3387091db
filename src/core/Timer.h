#pragma once

#include "core/Event.h"

#include <QObject>

#include <mutex>

class QTimer;

// A timer whose Action runs on the main thread. Created on the main thread; RunMode,
// SetRunMode, Period, SetPeriod and Reset may be called from any thread: settings made
// elsewhere take effect on the main thread through a queued call, and what they set is
// readable at once from every thread.
class Timer : public QObject {
    Q_OBJECT
public:
    enum class RunModes { Off = 0, Single = 1, Multiple = 2 };

    explicit Timer(QObject* parent = nullptr);
    ~Timer() override;

    // Single reads Off from the moment it fires, before Action runs.
    RunModes RunMode() const;
    // Arming restarts the countdown only when the timer was Off or changes mode; arming an
    // armed timer with the same mode leaves its countdown alone.
    void SetRunMode(RunModes mode);
    // Milliseconds; 0 fires as soon as the event loop runs. A change restarts an armed timer.
    int Period() const;
    void SetPeriod(int milliseconds);
    // Restarts the countdown of an armed timer; nothing when Off.
    void Reset();

    Event<void()> Action;

private:
    void Apply(bool restart);
    void Fired();
    void Schedule(bool restart);

    QTimer* timer_;
    mutable std::mutex mutex_;
    RunModes mode_ = RunModes::Off;
    int period_ = 1000;
};
