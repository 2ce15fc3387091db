// A run's calls on its disks (and "Sync log"'s) watched while it lasts: a call that a disk leaves
// unanswered gives the run up, said with that disk's name, and the run ends without the threads that
// wait on it.

#include "config/WinMain.h"

#include "app/App.h"
#include "control/RunControl.h"
#include "core/DiskCalls.h"
#include "core/NativeName.h"
#include "core/RunLife.h"
#include "core/Thread.h"
#include "core/Timer.h"
#include "fileops/CopyState.h"
#include "fileops/RunDisks.h"
#include "fileops/WinAttFinCopy.h"
#include "framework/DesktopPopupMenu.h"
#include "helpers/Fncts.h"
#include "log/WinLog.h"
#include "system/DiskQuery.h"
#include "system/MountTable.h"
#include "system/Volumes.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <map>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A call the watch has seen in hand, and since when.
struct Seen {
    std::uint64_t serial = 0;
    Clock::time_point since;
};

struct Watch {
    QPointer<Timer> timer;
    std::map<const void*, Seen> calls;  // by the thread that makes it
    bool stopSeen = false;              // the run is stopping
    Clock::time_point stopAt;           // since then
    int givenUp = 0;                    // runs ended without their worker, in this process
    // Each of them whose threads may still work, with the disk it waits on, the last given up last.
    std::vector<std::pair<std::uint64_t, QString>> waitedOn;
    bool busy = false;                  // the last was stopped while its call was within the deadline
    Clock::time_point busySince;        // when that call began
    int endless = 0;                    // ticks seen with the worker ended and its end not handed over
    MountTable mounts;                  // as the run began: a disk unmounted since is still named
};

Watch& TheWatch() {
    static Watch watch;
    return watch;
}

// The name of the disk a call is on, from the mount tables alone: nothing here asks the disk. The
// disks of the run's start come first, so one unmounted since (lazily, while the call waits on it)
// is still the one named; a disk mounted since is found in the table of now.
QString DiskNameOf(const DiskCalls::Call& call, const MountTable& atStart) {
    const MountTable now = MountTable::Current();
    QString folder = QString::fromLocal8Bit(call.place);
    if (call.mount != 0) {
        const auto mountOf = [&call](const MountTable& table) -> const MountEntry* {
            for (const MountEntry& e : table.Entries())
                if (std::uint64_t(e.mountId) == call.mount) return &e;
            return nullptr;
        };
        // A descriptor on a disk no longer mounted is named below that disk's top.
        const MountEntry* gone = mountOf(now) ? nullptr : mountOf(atStart);
        if (gone && gone->mountPoint != QLatin1String("/"))
            folder = folder == QLatin1String("/") ? gone->mountPoint : gone->mountPoint + folder;
    }
    std::vector<Volume> volumes = Volumes::List(atStart);
    for (const Volume& v : Volumes::List(now))
        if (std::none_of(volumes.begin(), volumes.end(), [&v](const Volume& known) { return known.path == v.path; }))
            volumes.push_back(v);
    Volume best;
    for (const Volume& v : volumes) {
        const bool below = folder == v.path || v.path == QLatin1String("/") ||
                           folder.startsWith(v.path.endsWith(u'/') ? v.path : v.path + u'/');
        if (below && v.path.size() > best.path.size()) best = v;
    }
    return best.IsNil() ? folder.section(u'/', -1) : best.name;
}

// The mount of `table` a path lies on, by its text alone: nothing asks the disk.
const MountEntry* MountByText(const MountTable& table, const QString& path) {
    const MountEntry* best = nullptr;
    for (const MountEntry& e : table.Entries()) {
        const bool below = path == e.mountPoint || e.mountPoint == QLatin1String("/") ||
                           path.startsWith(e.mountPoint.endsWith(u'/') ? e.mountPoint : e.mountPoint + u'/');
        // The last of those stacked on one point is the one on top.
        if (below && (!best || e.mountPoint.size() >= best->mountPoint.size())) best = &e;
    }
    return best;
}

// The mount a call waits on, from the mount tables alone.
const MountEntry* MountOfCall(const DiskCalls::Call& call, const MountTable& atStart) {
    if (call.mount != 0)
        for (const MountEntry& e : atStart.Entries())
            if (std::uint64_t(e.mountId) == call.mount) return &e;
    return MountByText(atStart, QString::fromLocal8Bit(call.place));
}

// Whether configuration `config`'s pair has a folder on that mount (or on another mount of its
// file system), as the mount table and the stored texts tell, no disk asked.
bool PairNeeds(const class WinMain& w, int config, int mountId, dev_t device, const MountTable& table) {
    for (const QString& text : {w.CfDossSource.value(config), w.CfDossCible.value(config)})
        for (const QString& path : Fncts::ReachedPaths_f(text))
            if (const MountEntry* e = MountByText(table, path))
                if (e->mountId == mountId || (device != 0 && e->device == device)) return true;
    return false;
}

