#include "EngineTestSupport.h"

#include "RefusePermissionsPath.h"
#include "common/AccessLists.h"
#include "common/FatImage.h"
#include "system/MountTable.h"
#include "system/Trash.h"
#include "texts/Localisation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>

using testsupport::readFile;
using testsupport::writeFile;
namespace fs = std::filesystem;

namespace {

void SetDate(const std::string& path, std::int64_t seconds, long nanoseconds = 0) {
    struct timespec t[2];
    t[0].tv_sec = t[1].tv_sec = seconds;
    t[0].tv_nsec = t[1].tv_nsec = nanoseconds;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), t, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::string Joined(const std::vector<QString>& lines) {
    std::string out;
    for (const QString& l : lines) out += l.toStdString() + "\n";
    return out;
}

struct stat Stat(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Every permission or owner set under a folder fails with one error: in this process for the
// program's own copies, in the copy program through the preloaded stand-in. With listsOnly, only
// access lists are refused, as by a file system that keeps modes but no lists.
class RefusedPermissions {
public:
    RefusedPermissions(int err, const std::string& under, bool listsOnly = false) {
        if (listsOnly)
            FolderItem::RefuseCopyAccessListsForTests(err);
        else
            FolderItem::RefuseCopyModesForTests(err);
        qputenv("LD_PRELOAD", VELUTRA_REFUSE_PERMISSIONS);
        qputenv("VELUTRA_REFUSE_ERRNO", QByteArray::number(err));
        qputenv("VELUTRA_REFUSE_UNDER", QByteArray::fromStdString(under));
        if (listsOnly) qputenv("VELUTRA_REFUSE_ONLY_ACCESS_LISTS", "1");
    }
    ~RefusedPermissions() {
        FolderItem::RefuseCopyModesForTests(0);
        FolderItem::RefuseCopyAccessListsForTests(0);
        qunsetenv("LD_PRELOAD");
        qunsetenv("VELUTRA_REFUSE_ERRNO");
        qunsetenv("VELUTRA_REFUSE_UNDER");
        qunsetenv("VELUTRA_REFUSE_ONLY_ACCESS_LISTS");
    }
};

class OddFileSystemTest : public EngineTest {
protected:
    // New items of both kinds and a replacement, each with a date of an odd second and a fraction.
    void MakeTree(const std::string& s, const std::string& c) {
        writeFile(s + "/new.txt", "new");
        writeFile(s + "/old.txt", "newer");
        writeFile(s + "/D/in.txt", "in");
        writeFile(c + "/old.txt", "older");
        ::chmod((s + "/new.txt").c_str(), 0644);
        ::chmod((s + "/D").c_str(), 0755);
        SetDate(c + "/old.txt", 1600000001);
        SetDate(s + "/old.txt", 1700000001, 700000000);
        SetDate(s + "/new.txt", 1700000003, 500000000);
        SetDate(s + "/D/in.txt", 1700000005, 900000000);
        SetDate(s + "/D", 1700000007, 300000000);
    }
    QString PermissionsLine(const std::string& folder) const {
        return L(kNe, QString::fromUtf8("◊") + WinMain::SymbDroitsNonGardes, QString::fromUtf8("ƒ"), QString(), kTo,
                 P(folder));
    }
    // Each copy holds its source's data and date to the second.
    void ExpectCopied(const std::string& s, const std::string& c) {
        EXPECT_EQ(readFile(c + "/new.txt"), "new");
        EXPECT_EQ(readFile(c + "/old.txt"), "newer");
        EXPECT_EQ(readFile(c + "/D/in.txt"), "in");
        for (const char* name : {"/new.txt", "/old.txt", "/D/in.txt"})
            EXPECT_LE(std::abs(Stat(s + name).st_mtim.tv_sec - Stat(c + name).st_mtim.tv_sec), 1) << name;
    }
};

// A file system that cannot hold permissions refuses them with one of these errors; with every
// copy method the copies are made, dated and placed, and the journal says it once.
TEST_F(OddFileSystemTest, PermissionsTheTargetCannotHoldAreNoFailure) {
    w::MemMargeTps() = 0;
    for (const int err : {ENOSYS, EOPNOTSUPP, EPERM}) {
        for (const int method : {0, 1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << "errno " << err << ", method " << method);
            fs::remove_all(src);
            fs::remove_all(cib);
            MakeTree(src, cib);
            w::ThUseCopy() = std::int16_t(method);
            w::VolsSansDroits().clear();
            ClearJournal();
            w::NbErrRemplAnc() = 0;
            {
                const RefusedPermissions refused(err, cib);
                ASSERT_EQ(RunOnWorkerStack(), QString());
            }
            const std::vector<QString> lines = Lines();
            ASSERT_EQ(lines.size(), 4u);
            // Said right after the first copy, once for the volume.
            EXPECT_EQ(lines[1], PermissionsLine(cib));
            for (std::size_t i : {0u, 2u, 3u}) EXPECT_TRUE(lines[i].contains(QString::fromUtf8("|•"))) << lines[i].toStdString();
            EXPECT_EQ(w::NbErrRemplAnc(), 0u);
            ExpectCopied(src, cib);
            EXPECT_NE(Stat(cib + "/new.txt").st_mode & 07777, 0644u) << "the refusal was not in force";
            EXPECT_FALSE(Fncts::ArretUrg.load());

            // The next run finds nothing to do.
            w::VolsSansDroits().clear();
            ClearJournal();
            ASSERT_EQ(RunOnWorkerStack(), QString());
            EXPECT_TRUE(Lines().empty());
        }
    }
}

// A target that keeps modes but no access lists: with every copy method, each copy whose source
// had a list leaves its group only what the list's own group entry allowed, never the list's
// mask, and the journal says it once, in its own words.
TEST_F(OddFileSystemTest, AccessListsTheTargetCannotHoldNarrowTheCopiesAndAreSaidOnce) {
    w::MemMargeTps() = 0;
    for (const int method : {0, 1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "method " << method);
        fs::remove_all(src);
        fs::remove_all(cib);
        fs::create_directories(cib);
        if (!testsupport::makeListedTree(src)) GTEST_SKIP() << "the test folder's file system keeps no access lists";
        w::ThUseCopy() = std::int16_t(method);
        w::VolsSansDroits().clear();
        ClearJournal();
        w::NbErrRemplAnc() = 0;
        {
            const RefusedPermissions refused(EOPNOTSUPP, cib, true);
            ASSERT_EQ(RunOnWorkerStack(), QString());
        }
        const std::vector<QString> lines = Lines();
        ASSERT_EQ(lines.size(), 3u) << Joined(lines);
        EXPECT_EQ(lines[1], PermissionsLine(cib));
        EXPECT_EQ(w::NbErrRemplAnc(), 0u);
        EXPECT_EQ(testsupport::modesAndLists(cib), "f 0600 D 0700 D/in 0600");
        EXPECT_EQ(readFile(cib + "/D/in"), "secret");
    }
}

// Any other refusal of a permission fails the copy, which leaves nothing behind.
TEST_F(OddFileSystemTest, AnyOtherRefusalOfPermissionsFailsTheCopy) {
    writeFile(src + "/new.txt", "new");
    for (const int method : {0, 2, 3}) {
        SCOPED_TRACE(method);
        w::ThUseCopy() = std::int16_t(method);
        ClearJournal();
        w::NbErrRemplAnc() = 0;
        {
            const RefusedPermissions refused(EIO, cib);
            ASSERT_EQ(RunOnWorkerStack(), QString());
        }
        ASSERT_EQ(Lines().size(), 1u);
        EXPECT_TRUE(Lines()[0].contains(QString::fromUtf8("|#+|"))) << Lines()[0].toStdString();
        EXPECT_EQ(w::NbErrRemplAnc(), 1u);
        EXPECT_TRUE(testsupport::rawNames(cib).empty());
    }
}

// Dates are equal within the step the pair's file systems keep them in: two seconds on FAT, one
// everywhere else.
TEST_F(OddFileSystemTest, DatesCompareWithinTheStepOfTheFileSystem) {
    w::MemMargeTps() = 0;
    struct Case {
        const char* fsType;
        std::int64_t sourceAhead;  // seconds the source's date is ahead of the target's
        bool replaced;
    };
    const Case cases[] = {
        {"vfat", 1, false},        {"vfat", 2, true},        {"exfat", 1, true},
        {"fuse.fusefat", 1, false}, {"ext4", 1, true},        {"fuseblk", 1, true},
        {"vfat", -1, false},       {"vfat", -2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fsType << " " << c.sourceAhead);
        writeFile(src + "/f.txt", "s");
        writeFile(cib + "/f.txt", "c");
        SetDate(src + "/f.txt", 1700000000 + c.sourceAhead);
        SetDate(cib + "/f.txt", 1700000000);
        const dev_t device = Stat(cib).st_dev;
        MountTable::SetOverride(MountTable::Parse(QByteArray("1 0 ") + QByteArray::number(major(device)) + ':' +
                                                  QByteArray::number(minor(device)) + " / / rw - " + c.fsType +
                                                  " /dev/x rw\n"));
        ClearJournal();
        const QString result = Run();
        MountTable::SetOverride(std::nullopt);
        ASSERT_EQ(result, QString());
        EXPECT_EQ(Lines().size(), c.replaced ? 1u : 0u);
    }
}

// FAT holds no date before 1980 nor after 2107: a source date it cannot hold is compared as FAT
// holds it (clamped, or shifted by 128 years as fusefat does), so it is no change; a date later than
// tomorrow is never carried onto the other side.
TEST_F(OddFileSystemTest, DatesFatCannotHoldAreNoChange) {
    w::MemMargeTps() = 0;
    const std::int64_t may1975 = 169776000, may2103 = 4209062400, jan1980 = 315532800;
    const std::int64_t now = std::int64_t(::time(nullptr));
    struct Case {
        std::int16_t mode;
        std::int64_t source, target;
        int lines;
        const char* code;  // of the one line, when there is one
    };
    const Case cases[] = {
        {1, may1975, may2103, 0, ""},  {0, may1975, may2103, 0, ""},   {1, may1975, jan1980, 0, ""},
        {0, may1975, jan1980, 0, ""},  {0, now - 60, may2103, 1, "5"}, {1, now - 60, jan1980, 1, ">"},
        {0, may2103, now - 60, 1, "5"},
    };
    qputenv("TZ", "UTC");
    ::tzset();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ": " << c.source << " against " << c.target);
        writeFile(src + "/f.txt", "s");
        writeFile(cib + "/f.txt", "c");
        SetDate(src + "/f.txt", c.source);
        SetDate(cib + "/f.txt", c.target);
        w::ThRdGrpSyncMode() = c.mode;
        const dev_t device = Stat(cib).st_dev;
        MountTable::SetOverride(MountTable::Parse(QByteArray("1 0 ") + QByteArray::number(major(device)) + ':' +
                                                  QByteArray::number(minor(device)) + " / / rw - vfat /dev/x rw\n"));
        ClearJournal();
        const QString result = Run();
        MountTable::SetOverride(std::nullopt);
        ASSERT_EQ(result, QString());
        const std::vector<QString> lines = Lines();
        ASSERT_EQ(int(lines.size()), c.lines) << Joined(lines);
        if (c.lines == 1 && c.code == std::string("5")) {
            // Reported, the date no clock gave as unreadable (⧖); nothing carried: both files keep
            // their content and date.
            const QString marks = c.source > c.target ? QString::fromUtf8("|#5⧖︎︎⧗|") : QString::fromUtf8("|#5⧗⧖︎︎|");
            EXPECT_TRUE(lines[0].contains(marks)) << Joined(lines);
            EXPECT_EQ(readFile(src + "/f.txt"), "s");
            EXPECT_EQ(readFile(cib + "/f.txt"), "c");
            EXPECT_EQ(Stat(src + "/f.txt").st_mtim.tv_sec, c.source);
        } else if (c.lines == 1) {
            EXPECT_EQ(readFile(cib + "/f.txt"), "s");
        }
    }
}

