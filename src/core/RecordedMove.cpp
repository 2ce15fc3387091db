#include "core/RecordedMove.h"

#include "core/DiskCalls.h"
#include "core/FolderItem.h"
#include "core/FolderNames.h"
#include "core/NativeName.h"
#include "core/RenameNoReplace.h"
#include "core/TemporaryName.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

using moves::Fd;
using moves::OpenFolder;
using moves::Step;

namespace {

// The folder open on `dir`, readable from its start whoever read it before.
int Reopen(int dir) { return ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

// Some file systems cannot sync: what is written stands all the same.
bool Synced(int fd) { return ::fsync(fd) == 0 || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP; }

int WriteAll(int fd, const QByteArray& data) {
    for (qsizetype at = 0; at < data.size();) {
        const ssize_t n = ::write(fd, data.constData() + at, size_t(data.size() - at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        at += n;
        DiskCalls::Going();
    }
    return 0;
}

// ---- the secret the records are checked with -----------------------------------------------

constexpr qsizetype kKeySize = 32;

std::mutex g_keyMutex;
QByteArray g_keyFolder;
QByteArray g_key, g_keyFrom;
bool g_keyKept = false;

// How a file this process makes private in `folder` shows there: a file system that keeps no owners
// or modes (FAT through FUSE) shows every item as one owner's, with one mode.
bool ShownAsMade(const QByteArray& folder, struct stat& made) {
    const QByteArray probe = folder + '/' + TemporaryName::Make();
    const Fd fd(::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.ok()) return false;
    const bool shown = ::fstat(fd.get(), &made) == 0;
    ::unlink(probe.constData());
    return shown;
}

// Only a file of the user's that nobody else can read holds it; on a file system that keeps no
// owners or modes, a file that shows as one this process makes there.
QByteArray ReadKey(const QByteArray& folder) {
    const QByteArray path = folder + '/' + TemporaryName::KeyName;
    const Fd fd(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st, made;
    QByteArray key(kKeySize, '\0');
    if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != kKeySize ||
        ::pread(fd.get(), key.data(), kKeySize, 0) != kKeySize)
        return QByteArray();
    if (st.st_uid == ::geteuid() && (st.st_mode & 077) == 0) return key;
    const bool keepsNone = ShownAsMade(folder, made) && (made.st_uid != ::geteuid() || (made.st_mode & 0777) != 0600);
    return keepsNone && st.st_uid == made.st_uid && (st.st_mode & 07777) == (made.st_mode & 07777) ? key : QByteArray();
}

// Made whole under a temporary name, then put in place; where it cannot be kept, it serves this
// process alone (its records are then shown rather than finished by a later one), and `kept` is false.
QByteArray MakeKey(const QByteArray& folder, bool& kept) {
    const QByteArray path = folder + '/' + TemporaryName::KeyName;
    kept = true;
    if (QByteArray key = ReadKey(folder); !key.isEmpty()) return key;
    for (qsizetype slash = folder.indexOf('/', 1); slash > 0; slash = folder.indexOf('/', slash + 1))
        ::mkdir(folder.left(slash).constData(), 0700);
    ::mkdir(folder.constData(), 0700);
    QByteArray key(kKeySize, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(key.data()), kKeySize / 4);
    const QByteArray temporary = folder + '/' + TemporaryName::Make();
    kept = false;
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return key;
    const bool written = WriteAll(fd, key) == 0 && Synced(fd);
    ::close(fd);
    struct stat there;
    bool placed = false;
    if (written && ::lstat(path.constData(), &there) == 0) {
        placed = ::rename(temporary.constData(), path.constData()) == 0;  // one not fit to keep it
    } else if (written) {
        // Where hard links are refused too (FAT through FUSE), by a rename checked just before.
        const int err = ::RenameNoReplace(AT_FDCWD, temporary.constData(), AT_FDCWD, path.constData());
        placed = err == 0;
        if (err == EEXIST) {  // made meanwhile by another process: that one holds
            ::unlink(temporary.constData());
            const QByteArray theirs = ReadKey(folder);
            kept = !theirs.isEmpty();
            return kept ? theirs : key;
        }
    }
    if (!placed) ::unlink(temporary.constData());
    kept = placed && ReadKey(folder) == key;
    return key;
}

// Until the program names its data folder, the user's ($XDG_DATA_HOME).
QByteArray KeyFolder() {
    if (!g_keyFolder.isEmpty()) return g_keyFolder;
    const QByteArray data = qgetenv("XDG_DATA_HOME");
    return data.startsWith('/') ? data : qgetenv("HOME") + "/.local/share";
}

QByteArray Key() {
    std::lock_guard lock(g_keyMutex);
    const QByteArray folder = KeyFolder();
    if (g_key.isEmpty() || g_keyFrom != folder) {
        g_key = MakeKey(folder, g_keyKept);
        g_keyFrom = folder;
    }
    return g_key;
}

// ---- the record -----------------------------------------------------------------------------

// Each step (from, to) names a plain entry of the record's folder, but a step's end may be a path
// beneath a trash folder. Each item moved (the first is the moved item itself, then what it holds,
// parents before their items) is kept with its path within the moved item, mode, size and dates:
// what a record costs grows with the number of items, never with their bytes. A record an earlier
// version wrote may also keep a digest of a file's contents.
struct Item {
    QByteArray rel;
    mode_t mode = 0;
    off_t size = 0;
    struct timespec times[2] = {};
    QByteArray digest;
};
struct Record {
    std::vector<std::pair<QByteArray, QByteArray>> steps;
    std::vector<Item> items;
};

constexpr char kMagic[] = "velutra move 2";
// The form an earlier version wrote: each item also with a digest of its contents, kept for a file
// where the file system dates a file anew as it renames it. Still read, and its digests honoured.
constexpr char kDigestMagic[] = "velutra move 3";
constexpr char kCheckHead[] = "check:";
constexpr qsizetype kCheckSize = sizeof kCheckHead - 1 + 64 + 1;  // the head, 64 hex digits, "\n"
constexpr off_t kRecordMost = off_t(64) << 20;
// Past so many, the items a move holds are dated as they move, not again by a later run.
constexpr std::size_t kMostItems = 200000;

QByteArray Check(const QByteArray& body, const QByteArray& key) {
    return QMessageAuthenticationCode::hash(body, key, QCryptographicHash::Sha256).toHex();
}

QByteArray Encode(const Record& r, const QByteArray& key) {
    QByteArray body;
    const auto field = [&body](const QByteArray& f) { body += f + '\0'; };
    const auto number = [&field](long long n) { field(QByteArray::number(n)); };
    field(kMagic);
    number((long long)r.steps.size());
    for (const auto& [from, to] : r.steps) {
        field(from);
        field(to);
    }
    number((long long)r.items.size());
    for (const Item& i : r.items) {
        field(i.rel);
        for (const long long n : {(long long)i.mode, (long long)i.size, (long long)i.times[0].tv_sec,
                                  (long long)i.times[0].tv_nsec, (long long)i.times[1].tv_sec,
                                  (long long)i.times[1].tv_nsec})
            number(n);
    }
    return body + kCheckHead + Check(body, key) + '\n';
}

bool Plain(const QByteArray& name) {
    return !name.isEmpty() && name.size() <= NAME_MAX && !name.contains('/') && name != "." && name != "..";
}

// "" or plain names joined by "/".
bool Relative(const QByteArray& rel) {
    if (rel.isEmpty()) return true;
    for (const QByteArray& part : rel.split('/'))
        if (!Plain(part)) return false;
    return true;
}

// An item of one of the program's own folders (a copy's, before it is placed) in the record's folder.
bool InOurFolder(const QByteArray& path) {
    const QList<QByteArray> parts = path.split('/');
    return parts.size() == 2 && Plain(parts[0]) && Plain(parts[1]) && TemporaryName::Marked(parts[0].constData());
}

// The fields of a record, its check left aside: false for anything it could not have written.
bool Parse(const QByteArray& text, Record& r) {
    if (text.size() < kCheckSize || !text.endsWith('\n') || !text.chopped(kCheckSize - sizeof kCheckHead + 1).endsWith(kCheckHead))
        return false;
    const QByteArray body = text.chopped(kCheckSize);
    // Counted before it is split: a planted file of separators would cost gigabytes as fields.
    if (body.count('\0') > 7 + 8 * qsizetype(kMostItems)) return false;
    QList<QByteArray> fields = body.split('\0');
    if (fields.size() < 3 || !fields.takeLast().isEmpty() || (fields[0] != kMagic && fields[0] != kDigestMagic))
        return false;
    const qsizetype perItem = fields[0] == kDigestMagic ? 8 : 7;
    qsizetype at = 1;
    const auto number = [&](long long& n) {
        bool ok = at < fields.size();
        if (ok) n = fields[at++].toLongLong(&ok);
        return ok;
    };
    long long steps = 0, items = 0;
    if (!number(steps) || steps < 1 || steps > 2 || at + 2 * steps > fields.size()) return false;
    for (long long s = 0; s < steps; ++s, at += 2) {
        const QByteArray& from = fields[at];
        const QByteArray& to = fields[at + 1];
        if (!(Plain(from) || InOurFolder(from)) || !(Plain(to) || (to.startsWith('/') && Relative(to.mid(1)) && to.size() > 1)))
            return false;
        r.steps.emplace_back(from, to);
    }
    if (!number(items) || items < 0 || items > (long long)kMostItems || at + perItem * items != fields.size()) return false;
    r.items.resize(size_t(items));
    for (Item& i : r.items) {
        i.rel = fields[at++];
        long long n[6];
        for (long long& v : n)
            if (!number(v)) return false;
        if (!Relative(i.rel) || n[2] < 0 || n[4] < 0 || n[3] < 0 || n[3] > 999999999 || n[5] < 0 || n[5] > 999999999)
            return false;
        i.mode = mode_t(n[0]);
        i.size = off_t(n[1]);
        i.times[0] = {time_t(n[2]), long(n[3])};
        i.times[1] = {time_t(n[4]), long(n[5])};
        if (perItem == 8) i.digest = fields[at++];
        if (!i.digest.isEmpty() && (i.digest.size() != 64 || QByteArray::fromHex(i.digest).toHex() != i.digest))
            return false;
    }
    return r.items.empty() || r.items.front().rel.isEmpty();
}

bool Decode(const QByteArray& text, const QByteArray& key, Record& r) {
    if (!Parse(text, r)) return false;
    const QByteArray told = text.right(65).left(64);
    const QByteArray made = Check(text.chopped(kCheckSize), key);
    // Compared whole, so the time taken tells nothing of where they differ.
    unsigned char differ = 0;
    for (qsizetype i = 0; i < made.size(); ++i) differ |= static_cast<unsigned char>(made[i] ^ told[i]);
    return made.size() == told.size() && differ == 0;
}

// The record of the folder open on `dir`, as it stands: empty when it is no regular file of a sane size.
QByteArray ReadRecord(int dir, const QByteArray& record) {
    struct stat st;
    // Looked at before it is opened: opening a pipe or a device may act on what it stands for.
    if (::fstatat(dir, record.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return QByteArray();
    const Fd fd(::openat(dir, record.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kRecordMost) return QByteArray();
    QByteArray text(qsizetype(st.st_size), '\0');
    if (::pread(fd.get(), text.data(), size_t(text.size()), 0) != st.st_size) return QByteArray();
    return text;
}

// The regular file `name` of `dir`, open for reading; -1 for anything else.
int OpenFile(int dir, const char* name) {
    struct stat st;
    // Looked at before it is opened: opening a pipe or a device may act on what it stands for.
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return -1;
    const int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// `size` bytes of `fd` from `at` into `into`, fewer only at its end: how many, or -1.
ssize_t ReadFull(int fd, char* into, size_t size, off_t at) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, into + got, size - got, at + off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += size_t(n);
    }
    return ssize_t(got);
}

constexpr size_t kChunk = 1 << 16;

// The digest of what the file `name` of `dir` holds, in hex; "" when it is no regular file or
// cannot be read whole.
QByteArray Digest(int dir, const char* name) {
    const Fd fd(OpenFile(dir, name));
    if (!fd.ok()) return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(kChunk, Qt::Uninitialized);
    for (off_t at = 0;; at += off_t(kChunk)) {
        const ssize_t n = ReadFull(fd.get(), buffer.data(), kChunk, at);
        if (n < 0) return QByteArray();
        hash.addData(QByteArrayView(buffer.constData(), n));
        if (size_t(n) < kChunk) return hash.result().toHex();
    }
}

// Whether the files `a` of `aDir` and `b` of `bDir` hold the same bytes, read whole.
bool SameContents(int aDir, const char* a, int bDir, const char* b) {
    const Fd one(OpenFile(aDir, a)), two(OpenFile(bDir, b));
    if (!one.ok() || !two.ok()) return false;
    QByteArray first(kChunk, Qt::Uninitialized), second(kChunk, Qt::Uninitialized);
    for (off_t at = 0;; at += off_t(kChunk)) {
        const ssize_t n = ReadFull(one.get(), first.data(), kChunk, at);
        const ssize_t m = ReadFull(two.get(), second.data(), kChunk, at);
        if (n < 0 || n != m || std::memcmp(first.constData(), second.constData(), size_t(n)) != 0) return false;
        if (size_t(n) < kChunk) return true;
    }
}

// Whether the file system of the folder open on `dir` dates a file anew as it renames it: told by
// renaming a file of its own, dated long ago. There a file's date cannot tell whether it is as a
// move left it, its contents can.
bool DatesAnewOnRename(int dir) {
    const QByteArray probe = TemporaryName::Make(), renamed = TemporaryName::Make();
    const Fd fd(::openat(dir, probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.ok()) return false;
    const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    struct stat st;
    const bool moved = ::futimens(fd.get(), times) == 0 && ::RenameNoReplace(dir, probe.constData(), dir, renamed.constData()) == 0;
    const bool anew = moved && ::fstat(fd.get(), &st) == 0 && st.st_mtim.tv_sec != times[1].tv_sec;
    ::unlinkat(dir, (moved ? renamed : probe).constData(), 0);
    return anew;
}

// `name` of `dir` and everything it holds on its volume, in walking order; what each holds is
// never read.
void Gather(int dir, const char* name, const QByteArray& rel, dev_t device, int depth, std::vector<Item>& out) {
    DiskCalls::Going();
    struct stat st;
    if (out.size() >= kMostItems || ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_dev != device) return;
    out.push_back({rel, st.st_mode, st.st_size, {st.st_atim, st.st_mtim}, {}});
    if (!S_ISDIR(st.st_mode) || depth >= FolderItem::MaximumDepth) return;
    const Fd folder(OpenFolder(dir, name));
    std::vector<QByteArray> names;
    if (!folder.ok() || ReadFolderNames(folder.get(), names) != 0) return;
    std::sort(names.begin(), names.end());
    for (const QByteArray& n : names)
        Gather(folder.get(), n.constData(), rel.isEmpty() ? n : rel + '/' + n, device, depth + 1, out);
}

// Written whole and synced under a temporary name, then given the record's name: a record is never
// found cut short.
int WriteRecord(int dir, const Record& r, QByteArray& name) {
    name = TemporaryName::MakeRecord();
    const QByteArray temporary = TemporaryName::Make();
    const int fd = ::openat(dir, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    int err = WriteAll(fd, Encode(r, Key()));
    if (err == 0 && !Synced(fd)) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    Step();
    if (err == 0) err = ::RenameNoReplace(dir, temporary.constData(), dir, name.constData());
    if (err != 0) {
        ::unlinkat(dir, temporary.constData(), 0);
        return err;
    }
    Step();
    if (!Synced(dir)) {
        err = errno;
        ::unlinkat(dir, name.constData(), 0);
    }
    return err;
}

void RemoveRecord(int dir, const QByteArray& name) {
    ::unlinkat(dir, name.constData(), 0);
    Step();
}

const char* LastName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Whether the folder open on `dir` lists `name` itself: where letter case is ignored, a name looked
// up finds its twin of another case.
bool Listed(int dir, const QByteArray& name) {
    const Fd folder(Reopen(dir));
    std::vector<QByteArray> names;
    return folder.ok() && ReadFolderNames(folder.get(), names) == 0 &&
           std::find(names.begin(), names.end(), name) != names.end();
}

bool SameFolder(int a, int b) {
    struct stat sa, sb;
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The absolute path of the folder open on `fd`, "" when it has none.
QByteArray FolderPath(int fd) {
    char path[PATH_MAX];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(link.constData(), path, sizeof path - 1);
    return n > 0 && path[0] == '/' ? QByteArray(path, n) : QByteArray();
}

// What a record names for `to` (of the folder open on `toHolder`): its name when that is the
// record's folder, else its absolute path.
QByteArray RecordedPath(int recordDir, int toHolder, const char* to) {
    if (SameFolder(recordDir, toHolder)) return LastName(to);
    QByteArray folder = FolderPath(toHolder);
    if (folder.isEmpty()) return folder;
    if (!folder.endsWith('/')) folder += '/';
    return folder + LastName(to);
}

// ---- finishing a move a record tells of ---------------------------------------------------------

int Merge(int from, int to, dev_t device, int depth);

// `name` in `from` meets `toName` in `to`: a folder is merged into the other, and a second link to
// one file goes.
int MergeItem(int from, const char* name, int to, const char* toName, dev_t device, int depth) {
    struct stat a, b;
    if (::fstatat(from, name, &a, AT_SYMLINK_NOFOLLOW) != 0 || ::fstatat(to, toName, &b, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (S_ISDIR(a.st_mode) && S_ISDIR(b.st_mode)) {
        const Fd source(OpenFolder(from, name)), target(OpenFolder(to, toName));
        if (!source.ok() || !target.ok()) return errno;
        if (a.st_dev != device) return EBUSY;
        if (const int err = Merge(source.get(), target.get(), device, depth + 1)) return err;
        if (::unlinkat(from, name, AT_REMOVEDIR) != 0) return errno;
        Step();
        return 0;
    }
    // Left by a move through a link cut short; FAT, whose numbers follow names, never links.
    if (!S_ISDIR(a.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_nlink > 1) {
        if (::unlinkat(from, name, 0) != 0) return errno;
        Step();
        return 0;
    }
    return EEXIST;
}

// Every item of `from` into `to`, none over another: whatever cannot go stays where it is.
int Merge(int from, int to, dev_t device, int depth) {
    if (depth >= FolderItem::MaximumDepth) return ELOOP;
    std::vector<QByteArray> names, there;
    if (int err = ReadFolderNames(from, names)) return err;
    if (int err = ReadFolderNames(to, there)) return err;
    std::sort(names.begin(), names.end());
    std::sort(there.begin(), there.end());
    int err = 0;
    for (const QByteArray& name : names) {
        const int e = std::binary_search(there.begin(), there.end(), name)
                          ? MergeItem(from, name.constData(), to, name.constData(), device, depth)
                          : moves::MoveItem(from, name.constData(), to, device, depth);
        if (err == 0) err = e;
    }
    return err;
}

// The folder holding what a step names, open, and the step's last name: the record's folder, or a
// folder beneath one of the run's trash folders on the same volume, reached without following a link.
int OpenStepFolder(int recordDir, const QByteArray& path, const std::vector<QByteArray>& trashes, QByteArray& name) {
    if (!path.startsWith('/')) {
        const qsizetype slash = path.indexOf('/');
        name = path.mid(slash + 1);
        return slash < 0 ? ::fcntl(recordDir, F_DUPFD_CLOEXEC, 0) : OpenFolder(recordDir, path.left(slash).constData());
    }
    for (const QByteArray& trash : trashes) {
        if (!path.startsWith(trash + '/')) continue;
        const QList<QByteArray> parts = path.mid(trash.size() + 1).split('/');
        int at = ::open(trash.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat a, b;
        if (at >= 0 && (::fstat(at, &a) != 0 || ::fstat(recordDir, &b) != 0 || a.st_dev != b.st_dev)) {
            ::close(at);
            at = -1;
            errno = EXDEV;
        }
        for (qsizetype i = 0; at >= 0 && i + 1 < parts.size(); ++i) {
            const int next = OpenFolder(at, parts[i].constData());
            ::close(at);
            at = next;
        }
        name = parts.last();
        return at;
    }
    errno = EACCES;
    return -1;
}

// One step again, from wherever it stood: nothing when its item has gone on, the rest of its items
// when both folders stand, else the whole move.
int FinishStep(int recordDir, const std::vector<QByteArray>& trashes, const QByteArray& fromPath,
               const QByteArray& toPath, bool first) {
    QByteArray from, to;
    const Fd fromDir(OpenStepFolder(recordDir, fromPath, trashes, from));
    // Our own folder a copy was placed from goes with what it still held (a copy, whose source
    // stands) once its record failed: nothing is left to move.
    if (!fromDir.ok()) return errno == ENOENT ? 0 : errno;
    if (!Listed(fromDir.get(), from)) return 0;
    const Fd toDir(OpenStepFolder(recordDir, toPath, trashes, to));
    if (!toDir.ok()) return errno;
    struct stat st;
    if (::fstatat(fromDir.get(), from.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (!Listed(toDir.get(), to)) {
        const int err = moves::RenameUnrecorded(fromDir.get(), from.constData(), toDir.get(), to.constData());
        // The new name was never made: the first step had not begun, and the item never moved.
        return err == EEXIST && first ? 0 : err;
    }
    return MergeItem(fromDir.get(), from.constData(), toDir.get(), to.constData(), st.st_dev, 0);
}

// The folder holding the record's item `rel` under a step's end `end`, open, and the item's last name.
int OpenItemHolder(int recordDir, const std::vector<QByteArray>& trashes, const QByteArray& end, const QByteArray& rel,
                   QByteArray& name) {
    QByteArray top;
    int at = OpenStepFolder(recordDir, end, trashes, top);
    const QList<QByteArray> parts = (rel.isEmpty() ? top : top + '/' + rel).split('/');
    for (qsizetype p = 0; at >= 0 && p + 1 < parts.size(); ++p) {
        const int next = OpenFolder(at, parts[p].constData());
        ::close(at);
        at = next;
    }
    name = parts.last();
    return at;
}

// Whether two names are one to a run, which pairs names across the sides by their normal form and
// letter case alike.
bool SameKey(const QByteArray& a, const QByteArray& b) {
    return QString::compare(FromNative(a).normalized(QString::NormalizationForm_C),
                            FromNative(b).normalized(QString::NormalizationForm_C), Qt::CaseInsensitive) == 0;
}

// What the run's other side holds for a file a move left.
enum class Counterpart {
    Same,     // a file of the same bytes
    None,     // nothing the run pairs it with: its date decides nothing between two versions
    Newer,    // another version, changed there since the two were last alike: that one decides
    Unknown,  // another version, or nothing that can be told
};

// The run's other side as finishing a move sees it: the folder the run pairs with the record's,
// open (-1 when none was given), where the item `top` stands for the moved item. A move into the
// trash (`top` a path) has none: what lies beneath the trash is never synchronised, and what still
// stands in the pair on its way there cannot be told.
struct OtherSide {
    static constexpr std::time_t kSharedDateSlack = 2;
    int folder = -1;
    QByteArray top;

    // What stands there for the recorded file `item`, found as `name` of `holder` beneath the step's
    // end `end`, compared with it: walked by the names the folders list, never through a link.
    Counterpart Of(int holder, const QByteArray& name, const Item& item, const QByteArray& end) const {
        if (end.startsWith('/')) return Counterpart::None;
        if (top.startsWith('/') || folder < 0) return Counterpart::Unknown;
        const QList<QByteArray> parts = (item.rel.isEmpty() ? top : top + '/' + item.rel).split('/');
        Counterpart found = Counterpart::Unknown;
        int at = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
        for (qsizetype p = 0; at >= 0; ++p) {
            const Fd here(at);
            at = -1;
            const QByteArray& part = parts[p];
            std::vector<QByteArray> names;
            const Fd listed(Reopen(here.get()));
            if (!listed.ok() || ReadFolderNames(listed.get(), names) != 0) break;
            if (std::find(names.begin(), names.end(), part) == names.end()) {
                const bool twin = std::any_of(names.begin(), names.end(), [&part](const QByteArray& n) { return SameKey(n, part); });
                found = twin ? Counterpart::Unknown : Counterpart::None;
                break;
            }
            if (p + 1 == parts.size()) {
                struct stat st;
                if (::fstatat(here.get(), part.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
                    if (st.st_size == item.size && SameContents(holder, name.constData(), here.get(), part.constData()))
                        found = Counterpart::Same;
                    // Two versions the runs kept alike share their date (to FAT's two seconds), the
                    // one the record keeps: a later one there is an edit made there since.
                    else if (st.st_mtim.tv_sec > item.times[1].tv_sec + kSharedDateSlack)
                        found = Counterpart::Newer;
                }
                break;
            }
            at = OpenFolder(here.get(), part.constData());
        }
        return found;
    }
};

// Whether the item `name` of the folder open on `holder` (beneath the step's end `end`) is as the
// move left it: the recorded kind and size, and either its recorded date or its contents. Where the
// file system dates a file anew as it renames it (FAT through FUSE, which also leaves a write in
// place undated and shows its one date as the change time), no date tells a rename's from a save's:
// a file is then told by the same bytes as its counterpart on the other side, or by the digest an
// earlier record keeps; one that nothing the run compares stands for (in the trash, or paired with
// nothing) gets its recorded date back, which can make no version win over another; so does one
// whose counterpart was edited there since (dated after the date the two shared), which the rename's
// date would otherwise make the older version. A user's edit since keeps its own date, and is
// synchronised; so does a file that nothing tells unchanged.
// `anew` is asked of the record's folder `dir` once, when first needed.
bool AsLeft(int holder, const QByteArray& name, const QByteArray& end, const Item& item, const OtherSide& other, int dir,
            int& anew, bool& dated) {
    struct stat st;
    if (::fstatat(holder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || (st.st_mode & S_IFMT) != (item.mode & S_IFMT) ||
        S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && st.st_size != item.size))
        return false;
    dated = st.st_mtim.tv_sec == item.times[1].tv_sec && st.st_mtim.tv_nsec == item.times[1].tv_nsec;
    if (dated || !S_ISREG(st.st_mode)) return dated;
    if (!item.digest.isEmpty()) return Digest(holder, name.constData()) == item.digest;
    if (anew < 0) anew = DatesAnewOnRename(dir) ? 1 : 0;
    return anew == 1 && other.Of(holder, name, item, end) != Counterpart::Unknown;
}

// Gives the folders the move made, where they now stand and still are folders, the mode and dates
// they had, items before the folders that hold them; and the moved item itself its dates when
// `itself` (a file renamed whole, which a file system may date anew as it takes its name).
void Redate(int dir, const QByteArray& name, const std::vector<Item>& items, bool itself) {
    for (auto i = items.rbegin(); i != items.rend(); ++i) {
        if (!S_ISDIR(i->mode) && !(itself && i->rel.isEmpty())) continue;
        DiskCalls::Going();  // each folder re-dated is a step of its own
        const QByteArray path = i->rel.isEmpty() ? name : name + '/' + i->rel;
        const QList<QByteArray> parts = path.split('/');
        int at = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
        for (qsizetype p = 0; at >= 0 && p + 1 < parts.size(); ++p) {
            const int next = OpenFolder(at, parts[p].constData());
            ::close(at);
            at = next;
        }
        const Fd holder(at);
        struct stat st;
        if (!holder.ok() || ::fstatat(at, parts.last().constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            (st.st_mode & S_IFMT) != (i->mode & S_IFMT) || (S_ISREG(st.st_mode) && st.st_size != i->size))
            continue;
        // A folder through its own descriptor: one put in its place meanwhile by a link is never followed.
        const Fd folder(S_ISDIR(st.st_mode) ? OpenFolder(at, parts.last().constData()) : -1);
        if (folder.ok()) {
            ::fchmod(folder.get(), i->mode & 07777);
            ::futimens(folder.get(), i->times);
        } else if (!S_ISDIR(st.st_mode)) {
            ::utimensat(at, parts.last().constData(), i->times, AT_SYMLINK_NOFOLLOW);
        }
    }
    Step();
}

}  // namespace

void SetMoveRecordKeyFolder(const QByteArray& folder) {
    std::lock_guard lock(g_keyMutex);
    g_keyFolder = folder;
}

QByteArray MoveRecordKeyFolder() {
    std::lock_guard lock(g_keyMutex);
    return KeyFolder();
}

QByteArray NamedMoveRecordKeyFolder() {
    std::lock_guard lock(g_keyMutex);
    return g_keyFolder;
}

bool MoveRecordKeyKept() {
    Key();
    std::lock_guard lock(g_keyMutex);
    return g_keyKept;
}

std::pair<std::uint64_t, std::uint64_t> MoveRecordKeyIdentity() {
    QByteArray path;
    {
        std::lock_guard lock(g_keyMutex);
        path = KeyFolder() + '/' + TemporaryName::KeyName;
    }
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return {0, 0};
    return {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
}

int MoveRecorded(int fromDir, const char* from, int toDir, const char* to, const struct stat& st, int toHolder) {
    const Fd fromHolder(moves::OpenHolder(fromDir, from));
    if (!fromHolder.ok()) return errno;
    // A name already taken, however it is spelled, needs no record.
    struct stat taken;
    if (::fstatat(toDir, to, &taken, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    // A copy placed from the program's own folder it was made in, within the folder it goes to, is
    // recorded in the latter, which is the one a run lists.
    QByteArray source = LastName(from);
    const QByteArray staging = LastName(FolderPath(fromHolder.get()).constData());
    struct stat up, dest;
    const bool staged = TemporaryName::Marked(staging.constData()) && ::fstatat(fromHolder.get(), "..", &up, 0) == 0 &&
                        ::fstat(toHolder, &dest) == 0 && up.st_dev == dest.st_dev && up.st_ino == dest.st_ino;
    if (staged) source = staging + '/' + source;
    const Fd recordDir(Reopen(staged ? toHolder : fromHolder.get()));
    if (!recordDir.ok()) return errno;
    const QByteArray target = RecordedPath(recordDir.get(), toHolder, to);
    if (target.isEmpty()) return ENAMETOOLONG;
    Record r;
    r.steps.emplace_back(source, target);
    Gather(fromDir, from, QByteArray(), st.st_dev, 0, r.items);
    QByteArray record;
    if (const int err = WriteRecord(recordDir.get(), r, record)) return err;
    bool split = false;
    const int err = moves::MoveFolderByItems(fromDir, from, toDir, to, st, 0, &split);
    if (!split) RemoveRecord(recordDir.get(), record);
    return err;
}

int RenameThroughHeld(int dir, const QByteArray& from, const QByteArray& to) {
    struct stat st;
    if (::fstatat(dir, from.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    const Fd recordDir(Reopen(dir));
    if (!recordDir.ok()) return errno;
    const QByteArray held = TemporaryName::MakeHeld();
    Record r;
    r.steps = {{from, held}, {held, to}};
    Gather(dir, from.constData(), QByteArray(), st.st_dev, 0, r.items);
    QByteArray record;
    if (const int err = WriteRecord(recordDir.get(), r, record)) return err;
    int err = moves::RenameUnrecorded(dir, from.constData(), dir, held.constData());
    if (err == 0 && (err = moves::RenameUnrecorded(dir, held.constData(), dir, to.constData())) != 0)
        moves::RenameUnrecorded(dir, held.constData(), dir, from.constData());
    // Items left on both sides of a step are for the record to settle.
    if (err == 0 || !Listed(recordDir.get(), held)) RemoveRecord(recordDir.get(), record);
    return err;
}

RecordOutcome FinishInterruptedMove(int dir, const QByteArray& record, const std::vector<QByteArray>& trashes, int otherSide) {
    Record r;
    if (!Decode(ReadRecord(dir, record), Key(), r)) {
        // Not one of ours, or damaged: it tells nothing, and what it would name stays in sight.
        if (::unlinkat(dir, record.constData(), 0) == 0) Step();
        return RecordOutcome::Unusable;
    }
    // The trash folders as the system names them, which is how a record names them.
    std::vector<QByteArray> real;
    for (const QByteArray& trash : trashes) {
        char path[PATH_MAX];
        if (!trash.isEmpty() && ::realpath(trash.constData(), path)) real.emplace_back(path);
    }
    // A file system may date a file anew as it takes its name, and a move cut short between that and
    // its dating leaves that date: such a file, wherever a step left it, is dated where it stands
    // before the finishing moves it on with its dates. One that cannot be told unchanged since
    // keeps its date.
    const OtherSide other{otherSide, r.steps.back().second};
    int anew = -1;
    bool itself = false, redated = false;
    for (std::size_t i = 0; i < r.items.size(); ++i) {
        if (S_ISDIR(r.items[i].mode)) continue;
        // Each item's look is a call of its own: a large move's check lasts long on a slow disk.
        DiskCalls::Going();
        for (const auto& [from, to] : r.steps)
            for (const QByteArray& end : {from, to}) {
                QByteArray name, left;
                const Fd holder(OpenItemHolder(dir, real, end, r.items[i].rel, name));
                bool dated = false;
                if (!holder.ok() || !AsLeft(holder.get(), name, end, r.items[i], other, dir, anew, dated)) continue;
                // Where the item still stands where the step takes it from, what bears its name
                // where the step leads is not it (a user's own item put there meanwhile).
                const Fd source(end == to ? OpenItemHolder(dir, real, from, r.items[i].rel, left) : -1);
                struct stat here, there;
                if (source.ok() && ::fstatat(source.get(), left.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
                    ::fstatat(holder.get(), name.constData(), &here, AT_SYMLINK_NOFOLLOW) == 0 &&
                    (here.st_dev != there.st_dev || here.st_ino != there.st_ino))
                    continue;
                if (!dated && ::utimensat(holder.get(), name.constData(), r.items[i].times, AT_SYMLINK_NOFOLLOW) == 0)
                    redated = true;
                // Renamed whole again by the finishing, and maybe dated anew once more.
                itself = itself || i == 0;
            }
    }
    if (redated) Step();
    int err = 0;
    for (const auto& [from, to] : r.steps)
        if ((err = FinishStep(dir, real, from, to, from == r.steps.front().first)) != 0) break;
    if (err == 0) {
        QByteArray name;
        const Fd at(OpenStepFolder(dir, r.steps.back().second, real, name));
        if (at.ok() && Listed(at.get(), name)) Redate(at.get(), name, r.items, itself);
    }
    // An item under a held name is never left hidden behind a record that cannot be finished.
    const bool holds = std::any_of(r.steps.begin(), r.steps.end(), [](const auto& step) {
        return TemporaryName::Judge(step.second.constData()) == TemporaryName::Kind::Held;
    });
    if (err != 0 && !holds) return RecordOutcome::Failed;
    if (::unlinkat(dir, record.constData(), 0) != 0 && err == 0) return RecordOutcome::Failed;
    Step();
    return err == 0 ? RecordOutcome::Finished : RecordOutcome::Failed;
}

RecordOutcome ForeseeInterruptedMove(int dir, const QByteArray& record, std::vector<QByteArray>& held) {
    Record r;
    if (!Decode(ReadRecord(dir, record), Key(), r)) return RecordOutcome::Unusable;
    for (const auto& step : r.steps)
        if (TemporaryName::Held(step.second.constData())) held.push_back(step.second);
    return RecordOutcome::Finished;
}

std::vector<QByteArray> RecordedNames(int dir, const QByteArray& record) {
    Record r;
    std::vector<QByteArray> names;
    if (!Parse(ReadRecord(dir, record), r)) return names;
    for (const auto& [from, to] : r.steps)
        for (const QByteArray& name : {from, to})
            if (Plain(name) && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    return names;
}

int RevealHeld(int dir, const QByteArray& held, QByteArray& shown) {
    // The held name without its leading dot says what the item was, and is free of every marker.
    const QByteArray base = held.mid(1);
    // Nor is it another item's but for letter case: such twins are a conflict, neither synchronised.
    std::vector<QByteArray> names;
    {
        const Fd folder(Reopen(dir));
        if (!folder.ok()) return errno;
        if (const int err = ReadFolderNames(folder.get(), names)) return err;
    }
    for (QByteArray& name : names) name = name.toLower();
    int err = EEXIST;
    for (int n = 1; n <= 99 && err == EEXIST; ++n) {
        shown = n == 1 ? base : base + ' ' + QByteArray::number(n);
        if (std::find(names.begin(), names.end(), shown.toLower()) == names.end())
            err = ::RenameNoReplace(dir, held.constData(), dir, shown.constData());
    }
    return err;
}
