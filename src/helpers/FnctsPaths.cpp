#include "helpers/FnctsPaths.h"

#include "helpers/DiskMemory.h"
#include "helpers/FnctsState.h"
#include "helpers/FnctsVolumes.h"
#include "helpers/FnctsTexts.h"

#include "core/DiskCalls.h"
#include "core/Exceptions.h"
#include "core/MountId.h"
#include "core/NativeName.h"
#include "core/OwnFiles.h"
#include "core/TemporaryName.h"
#include "system/MountTable.h"
#include "system/NameRules.h"
#include "system/Volumes.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QUrl>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace Fncts {

namespace {

// ---- volumes ----

bool MountContains(const QString& mountPoint, const QString& path) {
    if (mountPoint == QLatin1String("/")) return path.startsWith(u'/');
    return path == mountPoint || (path.startsWith(mountPoint) && path.at(mountPoint.size()) == u'/');
}

}  // namespace

// The volume list changes only when the mount table does; the labels behind it cost far
// more than reading the table, and path texts are made for every logged item.
std::vector<Volume> CurrentVolumes() {
    static std::mutex mutex;
    static std::uint64_t lastGeneration = 0;
    static std::vector<Volume> lastList;
    std::lock_guard<std::mutex> lock(mutex);
    const std::uint64_t generation = MountTable::Generation();
    if (generation != lastGeneration || lastList.empty()) {
        lastList = Volumes::List(MountTable::Current());
        lastGeneration = generation;
    }
    return lastList;
}

const Volume* HoldingVolume(const std::vector<Volume>& volumes, const QString& canonicalPath) {
    const Volume* best = nullptr;
    for (const Volume& v : volumes) {
        if (!MountContains(v.path, canonicalPath)) continue;
        if (!best || v.path.size() >= best->path.size()) best = &v;
    }
    return best;
}

namespace {

// The volumes a path text's first name may stand for, in volume order: those of exactly that
// shown name, else of the same normalised name, else of the same name ignoring case.
std::vector<Volume> NamedVolumes(const std::vector<Volume>& volumes, const QString& volumeName) {
    std::vector<Volume> named;
    for (int tier = 0; tier < 3 && named.empty(); ++tier) {
        for (const Volume& v : volumes) {
            const QString shown = Naff(v.name, true, false);
            const bool same = tier == 0   ? shown == volumeName
                              : tier == 1 ? NameRules::NameKey(shown) == NameRules::NameKey(volumeName)
                                          : NameRules::NameKeyCaseless(shown) == NameRules::NameKeyCaseless(volumeName);
            if (same) named.push_back(v);
        }
    }
    return named;
}

// The home folder as paths below it are spelt: they are canonical.
QString HomeFolder() {
    const QString home = QDir::homePath();
    const QString canonical = QDir(home).canonicalPath();
    return canonical.isEmpty() ? home : canonical;
}

enum class Match { Found, Missing, Ambiguous };

// The child of that name: the exact name first, else the one child whose normalised
// name is the same. Invalid names (".", "..", "") are missing.
Match FindChild(const FolderItem& folder, const QString& name, FolderItem& found) {
    try {
        FolderItem exact = folder.Child(name);
        if (exact.Exists()) {
            found = exact;
            return Match::Found;
        }
        const QString key = NameRules::NameKey(name);
        bool ascii = true;
        for (QChar c : name) ascii = ascii && c.unicode() < 0x80;
        if (ascii) return Match::Missing;  // no other Unicode form exists
        FolderItem hit;
        const int n = folder.Count();
        for (int i = 0; i < n; ++i) {
            const FolderItem child = folder.ChildAt(i);
            if (NameRules::NameKey(child.Name()) != key) continue;
            if (hit) return Match::Ambiguous;
            hit = child;
        }
        if (!hit) return Match::Missing;
        found = hit;
        return Match::Found;
    } catch (const RuntimeException&) {
        return Match::Missing;
    }
}

// ---- counting ----

bool IsTemporary(const char* name) {
    return TemporaryName::Marked(name);
}

struct Entry {
    QByteArray name;
    unsigned char type;
    ino_t inode;
};

// Reads a folder's names; false when the listing fails. Takes ownership of fd.
bool ReadNames(int fd, std::vector<Entry>& out) {
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return false;
    }
    errno = 0;
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            out.push_back({QByteArray(e->d_name), e->d_type, e->d_ino});
        errno = 0;
    }
    const bool ok = errno == 0;
    ::closedir(d);
    return ok;
}

