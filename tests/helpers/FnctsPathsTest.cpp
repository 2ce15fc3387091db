#include "helpers/FnctsPaths.h"

#include "helpers/FnctsState.h"

#include "core/Exceptions.h"
#include "core/MountId.h"
#include "core/NativeName.h"
#include "system/MountTable.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <set>

using namespace Fncts;
using testsupport::TempDir;
using testsupport::writeFile;
using testsupport::Unprivileged;
using testsupport::onDisk;

namespace {

void Mkdirs(const std::string& p) {
    const std::string cmd = p;
    for (size_t i = 1; i <= cmd.size(); ++i) {
        if (i == cmd.size() || cmd[i] == '/') ::mkdir(cmd.substr(0, i).c_str(), 0755);
    }
}

FolderItem Item(const std::string& p) { return FolderItem::FromNativeBytes(QByteArray::fromStdString(p)); }
FolderItem Item(const QString& p) { return FolderItem(p); }

std::string Real(const std::string& p) {
    char* r = ::realpath(p.c_str(), nullptr);
    std::string out = r ? r : p;
    std::free(r);
    return out;
}

// Two volumes named Backup, one named Other, one whose disk is not mounted (only its
// empty mount folder is there) and the root, all in an injected mount table.
class PathTexts : public ::testing::Test {
protected:
    TempDir tmp;
    std::string base = Real(tmp.path());
    std::string P(const std::string& rel) { return base + "/" + rel; }
    QString Q(const std::string& rel) { return FromNative(QByteArray::fromStdString(P(rel))); }

    void SetUp() override {
        for (const char* d : {"a/Backup/Photos", "b/Backup/Only", "c/Other", "m/Gone/x"}) Mkdirs(P(d));
        QByteArray table = "1 0 8:1 / / rw - ext4 rootdisk rw\n";
        table += "20 1 8:2 / " + QByteArray::fromStdString(P("a/Backup")) + " rw - ext4 disk2 rw\n";
        table += "21 1 8:3 / " + QByteArray::fromStdString(P("b/Backup")) + " rw - ext4 disk3 rw\n";
        table += "22 1 8:4 / " + QByteArray::fromStdString(P("c/Other")) + " rw - xfs disk4 rw\n";
        MountTable::SetOverride(MountTable::Parse(table));
    }
    void TearDown() override { MountTable::SetOverride(std::nullopt); }
};

}  // namespace

