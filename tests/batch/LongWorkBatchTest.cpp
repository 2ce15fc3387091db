// A batch whose first pair places a folder of many files on a FUSE FAT stick that answers every
// call, item by item for several of the disks' deadlines (shortened here): no disk is said silent,
// and every pair of the batch runs.
#include "DiskTestSupport.h"

#include "common/FatImage.h"
#include "common/FrozenDisk.h"
#include "common/HeldCopyCommand.h"
#include "common/LoopImage.h"
#include "common/OwnMountNamespace.h"
#include "common/SilentStick.h"
#include "common/SlowDisk.h"
#include "common/StoppedDisk.h"
#include "control/RunControl.h"
#include "log/WinLog.h"
#include "core/RenameNoReplace.h"
#include "core/RunLife.h"
#include "system/DiskQuery.h"

#include <QDir>

#include <chrono>
#include <string>

using namespace std::chrono_literals;

TEST_F(DiskFixture, ABatchWhosePairPlacesAFolderForSeveralDeadlinesRunsEveryPair) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    const testsupport::ShortDeadline shorter(1500ms);
    // The placing lasts a few of the shortened deadlines however fast this machine is.
    const testsupport::SlowSteps slow;
    testsupport::TempDir tmp;
    testsupport::FatImage stick(tmp.path(), testsupport::kUncachedStick);
    ASSERT_TRUE(stick.Mounted());
    const std::string docs = tmp / "Docs", src2 = tmp / "S2", cib2 = tmp / "C2", src3 = tmp / "S3", cib3 = tmp / "C3";
    const auto photo = [](int d, int f) { return "/Photos/d" + std::to_string(d) + "/p" + std::to_string(f) + ".jpg"; };
    for (int d = 0; d < 16; ++d)
        for (int f = 0; f < 25; ++f) testsupport::writeFile(docs + photo(d, f), "photo " + std::to_string(d * 100 + f));
    for (int g = 0; g < 5; ++g) {
        testsupport::writeFile(src2 + "/g" + std::to_string(g) + ".txt", "second " + std::to_string(g));
        testsupport::writeFile(src3 + "/h" + std::to_string(g) + ".txt", "third " + std::to_string(g));
    }
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(cib2)));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(cib3)));
    ChoosePair(docs, stick.Folder(), 1);
    SecondPair(src2, cib2, 1);
    ThirdPair(src3, cib3, 1);
    b->FaireListe();
    App& a = app();
    dialogs.clear();
    b->PushButtBatchSync_Pressed();
    ASSERT_TRUE(testsupport::waitFor([&] { return !a.SyncEnCours; }, 240s));
    EXPECT_TRUE(a.JournalDd.startsWith(Localisation::Txt_Fin())) << a.JournalDd.toStdString();
    EXPECT_EQ(w->NbErrRemplAnc, 0u);
    EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
    for (int d = 0; d < 16; ++d)
        for (int f = 0; f < 25; ++f)
            EXPECT_EQ(testsupport::readFile(stick.Folder() + photo(d, f)), "photo " + std::to_string(d * 100 + f)) << photo(d, f);
    for (int g = 0; g < 5; ++g) {
        EXPECT_EQ(testsupport::readFile(cib2 + "/g" + std::to_string(g) + ".txt"), "second " + std::to_string(g));
        EXPECT_EQ(testsupport::readFile(cib3 + "/h" + std::to_string(g) + ".txt"), "third " + std::to_string(g));
    }
    EXPECT_TRUE(stick.Unplug());
}

// A batch of three whose first pair's stick stops answering for good midway (its server stopped),
// nobody pressing Stop: that pair is given up once its call has been out for the deadline (shortened
// here), and the two pairs that follow, wholly on this computer, still run in full; only the first
// pair's line says the stick does not answer.
TEST_F(DiskFixture, ABatchGoesOnWithThePairsThatNeedNothingOfAStickThatStopsAnswering) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    const testsupport::ShortDeadline shorter(1500ms);
    const std::string name = "GONE" + std::to_string(::getpid());
    const QString words = Localisation::Insert(Localisation::Txt_DisqueMuet(), {QString::fromStdString(name)});
    testsupport::TempDir tmp;
    testsupport::FatImage stick(tmp.path(), "", name);
    ASSERT_TRUE(stick.Mounted());
    const std::string docs = tmp / "Docs", cib = stick.Folder() + "/Backup", src2 = tmp / "S2", cib2 = tmp / "C2",
                      src3 = tmp / "S3", cib3 = tmp / "C3";
    for (int f = 0; f < 10; ++f) testsupport::writeFile(docs + "/f" + std::to_string(f) + ".txt", "file " + std::to_string(f));
    for (int g = 0; g < 5; ++g) {
        testsupport::writeFile(src2 + "/g" + std::to_string(g) + ".txt", "second " + std::to_string(g));
        testsupport::writeFile(src3 + "/h" + std::to_string(g) + ".txt", "third " + std::to_string(g));
    }
    for (const std::string& folder : {cib, cib2, cib3}) ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    ChoosePair(docs, cib, 1);
    SecondPair(src2, cib2, 1);
    ThirdPair(src3, cib3, 1);
    b->FaireListe();
    testsupport::SilentStick server(tmp.path());
    App& a = app();
    // The stick stops for good as the 3rd copy of the first pair has been written.
    ASSERT_NO_FATAL_FAILURE(BatchUntilTheStickStops(server, docs));
    int silent = 0;
    for (qsizetype j = 0; j < a.JournCol1.size(); ++j) silent += WinLog::JournalWords(int(j)) == words;
    EXPECT_EQ(silent, 1);
    for (int g = 0; g < 5; ++g) {
        EXPECT_EQ(testsupport::readFile(cib2 + "/g" + std::to_string(g) + ".txt"), "second " + std::to_string(g)) << g;
        EXPECT_EQ(testsupport::readFile(cib3 + "/h" + std::to_string(g) + ".txt"), "third " + std::to_string(g)) << g;
    }
    server.Resume();
    EXPECT_TRUE(testsupport::waitFor([] { return RunControl::StillWaiting().isEmpty(); }, 30s));
    EXPECT_TRUE(stick.Unplug());
}

