// A stick that leaves while a run copies onto it: unmounted lazily (`umount -l`, as the eject of a
// busy stick does), its mount folder is then an empty folder of the disk below, which the rest of
// the run must never write into; pulled out, its mount stays, dead. The run stops there and says
// which disk left; what it left on the stick under temporary names goes at the next run of the same
// program, once the stick is back.

#include "control/RunTestSupport.h"

#include "common/FatImage.h"
#include "core/TemporaryName.h"
#include "engine/SyncLevel.h"
#include "fileops/SourceRecord.h"
#include "framework/DesktopListBox.h"

#include <QDir>

#include <atomic>
#include <set>
#include <string>

using testsupport::rawNames;
using testsupport::writeFile;

namespace {

// The stick leaves after the 10th of 40 copies: enough for the rest of the run to show whether it
// writes beneath, few enough that a stick as slow as 4 files a second takes seconds.
constexpr int kFiles = 40;
constexpr int kUnplugAt = 10;

// The names the program made itself (temporary copies) among a folder's entries.
std::set<std::string> Marked(const std::string& folder) {
    std::set<std::string> marked;
    for (const std::string& name : rawNames(folder))
        if (TemporaryName::Marked(name.c_str())) marked.insert(name);
    return marked;
}

// The user's items among them.
int Plain(const std::string& folder) {
    int n = 0;
    for (const std::string& name : rawNames(folder)) n += TemporaryName::Marked(name.c_str()) ? 0 : 1;
    return n;
}

}  // namespace

class DiskLeavesTest : public RunFixture {
protected:
    void TearDown() override {
        SourceRecord::OnCopyWritten = {};
        SyncLevel::OnLevelStart = nullptr;
        RunFixture::TearDown();
    }

    // The lines whose words say that the disk left, by their target cells as the log shows them.
    static QStringList DiskLeftCells(class WinLog* log, const std::string& disk) {
        const QString words = Localisation::Insert(Localisation::Txt_DisqueParti(), {QString::fromStdString(disk)});
        QStringList cells;
        for (int r = 0; r < log->ListBoxLog->RowCount(); ++r)
            if (log->RowWords(r) == words) cells << log->ListBoxLog->CellTextAt(r, 6);
        return cells;
    }
    static std::string DiskOf(const testsupport::FatImage& stick) {
        return stick.Folder().substr(stick.Folder().rfind('/') + 1);
    }
};

// Onto the stick's top, then onto a folder on it: one-way, the stick unmounted lazily once the
// 10th file has been written; and pulled out there, its mount left behind, dead.
TEST_F(DiskLeavesTest, AStickThatLeavesDuringARunIsNeverWrittenBeneathAndWhatItKeptGoesAtTheNextRun) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    for (int f = 0; f < kFiles; ++f) writeFile(src + "/f" + std::to_string(f) + ".txt", "file " + std::to_string(f));

    struct Case {
        std::string below;  // the target: the stick's top, or this folder on it
        bool pulled;        // its server killed, rather than the stick unmounted lazily
    };
    for (const Case& c : {Case{"", false}, Case{"Pull", false}, Case{"Pull", true}}) {
        SCOPED_TRACE("target: the stick's " + (c.below.empty() ? std::string("top") : "folder " + c.below) +
                     (c.pulled ? ", pulled out" : ", unmounted lazily"));
        testsupport::TempDir place;
        // A name of this test's own (the image's folder is its mount folder's name, and the disk's).
        testsupport::FatImage stick(place.path());
        ASSERT_TRUE(stick.Mounted());
        cib = c.below.empty() ? stick.Folder() : stick.Folder() + "/" + c.below;
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(cib)));
        Choose(1);
        class WinLog* log = FreshLog();

        std::atomic<int> written{0};
        std::atomic<bool> left{false};
        SourceRecord::OnCopyWritten = [&](const FolderItem&) {
            if (++written == kUnplugAt) left = c.pulled ? stick.Pull() : stick.Unplug(true);
        };
        ASSERT_TRUE(RunToEnd(std::chrono::seconds(120)));
        SourceRecord::OnCopyWritten = {};
        ASSERT_TRUE(left);

        // A stopped run's header, and one failed line, which names the disk and its folder.
        EXPECT_TRUE(Header().startsWith(Localisation::Txt_Arret())) << Header().toStdString();
        EXPECT_EQ(DiskLeftCells(log, DiskOf(stick)), QStringList{QString::fromStdString(cib)});
        if (c.below == "Pull" && !c.pulled) {
            EXPECT_TRUE(log->grab().toImage().save(QDir::current().filePath("disk-left-log.png")));
        }
        // Nothing landed in the empty mount folder, on the disk below.
        if (c.pulled) {
            EXPECT_TRUE(stick.Unplug());
        }
        ASSERT_TRUE(loopUntil([&] { return !stick.Held(); }, std::chrono::seconds(30)));
        EXPECT_EQ(rawNames(stick.Folder()), std::set<std::string>{});

        // The stick back: a temporary copy the run could not remove through the folder it was made
        // in (its server gone) goes at the next run of this same program, which copies the rest.
        ASSERT_TRUE(stick.Plug());
        const int placed = Plain(cib);
        EXPECT_GE(placed, kUnplugAt - 1);
        EXPECT_LT(placed, kFiles);
        Choose(1);
        ASSERT_TRUE(RunToEnd(std::chrono::seconds(120)));
        EXPECT_TRUE(Header().startsWith(Localisation::Txt_Fin())) << Header().toStdString();
        EXPECT_EQ(Marked(cib), std::set<std::string>{});
        EXPECT_EQ(Plain(cib), kFiles);
        EXPECT_EQ(Plain(src), kFiles);
    }
}

// A folder the walk enters once the stick has left cannot be read: the run stops there and says
// why, and "source replaces target" deletes nothing in its stead.
TEST_F(DiskLeavesTest, AFolderEnteredOnceTheStickHasLeftStopsTheRunWithTheDisksName) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    testsupport::TempDir place;
    testsupport::FatImage stick(place.path());
    ASSERT_TRUE(stick.Mounted());
    cib = stick.Folder();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(src + "/a")));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(cib + "/a")));
    for (int f = 0; f < 20; ++f) writeFile(cib + "/old" + std::to_string(f) + ".txt", "old");
    Choose(2);
    class WinLog* log = FreshLog();
    std::atomic<bool> unplugged{false};
    SyncLevel::OnLevelStart = [&](const FolderItem& folder) {
        if (folder.NativePath() == QString::fromStdString(src + "/a")) unplugged = stick.Unplug(true);
    };
    ASSERT_TRUE(RunToEnd());
    SyncLevel::OnLevelStart = nullptr;
    ASSERT_TRUE(unplugged);

    EXPECT_EQ(rawNames(stick.Folder()), std::set<std::string>{});
    EXPECT_TRUE(Header().startsWith(Localisation::Txt_Arret())) << Header().toStdString();
    EXPECT_EQ(DiskLeftCells(log, DiskOf(stick)), QStringList{QString::fromStdString(cib + "/a")});
    EXPECT_EQ(JournalLength(), 1);
    ASSERT_TRUE(loopUntil([&] { return !stick.Held(); }));
    ASSERT_TRUE(stick.Plug());
    EXPECT_EQ(Plain(cib), 21);
}
