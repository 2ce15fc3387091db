// A termination signal sent to the running program during a run or Sync log: it stops as the stop
// stops it, the preferences are written, and the program exits on its own; a second signal
// ends it at once. Quit pressed while a run stops ends the program the same way.
#include "common/TestSupport.h"
#include "core/DateTime.h"
#include "core/FolderItem.h"
#include "texts/Localisation.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <set>
#include <string>

using testsupport::rawNames;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

constexpr int kFiles = 60;
constexpr const char* kHistTrash = "Deleted by Velutra";

std::string FileName(int i) { return "f" + std::to_string(100 + i); }
std::string Content(int i) { return std::string(size_t(30000 + 1013 * i), char('a' + i % 26)); }

// The program launched on two folders of its own, with data folders of its own.
struct Launch {
    testsupport::TempDir t;
    QProcess child;
    QByteArray out;

    // What the program does once started: a run held inside a copy, a run to its end ("ended"), or
    // no run, its log's header told.
    enum class Begin { HeldRun, WholeRun, HeaderOnly };

    // With `trashQuestion`, the run's history folder of deleted items is taken by a file: the run
    // asks what to do instead, in a real dialog that waits for an answer.
    Launch(bool holdPastStop, bool logSync, bool trashQuestion = false, Begin begin = Begin::HeldRun) {
        for (int i = 0; i < kFiles; ++i) writeFile(t / ("S/" + FileName(i)), Content(i));
        writeFile(t / "C/.keep", "");
        ::remove((t / "C/.keep").c_str());
        Start(holdPastStop, logSync, trashQuestion, begin);
    }
    ~Launch() { End(); }
    // The program launched again on the same folders, once the last one has ended.
    void Relaunch(bool headerOnly) {
        End();
        out.clear();
        Start(false, false, false, headerOnly ? Begin::HeaderOnly : Begin::HeldRun);
    }
    void Start(bool holdPastStop, bool logSync, bool trashQuestion, Begin begin) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (trashQuestion) {
            writeFile(t / ("home/" + std::string(kHistTrash)), "not a folder");
            env.insert(QStringLiteral("HOME"), QString::fromStdString(t / "home"));
            env.insert(QStringLiteral("VELUTRA_TEST_HIST_TRASH"), QLatin1String(kHistTrash));
        }
        env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(t / "home"));
        env.insert(QStringLiteral("XDG_DATA_DIRS"), QString::fromStdString(t / "shared"));
        env.insert(QStringLiteral("VELUTRA_TEST_SRC"), QString::fromStdString(t / "S"));
        env.insert(QStringLiteral("VELUTRA_TEST_CIB"), QString::fromStdString(t / "C"));
        // Past the first copies, inside one of them.
        if (begin != Begin::WholeRun) env.insert(QStringLiteral("VELUTRA_TEST_HOLD_AT"), QStringLiteral("25"));
        if (logSync) env.insert(QStringLiteral("VELUTRA_TEST_LOG_SYNC"), QStringLiteral("1"));
        if (holdPastStop) env.insert(QStringLiteral("VELUTRA_TEST_HOLD_PAST_STOP"), QStringLiteral("1"));
        if (begin == Begin::HeaderOnly) env.insert(QStringLiteral("VELUTRA_TEST_HEADER"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(VELUTRA_RUN_CHILD), {});
    }
    void End() {
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished(10000);
        }
    }
    // Reads the program's output until it holds `line` or the program ends.
    bool Said(const char* line) { return Until([&] { return out.contains(line); }); }
    // The rest of the first whole line that begins with `prefix`, "" when none comes.
    QString Line(const char* prefix) {
        const auto at = [&] { return out.indexOf(prefix); };
        if (!Until([&] { return at() >= 0 && out.indexOf('\n', at()) >= 0; })) return {};
        const qsizetype start = at() + qstrlen(prefix);
        return QString::fromUtf8(out.mid(start, out.indexOf('\n', start) - start));
    }
    bool Until(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < end) {
            if (!child.waitForReadyRead(1000) && child.state() == QProcess::NotRunning) break;
            out += child.readAllStandardOutput();
        }
        return done();
    }
    void Send(int sig) { ASSERT_EQ(::kill(pid_t(child.processId()), sig), 0); }
    // Keys pressed in the program (see the child's keys).
    void Press(const char* line) {
        child.write(QByteArray(line) + '\n');
        ASSERT_TRUE(child.waitForBytesWritten(10000));
    }
    std::string Prefs() const { return t / "home/fr.Parvane.Velutra Datas/Velutra Prefs.txt"; }
};

}  // namespace

