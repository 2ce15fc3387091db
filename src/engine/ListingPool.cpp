#include "engine/ListingPool.h"

#include "engine/EngineListing.h"
#include "core/DiskCalls.h"
#include "core/MountId.h"
#include "core/NativeName.h"
#include "core/ProcessorSpread.h"
#include "fileops/RunDisks.h"
#include "system/NameRules.h"

#include "core/TemporaryName.h"
#include "helpers/FnctsState.h"

#include <QSet>

#include <algorithm>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

struct ListingPool::Job {
    enum class State { Queued, Reading, Done, Dropped };
    int parentFd = -1;
    QByteArray name;
    QByteArray place;
    State state = State::Queued;
    bool sendBelow = true;
    RawListing result;
    Below below;        // read through result.folderFd: settled before that folder closes
    bool sent = false;  // sent by a reader and not yet taken or cancelled
};

namespace {

// Listings read ahead that keep their folder open: enough for the walk's window at a few levels,
// few enough to leave the process's descriptors to the rest of the run.
constexpr int kKeptFolders = 128;
constexpr std::size_t kClosedTogether = 32;
// Subfolders of a listing read ahead by its reader: the walk enters the first of them soon
// after it enters the folder, sooner than a reader woken then could list it.
constexpr std::size_t kSentBelow = 8;
// Listings sent below and not yet taken, in the whole pool. Readers left to run far ahead in a
// large tree, in the order they found the folders, once took every kept folder from the listings
// the walk asked for itself (+11 % on 200,000 files); taking jobs in the walk's order, they read
// what it enters next whatever they hold, and may hold as many as are kept.
constexpr int kSentOutstanding = kKeptFolders;

}  // namespace

RawListing::~RawListing() {
    if (folderFd >= 0) ::close(folderFd);
}

RawListing::RawListing(RawListing&& other) noexcept
    : children(std::move(other.children)),
      marked(std::move(other.marked)),
      raw(other.raw),
      opened(other.opened),
      complete(other.complete),
      device(other.device),
      inode(other.inode),
      folderFd(other.TakeFolder()),
      mount(other.mount) {}

RawListing& RawListing::operator=(RawListing&& other) noexcept {
    if (this == &other) return *this;
    if (folderFd >= 0) ::close(folderFd);
    children = std::move(other.children);
    marked = std::move(other.marked);
    raw = other.raw;
    opened = other.opened;
    complete = other.complete;
    device = other.device;
    inode = other.inode;
    folderFd = other.TakeFolder();
    mount = other.mount;
    return *this;
}

int RawListing::TakeFolder() {
    const int fd = folderFd;
    folderFd = -1;
    return fd;
}

namespace {

// A folder this large has its children read by a few threads at once: the names come from one
// stream, but each child's state is a call of its own.
constexpr std::size_t kSharedReading = 4096;
constexpr std::size_t kNamesPerHelper = 2048;
constexpr std::size_t kMostHelpers = 3;

// The state of `name` in `dir`. At a name another disk is mounted on, the state the system keeps
// of that disk's top, never asked of the disk: a share that does not answer, mounted in a folder the
// run leaves alone, must not hold the listing of the folder around it.
int LookAt(int dir, const char* name, const std::vector<QByteArray>& mounted, struct stat& st) {
    if (mounted.empty() || std::find(mounted.begin(), mounted.end(), name) == mounted.end())
        return ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW);
    struct statx sx;
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC;
    if (::statx(dir, name, flags, STATX_BASIC_STATS, &sx) != 0) return -1;
    st = {};
    st.st_mode = sx.stx_mode;
    st.st_size = off_t(sx.stx_size);
    st.st_mtim = {sx.stx_mtime.tv_sec, long(sx.stx_mtime.tv_nsec)};
    st.st_ctim = {sx.stx_ctime.tv_sec, long(sx.stx_ctime.tv_nsec)};
    st.st_atim = {sx.stx_atime.tv_sec, long(sx.stx_atime.tv_nsec)};
    st.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    st.st_ino = ino_t(sx.stx_ino);
    st.st_nlink = nlink_t(sx.stx_nlink);
    st.st_uid = sx.stx_uid;
    st.st_gid = sx.stx_gid;
    return 0;
}

