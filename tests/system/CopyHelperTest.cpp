#include "system/CopyHelper.h"

#include "RefusePermissionsPath.h"
#include "common/AccessLists.h"
#include "common/FatImage.h"
#include "common/HostileWorld.h"
#include "core/AccessList.h"
#include "core/NativeName.h"
#include "core/Shell.h"
#include "core/TemporaryName.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <set>

// Called just before the program sets a mode by name, where a test sets it.
std::function<void(int dir, const char* name)> BeforeModeSet;

extern "C" int fchmodat(int dir, const char* name, mode_t mode, int flags) noexcept {
    if (BeforeModeSet) BeforeModeSet(dir, name);
    static const auto next = reinterpret_cast<int (*)(int, const char*, mode_t, int)>(dlsym(RTLD_NEXT, "fchmodat"));
    return next(dir, name, mode, flags);
}

namespace {

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::waitFor;
using testsupport::writeFile;

std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

std::string Native(const QString& s) { return ToNative(s).toStdString(); }

// Names a shell would misread, and one that is not valid UTF-8.
const QString kOddName = QStringLiteral("a b'c\"$(x);`y`\n:") + FromNative(QByteArray("\xff\xfe"));

class CopyHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        mkdir((dir / "src").c_str(), 0755);
        mkdir((dir / "dst").c_str(), 0755);
    }
    std::string Src(const QString& name) const { return dir / ("src/" + Native(name)); }
    std::string Dst(const QString& name) const { return dir / ("dst/" + Native(name)); }
    QString SrcQ(const QString& name) const { return dir.qpath() + QStringLiteral("/src/") + name; }
    QString DstFolder() const { return dir.qpath() + QStringLiteral("/dst"); }

    TempDir dir;
    Shell shell;
};

