// The log re-synchronisation: the ticked rows of a simulation's log are redone on the run's worker,
// through the copy and deletion of a run, its disk calls watched as a run's; the window only waits
// for the rows' disks to answer before the first, marks each row the worker has done, and ends it.
// A row is redone only while its items are still those the simulation compared.
#include "log/WinLog.h"

#include "app/App.h"
#include "batch/WinBatch.h"
#include "config/WinMain.h"
#include "control/RunControl.h"
#include "framework/DesktopButton.h"
#include "framework/DesktopCanvas.h"
#include "framework/DesktopListBox.h"
#include "framework/DesktopProgressBar.h"
#include "framework/DesktopProgressWheel.h"
#include "framework/DesktopTextField.h"
#include "core/DiskCalls.h"
#include "core/Exceptions.h"
#include "core/MainThread.h"
#include "core/RunLife.h"
#include "core/NativeName.h"
#include "framework/MessageBox.h"
#include "core/System.h"
#include "core/Timer.h"
#include "helpers/FnctsDialogs.h"
#include "helpers/FnctsEnergy.h"
#include "helpers/FnctsSounds.h"
#include "helpers/FnctsState.h"
#include "system/DiskQuery.h"
#include "system/LoggedItemState.h"
#include "system/MountTable.h"
#include "system/Volumes.h"
#include "texts/BundleResources.h"
#include "texts/Localisation.h"

#include <sys/statfs.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace {

const QString kErrHead = QStringLiteral("Error ! Please contact the authors.\n");
const QString kNoBox = QStringLiteral(" ");
const QString kNeRienFaire = QStringLiteral("NeRienFaire");
// Period of a tick that waits (a disk, a dialog, a recount, the stop's first tick) and of the
// closing ticks; the tick after the worker's end is armed at 0 ms: as soon as the event loop has
// served what waits.
constexpr int kPeriodWait = 100;
constexpr int kPeriodGoOn = 0;

std::function<std::int64_t()>& TicksSource() {
    static std::function<std::int64_t()> source;
    return source;
}

std::int64_t Now() { return TicksSource() ? TicksSource()() : System::Ticks(); }

// Both live for the whole process, so a new re-synchronisation starts with them in the past.
std::int64_t TpTicksPrgBar = 0;
std::int64_t TpTicksScroll = 0;

bool Is(const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }
bool IsCopy(const QString& code) { return Is(code, "Copie_Src->Cib") || Is(code, "Copie_Cib->Src"); }
bool IsReplace(const QString& code) { return Is(code, "Rempl_Src->Cib") || Is(code, "Rempl_Cib->Src"); }
bool IsDelete(const QString& code) { return Is(code, "Effacer_Src") || Is(code, "Effacer_Cib"); }

QString Symbol(int i) {
    const class WinMain* m = WinMain();
    return m && i >= 0 && i < m->TabSymb.size() ? m->TabSymb[i] : QString();
}

// One line of the journal, taken whole under its lock; raises for an index outside it.
struct Line {
    QString code, symbols, src, srcRoot, cib, cibRoot, reglages;
    FolderItem eltSrc, eltCib, trash;
    std::int16_t useCopy = 0;
    bool noRsrc = false, copiDoss = false;
    std::int32_t decHor = 0;
    bool hasCheck = false;
    JournalLineCheck check;
};

Line LineAt(std::int32_t j) {
    const App& a = app();
    std::lock_guard lock(a.JournalMutex);
    const auto n = std::size_t(a.JournCol1.size());
    if (j < 0 || std::size_t(j) >= n || a.LogEltSrc.size() < n || a.LogEltCib.size() < n ||
        a.LogDossTrash.size() < n || a.LogUseCopy.size() < n || a.LogDittoNoRsrc.size() < n ||
        a.LogDecHor.size() < n || a.LogCopiDoss.size() < n || std::size_t(a.JournCol3.size()) < n ||
        std::size_t(a.JournCol5.size()) < n || std::size_t(a.JournCol5b.size()) < n ||
        std::size_t(a.JournCol7.size()) < n || std::size_t(a.JournCol7b.size()) < n)
        throw OutOfBoundsException(QStringLiteral("journal line ") + QString::number(j));
    Line l;
    l.code = a.JournCol1[j];
    l.symbols = a.JournCol3[j];
    l.src = a.JournCol5[j];
    l.srcRoot = a.JournCol5b[j];
    l.cib = a.JournCol7[j];
    l.cibRoot = a.JournCol7b[j];
    l.reglages = a.LogReglages.value(j);
    l.eltSrc = a.LogEltSrc[size_t(j)];
    l.eltCib = a.LogEltCib[size_t(j)];
    l.trash = a.LogDossTrash[size_t(j)];
    l.useCopy = a.LogUseCopy[size_t(j)];
    l.noRsrc = a.LogDittoNoRsrc[size_t(j)];
    l.decHor = a.LogDecHor[size_t(j)];
    l.copiDoss = a.LogCopiDoss[size_t(j)];
    const auto found = a.LogVerif.find(j);
    if (found != a.LogVerif.end()) {
        l.hasCheck = true;
        l.check = found->second;
    }
    return l;
}

