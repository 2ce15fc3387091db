// The log re-synchronisation: the ticked rows of a simulation's log are redone, in ticks of
// TimerLogSync of a few milliseconds each, through the copy and deletion of a run. A row is redone only while its
// items are still those the simulation compared.
#include "log/WinLog.h"

#include "app/App.h"
#include "batch/WinBatch.h"
#include "config/WinMain.h"
#include "fileops/CopyState.h"
#include "framework/DesktopButton.h"
#include "framework/DesktopCanvas.h"
#include "framework/DesktopListBox.h"
#include "framework/DesktopProgressBar.h"
#include "framework/DesktopProgressWheel.h"
#include "framework/DesktopTextField.h"
#include "core/Exceptions.h"
#include "core/MainThread.h"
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
#include <chrono>
#include <mutex>
#include <optional>

namespace {

const QString kErrHead = QStringLiteral("Error ! Please contact the authors.\n");
const QString kNoBox = QStringLiteral(" ");
const QString kNeRienFaire = QStringLiteral("NeRienFaire");
const QString kAttente = QStringLiteral("AttenteRep");
constexpr int kRowsPassedPerTick = 5000;
// Period of a tick that waits (a dialog, a recount, the stop's first tick) and of the closing
// ticks; a tick that goes on with the rows is armed at 0 ms: as soon as the event loop has
// served what waits.
constexpr int kPeriodWait = 100;
constexpr int kPeriodGoOn = 0;
// What one tick may spend on rows: short enough that the window answers at once.
constexpr std::int64_t kTickBudgetNs = 5'000'000;

std::function<std::int64_t()>& TicksSource() {
    static std::function<std::int64_t()> source;
    return source;
}

std::int64_t Now() { return TicksSource() ? TicksSource()() : System::Ticks(); }

std::function<std::int64_t()>& ClockSource() {
    static std::function<std::int64_t()> source;
    return source;
}

std::int64_t NowNs() {
    if (ClockSource()) return ClockSource()();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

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

// An asynchronous copy has started and its end has not been handed over yet.
bool CopyPending() {
    CopyState& st = TheCopyState();
    return st.Current(CopyState::Kind::Thread) != 0 || st.Current(CopyState::Kind::Shell) != 0;
}

// "Copy pending" is told by the outcome slot, not by a thread's state: a copy that ended on its
// own thread has still to hand its outcome over, and that hand-over arms the timer.
bool WaitingForCopy() { return app().RepFitemCp == kAttente && CopyPending(); }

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

LoggedItemState StateNow(const FolderItem& item, bool tree) {
    return LoggedItemState::Of(item.IsNil() ? QString() : item.NativePath(), tree);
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
void WinLog::SetClockForTests(std::function<std::int64_t()> nanoseconds) { ClockSource() = std::move(nanoseconds); }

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
    class WinMain* m = WinMain();
    // A copy of an earlier run or re-synchronisation still to hand over its end would be
    // judged as this one's first copy.
    const bool copyLeft = CopyPending() || (m && m->TimerFinThShCopy &&
                                            m->TimerFinThShCopy->RunMode() != Timer::RunModes::Off);
    if (TimerCellCheck->RunMode() != Timer::RunModes::Off || copyLeft) {
        Fncts::BeepNbT(1);
        return;
    }
    a.LogSEnCours = true;
    Fncts::ArretUrg = false;
    Fncts::DrapMenu = false;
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
    if (InLogSyncTick) {
        // A tick that waits inside a message or a sound lets timers run: this one comes back later.
        TimerLogSync->SetPeriod(kPeriodWait);
        TimerLogSync->SetRunMode(Timer::RunModes::Single);
        return;
    }
    InLogSyncTick = true;
    std::int32_t j = -1, jRow = -1;
    try {
        LogSyncTick(j, jRow);
    } catch (...) {
        try {
            LogSyncHandler(j, jRow);
        } catch (...) {
            Fncts::ArretUrg = true;
        }
    }
    InLogSyncTick = false;
}

void WinLog::LogSyncTick(std::int32_t& j, std::int32_t& jRow) {
    App& a = app();
    if (ThrLign == -1) {
        // A disk of the rows that has not answered yet is waited for, the window live; Stop ends the
        // wait, and one that does not answer by its deadline is said so and nothing is redone.
        bool silent = false;
        if (const QString disk = Fncts::ArretUrg ? QString() : UnansweredDisk(silent); !disk.isEmpty()) {
            if (!silent) {
                ShowInPathField(Localisation::Insert(Localisation::Txt_DisqueAttendu(), {disk}));
                TimerLogSync->SetPeriod(kPeriodWait);
                TimerLogSync->SetRunMode(Timer::RunModes::Single);
                return;
            }
            Fncts::ArretUrg = true;
            Fncts::BeepNbT(1);
            Fncts::MyDialogBox(Localisation::Insert(Localisation::Txt_DisqueMuet(), {disk}), QString(),
                               Localisation::Btn_Ok(), QString(), QString(), Fncts::IconNote, nullptr, true);
        }
        LogSyncInit();
    }

    auto mustWait = [this] {
        return (Fncts::ArretUrg && TimerLogSync->Period() != kPeriodWait) ||
               TimerCellCheck->RunMode() != Timer::RunModes::Off || Fncts::DrapDiagBox;
    };
    if (mustWait()) {
        TimerLogSync->SetPeriod(kPeriodWait);
        TimerLogSync->SetRunMode(Timer::RunModes::Single);
    } else if (WaitingForCopy()) {
        // The copy's hand-over arms the timer; it waits for the timer to be off.
    } else {
        // Rows follow one another in this tick until its budget is spent, a copy runs on its
        // own, or something asks for a stop or a wait: the window stays responsive between
        // ticks, and the next tick comes at once (see the tail).
        const std::int64_t start = NowNs();
        for (;;) {
            if (!a.RepFitemCp.isEmpty()) {
                if (ThrLign < Nb_Ligns)
                    LogSyncCopyEnd(j, jRow);
                else
                    a.RepFitemCp.clear();
            } else if (Fncts::ArretUrg) {
                ThrLign = std::max(ThrLign, Nb_Ligns);
                break;
            } else if (ThrLign < Nb_Ligns) {
                LogSyncRow(j, jRow);
            }
            if (ThrLign >= Nb_Ligns || WaitingForCopy() || Fncts::ArretUrg || mustWait() ||
                NowNs() - start >= kTickBudgetNs)
                break;
        }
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
    if (!a.RepFitemCp.isEmpty()) {
        MessageBox(kErrHead + QStringLiteral("LogSynchro, RepFitemCp should be '' and not '") + a.RepFitemCp + u'\'');
        a.RepFitemCp.clear();
    }
    ThrLign = 0;
    MngPrgBarScroll(Nb_Ligns - 1);
}

void WinLog::LogSyncRow(std::int32_t& j, std::int32_t& jRow) {
    const App& a = app();
    jRow = ThrLign;
    j = JournalIndexOfRow(ThrLign);
    if (j < 0 || j >= Nb_Ligns) throw OutOfBoundsException(QStringLiteral("row number of row ") + QString::number(ThrLign));
    if (a.AppNapHighCpu && !Fncts::IsOrdiModeEco()) Fncts::AppliHighCpu(true);
    if (TimerLogSync->Period() != 10) {
        TimerLogSync->SetPeriod(10);
        TimerLogSync->SetRunMode(Timer::RunModes::Off);
    }
    if (!RowTicked(ThrLign)) {
        // A run of unticked rows is passed over in one tick (a bounded one), so that a long log
        // with a few ticks does not cost one timer period per row.
        int passed = 0;
        do {
            ++ThrLign;
        } while (ThrLign < Nb_Ligns && ++passed < kRowsPassedPerTick && !RowTicked(ThrLign));
        MngPrgBarScroll(Nb_Ligns - 1);
    } else if (const std::optional<bool> fit = LogSyncCheck(j); !fit) {
        // A disk of the line does not answer: the line is left ticked for a later start, and the end
        // says something was not done.
        if (class WinMain* m = WinMain()) ++m->NbErrRemplAnc;
        ++ThrLign;
        MngPrgBarScroll(Nb_Ligns - 1);
    } else if (!*fit) {
        SymbText = Symbol(0) + Symbol(2);
        if (class WinMain* m = WinMain()) ++m->NbErrRemplAnc;
        LogSyncA(j, SymbText);
        ++ThrLign;
        MngPrgBarScroll(Nb_Ligns - 1);
    } else {
        LogSyncDispatch(j);
    }
    Fncts::AppliHighCpu(false);
}

std::optional<bool> WinLog::LogSyncCheck(std::int32_t j) {
    const Line l = LineAt(j);
    SymbText = l.symbols;
    auto same = [](const QString& x, const QString& y) { return x.compare(y, Qt::CaseInsensitive) == 0; };
    const QList<uint> points = SymbText.toUcs4();
    if (!same(SymbText, ListBoxLog->CellTextAt(ThrLign, 2)) || points.size() != 2 ||
        !same(QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), 1), Symbol(0)))
        return false;
    const QString srcCell = ListBoxLog->CellTextAt(ThrLign, 4);
    const QString cibCell = ListBoxLog->CellTextAt(ThrLign, 6);
    const QString loggedSrc = same(srcCell, JournalCellText(j, 4)) ? l.srcRoot + l.src : QStringLiteral(":");
    const QString loggedCib = same(cibCell, JournalCellText(j, 6)) ? l.cibRoot + l.cib : QStringLiteral(":");
    // What the disks hold now is asked of them off the main thread, each disk first on its own: a
    // question to both would leave the one that answers waiting on the other.
    QStringList paths;
    for (const FolderItem& item : {l.eltSrc, l.eltCib}) {
        if (item.IsNil()) continue;
        paths << item.NativePath();
        bool asked = false;
        if (DiskQuery::Ask<bool>(
                {item.NativePath()},
                [item] {
                    try {
                        (void)item.Exists();
                    } catch (const RuntimeException&) {
                    }
                    return true;
                },
                asked) != DiskQuery::Reply::Answered)
            return std::nullopt;
    }
    bool unchanged = false;
    if (DiskQuery::Ask<bool>(
            paths,
            [l, loggedSrc, loggedCib, same] {
                try {
                    return same(AbsPathSiExist(l.eltSrc), loggedSrc) && same(AbsPathSiExist(l.eltCib), loggedCib) &&
                           ItemsUnchanged(l);
                } catch (const RuntimeException&) {
                    return false;
                }
            },
            unchanged) != DiskQuery::Reply::Answered)
        return std::nullopt;
    if (!unchanged) return false;
    SymbText = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()) + 1, 1);
    return true;
}

