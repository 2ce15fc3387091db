// A folder synchronised with a disk that the system tells apart is found again on that disk only:
// a stick of its name that nothing tells apart, or one whose name matches only ignoring case, is
// taken only with the user's yes, never by the batch; a disks file that is not the program's own
// knows every disk to be another; and a side in the way of a run is said in its own words.
#include "DiskTestSupport.h"

#include "common/FatImage.h"
#include "common/LoopImage.h"

#include "framework/DesktopLabel.h"

#include <QDir>

#include <filesystem>
#include <string>

#include <unistd.h>

using disktest::LoopUntil;
using disktest::Tree;

namespace {

// A name no other disk bears: disks are found by name across the whole mount table.
std::string OwnName(const char* what) {
    static int count = 0;
    return what + std::to_string(::getpid()) + "X" + std::to_string(++count);
}

QString Words(QString (*text)(const QString&), const QStringList& values) {
    return Localisation::Insert(text(QString()), values);
}

}  // namespace

class DiskKnownByIdTest : public DiskFixture {
protected:
    QStringList allDialogs;  // every dialog of the test, across runs

    void SetUp() override {
        DiskFixture::SetUp();
        MessageDialog::SetTestResponder([this](const MessageDialog& d) {
            dialogs << d.Message();
            allDialogs << d.Message();
            return answer;
        });
    }

    DesktopLabel* Label(bool source) const { return source ? w->StTextDossSource : w->StTextDossCible; }
};

// An ext2 disk synchronised with, then away, and a FUSE FAT stick of its name holding the folder
// with a file of its own: as the target and as the source of "source replaces target", the stick
// is the disk neither for the window nor for the batch until the user says yes, and nothing moves;
// once said, it is; and the disk is still taken without a question.
TEST_F(DiskKnownByIdTest, AStickNothingTellsApartNeverStandsForADiskKnownByItsId) {
    if (const std::string missing = testsupport::LoopImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    struct Case {
        const char* what;
        bool source;
        bool otherCase;  // the stick's name is the disk's in lower case
    };
    for (const Case& c : {Case{"target", false, false}, Case{"source", true, false},
                          Case{"target, the name in another case", false, true}}) {
        SCOPED_TRACE(c.what);
        const std::string name = OwnName("KNOWN");
        testsupport::TempDir tmp;
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(tmp / "stick")));
        testsupport::LoopImage disk(tmp / "disk", name);
        const std::string stickName = c.otherCase ? QString::fromStdString(name).toLower().toStdString() : name;
        testsupport::FatImage stick(tmp / "stick", "", stickName);
        ASSERT_TRUE(disk.Mounted() && stick.Mounted());
        ASSERT_TRUE(stick.Unplug());
        const std::string mine = tmp / "Docs", onDisk = disk.Folder() + "/Backup";
        testsupport::writeFile(mine + "/a.txt", "a");
        testsupport::writeFile(onDisk + "/d.txt", "d");
        if (c.source) ChoosePair(onDisk, mine, 2);
        else ChoosePair(mine, onDisk, 2);
        ASSERT_TRUE(RunInWindow());
        EXPECT_TRUE(dialogs.isEmpty());

        ASSERT_TRUE(disk.Unplug() && stick.Plug());
        testsupport::writeFile(stick.Folder() + "/Backup/theirs.txt", "stick");
        const std::set<std::string> before = Tree(tmp.path());
        const QString other = Words(Localisation::Txt_DisqueAutre, {QString::fromStdString(name)});
        EXPECT_TRUE(LoopUntil([&] { return Label(c.source)->Text().startsWith(other); }))
            << Label(c.source)->Text().toStdString();
        Launch();
        EXPECT_TRUE(Label(c.source)->Text().startsWith(other)) << Label(c.source)->Text().toStdString();

        const QStringList said = RunBatch();
        ASSERT_EQ(said.size(), 1) << said.join(u'\n').toStdString();
        EXPECT_TRUE(said.front().endsWith(other)) << said.front().toStdString();
        EXPECT_EQ(Tree(tmp.path()), before);

        answer = 1;  // Cancel
        ASSERT_TRUE(RunInWindow());
        EXPECT_EQ(dialogs, QStringList{other});
        EXPECT_EQ(Tree(tmp.path()), before);

        answer = 0;  // yes: the stick is one of the folder's disks too
        ASSERT_TRUE(RunInWindow());
        EXPECT_EQ(dialogs, QStringList{other});
        if (c.source) EXPECT_EQ(testsupport::readFile(mine + "/theirs.txt"), "stick");
        else EXPECT_EQ(testsupport::readFile(stick.Folder() + "/Backup/a.txt"), "a");
        EXPECT_TRUE(RunBatch().isEmpty());

        // The disk again: taken without a question.
        ASSERT_TRUE(stick.Unplug() && disk.Plug());
        ASSERT_TRUE(LoopUntil([&] { return !(c.source ? w->DossierSource : w->DossierCible).IsNil(); }));
        ASSERT_TRUE(RunInWindow());
        EXPECT_TRUE(dialogs.isEmpty());
        EXPECT_TRUE(RunBatch().isEmpty());
        ResetStore(5);
    }
}