TEST_F(PathTexts, RoundTripOnInjectedVolumes) {
    const QString nfd = QStringLiteral("Cafe\u0301");
    const QString nfc = QStringLiteral("Caf\u00E9");
    writeFile(P("a/Backup/Photos/a:b"), "x");
    writeFile(P("b/Backup/Only/x.txt"), "x");
    Mkdirs(ToNative(Q("a/Backup/") + nfd + "/in").toStdString());
    ASSERT_EQ(::symlink("Photos", P("a/Backup/ToPhotos").c_str()), 0);

    struct Case {
        QString item;  // native path
        QString text;
    };
    const Case cases[] = {
        {Q("a/Backup/Photos/a:b"), "Backup:Photos:a/b"},
        {Q("a/Backup/Photos"), "Backup:Photos:"},
        {Q("a/Backup"), "Backup:"},
        {Q("b/Backup/Only/x.txt"), "Backup:Only:x.txt"},  // the second Backup holds it
        {Q("c/Other"), "Other:"},
        {Q("a/Backup/") + nfd + "/in", "Backup:" + nfd + ":in:"},  // the on-disk form is kept
        {Q("m/Gone"), "Computer:" + Q("m/Gone").mid(1).replace('/', ':') + ":"},
        {"/", "Computer:"},
    };
    for (const Case& c : cases) {
        const FolderItem item = Item(c.item);
        EXPECT_EQ(AbsPath_f(item, true), c.text) << c.item.toStdString();
        EXPECT_EQ(GetFitemAbsPath(c.text, true), item) << c.text.toStdString();
        QString bare = c.text;
        if (bare.endsWith(':')) bare.chop(1);
        EXPECT_EQ(GetFitemAbsPath(bare, true), item) << bare.toStdString();
    }
    EXPECT_EQ(AbsPath_f(Item(Q("a/Backup/Photos")), false), "Backup:Photos");
    EXPECT_EQ(AbsPath_f(Item(Q("a/Backup/Photos/a:b")), true), "Backup:Photos:a/b");

    // Other Unicode forms and letter case still find the item.
    EXPECT_EQ(GetFitemAbsPath("Backup:" + nfc + ":in:", true), Item(Q("a/Backup/") + nfd + "/in"));
    EXPECT_EQ(GetFitemAbsPath("backup:ONLY:x.txt", true), FolderItem());  // names below the volume keep their case
    EXPECT_EQ(GetFitemAbsPath("backup:Only:x.txt", true), Item(Q("b/Backup/Only/x.txt")));

    // Only the last name is resolved, and only when asked.
    EXPECT_EQ(GetFitemAbsPath("Backup:ToPhotos", false), Item(Q("a/Backup/ToPhotos")));
    EXPECT_EQ(GetFitemAbsPath("Backup:ToPhotos", true), Item(Q("a/Backup/Photos")));
    EXPECT_TRUE(GetFitemAbsPath("Backup:ToPhotos:a/b", true).IsNil());

    // Only the folder exists: the first volume holding it, and an item that does not exist.
    const FolderItem missing = GetFitemAbsPath("Backup:Only:new.txt", true);
    EXPECT_EQ(missing, Item(Q("b/Backup/Only/new.txt")));
    EXPECT_FALSE(missing.Exists());

    for (const QString& bad : {QString(), QStringLiteral(":"), QStringLiteral(":Photos"),
                               QStringLiteral("\u2021\u2026"), QStringLiteral("Backup::"),
                               QStringLiteral("Backup:Photos::a/b"), QStringLiteral("Gone:x:"),
                               QStringLiteral("Gone:"), QStringLiteral("Backup:..:..:c:Other"),
                               QStringLiteral("Backup:Nowhere:x")}) {
        EXPECT_TRUE(GetFitemAbsPath(bad, true).IsNil()) << bad.toStdString();
    }
    EXPECT_THROW(AbsPath_f(FolderItem(), true), NilObjectException);
}

