// A side whose disk is slow to answer at the press (a stick waking from sleep) is waited for, and the
// run then goes onto that very disk: never onto another disk of its name that answered first, which
// nothing the program keeps tells apart from it (two sticks read through FUSE have no id).

#include "control/RunTestSupport.h"

#include "common/FatImage.h"
#include "common/OwnMountNamespace.h"
#include "common/StoppedDisk.h"
#include "framework/DesktopButton.h"
#include "framework/DesktopCheckBox.h"
#include "framework/DesktopLabel.h"
#include "framework/DragItem.h"
#include "framework/SelectFolderDialog.h"
#include "log/WinLog.h"

#include <QDir>
#include <QTimer>

#include <sys/mount.h>

#include <chrono>
#include <set>
#include <string>

using testsupport::rawNames;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

using namespace std::chrono_literals;

}  // namespace

class WaitedSideTest : public RunFixture {
protected:
    void TearDown() override {
        SelectFolderDialog::SetTestResponder({});
        w->CheckBoxLierNav->SetValue(false);
        RunFixture::TearDown();
    }
};

// Two sticks of one name: another one mounted first, the user's mounted after it. The pair synchronised
// once with the user's stick; a file added to the source; the user's stick paused 3 s as Synchronise is
// pressed, in each mode, with it as the target, as the source, dropped on the target box while it wakes,
// and reached by the target following the source (linked navigation) while it wakes.
TEST_F(WaitedSideTest, ASideWaitingForItsWakingStickIsSynchronisedWithItNeverWithAnotherOfItsName) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    enum class Way { Target, Source, Dropped, Linked };
    struct Case {
        int mode;
        Way way;
        const char* name;
    };
    const Case cases[] = {{0, Way::Target, "two-way, target"},     {1, Way::Target, "complete, target"},
                          {2, Way::Target, "replace, target"},     {0, Way::Source, "two-way, source"},
                          {1, Way::Source, "complete, source"},    {2, Way::Source, "replace, source"},
                          {2, Way::Dropped, "replace, dropped"},   {2, Way::Linked, "replace, linked navigation"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir place;
        const std::string name = "BAK-" + std::to_string(::getpid());
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(place / "shelf")));
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(place / "media")));
        testsupport::FatImage theirs(place / "shelf", testsupport::kUncachedStick, name);
        testsupport::FatImage mine(place / "media", testsupport::kUncachedStick, name);
        ASSERT_TRUE(theirs.Mounted() && mine.Mounted());
        // The folder of the pair on the sticks, which both hold.
        const std::string below = c.way == Way::Linked ? "/A" : "";
        const std::string local = place / "local";
        for (const std::string& stick : {theirs.Folder(), mine.Folder()}) {
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(stick + "/A")));
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(stick + "/B")));
        }
        writeFile(theirs.Folder() + below + "/theirs.txt", "theirs");
        if (c.way == Way::Linked) writeFile(theirs.Folder() + "/B/theirs.txt", "theirs");
        const std::set<std::string> theirsTop = rawNames(theirs.Folder());
        writeFile(local + below + "/a.txt", "alpha");
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(local + "/B")));
        const bool sourceIsMine = c.way == Way::Source;
        src = sourceIsMine ? mine.Folder() : local + below;
        cib = sourceIsMine ? local : mine.Folder() + below;
        if (sourceIsMine) writeFile(mine.Folder() + "/a.txt", "alpha");
        Choose(c.mode);
        ASSERT_TRUE(RunToEnd());
        ASSERT_TRUE(Header().startsWith(Localisation::Txt_Fin())) << Header().toStdString();

        // What the run after the pause should bring: b.txt from the source, in every mode.
        const std::string newIn = c.way == Way::Linked ? local + "/B" : src;
        writeFile(newIn + "/b.txt", "beta");
        if (c.way == Way::Dropped) {
            // The target is somewhere else until the user's stick is dropped on it.
            w->DossierCible = FolderItem(QString::fromStdString(place / "elsewhere"));
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(place / "elsewhere")));
            WinMainTestAccess::UpdtSyncEnab();
        }
        if (c.way == Way::Linked) {
            w->CheckBoxLierNav->SetValue(true);
            SelectFolderDialog::SetTestResponder(
                [&](const SelectFolderDialog&) { return QString::fromStdString(local + "/B"); });
        }
        dialogs.clear();
        {
            testsupport::Stopped stopped(testsupport::ServerOf(place / "media/fat.img"), mine.Folder(), place.path(),
                                         3s);
            ASSERT_TRUE(stopped.Holds());
            if (c.way == Way::Dropped) {
                DragItem drop({QString::fromStdString(mine.Folder())});
                w->GroupBoxCible_DropObject(drop, 0);
            }
            if (c.way == Way::Linked) w->PushButtSource->click();
            QTimer::singleShot(0, qApp, [this] { w->ActButtSync(); });
            EXPECT_TRUE(loopUntil([] { return app().SyncEnCours; }, 5s));
            EXPECT_TRUE(loopUntil([] { return !app().SyncEnCours; }, DiskQuery::Deadline() + 60s));
        }
        EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
        EXPECT_TRUE(Header().startsWith(Localisation::Txt_Fin())) << Header().toStdString();
        // The other stick is neither written nor read into the user's folders.
        EXPECT_EQ(rawNames(theirs.Folder()), theirsTop);
        for (const std::string& folder : {theirs.Folder() + below, theirs.Folder() + "/B"}) {
            EXPECT_EQ(readFile(folder + "/theirs.txt"), folder == theirs.Folder() + below || c.way == Way::Linked
                                                            ? "theirs"
                                                            : "");
            EXPECT_EQ(rawNames(folder).count("b.txt"), 0u) << folder;
        }
        const std::string myFolder = c.way == Way::Linked ? mine.Folder() + "/B" : mine.Folder();
        const std::string localFolder = c.way == Way::Linked ? local + "/B" : local;
        EXPECT_EQ(rawNames(localFolder).count("theirs.txt"), 0u);
        EXPECT_EQ(readFile(myFolder + "/b.txt"), "beta");
        EXPECT_EQ(readFile(localFolder + "/b.txt"), "beta");
        if (c.way != Way::Linked) {
            EXPECT_EQ(readFile(localFolder + "/a.txt"), "alpha");
        }
        w->CheckBoxLierNav->SetValue(false);
        SelectFolderDialog::SetTestResponder({});
    }
}

