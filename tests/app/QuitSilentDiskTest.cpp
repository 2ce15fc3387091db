// Quit while a run's worker waits on a stick that no longer answers (its FUSE server stopped): the
// program writes its preferences and ends within seconds, without waiting for that worker; the
// stick, once it answers again, holds only whole copies under their final names.
#include "common/FatImage.h"
#include "common/SilentStick.h"
#include "common/TestSupport.h"
#include "core/TemporaryName.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using testsupport::rawNames;
using testsupport::readFile;
using testsupport::writeFile;

TEST(QuitSilentDisk, QuitEndsTheProgramWhileTheRunsWorkerWaitsOnTheDisk) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    testsupport::TempDir t;
    for (int i = 0; i < 20; ++i) writeFile(t / ("S/f" + std::to_string(i)), std::string(size_t(20000 + 997 * i), char('a' + i)));
    testsupport::TempDir place;
    testsupport::FatImage stick(place.path());
    ASSERT_TRUE(stick.Mounted());
    testsupport::SilentStick server(place.path());

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(t / "home"));
    env.insert(QStringLiteral("XDG_DATA_DIRS"), QString::fromStdString(t / "shared"));
    env.insert(QStringLiteral("VELUTRA_TEST_SRC"), QString::fromStdString(t / "S"));
    env.insert(QStringLiteral("VELUTRA_TEST_CIB"), QString::fromStdString(stick.Folder()));
    // Inside a copy onto the stick, past the first ones.
    env.insert(QStringLiteral("VELUTRA_TEST_HOLD_AT"), QStringLiteral("8"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(VELUTRA_RUN_CHILD), {});
    QByteArray out;
    const auto said = [&](const char* line, std::chrono::seconds within) {
        const auto end = std::chrono::steady_clock::now() + within;
        while (!out.contains(line) && std::chrono::steady_clock::now() < end) {
            if (!child.waitForReadyRead(200) && child.state() == QProcess::NotRunning) break;
            out += child.readAllStandardOutput();
        }
        return out.contains(line);
    };
    ASSERT_TRUE(said("held\n", std::chrono::seconds(60))) << out.toStdString();
    ASSERT_TRUE(server.Stop());

    // Stop lets the copy in hand go on onto the stick, where it waits; then Quit.
    child.write("stop\nquit\n");
    ASSERT_TRUE(child.waitForBytesWritten(10000));
    const bool ended = child.waitForFinished(20000);
    out += child.readAllStandardOutput();
    if (!ended) child.kill();
    ASSERT_TRUE(ended) << out.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_FALSE(out.contains("message:")) << out.toStdString();
    EXPECT_TRUE(testsupport::onDisk(t / "home/fr.Parvane.Velutra Datas/Velutra Prefs.txt"));

    // The stick answers again: whatever bears a final name there is a whole copy.
    server.Resume();
    for (const std::string& name : rawNames(stick.Folder())) {
        if (TemporaryName::Marked(name.c_str())) continue;
        EXPECT_EQ(readFile(stick.Folder() + "/" + name), readFile(t / ("S/" + name))) << name;
    }
    EXPECT_EQ(rawNames(t / "S").size(), size_t(20));
}
