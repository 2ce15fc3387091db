#include "engine/SyncLevel.h"

#include "core/DiskCalls.h"
#include "core/Exceptions.h"
#include "core/MainThread.h"
#include "core/MountId.h"
#include "core/NativeName.h"
#include "core/RecordedMove.h"
#include "core/RunLife.h"
#include "core/TemporaryName.h"
#include "fileops/RunDisks.h"
#include "helpers/Fncts.h"
#include "core/System.h"
#include "system/NameRules.h"
#include "system/Volumes.h"
#include "texts/BundleResources.h"
#include "texts/Localisation.h"

#include <QSet>
#include <QVariantList>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <cerrno>
#include <unistd.h>

namespace {

const QString kErrHead = QStringLiteral("Error ! Please contact the authors.\n");

DateKeeping DatesKeptOf(int fd) {
    const DiskCalls::Mark call(fd);
    struct stat st;
    return fd >= 0 && ::fstat(fd, &st) == 0 ? Volumes::DatesKept(st.st_dev) : DateKeeping();
}

// An empty source facing a full target in mode "source replaces target" most often means a
// disk that is not mounted: nothing is deleted.
const QString kEmptySourceRefused = QStringLiteral(
    "The source folder is empty while the target folder is not.\n"
    "The source disk may not be mounted: nothing was deleted in the target folder.\n");

// Threads reading ahead of the walk: a few keep both disks busy without crowding the copies.
constexpr int kReaders = 4;
// Folder pairs read ahead of the one the walk enters.
constexpr std::size_t kAheadWindow = 8;
// Threads copying folders whole ahead of the walk (files have one thread of their own: further
// copiers of one folder only wait on its lock, measured slower at 2, 4 and 6), and the copies
// they may hold ready.
constexpr int kFolderCopiers = 3;
constexpr std::size_t kCopyWindow = 16;
// A replacement copied ahead stands beside the file it replaces until its turn: only small files
// are, so the copies waiting never take much more room than one copy at a time would.
constexpr std::int64_t kReplacedAheadMost = 1 << 20;

constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The readers live from the top level's start to its end.
class RunReaders {
public:
    explicit RunReaders(bool top) {
        if (!top || SyncLevel::Pool) return;
        // Looked up once a walk, not twice a folder.
        SyncLevel::WaitingWord = Localisation::Txt_Attente();
        pool_ = std::make_unique<ListingPool>(kReaders);
        SyncLevel::Pool = pool_.get();
        copies_ = std::make_unique<CopyPool>(kFolderCopiers);
        SyncLevel::Copies = copies_.get();
        // The run's end sound loads its library when it is played, not meanwhile: mapping its
        // dozen libraries makes the system stop every thread of the walk to update their views
        // of the process's memory, which slowed the walk more than the load takes at the end.
    }
    ~RunReaders() {
        if (pool_) SyncLevel::Pool = nullptr;
        if (copies_) SyncLevel::Copies = nullptr;
    }
    RunReaders(const RunReaders&) = delete;
    RunReaders& operator=(const RunReaders&) = delete;

private:
    std::unique_ptr<ListingPool> pool_;
    std::unique_ptr<CopyPool> copies_;
};

// The journal's text of a level's folder: the parent's text and the name while both lie on one
// mount (what resolving the whole path would give, without a call per path component).
QString LevelText(int fd, const FolderItem& folder, const QString* parentText, std::uint64_t parentMount,
                  std::uint64_t& mount, std::uint64_t knownMount) {
    const DiskCalls::Mark call(folder.NativeBytes());
    mount = knownMount;
    if (mount == 0 && fd >= 0 && !MountId::At(fd, "", mount)) mount = 0;
    if (parentText && !parentText->isEmpty() && mount != 0 && mount == parentMount)
        return *parentText + Fncts::Naff(folder.Name(), true, false) + u':';
    return Fncts::AbsPath_f(folder, true);
}

// Whether the walk leaves a folder out by its name alone, as the rules of the top level have it (a
// name ignored there only is left out below as well: nothing is read ahead in it, no more). Made
// once, of copies: the readers ask it on threads of their own.
std::function<bool(const QString&)> LeftOutByName(const ListingRules& rules) {
    QSet<QString> names;
    for (const QStringList* list : {rules.ignorNom, rules.ignorExt})
        if (list)
            for (const QString& name : *list) names.insert(name.toCaseFolded());
    for (const QString& trash : {rules.trashA, rules.trashB})
        if (!trash.isEmpty()) names.insert(trash.toCaseFolded());
    const bool hidden = !rules.mngInv;
    return [names = std::move(names), hidden](const QString& name) {
        if (hidden && name.startsWith(u'.')) return true;
        const QString nfc = Fncts::NrmStgEnc(name);
        return names.contains(Fncts::Naff(nfc, true, false).toCaseFolded()) || names.contains(nfc.toCaseFolded());
    };
}

// The name of the disk a top folder's journal text names, as the words of its lines give it.
QString DiskOf(const QString& levelText) { return Fncts::Naff(levelText.section(u':', 0, 0), false, false); }

// A folder the level above listed that now leads onto another mount than the folder of the walk
// holding it: something was mounted over it since (RunDisks then says so). A disk that was mounted
// there already is the folder listed.
bool CoveredSince(const FolderItem& folder, const ItemState* listed) {
    if (!listed || !listed->present) return false;
    const ItemState now = ItemState::Of(folder.NativeBytes());
    return now.present && (now.device != listed->device || now.inode != listed->inode) && !RunDisks::Reaches(folder);
}

// One side's listing: the one read ahead when it is of the folder now open, else read here.
RawListing ReadSide(int fd, RawListing& taken, bool ofFd, const std::function<void(int)>& progress) {
    if (fd < 0) return RawListing();
    if (taken.opened) {
        RawListing raw = std::move(taken);
        struct stat st;
        const DiskCalls::Mark call(fd);
        if (ofFd || (::fstat(fd, &st) == 0 && raw.device == std::uint64_t(st.st_dev) &&
                     raw.inode == std::uint64_t(st.st_ino))) {
            if (progress) progress(raw.raw);  // read elsewhere: its count is shown once
            return raw;
        }
    }
    // A duplicate: the level's own descriptor stays open for the levels below.
    return ReadOpenedFolder(::fcntl(fd, F_DUPFD_CLOEXEC, 0), progress);
}

// The folder open on `fd` read again from its start (a duplicate would go on where it ended).
RawListing ReadAgain(int fd, const std::function<void(int)>& progress) {
    return ReadOpenedFolder(::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC), progress);
}

