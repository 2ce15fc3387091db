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
#include "common/SilentStick.h"
#include "common/SlowDisk.h"
#include "common/StoppedDisk.h"
#include "control/RunControl.h"
#include "engine/SyncLevel.h"
#include "fileops/SourceRecord.h"
#include "system/DiskQuery.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>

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

// Two shares that do not answer (their servers stopped, as network disks switched off), mounted
// where the first pair's run never goes: below a folder its options ignore by name, and below a
// folder only its target holds, which "source completes target" leaves alone. That pair's run lasts
// longer than a disk's deadline; the batch runs it in full, and its second pair after it.
TEST_F(DiskFixture, ABatchRunsEveryPairPastASilentShareNoneOfThemCalls) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    testsupport::TempDir tmp;
    const std::string src = tmp / "S", cib = tmp / "C", src2 = tmp / "S2", cib2 = tmp / "C2";
    const auto file = [](int f) { return (f < 20 ? "/f" : "/Docs/f") + std::to_string(f) + ".txt"; };
    for (int f = 0; f < 30; ++f) testsupport::writeFile(src + file(f), "file " + std::to_string(f));
    testsupport::writeFile(cib + "/Backup/old/kept.txt", "kept");
    for (const std::string& folder : {src + "/Backup", cib + "/Docs", src + "/Docs/skip/share", cib + "/Backup/old/share",
                                      cib2})
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    for (int g = 0; g < 5; ++g) testsupport::writeFile(src2 + "/g" + std::to_string(g) + ".txt", "second " + std::to_string(g));
    ChoosePair(src, cib, 1);
    w->CfIgnorElt[1] = true;
    w->CfPremNiv[1] = false;
    w->CfIgnorEltList[1] = QStringLiteral("skip");
    SecondPair(src2, cib2, 1);
    b->FaireListe();

    const testsupport::SilentShares shares(src + "/Docs/skip/share", cib + "/Backup/old/share");
    ASSERT_TRUE(shares.Holds());

    // The first pair's run is held as it enters Docs until a disk's deadline and a few of the
    // watch's ticks have passed since the batch began.
    const auto began = std::chrono::steady_clock::now();
    const auto held = DiskQuery::Deadline() + 4 * std::chrono::milliseconds(RunControl::kWatchMs);
    std::atomic<bool> waited{false};
    SyncLevel::OnLevelStart = [&](const FolderItem& folder) {
        if (folder.NativePath() != QString::fromStdString(src + "/Docs")) return;
        while (std::chrono::steady_clock::now() - began < held) std::this_thread::sleep_for(20ms);
        waited = true;
    };
    App& a = app();
    dialogs.clear();
    Heartbeat beat;
    b->PushButtBatchSync_Pressed();
    const bool ended = testsupport::waitFor([&] { return !a.SyncEnCours; }, held + 60s);
    SyncLevel::OnLevelStart = nullptr;
    ASSERT_TRUE(ended);
    EXPECT_TRUE(waited.load());
    EXPECT_LT(beat.Longest(), 1000ms);
    EXPECT_EQ(w->NbErrRemplAnc, 0u);
    EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
    EXPECT_TRUE(a.JournalDd.startsWith(Localisation::Txt_Fin())) << a.JournalDd.toStdString();
    for (int f = 0; f < 30; ++f) EXPECT_EQ(testsupport::readFile(cib + file(f)), "file " + std::to_string(f)) << file(f);
    EXPECT_EQ(testsupport::readFile(cib + "/Backup/old/kept.txt"), "kept");
    for (int g = 0; g < 5; ++g)
        EXPECT_EQ(testsupport::readFile(cib2 + "/g" + std::to_string(g) + ".txt"), "second " + std::to_string(g)) << g;
}

