// A run holds to the disks and mounts its folders had when it began: a folder of either side that
// comes to lead elsewhere during the run (a disk or a folder mounted over it) is neither read from
// nor written into, and a side whose disk left between the press and the walk is not walked at all.
// The run stops and says why.

#include "control/RunTestSupport.h"

#include "common/FatImage.h"
#include "common/OwnMountNamespace.h"
#include "common/LoopImage.h"
#include "core/TemporaryName.h"
#include "engine/SyncLevel.h"
#include "fileops/SourceRecord.h"
#include "framework/DesktopListBox.h"

#include <QDir>

#include <sys/mount.h>

#include <atomic>
#include <iostream>
#include <memory>
#include <set>
#include <string>

using testsupport::rawNames;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// A folder bound over another while the object lives; unmounted whatever the test's end.
class BindMount {
public:
    BindMount(const std::string& from, const std::string& onto)
        : onto_(onto), made_(::mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) == 0) {}
    ~BindMount() {
        if (made_) ::umount2(onto_.c_str(), MNT_DETACH);
    }
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;
    bool Made() const { return made_; }

private:
    std::string onto_;
    bool made_;
};

std::string Name(int i) { return "f" + std::to_string(100 + i) + ".txt"; }

}  // namespace

class RunHoldsDisksTest : public RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount";
    }
    void TearDown() override {
        SourceRecord::OnCopyWritten = {};
        SyncLevel::OnLevelStart = nullptr;
        RunFixture::TearDown();
    }

    // The log's lines said with these words, by their source and target cells.
    static QStringList CellsSaying(class WinLog* log, const QString& words) {
        QStringList cells;
        for (int r = 0; r < log->ListBoxLog->RowCount(); ++r)
            if (log->RowWords(r) == words)
                cells << log->ListBoxLog->CellTextAt(r, 4) + u'|' + log->ListBoxLog->CellTextAt(r, 6);
        return cells;
    }
    // The user's items among a folder's entries (the program's temporary copies left out).
    static std::set<std::string> Plain(const std::string& folder) {
        std::set<std::string> plain;
        for (const std::string& name : rawNames(folder))
            if (!TemporaryName::Marked(name.c_str())) plain.insert(name);
        return plain;
    }
};

// Between two copies of a level, another folder is bound over the source's folder: in every mode,
// and by the copies made ahead as by those made at their turn, nothing read from it reaches the
// target; the run stops, saying that a folder of it now lies on another disk.
TEST_F(RunHoldsDisksTest, ASourceFolderCoveredBetweenTwoCopiesIsNeverReadFrom) {
    constexpr int kFiles = 40;
    constexpr int kCoverAt = 3;
    struct Case {
        int mode;
        int useCopy;
    };
    for (const Case c : {Case{0, 3}, Case{1, 3}, Case{2, 3}, Case{1, 1}}) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + ", copy method " + std::to_string(c.useCopy));
        testsupport::TempDir place;
        src = place / "S";
        cib = place / "C";
        const std::string other = place / "Other";
        for (int f = 0; f < kFiles; ++f) {
            writeFile(src + "/Docs/" + Name(f), "real " + std::to_string(f));
            writeFile(other + "/" + Name(f), "elsewhere " + std::to_string(f));
        }
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(cib + "/Docs")));
        Choose(c.mode, c.useCopy);
        class WinLog* log = FreshLog();

        std::unique_ptr<BindMount> cover;
        std::atomic<int> written{0};
        SourceRecord::OnCopyWritten = [&](const FolderItem&) {
            if (++written == kCoverAt) cover = std::make_unique<BindMount>(other, src + "/Docs");
        };
        ASSERT_TRUE(RunToEnd(std::chrono::seconds(120)));
        SourceRecord::OnCopyWritten = {};
        ASSERT_TRUE(cover && cover->Made());

        for (const std::string& name : Plain(cib + "/Docs"))
            EXPECT_EQ(readFile(cib + "/Docs/" + name).rfind("real ", 0), 0u) << name << " holds another folder's bytes";
        EXPECT_LT(Plain(cib + "/Docs").size(), size_t(kFiles));
        EXPECT_TRUE(Header().startsWith(Localisation::Txt_Arret())) << Header().toStdString();
        EXPECT_EQ(CellsSaying(log, Localisation::Txt_DossierRecouvert()).size(), 1) << "the run did not say why";
        // What it covered is left as it was.
        cover.reset();
        EXPECT_EQ(Plain(src + "/Docs").size(), size_t(kFiles));
        EXPECT_EQ(Plain(other).size(), size_t(kFiles));
    }
}