// The mount points of the disks the ticked rows' items lie on, from the mount table alone: each is
// asked before the first row is redone.
QStringList& SyncDisks() {
    static QStringList disks;
    return disks;
}

QString MountHolding(const MountTable& table, const QString& path) {
    QString best;
    for (const MountEntry& e : table.Entries()) {
        const QString& point = e.mountPoint;
        const bool holds = point == QLatin1String("/") || path == point ||
                           (path.startsWith(point) && path.size() > point.size() && path.at(point.size()) == u'/');
        if (holds && point.size() >= best.size()) best = point;
    }
    return best;
}

QString DiskName(const QString& mount) {
    for (const Volume& v : Volumes::List())
        if (v.path == mount) return v.name;
    return mount.section(u'/', -1);
}

// Whether every disk of the rows has answered; "" then, else the disk waited for and whether its
// deadline has passed.
QString UnansweredDisk(bool& silent) {
    silent = false;
    for (const QString& mount : SyncDisks()) {
        const QByteArray path = ToNative(mount);
        const DiskQuery::Reply reply = DiskQuery::Run({mount}, [path] {
            struct statfs st;
            ::statfs(path.constData(), &st);
        });
        if (reply == DiskQuery::Reply::Answered) continue;
        silent = reply == DiskQuery::Reply::Silent;
        return DiskName(mount);
    }
    return QString();
}

// On the worker: the call is marked on the item's disk.
LoggedItemState StateNow(const FolderItem& item, bool tree) {
    if (item.IsNil()) return LoggedItemState::Of(QString(), tree);
    const QByteArray path = item.NativeBytes();
    const DiskCalls::Mark call(path);
    return LoggedItemState::Of(item.NativePath(), tree);
}

// The items of the line are still those the simulation compared: what is deleted, replaced or
// copied is unchanged; the folder that receives a copy is still the same folder.
bool ItemsUnchanged(const Line& l) {
    if (!l.hasCheck) return false;
    const LoggedItemState& s = l.check.EtatSrc;
    const LoggedItemState& c = l.check.EtatCib;
    if (Is(l.code, "Effacer_Src")) return s.SameState(StateNow(l.eltSrc, s.hasTree));
    if (Is(l.code, "Effacer_Cib")) return c.SameState(StateNow(l.eltCib, c.hasTree));
    if (IsReplace(l.code))
        return s.SameState(StateNow(l.eltSrc, s.hasTree)) && c.SameState(StateNow(l.eltCib, c.hasTree));
    if (Is(l.code, "Copie_Src->Cib"))
        return s.SameState(StateNow(l.eltSrc, false)) && c.SameIdentity(StateNow(l.eltCib, false));
    if (Is(l.code, "Copie_Cib->Src"))
        return c.SameState(StateNow(l.eltCib, false)) && s.SameIdentity(StateNow(l.eltSrc, false));
    return true;  // no action: DISPATCH reports it
}

}  // namespace

void WinLog::SetTicksForTests(std::function<std::int64_t()> ticks) { TicksSource() = std::move(ticks); }

// The lines the worker carries out, as the window handed them over, and what it made of each.
struct WinLog::LogSyncLine {
    int row = -1;
    std::int32_t j = -1;  // -1: a row whose entry is not known, where the worker stops
    bool shown = false;   // the row shows what the journal holds
    QString loggedSrc, loggedCib;
};

struct WinLog::LogSyncDone {
    std::size_t k = 0;
    LineEnd end = LineEnd::Fault;
    QString symbols;
};

// Written by the window before the worker starts, and read only, the line in hand apart, while it
// runs; `done` is handed over under the journal's lock.
struct WinLog::LogSyncWork {
    std::vector<LogSyncLine> lines;
    std::atomic<std::size_t> inHand{0};
    std::vector<LogSyncDone> done;
    // A line has passed its check: from then on something may have been changed.
    std::atomic<bool> acting{false};
};

bool WinLog::LogSyncChangedNothing() {
    return !Work().acting;
}

WinLog::LogSyncWork& WinLog::Work() {
    static LogSyncWork work;
    return work;
}