// Takes a listing read ahead; the folder the reader kept open for it, or -1.
int TakeAhead(const std::shared_ptr<ListingPool::Job>& job, RawListing& raw, ListingPool::Below& below) {
    return job && SyncLevel::Pool && SyncLevel::Pool->Take(job, raw, &below) ? raw.TakeFolder() : -1;
}

// The job sent below for `name`, taken out of `below` (null when none was sent).
std::shared_ptr<ListingPool::Job> SentBelow(ListingPool::Below& below, const QByteArray& name) {
    for (auto& [sent, job] : below)
        if (job && sent == name) return std::move(job);
    return nullptr;
}

}  // namespace

SyncLevel::~SyncLevel() {
    // Copies made ahead and never taken (a stop, an early end) leave nothing behind.
    for (CopyAhead& c : copiesAhead) Copies->Cancel(c.job);
    if (Pool) {
        if (sideC) Pool->Cancel(sideC);
        for (Ahead& a : ahead) {
            if (a.jobS) Pool->Cancel(a.jobS);
            if (a.jobC) Pool->Cancel(a.jobC);
        }
        Pool->CancelAll(belowS);
        Pool->CancelAll(belowC);
    }
    for (const int fd : {fdS, fdC}) {
        if (fd < 0) continue;
        if (Pool) Pool->CloseLater(fd);
        else ::close(fd);
    }
    if (enteredS) RunDisks::Leave(Src);
    if (enteredC) RunDisks::Leave(Cib);
}

QString WinMain::SynchroRcs(const FolderItem& src, const FolderItem& cib, const ItemState* srcState,
                            const ItemState* cibState) {
    if (SyncDepth == 0) {
        SyncTooDeepSrc = FolderItem();
        SyncTooDeepCib = FolderItem();
    }
    if (SyncDepth >= SyncMaxDepth) {
        SyncTooDeepSrc = src;
        SyncTooDeepCib = cib;
        return QStringLiteral("O");
    }
    // The run's disks are checked until its last copy made ahead has ended, with the readers.
    struct RunDisksEnd {
        bool top;
        ~RunDisksEnd() {
            if (top) RunDisks::End();
        }
    } const disks{SyncDepth == 0};
    const RunReaders readers(SyncDepth == 0);
    ++SyncDepth;
    QString result;
    try {
        // On the heap: a level's state would otherwise weigh on the worker's stack at every depth.
        const auto level = std::make_unique<SyncLevel>(*this, src, cib, srcState, cibState);
        result = level->Run();
    } catch (const StackOverflowException&) {
        result = QStringLiteral("O");
        if (SyncTooDeepSrc.IsNil()) {
            SyncTooDeepSrc = src;
            SyncTooDeepCib = cib;
        }
    } catch (...) {
        // A worker given up on unwinds to its top, every level closing what it holds.
        if (RunLife::GivenUp()) {
            --SyncDepth;
            throw;
        }
        result = QStringLiteral("?");
    }
    --SyncDepth;
    return result;
}

void SyncLevel::PostMessage(const QString& text) {
    // The worker waits until the main thread has shown it; a walk made directly on the main
    // thread (tests) shows nothing.
    if (!IsMainThread()) w.PostThr(0, 0, text);
}