// The disks file planted as a link to a copy of itself, as a folder, and as a file over 1 MiB that
// begins with its own lines: another ext2 disk of the name is asked for, never taken, by the window
// or the batch, but the computer's own disk is never another; the program says once what is wrong
// with the file.
TEST_F(DiskKnownByIdTest, ADisksFileThatIsNotTheProgramsOwnKnowsEveryDiskToBeAnother) {
    if (const std::string missing = testsupport::LoopImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    namespace fs = std::filesystem;
    const std::string memory = Fncts::DossierPref.NativePath().toStdString() + "/Velutra Disks.txt";
    const QString illegible = Words(Localisation::Txt_DisquesIllisible, {QString::fromStdString(memory)});
    for (const char* plant : {"link", "folder", "large file"}) {
        SCOPED_TRACE(plant);
        const std::string name = OwnName("FILED");
        testsupport::TempDir tmp;
        testsupport::LoopImage first(tmp / "one", name), second(tmp / "two", name);
        ASSERT_TRUE(first.Mounted() && second.Mounted());
        ASSERT_TRUE(second.Unplug());
        const std::string mine = tmp / "Docs";
        testsupport::writeFile(mine + "/a.txt", "a");
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(first.Folder() + "/Backup")));
        ChoosePair(mine, first.Folder() + "/Backup", 2);
        ASSERT_TRUE(RunInWindow());
        EXPECT_TRUE(dialogs.isEmpty());

        const std::string lines = testsupport::readFile(memory);
        ASSERT_NE(lines.find(name), std::string::npos);
        fs::remove(memory);
        if (std::string(plant) == "link") {
            testsupport::writeFile(tmp / "lines.txt", lines);
            ASSERT_EQ(::symlink((tmp / "lines.txt").c_str(), memory.c_str()), 0);
        } else if (std::string(plant) == "folder") {
            ASSERT_TRUE(fs::create_directory(memory));
        } else {
            testsupport::writeFile(memory, lines + std::string((1 << 20) + 1, 'x'));
        }

        ASSERT_TRUE(first.Unplug() && second.Plug());
        testsupport::writeFile(second.Folder() + "/Backup/theirs.txt", "second");
        const std::set<std::string> before = Tree(tmp.path());
        const QString other = Words(Localisation::Txt_DisqueAutre, {QString::fromStdString(name)});
        EXPECT_TRUE(LoopUntil([&] { return w->StTextDossCible->Text().startsWith(other); }))
            << w->StTextDossCible->Text().toStdString();
        Launch();
        EXPECT_TRUE(w->StTextDossCible->Text().startsWith(other)) << w->StTextDossCible->Text().toStdString();
        const QStringList said = RunBatch();
        ASSERT_EQ(said.size(), 1) << said.join(u'\n').toStdString();
        EXPECT_TRUE(said.front().endsWith(other)) << said.front().toStdString();
        answer = 1;  // Cancel
        ASSERT_TRUE(RunInWindow());
        EXPECT_TRUE(dialogs.endsWith(other)) << dialogs.join(u'\n').toStdString();
        EXPECT_EQ(Tree(tmp.path()), before);
        answer = 0;

        // What was planted is left as it is.
        EXPECT_EQ(fs::is_symlink(memory), std::string(plant) == "link");
        EXPECT_EQ(fs::is_directory(fs::symlink_status(memory)), std::string(plant) == "folder");
        fs::remove_all(memory);
        ResetStore(5);
    }

    // The computer's own disk is never another, for a pair stored before: neither the window nor
    // the batch asks about it, and the batch synchronises it.
    testsupport::TempDir tmp;
    const std::string one = tmp / "One", two = tmp / "Two";
    testsupport::writeFile(one + "/a.txt", "a");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(two)));
    w->CfDossSource[1] = Fncts::AbsPath_f(FolderItem(QString::fromStdString(one)), true);
    w->CfDossCible[1] = Fncts::AbsPath_f(FolderItem(QString::fromStdString(two)), true);
    w->CfModeSync[1] = 1;
    w->CfSimul[1] = false;
    w->CfBatch[1] = true;
    ASSERT_TRUE(fs::create_directory(memory));
    Launch();
    w->ChangeConfig(1);
    const QString other = Words(Localisation::Txt_DossierAutreDisque, {QDir(QString::fromStdString(one)).canonicalPath()});
    EXPECT_FALSE(w->StTextDossSource->Text().startsWith(other)) << w->StTextDossSource->Text().toStdString();
    EXPECT_EQ(w->DossierSource.NativePath(), QDir(QString::fromStdString(one)).canonicalPath());
    const QStringList said = RunBatch();
    EXPECT_FALSE(said.join(u'\n').contains(other)) << said.join(u'\n').toStdString();
    EXPECT_EQ(testsupport::readFile(two + "/a.txt"), "a");
    fs::remove_all(memory);
    ResetStore(5);
    EXPECT_EQ(allDialogs.count(illegible), 1) << allDialogs.join(u'\n').toStdString();
}

