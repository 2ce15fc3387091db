#pragma once

#include "core/ItemState.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// What reading one folder found, before any rule of the walk is applied.
struct RawListing {
    // A child's name texts are made where it is read, so the walk's own thread only applies
    // its rules to them.
    struct Child {
        QString name;  // the on-disk name, losslessly (FromNative)
        QString key;   // the caseless comparison key
        QString ext;   // the extension as the walk shows it (a folder has one only as a package)
        ItemState state;
    };
    std::vector<Child> children;     // by caseless key, then name
    std::vector<QByteArray> marked;  // names carrying the temporary marker, never stat'ed
    int raw = 0;                     // children met, gone ones included, marked ones not
    bool opened = false;             // the folder could be opened
    bool complete = false;           // and was read to its end
    std::uint64_t device = 0, inode = 0;  // of the folder read
    // The folder read, kept open for the walk (-1: closed); closed with the listing. The mount
    // it lies on is then known too (0: unknown).
    int folderFd = -1;
    std::uint64_t mount = 0;

    RawListing() = default;
    ~RawListing();
    RawListing(RawListing&& other) noexcept;
    RawListing& operator=(RawListing&& other) noexcept;
    RawListing(const RawListing&) = delete;
    RawListing& operator=(const RawListing&) = delete;
    // Hands the kept folder over to the caller.
    int TakeFolder();
};

// Reads the folder open on `fd` (taken over and closed): readdir, then lstat of each child
// relative to it. `progress` (may be empty) runs before each child with the count so far.
RawListing ReadOpenedFolder(int fd, const std::function<void(int)>& progress);

// A few threads that read, ahead of the walk, the folders it is about to enter; the walk's
// decisions stay on its own thread. Lives for one run.
class ListingPool {
public:
    explicit ListingPool(int threads);
    ~ListingPool();
    ListingPool(const ListingPool&) = delete;
    ListingPool& operator=(const ListingPool&) = delete;

    struct Job;
    // Where a folder stands in the walk's order: its rank among the folders the walk enters at
    // each level, from the top, so that comparing two places as bytes says which folder the walk
    // enters first (a folder before everything below it). The top folders have an empty place.
    static QByteArray PlaceBelow(const QByteArray& place, std::uint32_t rank);
    // Reads `name` in the folder open on `parentFd` (an empty name: that folder itself), which
    // must stay open until the job is taken or cancelled. Readers take first the job whose
    // `place` comes first: the folder the walk will enter soonest.
    std::shared_ptr<Job> Submit(int parentFd, QByteArray name, QByteArray place = {});
    // Several at once: one lock, and no more readers woken than there are folders.
    struct Request {
        int parentFd;
        QByteArray name;
        QByteArray place;
        // Its reader may send the folders it finds below (false: the walk may leave them alone, as
        // "source completes target" leaves the target's own folders).
        bool sendBelow = true;
    };
    std::vector<std::shared_ptr<Job>> Submit(std::vector<Request> requests);
    // Listings of the subfolders of a folder read ahead, sent by its reader, by native name.
    using Below = std::vector<std::pair<QByteArray, std::shared_ptr<Job>>>;
    // The job's listing, waiting while a thread reads it. False when no thread had begun it:
    // it is dropped, and the caller reads the folder itself. A listing of a named folder may
    // keep that folder open for the caller (RawListing::folderFd); the listings its reader sent
    // for the folders in it, read through that descriptor, go to `below` (cancelled when null).
    bool Take(const std::shared_ptr<Job>& job, RawListing& out, Below* below = nullptr);
    // Drops the job; waits while a thread reads it, since that thread uses the parent folder.
    void Cancel(const std::shared_ptr<Job>& job);
    // Cancel for each job left in `jobs`, which ends empty.
    void CancelAll(Below& jobs);
    // Closes a folder the walk is done with on a reader, a few at a time (all of them by the end
    // of the pool): closing costs the walk's thread about as much as a look-up.
    void CloseLater(int fd);

    // Names of folders the walk leaves out (ignored by their names, say): no reader sends one below,
    // so no disk mounted under it is ever called. Set before the first job; over-cautious at worst.
    void LeaveOut(std::function<bool(const QString& name)> leftOut) { leftOut_ = std::move(leftOut); }

    // Runs on a reader once it has read a listing (with the name it was asked for); empty in the
    // program. Tests wait there for a listing to be ready.
    static inline std::function<void(const QByteArray& name)> OnRead;

private:
    void Serve();
    // Queues a job after those of places before or equal to its own (under the lock).
    void Enqueue(std::shared_ptr<Job> job);
    // Jobs for the first subfolders of a listing that kept its folder open, on its file system,
    // not yet queued.
    Below JobsBelow(const RawListing& listing, const QByteArray& place) const;
    // A job sent below leaves the count of those outstanding (under the lock).
    void Settle(Job& job);
    // Waits, counted among the waiting, while a reader reads the job (under the lock).
    void AwaitRead(std::unique_lock<std::mutex>& lock, const Job& job);

    std::mutex mutex_;
    std::condition_variable work_, done_;
    std::deque<std::shared_ptr<Job>> queue_;  // by place
    std::vector<std::thread> threads_;
    int idle_ = 0;     // readers waiting for work
    int waiting_ = 0;  // threads waiting for a listing being read
    int sentOut_ = 0;  // jobs sent below, not yet taken or cancelled
    int kept_ = 0;     // folders kept open in listings not yet taken
    std::vector<int> closing_;
    bool ending_ = false;
    // The first reader is still starting the others (threads_ is complete once it is false).
    bool starting_ = false;
    std::condition_variable started_;
    std::function<bool(const QString&)> leftOut_;
};
