// A disk that stops answering (its stick's FUSE server stopped: every call on the mount then waits)
// never holds the window: the window goes on answering; a disk that answers late is waited for, and
// the run or the batch's pair is carried out in full; one that has not answered by its deadline is
// said not to answer, a run and the batch refuse it, and once the disk answers again the side comes
// back by itself with nothing lost.
#include "DiskTestSupport.h"

#include "common/FatImage.h"
#include "common/Heartbeat.h"
#include "common/OwnMountNamespace.h"
#include "common/Screenshots.h"
#include "common/StoppedDisk.h"
#include "system/DiskQuery.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>

using disktest::LoopUntil;
using disktest::Tree;
using testsupport::Heartbeat;
using testsupport::OtherMount;
using testsupport::ServerOf;
using testsupport::Stopped;
using namespace std::chrono_literals;


// The target a folder on a stick whose server stops: while the window shows it and the mount table
// changes, and just before Synchronise is pressed.
TEST_F(DiskFixture, ADiskThatStopsAnsweringNeverHoldsTheWindowIsSaidSoAndComesBackByItself) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    // The stopped stick is this test's alone: no other program on the machine waits on it.
    if (!testsupport::InOwnMountNamespace()) return;
    ASSERT_FALSE(Fncts::DossierPref.IsNil());
    const std::string name = "MUTE" + std::to_string(::getpid());
    const QString words = Localisation::Insert(Localisation::Txt_DisqueMuet(), {QString::fromStdString(name)});
    const QString waiting = Localisation::Insert(Localisation::Txt_DisqueAttendu(), {QString::fromStdString(name)});

    enum class When { Shown, Pressed };
    for (const When when : {When::Shown, When::Pressed}) {
        SCOPED_TRACE(when == When::Shown ? "while the window shows it" : "just before Synchronise is pressed");
        testsupport::TempDir tmp;
        testsupport::FatImage stick(tmp.path(), testsupport::kUncachedStick, name);
        ASSERT_TRUE(stick.Mounted());
        const std::string src = tmp / "Docs", cib = stick.Folder() + "/Backup";
        testsupport::writeFile(src + "/a.txt", "a");
        testsupport::writeFile(cib + "/kept.txt", "kept");
        ChoosePair(src, cib, 1);
        ASSERT_TRUE(w->DrapSyncEnab);
        b->FaireListe();
        const std::set<std::string> onStick = Tree(stick.Folder());
        const pid_t server = ServerOf(tmp / "fat.img");
        ASSERT_NE(server, 0);

        {
            Heartbeat beat;
            Stopped stopped(server, stick.Folder(), tmp.path(), DiskQuery::kDeadline + 20s);
            ASSERT_TRUE(stopped.Holds());
            dialogs.clear();
            if (when == When::Shown) {
                OtherMount other(tmp / "other");
                ASSERT_TRUE(other.Mounted());
                EXPECT_TRUE(LoopUntil([&] { return w->StTextDossCible->Text().startsWith(words); }))
                    << w->StTextDossCible->Text().toStdString();
                EXPECT_TRUE(w->grab().toImage().save(QDir::current().filePath("silent-disk-side.png")));
            } else {
                bool pressed = false;
                QTimer::singleShot(0, qApp, [&] {
                    w->ActButtSync();
                    pressed = true;
                });
                EXPECT_TRUE(LoopUntil([&] { return pressed; }));
                // Waited for, the window saying so, until its deadline; then refused with words that
                // say why, nothing run.
                EXPECT_TRUE(LoopUntil([&] { return w->StTextDossCible->Text().startsWith(waiting); }))
                    << w->StTextDossCible->Text().toStdString();
                EXPECT_TRUE(app().SyncEnCours);
                EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
                EXPECT_TRUE(testsupport::saveLightAndDark(w, QStringLiteral("waiting-disk-side")));
                EXPECT_TRUE(LoopUntil([] { return !app().SyncEnCours; }));
                EXPECT_EQ(dialogs, QStringList{words});
                EXPECT_TRUE(app().JournalDd.startsWith(Localisation::Txt_Arret())) << app().JournalDd.toStdString();
                EXPECT_TRUE(w->StTextDossCible->Text().startsWith(words)) << w->StTextDossCible->Text().toStdString();
            }
            EXPECT_LT(beat.Longest(), 1000ms);
            EXPECT_TRUE(w->DossierCible.IsNil());
            EXPECT_TRUE(w->PushButtSync->Enabled());

            // Synchronise and the batch refuse it, and the window still answers.
            EXPECT_TRUE(RunInWindow());
            EXPECT_EQ(dialogs, QStringList{words});
            const QStringList said = RunBatch();
            EXPECT_EQ(said.size(), 1);
            // The pair's "not run" line begins with the disk's own words: it is plugged in.
            EXPECT_TRUE(!said.isEmpty() && said.front().startsWith(words)) << said.join(u'\n').toStdString();
            EXPECT_LT(beat.Longest(), 1000ms);
        }

        // The disk answers again: the side comes back by itself, even while a message box stands (its
        // marks set as the box sets them), nothing lost, and a run reaches it.
        {
            struct BoxStands {
                BoxStands() { Fncts::DrapDiagBox = true, Fncts::DrapMenu = false; }
                ~BoxStands() { Fncts::DrapDiagBox = false, Fncts::DrapMenu = true; }
            } box;
            ASSERT_TRUE(LoopUntil([&] { return !w->DossierCible.IsNil(); }));
            EXPECT_FALSE(w->StTextDossCible->Text().contains(words));
        }
        EXPECT_EQ(Tree(stick.Folder()), onStick);
        w->ChangeConfig(0);
        ChoosePair(src, cib, 1);
        ASSERT_TRUE(RunInWindow());
        EXPECT_EQ(testsupport::readFile(cib + "/a.txt"), "a");
        EXPECT_EQ(testsupport::readFile(cib + "/kept.txt"), "kept");
        ResetStore(5);
    }
}

