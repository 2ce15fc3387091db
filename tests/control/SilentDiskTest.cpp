// A stick whose FUSE server stops (SIGSTOP: every call on its mount then waits, as on a disk that
// stops answering) while a run copies onto it: the window keeps answering; a stick that answers
// within the disks' deadline is waited for and the run carried out in full; otherwise the run ends
// stopped once Stop is pressed or by that deadline, and says which disk; the worker that waits on the
// stick is left waiting, and writes nothing more when the stick answers again.

#include "control/RunTestSupport.h"

#include "common/FatImage.h"
#include "common/Heartbeat.h"
#include "common/OwnMountNamespace.h"
#include "common/SilentStick.h"
#include "common/StoppedDisk.h"
#include "core/TemporaryName.h"
#include "fileops/SourceRecord.h"
#include "framework/DesktopLabel.h"
#include "framework/DesktopListBox.h"
#include "system/DiskQuery.h"

#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <thread>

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
        SourceRecord::OnCopyWritten = {};
        RunFixture::TearDown();
    }
    // Whether a row of the log says that the disk does not answer.
    static bool SaysSilent(class WinLog* log, const std::string& disk) {
        const QString words =
            Localisation::Insert(Localisation::Txt_DisqueMuet(), {QString::fromStdString(disk)});
        for (int r = 0; r < log->ListBoxLog->RowCount(); ++r)
            if (log->RowWords(r) == words) return true;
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
        EXPECT_TRUE(SaysSilent(log, stick.Folder().substr(stick.Folder().rfind('/') + 1)));
        EXPECT_TRUE(Answers());
        // A run started while the worker still waits is refused, with the disk's words.
        w->L_ThreadSync();
        EXPECT_FALSE(app().SyncEnCours);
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
