/*
 * Checks how mount table text is parsed, how volumes are chosen, named and looked up from it, and
 * how path nesting and file date limits are worked out. Most cases run a text through
 * MountTable::Parse, then either pass the table straight to Volumes::List or install it for the
 * process with MountTable::SetOverride, after which Volumes and PathIdentity answer from it. The
 * fixture points the label lookup at a folder of its own, so names do not depend on the machine's
 * disks. Two tests read the live table instead, and the date test installs none.
 */
#include "system/MountTable.h"
#include "system/PathIdentity.h"
#include "system/Volumes.h"

#include "common/TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Builds the path from __FILE__, so the sample is looked for in data/ beside this source. A failed
// open is recorded but does not stop the test: the caller then parses empty text and fails on the
// entry count.
QByteArray Sample() {
    QFile f(QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/data/mountinfo-sample.txt"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// Installs a mount table and a label folder for the whole process, and undoes both.
class MountTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each link's name is a label and its target the device. The doubled backslash puts the
        // four characters \x20 into the file name, the way udev writes a space, so this label has
        // to be decoded to "KEY ONE".
        const std::string labels = tmp / "by-label";
        ::mkdir(labels.c_str(), 0755);
        ::symlink("/dev/sdb1", (labels + "/KEY\\x20ONE").c_str());
        ::symlink("../sda2", (labels + "/SYSTEM").c_str());  // relative, like udev's
        Volumes::SetLabelFolder(QString::fromStdString(labels));
    }
    void TearDown() override {
        // Runs after tests that set no override too. Without it a later test, such as the one
        // reading the live table, would still see the sample.
        MountTable::SetOverride(std::nullopt);
        Volumes::SetLabelFolder(QStringLiteral("/dev/disk/by-label"));
    }
    testsupport::TempDir tmp;
};

TEST_F(MountTableTest, ParsesFieldsAndDecodesEscapes) {
    const MountTable table = MountTable::Parse(Sample());
    // An assertion that stops the test, since entries 8 to 10 are indexed below and a shorter
    // table would be read past its end.
    ASSERT_EQ(table.Entries().size(), 15u);  // the damaged line is skipped

    const MountEntry& disk = table.Entries()[8];
    EXPECT_EQ(disk.mountId, 30);
    EXPECT_EQ(disk.parentId, 27);
    EXPECT_EQ(disk.device, makedev(8, 17));
    EXPECT_EQ(disk.mountPoint, QStringLiteral("/run/media/ann/My Disk"));
    EXPECT_EQ(disk.fsType, QStringLiteral("vfat"));
    EXPECT_TRUE(disk.HasOption(QStringLiteral("uid=1000")));
    EXPECT_FALSE(disk.ReadOnly());

    // A root other than "/" marks a mount that shows just a folder of its file system, here
    // /ann/shared, which is how a bind mount is told apart.
    const MountEntry& bind = table.Entries()[9];
    EXPECT_EQ(bind.root, QStringLiteral("/ann/shared"));

    const MountEntry& nas = table.Entries()[10];
    EXPECT_EQ(nas.mountPoint, QStringLiteral("/mnt/nas\ttab\\back"));
    EXPECT_EQ(nas.source, QStringLiteral("//nas/backup share"));
    EXPECT_TRUE(nas.ReadOnly());

    // Three octal digits make an escape: \012 becomes a newline and \134 a backslash. The closing
    // \04 has two digits, so it stays as the three characters it is.
    EXPECT_EQ(MountTable::Unescape("a\\012b\\134\\04"), QStringLiteral("a\nb\\\\04"));
}

