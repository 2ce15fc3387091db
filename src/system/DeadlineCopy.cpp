#include "system/DeadlineCopy.h"

#include "core/DiskCalls.h"
#include "core/Exceptions.h"
#include "core/FolderItem.h"
#include "core/ProcessorSpread.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

QString DeadlineCopy::Done() { return QStringLiteral("Realise"); }
QString DeadlineCopy::Stopped() { return QStringLiteral("Annule"); }
QString DeadlineCopy::TimedOut() { return QString::fromUtf8("Annule (délai dépassé)"); }

QString DeadlineCopy::Run(const QString& source, const QString& destination, double timeoutSeconds) {
    return Run(source, destination, timeoutSeconds, nullptr, {});
}

QString DeadlineCopy::Run(const QString& source, const QString& destination, double timeoutSeconds,
                          const StopFlag* stop, const Clock& clock) {
    using namespace std::chrono;
    const Clock now = clock ? clock : Clock([] { return steady_clock::now(); });
    const double limit = timeoutSeconds > 0 ? std::min(timeoutSeconds, 1e9) : 0.0;
    const auto span = duration_cast<steady_clock::duration>(duration<double>(limit));
    const steady_clock::time_point deadline = now() + span;
    const steady_clock::time_point wallDeadline = steady_clock::now() + span;

    std::mutex m;
    std::condition_variable cv;
    bool finished = false;
    std::atomic<bool> abandon{false};
    std::atomic<bool> timedOut{false};
    QString result;

    // The copy itself watches the deadline between pieces of work, so it ends soon after it.
    const std::function<bool()> shouldStop = [&] {
        if (OnPiece) OnPiece();
        if (abandon || (stop && *stop)) return true;
        if (now() >= deadline) {
            timedOut = true;
            return true;
        }
        return false;
    };

    // The copying thread works for the caller's run and marks each of its own calls: the watch
    // times each of them, never the whole copy, and one that hangs names its disk.
    std::thread worker = ProcessorSpread::Spawn([&] {
        QString text;
        try {
            FolderItem(source).CopyTo(FolderItem(destination), shouldStop);
            text = Done();
        } catch (const IOException& e) {
            if (e.ErrorNumber() == ECANCELED)
                text = timedOut ? TimedOut() : Stopped();
            else
                text = QString::fromUtf8("Err n° %1").arg(e.ErrorNumber() != 0 ? e.ErrorNumber() : -1);
        } catch (const RuntimeException& e) {
            text = QString::fromUtf8("Err n° %1").arg(e.ErrorNumber() != 0 ? e.ErrorNumber() : -1);
        } catch (...) {
            text = QString::fromUtf8("Err n° -1");
        }
        std::lock_guard lock(m);
        result = text;
        finished = true;
        cv.notify_all();
    });

    {
        const DiskCalls::Aside aside;  // the copying thread's calls are its own
        std::unique_lock lock(m);
        // Past the deadline the copy is told to give up; it then removes what it wrote.
        if (!cv.wait_until(lock, wallDeadline, [&] { return finished; })) {
            timedOut = true;
            abandon = true;
        }
        cv.wait(lock, [&] { return finished; });
    }
    worker.join();
    return result;
}
