#pragma once

#include "core/Mailbox.h"
#include "system/DiskQuery.h"

#include <QString>

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <vector>

class WinLog;
class WinMain;

// One request of the main-thread mailbox: its number and parameters.
struct ThrRequest {
    std::int16_t no = 0;
    std::int16_t pn1 = 0;
    QString pt1;
    bool pd1 = false;
};

// The run's side of the main window: the channel between the run's worker and the main
// thread, and the steps of a run that need the window's private state.
class RunControl {
public:
    // Requests that wait for their reply; the progress text (request 14) is its own
    // latest-wins slot.
    using Box = Mailbox<ThrRequest, QString>;
    static Box& Channel();

    // The end of the run (request 12) is handed over apart: the worker does not wait for it,
    // and the main thread serves it only after joining the worker.
    static std::atomic<bool>& EndPending();

    // The copy bar (request 11) and the path with the bar hidden (request 6) never block: the
    // worker states a wish, latest wins. A run starts and ends with the bar unwished.
    static void ResetCopyBarWish();

    // Main thread: the mailbox has something (a request, a progress text, journal entries).
    static void OnWake(class WinMain& w);
    // Main thread: the progress text and the journal entries not yet shown, never deferred.
    static void ServeLive(class WinMain& w);
    // Main thread: carries out the request now in ThrNo / ThrPn1 / ThrPt1 / ThrPd1.
    static void Serve(class WinMain& w);
    // Main thread: a pair's opening held while a disk of the pair has not answered is served again
    // (a disk answered, a deadline passed, Stop was pressed); replied to once it is no longer held.
    static void ServeHeld(class WinMain& w);
    // Main thread: the run under way has done nothing yet but wait for a disk to answer: its pair's
    // opening is held (or a single run's is still to be opened by its worker), and no pair has been
    // handed to the engine; or "Sync log" waits for a disk of its lines before the first. Ending it
    // loses nothing.
    static bool WaitsOnlyForDisk(const class WinMain& w);
    // Main thread: shows, in the live log, every journal entry up to the newest handed over.
    static void ShowJournalLines(class WinMain& w);
    // Newest journal index handed over by the worker, -1 for none.
    static std::atomic<std::int32_t>& NewestJournal();
    // The run's counters as the worker last handed them over (latest wins): the main thread never
    // reads the worker's own counters while it runs.
    struct LiveCounts {
        std::atomic<std::uint32_t> problems{0};
        std::atomic<std::uint32_t> items{0};
    };
    static LiveCounts& Live();
    // Main thread: while a run goes, its log shows the new rows and counts on a clock of its own,
    // a few times a second, whatever pace the worker writes at.
    static void StartLiveLog(class WinMain& w);
    static void LiveLogTick(class WinMain& w);
    static constexpr int kLiveLogMs = 250;

    // Worker: the steps of a run.
    static void Body(class WinMain& w);
    static void OpenSingleRun(class WinMain& w);
    static void SingleRun(class WinMain& w);
    static void BatchRun(class WinMain& w);
    // The batch's worker begins at this configuration and runs none of those marked left (a pair
    // given up on for a silent disk, and the later pairs that need that disk, their lines written).
    static int& BatchFrom();
    static std::vector<bool>& BatchLeft();
    static QString RunPair(class WinMain& w);
    static void FailureLine(class WinMain& w, const QString& result, int config);
    // Main thread: the line of a pair not run (configuration `config`, or -1: the window's) for the
    // disk that does not answer (App::DisqueMuet, which the line keeps), counted as a problem.
    // With `busy`, the run was stopped while a call on that disk was out within the deadline: the
    // line says so instead (CopyFailure::DiskBusy).
    static void SilentLine(class WinMain& w, int config, bool busy = false);
    static void TagJournal(class WinMain& w);
    static void EndOfRun(class WinMain& w, bool fault);
    // Main thread, once the run's end is shown: the end sound, then the problem sound apart.
    static void EndSounds(bool stopped, bool problems);
    static constexpr int kSoundGapMs = 100;

    // The log window if it exists; never creates it.
    static class WinLog* ExistingLog();
    // Segment 0 of the main window's log toggle is selected.
    static bool LogToggleOn(const class WinMain& w);