// The disks file's lock planted as a link to a file elsewhere and as a folder before an ext2 disk
// is synchronised with: the disk is still known by its id, so another ext2 disk of its name holding
// the folder is asked for by the window and skipped by the batch, "source replaces target" deleting
// nothing of it; the program says once that it cannot take its lock, and follows no link there.
TEST_F(DiskKnownByIdTest, ADisksFileLockThatCannotBeTakenForgetsNoDisk) {
    if (const std::string missing = testsupport::LoopImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    namespace fs = std::filesystem;
    const std::string memory = Fncts::DossierPref.NativePath().toStdString() + "/Velutra Disks.txt";
    const std::string lock = memory + ".lock";
    const QString untaken = Words(Localisation::Txt_VerrouDisques, {QString::fromStdString(lock)});
    for (const char* plant : {"link", "folder"}) {
        SCOPED_TRACE(plant);
        const std::string name = OwnName("LOCKED");
        testsupport::TempDir tmp;
        fs::remove_all(lock);
        if (std::string(plant) == "link") {
            testsupport::writeFile(tmp / "elsewhere.lock", "");
            ASSERT_EQ(::symlink((tmp / "elsewhere.lock").c_str(), lock.c_str()), 0);
        } else {
            ASSERT_TRUE(fs::create_directory(lock));
        }
        testsupport::LoopImage first(tmp / "one", name), second(tmp / "two", name);
        ASSERT_TRUE(first.Mounted() && second.Mounted());
        ASSERT_TRUE(second.Unplug());
        const std::string mine = tmp / "Docs";
        testsupport::writeFile(mine + "/a.txt", "a");
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(first.Folder() + "/Backup")));
        ChoosePair(mine, first.Folder() + "/Backup", 2);
        ASSERT_TRUE(RunInWindow());
        EXPECT_EQ(testsupport::readFile(first.Folder() + "/Backup/a.txt"), "a");
        // Nothing written through the lock: the file could not be kept.
        EXPECT_EQ(testsupport::readFile(memory).find(name), std::string::npos);

        ASSERT_TRUE(first.Unplug() && second.Plug());
        testsupport::writeFile(second.Folder() + "/Backup/theirs.txt", "second");
        const std::set<std::string> before = Tree(tmp.path());
        const QString other = Words(Localisation::Txt_DisqueAutre, {QString::fromStdString(name)});
        EXPECT_TRUE(LoopUntil([&] { return w->StTextDossCible->Text().startsWith(other); }))
            << w->StTextDossCible->Text().toStdString();
        Launch();
        const QStringList said = RunBatch();
        ASSERT_EQ(said.size(), 1) << said.join(u'\n').toStdString();
        EXPECT_TRUE(said.front().endsWith(other)) << said.front().toStdString();
        EXPECT_EQ(Tree(tmp.path()), before);
        answer = 1;  // Cancel
        ASSERT_TRUE(RunInWindow());
        EXPECT_TRUE(dialogs.endsWith(other)) << dialogs.join(u'\n').toStdString();
        EXPECT_EQ(Tree(tmp.path()), before);
        answer = 0;

        // What was planted is left as it is.
        EXPECT_EQ(fs::is_symlink(lock), std::string(plant) == "link");
        EXPECT_EQ(fs::is_directory(fs::symlink_status(lock)), std::string(plant) == "folder");
        if (std::string(plant) == "link") {
            EXPECT_EQ(testsupport::readFile(tmp / "elsewhere.lock"), "");
        }
        fs::remove_all(lock);
        ResetStore(5);
    }
    EXPECT_EQ(allDialogs.count(untaken), 1) << allDialogs.join(u'\n').toStdString();
}

