// A disk that stops answering (its stick's FUSE server stopped: every call on the mount then waits)
// never holds the window: the window goes on answering, its side says the disk does not answer, a
// run and the batch refuse it as they refuse a disk that is not plugged in, and once the disk
// answers again the side comes back by itself with nothing lost.
#include "DiskTestSupport.h"

#include "common/FatImage.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <dirent.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <set>
#include <string>
#include <thread>

using disktest::LoopUntil;
using disktest::Tree;
using namespace std::chrono_literals;

namespace {

// The process that serves a stick's image, found as the stick's fixture finds it (0: none).
pid_t ServerOf(const std::string& image) {
    DIR* proc = ::opendir("/proc");
    if (!proc) return 0;
    pid_t server = 0;
    while (dirent* e = ::readdir(proc)) {
        if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
        std::string args = testsupport::readFile(std::string("/proc/") + e->d_name + "/cmdline");
        for (char& c : args)
            if (c == '\0') c = ' ';
        if (args.find("fusefat") != std::string::npos && args.find(image) != std::string::npos)
            server = pid_t(std::stol(e->d_name));
    }
    ::closedir(proc);
    return server;
}

std::atomic<pid_t> gStopped{0};

// A test that dies leaves no stopped server behind: every other test on the machine would wait on it.
void ResumeAndDie(int sig) {
    if (const pid_t server = gStopped.load()) ::kill(server, SIGCONT);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// The stick's server stopped while the object lives: the disk stops answering. It answers again when
// the object ends, and at the latest after `most`: a window the disk holds is then let go, and the test
// fails on what it waited for instead of hanging.
class Stopped {
public:
    Stopped(pid_t server, std::chrono::seconds most) : server_(server) {
        gStopped = server;
        for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) std::signal(sig, ResumeAndDie);
        stopped_ = server > 0 && ::kill(server, SIGSTOP) == 0;
        watchdog_ = std::thread([this, most] {
            std::unique_lock lock(mutex_);
            over_.wait_for(lock, most, [this] { return ended_; });
            ::kill(server_, SIGCONT);
        });
    }
    ~Stopped() { Resume(); }
    Stopped(const Stopped&) = delete;
    Stopped& operator=(const Stopped&) = delete;

    bool Holds() const { return stopped_; }
    void Resume() {
        if (!watchdog_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
        }
        over_.notify_all();
        watchdog_.join();
        gStopped = 0;
    }

private:
    pid_t server_;
    bool stopped_ = false;
    std::mutex mutex_;
    std::condition_variable over_;
    bool ended_ = false;
    std::thread watchdog_;
};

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

// Another disk mounted elsewhere while the object lives: the mount table changes.
class OtherMount {
public:
    explicit OtherMount(const std::string& at) : at_(at) {
        QDir().mkpath(QString::fromStdString(at));
        mounted_ = ::mount("velutra-test", at.c_str(), "tmpfs", 0, "size=1m") == 0;
    }
    ~OtherMount() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }

private:
    std::string at_;
    bool mounted_ = false;
};

}  // namespace

// The target a folder on a stick whose server stops: while the window shows it and the mount table
// changes, and just before Synchronise is pressed.
TEST_F(DiskFixture, ADiskThatStopsAnsweringNeverHoldsTheWindowIsSaidSoAndComesBackByItself) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    ASSERT_FALSE(Fncts::DossierPref.IsNil());
    const std::string name = "MUTE" + std::to_string(::getpid());
    const QString words = Localisation::Insert(Localisation::Txt_DisqueMuet(), {QString::fromStdString(name)});

    enum class When { Shown, Pressed };
    for (const When when : {When::Shown, When::Pressed}) {
        SCOPED_TRACE(when == When::Shown ? "while the window shows it" : "just before Synchronise is pressed");
        testsupport::TempDir tmp;
        // Nothing of the stick kept by the kernel: every call on it goes to its server, as on a disk whose
        // contents the system cannot cache (a network share).
        testsupport::FatImage stick(tmp.path(), "entry_timeout=0,attr_timeout=0,negative_timeout=0", name);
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
            Stopped stopped(server, 15s);
            ASSERT_TRUE(stopped.Holds());
            dialogs.clear();
            if (when == When::Shown) {
                OtherMount other(tmp / "other");
                ASSERT_TRUE(other.Mounted());
                EXPECT_TRUE(LoopUntil([&] { return w->StTextDossCible->Text().startsWith(words); }))
                    << w->StTextDossCible->Text().toStdString();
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
            ASSERT_EQ(said.size(), 1);
            EXPECT_TRUE(said.front().endsWith(words)) << said.front().toStdString();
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
