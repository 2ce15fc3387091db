#include "LogTestSupport.h"

#include "framework/DesktopButton.h"
#include "framework/DesktopCanvas.h"
#include "framework/DesktopLabel.h"
#include "framework/DesktopMenuItem.h"
#include "framework/DesktopPopupMenu.h"
#include "framework/DesktopSegmentedButton.h"
#include "framework/DesktopTextArea.h"
#include "framework/DesktopTextField.h"
#include "core/FolderItem.h"
#include "helpers/FnctsWindows.h"
#include "core/Timer.h"
#include "common/Screenshots.h"
#include "common/TestSupport.h"
#include "helpers/FnctsPaths.h"
#include "core/NativeName.h"
#include "system/MountTable.h"
#include "texts/Localisation.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QToolTip>
#include <QKeyEvent>
#include <QMenu>
#include <QStyle>
#include <QMouseEvent>
#include <QUrl>
#include <QtTest/qtestspontaneevent.h>

namespace {

// The place a log window without a usable stored one takes: its designed size, clear of the main
// window (the test screen has room beside it).
bool DesignedBesideMain(const std::vector<std::int16_t>& b) {
    const QRect main = Fncts::Encadrement(WinMain());
    return b.size() == 4 && b[2] == 740 && b[3] == 500 &&
           !Fncts::Encadrement(WinMain(), QRect(b[0], b[1], b[2], b[3])).intersects(main);
}

// Opening and closing touch the application's layout fields and the main window's log toggle.
class LogOpenCloseTest : public LogWindowTest {
protected:
    void SetUp() override {
        LogWindowTest::SetUp();
        App& a = app();
        bounds = a.WinLogC;
        widths = a.WLogLargCol;
        size = a.WLogTailText;
        encoding = a.WLogEncIndex;
        menu = Fncts::DrapMenu;
        sizes = Fncts::TabFontTailles;
        Fncts::TabFontTailles = {QStringLiteral("0"), QStringLiteral("9"), QStringLiteral("11"), QStringLiteral("16")};
        Fncts::DrapMenu = true;
        segment = WinMain()->SegButtAffLog->SegmentAt(0).Selected();
        threadSegment = WinMain()->ThSegButtAffLog;
    }
    void TearDown() override {
        App& a = app();
        a.WinLogC = bounds;
        a.WLogLargCol = widths;
        a.WLogTailText = size;
        a.WLogEncIndex = encoding;
        a.TampCloseLog = false;
        a.TampOpenLog = false;
        Fncts::DrapMenu = menu;
        Fncts::TabFontTailles = sizes;
        WinMain()->SegButtAffLog->SegmentAt(0).SetSelected(segment);
        WinMain()->ThSegButtAffLog = threadSegment;
        LogWindowTest::TearDown();
    }
    std::vector<std::int16_t> bounds;
    QString widths, size;
    std::int16_t encoding = 0;
    bool menu = false, segment = false, threadSegment = false;
    QStringList sizes;
};

}  // namespace