QString SyncLevel::Run() {
    const Entry* const entry = Entering;
    Entering = nullptr;
    if (entry) place = entry->place;
    if (Src.IsNil() || Cib.IsNil()) throw NilObjectException(QStringLiteral("SynchroRcs"));
    if (OnLevelStart) OnLevelStart(Src);
    OpenSides(entry);
    // A disk answering after the run was given up: what follows reads and writes the run's shared
    // state, which a later run may have set since.
    RunLife::HaltIfGivenUp();
    const bool topLevel = w.SyncDepth == 1;
    if (topLevel) {
        auto datesS = DatesKeptOf(fdS);
        auto datesC = DatesKeptOf(fdC);
        RunLife::HaltIfGivenUp();
        w.DatesSrc = datesS;
        w.DatesCib = datesC;
        w.PasDates = std::max(w.DatesSrc.step, w.DatesCib.step);
        w.FichiersPropres = OwnFiles::Now();
        // Every write of the run checks its side against the folders opened here, which must be
        // those the run's start found: a side opened elsewhere is not walked at all.
        bool heldS = true, heldC = true;
        RunDisks::Begin(Src, fdS, DiskOf(TextS), Cib, fdC, DiskOf(TextC), &heldS, &heldC);
        RunLife::HaltIfGivenUp();
        for (auto [held, fd] : {std::pair{heldS, &fdS}, std::pair{heldC, &fdC}}) {
            if (held || *fd < 0) continue;
            ::close(*fd);
            *fd = -1;
        }
    }
    bool bStop = Fncts::ArretUrg;
    const int prefixLength = int(w.GTextTrash.size());

    ListingRules rules;
    rules.ignorNom = &w.MemIgnorEltNom;
    rules.ignorExt = &w.MemIgnorEltExt;
    rules.pasIgnor = &w.MemPasIgnor;
    rules.trashA = w.NomIgnrTrash.section(u':', 0, 0);
    rules.trashB = w.NomIgnrTrash.section(u':', 1, 1);
    rules.mngInv = w.ThMngInv;
    rules.removeLeftovers = !w.ThSimul;
    rules.extAliasLnk = app().ExtAliasLnk;
    rules.markFolder = Sym(15);
    rules.markAlias = Sym(16);
    // As TraitComDoss decides, from what the listing already knows of the folder.
    rules.walkFolder = [this](const QString& name, const QString& ext) {
        return w.WalksInto(NameRules::IsPackageName(name), ext);
    };
    // The pair's own folders and trash folders met again deeper in the tree (a bind mount, a
    // trash inside the other folder) are neither walked nor copied.
    rules.excluded = [this](std::uint64_t device, std::uint64_t inode) {
        const auto& ids = w.ExclusParcours;
        return std::find(ids.begin(), ids.end(), std::pair(device, inode)) != ids.end();
    };
    rules.own = w.FichiersPropres;
    // Progress of the listing: the folder being listed and the running count, paced by TicksEvent.
    QString listingText = ListingText(TextS);
    PathNear = &Src;
    rules.progress = [this, &listingText](int i) {
        if (app().TicksEvent < System::Ticks()) {
            w.SynchroAa(listingText + QString::number(i), true, PathNear);
            app().TicksEvent = System::Ticks() + 6;
        }
    };
    int rawS = 0, rawC = 0;
    if (topLevel && Pool) Pool->LeaveOut(LeftOutByName(rules));
    if (!ListSides(rules, listingText, &rawS, &rawC, entry)) bStop = true;

    if (!bStop && topLevel && w.ThRdGrpSyncMode == 2 && rawS == 0 && rawC > 0) {
        PostMessage(kEmptySourceRefused + TextS);
        bStop = true;
    }
    if (bStop) {
        AbortedLine();
        S.clear();
        C.clear();
    }

    PathS.clear();
    if (!w.NomIgnrTrash.isEmpty()) {
        w.NomIgnrTrash.clear();
        w.IgnorNomsPremNiv();
    }

    // Two names of one side equal up to case or normal form make their key ambiguous.
    keyS.Build(S);
    keyC.Build(C);

    PairNames();
    for (int i = 0; i < int(S.size()); ++i) {
        const int j = pairS[size_t(i)];
        if (j >= 0 && S[i].isDoss && C[j].isDoss) ahead.push_back(Ahead{i, nullptr, nullptr});
    }
    ReadAhead();
    copyAheadOn = Copies && !bStop && !w.ThSimul && prefixLength == 0 && (w.ThUseCopy == 0 || w.ThUseCopy == 3);

    // Loop 1: source entries.
    for (is = 0; is < int(S.size()); ++is) {
        Progress();
        if (Fncts::ArretUrg) return Action;
        if (copyAheadOn) SendCopiesAhead();
        if (S[is].done) continue;
        NomS = S[is].name;
        FitemS.Set(Src, NomS);
        PathS = QString();
        progressItem = &FitemS;
        if (prefixLength > 0 && PrefixCasesSource()) continue;
        const int j = pairS[size_t(is)];
        // A name without a partner whose side also holds its case twin is a conflict: neither is
        // touched, whatever the other side holds.
        if (j < 0 && (twinKeys.contains(S[is].key) || keyS.Value(S[is].key, 0) < 0)) {
            Conflict(true, is);
            continue;
        }
        if (j < 0 || C[j].done) {
            SourceOnly();
        } else {
            ic = j;
            if (!BothSides()) return Action;
            C[j].done = true;
        }
    }
    // Loop 2: target entries left over; its progress shows the target's entries.
    PathS.clear();
    progressItem = nullptr;
    for (ic = 0; ic < int(C.size()); ++ic) {
        Progress();
        if (Fncts::ArretUrg) return Action;
        if (C[ic].done) continue;
        NomC = C[ic].name;
        FitemC.Set(Cib, NomC);
        progressItem = &FitemC;
        if (prefixLength > 0 && PrefixCasesTarget()) continue;
        if (twinKeys.contains(C[ic].key) || keyC.Value(C[ic].key, 0) < 0) Conflict(false, ic);
        else TargetOnly();
    }

    if (Fncts::ArretUrg) return Action;
    S.clear();
    C.clear();
    // The level's last progress report, not paced; it may wait, so the stop is read again.
    w.SynchroAa(PathS, false, PathNear);
    PathS.clear();
    progressItem = nullptr;
    app().TicksEvent = System::Ticks() + 6;
    if (!Fncts::ArretUrg && !bStop && w.ThSyncIcones) {
        QString bar;
        switch (w.ThBarOutils) {
        case 0: bar = QStringLiteral("LeaveIt"); break;
        case 1: bar = QStringLiteral("False"); break;
        case 2: bar = QStringLiteral("True"); break;
        default:
            PostMessage(kErrHead + QStringLiteral("PopupBarOutils.SelectedRowIndex = ") +
                        QString::number(w.ThBarOutils));
            Fncts::ArretUrg = true;
            return Action;
        }
        SyncIcons(QVariantList{Src.NativePath(), Cib.NativePath(), bar});
    }
    return Action;
}

