#pragma once

#include "fileops/ReadyCopy.h"
#include "framework/FolderItem.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Threads that copy new files ahead of the walk, so that the files of a folder are written while
// the walk's thread judges and places the ones before; every check, placing and journal line
// stays on the walk's thread, in its order. Lives for one run.
class CopyPool {
public:
    explicit CopyPool(int threads);
    // Drops what has not begun and waits for what has; Cancel every job still held first.
    ~CopyPool();
    CopyPool(const CopyPool&) = delete;
    CopyPool& operator=(const CopyPool&) = delete;

    struct Job;
    std::shared_ptr<Job> Submit(const FolderItem& source, const FolderItem& destFolder);
    // The job's copy, waiting while a thread makes it; its temporary is then the caller's.
    ReadyCopy Take(const std::shared_ptr<Job>& job);
    // Drops the job: waits while a thread copies it, then removes what it wrote.
    void Cancel(const std::shared_ptr<Job>& job);

    // Runs on the copying thread once a copy has been written; empty in the program. Tests
    // hold a copy there to see what a stop does to the jobs around it.
    static inline std::function<void(const FolderItem& source)> OnCopied;

private:
    void Serve();

    std::mutex mutex_;
    std::condition_variable work_, done_;
    std::deque<std::shared_ptr<Job>> queue_;
    std::vector<std::thread> threads_;
    bool ending_ = false;
};