// The home folder lies on another ext2 disk of the name of the one a folder was synchronised with:
// being the computer's own disk makes it no disk of that folder's, "source replaces target"
// deleting nothing of it; the window asks and the batch skips.
TEST_F(DiskKnownByIdTest, TheHomeFoldersDiskIsNoOtherFoldersDisk) {
    if (const std::string missing = testsupport::LoopImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    const std::string name = OwnName("HOME");
    testsupport::TempDir tmp;
    testsupport::LoopImage first(tmp / "one", name), second(tmp / "two", name);
    ASSERT_TRUE(first.Mounted() && second.Mounted());
    ASSERT_TRUE(second.Unplug());
    const std::string mine = tmp / "Docs";
    testsupport::writeFile(mine + "/a.txt", "a");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(first.Folder() + "/Backup")));
    ChoosePair(mine, first.Folder() + "/Backup", 2);
    ASSERT_TRUE(RunInWindow());
    EXPECT_EQ(testsupport::readFile(first.Folder() + "/Backup/a.txt"), "a");

    ASSERT_TRUE(first.Unplug() && second.Plug());
    testsupport::writeFile(second.Folder() + "/Backup/theirs.txt", "second");
    const QByteArray home = qgetenv("HOME");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(second.Folder() + "/me")));
    qputenv("HOME", QByteArray::fromStdString(second.Folder() + "/me"));
    const std::set<std::string> before = Tree(tmp.path());
    const QString other = Words(Localisation::Txt_DisqueAutre, {QString::fromStdString(name)});
    Launch();
    const QStringList said = RunBatch();
    EXPECT_EQ(said.size(), 1) << said.join(u'\n').toStdString();
    EXPECT_EQ(Tree(tmp.path()), before);
    answer = 1;  // Cancel
    EXPECT_TRUE(RunInWindow());
    EXPECT_TRUE(dialogs.endsWith(other)) << dialogs.join(u'\n').toStdString();
    EXPECT_EQ(Tree(tmp.path()), before);
    answer = 0;
    qputenv("HOME", home);
    ResetStore(5);
}

