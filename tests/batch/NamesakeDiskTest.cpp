// A folder chosen on a disk is found again on that disk only: another disk of its name is taken
// only with the user's yes where the system tells the two apart, one without the folder leaves the
// side waiting, and a link standing where the folder stood is never followed.
#include "DiskTestSupport.h"

#include "common/FatImage.h"
#include "common/Language.h"
#include "common/LoopImage.h"
#include "common/OwnMountNamespace.h"
#include "common/Screenshots.h"
#include "common/SilentStick.h"
#include "system/DiskQuery.h"

#include <QDir>

#include <cctype>
#include <optional>
#include <set>
#include <string>

#include <sys/mount.h>
#include <unistd.h>

using disktest::Count;
using disktest::LoopUntil;
using disktest::Tree;

namespace {

// A name of the test's own: disks are found by name across the whole mount table.
std::string OwnName(const char* what) { return what + std::to_string(::getpid()); }

QString Words(QString (*text)(const QString&), const QStringList& values) {
    return Localisation::Insert(text(QString()), values);
}

using testsupport::Language;

// Nothing written onto the other stick, and none of its files brought into the source.
void ExpectNothingCrossed(const std::optional<testsupport::FatImage>& theirs, const std::set<std::string>& before, const std::string& src) {
    EXPECT_EQ(Tree(theirs->Folder()), before);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(src + "/other.txt")));
}

// Another's stick on the shelf, bearing `theirName`, its own file in its Backup folder and pulled out
// again where `pulledOut`; then the user's stick, bearing `name`, in the media folder.
void PlugNamesakes(const testsupport::TempDir& tmp, const std::string& name, const std::string& theirName, bool pulledOut,
                   std::optional<testsupport::FatImage>& theirs, std::optional<testsupport::FatImage>& mine) {
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(tmp / "shelf")) && QDir().mkpath(QString::fromStdString(tmp / "media")));
    theirs.emplace(tmp / "shelf", "", theirName);
    ASSERT_TRUE(theirs->Mounted());
    testsupport::writeFile(theirs->Folder() + "/Backup/other.txt", "theirs");
    if (pulledOut) {
        ASSERT_TRUE(theirs->Unplug());
    }
    mine.emplace(tmp / "media", "", name);
    ASSERT_TRUE(mine->Mounted());
}

// The event loop run for a while, as the user takes that long.
void LoopFor(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

// Two ext2 disks of one name, each with its own UUID: after a run with the first, the second,
// holding the folder too, is synchronised neither by the batch nor by Synchronise until the user
// says yes; after the yes it is, and the first is still taken without a question.
TEST_F(DiskFixture, AnotherDiskOfTheNameIsSynchronisedOnlyAfterTheUsersYes) {
    if (const std::string missing = testsupport::LoopImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    const std::string name = OwnName("DISK");
    testsupport::TempDir tmp;
    testsupport::LoopImage first(tmp / "one", name), second(tmp / "two", name);
    ASSERT_TRUE(first.Mounted() && second.Mounted());
    ASSERT_TRUE(second.Unplug());
    const std::string src = tmp / "Docs";
    testsupport::writeFile(src + "/a.txt", "a");
    testsupport::writeFile(first.Folder() + "/Backup/old.txt", "first");
    ChoosePair(src, first.Folder() + "/Backup", 2);
    ASSERT_TRUE(RunInWindow());
    ASSERT_EQ(testsupport::readFile(first.Folder() + "/Backup/a.txt"), "a");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(first.Folder() + "/Backup/old.txt")));
    EXPECT_TRUE(dialogs.isEmpty());

    // The second disk in place of the first, its own files in its own Backup folder.
    ASSERT_TRUE(first.Unplug() && second.Plug());
    testsupport::writeFile(second.Folder() + "/Backup/theirs.txt", "second");
    const std::set<std::string> before = Tree(tmp.path());
    const QString other = Words(Localisation::Txt_DisqueAutre, {QString::fromStdString(name)});
    EXPECT_TRUE(LoopUntil([&] { return w->StTextDossCible->Text().startsWith(other); }))
        << w->StTextDossCible->Text().toStdString();
    EXPECT_TRUE(w->DossierCible.IsNil());
    Launch();
    EXPECT_TRUE(w->DossierCible.IsNil());
    EXPECT_TRUE(w->StTextDossCible->Text().startsWith(other));
    EXPECT_TRUE(testsupport::saveLightAndDark(w, QStringLiteral("other-disk")));

    const QStringList said = RunBatch();
    ASSERT_EQ(said.size(), 1) << said.join(u'\n').toStdString();
    EXPECT_TRUE(said.front().endsWith(other)) << said.front().toStdString();
    EXPECT_EQ(Tree(tmp.path()), before);

    answer = 1;  // Cancel
    ASSERT_TRUE(RunInWindow());
    EXPECT_EQ(dialogs, QStringList{other});
    EXPECT_EQ(Tree(tmp.path()), before);

    answer = 0;  // yes: the second disk is one of the folder's too
    ASSERT_TRUE(RunInWindow());
    EXPECT_EQ(dialogs, QStringList{other});
    EXPECT_EQ(testsupport::readFile(second.Folder() + "/Backup/a.txt"), "a");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(second.Folder() + "/Backup/theirs.txt")));
    EXPECT_TRUE(RunBatch().isEmpty());

    // The first again: taken without a question, by the window and by the batch.
    ASSERT_TRUE(second.Unplug() && first.Plug());
    testsupport::writeFile(src + "/b.txt", "b");
    ASSERT_TRUE(LoopUntil([&] { return w->DossierCible.NativePath() == QString::fromStdString(first.Folder() + "/Backup"); }));
    ASSERT_TRUE(RunInWindow());
    EXPECT_TRUE(dialogs.isEmpty());
    EXPECT_EQ(testsupport::readFile(first.Folder() + "/Backup/b.txt"), "b");
    EXPECT_TRUE(RunBatch().isEmpty());
    ResetStore(5);
}