// A batch given up on while its worker waits on a stick that does not answer, in the first of its
// two pairs: the line of each pair says why, and the second is not run. The timed batch that comes
// while that worker still waits, with nobody at the screen, runs none of its pairs, and the line of
// each says why in the disk's words. Once the stick answers, the next batch runs both in full.
TEST_F(DiskFixture, ABatchGivenUpOnOrRefusedForASilentDiskSaysWhyInTheLineOfEachPair) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    ASSERT_FALSE(Fncts::DossierPref.IsNil());
    const std::string name = "MUTE" + std::to_string(::getpid());
    const QString words = Localisation::Insert(Localisation::Txt_DisqueMuet(), {QString::fromStdString(name)});
    const QString busyWords = Localisation::Insert(Localisation::Txt_DisqueOccupe(), {QString::fromStdString(name)});
    testsupport::TempDir tmp;
    testsupport::FatImage stick(tmp.path(), "", name);
    ASSERT_TRUE(stick.Mounted());
    const std::string src = tmp / "Docs", cib = stick.Folder() + "/Backup", src2 = tmp / "S2", cib2 = tmp / "C2";
    const auto file = [](int f) { return "/f" + std::to_string(f) + ".txt"; };
    for (int f = 0; f < 10; ++f) {
        testsupport::writeFile(src + file(f), "file " + std::to_string(f));
        testsupport::writeFile(src2 + file(f), "second " + std::to_string(f));
    }
    for (const std::string& folder : {cib, cib2}) ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    ChoosePair(src, cib, 1);
    SecondPair(src2, cib2, 1);
    b->FaireListe();
    testsupport::SilentStick server(tmp.path());
    App& a = app();
    // The lines of the journal that say the stick does not answer, or was busy at the Stop.
    const auto linesSaying = [&](const QString& said) {
        int n = 0;
        for (qsizetype j = 0; j < a.JournCol1.size(); ++j) n += WinLog::JournalWords(int(j)) == said;
        return n;
    };
    const auto silentLines = [&] { return linesSaying(words); };

    // The stick stops as the 3rd copy of the first pair has been written, and Stop gives the batch up.
    std::atomic<int> written{0};
    std::atomic<bool> held{false}, hold{true};
    SourceRecord::OnCopyWritten = [&](const FolderItem&) {
        if (++written != 3) return;
        held = true;
        while (hold) std::this_thread::sleep_for(1ms);
    };
    b->PushButtBatchSync_Pressed();
    ASSERT_TRUE(testsupport::waitFor([&] { return held.load(); }, 60s));
    ASSERT_TRUE(server.Stop());
    hold = false;
    const auto silentSince = std::chrono::steady_clock::now();
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return std::chrono::steady_clock::now() - silentSince > 2 * std::chrono::milliseconds(RunControl::kGraceMs); },
        10s));
    if (a.SyncEnCours) w->ActButtSync();
    const bool ended = testsupport::waitFor([&] { return !a.SyncEnCours; }, DiskQuery::Deadline() + 10s);
    SourceRecord::OnCopyWritten = {};
    ASSERT_TRUE(ended);
    ASSERT_FALSE(RunControl::StillWaiting().isEmpty());
    EXPECT_TRUE(a.JournalDd.startsWith(Localisation::Txt_Arret())) << a.JournalDd.toStdString();
    // Stopped while the stick's call was out for less than its deadline: said busy, not silent.
    EXPECT_EQ(linesSaying(busyWords), 2);
    EXPECT_EQ(silentLines(), 0);
    EXPECT_EQ(w->NbErrRemplAnc, 2u);
    EXPECT_TRUE(testsupport::rawNames(cib2).empty());

    dialogs.clear();
    boxes.clear();
    Heartbeat beat;
    // The timed batch waits for that call until it has been out for the deadline, then runs none of
    // its pairs.
    b->ActButtBatchSync(false);
    EXPECT_TRUE(testsupport::waitFor([&] { return silentLines() == 2 && !a.SyncEnCours; }, DiskQuery::Deadline() + 10s));
    EXPECT_LT(beat.Longest(), 1000ms);
    EXPECT_EQ(a.JournCol1.size(), 2);
    EXPECT_EQ(silentLines(), 2);
    EXPECT_TRUE(a.JournalDd.startsWith(Localisation::Txt_Arret())) << a.JournalDd.toStdString();
    EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    class WinLog* log = WinLog();
    log->Show();
    EXPECT_TRUE(testsupport::saveLightAndDark(log, QStringLiteral("batch-refused-log")));
    log->Hide();

    server.Resume();
    ASSERT_TRUE(testsupport::waitFor([] { return RunControl::StillWaiting().isEmpty(); }, 30s));
    RunBatch();
    EXPECT_TRUE(a.JournalDd.startsWith(Localisation::Txt_Fin())) << a.JournalDd.toStdString();
    for (int f = 0; f < 10; ++f) {
        EXPECT_EQ(testsupport::readFile(cib + file(f)), "file " + std::to_string(f)) << f;
        EXPECT_EQ(testsupport::readFile(cib2 + file(f)), "second " + std::to_string(f)) << f;
    }
    EXPECT_TRUE(stick.Unplug(true));
}

