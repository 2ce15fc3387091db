// Starting a run, the run's worker and the end of a run.

#include "config/WinMain.h"

#include "app/App.h"
#include "control/RunControl.h"
#include "framework/DesktopButton.h"
#include "framework/DesktopCanvas.h"
#include "framework/DesktopCheckBox.h"
#include "framework/DesktopListBox.h"
#include "framework/DesktopMenuItem.h"
#include "framework/DesktopPopupMenu.h"
#include "framework/DesktopProgressBar.h"
#include "framework/DesktopProgressWheel.h"
#include "framework/DesktopSegmentedButton.h"
#include "framework/DesktopTextField.h"
#include "core/Exceptions.h"
#include "core/MainThread.h"
#include "core/NativeName.h"
#include "core/ProcessorSpread.h"
#include "core/RunLife.h"
#include "framework/MessageBox.h"
#include "core/System.h"
#include "core/TemporaryName.h"
#include "core/Thread.h"
#include "core/Timer.h"
#include "helpers/Fncts.h"
#include "batch/WinBatch.h"
#include "log/WinLog.h"
#include "system/DiskQuery.h"
#include "system/Trash.h"
#include "texts/BundleResources.h"
#include "texts/Localisation.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <mutex>
#include <system_error>
#include <utility>
#include <unistd.h>
#include <vector>

