// The main-thread mailbox of a run: posting, service, progress path, deferred log window and
// the settings snapshot.

#include "config/WinMain.h"

#include "app/App.h"
#include "config/WinRegl.h"
#include "control/RunControl.h"
#include "framework/DesktopCheckBox.h"
#include "framework/DesktopListBox.h"
#include "framework/DesktopPopupMenu.h"
#include "framework/DesktopProgressBar.h"
#include "framework/DesktopRadioGroup.h"
#include "framework/DesktopSegmentedButton.h"
#include "framework/DesktopTextField.h"
#include "core/DiskCalls.h"
#include "core/Event.h"
#include "core/Exceptions.h"
#include "core/MainThread.h"
#include "core/RunLife.h"
#include "framework/MessageBox.h"
#include "core/System.h"
#include "core/Thread.h"
#include "core/Timer.h"
#include "fileops/RunDisks.h"
#include "helpers/Fncts.h"
#include "log/WinLog.h"
#include "texts/Localisation.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <exception>
#include <optional>
#include <thread>
#include <utility>

namespace {

const QString kErrHead = QStringLiteral("Error ! Please contact the authors.\n");

QString BoolText(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

// Queued wake of the main thread.
void QueueWake(class WinMain* w) {
    PostToMainThread([w] { RunControl::OnWake(*w); }, w);
}

// A sleep of the calling thread (the worker publishes it as its state).
void SleepMs(class WinMain& w, int ms) {
    if (w.ThreadSync && Thread::Current() == w.ThreadSync) w.ThreadSync->Sleep(ms);
    else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SetCopyBarVisible(class WinMain& w, bool visible) {
    try {
        if (w.PrgBarCopie) w.PrgBarCopie->SetVisible(visible);
    } catch (const NilObjectException&) {
    }
    w.ThPrgBarCopVis = visible;
}

// The worker's latest wish for the copy bar; the main thread looks at it at most once a frame,
// so a copy too short to be seen never shows the bar and never waits for it.
std::atomic<bool>& CopyBarWish() {
    static std::atomic<bool> wish{false};
    return wish;
}

std::atomic<bool>& CopyBarLookArmed() {
    static std::atomic<bool> armed{false};
    return armed;
}

constexpr int kCopyBarFrameMs = 33;

// Main thread: the bar as last wished, while the run lasts (its end hides the bar itself).
void ShowWishedCopyBar(class WinMain& w) {
    CopyBarLookArmed() = false;  // before reading: a later change arms a new look
    if (!app().SyncEnCours) return;
    const bool wish = CopyBarWish().load();
    if (wish != w.ThPrgBarCopVis) SetCopyBarVisible(w, wish);
}

void WishCopyBar(class WinMain& w, bool shown) {
    if (CopyBarWish().exchange(shown) == shown || CopyBarLookArmed().exchange(true)) return;
    PostToMainThread(
        [&w] { QTimer::singleShot(kCopyBarFrameMs, Qt::CoarseTimer, &w, [&w] { ShowWishedCopyBar(w); }); }, &w);
}

// Whether the copy bar is shown, as the calling thread knows it.
bool CopyBarOn(const class WinMain& w) { return IsMainThread() ? w.ThPrgBarCopVis : CopyBarWish().load(); }

}  // namespace

void RunControl::ResetCopyBarWish() { CopyBarWish() = false; }

RunControl::Box& RunControl::Channel() {
    static Box box;
    return box;
}

std::atomic<bool>& RunControl::EndPending() {
    static std::atomic<bool> pending{false};
    return pending;
}

std::atomic<std::int32_t>& RunControl::NewestJournal() {
    static std::atomic<std::int32_t> newest{-1};
    return newest;
}

RunControl::Header& RunControl::EndHeader() {
    static Header header;
    return header;
}

bool& RunControl::PairOpen() {
    static bool open = false;
    return open;
}

bool& RunControl::Opening() {
    static bool opening = false;
    return opening;
}

bool& RunControl::BatchShowing() {
    static bool batch = false;
    return batch;
}

void RunControl::ShowLog(class WinLog* log) {
    if (BatchShowing()) log->ShowWithoutActivating();
    else log->Show();
}

class WinLog* RunControl::ExistingLog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* log = dynamic_cast<class WinLog*>(widget); log && log->Claimed()) return log;
    return nullptr;
}