// A batch of three whose first pair's stick stops answering mid-run (its server stopped) past the
// disks' deadline (shortened here): that pair's line names the stick, and the two pairs on the
// computer, which need nothing of it, run in full after it.
TEST_F(DiskFixture, ABatchGoesOnPastAPairGivenUpForASilentDiskWithThePairsThatNeedNothingOfIt) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    const testsupport::ShortDeadline shorter(2s);
    const std::string name = "MUTE" + std::to_string(::getpid());
    const QString words = Localisation::Insert(Localisation::Txt_DisqueMuet(), {QString::fromStdString(name)});
    testsupport::TempDir tmp;
    testsupport::FatImage stick(tmp.path(), "", name);
    ASSERT_TRUE(stick.Mounted());
    const std::string src = tmp / "Docs", cib = stick.Folder() + "/Backup";
    const std::string src2 = tmp / "S2", cib2 = tmp / "C2", src3 = tmp / "S3", cib3 = tmp / "C3";
    const auto file = [](int f) { return "/f" + std::to_string(f) + ".txt"; };
    for (int f = 0; f < 10; ++f) {
        testsupport::writeFile(src + file(f), "file " + std::to_string(f));
        testsupport::writeFile(src2 + file(f), "second " + std::to_string(f));
        testsupport::writeFile(src3 + file(f), "third " + std::to_string(f));
    }
    for (const std::string& folder : {cib, cib2, cib3}) ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    ChoosePair(src, cib, 1);
    SecondPair(src2, cib2, 1);
    ThirdPair(src3, cib3, 1);
    b->FaireListe();
    testsupport::SilentStick server(tmp.path());
    App& a = app();

    // The stick stops as the 3rd copy of the first pair has been written.
    Heartbeat beat;
    ASSERT_NO_FATAL_FAILURE(BatchUntilTheStickStops(server, src));
    EXPECT_LT(beat.Longest(), 1000ms);
    EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
    int silent = 0;
    for (qsizetype j = 0; j < a.JournCol1.size(); ++j) silent += WinLog::JournalWords(int(j)) == words;
    EXPECT_EQ(silent, 1);
    EXPECT_EQ(w->NbErrRemplAnc, 1u);
    for (int f = 0; f < 10; ++f) {
        EXPECT_EQ(testsupport::readFile(cib2 + file(f)), "second " + std::to_string(f)) << f;
        EXPECT_EQ(testsupport::readFile(cib3 + file(f)), "third " + std::to_string(f)) << f;
    }

    // Once the stick answers, the worker given up on stops and the next batch completes the first pair.
    server.Resume();
    ASSERT_TRUE(testsupport::waitFor([] { return RunControl::StillWaiting().isEmpty(); }, 30s));
    RunBatch();
    EXPECT_TRUE(a.JournalDd.startsWith(Localisation::Txt_Fin())) << a.JournalDd.toStdString();
    for (int f = 0; f < 10; ++f) EXPECT_EQ(testsupport::readFile(cib + file(f)), "file " + std::to_string(f)) << f;
    EXPECT_TRUE(stick.Unplug(true));
}
