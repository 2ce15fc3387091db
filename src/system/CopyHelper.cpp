#include "system/CopyHelper.h"

#include "core/FolderItem.h"

#include "core/NativeName.h"
#include "core/RenameNoReplace.h"
#include "core/TemporaryName.h"
#include "core/Shell.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

const QString CopyHelper::TemporaryMarker = QString::fromLatin1(FolderItem::TemporaryMarker);

QString CopyHelper::ErrCode(int code) { return QStringLiteral("Err n° ") + QString::number(code); }

void CopyHelper::RemoveTemporaryIn(const QByteArray& folderPath, const QByteArray& name) {
    if (name.isEmpty()) return;
    const int dir = ::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return;
    RemoveTemporaryEntry(dir, name);
    ::close(dir);
}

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

}  // namespace

// Removes name in the folder dirFd and everything under it, never following a link.
// Folders copied read-only are opened up first so their entries can go.
static void RemoveEntry(int dirFd, const char* name) {
    struct stat st;
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
        unlinkat(dirFd, name, 0);
        return;
    }
    if ((st.st_mode & S_IRWXU) != S_IRWXU) fchmodat(dirFd, name, (st.st_mode & 07777) | S_IRWXU, 0);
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
    QStringList args{QStringLiteral("-a")};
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
        if (const int err = Taken(ToNative(targetPath_))) return ErrCode(err);
        int err;
        do {
            temporaryPath_ = prefix + FromNative(TemporaryName::Make());
        } while ((err = Taken(ToNative(temporaryPath_))) == EEXIST);
        if (err != 0) return ErrCode(err);
        inProgress_ = true;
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