// A disk that pauses (its stick's server stopped, then let go by a timer), as a USB disk waking from
// sleep or a share on a slow link answers late, as "Batch Sync" is pressed or the timed batch starts:
// the batch waits for it without holding the window and runs the pair in full.
TEST_F(DiskFixture, ABatchWaitsForADiskThatAnswersLateAndRunsThePairInFull) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    ASSERT_FALSE(Fncts::DossierPref.IsNil());
    const std::string name = "SLOW" + std::to_string(::getpid());
    struct Case {
        bool timed;
        std::chrono::milliseconds pause;
    };
    for (const Case c : {Case{false, 1500ms}, Case{false, 8000ms}, Case{true, 1500ms}, Case{true, 8000ms}}) {
        SCOPED_TRACE((c.timed ? "the timed batch, " : "Batch Sync, ") + std::to_string(c.pause.count()) + " ms");
        testsupport::TempDir tmp;
        testsupport::FatImage stick(tmp.path(), testsupport::kUncachedStick, name);
        ASSERT_TRUE(stick.Mounted());
        const std::string src = tmp / "Docs", cib = stick.Folder() + "/Backup";
        testsupport::writeFile(src + "/a.txt", "a");
        testsupport::writeFile(cib + "/kept.txt", "kept");
        ChoosePair(src, cib, 1);
        b->FaireListe();
        testsupport::writeFile(src + "/b.txt", "b");
        const pid_t server = ServerOf(tmp / "fat.img");
        ASSERT_NE(server, 0);
        dialogs.clear();
        QStringList said;
        {
            Heartbeat beat;
            Stopped stopped(server, stick.Folder(), tmp.path(), c.pause);
            ASSERT_TRUE(stopped.Holds());
            QTimer::singleShot(0, qApp, [&] {
                if (c.timed) b->ActButtBatchSync(false);
                else b->PushButtBatchSync_Pressed();
            });
            EXPECT_TRUE(LoopUntil([] { return app().SyncEnCours; }));
            EXPECT_TRUE(LoopUntil([] { return !app().SyncEnCours; }));
            EXPECT_LT(beat.Longest(), 1000ms);
        }
        App& a = app();
        for (qsizetype j = 0; j < a.JournCol1.size(); ++j)
            if (a.JournCol1.at(j) == QLatin1String("NeRienFaire")) said << WinLog::JournalWords(int(j));
        // No "not run" line: none names the stick.
        for (const QString& line : said) EXPECT_FALSE(line.contains(QString::fromStdString(name))) << line.toStdString();
        EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
        EXPECT_TRUE(a.JournalDd.startsWith(Localisation::Txt_Fin())) << a.JournalDd.toStdString();
        EXPECT_EQ(testsupport::readFile(cib + "/a.txt"), "a");
        EXPECT_EQ(testsupport::readFile(cib + "/b.txt"), "b");
        EXPECT_EQ(testsupport::readFile(cib + "/kept.txt"), "kept");
        ResetStore(5);
    }
}