TEST_F(LogOpenCloseTest, OpeningFallsBackOnUnusableLayoutAndClosingStoresIt) {
    App& a = app();
    a.WinLogC = {0, 0, 0, 0};
    a.WLogLargCol = QStringLiteral("10,10,10,10,*,10,*");  // seven fields: ignored
    a.WLogTailText = QStringLiteral("11");
    a.WLogEncIndex = 9999;  // past the popup: UTF-8
    a.TampOpenLog = true;
    SetJournal({{QStringLiteral("Copier"), QStringLiteral("◊+"), QString(), QStringLiteral(":a"), QString(), QString()}});
    w->Event_Opening();
    EXPECT_TRUE(DesignedBesideMain(a.WinLogC));
    EXPECT_EQ(w->ListBoxLog->ColumnWidths(), QStringLiteral("22,40,30,40,*,40,*,0"));
    EXPECT_EQ(w->PopupTailleTextEdFldP->SelectedRowText(), QStringLiteral("11"));
    EXPECT_EQ(w->PopupEncodSrc->SelectedRowIndex(), 0);
    EXPECT_TRUE(WinMain()->SegButtAffLog->SegmentAt(0).Selected());
    EXPECT_TRUE(WinMain()->ThSegButtAffLog);
    EXPECT_FALSE(a.TampOpenLog);
    EXPECT_EQ(w->ListBoxLog->RowCount(), 1);
    EXPECT_TRUE(w->PushButtEnregF->Enabled());
    EXPECT_FALSE(w->PushButtLogSync->Enabled());

    // Closing refused during a run latches the request; the run control's permission lets it through.
    a.SyncEnCours = true;
    EXPECT_TRUE(w->Event_CancelClosing(false));
    EXPECT_TRUE(a.TampCloseLog);
    w->TampClose = true;
    w->PopupTailleTextEdFldP->SetSelectedRowIndex(0);
    EXPECT_FALSE(w->Event_CancelClosing(false));
    a.SyncEnCours = false;
    EXPECT_FALSE(a.TampCloseLog);
    EXPECT_EQ(a.WLogTailText, QStringLiteral("--"));
    EXPECT_EQ(a.WLogEncIndex, 0);
    EXPECT_EQ(a.WLogLargCol.split(u',').size(), 8);
    EXPECT_FALSE(WinMain()->SegButtAffLog->SegmentAt(0).Selected());
    EXPECT_FALSE(WinMain()->ThSegButtAffLog);
}

TEST_F(LogOpenCloseTest, BusyInterfaceRefusesWithABeepAndKeysAreSwallowed) {
    Fncts::DrapMenu = false;
    EXPECT_TRUE(w->Event_CancelClosing(false));
    EXPECT_EQ(beeps, 1);
    for (const char16_t key : {u'\t', u'\r', char16_t(3)}) EXPECT_FALSE(w->Event_KeyDown(QString(QChar(key))));
    EXPECT_TRUE(w->Event_KeyDown(QString(QChar(27))));
    EXPECT_TRUE(w->Event_KeyDown(QStringLiteral("a")));
}

namespace {

// A press and release as the window system hands them over: the application records their modifiers, which is
// what the list's handlers read at the press.
void clickWith(QWidget* target, QPoint pos, Qt::KeyboardModifiers modifiers, Qt::MouseButton button = Qt::LeftButton) {
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
        QMouseEvent e(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, buttons, modifiers);
        QSpontaneKeyEvent::setSpontaneous(&e);
        QApplication::instance()->notify(target, &e);
    }
    // Modifiers released: the next test starts with none held.
    QWidget nobody;
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(), QPointF(), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QSpontaneKeyEvent::setSpontaneous(&release);
    QApplication::instance()->notify(&nobody, &release);
}

// A shown log window over a journal of a real file, a real folder and an item removed since the run.
class LogClickTest : public LogOpenCloseTest {
protected:
    void SetUp() override {
        LogOpenCloseTest::SetUp();
        testsupport::writeFile(dir / "f.txt", "x");
        QDir().mkdir(dir.qpath() + QStringLiteral("/d"));
        testsupport::writeFile(dir / "gone.txt", "x");
        file = FolderItem(dir.qpath() + QStringLiteral("/f.txt"));
        folder = FolderItem(dir.qpath() + QStringLiteral("/d"));
        gone = FolderItem(dir.qpath() + QStringLiteral("/gone.txt"));
        {
            App& a = app();
            std::lock_guard lock(a.JournalMutex);
            // Split as a run splits them: the pair's root without its final ":", then the rest.
            const QString root = Fncts::AbsPath_f(FolderItem(dir.qpath()), true).chopped(1);
            auto add = [&](const FolderItem& src, const FolderItem& cib) {
                const QString s = Fncts::AbsPath_f(src, true), c = Fncts::AbsPath_f(cib, true);
                a.JournCol1.append(QStringLiteral("Copie_Src->Cib"));
                a.JournCol3.append(QStringLiteral("◊+"));
                a.JournCol4.append(QStringLiteral("txt"));
                a.JournCol5b.append(root);
                a.JournCol5.append(s.mid(root.size()));
                a.JournCol6.append(QStringLiteral("→"));
                a.JournCol7b.append(root);
                a.JournCol7.append(c.mid(root.size()));
                a.LogEltSrc.push_back(src);
                a.LogEltCib.push_back(cib);
            };
            add(file, gone);
            add(folder, file);
        }
        ASSERT_TRUE(QFile::remove(dir.qpath() + QStringLiteral("/gone.txt")));
        w->Show();
        w->ListBoxLog->SetEnabled(true);
        ASSERT_TRUE(testsupport::waitFor([this] { return w->ListBoxLog->model()->rowCount() == 2; }));
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }
    QPoint cell(int row, int column) const {
        return w->ListBoxLog->visualRect(w->ListBoxLog->model()->index(row, column)).center();
    }
    void click(int row, int column, Qt::KeyboardModifiers modifiers, Qt::MouseButton button = Qt::LeftButton) {
        clickWith(w->ListBoxLog->viewport(), cell(row, column), modifiers, button);
    }
    static QString clipboard() { return QGuiApplication::clipboard()->text(); }