// An edit dated in the future by a wrong clock: one-way, the source decides, so the edit is copied
// with its date and the next run is quiet; two-way, where that date would win every comparison,
// the pair is reported with the side and the date, and nothing is carried.
TEST_F(OddFileSystemTest, AnEditDatedInTheFutureIsBackedUpOneWayAndReportedTwoWay) {
    w::MemMargeTps() = 0;
    const std::int64_t jan2100 = 4102444800, jun2023 = 1685577600;
    struct Case {
        std::int16_t mode;
        std::int64_t source, target;
    };
    for (const Case& c : {Case{1, jan2100, jun2023}, Case{2, jan2100, jun2023}, Case{0, jan2100, jun2023},
                          Case{0, jun2023, jan2100}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ": " << c.source << " against " << c.target);
        writeFile(src + "/f.txt", "source");
        writeFile(cib + "/f.txt", "target");
        SetDate(src + "/f.txt", c.source);
        SetDate(cib + "/f.txt", c.target);
        w::ThRdGrpSyncMode() = c.mode;
        ClearJournal();
        w::NbErrRemplAnc() = 0;
        ASSERT_EQ(Run(), QString());
        const std::vector<QString> lines = Lines();
        ASSERT_EQ(lines.size(), 1u) << Joined(lines);
        if (c.mode != 0) {
            EXPECT_EQ(lines[0], L(kNe, U("•≠"), U(".txt"), P(src + "/f.txt"), kTo, P(cib + "/f.txt")));
            EXPECT_EQ(w::NbErrRemplAnc(), 0u);
            EXPECT_EQ(readFile(cib + "/f.txt"), "source");
            EXPECT_EQ(Stat(cib + "/f.txt").st_mtim.tv_sec, jan2100);
            ClearJournal();
            ASSERT_EQ(Run(), QString());
            EXPECT_TRUE(Lines().empty()) << Joined(Lines());
            EXPECT_TRUE(app().LogDateFutur.empty());
            continue;
        }
        const QString future = U("\u29D6\uFE0E\uFE0E"), read = U("\u29D7");
        const QString marks = c.target == jan2100 ? read + future : future + read;
        EXPECT_TRUE(lines[0].contains(U("|#5") + marks + u'|')) << Joined(lines);
        EXPECT_EQ(w::NbErrRemplAnc(), 1u);
        EXPECT_EQ(readFile(src + "/f.txt"), "source");
        EXPECT_EQ(readFile(cib + "/f.txt"), "target");
        const auto found = app().LogDateFutur.find(0);
        ASSERT_NE(found, app().LogDateFutur.end());
        EXPECT_EQ(found->second.target, c.target == jan2100);
        EXPECT_EQ(found->second.seconds, jan2100);
    }
}

