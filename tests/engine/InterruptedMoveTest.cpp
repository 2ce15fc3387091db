#include "EngineTestSupport.h"

#include "common/FatImage.h"
#include "common/HostileWorld.h"
#include "system/Trash.h"
#include "texts/Localisation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <memory>

using testsupport::EveryItem;
using testsupport::FileContents;
using testsupport::rawNames;
using testsupport::writeFile;
namespace fs = std::filesystem;

namespace {

void SetDate(const std::string& path, std::int64_t seconds) {
    const struct timespec t[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), t, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Whether a record of a move cut short lies anywhere below the folder.
bool HoldsRecord(const std::string& top) {
    for (const auto& [path, content] : EveryItem(top))
        if (TemporaryName::Judge(path.substr(path.rfind('/') + 1).c_str()) == TemporaryName::Kind::Interrupted) return true;
    return false;
}

// Folders are moved item by item: on a FAT image through FUSE, or where renamed folders are
// made to lose their items.
class InterruptedMoveTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        w::MemMargeTps() = 0;
        root = tmp.path();
        if (!UseImage()) {
            emptied = std::make_unique<testsupport::FolderRenamesLoseContents>();
            return;
        }
        if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
        image = std::make_unique<testsupport::FatImage>(tmp.path());
        if (!image->Mounted()) GTEST_SKIP() << "fusefat could not mount an image here";
        root = image->Folder();
    }
    void TearDown() override {
        Trash::ForgetOpened();
        image.reset();
        emptied.reset();
        EngineTest::TearDown();
    }
    virtual bool UseImage() const { return false; }

    bool JournalSays(const QString& words) const {
        for (const QString& line : Lines())
            if (line.contains(words)) return true;
        return false;
    }

    // Names a fresh pair of folders.
    void Fresh() {
        const std::string n = std::to_string(++serial);
        src = tmp / ("S" + n);
        cib = root + "/C" + n;
    }

    // For each instant k, from the first change a move makes on disk to past the last: `make`
    // lays out the folders anew; a run dies by `signal` after change k; the next real run dies
    // after change k of its own; a simulation then removes and loses nothing (it may change a
    // name's case, not remove a leftover copy) and says what awaits; a real run takes the rest
    // up. `held` checks what the disk holds between runs, `done` what it holds at the end.
    void KillAtEveryInstant(int signal, const std::function<void()>& make, const std::function<void()>& held,
                            const std::function<void()>& done) {
        int k = 1;
        for (;; ++k) {
            SCOPED_TRACE("killed after change " + std::to_string(k));
            make();
            const int died = testsupport::DiesAtMoveStep(k, signal, [this] { Run(); });
            ASSERT_GE(died, 0);
            held();
            ASSERT_GE(testsupport::DiesAtMoveStep(k, signal, [this] { Run(); }), 0);
            held();

            // A copy a killed run left is the simulation's to leave, the real run's to remove.
            writeFile(cib + "/" + testsupport::leftoverName(), "leftover");
            const auto files = [this] { return std::make_pair(FileContents(src), FileContents(cib)); };
            const auto before = files();
            const bool pending = HoldsRecord(src) || HoldsRecord(cib);
            ClearJournal();
            w::ThSimul() = true;
            EXPECT_EQ(Run(), QString());
            w::ThSimul() = false;
            EXPECT_EQ(files(), before);
            EXPECT_EQ(JournalSays(Localisation::Txt_DeplacementEnAttente()), pending);

            ClearJournal();
            w::NbErrRemplAnc() = 0;
            EXPECT_EQ(Run(), QString());
            // No failure, conflict or anomaly. Where a file system dates a file anew as it takes
            // its name (FAT through FUSE), a file caught between its rename and its dating keeps
            // the new date, which the run reports as newer than its source.
            for (const QString& line : Lines()) EXPECT_FALSE(line.section(u'|', 1, 1).contains(u'#')) << Journal();
            EXPECT_EQ(JournalSays(Localisation::Txt_DeplacementAcheve()), pending) << Journal();
            EXPECT_EQ(FileContents(cib).count("leftover"), 0u);
            done();
            if (died == 0) break;
        }
        EXPECT_GT(k, 10);
    }

    static std::string Journal() {
        std::string out;
        for (const QString& line : Lines()) out += line.toStdString() + "\n";
        return out;
    }