void SyncLevel::OpenSides(const Entry* entry) {
    if (entry) {
        // A folder a reader opened (as it would be opened here) and listed is taken as it is; the
        // checks below hold for it as for one opened now.
        fdS = TakeAhead(entry->jobS, readS, belowS);
        ofS = fdS >= 0;
        if (!ofS) {
            const DiskCalls::Mark call(Src.NativeBytes());
            fdS = ::openat(entry->parent->fdS, ToNative(Src.Name()).constData(), kOpenFolder);
        }
        fdC = TakeAhead(entry->jobC, readC, belowC);
        ofC = fdC >= 0;
        if (!ofC) {
            const DiskCalls::Mark call(Cib.NativeBytes());
            fdC = ::openat(entry->parent->fdC, ToNative(Cib.Name()).constData(), kOpenFolder);
        }
        // Only the folders the level above listed are walked: one swapped meanwhile (for another
        // folder, or a folder on the way for a link) fails the level instead of leading it outside
        // the two trees.
        KeepIfListed(fdS, SrcState, Src, ofS ? &readS : nullptr, belowS, &selfS);
        KeepIfListed(fdC, CibState, Cib, ofC ? &readC : nullptr, belowC, &selfC);
    } else {
        {
            const DiskCalls::Mark call(Src.NativeBytes());
            fdS = ::open(Src.NativeBytes().constData(), kOpenFolder);
        }
        const DiskCalls::Mark call(Cib.NativeBytes());
        fdC = ::open(Cib.NativeBytes().constData(), kOpenFolder);
    }
    TextS = LevelText(fdS, Src, entry ? &entry->parent->TextS : nullptr, entry ? entry->parent->mountS : 0, mountS,
                      ofS ? readS.mount : 0);
    TextC = LevelText(fdC, Cib, entry ? &entry->parent->TextC : nullptr, entry ? entry->parent->mountC : 0, mountC,
                      ofC ? readC.mount : 0);
    // What is read and written below is checked against the folders as opened here. One on a mount
    // placed during the run fails the level, as one swapped meanwhile does.
    for (auto [fd, folder, self, mount, below] : {std::tuple{&fdS, &Src, &selfS, mountS, &belowS},
                                                  std::tuple{&fdC, &Cib, &selfC, mountC, &belowC}}) {
        if (!entry || *fd < 0 || RunDisks::Enter(*folder, dev_t(self->first), self->second, mount)) continue;
        if (Pool) Pool->CancelAll(*below);
        ::close(*fd);
        *fd = -1;
    }
    enteredS = entry && fdS >= 0;
    enteredC = entry && fdC >= 0;
}

void SyncLevel::KeepIfListed(int& fd, const ItemState* listed, const FolderItem& folder, const RawListing* readOfFd,
                             ListingPool::Below& below, std::pair<std::uint64_t, std::uint64_t>* identity) {
    if (fd < 0) return;
    std::optional<DiskCalls::Mark> call(std::in_place, folder.NativeBytes());
    struct stat self, byPath;
    // Copies and deletions below name their items by path: that path must still lead to the folder
    // opened here (a path too long to resolve leads nowhere else either), and that folder must be
    // the one the level above listed. A reader's listing of this very descriptor already says
    // which folder it is.
    bool opened = true;
    if (readOfFd) {
        self.st_dev = dev_t(readOfFd->device);
        self.st_ino = ino_t(readOfFd->inode);
    } else {
        opened = ::fstat(fd, &self) == 0;
    }
    const int byPathRc = opened ? ::lstat(folder.NativeBytes().constData(), &byPath) : -1;
    const bool pathLeadsHere = byPathRc == 0 ? self.st_dev == byPath.st_dev && self.st_ino == byPath.st_ino
                                             : opened && errno == ENAMETOOLONG;
    const bool same = pathLeadsHere && (!listed || !listed->present ||
                                        (std::uint64_t(self.st_dev) == listed->device &&
                                         std::uint64_t(self.st_ino) == listed->inode));
    call.reset();
    if (same) {
        *identity = {std::uint64_t(self.st_dev), std::uint64_t(self.st_ino)};
        return;
    }
    // What its readers sent below reads through this descriptor: it ends first.
    if (Pool) Pool->CancelAll(below);
    ::close(fd);
    fd = -1;
}

