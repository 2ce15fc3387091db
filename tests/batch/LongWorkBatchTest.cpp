// A batch whose first pair places a folder of many files on a FUSE FAT stick that answers every
// call, item by item for several of the disks' deadlines (shortened here): no disk is said silent,
// and every pair of the batch runs.
#include "DiskTestSupport.h"

#include "common/FatImage.h"
#include "common/OwnMountNamespace.h"
#include "common/StoppedDisk.h"
#include "core/RenameNoReplace.h"
#include "system/DiskQuery.h"

#include <QDir>

#include <chrono>
#include <string>
#include <thread>

using namespace std::chrono_literals;

TEST_F(DiskFixture, ABatchWhosePairPlacesAFolderForSeveralDeadlinesRunsEveryPair) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    struct ShortDeadline {
        ShortDeadline() { DiskQuery::SetDeadlineForTests(1500ms); }
        ~ShortDeadline() { DiskQuery::SetDeadlineForTests(0ms); }
    } shorter;
    // Each step of a move a few milliseconds longer, as on a slow stick: the placing lasts a few
    // of the shortened deadlines however fast this machine is.
    struct SlowSteps {
        SlowSteps() { SetMoveStepForTests([] { std::this_thread::sleep_for(4ms); }); }
        ~SlowSteps() { SetMoveStepForTests({}); }
    } slow;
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
    w->CfDossSource[3] = Fncts::AbsPath_f(FolderItem(QString::fromStdString(src3)), true);
    w->CfDossCible[3] = Fncts::AbsPath_f(FolderItem(QString::fromStdString(cib3)), true);
    w->CfModeSync[3] = 1;
    w->CfSimul[3] = false;
    w->CfEffDirectElts[3] = true;
    w->CfBatch[3] = true;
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
