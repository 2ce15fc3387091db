// The program's own file dialog over a small tree: a typed path reaches the folder the kernel
// reaches, the completion under the field never changes what was typed, the list shows folders
// first with hidden items on demand, and the dialogs are drawn for a look in light and dark.
#include "common/Screenshots.h"
#include "common/TestSupport.h"
#include "common/TypedKeys.h"
#include "framework/DesktopQuitMenuItem.h"
#include "framework/FileChooser.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QPushButton>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QWindow>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <functional>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

using testsupport::Key;
using testsupport::TypeIn;

// Runs `inside` once the dialog is shown, then gives what it chose ("" for none).
QString RunDialog(FileChooser* dialog, const std::function<void(FileChooser&)>& inside) {
    QPointer<FileChooser> open(dialog);
    QTimer::singleShot(0, dialog, [open, inside] {
        testsupport::waitFor([&] { return !open || open->isVisible(); });
        if (open) inside(*open);
        if (open && open->isVisible()) open->reject();
    });
    return FileChooser::Run(dialog);
}

QStringList Rows(FileChooser& dialog) {
    QStringList names;
    auto* table = dialog.findChild<QTableView*>(QStringLiteral("entries"));
    for (int row = 0; table && row < table->model()->rowCount(); ++row)
        names << table->model()->index(row, 0).data().toString();
    return names;
}

class FileChooserTest : public ::testing::Test {
protected:
    testsupport::TempDir t;
    const std::string root = t / "r";
    void SetUp() override {
        for (const char* f : {"real/Sauve/in.txt", "real/Other/x", "b.txt", "a.txt", "Zeta/x", "alpha/x", ".hidden/x"})
            testsupport::writeFile(root + "/" + f, "x");
        ASSERT_EQ(::symlink((root + "/real/Sauve").c_str(), (root + "/lien").c_str()), 0);
        ASSERT_EQ(::symlink((root + "/real").c_str(), (root + "/lienD").c_str()), 0);
        ASSERT_EQ(::symlink("real/Sauve/../Other", (root + "/relative").c_str()), 0);
        ASSERT_EQ(::symlink("lien", (root + "/chain").c_str()), 0);
    }
    QString Root() const { return QString::fromStdString(root); }
};

// Each text typed then Return chooses the folder the kernel's own walk reaches (realpath): a ".."
// after a link steps back from where the link led, not from the link.
TEST_F(FileChooserTest, ATypedPathChoosesTheFolderTheKernelReaches) {
    for (const char* typed : {"lien", "lien/..", "lienD/Sauve", "lienD/Sauve/..", "relative", "chain/../Sauve",
                              "chain/", "real//Sauve/./", "lienD/../lien"}) {
        SCOPED_TRACE(typed);
        char real[PATH_MAX];
        ASSERT_NE(::realpath((root + "/" + typed).c_str(), real), nullptr);
        const QString chosen = RunDialog(new FileChooser(nullptr, FileChooser::Mode::Folder, QString(), Root()), [&](FileChooser& d) {
            TypeIn(d, QString::fromLatin1(typed));
            Key(d.Field(), Qt::Key_Return);
            testsupport::waitFor([&] { return !d.isVisible(); }, 5s);
        });
        EXPECT_EQ(chosen.toStdString(), std::string(real));
    }
    // A file, or nothing, is no folder: the dialog stays and says why.
    for (const char* typed : {"a.txt", "lien/in.txt", "missing"}) {
        SCOPED_TRACE(typed);
        QString said;
        const QString chosen = RunDialog(new FileChooser(nullptr, FileChooser::Mode::Folder, QString(), Root()), [&](FileChooser& d) {
            TypeIn(d, QString::fromLatin1(typed));
            Key(d.Field(), Qt::Key_Return);
            auto* status = d.findChild<QLabel*>(QStringLiteral("status"));
            testsupport::waitFor([&] { return !status->text().isEmpty(); }, 5s);
            said = status->text();
        });
        EXPECT_TRUE(chosen.isEmpty());
        EXPECT_FALSE(said.isEmpty());
    }
}

// The save dialog: a name in the folder shown, a folder typed is entered, a name through a link is
// the file in the folder the link leads to.
TEST_F(FileChooserTest, TheSaveDialogNamesAFileInTheFolderItReaches) {
    QString chosen = RunDialog(new FileChooser(nullptr, FileChooser::Mode::Save, QString(), Root(), QStringLiteral("log.txt")),
                         [](FileChooser& d) {
                             Key(d.Field(), Qt::Key_Return);
                             testsupport::waitFor([&] { return !d.isVisible(); }, 5s);
                         });
    EXPECT_EQ(chosen, Root() + QStringLiteral("/log.txt"));
    chosen = RunDialog(new FileChooser(nullptr, FileChooser::Mode::Save, QString(), Root(), QStringLiteral("log.txt")),
                 [&](FileChooser& d) {
                     TypeIn(d, QStringLiteral("lienD"));
                     Key(d.Field(), Qt::Key_Return);
                     ASSERT_TRUE(testsupport::waitFor([&] { return d.Folder() == QString::fromStdString(root + "/real"); }, 5s))
                         << d.Folder().toStdString();
                     TypeIn(d, QStringLiteral("../lien/new.txt"));
                     Key(d.Field(), Qt::Key_Return);
                     testsupport::waitFor([&] { return !d.isVisible(); }, 5s);
                 });
    EXPECT_EQ(chosen, Root() + QStringLiteral("/real/Sauve/new.txt"));
}

