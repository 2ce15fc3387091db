// Quit ends the program within a few seconds while a side's disk does not answer (its stick's FUSE
// server stopped), the preferences written first: after the mount table changed under a window that
// shows the side, and after a launch on that side; while the folder dialog lists that disk; while a
// run waits on a disk mounted inside its source; and at once, asking nothing, while a run that has
// done nothing yet waits for its disk to answer.
#include "common/FatImage.h"
#include "common/OwnMountNamespace.h"
#include "common/StoppedDisk.h"
#include "common/TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <dirent.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// The program launched with the window showing two folders of the test's own, the target on the stick.
struct SidesShown {
    QProcess child;
    QByteArray out;

    // holdAt: a run begins at once, its copy step of that number held until a stop comes.
    SidesShown(const testsupport::TempDir& t, const std::string& cib, const char* holdAt = nullptr) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(t / "home"));
        env.insert(QStringLiteral("XDG_DATA_DIRS"), QString::fromStdString(t / "shared"));
        env.insert(QStringLiteral("VELUTRA_TEST_SRC"), QString::fromStdString(t / "S"));
        env.insert(QStringLiteral("VELUTRA_TEST_CIB"), QString::fromStdString(cib));
        if (holdAt)
            env.insert(QStringLiteral("VELUTRA_TEST_HOLD_AT"), QString::fromLatin1(holdAt));
        else
            env.insert(QStringLiteral("VELUTRA_TEST_SIDES_ONLY"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(VELUTRA_RUN_CHILD), {});
    }
    ~SidesShown() {
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished(10000);
        }
    }
    // Reads the program's output until it holds `line`, the program ends or `most` has passed.
    bool Said(const char* line, std::chrono::seconds most) {
        const auto end = std::chrono::steady_clock::now() + most;
        while (!out.contains(line) && std::chrono::steady_clock::now() < end) {
            if (!child.waitForReadyRead(200) && child.state() == QProcess::NotRunning) break;
            out += child.readAllStandardOutput();
        }
        return out.contains(line);
    }
    void Quit() { Send("quit\n"); }
    void Send(const char* line) {
        child.write(line);
        child.waitForBytesWritten(10000);
    }
};

// A process's state letter ('?' when it is gone).
char StateOf(pid_t pid) {
    const std::string text = testsupport::readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

// The processes a program has started, and theirs.
std::vector<pid_t> Descendants(pid_t root) {
    std::vector<pid_t> found{root};
    for (size_t i = 0; i < found.size(); ++i) {
        if (DIR* dir = ::opendir("/proc")) {
            while (const dirent* e = ::readdir(dir)) {
                const pid_t pid = pid_t(std::atoi(e->d_name));
                if (pid <= 0) continue;
                const std::string text = testsupport::readFile("/proc/" + std::to_string(pid) + "/stat");
                const auto close = text.rfind(')');
                if (close != std::string::npos && std::atoi(text.c_str() + close + 4) == found[i]) found.push_back(pid);
            }
            ::closedir(dir);
        }
    }
    found.erase(found.begin());
    return found;
}

// Whether a thread of the folder dialog's listing waits on a FUSE disk.
bool ListingWaitsOnFuse(pid_t pid) {
    bool waits = false;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* dir = ::opendir(tasks.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            const std::string task = tasks + "/" + e->d_name;
            if (e->d_name[0] == '.' || testsupport::readFile(task + "/comm").rfind("FolderListing", 0) != 0) continue;
            waits = waits || testsupport::readFile(task + "/stack").find("fuse") != std::string::npos;
        }
        ::closedir(dir);
    }
    return waits;
}

timespec Written(const std::string& file) {
    struct stat st {};
    ::stat(file.c_str(), &st);
    return st.st_mtim;
}

}  // namespace

