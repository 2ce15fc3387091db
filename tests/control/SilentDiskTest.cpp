// A stick whose FUSE server stops (SIGSTOP: every call on its mount then waits, as on a disk that
// stops answering) while a run copies onto it: the window keeps answering; a stick that answers
// within the disks' deadline is waited for and the run carried out in full; otherwise the run ends
// stopped once Stop is pressed or by that deadline, and says which disk; the worker that waits on the
// stick is left waiting, and writes nothing more when the stick answers again.

#include "control/RunTestSupport.h"

#include "common/FatImage.h"
#include "common/FrozenDisk.h"
#include "common/HeldCopyCommand.h"
#include "common/Heartbeat.h"
#include "common/LoopImage.h"
#include "common/OwnMountNamespace.h"
#include "common/SilentStick.h"
#include "common/StoppedDisk.h"
#include "core/TemporaryName.h"
#include "fileops/CopyState.h"
#include "fileops/SourceRecord.h"
#include "framework/DesktopLabel.h"
#include "engine/SyncLevel.h"
#include "framework/DesktopCheckBox.h"
#include "framework/DesktopListBox.h"
#include "framework/DesktopTextField.h"
#include "system/CopyHelper.h"
#include "system/DiskQuery.h"

#include <QDir>
#include <QTimer>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <ctime>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using testsupport::rawNames;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

constexpr int kFiles = 30;
constexpr int kHoldAt = 6;

std::string Content(int i) { return "file " + std::to_string(i) + std::string(size_t(100 + 37 * i), 'x'); }

// A posted event is handled within a second.
bool Answers() {
    bool handled = false;
    QTimer::singleShot(0, qApp, [&handled] { handled = true; });
    return loopUntil([&handled] { return handled; }, std::chrono::seconds(1));
}

}  // namespace