    // The header the worker built at the end of its run, taken over once it is joined.
    struct Header {
        QString dd;
        std::vector<std::int16_t> pos;
        bool ready = false;
    };
    static Header& EndHeader();

    // A pair is being prepared (request 3 served, request 4 not yet).
    static bool& PairOpen();
    // True while the main thread serves a run's opening requests, before its worker starts.
    static bool& Opening();
    // The run under way (or the last one) runs the batch: it shows the log window without
    // taking the keyboard from the window the user is in, nor raising it when already shown.
    static bool& BatchShowing();
    static void ShowLog(class WinLog* log);

    // The run under way's number (RunLife), which its worker takes on.
    static std::uint64_t& CurrentRun();
    // Main thread: while a run (or "Sync log") lasts, the calls its threads make on disks are watched
    // (DiskCalls); "Sync log" says the disk it waits for while a call has not returned at once:
    // a call not returned by a disk's deadline (kAnswerMs) gives the run up, said with the name of
    // the disk called (GiveUp); once the run is stopping, a call that has not returned kGraceMs
    // after the stop does. A disk the run does not call is never looked at.
    static void StartWatch(class WinMain& w);
    static void WatchTick(class WinMain& w);
    static constexpr int kWatchMs = 250;
    static constexpr int kAnswerMs = int(DiskQuery::kDeadline.count());
    static constexpr int kGraceMs = 1000;
    // Main thread: ends the run under way without its worker, which waits on the disk named.
    // The worker and the threads it waits for are never joined; when the disk answers again, each
    // stops at its next step, writes nothing more and unwinds, closing what it holds.
    // `busy`: given up after Stop while the call was out for less than the disks' deadline.
    // `mountId`, `device`: that disk's mount (-1, 0: not known); a batch given up on at the deadline
    // goes on with its later pairs that need nothing of it, on a fresh worker of a run of its own.
    static void GiveUp(class WinMain& w, const QString& disk, bool busy = false, int mountId = -1, dev_t device = 0);
    // Main thread, a batch given up on at the deadline while configuration `pair` ran: the later
    // pairs on that disk get their line, and the rest run on a fresh worker; false when none is left.
    static bool GoOnWithBatch(class WinMain& w, int pair, int mountId, dev_t device);
    // The disk a run given up on still waits on while one of its threads still works (neither
    // ended nor parked; "" when none does): no run starts meanwhile, since that thread would come
    // back into the next run's state.
    static QString StillWaiting();
    // The run given up on was stopped while its call was out within the deadline, and that call
    // began less than a deadline ago: the disk may well answer, and a new run waits for that worker.
    static bool StillBusy();
    // Main thread, a batch's run begun while a run given up on still waits on `disk`: none of its
    // pairs is run, the line of each says why, and the run ends at once, without a worker.
    static void RefuseBatch(class WinMain& w, const QString& disk);
    // Main thread: the run's end, once its worker is joined (joinWorker) or given up.
    static void FinishRun(class WinMain& w, bool joinWorker);
    // True while FinishRun runs (a dialog of the run's end may turn the event loop meanwhile).
    static bool& Finishing();

    // "Sync log" on the run's worker: the log window hands over its ticked lines (WinLog), the
    // worker carries each out with a run's own work on an item, its calls watched as a run's, and
    // asks the window (request 15) before each line, so the window marks the rows it has done and
    // moves the copy bar. Set by the main thread while such a worker runs (or is given up on and the
    // end not yet taken).
    static std::atomic<bool>& LogSyncRuns();
    // Main thread: starts the worker on the lines the log window handed over; false when no thread
    // could be had.
    static bool StartLogSync(class WinMain& w);
    // Worker of "Sync log".
    static void LogSyncBody(class WinMain& w);
    // Main thread: the end of the worker's part, once it is joined (joinWorker) or given up on while
    // it waited on `disk` (its deadline passed, or Stop was pressed: `deadline` false; `busy` when
    // that call had been out for less than the deadline).
    static void FinishLogSync(class WinMain& w, bool joinWorker, const QString& disk = QString(),
                              bool deadline = false, bool busy = false);

    // Bound of the worker's waits on the log window's latches, in 10 ms steps.
    static constexpr int kLatchWaitSteps = 300;
    // Stack reserved for the worker: the engine recurses once per folder level.
    static constexpr std::size_t kWorkerStack = std::size_t(512) << 20;
};