bool RunControl::LogToggleOn(const class WinMain& w) {
    return w.SegButtAffLog && w.SegButtAffLog->SegmentAt(0).Selected();
}

namespace {
// A pair's opening (request 3) that waits for a disk's answer: the worker stays in the mailbox, the
// window live, and the request is served again when a disk answers or its deadline passes (DiskQuery's
// change), or Stop is pressed.
struct Held {
    std::optional<MailboxCore::Ticket> ticket;
    ThrRequest request;
    bool mayHold = false;  // served from the mailbox, whose reply can wait
    bool hold = false;     // the service asks to be held
    bool again = false;    // served again after a wait
    bool serving = false;
};
Held& TheHeld() {
    static Held held;
    return held;
}

// No failure of a request's work may leave the mailbox's timer event.
void ServeGuarded(class WinMain& w) {
    try {
        RunControl::Serve(w);
    } catch (const std::exception& e) {
        ReportUnhandledException("mailbox", &e);
    } catch (...) {
        ReportUnhandledException("mailbox", nullptr);
    }
}
}  // namespace

// ---- posting ----

void WinMain::PostThr(std::int16_t no, std::int16_t pn1, const QString& pt1, bool pd1) {
    RunControl::Box& box = RunControl::Channel();
    if (IsMainThread()) {
        // The main thread serves its own request at once.
        if (no == 14) {
            box.PostProgress(pt1);
            RunControl::ServeLive(*this);
            return;
        }
        ThrNo = no;
        ThrPn1 = pn1;
        ThrPt1 = pt1;
        ThrPd1 = pd1;
        if (no == 12) {
            RunControl::EndPending() = true;
            TimerThr->SetRunMode(Timer::RunModes::Single);
            return;
        }
        RunControl::Serve(*this);
        return;
    }
    // A worker whose run was given up while it waited on a disk goes no further.
    RunLife::HaltIfGivenUp();
    box.SetWake([this] { QueueWake(this); });
    if (no == 14) {
        box.PostProgress(pt1);
    } else if (no == 6) {
        // The path and the copy bar are shown at the main thread's pace: no wait.
        if (!pt1.isEmpty()) box.PostProgress(pt1);
        WishCopyBar(*this, false);
    } else if (no == 11) {
        WishCopyBar(*this, true);
    } else if (no == 12) {
        RunControl::EndPending() = true;
        QueueWake(this);
    } else {
        // Waiting for the window is no call on a disk.
        const DiskCalls::Aside aside;
        box.Ask(ThrRequest{no, pn1, pt1, pd1});
    }
}

void WinMain::PostJournalLine(std::int32_t j) {
    RunControl::LiveCounts& live = RunControl::Live();
    live.problems.store(NbErrRemplAnc, std::memory_order_relaxed);
    live.items.store(NbTotFich, std::memory_order_relaxed);
    // Released after the counts: a reader that sees the line sees counts at least as new.
    std::atomic<std::int32_t>& newest = RunControl::NewestJournal();
    std::int32_t seen = newest.load(std::memory_order_relaxed);
    while (seen < j && !newest.compare_exchange_weak(seen, j, std::memory_order_release, std::memory_order_relaxed)) {
    }
    // The worker goes on at once: the live log's clock shows the line.
    if (IsMainThread()) RunControl::ShowJournalLines(*this);
}

// ---- service ----

void RunControl::OnWake(class WinMain& w) {
    ServeLive(w);
    // A request waiting for its deferral period is served by the timer, not earlier.
    if (w.TimerThr && w.TimerThr->RunMode() == Timer::RunModes::Off) w.TimerThr_Action();
}

RunControl::LiveCounts& RunControl::Live() {
    static LiveCounts counts;
    return counts;
}

namespace {
QPointer<Timer>& LiveLogClock() {
    static QPointer<Timer> clock;
    return clock;
}
}  // namespace

