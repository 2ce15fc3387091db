// A disk that stops answering (its stick's FUSE server stopped: every call on it waits) holds no
// window: the log window open on the lines of a run with the stick, its clicks, the side's gestures
// and a folder chosen on the stick all leave the window answering, and what needs the disk says it
// does not answer; once the stick answers again every row and side is as it was.

#include "control/RunTestSupport.h"

#include "common/FatImage.h"
#include "common/OwnMountNamespace.h"
#include "common/Screenshots.h"
#include "common/StoppedDisk.h"
#include "framework/DesktopApplication.h"
#include "framework/DesktopButton.h"
#include "framework/DesktopLabel.h"
#include "framework/DesktopListBox.h"
#include "framework/DesktopTextArea.h"
#include "framework/DesktopTextField.h"
#include "framework/DragItem.h"
#include "framework/SaveFileDialog.h"
#include "framework/FileChooser.h"
#include "framework/SelectFolderDialog.h"
#include "system/DiskQuery.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Qt's own entry for synthetic key presses (what QTest uses): it records the modifiers held.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString& text, bool autorep, ushort count);

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// An event posted, then `what` done: true when `what` has ended and the event has been handled within a
// second of its posting (a gesture that lets events in and then waits on a disk holds the window too).
bool AnswersThrough(const std::function<void()>& what = {}) {
    const Clock::time_point posted = Clock::now();
    auto handled = std::make_shared<bool>(false);
    QTimer::singleShot(0, qApp, [handled] { *handled = true; });
    if (what) what();
    loopUntil([handled] { return *handled; }, 1s);
    return *handled && Clock::now() - posted < 1s;
}

// A press and release as the window system hands them over, with the modifiers they record.
void ClickWith(QWidget* target, QPoint pos, Qt::KeyboardModifiers modifiers, Qt::MouseButton button) {
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
        QMouseEvent e(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, buttons, modifiers);
        QSpontaneKeyEvent::setSpontaneous(&e);
        QApplication::instance()->notify(target, &e);
    }
    QWidget nobody;
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(), QPointF(), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QSpontaneKeyEvent::setSpontaneous(&release);
    QApplication::instance()->notify(&nobody, &release);
}

void SetOld(const std::string& file) {
    struct utimbuf times {};
    times.actime = times.modtime = 1'500'000'000;
    ::utime(file.c_str(), &times);
}

}  // namespace

class SilentWindowTest : public RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        SelectFolderDialog::SetTestResponder([this](const SelectFolderDialog&) {
            ++folderDialogs;
            return typed;
        });
    }
    void TearDown() override {
        SelectFolderDialog::SetTestResponder({});
        RunFixture::TearDown();
    }
    // Presses the modifier keys one by one, runs what, then lets them go.
    void Holding(std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifier>> keys, const std::function<void()>& what) {
        Qt::KeyboardModifiers held;
        for (const auto& [key, mod] : keys) {
            held |= mod;
            qt_handleKeyEvent(w->windowHandle(), QEvent::KeyPress, key, held, QString(), false, 1);
        }
        what();
        for (const auto& [key, mod] : keys) {
            held &= ~mod;
            qt_handleKeyEvent(w->windowHandle(), QEvent::KeyRelease, key, held, QString(), false, 1);
        }
    }
    static QString Silent(const std::string& disk) {
        return Localisation::Insert(Localisation::Txt_DisqueMuet(), {QString::fromStdString(disk)});
    }
    // A side waiting for its disk says so: that it waits until the disk's deadline, then that it does
    // not answer.
    static bool SaysAwaited(const QString& text, const std::string& disk) {
        const QString waiting =
            Localisation::Insert(Localisation::Txt_DisqueAttendu(), {QString::fromStdString(disk)});
        return text.startsWith(Silent(disk)) || text.contains(waiting);
    }

    QString typed;  // what the folder dialog gives back ("": cancelled)
    int folderDialogs = 0;
};