// Two sticks of one name that nothing tells apart (no id), both holding the folder: the one the pair was
// chosen on is used while it stays mounted; found again by the stored text alone (after a launch),
// neither is chosen silently: the batch leaves the pair, naming both, and Synchronise asks which,
// naming each one's folder; the one the user picks is the one synchronised.
TEST_F(DiskFixture, TwoSticksOfOneNameHoldingTheFolderAreNeverChosenBetweenSilently) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    const std::string name = OwnName("TWIN");
    testsupport::TempDir tmp;
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(tmp / "shelf")) && QDir().mkpath(QString::fromStdString(tmp / "media")));
    testsupport::FatImage theirs(tmp / "shelf", "", name);
    testsupport::FatImage mine(tmp / "media", "", name);
    ASSERT_TRUE(theirs.Mounted() && mine.Mounted());
    const std::string src = tmp / "Docs";
    testsupport::writeFile(src + "/a.txt", "a");
    testsupport::writeFile(theirs.Folder() + "/Backup/theirs.txt", "theirs");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(mine.Folder() + "/Backup")));
    ChoosePair(src, mine.Folder() + "/Backup", 2);
    ASSERT_TRUE(RunInWindow());
    EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
    EXPECT_EQ(testsupport::readFile(mine.Folder() + "/Backup/a.txt"), "a");
    EXPECT_EQ(testsupport::readFile(theirs.Folder() + "/Backup/theirs.txt"), "theirs");
    const QString theirFolder = QString::fromStdString(theirs.Folder() + "/Backup");
    const QString myFolder = QString::fromStdString(mine.Folder() + "/Backup");
    const std::set<std::string> theirsBefore = Tree(theirs.Folder());

    for (const char* locale : {"en_US", "fr_FR"}) {
        SCOPED_TRACE(locale);
        const Language language(locale);
        const std::string added = std::string("/") + locale + ".txt";
        testsupport::writeFile(src + added, locale);
        Launch();
        const QString twins = Words(Localisation::Txt_DisquesHomonymes, {QString::fromStdString(name)});
        EXPECT_TRUE(w->DossierCible.IsNil());
        const QString shown = w->StTextDossCible->Text();
        EXPECT_TRUE(shown.startsWith(twins)) << shown.toStdString();
        // Neither stick's folder is shown as the side's.
        EXPECT_TRUE(shown.endsWith(QString::fromStdString(name + "/Backup"))) << shown.toStdString();
        if (std::string(locale) == "en_US") {
            EXPECT_TRUE(testsupport::saveLightAndDark(w, QStringLiteral("namesake-disks")));
        }
        const std::set<std::string> before = Tree(tmp.path());
        const QStringList said = RunBatch();
        ASSERT_EQ(said.size(), 1) << said.join(u'\n').toStdString();
        EXPECT_TRUE(said.front().contains(twins) && said.front().contains(theirFolder) && said.front().contains(myFolder))
            << said.front().toStdString();
        EXPECT_EQ(Tree(tmp.path()), before);

        // The question names both folders, each its own answer.
        answer = 1;  // Cancel
        ASSERT_TRUE(RunInWindow());
        ASSERT_EQ(dialogs.size(), 1);
        EXPECT_TRUE(dialogs.front().startsWith(twins) && dialogs.front().contains(theirFolder) &&
                    dialogs.front().contains(myFolder))
            << dialogs.front().toStdString();
        EXPECT_EQ(Tree(tmp.path()), before);
        choose = myFolder;
        ASSERT_TRUE(RunInWindow());
        choose.clear();
        EXPECT_EQ(dialogs.size(), 1);
        EXPECT_EQ(testsupport::readFile(mine.Folder() + "/Backup" + added), locale);
        EXPECT_EQ(Tree(theirs.Folder()), theirsBefore);
    }
    ResetStore(5);
}

