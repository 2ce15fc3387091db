#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <sys/types.h>

// What the program must know of a disk is asked on a thread of its own, with a deadline: a disk that
// stops answering (a stopped FUSE server, a share whose server left, a dying stick) holds that thread,
// never the one that asks, and above all never the window's.
namespace DiskQuery {

// Answered: the disk answered in time. Waiting: not yet, and its deadline has not passed. Silent: it
// has not answered by its deadline.
enum class Reply { Answered, Waiting, Silent };

// How long a disk is given before it is said not to answer, at a press, in the batch and during a run:
// a USB disk that has spun down takes several seconds to spin up again and the kernel retries it, and a
// share whose link stalls answers once its client has reconnected. A slow disk is not a gone one.
inline constexpr std::chrono::milliseconds kDeadline{20000};
// kDeadline.
std::chrono::milliseconds Deadline();
// Tests stand for a work that lasts several deadlines with a shorter one (0: kDeadline again).
void SetDeadlineForTests(std::chrono::milliseconds deadline);
// How long the main thread waits for an answer: a window that waited longer would no longer answer.
std::chrono::milliseconds MainThreadWait();
// How long the main thread may wait for a disk now: MainThreadWait(), or a moment once a disk has made it
// wait that out in this pass of its event loop. A wait of its own that ran out says so (MainThreadSpend).
std::chrono::milliseconds MainThreadWaitNow();
void MainThreadSpend();

// Runs `ask` on a thread of its own; `paths` name what it reaches, whose disks are found in the mount
// table alone. The main thread waits at most MainThreadWait() for it and the other questions of one pass
// of its event loop, any other thread Deadline(). While a disk has not answered one question, no other
// is put to it: the reply is then Waiting or Silent at once. `ask` owns what it uses (it may outlive the
// caller) and never throws.
Reply Run(const QStringList& paths, std::function<void()> ask);

// The same for a question with an answer, written to `answer` only when the reply is Answered.
template <class T>
Reply Ask(const QStringList& paths, std::function<T()> ask, T& answer) {
    auto slot = std::make_shared<std::optional<T>>();
    const Reply reply = Run(paths, [slot, ask = std::move(ask)] { *slot = ask(); });
    if (reply == Reply::Answered && *slot) answer = std::move(**slot);
    return reply;
}

// Each disk of `paths` asked on its own (whether the path is there): Answered when every one has answered,
// else the reply of the first that has not. A question that reaches several disks is put only once each
// answers: one that does not would otherwise hold the questions of the others until it does.
Reply EachAnswers(const QStringList& paths);

// Whether the disk `path` leads to answers, its links followed: each link on the way is read on the disk
// that holds it, and what it leads to is asked of the disk there, so a link onto a disk that does not
// answer is said so, and no question on the disk the link lies on waits for that one.
Reply AnswersThrough(const QString& path);

// How many questions have been put to the disks since the start, each on a thread of its own.
std::uint64_t Questions();

// Called on the main thread once a question the main thread stopped waiting for has its answer or its
// deadline has passed: what was shown of that disk may have changed.
void SetOnChange(std::function<void()> onChange);

// The mount point of the disk holding an absolute path, read from the mount table alone ("" for none).
QString MountOf(const QString& path);

// A disk as the kernel knows its mount: where it is mounted, which mount it is and the device it
// mounts. Another disk mounted at the same place, or the same one plugged in again, is another mount,
// even where the kernel hands it the number and device of the one just gone: its unique id tells them
// apart where the kernel gives one.
struct Mount {
    QString point;  // "" for none
    int id = -1;
    dev_t device = 0;
    std::uint64_t unique = 0;  // the kernel's id of the mount that is never given again (0: none)

    bool IsNil() const { return point.isEmpty(); }
    bool operator==(const Mount&) const = default;
};
// The mount holding an absolute path, from the mount table alone (Nil for none).
Mount MountHolding(const QString& path);
// Whether the mount table still holds that very mount. Never asks a disk.
bool StillMounted(const Mount& mount);

}  // namespace DiskQuery