// A new folder holding a mounted file system: every copy method copies the mount point as an empty
// folder and judges the copy complete.
TEST_F(OddFileSystemTest, AMountInsideANewFolderIsCopiedAsAnEmptyFolderByEveryMethod) {
    writeFile(src + "/D/in.txt", "in");
    fs::create_directories(src + "/D/M");
    const testsupport::RamFs ram(src + "/D/M");
    if (!ram.mounted()) GTEST_SKIP() << "no file system could be mounted here";
    writeFile(src + "/D/M/other.txt", "on another file system");
    for (const int method : {0, 1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "method " << method);
        fs::remove_all(cib);
        fs::create_directories(cib);
        w::ThUseCopy() = std::int16_t(method);
        ClearJournal();
        w::NbErrRemplAnc() = 0;
        ASSERT_EQ(RunOnWorkerStack(), QString());
        const std::vector<QString> lines = Lines();
        ASSERT_EQ(lines.size(), 1u) << Joined(lines);
        EXPECT_TRUE(lines[0].contains(U("|•+|"))) << Joined(lines);
        EXPECT_EQ(w::NbErrRemplAnc(), 0u);
        EXPECT_FALSE(Fncts::ArretUrg.load());
        EXPECT_EQ(readFile(cib + "/D/in.txt"), "in");
        EXPECT_TRUE(fs::is_directory(cib + "/D/M"));
        EXPECT_TRUE(fs::is_directory(cib + "/D/M") && fs::is_empty(cib + "/D/M"));
    }
}

