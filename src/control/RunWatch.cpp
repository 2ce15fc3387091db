// A run's disks watched while it lasts: a disk that stops answering stops the run, and a worker
// that still waits on it then ends the run without being joined.

#include "config/WinMain.h"

#include "app/App.h"
#include "control/RunControl.h"
#include "core/NativeName.h"
#include "core/RunLife.h"
#include "core/Thread.h"
#include "core/Timer.h"
#include "fileops/CopyState.h"
#include "fileops/RunDisks.h"
#include "fileops/WinAttFinCopy.h"
#include "framework/DesktopPopupMenu.h"
#include "helpers/Fncts.h"
#include "system/MountTable.h"
#include "system/Volumes.h"

#include <QPointer>

#include <sys/statfs.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One look at a side's disk, on a thread of its own: the thread may wait as long as the disk does.
struct Look {
    std::atomic<bool> answered{false};
    Clock::time_point sent = Clock::now();
};

struct SideWatch {
    QByteArray path;
    QString disk;
    std::shared_ptr<Look> look;
};

struct Watch {
    QPointer<Timer> timer;
    SideWatch sides[2];
    std::map<QByteArray, SideWatch> inner;  // the disks inside the sides, by their mount folders
    int stopTicks = 0;           // ticks seen with the run stopping
    QString silent;              // the disk found not answering in this run ("" none)
    Clock::time_point silentAt;  // when the run was stopped for it
    int givenUp = 0;             // runs ended without their worker, in this process
    QString waitedOn;            // the disk the last of them waits on
    int endless = 0;             // ticks seen with the worker ended and its end not handed over
};

Watch& TheWatch() {
    static Watch watch;
    return watch;
}

// The name of the disk a folder lies on, from the mount table alone: nothing here asks the disk.
QString DiskNameOf(const QByteArray& path) {
    const QString folder = QString::fromLocal8Bit(path);
    Volume best;
    for (const Volume& v : Volumes::List()) {
        const bool below = folder == v.path || v.path == QLatin1String("/") ||
                           folder.startsWith(v.path.endsWith(u'/') ? v.path : v.path + u'/');
        if (below && v.path.size() > best.path.size()) best = v;
    }
    return best.IsNil() ? folder.section(u'/', -1) : best.name;
}

// The disks that lie inside either side: those the walk entered, and those mounted below a top that
// it may enter yet (or be held by as it lists their folder). Nothing here asks a disk.
std::vector<QByteArray> InnerDisks(const QByteArray (&tops)[2]) {
    std::vector<QByteArray> paths = RunDisks::EnteredDisks();
    const MountTable table = MountTable::Current();
    for (const MountEntry& m : table.Entries()) {
        const QByteArray point = ToNative(m.mountPoint);
        for (const QByteArray& top : tops) {
            const bool below = !top.isEmpty() && point.size() > top.size() && point.startsWith(top) &&
                               (top.endsWith('/') || point.at(top.size()) == '/');
            if (below && std::find(paths.begin(), paths.end(), point) == paths.end()) paths.push_back(point);
        }
    }
    return paths;
}

// Sends a look at the side's disk unless one is still out; true when the one out has waited
// longer than a disk that answers ever makes it wait.
bool Unanswered(SideWatch& side, const QByteArray& path, int answerMs = RunControl::kAnswerMs) {
    if (path != side.path) {
        side.path = path;
        side.disk = path.isEmpty() ? QString() : DiskNameOf(path);
        // A look still out at the last folder's disk is left to end by itself.
        side.look.reset();
    }
    if (side.path.isEmpty()) return false;
    if (side.look && !side.look->answered)
        return Clock::now() - side.look->sent > std::chrono::milliseconds(answerMs);
    auto look = std::make_shared<Look>();
    try {
        std::thread([look, path] {
            struct statfs st;
            ::statfs(path.constData(), &st);
            look->answered = true;
        }).detach();
    } catch (const std::system_error&) {
        return false;  // no thread to spare: looked at next time
    }
    side.look = std::move(look);
    return false;
}

}  // namespace

std::uint64_t& RunControl::CurrentRun() {
    static std::uint64_t run = 0;
    return run;
}

QString RunControl::StillWaiting() {
    const Watch& watch = TheWatch();
    return RunLife::Parked() < watch.givenUp ? watch.waitedOn : QString();
}

void RunControl::StartWatch(class WinMain& w) {
    Watch& watch = TheWatch();
    watch.silent.clear();
    watch.endless = 0;
    watch.stopTicks = 0;
    for (SideWatch& side : watch.sides) side = SideWatch();
    watch.inner.clear();
    if (!watch.timer) {
        watch.timer = new Timer(&w);
        watch.timer->SetPeriod(kWatchMs);
        watch.timer->Action = [&w] { WatchTick(w); };
    }
    watch.timer->SetRunMode(Timer::RunModes::Multiple);
}

