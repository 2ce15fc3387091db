#include "core/RenameNoReplace.h"

#include "core/RecordedMove.h"

#include "common/HostileWorld.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

using testsupport::onDisk;
using testsupport::rawNames;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

void SetTimes(const std::string& p, time_t seconds, long nsec) {
    const struct timespec t[2] = {{seconds, 0}, {seconds, nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), t, AT_SYMLINK_NOFOLLOW), 0) << p;
}

ino_t Inode(const std::string& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_ino;
}

// Every item below a folder (itself as ""): mode, modification date and content.
using Tree = std::map<std::string, std::tuple<mode_t, time_t, long, std::string>>;
Tree TreeOf(const std::string& top, const std::string& rel = "") {
    const std::string path = rel.empty() ? top : top + "/" + rel;
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    Tree tree;
    tree[rel] = {st.st_mode, st.st_mtim.tv_sec, st.st_mtim.tv_nsec,
                 S_ISREG(st.st_mode) ? testsupport::readFile(path) : std::string()};
    if (S_ISDIR(st.st_mode))
        for (const std::string& name : rawNames(path)) tree.merge(TreeOf(top, rel.empty() ? name : rel + "/" + name));
    return tree;
}

// A folder with files, a sub-folder and an empty one, with modes and dates of their own.
void MakeTree(const std::string& a) {
    writeFile(a + "/f.txt", "f");
    writeFile(a + "/sub/g.txt", "g");
    ASSERT_EQ(::mkdir((a + "/empty").c_str(), 0705), 0);
    ASSERT_EQ(::chmod((a + "/f.txt").c_str(), 0640), 0);
    ASSERT_EQ(::chmod((a + "/sub").c_str(), 0750), 0);
    SetTimes(a + "/f.txt", 1700000001, 123456789);
    SetTimes(a + "/sub/g.txt", 1700000003, 0);
    SetTimes(a + "/sub", 1700000005, 5);
    SetTimes(a + "/empty", 1700000007, 7);
    SetTimes(a, 1700000009, 9);
}

int Rename(const std::string& from, const std::string& to) {
    return RenameNoReplace(QByteArray::fromStdString(from), QByteArray::fromStdString(to));
}

// Counts the folders renamed as a whole, emptying them or not.
struct CountedFolderRenames {
    static inline std::atomic<int> count{0};
    explicit CountedFolderRenames(bool empties) {
        count = 0;
        if (empties) {
            SetFolderRenameStepForTests([](int dir, const char* name) {
                ++count;
                testsupport::EmptyRenamedFolder(dir, name);
            });
        } else {
            SetFolderRenameStepForTests([](int, const char*) { ++count; });
        }
    }
    ~CountedFolderRenames() { SetFolderRenameStepForTests({}); }
};

}  // namespace

// Each volume is probed once, by a scratch folder: where a renamed folder keeps its items a
// folder is renamed whole; where it loses them, item by item, with every mode, date and content.
TEST(RenameNoReplace, FoldersAreRenamedWholeOnlyWhereTheProbeShowsItSound) {
    for (const bool empties : {false, true}) {
        SCOPED_TRACE(empties ? "renamed folders emptied" : "renamed folders kept");
        // A verdict is forgotten when the mount table changes, as other tests' mounts make it do
        // (a mount and its unmount between two reads too): the counts are read only from a try the
        // table held still through, as the kernel tells it to a reader opened at its start.
        for (int attempt = 0;; ++attempt) {
            ASSERT_LT(attempt, 50) << "the mount table never held still";
            const int mounts = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
            ASSERT_GE(mounts, 0);
            const auto changed = [mounts] {
                struct pollfd p = {mounts, POLLPRI, 0};
                const bool yes = ::poll(&p, 1, 0) > 0 && (p.revents & (POLLPRI | POLLERR));
                ::close(mounts);
                return yes;
            };
            TempDir t;
            MakeTree(t / "a");
            MakeTree(t / "x");
            const Tree before = TreeOf(t / "a");
            const ino_t inode = Inode(t / "a");
            const CountedFolderRenames counted(empties);

            ASSERT_EQ(Rename(t / "a", t / "b"), 0);
            EXPECT_EQ(TreeOf(t / "b"), before);
            EXPECT_EQ(Inode(t / "b") == inode, !empties);
            const int first = counted.count;
            // Asked once: the next folder renamed on the volume is not probed again.
            ASSERT_EQ(Rename(t / "x", t / "b/x"), 0);
            EXPECT_EQ(TreeOf(t / "b/x"), before);
            const int second = counted.count;
            // A file is renamed as it always was.
            ASSERT_EQ(Rename(t / "b/f.txt", t / "b/h.txt"), 0);
            const int third = counted.count;
            EXPECT_EQ(rawNames(t.path()), std::set<std::string>{"b"});  // no scratch item left
            if (changed()) continue;
            EXPECT_EQ(first, empties ? 1 : 2);  // the probe's, then this one's
            EXPECT_EQ(second, empties ? 1 : 3);
            EXPECT_EQ(third, empties ? 1 : 3);
            break;
        }
    }
}