// The user's stick pulled out beside another of its name plugged in first, holding the folder too and
// told apart by nothing: for a moment, or until the window has seen it gone. The side never moves onto
// the other, whose files stay as they are; it waits, Synchronise asks, and the user's own is run onto.
TEST_F(DiskFixture, AStickPulledOutBesideANamesakeIsNeverReplacedByIt) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    for (const bool seen : {false, true}) {
        SCOPED_TRACE(seen ? "out until the window says so" : "out for a tenth of a second");
        const std::string name = OwnName("BACK");
        testsupport::TempDir tmp;
        std::optional<testsupport::FatImage> theirs, mine;
        ASSERT_NO_FATAL_FAILURE(PlugNamesakes(tmp, name, name, false, theirs, mine));
        const std::string src = tmp / "Docs";
        testsupport::writeFile(src + "/a.txt", "a");
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(mine->Folder() + "/Backup")));
        ChoosePair(src, mine->Folder() + "/Backup", 0);
        b->FaireListe();
        ASSERT_NO_FATAL_FAILURE(RunPlacingA(mine->Folder() + "/Backup"));
        const std::set<std::string> theirsBefore = Tree(theirs->Folder());
        const QString theirFolder = QString::fromStdString(theirs->Folder() + "/Backup");
        const QString myFolder = QString::fromStdString(mine->Folder() + "/Backup");

        ASSERT_TRUE(mine->Unplug());
        testsupport::writeFile(src + "/b.txt", "b");
        if (seen) {
            const QString alone = Words(Localisation::Txt_DisqueHomonymeSeul, {QString::fromStdString(name)});
            EXPECT_TRUE(LoopUntil([&] { return w->StTextDossCible->Text().startsWith(alone); }))
                << w->StTextDossCible->Text().toStdString();
            EXPECT_TRUE(w->DossierCible.IsNil());
            answer = 1;  // Cancel
            ASSERT_TRUE(RunInWindow());
            ASSERT_EQ(dialogs.size(), 1);
            EXPECT_TRUE(dialogs.front().startsWith(alone) && dialogs.front().contains(theirFolder))
                << dialogs.front().toStdString();
            answer = 0;
            // Nor does the batch take the other for it.
            const QStringList said = RunBatch();
            ASSERT_EQ(said.size(), 1) << said.join(u'\n').toStdString();
            EXPECT_TRUE(said.front().contains(alone)) << said.front().toStdString();
        } else {
            LoopFor(std::chrono::milliseconds(100));
        }
        EXPECT_EQ(Tree(theirs->Folder()), theirsBefore);
        ASSERT_TRUE(mine->Plug());
        const QString twins = Words(Localisation::Txt_DisquesHomonymes, {QString::fromStdString(name)});
        EXPECT_TRUE(LoopUntil([&] { return w->StTextDossCible->Text().startsWith(twins); }))
            << w->StTextDossCible->Text().toStdString();
        EXPECT_TRUE(w->DossierCible.IsNil());
        choose = myFolder;
        ASSERT_TRUE(RunInWindow());
        choose.clear();
        ASSERT_EQ(dialogs.size(), 1) << dialogs.join(u'\n').toStdString();
        EXPECT_TRUE(dialogs.front().startsWith(twins) && dialogs.front().contains(theirFolder) &&
                    dialogs.front().contains(myFolder))
            << dialogs.front().toStdString();
        EXPECT_EQ(testsupport::readFile(mine->Folder() + "/Backup/b.txt"), "b");
        ExpectNothingCrossed(theirs, theirsBefore, src);
        ResetStore(5);
    }
}