bool WinLog::RowTicked(int row) const {
    return row >= 0 && row < ListBoxLog->RowCount() && ListBoxLog->CellTextAt(row, 0) != kNoBox &&
           ListBoxLog->CellCheckBoxValueAt(row, 0);
}

// ---- the button and the start ----

void WinLog::PushButtLogSync_Pressed() {
    if (app().LogSEnCours) {
        if (class WinMain* m = WinMain()) m->FaireArretUrg();
        return;
    }
    L_TimerLogSync();
}

void WinLog::L_TimerLogSync() {
    App& a = app();
    if (a.SyncEnCours) {
        MessageBox(kErrHead + QStringLiteral("ThreadLogSync, SyncEnCours should be False."));
        return;
    }
    if (a.LogSEnCours) {
        MessageBox(kErrHead + QStringLiteral("ThreadLogSync, LogSEnCours should be False."));
        return;
    }
    if (TimerCellCheck->RunMode() != Timer::RunModes::Off) {
        Fncts::BeepNbT(1);
        return;
    }
    // A worker given up on still waits on its disk: it would come back into this one's copies. One
    // stopped while its call was out on a disk that may well answer is waited for, the window live.
    if (RunControl::StillBusy()) {
        static bool waits = false;
        if (!std::exchange(waits, true))
            QTimer::singleShot(RunControl::kWatchMs, this, [this] {
                waits = false;
                if (!app().SyncEnCours && !app().LogSEnCours) L_TimerLogSync();
            });
        return;
    }
    if (const QString silent = RunControl::StillWaiting(); !silent.isEmpty()) {
        Fncts::BeepNbT(1);
        Fncts::MyDialogBox(Localisation::Insert(Localisation::Txt_DisqueMuet(), {silent}), QString(),
                           Localisation::Btn_Ok(), QString(), QString(), Fncts::IconNote, nullptr, true);
        return;
    }
    a.LogSEnCours = true;
    Fncts::ArretUrg = false;
    Fncts::DrapMenu = false;
    class WinMain* m = WinMain();
    if (m && m->PushButtSync) m->PushButtSync->SetEnabled(false);
    a.EnableMenuBoutons(true, true);
    PushButtLogSync->SetCaption(Localisation::Btn_Arreter());
    EditFieldPath->SetText(QString());
    ListBoxLog->Sort();  // journal order while LogSEnCours is set
    ListBoxLog->SetScrollPosition(0);
    ProgWheelLog->SetVisible(true);
    // The re-synchronisation ends with a sound: the sound library gets ready meanwhile.
    Sound::Prepare();
    ThrLign = -1;
    ScanFrom = 0;
    NbFaites = 0;
    SilentDisk.clear();
    SilentBox = false;
    SilentBusy = false;
    WaitedDisk.clear();
    SyncDisks().clear();
    const MountTable table = MountTable::Current();
    for (int row = 0; row < ListBoxLog->RowCount(); ++row) {
        if (!RowTicked(row)) continue;
        const std::int32_t j = JournalIndexOfRow(row);
        FolderItem items[2];
        {
            std::lock_guard lock(a.JournalMutex);
            if (j < 0 || std::size_t(j) >= a.LogEltSrc.size() || std::size_t(j) >= a.LogEltCib.size()) continue;
            items[0] = a.LogEltSrc[size_t(j)];
            items[1] = a.LogEltCib[size_t(j)];
        }
        for (const FolderItem& item : items)
            if (!item.IsNil())
                if (const QString mount = MountHolding(table, item.NativePath());
                    !mount.isEmpty() && !SyncDisks().contains(mount))
                    SyncDisks() << mount;
    }
    TimerLogSync->SetRunMode(Timer::RunModes::Single);
}

// ---- marking a row, copy bar and scrolling ----

void WinLog::LogSyncA(std::int32_t j, const QString& symbols) {
    App& a = app();
    // The row must still be the one of entry j: writing another entry's row would lose track of both.
    if (ThrLign < 0 || ThrLign >= ListBoxLog->RowCount() || JournalIndexOfRow(ThrLign) != j)
        throw OutOfBoundsException(QStringLiteral("LogSyncA: row ") + QString::number(ThrLign) +
                                   QStringLiteral(", entry ") + QString::number(j));
    NbCellsCheck = NbCellsCheck - 1;
    {
        std::lock_guard lock(a.JournalMutex);
        if (j >= a.JournCol3.size() || j >= a.JournCol1.size()) throw OutOfBoundsException(QStringLiteral("LogSyncA"));
        a.JournCol3.set(j, symbols);
        a.JournCol1.set(j, kNeRienFaire);
    }
    ListBoxLog->SetCellTextAt(ThrLign, 2, symbols);
    ListBoxLog->SetCellCheckBoxValueAt(ThrLign, 0, false);
    ListBoxLog->SetCellTypeAt(ThrLign, 0, DesktopListBox::Normal);
    ListBoxLog->SetCellTextAt(ThrLign, 0, kNoBox);
}

