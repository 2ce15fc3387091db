#include "system/DiskQuery.h"

#include "core/MainThread.h"
#include "core/NativeName.h"
#include "system/MountTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <iterator>
#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace DiskQuery {

namespace {

using Clock = std::chrono::steady_clock;

struct Question {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    bool unwaited = false;  // the main thread went on without its answer
};

struct Asked {
    Clock::time_point since;
    std::shared_ptr<Question> question;
};

// Never destroyed: a thread held by a disk may outlive everything else, the program's end included.
struct State {
    std::mutex mutex;
    std::map<QString, Asked> disks;  // by mount point and id: the question each disk has not answered yet
    std::function<void()> onChange;
};
State& Shared() {
    static State* state = new State;
    return *state;
}

void Changed() {
    std::function<void()> onChange;
    {
        std::lock_guard lock(Shared().mutex);
        onChange = Shared().onChange;
    }
    if (onChange) onChange();
}

// Once a deadline has passed, what the window shows of that disk is looked at again (main thread).
void LookAgainAt(Clock::time_point deadline) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    QTimer::singleShot(std::max(left, std::chrono::milliseconds(0)) + std::chrono::milliseconds(20), app, Changed);
}

// Once a disk has made the main thread wait out MainThreadWait() in one pass of its event loop, the
// other questions of that pass are given a moment only: a handler that asks two disks that do not answer
// (both sides of a pair) waits for them together, not once for each.
bool& MainThreadSpent() {
    static bool spent = false;
    return spent;
}
void SpendMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || MainThreadSpent()) return;
    MainThreadSpent() = true;
    QTimer::singleShot(0, app, [] { MainThreadSpent() = false; });
}

std::atomic<std::uint64_t>& AskedCount() {
    static std::atomic<std::uint64_t> count{0};
    return count;
}

}  // namespace

std::uint64_t Questions() { return AskedCount().load(); }

namespace {
std::atomic<std::int64_t> g_testDeadline{0};
}  // namespace

std::chrono::milliseconds Deadline() {
    const std::int64_t shorter = g_testDeadline.load(std::memory_order_relaxed);
    return shorter > 0 ? std::chrono::milliseconds(shorter) : kDeadline;
}

void SetDeadlineForTests(std::chrono::milliseconds deadline) { g_testDeadline = deadline.count(); }
std::chrono::milliseconds MainThreadWait() { return std::chrono::milliseconds(500); }
std::chrono::milliseconds MainThreadWaitNow() {
    return MainThreadSpent() ? std::chrono::milliseconds(50) : MainThreadWait();
}
void MainThreadSpend() { SpendMainThread(); }

void SetOnChange(std::function<void()> onChange) {
    std::lock_guard lock(Shared().mutex);
    Shared().onChange = std::move(onChange);
}

namespace {

// What the kernel tells of its mounts without asking any disk (Linux 6.8 and later): each mount's unique
// id beside the number the mount table gives it, which a mount made later may be given again.
constexpr long kListMount = 458;
constexpr long kStatMount = 457;
constexpr std::uint64_t kListRoot = ~std::uint64_t(0);
constexpr std::uint64_t kMountBasic = 0x2;
struct MountRequest {
    std::uint32_t size = sizeof(MountRequest);
    std::uint32_t spare = 0;
    std::uint64_t mount = 0;
    std::uint64_t param = 0;
};
struct MountState {
    std::uint32_t size;
    std::uint32_t spare1;
    std::uint64_t mask;
    std::uint32_t deviceMajor, deviceMinor;
    std::uint64_t magic;
    std::uint32_t flags, type;
    std::uint64_t unique, parentUnique;
    std::uint32_t id, parentId;
    std::uint64_t rest[60];
};

// The number the mount table gives the mount of that unique id; false when it is gone or the kernel
// cannot tell.
bool NumberOf(std::uint64_t unique, std::uint32_t& id) {
    MountRequest request;
    request.mount = unique;
    request.param = kMountBasic;
    MountState state{};
    if (::syscall(kStatMount, &request, &state, sizeof state, 0) != 0 || !(state.mask & kMountBasic)) return false;
    id = state.id;
    return true;
}

// The unique id of the mount numbered `id` (0: none found, or a kernel that gives none).
std::uint64_t UniqueOf(int id) {
    if (id < 0 || MountTable::Overridden()) return 0;
    static std::atomic<bool> unknown{false};
    if (unknown) return 0;
    std::uint64_t last = 0;
    for (;;) {
        MountRequest request;
        request.mount = kListRoot;
        request.param = last;
        std::uint64_t ids[256];
        const long n = ::syscall(kListMount, &request, ids, std::size(ids), 0);
        if (n < 0) {
            if (errno == ENOSYS) unknown = true;
            return 0;
        }
        for (long i = 0; i < n; ++i) {
            std::uint32_t number = 0;
            if (NumberOf(ids[i], number) && int(number) == id) return ids[i];
        }
        if (n < long(std::size(ids))) return 0;
        last = ids[n - 1];
    }
}

// The mount that holds an absolute path, as the mount table alone tells: the topmost of those on the
// longest mount point that contains it.
Mount HoldingEntry(const QString& path) {
    Mount best;
    if (!path.startsWith(u'/')) return best;
    const MountTable table = MountTable::Current();
    for (const MountEntry& e : table.Entries()) {
        const QString& point = e.mountPoint;
        const bool holds = point == QLatin1String("/") || path == point ||
                           (path.startsWith(point) && path.at(point.size()) == u'/');
        if (holds && point.size() >= best.point.size()) best = {point, e.mountId, e.device};
    }
    return best;
}

std::pair<QString, int> HoldingMount(const QString& path) {
    const Mount m = HoldingEntry(path);
    return {m.point, m.id};
}

}  // namespace