// A FAT image mounted through FUSE, as a USB stick. Needs root, the FUSE device and the fusefat
// and dosfstools programs. fusefat empties a folder it renames: folders must arrive whole all
// the same.
class FatImageTest : public OddFileSystemTest {
protected:
    void SetUp() override {
        OddFileSystemTest::SetUp();
        if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
        image = std::make_unique<testsupport::FatImage>(tmp.path());
        if (!image->Mounted()) GTEST_SKIP() << "fusefat could not mount an image here";
        mount = image->Folder();
    }
    void TearDown() override {
        // Whatever happened, the image is let go before its folder is removed (a trash used
        // there is held open until then).
        Trash::ForgetOpened();
        image.reset();
        OddFileSystemTest::TearDown();
    }
    std::unique_ptr<testsupport::FatImage> image;
    std::string mount;
};

// The first run copies every file and folder tree whole, the second has nothing to do.
TEST_F(FatImageTest, FirstRunCopiesEveryItemAndTheSecondIsQuiet) {
    w::MemMargeTps() = 0;
    for (int i = 0; i < 12; ++i) {
        writeFile(src + "/f" + std::to_string(i) + ".txt", std::string(size_t(i) * 1000, 'x'));
        SetDate(src + "/f" + std::to_string(i) + ".txt", 1700000001 + i, 123456789);
    }
    writeFile(src + "/D/in.txt", "in");
    writeFile(src + "/D/E/deep.txt", std::string(5000, 'd'));
    fs::create_directories(src + "/D/empty");
    SetDate(src + "/D/in.txt", 1700000001, 500000000);
    for (const int method : {0, 1, 2, 3}) {
        SCOPED_TRACE(method);
        cib = mount + "/C" + std::to_string(method);
        fs::create_directories(cib);
        w::ThUseCopy() = std::int16_t(method);
        w::VolsSansDroits().clear();
        ClearJournal();
        w::NbErrRemplAnc() = 0;
        ASSERT_EQ(RunOnWorkerStack(), QString());
        const std::vector<QString> first = Lines();
        EXPECT_EQ(w::NbErrRemplAnc(), 0u);
        ASSERT_EQ(first.size(), 14u) << Joined(first);  // 13 copies and the permissions line
        EXPECT_EQ(first[1], PermissionsLine(cib));
        EXPECT_EQ(readFile(cib + "/f11.txt"), std::string(11000, 'x'));
        EXPECT_EQ(testsupport::rawNames(cib + "/D"), (std::set<std::string>{"E", "empty", "in.txt"}));
        EXPECT_EQ(readFile(cib + "/D/in.txt"), "in");
        EXPECT_EQ(readFile(cib + "/D/E/deep.txt"), std::string(5000, 'd'));
        EXPECT_TRUE(testsupport::rawNames(cib + "/D/empty").empty());

        w::VolsSansDroits().clear();
        ClearJournal();
        ASSERT_EQ(RunOnWorkerStack(), QString());
        EXPECT_TRUE(Lines().empty()) << Joined(Lines());
        EXPECT_EQ(w::NbErrRemplAnc(), 0u);
    }
}