void WinLog::MngPrgBarScroll(std::int32_t lastRow) {
    class WinMain* m = WinMain();
    auto showBar = [m](bool show) {
        if (!m) return;
        if (m->PrgBarCopie) m->PrgBarCopie->SetVisible(show);
        m->ThPrgBarCopVis = show;
    };
    const int last = std::min(lastRow, ListBoxLog->RowCount() - 1);
    // Boxes cannot change while rows are redone: rows an earlier look found unticked are not
    // looked at again, so a long run of them costs one look in all, not one per tick.
    const bool scan = lastRow >= ThrLign;
    int i = std::max(ThrLign, 0);
    if (ScanFrom > i && ScanFrom <= last + 1) i = ScanFrom;
    for (; i <= last; ++i) {
        if (!RowTicked(i)) continue;
        // The list is in journal order while rows are redone: row i is entry i, whatever its
        // number cell says (a damaged one is the row's own check's business).
        QString code;
        {
            const App& a = app();
            std::lock_guard lock(a.JournalMutex);
            code = a.JournCol1.value(i);
        }
        if (IsCopy(code) || IsReplace(code)) {
            if (m && !m->ThPrgBarCopVis) showBar(true);
            TpTicksPrgBar = Now() + 6;
        } else if (Is(code, "NeRienFaire") || IsDelete(code)) {
            if (m && m->ThPrgBarCopVis && TpTicksPrgBar < Now()) lastRow = -2;
        } else {
            MessageBox(kErrHead + QStringLiteral("AffPrgBarCopi, Which case iLign ?\nApp.JournCol1(") +
                       QString::number(i) + QStringLiteral(") = '") + code + u'\'');
        }
        break;
    }
    if (scan) ScanFrom = i;
    if (lastRow == -2 || lastRow == -3) showBar(false);
    if (lastRow == -3 || TpTicksScroll < Now()) {
        ListBoxLog->SetScrollPosition(std::max(0, ThrLign - 5));
        TpTicksScroll = Now() + 6;
    }
}

// ---- one tick ----

void WinLog::TimerLogSync_Action() {
    // The lines are the worker's while it runs: the window takes them from the mailbox.
    if (RunControl::LogSyncRuns()) return;
    if (InLogSyncTick) {
        // A tick that waits inside a message or a sound lets timers run: this one comes back later.
        TimerLogSync->SetPeriod(kPeriodWait);
        TimerLogSync->SetRunMode(Timer::RunModes::Single);
        return;
    }
    InLogSyncTick = true;
    try {
        LogSyncTick();
    } catch (...) {
        try {
            LogSyncHandler();
        } catch (...) {
            Fncts::ArretUrg = true;
        }
    }
    InLogSyncTick = false;
}

void WinLog::LogSyncTick() {
    if (ThrLign == -1) {
        // A disk of the rows that has not answered yet is waited for, the window live; Stop ends the
        // wait, and one that does not answer by its deadline is said so and nothing is redone.
        bool silent = false;
        const QString disk = Fncts::ArretUrg ? QString() : UnansweredDisk(silent);
        if (!disk.isEmpty() && !silent) {
            LogSyncWaits(disk);
            TimerLogSync->SetPeriod(kPeriodWait);
            TimerLogSync->SetRunMode(Timer::RunModes::Single);
            return;
        }
        LogSyncWaits(QString());
        if (!disk.isEmpty()) {
            SilentDisk = disk;
            SilentBox = true;
            ShowInPathField(Localisation::Insert(Localisation::Txt_DisqueMuet(), {disk}));
            Fncts::ArretUrg = true;
        }
        LogSyncInit();
        // The rows go to the run's worker, which carries them out one after the other; the window
        // takes each from the mailbox, and comes back here once the worker has ended.
        if (!Fncts::ArretUrg && LogSyncStart()) return;
    }
    // The worker has ended, or never began: what it left undone stays ticked.
    ThrLign = std::max(ThrLign, Nb_Ligns);
    const bool mustWait = (Fncts::ArretUrg && TimerLogSync->Period() != kPeriodWait) ||
                          TimerCellCheck->RunMode() != Timer::RunModes::Off || Fncts::DrapDiagBox;
    if (mustWait) {
        TimerLogSync->SetPeriod(kPeriodWait);
        TimerLogSync->SetRunMode(Timer::RunModes::Single);
    } else {
        LogSyncTail();
    }
    CanvFocus->SetFocus();
}

