#include "system/DiskQuery.h"

#include "core/MainThread.h"
#include "system/MountTable.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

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
    std::map<QString, Asked> disks;  // by mount point: the question each disk has not answered yet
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

}  // namespace

std::chrono::milliseconds Deadline() { return std::chrono::milliseconds(4000); }
std::chrono::milliseconds MainThreadWait() { return std::chrono::milliseconds(500); }

void SetOnChange(std::function<void()> onChange) {
    std::lock_guard lock(Shared().mutex);
    Shared().onChange = std::move(onChange);
}

QString MountOf(const QString& path) {
    if (!path.startsWith(u'/')) return QString();
    QString best;
    const MountTable table = MountTable::Current();
    for (const MountEntry& e : table.Entries()) {
        const QString& point = e.mountPoint;
        const bool holds = point == QLatin1String("/") || path == point ||
                           (path.startsWith(point) && path.at(point.size()) == u'/');
        if (holds && point.size() >= best.size()) best = point;
    }
    return best;
}

Reply Run(const QStringList& paths, std::function<void()> ask) {
    QStringList mounts;
    for (const QString& path : paths)
        if (const QString mount = MountOf(path); !mount.isEmpty() && !mounts.contains(mount)) mounts << mount;
    State& state = Shared();
    auto question = std::make_shared<Question>();
    const Clock::time_point now = Clock::now();
    {
        std::lock_guard lock(state.mutex);
        for (const QString& mount : mounts)
            if (const auto it = state.disks.find(mount); it != state.disks.end())
                return now - it->second.since >= Deadline() ? Reply::Silent : Reply::Waiting;
        for (const QString& mount : mounts) state.disks[mount] = {now, question};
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
    } catch (const std::system_error&) {
        answer();  // no thread to spare: asked here, as before
        return Reply::Answered;
    }
    const bool main = IsMainThread();
    std::unique_lock lock(question->mutex);
    if (question->answered.wait_for(lock, main ? MainThreadWait() : Deadline(), [&] { return question->done; }))
        return Reply::Answered;
    question->unwaited = true;
    lock.unlock();
    if (!main) return Reply::Silent;
    // Once the deadline has passed, what the window shows of that disk is looked at again.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline() - (Clock::now() - now));
        QTimer::singleShot(std::max(left, std::chrono::milliseconds(0)) + std::chrono::milliseconds(20), app, Changed);
    }
    return Reply::Waiting;
}

}  // namespace DiskQuery