// What a person reads: the Linux path of the item a path text names (on whichever volume of that
// name holds it), a path below a pair's root relative to it, and the home folder shortened on asking.
TEST_F(PathTexts, ShownAsLinuxPaths) {
    const QString nfd = QStringLiteral("Cafe\u0301");
    writeFile(P("a/Backup/Photos/a:b"), "x");
    writeFile(P("b/Backup/Only/nouveau 1.txt"), "x");
    Mkdirs(ToNative(Q("a/Backup/") + nfd).toStdString());

    // Every item's text reads back as the item's own path, its on-disk name unchanged.
    for (const QString& native : {Q("a/Backup/Photos/a:b"), Q("a/Backup/Photos"), Q("a/Backup"),
                                  Q("b/Backup/Only/nouveau 1.txt"), Q("b/Backup/Only"), Q("c/Other"),
                                  Q("a/Backup/") + nfd, Q("m/Gone"), QStringLiteral("/")}) {
        EXPECT_EQ(ShownPath_f(AbsPath_f(Item(native), true)), native) << native.toStdString();
    }

    struct Case {
        QString text, shown;
    };
    const Case cases[] = {
        {"Backup:Nowhere:new.txt", Q("a/Backup/Nowhere/new.txt")},  // held by neither: the first of the name
        {"backup:Photos", Q("a/Backup/Photos")},
        {"Computer:", "/"},
        // Below a pair's root.
        {":nouveau 1.txt", "nouveau 1.txt"},
        {":sub:nouveau 1.txt", "sub/nouveau 1.txt"},
        {":sub:", "sub"},
        {":a/b", "a:b"},
        {":", "."},
        // No path text of a mounted volume: left as it is.
        {"\u2021\u2026", "\u2021\u2026"},
        {"Gone:x:", "Gone:x:"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ShownPath_f(c.text), c.shown) << c.text.toStdString();

    // The home folder as a file manager shortens it, and only when asked.
    const bool hadHome = qEnvironmentVariableIsSet("HOME");
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", ToNative(Q("a/Backup/Photos")));
    const Case homes[] = {
        {"Backup:Photos:", "~"},
        {"Backup:Photos:a/b", "~/a:b"},
        {"Backup:Photos2:", Q("a/Backup/Photos2")},
        {"Backup:", Q("a/Backup")},
        {":sub:", "sub"},
    };
    for (const Case& c : homes) EXPECT_EQ(ShownPath_f(c.text, true), c.shown) << c.text.toStdString();
    EXPECT_EQ(ShownPath_f("Backup:Photos:", false), Q("a/Backup/Photos"));
    if (hadHome) qputenv("HOME", home);
    else qunsetenv("HOME");
}

// Two volumes of one name holding the same path: the text alone names the first, so an item on the
// second reads as its own path only when it, or a folder above it, is at hand.
TEST_F(PathTexts, AnItemOnTheSecondOfTwoVolumesOfOneNameReadsAsItself) {
    for (const char* v : {"a", "b"}) writeFile(P(std::string(v) + "/Backup/DCIM/a.jpg"), v);
    const FolderItem second = Item(Q("b/Backup/DCIM/a.jpg"));
    const QString text = AbsPath_f(second, true);
    ASSERT_EQ(text, "Backup:DCIM:a.jpg");
    EXPECT_EQ(ShownPath_f(text), Q("a/Backup/DCIM/a.jpg"));  // what the text alone can tell
    for (const FolderItem& near : {second, Item(Q("b/Backup/DCIM")), Item(Q("b/Backup"))})
        EXPECT_EQ(ShownPathNear_f(text, near), Q("b/Backup/DCIM/a.jpg")) << near.NativePath().toStdString();
    EXPECT_EQ(ShownPathNear_f(text, Item(Q("a/Backup/DCIM"))), Q("a/Backup/DCIM/a.jpg"));
    // An item on a volume of another name, or none, says nothing of the text's volume.
    EXPECT_EQ(ShownPathNear_f(text, Item(Q("c/Other"))), Q("a/Backup/DCIM/a.jpg"));
    EXPECT_EQ(ShownPathNear_f(text, FolderItem()), Q("a/Backup/DCIM/a.jpg"));
    EXPECT_EQ(ShownPathNear_f(":DCIM:a.jpg", second), "DCIM/a.jpg");
    EXPECT_EQ(ShownItemPath_f(second), Q("b/Backup/DCIM/a.jpg"));
    EXPECT_EQ(ShownItemPath_f(FolderItem()), QString());
}

// A line's item on a disk that has left reads as the path it had, from the item or a folder above
// it, the disk's top included, even where the first folder bears the disk's own name.
TEST_F(PathTexts, AnItemOnADiskThatLeftReadsAsThePathItHad) {
    const struct {
        const char* text;
        const char* near;  // the logged item, or a folder above it
        const char* shown;
    } cases[] = {
        {"Gone:x:a.txt", "m/Gone/x/a.txt", "m/Gone/x/a.txt"},
        {"Gone:x:a.txt", "m/Gone/x", "m/Gone/x/a.txt"},
        {"Gone:x:a.txt", "m/Gone", "m/Gone/x/a.txt"},
        {"Gone:Gone:a.txt", "m/Gone/Gone/a.txt", "m/Gone/Gone/a.txt"},
        {"Gone:Gone:a.txt", "m/Gone/Gone", "m/Gone/Gone/a.txt"},
        {"Gone:Gone:a.txt", "m/Gone", "m/Gone/Gone/a.txt"},
        {"Gone:Gone:", "m/Gone", "m/Gone/Gone"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShownPathNear_f(QString::fromUtf8(c.text), Item(Q(c.near))), Q(c.shown)) << c.text << " near " << c.near;
}

// Every name comes back from its path text as itself, never as a sibling that differs only by
// a leading U+FEFF or by bytes that are not UTF-8.
TEST_F(PathTexts, EveryNameFindsItsOwnItem) {
    const std::string names[] = {
        "abc", "\xEF\xBB\xBF" "abc", "\xEF\xBB\xBF", "\xEF\xBB\xBF\xEF\xBB\xBF", "\xEF\xBB\xBF" "caf\xE9", "caf\xE9",
        "caf\xC3\xA9", "\xFF\xFE", std::string(255, 'n'), "\xEF\xBB\xBF" + std::string(252, 'n'), std::string(255, '\xE9'),
    };
    for (const std::string& name : names) writeFile(P("a/Backup/Photos/" + name), name);
    for (const std::string& name : names) {
        SCOPED_TRACE(QByteArray::fromStdString(name).toHex().toStdString());
        const FolderItem item = Item(P("a/Backup/Photos/" + name));
        const QString text = AbsPath_f(item, true);
        for (bool resolve : {true, false}) EXPECT_EQ(GetFitemAbsPath(text, resolve), item);
    }
}

TEST_F(PathTexts, TwoUnicodeFormsOfOneNameAreNeverMerged) {
    // Siblings whose names normalise alike: each exact text finds its own; a third
    // form matches both, so it finds neither rather than a wrong one.
    const QString one = QStringLiteral("e\u0323\u0302");  // canonical order
    const QString two = QStringLiteral("e\u0302\u0323");  // the same letter, other order
    writeFile(ToNative(Q("a/Backup/") + one).toStdString(), "1");
    writeFile(ToNative(Q("a/Backup/") + two).toStdString(), "2");
    EXPECT_EQ(GetFitemAbsPath("Backup:" + one, true), Item(Q("a/Backup/") + one));
    EXPECT_EQ(GetFitemAbsPath("Backup:" + two, true), Item(Q("a/Backup/") + two));
    EXPECT_TRUE(GetFitemAbsPath(QStringLiteral("Backup:\u1EC7"), true).IsNil());
}

TEST(FnctsPaths, VolumesAndFreshItems) {
    TempDir tmp;
    writeFile(tmp / "f.txt", "x");
    ASSERT_EQ(::symlink((tmp / "f.txt").c_str(), (tmp / "link").c_str()), 0);
    ASSERT_EQ(::symlink((tmp / "gone").c_str(), (tmp / "dangling").c_str()), 0);

    const FolderItem top = Volume_f(Item(tmp / "f.txt"));
    EXPECT_TRUE(top.Parent().IsNil());
    EXPECT_EQ(Volume_f(FolderItem("/")), FolderItem("/"));
    EXPECT_THROW(Volume_f(FolderItem()), NilObjectException);

    EXPECT_EQ(GetItemMoT_f(Item(tmp / "f.txt"), false), Item(tmp / "f.txt"));
    EXPECT_EQ(GetItemMoT_f(Item(tmp / "link"), true), Item(Real(tmp / "f.txt")));
    EXPECT_TRUE(GetItemMoT_f(Item(tmp / "dangling"), true).IsNil());
    EXPECT_EQ(GetItemMoT_f(Item(tmp / "dangling"), false), Item(tmp / "dangling"));
    EXPECT_TRUE(GetItemMoT_f(FolderItem(), true).IsNil());

    EXPECT_TRUE(PasNil_Existe_Alias(Item(tmp / "dangling"), false));
    EXPECT_FALSE(PasNil_Existe_Alias(Item(tmp / "dangling"), true));
    EXPECT_TRUE(PasNil_Existe_Alias(Item(tmp / "link"), true));
    EXPECT_FALSE(PasNil_Existe_Alias(Item(tmp / "nothing"), false));
    EXPECT_FALSE(PasNil_Existe_Alias(FolderItem(), false));
}

TEST(FnctsPaths, KindsAndExtensions) {
    TempDir tmp;
    for (const char* d : {"Tool.app", "Photos.old"}) Mkdirs(tmp / d);
    for (const char* f : {".profile", "notes.txt", "archive.tar.gz", "trail.", "plain"}) writeFile(tmp / f, "");
    struct Case {
        const char* name;
        bool realFolder, package;
        QString withFlag, withoutFlag;
    };
    const Case cases[] = {
        {"Tool.app", false, true, ".app", ".app"},
        {"Photos.old", true, false, "", ".old"},
        {".profile", false, false, "", ""},
        {"notes.txt", false, false, ".txt", ".txt"},
        {"archive.tar.gz", false, false, ".gz", ".gz"},
        {"trail.", false, false, "", ""},
        {"plain", false, false, "", ""},
    };
    for (const Case& c : cases) {
        const FolderItem item = Item(tmp / c.name);
        EXPECT_EQ(IsDoss_f(item), c.realFolder) << c.name;
        EXPECT_EQ(IsPackage_f(item), c.package) << c.name;
        EXPECT_EQ(Extension_f(item, true), c.withFlag) << c.name;
        EXPECT_EQ(Extension_f(item, false), c.withoutFlag) << c.name;
    }

    const QStringList any = {".*"}, some = {".txt", ".LOG"};
    EXPECT_TRUE(RetAcceptFilDrop(false, true, ".x", false, true, {}));
    EXPECT_FALSE(RetAcceptFilDrop(true, true, "", true, false, any));
    EXPECT_TRUE(RetAcceptFilDrop(true, false, "", true, false, {}));
    EXPECT_FALSE(RetAcceptFilDrop(true, false, "", false, true, any));
    EXPECT_TRUE(RetAcceptFilDrop(false, false, "", false, false, any));
    EXPECT_FALSE(RetAcceptFilDrop(false, false, "", false, false, some));
    EXPECT_TRUE(RetAcceptFilDrop(false, false, ".log", false, false, some));
    EXPECT_FALSE(RetAcceptFilDrop(false, false, ".doc", false, false, some));

    EXPECT_TRUE(MemeDate(DateTime()).IsNil());
    const DateTime day(2024, 5, 6);
    DateTime copy = MemeDate(day);
    EXPECT_EQ(copy, day);
    copy = copy.AddInterval(0, 0, 1);
    EXPECT_EQ(day, DateTime(2024, 5, 6));
}

TEST(FnctsPaths, CountVisibleEntries) {
    TempDir tmp;
    writeFile(tmp / "t/a", "");
    writeFile(tmp / "t/b", "");
    writeFile(tmp / "t/.hidden", "");
    EXPECT_EQ(CountVis_fSH(Item(tmp / "t")), 3);
    writeFile(tmp / "t/.cache/seen", "");  // visible below a hidden folder
    Mkdirs(tmp / "outside/x/y");
    ASSERT_EQ(::symlink((tmp / "outside").c_str(), (tmp / "t/link").c_str()), 0);  // counted, not followed
    writeFile(tmp / std::string("t/") + FolderItem::TemporaryMarker + "part/z", "");
    EXPECT_EQ(CountVis_fSH(Item(tmp / "t")), 5);
    Mkdirs(tmp / "empty");
    EXPECT_EQ(CountVis_fSH(Item(tmp / "empty")), 1);
    EXPECT_EQ(CountVis_fSH(Item(tmp / "missing")), 0);
    EXPECT_EQ(CountVis_fSH(Item(tmp / "t/a")), 0);
    EXPECT_EQ(CountVis_fSH(Item(tmp / "t/link")), 0);

    // A folder that cannot be read makes the count unconfirmed, never a smaller match.
    Mkdirs(tmp / "t/sub/locked");
    writeFile(tmp / "t/sub/locked/secret", "");
    Unprivileged as(tmp.path(), tmp / "t/sub/locked");
    EXPECT_EQ(CountVis_fSH(Item(tmp / "t")), 0);
}

TEST(FnctsPaths, RemoveNeverFollowsLinks) {
    TempDir tmp;
    ArretUrg = false;
    writeFile(tmp / "tree/f1", "1");
    writeFile(tmp / "tree/sub/f2", "2");
    writeFile(tmp / "tree/sub/deep/f3", "3");
    writeFile(tmp / "outside/keep", "k");
    ASSERT_EQ(::symlink((tmp / "outside").c_str(), (tmp / "tree/sub/to-outside").c_str()), 0);
    ASSERT_EQ(::symlink((tmp / "nowhere").c_str(), (tmp / "tree/dangling").c_str()), 0);
    EXPECT_FALSE(RemoveFileOrFolder(Item(tmp / "tree"), true));
    EXPECT_FALSE(onDisk(tmp / "tree"));
    EXPECT_TRUE(onDisk(tmp / "outside/keep"));

    // A link at the top is removed itself.
    ASSERT_EQ(::symlink((tmp / "outside").c_str(), (tmp / "top-link").c_str()), 0);
    EXPECT_FALSE(RemoveFileOrFolder(Item(tmp / "top-link"), false));
    EXPECT_FALSE(onDisk(tmp / "top-link"));
    EXPECT_TRUE(onDisk(tmp / "outside/keep"));

    EXPECT_FALSE(RemoveFileOrFolder(Item(tmp / "outside/keep"), false));
    EXPECT_FALSE(onDisk(tmp / "outside/keep"));
    EXPECT_FALSE(ArretUrg);
}

TEST(FnctsPaths, RemoveStopsAndReportsFailures) {
    TempDir tmp;
    ArretUrg = true;
    writeFile(tmp / "tree/f", "");
    EXPECT_TRUE(RemoveFileOrFolder(Item(tmp / "tree"), true));  // the stop is honoured: nothing touched
    EXPECT_TRUE(onDisk(tmp / "tree/f"));
    EXPECT_FALSE(RemoveFileOrFolder(Item(tmp / "tree"), false));
    EXPECT_FALSE(onDisk(tmp / "tree"));
    EXPECT_TRUE(ArretUrg);

    ArretUrg = false;
    EXPECT_TRUE(RemoveFileOrFolder(FolderItem(), false));
    EXPECT_FALSE(ArretUrg);
    EXPECT_TRUE(RemoveFileOrFolder(FolderItem(), true));
    EXPECT_TRUE(ArretUrg);
    ArretUrg = false;
    EXPECT_TRUE(RemoveFileOrFolder(Item(tmp / "missing"), false));

    // A folder that cannot be emptied stays with every folder above it; its siblings go.
    writeFile(tmp / "tree/a/locked/file", "");
    writeFile(tmp / "tree/b/file", "");
    writeFile(tmp / "tree/c/file", "");
    {
        Unprivileged as(tmp.path(), tmp / "tree/a/locked");
        EXPECT_TRUE(RemoveFileOrFolder(Item(tmp / "tree"), false));
    }
    EXPECT_FALSE(ArretUrg);
    EXPECT_TRUE(onDisk(tmp / "tree/a/locked/file"));
    EXPECT_FALSE(onDisk(tmp / "tree/b"));
    EXPECT_FALSE(onDisk(tmp / "tree/c"));
    {
        Unprivileged as(tmp.path(), tmp / "tree/a/locked");
        EXPECT_TRUE(RemoveFileOrFolder(Item(tmp / "tree"), true));
    }
    EXPECT_TRUE(ArretUrg);
    ArretUrg = false;
}

// A deletion for good never enters another mount, whatever its device: the system's answer is
// replaced here, so the plain folders "mnt" and "bound" stand for bind mounts of this file system.
TEST(FnctsPaths, RemoveStopsAtEveryMountPoint) {
    TempDir tmp;
    ArretUrg = false;
    writeFile(tmp / "tree/f", "");
    writeFile(tmp / "tree/sub/g", "");
    writeFile(tmp / "tree/sub/mnt/keep", "k");
    writeFile(tmp / "bound/keep", "k");
    std::set<std::string> mounts{"mnt", "bound"};
    MountId::SetOverride([&mounts](int, const char* name, std::uint64_t& id) {
        if (std::string(name) == "unknown") return false;
        id = mounts.count(name) ? 2 : 1;
        return true;
    });
    EXPECT_TRUE(RemoveFileOrFolder(Item(tmp / "tree"), false));
    EXPECT_EQ(testsupport::readFile(tmp / "tree/sub/mnt/keep"), "k");
    EXPECT_FALSE(onDisk(tmp / "tree/f"));
    EXPECT_FALSE(onDisk(tmp / "tree/sub/g"));
    EXPECT_FALSE(ArretUrg);

    // The item itself is a mount point: nothing of it goes, and the run is told to stop.
    EXPECT_TRUE(RemoveFileOrFolder(Item(tmp / "bound"), true));
    EXPECT_EQ(testsupport::readFile(tmp / "bound/keep"), "k");
    EXPECT_TRUE(ArretUrg);
    ArretUrg = false;

    // A folder whose mount cannot be told is not entered either.
    writeFile(tmp / "tree2/unknown/keep", "k");
    EXPECT_TRUE(RemoveFileOrFolder(Item(tmp / "tree2"), false));
    EXPECT_EQ(testsupport::readFile(tmp / "tree2/unknown/keep"), "k");
    MountId::SetOverride(nullptr);

    // The kernel's own answer: a plain tree goes whole.
    EXPECT_FALSE(RemoveFileOrFolder(Item(tmp / "tree2"), false));
    EXPECT_FALSE(onDisk(tmp / "tree2"));
}

TEST(FnctsPaths, RevealRefusesNil) { EXPECT_THROW(RevealEltFinder(FolderItem()), NilObjectException); }