TEST_F(MountTableTest, VolumesAreRealAndNetworkFileSystemsRootFirst) {
    // The root is listed last in the text here, as a container's overlay may be.
    QByteArray text = Sample();
    // The + 1 keeps the newline with the moved line. The sample must itself end in a newline, or
    // the moved line would be joined to the last one.
    const qsizetype firstLineEnd = text.indexOf('\n') + 1;
    text = text.mid(firstLineEnd) + text.left(firstLineEnd);
    const std::vector<Volume> list = Volumes::List(MountTable::Parse(text));

    struct Expected {
        const char* name;
        const char* path;
        bool network;
    };
    const Expected expected[] = {
        {"Computer", "/", false},                  // overlay root, no label
        {"home", "/home", false},                  // no label: last component
        {"KEY ONE", "/run/media/ann/My Disk", false},  // label, \x20 decoded
        {"nas\ttab\\back", "/mnt/nas\ttab\\back", true},
        {"pi", "/mnt/pi", true},
    };
    // Stops on a wrong count, because the loop runs over `list` and would index past the end of
    // `expected` if the list were longer.
    ASSERT_EQ(list.size(), std::size(expected));  // no proc, tmpfs, cgroup, gvfs, squashfs, nor the bind mount
    for (size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i].name, QString::fromUtf8(expected[i].name));
        EXPECT_EQ(list[i].path, QString::fromUtf8(expected[i].path));
        EXPECT_EQ(list[i].network, expected[i].network);
        EXPECT_TRUE(list[i].listed);
    }
    EXPECT_TRUE(list[3].ReadOnly());
}

TEST_F(MountTableTest, RootTakesItsLabel) {
    // The SYSTEM label links to ../sda2, which resolved against the label folder is this very
    // path. No device file is created here, so the match has to work on a link whose target does
    // not exist.
    const std::string dev = tmp / "sda2";
    const MountTable table =
        MountTable::Parse(QByteArray("1 0 8:2 / / rw - ext4 ") + QByteArray::fromStdString(dev) + " rw\n");
    const std::vector<Volume> list = Volumes::List(table);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, QStringLiteral("SYSTEM"));
}

TEST_F(MountTableTest, LookUpsByIndexNameAndPath) {
    MountTable::SetOverride(MountTable::Parse(Sample()));

    // Indexes start at 0, so the sample's five volumes end at 4. Both 5 and -1 are out of range
    // and give a Nil volume instead of the nearest one.
    EXPECT_EQ(Volumes::LastDriveIndex(), 4);
    EXPECT_EQ(Volumes::DriveAt(0).path, QStringLiteral("/"));
    EXPECT_TRUE(Volumes::DriveAt(5).IsNil());
    EXPECT_TRUE(Volumes::DriveAt(-1).IsNil());

    EXPECT_EQ(Volumes::ByName(QStringLiteral("KEY ONE")).path, QStringLiteral("/run/media/ann/My Disk"));
    // Names are found without regard to case.
    EXPECT_EQ(Volumes::ByName(QStringLiteral("key one")).path, QStringLiteral("/run/media/ann/My Disk"));
    // An absent volume is Nil, never the folder it would be mounted on.
    EXPECT_TRUE(Volumes::ByName(QStringLiteral("My Disk")).IsNil());
    EXPECT_TRUE(Volumes::ByName(QStringLiteral("Backup")).IsNil());
    EXPECT_TRUE(Volumes::ByName(QString()).IsNil());

    struct Case {
        const char* path;
        const char* volume;
        bool listed;
    };
    // The volume is the deepest mount whose path matches in whole components. "/run/media/ann/My
    // Diskette" begins with the text of "/run/media/ann/My Disk" but is no child of it, so the
    // search falls back to /run, which is mounted yet not listed.
    const Case cases[] = {
        {"/home/ann/file", "/home", true},
        {"/srv/bind/x", "/home", true},  // a bind mount is its device's volume
        {"/run/media/ann/My Disk/a b", "/run/media/ann/My Disk", true},
        {"/run/media/ann/My Diskette", "/run", false},  // a name prefix is no mount prefix
        {"/tmp/x", "/tmp", false},                      // tmpfs: a mount, not a volume
        {"/usr/bin", "/", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Volume v = Volumes::ForPath(QString::fromUtf8(c.path));
        EXPECT_EQ(v.path, QString::fromUtf8(c.volume));
        EXPECT_EQ(v.listed, c.listed);
        // Unlisted mounts such as /tmp must have a name as well.
        EXPECT_FALSE(v.name.isEmpty());
    }
}

// With no override set, the answers come from the machine running the test, so just what holds on
// an ordinary system is checked: a root that comes first and has a name, and a volume for the
// temporary folder.
TEST_F(MountTableTest, LiveTableHasANamedRootFirst) {
    const std::vector<Volume> list = Volumes::List();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0].path, QStringLiteral("/"));
    EXPECT_FALSE(list[0].name.isEmpty());
    EXPECT_FALSE(Volumes::ForPath(tmp.qpath()).IsNil());
    EXPECT_FALSE(Volumes::MountParents().isEmpty());
}