void WinLog::LogSyncDispatch(std::int32_t j) {
    App& a = app();
    const Line l = LineAt(j);
    bool failed = false;
    auto needItems = [&l] {
        if (l.eltSrc.IsNil() || l.eltCib.IsNil()) throw NilObjectException(QStringLiteral("journal item"));
    };
    if (Is(l.code, "NeRienFaire")) {
        MessageBox(kErrHead + QStringLiteral("LogSynchro, the checkbox of this line shouldn't be checked!\njNbre = ") +
                   QString::number(j));
        failed = true;
    } else if (Is(l.code, "Effacer_Src")) {
        failed = a.DeleteFileOrFolder(l.eltSrc, l.trash, a.SfCopiDel);
    } else if (Is(l.code, "Effacer_Cib")) {
        failed = a.DeleteFileOrFolder(l.eltCib, l.trash, a.SfCopiDel);
    } else if (IsReplace(l.code) || IsCopy(l.code)) {
        needItems();
        const bool toCib = l.code.endsWith(QLatin1String("->Cib"), Qt::CaseInsensitive);
        const FolderItem& from = toCib ? l.eltSrc : l.eltCib;
        const FolderItem& other = toCib ? l.eltCib : l.eltSrc;
        // The replaced item is named by its bytes on disk: a normalised form may name another item.
        if (IsReplace(l.code))
            a.FitemCopyDeb(from, other.Parent(), other.Name(), l.trash, l.useCopy, l.noRsrc, l.decHor);
        else
            a.FitemCopyDeb(from, other, QString(), l.trash, l.useCopy, l.noRsrc, l.decHor);
        // A copy start that tells nothing is a failed copy, judged (and cleaned) as one.
        if (a.RepFitemCp.isEmpty()) a.RepFitemCp = QStringLiteral("Annule");
    } else {
        MessageBox(kErrHead + QStringLiteral("LogSynchro, Which case jNbre ?\nApp.JournCol1(") + QString::number(j) +
                   QStringLiteral(") = '") + l.code + u'\'');
        failed = true;
    }
    if (a.RepFitemCp.isEmpty()) LogSyncSettle(j, failed);
}

