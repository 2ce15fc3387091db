// Leftovers of killed processes, and an application killed while a child process runs.
#include "core/FolderItem.h"
#include "core/Shell.h"
#include "core/TemporaryName.h"

#include "common/HostileWorld.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// Our own names tell a leftover of an ended process from the work of one still running and
// from a user's item that only begins like them; the name never grows with the final name. An
// item a move holds, and the record of a move, are never taken for a copy.
TEST(HostileWorld, TemporaryNamesTellLeftoversFromLiveWorkAndFromUsersItems) {
    using Kind = TemporaryName::Kind;
    const std::string live = TemporaryName::Make().toStdString();
    const std::size_t ids = std::strlen(FolderItem::TemporaryMarker);
    std::string otherBoot = live, otherMachine = live;
    otherBoot[ids + 8] = otherBoot[ids + 8] == 'a' ? 'b' : 'a';
    otherMachine[ids] = otherMachine[ids] == 'a' ? 'b' : 'a';
    const std::string former = ".velutra~tmp~";
    // The same name made on another machine.
    const auto elsewhere = [](std::string name) {
        const std::size_t at = name.find('~', 2) + 1;
        name[at] = name[at] == 'a' ? 'b' : 'a';
        return name;
    };
    struct Case {
        std::string name;
        Kind kind;
    };
    const Case cases[] = {
        {live, Kind::Running},
        {testsupport::leftoverName(), Kind::Stale},
        {otherBoot, Kind::Stale},
        {otherMachine, Kind::Running},  // another machine's copy on a shared disk
        {former + std::to_string(testsupport::deadPid()) + "~3", Kind::Stale},
        {former + std::to_string(::getpid()) + "~3", Kind::Running},
        {(QByteArray(FolderItem::TemporaryMarker) + "notes.txt").toStdString(), Kind::Foreign},
        {live + "x", Kind::Foreign},
        {former + "copy-1a2b", Kind::Foreign},
        {TemporaryName::MakeRecord().toStdString(), Kind::Running},
        {testsupport::leftoverName(TemporaryName::MakeRecord().toStdString()), Kind::Interrupted},
        {TemporaryName::MakeHeld().toStdString(), Kind::Running},
        {testsupport::leftoverName(TemporaryName::MakeHeld().toStdString()), Kind::Held},
        {elsewhere(TemporaryName::MakeRecord().toStdString()), Kind::Elsewhere},
        {elsewhere(TemporaryName::MakeHeld().toStdString()), Kind::Elsewhere},
        {".~velutra-move~notes.txt", Kind::Foreign},
        {".~velutra-held~notes.txt", Kind::Foreign},
        {"notes.txt", Kind::Plain},
        {".velutra", Kind::Plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TemporaryName::Judge(c.name.c_str()), c.kind);
        EXPECT_EQ(TemporaryName::Marked(c.name.c_str()), c.kind != Kind::Plain);
    }
    EXPECT_LT(live.size(), 64u);
    EXPECT_NE(TemporaryName::Make().toStdString(), live);
}

// A child process dies with the application: killed while its child runs, the child goes too.
TEST(HostileWorld, AChildProcessDiesWithTheApplication) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t app = ::fork();
    ASSERT_GE(app, 0);
    if (app == 0) {
        // The stand-in application: its child tells its pid on fd 3, then outlives it by far.
        ::close(report[0]);
        if (::dup2(report[1], 3) < 0) ::_exit(2);
        Shell sh;
        sh.Execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo $$ >&3; exec sleep 600")});
        ::_exit(0);
    }
    ::close(report[1]);
    char buf[32] = {};
    pollfd p{report[0], POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 30000), 1);
    ASSERT_GT(::read(report[0], buf, sizeof buf - 1), 0);
    ::close(report[0]);
    const pid_t child = pid_t(std::atoi(buf));
    ASSERT_GT(child, 0);
    const int watch = int(::syscall(SYS_pidfd_open, child, 0));
    ASSERT_GE(watch, 0);
    ASSERT_EQ(::kill(app, SIGKILL), 0);
    ::waitpid(app, nullptr, 0);
    pollfd ended{watch, POLLIN, 0};
    const int gone = ::poll(&ended, 1, 30000);
    if (gone != 1) ::kill(child, SIGKILL);
    ::close(watch);
    EXPECT_EQ(gone, 1);
}

}  // namespace