TEST_F(MountTableTest, NestingFollowsLinksAndBindMounts) {
    const QString root = tmp.qpath();
    ::mkdir((tmp / "a").c_str(), 0755);
    ::mkdir((tmp / "a/b").c_str(), 0755);
    ::mkdir((tmp / "a2").c_str(), 0755);
    ::mkdir((tmp / "data").c_str(), 0755);
    ::mkdir((tmp / "data/sub").c_str(), 0755);
    ::mkdir((tmp / "src").c_str(), 0755);
    ::mkdir((tmp / "src/bind").c_str(), 0755);
    ::symlink((tmp / "a").c_str(), (tmp / "link").c_str());

    struct Case {
        const char* child;
        const char* parent;
        bool inside;
    };
    // A folder counts as inside itself, "a2" is not inside "a" despite the shared prefix, and
    // links are resolved on both sides: "link/b" is in "a" and "a/b" is in "link". The last pair
    // is false here and turns true for the bind mount below.
    const Case cases[] = {
        {"a/b", "a", true},     {"a", "a", true},       {"a", "a/b", false},
        {"a2", "a", false},     {"link/b", "a", true},  {"a/b", "link", true},
        {"link", "a/b", false}, {"data/sub", "src", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.child) + " in " + c.parent);
        EXPECT_EQ(PathIdentity::IsInside(root + u'/' + QLatin1String(c.child), root + u'/' + QLatin1String(c.parent)),
                  c.inside);
    }
    EXPECT_TRUE(PathIdentity::SameItem(root + QStringLiteral("/link"), root + QStringLiteral("/a")));

    // The file system of data/ bound at src/bind: data/sub is then inside src.
    struct stat st;
    ASSERT_EQ(::stat(tmp.path().c_str(), &st), 0);
    // The table holds resolved paths, so the temporary folder's path is resolved too in case it is
    // reached through a link.
    const QString real = QFileInfo(root).canonicalFilePath();
    // Both entries must carry the device number stat reports for the real files, or the bind mount
    // would not belong to the file system that holds data/.
    const QByteArray dev = QByteArray::number(major(st.st_dev)) + ':' + QByteArray::number(minor(st.st_dev));
    // Entry 1 mounts the device whole at "/", entry 2 shows its folder data at src/bind. So
    // data/sub can also be reached as src/bind/sub, which lies in src, while a/b is outside the
    // bound folder and stays outside src.
    MountTable::SetOverride(MountTable::Parse("1 0 " + dev + " / / rw - ext4 /dev/x rw\n2 1 " + dev + " " +
                                              real.toUtf8() + "/data " + real.toUtf8() +
                                              "/src/bind rw - ext4 /dev/x rw\n"));
    EXPECT_TRUE(PathIdentity::IsInside(root + QStringLiteral("/data/sub"), root + QStringLiteral("/src")));
    EXPECT_FALSE(PathIdentity::IsInside(root + QStringLiteral("/a/b"), root + QStringLiteral("/src")));
}

}  // namespace

// The live table is kept between calls but follows mounts made and undone meanwhile.
TEST(MountTableLive, FollowsMountsMadeAfterTheFirstRead) {
    testsupport::TempDir tmp;
    const std::string point = tmp / "vol";
    ::mkdir(point.c_str(), 0755);
    const QString canonical = QFileInfo(QString::fromStdString(point)).canonicalFilePath();
    // Fetches the table anew on each call, so every use below tests what Current gives at that
    // moment.
    const auto listed = [&] {
        const MountTable table = MountTable::Current();
        for (const MountEntry& e : table.Entries())
            if (e.mountPoint == canonical) return true;
        return false;
    };
    // Besides checking the start, this makes the first read, so that there is a kept table which
    // the mount below has to make stale.
    EXPECT_FALSE(listed());
    const std::uint64_t before = MountTable::Generation();
    // Mounting needs privilege. Where it is refused the rest is skipped, not failed.
    if (::mount("velutra-test", point.c_str(), "tmpfs", 0, "mode=0755") != 0) GTEST_SKIP() << "mounting refused";
    EXPECT_NE(MountTable::Generation(), before);
    EXPECT_TRUE(listed());
    // Must happen before `tmp` goes out of scope, since a folder that is a mount point cannot be
    // removed.
    EXPECT_EQ(::umount(point.c_str()), 0);
    EXPECT_FALSE(listed());
}