// Two sticks of one name hold the folder; Synchronise asks about the one mounted first, and while the
// question stands the user pulls that stick out (it is not the one the pair was synchronised with), then
// says yes. Its empty mount folder is not the disk, even where a folder of the name lies beneath it,
// left there while no stick was in: nothing is written or deleted there, and the side is not dropped.
TEST_F(DiskFixture, AStickPulledOutWhileTheNamesakeQuestionStandsIsNeitherDroppedNorTakenForItsMountFolder) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    for (const bool leftBeneath : {false, true}) {
        SCOPED_TRACE(leftBeneath ? "a folder of the name beneath its mount folder" : "an empty mount folder");
        const std::string name = OwnName("PULLED");
        testsupport::TempDir tmp;
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(tmp / "shelf")) &&
                    QDir().mkpath(QString::fromStdString(tmp / "media")));
        // Mounted over what its mount folder holds, as the kernel lets a disk be.
        testsupport::FatImage theirs(tmp / "shelf", "nonempty", name);
        ASSERT_TRUE(theirs.Mounted() && theirs.Unplug());
        const std::string beneath = theirs.Folder() + "/Backup";
        if (leftBeneath) testsupport::writeFile(beneath + "/left.txt", "left while no stick was in");
        ASSERT_TRUE(theirs.Plug());
        testsupport::FatImage mine(tmp / "media", "", name);
        ASSERT_TRUE(mine.Mounted());
        const std::string src = tmp / "Docs";
        testsupport::writeFile(src + "/a.txt", "a");
        testsupport::writeFile(theirs.Folder() + "/Backup/theirs.txt", "theirs");
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(mine.Folder() + "/Backup")));
        ChoosePair(src, mine.Folder() + "/Backup", 2);
        ASSERT_TRUE(RunInWindow());
        EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
        testsupport::writeFile(src + "/b.txt", "b");
        Launch();
        const QString twins = Words(Localisation::Txt_DisquesHomonymes, {QString::fromStdString(name)});
        ASSERT_TRUE(w->StTextDossCible->Text().startsWith(twins)) << w->StTextDossCible->Text().toStdString();

        MessageDialog::SetTestResponder([&](const MessageDialog& d) {
            dialogs << d.Message();
            if (d.Message().startsWith(twins)) {
                EXPECT_TRUE(theirs.Unplug());
            }
            return 0;
        });
        ASSERT_TRUE(RunInWindow());
        MessageDialog::SetTestResponder([this](const MessageDialog& d) {
            dialogs << d.Message();
            return answer;
        });
        ASSERT_FALSE(dialogs.isEmpty());
        EXPECT_TRUE(dialogs.front().startsWith(twins) && dialogs.front().contains(QString::fromStdString(beneath)))
            << dialogs.front().toStdString();
        if (leftBeneath) {
            EXPECT_EQ(testsupport::rawNames(beneath), std::set<std::string>{"left.txt"});
            EXPECT_EQ(testsupport::readFile(beneath + "/left.txt"), "left while no stick was in");
        } else {
            EXPECT_FALSE(QDir(QString::fromStdString(beneath)).exists());
        }
        // The side is still the user's folder: shown by its place or its disk's words, never as "…".
        EXPECT_TRUE(w->StTextDossCible->Text().contains(QStringLiteral("Backup"))) << w->StTextDossCible->Text().toStdString();
        ResetStore(5);
    }
}

