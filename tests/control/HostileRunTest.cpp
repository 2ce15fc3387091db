// Whole runs in a world less kind than a local disk: file systems that refuse renaming flags
// and hard links, sparse files, leftovers of a killed run, items named like our temporary
// copies, paths at the system's length limit.
#include "control/RunTestSupport.h"

#include "common/HostileWorld.h"
#include "engine/SyncLevel.h"
#include "core/TemporaryName.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <set>
#include <string>

namespace {

using testsupport::onDisk;
using testsupport::rawNames;
using testsupport::readFile;
using testsupport::writeFile;

constexpr off_t kMiB = off_t(1) << 20;

void SetMtime(const std::string& path, time_t seconds) {
    const struct timespec t[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), t, AT_SYMLINK_NOFOLLOW), 0) << path;
}

bool Stopped() { return app().JournalDd.startsWith(Localisation::Txt_Arret()); }

std::set<std::string> Marked(const std::string& dir) {
    std::set<std::string> out;
    for (const std::string& n : rawNames(dir))
        if (TemporaryName::Marked(n.c_str())) out.insert(n);
    return out;
}

}  // namespace

// Every copy method copies and replaces on a file system that refuses both the no-replace
// flag and hard links, also under the longest name, and the default copy keeps the holes of a
// sparse file.
TEST_F(RunFixture, EveryCopyMethodWorksWithoutRenameFlagOrHardLinksAndKeepsHoles) {
    for (const int method : {0, 1, 2}) {
        SCOPED_TRACE(method);
        testsupport::TempDir t;
        src = t / "S";
        cib = t / "C";
        writeFile(src + "/a.txt", "new");
        writeFile(cib + "/a.txt", "old");
        SetMtime(cib + "/a.txt", 1000000000);
        writeFile(src + "/d/inner.txt", "inner");
        const std::string longest(NAME_MAX, 'x');  // its temporary name must fit as well
        writeFile(src + "/" + longest, "longest");
        ASSERT_EQ(::symlink("a.txt", (src + "/l").c_str()), 0);
        {
            const int fd = ::open((src + "/sparse.bin").c_str(), O_WRONLY | O_CREAT, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::ftruncate(fd, 64 * kMiB), 0);
            ASSERT_EQ(::pwrite(fd, "data", 4, 10 * kMiB), 4);
            ::close(fd);
        }
        testsupport::RenameRefusals refusals(true, true);
        Choose(1, method);
        ASSERT_TRUE(RunToEnd());
        EXPECT_TRUE(Header().startsWith(Localisation::Txt_Fin() + QString(8, u' '))) << Header().toStdString();
        EXPECT_EQ(WinMainTestAccess::NbErrRemplAnc(), 0u);
        EXPECT_EQ(rawNames(cib), (std::set<std::string>{"a.txt", "d", "l", "sparse.bin", longest}));
        EXPECT_EQ(readFile(cib + "/" + longest), "longest");
        EXPECT_EQ(readFile(cib + "/a.txt"), "new");
        EXPECT_EQ(readFile(cib + "/d/inner.txt"), "inner");
        char target[16] = {};
        EXPECT_EQ(::readlink((cib + "/l").c_str(), target, sizeof target - 1), 5);
        EXPECT_STREQ(target, "a.txt");
        struct stat s {}, c {};
        ASSERT_EQ(::stat((src + "/sparse.bin").c_str(), &s), 0);
        ASSERT_EQ(::stat((cib + "/sparse.bin").c_str(), &c), 0);
        EXPECT_EQ(c.st_size, s.st_size);
        EXPECT_EQ(readFile(cib + "/sparse.bin"), readFile(src + "/sparse.bin"));
        if (method == 0 && s.st_blocks * 512 < kMiB) {
            EXPECT_LT(c.st_blocks * 512, kMiB);
        }
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
    }
}

// Listing a folder removes what a killed run left there (ours only), and what an earlier run of
// this very program left (a disk that left during it kept it), leaves the work of a live process
// alone, and reports a user's item named like our temporary copies without copying it.
TEST_F(RunFixture, LeftoversOfAKilledRunGoAndAUsersMarkedItemIsReported) {
    const std::string leftover = testsupport::leftoverName();
    const std::string formerLeftover = ".velutra~tmp~" + std::to_string(testsupport::deadPid()) + "~0";
    const std::string live = testsupport::liveName();
    const std::string earlier = TemporaryName::Make().toStdString();
    const std::string users = (QByteArray(FolderItem::TemporaryMarker) + "notes.txt").toStdString();
    writeFile(src + "/f.txt", "f");
    writeFile(src + "/" + users, "the user's own");
    writeFile(src + "/" + leftover, "partial");
    writeFile(cib + "/" + leftover + "/f.txt", "partial");
    writeFile(cib + "/" + formerLeftover, "partial");
    writeFile(cib + "/" + live, "being written");
    writeFile(cib + "/" + earlier, "partial");
    // Inside a folder copied whole, the user's item goes with it and the live work does not.
    writeFile(src + "/new/" + users, "inner");
    writeFile(src + "/new/" + live, "being written");
    Choose(1, 0);
    ASSERT_TRUE(RunToEnd());
    EXPECT_FALSE(Stopped()) << Header().toStdString();
    EXPECT_EQ(rawNames(src), (std::set<std::string>{"f.txt", "new", users}));
    EXPECT_EQ(rawNames(cib), (std::set<std::string>{"f.txt", "new", live}));
    EXPECT_EQ(rawNames(cib + "/new"), (std::set<std::string>{users}));
    EXPECT_EQ(readFile(cib + "/f.txt"), "f");
    EXPECT_EQ(WinMainTestAccess::NbErrRemplAnc(), 1u);
    bool reported = false;
    for (qsizetype i = 0; i < app().JournCol5.size(); ++i)
        if (app().JournCol5[i].endsWith(QString::fromStdString(users)) && app().JournCol1[i] == QStringLiteral("NeRienFaire"))
            reported = true;
    EXPECT_TRUE(reported);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
}