    testsupport::TempDir dir;
    FolderItem file, folder, gone;
};

// Reveals end in opening the item's folder when no file manager answers on the session bus.
struct RevealCatcher : QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

}  // namespace

// Paths read as Linux paths: relative to the pair's folders in the cells and the saved log, whole
// in the path field and on the clipboard.
TEST_F(LogClickTest, ControlOptionAndContextualClicksOnPathCells) {
    const QString filePath = QFileInfo(file.NativePath()).canonicalFilePath();
    const QString folderPath = QFileInfo(folder.NativePath()).canonicalFilePath();
    EXPECT_EQ(w->ListBoxLog->CellTextAt(0, 4), QStringLiteral("f.txt"));
    EXPECT_EQ(w->ListBoxLog->CellTextAt(0, 6), QStringLiteral("gone.txt"));
    EXPECT_EQ(w->ListBoxLog->CellTextAt(1, 4), QStringLiteral("d"));
    EXPECT_TRUE(WinLog::LogFileText(QString(), QString(), QString(), *w->ListBoxLog)
                    .endsWith(QStringLiteral("1 \t◊+\ttxt\tf.txt\t→\tgone.txt\n2 \t◊+\ttxt\td\t→\tf.txt\n")));

    click(0, 4, Qt::NoModifier);  // a plain press only shows the path
    EXPECT_EQ(w->EditFieldPath->Text(), filePath);
    EXPECT_EQ(clipboard(), QStringLiteral("before"));

    struct Case {
        int row, column;
        Qt::KeyboardModifiers modifiers;
        Qt::MouseButton button;
        QString clipboard;
    };
    for (const Case& c : {Case{0, 4, Qt::MetaModifier, Qt::LeftButton, filePath},
                          Case{0, 4, Qt::MetaModifier | Qt::AltModifier, Qt::LeftButton, file.ShellPath()},
                          Case{1, 4, Qt::NoModifier, Qt::RightButton, folderPath},
                          Case{1, 4, Qt::AltModifier, Qt::RightButton, folder.ShellPath()},
                          Case{1, 6, Qt::MetaModifier, Qt::LeftButton, filePath},
                          // The logged target is gone: nothing copied.
                          Case{0, 6, Qt::MetaModifier, Qt::LeftButton, QStringLiteral("before")},
                          Case{0, 6, Qt::NoModifier, Qt::RightButton, QStringLiteral("before")},
                          // Columns without a path copy nothing.
                          Case{0, 3, Qt::MetaModifier, Qt::LeftButton, QStringLiteral("before")}}) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        click(c.row, c.column, c.modifiers, c.button);
        EXPECT_EQ(clipboard(), c.clipboard);
    }
    EXPECT_FALSE(w->ListBoxLog->CellCheckBoxValueAt(0, 0));
    EXPECT_TRUE(messages.isEmpty());

    // During a run every press is refused: no path, no copy, no selection change.
    w->ListBoxLog->SetSelectedRowIndex(-1);
    w->EditFieldPath->SetText(QStringLiteral("run"));
    app().SyncEnCours = true;
    click(0, 4, Qt::MetaModifier);
    click(0, 0, Qt::NoModifier);
    app().SyncEnCours = false;
    EXPECT_EQ(clipboard(), QStringLiteral("before"));
    EXPECT_EQ(w->EditFieldPath->Text(), QStringLiteral("run"));
    EXPECT_EQ(w->ListBoxLog->SelectedRowCount(), 0);
    EXPECT_FALSE(w->ListBoxLog->CellCheckBoxValueAt(0, 0));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(LogClickTest, OptionClickRevealsOnlyAnItemStillThere) {
    if (QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "a real file manager would open";
    RevealCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    click(0, 6, Qt::AltModifier);  // removed since the run
    click(0, 4, Qt::AltModifier | Qt::MetaModifier);  // Control wins: a copy, no reveal
    EXPECT_TRUE(catcher.opened.isEmpty());
    EXPECT_TRUE(shownDialogs.isEmpty());
    click(0, 4, Qt::AltModifier);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0].toLocalFile(), dir.qpath() + u'/');
    EXPECT_EQ(clipboard(), file.ShellPath());
    // No file manager answered (there is no session bus): a message says so.
    ASSERT_EQ(shownDialogs.size(), 1);
    EXPECT_TRUE(shownDialogs[0].startsWith(Localisation::Txt_PasGestFich() + u'\n'));
    EXPECT_TRUE(shownDialogs[0].endsWith(file.NativePath()));
}

