/*
 * Exercises choosing, making, filling and recognising trash folders on real files in a temporary
 * directory. A case typically gets a TrashLocation from HomeTrash, VolumeTrash or UserFolder,
 * hands it to MoveToTrash, then looks at the disk for the moved item, its info file and the
 * folder's mode. Choosing with the create flag off must leave the disk alone, and the first move
 * then makes what is lacking. The fixture redirects HOME and XDG_DATA_HOME and makes the folders
 * home, work and vol, the last standing for the top of a volume.
 */
#include "system/Trash.h"

#include "system/MountTable.h"

#include "common/HostileWorld.h"
#include "common/TestSupport.h"
#include "core/Exceptions.h"
#include "core/NativeName.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A user that is not the one running the tests. Giving files to it needs root, so tests that
// assert such a chown cannot pass for an ordinary user.
constexpr uid_t kOtherUid = 54321;

bool IsLink(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}
// Uses lstat, so a link whose target is gone still counts as existing.
bool Exists(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}
// Gives the permission bits with setuid, setgid and sticky, taken from a link itself and not its
// target. A missing path gives 0, so comparing with 0700 also proves that the folder exists.
mode_t Mode(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}
// Goes through ToNative so that names which are not valid UTF-8 keep their exact bytes when used
// as paths.
std::string S(const QString& s) { return ToNative(s).toStdString(); }

// Every test gets its own home and XDG_DATA_HOME, so the real trash is never touched.
class TrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        oldHome_ = qgetenv("HOME");
        oldData_ = qgetenv("XDG_DATA_HOME");
        hadData_ = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        // Info files record resolved paths, so expected values are built from this and not from
        // the path of `tmp`, which may run through a link.
        real_ = QFileInfo(tmp.qpath()).canonicalFilePath();
        ::mkdir((tmp / "home").c_str(), 0700);
        ::mkdir((tmp / "work").c_str(), 0755);
        ::mkdir((tmp / "vol").c_str(), 0755);
        qputenv("HOME", (tmp / "home").c_str());
        // This folder is deliberately not created: the code under test has to make it along with
        // the trash.
        qputenv("XDG_DATA_HOME", (tmp / "xdg").c_str());
        uid_ = QString::number(::getuid()).toStdString();
    }
    void TearDown() override {
        qputenv("HOME", oldHome_);
        if (hadData_) qputenv("XDG_DATA_HOME", oldData_);
        else qunsetenv("XDG_DATA_HOME");
    }
    QString Q(const std::string& rel) const { return QString::fromStdString(tmp / rel); }

    testsupport::TempDir tmp;
    QString real_;
    std::string uid_;

private:
    QByteArray oldHome_, oldData_;
    // qgetenv returns an empty array both for an unset and for an empty variable. The flag keeps
    // them apart, so that TearDown removes what was not there before.
    bool hadData_ = false;
};

TEST_F(TrashTest, ItemsOnTheHomeFileSystemGoToTheHomeTrash) {
    QString reason;
    // The item work/x is never created: the trash is chosen by where the path lies.
    const TrashLocation probe = Trash::ForItem(Q("work/x"), false, &reason);
    EXPECT_EQ(probe.kind, TrashLocation::Home);
    EXPECT_FALSE(Exists(tmp / "xdg/Trash"));  // nothing made without `create`

    const TrashLocation home = Trash::ForItem(Q("work/x"), true, &reason);
    ASSERT_EQ(home.kind, TrashLocation::Home) << reason.toStdString();
    EXPECT_EQ(home.root, Q("xdg/Trash"));
    EXPECT_EQ(Mode(tmp / "xdg/Trash"), 0700u);

    // A home trash that is a link is refused.
    ::rmdir((tmp / "xdg/Trash").c_str());
    ::symlink((tmp / "work").c_str(), (tmp / "xdg/Trash").c_str());
    // The rmdir above works only on an empty folder, so making the home trash must not yet have
    // put files/ or info/ into it. Otherwise the link could not take its place and this check
    // would fail.
    EXPECT_TRUE(Trash::HomeTrash(true, &reason).IsNil());
    EXPECT_FALSE(reason.isEmpty());
}