// A target folder so deep that the temporary copy's path, or even the final path, is longer
// than the system takes for a whole path: the copy is made relative to open folders, or fails
// alone; the run never stops for it and leaves nothing behind.
TEST_F(RunFixture, PathsAtTheLengthLimitFailOneItemAtMost) {
    struct Case {
        const char* what;
        std::size_t finalLength;  // of the copy's whole path
        std::size_t nameLength;
    };
    const Case cases[] = {
        {"the final path fits, the temporary one does not", PATH_MAX - 20, 200},
        {"the final path is over the limit", PATH_MAX + 60, 200},
        {"a short name, longer temporary names", PATH_MAX - 74, 1},
    };
    for (const int method : {0, 1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(method) + ": " + c.what);
            testsupport::TempDir t;
            src = t / "S";
            std::string deep = t / "C";
            const std::size_t folderLength = c.finalLength - 1 - c.nameLength;
            while (deep.size() + 1 + 200 < folderLength) deep += "/" + std::string(200, 'd');
            deep += "/" + std::string(folderLength - deep.size() - 1, 'e');
            ASSERT_EQ(deep.size(), folderLength);
            writeFile(deep + "/.keep", "");
            ::unlink((deep + "/.keep").c_str());
            cib = deep;
            const std::string name = std::string(c.nameLength, 'n');
            writeFile(src + "/" + name, "long");
            writeFile(src + "/z.txt", "z");
            Choose(1, method);
            ASSERT_TRUE(RunToEnd());
            EXPECT_FALSE(Stopped()) << Header().toStdString();
            EXPECT_FALSE(Fncts::ArretUrg);
            // The copy command is given whole paths: in the last case its temporary names do not fit for z.txt either.
            const bool siblingFits = method != 1 || c.nameLength > 1;
            if (siblingFits) {
                EXPECT_EQ(readFile(cib + "/z.txt"), "z");
            }
            EXPECT_TRUE(Marked(cib).empty());
            if (method == 0 && c.finalLength < PATH_MAX) {
                EXPECT_EQ(readFile(cib + "/" + name), "long");
                EXPECT_EQ(WinMainTestAccess::NbErrRemplAnc(), 0u);
            }
            EXPECT_LE(WinMainTestAccess::NbErrRemplAnc(), siblingFits ? 1u : 2u);
            boxes.clear();
        }
    }
}

// A folder swapped for a link while the run walks below it: the level below is never listed
// through the link, so nothing outside the two trees is deleted, written or copied in.
TEST_F(RunFixture, AFolderSwappedForALinkDuringTheWalkIsNotFollowed) {
    for (const bool targetSide : {true, false}) {
        SCOPED_TRACE(targetSide ? "target" : "source");
        testsupport::TempDir t;
        src = t / "S";
        cib = t / "C";
        writeFile(src + "/a/b/keep.txt", "keep");
        writeFile(cib + "/a/b/keep.txt", "keep");
        const std::string outside = t / "outside";
        writeFile(outside + "/b/victim.txt", "not in either tree");
        const std::string swapped = (targetSide ? cib : src) + "/a";
        const QString below = QString::fromStdString(src + "/a/b");
        SyncLevel::OnLevelStart = [&](const FolderItem& f) {
            if (f.NativePath() != below) return;
            ASSERT_EQ(::rename(swapped.c_str(), (swapped + ".real").c_str()), 0);
            ASSERT_EQ(::symlink(outside.c_str(), swapped.c_str()), 0);
        };
        Choose(2, 3);
        const bool ended = RunToEnd();
        SyncLevel::OnLevelStart = nullptr;
        ASSERT_TRUE(ended);
        EXPECT_EQ(readFile(outside + "/b/victim.txt"), "not in either tree");
        EXPECT_EQ(rawNames(outside + "/b"), std::set<std::string>{"victim.txt"});
        const std::string otherSide = (targetSide ? src : cib) + "/a/b";
        EXPECT_EQ(rawNames(otherSide), std::set<std::string>{"keep.txt"});
        EXPECT_EQ(rawNames(swapped + ".real/b"), std::set<std::string>{"keep.txt"});
        // The level that could not be listed is a problem of the run, never a silent success.
        EXPECT_GE(WinMainTestAccess::NbErrRemplAnc(), 1u);
    }
}