    // A target folder renamed to the source's letter case, with what only the target holds.
    void CaseRename(std::int16_t mode, int signal) {
        w::ThRdGrpSyncMode() = mode;
        w::ThRenomCass() = true;
        const std::multiset<std::string> targetFiles{"a", "only1", "only2", "deep"};
        const auto make = [&] {
            Fresh();
            writeFile(src + "/Docs/a.txt", "a");
            writeFile(cib + "/docs/a.txt", "a");
            writeFile(cib + "/docs/only1.txt", "only1");
            writeFile(cib + "/docs/only2.txt", "only2");
            writeFile(cib + "/docs/sub/deep.txt", "deep");
            SetDate(src + "/Docs/a.txt", 1700000000);
            SetDate(cib + "/docs/a.txt", 1700000000);
        };
        const auto held = [&] { EXPECT_EQ(FileContents(cib), targetFiles); };
        const auto done = [&] {
            const std::map<std::string, std::string> docs{{"/a.txt", "a"},       {"/only1.txt", "only1"},
                                                          {"/only2.txt", "only2"}, {"/sub", "/"},
                                                          {"/sub/deep.txt", "deep"}};
            EXPECT_EQ(rawNames(cib), std::set<std::string>{"Docs"});
            EXPECT_EQ(EveryItem(cib + "/Docs"), docs);
            EXPECT_EQ(EveryItem(src), mode == 0 ? EveryItem(cib) : (std::map<std::string, std::string>{
                                                                       {"/Docs", "/"}, {"/Docs/a.txt", "a"}}));
        };
        KillAtEveryInstant(signal, make, held, done);
    }

    // "Source replaces target": a folder only the target holds goes to the volume's trash.
    void TrashMove(int signal) {
        w::ThRdGrpSyncMode() = 2;
        const std::string trash = root + "/.Trash-" + std::to_string(::getuid());
        const std::multiset<std::string> oldFiles{"f", "g", "h"};
        const auto make = [&] {
            Trash::ForgetOpened();
            fs::remove_all(trash);
            Fresh();
            writeFile(src + "/keep.txt", "k");
            writeFile(cib + "/keep.txt", "k");
            writeFile(cib + "/Old/f.txt", "f");
            writeFile(cib + "/Old/g.txt", "g");
            writeFile(cib + "/Old/sub/h.txt", "h");
            SetDate(src + "/keep.txt", 1700000000);
            SetDate(cib + "/keep.txt", 1700000000);
            w::DossCibTrash() = FolderItem(QString::fromStdString(trash));
        };
        // What the trash holds but its notes of where items came from.
        const auto trashed = [&] {
            std::multiset<std::string> files;
            for (const std::string& content : FileContents(trash))
                if (content.rfind("[Trash Info]", 0) != 0) files.insert(content);
            return files;
        };
        const auto held = [&] {
            std::multiset<std::string> files = FileContents(cib);
            files.merge(trashed());
            files.erase("k");
            EXPECT_EQ(files, oldFiles);
        };
        // The folder arrives in the trash whole, as one item.
        const auto done = [&] {
            EXPECT_EQ(rawNames(cib), std::set<std::string>{"keep.txt"});
            EXPECT_EQ(trashed(), oldFiles);
            const std::string files = testsupport::onDisk(trash + "/files") ? trash + "/files" : trash;
            const std::set<std::string> items = rawNames(files);
            ASSERT_EQ(items.size(), 1u);
            EXPECT_EQ(FileContents(files + "/" + *items.begin()), oldFiles);
        };
        KillAtEveryInstant(signal, make, held, done);
    }

    std::string root;
    int serial = 0;
    std::unique_ptr<testsupport::FatImage> image;
    std::unique_ptr<testsupport::FolderRenamesLoseContents> emptied;
};

// The same on a FAT image through FUSE, which also ignores letter case. Needs root, the FUSE
// device and the fusefat and dosfstools programs.
class InterruptedMoveOnFatTest : public InterruptedMoveTest {
protected:
    bool UseImage() const override { return true; }
};

// A run killed while it renames a folder to the source's case, or takes such a rename up, loses
// and doubles nothing: a simulation then leaves everything as it stands, a real run finishes it.
TEST_F(InterruptedMoveTest, ACaseRenameKilledAnywhereIsFinished) {
    CaseRename(1, SIGKILL);
    CaseRename(0, SIGTERM);
}

TEST_F(InterruptedMoveOnFatTest, ACaseRenameKilledAnywhereIsFinished) {
    CaseRename(1, SIGKILL);
    CaseRename(0, SIGTERM);
}

// The same for a folder moved to the trash item by item.
TEST_F(InterruptedMoveTest, AMoveToTheTrashKilledAnywhereIsFinished) { TrashMove(SIGKILL); }

TEST_F(InterruptedMoveOnFatTest, AMoveToTheTrashKilledAnywhereIsFinished) { TrashMove(SIGKILL); }

}  // namespace