QString SyncLevel::ItemText(const QString& levelText, const FolderItem& item) const {
    QString text = levelText + Fncts::Naff(item.Name(), true, false);
    if (item.IsFolder()) text += u':';
    return text;
}

void SyncLevel::ReadAhead() {
    if (!Pool || fdS < 0 || fdC < 0) return;
    // Pairs the walk has passed over unread are not read now.
    aheadSent = std::max(aheadSent, aheadUsed);
    // Refilled by halves: each refill wakes the readers once for several folders.
    if (aheadSent < ahead.size() && aheadSent > aheadUsed + kAheadWindow / 2) return;
    std::vector<ListingPool::Request> requests;
    std::vector<std::shared_ptr<ListingPool::Job>*> places;
    // A listing the level's readers already sent is taken as it is; the others are sent now.
    // "Source completes target" leaves the target's own folders alone: nothing is read ahead in them.
    const bool targetBelow = w.ThRdGrpSyncMode != 1;
    const auto send = [&](std::shared_ptr<ListingPool::Job>& slot, ListingPool::Below& below, int fd,
                          const QString& name, std::uint32_t rank, bool sendBelow) {
        QByteArray native = ToNative(name);
        slot = SentBelow(below, native);
        if (slot) return;
        requests.push_back({fd, std::move(native), ListingPool::PlaceBelow(place, rank), sendBelow});
        places.push_back(&slot);
    };
    while (aheadSent < ahead.size() && aheadSent < aheadUsed + kAheadWindow) {
        const auto rank = std::uint32_t(aheadSent);
        Ahead& a = ahead[aheadSent++];
        send(a.jobS, belowS, fdS, S[size_t(a.index)].name, rank, true);
        send(a.jobC, belowC, fdC, C[size_t(pairS[size_t(a.index)])].name, rank, targetBelow);
    }
    if (requests.empty()) return;
    std::vector<std::shared_ptr<ListingPool::Job>> jobs = Pool->Submit(std::move(requests));
    for (std::size_t k = 0; k < jobs.size(); ++k) *places[k] = std::move(jobs[k]);
}

void SyncLevel::SendCopiesAhead() {
    while (copiesAhead.size() < kCopyWindow && copyScan < int(S.size())) {
        const int i = copyScan++;
        const EngineEntry& e = S[size_t(i)];
        if (i < is || e.done || e.isLink || !e.state.present) continue;
        const bool folder = e.isDoss && e.state.kind == S_IFDIR;
        const bool file = !e.isDoss && e.state.kind == S_IFREG;
        const int j = pairS[size_t(i)];
        bool send = false;
        if (j < 0) {
            // What loop 1 copies as a new item (no partner, no case twin), and only a regular file
            // or a walked folder, copied whole: anything else is copied at its turn.
            send = folder || file;
        } else {
            // A regular file the listings find newer than its partner, a regular file: loop 1
            // replaces the partner with it, unless the pair reads otherwise at its turn.
            const EngineEntry& c = C[size_t(j)];
            send = file && e.state.size <= kReplacedAheadMost && w.ThGererDate && !c.done && !c.isDoss &&
                   !c.isLink && c.state.present && c.state.kind == S_IFREG &&
                   c.state.mtimeSec + w.MemMargeTps < e.state.mtimeSec + w.MemDecHor;
        }
        // Last, the look-ups by key: most entries of a re-run are left out by their states above.
        if (!send || twinKeys.contains(e.key) || keyS.Value(e.key, 0) < 0) continue;
        copiesAhead.push_back(CopyAhead{i, Copies->Submit(Src.Child(e.name, false), Cib, folder, e.state)});
    }
}

std::shared_ptr<CopyPool::Job> SyncLevel::CopyAheadOfCurrent() {
    while (!copiesAhead.empty() && copiesAhead.front().index <= is) {
        CopyAhead c = std::move(copiesAhead.front());
        copiesAhead.pop_front();
        if (c.index == is) return c.job;
        Copies->Cancel(c.job);
    }
    return nullptr;
}

QString SyncLevel::Enter() {
    Entry entry{this, nullptr, nullptr, {}};
    std::size_t rank = SIZE_MAX;
    // Pairs passed over (taken by an earlier case of the level) are read for nothing.
    while (aheadUsed < ahead.size() && ahead[aheadUsed].index <= is) {
        Ahead& a = ahead[aheadUsed++];
        if (a.index == is) {
            rank = aheadUsed - 1;
            entry.jobS = std::move(a.jobS);
            entry.jobC = std::move(a.jobC);
        } else if (Pool) {
            if (a.jobS) Pool->Cancel(a.jobS);
            if (a.jobC) Pool->Cancel(a.jobC);
            a.jobS = nullptr;
            a.jobC = nullptr;
        }
    }
    // A pair not read ahead ranks with the first one still ahead. Only readers need places.
    if (Pool) entry.place = ListingPool::PlaceBelow(place, std::uint32_t(rank == SIZE_MAX ? aheadUsed : rank));
    ReadAhead();
    Entering = &entry;
    QString result = w.SynchroRcs(FitemS, FitemC, &S[size_t(is)].state, &C[size_t(ic)].state);
    Entering = nullptr;
    // A level below that was never made leaves its listings untaken.
    if (Pool) {
        if (entry.jobS) Pool->Cancel(entry.jobS);
        if (entry.jobC) Pool->Cancel(entry.jobC);
    }
    return result;
}