void WinLog::LogSyncSettle(std::int32_t j, bool failed) {
    SymbText = Symbol(failed ? 2 : 1) + SymbText;
    if (failed) {
        if (class WinMain* m = WinMain()) ++m->NbErrRemplAnc;
    } else {
        ++NbFaites;
    }
    LogSyncA(j, SymbText);
    ++ThrLign;
    MngPrgBarScroll(Nb_Ligns - 1);
}

void WinLog::LogSyncCopyEnd(std::int32_t& j, std::int32_t& jRow) {
    App& a = app();
    jRow = ThrLign;
    j = JournalIndexOfRow(ThrLign);
    if (j < 0 || j >= Nb_Ligns) throw OutOfBoundsException(QStringLiteral("row number of row ") + QString::number(ThrLign));
    const Line l = LineAt(j);
    bool failed = false;
    if (Is(l.code, "NeRienFaire") || IsDelete(l.code)) {
        MessageBox(kErrHead + QStringLiteral("LogSynchro, you shoudn'y be here!\nApp.JournCol1(") + QString::number(j) +
                   QStringLiteral(") = '") + l.code + u'\'');
        failed = true;  // an outcome nobody judged is no success
    } else if (IsReplace(l.code)) {
        failed = a.FitemCopyFin(FolderItem(), FolderItem(), QString(), 0, 0);
        a.NoteEchecCopie(j, failed);
    } else if (IsCopy(l.code)) {
        failed = a.FitemCopyFin(FolderItem(), FolderItem(), QString(), 0, 0);
        a.NoteEchecCopie(j, failed);
        // Ignored entries go only from the copy just placed, and by the lists of the simulation;
        // after a failure the item of that name is not ours.
        if (!failed && l.copiDoss && l.hasCheck) {
            const bool toCib = l.code.endsWith(QLatin1String("->Cib"), Qt::CaseInsensitive);
            const FolderItem& d = toCib ? l.eltCib : l.eltSrc;
            const FolderItem& s = toCib ? l.eltSrc : l.eltCib;
            const FolderItem copy = d.Child(s.Name());
            if (copy.IsFolder()) {
                class WinMain& m = *WinMain();
                if (!l.reglages.isEmpty()) {
                    const QStringList f = l.reglages.split(u'\t');
                    m.ThDossExtFich = f.value(0) == QLatin1String("True");
                    m.ThDossPackFich = f.value(1) == QLatin1String("True");
                }
                m.FitemEffIgnor(copy, l.check.IgnorEltNom, l.check.IgnorEltExt);
            }
        }
    } else {
        failed = true;
        MessageBox(kErrHead + QStringLiteral("LogSynchro, Which case jNbre ?\nApp.JournCol1(") + QString::number(j) +
                   QStringLiteral(") = '") + l.code + u'\'');
    }
    if (!a.RepFitemCp.isEmpty()) {
        MessageBox(kErrHead + QStringLiteral("LogSynchro, RepFitemCp should be '' and not '") + a.RepFitemCp +
                   QStringLiteral("'\nApp.JournCol1(") + QString::number(j) + QStringLiteral(") = '") + l.code + u'\'');
        a.RepFitemCp.clear();
    }
    // A copy the stop ended left nothing: its row stays ticked for the next start.
    if (failed && a.CopieArretee) return;
    LogSyncSettle(j, failed);
}