// A file dated before 1980 is copied onto FAT once: later runs, one-way and two-way, are quiet, and
// the source keeps its date.
TEST_F(FatImageTest, ADateBefore1980IsCopiedOnceAndNeverCopiedBack) {
    w::MemMargeTps() = 0;
    const std::int64_t may1975 = 169776000;
    writeFile(src + "/old.txt", "archived");
    SetDate(src + "/old.txt", may1975);
    for (const std::int16_t mode : {1, 0}) {
        SCOPED_TRACE(mode);
        cib = mount + "/M" + std::to_string(mode);
        fs::create_directories(cib);
        w::ThRdGrpSyncMode() = mode;
        ClearJournal();
        ASSERT_EQ(RunOnWorkerStack(), QString());
        EXPECT_EQ(readFile(cib + "/old.txt"), "archived");
        for (int run = 0; run < 2; ++run) {
            ClearJournal();
            w::NbErrRemplAnc() = 0;
            ASSERT_EQ(RunOnWorkerStack(), QString());
            EXPECT_TRUE(Lines().empty()) << Joined(Lines());
            EXPECT_EQ(w::NbErrRemplAnc(), 0u);
        }
        EXPECT_EQ(Stat(src + "/old.txt").st_mtim.tv_sec, may1975);
    }
}

// A changed file dated where FAT holds no date (after 2107; 1970, as reproducible builds date theirs)
// cannot be told by its date once copied: one-way, with every copy method, the change reaches the
// backup by its size and the next run is quiet. Two-way, where nothing tells which side changed,
// neither side loses its content.
TEST_F(FatImageTest, AChangeDatedWhereFatHoldsNoDateReachesAOneWayBackup) {
    w::MemMargeTps() = 0;
    const std::int64_t jan2150 = 5680281600, jan1970 = 0;
    struct Case {
        std::int16_t mode;
        std::int64_t first, changed;
    };
    const Case cases[] = {{1, jan2150, jan2150 + 86400}, {2, jan2150, jan2150 + 86400}, {1, jan1970, jan1970},
                          {2, jan1970, jan1970},          {0, jan2150, jan2150 + 86400}, {0, jan1970, jan1970}};
    int n = 0;
    for (const Case& c : cases) {
        for (const int method : {0, 1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", date " << c.first << ", method " << method);
            cib = mount + "/C" + std::to_string(n++);
            fs::create_directories(cib);
            w::ThRdGrpSyncMode() = c.mode;
            w::ThUseCopy() = std::int16_t(method);
            writeFile(src + "/f.txt", "first");
            SetDate(src + "/f.txt", c.first);
            ASSERT_EQ(RunOnWorkerStack(), QString());
            ASSERT_EQ(readFile(cib + "/f.txt"), "first");

            writeFile(src + "/f.txt", "the second version");
            SetDate(src + "/f.txt", c.changed);
            ClearJournal();
            w::NbErrRemplAnc() = 0;
            ASSERT_EQ(RunOnWorkerStack(), QString());
            EXPECT_EQ(readFile(src + "/f.txt"), "the second version");
            if (c.mode == 0) {
                EXPECT_EQ(readFile(cib + "/f.txt"), "first");
                continue;
            }
            EXPECT_EQ(Lines(),
                      std::vector<QString>{L(kNe, U("•≠"), U(".txt"), P(src + "/f.txt"), kTo, P(cib + "/f.txt"))});
            EXPECT_EQ(w::NbErrRemplAnc(), 0u);
            EXPECT_EQ(readFile(cib + "/f.txt"), "the second version");

            ClearJournal();
            ASSERT_EQ(RunOnWorkerStack(), QString());
            EXPECT_TRUE(Lines().empty()) << Joined(Lines());
            EXPECT_EQ(w::NbErrRemplAnc(), 0u);
        }
    }
}