QString MountOf(const QString& path) { return HoldingMount(path).first; }

Mount MountHolding(const QString& path) {
    Mount mount = HoldingEntry(path);
    mount.unique = UniqueOf(mount.id);
    return mount;
}

bool StillMounted(const Mount& mount) {
    if (mount.IsNil()) return false;
    if (std::uint32_t id = 0; mount.unique != 0 && (!NumberOf(mount.unique, id) || int(id) != mount.id)) return false;
    const MountTable table = MountTable::Current();
    for (const MountEntry& e : table.Entries())
        if (e.mountId == mount.id && e.device == mount.device && e.mountPoint == mount.point) return true;
    return false;
}

Reply Run(const QStringList& paths, std::function<void()> ask) {
    // A disk is its mount, not its place: one mounted where a disk that does not answer was (that one
    // unmounted lazily, or mounted over) is asked on its own.
    QStringList mounts;
    for (const QString& path : paths)
        if (const auto [point, id] = HoldingMount(path); !point.isEmpty()) {
            const QString mount = point + u'\n' + QString::number(id);
            if (!mounts.contains(mount)) mounts << mount;
        }
    State& state = Shared();
    auto question = std::make_shared<Question>();
    const bool main = IsMainThread();
    const Clock::time_point until =
        Clock::now() + (!main ? Deadline() : MainThreadWaitNow());
    Clock::time_point now;
    // A disk that is answering another question is given the time that one has left, then asked again.
    for (;;) {
        std::shared_ptr<Question> busy;
        Clock::time_point since;
        {
            std::lock_guard lock(state.mutex);
            now = Clock::now();
            for (const QString& mount : mounts)
                if (const auto it = state.disks.find(mount); it != state.disks.end() && !busy) {
                    busy = it->second.question;
                    since = it->second.since;
                }
            if (!busy) {
                for (const QString& mount : mounts) state.disks[mount] = {now, question};
                break;
            }
        }
        std::unique_lock lock(busy->mutex);
        // One the main thread has stopped waiting for is not waited for again: a handler that asks the
        // disk several things would wait for each.
        const bool givenUp = busy->unwaited && !busy->done;
        if (givenUp ||
            !busy->answered.wait_until(lock, std::min(until, since + Deadline()), [&] { return busy->done; })) {
            busy->unwaited = true;
            lock.unlock();
            if (Clock::now() - since >= Deadline()) return Reply::Silent;
            if (main) LookAgainAt(since + Deadline());
            return Reply::Waiting;
        }
    }
    const auto answer = [question, mounts, ask = std::move(ask)] {
        ask();
        {
            // The disk is free for the next question before this one's asker is told.
            State& state = Shared();
            std::lock_guard lock(state.mutex);
            for (const QString& mount : mounts)
                if (const auto it = state.disks.find(mount); it != state.disks.end() && it->second.question == question)
                    state.disks.erase(it);
        }
        bool unwaited;
        {
            std::lock_guard lock(question->mutex);
            question->done = true;
            unwaited = question->unwaited;
        }
        question->answered.notify_all();
        if (unwaited) PostToMainThread(Changed);
    };
    try {
        // Never joined: a thread in the kernel on a disk that does not answer cannot be, and the
        // program ends without it.
        std::thread(answer).detach();
        ++AskedCount();
    } catch (const std::system_error&) {
        answer();  // no thread to spare: asked here, as before
        return Reply::Answered;
    }
    std::unique_lock lock(question->mutex);
    if (question->answered.wait_until(lock, until, [&] { return question->done; })) return Reply::Answered;
    question->unwaited = true;
    lock.unlock();
    if (!main) return Reply::Silent;
    SpendMainThread();
    LookAgainAt(now + Deadline());
    return Reply::Waiting;
}

