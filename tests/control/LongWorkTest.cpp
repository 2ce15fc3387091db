// A folder of many files placed on a FUSE FAT stick that answers every call: the stick loses what a
// renamed folder holds, so the folder is moved into its place item by item, which lasts several of
// the disks' deadlines (shortened here) while each call answers well within one. Such work is no
// silent disk: the run is carried out in full; Stop ends it between two items, and the next run
// finishes the move.

#include "control/RunTestSupport.h"

#include "common/FatImage.h"
#include "common/OwnMountNamespace.h"
#include "common/SlowDisk.h"
#include "common/StoppedDisk.h"
#include "core/RenameNoReplace.h"
#include "framework/DesktopButton.h"
#include "framework/DesktopListBox.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

using testsupport::readFile;
using testsupport::writeFile;

namespace {

constexpr int kFolders = 16;
constexpr int kPerFolder = 25;
constexpr std::chrono::milliseconds kShortDeadline{1500};

std::string Content(int folder, int file) {
    return "photo " + std::to_string(folder) + "/" + std::to_string(file) + std::string(size_t(50 + file), 'p');
}

std::string PhotoPath(const std::string& top, int folder, int file) {
    return top + "/Photos/d" + std::to_string(folder) + "/p" + std::to_string(file) + ".jpg";
}

void MakePhotos(const std::string& top) {
    for (int d = 0; d < kFolders; ++d)
        for (int f = 0; f < kPerFolder; ++f) writeFile(PhotoPath(top, d, f), Content(d, f));
}

// Files under `folder`, folders left out; -1 when one holds other bytes than its source's.
int WholeFiles(const std::string& folder) {
    int whole = 0;
    for (int d = 0; d < kFolders; ++d)
        for (int f = 0; f < kPerFolder; ++f) {
            struct stat st;
            if (::lstat(PhotoPath(folder, d, f).c_str(), &st) != 0) continue;
            if (readFile(PhotoPath(folder, d, f)) != Content(d, f)) return -1;
            ++whole;
        }
    return whole;
}

using testsupport::SlowSteps;

// A stick's FUSE server held back most of the time (stopped, then let go a moment, over and over):
// every call on the stick takes several times longer, each still answered within milliseconds.
class SlowServer {
public:
    explicit SlowServer(pid_t server) : server_(server), pulse_([this] {
        while (on_) {
            ::kill(server_, SIGSTOP);
            std::this_thread::sleep_for(std::chrono::milliseconds(6));
            ::kill(server_, SIGCONT);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }) {}
    ~SlowServer() {
        on_ = false;
        pulse_.join();
        ::kill(server_, SIGCONT);
    }
    SlowServer(const SlowServer&) = delete;
    SlowServer& operator=(const SlowServer&) = delete;

private:
    pid_t server_;
    std::atomic<bool> on_{true};
    std::thread pulse_;
};

}  // namespace

class LongWorkTest : public RunFixture {
protected:
    void TearDown() override {
        SetMoveStepForTests({});
        RunFixture::TearDown();
    }
    static bool SaysSilent(class WinLog* log) {
        const QString silent = Localisation::Txt_DisqueMuet().section(Localisation::InsertionMark(), 0, 0);
        for (int r = 0; r < log->ListBoxLog->RowCount(); ++r)
            if (log->RowWords(r).startsWith(silent)) return true;
        return false;
    }

    // Synchronise pressed, each step of a move slowed; Stop pressed well into the moving of the
    // items, past the record written first, and the run's end waited for. How long it took to end.
    void StopWellIntoTheMove(const char* unmoved, std::chrono::steady_clock::duration& stopping) {
        std::atomic<int> steps{0};
        const SlowSteps slow(&steps);
        w->ActButtSync();
        ASSERT_TRUE(loopUntil([&steps] { return steps.load() >= 60 || !app().SyncEnCours; }, std::chrono::seconds(240)));
        ASSERT_TRUE(app().SyncEnCours) << unmoved;
        const auto pressed = std::chrono::steady_clock::now();
        w->ActButtSync();
        ASSERT_TRUE(loopUntil([] { return !app().SyncEnCours; }, std::chrono::seconds(30)));
        stopping = std::chrono::steady_clock::now() - pressed;
    }

    // A fresh stick as the pair's target, in a folder of its own: the one before it let go first.
    void PlugStick(const std::string& options = "") {
        stick.reset();
        place.emplace();
        stick.emplace(place->path(), options);
        ASSERT_TRUE(stick->Mounted());
        cib = stick->Folder();
    }