// Apart from Run, so what it keeps costs no stack in the levels below.
bool SyncLevel::ListSides(ListingRules& rules, QString& listingText, int* rawS, int* rawC, const Entry* entry) {
    std::vector<QString> reservedS, reservedC;
    rules.reserved = &reservedS;
    // A folder not read ahead (the top one) has its target side read beside its source side.
    if (!entry && Pool && fdC >= 0) sideC = Pool->Submit(fdC, QByteArray());
    // Each side's step is one call on its disk: what it finishes, shows again or clears there (an
    // earlier run's move, a leftover copy) writes to that disk.
    std::optional<DiskCalls::Mark> call(std::in_place, Src.NativeBytes());
    RawListing raw = ReadSide(fdS, readS, ofS, rules.progress);
    RunLife::HaltIfGivenUp();
    if (FinishMoves(true, fdS, raw)) raw = ReadAgain(fdS, rules.progress);
    RunLife::HaltIfGivenUp();
    if (ShowHeld(true, fdS, raw, reservedS)) raw = ReadAgain(fdS, rules.progress);
    RunLife::HaltIfGivenUp();
    bool complete = ListLevel(fdS, raw, rules, S, &w.NbTotFich, rawS);
    call.reset();
    listingText = ListingText(TextC);
    PathNear = &Cib;
    rules.reserved = &reservedC;
    if (sideC) Pool->Take(sideC, readC);
    call.emplace(Cib.NativeBytes());
    raw = ReadSide(fdC, readC, ofC, rules.progress);
    RunLife::HaltIfGivenUp();
    if (FinishMoves(false, fdC, raw)) raw = ReadAgain(fdC, rules.progress);
    RunLife::HaltIfGivenUp();
    if (ShowHeld(false, fdC, raw, reservedC)) raw = ReadAgain(fdC, rules.progress);
    RunLife::HaltIfGivenUp();
    sideC = nullptr;
    complete = ListLevel(fdC, raw, rules, C, nullptr, rawC) && complete;
    call.reset();
    rules.reserved = nullptr;
    KeepWaiting();
    // A user's item named like our temporary copies is neither copied nor deleted: it is reported.
    for (const QString& name : reservedS) AnomalyLine(true, Src.Child(name, false), QString(), JournalNote::Reserved);
    for (const QString& name : reservedC) AnomalyLine(false, Cib.Child(name, false), QString(), JournalNote::Reserved);
    return complete;
}

// Out of line, so that the level's own frame, repeated at every depth, stays small.
[[gnu::noinline]] QString SyncLevel::ListingText(const QString& folderText) {
    return folderText + u':' + (Pool ? WaitingWord : Localisation::Txt_Attente()) + u' ';
}

[[gnu::noinline]] void SyncLevel::ProgressPath() {
    if (PathS.isEmpty() && progressItem && !progressItem->Item().IsNil()) {
        PathS = Fncts::AbsPath_f(*progressItem, true);
        PathNear = &progressItem->Item();
    }
}

// Each pass reports the entry it last worked on; the path text is made only when it is shown.
void SyncLevel::Progress() {
    if (app().TicksEvent < System::Ticks()) {
        ProgressPath();
        w.SynchroAa(PathS, false, PathNear);
        PathS.clear();
        app().TicksEvent = System::Ticks() + 6;
    }
}

void SyncLevel::PairNames() {
    // Exact names pair first, so case twins present on both sides each find their own partner.
    pairS.assign(S.size(), -1);
    twinKeys.clear();
    // Without a key held twice on a side, the exact partner is the one of the same key.
    if (!keyS.AnyTwice() && !keyC.AnyTwice()) {
        // Both sides' keys in order: one pass pairs them.
        const auto& a = keyS.Sorted();
        const auto& b = keyC.Sorted();
        for (std::size_t i = 0, j = 0; i < a.size() && j < b.size();) {
            const int order = QString::compare(a[i].first, b[j].first);
            if (order < 0) {
                ++i;
            } else if (order > 0) {
                ++j;
            } else {
                pairS[size_t(a[i].second)] = b[j].second;
                ++i;
                ++j;
            }
        }
        return;
    }
    std::vector<bool> pairedC(C.size(), false);
    QHash<QString, int> exactC;
    exactC.reserve(qsizetype(C.size()));
    for (int i = 0; i < int(C.size()); ++i) exactC.insert(C[i].name, i);
    for (int i = 0; i < int(S.size()); ++i) {
        const int j = exactC.value(S[i].name, -1);
        if (j < 0) continue;
        pairS[size_t(i)] = j;
        pairedC[size_t(j)] = true;
    }
    // Names left over pair by their caseless key, only where no other leftover shares it.
    QHash<QString, int> leftS, leftC;
    const auto note = [this](QHash<QString, int>& left, const QString& key, int i) {
        auto it = left.find(key);
        if (it == left.end()) {
            left.insert(key, i);
        } else {
            it.value() = -1;
            twinKeys.insert(key);
        }
    };
    for (int i = 0; i < int(S.size()); ++i)
        if (pairS[size_t(i)] < 0) note(leftS, S[i].key, i);
    for (int i = 0; i < int(C.size()); ++i)
        if (!pairedC[size_t(i)]) note(leftC, C[i].key, i);
    for (auto it = leftS.cbegin(); it != leftS.cend(); ++it) {
        if (it.value() < 0) continue;
        const int j = leftC.value(it.key(), -1);
        if (j >= 0) pairS[size_t(it.value())] = j;
    }
}

