#include "system/Trash.h"

#include "system/MountTable.h"
#include "system/NameRules.h"
#include "system/PathIdentity.h"

#include "core/Exceptions.h"
#include "core/NativeName.h"
#include "core/RenameNoReplace.h"
#include "core/TemporaryName.h"

#include <QDir>
#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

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

QString CheckOwnStat(const struct stat& st, const QString& path, bool privateOnly);

// "" when the path is a real folder (not a link) owned by the user, and, with
// `privateOnly`, not writable by the group or others; else why not.
QString CheckOwnFolder(const QString& path, bool privateOnly) {
    struct stat st;
    if (::lstat(N(path).constData(), &st) != 0) return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
    return CheckOwnStat(st, path, privateOnly);
}

// Whether the file system of `folder` keeps no owners: a folder the user makes there shows
// `owner`, as every item of it does (FAT, exFAT, a stick mounted by another user).
bool KeepsNoOwners(const QString& folder, uid_t owner) {
    // A file of our own, looked at through its descriptor: nobody can swap another in meanwhile.
    const QByteArray probe = N(folder) + '/' + TemporaryName::Make();
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct stat st;
    const bool none = ::fstat(fd, &st) == 0 && st.st_uid != ::getuid() && st.st_uid == owner;
    ::close(fd);
    ::unlink(probe.constData());
    return none;
}