TEST(SilentDisk, QuitEndsTheProgramWhileASidesDiskDoesNotAnswerThePreferencesWrittenFirst) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    // The stopped stick is this test's alone: no other program on the machine waits on it.
    if (!testsupport::InOwnMountNamespace()) return;
    testsupport::TempDir t;
    const std::string name = "QUIET" + std::to_string(::getpid());
    testsupport::FatImage stick(t.path(), testsupport::kUncachedStick, name);
    ASSERT_TRUE(stick.Mounted());
    testsupport::writeFile(t / "S/a.txt", "a");
    const std::string cib = stick.Folder() + "/Backup";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(cib)));
    const std::string prefs = t / "home/fr.Parvane.Velutra Datas/Velutra Prefs.txt";
    const std::string stored = "Dossier Cible :@: " + name + ":Backup:\n";
    const pid_t server = testsupport::ServerOf(t / "fat.img");
    ASSERT_NE(server, 0);

    // The window shows the target on the stick; the stick stops answering, and another disk is mounted.
    {
        SidesShown program(t, cib);
        ASSERT_TRUE(program.Said("shown\n", 60s)) << program.out.toStdString();
        testsupport::Stopped stopped(server, stick.Folder(), t.path(), 30s);
        ASSERT_TRUE(stopped.Holds());
        testsupport::OtherMount other(t / "other");
        ASSERT_TRUE(other.Mounted());
        program.Quit();
        if (!program.child.waitForFinished(10000)) {
            program.out += program.child.readAllStandardOutput();
            ADD_FAILURE() << "still running after Quit: " << program.out.toStdString()
                          << testsupport::ThreadsOf(pid_t(program.child.processId()));
        }
        EXPECT_EQ(program.child.exitStatus(), QProcess::NormalExit);
        EXPECT_NE(testsupport::readFile(prefs).find(stored), std::string::npos) << testsupport::readFile(prefs);
    }

    // Launched on that target while the stick still does not answer: the window comes (the target waits
    // for its disk), and Quit ends the program, the preferences written again.
    {
        testsupport::Stopped stopped(server, stick.Folder(), t.path(), 30s);
        ASSERT_TRUE(stopped.Holds());
        const timespec before = Written(prefs);
        SidesShown program(t, cib);
        EXPECT_TRUE(program.Said("not shown\n", 10s)) << program.out.toStdString();
        program.Quit();
        if (!program.child.waitForFinished(10000)) {
            program.out += program.child.readAllStandardOutput();
            ADD_FAILURE() << "still running after Quit: " << program.out.toStdString()
                          << testsupport::ThreadsOf(pid_t(program.child.processId()));
        }
        const timespec after = Written(prefs);
        EXPECT_TRUE(after.tv_sec != before.tv_sec || after.tv_nsec != before.tv_nsec);
        EXPECT_NE(testsupport::readFile(prefs).find(stored), std::string::npos) << testsupport::readFile(prefs);
    }
}

// The folder dialog opened for the target while its stick does not answer, listing the stick:
// Ctrl+Q with the dialog open, the end of session's signal, and Escape then Ctrl+Q each end the program
// within a few seconds, the preferences written, and no process of it is left once the stick answers.
TEST(SilentDisk, QuitEndsTheProgramWhileTheFolderDialogListsADiskThatDoesNotAnswer) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    testsupport::TempDir t;
    const std::string name = "LISTED" + std::to_string(::getpid());
    testsupport::FatImage stick(t.path(), testsupport::kUncachedStick, name);
    ASSERT_TRUE(stick.Mounted());
    testsupport::writeFile(t / "S/a.txt", "a");
    const std::string cib = stick.Folder() + "/Backup";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(cib)));
    const std::string prefs = t / "home/fr.Parvane.Velutra Datas/Velutra Prefs.txt";
    const std::string stored = "Dossier Cible :@: " + name + ":Backup:\n";
    const pid_t server = testsupport::ServerOf(t / "fat.img");
    ASSERT_NE(server, 0);

    enum class How { KeysOverTheDialog, Signal, EscapeThenKeys };
    for (const How how : {How::KeysOverTheDialog, How::Signal, How::EscapeThenKeys}) {
        SCOPED_TRACE(how == How::KeysOverTheDialog ? "Ctrl+Q" : how == How::Signal ? "SIGTERM" : "Escape, Ctrl+Q");
        const timespec before = Written(prefs);
        SidesShown program(t, cib);
        ASSERT_TRUE(program.Said("shown\n", 60s)) << program.out.toStdString();
        const pid_t pid = pid_t(program.child.processId());
        testsupport::Stopped stopped(server, stick.Folder(), t.path(), 60s);
        ASSERT_TRUE(stopped.Holds());
        program.Send("choose\n");
        ASSERT_TRUE(program.Said("folder dialog\n", 10s)) << program.out.toStdString();
        EXPECT_TRUE(testsupport::waitFor([pid] { return ListingWaitsOnFuse(pid); }, 10s))
            << testsupport::ThreadsOf(pid);
        if (how == How::EscapeThenKeys) {
            program.Send("stop\n");
            EXPECT_TRUE(program.Said("taken: choose\n", 5s)) << program.out.toStdString();
        }
        const std::vector<pid_t> started = Descendants(pid);
        if (how == How::Signal) program.child.terminate();
        else program.Quit();
        // A program whose main thread has gone while the kernel holds a thread of it in a request to the
        // stick has ended; it is reaped once the stick answers.
        const auto end = std::chrono::steady_clock::now() + 10s;
        bool ended = false;
        while (!ended && std::chrono::steady_clock::now() < end)
            ended = program.child.waitForFinished(100) || StateOf(pid) == 'Z';
        program.out += program.child.readAllStandardOutput();
        EXPECT_TRUE(ended) << "still running after Quit: " << program.out.toStdString() << testsupport::ThreadsOf(pid);
        const timespec after = Written(prefs);
        EXPECT_TRUE(after.tv_sec != before.tv_sec || after.tv_nsec != before.tv_nsec);
        EXPECT_NE(testsupport::readFile(prefs).find(stored), std::string::npos) << testsupport::readFile(prefs);
        stopped.Resume();
        if (!ended) program.child.kill();
        EXPECT_TRUE(program.child.state() == QProcess::NotRunning || program.child.waitForFinished(30000));
        if (ended) {
            EXPECT_EQ(program.child.exitStatus(), QProcess::NormalExit);
        }
        for (const pid_t p : started)
            EXPECT_TRUE(testsupport::waitFor([p] { return StateOf(p) == '?' || StateOf(p) == 'Z'; }, 10s))
                << "process " << p << " left";
    }
}