TEST_F(TrashTest, MoveWritesTrashInfoAndPicksFreeNames) {
    // Covers the hard cases for encoding at once: a space, a literal percent sign, a two-byte
    // UTF-8 letter and a byte that is not valid UTF-8.
    const QString name = FromNative(QByteArray("a b%\xc3\xa9\xff.txt"));
    const std::string item = tmp / "work/" + S(name);
    testsupport::writeFile(item, "one");
    const TrashLocation home = Trash::HomeTrash(true);

    const QString moved = Trash::MoveToTrash(FromNative(QByteArray::fromStdString(item)), home);
    EXPECT_EQ(moved, Q("xdg/Trash/files/") + name);
    EXPECT_FALSE(Exists(item));
    EXPECT_EQ(testsupport::readFile(S(moved)), "one");

    const QString info = QString::fromStdString(testsupport::readFile(tmp / "xdg/Trash/info/" + S(name) + ".trashinfo"));
    const QStringList lines = info.split(u'\n');
    // Three lines that each end in a newline split into four parts, the last one empty.
    ASSERT_EQ(lines.size(), 4) << info.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("[Trash Info]"));
    // Encoding works on bytes: the space becomes %20, the percent sign %25, the letter %C3%A9 and
    // the stray byte %FF, while slashes stay as they are.
    EXPECT_EQ(lines[1], QStringLiteral("Path=") + QString::fromUtf8(Trash::EncodePath(real_)) +
                            QStringLiteral("/work/a%20b%25%C3%A9%FF.txt"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^DeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$"))
                    .match(lines[2])
                    .hasMatch());
    EXPECT_TRUE(lines[3].isEmpty());

    // The same name again, and a name taken only in info/: both get free names.
    testsupport::writeFile(item, "two");
    // An info file without its item still blocks the name. files/c.txt is free, but the pair must
    // share one name, so the item becomes "c 1.txt" and the orphan is not overwritten.
    testsupport::writeFile(tmp / "xdg/Trash/info/c.txt.trashinfo", "orphan");
    testsupport::writeFile(tmp / "work/c.txt", "c");
    const QString second = Trash::MoveToTrash(FromNative(QByteArray::fromStdString(item)), home);
    const QString third = Trash::MoveToTrash(Q("work/c.txt"), home);
    // The number goes before the extension, and the info file takes the same numbered name.
    EXPECT_EQ(second, Q("xdg/Trash/files/") + FromNative(QByteArray("a b%\xc3\xa9\xff 1.txt")));
    EXPECT_EQ(testsupport::readFile(S(second)), "two");
    EXPECT_TRUE(Exists(S(Q("xdg/Trash/info/") + FromNative(QByteArray("a b%\xc3\xa9\xff 1.txt.trashinfo")))));
    EXPECT_EQ(third, Q("xdg/Trash/files/c 1.txt"));
    EXPECT_EQ(testsupport::readFile(tmp / "xdg/Trash/info/c.txt.trashinfo"), "orphan");
}

// Items of several folders, one of them reached through a link, in turn: each info file names
// its own item's resolved path.
TEST_F(TrashTest, EachInfoFileNamesItsOwnFolder) {
    const TrashLocation home = Trash::HomeTrash(true);
    ::mkdir((tmp / "work/a").c_str(), 0755);
    ::mkdir((tmp / "work/b").c_str(), 0755);
    ::symlink((tmp / "work/a").c_str(), (tmp / "work/ln").c_str());
    // Each pair is the item to move and the path its info file must hold. Folders alternate so
    // that a path remembered from the previous item would show up, and work/ln/4 must be recorded
    // under work/a, where it really lies.
    const char* const items[][2] = {{"work/a/1", "/work/a/1"}, {"work/b/2", "/work/b/2"}, {"work/a/3", "/work/a/3"},
                                    {"work/ln/4", "/work/a/4"}, {"work/a/5", "/work/a/5"}};
    for (const auto& item : items) {
        SCOPED_TRACE(item[0]);
        testsupport::writeFile(tmp / item[0], "x");
        const QString moved = Trash::MoveToTrash(Q(item[0]), home);
        EXPECT_FALSE(Exists(tmp / item[0]));
        // Looks the info file up by the name the item ended up with, as that may differ from its
        // original one.
        const std::string info = testsupport::readFile(tmp / "xdg/Trash/info/" + S(QFileInfo(moved).fileName()) + ".trashinfo");
        // The newlines on both sides make this match a whole line, so a longer path that merely
        // contains the expected one does not pass.
        EXPECT_NE(info.find("\nPath=" + Trash::EncodePath(real_).toStdString() + item[1] + "\n"), std::string::npos)
            << info;
    }
}