void WinLog::LogSyncTail() {
    if (ThrLign < Nb_Ligns) {
        if (WaitingForCopy()) {
            if (TimerLogSync->RunMode() != Timer::RunModes::Off)
                MessageBox(kErrHead + QStringLiteral("LogSynchro, TimerLogSync should be Off"));
            else
                TimerLogSync->SetPeriod(kPeriodGoOn);  // the copy's end is taken as soon as it is handed over
        } else if (TimerLogSync->RunMode() == Timer::RunModes::Off) {
            TimerLogSync->SetPeriod(kPeriodGoOn);
            TimerLogSync->SetRunMode(Timer::RunModes::Single);
        }
    } else if (ThrLign == Nb_Ligns) {
        LogSyncEnd1();
    } else {
        LogSyncEnd2();
    }
}

void WinLog::LogSyncEnd1() {
    App& a = app();
    class WinMain* m = WinMain();
    MngPrgBarScroll(-3);
    if (NbCellsCheck < 0) {
        MessageBox(kErrHead + QStringLiteral("ThreadLogSync, shouldn't be negative!\nNbCellsCheck = ") +
                   QString::number(NbCellsCheck));
    }
    ShowInPathField(Localisation::EditFieldPath_Note());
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
    if (m && m->QuitAfterRunAsked) PostToMainThread([m] { m->QuitAfterRun(); }, m);
}

void WinLog::LogSyncHandler(std::int32_t j, std::int32_t jRow) {
    SymbText = Symbol(0) + Symbol(3);
    if (class WinMain* m = WinMain()) ++m->NbErrRemplAnc;
    Fncts::ArretUrg = true;
    // Only the row this tick worked on, and only while it still waits for its result.
    if (ThrLign >= 0 && ThrLign < Nb_Ligns && j >= 0 && j < Nb_Ligns && jRow == ThrLign && RowTicked(ThrLign) &&
        JournalIndexOfRow(ThrLign) == j)
        LogSyncA(j, SymbText);
    if (WaitingForCopy()) {
        if (TimerLogSync->RunMode() != Timer::RunModes::Off)
            MessageBox(kErrHead + QStringLiteral("LogSynchro, TimerLogSync should be Off"));
    } else if (TimerLogSync->RunMode() == Timer::RunModes::Off) {
        TimerLogSync->SetRunMode(Timer::RunModes::Single);
    }
}
