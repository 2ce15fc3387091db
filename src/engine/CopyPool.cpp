#include "engine/CopyPool.h"

#include "core/DiskCalls.h"
#include "core/Exceptions.h"
#include "core/NativeName.h"
#include "core/ProcessorSpread.h"
#include "core/RunLife.h"
#include "core/TemporaryName.h"
#include "fileops/RunDisks.h"
#include "helpers/FnctsState.h"
#include "system/CopyHelper.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

struct CopyPool::Job {
    enum class State { Queued, Copying, Done, Dropped };
    FolderItem source, destFolder;
    ItemState listed;
    bool wholeFolder = false;
    State state = State::Queued;
    ReadyCopy result;
};

namespace {

ReadyCopy MakeCopy(const FolderItem& source, const FolderItem& destFolder, const ItemState& listed) {
    const DiskCalls::Mark call(destFolder.NativeBytes());
    ReadyCopy ready;
    // Nothing is written for a run given up (its worker never takes it), nor ahead on a side whose
    // disk has gone: its turn says so.
    if (RunLife::GivenUp()) {
        ready.code = QStringLiteral("Annule");
        return ready;
    }
    if (!RunDisks::Holds(destFolder)) {
        ready.code = CopyHelper::ErrCode(ENODEV);
        return ready;
    }
    try {
        const QString temp = FromNative(TemporaryName::Make());
        ready.before = SourceRecord::Take(source);
        // Nor is anything read that the source's path leads to now instead of what the walk listed,
        // unless it is still in the walk's folder on its mount (a file saved anew since): another
        // disk or folder mounted over the source's fails it at its turn, and stops the run.
        if (!SourceRecord::Listed(ready.before, listed) && !RunDisks::Reaches(source)) {
            ready.code = CopyHelper::ErrCode(EAGAIN);
            return ready;
        }
        ready.folder = OpenCopyFolder(destFolder);
        if (!ready.folder) {
            ready.code = CopyHelper::ErrCode(errno != 0 ? errno : 1);
            return ready;
        }
        ready.tempName = temp;
        source.CopyInto(FdOf(ready.folder), ToNative(temp), [] { return Fncts::ArretUrg.load(); },
                        &ready.before.Top());
        ready.code = QStringLiteral("Realise");
        if (CopyPool::OnCopied) CopyPool::OnCopied(source);
    } catch (const RuntimeException& e) {
        // A failed copy removed what it wrote.
        ready.tempName.clear();
        ready.code = CopyHelper::ErrCode(e.ErrorNumber() != 0 ? int(e.ErrorNumber()) : 1);
    } catch (...) {
        ready.code = QStringLiteral("Annule");
    }
    return ready;
}

}  // namespace

CopyPool::CopyPool(int folderThreads) : folderThreads_(folderThreads) {}

void CopyPool::StartServing(bool folders) {
    bool& started = folders ? foldersServed_ : filesServed_;
    if (started) return;
    started = true;
    try {
        for (int i = 0; i < (folders ? folderThreads_ : 1); ++i)
            threads_.push_back(ProcessorSpread::Spawn([this, folders] { Serve(folders); }));
    } catch (const std::system_error&) {
        // No thread to spare: a job nobody began is made by the thread that takes it.
    }
}

CopyPool::~CopyPool() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
        for (auto* queue : {&files_, &folders_}) {
            for (const auto& job : *queue) job->state = Job::State::Dropped;
            queue->clear();
        }
    }
    fileWork_.notify_all();
    folderWork_.notify_all();
    for (std::thread& t : threads_) t.join();
}

std::deque<std::shared_ptr<CopyPool::Job>>& CopyPool::QueueOf(const Job& job) {
    return job.wholeFolder ? folders_ : files_;
}

std::shared_ptr<CopyPool::Job> CopyPool::Submit(const FolderItem& source, const FolderItem& destFolder,
                                                bool wholeFolder, const ItemState& listed) {
    auto job = std::make_shared<Job>();
    job->source = source;
    job->destFolder = destFolder;
    job->listed = listed;
    job->wholeFolder = wholeFolder;
    {
        std::lock_guard lock(mutex_);
        // A run that copies nothing starts no copying thread.
        StartServing(wholeFolder);
        QueueOf(*job).push_back(job);
    }
    (wholeFolder ? folderWork_ : fileWork_).notify_one();
    return job;
}

bool CopyPool::Settle(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Job>& job) {
    if (job->state == Job::State::Queued) {
        auto& queue = QueueOf(*job);
        queue.erase(std::find(queue.begin(), queue.end(), job));
        return true;
    }
    ++waiting_;
    const DiskCalls::Aside aside;  // the copier's calls are its own
    done_.wait(lock, [&job] { return job->state != Job::State::Copying; });
    --waiting_;
    return false;
}

ReadyCopy CopyPool::Take(const std::shared_ptr<Job>& job) {
    std::unique_lock lock(mutex_);
    if (Settle(lock, job)) {
        // Not begun yet: made here, by the thread that waits for it anyway.
        job->state = Job::State::Dropped;
        lock.unlock();
        return MakeCopy(job->source, job->destFolder, job->listed);
    }
    ReadyCopy out;
    if (job->state == Job::State::Done) out = std::move(job->result);
    else out.code = QStringLiteral("Annule");
    job->state = Job::State::Dropped;
    return out;
}

void CopyPool::Cancel(const std::shared_ptr<Job>& job) {
    std::unique_lock lock(mutex_);
    Settle(lock, job);
    const QString temp = job->state == Job::State::Done ? job->result.tempName : QString();
    const CopyFolder folder = std::move(job->result.folder);
    job->state = Job::State::Dropped;
    job->result = ReadyCopy();
    lock.unlock();
    // A worker given up on writes nothing more: the next run clears what it left.
    if (!RunLife::GivenUp()) RemoveTemporaryThere(folder, temp);
}

void CopyPool::Serve(bool folders) {
    ProcessorSpread::GiveWay();
    auto& queue = folders ? folders_ : files_;
    auto& work = folders ? folderWork_ : fileWork_;
    std::unique_lock lock(mutex_);
    for (;;) {
        work.wait(lock, [this, &queue] { return ending_ || !queue.empty(); });
        if (ending_) return;
        std::shared_ptr<Job> job = std::move(queue.front());
        queue.pop_front();
        job->state = Job::State::Copying;
        lock.unlock();
        ReadyCopy result = MakeCopy(job->source, job->destFolder, job->listed);
        lock.lock();
        job->result = std::move(result);
        job->state = Job::State::Done;
        const bool awaited = waiting_ > 0;
        lock.unlock();
        done_.notify_all();
        if (awaited) ProcessorSpread::HandOver();
        lock.lock();
    }
}