bool SyncLevel::Ambiguous(const QString& key) const {
    return keyS.Value(key, 0) < 0 || keyC.Value(key, 0) < 0;
}

QString SyncLevel::ExtRule(const QString& s, const QString& c) {
    return s.compare(c, Qt::CaseInsensitive) == 0 ? s : s + u' ' + c;
}

JournalItems SyncLevel::Finding(const FolderItem& s, const FolderItem& c) const {
    JournalItems it;
    it.EltSrc = s;
    it.EltCib = c;
    return it;
}

void SyncLevel::Line(const QString& cell, const QString& ext, const QString& src, const QString& arrow,
                     const QString& cib, const JournalItems& items) {
    if (!src.isEmpty()) {
        PathS = src;
        PathNear = &Src;
    }
    w.EcrireJournal(Action, cell, ext, src, arrow, cib, items);
    Action.clear();
    if (!w.DossSansDroits.IsNil()) PermissionsLine();
}

void SyncLevel::PermissionsLine() {
    // Not a problem of the run: the copies are complete, with their data and dates.
    const bool toSource = w.DossSansDroits == Src;
    w.DossSansDroits = FolderItem();
    const QString text = toSource ? TextS : TextC;
    w.EcrireJournal(QStringLiteral("NeRienFaire"), Sym(0) + WinMain::SymbDroitsNonGardes, Sym(15), toSource ? text : QString(),
                    toSource ? Sym(12) : Sym(11), toSource ? QString() : text,
                    Finding(toSource ? Src : FolderItem(), toSource ? FolderItem() : Cib));
}

void SyncLevel::MoveLine(bool sourceSide, JournalNote kind, const FolderItem& item, int status) {
    if (status == 2) ++w.NbErrRemplAnc;
    const bool folder = item == (sourceSide ? Src : Cib);
    const QString text = folder ? (sourceSide ? TextS : TextC) : Fncts::AbsPath_f(item, true);
    const QString ext = folder || Fncts::IsDoss_f(item) ? Sym(15) : Fncts::Extension_f(item, true);
    JournalItems found = Finding(sourceSide ? item : FolderItem(), sourceSide ? FolderItem() : item);
    found.Note = kind;
    w.EcrireJournal(QStringLiteral("NeRienFaire"), Sym(status) + WinMain::SymbDeplacement, ext,
                    sourceSide ? text : QString(), sourceSide ? Sym(12) : Sym(11), sourceSide ? QString() : text, found);
}

// A move of the user's items that a stopped run left halfway is taken up before the folder is
// walked, and said; a simulation leaves it as it stands and says what a real run will do with it.
// True when the folder must be read again.
bool SyncLevel::FinishMoves(bool sourceSide, int fd, const RawListing& raw) {
    bool changed = false;
    std::vector<QByteArray> trashes;
    for (const FolderItem* trash : {&w.DossSrcTrash, &w.DossCibTrash})
        if (!trash->IsNil()) trashes.push_back(trash->NativeBytes());
    const FolderItem& folder = sourceSide ? Src : Cib;
    for (const QByteArray& record : raw.marked) {
        if (TemporaryName::Judge(record.constData()) != TemporaryName::Kind::Interrupted) continue;
        if (w.ThSimul) {
            std::vector<QByteArray> held;
            const bool usable = ForeseeInterruptedMove(fd, record, held) == RecordOutcome::Finished;
            MoveLine(sourceSide, usable ? JournalNote::MoveToFinish : JournalNote::RecordToRemove, folder, 0);
            continue;
        }
        changed = true;
        // A file the move left dated anew is told from a save made since by the other side's copy.
        switch (FinishInterruptedMove(fd, record, trashes, sourceSide ? fdC : fdS)) {
        case RecordOutcome::Finished: MoveLine(sourceSide, JournalNote::MoveFinished, folder, 1); break;
        case RecordOutcome::Unusable: MoveLine(sourceSide, JournalNote::RecordRemoved, folder, 2); break;
        case RecordOutcome::Failed: MoveLine(sourceSide, JournalNote::MoveFailed, folder, 2); break;
        }
    }
    // What was read below through this folder may have changed.
    if (changed && Pool) Pool->CancelAll(sourceSide ? belowS : belowC);
    return changed;
}

