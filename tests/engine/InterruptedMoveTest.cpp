#include "EngineTestSupport.h"

#include "common/FatImage.h"
#include "common/HostileWorld.h"
#include "core/RecordedMove.h"
#include "core/LocalizedStrings.h"
#include "log/WinLog.h"
#include "system/MountTable.h"
#include "system/Trash.h"
#include "texts/Localisation.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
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

// Whether a record of a move cut short lies anywhere below the folder, but in a copy not yet placed
// (which a real run removes whole).
bool HoldsRecord(const std::string& top) {
    for (const auto& [path, content] : EveryItem(top)) {
        const std::string folder = path.substr(0, path.rfind('/'));
        if (TemporaryName::Judge(path.substr(path.rfind('/') + 1).c_str()) == TemporaryName::Kind::Interrupted &&
            folder.find("/.~velutra-tmp~") == std::string::npos)
            return true;
    }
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
        // Read with the image in it now: a run forked later shares the notice of the table's change.
        MountTable::Current();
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
    // How many journal lines bear this note.
    static int Noted(JournalNote note) {
        const App& a = app();
        return int(std::count_if(a.LogNote.begin(), a.LogNote.end(), [note](const auto& n) { return n.second == note; }));
    }
    // Whether a line bearing this note holds `path` in a path cell.
    static bool NotedAt(JournalNote note, const QString& path) {
        const App& a = app();
        return std::any_of(a.LogNote.begin(), a.LogNote.end(), [&](const auto& n) {
            return n.second == note && (a.JournCol5[n.first] == path || a.JournCol7[n.first] == path);
        });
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
            const int died = testsupport::DiesAtMoveStep(k, signal, [this] { RunOnWorkerStack(); });
            ASSERT_GE(died, 0);
            held();
            ASSERT_GE(testsupport::DiesAtMoveStep(k, signal, [this] { RunOnWorkerStack(); }), 0);
            held();

            // A copy a killed run left is the simulation's to leave, the real run's to remove.
            writeFile(cib + "/" + testsupport::leftoverName(), "leftover");
            const auto files = [this] { return std::make_pair(FileContents(src), FileContents(cib)); };
            const auto before = files();
            const bool pending = HoldsRecord(src) || HoldsRecord(cib);
            ClearJournal();
            w::ThSimul() = true;
            EXPECT_EQ(RunOnWorkerStack(), QString());
            w::ThSimul() = false;
            EXPECT_EQ(files(), before);
            EXPECT_EQ(Noted(JournalNote::MoveToFinish) > 0, pending);

            ClearJournal();
            w::NbErrRemplAnc() = 0;
            EXPECT_EQ(RunOnWorkerStack(), QString());
            // No failure, conflict or anomaly, and every item with its own date, even one a file
            // system dated anew as it took its name (FAT through FUSE).
            for (const QString& line : Lines()) EXPECT_FALSE(line.section(u'|', 1, 1).contains(u'#')) << Journal();
            EXPECT_EQ(w::NbErrRemplAnc(), 0u) << Journal();
            EXPECT_EQ(Noted(JournalNote::MoveFinished) > 0, pending) << Journal();
            EXPECT_EQ(FileContents(cib).count("leftover"), 0u);
            done();
            ClearJournal();
            EXPECT_EQ(RunOnWorkerStack(), QString());
            EXPECT_TRUE(Lines().empty()) << Journal();
            EXPECT_EQ(w::NbErrRemplAnc(), 0u);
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
            SetDate(cib + "/docs/only1.txt", 1600000000);
            SetDate(cib + "/docs/only2.txt", 1600000100);
            SetDate(cib + "/docs/sub/deep.txt", 1600000200);
        };
        const auto held = [&] { EXPECT_EQ(UsersFiles(cib), targetFiles); };
        const auto done = [&] {
            const std::map<std::string, std::string> docs{{"/a.txt", "a"},       {"/only1.txt", "only1"},
                                                          {"/only2.txt", "only2"}, {"/sub", "/"},
                                                          {"/sub/deep.txt", "deep"}};
            EXPECT_EQ(rawNames(cib), std::set<std::string>{"Docs"});
            EXPECT_EQ(EveryItem(cib + "/Docs"), docs);
            EXPECT_EQ(DateOf(cib + "/Docs/a.txt"), 1700000000);
            EXPECT_EQ(DateOf(cib + "/Docs/only1.txt"), 1600000000);
            EXPECT_EQ(DateOf(cib + "/Docs/only2.txt"), 1600000100);
            EXPECT_EQ(DateOf(cib + "/Docs/sub/deep.txt"), 1600000200);
            EXPECT_EQ(EveryItem(src), mode == 0 ? EveryItem(cib) : (std::map<std::string, std::string>{
                                                                       {"/Docs", "/"}, {"/Docs/a.txt", "a"}}));
        };
        KillAtEveryInstant(signal, make, held, done);
    }

    // A new folder copied by `method` (0 the copy thread, 1 the copy command) and placed.
    void PlaceCopiedFolder(std::int16_t method) {
        w::ThRdGrpSyncMode() = 1;
        w::ThUseCopy() = method;
        const std::map<std::string, std::int64_t> dates{
            {"/New/a.txt", 1600000000}, {"/New/b.txt", 1600000100}, {"/New/sub/c.txt", 1600000200}};
        const auto make = [&] {
            Fresh();
            for (const auto& [path, date] : dates) {
                writeFile(src + path, path);
                SetDate(src + path, date);
            }
            fs::create_directories(cib);
        };
        const auto held = [&] {
            for (const std::string& content : UsersFiles(cib)) EXPECT_EQ(dates.count(content), 1u) << content;
        };
        const auto done = [&] {
            EXPECT_EQ(EveryItem(cib), EveryItem(src));
            for (const auto& [path, date] : dates) EXPECT_EQ(DateOf(cib + path), date) << path;
        };
        KillAtEveryInstant(SIGKILL, make, held, done);
    }

    // The files' contents below a folder, but a record a killed run was still writing.
    static std::multiset<std::string> UsersFiles(const std::string& top) {
        std::multiset<std::string> files = FileContents(top);
        std::erase_if(files, [](const std::string& content) { return content.rfind("velutra move", 0) == 0; });
        return files;
    }

    static std::int64_t DateOf(const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        return st.st_mtim.tv_sec;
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
            std::multiset<std::string> files = UsersFiles(cib);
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

    void EditAfterAKill();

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

// The same on a tmpfs mounted for the test. Needs root.
class InterruptedMoveOnTmpfsTest : public InterruptedMoveTest {
protected:
    void SetUp() override {
        InterruptedMoveTest::SetUp();
        const std::string point = tmp / "tmpfs";
        ::mkdir(point.c_str(), 0755);
        if (::mount("velutra-test", point.c_str(), "tmpfs", 0, "mode=0755") != 0) GTEST_SKIP() << "mounting refused";
        mounted = true;
        root = point;
        MountTable::Current();
    }
    void TearDown() override {
        if (mounted) ::umount2((tmp / "tmpfs").c_str(), MNT_DETACH);
        InterruptedMoveTest::TearDown();
    }
    bool mounted = false;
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

// A two-way case rename killed after change k, then every visible file of the target's folder
// edited by the user keeping its size, in each way of `Save`: the next run keeps each edit with its
// date and takes it to the source (finishing re-dates only a file it can tell is as the move left it).
void InterruptedMoveTest::EditAfterAKill() {
    w::ThRdGrpSyncMode() = 0;
    w::ThRenomCass() = true;
    const std::map<std::string, std::int64_t> files{{"/a.txt", 1600000000}, {"/b.txt", 1600000100}, {"/sub/c.txt", 1600000200}};
    // How a file is saved, left with the date its save gave it but for a date set by hand.
    enum class Save { DatedByHand, BesideAndRenamedOver, InPlaceWithASwapFile };
    const std::pair<Save, const char*> saves[] = {{Save::DatedByHand, "dated by hand"},
                                                  {Save::BesideAndRenamedOver, "beside and renamed over"},
                                                  {Save::InPlaceWithASwapFile, "in place with a swap file"}};
    for (const auto& [save, how] : saves) {
        SCOPED_TRACE(how);
        bool someEdited = false;  // none is in sight while all are held on their way
        int k = 1;
        for (;; ++k) {
            SCOPED_TRACE("killed after change " + std::to_string(k));
            Fresh();
            for (const auto& [path, date] : files)
                for (const std::string& file : {src + "/Docs" + path, cib + "/docs" + path}) {
                    writeFile(file, "old");
                    SetDate(file, date);
                }
            const int died = testsupport::DiesAtMoveStep(k, SIGKILL, [this] { RunOnWorkerStack(); });
            ASSERT_GE(died, 0);
            // Later than anything the killed run did, on a file system that dates to two seconds.
            const std::int64_t later = ::time(nullptr) / 2 * 2 + 60;
            std::map<std::string, std::int64_t> edited;
            std::set<std::string> untold;
            for (const auto& [path, content] : EveryItem(cib)) {
                if (content != "old" || path.find("/.") != std::string::npos) continue;
                const std::string file = cib + path, folder = file.substr(0, file.rfind('/'));
                const std::string beside = folder + "/.save.tmp", swap = folder + "/.swp";
                switch (save) {
                case Save::DatedByHand:
                    writeFile(file, "new");
                    SetDate(file, later);
                    break;
                case Save::BesideAndRenamedOver:
                    writeFile(beside, "new");
                    EXPECT_EQ(::rename(beside.c_str(), file.c_str()), 0) << file;
                    break;
                case Save::InPlaceWithASwapFile:
                    writeFile(swap, "");
                    writeFile(file, "new");
                    fs::remove(swap);
                    break;
                }
                const std::string rel = path.substr(path.find('/', 1));
                edited[rel] = DateOf(file);
                // FAT through FUSE dates no write in place: a save that leaves a file its size and
                // its own date cannot be told from the file it replaced, move or none.
                if (edited[rel] == files.at(rel)) untold.insert(rel);
            }
            someEdited = someEdited || edited.size() > untold.size();
            ClearJournal();
            EXPECT_EQ(RunOnWorkerStack(), QString());
            EXPECT_EQ(rawNames(cib), std::set<std::string>{"Docs"});
            for (const auto& [path, date] : files) {
                if (untold.count(path) != 0) continue;
                const auto edit = edited.find(path);
                for (const std::string& file : {src + "/Docs" + path, cib + "/Docs" + path}) {
                    EXPECT_EQ(testsupport::readFile(file), edit != edited.end() ? "new" : "old") << file;
                    EXPECT_EQ(DateOf(file), edit != edited.end() ? edit->second : date) << file;
                }
            }
            if (died == 0) break;
        }
        EXPECT_GT(k, 10);
        EXPECT_TRUE(someEdited);
    }
}

TEST_F(InterruptedMoveTest, AnEditMadeAfterAKilledMoveIsSynchronised) { EditAfterAKill(); }

TEST_F(InterruptedMoveOnTmpfsTest, AnEditMadeAfterAKilledMoveIsSynchronised) { EditAfterAKill(); }

TEST_F(InterruptedMoveOnFatTest, AnEditMadeAfterAKilledMoveIsSynchronised) { EditAfterAKill(); }

// The same for a folder moved to the trash item by item.
TEST_F(InterruptedMoveTest, AMoveToTheTrashKilledAnywhereIsFinished) { TrashMove(SIGKILL); }

TEST_F(InterruptedMoveOnFatTest, AMoveToTheTrashKilledAnywhereIsFinished) { TrashMove(SIGKILL); }

}  // namespace

namespace {

TEST_F(InterruptedMoveTest, ACopiedFolderPlacedAndKilledAnywhereIsFinishedWithItsDates) {
    PlaceCopiedFolder(1);
    PlaceCopiedFolder(0);
}

TEST_F(InterruptedMoveOnFatTest, ACopiedFolderPlacedAndKilledAnywhereIsFinishedWithItsDates) {
    PlaceCopiedFolder(0);
    PlaceCopiedFolder(1);
}

// A copied folder placed item by item and cut short, into which the user then puts an item of
// the same name by hand: the move cannot be finished, which is said once; the copy's own folder
// then goes with what it still held, and a later run has nothing left to finish.
TEST_F(InterruptedMoveTest, APlacementTheUserGotAheadOfIsSaidOnce) {
    w::ThRdGrpSyncMode() = 1;
    w::ThUseCopy() = 1;
    int met = 0;
    for (int k = 1;; ++k) {
        SCOPED_TRACE("killed after change " + std::to_string(k));
        Fresh();
        writeFile(src + "/New/a.txt", "a");
        writeFile(src + "/New/b.txt", "b");
        SetDate(src + "/New/b.txt", 1600000000);
        fs::create_directories(cib);
        const int died = testsupport::DiesAtMoveStep(k, SIGKILL, [this] { RunOnWorkerStack(); });
        ASSERT_GE(died, 0);
        if (died == 0) break;
        if (!testsupport::onDisk(cib + "/New") || testsupport::onDisk(cib + "/New/b.txt")) continue;
        ++met;
        writeFile(cib + "/New/b.txt", "the user's");
        for (const bool first : {true, false}) {
            ClearJournal();
            EXPECT_EQ(RunOnWorkerStack(), QString());
            EXPECT_EQ(Noted(JournalNote::MoveFailed) > 0, first) << Journal();
            EXPECT_EQ(testsupport::readFile(cib + "/New/b.txt"), "the user's");
        }
        EXPECT_FALSE(HoldsRecord(cib));
    }
    EXPECT_GT(met, 0);
}

// An item held on its way to a new name whose record is damaged, was never this program's, or is
// gone is shown again under a visible name, said, and synchronised; a simulation only says so.
TEST_F(InterruptedMoveTest, AHeldItemNoUsableRecordExplainsIsShownAgain) {
    w::ThRdGrpSyncMode() = 1;
    const std::string held = testsupport::leftoverName(TemporaryName::MakeHeld().toStdString());
    const std::string shown = held.substr(1);
    for (const char* record : {"damaged", "another key", "none"}) {
        SCOPED_TRACE(record);
        Fresh();
        writeFile(src + "/" + held + "/in.txt", "in");
        writeFile(src + "/keep.txt", "keep");
        const std::string name = testsupport::leftoverName(TemporaryName::MakeRecord().toStdString());
        if (std::string(record) == "damaged") writeFile(src + "/" + name, "");
        if (std::string(record) == "another key")
            writeFile(src + "/" + name, testsupport::recordText({{"Docs", held}, {held, "docs"}}, std::string(32, 'k')));
        fs::create_directories(cib);

        // The simulation reads the record as the real run does, and says what it will do.
        ClearJournal();
        w::ThSimul() = true;
        EXPECT_EQ(Run(), QString());
        w::ThSimul() = false;
        EXPECT_TRUE(testsupport::onDisk(src + "/" + held));
        EXPECT_FALSE(testsupport::onDisk(cib + "/" + shown + "/in.txt"));
        EXPECT_TRUE(NotedAt(JournalNote::HeldToShow, P(src + "/" + held))) << Journal();
        EXPECT_EQ(Noted(JournalNote::RecordToRemove) > 0, std::string(record) != "none") << Journal();
        EXPECT_EQ(Noted(JournalNote::MoveToFinish), 0) << Journal();

        // Shown again, it is left out of that run, so that the user renames it on one side first.
        ClearJournal();
        w::NbErrRemplAnc() = 0;
        EXPECT_EQ(Run(), QString());
        EXPECT_EQ(rawNames(src), (std::set<std::string>{shown, "keep.txt"}));
        EXPECT_EQ(rawNames(cib), std::set<std::string>{"keep.txt"});
        EXPECT_TRUE(JournalSays(P(src + "/" + shown))) << Journal();
        EXPECT_GT(Noted(JournalNote::HeldShown), 0) << Journal();
        EXPECT_EQ(Noted(JournalNote::MoveFinished), 0) << Journal();
        EXPECT_GE(w::NbErrRemplAnc(), 1u);

        ClearJournal();
        w::NbErrRemplAnc() = 0;
        EXPECT_EQ(Run(), QString());
        EXPECT_EQ(testsupport::readFile(cib + "/" + shown + "/in.txt"), "in");
        EXPECT_EQ(w::NbErrRemplAnc(), 0u) << Journal();

        ClearJournal();
        EXPECT_EQ(Run(), QString());
        EXPECT_TRUE(Lines().empty()) << Journal();
    }
}

// Records planted in a synchronised folder, in the form an earlier version wrote: a real run obeys
// none, and nothing outside the pair changes.
TEST_F(InterruptedMoveTest, PlantedRecordsMoveNothing) {
    w::ThRdGrpSyncMode() = 1;
    const std::string home = tmp / "home";
    writeFile(home + "/ssh/id", "secret");
    ASSERT_EQ(::chmod((home + "/ssh").c_str(), 0700), 0);
    fs::create_directories(home + "/autostart");
    Fresh();
    writeFile(src + "/a.desktop", "[Desktop Entry]");
    writeFile(src + "/Docs/in.txt", "in");
    fs::create_directory_symlink(home + "/autostart", src + "/lnk");
    fs::create_directories(cib);
    // Mode 0777, its dates, then the steps.
    const auto former = [](const std::vector<std::string>& steps) {
        std::string text;
        for (const char* field : {"16895", "0", "0", "0", "0"}) text += std::string(field) + '\0';
        for (const std::string& field : steps) text += field + '\0';
        return text + "end\n";
    };
    const std::vector<std::vector<std::string>> planted{
        {"a.desktop", home + "/autostart/a.desktop"},  // to an absolute path
        {"a.desktop", "../home/autostart/a.desktop"},  // climbing out
        {"a.desktop", "lnk/a.desktop"},                // through a link the folder holds
        {home + "/ssh", "ssh"},                        // a private folder taken in
        {"Docs", home + "/ssh"},                       // its mode opened
    };
    for (const auto& steps : planted)
        writeFile(src + "/" + testsupport::leftoverName(TemporaryName::MakeRecord().toStdString()), former(steps));
    const auto homeBefore = EveryItem(home);
    struct stat ssh {};
    ClearJournal();
    EXPECT_EQ(Run(), QString());
    EXPECT_EQ(EveryItem(home), homeBefore);
    ASSERT_EQ(::lstat((home + "/ssh").c_str(), &ssh), 0);
    EXPECT_EQ(ssh.st_mode & 07777, 0700u);
    EXPECT_EQ(rawNames(src), (std::set<std::string>{"a.desktop", "Docs", "lnk"}));
    EXPECT_EQ(rawNames(cib), (std::set<std::string>{"a.desktop", "Docs", "lnk"}));
    EXPECT_EQ(Noted(JournalNote::MoveFinished), 0) << Journal();
    EXPECT_EQ(Noted(JournalNote::RecordRemoved), int(planted.size())) << Journal();
}

// A case rename begun on another computer and cut short, on a stick used as the source of "source
// replaces target" with direct deletion: the folder it holds stays, its counterpart is kept, and the
// run says where the move waits.
TEST_F(InterruptedMoveTest, AMoveBegunOnAnotherComputerKeepsWhatItLeadsTo) {
    w::ThRdGrpSyncMode() = 2;
    Fresh();
    const std::string held = testsupport::elsewhereName(TemporaryName::MakeHeld().toStdString());
    const std::string record = testsupport::elsewhereName(TemporaryName::MakeRecord().toStdString());
    writeFile(src + "/keep.txt", "k");
    writeFile(src + "/" + held + "/a.txt", "a");
    writeFile(src + "/" + record, testsupport::recordText({{"Docs", held}, {held, "docs"}}, std::string(32, 'o')));
    writeFile(cib + "/keep.txt", "k");
    writeFile(cib + "/Docs/a.txt", "a");
    writeFile(cib + "/Docs/b.txt", "b");
    writeFile(cib + "/gone.txt", "gone");
    SetDate(src + "/keep.txt", 1700000000);
    SetDate(cib + "/keep.txt", 1700000000);
    for (const bool simulation : {true, false}) {
        SCOPED_TRACE(simulation ? "simulation" : "real run");
        ClearJournal();
        w::ThSimul() = simulation;
        EXPECT_EQ(Run(), QString());
        w::ThSimul() = false;
        EXPECT_EQ(rawNames(cib), (simulation ? std::set<std::string>{"Docs", "gone.txt", "keep.txt"}
                                              : std::set<std::string>{"Docs", "keep.txt"}));
        EXPECT_EQ(rawNames(cib + "/Docs"), (std::set<std::string>{"a.txt", "b.txt"}));
        EXPECT_TRUE(testsupport::onDisk(src + "/" + held + "/a.txt"));
        EXPECT_EQ(Noted(JournalNote::ElsewhereWaits), 1) << Journal();
        EXPECT_TRUE(JournalSays(P(src + "/" + held))) << Journal();
    }
}

}  // namespace

namespace {

// Under another computer's record name, a folder of files, or a file that is no record: the user's
// items, neither copied nor deleted, and said on every run, as other items named like ours are.
TEST_F(InterruptedMoveTest, WhatBearsAnotherComputersRecordNameWithoutBeingOneIsSaid) {
    w::ThRdGrpSyncMode() = 2;
    Fresh();
    const std::string folder = testsupport::elsewhereName(TemporaryName::MakeRecord().toStdString());
    const std::string file = testsupport::elsewhereName(TemporaryName::MakeRecord().toStdString());
    writeFile(src + "/keep.txt", "k");
    writeFile(src + "/" + folder + "/in.txt", "in");
    writeFile(cib + "/" + file, "not a record");
    for (const bool simulation : {true, false, false}) {
        SCOPED_TRACE(simulation ? "simulation" : "real run");
        ClearJournal();
        w::ThSimul() = simulation;
        EXPECT_EQ(Run(), QString());
        w::ThSimul() = false;
        EXPECT_TRUE(JournalSays(P(src + "/" + folder))) << Journal();
        EXPECT_TRUE(JournalSays(P(cib + "/" + file))) << Journal();
        EXPECT_EQ(rawNames(src), (std::set<std::string>{folder, "keep.txt"}));
        EXPECT_EQ(rawNames(cib), (simulation ? std::set<std::string>{file} : std::set<std::string>{file, "keep.txt"}));
    }
}

}  // namespace

namespace {

// A file named like another computer's record of a move of four folders, whose check nobody here
// can verify, with nothing on its way: an item named like the program's own, said as such on
// every run, that keeps no folder from being backed up.
TEST_F(InterruptedMoveTest, AnotherComputersRecordWithNothingInTransitHoldsNothingBack) {
    w::ThRdGrpSyncMode() = 1;
    Fresh();
    const std::vector<std::string> folders{"Documents", "Photos", "Music", "Projects"};
    const std::string record = testsupport::elsewhereName(TemporaryName::MakeRecord().toStdString());
    writeFile(cib + "/" + record,
              testsupport::recordText({{"Documents", "Photos"}, {"Music", "Projects"}}, std::string(32, 'o')));
    for (const std::string& folder : folders) {
        writeFile(src + "/" + folder + "/a.txt", folder);
        writeFile(cib + "/" + folder + "/old.txt", "old");
    }
    for (const std::string run : {"1", "2"}) {
        SCOPED_TRACE("run " + run);
        for (const std::string& folder : folders) writeFile(src + "/" + folder + "/new" + run + ".txt", folder + run);
        ClearJournal();
        w::NbErrRemplAnc() = 0;
        EXPECT_EQ(Run(), QString());
        for (const std::string& folder : folders) {
            EXPECT_EQ(testsupport::readFile(cib + "/" + folder + "/a.txt"), folder);
            EXPECT_EQ(testsupport::readFile(cib + "/" + folder + "/new" + run + ".txt"), folder + run);
        }
        EXPECT_TRUE(testsupport::onDisk(cib + "/" + record));
        EXPECT_TRUE(JournalSays(P(cib + "/" + record))) << Journal();
        EXPECT_EQ(w::NbErrRemplAnc(), 1u) << Journal();
    }
}

// Another computer's move of a folder through a held name, cut short with items on both sides of
// it: what it leads to stays as it stands on both sides, and each name held back is said with its
// path and counted as a problem, on every run.
TEST_F(InterruptedMoveTest, EveryNameAnotherComputersMoveHoldsBackIsSaidAndCounted) {
    w::ThRdGrpSyncMode() = 1;
    Fresh();
    const std::string held = testsupport::elsewhereName(TemporaryName::MakeHeld().toStdString());
    const std::string record = testsupport::elsewhereName(TemporaryName::MakeRecord().toStdString());
    writeFile(cib + "/" + record, testsupport::recordText({{"docs", held}, {held, "Docs"}}, std::string(32, 'o')));
    writeFile(cib + "/" + held + "/a.txt", "a");
    writeFile(cib + "/docs/b.txt", "b");
    writeFile(src + "/Docs/new.txt", "new");
    writeFile(src + "/keep.txt", "k");
    for (const bool simulation : {true, false, false}) {
        SCOPED_TRACE(simulation ? "simulation" : "real run");
        ClearJournal();
        w::NbErrRemplAnc() = 0;
        w::ThSimul() = simulation;
        EXPECT_EQ(Run(), QString());
        w::ThSimul() = false;
        EXPECT_EQ(rawNames(cib), (simulation ? std::set<std::string>{record, held, "docs"}
                                              : std::set<std::string>{record, held, "docs", "keep.txt"}));
        EXPECT_EQ(rawNames(cib + "/docs"), std::set<std::string>{"b.txt"});
        EXPECT_EQ(rawNames(cib + "/" + held), std::set<std::string>{"a.txt"});
        EXPECT_TRUE(NotedAt(JournalNote::ElsewhereWaits, P(cib + "/" + held))) << Journal();
        for (const std::string& path : {cib + "/docs", src + "/Docs"})
            EXPECT_TRUE(NotedAt(JournalNote::NameHeldBack, P(path))) << path << "\n" << Journal();
        EXPECT_EQ(w::NbErrRemplAnc(), 3u) << Journal();
    }
}

// A folder two accounts share (a group's): my case rename there (by a run, or through a held name
// where letter case is ignored) is killed at any instant, another account's run then uses the
// folder, and my next run finishes the move, every file once and no problem. The other run neither
// removes, follows nor shows what my move holds, and says that it waits.
TEST_F(InterruptedMoveTest, AnotherAccountsRunLeavesMyInterruptedMoveToMe) {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as another account needs root";
    w::ThRdGrpSyncMode() = 1;
    w::ThRenomCass() = true;
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
    const std::string theirs = tmp / "theirs";
    writeFile(theirs + "/theirs.txt", "theirs");
    for (const std::string& path : {theirs, theirs + "/theirs.txt"})
        ASSERT_EQ(::chown(path.c_str(), testsupport::kOtherAccount, testsupport::kOtherAccount), 0);
    const std::map<std::string, std::string> docs{
        {"/a.txt", "a"}, {"/only.txt", "only"}, {"/sub", "/"}, {"/sub/deep.txt", "deep"}};
    const std::pair<const char*, std::function<void()>> moves[] = {
        {"a run", [this] { RunOnWorkerStack(); }},
        {"through a held name",
         [this] {
             const int dir = ::open(cib.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
             RenameThroughHeld(dir, "docs", "Docs");
             ::close(dir);
         }},
    };
    for (const auto& [how, move] : moves) {
        SCOPED_TRACE(how);
        int k = 1, held = 0;
        for (;; ++k) {
            SCOPED_TRACE("killed after change " + std::to_string(k));
            Fresh();
            writeFile(src + "/Docs/a.txt", "a");
            writeFile(cib + "/docs/a.txt", "a");
            writeFile(cib + "/docs/only.txt", "only");
            writeFile(cib + "/docs/sub/deep.txt", "deep");
            SetDate(src + "/Docs/a.txt", 1700000000);
            SetDate(cib + "/docs/a.txt", 1700000000);
            ASSERT_EQ(::chown(cib.c_str(), 0, testsupport::kOtherAccount), 0);
            ASSERT_EQ(::chmod(cib.c_str(), 02775), 0);
            const int died = testsupport::DiesAtMoveStep(k, SIGKILL, move);
            ASSERT_GE(died, 0);
            const bool pending = HoldsRecord(cib);
            const auto mine = EveryItem(cib);
            for (const std::string& name : rawNames(cib)) held += TemporaryName::Held(name.c_str());

            const std::string said = testsupport::AsOtherAccount([this, &theirs] {
                src = theirs;
                ClearJournal();
                w::NbErrRemplAnc() = 0;
                const QString result = RunOnWorkerStack();
                return "result:" + result.toStdString() + "\nproblems:" + std::to_string(w::NbErrRemplAnc()) +
                       "\nwaiting:" + std::to_string(Noted(JournalNote::OtherAccountWaits)) + "\n" + Journal();
            });
            ASSERT_EQ(said.rfind("result:\n", 0), 0u) << said;
            // Their run left all of mine as it stood, added its own file, and said that my move waits.
            auto now = EveryItem(cib);
            EXPECT_EQ(now.erase("/theirs.txt"), 1u) << said;
            EXPECT_EQ(now, mine) << said;
            EXPECT_EQ(said.find("waiting:0\n") == std::string::npos, pending) << said;
            EXPECT_EQ(said.find("problems:0\n") != std::string::npos, !pending) << said;

            ClearJournal();
            w::NbErrRemplAnc() = 0;
            EXPECT_EQ(RunOnWorkerStack(), QString());
            EXPECT_EQ(w::NbErrRemplAnc(), 0u) << Journal();
            EXPECT_EQ(Noted(JournalNote::MoveFinished) > 0, pending) << Journal();
            EXPECT_EQ(rawNames(cib), (std::set<std::string>{"Docs", "theirs.txt"}));
            EXPECT_EQ(EveryItem(cib + "/Docs"), docs);
            if (died == 0) break;
        }
        EXPECT_GT(k, 5);
        // A held item met at some instant.
        EXPECT_EQ(held > 0, std::string(how) != "a run");
    }
}

// Each line of a move, of an item it holds and of an item named like ours, in a simulation and in a
// real run: a kind of its own, whose words (in English and in French) are the row's, and path cells
// that hold only the path of the folder or item the line is about.
TEST_F(InterruptedMoveTest, EachMoveLineSaysItsOwnWordsBesideOnlyAPath) {
    LocalizedStrings::SetResourcesFolderOverride(testsupport::sourceResources());
    using Words = QString (*)(const QString&);
    struct Said {
        JournalNote note;
        bool sourceSide;
        std::string path;  // below the pair's source or target folder; "" the folder itself
        Words words;
    };
    struct Case {
        const char* what;
        std::function<bool()> make;  // false: the situation could not be made here
        std::vector<Said> simulated, real;
    };
    const std::string held = testsupport::leftoverName(TemporaryName::MakeHeld().toStdString());
    const std::string elsewhereHeld = testsupport::elsewhereName(TemporaryName::MakeHeld().toStdString());
    const std::string elsewhereRecord = testsupport::elsewhereName(TemporaryName::MakeRecord().toStdString());
    // A case rename of the target's folder cut short after its change k.
    const auto caseRenameKilled = [this](int k) {
        Fresh();
        w::ThRdGrpSyncMode() = 0;
        w::ThRenomCass() = true;
        writeFile(src + "/Docs/a.txt", "a");
        writeFile(cib + "/docs/a.txt", "a");
        writeFile(cib + "/docs/b.txt", "b");
        SetDate(src + "/Docs/a.txt", 1700000000);
        SetDate(cib + "/docs/a.txt", 1700000000);
        return testsupport::DiesAtMoveStep(k, SIGKILL, [this] { RunOnWorkerStack(); }) == 1 && HoldsRecord(cib);
    };
    const Case cases[] = {
        {"a move cut short", [&] { return caseRenameKilled(2); },
         {{JournalNote::MoveToFinish, false, "", &Localisation::Txt_DeplacementEnAttente}},
         {{JournalNote::MoveFinished, false, "", &Localisation::Txt_DeplacementAcheve}}},
        {"a placement cut short that the user got ahead of",
         [&] {
             w::ThRdGrpSyncMode() = 1;
             w::ThUseCopy() = 1;
             for (int k = 1; k < 20; ++k) {
                 Fresh();
                 writeFile(src + "/New/a.txt", "a");
                 writeFile(src + "/New/b.txt", "b");
                 fs::create_directories(cib);
                 if (testsupport::DiesAtMoveStep(k, SIGKILL, [this] { RunOnWorkerStack(); }) != 1) return false;
                 if (testsupport::onDisk(cib + "/New") && !testsupport::onDisk(cib + "/New/b.txt")) {
                     writeFile(cib + "/New/b.txt", "the user's");
                     return true;
                 }
             }
             return false;
         },
         {{JournalNote::MoveToFinish, false, "", &Localisation::Txt_DeplacementEnAttente}},
         {{JournalNote::MoveFailed, false, "", &Localisation::Txt_DeplacementImposs}}},
        {"an item held by a damaged record",
         [&] {
             Fresh();
             w::ThRdGrpSyncMode() = 1;
             writeFile(src + "/" + held + "/in.txt", "in");
             writeFile(src + "/" + testsupport::leftoverName(TemporaryName::MakeRecord().toStdString()), "");
             fs::create_directories(cib);
             return true;
         },
         {{JournalNote::RecordToRemove, true, "", &Localisation::Txt_DeplacementASupprimer},
          {JournalNote::HeldToShow, true, held, &Localisation::Txt_ElementRenduEnAttente}},
         {{JournalNote::RecordRemoved, true, "", &Localisation::Txt_DeplacementIllisible},
          {JournalNote::HeldShown, true, held.substr(1), &Localisation::Txt_ElementRendu}}},
        {"an item held by no record",
         [&] {
             Fresh();
             w::ThRdGrpSyncMode() = 1;
             writeFile(src + "/" + held + "/in.txt", "in");
             fs::create_directories(cib);
             return true;
         },
         {{JournalNote::HeldToShow, true, held, &Localisation::Txt_ElementRenduEnAttente}},
         {{JournalNote::HeldShown, true, held.substr(1), &Localisation::Txt_ElementRendu}}},
        {"another computer's move",
         [&] {
             Fresh();
             w::ThRdGrpSyncMode() = 2;
             writeFile(src + "/keep.txt", "k");
             writeFile(src + "/" + elsewhereHeld + "/a.txt", "a");
             writeFile(src + "/" + elsewhereRecord,
                       testsupport::recordText({{"Docs", elsewhereHeld}, {elsewhereHeld, "docs"}}, std::string(32, 'o')));
             writeFile(cib + "/Docs/a.txt", "a");
             return true;
         },
         {{JournalNote::ElsewhereWaits, true, elsewhereHeld, &Localisation::Txt_DeplacementAilleurs},
          {JournalNote::NameHeldBack, false, "Docs", &Localisation::Txt_NomRetenuAilleurs}},
         {{JournalNote::ElsewhereWaits, true, elsewhereHeld, &Localisation::Txt_DeplacementAilleurs},
          {JournalNote::NameHeldBack, false, "Docs", &Localisation::Txt_NomRetenuAilleurs}}},
        {"a user's item named like our temporary copies",
         [&] {
             Fresh();
             w::ThRdGrpSyncMode() = 1;
             writeFile(src + "/.~velutra-tmp~mine", "mine");
             fs::create_directories(cib);
             return true;
         },
         {{JournalNote::Reserved, true, ".~velutra-tmp~mine", &Localisation::Txt_LogNomReserve}},
         {{JournalNote::Reserved, true, ".~velutra-tmp~mine", &Localisation::Txt_LogNomReserve}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.make()) {
            ADD_FAILURE() << "the situation could not be made";
            continue;
        }
        for (const bool simulation : {true, false}) {
            SCOPED_TRACE(simulation ? "simulation" : "real run");
            const std::vector<Said>& expected = simulation ? c.simulated : c.real;
            if (simulation && expected.empty()) continue;
            ClearJournal();
            w::ThSimul() = simulation;
            EXPECT_EQ(RunOnWorkerStack(), QString());
            w::ThSimul() = false;
            const std::vector<QString> lines = Lines();
            std::size_t next = 0;
            for (int j = 0; j < int(lines.size()); ++j) {
                const auto noted = app().LogNote.find(j);
                const bool move = app().JournCol3[j].contains(WinMain::SymbDeplacement);
                if (noted == app().LogNote.end()) {
                    EXPECT_FALSE(move) << "a move line without its kind: " << lines[size_t(j)].toStdString();
                    continue;
                }
                ASSERT_LT(next, expected.size()) << Journal();
                const Said& said = expected[next++];
                EXPECT_EQ(noted->second, said.note) << lines[size_t(j)].toStdString();
                const std::string& side = said.sourceSide ? src : cib;
                const QString path = P(said.path.empty() ? side : side + "/" + said.path);
                EXPECT_EQ(app().JournCol5[j], said.sourceSide ? path : QString());
                EXPECT_EQ(app().JournCol7[j], said.sourceSide ? QString() : path);
                const QString english = WinLog::JournalWords(j, QStringLiteral("en"));
                const QString french = WinLog::JournalWords(j, QStringLiteral("fr"));
                EXPECT_EQ(english, said.words(QStringLiteral("en")));
                EXPECT_EQ(french, said.words(QStringLiteral("fr")));
                EXPECT_NE(english, french);
                EXPECT_FALSE(english.isEmpty());
            }
            EXPECT_EQ(next, expected.size()) << Journal();
        }
    }
    LocalizedStrings::SetResourcesFolderOverride(QString());
}

}  // namespace
