/*
 * Turns the system's mount table into the disks a user sees, and answers questions about one disk:
 * its name, a lasting id, and which dates and modes its file system keeps. The list and its
 * lookups read the mount table and the label links afresh, so no volume is cached between calls.
 * File system type names decide nearly everything: what is listed, what counts as network, and how
 * dates are limited. The only changeable shared state is the label folder, guarded by a mutex.
 */
#include "system/Volumes.h"

#include "system/NameRules.h"

#include "core/NativeName.h"

#include <QDateTime>
#include <QDir>
#include <QHash>

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Guards gLabelFolder, which SetLabelFolder may change while another thread lists volumes.
std::mutex gLabelMutex;
QString gLabelFolder = QStringLiteral("/dev/disk/by-label");

// Returns a copy taken under the lock, so the caller reads the disk folder without holding the
// mutex.
QString LabelFolder() {
    std::lock_guard<std::mutex> lock(gLabelMutex);
    return gLabelFolder;
}

const QStringList& LocalTypes() {
    static const QStringList types = {
        QStringLiteral("ext2"),    QStringLiteral("ext3"),     QStringLiteral("ext4"),    QStringLiteral("xfs"),
        QStringLiteral("btrfs"),   QStringLiteral("vfat"),     QStringLiteral("msdos"),   QStringLiteral("exfat"),
        QStringLiteral("ntfs"),    QStringLiteral("ntfs3"),    QStringLiteral("fuseblk"), QStringLiteral("iso9660"),
        QStringLiteral("udf"),     QStringLiteral("f2fs"),     QStringLiteral("hfs"),     QStringLiteral("hfsplus"),
        QStringLiteral("apfs"),    QStringLiteral("jfs"),      QStringLiteral("reiserfs"), QStringLiteral("zfs"),
        QStringLiteral("bcachefs"), QStringLiteral("nilfs2")};
    return types;
}

const QStringList& NetworkTypes() {
    static const QStringList types = {
        QStringLiteral("nfs"),        QStringLiteral("nfs4"),         QStringLiteral("cifs"),
        QStringLiteral("smb3"),       QStringLiteral("smbfs"),        QStringLiteral("sshfs"),
        QStringLiteral("fuse.sshfs"), QStringLiteral("9p"),           QStringLiteral("davfs"),
        QStringLiteral("fuse.davfs"), QStringLiteral("afpfs"),        QStringLiteral("fuse.afpfs"),
        QStringLiteral("ceph"),       QStringLiteral("glusterfs"),    QStringLiteral("fuse.glusterfs"),
        QStringLiteral("fuse.rclone")};
    return types;
}

// udev writes unsafe label bytes as \xHH.
QString DecodeLabel(const QByteArray& raw) {
    QByteArray out;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        // The bound i + 3 < size lets an escape end exactly at the last byte: "\x20" alone has
        // size 4 and passes with i = 0. A shorter tail or bad hex digits are kept as literal
        // bytes.
        if (raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] == 'x') {
            bool ok = false;
            const int v = raw.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(v));
                // Skips three of the four escape bytes; the loop's own ++i takes the fourth.
                i += 3;
                continue;
            }
        }
        out.append(raw[i]);
    }
    // Converted only once all bytes are together, since one character may span several escapes:
    // "\xc3\xa9" is a single é in UTF-8.
    return FromNative(out);
}

// Device paths are compared as strings, so both the link targets and the mount sources must pass
// through here to match. A path that can't be resolved is only tidied as text. The buffer from
// realpath is malloc'ed, hence the free.
QString RealOrClean(const QString& path) {
    if (char* real = ::realpath(ToNative(path).constData(), nullptr)) {
        const QString r = FromNative(QByteArray(real));
        std::free(real);
        return r;
    }
    return QDir::cleanPath(path);
}