class SilentDiskTest : public RunFixture {
protected:
    void TearDown() override {
        holdCopy = false;  // a worker left held by a test that failed goes on
        SourceRecord::OnCopyWritten = {};
        RunFixture::TearDown();
    }
    // Starts the run and stops the stick's server while the run's third copy is in hand: the worker
    // then waits on the silent stick. `meanwhile` acts with the server stopped, before the copy goes on.
    void RunUntilTheStickStopsAtTheThirdCopy(testsupport::SilentStick& server,
                                             const std::function<void()>& meanwhile = {}) {
        copies = 0;
        heldCopy = false;
        holdCopy = true;
        SourceRecord::OnCopyWritten = [this](const FolderItem&) {
            if (++copies != 3) return;
            heldCopy = true;
            while (holdCopy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        w->ActButtSync();
        ASSERT_TRUE(loopUntil([this] { return heldCopy.load(); }, std::chrono::seconds(60)));
        ASSERT_TRUE(server.Stop());
        if (meanwhile) meanwhile();
        holdCopy = false;
    }
    std::atomic<int> copies{0};
    std::atomic<bool> heldCopy{false}, holdCopy{false};
    // Whether a row of the log says that the disk does not answer, naming the pair's folders in its
    // path cells.
    // With `busy`: that the run was stopped while the disk was busy.
    bool SaysSilent(class WinLog* log, const std::string& disk, bool busy = false) const {
        const QString words = Localisation::Insert(busy ? Localisation::Txt_DisqueOccupe() : Localisation::Txt_DisqueMuet(),
                                                   {QString::fromStdString(disk)});
        for (int r = 0; r < log->ListBoxLog->RowCount(); ++r)
            if (log->RowWords(r) == words) {
                EXPECT_TRUE(log->ListBoxLog->CellTextAt(r, 4).endsWith(QStringLiteral("  ") + QString::fromStdString(src)))
                    << log->ListBoxLog->CellTextAt(r, 4).toStdString();
                EXPECT_TRUE(log->ListBoxLog->CellTextAt(r, 6).endsWith(QStringLiteral("  ") + QString::fromStdString(cib)))
                    << log->ListBoxLog->CellTextAt(r, 6).toStdString();
                return true;
            }
        return false;
    }
};

// Stopped while a copy onto the stick is under way: ended by Stop, and by the run's own deadline.
TEST_F(SilentDiskTest, ARunWhoseDiskStopsAnsweringEndsStoppedAndTheDiskComesBackWithNothingLost) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    // Apart from the mounts other tests make and end meanwhile: what the window makes of a change
    // of the mount table is not what is tested here.
    if (!testsupport::InOwnMountNamespace()) return;
    for (int f = 0; f < kFiles; ++f) writeFile(src + "/f" + std::to_string(f) + ".txt", Content(f));
    for (const bool pressStop : {true, false}) {
        SCOPED_TRACE(pressStop ? "Stop pressed" : "no Stop: the run's deadline");
        testsupport::TempDir place;
        testsupport::FatImage stick(place.path());
        ASSERT_TRUE(stick.Mounted());
        testsupport::SilentStick server(place.path());
        cib = stick.Folder();
        Choose(1);
        class WinLog* log = FreshLog();
        dialogs.clear();

        // The copy in hand is held while the stick's server is stopped, when it waits for a call.
        std::atomic<int> written{0};
        std::atomic<bool> held{false}, hold{true};
        SourceRecord::OnCopyWritten = [&](const FolderItem&) {
            if (++written != kHoldAt) return;
            held = true;
            while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        w->ActButtSync();
        ASSERT_TRUE(loopUntil([&] { return held.load(); }, std::chrono::seconds(60)));
        ASSERT_TRUE(server.Stop());
        hold = false;

        EXPECT_TRUE(Answers());
        if (pressStop) w->ActButtSync();
        // The window answers all along; the run ends without the worker that waits (its disk said
        // not to answer by its deadline).
        const auto end = std::chrono::steady_clock::now() + DiskQuery::kDeadline + std::chrono::seconds(30);
        while (app().SyncEnCours && std::chrono::steady_clock::now() < end) ASSERT_TRUE(Answers());
        ASSERT_FALSE(app().SyncEnCours);
        SourceRecord::OnCopyWritten = {};
        EXPECT_TRUE(Header().startsWith(Localisation::Txt_Arret())) << Header().toStdString();
        // Stopped a moment after the stick went silent: its call had been out for less than the
        // deadline, and the run says it was stopped while the disk was busy.
        EXPECT_TRUE(SaysSilent(log, stick.Folder().substr(stick.Folder().rfind('/') + 1), pressStop));
        EXPECT_FALSE(SaysSilent(log, stick.Folder().substr(stick.Folder().rfind('/') + 1), !pressStop));
        EXPECT_TRUE(Answers());
        // A run started while the worker still waits is refused, with the disk's words; after a
        // Stop, once its call has been out for the deadline: until then it waits, the window live.
        w->L_ThreadSync();
        EXPECT_FALSE(app().SyncEnCours);
        if (pressStop) {
            EXPECT_TRUE(dialogs.isEmpty());
            // Refused once the call has been out for the deadline, as the watch's next ticks see it on a
            // busy machine.
            const auto until = std::chrono::steady_clock::now() + DiskQuery::kDeadline +
                               4 * std::chrono::milliseconds(RunControl::kWatchMs) + std::chrono::seconds(10);
            while (dialogs.isEmpty() && std::chrono::steady_clock::now() < until) ASSERT_TRUE(Answers());
            EXPECT_FALSE(app().SyncEnCours);
        }
        ASSERT_EQ(dialogs.size(), 1);
        EXPECT_TRUE(dialogs[0].contains(QString::fromStdString(stick.Folder().substr(stick.Folder().rfind('/') + 1))))
            << dialogs[0].toStdString();

        // The stick answers again: the worker stops where it is, and every file it holds under
        // a final name is whole.
        server.Resume();
        ASSERT_TRUE(loopUntil([] { return RunControl::StillWaiting().isEmpty(); }, std::chrono::seconds(30)));
        for (const std::string& name : rawNames(cib)) {
            if (TemporaryName::Marked(name.c_str())) continue;
            EXPECT_EQ(readFile(cib + "/" + name), readFile(src + "/" + name)) << name;
        }
        // The next run copies the rest and clears what the last one left under temporary names.
        Choose(1);
        ASSERT_TRUE(RunToEnd(std::chrono::seconds(60)));
        EXPECT_TRUE(Header().startsWith(Localisation::Txt_Fin())) << Header().toStdString();
        EXPECT_EQ(rawNames(cib).size(), size_t(kFiles));
        for (int f = 0; f < kFiles; ++f) {
            const std::string name = "f" + std::to_string(f) + ".txt";
            EXPECT_EQ(readFile(src + "/" + name), Content(f)) << name;
            EXPECT_EQ(readFile(cib + "/" + name), Content(f)) << name;
        }
        // The worker given up on keeps its folders on the stick open for as long as the program
        // lasts: the stick goes as an eject of a busy stick does, and its server with the program.
        EXPECT_TRUE(stick.Unplug(true));
    }
}

// The stick pauses (its server stopped, then let go by a timer), as a USB disk waking from sleep or a
// share on a slow link answers late: at the press of Synchronise, or after the 5th copy of the run; at
// the press also with the source on a second stick that pauses as well. The run is carried out in full
// with no second press, the window answering all the while.
TEST_F(SilentDiskTest, ARunWaitsForADiskThatAnswersLateAndIsCarriedOutInFull) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    using namespace std::chrono_literals;
    struct Case {
        bool atPress;
        std::chrono::milliseconds pause;
        bool bothSides = false;
    };
    for (const Case c : {Case{true, 1500ms}, Case{true, 8000ms}, Case{false, 1500ms}, Case{false, 8000ms},
                         Case{true, 1500ms, true}}) {
        SCOPED_TRACE((c.atPress ? "at the press, " : "after the 5th copy, ") + std::to_string(c.pause.count()) + " ms" +
                     (c.bothSides ? ", both sides" : ""));
        testsupport::TempDir place, sourcePlace;
        testsupport::FatImage stick(place.path(), testsupport::kUncachedStick);
        ASSERT_TRUE(stick.Mounted());
        const pid_t server = testsupport::ServerOf(place.path() + "/fat.img");
        ASSERT_NE(server, 0);
        std::optional<testsupport::FatImage> sourceStick;
        if (c.bothSides) {
            sourceStick.emplace(sourcePlace.path(), testsupport::kUncachedStick);
            ASSERT_TRUE(sourceStick->Mounted());
        }
        // The pair chosen and one run made: the stick works, and the window shows it.
        src = c.bothSides ? sourceStick->Folder() + "/S" : place.path() + "/S";
        cib = stick.Folder();
        writeFile(src + "/seed.txt", "seed");
        Choose(1);
        ASSERT_TRUE(RunToEnd());
        for (int f = 0; f < kFiles; ++f) writeFile(src + "/f" + std::to_string(f) + ".txt", Content(f));
        dialogs.clear();

        std::optional<testsupport::Stopped> stopped, sourceStopped;
        std::atomic<int> written{0};
        std::atomic<bool> held{false}, hold{!c.atPress};
        SourceRecord::OnCopyWritten = [&](const FolderItem&) {
            if (++written != 5) return;
            held = true;
            while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        if (c.bothSides) {
            sourceStopped.emplace(testsupport::ServerOf(sourcePlace.path() + "/fat.img"), sourceStick->Folder(),
                                  sourcePlace.path(), c.pause);
            ASSERT_TRUE(sourceStopped->Holds());
        }
        testsupport::Heartbeat beat;
        if (c.atPress) {
            stopped.emplace(server, stick.Folder(), place.path(), c.pause);
            ASSERT_TRUE(stopped->Holds());
        }
        QTimer::singleShot(0, qApp, [this] { w->ActButtSync(); });
        if (!c.atPress) {
            ASSERT_TRUE(loopUntil([&] { return held.load(); }, std::chrono::seconds(60)));
            stopped.emplace(server, stick.Folder(), place.path(), c.pause);
            EXPECT_TRUE(stopped->Holds());
            hold = false;
        }
        EXPECT_TRUE(loopUntil([] { return app().SyncEnCours; }, std::chrono::seconds(5)));
        EXPECT_TRUE(loopUntil([] { return !app().SyncEnCours; }, std::chrono::seconds(120)));
        EXPECT_LT(beat.Longest(), 1000ms);
        SourceRecord::OnCopyWritten = {};
        stopped.reset();
        sourceStopped.reset();
        EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
        EXPECT_TRUE(Header().startsWith(Localisation::Txt_Fin())) << Header().toStdString();
        EXPECT_EQ(rawNames(cib).size(), size_t(kFiles + 1));
        for (int f = 0; f < kFiles; ++f) {
            const std::string name = "f" + std::to_string(f) + ".txt";
            EXPECT_EQ(readFile(cib + "/" + name), Content(f)) << name;
        }
    }
}

// A stick whose server is held to 2 % of a processor answers every call late, some by seconds: a run
// of 30 files onto it is carried out in full.
TEST_F(SilentDiskTest, ARunOntoAStickHeldToATinyShareOfAProcessorIsCarriedOutInFull) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    testsupport::TempDir place;
    const char* asked = std::getenv("VELUTRA_TEST_STICK_CPU");
    const std::string before = asked ? asked : "";
    ::setenv("VELUTRA_TEST_STICK_CPU", "0.02", 1);
    std::optional<testsupport::FatImage> stick;
    stick.emplace(place.path());
    if (before.empty()) ::unsetenv("VELUTRA_TEST_STICK_CPU");
    else ::setenv("VELUTRA_TEST_STICK_CPU", before.c_str(), 1);
    if (!stick->Mounted()) GTEST_SKIP() << "no stick held to a share of a processor here";
    src = place.path() + "/S";
    cib = stick->Folder();
    for (int f = 0; f < kFiles; ++f) writeFile(src + "/f" + std::to_string(f) + ".txt", Content(f));
    Choose(1);
    ASSERT_TRUE(RunToEnd(std::chrono::minutes(10)));
    EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
    EXPECT_TRUE(Header().startsWith(Localisation::Txt_Fin())) << Header().toStdString();
    for (int f = 0; f < kFiles; ++f) {
        const std::string name = "f" + std::to_string(f) + ".txt";
        EXPECT_EQ(readFile(cib + "/" + name), Content(f)) << name;
    }
}

// Stop (Esc) pressed while a run waits for a disk that has not answered yet: the wait ends at once and
// nothing is run.
TEST_F(SilentDiskTest, StopEndsTheWaitForADiskAndRunsNothing) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    using namespace std::chrono_literals;
    testsupport::TempDir place;
    testsupport::FatImage stick(place.path(), testsupport::kUncachedStick);
    ASSERT_TRUE(stick.Mounted());
    const std::string disk = stick.Folder().substr(stick.Folder().rfind('/') + 1);
    const QString waiting = Localisation::Insert(Localisation::Txt_DisqueAttendu(), {QString::fromStdString(disk)});
    src = place.path() + "/S";
    cib = stick.Folder();
    writeFile(src + "/seed.txt", "seed");
    Choose(1);
    ASSERT_TRUE(RunToEnd());
    writeFile(src + "/new.txt", "new");
    dialogs.clear();
    {
        testsupport::Stopped stopped(testsupport::ServerOf(place.path() + "/fat.img"), stick.Folder(), place.path(),
                                     DiskQuery::kDeadline + 20s);
        ASSERT_TRUE(stopped.Holds());
        testsupport::Heartbeat beat;
        QTimer::singleShot(0, qApp, [this] { w->ActButtSync(); });
        EXPECT_TRUE(loopUntil([&] { return app().SyncEnCours && w->StTextDossCible->Text().startsWith(waiting); }, 5s))
            << w->StTextDossCible->Text().toStdString();
        w->Event_KeyDown(QString(QChar(27)));
        EXPECT_TRUE(loopUntil([] { return !app().SyncEnCours; }, 5s));
        EXPECT_LT(beat.Longest(), 1000ms);
    }
    EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
    EXPECT_TRUE(Header().startsWith(Localisation::Txt_Arret())) << Header().toStdString();
    EXPECT_EQ(rawNames(cib), std::set<std::string>{"seed.txt"});
}