// A trash changed between two moves is checked again: emptied whole it is made again; replaced
// by a link it is refused and the item stays where it was.
TEST_F(TrashTest, ATrashChangedBetweenMovesIsCheckedAgain) {
    const TrashLocation home = Trash::HomeTrash(true);
    testsupport::writeFile(tmp / "work/a", "a");
    // The first move makes files/ and info/, which are then taken away while the same
    // TrashLocation stays in use.
    Trash::MoveToTrash(Q("work/a"), home);

    // Contents come before their folders, because remove() deletes a directory only when it is
    // empty.
    for (const char* emptied : {"xdg/Trash/files/a", "xdg/Trash/info/a.trashinfo", "xdg/Trash/files", "xdg/Trash/info"})
        ASSERT_EQ(::remove((tmp / emptied).c_str()), 0) << emptied;
    testsupport::writeFile(tmp / "work/b", "b");
    EXPECT_EQ(Trash::MoveToTrash(Q("work/b"), home), Q("xdg/Trash/files/b"));
    EXPECT_TRUE(Exists(tmp / "xdg/Trash/info/b.trashinfo"));

    // The old trash is renamed, not deleted, so behind the link there is still a complete trash
    // with files/ and info/. That it is reached through a link is then the one thing left to
    // refuse it for.
    ASSERT_EQ(::rename((tmp / "xdg/Trash").c_str(), (tmp / "xdg/Old").c_str()), 0);
    ::symlink((tmp / "xdg/Old").c_str(), (tmp / "xdg/Trash").c_str());
    testsupport::writeFile(tmp / "work/c", "c");
    EXPECT_THROW(Trash::MoveToTrash(Q("work/c"), home), IOException);
    EXPECT_EQ(testsupport::readFile(tmp / "work/c"), "c");
    // Nothing may have gone through the link into the old trash either.
    EXPECT_FALSE(Exists(tmp / "xdg/Old/files/c"));
}

TEST_F(TrashTest, ALinkIsTrashedAsALink) {
    testsupport::writeFile(tmp / "work/target/keep.txt", "keep");
    ::symlink((tmp / "work/target").c_str(), (tmp / "work/ln").c_str());
    const QString moved = Trash::MoveToTrash(Q("work/ln"), Trash::HomeTrash(true));
    // The link itself is moved. Following it would have taken the folder target away, which the
    // last check rules out.
    EXPECT_TRUE(IsLink(S(moved)));
    EXPECT_FALSE(Exists(tmp / "work/ln"));
    EXPECT_EQ(testsupport::readFile(tmp / "work/target/keep.txt"), "keep");
}