void WinLog::LogSyncInit() {
    App& a = app();
    class WinMain* m = WinMain();
    NbErrDebut = m ? m->NbErrRemplAnc : 0;
    QList<long long> lasts;
    int rows = ListBoxLog->RowCount();
    {
        std::lock_guard lock(a.JournalMutex);
        Nb_Ligns = std::int32_t(a.JournCol1.size()) - 1;
        lasts = {qsizetype(a.LogEltSrc.size()) - 1,  qsizetype(a.LogEltCib.size()) - 1,
                 qsizetype(a.LogDossTrash.size()) - 1, qsizetype(a.LogUseCopy.size()) - 1,
                 qsizetype(a.LogDittoNoRsrc.size()) - 1, qsizetype(a.LogDecHor.size()) - 1,
                 qsizetype(a.LogCopiDoss.size()) - 1, a.LogReglages.size() - 1};
    }
    bool consistent = Nb_Ligns == rows - 1;
    for (long long last : lasts) consistent = consistent && last == Nb_Ligns;
    if (consistent) {
        ++Nb_Ligns;
        if (Nb_Ligns == 0 || NbCellsCheck == 0) {
            MessageBox(kErrHead + QStringLiteral("TimerLogSync, Synchronize button should be disabled!\nNb_Ligns = ") +
                       QString::number(Nb_Ligns) + QStringLiteral("\nNbCellsCheck = ") + QString::number(NbCellsCheck));
        }
    } else {
        QStringList numbers;
        for (long long last : lasts) numbers << QString::number(last);
        MessageBox(kErrHead + QStringLiteral("LogSynchro, ListBoxLog have ") + QString::number(rows) +
                   QStringLiteral(" lines!\nWinMain.Journal Col 1.LastIndex = ") + QString::number(Nb_Ligns) +
                   QStringLiteral(" and \n") + numbers.join(QStringLiteral(" = ")));
        Nb_Ligns = 0;
    }
    if (!a.Cp().RepFitemCp.isEmpty()) {
        MessageBox(kErrHead + QStringLiteral("LogSynchro, Cp().RepFitemCp should be '' and not '") + a.Cp().RepFitemCp + u'\'');
        a.Cp().RepFitemCp.clear();
    }
    ThrLign = 0;
    MngPrgBarScroll(Nb_Ligns - 1);
}

// ---- the lines on the run's worker ----

bool WinLog::LogSyncStart() {
    LogSyncWork& work = Work();
    work.lines.clear();
    {
        std::lock_guard lock(app().JournalMutex);
        work.done.clear();
    }
    work.inHand = 0;
    work.acting = false;
    const auto same = [](const QString& x, const QString& y) { return x.compare(y, Qt::CaseInsensitive) == 0; };
    for (int row = std::max(ThrLign, 0); row < Nb_Ligns; ++row) {
        if (!RowTicked(row)) continue;
        LogSyncLine line;
        line.row = row;
        line.j = JournalIndexOfRow(row);
        if (line.j < 0 || line.j >= Nb_Ligns) {
            // The worker stops there: a row whose entry is not known is never marked.
            line.j = -1;
            work.lines.push_back(line);
            break;
        }
        // What the row shows is still what the journal holds; what the disks hold now is the worker's
        // to ask.
        const Line l = LineAt(line.j);
        const QList<uint> points = l.symbols.toUcs4();
        line.shown = same(l.symbols, ListBoxLog->CellTextAt(row, 2)) && points.size() == 2 &&
                     same(QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), 1), Symbol(0));
        line.loggedSrc = same(ListBoxLog->CellTextAt(row, 4), JournalCellText(line.j, 4)) ? l.srcRoot + l.src
                                                                                           : QStringLiteral(":");
        line.loggedCib = same(ListBoxLog->CellTextAt(row, 6), JournalCellText(line.j, 6)) ? l.cibRoot + l.cib
                                                                                           : QStringLiteral(":");
        work.lines.push_back(std::move(line));
    }
    if (work.lines.empty()) return false;
    class WinMain* m = WinMain();
    if (m && RunControl::StartLogSync(*m)) return true;
    // No thread to carry them out: every row stays as it is, and the end says something was not done.
    if (m) ++m->NbErrRemplAnc;
    Fncts::ArretUrg = true;
    return false;
}