// A version dated where FAT holds no date (after 2107: a wrong clock; before 1980) against another
// version dated 2026 on the stick, FAT as the target and as the source, in every mode: each pair
// comes out as the same pair does between two folders that hold every date (here, beside the
// stick): a wrapped date never makes the stick's version the newer.
TEST_F(FatImageTest, ADateFatCannotHoldComesOutAsWhereEveryDateIsHeld) {
    w::MemMargeTps() = 0;
    qputenv("TZ", "UTC");
    ::tzset();
    const std::int64_t jun2026 = 1780272000;
    const std::pair<const char*, std::int64_t> dates[] = {
        {"2108", 4367952000}, {"2110", 4431024000}, {"2150", 5693328000}, {"2107-12-31", 4354776000},
        {"2200", 7271164800}, {"1975", 168134400},  {"1970", 0},
    };
    // Per file: its line's direction cell ("" for none), then what source and target hold.
    const auto outcome = [&](const std::string& s, const std::string& c) {
        std::map<std::string, std::string> out;
        for (const auto& [name, date] : dates) out[name] = "|";
        for (const QString& line : Lines()) {
            const QStringList cells = line.split(u'|');
            for (const auto& [name, date] : dates)
                if (cells.value(3).endsWith(QString::fromLatin1(name) + QStringLiteral(".txt")))
                    out[name] = cells.value(4).toStdString() + "|";
        }
        for (const auto& [name, date] : dates) {
            const std::string file = std::string("/") + name + ".txt";
            out[name] += readFile(s + file) + "|" + readFile(c + file);
        }
        return out;
    };
    for (const bool fatTarget : {true, false}) {
        for (const std::int16_t mode : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << (fatTarget ? "FAT as the target" : "FAT as the source") << ", mode "
                                            << mode);
            w::ThRdGrpSyncMode() = mode;
            std::map<std::string, std::string> got[2];
            for (const bool onFat : {false, true}) {
                const std::string tag = std::to_string(fatTarget) + std::to_string(mode);
                const std::string dated = tmp / ("D" + tag + std::to_string(onFat));
                const std::string other = onFat ? mount + "/O" + tag : std::string(tmp / ("O" + tag));
                for (const auto& [name, date] : dates) {
                    const std::string file = std::string("/") + name + ".txt";
                    writeFile(dated + file, std::string("the version dated ") + name);
                    SetDate(dated + file, date);
                    writeFile(other + file, "the 2026 version");
                    SetDate(other + file, jun2026);
                }
                src = fatTarget ? dated : other;
                cib = fatTarget ? other : dated;
                ClearJournal();
                ASSERT_EQ(RunOnWorkerStack(), QString());
                got[onFat] = outcome(src, cib);
            }
            for (const auto& [name, date] : dates) EXPECT_EQ(got[1][name], got[0][name]) << name;
        }
    }
    qunsetenv("TZ");
    ::tzset();
}