// After the walk entered a folder below the target, a folder of another mount (of the same disk,
// and of another disk) is bound over it: nothing is written there, and the run stops saying why.
TEST_F(RunHoldsDisksTest, AFolderBelowTheTargetCoveredOnceEnteredIsNeverWrittenInto) {
    constexpr int kFiles = 40;
    constexpr int kCoverAt = 3;
    for (const bool otherDisk : {false, true}) {
        SCOPED_TRACE(otherDisk ? "a folder of another disk" : "a folder of the same disk");
        testsupport::TempDir place;
        std::unique_ptr<testsupport::LoopImage> disk;
        std::string other = place / "Other";
        if (otherDisk) {
            if (const std::string missing = testsupport::LoopImage::Missing(); !missing.empty()) {
                std::cout << "[ skipped ] " << missing << std::endl;
                continue;
            }
            disk = std::make_unique<testsupport::LoopImage>(place / "disk", "d");
            ASSERT_TRUE(disk->Mounted());
            other = disk->Folder() + "/Other";
        }
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(other)));
        src = place / "S";
        cib = place / "C";
        for (int f = 0; f < kFiles; ++f) writeFile(src + "/Docs/sub/" + Name(f), "real " + std::to_string(f));
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(cib + "/Docs/sub")));
        Choose(1);
        class WinLog* log = FreshLog();

        std::unique_ptr<BindMount> cover;
        std::atomic<int> written{0};
        SourceRecord::OnCopyWritten = [&](const FolderItem&) {
            if (++written == kCoverAt) cover = std::make_unique<BindMount>(other, cib + "/Docs/sub");
        };
        ASSERT_TRUE(RunToEnd(std::chrono::seconds(120)));
        SourceRecord::OnCopyWritten = {};
        ASSERT_TRUE(cover && cover->Made());

        EXPECT_EQ(rawNames(other), std::set<std::string>{}) << "written into the folder mounted over the target's";
        EXPECT_TRUE(Header().startsWith(Localisation::Txt_Arret())) << Header().toStdString();
        EXPECT_EQ(CellsSaying(log, Localisation::Txt_DossierRecouvert()).size(), 1) << "the run did not say why";
        cover.reset();
        EXPECT_LT(Plain(cib + "/Docs/sub").size(), size_t(kFiles));
    }
}

// While the walk copies into one folder of the target, another folder is bound over a target folder
// it has not entered yet (read ahead or not): in two-way as in the one-way modes nothing is read
// from it or written into it, and the run stops saying that a folder of it now lies on another
// disk, its line bearing the run's own arrow.
TEST_F(RunHoldsDisksTest, ATargetFolderCoveredBeforeTheWalkEntersItStopsTheRun) {
    constexpr int kFiles = 40;
    constexpr int kCoverAt = 3;
    for (const int mode : {0, 1, 2}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        testsupport::TempDir place;
        src = place / "S";
        cib = place / "C";
        const std::string other = place / "Other";
        writeFile(other + "/mine.txt", "mine");
        for (int f = 0; f < kFiles; ++f) writeFile(src + "/A/" + Name(f), "a " + std::to_string(f));
        for (int f = 0; f < 5; ++f) writeFile(src + "/B/" + Name(f), "b " + std::to_string(f));
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(cib + "/A")) && QDir().mkpath(QString::fromStdString(cib + "/B")));
        Choose(mode);
        class WinLog* log = FreshLog();

        std::unique_ptr<BindMount> cover;
        std::atomic<int> written{0};
        SourceRecord::OnCopyWritten = [&](const FolderItem&) {
            if (++written == kCoverAt) cover = std::make_unique<BindMount>(other, cib + "/B");
        };
        ASSERT_TRUE(RunToEnd(std::chrono::seconds(120)));
        SourceRecord::OnCopyWritten = {};
        ASSERT_TRUE(cover && cover->Made());

        EXPECT_EQ(rawNames(other), std::set<std::string>{"mine.txt"}) << "the folder mounted over the target's was changed";
        EXPECT_EQ(Plain(src + "/B").size(), 5u) << "read from the folder mounted over the target's";
        EXPECT_TRUE(Header().startsWith(Localisation::Txt_Arret())) << Header().toStdString();
        int said = 0;
        for (int r = 0; r < log->ListBoxLog->RowCount(); ++r) {
            if (log->RowWords(r) != Localisation::Txt_DossierRecouvert()) continue;
            ++said;
            EXPECT_EQ(log->ListBoxLog->CellTextAt(r, 5), w->TabSymb.value(mode == 0 ? 10 : 11)) << "not the run's arrow";
        }
        EXPECT_EQ(said, 1) << "the run did not say why";
        cover.reset();
        EXPECT_EQ(Plain(cib + "/B"), std::set<std::string>{});
    }
}