// Where the window manager takes Alt+click for itself, the reveal is in the menu of a right-click
// on a path: enabled for an item still there, and it says so when no file manager answers.
TEST_F(LogClickTest, TheMenuOfAPathShowsItsItemInTheFileManager) {
    if (QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "a real file manager would open";
    const auto revealAction = [this]() -> QAction* {
        for (QMenu* menu : w->findChildren<QMenu*>()) {
            for (QAction* action : menu->actions())
                if (action->text() == Localisation::Menu_AffGestFich() && menu->isVisible()) return action;
        }
        return nullptr;
    };
    click(0, 6, Qt::NoModifier, Qt::RightButton);  // removed since the run
    QAction* reveal = revealAction();
    ASSERT_NE(reveal, nullptr);
    EXPECT_FALSE(reveal->isEnabled());
    static_cast<QMenu*>(reveal->parent())->close();

    RevealCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    click(1, 4, Qt::NoModifier, Qt::RightButton);
    reveal = revealAction();
    ASSERT_NE(reveal, nullptr);
    EXPECT_TRUE(reveal->isEnabled());
    reveal->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0].toLocalFile(), dir.qpath() + u'/');
    ASSERT_EQ(shownDialogs.size(), 1);
    EXPECT_TRUE(shownDialogs[0].endsWith(folder.NativePath()));
    // A right-click on a cell without a path opens no menu.
    static_cast<QMenu*>(reveal->parent())->close();
    click(0, 3, Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(revealAction(), nullptr);
}

// A press on a path cell shows that path whole, the one place where a long path reads whole,
// even when the press selects a row that has words; a press on its other cells shows the row's
// words. Either is shown from its start.
TEST_F(LogClickTest, APressShowsThePathOfAPathCellAndTheWordsOfTheOthers) {
    QStringList symbols = defaultSymbols();
    symbols << QStringLiteral("↔") << QStringLiteral("→") << QStringLiteral("←") << QStringLiteral("―⊠")
            << QStringLiteral("⊠―") << QStringLiteral("ƒ") << QStringLiteral("»");
    WinMain()->TabSymb = symbols;
    const QString words = w->RowWords(1);
    ASSERT_FALSE(words.isEmpty());
    const QString filePath = QFileInfo(file.NativePath()).canonicalFilePath();
    const QString folderPath = QFileInfo(folder.NativePath()).canonicalFilePath();
    struct Case {
        int row, column;
        QString shown;
    };
    for (const Case& c : {Case{1, 4, folderPath}, Case{1, 2, words}, Case{1, 6, filePath}, Case{0, 4, filePath},
                          Case{1, 5, words}}) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column);
        click(c.row, c.column, Qt::NoModifier);
        EXPECT_TRUE(w->ListBoxLog->RowSelectedAt(c.row));
        EXPECT_EQ(w->EditFieldPath->Text(), c.shown);
        EXPECT_EQ(w->EditFieldPath->cursorPosition(), 0);
    }
    // Selected from the keyboard, a row says its words.
    w->ListBoxLog->setFocus();
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(w->ListBoxLog, &up);
    EXPECT_TRUE(w->ListBoxLog->RowSelectedAt(0));
    EXPECT_EQ(w->EditFieldPath->Text(), w->RowWords(0));
}

