#include "MainWinTestSupport.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QUrl>
#include <QWindow>

#include <functional>
#include <initializer_list>
#include <utility>

// Qt's own entry for synthetic key presses (what QTest uses): the shortcut map first, then the
// key event, which also records the modifiers held.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString& text, bool autorep, ushort count);

namespace {

// Where no file manager answers on the session bus the folder is opened as an address: caught here.
struct OpenCatcher : QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

class FileManagerGestures : public MainWinFixture {
protected:
    void SetUp() override {
        MainWinFixture::SetUp();
        MessageDialog::SetTestResponder([this](const MessageDialog& d) {
            dialogs << d.Message() + u'\n' + d.Explanation();
            return 0;
        });
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        w->Show();
        w->activateWindow();
    }
    void TearDown() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        MainWinFixture::TearDown();
    }
    // Presses the modifier keys one by one, as fingers do, runs what, then lets them go.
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
    // The message that says no file manager answered, with the item's path.
    static QString Unanswered(const QString& path) {
        return Localisation::Txt_PasGestFich() + u'\n' +
               Localisation::Txt_PasGestFich_Expl().replace(Localisation::InsertionMark(), path);
    }

    OpenCatcher catcher;
};

}  // namespace

// Shift-click on a "Choose folder…" button shows the side's folder; no file manager answers
// here, and the user is told so.
TEST_F(FileManagerGestures, ShiftClickOnAChooseFolderButtonSaysWhenNoFileManagerAnswers) {
    if (QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "a real file manager would open";
    const QString side = Folder(QStringLiteral("side"));
    w->DossierSource = FolderItem(side);
    Holding({{Qt::Key_Shift, Qt::ShiftModifier}}, [this] { w->PushButtSource->click(); });
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0].toLocalFile(), tmp.qpath() + u'/');
    EXPECT_EQ(dialogs, QStringList{Unanswered(side)});
}

// Ctrl+Shift+Alt+, opens the data folder, as the Preferences command chosen with Shift+Alt held.
TEST_F(FileManagerGestures, TheDataFolderChordOpensTheDataFolder) {
    if (QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "a real file manager would open";
    ASSERT_TRUE(testsupport::waitFor([this] { return QApplication::activeWindow() == w; }));
    ASSERT_FALSE(Fncts::DossierPref.IsNil());
    Holding({{Qt::Key_Control, Qt::ControlModifier}, {Qt::Key_Shift, Qt::ShiftModifier}, {Qt::Key_Alt, Qt::AltModifier}},
            [this] {
                qt_handleKeyEvent(w->windowHandle(), QEvent::KeyPress, Qt::Key_Comma,
                                  Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, QString(), false, 1);
            });
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0].toLocalFile(), Fncts::DossierPref.NativePath() + u'/');
    EXPECT_EQ(dialogs, QStringList{Unanswered(Fncts::DossierPref.NativePath())});
}

#include "FileManagerTest.moc"