Reply EachAnswers(const QStringList& paths) {
    QStringList asked;
    for (const QString& path : paths) {
        const QString mount = MountOf(path);
        if (asked.contains(mount)) continue;
        asked << mount;
        const Reply reply = Run({path}, [native = ToNative(path)] {
            struct stat st;
            (void)::lstat(native.constData(), &st);
        });
        if (reply != Reply::Answered) return reply;
    }
    return Reply::Answered;
}

namespace {

// `path` walked as the kernel walks it, each name looked at in turn and `..` stepping back from what
// is already walked (which holds no link), on the disk `disk` and the disks its folder lies within
// alone: the path with its first link replaced by what it leads to, the rest as it stands. Where no
// link is on its way, the path walked to its end; where a name cannot be looked at, or lies on another
// disk (not this question's), what is walked so far followed by the rest as it stands.
QByteArray OneLinkFollowed(const QByteArray& path, const QByteArray& disk, const std::vector<QByteArray>& points) {
    const auto within = [](const QByteArray& p, const QByteArray& point) {
        return point == "/" || p == point || (p.startsWith(point) && p.at(point.size()) == '/');
    };
    const auto onWay = [&](const QByteArray& p) {
        QByteArray holding = "/";
        for (const QByteArray& point : points)
            if (within(p, point) && point.size() > holding.size()) holding = point;
        return within(disk, holding);
    };
    const QList<QByteArray> parts = path.split('/');
    QByteArray done;  // "" stands for "/"
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QByteArray& part = parts[i];
        if (part.isEmpty() || part == ".") continue;
        QByteArray rest;
        for (qsizetype k = i + 1; k < parts.size(); ++k) rest += '/' + parts[k];
        if (part == "..") {
            done.truncate(std::max<qsizetype>(done.lastIndexOf('/'), 0));
            continue;
        }
        const QByteArray next = done + '/' + part;
        struct stat st;
        if (!onWay(next) || ::lstat(next.constData(), &st) != 0) return next + rest;
        if (S_ISLNK(st.st_mode)) {
            QByteArray target(PATH_MAX, '\0');
            const ssize_t n = ::readlink(next.constData(), target.data(), target.size());
            if (n <= 0 || n >= target.size()) return next + rest;
            target.truncate(n);
            return (target.startsWith('/') ? target : done + '/' + target) + rest;
        }
        done = next;
    }
    return done.isEmpty() ? QByteArray("/") : done;
}

}  // namespace

Reply AnswersThrough(const QString& path) {
    // Never cleaned by its text: a ".." after a link steps back from where the link leads.
    QString at = path;
    // As the kernel does, a chain of links is followed only so far: beyond, the path names nothing.
    for (int hop = 0; hop <= 40; ++hop) {
        std::vector<QByteArray> points;
        const MountTable table = MountTable::Current();
        for (const MountEntry& e : table.Entries()) points.push_back(ToNative(e.mountPoint));
        QByteArray followed;
        const Reply reply = Ask<QByteArray>(
            {at}, [native = ToNative(at), disk = ToNative(MountOf(at)), points] { return OneLinkFollowed(native, disk, points); },
            followed);
        if (reply != Reply::Answered) return reply;
        const QString next = FromNative(followed);
        if (next == at) return Reply::Answered;
        at = next;
    }
    return Reply::Answered;
}

}  // namespace DiskQuery