// A side set but not looked at yet (chosen a moment ago), its stick answering late at the press: the run
// waits for it and is carried out in full; the side is never dropped.
TEST_F(WaitedSideTest, ASideNotYetLookedAtWhoseStickAnswersLateIsWaitedFor) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    testsupport::TempDir place;
    testsupport::FatImage stick(place.path(), testsupport::kUncachedStick);
    ASSERT_TRUE(stick.Mounted());
    for (int f = 0; f < 5; ++f) writeFile(src + "/f" + std::to_string(f) + ".txt", "file " + std::to_string(f));
    Choose(1);
    // Set after the choice of mode, which looked at the pair: this side has not been looked at.
    cib = stick.Folder();
    w->DossierCible = FolderItem(QString::fromStdString(cib));
    {
        testsupport::Stopped stopped(testsupport::ServerOf(place / "fat.img"), stick.Folder(), place.path(), 1500ms);
        ASSERT_TRUE(stopped.Holds());
        QTimer::singleShot(0, qApp, [this] { w->ActButtSync(); });
        EXPECT_TRUE(loopUntil([] { return app().SyncEnCours; }, 5s)) << dialogs.join(u'\n').toStdString();
        EXPECT_TRUE(loopUntil([] { return !app().SyncEnCours; }, DiskQuery::Deadline() + 60s));
    }
    EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
    EXPECT_TRUE(Header().startsWith(Localisation::Txt_Fin())) << Header().toStdString();
    for (int f = 0; f < 5; ++f) {
        EXPECT_EQ(readFile(cib + "/f" + std::to_string(f) + ".txt"), "file " + std::to_string(f)) << f;
    }
}

