#pragma once

// A test that changes what no other program may see (a bind over one of the machine's own files,
// another account's mounts) runs again in a mount namespace of its own: the test executable is
// started anew for that one test under `unshare --mount --propagation private`, as the tests run
// inside an application whose threads already run, where unshare(2) can no longer be called. The
// first run passes on what the second prints and takes its result; the second does the work.
//
//     if (!testsupport::InOwnMountNamespace()) return;  // the first run: the test ran again there
//     ... binds and mounts, seen by this process and its children only ...

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// Every test program, before its first thread, takes a mount namespace of its own where it may (as
// root): a stick it mounts is seen by it and its children only, and leaves with the last of them, so
// a test that fails, hangs or is killed leaves nothing in the machine's mount table. False where the
// program stays in the namespace it was started in.
inline bool EnterPrivateMountNamespace() {
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0) return false;
    // Nothing mounted here goes back out to the namespace the program came from.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// The kernel's name of this process's mount namespace ("mnt:[4026531841]").
inline std::string MountNamespaceName() {
    char name[64];
    const ssize_t n = ::readlink("/proc/self/ns/mnt", name, sizeof name);
    return n > 0 ? std::string(name, size_t(n)) : std::string();
}

// The sticks other tests had mounted as this namespace was made are copied into it, and such a copy
// would keep a stick's server alive after its test unmounted it lazily, for as long as this test
// lasts: they leave this namespace at once (called only once in a namespace of its own).
inline void LetGoOfOtherTestsSticks() {
    std::ifstream table("/proc/self/mountinfo");
    std::vector<std::string> points;
    for (std::string line; std::getline(table, line);) {
        const auto dash = line.find(" - fuse.fusefat ");
        if (dash == std::string::npos) continue;
        std::istringstream fields(line.substr(0, dash));
        std::string field, point;
        for (int i = 0; i < 5 && fields >> field; ++i) point = field;
        points.push_back(point);
    }
    for (auto it = points.rbegin(); it != points.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
}

// True in the second run, once sure that its namespace is another than the first run's (named in
// the environment): whatever the test binds then, the machine's own files stay as they are.
// False in the first run, which has then run the test again, or skipped it where that is not
// possible here: the test returns at once.
inline bool InOwnMountNamespace() {
    static const char* const kFirst = "VELUTRA_TEST_FIRST_MOUNT_NAMESPACE";
    if (const char* first = std::getenv(kFirst)) {
        const bool own = !MountNamespaceName().empty() && MountNamespaceName() != first;
        if (!own) ADD_FAILURE() << "not in a mount namespace of its own: nothing is bound or mounted";
        else LetGoOfOtherTestsSticks();
        return own;
    }
    const auto skip = [](const char* why) { GTEST_SKIP() << why; };
    const QString unshare = QStringLiteral("/usr/bin/unshare");
    if (::geteuid() != 0 || ::access("/usr/bin/unshare", X_OK) != 0 || MountNamespaceName().empty() ||
        QProcess::execute(unshare, {QStringLiteral("--mount"), QStringLiteral("true")}) != 0) {
        skip("needs root and a mount namespace of its own (unshare, package util-linux)");
        return false;
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kFirst), QString::fromStdString(MountNamespaceName()));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QString filter = QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromLatin1(test->test_suite_name()),
                                                                      QString::fromLatin1(test->name()));
    child.start(unshare, {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                          QStringLiteral("--"), QCoreApplication::applicationFilePath(), filter});
    const bool ended = child.waitForFinished(540000);
    if (!ended) {
        child.kill();
        child.waitForFinished(10000);
    }
    const QByteArray out = child.readAll();
    std::cout << "---- in a mount namespace of its own ----\n" << out.toStdString() << "---- end ----" << std::endl;
    if (!ended || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        ADD_FAILURE() << "the test failed in its mount namespace (see its output above)";
    else if (out.contains("[  SKIPPED ]"))
        skip("skipped in its mount namespace (see its output above)");
    return false;
}

}  // namespace testsupport
