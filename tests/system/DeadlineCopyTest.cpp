/*
 * Runs DeadlineCopy::Run against real files in a scratch folder and checks both the text it
 * returns and what is left in the target folder. The fixture creates an empty dst before each
 * test, so whatever is listed there afterwards came from the test or the copy. Success, numbered
 * errors, a passed deadline and a raised stop flag are covered in turn.
 */
#include "core/FolderItem.h"
#include "system/DeadlineCopy.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

class DeadlineCopyTest : public ::testing::Test {
protected:
    TempDir tmp;
    void SetUp() override { ASSERT_EQ(::mkdir((tmp / "dst").c_str(), 0755), 0); }
    // A sparse file big enough to take many pieces of work.
    std::string BigFile() {
        const std::string p = tmp / "big.bin";
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd, 0);
        // Growing the empty file sets its size to 256 MiB (268435456 bytes) without writing data,
        // so the test stays cheap on disk where holes are supported.
        EXPECT_EQ(::ftruncate(fd, 256LL << 20), 0);
        ::close(fd);
        return p;
    }
};

}  // namespace

TEST_F(DeadlineCopyTest, CopiesFileFolderAndLink) {
    writeFile(tmp / "f.txt", "file");
    writeFile(tmp / "tree/sub/g", "deep");
    ASSERT_EQ(::symlink("f.txt", (tmp / "link").c_str()), 0);
    for (const char* n : {"f.txt", "tree", "link"})
        EXPECT_EQ(DeadlineCopy::Run(Q(tmp / n), Q(tmp / "dst"), 240), "Realise") << n;
    EXPECT_EQ(readFile(tmp / "dst/f.txt"), "file");
    EXPECT_EQ(readFile(tmp / "dst/tree/sub/g"), "deep");
    struct stat st;
    // The copied link resolves inside dst too, as f.txt was copied beside it, so stat would report
    // a regular file. Only lstat shows that the link itself was copied.
    ASSERT_EQ(::lstat((tmp / "dst/link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(testsupport::rawNames(tmp / "dst"), (std::set<std::string>{"f.txt", "tree", "link"}));
}

TEST_F(DeadlineCopyTest, ErrorsCarryTheirNumber) {
    writeFile(tmp / "f.txt", "new");
    writeFile(tmp / "dst/f.txt", "old");
    EXPECT_EQ(DeadlineCopy::Run(Q(tmp / "f.txt"), Q(tmp / "dst"), 240), QString::fromUtf8("Err n° %1").arg(EEXIST));
    EXPECT_EQ(readFile(tmp / "dst/f.txt"), "old");
    EXPECT_EQ(DeadlineCopy::Run(Q(tmp / "missing"), Q(tmp / "dst"), 240), QString::fromUtf8("Err n° %1").arg(ENOENT));
    EXPECT_EQ(testsupport::rawNames(tmp / "dst"), std::set<std::string>{"f.txt"});
}

TEST_F(DeadlineCopyTest, DeadlineOrStopCancelsAndLeavesNothing) {
    const QString big = Q(BigFile());
    const QString dst = Q(tmp / "dst");
    EXPECT_TRUE(DeadlineCopy::Run(big, dst, 0).startsWith("Annule"));
    EXPECT_TRUE(testsupport::rawNames(tmp / "dst").empty());

    // The deadline passes while the copy runs: a clock that jumps an hour after a few readings.
    int readings = 0;
    const auto start = std::chrono::steady_clock::now();
    // Readings 1 to 3 return the start time and the fourth onwards an hour later, so the deadline
    // passes without any real waiting.
    const DeadlineCopy::Clock clock = [&] { return start + std::chrono::hours(++readings > 3 ? 1 : 0); };
    const QString late = DeadlineCopy::Run(big, dst, 60, nullptr, clock);
    EXPECT_EQ(late, DeadlineCopy::TimedOut());
    EXPECT_TRUE(late.startsWith("Annule"));
    // Proves the copy read the clock past the jump, so the cancellation came from the late time.
    EXPECT_GT(readings, 3);
    EXPECT_TRUE(testsupport::rawNames(tmp / "dst").empty());

    const StopFlag stop{true};
    EXPECT_EQ(DeadlineCopy::Run(big, dst, 60, &stop, {}), DeadlineCopy::Stopped());
    EXPECT_TRUE(testsupport::rawNames(tmp / "dst").empty());
}