// Two sticks of one name mounted side by side, each holding DCIM/a.jpg: an item logged on the second
// reads as its own path in its cells, the field, the tooltip and the clipboard, never as the first one's.
TEST_F(LogOpenCloseTest, AnItemOnTheSecondOfTwoVolumesOfOneNameShowsItsOwnPath) {
    testsupport::TempDir dir;
    const QString base = QFileInfo(dir.qpath()).canonicalFilePath();
    for (const char* v : {"/a/DISK/DCIM", "/b/DISK/DCIM"}) {
        ASSERT_TRUE(QDir().mkpath(base + QString::fromLatin1(v)));
        testsupport::writeFile((base + QString::fromLatin1(v) + QStringLiteral("/a.jpg")).toStdString(), "x");
    }
    QByteArray table = "1 0 8:1 / / rw - ext4 rootdisk rw\n";
    table += "20 1 8:2 / " + ToNative(base) + "/a/DISK rw - vfat stick1 rw\n";
    table += "21 1 8:3 / " + ToNative(base) + "/b/DISK rw - vfat stick2 rw\n";
    MountTable::SetOverride(MountTable::Parse(table));
    const FolderItem second(base + QStringLiteral("/b/DISK/DCIM/a.jpg"));
    const FolderItem target(base + QStringLiteral("/a/DISK/DCIM"));
    {
        App& a = app();
        std::lock_guard lock(a.JournalMutex);
        a.JournCol1.append(QStringLiteral("Copie_Src->Cib"));
        a.JournCol3.append(QStringLiteral("◊+"));
        a.JournCol4.append(QStringLiteral("jpg"));
        a.JournCol5b.append(QStringLiteral("DISK:DCIM"));
        a.JournCol5.append(QStringLiteral(":a.jpg"));
        a.JournCol6.append(QStringLiteral("→"));
        a.JournCol7b.append(QStringLiteral("Computer"));
        a.JournCol7.append(QStringLiteral(":x"));
        a.LogEltSrc.push_back(second);
        a.LogEltCib.push_back(target);
        // Whole paths in the cells (relative paths off): the line's texts hold them, from the volume's name.
        a.JournCol1.append(QStringLiteral("Copie_Src->Cib"));
        a.JournCol3.append(QStringLiteral("◊+"));
        a.JournCol4.append(QStringLiteral("jpg"));
        a.JournCol5b.append(QString());
        a.JournCol5.append(QStringLiteral("DISK:DCIM:a.jpg"));
        a.JournCol6.append(QStringLiteral("→"));
        a.JournCol7b.append(QString());
        a.JournCol7.append(QStringLiteral("DISK:DCIM:"));
        a.LogEltSrc.push_back(second);
        a.LogEltCib.push_back(FolderItem(base + QStringLiteral("/b/DISK/DCIM")));
    }
    ASSERT_EQ(Fncts::AbsPath_f(second, true), QStringLiteral("DISK:DCIM:a.jpg"));
    w->Show();
    w->ListBoxLog->SetEnabled(true);
    ASSERT_TRUE(testsupport::waitFor([this] { return w->ListBoxLog->model()->rowCount() == 2; }));
    EXPECT_EQ(w->ListBoxLog->CellTextAt(1, 4), second.NativePath());
    EXPECT_EQ(w->ListBoxLog->CellTextAt(1, 6), base + QStringLiteral("/b/DISK/DCIM"));
    EXPECT_EQ(w->ListBoxLog->CellTextAt(0, 4), QStringLiteral("a.jpg"));  // relative: as before
    const QPoint at = w->ListBoxLog->visualRect(w->ListBoxLog->model()->index(0, 4)).center();
    clickWith(w->ListBoxLog->viewport(), at, Qt::NoModifier, Qt::LeftButton);
    EXPECT_EQ(w->EditFieldPath->Text(), second.NativePath());
    EXPECT_EQ(w->ListBoxLog->CellTooltip(0, 4), second.NativePath());
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    clickWith(w->ListBoxLog->viewport(), at, Qt::MetaModifier, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), second.NativePath());
    MountTable::SetOverride(std::nullopt);
}

