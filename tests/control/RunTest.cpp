#include "control/RunTestSupport.h"

#include "fileops/CopyState.h"
#include "fileops/SourceRecord.h"
#include "framework/DesktopProgressBar.h"
#include "core/Shell.h"
#include "system/CopyHelper.h"

#include <sys/stat.h>
#include "framework/DesktopApplication.h"
#include "framework/DesktopButton.h"
#include "framework/DesktopListBox.h"
#include "log/WinLog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWindow>

#include <cstdio>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <set>
#include <thread>

// Qt's own entry for synthetic shortcuts (what QTest uses): a key press goes through the
// shortcut map as a real one does.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);

using testsupport::onDisk;
using testsupport::rawNames;
using testsupport::readFile;
using testsupport::writeFile;

// Each mode over the same two trees: a file only in the source, one only in the target, and
// a folder with a file in the source.
TEST_F(RunFixture, ARunStartedByTheButtonFinishesAndTheTreesMatchTheMode) {
    struct Case {
        int mode;
        std::set<std::string> src, cib;
    };
    const Case cases[] = {
        {0, {"a.txt", "b.txt", "d"}, {"a.txt", "b.txt", "d"}},
        {1, {"a.txt", "d"}, {"a.txt", "b.txt", "d"}},
        {2, {"a.txt", "d"}, {"a.txt", "d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        testsupport::TempDir t;
        src = t / "S";
        cib = t / "C";
        writeFile(src + "/a.txt", "alpha");
        writeFile(src + "/d/inner.txt", "inner");
        writeFile(cib + "/b.txt", "beta");
        Choose(c.mode);
        ASSERT_TRUE(RunToEnd());
        EXPECT_EQ(rawNames(src), c.src);
        EXPECT_EQ(rawNames(cib), c.cib);
        EXPECT_EQ(readFile(cib + "/a.txt"), "alpha");
        EXPECT_EQ(readFile(cib + "/d/inner.txt"), "inner");
        EXPECT_TRUE(Header().startsWith(Localisation::Txt_Fin() + QString(8, u' '))) << Header().toStdString();
        EXPECT_FALSE(w->ProgWheelSync->Visible());
        EXPECT_TRUE(Fncts::DrapMenu);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
    }
}

// An 8 GiB file that takes no room: its copy lasts long enough to be stopped.
static void MakeBigSparseFile(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(::ftruncate(fileno(f), off_t(8) << 30), 0);
    std::fclose(f);
}

// Each copy is held once its temporary file exists, until the stop comes; `steps` counts.
static void HoldCopiesUntilTheStop(std::atomic<int>& steps) {
    FolderItem::SetCopyStepForTests([&steps] {
        if (++steps < 2) return;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!Fncts::ArretUrg && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    });
}

// The stop in the middle of a large copy made by the copy thread: the copy gives up, what it
// wrote goes, and the run ends as stopped with both trees as they were or fully synchronised.
// The copy the stop ended is no failure and has no line: its item is left for the next run.
TEST_F(RunFixture, AStopDuringALargeCopyLeavesNoPartialItem) {
    writeFile(src + "/small.txt", "small");
    ASSERT_NO_FATAL_FAILURE(MakeBigSparseFile(src + "/big.bin"));
    std::atomic<int> steps{0};
    HoldCopiesUntilTheStop(steps);
    Choose(1, 0);
    w->ActButtSync();
    const bool held = testsupport::waitFor([&steps] { return steps >= 2; });
    w->FaireArretUrg();
    const bool ended = loopUntil([] { return !app().SyncEnCours; }, std::chrono::seconds(60));
    FolderItem::SetCopyStepForTests({});
    ASSERT_TRUE(held);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(Header().startsWith(Localisation::Txt_Arret() + QString(8, u' '))) << Header().toStdString();
    const std::set<std::string> left = rawNames(cib);
    EXPECT_FALSE(left.count("big.bin"));
    for (const std::string& name : left) EXPECT_EQ(name, "small.txt");
    EXPECT_EQ(rawNames(src), (std::set<std::string>{"big.bin", "small.txt"}));
    EXPECT_EQ(w->NbErrRemplAnc, 0u);
    for (qsizetype i = 0; i < JournalLength(); ++i)
        EXPECT_FALSE(app().JournCol5.at(i).endsWith(QStringLiteral("big.bin"))) << app().JournCol5.at(i).toStdString();
    EXPECT_FALSE(Fncts::ArretUrg);
    EXPECT_TRUE(Fncts::DrapMenu);
    EXPECT_EQ(w->PushButtSync->Caption(), Localisation::Btn_Sync());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
}

// The keys the Synchronise button's tooltip and the README name both stop a run: Esc, from the
// control that has the focus, and Ctrl+. (the Stop item of the File menu).
TEST_F(RunFixture, EscAndCtrlPeriodStopARun) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    };
    w->Show();
    w->activateWindow();
    ASSERT_TRUE(loopUntil([this] { return QApplication::activeWindow() == w; }));
    for (const Case& c : {Case{Qt::Key_Escape, Qt::NoModifier}, Case{Qt::Key_Period, Qt::ControlModifier}}) {
        SCOPED_TRACE(c.key);
        testsupport::TempDir t;
        src = t / "S";
        cib = t / "C";
        std::filesystem::create_directories(cib);
        std::filesystem::create_directories(src);
        ASSERT_NO_FATAL_FAILURE(MakeBigSparseFile(src + "/big.bin"));
        std::atomic<int> steps{0};
        HoldCopiesUntilTheStop(steps);
        Choose(1, 0);
        w->ActButtSync();
        const bool held = testsupport::waitFor([&steps] { return steps >= 2; });
        // As a real key press goes: the shortcut map first, else the focused control and its parents.
        if (!qt_sendShortcutOverrideEvent(w->windowHandle(), 0, c.key, c.mods, QString(), false, 1)) {
            QKeyEvent press(QEvent::KeyPress, c.key, c.mods);
            QApplication::sendEvent(w->focusWidget() ? w->focusWidget() : static_cast<QWidget*>(w), &press);
        }
        const bool ended = loopUntil([] { return !app().SyncEnCours; }, std::chrono::seconds(60));
        FolderItem::SetCopyStepForTests({});
        ASSERT_TRUE(held);
        ASSERT_TRUE(ended);
        EXPECT_TRUE(Header().startsWith(Localisation::Txt_Arret() + QString(8, u' '))) << Header().toStdString();
        EXPECT_TRUE(rawNames(cib).empty());
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
    }
}

