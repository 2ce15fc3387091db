// A disk that leaves during a run: once the run has stopped, the side says at once that its disk is
// not connected, as it does for a disk that leaves while no run goes.
#include "control/RunTestSupport.h"

#include "common/FatImage.h"
#include "engine/SyncLevel.h"
#include "framework/DesktopLabel.h"
#include "system/DiskQuery.h"

#include <QDir>

#include <atomic>
#include <string>

class DiskGoneSideTest : public RunFixture {
protected:
    void TearDown() override {
        SyncLevel::OnLevelStart = nullptr;
        RunFixture::TearDown();
    }
};

TEST_F(DiskGoneSideTest, TheSideOfADiskThatLeftDuringARunSaysSoAsSoonAsTheRunHasStopped) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    testsupport::TempDir place;
    testsupport::FatImage stick(place.path());
    ASSERT_TRUE(stick.Mounted());
    const std::string disk = stick.Folder().substr(stick.Folder().rfind('/') + 1);
    cib = stick.Folder() + "/Backup";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(src + "/a")));
    for (int f = 0; f < 5; ++f) testsupport::writeFile(src + "/a/f" + std::to_string(f) + ".txt", "f");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(cib + "/a")));
    w->ActButtSource(FolderItem(QString::fromStdString(src)));
    w->ActButtCible(FolderItem(QString::fromStdString(cib)));
    // The stick answers the window's look in its own time on a busy machine.
    ASSERT_TRUE(testsupport::waitFor([&] { return w->DrapSyncEnab; }, DiskQuery::Deadline() + std::chrono::seconds(20)));
    w->RadGrpSyncMode->SetSelectedIndex(1);
    w->CheckBoxSimu->SetValue(false);
    std::atomic<bool> unplugged{false};
    SyncLevel::OnLevelStart = [&](const FolderItem& folder) {
        if (folder.NativePath() == QString::fromStdString(src + "/a")) unplugged = stick.Unplug(true);
    };
    ASSERT_TRUE(RunToEnd());
    SyncLevel::OnLevelStart = nullptr;
    ASSERT_TRUE(unplugged);

    const QString away = Localisation::Insert(Localisation::Txt_DisqueAbsent(), {QString::fromStdString(disk)});
    EXPECT_TRUE(w->StTextDossCible->Text().startsWith(away)) << w->StTextDossCible->Text().toStdString();
    EXPECT_TRUE(w->DossierCible.IsNil());
    ASSERT_TRUE(loopUntil([&] { return !stick.Held(); }));
}