namespace {

void SetDate(const std::string& path, std::time_t seconds) {
    const struct timespec t[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), t, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::time_t DateOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mtim.tv_sec;
}

// Longest a run whose disk stops answering may go on: its deadline, the grace its worker has, and
// a few of the watch's ticks.
std::chrono::milliseconds Deadline() {
    return std::chrono::milliseconds(RunControl::kAnswerMs + RunControl::kGraceMs + 4 * RunControl::kWatchMs);
}

// The event loop turns for that long while the stick stays silent: long enough for a look at it to
// be taken for waiting.
void StaySilent(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    loopUntil([end] { return std::chrono::steady_clock::now() >= end; }, time + std::chrono::seconds(1));
}

}  // namespace

// The copy in hand is being placed on the stick when it stops answering; the run is given up (by
// Stop), the user edits that file or leaves it alone, and the stick answers again: the next two-way
// run keeps the user's file as it is, never taking the placed copy for a newer version.
TEST_F(SilentDiskTest, ACopyPlacedByAWorkerGivenUpOnNeverPassesForANewerVersion) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    // Even: FAT keeps a date to two seconds.
    const std::time_t made = (std::time(nullptr) - 86400) / 2 * 2;
    for (const bool edited : {true, false}) {
        SCOPED_TRACE(edited ? "the file edited meanwhile" : "the file left alone");
        testsupport::TempDir place, source;
        src = source / "S";
        for (int f = 0; f < 10; ++f) {
            writeFile(src + "/f" + std::to_string(f) + ".txt", Content(f));
            SetDate(src + "/f" + std::to_string(f) + ".txt", made);
        }
        testsupport::FatImage stick(place.path());
        ASSERT_TRUE(stick.Mounted());
        testsupport::SilentStick server(place.path());
        cib = stick.Folder();
        Choose(0);
        std::atomic<int> written{0};
        std::atomic<bool> held{false}, hold{true};
        std::string heldName;
        SourceRecord::OnCopyWritten = [&](const FolderItem& copied) {
            if (++written != 3) return;
            heldName = copied.Name().toStdString();
            held = true;
            while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        w->ActButtSync();
        ASSERT_TRUE(loopUntil([&] { return held.load(); }, std::chrono::seconds(60)));
        ASSERT_TRUE(server.Stop());
        hold = false;
        StaySilent(std::chrono::milliseconds(2 * RunControl::kGraceMs));
        w->ActButtSync();
        ASSERT_TRUE(loopUntil([] { return !app().SyncEnCours; }, Deadline()));
        SourceRecord::OnCopyWritten = {};
        ASSERT_FALSE(RunControl::StillWaiting().isEmpty());

        const std::string file = src + "/" + heldName;
        const std::string edit = "the user's edit";
        if (edited) {
            writeFile(file, edit);
            SetDate(file, made + 3600);
        }
        server.Resume();
        ASSERT_TRUE(loopUntil([] { return RunControl::StillWaiting().isEmpty(); }, std::chrono::seconds(30)));

        Choose(0);
        ASSERT_TRUE(RunToEnd(std::chrono::seconds(60)));
        EXPECT_TRUE(Header().startsWith(Localisation::Txt_Fin())) << Header().toStdString();
        EXPECT_EQ(readFile(file), edited ? edit : Content(std::stoi(heldName.substr(1))));
        EXPECT_EQ(DateOf(file), edited ? made + 3600 : made);
        EXPECT_EQ(readFile(cib + "/" + heldName), readFile(file));
        for (int f = 0; f < 10; ++f) {
            const std::string name = "f" + std::to_string(f) + ".txt";
            if (name != heldName) {
                EXPECT_EQ(readFile(cib + "/" + name), Content(f)) << name;
            }
        }
        EXPECT_TRUE(stick.Unplug(true));
    }
}