// The log window on the lines of a two-way run that brought files back from the stick and replaced
// one: the stick stops answering; time alone, a repaint, then each gesture one by one.
TEST_F(SilentWindowTest, TheLogWindowAndTheSideGesturesAnswerWhileTheStickDoesNot) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    // The stopped stick is this test's alone.
    if (!testsupport::InOwnMountNamespace()) return;
    testsupport::TempDir place;
    testsupport::FatImage stick(place.path(), testsupport::kUncachedStick);
    ASSERT_TRUE(stick.Mounted());
    const std::string disk = stick.Folder().substr(stick.Folder().rfind('/') + 1);
    cib = stick.Folder() + "/Backup";
    testsupport::writeFile(src + "/mine.txt", "mine");
    testsupport::writeFile(src + "/both.txt", "old");
    SetOld(src + "/both.txt");
    testsupport::writeFile(cib + "/both.txt", "newer on the stick");
    testsupport::writeFile(cib + "/back/one.txt", "one");
    testsupport::writeFile(cib + "/two.txt", "two");
    Choose(0);
    class WinLog* log = FreshLog();
    ASSERT_TRUE(RunToEnd(60s));
    ASSERT_TRUE(Header().startsWith(Localisation::Txt_Fin())) << Header().toStdString();
    ASSERT_EQ(testsupport::readFile(src + "/both.txt"), "newer on the stick");
    ASSERT_EQ(testsupport::readFile(src + "/back/one.txt"), "one");
    log->Show();

    // What every row shows and says, and a row whose target item lies on the stick.
    DesktopListBox& list = *log->ListBoxLog;
    ASSERT_GT(list.RowCount(), 2);
    std::vector<QStringList> rows;
    int onStick = -1;
    for (int r = 0; r < list.RowCount(); ++r) {
        rows.push_back({list.CellTextAt(r, 4), list.CellTextAt(r, 6), log->RowWords(r)});
        std::lock_guard lock(app().JournalMutex);
        if (onStick < 0 && size_t(r) < app().LogEltCib.size() && !app().LogEltCib[size_t(r)].IsNil() &&
            app().LogEltCib[size_t(r)].NativePath().startsWith(QString::fromStdString(cib) + u'/'))
            onStick = r;
    }
    ASSERT_GE(onStick, 0);
    const auto cell = [&](int row, int column) { return list.visualRect(list.model()->index(row, column)).center(); };
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    {
        testsupport::Stopped stopped(testsupport::ServerOf(place / "fat.img"), stick.Folder(), place.path(), 60s);
        ASSERT_TRUE(stopped.Holds());
        // No event but time.
        for (const Clock::time_point end = Clock::now() + 10s; Clock::now() < end;) ASSERT_TRUE(AnswersThrough());
        // A repaint of every row, and the window's picture with the stick silent.
        EXPECT_TRUE(AnswersThrough([&] { EXPECT_TRUE(testsupport::saveLightAndDark(log, QStringLiteral("log-silent"))); }));

        // The pointer over the path cell, then a press on it: the path is shown.
        EXPECT_TRUE(AnswersThrough([&] {
            const QPoint at = cell(onStick, 6);
            QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(list.viewport()->mapToGlobal(at)), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QSpontaneKeyEvent::setSpontaneous(&move);
            QApplication::instance()->notify(list.viewport(), &move);
        }));
        EXPECT_TRUE(AnswersThrough([&] { ClickWith(list.viewport(), cell(onStick, 6), Qt::NoModifier, Qt::LeftButton); }));
        EXPECT_TRUE(log->EditFieldPath->Text().startsWith(QString::fromStdString(cib) + u'/'))
            << log->EditFieldPath->Text().toStdString();
        // A copy and a right-click: nothing copied, the path field says the disk does not answer.
        for (const auto& [modifiers, button] : {std::pair{Qt::KeyboardModifiers(Qt::MetaModifier), Qt::LeftButton},
                                                std::pair{Qt::KeyboardModifiers(Qt::NoModifier), Qt::RightButton}}) {
            EXPECT_TRUE(AnswersThrough([&] { ClickWith(list.viewport(), cell(onStick, 6), modifiers, button); }));
            EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
            EXPECT_EQ(log->EditFieldPath->Text(), Silent(disk));
            if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
        }

        // The target's button: the folder dialog opens and is cancelled; Shift and Shift+Ctrl say that
        // the disk does not answer; a folder typed on the stick is kept, waiting for it.
        w->Show();
        dialogs.clear();
        EXPECT_TRUE(AnswersThrough([&] { w->PushButtCible->click(); }));
        EXPECT_EQ(folderDialogs, 1);
        for (const bool trash : {false, true}) {
            SCOPED_TRACE(trash ? "Shift+Ctrl" : "Shift");
            dialogs.clear();
            EXPECT_TRUE(AnswersThrough([&] {
                if (trash)
                    Holding({{Qt::Key_Control, Qt::ControlModifier}, {Qt::Key_Shift, Qt::ShiftModifier}},
                            [this] { w->PushButtCible->click(); });
                else
                    Holding({{Qt::Key_Shift, Qt::ShiftModifier}}, [this] { w->PushButtCible->click(); });
            }));
            EXPECT_EQ(dialogs, QStringList{Silent(disk)});
        }
        typed = QString::fromStdString(cib);
        EXPECT_TRUE(AnswersThrough([&] { w->PushButtCible->click(); }));
        EXPECT_EQ(folderDialogs, 2);
        EXPECT_TRUE(AnswersThrough());
    }

    // The stick answers again: every row and the side come back, and nothing is lost.
    EXPECT_TRUE(loopUntil([&] { return !w->DossierCible.IsNil() && w->DossierCible.NativePath() == QString::fromStdString(cib); }, 30s));
    EXPECT_TRUE(loopUntil([&] { return w->SyncPressable(); }, 30s));
    for (int r = 0; r < list.RowCount(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ((QStringList{list.CellTextAt(r, 4), list.CellTextAt(r, 6), log->RowWords(r)}), rows[size_t(r)]);
    }
    ClickWith(list.viewport(), cell(onStick, 6), Qt::MetaModifier, Qt::LeftButton);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QString::fromStdString(cib) + u'/'));
    EXPECT_EQ(testsupport::readFile(cib + "/both.txt"), "newer on the stick");
    EXPECT_EQ(testsupport::readFile(cib + "/back/one.txt"), "one");
    EXPECT_EQ(testsupport::readFile(cib + "/two.txt"), "two");
    EXPECT_EQ(testsupport::readFile(cib + "/mine.txt"), "mine");
}

// A folder chosen on a stick that does not answer, typed in the folder dialog and confirmed: the
// window answers, the side waits for its disk and says so, and is that folder once the disk answers.
TEST_F(SilentWindowTest, AFolderChosenOnASilentStickWaitsForItsDisk) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    testsupport::TempDir place;
    testsupport::FatImage stick(place.path(), testsupport::kUncachedStick);
    ASSERT_TRUE(stick.Mounted());
    const std::string disk = stick.Folder().substr(stick.Folder().rfind('/') + 1);
    const std::string chosen = stick.Folder() + "/Chosen";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(chosen)));
    Choose(0);
    WinMainTestAccess::UpdtSyncEnab();
    w->Show();
    {
        testsupport::Stopped stopped(testsupport::ServerOf(place / "fat.img"), stick.Folder(), place.path(), 60s);
        ASSERT_TRUE(stopped.Holds());
        typed = QString::fromStdString(chosen);
        EXPECT_TRUE(AnswersThrough([&] { w->PushButtCible->click(); }));
        EXPECT_EQ(folderDialogs, 1);
        EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
        // Not the folder it had, nor a folder of the stick yet: the chosen one, waiting for its disk.
        EXPECT_TRUE(w->DossierCible.IsNil());
        EXPECT_TRUE(SaysAwaited(w->StTextDossCible->Text(), disk)) << w->StTextDossCible->Text().toStdString();
        EXPECT_TRUE(w->StTextDossCible->Text().contains(QStringLiteral("Chosen")));
        EXPECT_TRUE(AnswersThrough([&] { EXPECT_TRUE(testsupport::saveLightAndDark(w, QStringLiteral("side-waiting"))); }));
        for (const Clock::time_point end = Clock::now() + 3s; Clock::now() < end;) ASSERT_TRUE(AnswersThrough());
    }
    EXPECT_TRUE(loopUntil(
        [&] { return !w->DossierCible.IsNil() && w->DossierCible.NativePath() == QString::fromStdString(chosen); },
        30s));
    ASSERT_FALSE(w->DossierSource.IsNil());
    EXPECT_EQ(w->DossierSource.NativePath(), QString::fromStdString(src));
    EXPECT_FALSE(SaysAwaited(w->StTextDossCible->Text(), disk));
}

