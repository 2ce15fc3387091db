#include "core/Exceptions.h"
#include "core/NativeName.h"
#include "core/Shell.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <sys/stat.h>
#include <QCoreApplication>
#include <QFileInfo>

namespace {

using testsupport::TempDir;
using testsupport::waitFor;

bool PathExists(const std::string& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

TEST(Shell, ArgumentsArriveByteExactAndRunNothing) {
    TempDir dir;
    const QString d = dir.qpath();
    const QStringList args{
        QStringLiteral("two words"),
        QStringLiteral("'single' \"double\""),
        QStringLiteral("$(touch ") + d + QStringLiteral("/dollar)"),
        QStringLiteral("`touch ") + d + QStringLiteral("/backtick`"),
        QStringLiteral("; touch ") + d + QStringLiteral("/semicolon"),
        QStringLiteral("line\nbreak"),
        QStringLiteral("a:b"),
        FromNative(QByteArray("bad\xff\xfe utf8")),
        QString(),
        QStringLiteral("-n"),
        QStringLiteral("*"),
        QStringLiteral("é"),
    };
    Shell sh;
    sh.Execute(QStringLiteral("/usr/bin/printf"), QStringList{QStringLiteral("%s\\0")} + args);
    ASSERT_EQ(sh.ExitCode(), 0) << sh.Result().toStdString();
    QByteArray expected;
    for (const QString& a : args) expected += ToNative(a) + '\0';
    EXPECT_EQ(sh.ResultBytes(), expected);
    EXPECT_FALSE(PathExists(dir / "dollar"));
    EXPECT_FALSE(PathExists(dir / "backtick"));
    EXPECT_FALSE(PathExists(dir / "semicolon"));
}

TEST(Shell, ExitCodeAndBothOutputs) {
    Shell sh;
    sh.Execute(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo out; echo err >&2; exit 3")});
    EXPECT_EQ(sh.ExitCode(), 3);
    EXPECT_TRUE(sh.Result().contains(QStringLiteral("out\n")));
    EXPECT_TRUE(sh.Result().contains(QStringLiteral("err\n")));
    EXPECT_FALSE(sh.IsRunning());
    sh.Close();  // nothing to close after a synchronous run
}

// A value set for the shell's programs replaces the application's own; the rest of its
// environment reaches them unchanged.
TEST(Shell, ProgramsSeeTheValuesSetForThem) {
    qputenv("LC_ALL", "fr_FR.UTF-8");
    qputenv("VELUTRA_KEPT", "kept");
    Shell sh;
    sh.SetEnvironmentVariable(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    sh.Execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf '%s %s' \"$LC_ALL\" \"$VELUTRA_KEPT\"")});
    EXPECT_EQ(sh.Result(), QStringLiteral("C kept"));
    qunsetenv("LC_ALL");
    qunsetenv("VELUTRA_KEPT");
}

TEST(Shell, MissingProgramReportsFailureInBothModes) {
    Shell sync;
    sync.Execute(QStringLiteral("/nonexistent/program"), {});
    EXPECT_EQ(sync.ExitCode(), Shell::CannotStartCode);
    EXPECT_FALSE(sync.Result().isEmpty());

    Shell async;
    async.SetExecuteMode(Shell::ExecuteModes::Asynchronous);
    int completed = 0;
    async.Completed = [&] { ++completed; };
    async.Execute(QStringLiteral("velutra-no-such-program"), {});
    ASSERT_TRUE(waitFor([&] { return completed == 1; }));
    EXPECT_EQ(async.ExitCode(), Shell::CannotStartCode);
    EXPECT_FALSE(async.IsRunning());
}

TEST(Shell, AsynchronousCompletesOnceAndCanRunAgain) {
    Shell sh;
    sh.SetExecuteMode(Shell::ExecuteModes::Asynchronous);
    int completed = 0;
    bool runningInCompleted = true;
    sh.Completed = [&] {
        ++completed;
        runningInCompleted = sh.IsRunning();
    };
    sh.Execute(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exit 0")});
    ASSERT_TRUE(waitFor([&] { return completed == 1; }));
    EXPECT_FALSE(runningInCompleted);
    EXPECT_EQ(sh.ExitCode(), 0);
    sh.Execute(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exit 5")});
    ASSERT_TRUE(waitFor([&] { return completed == 2; }));
    EXPECT_EQ(sh.ExitCode(), 5);
    QCoreApplication::processEvents();
    EXPECT_EQ(completed, 2);
}

TEST(Shell, ClosingAKilledProcessReportsFailureAndCompletesOnce) {
    Shell sh;
    sh.SetExecuteMode(Shell::ExecuteModes::Asynchronous);
    int completed = 0;
    sh.Completed = [&] { ++completed; };
    TempDir dir;
    // The child ignores SIGTERM, so Close must go on to kill it.
    sh.Execute(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("trap '' TERM; touch \"$0\"; while :; do sleep 1; done"),
                                      dir.qpath() + QStringLiteral("/ready")});
    ASSERT_TRUE(sh.IsRunning());
    ASSERT_TRUE(waitFor([&] { return PathExists(dir / "ready"); }));
    EXPECT_THROW(sh.Execute(QStringLiteral("true"), {}), RuntimeException);
    sh.Close();
    EXPECT_FALSE(sh.IsRunning());
    EXPECT_NE(sh.ExitCode(), 0);
    ASSERT_TRUE(waitFor([&] { return completed == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(completed, 1);
}

TEST(Shell, TimeOutTerminatesASynchronousRun) {
    Shell sh;
    sh.SetTimeOut(100);
    sh.Execute(QStringLiteral("sleep"), {QStringLiteral("60")});
    EXPECT_EQ(sh.ExitCode(), 128 + SIGTERM);
}

}  // namespace

// What tells a process that works from one that waits (on a disk that does not answer, say): the
// processor time it has had grows while it works and stays put while it waits. Neither is told for
// a process that has ended.
TEST(Shell, TheTimeAProcessHasHadGrowsWhileItWorksAndStaysPutWhileItWaits) {
    struct Case {
        const char* what;
        const char* script;
        bool works;
    };
    for (const Case c : {Case{"works", "while :; do :; done", true}, Case{"waits", "exec sleep 60", false}}) {
        SCOPED_TRACE(c.what);
        Shell sh;
        sh.SetExecuteMode(Shell::ExecuteModes::Asynchronous);
        sh.Execute(QStringLiteral("sh"), {QStringLiteral("-c"), QString::fromLatin1(c.script)});
        ASSERT_TRUE(sh.IsRunning());
        std::uint64_t last = sh.Ran();
        // Two looks apart with a change between them, or none.
        const auto looks = [&](bool changed) {
            return waitFor([&] {
                QCoreApplication::processEvents();
                sh.WaitFor(std::chrono::milliseconds(300));
                const std::uint64_t now = sh.Ran();
                const bool differs = now != last;
                last = now;
                return differs == changed;
            });
        };
        EXPECT_TRUE(looks(c.works));
        if (c.works) {
            EXPECT_NE(last, 0u);
        } else {
            // Once it waits, look after look.
            sh.WaitFor(std::chrono::milliseconds(300));
            EXPECT_EQ(sh.Ran(), last);
        }
        sh.Close();
        EXPECT_EQ(sh.Ran(), 0u);
    }
}

// Where a process that waits is held, from the kernel alone: the file named by the call it is
// inside, whether by a path (relative to its folder, or absolute in a program it started) or by a
// descriptor; nothing once it has ended. A FIFO that no one writes to stands for a disk that does
// not answer.
TEST(Shell, TheFileACallThatHasNotReturnedNamesIsTold) {
    struct Case {
        const char* what;
        const char* script;  // $0: the folder holding the FIFO
    };
    for (const Case c : {Case{"a path in its folder", "cd \"$0\" && exec cat fifo"},
                         Case{"a descriptor", "exec 3<>\"$0/fifo\"; exec cat <&3"},
                         Case{"a program it started", "cat \"$0/fifo\"; true"}}) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string fifo = QFileInfo(dir.qpath()).canonicalFilePath().toStdString() + "/fifo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        Shell sh;
        sh.SetExecuteMode(Shell::ExecuteModes::Asynchronous);
        sh.Execute(QStringLiteral("sh"),
                   {QStringLiteral("-c"), QString::fromLatin1(c.script), QString::fromStdString(dir.path())});
        ASSERT_TRUE(sh.IsRunning());
        QByteArray told;
        EXPECT_TRUE(waitFor([&] {
            QCoreApplication::processEvents();
            told = sh.WaitsOn();
            return told == QByteArray::fromStdString(fifo);
        })) << told.toStdString();
        sh.Close();
        EXPECT_TRUE(sh.WaitsOn().isEmpty());
    }
}