// An item held on its way to a new name that no usable record of this user explains is given a
// visible name again, and left out of this run so that it is renamed on one side first. What
// someone else's move (another computer's, another account's) holds is never shown: another
// account's held items wait for its owner, and what another computer's record leads to waits while
// an item it holds is there; every such item is said, as a problem, on every run. A record of
// another computer that holds nothing here is an item named like ours, and goes to `reserved`.
// True when the folder must be read again.
bool SyncLevel::ShowHeld(bool sourceSide, int fd, const RawListing& raw, std::vector<QString>& reserved) {
    using Kind = TemporaryName::Kind;
    const FolderItem& folder = sourceSide ? Src : Cib;
    const auto item = [&folder](const QByteArray& name) { return folder.Child(FromNative(name), false); };
    const auto listed = [&raw](const QByteArray& name) {
        return std::find(raw.marked.begin(), raw.marked.end(), name) != raw.marked.end();
    };
    const auto someoneElses = [](Kind kind) { return kind == Kind::Elsewhere || kind == Kind::OtherAccount; };
    std::vector<QByteArray> waiting;  // held names another computer's records in transit lead to
    std::vector<QByteArray> moving;   // held names this user's usable records lead to (a simulation's)
    for (const QByteArray& name : raw.marked) {
        const Kind kind = TemporaryName::Judge(name.constData());
        if (TemporaryName::Held(name.constData())) continue;
        if (kind == Kind::Interrupted && w.ThSimul) {
            ForeseeInterruptedMove(fd, name, moving);
            continue;
        }
        if (!someoneElses(kind)) continue;
        // Another account's record may be out of this one's reach: it is said whatever it holds.
        if (kind == Kind::OtherAccount) MoveLine(sourceSide, JournalNote::OtherAccountWaits, item(name), 2);
        const std::vector<QByteArray> names = RecordedNames(fd, name);
        bool inTransit = false;
        for (const QByteArray& n : names) {
            if (!TemporaryName::Held(n.constData()) || !listed(n) || !someoneElses(TemporaryName::Judge(n.constData())))
                continue;
            inTransit = true;
            if (std::find(waiting.begin(), waiting.end(), n) == waiting.end()) waiting.push_back(n);
        }
        if (!inTransit) {
            if (kind == Kind::Elsewhere) reserved.push_back(FromNative(name));
            continue;
        }
        const JournalNote note = kind == Kind::OtherAccount ? JournalNote::OtherAccountWaits : JournalNote::NameHeldBack;
        for (const QByteArray& n : names)
            if (!TemporaryName::Marked(n.constData())) waitingKeys.insert(NameRules::NameKeyCaseless(FromNative(n)), note);
    }
    bool changed = false;
    for (const QByteArray& name : raw.marked) {
        if (!TemporaryName::Held(name.constData())) continue;
        const Kind kind = TemporaryName::Judge(name.constData());
        if (kind == Kind::OtherAccount || (kind == Kind::Elsewhere && std::find(waiting.begin(), waiting.end(), name) != waiting.end())) {
            MoveLine(sourceSide, kind == Kind::OtherAccount ? JournalNote::OtherAccountWaits : JournalNote::ElsewhereWaits,
                     item(name), 2);
            continue;
        }
        if (kind != Kind::Held && kind != Kind::Elsewhere) continue;  // a move still under way
        if (w.ThSimul) {
            // This user's usable record still there moves it.
            if (kind == Kind::Elsewhere || std::find(moving.begin(), moving.end(), name) == moving.end())
                MoveLine(sourceSide, JournalNote::HeldToShow, item(name), 0);
            continue;
        }
        changed = true;
        QByteArray shown;
        if (RevealHeld(fd, name, shown) == 0) {
            waitingKeys.insert(NameRules::NameKeyCaseless(FromNative(shown)), JournalNote::None);
            MoveLine(sourceSide, JournalNote::HeldShown, item(shown), 2);
        } else {
            MoveLine(sourceSide, JournalNote::HeldNotShown, item(name), 2);
        }
    }
    if (changed && Pool) Pool->CancelAll(sourceSide ? belowS : belowC);
    return changed;
}

// What someone else's move leads to is neither copied nor deleted, on either side, and each such
// item is said; an item shown again in this run waits for the next.
void SyncLevel::KeepWaiting() {
    if (waitingKeys.isEmpty()) return;
    for (const bool sourceSide : {true, false}) {
        std::vector<EngineEntry>& side = sourceSide ? S : C;
        const FolderItem& folder = sourceSide ? Src : Cib;
        const auto waits = [&](const EngineEntry& e) {
            const auto it = waitingKeys.constFind(e.key);
            if (it == waitingKeys.cend()) return false;
            if (it.value() != JournalNote::None) MoveLine(sourceSide, it.value(), folder.Child(e.name, false), 2);
            return true;
        };
        side.erase(std::remove_if(side.begin(), side.end(), waits), side.end());
    }
}

void SyncLevel::AbortedLine() {
    // A folder that could not be opened or read because its side's disk left, or because something
    // was mounted over it since the level above listed it: said so, and the run stops.
    if (!RunDisks::Holds(Src, true) || !RunDisks::Holds(Cib, true) || CoveredSince(Src, SrcState) ||
        CoveredSince(Cib, CibState) || RunDisks::Covered())
        SideLeft();
    ++w.NbErrRemplAnc;
    Action = QStringLiteral("NeRienFaire");
    // A covered folder stops the run as its copies would: its line bears the run's own arrow.
    const QString arrow = RunDisks::Covered() && w.ThRdGrpSyncMode != 0 ? Sym(11) : Sym(10);
    Line(Sym(0) + Sym(2), Sym(15), TextS, arrow, TextC, Finding(Src, Cib));
}