// The folder dialog, opened beside a stick that does not answer, which it lists: the
// window answers and Escape closes the dialog at once; a folder on the stick typed in its field and
// confirmed is the side's choice, waiting for its disk. The dialogs closed meanwhile are owned by no
// window (whose end at quitting would wait for their listing), never shown nor modal again, and go
// once the stick answers.
TEST_F(SilentWindowTest, TheFolderDialogListingASilentStickAnswersAndClosesAndTakesAFolderTypedOnIt) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    SelectFolderDialog::SetTestResponder({});
    testsupport::TempDir place;
    testsupport::FatImage stick(place.path(), testsupport::kUncachedStick);
    ASSERT_TRUE(stick.Mounted());
    const std::string disk = stick.Folder().substr(stick.Folder().rfind('/') + 1);
    const std::string chosen = stick.Folder() + "/Chosen";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(chosen)));
    Choose(0);
    WinMainTestAccess::UpdtSyncEnab();
    // The dialog starts in the folder that holds the stick's mount folder: it lists the stick.
    const std::string local = place / "local.txt";
    testsupport::writeFile(local, "x");
    w->DossierCible = FolderItem(QString::fromStdString(local));
    w->Show();
    {
        testsupport::Stopped stopped(testsupport::ServerOf(place / "fat.img"), stick.Folder(), place.path(), 60s);
        ASSERT_TRUE(stopped.Holds());
        for (const bool typedPath : {false, true}) {
            SCOPED_TRACE(typedPath ? "typed" : "Escape");
            // Once the dialog is open: the window answers for two seconds, then the key.
            std::optional<Clock::time_point> closing;
            int answered = 0;
            QTimer::singleShot(100ms, qApp, [&] {
                for (int i = 0; i < 4; ++i) answered += AnswersThrough() ? 1 : 0;
                QWidget* dialog = QApplication::activeModalWidget();
                if (!dialog) return;
                closing = Clock::now();
                if (!typedPath) {
                    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                    QApplication::sendEvent(dialog, &escape);
                    return;
                }
                auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("path"));
                if (!field) return;
                field->setText(QString::fromStdString(chosen));
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(field, &enter);
            });
            w->PushButtCible->click();
            EXPECT_EQ(answered, 4);
            ASSERT_TRUE(closing.has_value());
            EXPECT_LT(Clock::now() - *closing, 1s) << "the dialog's end waited";
            EXPECT_TRUE(AnswersThrough());
            EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
        }
        EXPECT_TRUE(w->DossierCible.IsNil());
        EXPECT_TRUE(SaysAwaited(w->StTextDossCible->Text(), disk)) << w->StTextDossCible->Text().toStdString();
        for (int i = 0; i < DesktopApplication::WindowCount(); ++i)
            EXPECT_TRUE(DesktopApplication::WindowAt(i)->findChildren<FileChooser*>().isEmpty());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<FileChooser*>(top)) {
                EXPECT_FALSE(top->isVisible());
                EXPECT_FALSE(top->isModal());
                EXPECT_NE(QApplication::activeWindow(), top);
            }
        for (const Clock::time_point end = Clock::now() + 2s; Clock::now() < end;) ASSERT_TRUE(AnswersThrough());
    }
    EXPECT_TRUE(loopUntil(
        [&] { return !w->DossierCible.IsNil() && w->DossierCible.NativePath() == QString::fromStdString(chosen); },
        30s));
    EXPECT_TRUE(loopUntil(
        [] {
            const QWidgetList tops = QApplication::topLevelWidgets();
            return std::none_of(tops.begin(), tops.end(), [](QWidget* t) { return qobject_cast<FileChooser*>(t); });
        },
        30s));
    EXPECT_EQ(w->DossierSource.NativePath(), QString::fromStdString(src));
}

// A folder of the computer's own disk chosen as source while the target's stick does not answer: the
// source is that folder at once, never a choice that waits on the stick.
TEST_F(SilentWindowTest, AFolderChosenBesideASilentStickIsTakenAtOnce) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    testsupport::TempDir place;
    testsupport::FatImage stick(place.path(), testsupport::kUncachedStick);
    ASSERT_TRUE(stick.Mounted());
    cib = stick.Folder() + "/Backup";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(cib)));
    const QString chosen = QString::fromStdString(src + "/Chosen");
    ASSERT_TRUE(QDir().mkpath(chosen));
    Choose(0);
    w->Show();
    {
        testsupport::Stopped stopped(testsupport::ServerOf(place / "fat.img"), stick.Folder(), place.path(), 60s);
        ASSERT_TRUE(stopped.Holds());
        typed = chosen;
        EXPECT_TRUE(AnswersThrough([&] { w->PushButtSource->click(); }));
        EXPECT_EQ(folderDialogs, 1);
        EXPECT_FALSE(w->DossierSource.IsNil());
        EXPECT_EQ(w->DossierSource.NativePath(), chosen);
    }
}

// A folder of a stick that does not answer dragged onto the target's box and dropped: the window
// answers, and the side waits for that folder's disk, then is that folder.
TEST_F(SilentWindowTest, AFolderDroppedFromASilentStickWaitsForItsDisk) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    testsupport::TempDir place;
    testsupport::FatImage stick(place.path(), testsupport::kUncachedStick);
    ASSERT_TRUE(stick.Mounted());
    const std::string disk = stick.Folder().substr(stick.Folder().rfind('/') + 1);
    const QString dropped = QString::fromStdString(stick.Folder() + "/Dropped");
    ASSERT_TRUE(QDir().mkpath(dropped));
    Choose(0);
    w->Show();
    {
        testsupport::Stopped stopped(testsupport::ServerOf(place / "fat.img"), stick.Folder(), place.path(), 60s);
        ASSERT_TRUE(stopped.Holds());
        DragItem over({dropped});
        EXPECT_TRUE(AnswersThrough([&] { EXPECT_FALSE(w->GroupBoxCible_DragEnter(over, 0)); }));
        DragItem drop({dropped});
        EXPECT_TRUE(AnswersThrough([&] { w->GroupBoxCible_DropObject(drop, 0); }));
        EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
        EXPECT_TRUE(w->DossierCible.IsNil());
        EXPECT_TRUE(SaysAwaited(w->StTextDossCible->Text(), disk)) << w->StTextDossCible->Text().toStdString();
    }
    EXPECT_TRUE(loopUntil([&] { return !w->DossierCible.IsNil() && w->DossierCible.NativePath() == dropped; }, 30s));
}

// The log saved while the stick it was last saved on does not answer: the window answers, and the
// save dialog starts off the stick.
TEST_F(SilentWindowTest, TheLogSavedWhileItsLastPlaceIsSilentStartsElsewhere) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    testsupport::TempDir place;
    testsupport::FatImage stick(place.path(), testsupport::kUncachedStick);
    ASSERT_TRUE(stick.Mounted());
    testsupport::writeFile(stick.Folder() + "/Logs/last.txt", "an older log");
    class WinLog* log = FreshLog();
    const FolderItem oldLog = app().FichLog;
    app().FichLog = FolderItem(QString::fromStdString(stick.Folder() + "/Logs/last.txt"));
    QString startedIn = QStringLiteral("not shown");
    SaveFileDialog::SetTestResponder([&](const SaveFileDialog& dlg) {
        startedIn = dlg.InitialFolder();
        return QString();
    });
    {
        testsupport::Stopped stopped(testsupport::ServerOf(place / "fat.img"), stick.Folder(), place.path(), 60s);
        ASSERT_TRUE(stopped.Holds());
        EXPECT_TRUE(AnswersThrough([&] { log->PushButtEnregF_Pressed(); }));
    }
    SaveFileDialog::SetTestResponder({});
    app().FichLog = oldLog;
    EXPECT_FALSE(startedIn.isEmpty());
    EXPECT_FALSE(startedIn.startsWith(QString::fromStdString(stick.Folder()))) << startedIn.toStdString();
    EXPECT_EQ(testsupport::readFile(stick.Folder() + "/Logs/last.txt"), "an older log");
}