void WinLog::LogSyncLines(class WinMain& w) {
    LogSyncWork& work = Work();
    for (std::size_t k = 0; k < work.lines.size() && !Fncts::ArretUrg; ++k) {
        // The window takes the row before its work: it may hold the worker while one of its dialogs
        // is open.
        work.inHand = k;
        w.PostThr(15);
        RunLife::HaltIfGivenUp();
        if (Fncts::ArretUrg) break;
        LogSyncDone done{k, LineEnd::Fault, QString()};
        try {
            done.end = LogSyncCarryOut(w, work.lines[k], done.symbols);
        } catch (const RunLife::Halted&) {
            // Given up on while its item was being placed, and placed whole since: the line is done,
            // and the window marks it so as this arrives, unless something has run meanwhile.
            if (app().Cp().PlacedLate)
                PostToMainThread([run = RunLife::Mine(), k, symbols = done.symbols] {
                    if (class WinLog* log = RunControl::ExistingLog()) log->LogSyncLateDone(run, k, symbols);
                });
            throw;
        } catch (...) {
            RunLife::HaltIfGivenUp();
            done.end = LineEnd::Fault;
        }
        {
            // A worker given up on hands nothing over: the window has ended without it.
            const auto lock = app().JournalWriter();
            work.done.push_back(done);
        }
        if (done.end == LineEnd::Fault) break;
    }
}

WinLog::LineEnd WinLog::LogSyncCarryOut(class WinMain& w, const LogSyncLine& line, QString& symbols) {
    App& a = app();
    if (line.j < 0) return LineEnd::Fault;
    const Line l = LineAt(line.j);
    symbols = Symbol(0) + Symbol(2);
    // The items of the line are still those logged, each disk asked by a call marked as its own.
    bool unchanged = false;
    if (line.shown) {
        const auto same = [](const QString& x, const QString& y) { return x.compare(y, Qt::CaseInsensitive) == 0; };
        const auto where = [](const FolderItem& item) {
            if (item.IsNil()) return QString();
            const QByteArray path = item.NativeBytes();
            const DiskCalls::Mark call(path);
            return AbsPathSiExist(item);
        };
        try {
            unchanged = same(where(l.eltSrc), line.loggedSrc) && same(where(l.eltCib), line.loggedCib) &&
                        ItemsUnchanged(l);
        } catch (const RuntimeException&) {
            unchanged = false;
        }
    }
    RunLife::HaltIfGivenUp();
    if (!unchanged) return LineEnd::Failed;
    Work().acting = true;
    const QList<uint> points = l.symbols.toUcs4();
    const QString done = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()) + 1, 1);
    bool failed = false;
    if (Is(l.code, "NeRienFaire")) {
        w.PostThr(0, 0, kErrHead + QStringLiteral("LogSynchro, the checkbox of this line shouldn't be checked!\njNbre = ") +
                            QString::number(line.j));
        failed = true;
    } else if (Is(l.code, "Effacer_Src")) {
        failed = a.DeleteFileOrFolder(l.eltSrc, l.trash, a.SfCopiDel);
        // A move to the trash the stop cut short is finished by the next run: its row stays ticked.
        if (failed && a.Cp().SupprArretee) return LineEnd::Kept;
    } else if (Is(l.code, "Effacer_Cib")) {
        failed = a.DeleteFileOrFolder(l.eltCib, l.trash, a.SfCopiDel);
        if (failed && a.Cp().SupprArretee) return LineEnd::Kept;
    } else if (IsReplace(l.code) || IsCopy(l.code)) {
        if (l.eltSrc.IsNil() || l.eltCib.IsNil()) throw NilObjectException(QStringLiteral("journal item"));
        const bool toCib = l.code.endsWith(QLatin1String("->Cib"), Qt::CaseInsensitive);
        const FolderItem& from = toCib ? l.eltSrc : l.eltCib;
        const FolderItem& other = toCib ? l.eltCib : l.eltSrc;
        // What the row says should its item be placed after the worker is given up on.
        symbols = Symbol(1) + done;
        // The replaced item is named by its bytes on disk: a normalised form may name another item.
        if (IsReplace(l.code))
            failed = w.PrepCopyFitem(from, other.Parent(), other.Name(), l.trash, l.useCopy, l.noRsrc, l.decHor, false,
                                     ItemState(), nullptr, ItemState(), line.j);
        else
            failed = w.PrepCopyFitem(from, other, QString(), l.trash, l.useCopy, l.noRsrc, l.decHor, false, ItemState(),
                                     nullptr, ItemState(), line.j);
        // A copy the stop ended left nothing: its row stays ticked for the next start.
        if (failed && a.Cp().CopieArretee) return LineEnd::Kept;
        // Ignored entries go only from the copy just placed, and by the lists of the simulation;
        // after a failure the item of that name is not ours.
        if (!failed && IsCopy(l.code) && l.copiDoss && l.hasCheck) {
            const FolderItem copy = other.Child(from.Name());
            if (copy.IsFolder()) {
                if (!l.reglages.isEmpty()) {
                    const QStringList f = l.reglages.split(u'\t');
                    w.ThDossExtFich = f.value(0) == QLatin1String("True");
                    w.ThDossPackFich = f.value(1) == QLatin1String("True");
                }
                w.FitemEffIgnor(copy, l.check.IgnorEltNom, l.check.IgnorEltExt);
            }
        }
    } else {
        w.PostThr(0, 0, kErrHead + QStringLiteral("LogSynchro, Which case jNbre ?\nApp.JournCol1(") +
                            QString::number(line.j) + QStringLiteral(") = '") + l.code + u'\'');
        failed = true;
    }
    symbols = Symbol(failed ? 2 : 1) + done;
    return failed ? LineEnd::Failed : LineEnd::Done;
}

