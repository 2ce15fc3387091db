// A stick whose FUSE server stops (SIGSTOP: every call on its mount then waits, as on a disk that
// stops answering) while a run copies onto it: the window keeps answering, the run ends stopped
// once Stop is pressed or its disk has not answered for a while, and says which disk; the worker
// that waits on the stick is left waiting, and writes nothing more when the stick answers again.

#include "control/RunTestSupport.h"

#include "common/FatImage.h"
#include "common/OwnMountNamespace.h"
#include "common/SilentStick.h"
#include "core/TemporaryName.h"
#include "fileops/SourceRecord.h"
#include "framework/DesktopListBox.h"

#include <QTimer>

#include <atomic>
#include <chrono>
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
    // Whether a row of the log says that the disk does not answer, naming the pair's folders in its
    // path cells.
    bool SaysSilent(class WinLog* log, const std::string& disk) const {
        const QString words =
            Localisation::Insert(Localisation::Txt_DisqueMuet(), {QString::fromStdString(disk)});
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
        // The window answers all along; the run ends without the worker that waits.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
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
