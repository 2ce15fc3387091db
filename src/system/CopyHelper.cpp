#include "system/CopyHelper.h"

#include "core/FolderNames.h"

#include "core/AccessList.h"
#include "core/DiskCalls.h"
#include "core/FolderItem.h"
#include "core/NativeName.h"
#include "core/RenameNoReplace.h"
#include "core/TemporaryName.h"
#include "core/Shell.h"
#include "system/Volumes.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

const QString CopyHelper::TemporaryMarker = QString::fromLatin1(FolderItem::TemporaryMarker);

QString CopyHelper::ErrCode(int code) { return QStringLiteral("Err n° ") + QString::number(code); }

namespace {

bool Exists(const QByteArray& path) {
    struct stat st;
    return lstat(path.constData(), &st) == 0 || errno != ENOENT;
}

// 0 when nothing stands at path; else EEXIST, or why it cannot be told (a path too long).
int Taken(const QByteArray& path) {
    struct stat st;
    if (lstat(path.constData(), &st) == 0) return EEXIST;
    return errno == ENOENT ? 0 : errno;
}

void RemoveTree(const QByteArray& path) { CopyHelper::RemoveTemporaryTree(path); }

QByteArray LinkText(int dir, const char* name, off_t size) {
    QByteArray text(qsizetype(size > 0 ? size : PATH_MAX) + 1, '\0');
    const ssize_t n = readlinkat(dir, name, text.data(), size_t(text.size()));
    return n < 0 || n >= text.size() ? QByteArray() : text.left(n);
}

// A copy that could not keep an access list of its source (cp says so, and goes on) leaves its
// group only what the list's own group entry allowed; false when that cannot be done.
bool NarrowLostAccessList(int sourceDir, const char* source, int copyDir, const char* copy, const struct stat& c) {
    bool lost = false;
    for (const char* list : {AccessList::Access, AccessList::Default}) {
        if (list == AccessList::Default && !S_ISDIR(c.st_mode)) break;
        int err = 0;
        const QByteArray value = AccessList::ReadAt(sourceDir, source, list, err);
        if (err != 0) return false;
        if (value.isEmpty()) continue;
        const bool kept = !AccessList::ReadAt(copyDir, copy, list, err).isEmpty();
        if (err != 0) return false;
        if (kept) continue;
        lost = true;
        const mode_t narrowed = AccessList::Narrowed(c.st_mode & 07777, value);
        if (list == AccessList::Access && narrowed != (c.st_mode & 07777) && fchmodat(copyDir, copy, narrowed, 0) != 0 &&
            errno != ENOSYS && errno != EOPNOTSUPP && errno != EPERM)
            return false;
    }
    if (lost) AccessList::NoteLost(c.st_dev);
    return true;
}

// Whether copy (in copyDir) holds every item of source (in sourceDir) under the very names the
// source lists (a look-up on a case-blind file system would find another), with its kind, size,
// link text and date, the dates compared to the step the copy's file system keeps. With narrow,
// an item whose access list the copy lost is narrowed on the way. A file system mounted inside
// (another device than the top's) is not entered: its mount point is copied empty.
bool Carried(int sourceDir, const char* source, int copyDir, const char* copy, const DateKeeping& dates, bool narrow,
             int depth, dev_t top) {
    // Each item is a step of its own: a large copy takes long to walk on a slow disk that answers.
    DiskCalls::Going();
    struct stat s, c;
    if (fstatat(sourceDir, source, &s, AT_SYMLINK_NOFOLLOW) != 0 || fstatat(copyDir, copy, &c, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if ((s.st_mode & S_IFMT) != (c.st_mode & S_IFMT) ||
        std::abs(dates.Held(s.st_mtim.tv_sec, c.st_mtim.tv_sec) - c.st_mtim.tv_sec) >= dates.step)
        return false;
    if (narrow && (S_ISREG(s.st_mode) || S_ISDIR(s.st_mode)) && !NarrowLostAccessList(sourceDir, source, copyDir, copy, c))
        return false;
    if (S_ISREG(s.st_mode)) return s.st_size == c.st_size;
    if (S_ISLNK(s.st_mode)) {
        const QByteArray text = LinkText(sourceDir, source, s.st_size);
        return !text.isNull() && text == LinkText(copyDir, copy, c.st_size);
    }
    if (!S_ISDIR(s.st_mode)) return true;
    if (depth == 0) top = s.st_dev;
    else if (s.st_dev != top) return true;
    if (depth >= FolderItem::MaximumDepth) return false;
    const int sd = openat(sourceDir, source, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int cd = openat(copyDir, copy, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    std::vector<QByteArray> names, copied;
    bool same = sd >= 0 && cd >= 0 && ReadFolderNames(sd, names) == 0 && ReadFolderNames(cd, copied) == 0;
    std::sort(copied.begin(), copied.end());
    for (const QByteArray& name : names) {
        if (!same) break;
        // Copies leave the program's own items out (core/TemporaryName.h).
        if (TemporaryName::Ours(name.constData())) continue;
        same = std::binary_search(copied.begin(), copied.end(), name) &&
               Carried(sd, name.constData(), cd, name.constData(), dates, narrow, depth + 1, top);
    }
    if (sd >= 0) close(sd);
    if (cd >= 0) close(cd);
    return same;
}

// Whether every line cp wrote tells of something the target's file system cannot hold, and at
// least one does: permissions (access lists included) and owners, which the copy may go
// without, and dates, which the check of the copy covers. Any other line (a write or a close
// that failed, a name the target already holds) fails the copy. cp runs in the C locale; each
// line is "program: message", a name in it quoted on one line.
bool OnlyMetadataRefused(const QByteArray& output) {
    static const char* const kinds[] = {"preserving permissions for ", "setting permissions for ",
                                        "failed to preserve ownership for ", "preserving times for "};
    bool any = false;
    for (const QByteArray& line : output.split('\n')) {
        if (line.isEmpty()) continue;
        const qsizetype colon = line.indexOf(": ");
        const QByteArray message = colon < 0 ? QByteArray() : line.mid(colon + 2);
        if (std::none_of(std::begin(kinds), std::end(kinds), [&](const char* k) { return message.startsWith(k); }))
            return false;
        any = true;
    }
    return any;
}

// Removes from the folder name in dirFd, and from the folders under it on its device, the
// program's own items cp copied along with the rest, as the program's own copy leaves them out.
// Each folder keeps its permissions and date.
void RemoveOurs(int dirFd, const char* name, int depth, dev_t top) {
    DiskCalls::Going();
    struct stat st;
    if (depth >= FolderItem::MaximumDepth || fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(st.st_mode))
        return;
    if (depth == 0) top = st.st_dev;
    else if (st.st_dev != top) return;
    const mode_t mode = st.st_mode & 07777;
    // A folder copied read-only is opened up for the while, so its entries can be read and removed;
    // never through a link another user may put in its place meanwhile.
    const bool closed = (mode & S_IRWXU) != S_IRWXU && fchmodat(dirFd, name, mode | S_IRWXU, AT_SYMLINK_NOFOLLOW) == 0;
    const int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    std::vector<QByteArray> names;
    if (fd >= 0 && ReadFolderNames(fd, names) == 0) {
        bool removed = false;
        for (const QByteArray& n : names) {
            if (!TemporaryName::Ours(n.constData())) {
                RemoveOurs(fd, n.constData(), depth + 1, top);
                continue;
            }
            CopyHelper::RemoveTemporaryEntry(fd, n);
            removed = true;
        }
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (removed) futimens(fd, times);
    }
    if (fd >= 0) close(fd);
    if (closed) fchmodat(dirFd, name, mode, AT_SYMLINK_NOFOLLOW);
}

bool CarriedTree(const QByteArray& source, const QByteArray& copy, bool narrow) {
    struct stat c;
    if (lstat(copy.constData(), &c) != 0) return false;
    return Carried(AT_FDCWD, source.constData(), AT_FDCWD, copy.constData(), Volumes::DatesKept(c.st_dev), narrow, 0,
                   0);
}

}  // namespace

bool CopyHelper::CopyCarried(const QByteArray& source, const QByteArray& copy) { return CarriedTree(source, copy, false); }

// Removes name in the folder dirFd and everything under it, never following a link.
// Folders copied read-only are opened up first so their entries can go.
static void RemoveEntry(int dirFd, const char* name) {
    struct stat st;
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
        unlinkat(dirFd, name, 0);
        DiskCalls::Going();  // a large leftover takes long on a slow disk that still answers
        return;
    }
    if ((st.st_mode & S_IRWXU) != S_IRWXU) fchmodat(dirFd, name, (st.st_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW);
    const int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        if (DIR* dir = fdopendir(fd)) {
            while (dirent* e = readdir(dir)) {
                if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
                RemoveEntry(dirfd(dir), e->d_name);
            }
            closedir(dir);
        } else {
            close(fd);
        }
    }
    unlinkat(dirFd, name, AT_REMOVEDIR);
}

void CopyHelper::RemoveTemporaryTree(const QByteArray& path) { RemoveEntry(AT_FDCWD, path.constData()); }

void CopyHelper::RemoveTemporaryEntry(int dirFd, const QByteArray& name) { RemoveEntry(dirFd, name.constData()); }

void CopyHelper::RemoveStaleTemporaries(const QByteArray& folder) {
    const int fd = open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return;
    }
    std::vector<QByteArray> stale;
    while (dirent* e = readdir(dir))
        if (TemporaryName::Judge(e->d_name) == TemporaryName::Kind::Stale) stale.emplace_back(e->d_name);
    for (const QByteArray& name : stale) RemoveEntry(dirfd(dir), name.constData());
    closedir(dir);
}

CopyHelper::CopyHelper(Shell& shell, QString program) : shell_(shell), program_(std::move(program)) {}

QStringList CopyHelper::Arguments(const QString& source, const QString& target, bool noResourceForks) {
    // -x: a file system mounted inside a copied folder is not entered, its mount point copied
    // empty, as by the program's own copy and as the source's record leaves it out.
    QStringList args{QStringLiteral("-a"), QStringLiteral("-x")};
    if (noResourceForks) args << QStringLiteral("--no-preserve=xattr");
    // -T: a folder copied onto an existing folder is never merged into it.
    args << QStringLiteral("-T") << QStringLiteral("--") << source << target;
    return args;
}

QString CopyHelper::Start(const QString& sourcePath, const QString& destinationFolder, const QString& name,
                          bool noResourceForks) {
    if (inProgress_) return QStringLiteral("Annule");
    try {
        QString folder = destinationFolder;
        while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
        const QString prefix = folder == QLatin1String("/") ? folder : folder + QLatin1Char('/');
        targetPath_ = prefix + name;
        sourcePath_ = sourcePath;
        if (const int err = Taken(ToNative(targetPath_))) return ErrCode(err);
        int err;
        do {
            temporaryPath_ = prefix + FromNative(TemporaryName::Make());
        } while ((err = Taken(ToNative(temporaryPath_))) == EEXIST);
        if (err != 0) return ErrCode(err);
        inProgress_ = true;
        // Its messages are judged by their words.
        shell_.SetEnvironmentVariable(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        shell_.Execute(program_, Arguments(sourcePath, temporaryPath_, noResourceForks));
    } catch (...) {
        if (inProgress_) {
            inProgress_ = false;
            RemoveTree(ToNative(temporaryPath_));
        }
        return QStringLiteral("Annule");
    }
    if (shell_.ExecuteMode() == Shell::ExecuteModes::Asynchronous) return QString();
    return Finish(shell_.ExitCode());
}

QString CopyHelper::Finish(int exitCode) {
    if (!inProgress_) return ErrCode(-1);
    // A stop may come while the process still writes: end it before touching its output.
    if (shell_.IsRunning()) shell_.Close();
    inProgress_ = false;
    const QByteArray temporary = ToNative(temporaryPath_);
    // cp copies everything; what the program's own copy leaves out goes before the copy is judged.
    if (exitCode == 0 || exitCode == 1) RemoveOurs(AT_FDCWD, temporary.constData(), 0, 0);
    // cp ends with 1 as well when the target's file system refused an owner or permissions it
    // cannot hold, having copied every item all the same: what it said, the data and the dates
    // decide. cp dates a file only once its data is written, so a file cut short keeps the date
    // of its writing.
    if (exitCode == 1 && OnlyMetadataRefused(shell_.ResultBytes()) && CarriedTree(ToNative(sourcePath_), temporary, true))
        exitCode = 0;
    if (exitCode != 0) {
        RemoveTree(temporary);
        return ErrCode(exitCode);
    }
    if (!Exists(temporary)) return ErrCode(ENOENT);
    const int err = RenameNoReplace(temporary, ToNative(targetPath_));
    if (err != 0) {
        RemoveTree(temporary);
        return ErrCode(err);
    }
    return QStringLiteral("Realise");
}