// A worker that waits on a silent stick: Stop ends its run within two seconds, whatever the disks'
// deadline; once the stick answers, nothing of the run holds it: it is unmounted (not lazily).
TEST_F(SilentDiskTest, StopEndsARunWhoseWorkerWaitsOnASilentStickWithinTwoSeconds) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    for (int f = 0; f < 10; ++f) writeFile(src + "/f" + std::to_string(f) + ".txt", Content(f));
    testsupport::TempDir place;
    testsupport::FatImage stick(place.path());
    ASSERT_TRUE(stick.Mounted());
    testsupport::SilentStick server(place.path());
    cib = stick.Folder();
    Choose(1);
    ASSERT_NO_FATAL_FAILURE(RunUntilTheStickStopsAtTheThirdCopy(server));
    StaySilent(std::chrono::milliseconds(2 * RunControl::kGraceMs));
    ASSERT_TRUE(app().SyncEnCours);
    w->ActButtSync();
    EXPECT_TRUE(loopUntil([] { return !app().SyncEnCours; }, std::chrono::seconds(2)));
    ASSERT_TRUE(loopUntil([] { return !app().SyncEnCours; }, Deadline()));
    SourceRecord::OnCopyWritten = {};
    EXPECT_TRUE(Header().startsWith(Localisation::Txt_Arret())) << Header().toStdString();
    server.Resume();
    ASSERT_TRUE(loopUntil([] { return RunControl::StillWaiting().isEmpty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(::umount2(stick.Folder().c_str(), 0), 0) << std::strerror(errno);
    EXPECT_TRUE(stick.Unplug());
}

// A run given up on while its worker waits on the stick, and the stick answering again: the worker
// unwinds, and the runs after it are guarded as any run is. "Source replaces target" from a source
// found empty (its disk not mounted, say) is refused and the stick's files stay; a run that copies
// afterwards lists and copies every file of its source.
TEST_F(SilentDiskTest, TheRunsAfterOneGivenUpOnAreGuardedAsAnyRun) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    for (int f = 0; f < 10; ++f) writeFile(src + "/f" + std::to_string(f) + ".txt", Content(f));
    testsupport::TempDir place, empty;
    testsupport::FatImage stick(place.path());
    ASSERT_TRUE(stick.Mounted());
    testsupport::SilentStick server(place.path());
    cib = stick.Folder();
    Choose(1);
    ASSERT_NO_FATAL_FAILURE(RunUntilTheStickStopsAtTheThirdCopy(server));
    StaySilent(std::chrono::milliseconds(2 * RunControl::kGraceMs));
    if (app().SyncEnCours) w->ActButtSync();
    ASSERT_TRUE(loopUntil([] { return !app().SyncEnCours; }, Deadline()));
    SourceRecord::OnCopyWritten = {};
    ASSERT_TRUE(Header().startsWith(Localisation::Txt_Arret())) << Header().toStdString();
    server.Resume();
    ASSERT_TRUE(loopUntil([] { return RunControl::StillWaiting().isEmpty(); }, std::chrono::seconds(30)));
    std::set<std::string> placed;
    for (const std::string& name : rawNames(cib))
        if (!TemporaryName::Marked(name.c_str())) placed.insert(name);
    ASSERT_FALSE(placed.empty());

    const std::string full = src;
    src = empty.path();
    Choose(2);
    boxes.clear();
    ASSERT_TRUE(RunToEnd(std::chrono::seconds(60)));
    EXPECT_TRUE(boxes.size() == 1 && boxes[0].contains(QStringLiteral("nothing was deleted")))
        << boxes.join(u'|').toStdString();
    std::set<std::string> kept;
    for (const std::string& name : rawNames(cib))
        if (!TemporaryName::Marked(name.c_str())) kept.insert(name);
    EXPECT_EQ(kept, placed);
    for (const std::string& name : kept) EXPECT_EQ(readFile(cib + "/" + name), readFile(full + "/" + name)) << name;

    src = full;
    Choose(1);
    ASSERT_TRUE(RunToEnd(std::chrono::seconds(60)));
    EXPECT_TRUE(Header().startsWith(Localisation::Txt_Fin())) << Header().toStdString();
    for (int f = 0; f < 10; ++f) {
        const std::string name = "/f" + std::to_string(f) + ".txt";
        EXPECT_EQ(readFile(cib + name), Content(f)) << name;
    }
    EXPECT_TRUE(stick.Unplug(true));
}

// A stick mounted inside the source stops answering while a copy from it is in hand: the run ends
// by the disks' deadline, or within a few seconds of Stop, said with the stick's name, the window
// answering all along; once the stick answers the next run loses nothing.
TEST_F(SilentDiskTest, ARunWaitingOnADiskMountedInsideTheSourceEnds) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    for (const bool pressStop : {true, false}) {
        SCOPED_TRACE(pressStop ? "Stop pressed" : "no Stop: the run's deadline");
        testsupport::TempDir place, source, target;
        src = source / "S";
        cib = target / "C";
        for (int f = 0; f < 4; ++f) writeFile(src + "/a" + std::to_string(f) + ".txt", Content(f));
        ASSERT_EQ(::mkdir(cib.c_str(), 0755), 0);
        testsupport::FatImage stick(place.path(), testsupport::kUncachedStick);
        ASSERT_TRUE(stick.Mounted());
        for (int f = 0; f < 6; ++f) writeFile(stick.Folder() + "/b" + std::to_string(f) + ".txt", Content(f));
        const std::string name = stick.Folder().substr(stick.Folder().rfind('/') + 1);
        const std::string inner = src + "/" + name;
        ASSERT_EQ(::mkdir(inner.c_str(), 0755), 0);
        // Its files are copied one by one, into a folder the target has already.
        ASSERT_EQ(::mkdir((cib + "/" + name).c_str(), 0755), 0);
        ASSERT_EQ(::mount(stick.Folder().c_str(), inner.c_str(), nullptr, MS_MOVE, nullptr), 0);
        // Moved back before the stick goes.
        struct MovedBack {
            std::string from, to;
            bool Move() {
                const std::string at = std::exchange(from, std::string());
                return at.empty() || ::mount(at.c_str(), to.c_str(), nullptr, MS_MOVE, nullptr) == 0;
            }
            ~MovedBack() { Move(); }
        } movedBack{inner, stick.Folder()};
        testsupport::SilentStick server(place.path());
        Choose(1);
        class WinLog* log = FreshLog();

        std::atomic<int> written{0};
        std::atomic<bool> held{false}, hold{true};
        SourceRecord::OnCopyWritten = [&](const FolderItem& copied) {
            if (copied.NativePath().toStdString().rfind(inner + "/", 0) != 0 || ++written != 3) return;
            held = true;
            while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        w->ActButtSync();
        ASSERT_TRUE(loopUntil([&] { return held.load(); }, std::chrono::seconds(60)));
        ASSERT_TRUE(server.Stop());
        hold = false;
        const auto silentSince = std::chrono::steady_clock::now();
        if (pressStop) {
            StaySilent(std::chrono::milliseconds(2 * RunControl::kGraceMs));
            ASSERT_TRUE(app().SyncEnCours);
            w->ActButtSync();
        }
        const auto most = pressStop ? std::chrono::steady_clock::now() + std::chrono::seconds(3) : silentSince + Deadline();
        while (app().SyncEnCours && std::chrono::steady_clock::now() < most) ASSERT_TRUE(Answers());
        ASSERT_FALSE(app().SyncEnCours);
        SourceRecord::OnCopyWritten = {};
        EXPECT_TRUE(Header().startsWith(Localisation::Txt_Arret())) << Header().toStdString();
        EXPECT_TRUE(SaysSilent(log, name, pressStop));

        server.Resume();
        ASSERT_TRUE(loopUntil([] { return RunControl::StillWaiting().isEmpty(); }, std::chrono::seconds(30)));
        Choose(1);
        ASSERT_TRUE(RunToEnd(std::chrono::seconds(60)));
        EXPECT_TRUE(Header().startsWith(Localisation::Txt_Fin())) << Header().toStdString();
        for (int f = 0; f < 4; ++f) EXPECT_EQ(readFile(cib + "/a" + std::to_string(f) + ".txt"), Content(f));
        for (int f = 0; f < 6; ++f) {
            const std::string file = "/" + name + "/b" + std::to_string(f) + ".txt";
            EXPECT_EQ(readFile(src + file), Content(f)) << file;
            EXPECT_EQ(readFile(cib + file), Content(f)) << file;
        }
        // The worker given up on keeps its folders on the stick open: it goes as a busy stick does.
        EXPECT_TRUE(movedBack.Move());
        EXPECT_TRUE(stick.Unplug(true));
    }
}

// The stick stops as the old version of a file goes to make way for its new copy (what the stick
// knows of the file is in the kernel's cache, so only the removal waits); the run is given up and
// the stick answers again. The file is still on the stick, new, and the next two-way run takes it
// for neither deleted nor newer: the user's file stays as it is on both sides.
TEST_F(SilentDiskTest, AFileWhoseOldVersionAWorkerGivenUpOnRemovedIsStillOnTheStick) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    // Even: FAT keeps a date to two seconds.
    const std::time_t made = (std::time(nullptr) - 86400) / 2 * 2;
    for (const bool trashed : {false, true}) {
        SCOPED_TRACE(trashed ? "replaced files trashed" : "replaced files deleted for good");
        testsupport::TempDir place, source;
        src = source / "S";
        for (int f = 0; f < 5; ++f) {
            writeFile(src + "/f" + std::to_string(f) + ".txt", Content(f));
            SetDate(src + "/f" + std::to_string(f) + ".txt", made);
        }
        testsupport::FatImage stick(place.path(), "entry_timeout=600,attr_timeout=600");
        ASSERT_TRUE(stick.Mounted());
        testsupport::SilentStick server(place.path());
        cib = stick.Folder();
        w->CheckBoxEffDirectElts->SetValue(!trashed);
        Choose(0);
        ASSERT_TRUE(RunToEnd(std::chrono::seconds(60)));
        ASSERT_TRUE(Header().startsWith(Localisation::Txt_Fin())) << Header().toStdString() << dialogs.join(u'|').toStdString();

        const std::string file = src + "/f2.txt", edit = "the user's edit";
        writeFile(file, edit);
        SetDate(file, made + 3600);
        std::atomic<bool> held{false}, hold{true};
        SourceRecord::OnCopyWritten = [&](const FolderItem& copied) {
            if (copied.Name() != QLatin1String("f2.txt")) return;
            held = true;
            while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        w->ActButtSync();
        ASSERT_TRUE(loopUntil([&] { return held.load(); }, std::chrono::seconds(60)));
        ASSERT_TRUE(server.Stop());
        hold = false;
        StaySilent(std::chrono::milliseconds(2 * RunControl::kGraceMs));
        if (app().SyncEnCours) w->ActButtSync();
        ASSERT_TRUE(loopUntil([] { return !app().SyncEnCours; }, Deadline()));
        SourceRecord::OnCopyWritten = {};
        server.Resume();
        ASSERT_TRUE(loopUntil([] { return RunControl::StillWaiting().isEmpty(); }, std::chrono::seconds(30)));
        EXPECT_EQ(readFile(cib + "/f2.txt"), edit);
        EXPECT_EQ(DateOf(cib + "/f2.txt"), made + 3600);

        Choose(0);
        ASSERT_TRUE(RunToEnd(std::chrono::seconds(60)));
        EXPECT_TRUE(Header().startsWith(Localisation::Txt_Fin())) << Header().toStdString();
        EXPECT_EQ(readFile(file), edit);
        EXPECT_EQ(DateOf(file), made + 3600);
        EXPECT_EQ(readFile(cib + "/f2.txt"), edit);
        for (const int f : {0, 1, 3, 4}) {
            const std::string name = "/f" + std::to_string(f) + ".txt";
            EXPECT_EQ(readFile(src + name), Content(f)) << name;
            EXPECT_EQ(readFile(cib + name), Content(f)) << name;
        }
        EXPECT_TRUE(stick.Unplug(true));
    }
}

namespace {

// Whether a thread of this process, or of a process it started (a copy command and what that
// starts), waits to write on a frozen file system.
bool WaitsOnFrozenDisk() {
    std::map<std::string, std::string> parents;
    std::vector<std::string> waiting;
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* e = ::readdir(proc)) {
            if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
            const std::string pid = e->d_name, stat = readFile("/proc/" + pid + "/stat");
            const auto close = stat.rfind(')');
            if (close == std::string::npos || close + 4 >= stat.size()) continue;
            parents[pid] = stat.substr(close + 4, stat.find(' ', close + 4) - (close + 4));
            if (DIR* tasks = ::opendir(("/proc/" + pid + "/task").c_str())) {
                bool waits = false;
                while (const dirent* t = ::readdir(tasks))
                    waits = waits || (t->d_name[0] != '.' &&
                                       readFile("/proc/" + pid + "/task/" + t->d_name + "/wchan") == "percpu_rwsem_wait");
                ::closedir(tasks);
                if (waits) waiting.push_back(pid);
            }
        }
        ::closedir(proc);
    }
    const std::string self = std::to_string(::getpid());
    for (std::string pid : waiting)
        for (int up = 0; up < 8 && !pid.empty(); ++up) {
            if (pid == self) return true;
            pid = parents.count(pid) ? parents[pid] : std::string();
        }
    return false;
}


}  // namespace

