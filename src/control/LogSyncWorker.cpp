// "Sync log" on the run's worker: its lines are carried out off the main thread, under the watch of
// a run's disk calls, and the log window only takes what the worker hands over.

#include "config/WinMain.h"

#include "app/App.h"
#include "control/RunControl.h"
#include "core/MainThread.h"
#include "core/RunLife.h"
#include "core/Thread.h"
#include "helpers/Fncts.h"
#include "log/WinLog.h"

#include <system_error>

std::atomic<bool>& RunControl::LogSyncRuns() {
    static std::atomic<bool> runs{false};
    return runs;
}

bool RunControl::StartLogSync(class WinMain& w) {
    if (!w.ThreadSync) return false;
    CurrentRun() = RunLife::Begin();
    EndPending() = false;
    ResetCopyBarWish();
    Channel().SetWake([&w] { PostToMainThread([&w] { RunControl::OnWake(w); }, &w); });
    LogSyncRuns() = true;
    try {
        w.ThreadSync->SetStackSize(kWorkerStack);
        w.ThreadSync->Start();
    } catch (const std::system_error&) {
        LogSyncRuns() = false;
        return false;
    }
    StartWatch(w);
    return true;
}

void RunControl::LogSyncBody(class WinMain& w) {
    RunLife::Enter(CurrentRun());
    App& a = app();
    try {
        if (a.AppNapHighCpu && !Fncts::IsOrdiModeEco()) Fncts::AppliHighCpu(true);
        WinLog::LogSyncLines(w);
    } catch (...) {
        // Nothing leaves the worker: a line it could not finish is handed over as failed by it.
    }
    // Given up on: the window has ended without it, and what it held is closed now it has unwound.
    if (RunLife::GivenUp()) RunLife::Park();
    Fncts::AppliHighCpu(false);
    try {
        w.PostThr(12);
    } catch (const RunLife::Halted&) {
        RunLife::Park();
    }
    RunLife::Enter(0);
}

void RunControl::FinishLogSync(class WinMain& w, bool joinWorker, const QString& disk, bool deadline, bool busy) {
    Finishing() = true;
    struct Done {
        ~Done() { Finishing() = false; }
    } done;
    if (joinWorker && w.ThreadSync) w.ThreadSync->Join();
    LogSyncRuns() = false;
    ResetCopyBarWish();
    if (class WinLog* log = ExistingLog()) log->LogSyncWorkerEnded(disk, deadline, busy);
}