// As a path is typed, the completion list offers what its folder holds; the field keeps the text as
// typed, and Return with the list open takes that text, not an offer.
TEST_F(FileChooserTest, TheCompletionNeverReplacesTheTypedTextAndReturnTakesIt) {
    const QString chosen = RunDialog(new FileChooser(nullptr, FileChooser::Mode::Folder, QString(), QDir::rootPath()),
                               [&](FileChooser& d) {
                                   TypeIn(d, Root() + QStringLiteral("/real/"));
                                   ASSERT_TRUE(testsupport::waitFor([&] { return d.Offers()->isVisible(); }, 5s))
                                       << "no completion offered";
                                   EXPECT_EQ(d.Offers()->item(0)->text(), Root() + QStringLiteral("/real/Other"));
                                   EXPECT_EQ(d.Field()->text(), Root() + QStringLiteral("/real/"));
                                   Key(d.Field(), Qt::Key_Return);
                                   testsupport::waitFor([&] { return !d.isVisible(); }, 5s);
                               });
    EXPECT_EQ(chosen, Root() + QStringLiteral("/real"));
}

// Folders first, then files, each in name order; names beginning with "." shown on Ctrl+H only; a
// column's header sorts by it.
TEST_F(FileChooserTest, TheListShowsFoldersFirstAndHiddenItemsOnDemand) {
    RunDialog(new FileChooser(nullptr, FileChooser::Mode::Save, QString(), Root(), QStringLiteral("x")), [&](FileChooser& d) {
        ASSERT_TRUE(testsupport::waitFor([&] { return !Rows(d).isEmpty(); }, 5s));
        EXPECT_EQ(Rows(d), (QStringList{"alpha", "real", "Zeta", "a.txt", "b.txt", "chain", "lien", "lienD", "relative"}));
        // The dialog's keys reach it once it is the active window, as the user's do.
        d.activateWindow();
        ASSERT_TRUE(testsupport::waitFor([&] { return d.isActiveWindow(); }, 5s));
        Key(d.Field(), Qt::Key_H, Qt::ControlModifier);
        EXPECT_EQ(Rows(d).value(0), QStringLiteral(".hidden"));
        d.findChild<QTableView*>(QStringLiteral("entries"))->sortByColumn(0, Qt::DescendingOrder);
        EXPECT_EQ(Rows(d).value(0), QStringLiteral("Zeta"));
    });
}