// Two versions of another size, one on the stick at an edge of the dates FAT holds, the other
// beside it dated where FAT holds none, its date wrapped by 128 years or clamped near the
// stick's. Neither is taken for a copy of the other: in every mode the newer version is never
// replaced by the older; a newer source still reaches a one-way backup; a pair the dates
// cannot order (a source at the stick's edge, a target beyond it) stays as it is, said with the
// target's date. Every pair left as it is counts as a problem.
TEST_F(FatImageTest, AVersionAtTheEdgeOfFatDatesIsNoCopyOfAnotherSize) {
    w::MemMargeTps() = 0;
    qputenv("TZ", "UTC");
    ::tzset();
    const std::int64_t first = 315532800, last = 4354819198;  // 1980-01-01, 2107-12-31 23:59:58
    struct Row {
        const char* name;
        bool fatTarget;
        std::int64_t onFat, beside;
        bool sourceNewer, unordered;
    };
    const Row rows[] = {
        {"last-1979", true, last, 315532799, false, false},          // 1979-12-31 23:59:59
        {"first-2108", false, first, 4354819200, false, false},      // 2108-01-01
        {"2072-2200", false, 3218832000, 7258118400, false, false},  // 2072-01-01, 2200-01-01
        {"last-2200", false, last, 7258118400, false, true},
        {"first-1975", false, first, 170812800, false, true},
        {"first-2108-newer", true, first, 4354819200, true, false},
        {"last-2200-newer", true, last, 7258118400, true, false},
    };
    const std::string onFat = "the version on the stick", beside = "the version of another size beside it";
    for (const bool fatTarget : {true, false}) {
        for (const std::int16_t mode : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << (fatTarget ? "FAT as the target" : "FAT as the source") << ", mode "
                                            << mode);
            w::ThRdGrpSyncMode() = mode;
            const std::string tag = std::to_string(fatTarget) + std::to_string(mode);
            const std::string fat = mount + "/E" + tag, other = tmp / ("E" + tag);
            for (const Row& r : rows) {
                if (r.fatTarget != fatTarget) continue;
                const std::string file = std::string("/") + r.name + ".txt";
                writeFile(fat + file, onFat);
                SetDate(fat + file, r.onFat);
                writeFile(other + file, beside);
                SetDate(other + file, r.beside);
            }
            src = fatTarget ? other : fat;
            cib = fatTarget ? fat : other;
            ClearJournal();
            w::NbErrRemplAnc() = 0;
            ASSERT_EQ(RunOnWorkerStack(), QString());
            const std::vector<QString> lines = Lines();
            unsigned kept = 0;
            for (const Row& r : rows) {
                if (r.fatTarget != fatTarget) continue;
                SCOPED_TRACE(r.name);
                const std::string file = std::string("/") + r.name + ".txt";
                const std::string had = readFile(src + file);
                const bool copied = mode != 0 && r.sourceNewer;
                kept += !copied;
                EXPECT_EQ(had, fatTarget ? beside : onFat);
                EXPECT_EQ(readFile(cib + file), copied ? had : (fatTarget ? onFat : beside));
                if (!r.unordered) continue;
                const auto line = std::find_if(lines.begin(), lines.end(), [&](const QString& l) {
                    return l.split(u'|').value(3) == P(src + file);
                });
                if (line == lines.end()) {
                    ADD_FAILURE() << "no line\n" << Joined(lines);
                    continue;
                }
                EXPECT_EQ(*line, L(kNe, U("◊#"), U(".txt"), P(src + file), U("#5⧗⧗"), P(cib + file)));
                const auto found = app().LogDateFutur.find(std::int32_t(line - lines.begin()));
                EXPECT_TRUE(found != app().LogDateFutur.end() && found->second.unheld && found->second.target &&
                            found->second.seconds == r.beside);
            }
            EXPECT_EQ(w::NbErrRemplAnc(), kept) << Joined(lines);
        }
    }
    qunsetenv("TZ");
    ::tzset();
}

// A file two-way replaces from the stick, which shows one mode for every file, keeps its own.
TEST_F(FatImageTest, AFileReplacedFromTheStickKeepsItsMode) {
    w::MemMargeTps() = 0;
    cib = mount + "/C";
    writeFile(src + "/f.txt", "older");
    writeFile(cib + "/f.txt", "newer on the stick");
    ::chmod((src + "/f.txt").c_str(), 0644);
    SetDate(src + "/f.txt", 1700000000);
    SetDate(cib + "/f.txt", 1700000100);
    ASSERT_EQ(RunOnWorkerStack(), QString());
    EXPECT_EQ(w::NbErrRemplAnc(), 0u) << Joined(Lines());
    EXPECT_EQ(readFile(src + "/f.txt"), "newer on the stick");
    EXPECT_EQ(Stat(src + "/f.txt").st_mode & 07777, 0644u);
}