// Reads the state and makes the texts of names[from, to) in the folder `dir` into out[from, to)
// (a child gone meanwhile stays absent); false when a child could not be read or the run was
// stopped. A name that is its own key keeps one text for both, and the files share their
// extension texts.
bool ReadChildren(int dir, std::vector<QByteArray>& names, std::size_t from, std::size_t to,
                  const std::vector<QByteArray>& mounted, std::vector<RawListing::Child>& out) {
    QSet<QString> extensions;
    for (std::size_t i = from; i < to; ++i) {
        if (Fncts::ArretUrg) return false;
        QByteArray native;
        native.swap(names[i]);  // each raw name goes as its child is made
        struct stat st;
        {
            // A look that waits names the child: a disk mounted there since the walk began is its own.
            const DiskCalls::Mark call(dir, native);
            if (LookAt(dir, native.constData(), mounted, st) != 0) {
                if (errno == ENOENT) continue;  // gone since the folder was read
                return false;
            }
        }
        RawListing::Child& child = out[i];
        child.state = ItemState::FromStat(st);
        child.name = FromNative(native);
        const QString nfc = NameRules::NameKey(child.name);
        child.key = NameRules::CaselessOfKey(nfc);
        if (child.key == child.name) child.key = child.name;
        child.ext = S_ISDIR(st.st_mode) ? NameRules::Extension(nfc, true) : FileNameExtension(nfc);
        if (!child.ext.isEmpty()) {
            const auto known = extensions.constFind(child.ext);
            if (known != extensions.constEnd()) child.ext = *known;
            else extensions.insert(child.ext);
        }
    }
    return true;
}

}  // namespace

RawListing ReadOpenedFolder(int fd, const std::function<void(int)>& progress) {
    RawListing out;
    if (fd < 0) return out;
    // Gone before the descriptor closes: a number the system gives again must not name the call.
    std::optional<DiskCalls::Mark> call(std::in_place, fd);
    struct stat self;
    if (::fstat(fd, &self) != 0 || !S_ISDIR(self.st_mode)) {
        call.reset();
        ::close(fd);
        return out;
    }
    out.opened = true;
    out.device = std::uint64_t(self.st_dev);
    out.inode = std::uint64_t(self.st_ino);
    bool complete = true;
    std::vector<QByteArray> names;
    // The entries come straight from the system: a directory stream would check and flag the
    // descriptor again (three calls more a folder) and set a buffer aside for each folder.
    alignas(dirent64) char entries[16384];
    for (bool more = true; more;) {
        const ssize_t length = ::getdents64(fd, entries, sizeof entries);
        DiskCalls::Going();
        if (length < 0) {
            if (errno == EINTR) continue;
            complete = false;
            break;
        }
        more = length > 0;
        for (ssize_t at = 0; at < length;) {
            const auto* d = reinterpret_cast<const dirent64*>(entries + at);
            at += d->d_reclen;
            if (Fncts::ArretUrg) {
                complete = more = false;
                break;
            }
            const char* raw = d->d_name;
            if (std::strcmp(raw, ".") == 0 || std::strcmp(raw, "..") == 0) continue;
            if (TemporaryName::Marked(raw)) {
                out.marked.emplace_back(raw);
                continue;
            }
            if (progress) progress(out.raw);
            ++out.raw;
            names.emplace_back(raw);
        }
    }
    if (complete) {
        const std::vector<QByteArray> mounted = RunDisks::MountedIn(fd);
        const std::size_t helpers =
            names.size() < kSharedReading ? 0 : std::min(kMostHelpers, names.size() / kNamesPerHelper - 1);
        const std::size_t parts = helpers + 1;
        // One slot per name, filled where it stands: a large folder is never held twice.
        out.children.resize(names.size());
        std::vector<char> whole(parts, 0);
        std::vector<std::thread> threads;
        threads.reserve(helpers);
        const auto bound = [&](std::size_t part) { return names.size() * part / parts; };
        for (std::size_t part = 1; part < parts; ++part) {
            const auto readPart = [&, part] {
                whole[part] = ReadChildren(fd, names, bound(part), bound(part + 1), mounted, out.children);
            };
            try {
                threads.emplace_back(readPart);
            } catch (const std::system_error&) {
                readPart();  // no thread to spare: read here
            }
        }
        whole[0] = ReadChildren(fd, names, 0, bound(1), mounted, out.children);
        for (std::thread& t : threads) t.join();
        for (const char ok : whole) complete = complete && ok;
        out.children.erase(std::remove_if(out.children.begin(), out.children.end(),
                                          [](const RawListing::Child& c) { return !c.state.present; }),
                           out.children.end());
    }
    call.reset();
    ::close(fd);
    out.complete = complete;
    // In the order the walk takes names within each kind of item, so its own thread only has to
    // set the kinds apart.
    std::sort(out.children.begin(), out.children.end(), [](const RawListing::Child& a, const RawListing::Child& b) {
        if (a.key != b.key) return a.key < b.key;
        return a.name < b.name;
    });
    return out;
}