// Escape closes the dialog, the completion list open or not.
TEST_F(FileChooserTest, EscapeClosesTheDialogWithTheCompletionListOpen) {
    bool listed = false;
    const QString chosen = RunDialog(new FileChooser(nullptr, FileChooser::Mode::Folder, QString(), Root()), [&](FileChooser& d) {
        TypeIn(d, Root() + QStringLiteral("/re"));
        listed = testsupport::waitFor([&] { return d.Offers()->isVisible(); }, 5s);
        Key(d.Field(), Qt::Key_Escape);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_TRUE(listed);
    EXPECT_TRUE(chosen.isEmpty());
}

// A name typed with a final "/" in the save dialog names a folder, as the kernel reads it: a missing
// folder is said so, and an existing file is no folder to save into; neither is taken as the file.
TEST_F(FileChooserTest, TheSaveDialogTakesNoNameEndingInASlashAsAFile) {
    for (const char* typed : {"missing/", "a.txt/"}) {
        SCOPED_TRACE(typed);
        QString said;
        bool asked = false;
        const QString chosen = RunDialog(new FileChooser(nullptr, FileChooser::Mode::Save, QString(), Root(), QStringLiteral("x")),
                                         [&](FileChooser& d) {
                                             // The question to replace is answered No, should it come.
                                             auto* answer = new QTimer(&d);
                                             QObject::connect(answer, &QTimer::timeout, [&asked] {
                                                 if (auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                                                     asked = true;
                                                     question->reject();
                                                 }
                                             });
                                             answer->start(20);
                                             TypeIn(d, QString::fromLatin1(typed));
                                             Key(d.Field(), Qt::Key_Return);
                                             auto* status = d.findChild<QLabel*>(QStringLiteral("status"));
                                             testsupport::waitFor([&] { return !d.isVisible() || !status->text().isEmpty(); }, 5s);
                                             said = status->text();
                                         });
        EXPECT_TRUE(chosen.isEmpty()) << chosen.toStdString();
        EXPECT_FALSE(asked) << "asked to replace a file the text does not name";
        EXPECT_FALSE(said.isEmpty()) << "nothing said";
    }
}

// A new folder's name the dialog cannot make ("a/b" is a path, not a name) is refused in words, not
// dropped without a sign.
TEST_F(FileChooserTest, ANewFolderNameThatCannotBeMadeIsSaid) {
    QString said;
    RunDialog(new FileChooser(nullptr, FileChooser::Mode::Folder, QString(), Root()), [&](FileChooser& d) {
        QPushButton* make = nullptr;
        for (QPushButton* button : d.findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("New folder")) make = button;
        ASSERT_NE(make, nullptr);
        QTimer::singleShot(0, &d, [] {
            testsupport::waitFor([] { return qobject_cast<QInputDialog*>(QApplication::activeModalWidget()) != nullptr; }, 5s);
            if (auto* input = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
                input->setTextValue(QStringLiteral("a/b"));
                input->accept();
            }
        });
        make->click();
        auto* status = d.findChild<QLabel*>(QStringLiteral("status"));
        testsupport::waitFor([&] { return !status->text().isEmpty(); }, 3s);
        said = status->text();
    });
    EXPECT_FALSE(said.isEmpty()) << "the name was dropped without a word";
    EXPECT_FALSE(QFileInfo::exists(Root() + QStringLiteral("/a")));
}

// A file of one byte says so in the singular.
TEST_F(FileChooserTest, AOneByteFileReadsOneByte) {
    QString size;
    RunDialog(new FileChooser(nullptr, FileChooser::Mode::Save, QString(), Root(), QStringLiteral("x")), [&](FileChooser& d) {
        ASSERT_TRUE(testsupport::waitFor([&] { return Rows(d).contains(QStringLiteral("a.txt")); }, 5s));
        auto* table = d.findChild<QTableView*>(QStringLiteral("entries"));
        size = table->model()->index(int(Rows(d).indexOf(QStringLiteral("a.txt"))), 1).data().toString();
    });
    EXPECT_EQ(size, QStringLiteral("1 byte"));
}

// The Quit keys are obeyed while the dialog asks a question of its own (a new folder's name): the
// question and the dialog go, and the quit is carried out.
TEST_F(FileChooserTest, TheQuitKeysAreObeyedWhileTheNewFolderNameIsAsked) {
    auto* quit = new DesktopQuitMenuItem(QStringLiteral("Quit"));
    quit->SetShortcut(QStringLiteral("Cmd+Q"));
    bool quitted = false;
    quit->Action = [&quitted] {
        quitted = true;
        return true;
    };
    bool asked = false;
    RunDialog(new FileChooser(nullptr, FileChooser::Mode::Folder, QString(), Root()), [&](FileChooser& d) {
        QPushButton* make = nullptr;
        for (QPushButton* button : d.findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("New folder")) make = button;
        ASSERT_NE(make, nullptr);
        QTimer::singleShot(0, &d, [&asked] {
            testsupport::waitFor([] { return qobject_cast<QInputDialog*>(QApplication::activeModalWidget()) != nullptr; }, 5s);
            if (auto* input = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
                asked = true;
                // The keys reach it once it is the active window, as the user's do.
                input->activateWindow();
                testsupport::waitFor([input] { return input->isActiveWindow(); }, 5s);
                Key(input, Qt::Key_Q, Qt::ControlModifier);
                // Left open by the keys, it is closed here so that the test ends either way.
                if (input->isVisible()) input->reject();
            }
        });
        make->click();
        EXPECT_FALSE(d.isVisible()) << "the dialog stayed";
    });
    testsupport::waitFor([&] { return quitted; }, 5s);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(quitted);
    delete quit;
}

// Written beside the test (folder-dialog-*.png, save-dialog-*.png) for a look; each fits a screen of
// 1024×600.
TEST_F(FileChooserTest, TheDialogsAreDrawnForALookInLightAndDark) {
    FileChooser::SetWords({});
    for (const bool save : {false, true}) {
        auto* dialog = new FileChooser(nullptr, save ? FileChooser::Mode::Save : FileChooser::Mode::Folder,
                                       save ? QStringLiteral("Save the log") : QStringLiteral("Choose a folder"), Root(),
                                       save ? QStringLiteral("Velutra log.txt") : QString(), save ? QString() : Root() + "/real");
        RunDialog(dialog, [&](FileChooser& d) {
            ASSERT_TRUE(testsupport::waitFor([&] { return !Rows(d).isEmpty(); }, 5s));
            EXPECT_LE(d.frameGeometry().width(), 1024);
            EXPECT_LE(d.frameGeometry().height(), 560);
            EXPECT_TRUE(testsupport::saveLightAndDark(&d, save ? QStringLiteral("save-dialog") : QStringLiteral("folder-dialog")));
        });
    }
}

}  // namespace
