#include "system/Trash.h"

#include "system/MountTable.h"
#include "system/NameRules.h"
#include "system/PathIdentity.h"

#include "framework/Exceptions.h"
#include "framework/NativeName.h"
#include "framework/RenameNoReplace.h"

#include <QDir>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray N(const QString& path) { return ToNative(path); }

QString Join(const QString& folder, const QString& name) {
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

QString LastComponent(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    return clean.mid(clean.lastIndexOf(u'/') + 1);
}

QString ParentOf(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    const qsizetype slash = clean.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : clean.left(slash);
}

void SetReason(QString* reason, const QString& text) {
    if (reason) *reason = text;
}

// "" when the path is a real folder (not a link) owned by the user, and, with
// `privateOnly`, not writable by the group or others; else why not.
QString CheckOwnFolder(const QString& path, bool privateOnly) {
    struct stat st;
    if (::lstat(N(path).constData(), &st) != 0) return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
    if (S_ISLNK(st.st_mode)) return QStringLiteral("%1 is a symbolic link").arg(path);
    if (!S_ISDIR(st.st_mode)) return QStringLiteral("%1 is not a folder").arg(path);
    if (st.st_uid != ::getuid()) return QStringLiteral("%1 belongs to another user").arg(path);
    if (privateOnly && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return QStringLiteral("%1 is writable by other users").arg(path);
    }
    return QString();
}

bool Exists(const QString& path) {
    struct stat st;
    return ::lstat(N(path).constData(), &st) == 0;
}

// Creates a private folder; "" on success, else why not.
QString MakePrivateFolder(const QString& path) {
    if (::mkdir(N(path).constData(), 0700) != 0 && errno != EEXIST) {
        return QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
    }
    return QString();
}

// A folder that holds the trash's files/ or info/: made when missing, never a link.
void EnsureSubFolder(const QString& path) {
    if (::mkdir(N(path).constData(), 0700) != 0 && errno != EEXIST) throw IOErrorFromErrno(errno, QStringLiteral("mkdir ") + path);
    struct stat st;
    if (::lstat(N(path).constData(), &st) != 0) throw IOErrorFromErrno(errno, QStringLiteral("lstat ") + path);
    if (!S_ISDIR(st.st_mode)) throw IOException(path + QStringLiteral(" is not a folder"), ENOTDIR);
}

// A rename that never replaces an existing item; 0 or the errno value.
int RenameNoReplace(const QString& from, const QString& to) { return ::RenameNoReplace(N(from), N(to)); }

// The folder of the item's file system to compare devices with: the nearest existing
// ancestor of `path` (itself included).
bool DeviceOfNearest(QString path, dev_t* device) {
    for (;;) {
        struct stat st;
        if (::stat(N(path).constData(), &st) == 0) {
            *device = st.st_dev;
            return true;
        }
        if (path == QLatin1String("/")) return false;
        path = ParentOf(path);
    }
}

QString UidText() { return QString::number(::getuid()); }

}  // namespace

QString TrashLocation::FilesFolder() const {
    if (kind == None) return QString();
    return IsFreedesktop() ? Join(root, QStringLiteral("files")) : root;
}

QString TrashLocation::InfoFolder() const { return IsFreedesktop() ? Join(root, QStringLiteral("info")) : QString(); }

QString Trash::HomeTrashPath() {
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (!data.startsWith(u'/')) data = Join(QDir::homePath(), QStringLiteral(".local/share"));
    return Join(QDir::cleanPath(data), QStringLiteral("Trash"));
}

TrashLocation Trash::HomeTrash(bool create, QString* reason) {
    TrashLocation loc;
    const QString path = HomeTrashPath();
    if (!Exists(path)) {
        if (!create) return TrashLocation{TrashLocation::Home, path, QString()};
        QDir().mkpath(ParentOf(path));
        const QString why = MakePrivateFolder(path);
        if (!why.isEmpty()) {
            SetReason(reason, why);
            return loc;
        }
    }
    const QString why = CheckOwnFolder(path, false);
    if (!why.isEmpty()) {
        SetReason(reason, why);
        return loc;
    }
    return TrashLocation{TrashLocation::Home, path, QString()};
}

