// The README's two pictures: the main window and the log window after a simulation, in English
// and the light palette, of "Photos" and "Photos backup" in a home of their own (/tmp/home/ana, made
// for the pictures and removed after them; the test's temporary folder where that one is taken).
// CTest runs this as mainwin.ReadmeImages; with VELUTRA_DOC_IMAGES set to a folder the pictures are
// written there as well as into the build folder.
#include "MainWinTestSupport.h"

#include "app/Windows.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStyle>
#include <chrono>

TEST_F(MainWinFixture, ReadmeImagesAfterASimulation) {
    if (!qEnvironmentVariableIsSet("VELUTRA_TEST_LANGUAGE")) GTEST_SKIP() << "made in English by mainwin.ReadmeImages";
    const QPalette saved = QApplication::palette();
    QApplication::setPalette(QApplication::style()->standardPalette());
    App& a = app();
    ResetStore(0);

    // Whatever happens, HOME comes back and the home made here goes.
    struct TidyHome {
        QString parent = QDir::tempPath() + QStringLiteral("/home"), path = parent + QStringLiteral("/ana");
        bool ownParent = !QFileInfo::exists(parent);
        bool own = !QFileInfo::exists(path) && QDir().mkpath(path);
        QByteArray saved = qgetenv("HOME");
        ~TidyHome() {
            qputenv("HOME", saved);
            if (own) QDir(ownParent ? parent : path).removeRecursively();
        }
    } tidy;
    const QString home = tidy.own ? tidy.path : tmp.qpath();
    qputenv("HOME", home.toUtf8());
    const QString s = home + QStringLiteral("/Photos"), c = home + QStringLiteral("/Photos backup");
    for (const char* f : {"Photos/2025/beach.jpg", "Photos/2025/harbour.jpg", "Photos/2026/market.jpg",
                          "Photos/2026/station.jpg", "Photos/notes.txt", "Photos backup/2025/beach.jpg",
                          "Photos backup/2025/harbour.jpg", "Photos backup/notes.txt", "Photos backup/old draft.txt"})
        testsupport::writeFile((home + u'/' + QString::fromUtf8(f)).toStdString(), "x");
    // Edited in the source since the last copy: a newer version replaces the older one.
    for (const char* f : {"Photos backup/notes.txt", "Photos backup/2025/beach.jpg"}) {
        QFile older(home + u'/' + QString::fromUtf8(f));
        ASSERT_TRUE(older.open(QIODevice::ReadWrite));
        older.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime);
    }
    w->ActButtSource(FolderItem(s));
    w->ActButtCible(FolderItem(c));
    w->CheckBoxSimu->SetValue(true);
    w->PushButtSync_Pressed();
    ASSERT_TRUE(testsupport::waitFor([&] { return !a.SyncEnCours; }, std::chrono::seconds(60)));

    DesktopWindow* log = AppWindows().WinLog();
    log->Show();
    QCoreApplication::processEvents();
    QStringList folders{QDir::currentPath()};
    if (const QString docs = qEnvironmentVariable("VELUTRA_DOC_IMAGES"); !docs.isEmpty()) folders << docs;
    for (const QString& folder : folders) {
        EXPECT_TRUE(w->grab().save(folder + QStringLiteral("/main-window.png")));
        EXPECT_TRUE(log->grab().save(folder + QStringLiteral("/log-window.png")));
    }
    log->Hide();
    w->CheckBoxSimu->SetValue(false);
    QApplication::setPalette(saved);
}
