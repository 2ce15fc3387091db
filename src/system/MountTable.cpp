/*
 * Turns the kernel's mount text into entries and finds the one that holds a path or a device.
 * Current() hands out a copy of either the override or a process-wide cache, which LiveTable()
 * fills again after a mount change, so lookups run on the caller's copy without a lock. Each
 * source has its own mutex, and one generation counter covers both.
 */
#include "system/MountTable.h"

#include "core/NativeName.h"

#include <QDir>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/sysmacros.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

namespace {

std::mutex gOverrideMutex;
std::optional<MountTable> gOverride;

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

QStringList SplitOptions(const QByteArray& field) {
    QStringList out;
    for (const QByteArray& part : field.split(',')) {
        // The split comes before the decoding, so a comma written as an escape stays inside its
        // option.
        if (!part.isEmpty()) out.append(MountTable::Unescape(part));
    }
    return out;
}

// Whether `path` is `mountPoint` or lies below it (both canonical).
bool Contains(const QString& mountPoint, const QString& path) {
    if (mountPoint == QLatin1String("/")) return path.startsWith(u'/');
    // Equality is tested first, so a path that starts with the mount point is longer than it and
    // at() stays in range. The slash test keeps /mnt/usb2 out of /mnt/usb.
    return path == mountPoint || (path.startsWith(mountPoint) && path.at(mountPoint.size()) == u'/');
}

}  // namespace

bool MountEntry::HasOption(const QString& option) const {
    return mountOptions.contains(option) || superOptions.contains(option);
}

bool MountEntry::ReadOnly() const { return HasOption(QStringLiteral("ro")); }

QString MountTable::Unescape(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        // \040 becomes 0 * 64 + 4 * 8 + 0 = 32, a space. A backslash without three octal digits
        // after it is kept as it stands.
        if (c == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) && IsOctal(field[i + 2]) &&
            IsOctal(field[i + 3])) {
            out.append(char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0')));
            i += 3;
        } else {
            out.append(c);
        }
    }
    // Converted only when whole, because an escape yields a single byte, which may be part of a
    // longer character.
    return FromNative(out);
}

MountTable MountTable::Parse(const QByteArray& text) {
    MountTable table;
    for (const QByteArray& rawLine : text.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty()) continue;
        const QList<QByteArray> f = line.split(' ');
        // id parent major:minor root mountpoint options [optional…] - type source superoptions
        qsizetype sep = -1;
        // The optional fields vary in number, so the lone "-" is searched from field 6 on. In "40
        // 25 8:3 / /data rw shared:7 - ext4 /dev/sda3 rw" it is field 7, which puts the type at 8,
        // the source at 9 and the file-system options at 10.
        for (qsizetype i = 6; i < f.size(); ++i) {
            if (f[i] == "-") {
                sep = i;
                break;
            }
        }
        if (sep < 0 || sep + 2 >= f.size()) continue;
        bool okId = false, okParent = false, okMajor = false, okMinor = false;
        MountEntry e;
        e.mountId = f[0].toInt(&okId);
        e.parentId = f[1].toInt(&okParent);
        const QList<QByteArray> mm = f[2].split(':');
        if (mm.size() != 2) continue;
        const unsigned major = mm[0].toUInt(&okMajor);
        const unsigned minor = mm[1].toUInt(&okMinor);
        if (!okId || !okParent || !okMajor || !okMinor) continue;
        e.device = makedev(major, minor);
        e.root = Unescape(f[3]);
        e.mountPoint = Unescape(f[4]);
        e.mountOptions = SplitOptions(f[5]);
        e.fsType = Unescape(f[sep + 1]);
        e.source = Unescape(f[sep + 2]);
        if (sep + 3 < f.size()) e.superOptions = SplitOptions(f[sep + 3]);
        if (!e.mountPoint.startsWith(u'/')) continue;
        // The order of the text is kept: ForPath takes a later entry on the same point as the
        // upper one.
        table.entries_.push_back(std::move(e));
    }
    return table;
}