// A pair that is not valid is never handed to the engine: at the button nothing starts; on
// the worker the pair gets a failure line and nothing is touched.
TEST_F(RunFixture, AnInvalidPairNeverReachesTheEngine) {
    writeFile(src + "/a.txt", "alpha");
    Choose(2);
    w->DossierSource = FolderItem(QString::fromStdString(tmp / "gone"));
    w->ActButtSync();
    EXPECT_FALSE(app().SyncEnCours);
    EXPECT_EQ(dialogs, QStringList{Localisation::Txt_Select2Doss()});
    EXPECT_FALSE(w->PushButtSync->Enabled());
    w->PushButtSync->SetEnabled(true);

    writeFile(cib + "/keep.txt", "keep");
    Choose(2);
    WinMainTestAccess::SetDrapSyncEnab(false);
    w->L_ThreadSync();
    ASSERT_TRUE(testsupport::waitFor([] { return !app().SyncEnCours; }));
    EXPECT_EQ(rawNames(cib), std::set<std::string>{"keep.txt"});
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Error ! Please contact the authors.\nThreadSync, DrapSyncEnab should "
                                                "be True.")});
    ASSERT_EQ(JournalLength(), 1);
    EXPECT_EQ(app().JournCol1.at(0), QStringLiteral("NeRienFaire"));
    EXPECT_EQ(app().JournCol3.at(0), w->TabSymb.value(0) + w->TabSymb.value(2));
    EXPECT_EQ(app().LogReglages.size(), 1);
    EXPECT_TRUE(Header().endsWith(Localisation::Txt_Attention() + QStringLiteral(" : "))) << Header().toStdString();
    EXPECT_EQ(app().JourDcoulPos[2], 2);
}