void RunControl::StartLiveLog(class WinMain& w) {
    QPointer<Timer>& clock = LiveLogClock();
    if (!clock) {
        clock = new Timer(&w);
        clock->SetPeriod(kLiveLogMs);
        clock->Action = [&w] { LiveLogTick(w); };
    }
    clock->SetRunMode(Timer::RunModes::Multiple);
}

void RunControl::LiveLogTick(class WinMain& w) {
    try {
        if (!app().SyncEnCours) {
            if (Timer* clock = LiveLogClock()) clock->SetRunMode(Timer::RunModes::Off);
            return;
        }
        ShowJournalLines(w);
        if (!w.ThSegButtAffLog) return;
        if (class WinLog* log = ExistingLog()) {
            const std::int32_t newest = NewestJournal().load(std::memory_order_acquire);
            const LiveCounts& live = Live();
            log->EcrEdFieldLog(live.problems.load(std::memory_order_relaxed), std::uint64_t(newest + 1),
                               live.items.load(std::memory_order_relaxed));
        }
    } catch (const std::exception& e) {
        ReportUnhandledException("live log", &e);
    } catch (...) {
        ReportUnhandledException("live log", nullptr);
    }
}

void RunControl::ShowJournalLines(class WinMain& w) {
    const std::int32_t newest = NewestJournal().load(std::memory_order_acquire);
    if (newest < 0 || !w.ThSegButtAffLog) return;
    class WinLog* log = ExistingLog();
    if (!log || !log->ListBoxLog) return;
    qsizetype size = 0;
    {
        App& a = app();
        std::lock_guard lock(a.JournalMutex);
        size = a.JournCol1.size();
    }
    // The rows are the journal's entries in order: the next row to add is the row count.
    const std::int32_t last = std::min<std::int32_t>(newest, std::int32_t(size) - 1);
    std::int32_t next = log->ListBoxLog->RowCount();
    if (next > last) return;
    for (; next <= last; ++next) log->FaireLigneJournal(next);
    log->ListBoxLog->SetScrollPosition(last);
}

void RunControl::ServeLive(class WinMain& w) {
    try {
        if (std::optional<QString> text = Channel().TakeProgress()) {
            // Request 14: the progress text; a text replaced before it was shown is never shown.
            if (w.ThSegButtAffLog)
                if (class WinLog* log = ExistingLog(); log && log->EditFieldPath) log->EditFieldPath->SetText(*text);
        }
        ShowJournalLines(w);
    } catch (const std::exception& e) {
        ReportUnhandledException("mailbox", &e);
    } catch (...) {
        ReportUnhandledException("mailbox", nullptr);
    }
}

void WinMain::TimerThr_Action() {
    RunControl::ServeLive(*this);
    RunControl::Box& box = RunControl::Channel();
    const bool end = RunControl::EndPending().load();
    if (!box.HasPending() && !end) {
        if (TimerThr->Period() != 1) {
            TimerThr->SetPeriod(1);
            TimerThr->SetRunMode(Timer::RunModes::Off);
        }
        return;
    }
    // Deferred while one of the program's dialogs is open, and once after a stop.
    if ((Fncts::ArretUrg && TimerThr->Period() == 1) || Fncts::DrapDiagBox) {
        TimerThr->SetPeriod(200);
        TimerThr->SetRunMode(Timer::RunModes::Single);
        return;
    }
    if (TimerThr->Period() != 1) {
        TimerThr->SetPeriod(1);
        TimerThr->SetRunMode(Timer::RunModes::Off);
    }
    if (auto taken = box.Take()) {
        ThrNo = taken->second.no;
        ThrPn1 = taken->second.pn1;
        ThrPt1 = taken->second.pt1;
        ThrPd1 = taken->second.pd1;
        Held& held = TheHeld();
        held.mayHold = true;
        ServeGuarded(*this);
        held.mayHold = false;
        if (std::exchange(held.hold, false)) {
            held.ticket = taken->first;
            held.request = taken->second;
            return;
        }
        // Every request is answered, whatever its work did: the worker never waits for ever.
        box.Reply(taken->first);
        return;
    }
    if (end) {
        RunControl::EndPending() = false;
        ThrNo = 12;
        ServeGuarded(*this);
    }
}