// SilentLine for the batch's pairs from configuration `from` on; no disk is asked.
void SilentPairs(class WinMain& w, int from, bool busy = false) {
    const int last = int(w.CfNomConfig.size()) - 1;
    for (int i = std::max(from, 1); i <= last; ++i)
        if (i < int(w.CfBatch.size()) && w.CfBatch[size_t(i)]) RunControl::SilentLine(w, i, busy);
}

}  // namespace

void RunControl::SilentLine(class WinMain& w, int config, bool busy) {
    App& a = app();
    FailureLine(w, QStringLiteral("E"), config);
    {
        std::lock_guard lock(a.JournalMutex);
        const std::int32_t j = std::int32_t(a.JournCol1.size()) - 1;
        a.LogEchecCopie.insert_or_assign(j, busy ? CopyFailure::DiskBusy : CopyFailure::DiskSilent);
        a.LogDisqueMuet.insert_or_assign(j, a.DisqueMuet);
    }
    TagJournal(w);
}

std::uint64_t& RunControl::CurrentRun() {
    static std::uint64_t run = 0;
    return run;
}

QString RunControl::StillWaiting() {
    const Watch& watch = TheWatch();
    if (watch.givenUp == 0 || watch.waitedOn.empty() || DiskCalls::Working(RunLife::LastGivenUp()) == 0) return QString();
    // A batch may have given up on several disks: the one named is one still waited on.
    for (auto it = watch.waitedOn.rbegin(); it != watch.waitedOn.rend(); ++it)
        if (DiskCalls::WorkingOf(it->first) > 0) return it->second;
    return watch.waitedOn.back().second;
}

bool RunControl::StillBusy() {
    const Watch& watch = TheWatch();
    return watch.busy && !StillWaiting().isEmpty() && Clock::now() - watch.busySince < DiskQuery::Deadline();
}

void RunControl::StartWatch(class WinMain& w) {
    Watch& watch = TheWatch();
    watch.endless = 0;
    watch.stopSeen = false;
    watch.calls.clear();
    watch.mounts = MountTable::Current();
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
    const bool logSync = LogSyncRuns();
    if (!a.SyncEnCours && !logSync) {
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
        if (logSync) {
            FinishLogSync(w, true);
            return;
        }
        if (!EndHeader().ready) EndOfRun(w, true);
        FinishRun(w, true);
        return;
    }
    // The calls in hand on the run's disks: one that has not returned by the disks' deadline, or
    // a moment after Stop, holds the run, and the run ends without the threads that wait on it.
    const Clock::time_point now = Clock::now();
    if (Fncts::ArretUrg && !watch.stopSeen) {
        watch.stopSeen = true;
        watch.stopAt = now;
        // Looked at again the moment the grace has passed, not at the next period: on a busy
        // machine the periods' lateness would add up past what Stop promises.
        QTimer::singleShot(kGraceMs + 5, Qt::PreciseTimer, &w, [&w] { WatchTick(w); });
    }
    std::map<const void*, Seen> seen;
    DiskCalls::Call held, slowest;
    Clock::time_point heldSince;
    Clock::duration longest{}, slowestFor{};
    for (const DiskCalls::Call& call : DiskCalls::InHand(CurrentRun())) {
        const auto it = watch.calls.find(call.thread);
        const Seen s = it != watch.calls.end() && it->second.serial == call.serial ? it->second : Seen{call.serial, now};
        seen[call.thread] = s;
        const Clock::duration waited = now - (watch.stopSeen ? std::max(s.since, watch.stopAt) : s.since);
        const Clock::duration limit = watch.stopSeen ? Clock::duration(std::chrono::milliseconds(kGraceMs))
                                                     : Clock::duration(DiskQuery::Deadline());
        if (waited >= limit && waited > longest) {
            longest = waited;
            held = call;
            heldSince = s.since;
        }
        if (now - s.since > slowestFor) {
            slowestFor = now - s.since;
            slowest = call;
        }
    }
    watch.calls = std::move(seen);
    // "Sync log" says which disk it waits for while a call on it has not returned at once, and no
    // longer once it has.
    if (logSync)
        if (class WinLog* log = ExistingLog())
            log->LogSyncWaits(slowestFor >= DiskQuery::MainThreadWait() ? DiskNameOf(slowest, watch.mounts) : QString());
    if (longest == Clock::duration{}) return;
    // A worker that ends or waits for the main thread is not held by the disk: its run ends as
    // any run does.
    const MailboxCore::WaitInfo wait = Channel().CurrentWait();
    const bool served = wait.kind == MailboxCore::WaitKind::Reply && !wait.released;
    if (served || ended || EndPending() || Opening()) return;
    // After Stop, a call out for less than the disks' deadline is on a disk that may well answer: the
    // run is said stopped while that disk was busy, never that the disk does not answer.
    const bool busy = watch.stopSeen && now - heldSince < Clock::duration(DiskQuery::Deadline());
    watch.busySince = heldSince;
    const MountEntry* mount = MountOfCall(held, watch.mounts);
    GiveUp(w, DiskNameOf(held, watch.mounts), busy, mount ? mount->mountId : -1, mount ? mount->device : 0);
}