// The batch's line for a pair it did not run says what stands in the way: a disk of the name that
// lacks the folder, rather than asking for the disk to be connected; on the computer's own disk, a
// link where the folder stood is said with the folder's Linux path, in the window and the batch.
TEST_F(DiskKnownByIdTest, APairNotRunIsSaidInItsSidesOwnWords) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    const std::string name = OwnName("WORDS");
    testsupport::TempDir tmp;
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(tmp / "one")) && QDir().mkpath(QString::fromStdString(tmp / "two")));
    testsupport::FatImage mine(tmp / "one", "", name), namesake(tmp / "two", "", name);
    ASSERT_TRUE(mine.Mounted() && namesake.Mounted());
    ASSERT_TRUE(namesake.Unplug());
    const std::string docs = tmp / "Docs";
    testsupport::writeFile(docs + "/a.txt", "a");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(mine.Folder() + "/Backup")));
    ChoosePair(docs, mine.Folder() + "/Backup", 1);
    ASSERT_TRUE(mine.Unplug() && namesake.Plug());
    const QString none = Words(Localisation::Txt_DisquePasDossier, {QString::fromStdString(name), QStringLiteral("Backup")});
    ASSERT_TRUE(LoopUntil([&] { return w->StTextDossCible->Text().startsWith(none); }))
        << w->StTextDossCible->Text().toStdString();
    Launch();
    QStringList said = RunBatch();
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said.front().endsWith(none)) << said.front().toStdString();

    // The source on the computer's own disk replaced by a link.
    const std::string outside = tmp / "Elsewhere";
    testsupport::writeFile(outside + "/mine.txt", "mine");
    ASSERT_TRUE(namesake.Unplug() && mine.Plug());
    ASSERT_TRUE(LoopUntil([&] { return !w->DossierCible.IsNil(); }));
    const QString real = QDir(QString::fromStdString(docs)).canonicalPath();
    ASSERT_TRUE(QDir(real).removeRecursively());
    ASSERT_EQ(::symlink(outside.c_str(), docs.c_str()), 0);
    const QString link = Words(Localisation::Txt_DossierLien, {real});
    w->RevoirDisques();
    EXPECT_TRUE(w->StTextDossSource->Text().startsWith(link)) << w->StTextDossSource->Text().toStdString();
    said = RunBatch();
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said.front().endsWith(link)) << said.front().toStdString();
    ResetStore(5);
}

// A folder on a btrfs disk, where every folder bears the device number of its tree (subvolume) and
// none the one the mount table gives the disk: chosen as the target, or in a subvolume of its own
// as the source, it is synchronised at each press and by the batch, without a question.
TEST_F(DiskKnownByIdTest, AFolderOnADiskWhoseTreesHaveDevicesOfTheirOwnIsFoundOnItAtEachPress) {
    if (const std::string missing = testsupport::LoopImage::Missing("btrfs"); !missing.empty()) GTEST_SKIP() << missing;
    for (const bool source : {false, true}) {
        SCOPED_TRACE(source ? "source, a subvolume" : "target, a folder");
        const std::string name = OwnName("TREES");
        testsupport::TempDir tmp;
        testsupport::LoopImage disk(tmp / "disk", name, "btrfs");
        ASSERT_TRUE(disk.Mounted());
        const std::string mine = tmp / "Docs", onDisk = disk.Folder() + "/Backup";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(mine)));
        if (source) {
            ASSERT_EQ(testsupport::FatImage::Run(QStringLiteral("/bin/btrfs"),
                                                 {QStringLiteral("-q"), QStringLiteral("subvolume"), QStringLiteral("create"),
                                                  QString::fromStdString(onDisk)}),
                      0);
        } else {
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(onDisk)));
        }
        const std::string from = source ? onDisk : mine, to = source ? mine : onDisk;
        testsupport::writeFile(from + "/a.txt", "a");
        ChoosePair(from, to, 1);
        ASSERT_TRUE(RunInWindow());
        EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
        EXPECT_EQ(testsupport::readFile(to + "/a.txt"), "a");
        testsupport::writeFile(from + "/b.txt", "b");
        ASSERT_TRUE(RunInWindow());
        EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
        EXPECT_EQ(testsupport::readFile(to + "/b.txt"), "b");

        Launch();
        testsupport::writeFile(from + "/c.txt", "c");
        RunBatch();
        EXPECT_EQ(testsupport::readFile(to + "/c.txt"), "c");
        w->ChangeConfig(1);
        testsupport::writeFile(from + "/d.txt", "d");
        ASSERT_TRUE(RunInWindow());
        ASSERT_TRUE(RunInWindow());
        EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
        EXPECT_EQ(testsupport::readFile(to + "/d.txt"), "d");
        ResetStore(5);
    }
}