    // A run to its end that places the folder in full on the stick, never saying the stick does
    // not answer; the run after it has nothing left to do.
    void RunPlacingInFull(class WinLog* log) {
        ASSERT_TRUE(RunToEnd(std::chrono::seconds(240)));
        EXPECT_TRUE(Header().startsWith(Localisation::Txt_Fin())) << Header().toStdString();
        EXPECT_FALSE(SaysSilent(log));
        EXPECT_EQ(WholeFiles(cib), kFolders * kPerFolder);
        EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'|').toStdString();
        ASSERT_TRUE(RunToEnd(std::chrono::seconds(120)));
        EXPECT_EQ(JournalLength(), 0);
    }

    // The row of the folder's copy that the simulation logged, ticked as the user ticks it (-1: none).
    static int TickFolderLine(class WinLog* log) {
        int row = -1;
        for (int r = 0; r < log->ListBoxLog->RowCount(); ++r)
            if (log->ListBoxLog->CellTextAt(r, 0) != kUndone && log->ListBoxLog->CellTextAt(r, 4).endsWith(QStringLiteral("Photos")))
                row = r;
        if (row < 0) return row;
        log->ListBoxLog->SetCellCheckBoxValueAt(row, 0, true);
        log->TimerCellCheck_Action();
        return row;
    }

    // A run onto the stick, its server slowed in every call: carried out in full, the stick never
    // said not to answer, and no disk call left waiting.
    void RunToEndOnSlowServer(pid_t server, class WinLog* log) {
        {
            const SlowServer slow(server);
            ASSERT_TRUE(RunToEnd(std::chrono::seconds(240)));
        }
        EXPECT_TRUE(Header().startsWith(Localisation::Txt_Fin())) << Header().toStdString();
        EXPECT_FALSE(SaysSilent(log));
        EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'|').toStdString();
        EXPECT_TRUE(loopUntil([] { return RunControl::StillWaiting().isEmpty(); }, std::chrono::seconds(60)));
        EXPECT_EQ(WholeFiles(cib), kFolders * kPerFolder);
    }

    // The mark of a log line done.
    static inline const QString kUndone = QStringLiteral(" ");

    std::optional<testsupport::TempDir> place;
    std::optional<testsupport::FatImage> stick;
};

TEST_F(LongWorkTest, AFolderPlacedItemByItemForSeveralDeadlinesIsCarriedOutInFull) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    MakePhotos(src);
    const testsupport::ShortDeadline shorter(kShortDeadline);
    const SlowSteps slow;
    for (const int useCopy : {3, 1}) {
        SCOPED_TRACE(useCopy == 1 ? "the copy command" : "the program's own copy");
        ASSERT_NO_FATAL_FAILURE(PlugStick());
        Choose(1, useCopy);
        class WinLog* log = FreshLog();
        ASSERT_NO_FATAL_FAILURE(RunPlacingInFull(log));
        stick->Unplug();
    }
}

// Stop pressed while the folder is being moved into its place: the run ends at once as a stopped
// run, every file on the stick whole; the next run is not refused, finishes the move, and the one
// after it has nothing to do.
TEST_F(LongWorkTest, StopDuringAnItemByItemPlacingEndsTheRunAndTheNextRunFinishesIt) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    MakePhotos(src);
    const testsupport::ShortDeadline shorter(kShortDeadline);
    for (const int useCopy : {3, 1}) {
        SCOPED_TRACE(useCopy == 1 ? "the copy command" : "the program's own copy");
        ASSERT_NO_FATAL_FAILURE(PlugStick());
        Choose(1, useCopy);
        class WinLog* log = FreshLog();
        std::chrono::steady_clock::duration stopping{};
        ASSERT_NO_FATAL_FAILURE(StopWellIntoTheMove("the run ended before its folder was placed", stopping));
        EXPECT_LT(stopping, std::chrono::seconds(2));
        EXPECT_TRUE(Header().startsWith(Localisation::Txt_Arret())) << Header().toStdString();
        EXPECT_FALSE(SaysSilent(log));
        const int placed = WholeFiles(cib);
        EXPECT_GE(placed, 0);
        EXPECT_LT(placed, kFolders * kPerFolder);

        dialogs.clear();
        ASSERT_NO_FATAL_FAILURE(RunPlacingInFull(log));
        stick->Unplug();
    }
}