void RunControl::GiveUp(class WinMain& w, const QString& disk, bool busy, int mountId, dev_t device) {
    App& a = app();
    const bool logSync = LogSyncRuns();
    {
        // No line of the worker lands after this one's, nor a line of "Sync log" it did.
        std::lock_guard lock(a.JournalMutex);
        RunLife::GiveUp(CurrentRun());
        // "Sync log" adds no line: the log window says the disk's words.
        if (!logSync) a.DisqueMuet = disk;
    }
    // It handed its end over just now: that end is the run's.
    if (EndPending()) return;
    Watch& watch = TheWatch();
    ++watch.givenUp;
    std::erase_if(watch.waitedOn, [](const auto& run) { return DiskCalls::WorkingOf(run.first) == 0; });
    watch.waitedOn.emplace_back(CurrentRun(), disk);
    watch.busy = busy;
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
    LeaveCopyCommand(w, CurrentRun());
    {
        // A worker waiting for a copy that waits on the disk unwinds at once; the copy stops
        // at its next step, removing what it wrote.
        bool release;
        MailboxCore::Ticket ticket;
        {
            std::lock_guard lock(copy.mutex);
            release = copy.seq != 0 && copy.workerWaits;
            ticket = copy.ticket;
        }
        if (release) copy.wait.Release(ticket);
    }
    copy.Begin(CopyState::Kind::None, false, 0);
    if (copy.waitWindowShown) {
        copy.waitWindowShown = false;
        if (copy.waitWindow) copy.waitWindow->CloseWithoutAsking();
    }
    RunDisks::End();
    Fncts::ArretUrg = true;
    if (logSync) {
        FinishLogSync(w, false, disk, !watch.stopSeen, busy);
        return;
    }
    // The line that says why, counted as a problem, then the pair closed and the end as the
    // worker would have made them. A batch's later pairs are not run either, each line saying why.
    const int pair = w.DrapBatch ? w.PopupConfig->SelectedRowIndex() : -1;
    SilentLine(w, pair, busy);
    if (PairOpen()) w.PostThr(4);
    if (w.DrapBatch && !watch.stopSeen && (mountId >= 0 || device != 0) && GoOnWithBatch(w, pair, mountId, device))
        return;
    if (w.DrapBatch) SilentPairs(w, pair + 1, busy);
    w.DrapBatch = false;
    EndOfRun(w, true);
    FinishRun(w, false);
}

bool RunControl::GoOnWithBatch(class WinMain& w, int pair, int mountId, dev_t device) {
    Watch& watch = TheWatch();
    const int last = int(w.CfNomConfig.size()) - 1;
    std::vector<bool>& left = BatchLeft();
    left.resize(size_t(std::max(last + 1, 0)), false);
    bool more = false;
    for (int i = std::max(pair + 1, 1); i <= last; ++i) {
        if (i >= int(w.CfBatch.size()) || !w.CfBatch[size_t(i)] || left[size_t(i)]) continue;
        if (PairNeeds(w, i, mountId, device, watch.mounts)) {
            SilentLine(w, i);
            left[size_t(i)] = true;
        } else {
            more = true;
        }
    }
    if (!more) return false;
    // The pairs that need nothing of that disk run on a fresh worker, a run of its own: the worker
    // given up on, should its disk answer, stops at its next step without touching this run's state.
    BatchFrom() = pair + 1;
    CurrentRun() = RunLife::Begin();
    Fncts::ArretUrg = false;
    EndPending() = false;
    EndHeader().ready = false;
    PairOpen() = false;
    ResetCopyBarWish();
    watch.calls.clear();
    watch.endless = 0;
    w.ThreadSync->SetStackSize(kWorkerStack);
    w.ThreadSync->Start();
    return true;
}

void RunControl::RefuseBatch(class WinMain& w, const QString& disk) {
    App& a = app();
    {
        std::lock_guard lock(a.JournalMutex);
        a.DisqueMuet = disk;
    }
    SilentPairs(w, 1);
    w.DrapBatch = false;
    EndOfRun(w, true);
    FinishRun(w, false);
}