// "Sync log" on a ticked line whose target lies on a stick that does not answer, from the press on and
// from after its start (held at its first row by a dialog open meanwhile): the window answers
// throughout, nothing is written, and the line stays ticked, while the disk of its source goes on
// answering (a folder chosen on it is taken at once); once the stick answers, the line is carried out.
TEST_F(SilentWindowTest, ALogLineTickedOnASilentStickIsKeptForLater) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    testsupport::TempDir place;
    testsupport::FatImage stick(place.path(), testsupport::kUncachedStick);
    ASSERT_TRUE(stick.Mounted());
    cib = stick.Folder() + "/Backup";
    testsupport::writeFile(src + "/new.txt", "new");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(cib)));
    Choose(0, 3, true);
    class WinLog* log = FreshLog();
    ASSERT_TRUE(RunToEnd(60s));
    DesktopListBox& list = *log->ListBoxLog;
    int row = -1;
    for (int r = 0; r < list.RowCount() && row < 0; ++r)
        if (list.CellTextAt(r, 0) != QStringLiteral(" ") && list.CellTextAt(r, 4).endsWith(QStringLiteral("new.txt")))
            row = r;
    ASSERT_GE(row, 0);
    list.SetCellCheckBoxValueAt(row, 0, true);
    log->TimerCellCheck_Action();
    ASSERT_TRUE(log->PushButtLogSync->Enabled());
    for (const bool afterStart : {false, true}) {
        SCOPED_TRACE(afterStart ? "silent after the start" : "silent at the press");
        std::optional<testsupport::Stopped> stopped;
        const auto stop = [&] {
            stopped.emplace(testsupport::ServerOf(place / "fat.img"), stick.Folder(), place.path(), 60s);
            return stopped->Holds();
        };
        if (!afterStart) {
            ASSERT_TRUE(stop());
        }
        Fncts::DrapDiagBox = afterStart;
        EXPECT_TRUE(AnswersThrough([&] { log->PushButtLogSync->Pressed(); }));
        if (afterStart) {
            const bool started = loopUntil([&] { return log->ThrLign >= 0; }, 30s);
            const bool held = stop();
            Fncts::DrapDiagBox = false;
            ASSERT_TRUE(started);
            ASSERT_TRUE(held);
        }
        for (const Clock::time_point end = Clock::now() + DiskQuery::kDeadline + 10s; app().LogSEnCours && Clock::now() < end;)
            ASSERT_TRUE(AnswersThrough());
        EXPECT_FALSE(app().LogSEnCours);
        EXPECT_TRUE(list.CellCheckBoxValueAt(row, 0));
        EXPECT_TRUE(log->PushButtLogSync->Enabled());
        const QString chosen = QString::fromStdString(src + (afterStart ? "/Chosen after" : "/Chosen at"));
        ASSERT_TRUE(QDir().mkpath(chosen));
        typed = chosen;
        w->Show();
        EXPECT_TRUE(AnswersThrough([&] { w->PushButtSource->click(); }));
        // A busy machine's disk answers the look at the chosen folder in its own time.
        ASSERT_TRUE(loopUntil([&] { return !w->DossierSource.IsNil(); }, DiskQuery::Deadline() + 20s));
        EXPECT_EQ(w->DossierSource.NativePath(), chosen);
    }
    EXPECT_FALSE(testsupport::onDisk(cib + "/new.txt"));
    EXPECT_TRUE(list.CellCheckBoxValueAt(row, 0));
    EXPECT_TRUE(log->PushButtLogSync->Enabled());
    // Pressed again (once the stick has answered what it was last asked): the line is carried out.
    EXPECT_TRUE(loopUntil(
        [&] {
            if (!app().LogSEnCours && list.CellCheckBoxValueAt(row, 0)) log->PushButtLogSync->Pressed();
            return !app().LogSEnCours && testsupport::onDisk(cib + "/new.txt");
        },
        30s));
    EXPECT_EQ(testsupport::readFile(cib + "/new.txt"), "new");
}

// The checks that follow a folder's choice reach a stick that does not answer while the chosen folder's
// own disk answers: the linked navigation leads the other side onto the stick. The window answers
// throughout, nothing is refused, and the other side waits for the stick: once it answers, each side is
// the folder the choice made it.
TEST_F(SilentWindowTest, TheLinkedNavigationOntoASilentStickWaitsForIt) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    testsupport::TempDir place;
    testsupport::FatImage stick(place.path(), testsupport::kUncachedStick);
    ASSERT_TRUE(stick.Mounted());
    const std::string disk = stick.Folder().substr(stick.Folder().rfind('/') + 1);
    // The source moves from A to a folder of the stick's name; the target, beside the stick, follows.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(src + "/A")));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(src + "/" + disk)));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(place / "A")));
    const QString chosen = QString::fromStdString(src + "/" + disk);
    Choose(0);
    w->DossierSource = FolderItem(QString::fromStdString(src + "/A"));
    w->DossierCible = FolderItem(QString::fromStdString(place / "A"));
    WinMainTestAccess::UpdtSyncEnab();
    w->CheckBoxLierNav->SetValue(true);
    w->Show();
    {
        testsupport::Stopped stopped(testsupport::ServerOf(place / "fat.img"), stick.Folder(), place.path(), 30s);
        ASSERT_TRUE(stopped.Holds());
        typed = chosen;
        EXPECT_TRUE(AnswersThrough([&] { w->PushButtSource->click(); }));
        for (const Clock::time_point end = Clock::now() + 2s; Clock::now() < end;) EXPECT_TRUE(AnswersThrough());
        EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
        EXPECT_TRUE(w->DossierCible.IsNil());
        EXPECT_TRUE(SaysAwaited(w->StTextDossCible->Text(), disk)) << w->StTextDossCible->Text().toStdString();
    }
    EXPECT_TRUE(loopUntil([&] { return !w->DossierSource.IsNil() && w->DossierSource.NativePath() == chosen; }, 30s));
    const QString target = QString::fromStdString(stick.Folder());
    EXPECT_TRUE(loopUntil([&] { return !w->DossierCible.IsNil() && w->DossierCible.NativePath() == target; }, 30s))
        << w->StTextDossCible->Text().toStdString();
    EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
    w->CheckBoxLierNav->SetValue(false);
}

