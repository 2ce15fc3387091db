// Copy of one item: start (FitemCopyDeb) and judgement (FitemCopyFin).
//
// Every copy is first made under a temporary name inside the destination folder (the name
// carries FolderItem::TemporaryMarker, so no listing shows it): the copies made in this process
// straight under such a name, the others into a private temporary folder. Only once the copy
// is judged good does the replaced item go to its trash (or get deleted) and the copy take its
// final name, by a rename that never replaces anything. A failed, stopped or doubtful copy
// removes what it wrote and leaves the old item untouched.

#include "app/App.h"
#include "config/WinMain.h"
#include "fileops/CopyDates.h"
#include "fileops/ReadyCopy.h"
#include "fileops/CopyState.h"
#include "fileops/RunDisks.h"
#include "fileops/SourceRecord.h"
#include "core/AccessList.h"
#include "core/Exceptions.h"
#include "core/MainThread.h"
#include "core/DiskCalls.h"
#include "core/RunLife.h"
#include "framework/MessageBox.h"
#include "core/NativeName.h"
#include "core/Shell.h"
#include "core/TemporaryName.h"
#include "core/Thread.h"
#include "helpers/Fncts.h"
#include "system/CopyHelper.h"
#include "system/PathIdentity.h"
#include "system/Volumes.h"
#include "texts/BundleResources.h"

#include <QVariantList>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <mutex>

