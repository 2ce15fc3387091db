#pragma once

#include "fileops/ReadyCopy.h"
#include "core/FolderItem.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Threads that copy new items ahead of the walk, so that they are written while the walk's thread
// judges and places the ones before; every check, placing and journal line stays on the walk's
// thread, in its order. Folders copied whole are made several at once; files one at a time, as
// every name made in a folder takes that folder's lock. Lives for one run.
class CopyPool {
public:
    // One thread for files, folderThreads for folders, each kind started at its first job.
    explicit CopyPool(int folderThreads);
    // Drops what has not begun and waits for what has; Cancel every job still held first.
    ~CopyPool();
    CopyPool(const CopyPool&) = delete;
    CopyPool& operator=(const CopyPool&) = delete;

    struct Job;
    // wholeFolder: the source is a folder copied with all it holds; listed: the source as the walk
    // listed it, the only item the copy may read.
    std::shared_ptr<Job> Submit(const FolderItem& source, const FolderItem& destFolder, bool wholeFolder,
                                const ItemState& listed);
    // The job's copy, waiting while a thread makes it; its temporary is then the caller's.
    ReadyCopy Take(const std::shared_ptr<Job>& job);
    // Drops the job: waits while a thread copies it, then removes what it wrote.
    void Cancel(const std::shared_ptr<Job>& job);

    // Runs on the copying thread once a copy has been written; empty in the program. Tests
    // hold a copy there to see what a stop does to the jobs around it.
    static inline std::function<void(const FolderItem& source)> OnCopied;

private:
    void Serve(bool folders);
    // Starts the threads of one kind of job at its first job (under the lock).
    void StartServing(bool folders);
    std::deque<std::shared_ptr<Job>>& QueueOf(const Job& job);
    // Takes a job not begun off its queue (true), or waits until a begun one is finished.
    bool Settle(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Job>& job);

    std::mutex mutex_;
    std::condition_variable fileWork_, folderWork_, done_;
    std::deque<std::shared_ptr<Job>> files_, folders_;
    std::vector<std::thread> threads_;
    int folderThreads_;
    bool filesServed_ = false, foldersServed_ = false;
    int waiting_ = 0;  // threads waiting for a copy being made
    bool ending_ = false;
};
