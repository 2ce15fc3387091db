#include "control/RunTestSupport.h"
#include "common/Screenshots.h"

#include "fileops/SourceRecord.h"
#include "framework/DesktopListBox.h"
#include "framework/DesktopTextArea.h"

#include <QApplication>
#include <QDir>
#include <QPalette>

#include <atomic>
#include <chrono>
#include <future>
#include <string>

using testsupport::writeFile;

// A run copying many files shows its rows and its counts while it goes, the newest row in view:
// the worker is held at one copy, and every line written before it reaches the list and the
// header meanwhile. The log at that moment is written as log-live-light.png and log-live-dark.png.
TEST_F(RunFixture, RowsAndCountsShowWhileTheRunGoes) {
    constexpr int kFiles = 3000, kHeldAt = 2000;
    for (int i = 0; i < kFiles; ++i) writeFile(src + "/f" + std::to_string(i), "x");
    class WinLog* log = FreshLog();
    std::promise<void> go;
    std::shared_future<void> released = go.get_future().share();
    std::atomic<int> copies{0};
    std::atomic<bool> held{false};
    SourceRecord::OnCopyWritten = [&](const FolderItem&) {
        if (++copies != kHeldAt) return;
        held = true;
        released.wait_for(std::chrono::seconds(30));
    };
    Choose(1, 0);
    w->ActButtSync();
    const bool heldSeen = loopUntil([&] { return held.load(); });
    // The lines of the copies before the held one, in the list and counted in the header.
    const int written = kHeldAt - 1;
    const QString count = QStringLiteral(" / ") + WinLog::GroupedNumber(written) + QStringLiteral(" / ");
    const bool shown = loopUntil(
        [&] {
            return log->ListBoxLog->model()->rowCount() == written && log->TextAreaLog->Text().contains(count);
        },
        std::chrono::seconds(20));
    const bool running = app().SyncEnCours;
    const QRect newest = log->ListBoxLog->visualRect(log->ListBoxLog->model()->index(written - 1, 2));
    const bool newestInView = log->ListBoxLog->viewport()->rect().contains(newest.center());
    EXPECT_TRUE(testsupport::saveLightAndDark(log, QStringLiteral("log-live")));
    go.set_value();
    const bool ended = loopUntil([] { return !app().SyncEnCours; });
    SourceRecord::OnCopyWritten = {};

    ASSERT_TRUE(heldSeen);
    EXPECT_TRUE(shown) << log->ListBoxLog->model()->rowCount() << " rows, header "
                       << log->TextAreaLog->Text().toStdString();
    EXPECT_TRUE(running);
    EXPECT_TRUE(newestInView);
    ASSERT_TRUE(ended);
    EXPECT_EQ(log->ListBoxLog->RowCount(), kFiles);
    EXPECT_TRUE(log->TextAreaLog->Text().contains(QStringLiteral(" / ") + WinLog::GroupedNumber(kFiles) + QStringLiteral(" / ")))
        << log->TextAreaLog->Text().toStdString();
    EXPECT_TRUE(Header().startsWith(Localisation::Txt_Fin())) << Header().toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
    log->CloseWithoutAsking();
}