// Device path (resolved) → the name its link bears in a /dev/disk folder (by-label, by-uuid).
QHash<QString, QString> ReadDiskLinks(const QString& folder) {
    QHash<QString, QString> labels;
    const QByteArray nativeFolder = ToNative(folder);
    DIR* dir = ::opendir(nativeFolder.constData());
    // A missing folder gives an empty table, and names then fall back to the mount folder.
    if (!dir) return labels;
    while (dirent* d = ::readdir(dir)) {
        const QByteArray entry(d->d_name);
        if (entry == "." || entry == "..") continue;
        char target[PATH_MAX];
        const QByteArray link = nativeFolder + '/' + entry;
        const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
        if (n <= 0) continue;
        // readlink adds no terminating zero, so the length must be passed along.
        QString t = FromNative(target, n);
        // udev links are relative: "../../sda1" in /dev/disk/by-label becomes
        // /dev/disk/by-label/../../sda1, which resolves to /dev/sda1.
        if (!t.startsWith(u'/')) t = folder + u'/' + t;
        labels.insert(RealOrClean(t), DecodeLabel(entry));
    }
    ::closedir(dir);
    return labels;
}

QHash<QString, QString> ReadLabels() { return ReadDiskLinks(LabelFolder()); }

// A FUSE file system belongs to the account that mounted it: one another account made is never
// this user's disk, whatever name or type it claims. The system's own (user_id=0) is.
bool AnotherAccounts(const MountEntry& e) {
    if (!e.fsType.startsWith(QLatin1String("fuse"))) return false;
    for (const QString& option : e.superOptions) {
        if (!option.startsWith(QLatin1String("user_id="))) continue;
        bool ok = false;
        // Skips the 8 characters of "user_id=". An id that can't be read counts as another
        // account's.
        const uint uid = option.mid(8).toUInt(&ok);
        return !ok || (uid != 0 && uid != ::getuid());
    }
    return false;
}

// A stick read through FUSE (FAT, exFAT) is a disk too: its folders are known by its own name,
// never by the empty mount folder it leaves behind.
bool IsVolumeType(const QString& fsType) {
    // The date check lets in types missing from both lists, such as "fuse.exfat" and
    // "fuse.fusefat".
    return LocalTypes().contains(fsType) || Volumes::IsNetworkType(fsType) || Volumes::DatesKept(fsType).limited;
}

// Gives "" for "/", which makes MakeVolume go on to the root's fallback name.
QString LastComponent(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    return clean.mid(clean.lastIndexOf(u'/') + 1);
}

// The name is the disk's label, else the last part of the mount point, else the fallback, so it is
// never empty.
Volume MakeVolume(const MountEntry& e, const QHash<QString, QString>& labels, bool listed) {
    Volume v;
    v.path = e.mountPoint;
    v.device = e.device;
    v.fsType = e.fsType;
    v.source = e.source;
    v.network = Volumes::IsNetworkType(e.fsType);
    v.listed = listed;
    v.options = e.mountOptions + e.superOptions;
    // Only a source that is a path can match a label; "host:/export" has none and is named by its
    // mount folder.
    if (e.source.startsWith(u'/')) v.name = labels.value(RealOrClean(e.source));
    if (v.name.isEmpty()) v.name = LastComponent(e.mountPoint);
    if (v.name.isEmpty()) v.name = Volumes::RootFallbackName();
    return v;
}

}  // namespace

bool Volumes::IsNetworkType(const QString& fsType) { return NetworkTypes().contains(fsType); }

namespace {

// FAT and exFAT count years from 1980 in seven bits, in local time.
constexpr int kFatFirstYear = 1980, kFatYears = 128;

std::int64_t LocalSeconds(int year, int month, int day, int h, int m, int s) {
    return QDateTime(QDate(year, month, day), QTime(h, m, s), Qt::LocalTime).toSecsSinceEpoch();
}

// Dates that every limited file system holds, in any time zone: most dates never need the table.
constexpr std::int64_t kSurelyHeldFirst = 315532800 + 86400;   // 1980-01-02 UTC
// The day taken off at each end is more than any time zone's offset, so the bounds hold although
// the real limits are in local time.
constexpr std::int64_t kSurelyHeldLast = 4354819200 - 86400;   // 2107-12-31 UTC

}  // namespace