// Many items with the log shown live: every journal entry reaches the log list, in order,
// names holding a TAB included, and a simulation changes nothing on disk.
TEST_F(RunFixture, EveryEntryReachesTheLiveLogAndASimulationChangesNothing) {
    constexpr int kItems = 20000;
    for (int i = 0; i < kItems; ++i) writeFile(src + "/f" + std::to_string(i), "");
    writeFile(src + "/tab\tname.txt", "t");
    class WinLog* log = FreshLog();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Choose(1, 3, true);
        ASSERT_TRUE(RunToEnd());
        EXPECT_EQ(JournalLength(), kItems + 1);
        EXPECT_EQ(log->ListBoxLog->RowCount(), JournalLength());
        EXPECT_TRUE(rawNames(cib).empty());
        int tabRow = -1;
        for (int r = 0; r < log->ListBoxLog->RowCount(); ++r)
            if (log->ListBoxLog->CellTextAt(r, 4).contains(QStringLiteral("tab\tname.txt"))) tabRow = r;
        ASSERT_GE(tabRow, 0);
        EXPECT_EQ(log->ListBoxLog->CellTextAt(tabRow, 5), app().JournCol6.at(tabRow));
        EXPECT_TRUE(log->ListBoxLog->Enabled());
        EXPECT_TRUE(Header().startsWith(Localisation::Txt_Fin())) << Header().toStdString();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
    }
    log->CloseWithoutAsking();
}

// The stop's repair: a run whose worker has ended without handing over its end is ended by
// the next stop, after the message.
TEST_F(RunFixture, AStopEndsARunWhoseWorkerEndedSilently) {
    app().SyncEnCours = true;
    Fncts::DrapMenu = false;
    w->ProgWheelSync->SetVisible(true);
    w->FaireArretUrg();
    ASSERT_TRUE(testsupport::waitFor([] { return !app().SyncEnCours; }));
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Error ! Please contact the authors.\nActButtSync, ThreadSync is not "
                                                "running and TimerThr is not launched !")});
    EXPECT_FALSE(w->ProgWheelSync->Visible());
    EXPECT_FALSE(Fncts::ArretUrg);
    EXPECT_TRUE(Fncts::DrapMenu);
}

// A stop asked while the main thread still opens the run (a dialog of its opening is up) is kept
// for the worker about to start: no repair, no end of a run that has not begun.
TEST_F(RunFixture, AStopWhileARunOpensIsKeptForItsWorker) {
    app().SyncEnCours = true;
    RunControl::Opening() = true;
    w->FaireArretUrg();
    RunControl::Opening() = false;
    EXPECT_TRUE(Fncts::ArretUrg);
    EXPECT_TRUE(app().SyncEnCours);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
    EXPECT_FALSE(RunControl::EndPending());
    app().SyncEnCours = false;
    Fncts::ArretUrg = false;
}

// A log window asked for during a run opens at the run's next safe point, and the pair is
// then logged live from its first line.
TEST_F(RunFixture, ALogWindowAskedForDuringARunOpensAtTheNextSafePoint) {
    if (class WinLog* old = RunControl::ExistingLog()) old->CloseWithoutAsking();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (int i = 0; i < 50; ++i) writeFile(src + "/f" + std::to_string(i), "x");
    Choose(1, 3, true);
    app().TampOpenLog = true;
    ASSERT_TRUE(RunToEnd());
    class WinLog* log = RunControl::ExistingLog();
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->Visible());
    EXPECT_FALSE(app().TampOpenLog);
    EXPECT_TRUE(w->ThSegButtAffLog);
    EXPECT_TRUE(w->SegButtAffLog->SegmentAt(0).Selected());
    EXPECT_EQ(log->ListBoxLog->RowCount(), JournalLength());
    EXPECT_EQ(JournalLength(), 50);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
    log->CloseWithoutAsking();
}

// The log window a run shows at its end is built while the run walks, unseen by everything that
// looks for an open log; one nobody claimed is dropped.
TEST_F(RunFixture, TheLogShownAtTheEndIsBuiltAheadAndUnseenUntilThen) {
    if (class WinLog* old = RunControl::ExistingLog()) old->CloseWithoutAsking();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const int listed = DesktopApplication::WindowCount();
    PrepareWinLog();
    EXPECT_EQ(RunControl::ExistingLog(), nullptr);
    EXPECT_EQ(DesktopApplication::WindowCount(), listed);
    DropPreparedWinLog();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* top : QApplication::topLevelWidgets()) EXPECT_EQ(dynamic_cast<class WinLog*>(top), nullptr);

    writeFile(src + "/a.txt", "alpha");
    Choose(1);
    app().OuvLogApS = true;
    ASSERT_TRUE(RunToEnd());
    class WinLog* log = RunControl::ExistingLog();
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->Visible());
    EXPECT_EQ(log, WinLog());
    EXPECT_EQ(DesktopApplication::WindowCount(), listed + 1);
    EXPECT_EQ(log->ListBoxLog->RowCount(), JournalLength());
    DropPreparedWinLog();  // a claimed log stays
    EXPECT_EQ(RunControl::ExistingLog(), log);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
    log->CloseWithoutAsking();
}

