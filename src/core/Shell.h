#pragma once

#include "core/Event.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// A child process started from a program and an argument list, never through a command
// interpreter: each argument reaches the program as exactly the bytes ToNative gives.
// Standard output and error are collected together into Result.
// Created on the main thread (Completed is delivered there); every other call may be made from
// any thread. The process is killed when the thread that executed it ends (the whole application
// killed included), so an asynchronous Execute belongs to the main thread or to a thread that
// waits for the process's end.
class Shell : public QObject {
    Q_OBJECT
public:
    enum class ExecuteModes { Synchronous = 0, Asynchronous = 1 };
    // The exit code when the program cannot be started at all.
    static constexpr int CannotStartCode = 127;

    explicit Shell(QObject* parent = nullptr);
    // A process still running is killed and waited for.
    ~Shell() override;

    ExecuteModes ExecuteMode() const { return mode_; }
    void SetExecuteMode(ExecuteModes mode) { mode_ = mode; }
    // Milliseconds after which the process is terminated; 0 = no limit.
    int TimeOut() const { return timeOut_; }
    void SetTimeOut(int milliseconds) { timeOut_ = milliseconds < 0 ? 0 : milliseconds; }

    // The programs started from now on see name set to value, whatever the application's own
    // environment holds.
    void SetEnvironmentVariable(const QString& name, const QString& value);

    // Starts program (looked up in PATH when it has no "/") with the arguments.
    // Synchronous: returns when the process has ended. Asynchronous: returns at once and
    // Completed fires exactly once on the main thread when it has ended, also when it could
    // not be started. Executing while a process runs raises RuntimeException.
    void Execute(const QString& program, const QStringList& arguments);

    // True from Execute until the process has ended and been reaped.
    bool IsRunning() const;
    // The exit status; 128 + signal number for a process killed by a signal;
    // CannotStartCode when it could not be started.
    int ExitCode() const;
    // Standard output and error, decoded losslessly; a start failure gives its reason.
    QString Result() const;
    QByteArray ResultBytes() const;

    // Terminates a running process (SIGTERM to its process group, SIGKILL after a short
    // grace) and returns once it has ended. Completed still fires for an asynchronous run.
    // Never on the main thread while the process may run: one that waits on a disk that takes no
    // write ends only once the disk does.
    void Close();
    // Asks a running process to end (SIGTERM to its process group) without waiting for it; its
    // end is told as any end is. One that outlives it is killed by Close.
    void Terminate();
    // Waits at most `most` for the process to end; true when none runs.
    bool WaitFor(std::chrono::milliseconds most);
    // The processor time the running process has had so far, in nanoseconds (0: none runs, or
    // the system does not tell): a process whose figure stays put has done nothing meanwhile.
    std::uint64_t Ran() const;
    // The file or folder named by a call that the running process, or one it started, is inside
    // and has not returned from, as the kernel shows it: an absolute path ("": none is inside such
    // a call, or none runs). Nothing here asks a disk, so a call on one that does not answer is
    // told all the same.
    QByteArray WaitsOn() const;

    Event<void()> Completed;

private:
    struct Outcome {
        int exitCode = CannotStartCode;
        QByteArray output;
    };
    bool Spawn(const QString& program, const QStringList& arguments, int* outFd, QByteArray* failure);
    Outcome Collect(int fd, int timeOut);
    void Signal(int sig);
    void Finish(const Outcome& outcome);
    void WaitEnded(std::unique_lock<std::mutex>& lock, int milliseconds);

    ExecuteModes mode_ = ExecuteModes::Synchronous;
    int timeOut_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable ended_;
    bool running_ = false;
    pid_t pid_ = -1;  // valid (not yet reaped) while running_
    int exitCode_ = 0;
    QByteArray output_;
    QMap<QByteArray, QByteArray> environment_;  // set for the programs, over the application's own
    std::mutex waiterMutex_;  // the waiter is made by Execute's thread and joined by the main thread
    std::thread waiter_;
};
