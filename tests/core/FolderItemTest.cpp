#include "core/AccessList.h"
#include "core/Exceptions.h"
#include "core/FolderItem.h"
#include "core/MountId.h"
#include "core/NativeName.h"
#include "common/AccessLists.h"
#include "common/HostileWorld.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include <QProcess>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <cstring>
#include <set>
#include <vector>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::readFile;
using testsupport::Unprivileged;
using testsupport::onDisk;
using testsupport::rawNames;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Looks at the link itself, not its target. A missing path marks the test as failed but still
// returns a zeroed struct, so the caller goes on.
struct stat Lstat(const std::string& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st;
}

// Dates a link itself, not its target; nsec goes to both times. The ASSERT leaves just this
// helper, so the calling test continues after a failure.
void SetTimes(const std::string& p, time_t atime, time_t mtime, long nsec = 0) {
    const struct timespec t[2] = {{atime, nsec}, {mtime, nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), t, AT_SYMLINK_NOFOLLOW), 0) << p;
}

// Hands the path over as raw bytes, so that names which are not valid UTF-8 can be tested as well.
FolderItem Item(const std::string& p) { return FolderItem::FromNativeBytes(QByteArray::fromStdString(p)); }

// Returns 0 when nothing was thrown, which is why tests compare with 0 for success. An exception
// that is not an IOException passes through and fails the test.
int ErrnoOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const IOException& e) {
        return e.ErrorNumber();
    }
    return 0;
}

// Same kind, mode, dates, content and link targets, all the way down.
void ExpectSameTree(const std::string& a, const std::string& b) {
    // st_mode holds the kind as well as the permission bits, so the ASSERT below also ensures that
    // both sides are read as the same kind of item.
    const struct stat sa = Lstat(a), sb = Lstat(b);
    ASSERT_EQ(sa.st_mode, sb.st_mode) << b;
    EXPECT_EQ(sa.st_mtim.tv_sec, sb.st_mtim.tv_sec) << b;
    EXPECT_EQ(sa.st_mtim.tv_nsec, sb.st_mtim.tv_nsec) << b;
    if (S_ISREG(sa.st_mode)) {
        EXPECT_EQ(readFile(a), readFile(b)) << b;
    } else if (S_ISLNK(sa.st_mode)) {
        // readlink writes no terminating zero: the zeroed buffers and the byte held back keep both
        // texts terminated for the string comparison.
        char ta[4096] = {}, tb[4096] = {};
        ASSERT_GT(::readlink(a.c_str(), ta, sizeof ta - 1), 0);
        ASSERT_GT(::readlink(b.c_str(), tb, sizeof tb - 1), 0);
        EXPECT_STREQ(ta, tb) << b;
    } else if (S_ISDIR(sa.st_mode)) {
        const auto na = rawNames(a);
        // The names must agree before the descent, or the loop would look up children that one
        // side lacks.
        ASSERT_EQ(na, rawNames(b)) << b;
        for (const auto& n : na) ExpectSameTree(a + "/" + n, b + "/" + n);
    }
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own temporary
// directory; P() turns a relative name into a path inside it.
class FolderItemTest : public ::testing::Test {
protected:
    TempDir tmp;
    std::string P(const std::string& rel) { return tmp / rel; }
    // A fresh folder on another file system than tmp, or "" when there is none.
    std::string OtherFileSystemFolder() {
        struct stat shm;
        // On the same device a plain rename would do the move, and the copy-then-delete path would
        // not be tested.
        if (::stat("/dev/shm", &shm) != 0 || shm.st_dev == Lstat(tmp.path()).st_dev) return {};
        // mkdtemp writes the final name into this array, so it cannot be a string literal. The
        // folder lies outside tmp, so the test that asked for it has to remove it.
        char tmpl[] = "/dev/shm/velutra-move-XXXXXX";
        return ::mkdtemp(tmpl) ? std::string(tmpl) : std::string();
    }
    void Mkdir(const std::string& rel, mode_t mode = 0755) { ASSERT_EQ(::mkdir(P(rel).c_str(), mode), 0) << rel; }
    // The target is stored as given and need not exist; a relative one is resolved from the folder
    // that holds the link.
    void Link(const std::string& target, const std::string& rel) {
        ASSERT_EQ(::symlink(target.c_str(), P(rel).c_str()), 0) << rel;
    }
};

}  // namespace

TEST_F(FolderItemTest, NilRaisesAndKeepsNoPath) {
    FolderItem nil;
    EXPECT_TRUE(nil.IsNil());
    EXPECT_FALSE(nil);
    EXPECT_THROW(nil.Exists(), NilObjectException);
    EXPECT_THROW(nil.Name(), NilObjectException);
    EXPECT_THROW(nil.Count(), NilObjectException);
    // The source here is valid: a Nil destination is enough to raise.
    EXPECT_THROW(Item(P("")).CopyTo(nil), NilObjectException);
    // A URL that does not name a local file gives Nil instead of raising: here another scheme,
    // then another host. PathsAndUrls shows that "localhost" is accepted.
    EXPECT_TRUE(FolderItem("http://example.org/x", FolderItem::PathModes::URL).IsNil());
    EXPECT_TRUE(FolderItem("file://otherhost/x", FolderItem::PathModes::URL).IsNil());
}