// Two shares that do not answer (their servers stopped, as a network disk switched off), mounted
// where the run never goes: below a folder the options ignore by name, and below a folder only the
// target holds, which "source completes target" leaves alone. A run that lasts longer than a disk's
// deadline is carried out in full and said finished.
TEST_F(SilentDiskTest, AShareTheRunNeverCallsNeverStopsIt) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    testsupport::TempDir source, target;
    src = source / "S";
    cib = target / "C";
    for (int f = 0; f < 20; ++f) writeFile(src + "/f" + std::to_string(f) + ".txt", Content(f));
    for (int f = 20; f < kFiles; ++f) writeFile(src + "/Docs/f" + std::to_string(f) + ".txt", Content(f));
    ASSERT_EQ(::mkdir((src + "/Backup").c_str(), 0755), 0);
    writeFile(cib + "/Backup/old/kept.txt", "kept");
    // Both sides hold Docs: the walk lists it, rather than copying it whole.
    ASSERT_EQ(::mkdir((cib + "/Docs").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((src + "/Docs/skip").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((src + "/Docs/skip/share").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((cib + "/Backup/old/share").c_str(), 0755), 0);
    const testsupport::SilentShares shares(src + "/Docs/skip/share", cib + "/Backup/old/share");
    ASSERT_TRUE(shares.Holds());

    const bool oldIgnore = w->CheckBoxIgnorElt->Value(), oldFirstLevel = w->CheckBoxPremNiv->Value();
    const QString oldList = w->EditFieldIgnorElt->Text();
    const auto ignore = [this](const QString& list) {
        w->EditFieldIgnorElt->SetText(list);
        WinMainTestAccess::TabIgnorElts(list);
    };
    w->CheckBoxIgnorElt->SetValue(true);
    w->CheckBoxPremNiv->SetValue(false);
    ignore(QStringLiteral("skip"));
    Choose(1);
    // The run is held as it enters Docs, its 20 first files copied, until a disk's deadline and
    // the watch's ticks have passed since it began.
    const auto began = std::chrono::steady_clock::now();
    const auto held = DiskQuery::Deadline() + std::chrono::milliseconds(4 * RunControl::kWatchMs);
    std::atomic<bool> waited{false};
    SyncLevel::OnLevelStart = [&](const FolderItem& folder) {
        if (folder.Name() != QLatin1String("Docs")) return;
        while (std::chrono::steady_clock::now() - began < held) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        waited = true;
    };
    testsupport::Heartbeat beat;
    w->ActButtSync();
    const bool ended = loopUntil([] { return !app().SyncEnCours; }, held + std::chrono::seconds(60));
    SyncLevel::OnLevelStart = nullptr;
    ignore(oldList);
    w->CheckBoxIgnorElt->SetValue(oldIgnore);
    w->CheckBoxPremNiv->SetValue(oldFirstLevel);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(waited.load());
    EXPECT_LT(beat.Longest(), std::chrono::milliseconds(1000));
    EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
    EXPECT_TRUE(Header().startsWith(Localisation::Txt_Fin())) << Header().toStdString();
    for (int f = 0; f < kFiles; ++f) {
        const std::string name = (f < 20 ? "/f" : "/Docs/f") + std::to_string(f) + ".txt";
        EXPECT_EQ(readFile(cib + name), Content(f)) << name;
    }
    EXPECT_EQ(readFile(cib + "/Backup/old/kept.txt"), "kept");
}

// The target on a disk frozen as the 5th copy has written its bytes: it answers every look and takes
// no write. Stop ends the run within two seconds, said with the disk's words; nothing is placed
// half; once the disk takes writes again, nothing of the run holds it, and the next run completes.
TEST_F(SilentDiskTest, StopEndsARunWhoseTargetTakesNoWriteWithinTwoSeconds) {
    if (const std::string missing = testsupport::LoopImage::Missing("ext4"); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    constexpr int kCopies = 10;
    testsupport::TempDir place;
    testsupport::LoopImage disk(place / "disk", "frozen", "ext4");
    ASSERT_TRUE(disk.Mounted());
    src = place / "S";
    cib = disk.Folder() + "/C";
    for (int f = 0; f < kCopies; ++f) writeFile(src + "/f" + std::to_string(f) + ".txt", Content(f));
    ASSERT_EQ(::mkdir(cib.c_str(), 0755), 0);
    Choose(1);
    class WinLog* log = FreshLog();
    std::atomic<int> written{0};
    std::atomic<bool> held{false}, hold{true};
    SourceRecord::OnCopyWritten = [&](const FolderItem&) {
        if (++written != 5) return;
        held = true;
        while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    w->ActButtSync();
    ASSERT_TRUE(loopUntil([&] { return held.load(); }, std::chrono::seconds(60)));
    std::optional<testsupport::Frozen> frozen(std::in_place, disk.Folder());
    ASSERT_TRUE(frozen->Holds());
    hold = false;
    StaySilent(std::chrono::milliseconds(RunControl::kGraceMs));
    ASSERT_TRUE(app().SyncEnCours);
    w->ActButtSync();
    EXPECT_TRUE(loopUntil([] { return !app().SyncEnCours; }, std::chrono::seconds(2)));
    // Whatever the outcome, the disk takes writes again before the test goes on.
    const bool ended = loopUntil([] { return !app().SyncEnCours; }, std::chrono::seconds(5));
    frozen.reset();
    if (!ended) {
        ASSERT_TRUE(loopUntil([] { return !app().SyncEnCours; }, std::chrono::seconds(60)));
    }
    SourceRecord::OnCopyWritten = {};
    EXPECT_TRUE(Header().startsWith(Localisation::Txt_Arret())) << Header().toStdString();
    EXPECT_TRUE(SaysSilent(log, "frozen", true));  // stopped while the disk was busy
    ASSERT_TRUE(loopUntil([] { return RunControl::StillWaiting().isEmpty(); }, std::chrono::seconds(30)));
    for (const std::string& name : rawNames(cib)) {
        if (TemporaryName::Marked(name.c_str())) continue;
        EXPECT_EQ(readFile(cib + "/" + name), readFile(src + "/" + name)) << name;
    }
    // Nothing of the stopped run holds the disk: it is unmounted (not lazily), and plugged in again.
    EXPECT_EQ(::umount2(disk.Folder().c_str(), 0), 0) << std::strerror(errno);
    ASSERT_TRUE(disk.Unplug());
    ASSERT_TRUE(disk.Plug());
    Choose(1);
    ASSERT_TRUE(RunToEnd(std::chrono::seconds(60)));
    EXPECT_TRUE(Header().startsWith(Localisation::Txt_Fin())) << Header().toStdString();
    EXPECT_EQ(rawNames(cib).size(), size_t(kCopies));
    for (int f = 0; f < kCopies; ++f) {
        EXPECT_EQ(readFile(cib + "/f" + std::to_string(f) + ".txt"), Content(f)) << f;
    }
}

// A share that does not answer (its server stopped, as a network disk switched off, of which the
// system keeps nothing), mounted at a folder the run leaves alone: one the options ignore by name (as
// a user leaves out the share mounted in a folder), or one only the target holds, which "source
// completes target" leaves as it is. The second share of each case lies two levels below the
// other such folder. Or they are mounted once the run has begun (as a share is mounted when the
// network comes up), the target's at a folder only the target holds in a folder the run has yet to
// read. A run that lasts longer than a disk's deadline is carried out in full and said finished,
// and no line says that a disk does not answer.
TEST_F(SilentDiskTest, AShareMountedAtAFolderTheRunLeavesAloneNeverStopsIt) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    struct Case {
        const char* what;
        std::string first, second;  // the shares' mount folders, in the source and in the target
        bool duringRun = false;
    };
    for (const Case& c : {Case{"at the ignored folder", "/Docs/skip", "/Backup/old/share"},
                          Case{"at the target's own folder", "/Docs/skip/share", "/Backup/old"},
                          Case{"once the run has begun", "/Docs/skip", "/Backup/Inner/old", true}}) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir source, target;
        src = source / "S";
        cib = target / "C";
        for (int f = 0; f < 20; ++f) writeFile(src + "/f" + std::to_string(f) + ".txt", Content(f));
        for (int f = 20; f < kFiles; ++f) writeFile(src + "/Docs/f" + std::to_string(f) + ".txt", Content(f));
        // Both sides hold Docs and Backup: the walk lists them, rather than copying them whole.
        for (const std::string& folder : {src + "/Backup/Inner", cib + "/Docs", src + c.first, cib + c.second})
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
        std::optional<testsupport::SilentShares> shares;
        if (!c.duringRun) {
            shares.emplace(src + c.first, cib + c.second, testsupport::kUncachedStick);
            ASSERT_TRUE(shares->Holds());
        }
        // Mounted once the run has begun: as it enters Backup, before it reads the folders there.
        std::atomic<bool> entered{false}, mounted{false};

        const bool oldIgnore = w->CheckBoxIgnorElt->Value(), oldFirstLevel = w->CheckBoxPremNiv->Value();
        const QString oldList = w->EditFieldIgnorElt->Text();
        const auto ignore = [this](const QString& list) {
            w->EditFieldIgnorElt->SetText(list);
            WinMainTestAccess::TabIgnorElts(list);
        };
        w->CheckBoxIgnorElt->SetValue(true);
        w->CheckBoxPremNiv->SetValue(false);
        ignore(QStringLiteral("skip"));
        Choose(1);
        class WinLog* log = FreshLog();
        // The run is held as it enters Docs until a disk's deadline and the watch's ticks have
        // passed since it began.
        const auto began = std::chrono::steady_clock::now();
        const auto held = DiskQuery::Deadline() + std::chrono::milliseconds(4 * RunControl::kWatchMs);
        SyncLevel::OnLevelStart = [&](const FolderItem& folder) {
            if (c.duringRun && folder.Name() == QLatin1String("Backup")) {
                entered = true;
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (!mounted && std::chrono::steady_clock::now() < end)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (folder.Name() != QLatin1String("Docs")) return;
            while (std::chrono::steady_clock::now() - began < held) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        };
        testsupport::Heartbeat beat;
        w->ActButtSync();
        if (c.duringRun) {
            const bool reached = loopUntil([&] { return entered.load(); }, std::chrono::seconds(30));
            if (reached) shares.emplace(src + c.first, cib + c.second, testsupport::kUncachedStick);
            mounted = true;
            EXPECT_TRUE(reached && shares->Holds());
        }
        const bool ended = loopUntil([] { return !app().SyncEnCours; }, held + std::chrono::seconds(60));
        SyncLevel::OnLevelStart = nullptr;
        ignore(oldList);
        w->CheckBoxIgnorElt->SetValue(oldIgnore);
        w->CheckBoxPremNiv->SetValue(oldFirstLevel);
        ASSERT_TRUE(ended);
        EXPECT_LT(beat.Longest(), std::chrono::milliseconds(1000));
        EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
        EXPECT_TRUE(Header().startsWith(Localisation::Txt_Fin())) << Header().toStdString();
        const QString silentWords = Localisation::Txt_DisqueMuet().section(Localisation::InsertionMark(), 0, 0);
        for (int r = 0; r < log->ListBoxLog->RowCount(); ++r)
            EXPECT_FALSE(log->RowWords(r).startsWith(silentWords)) << log->RowWords(r).toStdString();
        for (int f = 0; f < kFiles; ++f) {
            const std::string name = (f < 20 ? "/f" : "/Docs/f") + std::to_string(f) + ".txt";
            EXPECT_EQ(readFile(cib + name), Content(f)) << name;
        }
        // A worker that the shares held lets them go once they answer.
        shares.reset();
        ASSERT_TRUE(loopUntil([] { return RunControl::StillWaiting().isEmpty(); }, std::chrono::seconds(30)));
    }
}


// A run that copies with "cp -a" onto a stick whose server stops: as cp begins to copy, or once cp
// has copied and before its copy is put in place; or from a stick that stops as cp begins to read
// it. The window answers all along, the run is given up by the disks' deadline, said with the
// stick's name, as with the program's own copy; once the stick answers again the next run completes.
TEST_F(SilentDiskTest, ARunCopyingWithTheCopyCommandOntoAStickThatStopsAnsweringIsGivenUpByTheDeadline) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    using namespace std::chrono_literals;
    const std::string home = src, away = cib;
    struct Case {
        const char* what;
        bool fromStick, beforeCopying;
    };
    for (const Case c : {Case{"onto the stick, as cp begins to copy", false, true},
                         Case{"onto the stick, once cp has copied", false, false},
                         Case{"from the stick, as cp begins to copy", true, true}}) {
        SCOPED_TRACE(c.what);
        const bool beforeCopying = c.beforeCopying;
        testsupport::TempDir place, commandFolder;
        testsupport::FatImage stick(place.path(), testsupport::kUncachedStick);
        ASSERT_TRUE(stick.Mounted());
        const std::string disk = stick.Folder().substr(stick.Folder().rfind('/') + 1);
        src = c.fromStick ? stick.Folder() : home;
        cib = c.fromStick ? away + "/" + disk : stick.Folder();
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(cib)));
        for (int f = 0; f < 5; ++f) writeFile(src + "/f" + std::to_string(f) + ".txt", Content(f));
        testsupport::HeldCopyCommand command(commandFolder.path());
        command.Hold(beforeCopying);
        Choose(1, 1);
        class WinLog* log = FreshLog();
        dialogs.clear();
        w->ActButtSync();
        ASSERT_TRUE(loopUntil([&] { return command.Held(beforeCopying); }, 60s));
        bool ended = false;
        {
            // Its server goes on again at the latest well after the deadline, so a window it holds is
            // let go and the test goes on.
            testsupport::Stopped stopped(testsupport::ServerOf(place.path() + "/fat.img"), stick.Folder(), place.path(),
                                         Deadline() + 15s);
            ASSERT_TRUE(stopped.Holds());
            testsupport::Heartbeat beat;
            command.Go(beforeCopying);
            // Given up by the deadline of the call the command holds, as the watch sees it on a busy machine.
            ended = loopUntil([] { return !app().SyncEnCours; },
                              Deadline() + 4 * std::chrono::milliseconds(RunControl::kWatchMs) + 10s);
            EXPECT_LT(beat.Longest(), 1000ms);
            EXPECT_TRUE(ended);
            if (ended) {
                EXPECT_TRUE(Header().startsWith(Localisation::Txt_Arret())) << Header().toStdString();
                QString rows;
                for (int r = 0; r < log->ListBoxLog->RowCount(); ++r) rows += log->RowWords(r) + u'\n';
                EXPECT_TRUE(SaysSilent(log, disk)) << rows.toStdString();
            }
        }
        ASSERT_TRUE(loopUntil([] { return !app().SyncEnCours; }, 60s));
        ASSERT_TRUE(loopUntil([] { return RunControl::StillWaiting().isEmpty(); }, 30s));
        // The next run (cp not held) completes.
        ASSERT_TRUE(RunToEnd(60s));
        EXPECT_TRUE(Header().startsWith(Localisation::Txt_Fin())) << Header().toStdString();
        for (int f = 0; f < 5; ++f) {
            const std::string name = "/f" + std::to_string(f) + ".txt";
            EXPECT_EQ(readFile(cib + name), Content(f)) << name;
        }
        // What the given-up copy left under a temporary name has gone with that run.
        EXPECT_EQ(rawNames(cib).size(), 5u);
        src = home;
        EXPECT_TRUE(stick.Unplug(true));
    }
}