ListingPool::ListingPool(int threads) {
    if (threads < 1) return;
    threads_.reserve(size_t(threads));
    starting_ = threads > 1;
    // The walk starts one reader, which starts the others: making a thread costs its maker a
    // good part of a millisecond on some machines, which the walk's first folders then waited for.
    // Held until the first is in place, as that reader adds the others beside it.
    std::lock_guard lock(mutex_);
    threads_.push_back(ProcessorSpread::Spawn([this, threads] {
        std::vector<std::thread> others;
        try {
            others.reserve(size_t(threads - 1));
            for (int i = 1; i < threads; ++i) others.push_back(ProcessorSpread::Spawn([this] { Serve(); }));
        } catch (const std::exception&) {
            // Fewer readers: a folder nobody began is read by the walk itself. The pool's end
            // still waits for this start to be over, so nothing may leave it here.
        }
        {
            std::lock_guard lock(mutex_);
            for (std::thread& t : others) threads_.push_back(std::move(t));
            starting_ = false;
        }
        started_.notify_all();
        Serve();
    }));
}

ListingPool::~ListingPool() {
    {
        std::unique_lock lock(mutex_);
        ending_ = true;
        for (const auto& job : queue_) job->state = Job::State::Dropped;
        queue_.clear();
        started_.wait(lock, [this] { return !starting_; });
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
    for (const int fd : closing_) ::close(fd);
}

void ListingPool::CloseLater(int fd) {
    if (fd < 0) return;
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        closing_.push_back(fd);
        wake = closing_.size() >= kClosedTogether && idle_ > 0;
    }
    if (wake) work_.notify_one();
}

QByteArray ListingPool::PlaceBelow(const QByteArray& place, std::uint32_t rank) {
    // Big-endian, so that the bytes compare as the ranks do.
    const char bytes[4] = {char(rank >> 24), char(rank >> 16), char(rank >> 8), char(rank)};
    QByteArray below;
    below.reserve(place.size() + 4);
    below.append(place).append(bytes, 4);
    return below;
}

void ListingPool::Enqueue(std::shared_ptr<Job> job) {
    const auto at = std::upper_bound(queue_.begin(), queue_.end(), job->place,
                                     [](const QByteArray& place, const std::shared_ptr<Job>& queued) {
                                         return place < queued->place;
                                     });
    queue_.insert(at, std::move(job));
}

std::shared_ptr<ListingPool::Job> ListingPool::Submit(int parentFd, QByteArray name, QByteArray place) {
    std::vector<Request> one;
    one.push_back(Request{parentFd, std::move(name), std::move(place)});
    return std::move(Submit(std::move(one)).front());
}

std::vector<std::shared_ptr<ListingPool::Job>> ListingPool::Submit(std::vector<Request> requests) {
    std::vector<std::shared_ptr<Job>> jobs;
    jobs.reserve(requests.size());
    for (Request& r : requests) {
        auto job = std::make_shared<Job>();
        job->parentFd = r.parentFd;
        job->name = std::move(r.name);
        job->place = std::move(r.place);
        job->sendBelow = r.sendBelow;
        jobs.push_back(std::move(job));
    }
    std::size_t wake = 0;
    {
        std::lock_guard lock(mutex_);
        for (const std::shared_ptr<Job>& job : jobs) Enqueue(job);
        // A reader at work takes the next job itself before it waits again: waking one costs more
        // than the folder it would read.
        wake = std::min(jobs.size(), std::size_t(idle_));
    }
    for (std::size_t i = 0; i < wake; ++i) work_.notify_one();
    return jobs;
}

bool ListingPool::Take(const std::shared_ptr<Job>& job, RawListing& out, Below* below) {
    std::unique_lock lock(mutex_);
    Settle(*job);
    if (job->state == Job::State::Queued) {
        queue_.erase(std::find(queue_.begin(), queue_.end(), job));
        job->state = Job::State::Dropped;
        return false;
    }
    AwaitRead(lock, *job);
    if (job->state != Job::State::Done) return false;
    if (job->result.folderFd >= 0) --kept_;
    Below sent = std::exchange(job->below, {});
    out = std::move(job->result);
    job->state = Job::State::Dropped;
    lock.unlock();
    if (below) *below = std::move(sent);
    else CancelAll(sent);
    return true;
}

void ListingPool::CancelAll(Below& jobs) {
    for (auto& [name, job] : jobs)
        if (job) Cancel(job);
    jobs.clear();
}

void ListingPool::AwaitRead(std::unique_lock<std::mutex>& lock, const Job& job) {
    // The reader's calls are its own.
    const DiskCalls::Aside aside;
    ++waiting_;
    done_.wait(lock, [&job] { return job.state != Job::State::Reading; });
    --waiting_;
}

void ListingPool::Settle(Job& job) {
    if (!job.sent) return;
    job.sent = false;
    --sentOut_;
}

