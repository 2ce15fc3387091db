#include "core/TemporaryName.h"

#include "core/FolderItem.h"

#include <QFile>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace {

// The marker of earlier versions: still left out of listings, and its leftovers removed.
constexpr const char* kFormerMarker = ".velutra~tmp~";
// A move's record and the items it holds: the user's own items, never a copy.
constexpr const char* kRecordMarker = ".~velutra-move~";
constexpr const char* kHeldMarker = ".~velutra-held~";

std::atomic<unsigned> g_counter{0};
// The names this process made below this count belong to work that has ended.
std::atomic<unsigned> g_settled{0};

QByteArray FirstHex(const QString& path, int count) {
    QFile f(path);
    QByteArray hex;
    if (f.open(QIODevice::ReadOnly)) {
        for (char c : f.read(256)) {
            if (std::isxdigit(static_cast<unsigned char>(c))) hex += char(std::tolower(static_cast<unsigned char>(c)));
            if (hex.size() == count) break;
        }
    }
    while (hex.size() < count) hex += '0';
    return hex;
}

// Machine and boot: a leftover of an earlier boot is stale, one from another machine is not ours to judge.
const QByteArray& Machine() {
    static const QByteArray id = FirstHex(QStringLiteral("/etc/machine-id"), 8);
    return id;
}
const QByteArray& Boot() {
    static const QByteArray id = FirstHex(QStringLiteral("/proc/sys/kernel/random/boot_id"), 8);
    return id;
}

// The start time of a process (clock ticks since boot); "" when it is not running.
QByteArray StartTime(pid_t pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray stat = f.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) return {};
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    return fields.size() > 19 ? fields[19] : QByteArray();
}

bool Alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// What follows the marker, up to the counter: made again in a process forked from this one, or
// one that took another account.
QByteArray Maker() {
    static std::mutex mutex;
    static pid_t madeIn = 0;
    static uid_t madeAs = 0;
    static QByteArray maker;
    std::lock_guard lock(mutex);
    if (madeIn != ::getpid() || madeAs != ::geteuid()) {
        madeIn = ::getpid();
        madeAs = ::geteuid();
        QByteArray start = StartTime(madeIn);
        if (start.isEmpty()) start = "0";  // no /proc: the process id alone tells
        maker = Machine() + Boot() + '-' + QByteArray::number(madeIn) + '-' + start + '-' + QByteArray::number(madeAs) + '~';
    }
    return maker;
}

QByteArray Fresh(const char* marker) { return marker + Maker() + QByteArray::number(g_counter.fetch_add(1)); }

// One of this process's own names, made before the work now under way began.
bool SettledHere(const QByteArray& rest) {
    const QByteArray maker = Maker();
    if (!rest.startsWith(maker)) return false;
    bool ok = false;
    const qulonglong n = rest.mid(maker.size()).toULongLong(&ok);
    return ok && n < g_settled.load();
}

bool Digits(const QByteArray& s) {
    if (s.isEmpty() || s.size() > 20) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool StartsWith(const char* name, const char* marker) { return std::strncmp(name, marker, std::strlen(marker)) == 0; }

// Kind::Elsewhere for another machine's, Kind::OtherAccount for another account's of this one.
TemporaryName::Kind JudgeCurrent(const QByteArray& rest) {
    using Kind = TemporaryName::Kind;
    // <machine 8><boot 8>-<pid>-<start>-<uid>~<n>; the earlier form, without the account, is read
    // as the reader's own.
    if (rest.size() < 17 || rest.at(16) != '-') return Kind::Foreign;
    const QList<QByteArray> parts = rest.mid(17).split('~');
    if (parts.size() != 2 || !Digits(parts[1])) return Kind::Foreign;
    const QList<QByteArray> ids = parts[0].split('-');
    if (ids.size() < 2 || ids.size() > 3) return Kind::Foreign;
    for (const QByteArray& id : ids)
        if (!Digits(id)) return Kind::Foreign;
    for (char c : rest.left(16))
        if (!std::isxdigit(static_cast<unsigned char>(c)) || std::isupper(static_cast<unsigned char>(c))) return Kind::Foreign;
    if (rest.left(8) != Machine()) return Kind::Elsewhere;
    if (ids.size() == 3 && ids[2] != QByteArray::number(::geteuid())) return Kind::OtherAccount;
    if (rest.mid(8, 8) != Boot() || SettledHere(rest)) return Kind::Stale;
    bool ok = false;
    const long long pid = ids[0].toLongLong(&ok);
    if (!ok || pid <= 0 || pid > 0x3fffffff) return Kind::Foreign;
    const QByteArray start = StartTime(pid_t(pid));
    if (start.isEmpty()) return Alive(pid_t(pid)) ? Kind::Running : Kind::Stale;
    return start == ids[1] ? Kind::Running : Kind::Stale;
}

// The former form with a process id: "<pid>~<n>".
TemporaryName::Kind JudgeFormer(const QByteArray& rest) {
    const QList<QByteArray> parts = rest.split('~');
    if (parts.size() != 2 || !Digits(parts[0]) || !Digits(parts[1])) return TemporaryName::Kind::Foreign;
    bool ok = false;
    const long long pid = parts[0].toLongLong(&ok);
    if (!ok || pid <= 0 || pid > 0x3fffffff) return TemporaryName::Kind::Foreign;
    return Alive(pid_t(pid)) ? TemporaryName::Kind::Running : TemporaryName::Kind::Stale;
}

}  // namespace

void TemporaryName::SettleEarlier() { g_settled.store(g_counter.load()); }

QByteArray TemporaryName::Make() { return Fresh(FolderItem::TemporaryMarker); }

QByteArray TemporaryName::MakeRecord() { return Fresh(kRecordMarker); }

QByteArray TemporaryName::MakeHeld() { return Fresh(kHeldMarker); }

bool TemporaryName::Marked(const char* name) {
    return StartsWith(name, FolderItem::TemporaryMarker) || StartsWith(name, kFormerMarker) ||
           StartsWith(name, kRecordMarker) || StartsWith(name, kHeldMarker);
}

TemporaryName::Kind TemporaryName::Judge(const char* name) {
    if (StartsWith(name, kRecordMarker)) {
        const Kind kind = JudgeCurrent(QByteArray(name + std::strlen(kRecordMarker)));
        return kind == Kind::Stale ? Kind::Interrupted : kind;
    }
    if (StartsWith(name, kHeldMarker)) {
        const Kind kind = JudgeCurrent(QByteArray(name + std::strlen(kHeldMarker)));
        return kind == Kind::Stale ? Kind::Held : kind;
    }
    if (StartsWith(name, FolderItem::TemporaryMarker)) {
        // Another machine's or another account's copy is its own to finish or remove.
        const Kind kind = JudgeCurrent(QByteArray(name + std::strlen(FolderItem::TemporaryMarker)));
        return kind == Kind::Elsewhere || kind == Kind::OtherAccount ? Kind::Running : kind;
    }
    if (StartsWith(name, kFormerMarker)) return JudgeFormer(QByteArray(name + std::strlen(kFormerMarker)));
    return Kind::Plain;
}

bool TemporaryName::Held(const char* name) { return StartsWith(name, kHeldMarker); }

bool TemporaryName::Ours(const char* name) {
    const Kind kind = Judge(name);
    return kind != Kind::Plain && kind != Kind::Foreign;
}