void RunControl::WatchTick(class WinMain& w) {
    Watch& watch = TheWatch();
    App& a = app();
    if (!a.SyncEnCours) {
        if (watch.timer) watch.timer->SetRunMode(Timer::RunModes::Off);
        return;
    }
    if (Finishing()) return;
    // A worker that has ended without handing its end over leaves nothing that could end the run:
    // it ends here, stopped, once the mailbox has been seen idle twice.
    const bool ended = !w.ThreadSync || w.ThreadSync->ThreadState() == Thread::ThreadStates::NotRunning;
    const bool idle = !EndPending() && !Opening() && !Channel().HasPending() &&
                      (!w.TimerThr || w.TimerThr->RunMode() == Timer::RunModes::Off);
    if (!ended || !idle) {
        watch.endless = 0;
    } else if (++watch.endless >= 2) {
        Fncts::ArretUrg = true;
        if (!EndHeader().ready) EndOfRun(w, true);
        FinishRun(w, true);
        return;
    }
    if (watch.silent.isEmpty()) {
        const QByteArray paths[2] = {w.DossierSource.IsNil() ? QByteArray() : w.DossierSource.NativeBytes(),
                                     w.DossierCible.IsNil() ? QByteArray() : w.DossierCible.NativeBytes()};
        const std::vector<QByteArray> inner = InnerDisks(paths);
        // Once the run stops, a disk that has kept a look waiting for a while holds its worker: the
        // run ends without it at once rather than at the disk's deadline.
        const bool stopping = Fncts::ArretUrg && ++watch.stopTicks >= 2;
        const int answerMs = stopping ? kGraceMs : kAnswerMs;
        for (int i = 0; i < 2 && watch.silent.isEmpty(); ++i)
            if (Unanswered(watch.sides[i], paths[i], answerMs)) watch.silent = watch.sides[i].disk;
        for (std::size_t k = 0; k < inner.size() && watch.silent.isEmpty(); ++k) {
            SideWatch& disk = watch.inner[inner[k]];
            if (Unanswered(disk, inner[k], answerMs)) watch.silent = disk.disk;
        }
        if (watch.silent.isEmpty()) return;
        watch.silentAt = Clock::now();
        if (stopping) {
            // The stop has had its grace already.
            watch.silentAt -= std::chrono::milliseconds(kGraceMs);
        } else {
            // As a stop: the run ends at its next step, or below without the worker that waits.
            if (!Fncts::ArretUrg) w.FaireArretUrg();
            return;
        }
    }
    // A worker that ends or waits for the main thread is not held by the disk: its run ends as
    // any run does.
    const MailboxCore::WaitInfo wait = Channel().CurrentWait();
    const bool served = wait.kind == MailboxCore::WaitKind::Reply && !wait.released;
    if (served || ended || EndPending() || Opening()) return;
    if (Clock::now() - watch.silentAt < std::chrono::milliseconds(kGraceMs)) return;
    GiveUp(w, watch.silent);
}

void RunControl::GiveUp(class WinMain& w, const QString& disk) {
    App& a = app();
    {
        // No line of the worker lands after this one's.
        std::lock_guard lock(a.JournalMutex);
        RunLife::GiveUp(CurrentRun());
        a.DisqueMuet = disk;
    }
    // It handed its end over just now: that end is the run's.
    if (EndPending()) return;
    Watch& watch = TheWatch();
    ++watch.givenUp;
    watch.waitedOn = disk;
    // A request it posted as it woke is answered unserved; it stops at its next step.
    Box& box = Channel();
    while (auto taken = box.Take()) box.Reply(taken->first);
    // The threads left waiting are never joined, nor their objects deleted: fresh ones serve the
    // next runs.
    Thread* stuck = w.ThreadSync;
    w.ThreadSync = new Thread;
    w.ThreadSync->SetType(stuck->Type());
    w.ThreadSync->SetPriority(stuck->Priority());
    w.ThreadSync->Run = [&w] { w.ThreadSync_Run(); };
    CopyState& copy = TheCopyState();
    if (w.ThreadCopy && w.ThreadCopy->ThreadState() != Thread::ThreadStates::NotRunning) w.ThreadCopy = nullptr;
    copy.Begin(CopyState::Kind::None, false, 0);
    if (copy.waitWindowShown) {
        copy.waitWindowShown = false;
        if (copy.waitWindow) copy.waitWindow->CloseWithoutAsking();
    }
    w.SyncDepth = 0;
    RunDisks::End();
    Fncts::ArretUrg = true;
    // The line that says why, counted as a problem, then the pair closed and the end as the
    // worker would have made them.
    FailureLine(w, QStringLiteral("E"), w.DrapBatch ? w.PopupConfig->SelectedRowIndex() : -1);
    {
        std::lock_guard lock(a.JournalMutex);
        a.LogEchecCopie.insert_or_assign(std::int32_t(a.JournCol1.size()) - 1, CopyFailure::DiskSilent);
    }
    TagJournal(w);
    if (PairOpen()) w.PostThr(4);
    w.DrapBatch = false;
    EndOfRun(w, true);
    FinishRun(w, false);
}