// A folder never lands over an item, and a move that fails midway puts back what it moved.
TEST(RenameNoReplace, AFolderMovedItemByItemIsAllOrNothing) {
    TempDir t;
    MakeTree(t / "a");
    writeFile(t / "a/z/locked/in.txt", "in");
    writeFile(t / "taken/keep.txt", "keep");
    const testsupport::FolderRenamesLoseContents emptied;
    const Tree before = TreeOf(t / "a"), taken = TreeOf(t / "taken");

    EXPECT_EQ(Rename(t / "a", t / "taken"), EEXIST);
    EXPECT_EQ(TreeOf(t / "taken"), taken);
    int err = 0;
    {
        // f.txt, empty/ and sub/ are moved before the folder that cannot be read is met.
        testsupport::Unprivileged nobody(t.path(), t / "a/z/locked");
        err = Rename(t / "a", t / "b");
    }
    EXPECT_EQ(err, EACCES);
    EXPECT_FALSE(onDisk(t / "b"));
    EXPECT_EQ(TreeOf(t / "a"), before);
    EXPECT_EQ(rawNames(t.path()), (std::set<std::string>{"a", "taken"}));
}

// The worker and the copy threads rename at once: every folder keeps its items.
TEST(RenameNoReplace, FoldersRenamedFromSeveralThreadsAtOnce) {
    TempDir t;
    constexpr int kThreads = 4;
    for (int i = 0; i < kThreads; ++i) MakeTree(t / ("a" + std::to_string(i)));
    const Tree before = TreeOf(t / "a0");
    const testsupport::FolderRenamesLoseContents emptied;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            const std::string a = t / ("a" + std::to_string(i)), b = t / ("b" + std::to_string(i));
            for (int round = 0; round < 3; ++round)
                if (Rename(a, b) != 0 || Rename(b, a) != 0) ++failures;
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(failures, 0);
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(TreeOf(t / ("a" + std::to_string(i))), before) << i;
}

namespace {

// Finishes every move whose record lies in `dir`, a move into `trash` included: EIO when one
// could not be finished, else 0.
int FinishMovesIn(const std::string& dir, const std::string& trash) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int err = 0;
    for (const std::string& name : rawNames(dir))
        if (TemporaryName::Judge(name.c_str()) == TemporaryName::Kind::Interrupted)
            if (FinishInterruptedMove(fd, QByteArray::fromStdString(name), {QByteArray::fromStdString(trash)}) !=
                RecordOutcome::Finished)
                err = EIO;
    ::close(fd);
    return err;
}

}  // namespace

// Killed after any change it makes on disk, a folder moved item by item (within its folder, to
// another folder, through a held name) holds each item once, where it was or where it goes, under
// no name of a leftover copy; its record then has it finished, even when that is killed too, with
// every content, mode and date.
TEST(RenameNoReplace, AMoveKilledAnywhereIsFinishedByItsRecord) {
    struct Case {
        const char* what;
        std::string to;
        bool held;
    };
    const Case cases[] = {{"within its folder", "b", false}, {"to another folder", "other/b", false},
                          {"through a held name", "b", true}};
    for (const Case& c : cases) {
        int k = 1;
        for (;; ++k) {
            SCOPED_TRACE(std::string(c.what) + ", killed after change " + std::to_string(k));
            TempDir t;
            MakeTree(t / "a");
            ASSERT_EQ(::mkdir((t / "other").c_str(), 0755), 0);
            const Tree before = TreeOf(t / "a");
            const std::multiset<std::string> files = testsupport::FileContents(t.path());
            const testsupport::FolderRenamesLoseContents emptied;
            // "other" stands for the run's trash folder.
            const int died = testsupport::DiesAtMoveStep(k, SIGKILL, [&] {
                if (!c.held) {
                    Rename(t / "a", t / c.to);
                    return;
                }
                const int dir = ::open(t.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
                RenameThroughHeld(dir, "a", "b");
            });
            ASSERT_GE(died, 0);
            // A record still being written may be left as a leftover, which a real run removes.
            for (const auto& [path, content] : testsupport::EveryItem(t.path()))
                if (TemporaryName::Judge(path.substr(path.rfind('/') + 1).c_str()) == TemporaryName::Kind::Stale) {
                    EXPECT_EQ(content.rfind("velutra move", 0), 0u) << path;
                    ::unlink((t.path() + path).c_str());
                }
            EXPECT_EQ(testsupport::FileContents(t.path()), files);
            ASSERT_GE(testsupport::DiesAtMoveStep(k, SIGKILL, [&] { FinishMovesIn(t.path(), t / "other"); }), 0);
            EXPECT_EQ(testsupport::FileContents(t.path()), files);
            EXPECT_EQ(FinishMovesIn(t.path(), t / "other"), 0);
            // Where the record was cut short, the move never began.
            const bool moved = !onDisk(t / "a");
            std::set<std::string> names = rawNames(t.path());
            names.merge(rawNames(t / "other"));
            EXPECT_EQ(names, (moved ? std::set<std::string>{"b", "other"} : std::set<std::string>{"a", "other"}));
            const Tree after = TreeOf(moved ? t / c.to : t / "a");
            EXPECT_EQ(after, before);
            if (died == 0) break;
        }
        EXPECT_GT(k, 10) << c.what;
    }
}