// Two-way, a file dated 1975 was copied onto the stick (which holds 1980), then changed keeping its
// date: the dates cannot tell which side changed, so the pair stays as it is, and is said on every
// run, counted as a problem, with the side whose date the stick cannot hold.
TEST_F(FatImageTest, AChangedPairWhoseDateTheStickCannotHoldIsSaid) {
    w::MemMargeTps() = 0;
    const std::int64_t may1975 = 169776000;
    cib = mount + "/C";
    fs::create_directories(cib);
    writeFile(src + "/f.txt", std::string(30, 'a'));
    SetDate(src + "/f.txt", may1975);
    ASSERT_EQ(RunOnWorkerStack(), QString());
    ASSERT_EQ(readFile(cib + "/f.txt"), std::string(30, 'a'));
    writeFile(src + "/f.txt", std::string(50, 'b'));
    SetDate(src + "/f.txt", may1975);
    for (int run = 0; run < 2; ++run) {
        ClearJournal();
        w::NbErrRemplAnc() = 0;
        ASSERT_EQ(RunOnWorkerStack(), QString());
        EXPECT_EQ(Lines(), std::vector<QString>{L(kNe, U("◊#"), U(".txt"), P(src + "/f.txt"), U("#5⧗⧗"),
                                                  P(cib + "/f.txt"))});
        EXPECT_EQ(w::NbErrRemplAnc(), 1u);
        const auto found = app().LogDateFutur.find(0);
        ASSERT_NE(found, app().LogDateFutur.end());
        EXPECT_TRUE(found->second.unheld);
        EXPECT_FALSE(found->second.target);
        EXPECT_EQ(found->second.seconds, may1975);
        EXPECT_EQ(readFile(src + "/f.txt"), std::string(50, 'b'));
        EXPECT_EQ(readFile(cib + "/f.txt"), std::string(30, 'a'));
    }
}

// "Source replaces target": a folder only the target holds goes to the volume's trash with
// everything in it.
TEST_F(FatImageTest, AFolderGoesToTheTrashWithItsItems) {
    w::MemMargeTps() = 0;
    w::ThRdGrpSyncMode() = 2;
    cib = mount + "/C";
    writeFile(src + "/keep.txt", "k");
    writeFile(cib + "/keep.txt", "k");
    writeFile(cib + "/Old/f.txt", "f");
    writeFile(cib + "/Old/sub/g.txt", "g");
    SetDate(src + "/keep.txt", 1700000000);
    SetDate(cib + "/keep.txt", 1700000000);
    const std::string trash = mount + "/.Trash-0";
    w::DossCibTrash() = FolderItem(QString::fromStdString(trash));
    ASSERT_EQ(RunOnWorkerStack(), QString());
    w::DossCibTrash() = FolderItem();
    ASSERT_EQ(Lines().size(), 1u) << Joined(Lines());
    EXPECT_TRUE(Lines()[0].contains(QString::fromUtf8("|•-|"))) << Joined(Lines());
    EXPECT_EQ(w::NbErrRemplAnc(), 0u);
    EXPECT_FALSE(testsupport::onDisk(cib + "/Old"));
    EXPECT_EQ(readFile(trash + "/files/Old/f.txt"), "f");
    EXPECT_EQ(readFile(trash + "/files/Old/sub/g.txt"), "g");
    EXPECT_TRUE(testsupport::onDisk(trash + "/info/Old.trashinfo"));
}

// Two-way, a target folder renamed to the source's letter case keeps what only it holds.
TEST_F(FatImageTest, ACaseRenamedFolderKeepsItsItems) {
    w::MemMargeTps() = 0;
    w::ThRenomCass() = true;
    cib = mount + "/C";
    writeFile(src + "/Docs/a.txt", "a");
    writeFile(cib + "/docs/a.txt", "a");
    writeFile(cib + "/docs/only.txt", "only");
    SetDate(src + "/Docs/a.txt", 1700000000);
    SetDate(cib + "/docs/a.txt", 1700000000);
    ASSERT_EQ(RunOnWorkerStack(), QString());
    EXPECT_EQ(w::NbErrRemplAnc(), 0u) << Joined(Lines());
    EXPECT_EQ(testsupport::rawNames(cib), std::set<std::string>{"Docs"});
    EXPECT_EQ(testsupport::rawNames(cib + "/Docs"), (std::set<std::string>{"a.txt", "only.txt"}));
    EXPECT_EQ(readFile(cib + "/Docs/only.txt"), "only");
    EXPECT_EQ(readFile(src + "/Docs/only.txt"), "only");
}

}  // namespace
