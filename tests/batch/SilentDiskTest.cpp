// A disk that stops answering (its stick's FUSE server stopped: every call on the mount then waits)
// never holds the window: the window goes on answering, its side says the disk does not answer, a
// run and the batch refuse it as they refuse a disk that is not plugged in, and once the disk
// answers again the side comes back by itself with nothing lost.
#include "DiskTestSupport.h"

#include "common/FatImage.h"
#include "common/OwnMountNamespace.h"
#include "common/StoppedDisk.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>

using disktest::LoopUntil;
using disktest::Tree;
using testsupport::OtherMount;
using testsupport::ServerOf;
using testsupport::Stopped;
using namespace std::chrono_literals;

namespace {

// How the main thread answers: a timer that ticks every 50 ms keeps the longest wait between ticks.
class Heartbeat {
public:
    Heartbeat() {
        last_ = std::chrono::steady_clock::now();
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Beat(); });
        timer_.start(50);
    }
    std::chrono::milliseconds Longest() {
        Beat();
        return longest_;
    }

private:
    void Beat() {
        const auto now = std::chrono::steady_clock::now();
        longest_ = std::max(longest_, std::chrono::duration_cast<std::chrono::milliseconds>(now - last_));
        last_ = now;
    }
    QTimer timer_;
    std::chrono::steady_clock::time_point last_;
    std::chrono::milliseconds longest_{0};
};

}  // namespace

// The target a folder on a stick whose server stops: while the window shows it and the mount table
// changes, and just before Synchronise is pressed.
TEST_F(DiskFixture, ADiskThatStopsAnsweringNeverHoldsTheWindowIsSaidSoAndComesBackByItself) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    // The stopped stick is this test's alone: no other program on the machine waits on it.
    if (!testsupport::InOwnMountNamespace()) return;
    ASSERT_FALSE(Fncts::DossierPref.IsNil());
    const std::string name = "MUTE" + std::to_string(::getpid());
    const QString words = Localisation::Insert(Localisation::Txt_DisqueMuet(), {QString::fromStdString(name)});

    enum class When { Shown, Pressed };
    for (const When when : {When::Shown, When::Pressed}) {
        SCOPED_TRACE(when == When::Shown ? "while the window shows it" : "just before Synchronise is pressed");
        testsupport::TempDir tmp;
        testsupport::FatImage stick(tmp.path(), testsupport::kUncachedStick, name);
        ASSERT_TRUE(stick.Mounted());
        const std::string src = tmp / "Docs", cib = stick.Folder() + "/Backup";
        testsupport::writeFile(src + "/a.txt", "a");
        testsupport::writeFile(cib + "/kept.txt", "kept");
        ChoosePair(src, cib, 1);
        ASSERT_TRUE(w->DrapSyncEnab);
        b->FaireListe();
        const std::set<std::string> onStick = Tree(stick.Folder());
        const pid_t server = ServerOf(tmp / "fat.img");
        ASSERT_NE(server, 0);

        {
            Heartbeat beat;
            Stopped stopped(server, stick.Folder(), tmp.path(), 15s);
            ASSERT_TRUE(stopped.Holds());
            dialogs.clear();
            if (when == When::Shown) {
                OtherMount other(tmp / "other");
                ASSERT_TRUE(other.Mounted());
                EXPECT_TRUE(LoopUntil([&] { return w->StTextDossCible->Text().startsWith(words); }))
                    << w->StTextDossCible->Text().toStdString();
                EXPECT_TRUE(w->grab().toImage().save(QDir::current().filePath("silent-disk-side.png")));
            } else {
                bool pressed = false;
                QTimer::singleShot(0, qApp, [&] {
                    w->ActButtSync();
                    pressed = true;
                });
                EXPECT_TRUE(LoopUntil([&] { return pressed; }));
                // Refused as a disk that is not plugged in is, with words that say why.
                EXPECT_EQ(dialogs, QStringList{words});
                EXPECT_TRUE(w->StTextDossCible->Text().startsWith(words)) << w->StTextDossCible->Text().toStdString();
            }
            EXPECT_LT(beat.Longest(), 1000ms);
            EXPECT_TRUE(w->DossierCible.IsNil());
            EXPECT_TRUE(w->PushButtSync->Enabled());

            // Synchronise and the batch refuse it, and the window still answers.
            EXPECT_TRUE(RunInWindow());
            EXPECT_EQ(dialogs, QStringList{words});
            const QStringList said = RunBatch();
            EXPECT_EQ(said.size(), 1);
            EXPECT_TRUE(!said.isEmpty() && said.front().endsWith(words)) << said.join(u'\n').toStdString();
            EXPECT_LT(beat.Longest(), 1000ms);
        }

        // The disk answers again: the side comes back by itself, nothing lost, and a run reaches it.
        ASSERT_TRUE(LoopUntil([&] { return !w->DossierCible.IsNil(); }));
        EXPECT_FALSE(w->StTextDossCible->Text().contains(words));
        EXPECT_EQ(Tree(stick.Folder()), onStick);
        w->ChangeConfig(0);
        ChoosePair(src, cib, 1);
        ASSERT_TRUE(RunInWindow());
        EXPECT_EQ(testsupport::readFile(cib + "/a.txt"), "a");
        EXPECT_EQ(testsupport::readFile(cib + "/kept.txt"), "kept");
        ResetStore(5);
    }
}