// A batch whose first two pairs each lose their stick as they copy onto it (each server stopped for
// good), nobody pressing Stop: each pair is given up on in turn and the batch goes on. Each pair's
// line names its own stick; and once the second stick answers again while the first still does not,
// the stick still waited for is the first.
TEST_F(DiskFixture, EachPairOfABatchGivenUpOnNamesItsOwnSilentStick) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    struct ShortDeadline {
        ShortDeadline() { DiskQuery::SetDeadlineForTests(1500ms); }
        ~ShortDeadline() { DiskQuery::SetDeadlineForTests(0ms); }
    } shorter;
    const std::string nameA = "MUTEA" + std::to_string(::getpid()), nameB = "MUTEB" + std::to_string(::getpid());
    const auto says = [](const std::string& disk) {
        return Localisation::Insert(Localisation::Txt_DisqueMuet(), {QString::fromStdString(disk)});
    };
    testsupport::TempDir tmp, placeA, placeB;
    testsupport::FatImage stickA(placeA.path(), "", nameA), stickB(placeB.path(), "", nameB);
    ASSERT_TRUE(stickA.Mounted());
    ASSERT_TRUE(stickB.Mounted());
    const std::string docsA = tmp / "DocsA", docsB = tmp / "DocsB", cibA = stickA.Folder() + "/Backup",
                      cibB = stickB.Folder() + "/Backup", src3 = tmp / "S3", cib3 = tmp / "C3";
    for (int f = 0; f < 10; ++f) {
        testsupport::writeFile(docsA + "/a" + std::to_string(f) + ".txt", "first " + std::to_string(f));
        testsupport::writeFile(docsB + "/b" + std::to_string(f) + ".txt", "second " + std::to_string(f));
    }
    for (int g = 0; g < 5; ++g) testsupport::writeFile(src3 + "/h" + std::to_string(g) + ".txt", "third " + std::to_string(g));
    for (const std::string& folder : {cibA, cibB, cib3}) ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    ChoosePair(docsA, cibA, 1);
    SecondPair(docsB, cibB, 1);
    w->CfDossSource[3] = Fncts::AbsPath_f(FolderItem(QString::fromStdString(src3)), true);
    w->CfDossCible[3] = Fncts::AbsPath_f(FolderItem(QString::fromStdString(cib3)), true);
    w->CfModeSync[3] = 1;
    w->CfSimul[3] = false;
    w->CfEffDirectElts[3] = true;
    w->CfBatch[3] = true;
    b->FaireListe();
    testsupport::SilentStick serverA(placeA.path()), serverB(placeB.path());
    App& a = app();
    // Each stick stops for good as the 3rd copy of its pair has been written.
    const QString fromA = QString::fromStdString(docsA), fromB = QString::fromStdString(docsB);
    std::atomic<int> writtenA{0}, writtenB{0};
    std::atomic<bool> heldA{false}, heldB{false}, holdA{true}, holdB{true};
    SourceRecord::OnCopyWritten = [&](const FolderItem& source) {
        const bool onA = source.NativePath().startsWith(fromA + u'/');
        if (!onA && !source.NativePath().startsWith(fromB + u'/')) return;
        if (++(onA ? writtenA : writtenB) != 3) return;
        (onA ? heldA : heldB) = true;
        while (onA ? holdA.load() : holdB.load()) std::this_thread::sleep_for(1ms);
    };
    dialogs.clear();
    b->PushButtBatchSync_Pressed();
    ASSERT_TRUE(testsupport::waitFor([&] { return heldA.load(); }, 60s));
    ASSERT_TRUE(serverA.Stop());
    holdA = false;
    const bool secondHeld = testsupport::waitFor([&] { return heldB.load() || !a.SyncEnCours; }, DiskQuery::Deadline() + 60s);
    ASSERT_TRUE(secondHeld && heldB.load()) << "the second pair never copied onto its stick";
    ASSERT_TRUE(serverB.Stop());
    holdB = false;
    const bool ended = testsupport::waitFor([&] { return !a.SyncEnCours; }, DiskQuery::Deadline() + 60s);
    SourceRecord::OnCopyWritten = {};
    ASSERT_TRUE(ended);
    int saysA = 0, saysB = 0;
    for (qsizetype j = 0; j < a.JournCol1.size(); ++j) {
        saysA += WinLog::JournalWords(int(j)) == says(nameA);
        saysB += WinLog::JournalWords(int(j)) == says(nameB);
    }
    EXPECT_EQ(saysA, 1);
    EXPECT_EQ(saysB, 1);
    for (int g = 0; g < 5; ++g)
        EXPECT_EQ(testsupport::readFile(cib3 + "/h" + std::to_string(g) + ".txt"), "third " + std::to_string(g)) << g;
    // The second stick answers again; its worker stops. The first still does not answer.
    const int parked = RunLife::Parked();
    serverB.Resume();
    EXPECT_TRUE(testsupport::waitFor([&] { return RunLife::Parked() > parked; }, 30s));
    EXPECT_EQ(RunControl::StillWaiting().toStdString(), nameA);
    serverA.Resume();
    EXPECT_TRUE(testsupport::waitFor([] { return RunControl::StillWaiting().isEmpty(); }, 30s));
    EXPECT_TRUE(stickA.Unplug());
    EXPECT_TRUE(stickB.Unplug());
}