// The copy bar is shown while a copy lasts, without the worker waiting for it, and the run
// ends with it hidden.
TEST_F(RunFixture, TheCopyBarShowsDuringALongCopyAndIsHiddenAtTheEnd) {
    writeFile(src + "/a.txt", "alpha");
    writeFile(src + "/d/b.txt", "beta");
    std::promise<void> go;
    std::shared_future<void> released = go.get_future().share();
    std::atomic<int> held{0};
    // The first copy is held once written, the way a long copy holds its worker.
    SourceRecord::OnCopyWritten = [&](const FolderItem&) {
        if (held++ == 0) released.wait_for(std::chrono::seconds(30));
    };
    Choose(1, 0);
    w->ActButtSync();
    EXPECT_TRUE(loopUntil([&] { return held > 0 && w->PrgBarCopie->Visible(); }));
    EXPECT_TRUE(w->ThPrgBarCopVis);
    go.set_value();
    EXPECT_TRUE(loopUntil([] { return !app().SyncEnCours; }));
    SourceRecord::OnCopyWritten = {};
    EXPECT_EQ(held, 2);
    EXPECT_FALSE(w->PrgBarCopie->Visible());
    EXPECT_FALSE(w->ThPrgBarCopVis);
    EXPECT_EQ(readFile(cib + "/d/b.txt"), "beta");
    EXPECT_TRUE(Header().startsWith(Localisation::Txt_Fin())) << Header().toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
}

// A batch with no marked configuration runs nothing and ends as finished.
TEST_F(RunFixture, ABatchWithNothingMarkedEndsFinished) {
    const std::vector<bool> marks = w->CfBatch;
    std::fill(w->CfBatch.begin(), w->CfBatch.end(), false);
    w->DrapBatch = true;
    w->L_ThreadSync();
    ASSERT_TRUE(loopUntil([] { return !app().SyncEnCours; }));
    w->CfBatch = marks;
    EXPECT_FALSE(w->DrapBatch);
    EXPECT_EQ(JournalLength(), 0);
    EXPECT_EQ(w->NbTotFich, 0u);
    const QString head = Localisation::Txt_Fin() + QString(8, u' ') +
                         w->DateSync.ToString(DateTime::FormatStyles::Short, DateTime::FormatStyles::None) +
                         QStringLiteral(" : ");
    EXPECT_EQ(Header(), head);
    EXPECT_EQ(app().JourDcoulPos, (std::vector<std::int16_t>{1, std::int16_t(Localisation::Txt_Fin().size()), 1,
                                                             std::int16_t(head.size()), 0}));
}

// The stop during a copy made by the copy command: the process is ended, its copy counts as
// failed once, and nothing of it is left in the target.
TEST_F(RunFixture, AStopDuringAShellCopyEndsTheProcessAndLeavesNothing) {
    // A copy command that has copied but not yet ended when the stop comes.
    const std::string slowCp = tmp / "slow-cp";
    writeFile(slowCp, "#!/bin/sh\n/bin/cp \"$@\"\nexec sleep 30\n");
    ASSERT_EQ(::chmod(slowCp.c_str(), 0755), 0);
    EnsureCopyMembers(*w);
    CopyState& st = TheCopyState();
    st.shellHelper = std::make_unique<CopyHelper>(*w->ShellCopy, QString::fromStdString(slowCp));
    writeFile(src + "/a.txt", "alpha");
    Choose(1, 1);
    w->ActButtSync();
    ASSERT_TRUE(loopUntil([&] { return st.Current(CopyState::Kind::Shell) != 0 && w->ShellCopy->IsRunning(); }));
    w->FaireArretUrg();
    ASSERT_TRUE(loopUntil([] { return !app().SyncEnCours; }));
    // The process's own late end changes nothing.
    loopUntil([] { return false; }, std::chrono::milliseconds(300));
    st.shellHelper = std::make_unique<CopyHelper>(*w->ShellCopy);
    EXPECT_TRUE(rawNames(cib).empty());
    EXPECT_FALSE(w->ShellCopy->IsRunning());
    EXPECT_TRUE(Header().startsWith(Localisation::Txt_Arret() + QString(8, u' '))) << Header().toStdString();
    EXPECT_FALSE(app().SyncEnCours);
    EXPECT_FALSE(Fncts::ArretUrg);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
}