void RunControl::Serve(class WinMain& w) {
    App& a = app();
    switch (w.ThrNo) {
    case 0:
        if (w.ThrPn1 == 1) Fncts::BeepNbT(1);
        else if (w.ThrPn1 == 2) Fncts::BeepNbT(3);
        MessageBox(w.ThrPt1);
        break;
    case 1:
    case 2:
        MessageBox(QStringLiteral("Error ! Please contact the authors, TimerThr.\nThrNo = %1 shouldn't be used !")
                       .arg(w.ThrNo));
        break;
    case 3:
        if (TheHeld().again || (w.ThrPn1 < 0 && w.OpenOnWorker)) {
            // The pair's disks are asked again: the one awaited may have answered.
            w.UpdtSyncEnab(true);
        } else if (w.ThrPn1 >= 0) {
            if (w.PopupConfig->SelectedRowIndex() == w.ThrPn1) {
                w.ChangeConfig(w.ThrPn1);
            } else {
                // The popup's handler loads the configuration only once start-up is over.
                const bool handlerLoads = Fncts::AinitProg;
                w.PopupConfig->SetSelectedRowIndex(w.ThrPn1);
                if (!handlerLoads) w.ChangeConfig(w.ThrPn1);
            }
        }
        if (!Fncts::ArretUrg && !w.DiskAwaited.isEmpty() && TheHeld().mayHold) {
            TheHeld().hold = true;
            break;
        }
        // A single run whose disk did not answer by its deadline runs nothing, said as a press would,
        // and by its log's line.
        if (w.ThrPn1 < 0 && w.OpenOnWorker && !w.DrapSyncEnab && !Fncts::ArretUrg) {
            Fncts::ArretUrg = true;
            QStringList words;
            QString silent;
            for (const bool source : {true, false})
                if (const QString said = WinMain::AwayWords(source ? w.AwaySrc : w.AwayCib, QString(), w.SideDisk(source),
                                                            false, silent.isEmpty() ? &silent : nullptr,
                                                            w.SideBeside(source));
                    !said.isEmpty())
                    words << said;
            if (!silent.isEmpty()) {
                {
                    std::lock_guard lock(a.JournalMutex);
                    a.DisqueMuet = silent;
                }
                SilentLine(w, -1);
            }
            Fncts::BeepNbT(1);
            Fncts::MyDialogBox(words.isEmpty() ? Localisation::Txt_Select2Doss() : words.join(u'\n'), QString(),
                               Localisation::Btn_Ok(), QString(), QString(), Fncts::IconNote, nullptr, true);
        }
        // The folders just found for the pair's stored texts are the ones its walk must open.
        if (w.DrapSyncEnab) {
            const auto disk = [](const QString& text) { return Fncts::Naff(text.section(u':', 0, 0), false, false); };
            RunDisks::Expect(w.DossierSource, disk(w.DossSrcPath), w.DossierCible, disk(w.DossCibPath));
        }
        w.InitSynchro(true, w.DrapSyncEnab);
        PairOpen() = true;
        break;
    case 4:
        PairOpen() = false;
        w.InitSynchro(false, false);
        break;
    case 5:
        w.MemInterface();
        break;
    case 6:
        if (!w.ThrPt1.isEmpty())
            if (class WinLog* log = ExistingLog(); log && log->EditFieldPath) log->EditFieldPath->SetText(w.ThrPt1);
        SetCopyBarVisible(w, false);
        break;
    case 7: {
        class WinLog* log = WinLog();
        ShowLog(log);
        if (w.ThrPd1) {
            if (!log->ListBoxLog->Enabled())
                MessageBox(QStringLiteral("Error ! Please contact the authors, TimerThr\nThrNo %1 , ListBoxLog is not "
                                          "enabled !")
                               .arg(w.ThrNo));
            a.TampOpenLog = false;
        } else {
            log->ListBoxLog->SetEnabled(true);
        }
        log->ShowInPathField(Localisation::Txt_Attente());
        // The window was shown: the request is done even when no opening ran to clear the latch.
        a.TampOpenLog = false;
        break;
    }
    case 8:
        if (class WinLog* log = ExistingLog()) {
            log->TampClose = true;
            log->Close();
        }
        // Closed, or nothing left to close.
        a.TampCloseLog = false;
        break;
    case 9:
        ShowJournalLines(w);
        break;
    case 10:
        if (class WinLog* log = ExistingLog(); log && log->ListBoxLog) log->ListBoxLog->SetEnabled(false);
        break;
    case 11:
        SetCopyBarVisible(w, true);
        break;
    case 12:
        if (LogSyncRuns()) FinishLogSync(w, true);
        else FinishRun(w, true);
        break;
    case 14:
        if (w.ThSegButtAffLog)
            if (class WinLog* log = ExistingLog(); log && log->EditFieldPath) log->EditFieldPath->SetText(w.ThrPt1);
        break;
    case 15:
        if (class WinLog* log = ExistingLog()) log->LogSyncNextLine();
        break;
    default: {
        const Thread::ThreadStates state =
            w.ThreadSync ? w.ThreadSync->ThreadState() : Thread::ThreadStates::NotRunning;
        MessageBox(QStringLiteral("Error ! Please contact the authors, TimerThr\nThrNo ") + QString::number(w.ThrNo) +
                   QStringLiteral(" , Which Case ?\n'") + w.ThrPt1 + QStringLiteral("'\n \nDrapDiagBox = ") +
                   BoolText(Fncts::DrapDiagBox) + QStringLiteral("\nThreadSync.ThreadState = ") +
                   QString::number(int(state)));
        break;
    }
    }
}