// A run that copies with "cp -a" onto a disk frozen as cp begins to copy: cp waits on the disk for
// as long as it takes no write, and no signal ends it meanwhile. Stop ends the run within two
// seconds, said with the disk's words, the window answering all along; once the disk takes writes
// again nothing of the run holds it, and the next run completes.
TEST_F(SilentDiskTest, StopEndsARunCopyingWithTheCopyCommandOntoADiskThatTakesNoWriteWithinTwoSeconds) {
    if (const std::string missing = testsupport::LoopImage::Missing("ext4"); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    using namespace std::chrono_literals;
    constexpr int kCopies = 5;
    testsupport::TempDir place, commandFolder;
    testsupport::LoopImage disk(place / "disk", "frozen", "ext4");
    ASSERT_TRUE(disk.Mounted());
    src = place / "S";
    cib = disk.Folder() + "/C";
    for (int f = 0; f < kCopies; ++f) writeFile(src + "/f" + std::to_string(f) + ".txt", Content(f));
    ASSERT_EQ(::mkdir(cib.c_str(), 0755), 0);
    std::optional<testsupport::HeldCopyCommand> command(std::in_place, commandFolder.path());
    command->Hold(true);
    Choose(1, 1);
    class WinLog* log = FreshLog();
    w->ActButtSync();
    ASSERT_TRUE(loopUntil([&] { return command->Held(true); }, 60s));
    {
        // Thawed well after the run should have ended, so a window held meanwhile is let go.
        testsupport::Frozen frozen(disk.Folder(), Deadline() + 15s);
        ASSERT_TRUE(frozen.Holds());
        testsupport::Heartbeat beat;
        command->Go(true);
        ASSERT_TRUE(loopUntil(WaitsOnFrozenDisk, Deadline()));
        ASSERT_TRUE(app().SyncEnCours);
        QTimer::singleShot(0, qApp, [this] { w->ActButtSync(); });
        EXPECT_TRUE(loopUntil([] { return !app().SyncEnCours; }, 2s));
        EXPECT_LT(beat.Longest(), 1000ms);
    }
    ASSERT_TRUE(loopUntil([] { return !app().SyncEnCours; }, 60s));
    EXPECT_TRUE(Header().startsWith(Localisation::Txt_Arret())) << Header().toStdString();
    EXPECT_TRUE(SaysSilent(log, "frozen", true));  // stopped while the disk was busy
    ASSERT_TRUE(loopUntil([] { return RunControl::StillWaiting().isEmpty(); }, 30s));
    command.reset();
    for (const std::string& name : rawNames(cib)) {
        if (TemporaryName::Marked(name.c_str())) continue;
        EXPECT_EQ(readFile(cib + "/" + name), readFile(src + "/" + name)) << name;
    }
    // Nothing of the stopped run holds the disk: it is unmounted (not lazily), and plugged in again.
    ASSERT_TRUE(loopUntil([this] { return !w->ShellCopy->IsRunning(); }, 30s));
    EXPECT_EQ(::umount2(disk.Folder().c_str(), 0), 0) << std::strerror(errno);
    ASSERT_TRUE(disk.Unplug());
    ASSERT_TRUE(disk.Plug());
    ASSERT_TRUE(RunToEnd(60s));
    EXPECT_TRUE(Header().startsWith(Localisation::Txt_Fin())) << Header().toStdString();
    for (int f = 0; f < kCopies; ++f) EXPECT_EQ(readFile(cib + "/f" + std::to_string(f) + ".txt"), Content(f)) << f;
}

// A copy command that works on, in small steps, for longer than the disks' deadline before it has
// copied (a large file onto a slow disk): a command that works is no disk that does not answer, and
// the run is carried out in full.
TEST_F(SilentDiskTest, ARunWhoseCopyCommandWorksForLongerThanTheDeadlineIsCarriedOutInFull) {
    using namespace std::chrono_literals;
    testsupport::TempDir commandFolder;
    const std::string program = commandFolder / "cp";
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Deadline()).count() + 1;
    writeFile(program, "#!/bin/sh\n"
                       "end=$(( $(date +%s) + " + std::to_string(seconds) + " ))\n"
                       "while [ \"$(date +%s)\" -lt \"$end\" ]; do sleep 0.2; done\n"
                       "exec /bin/cp \"$@\"\n");
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    EnsureCopyMembers(*w);
    struct Command {
        explicit Command(const std::string& program) {
            TheCopyState().shellHelper = std::make_unique<CopyHelper>(*WinMain()->ShellCopy, QString::fromStdString(program));
        }
        ~Command() { TheCopyState().shellHelper = std::make_unique<CopyHelper>(*WinMain()->ShellCopy); }
    } command(program);
    writeFile(src + "/f0.txt", Content(0));
    Choose(1, 1);
    class WinLog* log = FreshLog();
    ASSERT_TRUE(RunToEnd(Deadline() + 60s));
    EXPECT_TRUE(Header().startsWith(Localisation::Txt_Fin())) << Header().toStdString();
    const QString silent = Localisation::Txt_DisqueMuet().section(Localisation::InsertionMark(), 0, 0);
    for (int r = 0; r < log->ListBoxLog->RowCount(); ++r)
        EXPECT_FALSE(log->RowWords(r).startsWith(silent)) << log->RowWords(r).toStdString();
    EXPECT_EQ(readFile(cib + "/f0.txt"), Content(0));
}