void WinLog::LogSyncNextLine() {
    LogSyncTakeDone();
    const LogSyncWork& work = Work();
    const std::size_t k = work.inHand;
    if (k < work.lines.size() && work.lines[k].row != ThrLign) {
        ThrLign = work.lines[k].row;
        MngPrgBarScroll(Nb_Ligns - 1);
    }
}

void WinLog::LogSyncTakeDone() {
    std::vector<LogSyncDone> taken;
    {
        std::lock_guard lock(app().JournalMutex);
        taken.swap(Work().done);
    }
    class WinMain* m = WinMain();
    for (const LogSyncDone& done : taken) {
        const LogSyncLine& line = Work().lines.at(done.k);
        ThrLign = line.row;
        try {
            switch (done.end) {
            case LineEnd::Done:
                ++NbFaites;
                LogSyncA(line.j, done.symbols);
                break;
            case LineEnd::Failed:
                if (m) ++m->NbErrRemplAnc;
                LogSyncA(line.j, done.symbols);
                break;
            case LineEnd::Kept:
                break;
            case LineEnd::Fault:
                // Counted, and the rest is not done; the row is marked only while it is still the one
                // of its entry.
                if (m) ++m->NbErrRemplAnc;
                Fncts::ArretUrg = true;
                if (line.j >= 0 && RowTicked(ThrLign) && JournalIndexOfRow(ThrLign) == line.j)
                    LogSyncA(line.j, Symbol(0) + Symbol(3));
                break;
            }
        } catch (...) {
            Fncts::ArretUrg = true;
        }
        ++ThrLign;
        MngPrgBarScroll(Nb_Ligns - 1);
    }
}

void WinLog::LogSyncWorkerEnded(const QString& disk, bool deadline, bool busy) {
    LogSyncTakeDone();
    LogSyncWaits(QString());
    if (!disk.isEmpty()) {
        // The rows not done stay ticked: the disk's words say why, a box as well when its deadline
        // passed (Stop asked for what happened).
        SilentDisk = disk;
        SilentBox = deadline;
        SilentBusy = busy;
        ShowInPathField(Localisation::Insert(busy ? Localisation::Txt_DisqueOccupe() : Localisation::Txt_DisqueMuet(), {disk}));
    }
    ThrLign = Nb_Ligns;
    TimerLogSync->SetPeriod(kPeriodGoOn);
    TimerLogSync->SetRunMode(Timer::RunModes::Single);
}

void WinLog::LogSyncLateDone(std::uint64_t run, std::size_t k, const QString& symbols) {
    // Nothing has run since: the rows are still those that "Sync log" was handed.
    if (RunControl::CurrentRun() != run || k >= Work().lines.size()) return;
    const LogSyncLine& line = Work().lines[k];
    if (line.j < 0 || line.row < 0 || line.row >= ListBoxLog->RowCount() || !RowTicked(line.row) ||
        JournalIndexOfRow(line.row) != line.j)
        return;
    const std::int32_t at = ThrLign;
    ThrLign = line.row;
    try {
        LogSyncA(line.j, symbols);
        ++NbFaites;
    } catch (...) {
    }
    ThrLign = at;
}

void WinLog::LogSyncWaits(const QString& disk) {
    if (disk == WaitedDisk) return;
    WaitedDisk = disk;
    ShowInPathField(disk.isEmpty() ? QString() : Localisation::Insert(Localisation::Txt_DisqueAttendu(), {disk}));
}

// ---- the end ----

void WinLog::LogSyncTail() {
    if (ThrLign == Nb_Ligns) LogSyncEnd1();
    else LogSyncEnd2();
}