namespace {

// The remembered copy: one set for the process, written at every start, read by the check.
struct RememberedCopy {
    FolderItem source;       // CopyFSource
    FolderItem destFolder;   // CopyFDest
    QString name;            // NomFdest: the source's on-disk name
    std::int16_t useCopy = 0;
    std::int32_t decHor = 0;
    QString oldName;         // the item the copy replaces ("" for a plain copy)
    ItemState oldState;      // that item as it was compared: anything else is never replaced
    SourceRecord oldTree;    // a folder replaced whole (a package), as it was when the copy started
    SourceRecord before;     // the source as it was when the copy started
    FolderItem trash;        // where that item goes
    QString staging;         // the temporary folder holding the copy until it is placed
    QString tempName;        // or the copy's temporary name in destFolder
    CopyFolder folder;       // destFolder as it was when either was made
};

// A folder made per copy and removed after it is what a copy costs most in a large folder:
// the copies made in this process need none.
bool CopiesInProcess(std::int16_t useCopy) { return useCopy == 0 || useCopy == 3; }

// Through the folder the copy was made in: by now the destination's path may lead elsewhere.
void RemoveStaged(const RememberedCopy& rc) {
    if (!rc.staging.isEmpty()) RemoveTemporaryThere(rc.folder, rc.staging.section(u'/', -1));
    RemoveTemporaryThere(rc.folder, rc.tempName);
}

// Each run's own: a copy thread of a run given up on may still come back to its copy.
RememberedCopy& Remembered() { return RunLife::Own<RememberedCopy>(); }

// The item a copy replaces (none when oldName is empty) and where it goes.
void RememberReplaced(RememberedCopy& rc, const FolderItem& destFolder, const QString& oldName,
                      const FolderItem& trash, const ItemState& oldState) {
    rc.oldName = oldName;
    rc.trash = trash;
    // Without the state the caller compared, the item as it stands now is the one replaced.
    rc.oldState = oldName.isEmpty() || oldState.present ? oldState
                                                        : ItemState::Of(destFolder.Child(oldName).NativeBytes());
    // Its top alone does not tell an edit made deep inside it during the copy.
    rc.oldTree = rc.oldState.present && rc.oldState.kind == S_IFDIR ? SourceRecord::Take(destFolder.Child(oldName))
                                                                     : SourceRecord();
}

bool SameNameCaseless(const QString& a, const QString& b) {
    return Fncts::NrmStgEnc(a).compare(Fncts::NrmStgEnc(b), Qt::CaseInsensitive) == 0;
}

// What the destination allows before anything is copied. Nothing is changed here: the old
// item is only moved away once its replacement is complete.
bool DestinationAcceptable(const FolderItem& dest, const QString& name, const QString& oldName) {
    if (oldName.isEmpty()) return !dest.Child(name).Exists();
    if (!SameNameCaseless(oldName, name)) return false;
    if (oldName != name) {
        // A case-sensitive folder may hold both names: the exact-name twin was never compared,
        // so it is not replaced behind the caller's back.
        const FolderItem twin = dest.Child(name);
        const FolderItem old = dest.Child(oldName);
        if (twin.Exists() && !(old.Exists() && PathIdentity::SameItem(old.NativePath(), twin.NativePath())))
            return false;
    }
    return true;
}

// Looked up relative to the open temporary folder, so a final path longer than the system
// allows for a whole path is still found.
bool StagedExists(const QString& staging, const QString& name) {
    const int dir = ::open(ToNative(staging).constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return false;
    struct stat st;
    const bool found = ::fstatat(dir, ToNative(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    ::close(dir);
    return found;
}

void PlayCopied() {
    if (app().SfCopiDel) Fncts::PlayT(FileCopied_t(), false);
}

// Internal-error messages from any thread: shown on the main thread.
void InternalError(const QString& text) {
    const QString message = QStringLiteral("Error ! Please contact the authors.\n") + text;
    if (IsMainThread())
        MessageBox(message);
    else
        WinMain()->PostThr(0, 0, message);  // the worker waits until it has been shown
}

// Date correction of a copied file: whole seconds; tolerance 1 s, or 600 s with a time shift.
// The date is the one the source had when the copy started, the content's own date.
// A date the copy's file system cannot hold (before 1980 on FAT) is written as the nearest one it
// holds, never left for it to wrap into the next century.
void CorrectDate(double srcSeconds, FolderItem copy, std::int32_t decHor) {
    struct stat st;
    if (::lstat(copy.NativeBytes().constData(), &st) != 0) return;
    const std::int64_t dS = std::int64_t(std::trunc(srcSeconds));
    const std::int64_t want = Volumes::WritableDate(st.st_dev, dS + decHor);
    const std::int64_t dC = std::int64_t(st.st_mtim.tv_sec);
    const std::int64_t tolerance = decHor == 0 ? 1 : 600;
    if (dC < want - tolerance || dC > want + tolerance)
        copy.SetModificationDateTime(DateTime::FromSecondsFrom1970(want == dS + decHor ? srcSeconds + decHor
                                                                                       : double(want)));
}

void Redate(const FolderItem& copy, const ItemState& source) {
    struct stat st;
    if (::lstat(copy.NativeBytes().constData(), &st) != 0) return;
    const std::int64_t held = Volumes::WritableDate(st.st_dev, source.mtimeSec);
    const long nanoseconds = held == source.mtimeSec ? long(source.mtimeNsec) : 0;
    // Both dates given: a file system through FUSE 2 ignores a modification date set alone.
    const struct timespec times[2] = {st.st_atim, {time_t(held), nanoseconds}};
    ::utimensat(AT_FDCWD, copy.NativeBytes().constData(), times, AT_SYMLINK_NOFOLLOW);
}

// How often a worker that waits for the copy command looks whether the command still works: well
// within the time after a stop that the run's watch gives a call.
constexpr std::chrono::milliseconds kCommandLook{250};

// The copy command run by the worker into the folder staging (on the destination), and waited for
// inside a call on the destination: a command that its disk leaves waiting holds the run as the
// worker's own call would, and a stop or the run given up ends it. The copy is checked and takes its
// name here too, never on the main thread. A command that has had the processor since the last look
// is a call that goes on, however long a copy takes; one that has not is found in the kernel waiting
// on the disk its call names (the source's, say), and the call names that disk meanwhile.
void ShellCopyOnWorker(App& a, class WinMain& w, const FolderItem& source, const QString& staging,
                       const QString& name, bool noRsrc) {
    CopyState& st = TheCopyState();
    const QByteArray folder = ToNative(staging);
    DiskCalls::Mark call(folder);
    const std::uint64_t seq = st.Begin(CopyState::Kind::Shell, true, 0);
    {
        // Its end is the worker's: the completion the main thread gets ends no copy.
        std::lock_guard lock(st.mutex);
        st.shellRuns.push_back(0);
    }
    const auto over = [&] {
        std::lock_guard lock(st.mutex);
        if (st.seq != seq) return;
        st.seq = 0;
        st.kind = CopyState::Kind::None;
    };
    CopyHelper* taken;
    Shell* takenShell;
    {
        // Taken as this run's: should the run be given up on, they stay this worker's.
        std::lock_guard lock(st.mutex);
        taken = st.shellHelper.get();
        takenShell = w.ShellCopy;
        st.shellRun = RunLife::Mine();
    }
    // Given up on before it took them: those are the next run's.
    if (RunLife::GivenUp()) {
        over();
        RunLife::HaltIfGivenUp();
    }
    CopyHelper& helper = *taken;
    Shell& shell = *takenShell;
    a.Cp().RepFitemCp = helper.Start(source.NativePath(), staging, name, noRsrc);
    if (!a.Cp().RepFitemCp.isEmpty()) {
        // Not started (or refused): nothing will complete.
        {
            std::lock_guard lock(st.mutex);
            if (!st.shellRuns.empty() && st.shellRuns.back() == 0) st.shellRuns.pop_back();
        }
        over();
        return;
    }
    std::uint64_t ran = shell.Ran();
    QByteArray waitsOn;  // the place named by the call the command waits in, when it has not run
    const auto names = [&](QByteArray place) {
        if (place == waitsOn) return;
        call.Names(place.isEmpty() ? folder : place);
        waitsOn = std::move(place);
    };
    while (!shell.WaitFor(kCommandLook)) {
        if (Fncts::ArretUrg) {
            // Ended; a command that waits on a disk that takes no write ends only once the disk
            // does, and the worker waits for it still inside its call, which the watch gives up.
            shell.Close();
            break;
        }
        const std::uint64_t now = shell.Ran();
        const bool went = now != ran;
        if (went) {
            ran = now;
            DiskCalls::Going();
        }
        names(went ? QByteArray() : shell.WaitsOn());
    }
    // What follows works in the destination folder.
    names(QByteArray());
    if (RunLife::GivenUp()) {
        helper.Abandon();
        over();
        RunLife::HaltIfGivenUp();
    }
    const int code = shell.ExitCode();
    a.Cp().RepFitemCp = helper.Finish(code != 0 && Fncts::ArretUrg ? -1 : code);
    over();
    RunLife::HaltIfGivenUp();
    if (a.Cp().RepFitemCp == QLatin1String("Realise")) PlayCopied();
}

// The copy thread's copy (method 0) into `target`, waited for by the worker that asked for it: the
// copy thread's calls are its own, and a worker given up on meanwhile is let go.
void ThreadCopyOnWorker(App& a, class WinMain& w, const FolderItem& source, const QString& target) {
    CopyState& st = TheCopyState();
    const MailboxCore::Ticket ticket = st.wait.BeginWait();
    a.Cp().RepFitemCp = QStringLiteral("AttenteRep");
    a.ThrCopySrc = source;
    a.ThrCopyDest = FolderItem(target);
    // The copy thread may still be returning from the previous copy it ended.
    w.ThreadCopy->Join();
    st.run = RunLife::Mine();
    st.Begin(CopyState::Kind::Thread, true, ticket);
    try {
        w.ThreadCopy->Start();
    } catch (...) {
        st.Begin(CopyState::Kind::None, false, 0);
        a.ThrCopySrc = FolderItem();
        a.ThrCopyDest = FolderItem();
        throw;
    }
    const DiskCalls::Aside aside;
    st.wait.Wait(ticket, false);
}

bool SourceReadable(const FolderItem& source) {
    const int fd = ::open(source.NativeBytes().constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    return fd >= 0 || errno == ELOOP;  // a link is copied as a link: its target is never read
}

bool FolderWritable(const FolderItem& folder) {
    return ::faccessat(AT_FDCWD, folder.NativeBytes().constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

// Why a copy failed, from its result "Err n° N": N is the error the copies made in this process
// and the deadline copy met, while cp gives only its exit status. An access refused, or a
// refusal cp does not name, is put on the side that refuses it now.
CopyFailure FailureOf(const QString& result, const RememberedCopy& rc) {
    bool ok = false;
    const int n = result.mid(7).toInt(&ok);
    const bool errorNumber = ok && n > 0 && rc.useCopy != 1 && rc.useCopy != 4;
    if (errorNumber && (n == ENOSPC || n == EDQUOT)) return CopyFailure::DiskFull;
    if (errorNumber && n == EROFS) return CopyFailure::TargetNotWritable;
    if (errorNumber && n != EACCES && n != EPERM) return CopyFailure::Unknown;
    if (!rc.source.IsNil() && !SourceReadable(rc.source)) return CopyFailure::SourceUnreadable;
    if (!rc.destFolder.IsNil() && !FolderWritable(rc.destFolder)) return CopyFailure::TargetNotWritable;
    return CopyFailure::Unknown;
}

}  // namespace

App::CopyOutcome& App::Cp() { return RunLife::Own<CopyOutcome>(); }

void App::NoteEchecCopie(std::int32_t j, bool failed) {
    const auto lock = JournalWriter();
    if (j < 0) j = std::int32_t(JournCol1.size());
    if (failed && Cp().EchecCopie != CopyFailure::Unknown)
        LogEchecCopie.insert_or_assign(j, Cp().EchecCopie);
    else
        LogEchecCopie.erase(j);
}

void App::NoteDisqueParti() {
    // A folder of the run moved away on a disk still there is refused alike, without the disk's words.
    const QString disk = RunDisks::Left();
    Cp().EchecCopie = !disk.isEmpty()         ? CopyFailure::DiskLeft
                 : RunDisks::Covered() ? CopyFailure::Covered
                                       : CopyFailure::Unknown;
    if (!disk.isEmpty()) {
        const auto lock = JournalWriter();
        if (DisqueParti.isEmpty()) DisqueParti = disk;
    }
    Fncts::ArretUrg = true;
}

void App::FitemCopyDeb(const FolderItem& source, const FolderItem& destFolder, const QString& oldName,
                       const FolderItem& trash, std::int16_t useCopy, bool noRsrc, std::int32_t decHor,
                       const ItemState& oldState, const ItemState& sourceListed) {
    RememberedCopy& rc = Remembered();
    const DiskCalls::Mark call(destFolder.NativeBytes());
    try {
        const QString name = source.Name();
        FitemCopyFin(source, destFolder, name, useCopy, decHor);
        rc.staging.clear();
        rc.tempName.clear();
        rc.folder.reset();
        rc.before = SourceRecord();
        RememberReplaced(rc, destFolder, oldName, trash, oldState);
        if (useCopy < 0 || useCopy > 4) {
            Cp().RepFitemCp = QStringLiteral("Err n° ?");
            return;
        }
        // Nothing begins on a side whose disk has gone, nor in a folder of it that now lies on
        // another mount: what its path leads to now is another disk.
        if (!RunDisks::Holds(destFolder)) {
            Cp().RepFitemCp = CopyHelper::ErrCode(ENODEV);
            return;
        }
        if (!DestinationAcceptable(destFolder, name, oldName)) {
            Cp().RepFitemCp = CopyHelper::ErrCode(-1);
            return;
        }
        // A destination folder that refuses the temporary copy is an ordinary copy failure (counted
        // for this item), not a reason to stop the whole run.
        rc.folder = OpenCopyFolder(destFolder);
        if (!rc.folder) {
            Cp().RepFitemCp = CopyHelper::ErrCode(errno != 0 ? errno : 1);
            return;
        }
        try {
            if (CopiesInProcess(useCopy))
                rc.tempName = FromNative(TemporaryName::Make());  // unique to this process; never replaces
            else
                rc.staging = MakeCopyStaging(FdOf(rc.folder), destFolder.NativePath());
        } catch (const RuntimeException& e) {
            Cp().RepFitemCp = CopyHelper::ErrCode(e.ErrorNumber() != 0 ? int(e.ErrorNumber()) : 1);
            return;
        }
        // A source that cannot be read whole fails in the copy with the copy's own code; were it
        // copied all the same, the check after the copy fails it.
        rc.before = SourceRecord::Take(source);
        // Nor is anything read where the source's path leads now instead of to what the walk listed,
        // unless it is still in the walk's folder on its mount (a file saved anew since): another
        // disk or folder mounted over the source's fails the item, and the judgement stops the run.
        if (!SourceRecord::Listed(rc.before, sourceListed) && !RunDisks::Reaches(source)) {
            Cp().RepFitemCp = CopyHelper::ErrCode(EAGAIN);
            return;
        }
        // cp copies a folder whole, the program's own files with it: a folder that holds one is
        // copied in this process, which leaves them out, into the temporary folder made for cp.
        const std::int16_t method = (useCopy == 1 || useCopy == 4) && rc.before.HoldsOwnFile() ? 3 : useCopy;
        rc.useCopy = method;
        switch (method) {
        case 0:
            EnsureCopyMembers(*WinMain());
            ThreadCopyOnWorker(*this, *WinMain(), source, destFolder.Child(rc.tempName).NativePath());
            break;
        case 1:
            EnsureCopyMembers(*WinMain());
            Cp().RepFitemCp = QStringLiteral("AttenteRep");
            ShellCopyOnWorker(*this, *WinMain(), source, rc.staging, name, noRsrc);
            break;
        case 2:
            Cp().RepFitemCp = CopyItemNo(QVariantList{source.NativePath(), rc.staging, QString::number(TimeOutCopy)});
            break;
        case 3: {
            int err = 0;
            try {
                const auto stop = [] { return Fncts::ArretUrg.load(); };
                if (rc.tempName.isEmpty())
                    source.CopyAs(FolderItem(rc.staging).Child(name), stop, &rc.before.Top());
                else
                    source.CopyInto(FdOf(rc.folder), ToNative(rc.tempName), stop, &rc.before.Top());
            } catch (const RuntimeException& e) {
                err = std::int16_t(e.ErrorNumber());
                if (err == 0) err = 1;
            }
            if (err == 0) {
                Cp().RepFitemCp = QStringLiteral("Realise");
                PlayCopied();
            } else {
                Cp().RepFitemCp = CopyHelper::ErrCode(err);
            }
            break;
        }
        case 4: {
            InternalError(QStringLiteral("UseShell Synchronous should no more be used!"));
            Shell shell;
            shell.SetExecuteMode(Shell::ExecuteModes::Synchronous);
            CopyHelper helper(shell);
            const QString code = helper.Start(source.NativePath(), rc.staging, name, noRsrc);
            shell.Close();
            Cp().RepFitemCp = code;
            if (code == QLatin1String("Realise")) PlayCopied();
            break;
        }
        }
    } catch (...) {
        // A worker given up on writes nothing more: the next run clears what it left.
        if (!RunLife::GivenUp()) RemoveStaged(rc);
        rc.staging.clear();
        rc.tempName.clear();
        rc.folder.reset();
        Cp().RepFitemCp = QStringLiteral("Annule");
        if (RunLife::GivenUp()) throw;
    }
}

void App::FitemCopyReady(const FolderItem& source, const FolderItem& destFolder, ReadyCopy&& ready,
                         std::int16_t useCopy, std::int32_t decHor, const QString& oldName, const FolderItem& trash,
                         const ItemState& oldState) {
    RememberedCopy& rc = Remembered();
    FitemCopyFin(source, destFolder, source.Name(), useCopy, decHor);
    rc.oldName.clear();
    rc.oldState = ItemState();
    rc.oldTree = SourceRecord();
    rc.staging.clear();
    // Whatever happens next, the judgement removes what was written unless it places it.
    rc.tempName = std::move(ready.tempName);
    rc.folder = std::move(ready.folder);
    rc.before = std::move(ready.before);
    try {
        RememberReplaced(rc, destFolder, oldName, trash, oldState);
        if (!DestinationAcceptable(destFolder, rc.name, oldName)) {
            Cp().RepFitemCp = CopyHelper::ErrCode(-1);
            return;
        }
        Cp().RepFitemCp = std::move(ready.code);
        if (Cp().RepFitemCp == QLatin1String("Realise")) PlayCopied();
    } catch (...) {
        Cp().RepFitemCp = QStringLiteral("Annule");
        if (RunLife::GivenUp()) throw;
    }
}

bool App::FitemCopyFin(const FolderItem& source, const FolderItem& destFolder, const QString& name,
                       std::int16_t useCopy, std::int32_t decHor) {
    RememberedCopy& rc = Remembered();
    if (!name.isEmpty()) {
        rc.source = source;
        rc.destFolder = destFolder;
        rc.name = name;
        rc.useCopy = useCopy;
        rc.decHor = decHor;
        return false;
    }

    const QByteArray judged = rc.destFolder.NativeBytes();
    const DiskCalls::Mark call(judged);
    bool failure = false, stop = false;
    Cp().CopyDroitsPerdus = 0;
    Cp().EchecCopie = CopyFailure::Unknown;
    Cp().CopieArretee = false;
    Cp().PlacedLate = false;
    try {
        const QString code = Cp().RepFitemCp.left(7);
        if (code == QLatin1String("Realise")) {
            const bool inPlace = !rc.tempName.isEmpty();
            const QString stagingFolder = inPlace ? rc.destFolder.NativePath() : rc.staging;
            const QString stagedName = inPlace ? rc.tempName : rc.name;
            const FolderItem staged =
                stagingFolder.isEmpty() ? FolderItem() : FolderItem(stagingFolder).Child(stagedName);
            if (staged.IsNil() || !StagedExists(stagingFolder, stagedName)) {
                failure = true;  // reported as made, yet missing: this item fails, the run goes on
            }
            if (!failure && SourceRecord::OnCopyWritten) SourceRecord::OnCopyWritten(rc.source);
            if (!failure && !rc.before.Matches(SourceRecord::Take(rc.source))) {
                // Written while the source changed: neither its old nor its new content for sure.
                // Judged before the count below, which such a change upsets: it fails this item only.
                Cp().RepFitemCp = CopyHelper::ErrCode(EAGAIN);
                failure = true;
            }
            // The source's kind as checked just above, without asking the disk again.
            const ItemState& top = rc.before.Top();
            const bool sourceIsFolder = top.present ? top.kind == S_IFDIR : rc.source.IsFolder();
            if (!failure && rc.useCopy == 2 && sourceIsFolder) {
                const std::int32_t made = Fncts::CountVis_fSH(staged);
                if (made == 0 || made != Fncts::CountVis_fSH(rc.source)) failure = stop = true;
            }
            // A file replaced from a file system that keeps no modes keeps its own: the mode that
            // one shows was never the user's.
            bool modeKept = false;
            if (!failure && rc.oldState.present && rc.oldState.kind == S_IFREG && top.present &&
                top.kind == S_IFREG && rc.oldState.mode != top.mode && !Volumes::KeepsModes(dev_t(top.device))) {
                struct stat st;
                const QByteArray path = staged.NativeBytes();
                modeKept = ::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
                           ::fchmodat(AT_FDCWD, path.constData(), mode_t(rc.oldState.mode), AT_SYMLINK_NOFOLLOW) == 0;
            }
            bool oldRemoved = false;  // by this copy, to make way for it
            if (!failure && !rc.oldName.isEmpty()) {
                const FolderItem old = rc.destFolder.Child(rc.oldName);
                const ItemState now = ItemState::Of(old.NativeBytes());
                const bool gone = !now.present && now.error == ENOENT;
                // A tree that could not be read whole at the start is judged by its top alone.
                const bool treeChanged = !gone && now.kind == S_IFDIR && rc.oldTree.Valid() &&
                                         !rc.oldTree.Matches(SourceRecord::Take(old));
                if (!gone && (!now.SameItem(rc.oldState) || treeChanged)) {
                    // Not the item that was compared (an edit made during the copy): it stays.
                    Cp().RepFitemCp = CopyHelper::ErrCode(EAGAIN);
                    failure = true;
                } else if (!gone && DeleteFileOrFolder(old, rc.trash, false)) {
                    Cp().RepFitemCp = CopyHelper::ErrCode(-1);
                    failure = true;
                } else {
                    oldRemoved = !gone;
                }
            }
            // Dated again once placed: a file system may date a file anew as it takes its name
            // (FAT through FUSE does), and a check of the date may be answered from a cache.
            const auto datePlaced = [&] {
                const FolderItem copy = rc.destFolder.Child(rc.name);
                if (!sourceIsFolder && rc.decHor == 0)
                    Redate(copy, rc.before.Top());
                else if (!sourceIsFolder)
                    CorrectDate(rc.before.Top().ModificationSeconds(), copy, rc.decHor);
                else if (rc.decHor != 0)
                    ShiftCopyDates(copy, rc.decHor);
            };
            if (!failure) {
                // A run given up while this worker waited on a disk places nothing: the copy stays
                // under its temporary name, which the next run clears. Once the old version has
                // gone for it, though, the item is left done (dated below) rather than missing.
                if (!oldRemoved) RunLife::HaltIfGivenUp();
                try {
                    // Same file system: a rename that never replaces.
                    if (inPlace) {
                        FolderItem(staged).SetName(rc.name);
                        rc.tempName.clear();  // placed: nothing is left to remove
                    } else {
                        staged.MoveTo(rc.destFolder);
                    }
                } catch (const RuntimeException& e) {
                    Cp().RepFitemCp = CopyHelper::ErrCode(e.ErrorNumber() != 0 ? e.ErrorNumber() : -1);
                    failure = true;
                    if (e.ErrorNumber() == ECANCELED) {
                        // A folder stopped halfway into its place: its record and the rest of the
                        // copy stay, so the next run finishes the move; the item is left to do.
                        Cp().CopieArretee = true;
                        rc.staging.clear();
                        rc.tempName.clear();
                    }
                }
                // Given up while the placing waited on the disk: the copy bears the source's date
                // before the worker unwinds, or the next run would take it for a newer version.
                if (RunLife::GivenUp()) {
                    if (!failure) datePlaced();
                    Cp().PlacedLate = !failure;
                    RunLife::HaltIfGivenUp();
                }
            }
            // Checked under its final name: a file system may lose what a folder holds as it
            // takes its name (FAT through FUSE does). The copy then stays as it is, failed.
            const SourceRecord placed = failure ? SourceRecord() : SourceRecord::Take(rc.destFolder.Child(rc.name));
            if (!failure && !rc.before.SameShape(placed)) {
                Cp().RepFitemCp = CopyHelper::ErrCode(EIO);
                failure = true;
            }
            if (!failure) datePlaced();
            if (!failure) {
                // A file system that holds no permissions gives its own to whatever it stores; one
                // that holds no access lists made the copy go without them.
                const ItemState& copy = placed.Top();
                const bool listsLost = copy.present && AccessList::TakeLost(dev_t(copy.device));
                if (listsLost ||
                    (!modeKept && copy.present && top.present && copy.kind != S_IFLNK && copy.mode != top.mode))
                    Cp().CopyDroitsPerdus = copy.device;
            }
        } else if (code == QStringLiteral("Err n° ")) {
            failure = true;
            // A stop ends a copy in progress (the copy thread gives up, the copy process is
            // closed): what it wrote goes below, and the item is left as it was.
            if (Fncts::ArretUrg)
                Cp().CopieArretee = true;
            else
                Cp().EchecCopie = FailureOf(Cp().RepFitemCp, rc);
        } else {
            failure = stop = true;
        }
    } catch (const IOException&) {
        failure = true;  // a file-system error of this item (a path too long to name, say)
    } catch (...) {
        failure = stop = true;
    }
    // A worker given up on closes the folder it wrote into and unwinds: it says nothing more, and
    // what it wrote and did not place stays under its temporary name, which the next run clears.
    if (RunLife::GivenUp()) {
        if (!failure && !stop) Cp().PlacedLate = true;
        rc.staging.clear();
        rc.tempName.clear();
        rc.folder.reset();
        Cp().RepFitemCp.clear();
        throw RunLife::Halted();
    }
    // A copy that failed because a disk of the run left, or something was mounted over a folder or
    // item of it: said with the disk's name or words for it, and the run stops (a check made only
    // for a failure, so a copy that went well costs nothing more).
    if (failure &&
        (!RunDisks::Holds(rc.destFolder, true) || !RunDisks::Holds(rc.source, true) || RunDisks::Covered())) {
        Cp().CopieArretee = false;
        NoteDisqueParti();
    }
    RemoveStaged(rc);
    rc.staging.clear();
    rc.tempName.clear();
    rc.folder.reset();
    if (stop) {
        Fncts::ArretUrg = true;
        if (IsMainThread())
            Fncts::AppliAuPplan();
        else
            PostToMainThread([] { Fncts::AppliAuPplan(); });
    }
    Cp().RepFitemCp.clear();
    return failure;
}