// Tells which date the file system shows for one it was given. Out of range, it is either clamped
// or wrapped by 128 years: 1979-06-01 counts as 2107-06-01 when `shown` lies within a step of
// that, else as the first date, 1980-01-01.
std::int64_t DateKeeping::Held(std::int64_t date, std::int64_t shown) const {
    if (!limited || (date >= first && date <= last)) return date;
    const std::int64_t clamped = date < first ? first : last;
    const QDateTime d = QDateTime::fromSecsSinceEpoch(date, Qt::LocalTime);
    const std::int64_t wrapped = d.addYears(date < first ? kFatYears : -kFatYears).toSecsSinceEpoch();
    // The wrapped date is taken only where the other side shows it: a copy of this one. Were the
    // nearer of the two taken, another version dated between the two would decide which is newer.
    const std::int64_t off = wrapped > shown ? wrapped - shown : shown - wrapped;
    // With a step of 2 a difference of 0 or 1 second passes; with a step of 1 the dates must be
    // equal.
    return off < step ? wrapped : clamped;
}

// Clamps and never wraps, unlike Held: a date in 2110 is written as the last one the disk holds.
std::int64_t DateKeeping::Writable(std::int64_t date) const {
    if (!limited) return date;
    return date < first ? first : date > last ? last : date;
}

DateKeeping Volumes::DatesKept(const QString& fsType) {
    static const QStringList kFat{QStringLiteral("vfat"), QStringLiteral("msdos"), QStringLiteral("fuse.fusefat"),
                                  QStringLiteral("fuse.exfat"), QStringLiteral("fuse.exfat-fuse")};
    DateKeeping k;
    if (fsType == QLatin1String("exfat") || kFat.contains(fsType)) {
        // Only the type named exactly "exfat" gets one-second steps; the FUSE exFAT types share
        // FAT's two.
        k.step = fsType == QLatin1String("exfat") ? 1 : 2;
        k.limited = true;
        k.first = LocalSeconds(kFatFirstYear, 1, 1, 0, 0, 0);
        // Ends at second 58, the last even second of 2107, which a two-second step can hold.
        k.last = LocalSeconds(kFatFirstYear + kFatYears - 1, 12, 31, 23, 59, 58);
    }
    return k;
}

DateKeeping Volumes::DatesKept(dev_t device) {
    const MountTable table = MountTable::Current();
    const MountEntry* mount = table.ForDevice(device);
    return mount ? DatesKept(mount->fsType) : DateKeeping();
}

// Judged by the date limits, since the same FAT family stores no Unix permissions. A device not in
// the mount table counts as keeping them.
bool Volumes::KeepsModes(dev_t device) {
    const MountTable table = MountTable::Current();
    const MountEntry* mount = table.ForDevice(device);
    return !mount || !DatesKept(mount->fsType).limited;
}

int Volumes::DateStep(dev_t device) { return DatesKept(device).step; }

std::int64_t Volumes::WritableDate(dev_t device, std::int64_t date) {
    // Saves reading the mount table for each ordinary date.
    if (date >= kSurelyHeldFirst && date <= kSurelyHeldLast) return date;
    return DatesKept(device).Writable(date);
}

QString Volumes::RootFallbackName() { return QStringLiteral("Computer"); }

// Moves the by-uuid folder too, because DiskId looks for it beside this one.
void Volumes::SetLabelFolder(const QString& folder) {
    std::lock_guard<std::mutex> lock(gLabelMutex);
    gLabelFolder = folder;
}

std::vector<Volume> Volumes::List() { return List(MountTable::Current()); }

// The root comes first when there is one, and each device appears once, under its first mount in
// table order, so bind mounts add no second entry.
std::vector<Volume> Volumes::List(const MountTable& table) {
    const QHash<QString, QString> labels = ReadLabels();
    std::vector<Volume> out;
    // The root: the topmost mount on "/", whatever its type (overlay in containers).
    const MountEntry* root = nullptr;
    for (const MountEntry& e : table.Entries()) {
        // No break here: a later mount on "/" covers the earlier ones, so the last must win.
        if (e.mountPoint == QLatin1String("/")) root = &e;
    }
    if (root) out.push_back(MakeVolume(*root, labels, true));
    for (const MountEntry& e : table.Entries()) {
        // The root is told apart by address, so both loops must walk the same entry objects.
        if (&e == root || !IsVolumeType(e.fsType) || AnotherAccounts(e)) continue;
        bool seen = false;
        for (const Volume& v : out) seen = seen || v.device == e.device;
        if (!seen) out.push_back(MakeVolume(e, labels, true));
    }
    return out;
}