TEST_F(CopyHelperTest, CopiesFileFolderAndLinkWithOddNames) {
    writeFile(Src(kOddName), "file content");
    chmod(Src(kOddName).c_str(), 0640);
    writeFile(Src(QStringLiteral("folder ") + kOddName) + "/inner/" + Native(kOddName), "deep");
    symlink("../elsewhere", (Src(QStringLiteral("folder ") + kOddName) + "/link").c_str());
    symlink("no such target", Src(QStringLiteral("link ") + kOddName).c_str());

    CopyHelper helper(shell);
    for (const QString& name : {kOddName, QStringLiteral("folder ") + kOddName, QStringLiteral("link ") + kOddName}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(helper.Start(SrcQ(name), DstFolder(), name, false), QStringLiteral("Realise")) << shell.Result().toStdString();
        EXPECT_FALSE(helper.InProgress());
    }
    EXPECT_EQ(readFile(Dst(kOddName)), "file content");
    struct stat st;
    ASSERT_EQ(lstat(Dst(kOddName).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(readFile(Dst(QStringLiteral("folder ") + kOddName) + "/inner/" + Native(kOddName)), "deep");
    char target[64] = {};
    ASSERT_GT(readlink((Dst(QStringLiteral("folder ") + kOddName) + "/link").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "../elsewhere");
    ASSERT_EQ(lstat(Dst(QStringLiteral("link ") + kOddName).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "a link is copied as a link";
    EXPECT_EQ(Entries(dir / "dst").size(), 3u) << "no temporary item may remain";
}

TEST_F(CopyHelperTest, NeverReplacesAndReportsFailures) {
    writeFile(Src(QStringLiteral("f")), "new");
    writeFile(Dst(QStringLiteral("f")), "old");
    CopyHelper helper(shell);
    EXPECT_EQ(helper.Start(SrcQ(QStringLiteral("f")), DstFolder(), QStringLiteral("f"), true), QStringLiteral("Err n° 17"));
    EXPECT_EQ(readFile(Dst(QStringLiteral("f"))), "old");

    // cp fails on a missing source: its exit code, nothing left behind.
    EXPECT_EQ(helper.Start(SrcQ(QStringLiteral("missing")), DstFolder(), QStringLiteral("g"), true), QStringLiteral("Err n° 1"));
    EXPECT_EQ(Entries(dir / "dst"), std::set<std::string>{"f"});

    // No copy program at all.
    CopyHelper broken(shell, QStringLiteral("/nonexistent/cp"));
    EXPECT_EQ(broken.Start(SrcQ(QStringLiteral("f")), DstFolder(), QStringLiteral("h"), false), QStringLiteral("Err n° 127"));
    EXPECT_EQ(Entries(dir / "dst"), std::set<std::string>{"f"});
}

TEST_F(CopyHelperTest, AsynchronousCopyFinishesOnCompletion) {
    writeFile(Src(QStringLiteral("big/one")), std::string(100000, 'x'));
    shell.SetExecuteMode(Shell::ExecuteModes::Asynchronous);
    int completed = 0;
    shell.Completed = [&] { ++completed; };
    CopyHelper helper(shell);
    EXPECT_EQ(helper.Start(SrcQ(QStringLiteral("big")), DstFolder(), QStringLiteral("big"), false), QString());
    EXPECT_TRUE(helper.InProgress());
    ASSERT_TRUE(waitFor([&] { return completed == 1; }));
    EXPECT_EQ(helper.Finish(shell.ExitCode()), QStringLiteral("Realise"));
    EXPECT_EQ(readFile(Dst(QStringLiteral("big/one"))).size(), 100000u);
    EXPECT_EQ(Entries(dir / "dst"), std::set<std::string>{"big"});
}

TEST_F(CopyHelperTest, StoppedCopyIsKilledAndLeavesNothing) {
    // A copy program that writes part of its target and then hangs.
    const std::string fake = dir / "slowcp";
    writeFile(fake, "#!/bin/sh\nfor last; do :; done\nmkdir \"$last\"\nchmod 500 \"$last\"\n"
                    "echo partial > \"$last/../ready\"\nexec sleep 60\n");
    chmod(fake.c_str(), 0755);
    writeFile(Src(QStringLiteral("f")), "content");
    shell.SetExecuteMode(Shell::ExecuteModes::Asynchronous);
    int completed = 0;
    shell.Completed = [&] { ++completed; };
    CopyHelper helper(shell, QString::fromStdString(fake));
    EXPECT_EQ(helper.Start(SrcQ(QStringLiteral("f")), DstFolder(), QStringLiteral("f"), false), QString());
    ASSERT_TRUE(waitFor([&] { return access((dir / "dst/ready").c_str(), F_OK) == 0; }));
    unlink((dir / "dst/ready").c_str());
    ASSERT_EQ(Entries(dir / "dst").size(), 1u);  // the temporary folder
    EXPECT_EQ(helper.Finish(-1), QStringLiteral("Err n° -1"));
    EXPECT_FALSE(shell.IsRunning());
    EXPECT_TRUE(Entries(dir / "dst").empty());
    ASSERT_TRUE(waitFor([&] { return completed == 1; }));
    EXPECT_NE(shell.ExitCode(), 0);
}

// A target that holds no owners or permissions makes cp end with 1 after copying everything:
// the copy is complete, data and dates carried.
TEST_F(CopyHelperTest, OwnersAndPermissionsTheTargetRefusesAreNoFailure) {
    writeFile(Src(QStringLiteral("f")), "content");
    writeFile(Src(QStringLiteral("D")) + "/in", "in");
    chmod(Src(QStringLiteral("f")).c_str(), 0644);
    chmod(Src(QStringLiteral("D")).c_str(), 0755);
    qputenv("LD_PRELOAD", VELUTRA_REFUSE_PERMISSIONS);
    qputenv("VELUTRA_REFUSE_UNDER", QByteArray::fromStdString(dir / "dst"));
    for (const int err : {ENOSYS, EOPNOTSUPP, EPERM}) {
        qputenv("VELUTRA_REFUSE_ERRNO", QByteArray::number(err));
        for (const char* name : {"f", "D"}) {
            SCOPED_TRACE(testing::Message() << err << " " << name);
            CopyHelper helper(shell);
            EXPECT_EQ(helper.Start(SrcQ(QString::fromLatin1(name)), DstFolder(), QString::fromLatin1(name), false),
                      QStringLiteral("Realise"));
            struct stat s, c;
            ASSERT_EQ(lstat(Src(QString::fromLatin1(name)).c_str(), &s), 0);
            ASSERT_EQ(lstat(Dst(QString::fromLatin1(name)).c_str(), &c), 0);
            EXPECT_EQ(c.st_mtim.tv_sec, s.st_mtim.tv_sec);
            EXPECT_NE(c.st_mode & 07777, s.st_mode & 07777) << "the refusal was not in force";
            CopyHelper::RemoveTemporaryTree(ToNative(DstFolder() + QStringLiteral("/") + QString::fromLatin1(name)));
        }
        EXPECT_EQ(readFile(Src(QStringLiteral("f"))), "content");
    }
    qunsetenv("LD_PRELOAD");
    qunsetenv("VELUTRA_REFUSE_UNDER");
    qunsetenv("VELUTRA_REFUSE_ERRNO");
}

// The same exit from a copy cut short, left undated or missing an item stays a failure, and so
// does one where cp said anything but that the target cannot hold some owner, permission or date:
// a write that failed on its close may leave a file whose size and date look right.
TEST_F(CopyHelperTest, ExitOneIsJudgedByWhatCpSaidAndTheDataAndDatesCarried) {
    writeFile(Src(QStringLiteral("f")), "content");
    writeFile(Src(QStringLiteral("D")) + "/in", "in");
    const std::string refused = "echo \"cp: preserving permissions for '$to': Operation not supported\" >&2; ";
    struct Case {
        const char* item;
        std::string after;  // what the stand-in of cp does to its copy ($to) and says before it exits with 1
        const char* code;
    };
    const Case cases[] = {
        {"f", refused, "Realise"},
        {"D", refused + "echo \"$0: failed to preserve ownership for '$to': Operation not permitted\" >&2; " +
                  "echo \"cp: preserving times for '$to/in': Function not implemented\" >&2; " +
                  "echo \"cp: setting permissions for '$to': Operation not permitted\" >&2",
         "Realise"},
        {"f", "", "Err n° 1"},
        {"f", refused + "echo \"cp: failed to close '$to': Input/output error\" >&2", "Err n° 1"},
        {"f", "echo \"cp: error writing '$to': No space left on device\" >&2", "Err n° 1"},
        {"D", refused + "echo \"cp: cannot create regular file '$to/key': File exists\" >&2", "Err n° 1"},
        {"f", "echo \"cp: préservation des permissions pour '$to': Opération non supportée\" >&2", "Err n° 1"},
        {"f", refused + "truncate -s 1 \"$to\"; touch -r \"$from\" \"$to\"", "Err n° 1"},
        {"f", refused + "touch -d 2001-01-01 \"$to\"", "Err n° 1"},
        {"D", refused + "rm \"$to/in\"", "Err n° 1"},
        {"D", refused + "truncate -s 0 \"$to/in\"; touch -r \"$from/in\" \"$to/in\"", "Err n° 1"},
    };
    // cp speaks the C locale, whatever the application's.
    qputenv("LC_ALL", "fr_FR.UTF-8");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + ": " + c.after);
        const std::string fake = dir / "fakecp";
        writeFile(fake, std::string("#!/bin/sh\n[ \"$LC_ALL\" = C ] || exit 3\nfor to; do :; done\n"
                                    "eval from=\\${$(($# - 1))}\n"
                                    "/bin/cp -a --no-preserve=mode,ownership -T -- \"$from\" \"$to\" || exit 2\n") +
                            c.after + "\nexit 1\n");
        chmod(fake.c_str(), 0755);
        CopyHelper helper(shell, QString::fromStdString(fake));
        EXPECT_EQ(helper.Start(SrcQ(QString::fromLatin1(c.item)), DstFolder(), QString::fromLatin1(c.item), false),
                  QString::fromUtf8(c.code));
        EXPECT_EQ(Entries(dir / "dst").size(), std::string(c.code) == "Realise" ? 1u : 0u) << "nothing else is left";
        CopyHelper::RemoveTemporaryTree(ToNative(DstFolder() + QStringLiteral("/") + QString::fromLatin1(c.item)));
    }
    qunsetenv("LC_ALL");
}

// A file system mounted inside a copied folder is not entered: its mount point is copied as an
// empty folder, and the check of a copy takes it so.
TEST_F(CopyHelperTest, AMountInsideACopiedFolderIsCopiedEmpty) {
    writeFile(Src(QStringLiteral("D")) + "/in", "in");
    mkdir((Src(QStringLiteral("D")) + "/M").c_str(), 0755);
    const testsupport::RamFs ram(Src(QStringLiteral("D")) + "/M");
    if (!ram.mounted()) GTEST_SKIP() << "no file system could be mounted here";
    writeFile(Src(QStringLiteral("D")) + "/M/other", "on another file system");
    CopyHelper helper(shell);
    EXPECT_EQ(helper.Start(SrcQ(QStringLiteral("D")), DstFolder(), QStringLiteral("D"), false),
              QStringLiteral("Realise"));
    EXPECT_EQ(readFile(Dst(QStringLiteral("D")) + "/in"), "in");
    EXPECT_EQ(Entries(Dst(QStringLiteral("D"))), (std::set<std::string>{"M", "in"}));
    EXPECT_TRUE(Entries(Dst(QStringLiteral("D")) + "/M").empty());
    EXPECT_TRUE(CopyHelper::CopyCarried(ToNative(SrcQ(QStringLiteral("D"))),
                                        QByteArray::fromStdString(Dst(QStringLiteral("D")))));
}

// A move's record and the items it holds are left out of a copied folder, as the program's own
// copy leaves them out, and the check of the copy does not look for them. The folders they
// stood in keep their dates and permissions.
TEST_F(CopyHelperTest, TheProgramsOwnItemsAreLeftOut) {
    const std::string folder = Src(QStringLiteral("D"));
    const std::string record = TemporaryName::MakeRecord().toStdString();
    const std::string held = TemporaryName::MakeHeld().toStdString();
    writeFile(folder + "/in", "in");
    writeFile(folder + "/" + record, "record");
    writeFile(folder + "/sub/kept", "kept");
    writeFile(folder + "/sub/" + held + "/deep/x", "x");
    chmod((folder + "/sub").c_str(), 0555);
    const struct timespec date[2] = {{1700000000, 0}, {1700000000, 0}};
    for (const std::string& item : {folder + "/sub", folder})
        ASSERT_EQ(utimensat(AT_FDCWD, item.c_str(), date, AT_SYMLINK_NOFOLLOW), 0) << item;

    {
        // The read-only folder holds even for root.
        const testsupport::Unprivileged nobody(dir.path(), dir / "nothing locked");
        CopyHelper helper(shell);
        EXPECT_EQ(helper.Start(SrcQ(QStringLiteral("D")), DstFolder(), QStringLiteral("D"), false),
                  QStringLiteral("Realise"));
    }
    const std::string copy = Dst(QStringLiteral("D"));
    EXPECT_EQ(Entries(copy), (std::set<std::string>{"in", "sub"}));
    EXPECT_EQ(Entries(copy + "/sub"), std::set<std::string>{"kept"});
    for (const std::string& item : {copy + "/sub", copy}) {
        struct stat st;
        ASSERT_EQ(lstat(item.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec, 1700000000) << item;
    }
    struct stat st;
    ASSERT_EQ(lstat((copy + "/sub").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0555u);
    EXPECT_TRUE(CopyHelper::CopyCarried(ToNative(SrcQ(QStringLiteral("D"))), QByteArray::fromStdString(copy)));
}

// Another user who may write in the copied folders swaps one for a link to a folder of the user's
// just as the program opens it up to take the program's own items out: the link is never followed.
TEST_F(CopyHelperTest, TakingOurItemsOutNeverFollowsALinkPutInAFoldersPlace) {
    const std::string folder = Src(QStringLiteral("D"));
    const std::string ours = testsupport::leftoverName();
    writeFile(folder + "/sub/in", "in");
    writeFile(folder + "/" + ours + "/closed/x", "x");
    for (const std::string& closed : {folder + "/sub", folder + "/" + ours + "/closed"})
        ASSERT_EQ(chmod(closed.c_str(), 0555), 0);
    const std::string mine = dir / "mine";
    mkdir(mine.c_str(), 0700);
    chmod(mine.c_str(), 0700);
    BeforeModeSet = [&](int at, const char* name) {
        if (std::strcmp(name, "sub") != 0 && std::strcmp(name, "closed") != 0) return;
        renameat(at, name, at, (std::string(name) + ".away").c_str());
        symlinkat(mine.c_str(), at, name);
    };
    CopyHelper helper(shell);
    helper.Start(SrcQ(QStringLiteral("D")), DstFolder(), QStringLiteral("D"), false);
    BeforeModeSet = nullptr;
    struct stat st;
    ASSERT_EQ(lstat(mine.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

// On a file system blind to letter case, cp copies Key.bin, refuses key.bin ("File exists") and
// ends with 1, and a look-up of key.bin there finds Key.bin: names are matched as the folders list
// them, so the copy that misses a file fails.
TEST_F(CopyHelperTest, NamesThatDifferInCaseAreNeverTakenForEachOther) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    const testsupport::FatImage fat(dir.path());
    if (!fat.Mounted()) GTEST_SKIP() << "fusefat could not mount an image here";
    writeFile(Src(QStringLiteral("k/Key.bin")), "a");
    writeFile(Src(QStringLiteral("k/key.bin")), "b");
    writeFile(fat.Folder() + "/c/Key.bin", "a");
    const struct timespec date[2] = {{1700000000, 0}, {1700000000, 0}};
    for (const std::string& item : {Src(QStringLiteral("k/Key.bin")), Src(QStringLiteral("k/key.bin")),
                                    Src(QStringLiteral("k")), fat.Folder() + "/c/Key.bin", fat.Folder() + "/c"})
        ASSERT_EQ(utimensat(AT_FDCWD, item.c_str(), date, AT_SYMLINK_NOFOLLOW), 0) << item;
    EXPECT_FALSE(CopyHelper::CopyCarried(ToNative(SrcQ(QStringLiteral("k"))), QByteArray::fromStdString(fat.Folder() + "/c")));

    CopyHelper helper(shell);
    EXPECT_EQ(helper.Start(SrcQ(QStringLiteral("k")), QString::fromStdString(fat.Folder()), QStringLiteral("k"), false),
              QStringLiteral("Err n° 1"));
    EXPECT_EQ(Entries(fat.Folder()), std::set<std::string>{"c"}) << "nothing else is left";
}

// cp -a keeps access lists where the target keeps them. Where it cannot, cp says so and ends
// with 1: the copy is taken, and each item whose list was lost leaves its group only what the
// list's own group entry allowed, never the mask's rights cp gave it.
class CopyHelperListsTest : public CopyHelperTest {
protected:
    void SetUp() override {
        CopyHelperTest::SetUp();
        if (!testsupport::makeListedTree(dir / "listed")) GTEST_SKIP() << "the test folder's file system keeps no access lists";
    }
    void CopyInto(const QString& folder) {
        CopyHelper helper(shell);
        for (const QString& name : {QStringLiteral("f"), QStringLiteral("D")})
            EXPECT_EQ(helper.Start(dir.qpath() + QStringLiteral("/listed/") + name, folder, name, false),
                      QStringLiteral("Realise"))
                << name.toStdString() << ": " << shell.Result().toStdString();
    }
    void ExpectNarrowed(const std::string& folder) {
        EXPECT_EQ(testsupport::modesAndLists(folder), "f 0600 D 0700 D/in 0600");
        EXPECT_TRUE(AccessList::TakeLost(Stat(folder).st_dev));
        EXPECT_FALSE(AccessList::TakeLost(Stat(folder).st_dev));
    }
    static struct stat Stat(const std::string& path) {
        struct stat st {};
        EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
        return st;
    }
};

TEST_F(CopyHelperListsTest, ListsAreKeptByteForByte) {
    CopyInto(DstFolder());
    EXPECT_EQ(testsupport::modesAndLists(dir / "dst"), "f 0640+ D 0750+ D/in 0640+");
    for (const char* item : {"/f", "/D", "/D/in"})
        EXPECT_EQ(testsupport::xattrOf(dir / "dst" + item, AccessList::Access),
                  testsupport::xattrOf(dir / "listed" + item, AccessList::Access)) << item;
    EXPECT_EQ(testsupport::xattrOf(dir / "dst/D", AccessList::Default), testsupport::oneReaderList());
    EXPECT_FALSE(AccessList::TakeLost(Stat(dir / "dst").st_dev));
}

// The preloaded stand-in of a file system that keeps modes but no lists.
TEST_F(CopyHelperListsTest, ListsTheTargetRefusesNarrowTheGroup) {
    qputenv("LD_PRELOAD", VELUTRA_REFUSE_PERMISSIONS);
    qputenv("VELUTRA_REFUSE_UNDER", QByteArray::fromStdString(dir / "dst"));
    qputenv("VELUTRA_REFUSE_ERRNO", QByteArray::number(EOPNOTSUPP));
    qputenv("VELUTRA_REFUSE_ONLY_ACCESS_LISTS", "1");
    CopyInto(DstFolder());
    qunsetenv("LD_PRELOAD");
    qunsetenv("VELUTRA_REFUSE_UNDER");
    qunsetenv("VELUTRA_REFUSE_ERRNO");
    qunsetenv("VELUTRA_REFUSE_ONLY_ACCESS_LISTS");
    ExpectNarrowed(dir / "dst");
}

// ramfs keeps modes and refuses lists.
TEST_F(CopyHelperListsTest, CopiesOntoRamfsNarrowTheGroup) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a ramfs needs root";
    const testsupport::RamFs ram(dir / "dst");
    if (!ram.mounted()) GTEST_SKIP() << "no ramfs could be mounted here";
    CopyInto(DstFolder());
    ExpectNarrowed(dir / "dst");
}

TEST(CopyHelperArguments, EndWithSeparatorSourceAndTarget) {
    EXPECT_EQ(CopyHelper::Arguments(QStringLiteral("-s"), QStringLiteral("-t"), false),
              (QStringList{"-a", "-x", "-T", "--", "-s", "-t"}));
    EXPECT_EQ(CopyHelper::Arguments(QStringLiteral("s"), QStringLiteral("t"), true),
              (QStringList{"-a", "-x", "--no-preserve=xattr", "-T", "--", "s", "t"}));
}

}  // namespace
