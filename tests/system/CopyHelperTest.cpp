#include "system/CopyHelper.h"

#include "RefusePermissionsPath.h"
#include "core/NativeName.h"
#include "core/Shell.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>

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

// The same exit from a copy cut short, left undated or missing an item stays a failure.
TEST_F(CopyHelperTest, ExitOneIsJudgedByTheDataAndDatesCarried) {
    writeFile(Src(QStringLiteral("f")), "content");
    writeFile(Src(QStringLiteral("D")) + "/in", "in");
    struct Case {
        const char* item;
        const char* after;  // what the stand-in of cp does to its copy ($to) before it exits with 1
        const char* code;
    };
    const Case cases[] = {
        {"f", "", "Realise"},
        {"D", "", "Realise"},
        {"f", "truncate -s 1 \"$to\"; touch -r \"$from\" \"$to\"", "Err n° 1"},
        {"f", "touch -d 2001-01-01 \"$to\"", "Err n° 1"},
        {"D", "rm \"$to/in\"", "Err n° 1"},
        {"D", "truncate -s 0 \"$to/in\"; touch -r \"$from/in\" \"$to/in\"", "Err n° 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + ": " + c.after);
        const std::string fake = dir / "fakecp";
        writeFile(fake, std::string("#!/bin/sh\nfor to; do :; done\neval from=\\${$(($# - 1))}\n"
                                    "/bin/cp -a --no-preserve=mode,ownership -T -- \"$from\" \"$to\" || exit 2\n") +
                            c.after + "\nexit 1\n");
        chmod(fake.c_str(), 0755);
        CopyHelper helper(shell, QString::fromStdString(fake));
        EXPECT_EQ(helper.Start(SrcQ(QString::fromLatin1(c.item)), DstFolder(), QString::fromLatin1(c.item), false),
                  QString::fromUtf8(c.code));
        EXPECT_EQ(Entries(dir / "dst").size(), std::string(c.code) == "Realise" ? 1u : 0u) << "nothing else is left";
        CopyHelper::RemoveTemporaryTree(ToNative(DstFolder() + QStringLiteral("/") + QString::fromLatin1(c.item)));
    }
}

TEST(CopyHelperArguments, EndWithSeparatorSourceAndTarget) {
    EXPECT_EQ(CopyHelper::Arguments(QStringLiteral("-s"), QStringLiteral("-t"), false),
              (QStringList{"-a", "-T", "--", "-s", "-t"}));
    EXPECT_EQ(CopyHelper::Arguments(QStringLiteral("s"), QStringLiteral("t"), true),
              (QStringList{"-a", "--no-preserve=xattr", "-T", "--", "s", "t"}));
}

}  // namespace
