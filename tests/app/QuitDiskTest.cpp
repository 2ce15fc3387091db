// Quit while a run copies onto a stick that fails under it: one whose FUSE server is stopped (every
// call on it then waits, as on a disk that no longer answers), one whose contents are removed and
// which is then unmounted. The program writes its preferences and ends within seconds, without
// waiting for a worker that waits on the disk; what bears a final name on the stick is whole, and
// the run's log, read at the next launch, is a stopped run's.
#include "common/FatImage.h"
#include "common/SilentStick.h"
#include "common/TestSupport.h"
#include "core/TemporaryName.h"
#include "system/DiskQuery.h"
#include "texts/Localisation.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <ftw.h>

#include <chrono>
#include <string>

using testsupport::rawNames;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

constexpr int kFiles = 20;

// The program launched on folder S and the stick, with a copy onto the stick held past the first
// ones until a stop comes (see the run child).
struct Launch {
    testsupport::TempDir t;
    QProcess child;
    QByteArray out;

    Launch() {
        for (int i = 0; i < kFiles; ++i)
            writeFile(t / ("S/f" + std::to_string(i)), std::string(size_t(20000 + 997 * i), char('a' + i)));
    }
    ~Launch() {
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished(10000);
        }
    }
    // With `apart`, in a mount namespace of its own: the mounts other tests make and end meanwhile
    // change nothing it sees (what the window makes of a change of the mount table is not what is
    // tested here).
    void Start(const std::string& target, bool held, bool apart = false) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(t / "home"));
        env.insert(QStringLiteral("XDG_DATA_DIRS"), QString::fromStdString(t / "shared"));
        env.insert(QStringLiteral("VELUTRA_TEST_SRC"), QString::fromStdString(t / "S"));
        env.insert(QStringLiteral("VELUTRA_TEST_CIB"), QString::fromStdString(target));
        if (held) env.insert(QStringLiteral("VELUTRA_TEST_HOLD_AT"), QStringLiteral("8"));
        else env.insert(QStringLiteral("VELUTRA_TEST_HEADER"), QStringLiteral("1"));
        out.clear();
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (apart)
            child.start(QStringLiteral("/usr/bin/unshare"),
                        {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                         QStringLiteral(VELUTRA_RUN_CHILD)});
        else
            child.start(QStringLiteral(VELUTRA_RUN_CHILD), {});
    }
    bool Said(const char* line) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!out.contains(line) && std::chrono::steady_clock::now() < end) {
            if (!child.waitForReadyRead(200) && child.state() == QProcess::NotRunning) break;
            out += child.readAllStandardOutput();
        }
        return out.contains(line);
    }
    // Stop, then Quit, as keys pressed in the window; true when the program has ended by itself
    // within `seconds`.
    // A program that has exited can still wait in the kernel for a request its disk's server had
    // read when it was stopped: the kernel ends that thread only once the server answers. Its main
    // thread gone (a zombie) is its end; it is reaped once the server goes on (Reap).
    bool StopAndQuit(int seconds) {
        child.write("stop\nquit\n");
        if (!child.waitForBytesWritten(10000)) return false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        bool ended = false;
        while (!ended && std::chrono::steady_clock::now() < end)
            ended = child.waitForFinished(100) || MainThreadGone();
        out += child.readAllStandardOutput();
        return ended;
    }
    bool MainThreadGone() const {
        const std::string stat = readFile("/proc/" + std::to_string(child.processId()) + "/stat");
        const auto close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
    }
    bool Reap() {
        const bool reaped = child.state() == QProcess::NotRunning || child.waitForFinished(30000);
        out += child.readAllStandardOutput();
        return reaped;
    }
    void ExpectQuitCleanly() {
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);
        EXPECT_FALSE(out.contains("message:")) << out.toStdString();
        EXPECT_TRUE(testsupport::onDisk(t / "home/fr.Parvane.Velutra Datas/Velutra Prefs.txt"));
    }
    // The header of the last run's log, as the next launch shows it.
    QString NextHeader() {
        Start(t / "S", false);
        if (!Said("header: ")) return {};
        const qsizetype at = out.indexOf("header: ") + 8;
        if (!Said("\n") || out.indexOf('\n', at) < 0) return {};
        return QString::fromUtf8(out.mid(at, out.indexOf('\n', at) - at));
    }
    // Whatever bears a final name in `folder` is a whole copy of its source.
    void ExpectWholeCopies(const std::string& folder) {
        for (const std::string& name : rawNames(folder)) {
            if (TemporaryName::Marked(name.c_str())) continue;
            EXPECT_EQ(readFile(folder + "/" + name), readFile(t / ("S/" + name))) << name;
        }
        EXPECT_EQ(rawNames(t / "S").size(), size_t(kFiles));
    }
};

}  // namespace

TEST(QuitDisk, QuitEndsTheProgramWhileTheRunsWorkerWaitsOnADiskThatNoLongerAnswers) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    Launch l;
    testsupport::TempDir place;
    testsupport::FatImage stick(place.path());
    ASSERT_TRUE(stick.Mounted());
    testsupport::SilentStick server(place.path());
    l.Start(stick.Folder(), true, true);
    ASSERT_TRUE(l.Said("held\n")) << l.out.toStdString();
    ASSERT_TRUE(server.Stop());
    // The stop lets the copy in hand go on onto the stick, where it waits until the disk is said not
    // to answer.
    const auto deadline = std::chrono::duration_cast<std::chrono::seconds>(DiskQuery::kDeadline);
    const bool ended = l.StopAndQuit(int(deadline.count()) + 20);
    ASSERT_TRUE(ended) << l.out.toStdString();
    server.Resume();
    ASSERT_TRUE(l.Reap());
    l.ExpectQuitCleanly();
    l.ExpectWholeCopies(stick.Folder());
    const QString header = l.NextHeader();
    EXPECT_TRUE(header.startsWith(Localisation::Txt_Arret())) << header.toStdString();
}

TEST(QuitDisk, QuitIsCarriedOutAfterTheSticksContentsAreRemovedAndItIsUnmountedDuringACopy) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    Launch l;
    testsupport::TempDir place;
    testsupport::FatImage stick(place.path());
    ASSERT_TRUE(stick.Mounted());
    l.Start(stick.Folder(), true);
    ASSERT_TRUE(l.Said("held\n")) << l.out.toStdString();
    // Everything on the stick removed under the run, then the stick unmounted (lazily: the run
    // still has it open).
    nftw(stick.Folder().c_str(), [](const char* p, const struct stat*, int type, struct FTW* at) {
        if (at->level > 0) (type == FTW_DP ? ::rmdir(p) : ::unlink(p));
        return 0;
    }, 16, FTW_PHYS | FTW_DEPTH | FTW_MOUNT);
    ASSERT_TRUE(stick.Unplug(true));
    ASSERT_TRUE(l.StopAndQuit(30)) << l.out.toStdString();
    ASSERT_TRUE(l.Reap());
    l.ExpectQuitCleanly();
    EXPECT_EQ(rawNames(stick.Folder()), std::set<std::string>{});
    const QString header = l.NextHeader();
    EXPECT_TRUE(header.startsWith(Localisation::Txt_Arret())) << header.toStdString();
}