void RunControl::ServeHeld(class WinMain& w) {
    Held& held = TheHeld();
    if (!held.ticket || held.serving || !app().SyncEnCours) return;
    // As every request: not while one of the program's dialogs is open.
    if (Fncts::DrapDiagBox) {
        QTimer::singleShot(200, &w, [&w] { ServeHeld(w); });
        return;
    }
    held.serving = true;
    w.ThrNo = held.request.no;
    w.ThrPn1 = held.request.pn1;
    w.ThrPt1 = held.request.pt1;
    w.ThrPd1 = held.request.pd1;
    held.again = held.mayHold = true;
    ServeGuarded(w);
    held.again = held.mayHold = false;
    held.serving = false;
    if (std::exchange(held.hold, false)) return;
    const MailboxCore::Ticket ticket = *held.ticket;
    held.ticket.reset();
    Channel().Reply(ticket);
}

bool RunControl::WaitsOnlyForDisk(const class WinMain& w) {
    // "Sync log" that waits for a disk of its lines before its first, or whose first line's check
    // waits on its disk: nothing is done yet.
    if (app().LogSEnCours) {
        const class WinLog* log = ExistingLog();
        return log && (log->ThrLign < 0 || (LogSyncRuns() && WinLog::LogSyncChangedNothing()));
    }
    if (!app().SyncEnCours || !w.ThreadSync || w.ThreadSync->ThreadState() == Thread::ThreadStates::NotRunning)
        return false;
    // A held worker waits for its reply: what it has counted is the main thread's to read.
    if (TheHeld().ticket) return w.NbTotFich == 0;
    // A single run's worker opens its pair before it runs it, and the pair opens only once served.
    return w.OpenOnWorker && !PairOpen();
}

bool& RunControl::Finishing() {
    static bool finishing = false;
    return finishing;
}

void RunControl::FinishRun(class WinMain& w, bool joinWorker) {
    App& a = app();
    Finishing() = true;
    struct Done {
        ~Done() { Finishing() = false; }
    } done;
    // The worker has handed over its end: it is ending, and the run ends only once it has.
    if (joinWorker && w.ThreadSync) w.ThreadSync->Join();
    Header& h = EndHeader();
    const bool built = h.ready;
    if (built) {
        a.JournalDd = h.dd;
        a.JourDcoulPos = h.pos;
        h.ready = false;
        if (h.pos[0] == 1) w.RecordRunFinished();
    }
    // Entries written after the last wake are shown before the log is settled.
    ShowJournalLines(w);
    w.F_ThreadSync();
    if (built) EndSounds(h.pos[0] == 2, h.pos[2] == 2);
}