TEST_F(TrashTest, VolumeTrashRules) {
    const QString top = Q("vol");
    const std::string shared = tmp / "vol/.Trash";
    const std::string own = tmp / ("vol/.Trash-" + uid_);
    QString reason;

    // Nothing there: .Trash-$uid, made only when asked.
    TrashLocation t = Trash::VolumeTrash(top, false);
    // With the create flag off the place is still told, so a caller can show or test it before
    // anything is made.
    EXPECT_EQ(t.kind, TrashLocation::VolumeUser);
    EXPECT_FALSE(Exists(own));
    t = Trash::VolumeTrash(top, true);
    EXPECT_EQ(t.root, QString::fromStdString(own));
    EXPECT_EQ(Mode(own), 0700u);

    // A .Trash without the sticky bit is not used.
    ::mkdir(shared.c_str(), 0777);
    ::chmod(shared.c_str(), 0777);
    // The .Trash here is open to all without the sticky bit, so any user could remove or replace
    // another's folder in it. The explicit chmod is needed because the umask may cut the mode
    // given to mkdir.
    EXPECT_EQ(Trash::VolumeTrash(top, true).kind, TrashLocation::VolumeUser);
    EXPECT_FALSE(Exists(shared + "/" + uid_));

    // With the sticky bit: .Trash/$uid, made private.
    ::chmod(shared.c_str(), 01777);
    t = Trash::VolumeTrash(top, true);
    EXPECT_EQ(t.kind, TrashLocation::VolumeShared);
    EXPECT_EQ(t.root, QString::fromStdString(shared + "/" + uid_));
    EXPECT_EQ(Mode(shared + "/" + uid_), 0700u);

    // A $uid folder planted by someone else: back to .Trash-$uid.
    ASSERT_EQ(::chown((shared + "/" + uid_).c_str(), kOtherUid, kOtherUid), 0);
    // The folder has the right name and mode but the wrong owner, who could read or change what is
    // put there.
    EXPECT_EQ(Trash::VolumeTrash(top, true).kind, TrashLocation::VolumeUser);

    // A sticky .Trash reached through a link is not used either.
    ::rmdir((shared + "/" + uid_).c_str());
    ::rename(shared.c_str(), (tmp / "vol/realTrash").c_str());
    ::symlink((tmp / "vol/realTrash").c_str(), shared.c_str());
    // The folder behind the link is the same sticky one accepted before, so the link alone
    // decides.
    EXPECT_EQ(Trash::VolumeTrash(top, true).kind, TrashLocation::VolumeUser);

    // .Trash-$uid that is a link, someone else's, or open to others: refused.
    ::rmdir(own.c_str());
    ::symlink((tmp / "work").c_str(), own.c_str());
    // There is no further place to fall back to after .Trash-$uid, so the result is Nil and
    // `reason` says why.
    EXPECT_TRUE(Trash::VolumeTrash(top, true, &reason).IsNil());
    EXPECT_FALSE(reason.isEmpty());
    ::unlink(own.c_str());
    ::mkdir(own.c_str(), 0700);
    ASSERT_EQ(::chown(own.c_str(), kOtherUid, kOtherUid), 0);
    EXPECT_TRUE(Trash::VolumeTrash(top, true).IsNil());
    ASSERT_EQ(::chown(own.c_str(), ::getuid(), ::getgid()), 0);
    ::chmod(own.c_str(), 0777);
    EXPECT_TRUE(Trash::VolumeTrash(top, true).IsNil());
    ::chmod(own.c_str(), 0700);
    // The same folder is accepted once its owner and mode are right, so an earlier refusal must
    // not be remembered.
    EXPECT_EQ(Trash::VolumeTrash(top, true).kind, TrashLocation::VolumeUser);
}

// A volume trash chosen without being made is made, private, by its first item; whether it can
// be made is told beforehand without making it.
TEST_F(TrashTest, AVolumeTrashChosenWithoutBeingMadeIsMadeByItsFirstItem) {
    for (const bool sticky : {false, true}) {
        SCOPED_TRACE(sticky);
        const std::string top = tmp / (sticky ? "sticky" : "plain");
        ::mkdir(top.c_str(), 0755);
        // The chmod repeats the mode because mkdir's is reduced by the umask, and without its full
        // mode the shared folder would not be the case meant here.
        if (sticky) ::mkdir((top + "/.Trash").c_str(), 01777), ::chmod((top + "/.Trash").c_str(), 01777);
        const std::string root = top + (sticky ? "/.Trash/" + uid_ : "/.Trash-" + uid_);
        const TrashLocation t = Trash::VolumeTrash(QString::fromStdString(top), false);
        EXPECT_EQ(t.root, QString::fromStdString(root));
        // An empty answer means that the trash can be made. The next check confirms that asking
        // did not make it.
        EXPECT_TRUE(Trash::WhyNotMakeable(t).isEmpty());
        EXPECT_FALSE(Exists(root));
        testsupport::writeFile(top + "/a.txt", "a");
        // The location was chosen without creating anything, so this one move has to make the
        // root, files/ and info/ before it can place the item.
        EXPECT_EQ(Trash::MoveToTrash(QString::fromStdString(top + "/a.txt"), t), QString::fromStdString(root + "/files/a.txt"));
        EXPECT_EQ(Mode(root), 0700u);
        EXPECT_TRUE(Exists(root + "/info/a.txt.trashinfo"));
    }
    // Where the folder that would hold it is not one to write into: said, nothing made.
    testsupport::writeFile(tmp / "afile", "");
    // Put together by hand as kind, root and topdir. The topdir is a regular file, so no folder
    // can ever be made below it.
    const TrashLocation inFile{TrashLocation::VolumeUser, Q("afile/.Trash-") + QString::fromStdString(uid_), Q("afile")};
    EXPECT_FALSE(Trash::WhyNotMakeable(inFile).isEmpty());
}