TEST_F(FolderItemTest, LinksAreNeverFollowed) {
    Mkdir("sub");
    writeFile(P("sub/inner"), "keep");
    writeFile(P("target"), "data");
    // Target and link get different dates, so a date written through the link by mistake would
    // show on the target.
    SetTimes(P("target"), 1000000000, 1000000000);
    ::chmod(P("target").c_str(), 0644);
    Link("target", "link");
    Link("sub", "linkToFolder");
    Link("missing", "dangling");

    const FolderItem link = Item(P("link")), toFolder = Item(P("linkToFolder")), dangling = Item(P("dangling"));
    // The link exists even though its target does not, because the question is put to the link
    // itself.
    EXPECT_TRUE(dangling.Exists());
    EXPECT_TRUE(dangling.IsAlias());
    EXPECT_TRUE(link.IsAlias());
    EXPECT_FALSE(toFolder.IsFolder());
    EXPECT_EQ(toFolder.Count(), 0);  // the folder behind it is not listed
    EXPECT_FALSE(Item(P("target")).IsAlias());

    // Dating and modes touch the link only.
    FolderItem l = link;
    l.SetModificationDateTime(DateTime::FromSecondsFrom1970(1500000000));
    EXPECT_EQ(Lstat(P("link")).st_mtim.tv_sec, 1500000000);
    EXPECT_EQ(Lstat(P("target")).st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(l.ModificationDateTime().SecondsFrom1970(), 1500000000.0);
    // Linux gives links no mode of their own to change, so the call has to fail. Following the
    // link instead would turn the target's 0644 into 0600.
    EXPECT_NE(ErrnoOf([&] { l.SetPermissions(0600); }), 0);
    EXPECT_EQ(Lstat(P("target")).st_mode & 07777, 0644u);

    // Resolution is asked for explicitly; a dangling link resolves to itself.
    const FolderItem dir = Item(tmp.path());
    // The temporary directory may itself be reached through a link, so the expected path is
    // resolved in full too. realpath allocates the result, hence the free.
    char* real = ::realpath(P("target").c_str(), nullptr);
    EXPECT_EQ(dir.Child("link", true), Item(real));
    std::free(real);
    EXPECT_TRUE(dir.Child("linkToFolder", true).IsFolder());
    EXPECT_EQ(dir.Child("dangling", true), dangling);

    // Removing a link removes it alone.
    toFolder.Remove();
    dangling.Remove();
    EXPECT_FALSE(onDisk(P("linkToFolder")));
    EXPECT_FALSE(onDisk(P("dangling")));
    EXPECT_EQ(readFile(P("sub/inner")), "keep");
    // Remove does not descend: a folder that still holds something is refused with ENOTEMPTY.
    EXPECT_EQ(ErrnoOf([&] { Item(P("sub")).Remove(); }), ENOTEMPTY);
}

TEST_F(FolderItemTest, ListingIsSortedZeroBasedAndHidesTemporaryItems) {
    for (const char* n : {"b", "a", "C", ".hidden"}) writeFile(P(std::string("d/") + n), "x");
    writeFile(P(std::string("d/") + FolderItem::TemporaryMarker + "123~0"), "partial");

    const FolderItem d = Item(P("d"));
    // Five files are on disk, but the one whose name starts with the temporary marker is left out
    // of the count.
    ASSERT_EQ(d.Count(), 4);
    QStringList names;
    for (int i = 0; i < 4; ++i) names << d.ChildAt(i).Name();
    // The order follows the character codes, not the alphabet: '.' (0x2E), 'C' (0x43), 'a' (0x61),
    // 'b' (0x62), so capitals come before small letters.
    EXPECT_EQ(names, QStringList({".hidden", "C", "a", "b"}));
    EXPECT_FALSE(d.ChildAt(0).Visible());
    EXPECT_TRUE(d.ChildAt(1).Visible());
    EXPECT_THROW(d.ChildAt(4), OutOfBoundsException);
    EXPECT_THROW(d.ChildAt(-1), OutOfBoundsException);
    EXPECT_EQ(d.ChildAt(3).Parent(), d);

    // The listing read by Count is the one ChildAt serves, until Count is asked again.
    writeFile(P("d/0first"), "x");
    EXPECT_EQ(d.ChildAt(1).Name(), "C");
    EXPECT_EQ(d.Count(), 5);
    // '0' (0x30) sorts between '.' and 'C', so after the new reading "0first" takes index 1 and
    // "C" moves to 2.
    EXPECT_EQ(d.ChildAt(1).Name(), "0first");

    // A plain file simply has no children, whereas a missing path is an error, so 0 is not used to
    // hide a failed listing.
    EXPECT_EQ(Item(P("d/a")).Count(), 0);
    EXPECT_EQ(ErrnoOf([&] { Item(P("nowhere")).Count(); }), ENOENT);
}

TEST_F(FolderItemTest, UnlistableFolderRaises) {
    writeFile(P("locked/x"), "x");
    Unprivileged as(tmp.path(), P("locked"));
    // The refusal has to raise: if it came back as 0 items, a caller could take a locked folder
    // for an empty one.
    EXPECT_EQ(ErrnoOf([&] { Item(P("locked")).Count(); }), EACCES);
}

TEST_F(FolderItemTest, RenameNeverReplaces) {
    writeFile(P("a"), "A-content");
    writeFile(P("b"), "B-content");
    Mkdir("folder");
    writeFile(P("folder/in"), "x");

    struct Case {
        const char* from;
        const char* to;
    };
    // A plain rename() would silently replace "b" in the first pair, and would refuse the other
    // two with EISDIR and ENOTDIR. SetName must report EEXIST for all three.
    for (const Case c : {Case{"a", "b"}, Case{"a", "folder"}, Case{"folder", "b"}}) {
        FolderItem f = Item(P(c.from));
        EXPECT_EQ(ErrnoOf([&] { f.SetName(c.to); }), EEXIST) << c.from << " -> " << c.to;
        // After a refusal the item still names its old path and stays usable.
        EXPECT_EQ(f.Name(), c.from);
    }
    EXPECT_EQ(readFile(P("a")), "A-content");
    EXPECT_EQ(readFile(P("b")), "B-content");
    EXPECT_EQ(readFile(P("folder/in")), "x");

    FolderItem f = Item(P("a"));
    // None of these is a plain name inside the folder: an empty one names nothing, and the other
    // two would lead to another folder. They give EINVAL, not EEXIST.
    for (const char* bad : {"", "x/y", ".."}) EXPECT_EQ(ErrnoOf([&] { f.SetName(bad); }), EINVAL) << bad;

    f.SetName("c");
    // SetName makes the item follow its new name, unlike MoveTo, after which the item still names
    // the former place.
    EXPECT_EQ(f.Name(), "c");
    EXPECT_EQ(readFile(P("c")), "A-content");
    EXPECT_FALSE(onDisk(P("a")));
}

TEST_F(FolderItemTest, CaseOnlyRename) {
    writeFile(P("name.txt"), "n");
    Mkdir("Folder");
    FolderItem file = Item(P("name.txt")), folder = Item(P("Folder"));
    file.SetName("NAME.txt");
    folder.SetName("folder");
    EXPECT_EQ(rawNames(tmp.path()), (std::set<std::string>{"NAME.txt", "folder"}));
    EXPECT_EQ(file.Name(), "NAME.txt");

    // Two items that differ only by case are two items: the rename is refused.
    writeFile(P("x"), "lower");
    writeFile(P("X"), "upper");
    FolderItem x = Item(P("x"));
    EXPECT_EQ(ErrnoOf([&] { x.SetName("X"); }), EEXIST);
    EXPECT_EQ(readFile(P("X")), "upper");
    EXPECT_EQ(readFile(P("x")), "lower");

    // Two names of one file (hard links) look like a case-insensitive clash: still refused, both kept.
    writeFile(P("h"), "shared");
    // rename() between two hard links of one file does nothing and reports success, so without a
    // check of its own SetName could claim a rename that never took place.
    ASSERT_EQ(::link(P("h").c_str(), P("H").c_str()), 0);
    FolderItem h = Item(P("h"));
    EXPECT_EQ(ErrnoOf([&] { h.SetName("H"); }), EEXIST);
    EXPECT_TRUE(onDisk(P("h")));
    EXPECT_TRUE(onDisk(P("H")));
    // The six are NAME.txt, folder, x, X, h and H.
    EXPECT_EQ(rawNames(tmp.path()).size(), 6u);  // no temporary name left
}

TEST_F(FolderItemTest, CopyFileKeepsContentModeAndDates) {
    // The length is 5 + 1 + 4 + 1 + 5 = 16. Without it the string would stop at the zero byte, and
    // neither that byte nor 0xFF would be tested.
    writeFile(P("src/f.bin"), std::string("bytes\0with\xff zero", 16));
    ::chmod(P("src/f.bin").c_str(), 0640);
    SetTimes(P("src/f.bin"), 1200000000, 1100000000, 123456789);
    Mkdir("dst");
    Item(P("src/f.bin")).CopyTo(Item(P("dst")));
    // Must come before ExpectSameTree, which reads the copy and may thereby move its access time.
    EXPECT_EQ(Lstat(P("dst/f.bin")).st_atim.tv_sec, 1200000000);  // as it was before the copy read it
    ExpectSameTree(P("src/f.bin"), P("dst/f.bin"));
    // The whole listing is compared, so a temporary name left beside the copy would fail the test
    // too.
    EXPECT_EQ(rawNames(P("dst")), std::set<std::string>{"f.bin"});

    // Onto an existing name: refused, the existing item untouched.
    writeFile(P("other/f.bin"), "mine");
    EXPECT_EQ(ErrnoOf([&] { Item(P("src/f.bin")).CopyTo(Item(P("other"))); }), EEXIST);
    EXPECT_EQ(readFile(P("other/f.bin")), "mine");
    EXPECT_EQ(rawNames(P("other")), std::set<std::string>{"f.bin"});
}

TEST_F(FolderItemTest, CopyTreeKeepsLinksModesAndDates) {
    writeFile(P("tree/a.txt"), "alpha");
    writeFile(P("tree/deep/er/b.txt"), "beta");
    writeFile(P("tree/.hidden"), "h");
    ::chmod(P("tree/deep/er/b.txt").c_str(), 0600);
    Link("a.txt", "tree/rel-link");
    Link("/nonexistent/target", "tree/deep/dangling");
    Link("../../a.txt", "tree/deep/er/up-link");
    ::chmod(P("tree/deep/er").c_str(), 0555);  // read-only folder: its copy still gets its children
    // Dates come after the tree is complete, since adding an entry to a folder changes that
    // folder's modification time.
    for (const char* p : {"tree/rel-link", "tree/deep/dangling", "tree/a.txt", "tree/deep/er/b.txt", "tree/deep/er",
                          "tree/deep", "tree"})
        SetTimes(P(p), 900000000, 950000000);
    Mkdir("dst");
    Item(P("tree")).CopyTo(Item(P("dst")));
    // Link texts are compared as stored, so a copy that resolved or rewrote "../../a.txt" would
    // fail here.
    ExpectSameTree(P("tree"), P("dst/tree"));
    EXPECT_EQ(rawNames(P("dst")), std::set<std::string>{"tree"});

    // A link at the top is copied as a link with its own date.
    Item(P("tree/rel-link")).CopyTo(Item(P("dst")));
    ExpectSameTree(P("tree/rel-link"), P("dst/rel-link"));

    // Copying onto an existing folder name never merges into it.
    EXPECT_EQ(ErrnoOf([&] { Item(P("tree")).CopyTo(Item(P("dst"))); }), EEXIST);
    ::chmod(P("tree/deep/er").c_str(), 0755);
    ::chmod(P("dst/tree/deep/er").c_str(), 0755);
}

TEST_F(FolderItemTest, FailedCopyLeavesNothing) {
    writeFile(P("tree/a/1"), "one");
    writeFile(P("tree/b/unreadable"), "secret");
    writeFile(P("tree/c/3"), "three");
    Mkdir("dst");
    {
        // Confined to this block: the second half needs a tree it can read, or it would get EACCES
        // where it expects ECANCELED.
        Unprivileged as(tmp.path(), P("tree/b/unreadable"));
        EXPECT_EQ(ErrnoOf([&] { Item(P("tree")).CopyTo(Item(P("dst"))); }), EACCES);
        EXPECT_TRUE(rawNames(P("dst")).empty());
    }

    // Stopped midway: the same.
    int asked = 0;
    // Answers false four times and true from the fifth question on, so the copy is already under
    // way when it is told to stop.
    const auto stopLate = [&] { return ++asked > 4; };
    EXPECT_EQ(ErrnoOf([&] { Item(P("tree")).CopyTo(Item(P("dst")), stopLate); }), ECANCELED);
    // Shows that the copy kept asking while it worked, and not just once at the start.
    EXPECT_GT(asked, 4);
    EXPECT_TRUE(rawNames(P("dst")).empty());
}

// A copy made at an exact path: an item already there is neither replaced nor removed, and a
// stopped copy leaves nothing at the path.
TEST_F(FolderItemTest, CopyAsWritesOnlyAFreePath) {
    writeFile(P("tree/a/1"), "one");
    writeFile(P("dst/taken"), "keep");
    writeFile(P("dst/held/inside"), "keep too");
    ASSERT_EQ(::symlink("1", P("tree/a/link").c_str()), 0);
    const auto never = [] { return false; };
    // Each kind of source against an existing file and an existing folder.
    for (const char* source : {"tree", "tree/a/1", "tree/a/link"}) {
        for (const char* existing : {"dst/taken", "dst/held"}) {
            SCOPED_TRACE(std::string(source) + " onto " + existing);
            // CopyAs takes the full path of the copy, where CopyTo takes the folder to put it in.
            // An existing folder is therefore a clash here, not a place to copy into.
            EXPECT_EQ(ErrnoOf([&] { Item(P(source)).CopyAs(Item(P(existing)), never); }), EEXIST);
            EXPECT_EQ(readFile(P("dst/taken")), "keep");
            EXPECT_EQ(readFile(P("dst/held/inside")), "keep too");
        }
    }
    ::unlink(P("tree/a/link").c_str());
    // Leaves "taken" as the one entry of dst, so the check after the stopped copy can compare the
    // whole listing.
    std::filesystem::remove_all(P("dst/held"));

    int asked = 0;
    const auto stopLate = [&] { return ++asked > 2; };
    EXPECT_EQ(ErrnoOf([&] { Item(P("tree")).CopyAs(Item(P("dst/copy")), stopLate); }), ECANCELED);
    EXPECT_EQ(rawNames(P("dst")), std::set<std::string>{"taken"});

    // The same path that the stopped copy aimed at must still be free, so this second try
    // succeeds.
    ASSERT_EQ(ErrnoOf([&] { Item(P("tree")).CopyAs(Item(P("dst/copy")), never); }), 0);
    ExpectSameTree(P("tree"), P("dst/copy"));
}

TEST_F(FolderItemTest, MoveWithinAndAcrossFileSystems) {
    writeFile(P("m/x.txt"), "x");
    Mkdir("into");
    writeFile(P("into/taken"), "keep");
    writeFile(P("taken"), "other");
    EXPECT_EQ(ErrnoOf([&] { Item(P("taken")).MoveTo(Item(P("into"))); }), EEXIST);
    EXPECT_EQ(readFile(P("into/taken")), "keep");
    const FolderItem m = Item(P("m"));
    m.MoveTo(Item(P("into")));
    EXPECT_FALSE(m.Exists());  // the item names the former place
    EXPECT_EQ(readFile(P("into/m/x.txt")), "x");

    const std::string other = OtherFileSystemFolder();
    // The move within one file system has been checked by now; a skip gives up just the part that
    // needs a second device.
    if (other.empty())
        GTEST_SKIP() << "/dev/shm is missing or on the temporary folder's device: no second file system to move to";
    writeFile(other + "/tree/f", "far");
    ::chmod((other + "/tree/f").c_str(), 0604);
    ASSERT_EQ(::symlink("f", (other + "/tree/l").c_str()), 0);
    SetTimes(other + "/tree/f", 800000000, 800000000);
    // The folder is dated after it is filled. The move has the same constraint: it must set the
    // folder's date after adding the children, or 810000000 would be lost.
    SetTimes(other + "/tree", 810000000, 810000000);
    Mkdir("away");
    Item(other + "/tree").MoveTo(Item(P("away")));
    EXPECT_FALSE(onDisk(other + "/tree"));
    EXPECT_EQ(readFile(P("away/tree/f")), "far");
    EXPECT_EQ(Lstat(P("away/tree/f")).st_mode & 07777, 0604u);
    EXPECT_EQ(Lstat(P("away/tree")).st_mtim.tv_sec, 810000000);
    EXPECT_TRUE(S_ISLNK(Lstat(P("away/tree/l")).st_mode));
    ::rmdir(other.c_str());
}

// A move across file systems deletes the original only as far as its own mount: a folder on
// another mount inside it (a bind mount here stood for by the seam) is never emptied, and the
// move reports the failure.
TEST_F(FolderItemTest, MoveAcrossFileSystemsNeverEmptiesAnotherMount) {
    const std::string other = OtherFileSystemFolder();
    if (other.empty())
        GTEST_SKIP() << "/dev/shm is missing or on the temporary folder's device: no second file system to move to";
    writeFile(other + "/tree/f", "far");
    writeFile(other + "/tree/mnt/keep", "keep");
    Mkdir("away");
    MountId::SetOverride([](int, const char* name, std::uint64_t& id) {
        // An entry named exactly "mnt" gets id 2 and the rest get 1, so the walk sees a change of
        // mount on reaching tree/mnt and nowhere else in this tree.
        id = std::string(name) == "mnt" ? 2 : 1;
        return true;
    });
    EXPECT_NE(ErrnoOf([&] { Item(other + "/tree").MoveTo(Item(P("away"))); }), 0);
    // Taken back before the checks, so that a failing one cannot leave the false ids in force for
    // later tests.
    MountId::SetOverride(nullptr);
    EXPECT_EQ(readFile(other + "/tree/mnt/keep"), "keep");
    // The copy was complete before the deletion failed, so "keep" now stands on both sides: an
    // interrupted move leaves the data twice, not nowhere.
    EXPECT_EQ(readFile(P("away/tree/f")), "far");
    EXPECT_EQ(readFile(P("away/tree/mnt/keep")), "keep");
    std::filesystem::remove_all(other);
}

TEST_F(FolderItemTest, AwkwardNamesWorkThroughTheItem) {
    // The names carry what quoting, URLs or decoding could spoil: quotes, a command substitution,
    // a line break, a colon, and bytes that are not UTF-8 beside some that are.
    const std::vector<QByteArray> names = {"with space", "it's \"quoted\"", "$(touch pwned)", "new\nline", "a:b",
                                           QByteArray("bad\xff\xfe", 5), "caf\xc3\xa9"};
    Mkdir("in");
    Mkdir("out");
    const FolderItem in = Item(P("in")), out = Item(P("out"));
    for (const QByteArray& raw : names) {
        writeFile(P("in/") + raw.toStdString(), "c");
        const FolderItem byName = in.Child(FromNative(raw));
        ASSERT_TRUE(byName.Exists()) << raw.toStdString();
        // Going from bytes to QString and back must lose nothing, even for the name with 0xFF and
        // 0xFE; otherwise the item would point to a file that does not exist.
        EXPECT_EQ(ToNative(byName.Name()), raw);
        EXPECT_EQ(FolderItem(byName.URLPath(), FolderItem::PathModes::URL), byName);
        EXPECT_EQ(FolderItem(byName.NativePath()), byName);
        byName.CopyTo(out);
        EXPECT_EQ(readFile(P("out/") + raw.toStdString()), "c");
        // QProcess takes its arguments as QString and encodes them itself, so a name outside UTF-8
        // could not be relied on to reach the shell unchanged.
        if (IsValidUtf8(raw.constData(), raw.size())) {
            QProcess sh;
            // The shell parses the quoted path, so test -f finds the file if the quoting gives
            // back the exact name.
            sh.start("/bin/sh", {"-c", "test -f " + byName.ShellPath()});
            ASSERT_TRUE(sh.waitForFinished());
            EXPECT_EQ(sh.exitCode(), 0) << byName.ShellPath().toStdString();
        }
        FolderItem renamed = byName;
        renamed.SetName(FromNative(raw + "2"));
        EXPECT_TRUE(onDisk(P("in/") + (raw + "2").toStdString()));
    }
    EXPECT_FALSE(onDisk(P("pwned")));
    // The renames added "2" to names already there, so the folder holds as many items as the list
    // has names.
    ASSERT_EQ(in.Count(), int(names.size()));
    for (int i = 0; i < in.Count(); ++i) EXPECT_TRUE(in.ChildAt(i).Exists());
}

TEST_F(FolderItemTest, PathsAndUrls) {
    Mkdir("my folder");
    const FolderItem f = Item(P("my folder"));
    // An existing folder gets a closing slash in its URL, and the space becomes %20.
    EXPECT_TRUE(f.URLPath().endsWith("/my%20folder/"));
    EXPECT_TRUE(f.URLPath().startsWith("file:///"));
    EXPECT_EQ(FolderItem("file://localhost" + f.NativePath(), FolderItem::PathModes::URL), f);
    EXPECT_EQ(FolderItem(f.NativePath() + "//"), f);
    EXPECT_EQ(FolderItem("/").URLPath(), "file:///");
    // Single quotes cannot be escaped inside single quotes, so the text is closed, an escaped
    // quote is added and the text is opened again.
    EXPECT_EQ(FolderItem("/tmp/it's").ShellPath(), "'/tmp/it'\\''s'");
    EXPECT_EQ(FolderItem("/x/archive.tar.gz").Extension(), "gz");
    EXPECT_EQ(FolderItem("/x/noext").Extension(), "");

    EXPECT_TRUE(FolderItem("/").Parent().IsNil());
    struct stat shm, root;
    // A mount point counts as the top of its volume and has no parent, like "/". This can be
    // checked only where /dev/shm is on another device than /dev.
    if (::stat("/dev/shm", &shm) == 0 && ::stat("/dev", &root) == 0 && shm.st_dev != root.st_dev) {
        EXPECT_TRUE(FolderItem("/dev/shm").Parent().IsNil());
    }
    // A chain of parents ends.
    int steps = 0;
    // The limit of 100 makes an endless chain of parents fail the test instead of hanging it.
    for (FolderItem p = f; p && steps < 100; p = p.Parent()) ++steps;
    EXPECT_LT(steps, 100);
}

TEST_F(FolderItemTest, DatesModesAndCreation) {
    const FolderItem folder = Item(P("new"));
    folder.CreateFolder();
    EXPECT_TRUE(folder.IsFolder());
    EXPECT_EQ(ErrnoOf([&] { folder.CreateFolder(); }), EEXIST);
    FolderItem f = folder;
    f.SetPermissions(0700);
    EXPECT_EQ(f.Permissions(), 0700);
    const DateTime when(2001, 2, 3, 4, 5, 6);
    f.SetModificationDateTime(when);
    EXPECT_EQ(f.ModificationDateTime(), when);
    EXPECT_TRUE(f.IsReadable());
    f.Remove();
    EXPECT_FALSE(f.Exists());
    // Exists answers false for a missing item, but asking for its date raises.
    EXPECT_EQ(ErrnoOf([&] { f.ModificationDateTime(); }), ENOENT);
}

TEST_F(FolderItemTest, LnkFilesAreAliasesOnlyWhenAsked) {
    // The capitals show that the extension is matched whatever its case.
    writeFile(P("shortcut.LNK"), "x");
    const FolderItem f = Item(P("shortcut.LNK"));
    EXPECT_FALSE(f.IsAlias());
    // The setting is static and reaches items made earlier, such as f; it is switched off below
    // for the tests that follow.
    FolderItem::SetLnkFilesAreAliases(true);
    EXPECT_TRUE(f.IsAlias());
    FolderItem::SetLnkFilesAreAliases(false);
}

// Renames and moves, of a file, a folder and a link, never replace an item whatever the file
// system refuses: without the flag, without hard links, or both (FAT through FUSE, which also
// empties a folder it renames: the folder keeps its items all the same).
TEST_F(FolderItemTest, RenamesNeverReplaceWhateverTheFileSystemRefuses) {
    struct Case {
        bool refuseFlag, refuseLinks, emptiesFolders;
    };
    for (const Case c : {Case{false, false, false}, Case{true, false, false}, Case{true, true, false},
                         Case{true, true, true}, Case{false, false, true}}) {
        for (const char* kind : {"file", "folder", "link"}) {
            SCOPED_TRACE(std::string(kind) + (c.refuseFlag ? " no flag" : "") + (c.refuseLinks ? " no links" : "") +
                         (c.emptiesFolders ? " renamed folders emptied" : ""));
            // Five cases times three kinds make fifteen rounds, each in a fresh directory, as the
            // steps move and rename what the round starts with.
            TempDir t;
            const std::string a = t / "a";
            const bool folder = std::strcmp(kind, "folder") == 0;
            if (std::strcmp(kind, "file") == 0) writeFile(a, "mine");
            else if (folder) writeFile(a + "/sub/inner", "mine");
            else ASSERT_EQ(::symlink("target", a.c_str()), 0);
            writeFile(t / "taken", "other");
            writeFile(t / "into/taken2", "other");
            // Set up after the tree is built and declared after t, so the refusals end before the
            // directory is removed.
            testsupport::RenameRefusals refusals(c.refuseFlag, c.refuseLinks);
            std::optional<testsupport::FolderRenamesLoseContents> emptying;
            if (c.emptiesFolders) emptying.emplace();
            // Checks the contents of a folder, which is what an emptying rename would lose; for a
            // file or a link the onDisk checks have to do.
            const auto kept = [&](const std::string& at) {
                if (folder) {
                    EXPECT_EQ(readFile(at + "/sub/inner"), "mine") << at;
                }
            };

            FolderItem item = Item(a);
            EXPECT_EQ(ErrnoOf([&] { item.SetName(QStringLiteral("taken")); }), EEXIST);
            EXPECT_EQ(readFile(t / "taken"), "other");
            kept(a);
            // Each step starts where the last one ended: a becomes b, then B, then into/B. The
            // same item is used for the renames because it follows its name.
            ASSERT_EQ(ErrnoOf([&] { item.SetName(QStringLiteral("b")); }), 0);
            EXPECT_FALSE(onDisk(a));
            ASSERT_TRUE(onDisk(t / "b"));
            kept(t / "b");
            ASSERT_EQ(ErrnoOf([&] { item.SetName(QStringLiteral("B")); }), 0);  // a change of case only
            ASSERT_TRUE(onDisk(t / "B"));
            kept(t / "B");
            ASSERT_EQ(ErrnoOf([&] { Item(t / "B").MoveTo(Item(t / "into")); }), 0);
            EXPECT_TRUE(onDisk(t / "into/B"));
            EXPECT_FALSE(onDisk(t / "B"));
            kept(t / "into/B");
            ASSERT_EQ(ErrnoOf([&] { Item(t / "into/taken2").SetName(QStringLiteral("B")); }), EEXIST);
            EXPECT_EQ(readFile(t / "into/taken2"), "other");
            kept(t / "into/B");
            // A copy takes its final name the same way.
            ASSERT_EQ(ErrnoOf([&] { Item(t / "into/B").CopyTo(Item(t.path())); }), 0);
            EXPECT_TRUE(onDisk(t / "B"));
            kept(t / "B");
            EXPECT_EQ(ErrnoOf([&] { Item(t / "into/B").CopyTo(Item(t.path())); }), EEXIST);
            // "a" and "b" are gone and no temporary name is left, even after the refused rename
            // and the refused copy.
            EXPECT_EQ(testsupport::rawNames(t.path()), (std::set<std::string>{"B", "into", "taken"}));
        }
    }
}

// Compares 1 MiB at a time, so 64 MiB files are never held whole. Different lengths show as
// different read counts, and a file that cannot be opened or read counts as unequal.
bool ReadsEqual(const std::string& a, const std::string& b) {
    const int fa = ::open(a.c_str(), O_RDONLY), fb = ::open(b.c_str(), O_RDONLY);
    std::vector<char> ba(1 << 20), bb(1 << 20);
    bool same = fa >= 0 && fb >= 0;
    while (same) {
        const ssize_t na = ::read(fa, ba.data(), ba.size()), nb = ::read(fb, bb.data(), bb.size());
        same = na == nb && na >= 0 && std::memcmp(ba.data(), bb.data(), size_t(na)) == 0;
        // Comes after the comparison: when both reads return 0, the files have ended together and
        // the result stays true.
        if (na <= 0) break;
    }
    ::close(fa);
    ::close(fb);
    return same;
}

// A sparse file is copied with its holes: the same bytes, hardly any blocks.
TEST_F(FolderItemTest, CopiesKeepTheHolesOfSparseFiles) {
    constexpr off_t kMiB = off_t(1) << 20;
    struct Case {
        const char* name;
        off_t size;
        std::vector<off_t> data;  // offsets of a few bytes of data
    };
    // 40 MiB + 5 puts data off any block boundary, and 64 MiB - 3 makes the three bytes end
    // exactly at the end of the file.
    const Case cases[] = {
        {"hole-only", 64 * kMiB, {}},
        {"data-between-holes", 64 * kMiB, {20 * kMiB, 40 * kMiB + 5}},
        {"data-at-both-ends", 64 * kMiB, {0, 64 * kMiB - 3}},
        {"empty", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir t;
        const std::string s = t / c.name;
        const int fd = ::open(s.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        // Sets the length without writing, so the whole file starts as one hole.
        ASSERT_EQ(::ftruncate(fd, c.size), 0);
        for (off_t at : c.data) ASSERT_EQ(::pwrite(fd, "abc", 3, at), 3);
        ::close(fd);
        struct stat src {};
        ASSERT_EQ(::stat(s.c_str(), &src), 0);
        // st_blocks counts units of 512 bytes. A source that takes more than 4 of its 64 MiB was
        // stored without holes, so the copy would prove nothing.
        if (c.size > 0 && src.st_blocks * 512 > 4 * kMiB) GTEST_SKIP() << "the temporary folder keeps no holes";
        writeFile(t / "out/.keep", "");
        ASSERT_EQ(ErrnoOf([&] { Item(s).CopyTo(Item(t / "out")); }), 0);
        const std::string d = t / "out/" + c.name;
        struct stat dst {};
        ASSERT_EQ(::stat(d.c_str(), &dst), 0);
        // A hole at the end has to be kept by setting the length: a copy of the data alone would
        // be too short.
        EXPECT_EQ(dst.st_size, c.size);
        EXPECT_LE(dst.st_blocks * 512, 4 * kMiB);
        EXPECT_TRUE(ReadsEqual(s, d));
    }
}

namespace {

// A tree whose access lists let user 1234 in and keep the owning group out, which the group bits
// (the lists' mask) do not show.
class AccessListCopyTest : public FolderItemTest {
protected:
    // A skip in SetUp keeps the test body from running, so the tests can rely on src being there
    // with its lists.
    void SetUp() override {
        if (!testsupport::makeListedTree(P("src"))) GTEST_SKIP() << "the test folder's file system keeps no access lists";
    }
    // Copies a single file and a folder with a file inside, so lists are checked on the item named
    // and on one reached by descending.
    void CopyInto(const std::string& folder) {
        for (const char* item : {"src/f", "src/D"}) Item(P(item)).CopyTo(Item(folder));
    }
    // The copies lost their lists: the group gets nothing, as the lists' own group entries said,
    // and the loss is noted once for the volume.
    void ExpectNarrowed(const std::string& folder) {
        // With a list, the group bits are its mask; without one, they become the owning group's
        // real rights. Keeping 0640 and 0750 would thus let in a group that the list shut out,
        // hence 0600 and 0700.
        EXPECT_EQ(testsupport::modesAndLists(folder), "f 0600 D 0700 D/in 0600");
        EXPECT_EQ(readFile(folder + "/D/in"), "secret");
        EXPECT_TRUE(AccessList::TakeLost(Lstat(folder).st_dev));
        // The first call took the note away, so the second finds nothing.
        EXPECT_FALSE(AccessList::TakeLost(Lstat(folder).st_dev));
    }
};

}  // namespace

// The program's own copy keeps every list byte for byte, a folder's default list included.
TEST_F(AccessListCopyTest, CopiesKeepAccessLists) {
    Mkdir("dst");
    CopyInto(P("dst"));
    // The group bits stay as they were because the lists came along and the bits are still their
    // mask.
    EXPECT_EQ(testsupport::modesAndLists(P("dst")), "f 0640+ D 0750+ D/in 0640+");
    for (const char* item : {"/f", "/D", "/D/in"})
        EXPECT_EQ(testsupport::xattrOf(P("dst") + item, AccessList::Access),
                  testsupport::xattrOf(P("src") + item, AccessList::Access)) << item;
    EXPECT_EQ(testsupport::xattrOf(P("dst/D"), AccessList::Access), testsupport::oneVisitorList());
    // New items inherit a folder's default list, so D/in must end with its source's own list and
    // not one taken over from the new D.
    EXPECT_EQ(testsupport::xattrOf(P("dst/D"), AccessList::Default), testsupport::oneReaderList());
    EXPECT_FALSE(AccessList::TakeLost(Lstat(P("dst")).st_dev));
}

// A file system that refuses lists, as the stand-in answers: the group is narrowed. Any other
// refusal fails the copy, which leaves nothing.
TEST_F(AccessListCopyTest, ListsTheTargetRefusesNarrowTheGroup) {
    Mkdir("dst");
    FolderItem::RefuseCopyAccessListsForTests(EOPNOTSUPP);
    CopyInto(P("dst"));
    FolderItem::RefuseCopyAccessListsForTests(0);
    ExpectNarrowed(P("dst"));

    Mkdir("failed");
    // EIO does not say that lists are unsupported, so it must not be treated as a loss to be
    // narrowed away: the copy fails as a whole.
    FolderItem::RefuseCopyAccessListsForTests(EIO);
    for (const char* item : {"src/f", "src/D"})
        EXPECT_EQ(ErrnoOf([&] { Item(P(item)).CopyTo(Item(P("failed"))); }), EIO) << item;
    FolderItem::RefuseCopyAccessListsForTests(0);
    EXPECT_TRUE(rawNames(P("failed")).empty());
}

// The same on a real file system without lists: ramfs keeps modes and refuses lists.
TEST_F(AccessListCopyTest, CopiesOntoRamfsNarrowTheGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a ramfs needs root";
    Mkdir("ram");
    // The mount must last until the checks are done, so it is held in a local for the whole test.
    const testsupport::RamFs ram(P("ram"));
    if (!ram.mounted()) GTEST_SKIP() << "no ramfs could be mounted here";
    CopyInto(P("ram"));
    ExpectNarrowed(P("ram"));
}