// The path field's hint reads from its start; the header shows nothing selected when the
// window comes forward; the number column holds seven digits whatever widths were stored.
TEST_F(LogOpenCloseTest, TheHintTheHeaderAndTheNumberColumnReadWhole) {
    App& a = app();
    a.WLogLargCol = QStringLiteral("22,40,30,40,*,40,*,0");
    a.CoulDsListLog = false;
    w->Show();
    ASSERT_TRUE(testsupport::waitFor([&] { return w->isVisible(); }));
    w->activateWindow();
    QCoreApplication::processEvents();
    EXPECT_EQ(w->EditFieldPath->Text(), Localisation::EditFieldPath_Note());
    EXPECT_EQ(w->EditFieldPath->cursorPosition(), 0);
    EXPECT_FALSE(w->TextAreaLog->textCursor().hasSelection());
    w->EcrEdFieldLog(0, 148000, 148000);
    EXPECT_FALSE(w->TextAreaLog->textCursor().hasSelection());
    a.CoulDsListLog = true;
    w->EcrEdFieldLog(0, 148000, 148000);
    EXPECT_FALSE(w->TextAreaLog->textCursor().hasSelection());

    const int margin = w->ListBoxLog->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w->ListBoxLog) + 1;
    EXPECT_GE(w->ListBoxLog->columnWidth(1),
              w->ListBoxLog->fontMetrics().horizontalAdvance(QStringLiteral("1480000 ")) + 2 * margin);
    // The other columns give way: the last one still ends in view.
    int widths = 0;
    for (int c = 0; c < w->ListBoxLog->ColumnCount(); ++c) widths += w->ListBoxLog->columnWidth(c);
    EXPECT_LE(widths, w->ListBoxLog->viewport()->width());
}

TEST_F(LogClickTest, BoxPressesArmOneRecountWhateverTheModifiers) {
    click(0, 0, Qt::MetaModifier);
    EXPECT_TRUE(w->ListBoxLog->CellCheckBoxValueAt(0, 0));
    EXPECT_NE(w->TimerCellCheck->RunMode(), Timer::RunModes::Off);
    click(1, 0, Qt::AltModifier);
    click(1, 0, Qt::NoModifier, Qt::RightButton);  // a contextual press: no toggle, the recount still waits
    EXPECT_TRUE(w->ListBoxLog->CellCheckBoxValueAt(1, 0));
    EXPECT_EQ(clipboard(), QStringLiteral("before"));
    ASSERT_TRUE(testsupport::waitFor([this] { return w->TimerCellCheck->RunMode() == Timer::RunModes::Off; }));
    EXPECT_EQ(w->NbCellsCheck, 2);
    EXPECT_TRUE(w->PushButtLogSync->Enabled());
}

