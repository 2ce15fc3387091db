// A batch whose first pair places a folder of many files on a FUSE FAT stick that answers every
// call, item by item for several of the disks' deadlines (shortened here): no disk is said silent,
// and every pair of the batch runs.
#include "DiskTestSupport.h"

#include "common/FatImage.h"
#include "common/OwnMountNamespace.h"
#include "common/SilentStick.h"
#include "common/SlowDisk.h"
#include "common/StoppedDisk.h"
#include "control/RunControl.h"
#include "log/WinLog.h"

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
