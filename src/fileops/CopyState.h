#pragma once

#include "core/Mailbox.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

class CopyHelper;
class WinAttFinCopy;
class WinMain;

// The bookkeeping of the one asynchronous copy (copy thread or copy shell) that may run.
// Every start takes a fresh sequence number; a completion names the copy it ends, so a late
// completion (a shell that ends after an emergency stop already ended its copy) is dropped
// instead of waking a wait or writing the result of the next copy.
struct CopyState {
    enum class Kind { None, Thread, Shell };

    std::mutex mutex;
    std::uint64_t lastSeq = 0;     // numbers handed out so far
    std::uint64_t seq = 0;         // the running asynchronous copy, 0 when none
    Kind kind = Kind::None;
    bool workerWaits = false;      // the starting thread waits on `ticket`
    MailboxCore::Ticket ticket = 0;
    std::uint64_t run = 0;         // the run (RunLife) whose worker started the copy thread's copy
    std::deque<std::uint64_t> shellRuns;  // one entry per started shell, ended by its Completed
    std::uint64_t shellRun = 0;    // the run whose worker last took the copy shell and its helper

    // The starting worker's wait: released by the completion, never by anything else.
    MailboxCore wait;

    // Main thread only (a worker takes it and the window's copy shell under the mutex).
    std::unique_ptr<CopyHelper> shellHelper;  // the copy shell's run
    QPointer<WinAttFinCopy> waitWindow;
    bool waitWindowShown = false;             // TpWinAttFinCopyAff

    // The running copy's number when it is of that kind, else 0.
    std::uint64_t Current(Kind k) {
        std::lock_guard lock(mutex);
        return kind == k ? seq : 0;
    }
    // Registers a new asynchronous copy started by the calling thread.
    std::uint64_t Begin(Kind k, bool worker, MailboxCore::Ticket t) {
        std::lock_guard lock(mutex);
        seq = ++lastSeq;
        kind = k;
        workerWaits = worker;
        ticket = t;
        return seq;
    }
};

CopyState& TheCopyState();

// Creates the copy thread, the copy shell and the end-of-copy timer of the main window when
// the window does not have them yet, and binds their events. Makes them on the main thread
// (a call from another thread waits for it).
void EnsureCopyMembers(class WinMain& w);

// Main thread, run `run` given up on: a copy shell and helper its worker took stay its own, never
// deleted (that worker may still be closing a copy that waits on its disk), their late end touching
// nothing; the next runs get fresh ones, running the same cp.
void LeaveCopyCommand(class WinMain& w, std::uint64_t run);

// The copy's temporary folder inside the open destination folder folderFd, whose path is
// destinationFolder (never listed): its path, for the copy made by another program.
QString MakeCopyStaging(int folderFd, const QString& destinationFolder);