QString CheckOwnStat(const struct stat& st, const QString& path, bool privateOnly) {
    if (S_ISLNK(st.st_mode)) return QStringLiteral("%1 is a symbolic link").arg(path);
    if (!S_ISDIR(st.st_mode)) return QStringLiteral("%1 is not a folder").arg(path);
    // Owner and modes mean nothing where the file system keeps no owners: anyone who can write
    // there could have made any folder, this one as well as one made now.
    if (st.st_uid != ::getuid())
        return KeepsNoOwners(ParentOf(path), st.st_uid) ? QString()
                                                        : QStringLiteral("%1 belongs to another user").arg(path);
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

// A trash folder checked once and held open: its files/ and info/ folders are reached through
// descriptors, so a run's items enter the very folders that were checked, without the checks
// and path resolutions being made again for each item.
struct OpenedTrash {
    TrashLocation loc;
    int rootFd = -1, filesFd = -1, infoFd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    QString top;  // the volume top as resolved (volume trashes)
    // The last parent folder met and its resolved path: a run trashes folder by folder.
    QString lastParent, lastParentReal;

    OpenedTrash() = default;
    OpenedTrash(const OpenedTrash&) = delete;
    OpenedTrash& operator=(const OpenedTrash&) = delete;
    ~OpenedTrash() {
        for (const int fd : {rootFd, filesFd, infoFd})
            if (fd >= 0) ::close(fd);
    }
    bool Same(const TrashLocation& other) const {
        return loc.kind == other.kind && loc.root == other.root && loc.topdir == other.topdir;
    }
};

std::mutex openedMutex;
std::vector<std::shared_ptr<OpenedTrash>> openedTrashes;
constexpr std::size_t kOpenedTrashes = 8;

int OpenFolderAt(int dir, const QByteArray& name) {
    return ::openat(dir, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A sub-folder of the trash (files/, info/): made when missing, never a link.
int OpenSubFolder(int rootFd, const QString& root, const char* name) {
    const QString path = Join(root, QLatin1String(name));
    if (::mkdirat(rootFd, name, 0700) != 0 && errno != EEXIST) throw IOErrorFromErrno(errno, QStringLiteral("mkdir ") + path);
    const int fd = OpenFolderAt(rootFd, name);
    if (fd < 0) {
        if (errno == ENOTDIR || errno == ELOOP) throw IOException(path + QStringLiteral(" is not a folder"), ENOTDIR);
        throw IOErrorFromErrno(errno, QStringLiteral("open ") + path);
    }
    return fd;
}

// Checks the trash as it is now (made when missing) and opens it.
std::shared_ptr<OpenedTrash> OpenTrash(const TrashLocation& trash) {
    auto t = std::make_shared<OpenedTrash>();
    t->loc = trash;
    if (trash.IsFreedesktop()) {
        if (!Exists(trash.root)) {
            if (trash.kind == TrashLocation::Home) QDir().mkpath(ParentOf(trash.root));
            const QString why = MakePrivateFolder(trash.root);
            if (!why.isEmpty()) throw IOException(why, EACCES);
        }
    }
    t->rootFd = OpenFolderAt(AT_FDCWD, N(trash.root));
    struct stat st;
    if (t->rootFd < 0) {
        const int err = errno;
        if (::lstat(N(trash.root).constData(), &st) != 0) throw IOErrorFromErrno(errno, QStringLiteral("lstat ") + trash.root);
        if (trash.IsFreedesktop()) {
            const QString why = CheckOwnStat(st, trash.root, trash.kind != TrashLocation::Home);
            if (!why.isEmpty()) throw IOException(why, EACCES);
        }
        if (!S_ISDIR(st.st_mode)) throw IOException(trash.root + QStringLiteral(" is not a folder"), ENOTDIR);
        throw IOErrorFromErrno(err, QStringLiteral("open ") + trash.root);
    }
    if (::fstat(t->rootFd, &st) != 0) throw IOErrorFromErrno(errno, QStringLiteral("fstat ") + trash.root);
    t->device = st.st_dev;
    t->inode = st.st_ino;
    if (trash.IsFreedesktop()) {
        const QString why = CheckOwnStat(st, trash.root, trash.kind != TrashLocation::Home);
        if (!why.isEmpty()) throw IOException(why, EACCES);
        t->filesFd = OpenSubFolder(t->rootFd, trash.root, "files");
        t->infoFd = OpenSubFolder(t->rootFd, trash.root, "info");
        if (trash.kind != TrashLocation::Home) {
            t->top = CanonicalParentPath(trash.topdir);
            if (char* real = ::realpath(N(trash.topdir).constData(), nullptr)) {
                t->top = FromNative(QByteArray(real));
                std::free(real);
            }
        }
    } else {
        t->filesFd = ::dup(t->rootFd);
        if (t->filesFd < 0) throw IOErrorFromErrno(errno, QStringLiteral("dup ") + trash.root);
    }
    return t;
}

// The opened trash for this location, opened again when its folder is no longer the one that
// was checked (moved, replaced, removed) or when `fresh` asks for it.
std::shared_ptr<OpenedTrash> OpenedFor(const TrashLocation& trash, bool fresh) {
    {
        std::lock_guard lock(openedMutex);
        for (auto it = openedTrashes.begin(); it != openedTrashes.end(); ++it) {
            if (!(*it)->Same(trash)) continue;
            struct stat st;
            if (!fresh && ::lstat(N(trash.root).constData(), &st) == 0 && st.st_dev == (*it)->device &&
                st.st_ino == (*it)->inode)
                return *it;
            openedTrashes.erase(it);
            break;
        }
    }
    std::shared_ptr<OpenedTrash> t = OpenTrash(trash);
    std::lock_guard lock(openedMutex);
    if (openedTrashes.size() >= kOpenedTrashes) openedTrashes.erase(openedTrashes.begin());
    openedTrashes.push_back(t);
    return t;
}

// The item's path with its parent folders resolved, the last parent remembered.
QString ResolvedItemPath(OpenedTrash& t, const QString& item) {
    const QString parent = ParentOf(item);
    {
        std::lock_guard lock(openedMutex);
        if (!t.lastParent.isEmpty() && t.lastParent == parent) return Join(t.lastParentReal, LastComponent(item));
    }
    const QString resolved = CanonicalParentPath(item);
    std::lock_guard lock(openedMutex);
    t.lastParent = parent;
    t.lastParentReal = ParentOf(resolved);
    return resolved;
}

// One attempt to move the item in; an errno value of ENOENT from the trash's own folders asks
// for the trash to be opened again.
QString MoveIntoOpened(OpenedTrash& t, const QString& item, const QString& name, const QString& extension,
                       int* trashGone) {
    *trashGone = 0;
    QByteArray info;
    if (t.loc.IsFreedesktop()) {
        const QString canonical = ResolvedItemPath(t, item);
        QString original = canonical;
        if (t.loc.kind != TrashLocation::Home) {
            if (t.top == QLatin1String("/")) {
                original = canonical.mid(1);
            } else if (canonical.startsWith(t.top + u'/')) {
                original = canonical.mid(t.top.size() + 1);
            }
        }
        info = Trash::TrashInfo(Trash::EncodePath(original), QDateTime::currentDateTime());
    }

    const QString files = t.loc.FilesFolder();
    for (int n = 0; n <= 65535; ++n) {
        const QString candidate = Trash::NumberedName(name, extension, n);
        const QByteArray candidateN = N(candidate);
        QByteArray infoName;
        if (t.loc.IsFreedesktop()) {
            infoName = candidateN + QByteArrayLiteral(".trashinfo");
            const int fd = ::openat(t.infoFd, infoName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0) {
                if (errno == EEXIST) continue;
                if (errno == ENOENT) {
                    *trashGone = ENOENT;
                    return QString();
                }
                throw IOErrorFromErrno(errno, QStringLiteral("create ") + Join(t.loc.InfoFolder(), FromNative(infoName)));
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
                ::unlinkat(t.infoFd, infoName.constData(), 0);
                throw IOErrorFromErrno(err, QStringLiteral("write ") + Join(t.loc.InfoFolder(), FromNative(infoName)));
            }
        }
        struct stat st;
        if (::fstatat(t.filesFd, candidateN.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!infoName.isEmpty()) ::unlinkat(t.infoFd, infoName.constData(), 0);
            continue;
        }
        const int err = ::RenameNoReplace(AT_FDCWD, N(item).constData(), t.filesFd, candidateN.constData());
        if (err == 0) return Join(files, candidate);
        if (!infoName.isEmpty()) ::unlinkat(t.infoFd, infoName.constData(), 0);
        if (err == EEXIST) continue;
        if (err == ENOENT && Exists(item)) {
            *trashGone = ENOENT;
            return QString();
        }
        throw IOErrorFromErrno(err, QStringLiteral("move %1 to %2").arg(item, Join(files, candidate)));
    }
    throw IOException(QStringLiteral("no free name for %1 in %2").arg(name, files), EEXIST);
}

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

    // Shared .Trash: only a real sticky folder, whose $uid folder is the user's own. Where the
    // user may not make $uid there (an administrator's .Trash), the user's own .Trash-$uid serves.
    const QString shared = Join(topdir, QStringLiteral(".Trash"));
    struct stat st;
    if (::lstat(N(shared).constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const QString mine = Join(shared, uid);
        bool ok = false;
        if (!Exists(mine)) {
            ok = create ? MakePrivateFolder(mine).isEmpty() && CheckOwnFolder(mine, true).isEmpty()
                        : WhyNotMakeable(TrashLocation{TrashLocation::VolumeShared, mine, topdir}).isEmpty();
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

QString Trash::WhyNotMakeable(const TrashLocation& trash) {
    if (Exists(trash.root)) return QString();
    const QString parent = ParentOf(trash.root);
    if (::access(N(parent).constData(), W_OK | X_OK) != 0) {
        return QStringLiteral("cannot create %1: %2").arg(trash.root, QString::fromLocal8Bit(strerror(errno)));
    }
    // Made and checked as its first item would, then removed: a trash the file system would
    // refuse once made is said before anything is replaced, and nothing is left of it.
    if (::mkdir(N(trash.root).constData(), 0700) != 0) {
        return QStringLiteral("cannot create %1: %2").arg(trash.root, QString::fromLocal8Bit(strerror(errno)));
    }
    const QString why = CheckOwnFolder(trash.root, trash.kind != TrashLocation::Home);
    ::rmdir(N(trash.root).constData());
    return why;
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
    const QString extension = NameRules::Extension(name, S_ISDIR(st.st_mode));
    // The trash is checked again whenever its folder is not the one checked before; a trash
    // whose files/ or info/ went away meanwhile is opened (and made) again once.
    for (int attempt = 0;; ++attempt) {
        const std::shared_ptr<OpenedTrash> opened = OpenedFor(trash, attempt > 0);
        int gone = 0;
        const QString moved = MoveIntoOpened(*opened, item, name, extension, &gone);
        if (gone == 0) return moved;
        if (attempt > 0) throw IOErrorFromErrno(gone, QStringLiteral("move %1 to %2").arg(item, trash.FilesFolder()));
    }
}

void Trash::ForgetOpened() {
    std::lock_guard lock(openedMutex);
    openedTrashes.clear();
}
