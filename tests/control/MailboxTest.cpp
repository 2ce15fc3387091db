#include "control/RunTestSupport.h"

#include "control/RunControl.h"
#include "framework/DesktopTextField.h"
#include "helpers/FnctsPaths.h"
#include "log/WinLog.h"
#include "core/NativeName.h"
#include "system/MountTable.h"

#include <QFileInfo>

#include <atomic>
#include <thread>

// Requests from another thread: each waits until the main thread has served it, and every
// one of many is served exactly once (no lost wake-up).
TEST_F(RunFixture, ARequestWaitsForItsServiceAndNoneIsLost) {
    std::atomic<bool> returned{false};
    bool returnedWhenShown = true;
    SetMessageBoxTestResponder([&](const QString& t) {
        boxes << t;
        returnedWhenShown = returned;
    });
    std::thread worker([&] {
        w->PostThr(0, 0, QStringLiteral("hello"));
        returned = true;
    });
    ASSERT_TRUE(testsupport::waitFor([&] { return returned.load(); }));
    worker.join();
    EXPECT_EQ(boxes, QStringList{QStringLiteral("hello")});
    EXPECT_FALSE(returnedWhenShown);
    EXPECT_EQ(WinMainTestAccess::ThrPt1(), QStringLiteral("hello"));

    constexpr int kRequests = 20000;
    std::atomic<int> done{0};
    std::thread many([&] {
        for (int i = 0; i < kRequests; ++i) {
            w->PostThr(9);
            w->PostThr(14, 0, QString::number(i));  // never waits, never blocks the next request
            ++done;
        }
    });
    ASSERT_TRUE(loopUntil([&] { return done.load() == kRequests; }));
    many.join();
    EXPECT_FALSE(RunControl::Channel().HasPending());
}

// While one of the program's dialogs is open a request waits; it is served once the dialog
// has closed.
TEST_F(RunFixture, ARequestWaitsWhileADialogIsOpen) {
    std::atomic<bool> returned{false};
    Fncts::DrapDiagBox = true;
    std::thread worker([&] {
        w->PostThr(0, 0, QStringLiteral("later"));
        returned = true;
    });
    testsupport::waitFor([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_FALSE(returned);
    Fncts::DrapDiagBox = false;
    ASSERT_TRUE(testsupport::waitFor([&] { return returned.load(); }));
    worker.join();
    EXPECT_EQ(boxes, QStringList{QStringLiteral("later")});
}

// The progress text is a latest-wins slot: the poster never waits, and the text left shown is
// the last one posted.
TEST_F(RunFixture, TheProgressTextKeepsOnlyTheLatest) {
    class WinLog* log = FreshLog();
    ASSERT_TRUE(w->ThSegButtAffLog);
    // The main thread serves nothing until the poster has finished: it never waited.
    std::thread worker([&] {
        for (const char* t : {"one", "two", "three"}) w->PostThr(14, 0, QString::fromLatin1(t));
    });
    worker.join();
    EXPECT_EQ(RunControl::Channel().TakeProgress(), std::optional<QString>(QStringLiteral("three")));
    std::thread again([&] { w->PostThr(14, 0, QStringLiteral("four")); });
    again.join();
    ASSERT_TRUE(testsupport::waitFor([&] { return log->EditFieldPath->Text() == QStringLiteral("four"); }));
    log->CloseWithoutAsking();
}

// The progress of a run, the item last worked on, reads in the path field as a Linux path.
TEST_F(RunFixture, TheProgressPathReadsAsALinuxPath) {
    class WinLog* log = FreshLog();
    ASSERT_TRUE(w->ThSegButtAffLog);
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "nouveau 1.txt", "x");
    const QString file = QFileInfo(dir.qpath() + QStringLiteral("/nouveau 1.txt")).canonicalFilePath();
    const QString text = Fncts::AbsPath_f(FolderItem(file), true);
    // Every text shown is kept: the pointer over the fresh window may show the note afterwards.
    QStringList shown;
    log->EditFieldPath->TextChanged = [&] { shown.append(log->EditFieldPath->Text()); };
    std::thread worker([&] { WinMainTestAccess::SynchroAa(text, false); });
    worker.join();
    EXPECT_TRUE(loopUntil([&] { return shown.contains(file); })) << shown.join(u'|').toStdString();
    log->EditFieldPath->TextChanged = nullptr;
    log->CloseWithoutAsking();
}

// Two sticks of one name mounted side by side, each holding DCIM/a.jpg: the progress of an item on
// the second, or of the listing of a folder on it, reads as its own path, never as the first's.
TEST_F(RunFixture, TheProgressPathOfAnItemOnTheSecondOfTwoVolumesOfOneNameIsItsOwn) {
    class WinLog* log = FreshLog();
    testsupport::TempDir dir;
    const QString base = QFileInfo(dir.qpath()).canonicalFilePath();
    for (const char* v : {"/a/DISK/DCIM", "/b/DISK/DCIM"})
        testsupport::writeFile((base + QString::fromLatin1(v) + QStringLiteral("/a.jpg")).toStdString(), "x");
    QByteArray table = "1 0 8:1 / / rw - ext4 rootdisk rw\n";
    table += "20 1 8:2 / " + ToNative(base) + "/a/DISK rw - vfat stick1 rw\n";
    table += "21 1 8:3 / " + ToNative(base) + "/b/DISK rw - vfat stick2 rw\n";
    MountTable::SetOverride(MountTable::Parse(table));
    const FolderItem item(base + QStringLiteral("/b/DISK/DCIM/a.jpg"));
    const FolderItem folder(base + QStringLiteral("/b/DISK/DCIM"));
    ASSERT_EQ(Fncts::AbsPath_f(item, true), QStringLiteral("DISK:DCIM:a.jpg"));
    QStringList shown;
    log->EditFieldPath->TextChanged = [&] { shown.append(log->EditFieldPath->Text()); };
    struct Case {
        QString text;
        const FolderItem* near;
        QString path;
    };
    const Case cases[] = {
        {QStringLiteral("DISK:DCIM:a.jpg"), &item, item.NativePath()},
        {QStringLiteral("DISK:DCIM:a.jpg"), &folder, item.NativePath()},
        {QStringLiteral("DISK:DCIM:Waiting 12"), &folder, folder.NativePath() + QStringLiteral("/Waiting 12")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        log->EditFieldPath->SetText(QString());
        shown.clear();
        std::thread worker([&] { WinMainTestAccess::SynchroAa(c.text, false, c.near); });
        worker.join();
        EXPECT_TRUE(loopUntil([&] { return shown.contains(c.path) || log->EditFieldPath->Text() == c.path; }))
            << shown.join(u'|').toStdString() << " / " << log->EditFieldPath->Text().toStdString();
    }
    log->EditFieldPath->TextChanged = nullptr;
    MountTable::SetOverride(std::nullopt);
    log->CloseWithoutAsking();
}