TEST(QuitSignals, ARunStopsCleanlyThePreferencesAreWrittenAndTheProgramExits) {
    const struct {
        int sig;
        bool logSync;
    } cases[] = {{SIGTERM, false}, {SIGHUP, false}, {SIGINT, false}, {SIGTERM, true}};
    for (const auto& [sig, logSync] : cases) {
        SCOPED_TRACE(std::string(sigabbrev_np(sig)) + (logSync ? " during Sync log" : " during a run"));
        Launch l(false, logSync);
        ASSERT_TRUE(l.Said("held\n")) << l.out.toStdString();
        ASSERT_FALSE(testsupport::onDisk(l.Prefs()));
        l.Send(sig);
        ASSERT_TRUE(l.child.waitForFinished(30000));
        l.out += l.child.readAllStandardOutput();
        EXPECT_EQ(l.child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(l.child.exitCode(), 0);
        // Nothing failed and nothing was asked; the copy in hand is not in the target.
        EXPECT_TRUE(l.out.contains("failed 0\n")) << l.out.toStdString();
        EXPECT_FALSE(l.out.contains("message:")) << l.out.toStdString();
        EXPECT_FALSE(l.out.contains("dialog:")) << l.out.toStdString();
        EXPECT_TRUE(testsupport::onDisk(l.Prefs()));
        // Every source file is still there; the target holds whole copies only, not all of them.
        EXPECT_EQ(int(rawNames(l.t / "S").size()), kFiles);
        const std::set<std::string> copied = rawNames(l.t / "C");
        EXPECT_LT(int(copied.size()), kFiles);
        for (int i = 0; i < kFiles; ++i) {
            EXPECT_EQ(readFile(l.t / ("S/" + FileName(i))), Content(i));
            if (copied.count(FileName(i))) {
                EXPECT_EQ(readFile(l.t / ("C/" + FileName(i))), Content(i)) << i;
            }
        }
        for (const std::string& name : copied)
            EXPECT_EQ(name.rfind(FolderItem::TemporaryMarker, 0), std::string::npos) << name;
    }
}

// A signal while a run's question waits for an answer: the question is closed as cancelled, the
// run stops before it has done anything, and the program quits as Quit does.
TEST(QuitSignals, AQuestionThatWaitsIsCancelledAndTheProgramQuits) {
    Launch l(false, false, true);
    ASSERT_TRUE(l.Said("shown: ")) << l.out.toStdString();
    ASSERT_FALSE(testsupport::onDisk(l.Prefs()));
    l.Send(SIGTERM);
    ASSERT_TRUE(l.child.waitForFinished(30000)) << l.out.toStdString();
    l.out += l.child.readAllStandardOutput();
    EXPECT_EQ(l.child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(l.child.exitCode(), 0);
    EXPECT_TRUE(testsupport::onDisk(l.Prefs()));
    // No message on the way, and nothing was copied, deleted or replaced.
    EXPECT_FALSE(l.out.contains("message:")) << l.out.toStdString();
    EXPECT_TRUE(rawNames(l.t / "C").empty());
    EXPECT_EQ(int(rawNames(l.t / "S").size()), kFiles);
    EXPECT_EQ(readFile(l.t / ("home/" + std::string(kHistTrash))), "not a folder");
}

// A program whose stop cannot end the copy in hand is still ended by a second signal.
TEST(QuitSignals, ASecondSignalEndsTheProgramAtOnce) {
    Launch l(true, false);
    ASSERT_TRUE(l.Said("held\n")) << l.out.toStdString();
    l.Send(SIGTERM);
    ASSERT_TRUE(l.Said("stopping\n")) << l.out.toStdString();
    EXPECT_EQ(l.child.state(), QProcess::Running);
    l.Send(SIGTERM);
    ASSERT_TRUE(l.child.waitForFinished(30000));
    EXPECT_EQ(l.child.exitStatus(), QProcess::CrashExit);
}

// Quit pressed while a run stops, the copy in hand still held by the stop: the quit is carried out
// once the stop has ended, as a signal's is, and the run's log is saved as a stopped run.
// Closing the main window then goes the same way; so does Quit during a Sync log.
TEST(QuitSignals, QuitPressedWhileARunStopsIsCarriedOutOnceTheStopHasEnded) {
    const struct {
        const char* key;
        bool logSync;
    } cases[] = {{"quit", false}, {"close", false}, {"quit", true}};
    for (const auto& [key, logSync] : cases) {
        SCOPED_TRACE(std::string(key) + (logSync ? " during Sync log" : " during a run"));
        Launch l(true, logSync);
        ASSERT_TRUE(l.Said("held\n")) << l.out.toStdString();
        l.Press("stop");
        ASSERT_TRUE(l.Said("stopping\n")) << l.out.toStdString();
        l.Press(key);
        ASSERT_TRUE(l.Said("taken: ")) << l.out.toStdString();
        ASSERT_TRUE(l.child.waitForFinished(30000)) << l.out.toStdString();
        l.out += l.child.readAllStandardOutput();
        EXPECT_EQ(l.child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(l.child.exitCode(), 0);
        EXPECT_TRUE(l.out.contains("failed 0\n")) << l.out.toStdString();
        EXPECT_FALSE(l.out.contains("message:")) << l.out.toStdString();
        EXPECT_FALSE(l.out.contains("dialog:")) << l.out.toStdString();
        EXPECT_TRUE(testsupport::onDisk(l.Prefs()));
        const std::set<std::string> copied = rawNames(l.t / "C");
        EXPECT_LT(int(copied.size()), kFiles);
        for (const std::string& name : copied)
            EXPECT_EQ(name.rfind(FolderItem::TemporaryMarker, 0), std::string::npos) << name;
        // A run's log is saved as a stopped run's (a Sync log keeps the log of the run it works on).
        if (logSync) continue;
        l.Relaunch(true);
        const QString header = l.Line("header: ");
        EXPECT_TRUE(header.startsWith(Localisation::Txt_Arret())) << header.toStdString();
    }
}

// A run that a signal cut short is known at the next launch: the log's header there gives it the
// status of a stopped run, never the mark of a run under way.
TEST(QuitSignals, TheNextLaunchsLogSaysTheRunCutShortDidNotFinish) {
    Launch l(false, false);
    ASSERT_TRUE(l.Said("held\n")) << l.out.toStdString();
    l.Send(SIGTERM);
    ASSERT_TRUE(l.child.waitForFinished(30000));
    ASSERT_LT(int(rawNames(l.t / "C").size()), kFiles);
    l.Relaunch(true);
    const QString header = l.Line("header: ");
    ASSERT_FALSE(header.isEmpty()) << l.out.toStdString();
    EXPECT_TRUE(header.startsWith(Localisation::Txt_Arret())) << header.toStdString();
    EXPECT_FALSE(header.contains(Localisation::Txt_Attente())) << header.toStdString();
}

// The log's header at a plain launch gives the last run's status as that run's end gave it, with
// its date, or no status at all before any run: never the mark of a run under way.
TEST(QuitSignals, TheLogAtLaunchGivesTheLastRunsStatus) {
    using Begin = Launch::Begin;
    const QString running = Localisation::Txt_Attente();
    {
        SCOPED_TRACE("a first launch");
        Launch l(false, false, false, Begin::HeaderOnly);
        const QString header = l.Line("header: ");
        ASSERT_FALSE(header.isEmpty()) << l.out.toStdString();
        EXPECT_TRUE(header.startsWith(u'0')) << header.toStdString();
        for (const QString& status : {running, Localisation::Txt_Fin(), Localisation::Txt_Arret()})
            EXPECT_FALSE(header.contains(status)) << header.toStdString();
    }
    SCOPED_TRACE("after a finished run, a quit and a relaunch");
    Launch l(false, false, false, Begin::WholeRun);
    ASSERT_TRUE(l.Said("ended\n")) << l.out.toStdString();
    const QString day = DateTime::Now().ToString(DateTime::FormatStyles::Short, DateTime::FormatStyles::None);
    l.Send(SIGTERM);
    ASSERT_TRUE(l.child.waitForFinished(30000));
    EXPECT_EQ(rawNames(l.t / "C").size(), size_t(kFiles));
    l.Relaunch(true);
    const QString header = l.Line("header: ");
    EXPECT_TRUE(header.startsWith(Localisation::Txt_Fin() + QString(8, u' ') + day + QStringLiteral(" : ")))
        << header.toStdString();
    EXPECT_FALSE(header.contains(running)) << header.toStdString();
}
