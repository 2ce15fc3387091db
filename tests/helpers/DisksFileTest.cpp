// The disks file is shared by every copy of the program the user runs: each adds its lines while
// the others add theirs, and none drops another's.
#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "helpers/DiskMemory.h"
#include "helpers/FnctsState.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

TEST(DisksFile, CopiesOfTheProgramAddingLinesAtOnceKeepEachOthers) {
    testsupport::TempDir dir;
    Fncts::DossierPref = FolderItem(dir.qpath());
    constexpr int kCopies = 4, kLines = 25;
    std::vector<pid_t> copies;
    for (int c = 0; c < kCopies; ++c) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int l = 0; l < kLines; ++l)
                Fncts::AcceptDisk(QStringLiteral("DISK%1:Backup:").arg(c), QStringLiteral("uuid:%1").arg(l));
            ::_exit(0);
        }
        copies.push_back(pid);
    }
    for (const pid_t pid : copies) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string text = testsupport::readFile(dir / "Velutra Disks.txt");
    int missing = 0;
    for (int c = 0; c < kCopies; ++c)
        for (int l = 0; l < kLines; ++l)
            missing += text.find("uuid:" + std::to_string(l) + "\tDISK" + std::to_string(c) + ":Backup:\n") ==
                       std::string::npos;
    EXPECT_EQ(missing, 0) << text;
    Fncts::DossierPref = FolderItem();
}

// Another copy of the program that took the lock and never lets it go (stopped while it writes)
// holds nobody: the user's yes is given in time and kept while the program runs, and the lock that
// could not be taken is said once.
TEST(DisksFile, ALockAnotherCopyNeverLetsGoHoldsNobody) {
    testsupport::TempDir dir;
    Fncts::DossierPref = FolderItem(dir.qpath());
    const std::string lock = dir / "Velutra Disks.txt.lock";
    const int held = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    std::promise<void> given;
    std::future<void> answered = given.get_future();
    std::thread yes([&given] {
        Fncts::AcceptDisk(QStringLiteral("DISK:Backup:"), QStringLiteral("uuid:1"));
        given.set_value();
    });
    const bool inTime = answered.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    ::close(held);  // a yes still waiting goes on, so that the test ends either way
    yes.join();
    EXPECT_TRUE(inTime) << "the yes waited for the other copy";
    EXPECT_EQ(Fncts::DisksOf(QStringLiteral("DISK:Backup:")).keys, QStringList{QStringLiteral("uuid:1")});
    const FolderItem said = Fncts::DiskLockToSay();
    EXPECT_EQ(said.IsNil() ? std::string() : said.NativePath().toStdString(), lock);
    EXPECT_TRUE(Fncts::DiskLockToSay().IsNil());
    Fncts::DossierPref = FolderItem();
}