// ---- progress path and deferred log window ----

void WinMain::SynchroAa(const QString& path, bool show, const FolderItem* near) {
    // Hold-off of the next count update, kept across calls and runs.
    static std::int64_t TicksDerSyncAa = 0;
    // Reached after a call answered late, the count and the progress shown are a later run's. Left
    // alone rather than unwound from here: a listing's progress comes while its folder is open.
    if (RunLife::GivenUp()) return;
    bool counting = show;
    QString text;
    if (ThSegButtAffLog) text = Fncts::ShownPathNear_f(path, near ? *near : FolderItem());
    else counting = false;
    const std::int64_t now = System::Ticks();
    if (ThSegButtAffLog) RunControl::Live().items.store(NbTotFich, std::memory_order_relaxed);
    const bool barOn = CopyBarOn(*this);
    if (counting && !barOn) {
        if (now > TicksDerSyncAa) PostThr(14, 0, text);
    } else if (barOn || !text.isEmpty()) {
        PostThr(6, 0, text);
    }
    TicksDerSyncAa = counting ? System::Ticks() : System::Ticks() + 120;
    SynchroAb(false);
}

void WinMain::SynchroAb(bool open) {
    App& a = app();
    if (open) {
        if (a.TampOpenLog) {
            class WinLog* log = WinLog();
            RunControl::ShowLog(log);
            log->ListBoxLog->SetEnabled(true);
            a.TampOpenLog = false;
        } else if (a.TampCloseLog) {
            if (class WinLog* log = RunControl::ExistingLog()) {
                log->TampClose = true;
                log->Close();
            }
            a.TampCloseLog = false;
        }
        return;
    }
    // On the worker. The waits are bounded and give way to a stop.
    const auto waitCleared = [&](std::atomic<bool>& latch) {
        for (int i = 0; latch && i < RunControl::kLatchWaitSteps && !Fncts::ArretUrg; ++i) SleepMs(*this, 10);
    };
    if (a.TampOpenLog) {
        const bool wasLive = ThSegButtAffLog;
        PostThr(7, 0, QString(), wasLive);
        if (wasLive) a.TampOpenLog = false;
        else waitCleared(a.TampOpenLog);
    } else if (a.TampCloseLog) {
        PostThr(8);
        waitCleared(a.TampCloseLog);
    }
}

void WinMain::MemInterface() {
    SynchroAb(true);
    const bool selected = RunControl::LogToggleOn(*this);
    if (ThSegButtAffLog != selected) {
        MessageBox(kErrHead + QStringLiteral("MemInterface, ThSegButtAffLog and SegButtAffLog.SegmentAt(0).Selected "
                                             "should be equals !"));
        ThSegButtAffLog = selected;
    }
    ThRdGrpSyncMode = std::int16_t(RadGrpSyncMode->SelectedIndex());
    ThGererDate = CheckBoxGererDate->Value();
    ThRemplRecent = CheckBoxRemplRecent->Value();
    ThPremNiv = CheckBoxPremNiv->Value();
    ThMngInv = CheckBoxMngInv->Value();
    ThSyncIcones = CheckBoxSyncIc->Value();
    ThBarOutils = std::int16_t(PopupBarOutils->SelectedRowIndex());
    ThSimul = CheckBoxSimu->Value();
    const class WinRegl* regl = WinRegl();
    ThDossPackFich = regl->CheckBoxDossPack->Value();
    ThDossExtFich = regl->CheckBoxDossExtFich->Value();
    ThRenomCass = regl->CheckBoxRenomCass->Value();
    ThUseCopy = std::int16_t(regl->RadGrpUseCopy->SelectedIndex());
    ThDittoNoRsrc = regl->CheckBoxDittoNoRsrc->Value();
}
