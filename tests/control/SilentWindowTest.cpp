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
#include "framework/DesktopTextField.h"
#include "framework/DragItem.h"
#include "framework/SaveFileDialog.h"
#include "framework/SelectFolderDialog.h"
#include "system/DiskQuery.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <sys/stat.h>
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
        for (const Clock::time_point end = Clock::now() + 3s; Clock::now() < end;) ASSERT_TRUE(AnswersThrough());
    }
    EXPECT_TRUE(loopUntil(
        [&] { return !w->DossierCible.IsNil() && w->DossierCible.NativePath() == QString::fromStdString(chosen); },
        30s));
    ASSERT_FALSE(w->DossierSource.IsNil());
    EXPECT_EQ(w->DossierSource.NativePath(), QString::fromStdString(src));
    EXPECT_FALSE(SaysAwaited(w->StTextDossCible->Text(), disk));
}

// The toolkit's own folder dialog, opened beside a stick that does not answer, which it lists: the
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
                auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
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
            EXPECT_TRUE(DesktopApplication::WindowAt(i)->findChildren<QFileDialog*>().isEmpty());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<QFileDialog*>(top)) {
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
            return std::none_of(tops.begin(), tops.end(), [](QWidget* t) { return qobject_cast<QFileDialog*>(t); });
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
        ASSERT_FALSE(w->DossierSource.IsNil());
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