TrashLocation Trash::VolumeTrash(const QString& topdirIn, bool create, QString* reason) {
    const QString topdir = QDir::cleanPath(topdirIn);
    const QString uid = UidText();

    // Shared .Trash: only a real sticky folder, whose $uid folder is the user's own.
    const QString shared = Join(topdir, QStringLiteral(".Trash"));
    struct stat st;
    if (::lstat(N(shared).constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const QString mine = Join(shared, uid);
        bool ok = false;
        if (!Exists(mine)) {
            ok = !create || (MakePrivateFolder(mine).isEmpty() && CheckOwnFolder(mine, true).isEmpty());
        } else {
            ok = CheckOwnFolder(mine, true).isEmpty();
        }
        if (ok) return TrashLocation{TrashLocation::VolumeShared, mine, topdir};
    }

    const QString own = Join(topdir, QStringLiteral(".Trash-") + uid);
    if (!Exists(own)) {
        if (!create) return TrashLocation{TrashLocation::VolumeUser, own, topdir};
        const QString why = MakePrivateFolder(own);
        if (!why.isEmpty()) {
            SetReason(reason, why);
            return TrashLocation();
        }
    }
    const QString why = CheckOwnFolder(own, true);
    if (!why.isEmpty()) {
        SetReason(reason, why);
        return TrashLocation();
    }
    return TrashLocation{TrashLocation::VolumeUser, own, topdir};
}

TrashLocation Trash::ForItem(const QString& path, bool create, QString* reason) {
    dev_t itemDevice = 0, homeDevice = 0;
    const QString parent = ParentOf(path);
    if (!DeviceOfNearest(parent, &itemDevice)) {
        SetReason(reason, QStringLiteral("%1 does not exist").arg(parent));
        return TrashLocation();
    }
    if (DeviceOfNearest(HomeTrashPath(), &homeDevice) && homeDevice == itemDevice) return HomeTrash(create, reason);
    const MountTable table = MountTable::Current();
    const MountEntry* mount = table.ForPath(path);
    if (!mount) {
        SetReason(reason, QStringLiteral("no mount holds %1").arg(path));
        return TrashLocation();
    }
    return VolumeTrash(mount->mountPoint, create, reason);
}

TrashLocation Trash::RecycleFolder(const QString& topdir, QString* reason) {
    for (const char* name : {"#recycle", "@Recycle"}) {
        const QString path = Join(QDir::cleanPath(topdir), QLatin1String(name));
        struct stat st;
        if (::lstat(N(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(N(path).constData(), W_OK | X_OK) == 0) {
            return TrashLocation{TrashLocation::Plain, path, QString()};
        }
    }
    SetReason(reason, QStringLiteral("no usable recycle folder at %1").arg(topdir));
    return TrashLocation();
}

TrashLocation Trash::UserFolder(const QString& pathIn, bool create, QString* reason) {
    const QString path = QDir::cleanPath(pathIn);
    if (create && !Exists(path)) {
        const QString why = MakePrivateFolder(path);
        if (!why.isEmpty()) {
            SetReason(reason, why);
            return TrashLocation();
        }
    }
    const QString why = CheckOwnFolder(path, false);
    if (!why.isEmpty()) {
        SetReason(reason, why);
        return TrashLocation();
    }
    return TrashLocation{TrashLocation::Plain, path, QString()};
}

TrashLocation Trash::Recognise(const QString& folderIn) {
    const QString folder = QDir::cleanPath(folderIn);
    if (folder.isEmpty()) return TrashLocation();
    if (folder == HomeTrashPath()) return TrashLocation{TrashLocation::Home, folder, QString()};
    const QString name = LastComponent(folder);
    const QString parent = ParentOf(folder);
    if (name == QStringLiteral(".Trash-") + UidText()) return TrashLocation{TrashLocation::VolumeUser, folder, parent};
    if (name == UidText() && LastComponent(parent) == QLatin1String(".Trash")) {
        return TrashLocation{TrashLocation::VolumeShared, folder, ParentOf(parent)};
    }
    return TrashLocation{TrashLocation::Plain, folder, QString()};
}

bool Trash::Holds(const QString& folder, const QString& historyName) {
    if (folder.isEmpty()) return false;
    QStringList trashes{HomeTrashPath()};
    const bool history = !historyName.isEmpty() && !historyName.contains(u'/');
    if (history) trashes << Join(QDir::homePath(), historyName);
    const QString canonical = CanonicalParentPath(folder);
    const MountTable table = MountTable::Current();
    if (const MountEntry* mount = table.ForPath(canonical)) {
        for (const char* name : {".Trash", "#recycle", "@Recycle"}) trashes << Join(mount->mountPoint, QLatin1String(name));
        trashes << Join(mount->mountPoint, QStringLiteral(".Trash-") + UidText());
        if (history) trashes << Join(mount->mountPoint, historyName);
    }
    for (const QString& trash : trashes) {
        if (Exists(trash) && PathIdentity::IsInside(folder, trash)) return true;
    }
    return false;
}

QString Trash::NumberedName(const QString& name, const QString& extension, int n) {
    if (n <= 0) return name;
    return name.left(name.size() - extension.size()) + u' ' + QString::number(n) + extension;
}

QByteArray Trash::EncodePath(const QString& path) {
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = ToNative(path);
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          std::strchr("-_.!~*'()/", c) != nullptr;
        if (keep && c != 0) {
            out.append(char(c));
        } else {
            out.append('%');
            out.append(hex[c >> 4]);
            out.append(hex[c & 15]);
        }
    }
    return out;
}

QByteArray Trash::TrashInfo(const QByteArray& encodedPath, const QDateTime& when) {
    return QByteArrayLiteral("[Trash Info]\nPath=") + encodedPath + QByteArrayLiteral("\nDeletionDate=") +
           when.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toLatin1() + '\n';
}

QString Trash::MoveToTrash(const QString& itemPath, const TrashLocation& trash) {
    if (trash.IsNil()) throw IOException(QStringLiteral("no trash for ") + itemPath, EINVAL);
    const QString item = QDir::cleanPath(itemPath);
    struct stat st;
    if (::lstat(N(item).constData(), &st) != 0) throw IOErrorFromErrno(errno, QStringLiteral("lstat ") + item);
    const QString name = LastComponent(item);
    if (name.isEmpty() || name == QLatin1String("..") || name == QLatin1String(".")) {
        throw IOException(QStringLiteral("cannot trash ") + item, EINVAL);
    }

    // The trash itself is checked again here: it may have changed since it was chosen.
    if (trash.IsFreedesktop()) {
        if (!Exists(trash.root)) {
            if (trash.kind == TrashLocation::Home) QDir().mkpath(ParentOf(trash.root));
            const QString why = MakePrivateFolder(trash.root);
            if (!why.isEmpty()) throw IOException(why, EACCES);
        }
        const QString why = CheckOwnFolder(trash.root, trash.kind != TrashLocation::Home);
        if (!why.isEmpty()) throw IOException(why, EACCES);
        EnsureSubFolder(trash.FilesFolder());
        EnsureSubFolder(trash.InfoFolder());
    } else {
        struct stat ts;
        if (::lstat(N(trash.root).constData(), &ts) != 0) throw IOErrorFromErrno(errno, QStringLiteral("lstat ") + trash.root);
        if (!S_ISDIR(ts.st_mode)) throw IOException(trash.root + QStringLiteral(" is not a folder"), ENOTDIR);
    }

    QByteArray info;
    if (trash.IsFreedesktop()) {
        const QString canonical = CanonicalParentPath(item);
        QString original = canonical;
        if (trash.kind != TrashLocation::Home) {
            QString top = CanonicalParentPath(trash.topdir);
            if (char* real = ::realpath(N(trash.topdir).constData(), nullptr)) {
                top = FromNative(QByteArray(real));
                std::free(real);
            }
            if (top == QLatin1String("/")) {
                original = canonical.mid(1);
            } else if (canonical.startsWith(top + u'/')) {
                original = canonical.mid(top.size() + 1);
            }
        }
        info = TrashInfo(EncodePath(original), QDateTime::currentDateTime());
    }

    const QString extension = NameRules::Extension(name, S_ISDIR(st.st_mode));
    const QString files = trash.FilesFolder();
    for (int n = 0; n <= 65535; ++n) {
        const QString candidate = NumberedName(name, extension, n);
        const QString target = Join(files, candidate);
        QString infoPath;
        if (trash.IsFreedesktop()) {
            infoPath = Join(trash.InfoFolder(), candidate + QStringLiteral(".trashinfo"));
            const int fd = ::open(N(infoPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0) {
                if (errno == EEXIST) continue;
                throw IOErrorFromErrno(errno, QStringLiteral("create ") + infoPath);
            }
            qsizetype written = 0;
            errno = 0;
            while (written < info.size()) {
                const ssize_t w = ::write(fd, info.constData() + written, size_t(info.size() - written));
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) break;
                written += w;
            }
            // No sync: the info file only says where the item came from; the item itself is moved by
            // a rename and is never at risk, and a sync per trashed item would slow a run down.
            int err = written == info.size() ? 0 : (errno ? errno : EIO);
            if (::close(fd) != 0 && err == 0) err = errno;
            if (err != 0) {
                ::unlink(N(infoPath).constData());
                throw IOErrorFromErrno(err, QStringLiteral("write ") + infoPath);
            }
        }
        if (Exists(target)) {
            if (!infoPath.isEmpty()) ::unlink(N(infoPath).constData());
            continue;
        }
        const int err = RenameNoReplace(item, target);
        if (err == 0) return target;
        if (!infoPath.isEmpty()) ::unlink(N(infoPath).constData());
        if (err == EEXIST) continue;
        throw IOErrorFromErrno(err, QStringLiteral("move %1 to %2").arg(item, target));
    }
    throw IOException(QStringLiteral("no free name for %1 in %2").arg(name, files), EEXIST);
}