void ListingPool::Cancel(const std::shared_ptr<Job>& job) {
    std::unique_lock lock(mutex_);
    Settle(*job);
    if (job->state == Job::State::Queued) {
        queue_.erase(std::find(queue_.begin(), queue_.end(), job));
    } else {
        AwaitRead(lock, *job);
    }
    job->state = Job::State::Dropped;
    // The jobs sent below read through this listing's folder: they end before it closes.
    Below sent = std::exchange(job->below, {});
    if (!sent.empty()) {
        lock.unlock();
        CancelAll(sent);
        lock.lock();
    }
    if (job->result.folderFd >= 0) --kept_;
    // Let go of once the lock is: the walk waits for it.
    RawListing dropped = std::move(job->result);
    lock.unlock();
}

ListingPool::Below ListingPool::JobsBelow(const RawListing& listing, const QByteArray& place) const {
    Below jobs;
    if (listing.folderFd < 0 || !listing.complete) return jobs;
    // Ranked as the walk ranks the pairs of folders it enters: in listing order, among folders.
    std::uint32_t rank = 0;
    for (const RawListing::Child& c : listing.children) {
        if (jobs.size() >= kSentBelow) break;
        if (!S_ISDIR(c.state.kind)) continue;
        const std::uint32_t ranked = rank++;
        // Never ahead of the walk onto another file system (one it may never enter, slow to answer),
        // nor into a folder it leaves out, whose disks it never calls.
        if (c.state.device != listing.device || (leftOut_ && leftOut_(c.name))) continue;
        auto job = std::make_shared<Job>();
        job->place = PlaceBelow(place, ranked);
        job->parentFd = listing.folderFd;
        job->name = ToNative(c.name);
        jobs.emplace_back(job->name, job);
    }
    return jobs;
}

void ListingPool::Serve() {
    ProcessorSpread::GiveWay();
    std::unique_lock lock(mutex_);
    for (;;) {
        while (!ending_ && queue_.empty() && closing_.size() < kClosedTogether) {
            ++idle_;
            work_.wait(lock);
            --idle_;
        }
        if (ending_) return;
        if (closing_.size() >= kClosedTogether) {
            std::vector<int> fds;
            fds.swap(closing_);
            lock.unlock();
            for (const int fd : fds) ::close(fd);
            lock.lock();
            continue;
        }
        std::shared_ptr<Job> job = std::move(queue_.front());
        queue_.pop_front();
        job->state = Job::State::Reading;
        const bool keep = !job->name.isEmpty() && kept_ < kKeptFolders;
        // Jobs below are made only while there may be room for them.
        const bool sendBelow = sentOut_ < kSentOutstanding && job->sendBelow;
        if (keep) ++kept_;
        lock.unlock();
        int folder = -1, fd = -1;
        if (job->name.isEmpty()) {
            fd = ::fcntl(job->parentFd, F_DUPFD_CLOEXEC, 0);
        } else {
            const DiskCalls::Mark call(job->parentFd, job->name);
            fd = ::openat(job->parentFd, job->name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // Kept for the walk as opened; the reading goes through a description of its own, so
            // the kept one's position in the folder never moves.
            if (keep && fd >= 0) {
                folder = fd;
                fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            }
        }
        RawListing result = ReadOpenedFolder(fd, {});
        if (result.opened) {
            result.folderFd = folder;
            if (folder >= 0 && !MountId::At(folder, "", result.mount)) result.mount = 0;
        } else if (folder >= 0) {
            ::close(folder);
        }
        // Made before the lock is taken again: the walk waits for that lock.
        Below below = sendBelow ? JobsBelow(result, job->place) : Below();
        lock.lock();
        if (keep && result.folderFd < 0) --kept_;
        job->result = std::move(result);
        if (!ending_) {
            // As many as there is room for, the first ones: the walk enters them first.
            below.resize(std::min(below.size(), std::size_t(std::max(0, kSentOutstanding - sentOut_))));
            for (auto& sent : below) {
                sent.second->sent = true;
                Enqueue(sent.second);
            }
            sentOut_ += int(below.size());
            job->below = std::move(below);
        }
        job->state = Job::State::Done;
        const bool awaited = waiting_ > 0;
        const std::size_t wake = std::min(job->below.size(), std::size_t(idle_));
        const QByteArray name = OnRead ? job->name : QByteArray();
        // Woken under the lock, the walk would only wait for it again.
        lock.unlock();
        for (std::size_t i = 0; i < wake; ++i) work_.notify_one();
        done_.notify_all();
        if (awaited) ProcessorSpread::HandOver();
        if (OnRead) OnRead(name);
        lock.lock();
    }
}