// One of the program's own files, met by its inode in the listing (or, where a file system lists
// another, by its name), and then by what it is.
bool IsOwnFile(int folderFd, const Entry& e, dev_t device, const OwnFiles& own) {
    if (!own.MayBe(std::uint64_t(device), std::uint64_t(e.inode), e.name.constData())) return false;
    struct stat st;
    return ::fstatat(folderFd, e.name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           own.Holds(std::uint64_t(st.st_dev), std::uint64_t(st.st_ino));
}

bool CountBelow(int folderFd, dev_t device, const OwnFiles& own, int depth, qint64& count) {
    std::vector<Entry> entries;
    const int listFd = ::dup(folderFd);
    if (listFd < 0 || !ReadNames(listFd, entries)) return false;
    for (const Entry& e : entries) {
        DiskCalls::Going();  // each entry's look is a call of its own, however large the tree
        if (IsTemporary(e.name.constData())) continue;  // a copy still in progress is not part of the tree
        if (IsOwnFile(folderFd, e, device, own)) continue;  // no copy holds it
        if (e.name.at(0) != '.') ++count;
        bool isFolder = e.type == DT_DIR;
        if (e.type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(folderFd, e.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
            isFolder = S_ISDIR(st.st_mode);
        }
        if (!isFolder) continue;
        if (depth >= FolderItem::MaximumDepth) return false;
        const int child = ::openat(folderFd, e.name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) return false;  // unreadable: the count would not be the tree's
        struct stat st;
        bool ok = ::fstat(child, &st) == 0;
        if (ok && st.st_dev == device) ok = CountBelow(child, device, own, depth + 1, count);
        ::close(child);
        if (!ok) return false;
    }
    return true;
}

// ---- removal ----

bool Failed(bool honourStop) {
    if (honourStop) ArretUrg = true;
    return true;
}

// The mount a deletion for good stays on: the folder holding the item deleted.
struct Home {
    dev_t device = 0;
    std::uint64_t mount = 0;
    bool mountKnown = false;
};

bool RemoveFolder(int parentFd, const char* name, const struct stat& self, const Home& home, int depth, bool honourStop) {
    if (honourStop && ArretUrg) return true;
    // Another mount here (another file system, or a bind mount of this one) is never entered;
    // too deep a tree is refused.
    if (self.st_dev != home.device || depth > FolderItem::MaximumDepth ||
        !MountId::OnMount(parentFd, name, home.mount, home.mountKnown))
        return Failed(honourStop);
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return Failed(honourStop);
    struct stat opened;
    std::vector<Entry> names;
    const int listFd = ::dup(fd);
    if (::fstat(fd, &opened) != 0 || opened.st_ino != self.st_ino || opened.st_dev != self.st_dev || listFd < 0 ||
        !ReadNames(listFd, names)) {
        ::close(fd);
        return Failed(honourStop);
    }
    // Both lists are made before anything is deleted.
    std::vector<QByteArray> files;
    std::vector<std::pair<QByteArray, struct stat>> folders;
    for (const Entry& e : names) {
        struct stat st;
        if (::fstatat(fd, e.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;
            ::close(fd);
            return Failed(honourStop);
        }
        if (S_ISDIR(st.st_mode)) {
            folders.emplace_back(e.name, st);
        } else {
            files.push_back(e.name);
        }
        DiskCalls::Going();  // each look is a call of its own: a large folder takes long on a slow disk
    }
    bool left = false;
    for (const QByteArray& f : files) {
        if (::unlinkat(fd, f.constData(), 0) != 0 && errno != ENOENT) {
            ::close(fd);
            return Failed(honourStop);
        }
        // A large tree takes long on a slow disk that still answers.
        DiskCalls::Going();
    }
    for (const auto& [sub, st] : folders) {
        if (RemoveFolder(fd, sub.constData(), st, home, depth + 1, honourStop)) left = true;
    }
    ::close(fd);
    if (::unlinkat(parentFd, name, AT_REMOVEDIR) != 0 && errno != ENOENT) return Failed(honourStop);
    return left;
}

}  // namespace

// ---- path texts and volumes ----

QString AbsPath_f(const FolderItem& item, bool folderColon) {
    const QString canonical = CanonicalParentPath(item.NativePath());
    const std::vector<Volume> volumes = CurrentVolumes();
    const Volume* volume = HoldingVolume(volumes, canonical);
    if (!volume) throw RuntimeException(QStringLiteral("No volume holds ") + canonical);
    QString text = Naff(volume->name, true, false);
    if (canonical != volume->path) {
        const QString below = canonical.mid(volume->path == QLatin1String("/") ? 1 : volume->path.size() + 1);
        for (const QString& name : below.split(u'/')) text += u':' + Naff(name, true, false);
    }
    if (folderColon && item.IsFolder()) text += u':';
    return text;
}

FolderItem GetFitemAbsPath(const QString& pathText, bool resolveLast) {
    QString text = pathText;
    if (text.endsWith(u':')) text.chop(1);
    if (text.isEmpty()) return {};
    const QStringList pieces = text.split(u':');
    const QString volumeName = pieces.first();
    if (volumeName.isEmpty()) return {};
    QStringList names;
    for (qsizetype i = 1; i < pieces.size(); ++i) names << Naff(pieces.at(i), false, false);

    // Candidates: the visible, readable volumes of that name in the live mount table.
    std::vector<FolderItem> roots;
    for (const Volume& v : NamedVolumes(Volumes::List(), volumeName)) {
        const FolderItem root(v.path);
        if (root.Visible() && root.IsReadable() && root.IsFolder()) roots.push_back(root);
    }

    FolderItem fallback;
    for (const FolderItem& root : roots) {
        if (names.isEmpty()) return root;
        FolderItem folder = root;
        bool reached = true;
        for (qsizetype i = 0; reached && i + 1 < names.size(); ++i) {
            FolderItem next;
            // A link in the middle of the path is never followed.
            reached = !names.at(i).isEmpty() && FindChild(folder, names.at(i), next) == Match::Found && next.IsFolder();
            if (reached) folder = next;
        }
        const QString last = names.last();
        if (!reached || last.isEmpty()) continue;
        FolderItem found;
        const Match m = FindChild(folder, last, found);
        if (m == Match::Found) return resolveLast ? folder.Child(found.Name(), true) : found;
        if (m == Match::Ambiguous) return {};  // two items answer to the name: neither is taken
        if (m == Match::Missing && !fallback) {
            try {
                fallback = folder.Child(last);
            } catch (const RuntimeException&) {
            }
        }
    }
    return fallback;
}

namespace {

// A path text cut into its volume's name and the names below it, in their Linux form.
struct PathTextNames {
    QString volumeName;
    QStringList names;
};

PathTextNames SplitPathText(const QString& pathText) {
    QStringList names = pathText.split(u':');
    if (names.size() > 1 && names.last().isEmpty()) names.removeLast();  // a folder's final ":"
    PathTextNames out;
    out.volumeName = names.takeFirst();
    // The text holds "/" where the name on disk holds ":", as no Linux name can hold "/".
    for (QString& name : names) name = Naff(name, false, false);
    out.names = names;
    return out;
}

QString Under(const QString& mountPoint, const QStringList& names) {
    QString path = mountPoint;
    for (const QString& name : names) {
        if (!path.endsWith(u'/')) path += u'/';
        path += name;
    }
    return path;
}

// The path of the item that `names` give below the volume `volumeName`, no longer mounted, from
// `near`: that item itself, or a folder above it on that volume, the volume's top included. A
// folder of the disk's own name just below its top makes two readings fit: the one whose mount
// folder bears the disk's name, as mount folders mostly do, is taken.
QString PathFromNear(const QString& volumeName, const QStringList& names, const QString& near) {
    QString first;
    for (qsizetype j = names.size(); j >= 0; --j) {
        const QString tail = j == 0 ? QString() : u'/' + names.mid(0, j).join(u'/');
        if (!near.endsWith(tail)) continue;
        QString mountPoint = near.chopped(tail.size());
        if (mountPoint.isEmpty()) mountPoint = QStringLiteral("/");
        if (mountPoint.endsWith(u'/' + volumeName)) return Under(mountPoint, names);
        if (first.isNull()) first = mountPoint;
    }
    return Under(first, names);
}

QString WithTilde(const QString& path) {
    const QString home = HomeFolder();
    if (home == QLatin1String("/")) return path;
    if (path == home) return QStringLiteral("~");
    if (path.startsWith(home) && path.at(home.size()) == u'/') return u'~' + path.mid(home.size());
    return path;
}

}  // namespace

QString ShownPath_f(const QString& pathText, bool homeAsTilde) {
    if (pathText.isEmpty()) return pathText;
    const PathTextNames text = SplitPathText(pathText);
    const QStringList& names = text.names;
    if (text.volumeName.isEmpty()) return names.isEmpty() ? QStringLiteral(".") : names.join(u'/');  // below a root

    const std::vector<Volume> volumes = NamedVolumes(CurrentVolumes(), text.volumeName);
    if (volumes.empty()) return pathText;  // not a path text, or its volume is gone: nothing to translate
    // Among volumes of one name, the one that holds the item.
    QString path = Under(volumes.front().path, names);
    for (const Volume& v : volumes) {
        struct stat st;
        if (::lstat(ToNative(Under(v.path, names)).constData(), &st) == 0) {
            path = Under(v.path, names);
            break;
        }
    }
    return homeAsTilde ? WithTilde(path) : path;
}

QString ShownPathNear_f(const QString& pathText, const FolderItem& near, bool homeAsTilde) {
    if (near.IsNil() || pathText.isEmpty()) return ShownPath_f(pathText, homeAsTilde);
    const PathTextNames text = SplitPathText(pathText);
    if (text.volumeName.isEmpty()) return ShownPath_f(pathText, homeAsTilde);
    const std::vector<Volume> volumes = CurrentVolumes();
    // A volume gone since the line was written (a disk that left during the run): the item still
    // tells where it lay.
    if (NamedVolumes(volumes, text.volumeName).empty()) {
        const QString path = PathFromNear(Naff(text.volumeName, false, false), text.names, near.NativePath());
        return homeAsTilde ? WithTilde(path) : path;
    }
    QString canonical;
    try {
        canonical = CanonicalParentPath(near.NativePath());
    } catch (const RuntimeException&) {
        return ShownPath_f(pathText, homeAsTilde);
    }
    const Volume* volume = HoldingVolume(volumes, canonical);
    if (!volume || NamedVolumes({*volume}, text.volumeName).empty()) return ShownPath_f(pathText, homeAsTilde);
    const QString path = Under(volume->path, text.names);
    return homeAsTilde ? WithTilde(path) : path;
}

QString ShownPathNearAsked_f(const QString& pathText, const FolderItem& near, bool homeAsTilde) {
    if (pathText.isEmpty()) return pathText;
    const PathTextNames text = SplitPathText(pathText);
    if (text.volumeName.isEmpty()) return ShownPath_f(pathText, homeAsTilde);  // below a root: its names alone
    const std::vector<Volume> named = NamedVolumes(CurrentVolumes(), text.volumeName);
    // A disk gone since: the item's own path tells where it lay.
    if (named.empty()) return near.IsNil() ? pathText : ShownPathNear_f(pathText, near, homeAsTilde);
    const QString nearPath = near.IsNil() ? QString() : near.NativePath();
    const Volume* by = nullptr;
    for (const Volume& v : named)
        if (MountContains(v.path, nearPath) && (!by || v.path.size() > by->path.size())) by = &v;
    // The logged item's own path names the disk it lay on: no disk is asked (a refresh of a long log
    // would put a question per row).
    if (by || named.size() == 1) {
        const QString path = Under((by ? *by : named.front()).path, text.names);
        return homeAsTilde ? WithTilde(path) : path;
    }
    // Else the first disk of that name that holds the item, each asked on its own: one that does not
    // answer leaves the others answering.
    for (const Volume& v : named) {
        const QString path = Under(v.path, text.names);
        bool there = false;
        if (DiskQuery::Ask<bool>(
                {v.path},
                [native = ToNative(path)] {
                    struct stat st;
                    return ::lstat(native.constData(), &st) == 0;
                },
                there) == DiskQuery::Reply::Answered &&
            there)
            return homeAsTilde ? WithTilde(path) : path;
    }
    const QString path = Under(named.front().path, text.names);
    return homeAsTilde ? WithTilde(path) : path;
}

QString AbsentVolume_f(const QString& pathText) {
    if (!pathText.contains(u':')) return QString();  // a placeholder, not a path text
    const PathTextNames text = SplitPathText(pathText);
    if (text.volumeName.isEmpty() || !NamedVolumes(CurrentVolumes(), text.volumeName).empty()) return QString();
    return Naff(text.volumeName, false, false);
}

QString AwayPath_f(const QString& pathText) {
    const PathTextNames text = SplitPathText(pathText);
    QStringList names{Naff(text.volumeName, false, false)};
    names += text.names;
    return names.join(u'/');
}

namespace {
// statx's unique mount id (Linux 6.8 and later), in the field that otherwise holds the mount's number.
constexpr unsigned int kMountUnique = 0x4000;
}  // namespace

namespace {
// A folder's own disk and the other disks of its name seen mounted beside it.
struct BesideRecord {
    QString pathText;
    DiskQuery::Mount own;
    std::vector<DiskQuery::Mount> beside;
};
std::mutex& BesideMutex() {
    static std::mutex m;
    return m;
}
std::vector<BesideRecord>& BesideRecords() {
    static std::vector<BesideRecord> records;
    return records;
}
void AddBeside(BesideRecord& r) {
    for (const DiskQuery::Mount& m : NamesakeMounts_f(r.pathText, r.own))
        if (std::find(r.beside.begin(), r.beside.end(), m) == r.beside.end()) r.beside.push_back(m);
}
// The disks seen beside the folder's own, the latter now gone or still there alike.
std::vector<DiskQuery::Mount> BesideOf(const QString& pathText) {
    std::vector<DiskQuery::Mount> beside;
    std::lock_guard lock(BesideMutex());
    for (BesideRecord& r : BesideRecords()) {
        if (r.pathText != pathText) continue;
        if (DiskQuery::StillMounted(r.own)) AddBeside(r);
        beside.insert(beside.end(), r.beside.begin(), r.beside.end());
    }
    return beside;
}
}  // namespace

void RememberOwnDisk_f(const QString& pathText, const DiskQuery::Mount& own) {
    if (pathText.isEmpty() || own.IsNil()) return;
    std::lock_guard lock(BesideMutex());
    auto& records = BesideRecords();
    auto it = std::find_if(records.begin(), records.end(),
                           [&](const BesideRecord& r) { return r.pathText == pathText && r.own == own; });
    if (it == records.end()) it = records.insert(records.end(), BesideRecord{pathText, own, {}});
    AddBeside(*it);
}

void NoteNamesakesBeside_f() {
    std::lock_guard lock(BesideMutex());
    auto& records = BesideRecords();
    for (BesideRecord& r : records) {
        const bool ownThere = DiskQuery::StillMounted(r.own);
        if (ownThere) AddBeside(r);
        // A disk that has left is another mount when it comes back: it stands beside nothing then.
        std::erase_if(r.beside, [](const DiskQuery::Mount& m) { return !DiskQuery::StillMounted(m); });
    }
    std::erase_if(records, [](const BesideRecord& r) { return r.beside.empty() && !DiskQuery::StillMounted(r.own); });
}

QStringList OwnReachedPaths_f(const QString& pathText, const DiskQuery::Mount& own) {
    const QStringList all = ReachedPaths_f(pathText);
    if (own.IsNil() || !DiskQuery::StillMounted(own)) return all;
    QStringList paths;
    for (const QString& p : all)
        if (DiskQuery::MountHolding(p) == own) paths << p;
    return paths.isEmpty() ? all : paths;
}

StoredFolder FindStoredFolder(const QString& pathText, const FolderItem& current, const DiskQuery::Mount& onDisk,
                              const std::vector<DiskQuery::Mount>& besideGiven) {
    std::vector<DiskQuery::Mount> beside = besideGiven;
    if (pathText.contains(u':')) {
        const std::vector<DiskQuery::Mount> seen = BesideOf(pathText);
        beside.insert(beside.end(), seen.begin(), seen.end());
    }
    StoredFolder out;
    StoredFolder found;
    if (!pathText.contains(u':')) return out;
    const PathTextNames text = SplitPathText(pathText);
    if (text.volumeName.isEmpty()) return out;
    out.disk = Naff(text.volumeName, false, false);
    out.below = text.names.join(u'/');
    out.state = StoredFolder::State::DiskAway;
    // The side's own disk has left: no other disk of its name stands in for it.
    if (!onDisk.IsNil() && !DiskQuery::StillMounted(onDisk)) return out;
    // Found, it is the folder's own disk: the others of its name beside it are kept.
    const auto ownFound = [&pathText](StoredFolder& f) {
        RememberOwnDisk_f(pathText, DiskQuery::MountHolding(f.folder.NativePath()));
        return f;
    };
    const KnownDisks known = DisksOf(pathText);
    const std::vector<Volume> volumes = CurrentVolumes();
    const Volume* homeVolume = HoldingVolume(volumes, HomeFolder());
    int candidates = 0;  // disks of the name that hold the folder and may be its own
    bool besideOne = false;  // one of them was mounted beside the side's own disk
    for (const Volume& v : NamedVolumes(volumes, text.volumeName)) {
        // With the side's own disk there, another of its name is never asked (it may not answer).
        if (!onDisk.IsNil() && !(DiskQuery::MountHolding(Under(v.path, text.names)) == onDisk) &&
            !(DiskQuery::MountHolding(v.path) == onDisk))
            continue;
        // A mount this account cannot enter is no disk of its own.
        if (::access(ToNative(v.path).constData(), R_OK | X_OK) != 0) continue;
        FolderItem folder(v.path);
        bool reached = folder.IsFolder(), link = false;
        for (qsizetype i = 0; reached && i < text.names.size(); ++i) {
            FolderItem next;
            reached = !text.names.at(i).isEmpty() && FindChild(folder, text.names.at(i), next) == Match::Found;
            if (reached) folder = next;
            // Never through a link where a chosen folder stood: the user chose real folders.
            link = reached && folder.IsAlias();
            reached = reached && folder.IsFolder();
        }
        // On the side's own mount alone, wherever the text's path reaches it (through a bind mount of it
        // as well); its device only where the kernel gives no mount (a file system's folders may bear a
        // device of their own, as btrfs subvolumes do).
        if (reached && !onDisk.IsNil()) {
            struct statx sx;
            const unsigned int asked = onDisk.unique != 0 ? kMountUnique : STATX_MNT_ID;
            reached = ::statx(AT_FDCWD, folder.NativeBytes().constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, asked,
                              &sx) == 0 &&
                      ((sx.stx_mask & kMountUnique)  ? sx.stx_mnt_id == onDisk.unique
                       : (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id == std::uint64_t(onDisk.id)
                                                     : makedev(sx.stx_dev_major, sx.stx_dev_minor) == onDisk.device);
        }
        if (!reached) {
            if (out.state == StoredFolder::State::DiskAway || (link && out.state == StoredFolder::State::NoFolder)) {
                out.state = link ? StoredFolder::State::Link : StoredFolder::State::NoFolder;
                // The computer's own disk is no disk to a person: its folders go by their Linux paths.
                out.place = v.path == QLatin1String("/") ? Under(v.path, text.names) : QString();
            }
            continue;
        }
        const QString id = DiskKey(v);
        // Where the folder's disks were told apart, a disk is its own only by what tells it apart; a
        // disk nothing tells apart, only by its exact name, once kept for the folder. Else the name decides.
        // The computer's own disk (the one holding "/" and the home folder) is never another where
        // nothing the memory knows says otherwise; a folder known on other disks is not found on it.
        const bool own = v.path == QLatin1String("/") || (homeVolume && v.path == homeVolume->path);
        const bool ours = !known.byId || known.keys.contains(id) || (own && known.keys.isEmpty());
        if (ours && !current.IsNil() && folder == current) {
            out.state = StoredFolder::State::Found;
            out.folder = folder;
            out.diskId = id;
            return ownFound(out);
        }
        if (ours) {
            found.namesakes.push_back({folder, id});
            besideOne = besideOne || (onDisk.IsNil() && std::find(beside.begin(), beside.end(),
                                                                  DiskQuery::MountHolding(v.path)) != beside.end());
        }
        if (ours && ++candidates == 1) {
            const auto namesakes = std::move(found.namesakes);
            found = out;
            found.namesakes = namesakes;
            found.state = StoredFolder::State::Found;
            found.folder = folder;
            found.diskId = id;
        }
        if (!ours && out.state != StoredFolder::State::OtherDisk) {
            out.state = StoredFolder::State::OtherDisk;
            out.folder = folder;
            out.diskId = id;
            out.place = v.path == QLatin1String("/") ? folder.NativePath() : QString();
        }
    }
    // Mirrored onto whichever was mounted first, the other one's files would be lost to the user.
    if (candidates > 1 || besideOne) found.state = StoredFolder::State::Namesakes;
    else found.namesakes.clear();
    if (found.folder.IsNil()) return out;
    return found.state == StoredFolder::State::Found ? ownFound(found) : found;
}

StoredFolder AskStoredFolder(const QString& pathText, const FolderItem& current, DiskQuery::Reply* reply,
                             const DiskQuery::Mount& onDisk, const std::vector<DiskQuery::Mount>& beside) {
    StoredFolder found;
    const QStringList reached = OwnReachedPaths_f(pathText, onDisk);
    QStringList paths = reached;
    if (!current.IsNil()) paths << current.NativePath();
    const DiskQuery::Reply r = DiskQuery::Ask<StoredFolder>(
        paths,
        [pathText, current, onDisk, beside] {
            try {
                return FindStoredFolder(pathText, current, onDisk, beside);
            } catch (const RuntimeException&) {
                return StoredFolder();
            }
        },
        found);
    if (reply) *reply = r;
    if (r == DiskQuery::Reply::Answered) return found;
    const PathTextNames text = SplitPathText(pathText);
    found.state = StoredFolder::State::NoAnswer;
    // The disk its path ends on is the one that does not answer.
    found.disk = reached.isEmpty() ? Naff(text.volumeName, false, false) : DiskNameOf_f(reached.first());
    found.below = text.names.join(u'/');
    return found;
}

std::vector<DiskQuery::Mount> NamesakeMounts_f(const QString& pathText, const DiskQuery::Mount& own) {
    std::vector<DiskQuery::Mount> mounts;
    if (!pathText.contains(u':')) return mounts;
    const PathTextNames text = SplitPathText(pathText);
    if (text.volumeName.isEmpty()) return mounts;
    // In any case, as the lookup falls back to: a disk it may take is a disk to keep apart.
    const QString key = NameRules::NameKeyCaseless(text.volumeName);
    for (const Volume& v : CurrentVolumes())
        if (NameRules::NameKeyCaseless(Naff(v.name, true, false)) == key)
            if (const DiskQuery::Mount m = DiskQuery::MountHolding(v.path); !m.IsNil() && !(m == own))
                mounts.push_back(m);
    return mounts;
}

QStringList DiskPaths_f(const QString& pathText) {
    QStringList paths;
    if (!pathText.contains(u':')) return paths;
    const PathTextNames text = SplitPathText(pathText);
    if (text.volumeName.isEmpty()) return paths;
    for (const Volume& v : NamedVolumes(CurrentVolumes(), text.volumeName)) paths << v.path;
    return paths;
}

QStringList ReachedPaths_f(const QString& pathText) {
    QStringList paths;
    if (!pathText.contains(u':')) return paths;
    const PathTextNames text = SplitPathText(pathText);
    if (text.volumeName.isEmpty()) return paths;
    for (const Volume& v : NamedVolumes(CurrentVolumes(), text.volumeName)) paths << Under(v.path, text.names);
    return paths;
}

namespace {

// The volume of the mount holding an absolute path, a bind mount's by its device; Nil for a mount that
// is no volume of this account's.
Volume VolumeOfMount(const QString& path, QString& mount) {
    mount = DiskQuery::MountOf(path);
    const MountTable table = MountTable::Current();
    const MountEntry* entry = nullptr;
    for (const MountEntry& e : table.Entries())
        if (e.mountPoint == mount) entry = &e;  // the topmost of those stacked there
    for (const Volume& v : CurrentVolumes())
        if (v.path == mount || (entry && v.device == entry->device)) return v;
    return Volume();
}

}  // namespace

QString DiskNameOf_f(const QString& path) {
    QString mount;
    const Volume volume = VolumeOfMount(path, mount);
    return volume.IsNil() ? mount.section(u'/', -1) : volume.name;
}

QString TablePathText_f(const QString& path) {
    // Below the volume that holds the path, as AbsPath_f tells it of a disk that answers; a path on a mount
    // that is no volume of this account's has none.
    const QString clean = QDir::cleanPath(path);
    QString mount;
    if (VolumeOfMount(clean, mount).IsNil()) return QString();
    const std::vector<Volume> volumes = CurrentVolumes();
    const Volume* volume = HoldingVolume(volumes, clean);
    if (!volume) return QString();
    QString text = Naff(volume->name, true, false);
    const QString& top = volume->path;
    const QString below = clean == top ? QString() : clean.mid(top == QLatin1String("/") ? 1 : top.size() + 1);
    for (const QString& n : below.split(u'/', Qt::SkipEmptyParts)) text += u':' + Naff(n, true, false);
    return text + u':';
}

QString ShownItemPath_f(const FolderItem& item, bool homeAsTilde) {
    if (item.IsNil()) return QString();
    return homeAsTilde ? WithTilde(item.NativePath()) : item.NativePath();
}

FolderItem Volume_f(const FolderItem& item) {
    FolderItem top = FolderItem::FromNativeBytes(item.NativeBytes());
    for (FolderItem up = top.Parent(); up; up = up.Parent()) top = up;
    return top;
}

FolderItem GetItemMoT_f(const FolderItem& item, bool resolve) {
    if (item.IsNil()) return {};
    const FolderItem parent = item.Parent();
    if (!parent) {
        if (!item.Exists()) return {};
        return FolderItem(item.URLPath(), FolderItem::PathModes::URL, resolve);
    }
    const FolderItem fresh = parent.Child(item.Name(), resolve);
    if (resolve && item.IsAlias() && (!fresh.Exists() || fresh == item)) return {};
    return fresh;
}

// ---- file-item tests ----

bool IsPackage_f(const FolderItem& item) { return NameRules::IsPackage(item.NativePath()); }

bool IsDoss_f(const FolderItem& item) { return item.IsFolder() && !IsPackage_f(item); }

QString Extension_f(const FolderItem& item, bool realFolderHasNone) {
    if (realFolderHasNone && IsDoss_f(item)) return QString();
    const QString ext = item.Extension();
    if (ext.isEmpty()) return QString();
    const QString dotted = u'.' + ext;
    if (dotted.compare(item.Name(), Qt::CaseInsensitive) == 0) return QString();
    return dotted;
}

bool PasNil_Existe_Alias(const FolderItem& item, bool aliasMustResolve) {
    if (item.IsNil() || !item.Exists()) return false;
    if (aliasMustResolve && item.IsAlias()) return !GetItemMoT_f(item, true).IsNil();
    return true;
}

std::int32_t CountVis_fSH(const FolderItem& folder) {
    const int fd = ::open(folder.NativeBytes().constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st;
    qint64 count = 1;
    const bool ok = ::fstat(fd, &st) == 0 && CountBelow(fd, st.st_dev, OwnFiles::Now(), 1, count);
    ::close(fd);
    return ok && count <= INT32_MAX ? std::int32_t(count) : 0;
}

DateTime MemeDate(const DateTime& date) { return date.IsNil() ? DateTime() : DateTime(date); }

bool RetAcceptFilDrop(bool isFolder, bool isAlias, const QString& extension, bool foldersAccepted,
                      bool aliasesAccepted, const QStringList& acceptedExtensions) {
    if (isAlias) return aliasesAccepted;
    if (isFolder) return foldersAccepted;
    if (acceptedExtensions.contains(QStringLiteral(".*"))) return true;
    return !extension.isEmpty() && acceptedExtensions.contains(extension, Qt::CaseInsensitive);
}

// ---- recursive deletion and reveal ----

bool RemoveFileOrFolder(const FolderItem& item, bool honourStop) {
    if (honourStop && ArretUrg) return true;
    if (item.IsNil()) return Failed(honourStop);
    const QByteArray& path = item.NativeBytes();
    if (path == "/") return Failed(honourStop);
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash <= 0 ? QByteArray("/") : path.left(slash);
    const QByteArray name = path.mid(slash + 1);
    const int parentFd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) return Failed(honourStop);
    const bool left = RemoveFileOrFolderAt(parentFd, name, honourStop);
    ::close(parentFd);
    return left;
}

bool RemoveFileOrFolderAt(int folderFd, const QByteArray& name, bool honourStop) {
    if (honourStop && ArretUrg) return true;
    if (name.isEmpty() || name == "." || name == ".." || name.contains('/')) return Failed(honourStop);
    struct stat st, parentSt;
    if (::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || ::fstat(folderFd, &parentSt) != 0)
        return Failed(honourStop);
    if (!S_ISDIR(st.st_mode)) return ::unlinkat(folderFd, name.constData(), 0) != 0 ? Failed(honourStop) : false;
    Home home;
    home.device = parentSt.st_dev;
    home.mountKnown = MountId::At(folderFd, "", home.mount);
    return RemoveFolder(folderFd, name.constData(), st, home, 0, honourStop);
}

namespace {

// Asks the file manager, over the session bus, to run `method` on the item; when none answers,
// the fallback address is opened and unanswered (if given) is called.
void AskFileManager(const char* method, const FolderItem& item, const QUrl& fallback,
                    const std::function<void()>& unanswered) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QObject* owner = QCoreApplication::instance();
    if (!bus.isConnected() || !owner) {
        QDesktopServices::openUrl(fallback);
        if (unanswered) unanswered();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QLatin1String(method));
    call << QStringList{item.URLPath()} << QString();
    // Asynchronous, so a slow or absent file manager never holds up the interface.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), owner);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, owner,
                     [fallback, unanswered](QDBusPendingCallWatcher* w) {
                         w->deleteLater();
                         if (!w->isError()) return;
                         QDesktopServices::openUrl(fallback);
                         if (unanswered) unanswered();
                     });
}

QUrl UrlOf(const FolderItem& item) { return QUrl::fromEncoded(item.URLPath().toLatin1()); }

}  // namespace

void RevealEltFinder(const FolderItem& item, const std::function<void()>& unanswered) {
    const FolderItem parent = item.Parent();
    if (!parent) {
        if (IsDoss_f(item)) OpenFolderFinder(item, unanswered);
        return;
    }
    AskFileManager("ShowItems", item, UrlOf(parent), unanswered);
}

void OpenFolderFinder(const FolderItem& folder, const std::function<void()>& unanswered) {
    AskFileManager("ShowFolders", folder, UrlOf(folder), unanswered);
}

}  // namespace Fncts