// The user's stick pulled out, another stick of its name plugged in for the first time where the user's
// was (its folder at the very path the side had; the kernel, as a rule, even hands the new mount the id
// and device of the one just gone), and the user's plugged in again at another place. Both hold the
// folder and nothing tells them apart: the disk the side was found on is gone, so the side says so,
// Synchronise asks and nothing moves.
TEST_F(DiskFixture, AnotherStickMountedWhereTheUsersWasIsNotTakenForIt) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    const std::string name = OwnName("SWAP");
    testsupport::TempDir tmp;
    for (const char* folder : {"shelf", "media", "spare"})
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(tmp / folder)));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(tmp / "spare" + "/" + name)));
    testsupport::FatImage theirs(tmp / "shelf", "", name);
    ASSERT_TRUE(theirs.Mounted());
    testsupport::writeFile(theirs.Folder() + "/Backup/theirs.txt", "theirs");
    ASSERT_TRUE(theirs.Unplug());
    testsupport::FatImage mine(tmp / "media", "", name);
    ASSERT_TRUE(mine.Mounted());
    const std::string src = tmp / "Docs", media = mine.Folder(), spare = tmp / "spare" + "/" + name;
    testsupport::writeFile(src + "/a.txt", "a");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(media + "/Backup")));
    ChoosePair(src, media + "/Backup", 2);
    ASSERT_NO_FATAL_FAILURE(RunPlacingA(media + "/Backup"));
    const DiskQuery::Mount was = DiskQuery::MountHolding(QString::fromStdString(media));

    ASSERT_TRUE(mine.Unplug());
    ASSERT_TRUE(theirs.Plug());  // mounted as the user's was gone: its numbers, as a rule
    ASSERT_TRUE(mine.Plug());
    ASSERT_EQ(::mount(media.c_str(), spare.c_str(), nullptr, MS_MOVE, nullptr), 0);
    ASSERT_EQ(::mount(theirs.Folder().c_str(), media.c_str(), nullptr, MS_MOVE, nullptr), 0);
    const bool sameNumbers = DiskQuery::MountHolding(QString::fromStdString(media)) == was;
    testsupport::writeFile(src + "/b.txt", "b");
    const std::set<std::string> before = Tree(tmp.path());
    const QString twins = Words(Localisation::Txt_DisquesHomonymes, {QString::fromStdString(name)});
    w->RevoirDisques();
    EXPECT_TRUE(w->StTextDossCible->Text().startsWith(twins))
        << w->StTextDossCible->Text().toStdString() << (sameNumbers ? " (the same numbers)" : "");
    answer = 1;  // Cancel
    EXPECT_TRUE(RunInWindow());
    EXPECT_TRUE(!dialogs.isEmpty() && dialogs.front().startsWith(twins))
        << dialogs.join(u'\n').toStdString() << (sameNumbers ? " (the same numbers)" : "");
    EXPECT_EQ(Tree(tmp.path()), before);
    answer = 0;
    ::mount(media.c_str(), theirs.Folder().c_str(), nullptr, MS_MOVE, nullptr);
    ::mount(spare.c_str(), media.c_str(), nullptr, MS_MOVE, nullptr);
    ResetStore(5);
}

// A stick of the stored name that has no such folder leaves the side waiting, with words that say
// so, through a quit and a launch; the right stick back, the side is found again.
TEST_F(DiskFixture, ANamesakeWithoutTheFolderLeavesTheSideWaiting) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    const std::string name = OwnName("STICK");
    testsupport::TempDir tmp;
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(tmp / "one")) && QDir().mkpath(QString::fromStdString(tmp / "two")));
    testsupport::FatImage mine(tmp / "one", "", name), namesake(tmp / "two", "", name);
    ASSERT_TRUE(mine.Mounted() && namesake.Mounted());
    ASSERT_TRUE(namesake.Unplug());
    const std::string src = tmp / "Docs";
    testsupport::writeFile(src + "/a.txt", "a");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(mine.Folder() + "/Backup")));
    ChoosePair(src, mine.Folder() + "/Backup", 1);
    const QString stored = w->CfDossCible[1];

    ASSERT_TRUE(mine.Unplug() && namesake.Plug());
    testsupport::writeFile(namesake.Folder() + "/Photos/p.jpg", "p");
    const QString none = Words(Localisation::Txt_DisquePasDossier, {QString::fromStdString(name), QStringLiteral("Backup")});
    EXPECT_TRUE(LoopUntil([&] { return w->StTextDossCible->Text().startsWith(none); }))
        << w->StTextDossCible->Text().toStdString();
    EXPECT_TRUE(w->DossierCible.IsNil());
    EXPECT_TRUE(w->PushButtSync->Enabled());
    const std::set<std::string> before = Tree(tmp.path());
    ASSERT_TRUE(RunInWindow());
    EXPECT_EQ(dialogs, QStringList{none});
    EXPECT_EQ(Tree(tmp.path()), before);

    const std::string text = Quit();
    EXPECT_EQ(Count(text, "Dossier Cible :@: " + stored.toStdString() + "\n"), 2) << text;
    Launch();
    EXPECT_TRUE(w->DossierCible.IsNil());
    EXPECT_TRUE(w->StTextDossCible->Text().startsWith(none));

    ASSERT_TRUE(namesake.Unplug() && mine.Plug());
    ASSERT_TRUE(LoopUntil([&] { return !w->DossierCible.IsNil(); }));
    ASSERT_TRUE(RunInWindow());
    EXPECT_EQ(testsupport::readFile(mine.Folder() + "/Backup/a.txt"), "a");
    ResetStore(5);
}