namespace {

const QString kErrHead = QStringLiteral("Error ! Please contact the authors.\n");

QString BoolText(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

// A configuration's folder as a failed pair's line names it: its Linux path; or, where it is not
// found as chosen on a disk other than the computer's own (not plugged in, without the folder, a
// link in its place, another disk of the name), the disk's name and the names below it, as its
// stored text names them: the line's words then say why. On a disk that does not answer, the path
// below the first mount of its name: the mount table alone tells it.
QString CellPath(const QString& pathText) {
    if (!Fncts::AbsentVolume_f(pathText).isEmpty()) return Fncts::AwayPath_f(pathText);
    const QStringList disks = Fncts::DiskPaths_f(pathText);
    const QString below = Fncts::AwayPath_f(pathText).section(u'/', 1);
    QString shown = disks.isEmpty() ? Fncts::ShownPath_f(pathText)
                                    : disks.first() == QLatin1String("/") ? u'/' + below
                                    : below.isEmpty()                     ? disks.first()
                                                                          : disks.first() + u'/' + below;
    // Several disks of that name: each asked on its own first, and one that does not answer leaves the
    // folder found on those that do.
    if (disks.size() > 1) {
        QStringList answering;
        for (const QString& disk : disks)
            if (DiskQuery::EachAnswers({disk}) == DiskQuery::Reply::Answered) answering << disk;
        if (answering.size() < disks.size()) {
            for (const QString& disk : answering) {
                const QString path = disk == QLatin1String("/") ? u'/' + below : below.isEmpty() ? disk : disk + u'/' + below;
                bool there = false;
                if (DiskQuery::Ask<bool>(
                        {disk},
                        [native = ToNative(path)] {
                            struct stat st;
                            return ::lstat(native.constData(), &st) == 0;
                        },
                        there) == DiskQuery::Reply::Answered &&
                    there)
                    return path;
            }
            return shown;
        }
    }
    DiskQuery::Ask<QString>(disks, [pathText] {
        using State = Fncts::StoredFolder::State;
        const Fncts::StoredFolder found = Fncts::FindStoredFolder(pathText);
        const bool inTheWay =
            found.state == State::NoFolder || found.state == State::Link || found.state == State::OtherDisk;
        const bool away = found.state == State::DiskAway || found.state == State::Namesakes ||
                          (inTheWay && found.place.isEmpty());
        return away ? Fncts::AwayPath_f(pathText) : Fncts::ShownPath_f(pathText);
    }, shown);
    return shown;
}

// What a run changed in the pair's folders reaches the disk on a thread of its own: a sync soon
// after (the preferences' at a quit) would otherwise wait for all of it in the file system's
// journal. Nothing waits for this one; its failure changes nothing the run did.
void SyncFoldersLater(std::vector<QByteArray> folders) {
    try {
        ProcessorSpread::SpawnApart([folders = std::move(folders)] {
            for (const QByteArray& folder : folders) {
                const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (fd < 0) continue;
                ::fsync(fd);
                ::close(fd);
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the file system syncs them in its own time.
    }
}

}  // namespace

// ---- starting a run ----

int WinMain::AskWhichNamesake(const Fncts::StoredFolder& found) {
    // One button per disk, its folder's full path as its caption; past two, the alternate button moves
    // on to the next ones.
    const std::size_t n = found.namesakes.size();
    const QString words = FoundWords(found);
    for (std::size_t i = 0; i < n;) {
        const QString first = found.namesakes.at(i).folder.NativePath();
        const std::size_t left = n - i;
        const QString alternate = left == 1 ? QString()
                                  : left == 2 ? found.namesakes.at(i + 1).folder.NativePath()
                                              : Localisation::Txt_DisqueHomonymeSuivant();
        const int pressed = Fncts::MyDialogBox(
            words, left == 1 ? Localisation::Txt_DisquesHomonymesOui() : Localisation::Txt_DisquesHomonymesLequel(),
            first, Localisation::Btn_Annuler(), alternate, Fncts::IconCaution, nullptr, true);
        if (pressed == 1) return int(i);
        if (pressed != 3) return -1;
        if (left == 2) return int(i + 1);
        ++i;
    }
    return -1;
}

void WinMain::SayDiskMemory() {
    if (const FolderItem memory = Fncts::DiskMemoryToSay(); !memory.IsNil())
        Fncts::MyDialogBox(Localisation::Insert(Localisation::Txt_DisquesIllisible(), {memory.NativePath()}), QString(),
                           Localisation::Btn_Ok(), QString(), QString(), Fncts::IconCaution, nullptr, true);
    if (const FolderItem lock = Fncts::DiskLockToSay(); !lock.IsNil())
        Fncts::MyDialogBox(Localisation::Insert(Localisation::Txt_VerrouDisques(), {lock.NativePath()}), QString(),
                           Localisation::Btn_Ok(), QString(), QString(), Fncts::IconCaution, nullptr, true);
}

void WinMain::ActButtSync() {
    App& a = app();
    if (a.SyncEnCours || a.LogSEnCours) {
        FaireArretUrg();
        return;
    }
    DrapBatch = false;
    // A side waiting for its disk is shown again: its disk may be back, or still missing.
    const bool awaiting = !AwaySrc.isEmpty() || !AwayCib.isEmpty();
    UpdtSyncEnab(awaiting);
    SayDiskMemory();
    // Another disk of a side's name holds its folder: only the user's yes makes it one of the side's.
    // Several disks of its name hold its folder and nothing tells which is its own: the user says which.
    bool accepted = false, declined = false;
    for (const bool source : {true, false}) {
        using State = Fncts::StoredFolder::State;
        const QString away = source ? AwaySrc : AwayCib;
        if (declined || away.isEmpty()) continue;
        const Fncts::StoredFolder found =
            Fncts::AskStoredFolder(away, FolderItem(), nullptr, SideDisk(source), SideBeside(source));
        if (found.state != State::OtherDisk && found.state != State::Namesakes) continue;
        FolderItem chosen = found.folder;
        QString diskId = found.diskId;
        // The disks as the question names them, taken before it is put.
        DiskQuery::Mount asked = DiskQuery::MountHolding(chosen.NativePath());
        if (found.state == State::Namesakes) {
            std::vector<DiskQuery::Mount> disks;
            for (const auto& n : found.namesakes) disks.push_back(DiskQuery::MountHolding(n.folder.NativePath()));
            const int which = AskWhichNamesake(found);
            declined = which < 0;
            if (!declined) {
                chosen = found.namesakes.at(std::size_t(which)).folder;
                diskId = found.namesakes.at(std::size_t(which)).diskId;
                asked = disks.at(std::size_t(which));
            }
        } else {
            declined = Fncts::MyDialogBox(FoundWords(found), Localisation::Txt_DisqueAutreOui(), Localisation::Btn_Sync(),
                                          Localisation::Btn_Annuler(), QString(), Fncts::IconCaution, nullptr, true) != 1;
        }
        // A yes holds for the disk the question named, while it is there: pulled out meanwhile, the
        // folder of its name beneath its empty mount folder is not that disk.
        if (declined || !DiskQuery::StillMounted(asked)) continue;
        Fncts::AcceptDisk(away, diskId);
        // The very folder said yes to is the side's: the question is about that disk, not its name.
        FolderItem& side = source ? DossierSource : DossierCible;
        side = chosen;
        SideChosen(side);
        accepted = true;
    }
    if (accepted) UpdtSyncEnab(true);
    if (CanvPtitRond) CanvPtitRond->Refresh();
    // A disk that has not answered yet is waited for by the run itself, the window live.
    if (DrapSyncEnab || (!declined && !DiskAwaited.isEmpty())) {
        if (DrapBatch) {
            MessageBox(kErrHead + QStringLiteral("ActButtSync, DrapBatch should be False."));
            DrapBatch = false;
        }
        L_ThreadSync();
    } else {
        if (!declined) {
            Fncts::BeepNbT(1);
            QStringList away;
            for (const bool source : {true, false})
                if (const QString words =
                        AwayWords(source ? AwaySrc : AwayCib, QString(), SideDisk(source), false, nullptr, SideBeside(source));
                    !words.isEmpty())
                    away << words;
            Fncts::MyDialogBox(away.isEmpty() ? Localisation::Txt_Select2Doss() : away.join(u'\n'), QString(),
                               Localisation::Btn_Ok(), QString(), QString(), Fncts::IconNote, nullptr, true);
        }
        PushButtSync->SetEnabled(SyncPressable());
    }
}

namespace {

// What a start put off for a stopped run's worker was pressed for: the settings and configuration
// as they stood, which every choice of a side, option or configuration changes. A side's folder is
// not compared: the window shows it waiting while its disk is silent, and a stick found again at
// another mount point is still the side pressed for.
struct PutOffStart {
    bool batch = false;
    std::uint64_t changes = 0;
    bool operator==(const PutOffStart&) const = default;
};

std::optional<PutOffStart>& PutOff() {
    static std::optional<PutOffStart> putOff;
    return putOff;
}

}  // namespace

void WinMain::L_ThreadSync() {
    App& a = app();
    if (a.LogSEnCours) {
        MessageBox(kErrHead + QStringLiteral("ThreadSync, LogSyEnCours should be False."));
        return;
    }
    if (a.SyncEnCours) {
        MessageBox(kErrHead + QStringLiteral("ThreadSync, SyncEnCours should be False."));
        return;
    }
    // A worker given up on still waits on its disk: the next run waits for it to stop. A batch,
    // which nobody may be at the screen for, says so in its log instead.
    const QString silent = RunControl::StillWaiting();
    if (!silent.isEmpty() && RunControl::StillBusy()) {
        // A stopped run's worker still ends a call on a disk that may well answer: this run begins
        // once it has, the window live meanwhile, the wheel turning; a call out past the deadline is
        // refused below. The start is for the pair as it was pressed: a side, a setting or the
        // configuration changed meanwhile drops it, as the user has not asked to run that.
        // A batch runs its stored configurations, whatever the window shows meanwhile.
        const auto pressed = [this](bool batch) { return PutOffStart{batch, batch ? 0 : NbChangesConfig}; };
        std::optional<PutOffStart>& putOff = PutOff();
        if (!putOff) {
            putOff = pressed(DrapBatch);
            ProgWheelSync->SetVisible(true);
            QTimer::singleShot(RunControl::kWatchMs, this, [this, pressed] {
                const std::optional<PutOffStart> asked = std::exchange(PutOff(), std::nullopt);
                if (!asked || app().SyncEnCours || app().LogSEnCours) {
                    // The wheel turns for runs alone: "Sync log" shows its progress in its own window.
                    if (!app().SyncEnCours) ProgWheelSync->SetVisible(false);
                    return;
                }
                if (pressed(asked->batch) != *asked) {
                    ProgWheelSync->SetVisible(false);
                    Fncts::BeepNbT(1);
                    return;
                }
                DrapBatch = asked->batch;
                L_ThreadSync();
                if (!app().SyncEnCours && !PutOff()) ProgWheelSync->SetVisible(false);
                if (!app().SyncEnCours) DrapBatch = false;
            });
        }
        return;
    }
    if (!silent.isEmpty() && !DrapBatch) {
        Fncts::BeepNbT(1);
        Fncts::MyDialogBox(Localisation::Insert(Localisation::Txt_DisqueMuet(), {silent}), QString(),
                           Localisation::Btn_Ok(), QString(), QString(), Fncts::IconNote, nullptr, true);
        return;
    }
    a.SyncEnCours = true;
    OpenOnWorker = false;
    RunControl::CurrentRun() = RunLife::Begin();
    Fncts::ArretUrg = false;
    Fncts::DrapMenu = false;
    a.EnableMenuBoutons(true, true);
    RemplReglage(0);
    InitJournalSync();
    RecordRunStarted();
    RunControl::NewestJournal() = -1;
    RunControl::Live().problems = 0;
    RunControl::Live().items = 0;
    RunControl::EndPending() = false;
    RunControl::EndHeader().ready = false;
    RunControl::PairOpen() = false;
    RunControl::ResetCopyBarWish();
    RunControl::BatchFrom() = 1;
    RunControl::BatchLeft().clear();
    // Each run checks its trash folders afresh, once.
    Trash::ForgetOpened();
    // What earlier runs of this program left under temporary names (a disk that left mid-run kept
    // them) is cleared by this one, as a newly launched program would; not while a thread of one
    // may still be writing.
    if (silent.isEmpty()) TemporaryName::SettleEarlier();
    if (RunControl::LogToggleOn(*this)) {
        class WinLog* log = WinLog();
        if (log->TimerCellCheck && log->TimerCellCheck->RunMode() != Timer::RunModes::Off)
            log->TimerCellCheck->SetRunMode(Timer::RunModes::Off);
        log->NbCellsCheck = 0;
        log->ListBoxLog->RemoveAllRows();
        log->PushButtLogSync->SetEnabled(false);
        log->EditFieldPath->SetText(QString());
        log->EcrEdFieldLog();
        log->AfficherJournal(true);
    }
    ProgWheelSync->SetVisible(true);
    if (a.AppIsFront)
        if (DesktopMenuItem* item = WinProgMenu(); item && item->HasCheckMark()) Show();
    RunControl::Channel().SetWake([this] { PostToMainThread([this] { RunControl::OnWake(*this); }, this); });
    // Before any request: the log window an opening may show counts from zero.
    NbErrRemplAnc = 0;
    NbTotFich = 0;
    VolsSansDroits.clear();
    RunControl::BatchShowing() = DrapBatch;
    if (!silent.isEmpty()) {
        RunControl::RefuseBatch(*this, silent);
        return;
    }
    if (!DrapBatch) RunControl::OpenSingleRun(*this);
    // The engine recurses once per folder level: the worker gets a deep stack.
    ThreadSync->SetStackSize(RunControl::kWorkerStack);
    ThreadSync->Start();
    RunControl::StartLiveLog(*this);
    RunControl::StartWatch(*this);
    // The log window the run's end will show is built while the worker walks.
    if (a.OuvLogApS && !RunControl::ExistingLog()) QTimer::singleShot(0, this, [] { PrepareWinLog(); });
}

// ---- the worker ----

void WinMain::ThreadSync_Run() { RunControl::Body(*this); }

void RunControl::Body(class WinMain& w) {
    if (LogSyncRuns()) {
        LogSyncBody(w);
        return;
    }
    RunLife::Enter(CurrentRun());
    App& a = app();
    bool fault = false;
    try {
        if (a.AppNapHighCpu && !Fncts::IsOrdiModeEco()) Fncts::AppliHighCpu(true);
        a.TicksEvent = System::Ticks() + 6;
        if (w.DrapBatch) BatchRun(w);
        else SingleRun(w);
    } catch (...) {
        // Nothing leaves the worker: the failure becomes a failure line and a stopped run.
        fault = true;
    }
    // Given up on: the run has ended without it, and what it held is closed now it has unwound.
    if (RunLife::GivenUp()) RunLife::Park();
    if (fault) {
        try {
            FailureLine(w, QStringLiteral("?"), -1);
            TagJournal(w);
        } catch (...) {
        }
        try {
            if (PairOpen()) w.PostThr(4);
        } catch (...) {
        }
        w.DrapBatch = false;
    }
    try {
        EndOfRun(w, fault);
    } catch (...) {
    }
    if (RunLife::GivenUp()) RunLife::Park();
    if (!w.ThSimul && a.LogEltSrc.size() > 0 && !w.DossierSource.IsNil() && !w.DossierCible.IsNil())
        SyncFoldersLater({w.DossierSource.NativeBytes(), w.DossierCible.NativeBytes()});
    // Last act: the main thread ends the run once this thread has ended.
    try {
        w.PostThr(12);
    } catch (const RunLife::Halted&) {
        RunLife::Park();
    }
    RunLife::Enter(0);
}

// The pair's engine call, or "E" when the pair is not to be run.
QString RunControl::RunPair(class WinMain& w) {
    if (!w.DrapSyncEnab) return QStringLiteral("E");
    // The disks this pair is synchronised with are those its folders are found on next time.
    Fncts::RememberDisk(w.DossierSource);
    Fncts::RememberDisk(w.DossierCible);
    ++w.NbTotFich;
    return w.SynchroRcs(w.DossierSource, w.DossierCible);
}

// Served by the main thread before the worker starts: the window's repaint for the run's start
// then overlaps the walk instead of holding the worker at its first two requests.
void RunControl::OpenSingleRun(class WinMain& w) {
    // A dialog of the opening (a trash that cannot be made) lets a stop in: it is kept for the
    // worker, which then ends the run at once.
    Opening() = true;
    struct Done {
        ~Done() { Opening() = false; }
    } done;
    // A pair whose disk has not answered yet is opened by the worker through the mailbox, which
    // holds it until the disk answers, its deadline passes or Stop is pressed.
    w.OpenOnWorker = !w.DrapSyncEnab && !w.DiskAwaited.isEmpty();
    if (w.OpenOnWorker) return;
    if (!w.DrapSyncEnab)
        w.PostThr(0, 0, kErrHead + QStringLiteral("ThreadSync, DrapSyncEnab should be True."));
    w.PostThr(3, -1);
    w.PostThr(5);
}

void RunControl::SingleRun(class WinMain& w) {
    if (w.OpenOnWorker) {
        w.PostThr(3, -1);
        w.PostThr(5);
    }
    if (!Fncts::ArretUrg) {
        // An invalid pair is never handed to the engine: it would have no trash folders.
        const QString result = RunPair(w);
        if (!result.isEmpty()) FailureLine(w, result, -1);
    }
    TagJournal(w);
    w.PostThr(4);
}

int& RunControl::BatchFrom() {
    static int from = 1;
    return from;
}

std::vector<bool>& RunControl::BatchLeft() {
    static std::vector<bool> left;
    return left;
}

void RunControl::BatchRun(class WinMain& w) {
    const int last = int(w.CfNomConfig.size()) - 1;
    const std::vector<bool> left = BatchLeft();
    for (int i = std::max(BatchFrom(), 1); i <= last; ++i) {
        if (i < int(left.size()) && left[size_t(i)]) continue;
        if (i < int(w.CfBatch.size()) && w.CfBatch[size_t(i)]) {
            w.PostThr(3, std::int16_t(i));
            w.PostThr(5, std::int16_t(i));
            const QString result = Fncts::ArretUrg ? QStringLiteral("E") : RunPair(w);
            if (!result.isEmpty()) FailureLine(w, result, i);
            TagJournal(w);
            w.PostThr(4);
        }
        if (Fncts::ArretUrg) break;
    }
    w.DrapBatch = false;
}

void RunControl::FailureLine(class WinMain& w, const QString& result, int config) {
    // A worker given up on writes nothing of the window's: its run's end is written already.
    RunLife::HaltIfGivenUp();
    ++w.NbErrRemplAnc;
    const auto sym = [&](int i) { return w.TabSymb.value(i); };
    QString cell = sym(0);
    if (result == QLatin1String("O")) cell += sym(4);
    else if (result == QLatin1String("E")) cell += sym(2);
    else cell += sym(3);
    w.DossSrcPath.clear();
    w.DossCibPath.clear();
    w.FinPathSrc = 0;
    w.FinPathCib = 0;
    QString src = u' ' + sym(0) + u' ';
    QString cib = src;
    bool silent = false;
    {
        std::lock_guard lock(app().JournalMutex);
        silent = !app().DisqueMuet.isEmpty();
    }
    if (config >= 0) {
        src += w.CfNomConfig.value(config) + u' ' + sym(0) + QStringLiteral("  ") +
               CellPath(w.CfDossSource.value(config));
        cib += w.CfNomConfig.value(config) + u' ' + sym(0) + QStringLiteral("  ") +
               CellPath(w.CfDossCible.value(config));
    } else if (result == QLatin1String("E") && silent) {
        // A run given up on, or refused at its deadline, for a disk that does not answer (main thread):
        // the folders it ran with, by their Linux paths, which no disk is asked for; a side that waited
        // for its disk, by its stored text.
        const QString name = w.PopupConfig->SelectedRowText();
        const auto shown = [](const FolderItem& side, const QString& away) {
            return side.IsNil() && !away.isEmpty() ? CellPath(away) : Fncts::ShownItemPath_f(side);
        };
        src += name + u' ' + sym(0) + QStringLiteral("  ") + shown(w.DossierSource, w.AwaySrc);
        cib += name + u' ' + sym(0) + QStringLiteral("  ") + shown(w.DossierCible, w.AwayCib);
    } else {
        src += sym(0);
        cib += sym(0);
    }
    // A tree too deep to walk: the line names the folders the walk could not enter.
    if (result == QLatin1String("O") && !w.SyncTooDeepSrc.IsNil() && !w.SyncTooDeepCib.IsNil()) {
        const auto where = [](const FolderItem& f) {
            return Fncts::ShownItemPath_f(f);
        };
        src += QStringLiteral("  ") + where(w.SyncTooDeepSrc);
        cib += QStringLiteral("  ") + where(w.SyncTooDeepCib);
    }
    // The pair's own direction, as its mode has it: both ways, or from the source onto the target.
    const std::int16_t mode = config < 0 ? w.ThRdGrpSyncMode
                              : size_t(config) < w.CfModeSync.size() ? w.CfModeSync[size_t(config)]
                                                                      : std::int16_t(0);
    w.EcrireJournal(QStringLiteral("NeRienFaire"), cell, sym(15), src, sym(mode == 0 ? 10 : 11), cib, JournalItems{});
}

void RunControl::TagJournal(class WinMain& w) {
    app().JournalFillReglages(BoolText(w.ThDossExtFich) + u'\t' + BoolText(w.ThDossPackFich));
}

void RunControl::EndOfRun(class WinMain& w, bool fault) {
    // Nothing here waits for the main thread: it shows every row handed over before it takes
    // this header (request 12), and plays the end sounds after it.
    const bool stopped = Fncts::ArretUrg || fault;
    Header h;
    h.pos = std::vector<std::int16_t>(5, 0);
    h.dd = stopped ? Localisation::Txt_Arret() : Localisation::Txt_Fin();
    h.pos[0] = stopped ? 2 : 1;
    h.pos[1] = std::int16_t(h.dd.size());
    h.dd += QString(8, u' ') + w.DateSync.ToString(DateTime::FormatStyles::Short, DateTime::FormatStyles::None) +
            QStringLiteral(" : ");
    h.pos[3] = std::int16_t(h.dd.size());
    if (w.NbErrRemplAnc == 0) {
        h.pos[2] = 1;
    } else {
        h.dd += Localisation::Txt_Attention() + QStringLiteral(" : ");
        h.pos[2] = 2;
    }
    h.pos[4] = std::int16_t(h.dd.size() - h.pos[3]);
    h.ready = true;
    // Taken over by the main thread once this thread is joined.
    EndHeader() = h;
    ResetCopyBarWish();
    if (w.ThSegButtAffLog) w.PostThr(10);
    Fncts::AppliHighCpu(false);
}

void RunControl::EndSounds(bool stopped, bool problems) {
    const std::shared_ptr<Sound> end = stopped ? Coup_de_freins() : Bop();
    Fncts::PlayT(end, false);
    if (!problems) return;
    // The problem sound follows the end sound with a short gap, so the two are heard apart;
    // nothing waits for it.
    const int gapMs = kSoundGapMs + (end ? int(end->Duration() * 1000.0) : 0);
    QTimer::singleShot(gapMs, Qt::PreciseTimer, qApp, [] { Fncts::PlayT(RadioBeep_t(), false); });
}

// ---- the end of a run ----

void WinMain::F_ThreadSync() {
    App& a = app();
    if (!ProgWheelSync->Visible()) {
        MessageBox(kErrHead +
                   QStringLiteral("TimerFinProcess, ProgWheel is not visible, then Timer shouldn't have benn launched."));
        return;
    }
    if (ThPrgBarCopVis) {
        try {
            PrgBarCopie->SetVisible(false);
        } catch (const NilObjectException&) {
        }
        ThPrgBarCopVis = false;
    }
    if (!CheckBoxTrashIfBegin->Value()) GTextTrash = EditFieldTrashBegin->Text();
    if (!CheckBoxIgnorElt->Value() || CheckBoxPremNiv->Value()) TabIgnorElts(EditFieldIgnorElt->Text(), true);
    if (!CheckBoxPasIgnor->Value() || CheckBoxMngInv->Value()) TabIgnorElts(EditFieldPasIgnor->Text(), false);
    ZTestA();
    if (a.TampCloseLog) {
        if (class WinLog* log = RunControl::ExistingLog(); log && log->TampClose) {
            log->TampClose = false;
            MessageBox(kErrHead + QStringLiteral("F_ThreadSync, WinLog.TampClose should be False."));
        }
        a.TampCloseLog = false;
    }
    if (SegButtAffLog && SegButtAffLog->SegmentAt(0).Selected() != ThSegButtAffLog)
        SegButtAffLog->SegmentAt(0).SetSelected(ThSegButtAffLog);
    const auto logOn = [this] { return RunControl::LogToggleOn(*this); };
    if (logOn()) {
        class WinLog* log = WinLog();
        if (log->TimerCellCheck && log->TimerCellCheck->RunMode() != Timer::RunModes::Off)
            MessageBox(kErrHead + QStringLiteral("F_ThreadSync, TimerCellCheck.RunMode should be Off."));
    }
    ProgWheelSync->SetVisible(false);
    Fncts::DrapMenu = true;
    a.SyncEnCours = false;
    if (logOn()) {
        class WinLog* log = WinLog();
        log->ShowInPathField(Localisation::EditFieldPath_Note());
        log->AfficherJournal(false);
        log->EcrEdFieldLog();
    }
    if (a.OuvLogApS || a.TampOpenLog) {
        RunControl::ShowLog(WinLog());
        a.TampOpenLog = false;
    } else if (logOn()) {
        class WinLog* log = WinLog();
        log->PushButtLogSync->SetEnabled(log->NbCellsCheck != 0);
    }
    RunControl::BatchShowing() = false;
    if (logOn()) {
        class WinLog* log = WinLog();
        log->CptNbCellsCheck(false);
        log->ListBoxLog->SetEnabled(true);
    }
    a.EnableMenuBoutons(true, true);
    // A disk that left during the run was not looked at meanwhile: its side says so now.
    RevoirDisques();
    DropPreparedWinLog();
    if (class WinBatch* batch = WinBatchIfBuilt()) batch->FinRun(Fncts::ArretUrg);
    Fncts::ArretUrg = false;
    if (QuitAfterRunAsked) PostToMainThread([this] { QuitAfterRun(); }, this);
}