// What `body` returns, run in a child process as another user, so that permission checks hold
// for the tests' root; "" when the child could not become that user.
std::string AsOtherUser(const std::function<std::string()>& body) { return testsupport::AsOtherAccount(body, kOtherUid); }

// An administrator's sticky .Trash the user may not write into: the user's $uid folder there is
// used when it exists, else the user's own .Trash-$uid, made by the first item; the volume is
// refused only when neither can be.
TEST_F(TrashTest, ASharedTrashTheUserCannotWriteLeavesTheirOwn) {
    // Only root can change files' owners and switch to another user, both of which this test does.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const std::string other = std::to_string(kOtherUid);
    struct Case {
        const char* name;
        bool uidFolder;    // the administrator made the user's folder in .Trash
        bool topWritable;  // the user may write at the volume's top
        std::string trash;  // the trash that takes the item, "" for a refused volume
    };
    // In all three the .Trash is sticky but writable by its owner alone. "fallback" lets the user
    // make a folder at the top, "shared" has one ready in .Trash, "neither" offers no place at
    // all. The chmod below opens the temporary folder so that the other user can pass through it.
    const Case cases[] = {
        {"fallback", false, true, "/.Trash-" + other},
        {"shared", true, true, "/.Trash/" + other},
        {"neither", false, false, ""},
    };
    ::chmod(tmp.path().c_str(), 0755);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string top = tmp / c.name;
        ::mkdir(top.c_str(), 0755);
        ::mkdir((top + "/.Trash").c_str(), 01755);
        ::chmod((top + "/.Trash").c_str(), 01755);
        if (c.uidFolder) {
            ::mkdir((top + "/.Trash/" + other).c_str(), 0700);
            ASSERT_EQ(::chown((top + "/.Trash/" + other).c_str(), kOtherUid, kOtherUid), 0);
        }
        testsupport::writeFile(top + "/a.txt", "a");
        ASSERT_EQ(::chown((top + "/a.txt").c_str(), kOtherUid, kOtherUid), 0);
        if (c.topWritable) {
            // Owning the top is what allows the user to make .Trash-$uid there, and to take a.txt
            // out of it.
            ASSERT_EQ(::chown(top.c_str(), kOtherUid, kOtherUid), 0);
        }
        const QString topQ = QString::fromStdString(top);
        // The outcome travels back as a string and is checked here, because a failure noted in the
        // child process would not reach this one.
        const std::string got = AsOtherUser([&] {
            const TrashLocation t = Trash::VolumeTrash(topQ, false);
            // A volume counts as refused either when no trash is chosen or when the chosen one
            // could not be made.
            if (t.IsNil() || !Trash::WhyNotMakeable(t).isEmpty()) return std::string("refused");
            return S(Trash::MoveToTrash(topQ + QStringLiteral("/a.txt"), t));
        });
        if (c.trash.empty()) {
            EXPECT_EQ(got, "refused");
        } else {
            EXPECT_EQ(got, top + c.trash + "/files/a.txt");
            EXPECT_EQ(Mode(top + c.trash), 0700u);
        }
    }
}

TEST_F(TrashTest, VolumeTrashRecordsPathsFromTheTop) {
    testsupport::writeFile(tmp / "vol/sub/x y", "x");
    // A trash on a volume records paths relative to the volume's top: vol/sub/x y is noted as
    // sub/x%20y, so the entry stays right wherever the volume is mounted. The home trash records
    // absolute paths instead.
    const QString moved = Trash::MoveToTrash(Q("vol/sub/x y"), Trash::VolumeTrash(Q("vol"), true));
    EXPECT_EQ(moved, Q("vol/.Trash-") + QString::fromStdString(uid_) + QStringLiteral("/files/x y"));
    const std::string info = testsupport::readFile(tmp / ("vol/.Trash-" + uid_ + "/info/x y.trashinfo"));
    EXPECT_NE(info.find("\nPath=sub/x%20y\n"), std::string::npos) << info;
}