// What a side says is its disk's state now: "waiting" while a run waits for it and no longer once Stop
// has ended the wait; "does not answer" once its deadline has passed, and no longer once it answers,
// though the box that said the run was refused still stands.
TEST_F(WaitedSideTest, WhatASideSaysFollowsItsDiskAfterStopAndWhileABoxStands) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    testsupport::TempDir place;
    testsupport::FatImage stick(place.path(), testsupport::kUncachedStick);
    ASSERT_TRUE(stick.Mounted());
    const QString disk = QString::fromStdString(stick.Folder().substr(stick.Folder().rfind('/') + 1));
    const QString waiting = Localisation::Insert(Localisation::Txt_DisqueAttendu(), {disk});
    const QString silent = Localisation::Insert(Localisation::Txt_DisqueMuet(), {disk});
    cib = stick.Folder() + "/Backup";
    writeFile(cib + "/kept.txt", "kept");
    writeFile(src + "/a.txt", "a");
    Choose(1);
    WinMainTestAccess::UpdtSyncEnab();
    ASSERT_FALSE(w->DossierCible.IsNil());
    const auto said = [this] { return w->StTextDossCible->Text(); };
    bool followedInBox = false;
    {
        testsupport::Stopped stopped(testsupport::ServerOf(place / "fat.img"), stick.Folder(), place.path(),
                                     DiskQuery::Deadline() + 60s);
        ASSERT_TRUE(stopped.Holds());
        QTimer::singleShot(0, qApp, [this] { w->ActButtSync(); });
        ASSERT_TRUE(loopUntil([] { return app().SyncEnCours; }, 5s));
        EXPECT_TRUE(loopUntil([&] { return said().startsWith(waiting); }, 5s)) << said().toStdString();
        w->ActButtSync();  // Stop
        ASSERT_TRUE(loopUntil([] { return !app().SyncEnCours; }, 5s));
        EXPECT_FALSE(said().contains(waiting)) << said().toStdString();
        EXPECT_FALSE(said().contains(silent)) << said().toStdString();

        // Pressed again: refused at the disk's deadline by a box, which stands while the disk answers.
        MessageDialog::SetTestResponder([&](const MessageDialog& d) {
            dialogs << d.Message();
            if (d.Message().contains(silent)) {
                EXPECT_TRUE(said().startsWith(silent)) << said().toStdString();
                stopped.Resume();
                followedInBox = loopUntil([&] { return !said().contains(silent); }, 30s);
            }
            return 0;
        });
        dialogs.clear();
        QTimer::singleShot(0, qApp, [this] { w->ActButtSync(); });
        EXPECT_TRUE(loopUntil([] { return app().SyncEnCours; }, 5s));
        EXPECT_TRUE(loopUntil([] { return !app().SyncEnCours; }, DiskQuery::Deadline() + 30s));
    }
    EXPECT_EQ(dialogs, QStringList{silent});
    // The run's log says why it ran nothing, as the box did, naming the pair's folders.
    EXPECT_TRUE(Header().startsWith(Localisation::Txt_Arret())) << Header().toStdString();
    EXPECT_TRUE(Header().contains(Localisation::Txt_Attention())) << Header().toStdString();
    ASSERT_EQ(JournalLength(), 1);
    EXPECT_EQ(WinLog::JournalWords(0), silent);
    {
        std::lock_guard lock(app().JournalMutex);
        EXPECT_TRUE(app().JournCol5.at(0).endsWith(QString::fromStdString(src))) << app().JournCol5.at(0).toStdString();
        EXPECT_TRUE(app().JournCol7.at(0).endsWith(QStringLiteral("/Backup"))) << app().JournCol7.at(0).toStdString();
    }
    EXPECT_TRUE(followedInBox) << said().toStdString();
    EXPECT_TRUE(loopUntil([&] { return !w->DossierCible.IsNil(); }, 30s));
    EXPECT_EQ(readFile(cib + "/kept.txt"), "kept");
}