namespace {

std::int64_t Utc(int y, int mo, int d) { return QDateTime(QDate(y, mo, d), QTime(0, 0), Qt::UTC).toSecsSinceEpoch(); }

// FAT and exFAT hold years 1980 to 2107; a date outside is held clamped by the kernel's drivers
// and shifted by 128 years by fusefat: either form counts as the date it was written from.
TEST(DateKeepingTest, EachFileSystemHoldsItsStepAndRange) {
    // FAT stores local time without a zone, so the zone is fixed to UTC to make the limits
    // comparable with the Utc() values below.
    qputenv("TZ", "UTC");
    ::tzset();
    // `step` is the granularity of stored times in seconds, `limited` whether the range of dates
    // is bounded.
    struct Case {
        const char* fsType;
        int step;
        bool limited;
    };
    for (const Case& c : {Case{"vfat", 2, true}, Case{"msdos", 2, true}, Case{"fuse.fusefat", 2, true},
                          Case{"exfat", 1, true}, Case{"fuse.exfat", 2, true}, Case{"ext4", 1, false},
                          Case{"fuseblk", 1, false}}) {
        const DateKeeping k = Volumes::DatesKept(QString::fromLatin1(c.fsType));
        EXPECT_EQ(k.step, c.step) << c.fsType;
        EXPECT_EQ(k.limited, c.limited) << c.fsType;
    }
    const DateKeeping fat = Volumes::DatesKept(QStringLiteral("vfat"));
    EXPECT_EQ(fat.first, Utc(1980, 1, 1));
    // The last time that fits is 2107-12-31 23:59:58: the start of 2108 less one step of two
    // seconds.
    EXPECT_EQ(fat.last, Utc(2108, 1, 1) - 2);

    const std::int64_t may1975 = Utc(1975, 5, 20), may2103 = Utc(2103, 5, 20), jan2110 = Utc(2110, 1, 1);
    // `date` is what was written, `shown` what the file system reports afterwards, and `held` the
    // date expected to be taken as kept.
    struct Held {
        std::int64_t date, shown, held;
    };
    // 1975 + 128 = 2103 and 2110 - 128 = 1982 are the shifted forms; the first and last dates are
    // the clamped ones. A date within range, such as 2000, is held as itself whatever is shown.
    // For 1800 the shown 0 is neither form, so the clamped date is the answer.
    for (const Held& h : {Held{may1975, may2103, may2103}, Held{may1975, fat.first, fat.first},
                          Held{jan2110, Utc(1982, 1, 1), Utc(1982, 1, 1)}, Held{jan2110, fat.last, fat.last},
                          Held{Utc(2000, 1, 1), may2103, Utc(2000, 1, 1)}, Held{Utc(1800, 1, 1), 0, fat.first}})
        EXPECT_EQ(fat.Held(h.date, h.shown), h.held) << h.date << " shown " << h.shown;
    EXPECT_EQ(fat.Writable(may1975), fat.first);
    EXPECT_EQ(fat.Writable(jan2110), fat.last);
    EXPECT_EQ(fat.Writable(Utc(2000, 1, 1)), Utc(2000, 1, 1));
    const DateKeeping ext4 = Volumes::DatesKept(QStringLiteral("ext4"));
    // A file system without limits never shifts or clamps, so a shown date 128 years later is not
    // accepted as a form of 1975.
    EXPECT_EQ(ext4.Held(may1975, may2103), may1975);
    EXPECT_EQ(ext4.Writable(may1975), may1975);
}

}  // namespace