namespace {

std::atomic<std::uint64_t> gGeneration{1};

// The live table, kept between calls: path texts ask for it several times per item, so the file
// is read again only when the kernel reports a change of the mounts (POLLPRI on mountinfo).
// Null when the file cannot be read. Called with gLiveMutex held.
std::mutex gLiveMutex;
const MountTable* LiveTable() {
    static int fd = -1;
    static std::optional<MountTable> cached;
    // Kept open between calls, since the kernel notes per open file which mount changes it has
    // reported.
    if (fd < 0) fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    bool stale = !cached.has_value();
    if (!stale) {
        pollfd p{fd, POLLPRI, 0};
        stale = ::poll(&p, 1, 0) != 0;  // a change, an error or EINTR: read again to be sure
    }
    if (stale) {
        // Counted before the read, so a failed one changes the number too: Current() then gives an
        // empty table instead of the cached one.
        ++gGeneration;
        QByteArray text;  // procfs files report no size: read to the end
        char buffer[16384];
        ssize_t n = 0;
        if (::lseek(fd, 0, SEEK_SET) != 0) {
            cached.reset();
            return nullptr;
        }
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
            if (n > 0) text.append(buffer, n);
        }
        if (n < 0) {
            cached.reset();
            return nullptr;
        }
        cached = MountTable::Parse(text);
    }
    // Points into the static cache, so callers use it only while they hold gLiveMutex.
    return &*cached;
}

}  // namespace

MountTable MountTable::Current() {
    {
        std::lock_guard<std::mutex> lock(gOverrideMutex);
        if (gOverride) return *gOverride;
    }
    std::lock_guard<std::mutex> lock(gLiveMutex);
    const MountTable* live = LiveTable();
    return live ? *live : MountTable();
}

std::uint64_t MountTable::Generation() {
    {
        std::lock_guard<std::mutex> lock(gOverrideMutex);
        if (gOverride) return gGeneration;
    }
    std::lock_guard<std::mutex> lock(gLiveMutex);
    // Called for its side effect: a pending mount change raises the counter before it is returned.
    LiveTable();
    return gGeneration;
}

bool MountTable::Overridden() {
    std::lock_guard<std::mutex> lock(gOverrideMutex);
    return gOverride.has_value();
}

void MountTable::SetOverride(std::optional<MountTable> table) {
    std::lock_guard<std::mutex> lock(gOverrideMutex);
    gOverride = std::move(table);
    ++gGeneration;
}

const MountEntry* MountTable::ForDevice(dev_t device) const {
    for (const MountEntry& e : entries_) {
        // Bind mounts share a device, so later entries may match too. The pointer is valid only as
        // long as this table.
        if (e.device == device) return &e;
    }
    return nullptr;
}

const MountEntry* MountTable::ForPath(const QString& path) const {
    const QString canonical = CanonicalParentPath(path);
    struct stat st;
    // For an item that does not exist no device matches, and the last of the stacked mounts wins.
    const bool haveDevice = ::lstat(ToNative(path).constData(), &st) == 0;
    const MountEntry* best = nullptr;
    for (const MountEntry& e : entries_) {
        if (!Contains(e.mountPoint, canonical)) continue;
        if (best && e.mountPoint.size() < best->mountPoint.size()) continue;
        if (best && e.mountPoint.size() == best->mountPoint.size()) {
            // Stacked mounts: a later one hides an earlier one unless only the
            // earlier matches the item's own device.
            const bool bestMatches = haveDevice && best->device == st.st_dev;
            const bool thisMatches = haveDevice && e.device == st.st_dev;
            if (bestMatches && !thisMatches) continue;
        }
        best = &e;
    }
    return best;
}

QString CanonicalParentPath(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    if (clean == QLatin1String("/") || clean.isEmpty()) return QStringLiteral("/");
    const qsizetype slash = clean.lastIndexOf(u'/');
    const QString parent = slash <= 0 ? QStringLiteral("/") : clean.left(slash);
    const QString name = clean.mid(slash + 1);
    QString canonicalParent;
    if (char* real = ::realpath(ToNative(parent).constData(), nullptr)) {
        canonicalParent = FromNative(QByteArray(real));
        std::free(real);
    } else {
        // A missing parent is resolved through its own parent. With /link pointing to /data and no
        // folder "new" in it, /link/new/a becomes /data/new/a. Each step shortens the path, and
        // "/" ends the recursion.
        canonicalParent = CanonicalParentPath(parent);
    }
    if (canonicalParent.endsWith(u'/')) return canonicalParent + name;
    return canonicalParent + u'/' + name;
}
