#include "common/TestSupport.h"
#include "engine/ListingPool.h"
#include "core/FolderItem.h"
#include "core/NativeName.h"
#include "system/NameRules.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>
#include <string>

namespace {

// A folder read whole, whether one thread reads it or (a large one) several share its children:
// every child once, with its own state and texts, in key order, our temporaries apart.
TEST(ListingTest, EveryChildOnceInKeyOrderWhateverTheFolderSize) {
    for (const int files : {3, 9000}) {
        SCOPED_TRACE(files);
        testsupport::TempDir t;
        const std::string dir = t / "F";
        ::mkdir(dir.c_str(), 0755);
        std::set<std::string> expected;
        for (int i = 0; i < files; ++i) {
            // Mixed case and an accent, so the key order is not the byte order.
            const std::string name = (i % 2 ? "B" : "a") + std::to_string(i) + (i % 3 ? "" : "\xc3\xa9") + ".txt";
            const int fd = ::open((dir + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, name.data(), name.size()), ssize_t(name.size()));
            ::close(fd);
            expected.insert(name);
        }
        ::mkdir((dir + "/sub").c_str(), 0755);
        expected.insert("sub");
        const QByteArray temp = QByteArray(FolderItem::TemporaryMarker) + "left";
        testsupport::writeFile(dir + "/" + temp.toStdString(), "x");

        const RawListing raw = ReadOpenedFolder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), {});
        ASSERT_TRUE(raw.opened);
        EXPECT_TRUE(raw.complete);
        EXPECT_EQ(raw.raw, files + 1);
        ASSERT_EQ(raw.marked.size(), 1u);
        EXPECT_EQ(raw.marked.front(), temp);
        std::set<std::string> seen;
        for (std::size_t i = 0; i < raw.children.size(); ++i) {
            const RawListing::Child& c = raw.children[i];
            const std::string name = ToNative(c.name).toStdString();
            EXPECT_TRUE(seen.insert(name).second) << name;
            EXPECT_EQ(c.key, NameRules::NameKeyCaseless(c.name));
            if (name == "sub") {
                EXPECT_EQ(c.state.kind, std::uint32_t(S_IFDIR));
            } else {
                EXPECT_EQ(c.state.kind, std::uint32_t(S_IFREG));
                EXPECT_EQ(c.state.size, std::int64_t(name.size()));
                EXPECT_EQ(c.ext, QStringLiteral(".txt"));
            }
            if (i > 0) {
                EXPECT_LT(raw.children[i - 1].key, c.key);
            }
        }
        EXPECT_EQ(seen, expected);
    }
}

// Folders handed to the readers to close are all closed by the end of the pool, however few.
TEST(ListingTest, FoldersLeftToTheReadersAreClosedByTheEnd) {
    testsupport::TempDir t;
    for (const int count : {1, 70}) {
        std::vector<int> fds;
        {
            ListingPool pool(2);
            for (int i = 0; i < count; ++i) {
                fds.push_back(::open(t.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                ASSERT_GE(fds.back(), 0);
                pool.CloseLater(fds.back());
            }
        }
        for (const int fd : fds) EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << count;
    }
}

// The process's threads, by id.
std::set<std::string> Threads() {
    std::set<std::string> ids;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ids.insert(e->d_name);
        ::closedir(d);
    }
    return ids;
}

// The threads made since `before` that are still there, Qt's own pooled ones aside: they come and
// go with the toolkit's work whatever the pool does, and take their name just after they start.
int ThreadsLeft(const std::set<std::string>& before) {
    int n = 0;
    for (const std::string& id : Threads()) {
        if (before.count(id)) continue;
        std::ifstream comm("/proc/self/task/" + id + "/comm");
        std::string name;
        if (std::getline(comm, name) && name != "Thread (pooled)") ++n;
    }
    return n;
}

// The first reader starts the others: a pool ended while they are being started still ends
// every one of them, with or without work queued.
TEST(ListingTest, APoolEndedAsItStartsEndsEveryReader) {
    testsupport::TempDir t;
    const int top = ::open(t.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(top, 0);
    const std::set<std::string> threads = Threads();
    for (int i = 0; i < 40; ++i) {
        ListingPool pool(4);
        if (i % 2) pool.Submit(top, QByteArray());
    }
    EXPECT_TRUE(testsupport::waitFor([&] { return ThreadsLeft(threads) == 0; }, std::chrono::seconds(2)))
        << ThreadsLeft(threads);
    ::close(top);
}

int OpenDescriptors() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d)) ++n;
        ::closedir(d);
    }
    return n;
}