// A run copies from a stick mounted inside the source when the stick stops answering: Quit (SIGTERM)
// ends the program within a few seconds, whatever the disks' deadline, though its worker still waits
// on the stick.
TEST(SilentDisk, QuitEndsTheProgramWhileItsRunWaitsOnADiskMountedInsideTheSource) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    testsupport::TempDir t;
    testsupport::FatImage stick(t.path(), testsupport::kUncachedStick);
    ASSERT_TRUE(stick.Mounted());
    for (int f = 0; f < 6; ++f)
        testsupport::writeFile(stick.Folder() + "/b" + std::to_string(f) + ".bin", std::string(size_t(1) << 20, 'b'));
    const std::string name = stick.Folder().substr(stick.Folder().rfind('/') + 1);
    const std::string inner = t / ("S/" + name);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(inner)));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(t / ("C/" + name))));
    ASSERT_EQ(::mount(stick.Folder().c_str(), inner.c_str(), nullptr, MS_MOVE, nullptr), 0);
    const pid_t server = testsupport::ServerOf(t / "fat.img");
    ASSERT_NE(server, 0);
    {
        SidesShown program(t, t / "C", "3");
        ASSERT_TRUE(program.Said("held\n", 60s)) << program.out.toStdString();
        testsupport::Stopped stopped(server, inner, t.path(), 60s);
        ASSERT_TRUE(stopped.Holds());
        // Quit as the system's end of session asks it: no question, the run stopped as Stop stops it.
        // A program that has exited may still wait in the kernel for a request its disk's server
        // had read: its main thread gone is its end, and it is reaped once the server goes on.
        program.child.terminate();
        const std::string stat = "/proc/" + std::to_string(program.child.processId()) + "/stat";
        const auto gone = [&stat] {
            const std::string text = testsupport::readFile(stat);
            const auto close = text.rfind(')');
            return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
        };
        const auto end = std::chrono::steady_clock::now() + 10s;
        bool ended = false;
        while (!ended && std::chrono::steady_clock::now() < end) ended = program.child.waitForFinished(100) || gone();
        program.out += program.child.readAllStandardOutput();
        EXPECT_TRUE(ended) << "still running after Quit: " << program.out.toStdString();
        stopped.Resume();
        EXPECT_TRUE(program.child.state() == QProcess::NotRunning || program.child.waitForFinished(30000));
        EXPECT_EQ(program.child.exitStatus(), QProcess::NormalExit);
    }
    EXPECT_EQ(::mount(inner.c_str(), stick.Folder().c_str(), nullptr, MS_MOVE, nullptr), 0);
    EXPECT_TRUE(stick.Unplug(true));
}