TEST_F(TrashTest, ChosenAndRecycleFolders) {
    QString reason;
    ::mkdir((tmp / "work/hist").c_str(), 0755);
    ::symlink((tmp / "work/hist").c_str(), (tmp / "work/histlink").c_str());
    ::mkdir((tmp / "work/theirs").c_str(), 0755);
    ASSERT_EQ(::chown((tmp / "work/theirs").c_str(), kOtherUid, kOtherUid), 0);

    // A folder picked by the user is of kind Plain. It must be a real folder of the user's own: a
    // link, someone else's folder and a missing one without the create flag are each refused.
    EXPECT_EQ(Trash::UserFolder(Q("work/hist"), false).kind, TrashLocation::Plain);
    EXPECT_TRUE(Trash::UserFolder(Q("work/histlink"), true, &reason).IsNil());
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_TRUE(Trash::UserFolder(Q("work/theirs"), true).IsNil());
    EXPECT_TRUE(Trash::UserFolder(Q("work/missing"), false).IsNil());
    EXPECT_EQ(Trash::UserFolder(Q("work/made"), true).kind, TrashLocation::Plain);
    // A folder made on request is private, unlike an existing one, whose mode of 0755 was accepted
    // above.
    EXPECT_EQ(Mode(tmp / "work/made"), 0700u);

    // Recycle folders of shares: real folders only, "#recycle" before "@Recycle".
    ::symlink((tmp / "work/hist").c_str(), (tmp / "vol/#recycle").c_str());
    // The link is the only candidate so far, so nothing is found.
    EXPECT_TRUE(Trash::RecycleFolder(Q("vol")).IsNil());
    ::mkdir((tmp / "vol/@Recycle").c_str(), 0777);
    // An unusable "#recycle" does not end the search: the link is still there and "@Recycle" is
    // taken.
    EXPECT_EQ(Trash::RecycleFolder(Q("vol")).root, Q("vol/@Recycle"));
}

