// The disks file is shared by every copy of the program the user runs: each adds its lines while
// the others add theirs, and none drops another's.
#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "helpers/DiskMemory.h"
#include "helpers/FnctsState.h"

#include <sys/wait.h>
#include <unistd.h>

#include <string>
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