// The source stick leaves between the press and the walk's first open (lazily, as the eject of a
// busy stick: its mount folder is then an empty folder of the disk below, here holding a file of
// the user's own). Neither two-way nor "source replaces target" walks that folder: nothing is
// written, nothing deleted, and the run stops saying that the stick left.
TEST_F(RunHoldsDisksTest, ASourceStickGoneBetweenThePressAndTheWalkIsNotWalked) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    // Apart from the mounts other tests make meanwhile: one given the number of the stick's mount just
    // gone would stand for it in the mount table.
    if (!testsupport::InOwnMountNamespace()) return;
    constexpr int kTargetItems = 21;
    for (const int mode : {0, 2}) {
        SCOPED_TRACE(mode == 0 ? "two-way" : "source replaces target");
        testsupport::TempDir place;
        // Mounted again over the user's file below it.
        testsupport::FatImage stick(place.path(), "nonempty");
        ASSERT_TRUE(stick.Mounted());
        src = stick.Folder();
        cib = place / "C";
        for (int f = 0; f < 5; ++f) writeFile(src + "/s" + std::to_string(f) + ".txt", "on the stick");
        for (int f = 0; f < kTargetItems; ++f) writeFile(cib + "/" + Name(f), "target " + std::to_string(f));
        // The user's own file in the mount folder, beneath the stick.
        ASSERT_TRUE(stick.Unplug(true));
        ASSERT_TRUE(loopUntil([&] { return !stick.Held(); }, std::chrono::seconds(30)));
        writeFile(src + "/mine.txt", "mine");
        ASSERT_TRUE(stick.Plug());
        Choose(mode);
        class WinLog* log = FreshLog();

        std::atomic<bool> left{false};
        SyncLevel::OnLevelStart = [&](const FolderItem& folder) {
            if (folder.NativePath() == QString::fromStdString(src) && !left) left = stick.Unplug(true);
        };
        ASSERT_TRUE(RunToEnd(std::chrono::seconds(120)));
        SyncLevel::OnLevelStart = nullptr;
        ASSERT_TRUE(left);

        EXPECT_EQ(rawNames(src), std::set<std::string>{"mine.txt"}) << "written into the empty mount folder";
        EXPECT_EQ(readFile(src + "/mine.txt"), "mine");
        EXPECT_EQ(Plain(cib).size(), size_t(kTargetItems)) << "the target's items were deleted";
        EXPECT_FALSE(Header().startsWith(Localisation::Txt_Fin())) << Header().toStdString();
        const std::string name = stick.Folder().substr(stick.Folder().rfind('/') + 1);
        EXPECT_FALSE(CellsSaying(log, Localisation::Insert(Localisation::Txt_DisqueParti(),
                                                           {QString::fromStdString(name)}))
                         .isEmpty())
            << "the run did not say that the stick left";

        ASSERT_TRUE(loopUntil([&] { return !stick.Held(); }, std::chrono::seconds(30)));
        ASSERT_TRUE(stick.Plug());
        EXPECT_EQ(Plain(src).size(), 5u);
    }
}