// The disk comes back with the chosen folder now a link to a folder of the user's outside the
// pair: the side waits and says so, and neither the window nor the batch changes anything.
TEST_F(DiskFixture, AFolderReplacedByALinkIsNeverFollowed) {
    if (const std::string missing = testsupport::LoopImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    const std::string name = OwnName("DISK");
    testsupport::TempDir tmp;
    testsupport::LoopImage disk(tmp / "one", name);
    ASSERT_TRUE(disk.Mounted());
    const std::string src = tmp / "Docs", outside = tmp / "Elsewhere";
    testsupport::writeFile(src + "/a.txt", "a");
    testsupport::writeFile(outside + "/mine.txt", "mine");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(disk.Folder() + "/Backup")));
    ChoosePair(src, disk.Folder() + "/Backup", 2);

    ASSERT_TRUE(disk.Unplug());
    ASSERT_TRUE(LoopUntil([&] { return w->DossierCible.IsNil(); }));
    ASSERT_TRUE(disk.Plug());
    ASSERT_TRUE(QDir(QString::fromStdString(disk.Folder() + "/Backup")).removeRecursively());
    ASSERT_EQ(::symlink(outside.c_str(), (disk.Folder() + "/Backup").c_str()), 0);
    const QString link = Words(Localisation::Txt_DisqueLien, {QString::fromStdString(name), QStringLiteral("Backup")});
    const std::set<std::string> before = Tree(tmp.path());

    w->RevoirDisques();
    EXPECT_TRUE(w->DossierCible.IsNil());
    EXPECT_TRUE(w->StTextDossCible->Text().startsWith(link)) << w->StTextDossCible->Text().toStdString();
    ASSERT_TRUE(RunInWindow());
    EXPECT_EQ(dialogs, QStringList{link});
    Launch();
    EXPECT_TRUE(w->DossierCible.IsNil());
    const QStringList said = RunBatch();
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said.front().endsWith(link)) << said.front().toStdString();
    EXPECT_EQ(Tree(tmp.path()), before);
    ResetStore(5);
}

// The user's stick pulled out while another the program takes for one of its name holds the folder
// too and was plugged in before it left: plugged in only after the pair was chosen, or bearing the
// name in another case. Neither the window nor the batch moves the side onto it: nothing is written
// there, and none of its files comes into the source.
TEST_F(DiskFixture, AStickPulledOutIsNotReplacedByANamesakePluggedInBeforeItLeft) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    struct Case {
        const char* what;
        bool otherCase;     // the other stick's name differs from the user's by case alone
        bool pluggedAfter;  // plugged in after the pair was chosen, before the user's left
    };
    for (const Case& c : {Case{"plugged in after the choice", false, true}, Case{"its name in another case", true, false}}) {
        SCOPED_TRACE(c.what);
        const std::string name = OwnName("LATE");
        std::string otherName = name;
        if (c.otherCase)
            for (char& ch : otherName) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        testsupport::TempDir tmp;
        std::optional<testsupport::FatImage> theirs, mine;
        ASSERT_NO_FATAL_FAILURE(PlugNamesakes(tmp, name, otherName, c.pluggedAfter, theirs, mine));
        const std::string src = tmp / "Docs";
        testsupport::writeFile(src + "/a.txt", "a");
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(mine->Folder() + "/Backup")));
        ChoosePair(src, mine->Folder() + "/Backup", 0);
        b->FaireListe();
        ASSERT_NO_FATAL_FAILURE(RunPlacingA(mine->Folder() + "/Backup"));
        if (c.pluggedAfter) {
            ASSERT_TRUE(theirs->Plug());
            w->RevoirDisques();
        }
        const std::set<std::string> theirsBefore = Tree(theirs->Folder());
        const QString theirFolder = QString::fromStdString(theirs->Folder() + "/Backup");

        ASSERT_TRUE(mine->Unplug());
        testsupport::writeFile(src + "/b.txt", "b");
        w->RevoirDisques();
        // Waiting, the side holds no folder at all.
        EXPECT_TRUE(w->DossierCible.IsNil() || w->DossierCible.NativePath() != theirFolder);
        EXPECT_FALSE(w->StTextDossCible->Text().startsWith(theirFolder)) << w->StTextDossCible->Text().toStdString();
        RunBatch();
        EXPECT_EQ(Tree(theirs->Folder()), theirsBefore);
        answer = 1;  // Cancel, whatever is asked
        ASSERT_TRUE(RunInWindow());
        answer = 0;
        ExpectNothingCrossed(theirs, theirsBefore, src);
        ResetStore(5);
    }
}