// The log saved into a folder of a stick that does not answer: the window answers and says that the disk
// does not answer; nothing is left in that folder once the stick answers, neither under the file's name
// nor beside it, and the log saved again then is written whole.
TEST_F(SilentWindowTest, TheLogSavedOntoASilentStickSaysSoAndIsSavedLater) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    testsupport::TempDir place;
    testsupport::FatImage stick(place.path(), testsupport::kUncachedStick);
    ASSERT_TRUE(stick.Mounted());
    const std::string disk = stick.Folder().substr(stick.Folder().rfind('/') + 1);
    const std::string file = stick.Folder() + "/Logs/log.txt";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(stick.Folder() + "/Logs")));
    class WinLog* log = FreshLog();
    const FolderItem oldLog = app().FichLog;
    SaveFileDialog::SetTestResponder([&](const SaveFileDialog&) { return QString::fromStdString(file); });
    {
        testsupport::Stopped stopped(testsupport::ServerOf(place / "fat.img"), stick.Folder(), place.path(), 30s);
        ASSERT_TRUE(stopped.Holds());
        EXPECT_TRUE(AnswersThrough([&] { log->PushButtEnregF_Pressed(); }));
        // Said once the disk's deadline has passed, the window answering meanwhile.
        for (const Clock::time_point end = Clock::now() + DiskQuery::Deadline() + 5s;
             dialogs.isEmpty() && Clock::now() < end;)
            EXPECT_TRUE(AnswersThrough());
        EXPECT_EQ(dialogs, QStringList{Silent(disk)});
        EXPECT_TRUE(AnswersThrough());
    }
    const QDir folder(QString::fromStdString(stick.Folder() + "/Logs"));
    const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    EXPECT_TRUE(loopUntil([&] { return folder.entryList(all).isEmpty(); }, 30s))
        << folder.entryList(all).join(u' ').toStdString();
    dialogs.clear();
    EXPECT_TRUE(loopUntil(
        [&] {
            log->PushButtEnregF_Pressed();
            return testsupport::onDisk(file);
        },
        30s))
        << dialogs.join(u'\n').toStdString();
    EXPECT_TRUE(QString::fromStdString(testsupport::readFile(file)).startsWith(app().JournalD_HT));
    EXPECT_EQ(folder.entryList(all), QStringList{QStringLiteral("log.txt")});
    SaveFileDialog::SetTestResponder({});
    app().FichLog = oldLog;
}

// The log saved twice while a stick stops answering for a few seconds, as one spinning up does: a slow
// disk is no gone one, and nothing is said of it. Saved twice into one file on the stick, the second text
// is the file's once the stick answers, never the first one over it; saved first there and then into a
// file elsewhere, each file has its text. No temporary is left beside them.
TEST_F(SilentWindowTest, TheLogSavedTwiceWhileAStickIsSlowKeepsEachFilesLastText) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    testsupport::TempDir place;
    testsupport::FatImage stick(place.path(), testsupport::kUncachedStick);
    ASSERT_TRUE(stick.Mounted());
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(stick.Folder() + "/Logs")));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(place / "Logs")));
    const std::string onStick = stick.Folder() + "/Logs/log.txt", beside = place / "Logs/log.txt";
    class WinLog* log = FreshLog();
    const FolderItem oldLog = app().FichLog;
    const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    struct Case {
        std::string second;  // where the second text is saved
        std::string firstKept;  // where the first text must be ("": nowhere)
    };
    for (const Case& c : {Case{onStick, ""}, Case{beside, onStick}}) {
        SCOPED_TRACE(c.second);
        for (const std::string& file : {onStick, beside}) std::remove(file.c_str());
        dialogs.clear();
        std::string file = onStick;
        SaveFileDialog::SetTestResponder([&](const SaveFileDialog&) { return QString::fromStdString(file); });
        {
            testsupport::Stopped stopped(testsupport::ServerOf(place / "fat.img"), stick.Folder(), place.path(), 4s);
            ASSERT_TRUE(stopped.Holds());
            for (const char* header : {"first text", "second text"}) {
                log->TextAreaLog->SetText(QString::fromLatin1(header));
                EXPECT_TRUE(AnswersThrough([&] { log->PushButtEnregF_Pressed(); }));
                file = c.second;
            }
        }
        const auto holds = [](const std::string& path, const char* text) {
            return testsupport::onDisk(path) && testsupport::readFile(path).find(text) != std::string::npos;
        };
        EXPECT_TRUE(loopUntil([&] { return holds(c.second, "second text"); }, 30s));
        if (!c.firstKept.empty()) {
            EXPECT_TRUE(loopUntil([&] { return holds(c.firstKept, "first text"); }, 30s));
        }
        // Whichever text the stick keeps, its folder holds that file alone.
        const QDir folder(QString::fromStdString(stick.Folder() + "/Logs"));
        EXPECT_TRUE(loopUntil([&] { return folder.entryList(all) == QStringList{QStringLiteral("log.txt")}; }, 10s))
            << folder.entryList(all).join(u' ').toStdString();
        EXPECT_TRUE(holds(c.second, "second text"));
        EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
    }
    SaveFileDialog::SetTestResponder({});
    app().FichLog = oldLog;
}

// One file reached by two paths: a folder beside bound into a folder of a stick. The log saved through
// the stick while it does not answer, then saved again straight into that folder, keeps the second text
// once the stick answers: the first one, now older, never lands over it.
TEST_F(SilentWindowTest, TheLogSavedThroughTwoPathsOfOneFileKeepsTheLaterText) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    testsupport::TempDir place;
    testsupport::FatImage stick(place.path(), testsupport::kUncachedStick);
    ASSERT_TRUE(stick.Mounted());
    const std::string bound = stick.Folder() + "/Logs";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(bound)));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(place / "Logs")));
    ASSERT_EQ(::mount((place / "Logs").c_str(), bound.c_str(), nullptr, MS_BIND, nullptr), 0);
    const std::string throughStick = bound + "/log.txt", beside = place / "Logs/log.txt";
    class WinLog* log = FreshLog();
    const FolderItem oldLog = app().FichLog;
    dialogs.clear();
    std::string file = throughStick;
    SaveFileDialog::SetTestResponder([&](const SaveFileDialog&) { return QString::fromStdString(file); });
    {
        testsupport::Stopped stopped(testsupport::ServerOf(place / "fat.img"), stick.Folder(), place.path(), 4s);
        ASSERT_TRUE(stopped.Holds());
        for (const char* header : {"first text", "second text"}) {
            log->TextAreaLog->SetText(QString::fromLatin1(header));
            EXPECT_TRUE(AnswersThrough([&] { log->PushButtEnregF_Pressed(); }));
            file = beside;
        }
        EXPECT_TRUE(testsupport::onDisk(beside));
    }
    const auto holds = [&](const char* text) { return testsupport::readFile(beside).find(text) != std::string::npos; };
    // The first save goes on once the stick answers: its end shows only as the file it would replace.
    EXPECT_FALSE(loopUntil([&] { return holds("first text"); }, 5s));
    EXPECT_TRUE(holds("second text"));
    EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
    ::umount2(bound.c_str(), MNT_DETACH);
    SaveFileDialog::SetTestResponder({});
    app().FichLog = oldLog;
}