TEST_F(TrashTest, PlainFolderMovesUseNumberedNames) {
    const TrashLocation hist = Trash::UserFolder(Q("work/hist"), true);
    struct Case {
        const char* item;
        bool folder;
        const char* expected;
    };
    // Where the number goes depends on the extension rules: before an extension if the item has
    // one, else at the end. ".htaccess" counts as having none.
    const Case cases[] = {
        {"report.txt", false, "report 1.txt"},
        {"Photos.2024", true, "Photos.2024 1"},  // a plain folder has no extension
        {"Tool.app", true, "Tool 1.app"},        // a package keeps its extension
        {".htaccess", false, ".htaccess 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // The copy in hist/ takes the name first, so that moving the one from src/ has to pick
        // another. Folders are made by writing a file inside them.
        for (const char* where : {"hist/", "src/"}) {
            const std::string p = tmp / (std::string("work/") + where + c.item);
            if (c.folder) testsupport::writeFile(p + "/inner", "i");
            else testsupport::writeFile(p, "f");
        }
        EXPECT_EQ(Trash::MoveToTrash(Q(std::string("work/src/") + c.item), hist), Q(std::string("work/hist/") + c.expected));
        // A plain folder keeps no record of where items came from, so no info file may appear
        // beside them.
        EXPECT_FALSE(Exists(tmp / (std::string("work/hist/") + c.expected + ".trashinfo")));
    }
}

TEST_F(TrashTest, AnotherFileSystemIsAnError) {
    struct stat a, b;
    // The test needs two different devices. It is skipped when /dev/shm is missing or shares one
    // with the temporary folder.
    if (::stat("/dev/shm", &b) != 0 || ::stat(tmp.path().c_str(), &a) != 0 || a.st_dev == b.st_dev) {
        GTEST_SKIP() << "no second file system to move to";
    }
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the X
    // characters.
    char pattern[] = "/dev/shm/velutra-trash-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    testsupport::writeFile(tmp / "work/f", "f");
    try {
        Trash::MoveToTrash(Q("work/f"), Trash::UserFolder(QString::fromLatin1(pattern), false));
        ADD_FAILURE() << "moved across file systems";
    } catch (const IOException& e) {
        // EXDEV is the error rename gives across file systems. It must reach the caller instead of
        // being answered with a copy, and the item must be untouched.
        EXPECT_EQ(e.ErrorNumber(), EXDEV);
    }
    EXPECT_EQ(testsupport::readFile(tmp / "work/f"), "f");
    ::rmdir(pattern);
}

// Every trash the program knows, and anything inside one, is a trash; a folder that only
// looks like one by name elsewhere is not. "vol" is made a mount point by the table.
TEST_F(TrashTest, HoldsEveryTrashAndWhatLiesInside) {
    const std::string own = "vol/.Trash-" + uid_;
    // Holds the same names both where they make a trash and where they do not, such as #recycle at
    // the top of vol and again in vol/docs.
    const std::vector<std::string> made{"xdg/Trash/files/sub", "xdg/Trash/info", "vol/.Trash/" + uid_ + "/files",
                                        own + "/files/a", "vol/#recycle/x", "vol/@Recycle", "vol/docs/.Trash-" + uid_,
                                        "work/Trash/files", "vol/docs/#recycle", "home/Hist/x", "vol/Hist",
                                        "work/Hist"};
    for (const std::string& d : made)
        std::filesystem::create_directories(tmp / d);
    ASSERT_EQ(::symlink((tmp / "xdg/Trash/files").c_str(), (tmp / "work/toTrash").c_str()), 0);
    // Gives vol a device and mount point of its own, which makes it a volume's top without
    // mounting anything. The path is the resolved one, as in a real table.
    MountTable::SetOverride(MountTable::Parse(QByteArray("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n") +
                                              "2 1 8:2 / " + ToNative(real_) + "/vol rw - ext4 /dev/sdb1 rw\n"));
    // Place decides, not name: .Trash-$uid counts at the top of vol but not in vol/docs.
    // work/toTrash is a link into the home trash and counts because of where it leads. "Hist", the
    // name passed to Holds, counts in the home folder and at a volume's top, but not in work.
    struct { std::string folder; bool trash; } cases[] = {
        {"xdg/Trash", true},
        {"xdg/Trash/files", true},
        {"xdg/Trash/files/sub", true},
        {"xdg/Trash/info", true},
        {"work/toTrash", true},
        {"vol/.Trash", true},
        {"vol/.Trash/" + uid_ + "/files", true},
        {own, true},
        {own + "/files/a", true},
        {"vol/#recycle/x", true},
        {"vol/@Recycle", true},
        {"xdg", false},
        {"vol", false},
        {"work/Trash/files", false},
        {"vol/docs/.Trash-" + uid_, false},
        {"vol/docs/#recycle", false},
        {"home/Hist/x", true},
        {"vol/Hist", true},
        {"work/Hist", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Trash::Holds(Q(c.folder), QStringLiteral("Hist")), c.trash) << c.folder;
    // This fixture's TearDown does not reset the mount table, so the override has to be lifted
    // here or it would reach later tests.
    MountTable::SetOverride(std::nullopt);
}

TEST_F(TrashTest, RecognisesTrashFoldersByPlace) {
    const QString uid = QString::fromStdString(uid_);
    // None of these folders exists in this test, so the paths alone must be enough to recognise
    // them.
    EXPECT_EQ(Trash::Recognise(Q("xdg/Trash")).kind, TrashLocation::Home);
    EXPECT_EQ(Trash::Recognise(Q("vol/.Trash-") + uid).topdir, Q("vol"));
    EXPECT_EQ(Trash::Recognise(Q("vol/.Trash/") + uid).kind, TrashLocation::VolumeShared);
    // The top is two levels up for a shared trash, one for .Trash-$uid.
    EXPECT_EQ(Trash::Recognise(Q("vol/.Trash/") + uid).topdir, Q("vol"));
    // The number is not the running user's, so the folder is treated like any other one.
    EXPECT_EQ(Trash::Recognise(Q("vol/.Trash-99999")).kind, TrashLocation::Plain);
}

}  // namespace
