// The emergency stop and the quit timer.

#include "config/WinMain.h"

#include "app/App.h"
#include "app/FinSession.h"
#include "control/RunControl.h"
#include "fileops/CopyState.h"
#include "framework/DesktopApplication.h"
#include "framework/MessageBox.h"
#include "core/MainThread.h"
#include "core/Shell.h"
#include "core/Thread.h"
#include "core/Timer.h"
#include "helpers/Fncts.h"
#include "log/WinLog.h"
#include "texts/BundleResources.h"

namespace {

const QString kErrHead = QStringLiteral("Error ! Please contact the authors.\n");

bool TimerOff(const Timer* t) { return !t || t->RunMode() == Timer::RunModes::Off; }

}  // namespace

void WinMain::FaireArretUrg() {
    App& a = app();
    CopyState& copy = TheCopyState();
    const auto threadCopyRuns = [&] {
        return copy.Current(CopyState::Kind::Thread) != 0 ||
               (ThreadCopy && ThreadCopy->ThreadState() != Thread::ThreadStates::NotRunning);
    };
    const auto shellCopyRuns = [&] { return ShellCopy && ShellCopy->IsRunning(); };
    const auto noCopy = [&] {
        return !threadCopyRuns() && !shellCopyRuns() && TimerOff(TimerFinThShCopy) &&
               copy.Current(CopyState::Kind::Shell) == 0;
    };

    if (!Fncts::ArretUrg) {
        Fncts::ArretUrg = a.SyncEnCours || a.LogSEnCours;
        Fncts::PlayT(Zoum(), true);
        Fncts::Pause(10, false);
        if (threadCopyRuns()) {
            // The copy thread ends its item (it gives up at its next block once the stop is set);
            // its completion closes the wait window and removes what it wrote.
            FinThreadCopy(QStringLiteral("-128"), true);
        } else if (shellCopyRuns()) {
            // Never waited for here: a process that waits on a disk that takes no write ends only
            // once the disk does. The worker waiting for its copy sees it end, or sees the stop.
            ShellCopy->Terminate();
            class WinLog* log = RunControl::ExistingLog();
            const bool logStepArmed = log && !TimerOff(log->TimerLogSync);
            // One completion only: this one; the process's own late end is dropped.
            if (!ShellCopy->IsRunning() && !logStepArmed) FinShellCopy(QStringLiteral("-1"));
        }
    }

    if (a.SyncEnCours) {
        const bool mailboxEmpty =
            TimerOff(TimerThr) && !RunControl::Channel().HasPending() && !RunControl::EndPending();
        if (mailboxEmpty && !RunControl::Opening() && ThreadSync &&
            ThreadSync->ThreadState() == Thread::ThreadStates::NotRunning) {
            MessageBox(kErrHead + QStringLiteral("ActButtSync, ThreadSync is not running and TimerThr is not launched !"));
            PostThr(12);
        }
        // A worker that waits is always waiting for a named reply or copy completion, which
        // its owner gives: there is no paused worker left for the stop to wake. One held while a
        // disk has not answered is answered now, and runs nothing.
        PostToMainThread([this] { RunControl::ServeHeld(*this); }, this);
        // The watch notes the stop now: a call that waits on a disk gives the run up a moment later.
        PostToMainThread([this] { RunControl::WatchTick(*this); }, this);
    } else if (RunControl::LogSyncRuns()) {
        // "Sync log"'s worker stops before its next line, or is given up on as a run's is.
        PostToMainThread([this] { RunControl::WatchTick(*this); }, this);
    } else if (a.LogSEnCours) {
        class WinLog* log = RunControl::ExistingLog();
        if (log && log->TimerLogSync && TimerOff(log->TimerLogSync) && !log->LogSyncTickInHand() && noCopy()) {
            MessageBox(kErrHead + QStringLiteral("ActButtSync, TimerLogSync is off and no copy in progress !"));
            log->TimerLogSync->SetRunMode(Timer::RunModes::Single);
        }
    }
}

void WinMain::QuitOnSignal() {
    QuitOnSignalAsked = true;
    QuitAfterRun();
}

void WinMain::QuitAfterRun() {
    App& a = app();
    QuitAfterRunAsked = true;
    if (QuitOnSignalAsked) {
        // Nobody is there to answer a dialog or a modal window, which would hold the quit up: each
        // is closed as cancelled, which a run takes as a stop, and none opens any more.
        DesktopApplication::CancelDialogs();
        FinSession::FermerModales();
    }
    if (a.DrapOkQuit) return;  // the quit is under way
    if (a.SyncEnCours || a.LogSEnCours) {
        // The run's end calls this again.
        if (!Fncts::ArretUrg) FaireArretUrg();
        return;
    }
    SequenceFermeture();
}

void WinMain::TimerQuit_Action() {
    if (app().DrapOkQuit) {
        DesktopApplication::Quit();
        return;
    }
    Close();
}