void WinLog::LogSyncEnd1() {
    App& a = app();
    class WinMain* m = WinMain();
    MngPrgBarScroll(-3);
    if (NbCellsCheck < 0) {
        MessageBox(kErrHead + QStringLiteral("ThreadLogSync, shouldn't be negative!\nNbCellsCheck = ") +
                   QString::number(NbCellsCheck));
    }
    const QString silent = SilentDisk.isEmpty() ? QString()
                           : Localisation::Insert(SilentBusy ? Localisation::Txt_DisqueOccupe() : Localisation::Txt_DisqueMuet(),
                                                  {SilentDisk});
    if (std::exchange(SilentBox, false)) {
        Fncts::BeepNbT(1);
        Fncts::MyDialogBox(silent, QString(), Localisation::Btn_Ok(), QString(), QString(), Fncts::IconNote, nullptr,
                           true);
    }
    ShowInPathField(silent.isEmpty() ? Localisation::EditFieldPath_Note() : silent);
    a.JournalDs = QStringLiteral("   ") + Localisation::CountText(NbFaites, GroupedNumber(NbFaites),
                                                                 &Localisation::Txt_LogSyncFaite,
                                                                 &Localisation::Txt_LogSyncFaites);
    EcrEdFieldLog();
    Fncts::Pause(12, false);
    Fncts::PlayT(Fncts::ArretUrg ? Coup_de_freins() : Bop(), true);
    const std::uint32_t now = m ? m->NbErrRemplAnc : 0;
    if (NbErrDebut < now) {
        if (NbErrDebut == 0) {
            a.JourDcoulPos.resize(5, 0);
            a.JourDcoulPos[2] = 2;
            a.JournalDd += Localisation::Txt_Attention() + QStringLiteral(" : ");
            a.JourDcoulPos[4] = std::int16_t(a.JournalDd.size() - a.JourDcoulPos[3]);
        }
        EcrEdFieldLog();
        Fncts::Pause(12, false);
        Fncts::PlayT(RadioBeep_t(), true);
    } else {
        Fncts::Pause(6, false);
    }
    ListBoxLog->SetEnabled(false);
    ++ThrLign;
    TimerLogSync->SetPeriod(kPeriodWait);
    TimerLogSync->SetRunMode(Timer::RunModes::Single);
}

void WinLog::LogSyncEnd2() {
    App& a = app();
    class WinMain* m = WinMain();
    TimerLogSync->SetPeriod(10);
    TimerLogSync->SetRunMode(Timer::RunModes::Off);
    if (!ProgWheelLog->Visible()) {
        MessageBox(kErrHead + QStringLiteral("TimerLogSync, ProgWheel is not visible, then Timer shouldn't have been launched."));
        return;
    }
    if (TimerCellCheck->RunMode() != Timer::RunModes::Off)
        MessageBox(kErrHead + QStringLiteral("TimerFinLogSync, TimerCellCheck.RunMode should be Off."));
    ProgWheelLog->SetVisible(false);
    if (m && m->ThPrgBarCopVis) {
        if (m->PrgBarCopie) m->PrgBarCopie->SetVisible(false);
        m->ThPrgBarCopVis = false;
    }
    CptNbCellsCheck(true);
    ListBoxLog->SetEnabled(true);
    PushButtLogSync->SetCaption(Localisation::Btn_LogSync());
    PushButtLogSync->SetEnabled(NbCellsCheck != 0);
    Fncts::DrapMenu = true;
    a.LogSEnCours = false;
    ListBoxLog->Sort();
    if (m && m->PushButtSync) m->PushButtSync->SetEnabled(true);
    a.EnableMenuBoutons(true, true);
    if (class WinBatch* batch = WinBatchIfBuilt()) batch->FinRun(Fncts::ArretUrg);
    if (Fncts::ArretUrg) Fncts::ArretUrg = false;
    FollowSilentDisk();
    if (m && m->QuitAfterRunAsked) PostToMainThread([m] { m->QuitAfterRun(); }, m);
}

void WinLog::FollowSilentDisk() {
    const App& a = app();
    if (SilentDisk.isEmpty() || a.LogSEnCours || a.SyncEnCours) return;
    // The field has moved on to something else meanwhile: it is left as it is.
    const QString words = SilentBusy ? Localisation::Txt_DisqueOccupe() : Localisation::Txt_DisqueMuet();
    const QString said = Localisation::Insert(words, {SilentDisk});
    if (EditFieldPath->Text() != said) {
        SilentDisk.clear();
        return;
    }
    bool silent = false;
    if (!UnansweredDisk(silent).isEmpty()) return;
    SilentDisk.clear();
    ShowInPathField(Localisation::EditFieldPath_Note());
}

void WinLog::LogSyncHandler() {
    // A failure of the window's own steps: counted, and the re-synchronisation ends as a stopped one.
    if (class WinMain* m = WinMain()) ++m->NbErrRemplAnc;
    Fncts::ArretUrg = true;
    if (TimerLogSync->RunMode() == Timer::RunModes::Off) TimerLogSync->SetRunMode(Timer::RunModes::Single);
}