// Two sticks of one name, the first silent: a log line on that name whose item the line does not hold is
// shown on the stick that answers and holds it, not on the silent one. A refresh and a sort of a log of
// 100 000 lines on the silent stick put at most one question to each disk.
TEST_F(SilentWindowTest, LogLinesOnTwoSticksOfOneNameAreShownWhileOneIsSilent) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    testsupport::TempDir place;
    const std::string name = "twin-" + std::to_string(::getpid());
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(place / "a")));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(place / "b")));
    testsupport::FatImage silent(place / "a", testsupport::kUncachedStick, name);
    testsupport::FatImage answering(place / "b", testsupport::kUncachedStick, name);
    ASSERT_TRUE(silent.Mounted() && answering.Mounted());
    testsupport::writeFile(answering.Folder() + "/Backup/only-here.txt", "x");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(silent.Folder() + "/Backup")));
    QString root = Fncts::AbsPath_f(FolderItem(QString::fromStdString(answering.Folder() + "/Backup")), true);
    if (root.endsWith(u':')) root.chop(1);
    const auto journal = [&](int rows, const std::function<FolderItem(int)>& item) {
        App& a = app();
        std::lock_guard lock(a.JournalMutex);
        for (JournalCodeColumn* l : {&a.JournCol1, &a.JournCol3, &a.JournCol4, &a.JournCol6}) l->clear();
        for (JournalPathColumn* l : {&a.JournCol5, &a.JournCol7}) l->clear();
        for (JournalRepeatColumn* l : {&a.JournCol5b, &a.JournCol7b}) l->clear();
        for (JournalItemColumn* l : {&a.LogEltSrc, &a.LogEltCib}) l->clear();
        a.LogEchecCopie.clear();
        a.LogDateFutur.clear();
        a.LogNote.clear();
        for (int i = 0; i < rows; ++i) {
            const QString part = rows == 1 ? QStringLiteral(":only-here.txt") : QStringLiteral(":f%1.txt").arg(i);
            a.JournCol1.append(QStringLiteral("Copier"));
            a.JournCol3.append(QStringLiteral("◊+"));
            a.JournCol4.append(QStringLiteral("txt"));
            a.JournCol5.append(part);
            a.JournCol6.append(QStringLiteral("→"));
            a.JournCol7.append(part);
            a.JournCol5b.append(root);
            a.JournCol7b.append(root);
            a.LogEltSrc.emplace_back();
            a.LogEltCib.push_back(item(i));
        }
    };
    class WinLog* log = FreshLog();
    DesktopListBox& list = *log->ListBoxLog;
    // The whole path of the first row's target, as a press on its cell shows it.
    const auto pathShown = [&] {
        log->ListBoxLog_CellPressed(0, 6, 1, 1);
        return log->EditFieldPath->Text();
    };
    {
        testsupport::Stopped stopped(testsupport::ServerOf(place / "a/fat.img"), silent.Folder(), place.path(), 60s);
        ASSERT_TRUE(stopped.Holds());
        journal(1, [](int) { return FolderItem(); });
        EXPECT_TRUE(AnswersThrough([&] { log->AfficherJournal(true); }));
        ASSERT_EQ(list.RowCount(), 1);
        EXPECT_TRUE(AnswersThrough([&] {
            EXPECT_EQ(pathShown(), QString::fromStdString(answering.Folder() + "/Backup/only-here.txt"));
        }));

        // A long log whose items lie on the silent stick: its refresh and its sort.
        const QString below = QString::fromStdString(silent.Folder() + "/Backup/f");
        journal(100'000, [&](int i) { return FolderItem(below + QString::number(i) + QStringLiteral(".txt")); });
        const std::uint64_t before = DiskQuery::Questions();
        const Clock::time_point start = Clock::now();
        log->AfficherJournal(true);
        ASSERT_EQ(list.RowCount(), 100'000);
        list.SetSortingColumn(6);
        list.SetColumnSortDirectionAt(6, DesktopListBox::Descending);
        list.Sort();
        std::printf("a refresh and a sort of 100 000 lines: %lld ms\n",
                    (long long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
        EXPECT_LE(DiskQuery::Questions() - before, 2u);
        EXPECT_EQ(pathShown(), below + QStringLiteral("99999.txt"));
        EXPECT_TRUE(AnswersThrough());
    }
    journal(0, [](int) { return FolderItem(); });
    log->CloseWithoutAsking();
}

// A disk mounted where one that does not answer was (that one unmounted lazily, as a hung share is)
// is asked on its own: the side on it is found at once, not kept waiting on the silent one.
TEST_F(SilentWindowTest, ADiskMountedWhereASilentOneWasIsAskedOnItsOwn) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    testsupport::TempDir place, other;
    const std::string name = "PLACE" + std::to_string(::getpid());
    testsupport::FatImage stick(place.path(), testsupport::kUncachedStick, name);
    testsupport::FatImage next(other.path(), testsupport::kUncachedStick, name);
    ASSERT_TRUE(stick.Mounted());
    ASSERT_TRUE(next.Mounted());
    cib = stick.Folder() + "/Backup";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(cib)));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(next.Folder() + "/Backup")));
    Choose(0);
    WinMainTestAccess::UpdtSyncEnab();
    w->Show();
    testsupport::Stopped stopped(testsupport::ServerOf(place / "fat.img"), stick.Folder(), place.path(), 60s);
    ASSERT_TRUE(stopped.Holds());
    EXPECT_TRUE(AnswersThrough([] { WinMainTestAccess::UpdtSyncEnab(); }));
    // Nothing the user asked for waits for it: the side shows its folder, and says nothing of the disk
    // before its deadline.
    EXPECT_TRUE(w->DossierCible.IsNil());
    EXPECT_FALSE(SaysAwaited(w->StTextDossCible->Text(), name)) << w->StTextDossCible->Text().toStdString();
    EXPECT_TRUE(w->StTextDossCible->Text().contains(QStringLiteral("/Backup")));
    ASSERT_TRUE(stick.Unplug(true));
    ASSERT_EQ(::mount(next.Folder().c_str(), stick.Folder().c_str(), nullptr, MS_MOVE, nullptr), 0);
    EXPECT_TRUE(loopUntil(
        [&] {
            WinMainTestAccess::UpdtSyncEnab();
            return !w->DossierCible.IsNil();
        },
        DiskQuery::Deadline()));
    EXPECT_FALSE(SaysAwaited(w->StTextDossCible->Text(), name)) << w->StTextDossCible->Text().toStdString();
    EXPECT_EQ(w->DossierCible.NativePath(), QString::fromStdString(cib));
    ::mount(stick.Folder().c_str(), next.Folder().c_str(), nullptr, MS_MOVE, nullptr);
}