TEST_F(LogClickTest, KeysMoveTheFocusAndNeverTickABox) {
    w->ListBoxLog->SetSelectedRowIndex(0);
    w->ListBoxLog->setFocus();
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Select}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
        QApplication::sendEvent(w->ListBoxLog, &press);
    }
    EXPECT_FALSE(w->ListBoxLog->CellCheckBoxValueAt(0, 0));
    EXPECT_EQ(w->TimerCellCheck->RunMode(), Timer::RunModes::Off);

    const QString note = w->EditFieldPath->Text();
    const QString header = w->TextAreaLog->Text();
    for (QWidget* control : {static_cast<QWidget*>(w->EditFieldPath), static_cast<QWidget*>(w->TextAreaLog)}) {
        control->setFocus();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(control, &press);
        EXPECT_EQ(w->focusWidget(), static_cast<QWidget*>(w->CanvFocus));
    }
    EXPECT_EQ(w->EditFieldPath->Text(), note);
    EXPECT_EQ(w->TextAreaLog->Text(), header);

    // Escape is consumed during a log re-synchronisation as when idle; Tab, Return and Enter never are.
    app().LogSEnCours = true;
    EXPECT_TRUE(w->Event_KeyDown(QString(QChar(27))));
    EXPECT_FALSE(w->Event_KeyDown(QString(QChar(13))));
    app().LogSEnCours = false;

    // Return goes to the window's default button, Close, which closes an idle window.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(w, &enter);
    EXPECT_TRUE(testsupport::waitFor([this] { return w.isNull() || !w->isVisible(); }));
}

TEST_F(LogClickTest, CommandOptionReleaseInTheHeaderRestoresTheDesignedWidths) {
    w->ListBoxLog->SetColumnWidths(QStringLiteral("30,50,30,40,*,40,*,0"));
    const QString resized = w->ListBoxLog->ColumnWidths();
    QWidget* area = w->TextAreaLog->viewport();
    clickWith(area, QPoint(5, 5), Qt::AltModifier);
    clickWith(area, QPoint(5, 5), Qt::ControlModifier);
    EXPECT_EQ(w->ListBoxLog->ColumnWidths(), resized);
    clickWith(area, QPoint(5, 5), Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(w->ListBoxLog->ColumnWidths(), QStringLiteral("22,40,30,40,*,40,*,0"));
}

TEST_F(LogClickTest, ActivationMinimisingAndTheCoveringLabel) {
    App& a = app();
    const QString front = a.NomFenetrFront;
    a.NomFenetrFront = QStringLiteral("WinMain");
    w->Event_Activated();
    EXPECT_EQ(a.NomFenetrFront, QStringLiteral("WinLog"));
    a.NomFenetrFront = front;

    DesktopMenuItem* item = w->WinLogMenu();
    ASSERT_NE(item, nullptr);
    const bool mark = item->HasCheckMark();
    item->SetHasCheckMark(true);
    w->Event_Minimized();
    EXPECT_FALSE(item->HasCheckMark());
    item->SetHasCheckMark(mark);

    // The opened window has made its covering label from the designed one.
    ASSERT_NE(w->LabBlockUI(1), nullptr);
    EXPECT_EQ(w->LabBlockUI(1)->Name(), QStringLiteral("LabBlockUI1"));
    EXPECT_EQ(w->LabBlockUI(1)->Text(), QStringLiteral(" "));
    EXPECT_EQ(w->LabBlockUI(0)->Text(), QStringLiteral(" "));
    EXPECT_EQ(w->LabBlockUI(2), nullptr);
    EXPECT_TRUE(messages.isEmpty());
}

#include "WinLogWindowTest.moc"

// The window opens fully on screen at its stored place, its list takes all the height the window
// gives, and it reopens at the size it was closed with.
TEST_F(LogOpenCloseTest, OpensOnScreenWithTheListFillingItAndReopensAtItsClosedSize) {
    App& a = app();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    a.WinLogC = {1100, 90, 760, 360};
    w->Show();
    ASSERT_TRUE(testsupport::waitFor([&] { return w->isVisible(); }));
    EXPECT_EQ(w->Left(), 1100);
    EXPECT_EQ(w->Top(), 90);
    EXPECT_EQ(w->Height(), 360);
    EXPECT_TRUE(screen.contains(w->geometry())) << w->geometry().y();
    // No band between the menu bar and the controls: the content starts right under the bar.
    EXPECT_EQ(w->Content()->y(), w->QtMenuBar()->height());
    EXPECT_EQ(w->TextAreaLog->Top(), 14);
    const int listMargin = 360 - w->ListBoxLog->Height();
    EXPECT_EQ(listMargin, 500 - 387);

    // Enlarging the window gives every new pixel to the list.
    w->resize(w->width(), w->height() + 120);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->Height(), 480);
    EXPECT_EQ(w->ListBoxLog->Height(), 480 - listMargin);
    EXPECT_EQ(w->TextAreaLog->Top(), 14);
    EXPECT_EQ(w->PushButtFermer->Top() + w->PushButtFermer->Height(), 480 - 15);

    // Closed and opened again: the same size, not a shrinking one.
    const std::vector<std::int16_t> closedAt{std::int16_t(w->Left()), std::int16_t(w->Top()), 760, 480};
    ASSERT_TRUE(w->Close());
    EXPECT_EQ(a.WinLogC, closedAt);
    w = new class WinLog;
    w->Show();
    EXPECT_EQ(w->Width(), 760);
    EXPECT_EQ(w->Height(), 480);
    EXPECT_EQ(w->ListBoxLog->Height(), 480 - listMargin);

    // A stored place that would put the window's bottom off the screen gives the default one, and
    // so does one over the main window's title bar.
    for (const std::vector<std::int16_t>& stored :
         {std::vector<std::int16_t>{20, 68, 740, std::int16_t(screen.height())}, {40, 90, 760, 360}}) {
        SCOPED_TRACE(testing::Message() << stored[0] << "," << stored[1]);
        ASSERT_TRUE(w->Close());
        a.WinLogC = stored;
        w = new class WinLog;
        w->Show();
        EXPECT_TRUE(DesignedBesideMain(a.WinLogC));
        EXPECT_TRUE(screen.contains(w->geometry()));
    }
}