// Counts the listings the readers have read, by name, for the tests to wait on.
struct ReadCounts {
    std::mutex mutex;
    std::map<std::string, int> counts;
    ReadCounts() {
        ListingPool::OnRead = [this](const QByteArray& name) {
            std::lock_guard lock(mutex);
            ++counts[name.toStdString()];
        };
    }
    ~ReadCounts() { ListingPool::OnRead = nullptr; }
    int Of(const std::string& name) {
        std::lock_guard lock(mutex);
        return counts[name];
    }
    // Submits `name` and takes its listing once a reader has read it.
    bool Take(ListingPool& pool, int parentFd, const std::string& name, RawListing& raw, ListingPool::Below* below) {
        const int before = Of(name);
        const auto job = pool.Submit(parentFd, QByteArray::fromStdString(name));
        if (!testsupport::waitFor([&] { return Of(name) > before; })) return false;
        return pool.Take(job, raw, below);
    }
};

// A named folder's reader also sends the listings of its first subfolders: taken with the
// folder, they list those subfolders through it; left untaken (the listing taken alone, or
// cancelled), they end before the folder closes and leave no descriptor open.
TEST(ListingTest, ListingsOfSubfoldersComeWithTheirFolder) {
    testsupport::TempDir t;
    const std::string a = t / "A";
    ::mkdir(a.c_str(), 0755);
    for (const char* sub : {"s1", "s2"}) ::mkdir((a + "/" + sub).c_str(), 0755);
    testsupport::writeFile(a + "/s1/x", "x");
    testsupport::writeFile(a + "/f", "f");
    const int top = ::open(t.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(top, 0);
    const int before = OpenDescriptors();
    {
        ReadCounts reads;
        ListingPool pool(2);
        RawListing raw;
        ListingPool::Below below;
        ASSERT_TRUE(reads.Take(pool, top, "A", raw, &below));
        EXPECT_GE(raw.folderFd, 0);
        std::vector<std::string> names;
        for (const auto& [name, job] : below) names.push_back(name.toStdString());
        EXPECT_EQ(names, (std::vector<std::string>{"s1", "s2"}));
        ASSERT_TRUE(testsupport::waitFor([&] { return reads.Of("s1") == 1 && reads.Of("s2") == 1; }));
        for (auto& [name, job] : below) {
            RawListing sub;
            ASSERT_TRUE(pool.Take(job, sub));
            EXPECT_EQ(sub.children.size(), name == "s1" ? 1u : 0u) << name.toStdString();
        }

        // Taken alone or cancelled, before or after its reader sent the subfolders' listings.
        for (const bool cancel : {false, true}) {
            for (const bool read : {false, true}) {
                const int readBefore = reads.Of("A");
                const auto job = pool.Submit(top, "A");
                if (read) {
                    ASSERT_TRUE(testsupport::waitFor([&] { return reads.Of("A") > readBefore; }));
                }
                RawListing alone;
                if (cancel) pool.Cancel(job);
                else pool.Take(job, alone);
            }
        }
    }
    EXPECT_EQ(OpenDescriptors(), before);
    ::close(top);
}

// The readers never hold more than 128 listings sent below and not yet taken; where a listing finds
// less room than subfolders, it sends its first ones. Once those are settled, listings send again.
// A subfolder on another file system is never sent.
TEST(ListingTest, ListingsSentBelowAreBounded) {
    testsupport::TempDir t;
    constexpr int kFolders = 19;  // 18 of them send 7 each, the last one only 2
    for (int i = 0; i < kFolders; ++i) {
        const std::string a = t / ("A" + std::to_string(i));
        ::mkdir(a.c_str(), 0755);
        for (int k = 0; k < 7; ++k) ::mkdir((a + "/s" + std::to_string(k)).c_str(), 0755);
    }
    const int top = ::open(t.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(top, 0);
    {
        ReadCounts reads;
        ListingPool pool(2);
        std::vector<RawListing> raws(kFolders);
        std::vector<ListingPool::Below> belows(kFolders);
        std::size_t sent = 0;
        for (int i = 0; i < kFolders; ++i) {
            ASSERT_TRUE(reads.Take(pool, top, "A" + std::to_string(i), raws[size_t(i)], &belows[size_t(i)]));
            sent += belows[size_t(i)].size();
        }
        std::vector<std::string> last;
        for (const auto& [name, job] : belows.back()) last.push_back(name.toStdString());
        EXPECT_EQ(last, (std::vector<std::string>{"s0", "s1"}));
        EXPECT_EQ(sent, 128u);
        for (ListingPool::Below& below : belows) pool.CancelAll(below);
        RawListing again;
        ListingPool::Below below;
        ASSERT_TRUE(reads.Take(pool, top, "A0", again, &below));
        EXPECT_EQ(below.size(), 7u);
        pool.CancelAll(below);

        // /dev holds mounted file systems of its own (pts, shm) beside plain folders: only the
        // folders on its own device are sent.
        const int root = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(root, 0);
        struct stat dev {};
        ASSERT_EQ(::lstat("/dev", &dev), 0);
        RawListing listed;
        ListingPool::Below sentDev;
        ASSERT_TRUE(reads.Take(pool, root, "dev", listed, &sentDev));
        for (const auto& [name, job] : sentDev) {
            struct stat st {};
            ASSERT_EQ(::lstat(("/dev/" + name.toStdString()).c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode) && st.st_dev == dev.st_dev) << name.toStdString();
        }
        pool.CancelAll(sentDev);
        ::close(root);
    }
    ::close(top);
}

// Readers take first the job whose place in the walk's order comes first, not the one queued first:
// a folder's place comes after its parent's and before its parent's next sibling's.
TEST(ListingTest, ReadersTakeFirstTheFolderTheWalkEntersFirst) {
    testsupport::TempDir t;
    for (const char* name : {"busy", "a", "b", "c", "d"}) ::mkdir((t / name).c_str(), 0755);
    const int top = ::open(t.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(top, 0);
    std::mutex mutex;
    std::condition_variable released;
    bool go = false;
    std::vector<std::string> order;
    ListingPool::OnRead = [&](const QByteArray& name) {
        std::unique_lock lock(mutex);
        order.push_back(name.toStdString());
        // The one reader is held on its first folder while the others are queued.
        released.wait(lock, [&] { return go || name != "busy"; });
    };
    // Unhooked on every way out: a failed check must not leave later tests a hook into this frame.
    const std::shared_ptr<void> unhook(nullptr, [](void*) { ListingPool::OnRead = nullptr; });
    const auto release = [&] {
        {
            std::lock_guard lock(mutex);
            go = true;
        }
        released.notify_all();
    };
    {
        ListingPool pool(1);
        // Released on every way out, before the pool ends, so a failed check never leaves the reader held.
        const std::shared_ptr<void> releasing(nullptr, [&](void*) { release(); });
        const auto busy = pool.Submit(top, "busy", ListingPool::PlaceBelow({}, 0));
        ASSERT_TRUE(testsupport::waitFor([&] {
            std::lock_guard lock(mutex);
            return !order.empty();
        }));
        const QByteArray one = ListingPool::PlaceBelow({}, 1);
        auto jobs = pool.Submit({{top, "d", ListingPool::PlaceBelow({}, 2)},
                                 {top, "c", ListingPool::PlaceBelow(one, 5)},
                                 {top, "a", one},
                                 {top, "b", ListingPool::PlaceBelow(one, 4)}});
        release();
        ASSERT_TRUE(testsupport::waitFor([&] {
            std::lock_guard lock(mutex);
            return order.size() == 5;
        }));
        RawListing raw;
        for (const auto& job : jobs) EXPECT_TRUE(pool.Take(job, raw));
        EXPECT_TRUE(pool.Take(busy, raw));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"busy", "a", "b", "c", "d"}));
    ::close(top);
}

}  // namespace