// The target on a disk frozen before the run: the first thing the run would write there is the
// removal of a copy an earlier run of the program left under its temporary name, as the walk lists
// the target's top. Stop ends the run within two seconds, said with the disk's words, the window
// answering all along; once the disk takes writes again the next run clears the leftover and
// completes.
TEST_F(SilentDiskTest, StopEndsARunWhoseRemovalOfALeftoverWaitsOnADiskThatTakesNoWrite) {
    if (const std::string missing = testsupport::LoopImage::Missing("ext4"); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    using namespace std::chrono_literals;
    testsupport::TempDir place;
    testsupport::LoopImage disk(place / "disk", "frozen", "ext4");
    ASSERT_TRUE(disk.Mounted());
    src = place / "S";
    cib = disk.Folder() + "/C";
    for (int f = 0; f < 5; ++f) writeFile(src + "/f" + std::to_string(f) + ".txt", Content(f));
    // Left by this process's earlier work: the next run takes it for a leftover.
    const std::string leftover = cib + "/" + TemporaryName::Make().toStdString();
    writeFile(leftover, "half a copy");
    Choose(1);
    class WinLog* log = FreshLog();
    {
        // Thawed well after the run should have ended, so a test that fails goes on.
        testsupport::Frozen frozen(disk.Folder(), Deadline() + 15s);
        ASSERT_TRUE(frozen.Holds());
        testsupport::Heartbeat beat;
        w->ActButtSync();
        ASSERT_TRUE(loopUntil(WaitsOnFrozenDisk, Deadline()));
        ASSERT_TRUE(app().SyncEnCours);
        QTimer::singleShot(0, qApp, [this] { w->ActButtSync(); });
        EXPECT_TRUE(loopUntil([] { return !app().SyncEnCours; }, 2s)) << testsupport::ThreadsOf(::getpid());
        EXPECT_LT(beat.Longest(), 1000ms);
    }
    ASSERT_TRUE(loopUntil([] { return !app().SyncEnCours; }, 60s));
    EXPECT_TRUE(Header().startsWith(Localisation::Txt_Arret())) << Header().toStdString();
    EXPECT_TRUE(SaysSilent(log, "frozen", true));  // stopped while the disk was busy
    ASSERT_TRUE(loopUntil([] { return RunControl::StillWaiting().isEmpty(); }, 30s));
    ASSERT_TRUE(RunToEnd(60s));
    EXPECT_TRUE(Header().startsWith(Localisation::Txt_Fin())) << Header().toStdString();
    EXPECT_EQ(rawNames(cib).size(), 5u);
    for (int f = 0; f < 5; ++f) EXPECT_EQ(readFile(cib + "/f" + std::to_string(f) + ".txt"), Content(f)) << f;
}

// A stick that stops answering while a copy onto it is in hand, and is then ejected as a busy stick
// is (umount -l: it leaves the mount table at once, and what still has it open goes on waiting on
// it). The run ends stopped, by itself or by Stop, and its lines name the stick: none says that
// another disk (the one its mount folder lies on now) does not answer.
TEST_F(SilentDiskTest, AStickEjectedWhileTheRunWaitsOnItIsTheDiskItsLinesName) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    using namespace std::chrono_literals;
    for (int f = 0; f < 10; ++f) writeFile(src + "/f" + std::to_string(f) + ".txt", Content(f));
    testsupport::TempDir place;
    testsupport::FatImage stick(place.path());
    ASSERT_TRUE(stick.Mounted());
    const QString disk = QString::fromStdString(stick.Folder().substr(stick.Folder().rfind('/') + 1));
    testsupport::SilentStick server(place.path());
    cib = stick.Folder();
    Choose(1);
    class WinLog* log = FreshLog();
    ASSERT_NO_FATAL_FAILURE(RunUntilTheStickStopsAtTheThirdCopy(server, [&] { ASSERT_TRUE(stick.Unplug(true)); }));
    StaySilent(std::chrono::milliseconds(2 * RunControl::kGraceMs));
    if (app().SyncEnCours) w->ActButtSync();
    ASSERT_TRUE(loopUntil([] { return !app().SyncEnCours; }, Deadline()));
    SourceRecord::OnCopyWritten = {};
    EXPECT_TRUE(Header().startsWith(Localisation::Txt_Arret())) << Header().toStdString();
    const QString silent = Localisation::Txt_DisqueMuet().section(Localisation::InsertionMark(), 0, 0);
    bool named = false;
    for (int r = 0; r < log->ListBoxLog->RowCount(); ++r) {
        const QString words = log->RowWords(r);
        named = named || words.contains(disk);
        if (words.startsWith(silent)) {
            EXPECT_TRUE(words.contains(disk)) << words.toStdString();
        }
    }
    EXPECT_TRUE(named);
    server.Resume();
    ASSERT_TRUE(loopUntil([] { return RunControl::StillWaiting().isEmpty(); }, 30s));
}