// A batch copying with "cp -a" whose first pair's disk takes no write (frozen, as a snapshot tool
// freezes it) as cp begins to copy onto it, nobody pressing Stop: that pair is given up on by the
// deadline (shortened here) and the pair that follows, wholly on this computer, runs in full with the
// same copy command; the batch is not said stopped.
TEST_F(DiskFixture, ABatchCopyingWithTheCopyCommandGoesOnPastAPairWhoseCopyWaitsOnAFrozenDisk) {
    if (const std::string missing = testsupport::LoopImage::Missing("ext4"); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    struct ShortDeadline {
        ShortDeadline() { DiskQuery::SetDeadlineForTests(1500ms); }
        ~ShortDeadline() { DiskQuery::SetDeadlineForTests(0ms); }
    } shorter;
    testsupport::TempDir tmp, place, commandFolder;
    testsupport::LoopImage disk(place / "disk", "frozen", "ext4");
    ASSERT_TRUE(disk.Mounted());
    const std::string docs = tmp / "Docs", cib = disk.Folder() + "/Backup", src2 = tmp / "S2", cib2 = tmp / "C2";
    for (int f = 0; f < 5; ++f) testsupport::writeFile(docs + "/f" + std::to_string(f) + ".txt", "file " + std::to_string(f));
    for (int g = 0; g < 5; ++g) testsupport::writeFile(src2 + "/g" + std::to_string(g) + ".txt", "second " + std::to_string(g));
    for (const std::string& folder : {cib, cib2}) ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    ChoosePair(docs, cib, 1);
    SecondPair(src2, cib2, 1);
    w->CfUseCopy[1] = w->CfUseCopy[2] = 1;
    b->FaireListe();
    testsupport::HeldCopyCommand command(commandFolder.path());
    command.Hold(true);
    App& a = app();
    dialogs.clear();
    b->PushButtBatchSync_Pressed();
    ASSERT_TRUE(testsupport::waitFor([&] { return command.Held(true); }, 60s));
    bool ended = false;
    {
        // Thawed well after the batch should have ended, so a window held meanwhile is let go.
        testsupport::Frozen frozen(disk.Folder(), DiskQuery::Deadline() + 30s);
        ASSERT_TRUE(frozen.Holds());
        command.Go(true);
        ended = testsupport::waitFor([&] { return !a.SyncEnCours; }, DiskQuery::Deadline() + 20s);
        EXPECT_TRUE(ended);
        EXPECT_FALSE(a.JournalDd.startsWith(Localisation::Txt_Arret())) << a.JournalDd.toStdString();
        for (int g = 0; g < 5; ++g)
            EXPECT_EQ(testsupport::readFile(cib2 + "/g" + std::to_string(g) + ".txt"), "second " + std::to_string(g)) << g;
    }
    ASSERT_TRUE(testsupport::waitFor([&] { return !a.SyncEnCours; }, 60s));
    EXPECT_TRUE(testsupport::waitFor([] { return RunControl::StillWaiting().isEmpty(); }, 30s));
    EXPECT_TRUE(testsupport::waitFor([this] { return !w->ShellCopy->IsRunning(); }, 30s));
}