// A run waits for the user's stick, silent at the press; meanwhile that stick is pulled out (unmounted
// lazily, as a busy one is) and another stick of its name, holding the folder and a file of its own, is
// plugged in elsewhere or at the very place the user's was. The run waited for the user's disk: it opens
// that disk's folder or none, and never mirrors onto the other stick.
TEST_F(WaitedSideTest, ARunWaitingForAStickPulledOutNeverGoesOntoAnotherStickOfItsName) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    for (const bool samePlace : {false, true}) {
        SCOPED_TRACE(samePlace ? "the other stick at its place" : "the other stick elsewhere");
        testsupport::TempDir place;
        const std::string name = "BAK-" + std::to_string(::getpid());
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(place / "shelf")));
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(place / "media")));
        testsupport::FatImage theirs(place / "shelf", testsupport::kUncachedStick, name);
        testsupport::FatImage mine(place / "media", testsupport::kUncachedStick, name);
        ASSERT_TRUE(theirs.Mounted() && mine.Mounted());
        writeFile(theirs.Folder() + "/theirs.txt", "theirs");
        const std::set<std::string> theirsBefore = rawNames(theirs.Folder());
        ASSERT_TRUE(theirs.Unplug());
        writeFile(src + "/a.txt", "alpha");
        cib = mine.Folder();
        Choose(2);
        ASSERT_TRUE(RunToEnd());
        ASSERT_TRUE(Header().startsWith(Localisation::Txt_Fin())) << Header().toStdString();
        ASSERT_EQ(readFile(cib + "/a.txt"), "alpha");
        writeFile(src + "/b.txt", "beta");

        const QString waiting = Localisation::Insert(Localisation::Txt_DisqueAttendu(), {QString::fromStdString(name)});
        std::string theirsNow = theirs.Folder();
        dialogs.clear();
        {
            testsupport::Stopped stopped(testsupport::ServerOf(place / "media/fat.img"), mine.Folder(), place.path(),
                                         DiskQuery::Deadline() + 60s);
            ASSERT_TRUE(stopped.Holds());
            QTimer::singleShot(0, qApp, [this] { w->ActButtSync(); });
            ASSERT_TRUE(loopUntil([] { return app().SyncEnCours; }, 5s));
            EXPECT_TRUE(loopUntil([&] { return w->StTextDossCible->Text().startsWith(waiting); }, 5s))
                << w->StTextDossCible->Text().toStdString();
            ASSERT_TRUE(mine.Unplug(true));
            ASSERT_TRUE(theirs.Plug());
            if (samePlace) {
                ASSERT_EQ(::mount(theirs.Folder().c_str(), mine.Folder().c_str(), nullptr, MS_MOVE, nullptr), 0);
                theirsNow = mine.Folder();
            }
            EXPECT_TRUE(loopUntil([] { return !app().SyncEnCours; }, DiskQuery::Deadline() + 30s));
            StopRun();
        }
        // The other stick is neither written nor read into the user's folder.
        EXPECT_EQ(rawNames(theirsNow), theirsBefore);
        EXPECT_EQ(readFile(theirsNow + "/theirs.txt"), "theirs");
        EXPECT_EQ(rawNames(src).count("theirs.txt"), 0u);
        EXPECT_EQ(readFile(src + "/a.txt"), "alpha");
        if (samePlace) ::mount(mine.Folder().c_str(), theirs.Folder().c_str(), nullptr, MS_MOVE, nullptr);
    }
}