// The sound of a copied file is on, and the first copy of the session is made by a run's worker
// (which readies the sounds); a later run is given up while its worker waits on a stick, and the
// stick answers again: the worker unwinds, and the next run starts and completes.
TEST_F(SilentDiskTest, OnceTheStickAnswersTheRunAfterOneGivenUpStartsWithTheCopySoundOn) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    using namespace std::chrono_literals;
    struct SoundOn {
        const bool was = app().SfCopiDel;
        SoundOn() { app().SfCopiDel = true; }
        ~SoundOn() { app().SfCopiDel = was; }
    } sound;
    for (int f = 0; f < 10; ++f) writeFile(src + "/f" + std::to_string(f) + ".txt", Content(f));
    Choose(1);
    ASSERT_TRUE(RunToEnd(60s));
    ASSERT_TRUE(Header().startsWith(Localisation::Txt_Fin())) << Header().toStdString();

    testsupport::TempDir place;
    testsupport::FatImage stick(place.path());
    ASSERT_TRUE(stick.Mounted());
    testsupport::SilentStick server(place.path());
    cib = stick.Folder();
    Choose(1);
    ASSERT_NO_FATAL_FAILURE(RunUntilTheStickStopsAtTheThirdCopy(server));
    StaySilent(std::chrono::milliseconds(2 * RunControl::kGraceMs));
    if (app().SyncEnCours) w->ActButtSync();
    ASSERT_TRUE(loopUntil([] { return !app().SyncEnCours; }, Deadline()));
    SourceRecord::OnCopyWritten = {};
    ASSERT_TRUE(Header().startsWith(Localisation::Txt_Arret())) << Header().toStdString();
    server.Resume();
    EXPECT_TRUE(loopUntil([] { return RunControl::StillWaiting().isEmpty(); }, 30s));
    dialogs.clear();
    ASSERT_TRUE(RunToEnd(60s));
    EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
    EXPECT_TRUE(Header().startsWith(Localisation::Txt_Fin())) << Header().toStdString();
    for (int f = 0; f < 10; ++f) EXPECT_EQ(readFile(cib + "/f" + std::to_string(f) + ".txt"), Content(f)) << f;
    EXPECT_TRUE(stick.Unplug(true));
}

// Stop pressed a moment after the stick stopped answering (its call out for less than the deadline),
// then Synchronise pressed again: that start waits, the window live, for the stopped run's worker.
// Left alone, it runs onto the stick once the stick answers. But where the user meanwhile points the
// target at another folder, where a file of their own stands, and never presses Synchronise for it, no
// run is made into that folder: "source replaces target" would delete the user's file on the strength
// of a press made for the stick.
TEST_F(SilentDiskTest, AStartThatWaitsForAStoppedRunsWorkerNeverRunsAPairChosenAfterThePress) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    for (int f = 0; f < 10; ++f) writeFile(src + "/f" + std::to_string(f) + ".txt", Content(f));
    for (const bool otherTarget : {false, true}) {
        SCOPED_TRACE(otherTarget ? "another target chosen meanwhile" : "the pair left as pressed");
        testsupport::TempDir place, other;
        testsupport::FatImage stick(place.path());
        ASSERT_TRUE(stick.Mounted());
        testsupport::SilentStick server(place.path());
        cib = stick.Folder();
        Choose(2);
        ASSERT_NO_FATAL_FAILURE(RunUntilTheStickStopsAtTheThirdCopy(server));
        StaySilent(std::chrono::milliseconds(2 * RunControl::kGraceMs));
        ASSERT_TRUE(app().SyncEnCours);
        w->ActButtSync();
        ASSERT_TRUE(loopUntil([] { return !app().SyncEnCours; }, std::chrono::seconds(2)));
        SourceRecord::OnCopyWritten = {};
        ASSERT_TRUE(RunControl::StillBusy());
        dialogs.clear();
        w->ActButtSync();
        EXPECT_FALSE(app().SyncEnCours);

        const std::string own = other / "own.txt";
        writeFile(own, "the user's own");
        if (otherTarget) {
            w->ActButtCible(FolderItem(QString::fromStdString(other.path())));
            ASSERT_TRUE(loopUntil([&] { return w->DossierCible.NativePath() == QString::fromStdString(other.path()); },
                                  std::chrono::seconds(10)));
        }
        server.Resume();
        ASSERT_TRUE(loopUntil([] { return RunControl::StillWaiting().isEmpty(); }, std::chrono::seconds(30)));
        // A start still waiting then begins within a few of the watch's ticks, and ends.
        const bool began = loopUntil([] { return app().SyncEnCours; }, std::chrono::milliseconds(8 * RunControl::kWatchMs));
        ASSERT_TRUE(loopUntil([] { return !app().SyncEnCours; }, std::chrono::seconds(60)));
        EXPECT_EQ(readFile(own), "the user's own");
        EXPECT_EQ(rawNames(other.path()), std::set<std::string>{"own.txt"});
        if (!otherTarget) {
            EXPECT_TRUE(began);
            EXPECT_TRUE(Header().startsWith(Localisation::Txt_Fin())) << Header().toStdString();
            for (int f = 0; f < 10; ++f) EXPECT_EQ(readFile(cib + "/f" + std::to_string(f) + ".txt"), Content(f)) << f;
        }
        EXPECT_TRUE(stick.Unplug(true));
    }
}