// Long paths that differ only at their end are told apart: the middle of a path cell gives way,
// and the cell's help tag holds the whole path. The filled window is written as
// log-rows-light.png and log-rows-dark.png for a look by eye.
TEST_F(LogWindowTest, PathCellsKeepTheirEndsAndShowTheWholePathInTheirHelpTag) {
    const QString deep = QStringLiteral(":Photos:2024:Holidays in the mountains:Day three:Camera roll:");
    std::vector<JournalLine> lines;
    for (const char* name : {"IMG_0001.jpg", "IMG_0002.jpg", "IMG_0003.jpg"})
        lines.push_back({QStringLiteral("Copie_Src->Cib"), QStringLiteral("◊+"), QStringLiteral("jpg"),
                         deep + QString::fromLatin1(name), QStringLiteral("→"), deep + QString::fromLatin1(name)});
    SetJournal(lines);
    w->Show();
    w->ListBoxLog->SetEnabled(true);
    ASSERT_TRUE(testsupport::waitFor([this] { return w->ListBoxLog->model()->rowCount() == 3; }));
    QCoreApplication::processEvents();
    const auto cellImage = [this](int row, int column) {
        const QRect r = w->ListBoxLog->visualRect(w->ListBoxLog->model()->index(row, column));
        return w->ListBoxLog->viewport()->grab(r).toImage();
    };
    // Rows 0 and 2 share their stripe colour: only the ends of their texts can differ.
    for (int column : {4, 6}) {
        SCOPED_TRACE(column);
        ASSERT_LT(w->ListBoxLog->columnWidth(column), w->ListBoxLog->fontMetrics().horizontalAdvance(lines[0].src));
        EXPECT_NE(cellImage(0, column), cellImage(2, column));
    }
    const QRect cell = w->ListBoxLog->visualRect(w->ListBoxLog->model()->index(2, 4));
    QHelpEvent help(QEvent::ToolTip, cell.center(), w->ListBoxLog->viewport()->mapToGlobal(cell.center()));
    QCoreApplication::sendEvent(w->ListBoxLog->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("/r/src/Photos/2024/Holidays in the mountains/Day three/Camera roll/IMG_0003.jpg"));

    EXPECT_TRUE(testsupport::saveLightAndDark(w, QStringLiteral("log-rows")));
}