// A pair of the batch alone, its target on the user's stick: run once with that stick alone, then left
// by the batch while another of its name holding the folder stands beside it. The user's stick pulled
// out, the next batch does not take the other for it: nothing is written there, and none of its files
// comes into the source.
TEST_F(DiskFixture, TheBatchDoesNotTakeANamesakeThatStoodBesideAStickPulledOut) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    const std::string name = OwnName("TIMED");
    testsupport::TempDir tmp;
    std::optional<testsupport::FatImage> theirs, mine;
    ASSERT_NO_FATAL_FAILURE(PlugNamesakes(tmp, name, name, true, theirs, mine));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(mine->Folder() + "/Backup")));
    const std::string local = tmp / "Local", src = tmp / "Docs";
    testsupport::writeFile(local + "/l.txt", "l");
    testsupport::writeFile(src + "/a.txt", "a");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(tmp / "LocalCopy")));
    ChoosePair(local, tmp / "LocalCopy", 2);
    SecondPair(src, mine->Folder() + "/Backup", 0);
    b->FaireListe();
    RunBatch();
    ASSERT_EQ(testsupport::readFile(mine->Folder() + "/Backup/a.txt"), "a");

    ASSERT_TRUE(theirs->Plug());
    const std::set<std::string> theirsBefore = Tree(theirs->Folder());
    const QString twins = Words(Localisation::Txt_DisquesHomonymes, {QString::fromStdString(name)});
    const QStringList said = RunBatch();
    ASSERT_EQ(said.size(), 1) << said.join(u'\n').toStdString();
    EXPECT_TRUE(said.front().contains(twins)) << said.front().toStdString();

    ASSERT_TRUE(mine->Unplug());
    testsupport::writeFile(src + "/b.txt", "b");
    RunBatch();
    ExpectNothingCrossed(theirs, theirsBefore, src);
    ResetStore(5);
}

// Another stick of the name beside the user's stops answering (paused); the user's own answers. The
// pair, found on the user's stick, is synchronised there as before: a stick that is not the side's
// neither holds the run nor has the side said not to answer, and nothing is written onto it.
TEST_F(DiskFixture, ASilentNamesakeBesideTheUsersStickDoesNotHoldItsPair) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    const std::string name = OwnName("MUTE");
    testsupport::TempDir tmp;
    std::optional<testsupport::FatImage> theirs, mine;
    ASSERT_NO_FATAL_FAILURE(PlugNamesakes(tmp, name, name, false, theirs, mine));
    const std::string src = tmp / "Docs";
    testsupport::writeFile(src + "/a.txt", "a");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(mine->Folder() + "/Backup")));
    ChoosePair(src, mine->Folder() + "/Backup", 0);
    ASSERT_NO_FATAL_FAILURE(RunPlacingA(mine->Folder() + "/Backup"));

    testsupport::SilentStick silent(tmp / "shelf");
    ASSERT_TRUE(silent.Stop());
    testsupport::writeFile(src + "/b.txt", "b");
    ASSERT_TRUE(RunInWindow());
    EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
    EXPECT_EQ(testsupport::readFile(mine->Folder() + "/Backup/b.txt"), "b");
    silent.Resume();
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(theirs->Folder() + "/Backup/b.txt")));
    ResetStore(5);
}
