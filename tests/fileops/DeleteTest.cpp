#include "fileops/FileopsTestSupport.h"

#include "core/FolderItem.h"
#include "core/RunLife.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

using testsupport::onDisk;
using testsupport::rawNames;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

using DeleteTest = FileopsTest;

TEST_F(DeleteTest, WithoutTrashTheItemIsDeletedForGood) {
    writeFile(tmp / "d/Tree/a/b", "b");
    ::symlink(tmp.path().c_str(), (tmp / "d/Tree/up").c_str());  // removed as a link, never followed
    EXPECT_FALSE(app().DeleteFileOrFolder(F("d/Tree"), FolderItem(), false));
    EXPECT_FALSE(onDisk(tmp / "d/Tree"));
    EXPECT_TRUE(onDisk(tmp / "d"));
    EXPECT_FALSE(Fncts::ArretUrg.load());
}

TEST_F(DeleteTest, NameCollisionsInTheTrashGiveNumberedNames) {
    const std::string files = data / "Trash/files/", info = data / "Trash/info/";
    writeFile(files + "a.txt", "first");
    writeFile(info + "a 1.txt.trashinfo", "taken");  // a name taken in info/ only is not free either
    writeFile(tmp / "d/a.txt", "second");
    EXPECT_FALSE(app().DeleteFileOrFolder(F("d/a.txt"), FolderItem(QString::fromStdString(data / "Trash")), false));
    EXPECT_FALSE(onDisk(tmp / "d/a.txt"));
    EXPECT_EQ(readFile(files + "a 2.txt"), "second");
    EXPECT_EQ(readFile(files + "a.txt"), "first");
    const std::string record = readFile(info + "a 2.txt.trashinfo");
    EXPECT_EQ(record.rfind("[Trash Info]\nPath=" + tmp.path() + "/d/a.txt\nDeletionDate=", 0), 0u) << record;

    // A plain history folder: a folder has no extension, a package keeps its own.
    ::mkdir((tmp / "hist").c_str(), 0700);
    for (const char* name : {"Photos", "Tool.app", "Photos", "notes.tar"}) {
        writeFile(tmp / (std::string("d/") + name + "/x"), name);
        EXPECT_FALSE(app().DeleteFileOrFolder(F(std::string("d/") + name), F("hist"), false));
    }
    EXPECT_EQ(rawNames(tmp / "hist"), (std::set<std::string>{"Photos", "Photos 1", "Tool.app", "notes.tar"}));
    writeFile(tmp / "d/Tool.app/x", "again");
    EXPECT_FALSE(app().DeleteFileOrFolder(F("d/Tool.app"), F("hist"), false));
    EXPECT_TRUE(onDisk(tmp / "hist/Tool 1.app/x"));
}

TEST_F(DeleteTest, AMissingItemOrUnusableTrashFailsWithoutStop) {
    writeFile(tmp / "d/a.txt", "a");
    writeFile(tmp / "notafolder", "");
    EXPECT_TRUE(app().DeleteFileOrFolder(F("d/a.txt"), F("notafolder"), false));
    EXPECT_EQ(readFile(tmp / "d/a.txt"), "a");
    EXPECT_TRUE(app().DeleteFileOrFolder(F("d/gone.txt"), F("d"), false));
    EXPECT_FALSE(Fncts::ArretUrg.load());
}

TEST_F(DeleteTest, NomIndexDossFindsTheFirstNameFreeInBothFolders) {
    writeFile(tmp / "one/r 1.txt", "");
    writeFile(tmp / "two/r 2.txt", "");
    struct Case {
        QString name, ext, expected;
    };
    for (const Case& c : {Case{"r.txt", ".txt", "r 3.txt"}, Case{"Photos", "", "Photos 1"},
                          Case{"Tool.app", ".app", "Tool 1.app"}}) {
        EXPECT_EQ(app().NomIndex_Doss(c.name, c.ext, F("one"), F("two")), c.expected);
    }
}