// Another folder is bound over the source's folder between the press and the walk's first open:
// the walk does not take it for the source, and "source replaces target" deletes nothing.
TEST_F(RunHoldsDisksTest, ASourceFolderCoveredBetweenThePressAndTheWalkIsNotWalked) {
    const std::string other = tmp / "Other";
    writeFile(other + "/mine.txt", "mine");
    writeFile(src + "/a.txt", "a");
    for (int f = 0; f < 5; ++f) writeFile(cib + "/" + Name(f), "target");
    Choose(2);
    class WinLog* log = FreshLog();
    std::unique_ptr<BindMount> cover;
    SyncLevel::OnLevelStart = [&](const FolderItem& folder) {
        if (folder.NativePath() == QString::fromStdString(src) && !cover) cover = std::make_unique<BindMount>(other, src);
    };
    ASSERT_TRUE(RunToEnd());
    SyncLevel::OnLevelStart = nullptr;
    ASSERT_TRUE(cover && cover->Made());

    EXPECT_EQ(Plain(cib).size(), 5u) << "the target's items were deleted";
    EXPECT_EQ(rawNames(other), std::set<std::string>{"mine.txt"});
    EXPECT_TRUE(Header().startsWith(Localisation::Txt_Arret())) << Header().toStdString();
    EXPECT_EQ(CellsSaying(log, Localisation::Txt_DossierRecouvert()).size(), 1) << "the run did not say why";
}

// While the walk copies into one folder, another folder is bound over a folder below one it has
// not entered yet, so that the level above lists the mount already: on the target as on the
// source, nothing is written into it or read from it, and the run stops saying a folder of it now
// lies on another disk.
TEST_F(RunHoldsDisksTest, AFolderCoveredBelowOneNotYetEnteredStopsTheRun) {
    constexpr int kFiles = 40;
    for (const bool source : {false, true}) {
        SCOPED_TRACE(source ? "source" : "target");
        testsupport::TempDir place;
        src = place / "S";
        cib = place / "C";
        const std::string other = place / "Other";
        writeFile(other + "/mine.txt", "mine");
        for (int f = 0; f < kFiles; ++f) writeFile(src + "/A/" + Name(f), "a " + std::to_string(f));
        for (int f = 0; f < 5; ++f) writeFile(src + "/B/D/" + Name(f), "b " + std::to_string(f));
        writeFile(cib + "/B/D/keep.txt", "keep");
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(cib + "/A")));
        Choose(1);
        class WinLog* log = FreshLog();

        std::unique_ptr<BindMount> cover;
        std::atomic<int> written{0};
        SourceRecord::OnCopyWritten = [&](const FolderItem&) {
            if (++written == 3) cover = std::make_unique<BindMount>(other, (source ? src : cib) + "/B/D");
        };
        ASSERT_TRUE(RunToEnd(std::chrono::seconds(120)));
        SourceRecord::OnCopyWritten = {};
        ASSERT_TRUE(cover && cover->Made());

        EXPECT_EQ(rawNames(other), std::set<std::string>{"mine.txt"}) << "written into the folder mounted over";
        EXPECT_TRUE(Header().startsWith(Localisation::Txt_Arret())) << Header().toStdString();
        EXPECT_FALSE(CellsSaying(log, Localisation::Txt_DossierRecouvert()).isEmpty()) << "the run did not say why";
        cover.reset();
        EXPECT_EQ(readFile(cib + "/B/D/keep.txt"), "keep");
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(cib + "/B/D/mine.txt"))) << "read from the folder mounted over";
    }
}

// Another folder is bound over the target itself while the walk copies into a folder of it, the
// other folder holding no folder of that name: nothing is written into it, and the run stops
// saying that a folder of the line now lies on another disk rather than asking to check the disk.
TEST_F(RunHoldsDisksTest, TheTargetCoveredWhileCopiedIntoIsSaidCovered) {
    testsupport::TempDir place;
    src = place / "S";
    cib = place / "C";
    const std::string other = place / "Other";
    writeFile(other + "/mine.txt", "mine");
    for (int f = 0; f < 10; ++f) writeFile(src + "/A/" + Name(f), "a " + std::to_string(f));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(cib + "/A")));
    Choose(1);
    class WinLog* log = FreshLog();
    std::unique_ptr<BindMount> cover;
    std::atomic<int> written{0};
    SourceRecord::OnCopyWritten = [&](const FolderItem&) {
        if (++written == 3) cover = std::make_unique<BindMount>(other, cib);
    };
    ASSERT_TRUE(RunToEnd(std::chrono::seconds(60)));
    SourceRecord::OnCopyWritten = {};
    ASSERT_TRUE(cover && cover->Made());
    EXPECT_EQ(rawNames(other), std::set<std::string>{"mine.txt"});
    EXPECT_TRUE(Header().startsWith(Localisation::Txt_Arret())) << Header().toStdString();
    EXPECT_FALSE(CellsSaying(log, Localisation::Txt_DossierRecouvert()).isEmpty()) << "the run did not say why";
}