// A file of a stick that does not answer dragged onto each option's drop zone and dropped, or opened
// with the program to add the delete prefix: the window answers, the zone takes the drag, and the drop
// says the disk does not answer, adding no name and renaming nothing. Then a
// file dropped on the delete prefix while the stick answers, the stick falling silent while the user
// reads whether to add the prefix: the window answers once it is added, and says so again.
TEST_F(SilentWindowTest, AFileDroppedOnAnOptionFromASilentStickSaysItsDiskDoesNotAnswer) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    testsupport::TempDir place;
    testsupport::FatImage stick(place.path(), testsupport::kUncachedStick);
    ASSERT_TRUE(stick.Mounted());
    const std::string disk = stick.Folder().substr(stick.Folder().rfind('/') + 1);
    const QString file = QString::fromStdString(stick.Folder() + "/notes.tmp");
    testsupport::writeFile(file.toStdString(), "notes");
    Choose(0);
    // A prefix the stick's driver takes: fusefat drops a file whose rename to a name it refuses fails.
    w->GTextTrash = QStringLiteral("zz_");
    w->CheckBoxTrashIfBegin->SetEnabled(true);
    w->CheckBoxTrashIfBegin->SetValue(true);
    w->CheckBoxIgnorElt->SetEnabled(true);
    w->CheckBoxPasIgnor->SetEnabled(true);
    ASSERT_FALSE(w->GTextTrash.isEmpty());
    w->Show();
    const QStringList fields{w->EditFieldIgnorElt->Text(), w->EditFieldPasIgnor->Text()};
    struct Zone {
        const char* name;
        std::function<bool(DragItem&)> enter;
        std::function<void(DragItem&)> drop;
    };
    const std::vector<Zone> zones{
        {"delete prefix", [this](DragItem& d) { return w->CheckBoxTrashIfBegin_DragEnter(d, 0); },
         [this](DragItem& d) { w->CheckBoxTrashIfBegin_DropObject(d, 0); }},
        {"ignored names", [this](DragItem& d) { return w->CheckBoxIgnorElt_DragEnter(d, 0); },
         [this](DragItem& d) { w->CheckBoxIgnorElt_DropObject(d, 0); }},
        {"kept names", [this](DragItem& d) { return w->CheckBoxPasIgnor_DragEnter(d, 0); },
         [this](DragItem& d) { w->CheckBoxPasIgnor_DropObject(d, 0); }},
    };
    const auto server = testsupport::ServerOf(place / "fat.img");
    {
        testsupport::Stopped stopped(server, stick.Folder(), place.path(), 60s);
        ASSERT_TRUE(stopped.Holds());
        for (const Zone& zone : zones) {
            SCOPED_TRACE(zone.name);
            dialogs.clear();
            DragItem over({file});
            EXPECT_TRUE(AnswersThrough([&] { EXPECT_FALSE(zone.enter(over)); }));
            DragItem drop({file});
            EXPECT_TRUE(AnswersThrough([&] { zone.drop(drop); }));
            EXPECT_EQ(dialogs, QStringList{Silent(disk)});
            EXPECT_EQ((QStringList{w->EditFieldIgnorElt->Text(), w->EditFieldPasIgnor->Text()}), fields);
        }
        // The file opened with the program, as a file manager hands it over to add the prefix.
        dialogs.clear();
        app().Event_DocumentOpened(FolderItem(file));
        EXPECT_TRUE(loopUntil([&] { return !dialogs.isEmpty(); }, 5s));
        EXPECT_EQ(dialogs, QStringList{Silent(disk)});
    }
    // Nothing offered was done meanwhile: the file keeps its name once the stick answers.
    const std::string renamed = stick.Folder() + "/" + w->GTextTrash.toStdString() + "notes.tmp";
    EXPECT_FALSE(loopUntil([&] { return testsupport::onDisk(renamed); }, 2s));
    EXPECT_EQ(testsupport::readFile(file.toStdString()), "notes");

    // The stick falls silent while the prefix is offered; the user adds it.
    std::unique_ptr<testsupport::Stopped> later;
    std::optional<Clock::time_point> silentSince;
    auto handled = std::make_shared<std::optional<Clock::time_point>>();
    dialogs.clear();
    MessageDialog::SetTestResponder([&](const MessageDialog& d) {
        dialogs << d.Message();
        if (!later) {
            later = std::make_unique<testsupport::Stopped>(server, stick.Folder(), place.path(), 60s);
            silentSince = Clock::now();
            QTimer::singleShot(0, qApp, [handled] { *handled = Clock::now(); });
        }
        return 0;
    });
    DragItem drop({file});
    w->CheckBoxTrashIfBegin_DropObject(drop, 0);
    ASSERT_TRUE(later && later->Holds());
    EXPECT_TRUE(loopUntil([handled] { return handled->has_value(); }, 1s));
    EXPECT_TRUE(handled->has_value() && **handled - *silentSince < 1s);
    ASSERT_EQ(dialogs.size(), 2);
    EXPECT_EQ(dialogs.last(), Silent(disk));
    later.reset();
    // Once the stick answers, the rename asked for is done, the file whole under its new name alone.
    EXPECT_TRUE(loopUntil([&] { return testsupport::onDisk(renamed); }, 30s));
    EXPECT_FALSE(testsupport::onDisk(file.toStdString()));
    EXPECT_EQ(testsupport::readFile(renamed), "notes");
}