// The log was last saved on a stick that no longer answers: the program is launched and quit while
// it is silent. Neither waits on the stick, and the preferences keep naming that log's place.
TEST(SilentDisk, ALogLastSavedOnASilentStickHoldsNeitherTheLaunchNorQuitAndIsKept) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    testsupport::TempDir t;
    const std::string name = "LOGS" + std::to_string(::getpid());
    testsupport::FatImage stick(t.path(), testsupport::kUncachedStick, name);
    ASSERT_TRUE(stick.Mounted());
    testsupport::writeFile(stick.Folder() + "/Logs/last.txt", "an older log");
    testsupport::writeFile(t / "S/a.txt", "a");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(t / "C")));
    const std::string prefs = t / "home/fr.Parvane.Velutra Datas/Velutra Prefs.txt";
    {
        SidesShown program(t, t / "C");
        ASSERT_TRUE(program.Said("shown\n", 60s)) << program.out.toStdString();
        program.Quit();
        ASSERT_TRUE(program.child.waitForFinished(30000));
    }
    // The preferences as a save of the log on the stick leaves them.
    const std::string key = "Fichier Log :@: ";
    const std::string stored = key + name + ":Logs:last.txt\n";
    std::string text = testsupport::readFile(prefs);
    const auto line = text.find(key);
    ASSERT_NE(line, std::string::npos) << text;
    text.replace(line, text.find('\n', line) + 1 - line, stored);
    testsupport::writeFile(prefs, text);

    testsupport::Stopped stopped(testsupport::ServerOf(t / "fat.img"), stick.Folder(), t.path(), 60s);
    ASSERT_TRUE(stopped.Holds());
    SidesShown program(t, t / "C");
    EXPECT_TRUE(program.Said("shown\n", 10s)) << program.out.toStdString();
    program.Quit();
    if (!program.child.waitForFinished(10000)) {
        program.out += program.child.readAllStandardOutput();
        ADD_FAILURE() << "still running after Quit: " << program.out.toStdString()
                      << testsupport::ThreadsOf(pid_t(program.child.processId()));
    }
    EXPECT_NE(testsupport::readFile(prefs).find(stored), std::string::npos) << testsupport::readFile(prefs);
}

// A run pressed while its target's stick does not answer waits for the stick, having done nothing yet:
// Ctrl+Q ends the program within two seconds and asks nothing (there is nothing to ask about), the wait
// ended and nothing run, the preferences written.
TEST(SilentDisk, QuitWhileARunWaitsForItsDiskQuitsAtOnceAndRunsNothing) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    testsupport::TempDir t;
    const std::string name = "WAITED" + std::to_string(::getpid());
    testsupport::FatImage stick(t.path(), testsupport::kUncachedStick, name);
    ASSERT_TRUE(stick.Mounted());
    testsupport::writeFile(t / "S/a.txt", "a");
    const std::string cib = stick.Folder() + "/Backup";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(cib)));
    const std::string prefs = t / "home/fr.Parvane.Velutra Datas/Velutra Prefs.txt";
    const pid_t server = testsupport::ServerOf(t / "fat.img");
    ASSERT_NE(server, 0);
    {
        SidesShown program(t, cib);
        ASSERT_TRUE(program.Said("shown\n", 60s)) << program.out.toStdString();
        testsupport::Stopped stopped(server, stick.Folder(), t.path(), 60s);
        ASSERT_TRUE(stopped.Holds());
        program.Send("sync\n");
        ASSERT_TRUE(program.Said("waiting\n", 10s)) << program.out.toStdString();
        const pid_t pid = pid_t(program.child.processId());
        program.Quit();
        const auto end = std::chrono::steady_clock::now() + 2s;
        bool ended = false;
        while (!ended && std::chrono::steady_clock::now() < end)
            ended = program.child.waitForFinished(50) || StateOf(pid) == 'Z';
        program.out += program.child.readAllStandardOutput();
        EXPECT_TRUE(ended) << "still running after Quit: " << program.out.toStdString() << testsupport::ThreadsOf(pid);
        EXPECT_FALSE(program.out.contains("dialog: ")) << program.out.toStdString();
        EXPECT_NE(testsupport::readFile(prefs).find("Dossier Cible :@: " + name + ":Backup:\n"), std::string::npos)
            << testsupport::readFile(prefs);
        stopped.Resume();
        if (!ended) program.child.kill();
        EXPECT_TRUE(program.child.state() == QProcess::NotRunning || program.child.waitForFinished(30000));
    }
    struct stat st {};
    EXPECT_NE(::stat((cib + "/a.txt").c_str(), &st), 0) << "a run copied";
}