// An item on another file system than its trash is copied across, then deleted: a change made
// to it meanwhile is never lost, and an item the user makes at its name meanwhile is not ours.
TEST_F(DeleteTest, AMoveAcrossFileSystemsLosesNothingChangedMeanwhile) {
    struct stat shm, here;
    if (::stat("/dev/shm", &shm) != 0 || ::stat(data.path().c_str(), &here) != 0 || shm.st_dev == here.st_dev)
        GTEST_SKIP() << "/dev/shm is missing or on the trash's device: no second file system";
    struct Case {
        const char* what;
        std::string item;       // below the other file system's folder
        std::string takenName;  // already in the trash, so the item is renamed first
        std::function<void(const std::string& d)> change;
        bool fails;
        std::set<std::string> left;  // in that folder afterwards
        std::set<std::string> trashed;
    };
    const std::string big(std::size_t(4) << 20, 'o');
    const Case cases[] = {
        {"file edited", "a.txt", "", [](const std::string& d) { writeFile(d + "/a.txt", "edited"); }, true,
         {"a.txt"}, {}},
        {"folder given a new file", "f/x.txt", "", [](const std::string& d) { writeFile(d + "/f/new.txt", "new"); },
         true, {"f"}, {}},
        {"new item at the former name", "a.txt", "a.txt", [](const std::string& d) { writeFile(d + "/a.txt", "new"); },
         false, {"a.txt"}, {"a.txt", "a 1.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char pattern[] = "/dev/shm/velutra-delete-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        const std::string d = pattern;
        const std::string trash = data / "Trash";
        std::filesystem::remove_all(trash);
        if (!c.takenName.empty()) writeFile(trash + "/files/" + c.takenName, "trashed before");
        writeFile(d + "/" + c.item, big);
        const std::string top = d + "/" + c.item.substr(0, c.item.find('/'));
        int steps = 0;
        // Past its second step the copy has opened the file and listed the folder.
        FolderItem::SetCopyStepForTests([&] {
            if (++steps == 2) c.change(d);
        });
        const bool failed = app().DeleteFileOrFolder(FolderItem(QString::fromStdString(top)),
                                                     FolderItem(QString::fromStdString(trash)), false);
        FolderItem::SetCopyStepForTests({});
        EXPECT_EQ(failed, c.fails);
        EXPECT_EQ(rawNames(d), c.left);
        EXPECT_EQ(rawNames(trash + "/files"), c.trashed);
        if (c.fails) {
            EXPECT_TRUE(rawNames(trash + "/info").empty());
        } else {
            EXPECT_EQ(readFile(d + "/a.txt"), "new");
            EXPECT_EQ(readFile(trash + "/files/a 1.txt"), big);
        }
        if (c.item == "a.txt" && c.fails) {
            EXPECT_EQ(readFile(d + "/a.txt"), "edited");
        }
        if (c.item == "f/x.txt") {
            EXPECT_EQ(rawNames(d + "/f"), (std::set<std::string>{"new.txt", "x.txt"}));
        }
        EXPECT_FALSE(Fncts::ArretUrg.load());
        std::filesystem::remove_all(d);
    }
}

// A worker given up on while it moves an item across file systems, the item renamed first because its
// name is taken in the trash: the item is left under its own name, beside its copy in the trash, and
// the worker does nothing more.
TEST_F(DeleteTest, AMoveAcrossGivenUpOnLeavesTheItemUnderItsOwnName) {
    struct stat shm, here;
    if (::stat("/dev/shm", &shm) != 0 || ::stat(data.path().c_str(), &here) != 0 || shm.st_dev == here.st_dev)
        GTEST_SKIP() << "/dev/shm is missing or on the trash's device: no second file system";
    char pattern[] = "/dev/shm/velutra-delete-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string d = pattern;
    const std::string trash = data / "Trash";
    writeFile(trash + "/files/a.txt", "trashed before");
    writeFile(d + "/a.txt", "mine");
    const std::uint64_t run = RunLife::Begin();
    const int parkedBefore = RunLife::Parked();
    auto returned = std::make_shared<std::atomic<bool>>(false);
    FolderItem::SetCopyStepForTests([run] { RunLife::GiveUp(run); });
    // Detached: a worker given up on unwinds to its top and is parked there for good.
    std::thread([run, returned, item = QString::fromStdString(d + "/a.txt"), to = QString::fromStdString(trash)] {
        RunLife::Enter(run);
        try {
            app().DeleteFileOrFolder(FolderItem(item), FolderItem(to), false);
        } catch (const RunLife::Halted&) {
            RunLife::Park();
        }
        *returned = true;
    }).detach();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!*returned && RunLife::Parked() == parkedBefore && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    FolderItem::SetCopyStepForTests({});
    EXPECT_GT(RunLife::Parked(), parkedBefore);
    EXPECT_EQ(rawNames(d), (std::set<std::string>{"a.txt"}));
    EXPECT_EQ(readFile(d + "/a.txt"), "mine");
    EXPECT_EQ(readFile(trash + "/files/a.txt"), "trashed before");
    std::filesystem::remove_all(d);
}

}  // namespace