// "Sync log" of the simulation's one line, the folder's copy: carried out in full, and marked done.
TEST_F(LongWorkTest, SyncLogOfAFolderPlacedForSeveralDeadlinesMarksItsLineDone) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    MakePhotos(src);
    const testsupport::ShortDeadline shorter(kShortDeadline);
    ASSERT_NO_FATAL_FAILURE(PlugStick());
    class WinLog* log = FreshLog();
    const SlowSteps slow;
    Choose(1, 3, true);
    ASSERT_TRUE(RunToEnd(std::chrono::seconds(60)));
    const int row = TickFolderLine(log);
    ASSERT_GE(row, 0);
    dialogs.clear();
    ASSERT_TRUE(log->PushButtLogSync->Enabled());
    log->PushButtLogSync->Pressed();
    ASSERT_TRUE(loopUntil([] { return !app().LogSEnCours; }, std::chrono::seconds(240)));
    EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'|').toStdString();
    EXPECT_EQ(log->ListBoxLog->CellTextAt(row, 0), kUndone);
    EXPECT_EQ(log->ListBoxLog->CellTextAt(row, 2), w->TabSymb.value(1) + w->TabSymb.value(6));
    EXPECT_EQ(WholeFiles(cib), kFolders * kPerFolder);
    log->CloseWithoutAsking();
    stick->Unplug();
}

// "Source replaces target" with the trash on: a folder only the stick holds goes to the stick's own
// trash item by item (the stick loses what a renamed folder holds). Stop pressed during that move
// ends the run as a stopped run: the folder is an item the stop interrupted, left to do, never a
// failure; no file is lost on the way; the next run finishes the move into the trash.
TEST_F(LongWorkTest, StopDuringAnItemByItemMoveToTheTrashLeavesItToDoAndTheNextRunFinishesIt) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    struct TrashOn {
        std::int16_t del = app().IndDelTrash, away = app().IndAmovTrash;
        TrashOn() {
            app().IndDelTrash = 1;
            app().IndAmovTrash = 3;  // the volume's own trash
            WinMain()->CheckBoxEffDirectElts->SetValue(false);
        }
        ~TrashOn() {
            app().IndDelTrash = del;
            app().IndAmovTrash = away;
            WinMain()->CheckBoxEffDirectElts->SetValue(true);
        }
    } trashOn;
    const testsupport::ShortDeadline shorter(kShortDeadline);
    writeFile(src + "/keep.txt", "keep");
    ASSERT_NO_FATAL_FAILURE(PlugStick());
    MakePhotos(cib);
    const std::string trashed = cib + "/.Trash-" + std::to_string(::getuid()) + "/files";
    // Every file of the folder whole, wherever it stands: still in place or in the trash.
    const auto everywhere = [&] {
        const int here = WholeFiles(cib), there = WholeFiles(trashed);
        return here < 0 || there < 0 ? -1 : here + there;
    };
    Choose(2);
    class WinLog* log = FreshLog();
    std::chrono::steady_clock::duration stopping{};
    ASSERT_NO_FATAL_FAILURE(StopWellIntoTheMove("the run ended before its folder went to the trash", stopping));
    EXPECT_LT(stopping, std::chrono::seconds(2));
    EXPECT_TRUE(Header().startsWith(Localisation::Txt_Arret())) << Header().toStdString();
    EXPECT_FALSE(SaysSilent(log));
    EXPECT_EQ(w->NbErrRemplAnc, 0u) << "an item a stop interrupts is left to do, not failed";
    EXPECT_EQ(everywhere(), kFolders * kPerFolder);

    dialogs.clear();
    ASSERT_TRUE(RunToEnd(std::chrono::seconds(240)));
    EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'|').toStdString();
    EXPECT_TRUE(Header().startsWith(Localisation::Txt_Fin())) << Header().toStdString();
    EXPECT_EQ(w->NbErrRemplAnc, 0u);
    EXPECT_FALSE(testsupport::onDisk(cib + "/Photos"));
    EXPECT_EQ(WholeFiles(trashed), kFolders * kPerFolder);
    EXPECT_EQ(readFile(cib + "/keep.txt"), "keep");
    log->CloseWithoutAsking();
    stick->Unplug();
}

