// Deletion into a trash or history folder, or for good.

#include "app/App.h"
#include "fileops/SourceRecord.h"
#include "core/Exceptions.h"
#include "core/ItemState.h"
#include "core/NativeName.h"
#include "core/DiskCalls.h"
#include "core/RunLife.h"
#include "core/Thread.h"
#include "helpers/Fncts.h"
#include "system/Trash.h"
#include "texts/BundleResources.h"

#include <QDateTime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool OnDisk(const QString& path) {
    struct stat st;
    return ::lstat(ToNative(path).constData(), &st) == 0;
}

QString Join(const QString& folder, const QString& name) {
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// Across file systems a move is a copy, then the deletion of the original: the original goes
// only while it is still as it was copied, so what is written into it meanwhile is never lost.
// On failure the original stays, whole or (when its deletion failed) in part; `copied` tells
// whether a whole copy then stands in the folder.
void CopyThenDelete(const FolderItem& item, const FolderItem& folder, bool& copied) {
    copied = false;
    const SourceRecord before = SourceRecord::Take(item);
    if (!before.Valid()) throw IOErrorFromErrno(EIO, QStringLiteral("read ") + item.NativePath());
    item.CopyTo(folder);
    const FolderItem copy = folder.Child(item.Name());
    if (!before.Matches(SourceRecord::Take(item))) {
        Fncts::RemoveFileOrFolder(copy, false);
        throw IOErrorFromErrno(EAGAIN, QStringLiteral("changed while moved: ") + item.NativePath());
    }
    copied = true;
    // Given up meanwhile: the original stays beside its copy in the trash, under its own name again
    // (the caller's undoing), before the worker is parked.
    if (RunLife::GivenUp()) throw IOErrorFromErrno(ECANCELED, QStringLiteral("given up: ") + item.NativePath());
    if (Fncts::RemoveFileOrFolder(item, false))
        throw IOErrorFromErrno(EIO, QStringLiteral("remove after move: ") + item.NativePath());
}

// The trash lies on another file system than the item: the item takes a free name in its own
// folder, is moved across (copy, then deletion of the original) and gets its .trashinfo.
// Returns the new path, or "" on failure (the item then bears its former name again).
QString MoveAcross(const FolderItem& item, const TrashLocation& loc) {
    const QString name = item.Name();
    const FolderItem parent = item.Parent();
    const FolderItem files(loc.FilesFolder());
    if (parent.IsNil()) return QString();
    if (!files.Exists()) files.CreateFolder();
    QString freeName = name;
    const auto taken = [&](const QString& n) {
        return files.Child(n).Exists() ||
               (loc.IsFreedesktop() && OnDisk(Join(loc.InfoFolder(), n + QStringLiteral(".trashinfo"))));
    };
    if (taken(name)) {
        const QString ext = Fncts::Extension_f(item, true);
        freeName.clear();
        for (int n = 1; n <= 65535 && freeName.isEmpty(); ++n) {
            const QString candidate = Trash::NumberedName(name, ext, n);
            if (!taken(candidate) && !parent.Child(candidate).Exists()) freeName = candidate;
        }
        if (freeName.isEmpty()) return QString();
    }
    QString infoPath;
    if (loc.IsFreedesktop()) {
        const FolderItem info(loc.InfoFolder());
        if (!info.Exists()) info.CreateFolder();
        infoPath = Join(loc.InfoFolder(), freeName + QStringLiteral(".trashinfo"));
        const QByteArray text = Trash::TrashInfo(Trash::EncodePath(item.NativePath()), QDateTime::currentDateTime());
        const int fd = ::open(ToNative(infoPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return QString();
        const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
        ::close(fd);
        if (!written) {
            ::unlink(ToNative(infoPath).constData());
            return QString();
        }
    }
    FolderItem moving = item;
    bool copied = false;
    try {
        if (freeName != name) {
            moving.SetName(freeName);
            moving = parent.Child(freeName);
        }
        CopyThenDelete(moving, files, copied);
    } catch (const RuntimeException&) {
        if (freeName != name && moving.Exists()) {
            try {
                moving.SetName(name);
            } catch (const RuntimeException&) {
            }
        }
        // A whole copy whose original is partly gone stays findable in the trash.
        if (!infoPath.isEmpty() && !copied) ::unlink(ToNative(infoPath).constData());
        RunLife::HaltIfGivenUp();
        return QString();
    }
    return Join(loc.FilesFolder(), freeName);
}

// Moves the item into the trash folder; True on failure.
bool MoveIntoTrash(const FolderItem& item, const FolderItem& trash) {
    // Checked by the old path: an item handle could follow the moved item into the trash.
    const QString oldPath = item.NativePath();
    const ItemState was = ItemState::Of(item.NativeBytes());
    const TrashLocation loc = Trash::Recognise(trash.NativePath());
    QString newPath;
    try {
        newPath = Trash::MoveToTrash(oldPath, loc);
    } catch (const RuntimeException& e) {
        if (e.ErrorNumber() == ECANCELED) App::Cp().SupprArretee = true;
        if (e.ErrorNumber() != EXDEV) return true;
        newPath = MoveAcross(item, loc);
        if (newPath.isEmpty()) return true;
    }
    if (!OnDisk(newPath)) return true;
    // Only the item itself, left behind by the move, goes from its former place: anything
    // else found there was made since by someone else.
    const ItemState now = ItemState::Of(ToNative(oldPath));
    if (now.present && now.kind == was.kind && now.device == was.device && now.inode == was.inode)
        return Fncts::RemoveFileOrFolder(FolderItem(oldPath), true);
    return false;
}

}  // namespace

bool App::DeleteFileOrFolder(const FolderItem& item, const FolderItem& trash, bool playSound) {
    // A worker whose run was given up while it waited on a disk deletes nothing more.
    RunLife::HaltIfGivenUp();
    const DiskCalls::Mark call(item.NativeBytes());
    Cp().SupprArretee = false;
    bool failure = true;
    try {
        if (trash.IsNil())
            failure = Fncts::RemoveFileOrFolder(item, true);
        else
            failure = MoveIntoTrash(item, trash);
    } catch (...) {
        if (RunLife::GivenUp()) throw;
        Fncts::ArretUrg = true;
        failure = true;
    }
    if (playSound) Fncts::PlayT(Whit(), false);
    return failure;
}

QString App::NomIndex_Doss(const QString& name, const QString& extension, const FolderItem& folder1,
                           const FolderItem& folder2) {
    for (int n = 1; n <= 65535; ++n) {
        const QString candidate = Trash::NumberedName(name, extension, n);
        Thread::YieldToNext();
        if ((folder1.IsNil() || !folder1.Child(candidate).Exists()) &&
            (folder2.IsNil() || !folder2.Child(candidate).Exists()))
            return candidate;
    }
    return name;
}