// The list is rebuilt on each call, so an index may mean another disk after a mount or unmount.
// Out of range gives a nil volume.
Volume Volumes::DriveAt(int index) {
    const std::vector<Volume> list = List();
    if (index < 0 || index >= int(list.size())) return Volume();
    return list[size_t(index)];
}

// -1 when nothing is listed.
int Volumes::LastDriveIndex() { return int(List().size()) - 1; }

// Tries the exact name, then its NameKey, then the caseless key, so a closer match beats a looser
// one earlier in the list. The first two take the first hit; the caseless pass needs a single one.
Volume Volumes::ByName(const QString& name) {
    if (name.isEmpty()) return Volume();
    const std::vector<Volume> list = List();
    for (const Volume& v : list) {
        if (v.name == name) return v;
    }
    const QString key = NameRules::NameKey(name);
    for (const Volume& v : list) {
        if (NameRules::NameKey(v.name) == key) return v;
    }
    const QString caseless = NameRules::NameKeyCaseless(name);
    const Volume* found = nullptr;
    for (const Volume& v : list) {
        if (NameRules::NameKeyCaseless(v.name) != caseless) continue;
        if (found) return Volume();  // ambiguous
        found = &v;
    }
    return found ? *found : Volume();
}

Volume Volumes::ForDevice(dev_t device) {
    for (const Volume& v : List()) {
        if (v.device == device) return v;
    }
    return Volume();
}

// One table serves both the lookup and the list, so a mount change in between can't split them.
// The volume is matched by device, so for a bind mount its path may be another mount point than
// the one holding `path`. An unlisted mount still gives a volume, with `listed` false.
Volume Volumes::ForPath(const QString& path) {
    const MountTable table = MountTable::Current();
    const MountEntry* mount = table.ForPath(path);
    if (!mount) return Volume();
    for (const Volume& v : List(table)) {
        if (v.device == mount->device) return v;
    }
    return MakeVolume(*mount, ReadLabels(), false);
}

// Prefers the UUID link of the source device, then the file system's own id; "" means the disk
// can't be recognised again.
QString Volumes::DiskId(const Volume& volume) {
    if (volume.IsNil()) return QString();
    if (volume.source.startsWith(u'/')) {
        const QString uuids = QDir::cleanPath(LabelFolder() + QStringLiteral("/../by-uuid"));
        const QString uuid = ReadDiskLinks(uuids).value(RealOrClean(volume.source));
        if (!uuid.isEmpty()) return QStringLiteral("uuid:") + uuid;
    }
    // Others derive it from the device number, which a disk plugged in elsewhere changes.
    static const QStringList ownIds{QStringLiteral("ext2"), QStringLiteral("ext3"), QStringLiteral("ext4"),
                                    QStringLiteral("btrfs")};
    struct statfs st;
    if (!ownIds.contains(volume.fsType) || ::statfs(ToNative(volume.path).constData(), &st) != 0) return QString();
    unsigned words[2];
    static_assert(sizeof words == sizeof st.f_fsid);
    // Copied as raw bytes because the fields inside f_fsid are not portable to name; the assert
    // above keeps the sizes equal.
    std::memcpy(words, &st.f_fsid, sizeof words);
    if (words[0] == 0 && words[1] == 0) return QString();
    // Each word is padded to 8 hex digits, so the split stays clear: 0x1a2b and 0xff give
    // "fsid:00001a2b000000ff".
    return QStringLiteral("fsid:%1%2").arg(words[0], 8, 16, QChar(u'0')).arg(words[1], 8, 16, QChar(u'0'));
}

// The user's own folders come before the shared ones. $USER is taken first, the password entry
// only when it is empty; with neither, just /media and /mnt remain.
QStringList Volumes::MountParents() {
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty()) {
        if (const passwd* pw = ::getpwuid(::getuid())) user = FromNative(QByteArray(pw->pw_name));
    }
    QStringList parents;
    if (!user.isEmpty()) {
        parents << QStringLiteral("/media/") + user << QStringLiteral("/run/media/") + user;
    }
    parents << QStringLiteral("/media") << QStringLiteral("/mnt");
    return parents;
}