// A placing stopped halfway (its record left), then the next run on a stick that has grown slow:
// each of its calls answers within milliseconds, the finishing of the move as a whole lasts several
// of the disks' deadlines (shortened here). The next run finishes it in full and never says the
// stick does not answer.
TEST_F(LongWorkTest, TheRunAfterAStoppedPlacingFinishesItOnASlowStickForSeveralDeadlines) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    MakePhotos(src);
    const testsupport::ShortDeadline shorter(kShortDeadline);
    ASSERT_NO_FATAL_FAILURE(PlugStick(testsupport::kUncachedStick));
    const pid_t server = testsupport::FatImage::ServerOf(place->path() + "/fat.img");
    ASSERT_NE(server, 0);
    Choose(1);
    class WinLog* log = FreshLog();
    std::chrono::steady_clock::duration stopping{};
    ASSERT_NO_FATAL_FAILURE(StopWellIntoTheMove("the run ended before its folder was placed", stopping));
    ASSERT_TRUE(Header().startsWith(Localisation::Txt_Arret())) << Header().toStdString();
    ASSERT_LT(WholeFiles(cib), kFolders * kPerFolder);
    ASSERT_TRUE(loopUntil([] { return RunControl::StillWaiting().isEmpty(); }, std::chrono::seconds(60)));

    dialogs.clear();
    log = FreshLog();
    ASSERT_NO_FATAL_FAILURE(RunToEndOnSlowServer(server, log));
    log->CloseWithoutAsking();
    stick->Unplug();
}

// The folder placed onto a stick that is slow in every call it answers (not only in the steps of a
// move), with each copy method: each call answers within milliseconds, the whole work lasts several
// of the disks' deadlines (shortened here). The run is carried out in full and never says the stick
// does not answer.
TEST_F(LongWorkTest, AFolderPlacedOnAStickSlowInEveryCallIsCarriedOutWithEachCopyMethod) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    MakePhotos(src);
    const testsupport::ShortDeadline shorter(kShortDeadline);
    // The program's own copy, then the in-process copy with a deadline of its own.
    for (const int useCopy : {3, 2}) {
        SCOPED_TRACE("copy method " + std::to_string(useCopy));
        ASSERT_NO_FATAL_FAILURE(PlugStick(testsupport::kUncachedStick));
        const pid_t server = testsupport::FatImage::ServerOf(place->path() + "/fat.img");
        ASSERT_NE(server, 0);
        Choose(1, useCopy);
        class WinLog* log = FreshLog();
        dialogs.clear();
        ASSERT_NO_FATAL_FAILURE(RunToEndOnSlowServer(server, log));
        log->CloseWithoutAsking();
        stick->Unplug();
    }
}

// "Sync log" of a folder's copy whose stick stops answering past the disks' deadline just after the
// last step of its placing: "Sync log" is given up on, and once the stick answers the worker left
// waiting completes the placing; its row is then marked done, the folder whole on the stick.
TEST_F(LongWorkTest, SyncLogMarksDoneALinePlacedWholeAfterItsWorkerWasGivenUpOn) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    writeFile(src + "/Photos/a.jpg", "photo a");
    const testsupport::ShortDeadline shorter(kShortDeadline);
    int last = 0;  // the steps of the folder's placing, counted the first time
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "the stick stops after the last step" : "steps counted");
        ASSERT_NO_FATAL_FAILURE(PlugStick());
        class WinLog* log = FreshLog();
        Choose(1, 3, true);
        ASSERT_TRUE(RunToEnd(std::chrono::seconds(60)));
        const int row = TickFolderLine(log);
        ASSERT_GE(row, 0);
        std::atomic<int> steps{0};
        std::optional<testsupport::Stopped> stopped;
        const pid_t server = testsupport::FatImage::ServerOf(*place / "fat.img");
        SetMoveStepForTests([&] {
            if (++steps == last && silent)
                stopped.emplace(server, stick->Folder(), place->path(), kShortDeadline + std::chrono::seconds(3));
        });
        dialogs.clear();
        log->PushButtLogSync->Pressed();
        ASSERT_TRUE(loopUntil([] { return !app().LogSEnCours; }, std::chrono::seconds(60)));
        SetMoveStepForTests({});
        if (!silent) {
            last = steps.load();
            ASSERT_GT(last, 0);
            EXPECT_EQ(log->ListBoxLog->CellTextAt(row, 0), kUndone);
        } else {
            ASSERT_TRUE(stopped && stopped->Holds());
            // Given up on: a box said the stick does not answer.
            EXPECT_EQ(dialogs.size(), 1) << dialogs.join(u'|').toStdString();
            EXPECT_TRUE(loopUntil([] { return RunControl::StillWaiting().isEmpty(); }, std::chrono::seconds(30)));
            EXPECT_TRUE(loopUntil([&] { return log->ListBoxLog->CellTextAt(row, 0) == kUndone; }, std::chrono::seconds(5)));
        }
        EXPECT_EQ(log->ListBoxLog->CellTextAt(row, 2), w->TabSymb.value(1) + w->TabSymb.value(6));
        EXPECT_EQ(readFile(cib + "/Photos/a.jpg"), "photo a");
        stopped.reset();
        log->CloseWithoutAsking();
        stick->Unplug();
    }
}