// A folder of a stick reached from the computer's disk, through a link to it or a bind mount of the
// stick, and a stick that does not answer: the link chosen in the folder dialog or dropped as the
// target, a folder of the bind mount chosen, or chosen before the stick falls silent. The window
// answers, the target waits for the stick by its name, the source on the computer's disk stays as it
// was, and once the stick answers the target is that folder.
TEST_F(SilentWindowTest, AFolderOfASilentStickReachedFromTheComputersDiskWaitsForTheStickAlone) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    testsupport::TempDir place;
    testsupport::FatImage stick(place.path(), testsupport::kUncachedStick);
    ASSERT_TRUE(stick.Mounted());
    const std::string disk = stick.Folder().substr(stick.Folder().rfind('/') + 1);
    const QString photos = QString::fromStdString(stick.Folder() + "/Photos");
    ASSERT_TRUE(QDir().mkpath(photos));
    const std::string link = tmp / "Photos";
    ASSERT_EQ(::symlink(photos.toStdString().c_str(), link.c_str()), 0);
    const std::string bound = tmp / "Bound";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(bound)));
    ASSERT_EQ(::mount(stick.Folder().c_str(), bound.c_str(), nullptr, MS_BIND, nullptr), 0);
    const QString boundPhotos = QString::fromStdString(bound + "/Photos");
    enum class How { Chosen, Dropped, ChosenBefore };
    const struct {
        const char* name;
        QString given;
        How how;
        QString folder;  // the target once the stick answers
    } cases[] = {
        {"link chosen", QString::fromStdString(link), How::Chosen, photos},
        {"link dropped", QString::fromStdString(link), How::Dropped, photos},
        {"bind mount chosen", boundPhotos, How::Chosen, boundPhotos},
        {"bind mount chosen before", boundPhotos, How::ChosenBefore, boundPhotos},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Choose(0);
        WinMainTestAccess::UpdtSyncEnab();
        w->Show();
        typed = c.given;
        if (c.how == How::ChosenBefore) {
            w->PushButtCible->click();
            ASSERT_FALSE(w->DossierCible.IsNil());
        }
        {
            testsupport::Stopped stopped(testsupport::ServerOf(place / "fat.img"), stick.Folder(), place.path(), 60s);
            ASSERT_TRUE(stopped.Holds());
            DragItem drop({typed});
            EXPECT_TRUE(AnswersThrough([&] {
                if (c.how == How::Dropped) w->GroupBoxCible_DropObject(drop, 0);
                else if (c.how == How::Chosen) w->PushButtCible->click();
            }));
            EXPECT_TRUE(AnswersThrough([] { WinMainTestAccess::UpdtSyncEnab(); }));
            EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
            // A choice made while the disk does not answer waits for it; one made before does not.
            EXPECT_EQ(SaysAwaited(w->StTextDossCible->Text(), disk), c.how != How::ChosenBefore)
                << w->StTextDossCible->Text().toStdString();
            EXPECT_TRUE(w->DossierCible.IsNil());
            ASSERT_FALSE(w->DossierSource.IsNil()) << w->StTextDossSource->Text().toStdString();
            EXPECT_EQ(w->DossierSource.NativePath(), QString::fromStdString(src));
        }
        EXPECT_TRUE(loopUntil([&] { return !w->DossierCible.IsNil() && w->DossierCible.NativePath() == c.folder; }, 30s))
            << w->StTextDossCible->Text().toStdString();
    }
    ::umount2(bound.c_str(), MNT_DETACH);
}

// Linked navigation while the other side's own stick does not answer: the source moves from A to B and
// the target, on the stick, follows from A to B, whether the window had already found the stick silent
// or not. It is never left on A beside the new source (a run would then mirror B onto A): it waits for
// the stick, then is B.
TEST_F(SilentWindowTest, TheLinkedNavigationWaitsForTheOtherSidesSilentStick) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    testsupport::TempDir place;
    testsupport::FatImage stick(place.path(), testsupport::kUncachedStick);
    ASSERT_TRUE(stick.Mounted());
    const std::string disk = stick.Folder().substr(stick.Folder().rfind('/') + 1);
    for (const std::string& folder : {src + "/A", src + "/B", stick.Folder() + "/A", stick.Folder() + "/B"})
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    Choose(0);
    w->CheckBoxLierNav->SetValue(true);
    w->Show();
    const QString chosen = QString::fromStdString(src + "/B");
    const QString target = QString::fromStdString(stick.Folder() + "/B");
    for (const bool seenSilent : {false, true}) {
        SCOPED_TRACE(seenSilent ? "the target already waits for the stick" : "the stick silent at the choice");
        w->DossierSource = FolderItem(QString::fromStdString(src + "/A"));
        w->DossierCible = FolderItem(QString::fromStdString(stick.Folder() + "/A"));
        WinMainTestAccess::UpdtSyncEnab();
        ASSERT_FALSE(w->DossierCible.IsNil());
        dialogs.clear();
        {
            testsupport::Stopped stopped(testsupport::ServerOf(place / "fat.img"), stick.Folder(), place.path(), 30s);
            ASSERT_TRUE(stopped.Holds());
            if (seenSilent) {
                EXPECT_TRUE(AnswersThrough([&] { WinMainTestAccess::UpdtSyncEnab(); }));
                ASSERT_TRUE(w->DossierCible.IsNil());
            }
            typed = chosen;
            EXPECT_TRUE(AnswersThrough([&] { w->PushButtSource->click(); }));
            EXPECT_TRUE(AnswersThrough());
            EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
            EXPECT_TRUE(w->DossierCible.IsNil()) << w->DossierCible.NativePath().toStdString();
            EXPECT_TRUE(SaysAwaited(w->StTextDossCible->Text(), disk)) << w->StTextDossCible->Text().toStdString();
        }
        EXPECT_TRUE(loopUntil([&] { return !w->DossierSource.IsNil() && w->DossierSource.NativePath() == chosen; }, 30s));
        EXPECT_TRUE(loopUntil([&] { return !w->DossierCible.IsNil() && w->DossierCible.NativePath() == target; }, 30s))
            << w->StTextDossCible->Text().toStdString();
        EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
    }
    w->CheckBoxLierNav->SetValue(false);
}

// A source chosen on a stick that does not answer, the target's own folder or one inside it: the paths
// alone refuse it as the disk would have, and the target keeps its folder once the stick answers.
TEST_F(SilentWindowTest, AFolderNestedInTheOtherSideOnASilentStickIsRefused) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    testsupport::TempDir place;
    testsupport::FatImage stick(place.path(), testsupport::kUncachedStick);
    ASSERT_TRUE(stick.Mounted());
    for (const std::string& folder : {src + "/A", stick.Folder() + "/T/in"})
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    Choose(0);
    w->Show();
    const QString source = QString::fromStdString(src + "/A"), target = QString::fromStdString(stick.Folder() + "/T");
    for (const auto& [chosen, words] : {std::pair{target, Localisation::Txt_PasMemeDoss()},
                                        std::pair{target + QStringLiteral("/in"), Localisation::Txt_PasUnDsAutre()}}) {
        SCOPED_TRACE(chosen.toStdString());
        w->DossierSource = FolderItem(source);
        w->DossierCible = FolderItem(target);
        WinMainTestAccess::UpdtSyncEnab();
        ASSERT_FALSE(w->DossierCible.IsNil());
        dialogs.clear();
        {
            testsupport::Stopped stopped(testsupport::ServerOf(place / "fat.img"), stick.Folder(), place.path(), 30s);
            ASSERT_TRUE(stopped.Holds());
            typed = chosen;
            EXPECT_TRUE(AnswersThrough([&] { w->PushButtSource->click(); }));
            EXPECT_TRUE(AnswersThrough());
            EXPECT_EQ(dialogs, QStringList{words});
        }
        const auto kept = [&] {
            return !w->DossierSource.IsNil() && w->DossierSource.NativePath() == source && !w->DossierCible.IsNil() &&
                   w->DossierCible.NativePath() == target;
        };
        EXPECT_TRUE(loopUntil([&] {
            WinMainTestAccess::UpdtSyncEnab();
            return kept();
        }, 30s));
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(AnswersThrough());
        EXPECT_TRUE(kept()) << w->StTextDossSource->Text().toStdString() << " / "
                            << w->StTextDossCible->Text().toStdString();
    }
}
