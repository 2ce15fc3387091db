// The folder and save dialogs beside a stick: links in the home folder lead onto it (~/lien to its
// folder Sauve, ~/lienD to its top). With the stick silent (its FUSE server stopped), a path typed
// through a link and Return, and Escape at any moment, never hold the window: a posted event is
// handled within a second throughout, and the choice waits for the stick. With the stick answering,
// a typed path chooses the folder the kernel reaches, and a run goes onto it.

#include "control/RunTestSupport.h"

#include "common/FatImage.h"
#include "common/Heartbeat.h"
#include "common/Language.h"
#include "common/OwnMountNamespace.h"
#include "common/Screenshots.h"
#include "common/StoppedDisk.h"
#include "common/TypedKeys.h"
#include "framework/DesktopApplication.h"
#include "framework/DesktopButton.h"
#include "framework/DesktopLabel.h"
#include "framework/FileChooser.h"
#include "framework/SaveFileDialog.h"
#include "framework/SelectFolderDialog.h"
#include "helpers/FnctsPaths.h"
#include "system/DiskQuery.h"

#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QPushButton>
#include <QTableView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QWindow>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <optional>
#include <memory>
#include <string>

#include <sys/mount.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using testsupport::Language;

// A home folder of the test's own while the object lives.
class OwnHome {
public:
    explicit OwnHome(const std::string& home) {
        if (const char* old = std::getenv("HOME")) old_ = old;
        ::setenv("HOME", home.c_str(), 1);
    }
    ~OwnHome() { ::setenv("HOME", old_.c_str(), 1); }

private:
    std::string old_;
};

QString PathOf(const FolderItem& item) { return item.IsNil() ? QString() : item.NativePath(); }

FileChooser* OpenDialog() { return qobject_cast<FileChooser*>(QApplication::activeModalWidget()); }

using testsupport::Key;

// As a user types: Ctrl+A in the field, the text key by key, then Return.
void TypeIn(FileChooser& dialog, const QString& text, bool andReturn = true) {
    testsupport::TypeIn(dialog, text);
    if (andReturn) Key(dialog.Field(), Qt::Key_Return);
}

QString StatusOf(FileChooser& dialog) {
    auto* status = dialog.findChild<QLabel*>(QStringLiteral("status"));
    return status ? status->text() : QString();
}

}  // namespace

class SilentFileDialogsTest : public RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        missing = testsupport::FatImage::Missing();
        // The first run hands the test to a second, in a mount namespace of its own, and takes its result.
        if (!missing.empty() || !testsupport::InOwnMountNamespace()) return;
        SelectFolderDialog::SetTestResponder({});
        SaveFileDialog::SetTestResponder({});
        oldLog = app().FichLog;
        stick.emplace(place.path(), testsupport::kUncachedStick, "CLE");
        ASSERT_TRUE(stick->Mounted());
        server = testsupport::ServerOf(place / "fat.img");
        ASSERT_NE(server, 0);
        sauve = QString::fromStdString(stick->Folder() + "/Sauve");
        ASSERT_TRUE(QDir().mkpath(sauve));
        top = QString::fromStdString(stick->Folder());
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(home)));
        ASSERT_EQ(::symlink((stick->Folder() + "/Sauve").c_str(), (home + "/lien").c_str()), 0);
        ASSERT_EQ(::symlink(stick->Folder().c_str(), (home + "/lienD").c_str()), 0);
        ownHome.emplace(home);
        ready = true;
    }
    void TearDown() override {
        ownHome.reset();
        app().FichLog = oldLog;
        RunFixture::TearDown();
    }

    // What `gesture` opens: once its dialog is shown, `inside` acts in it; then Escape if it is still
    // open. How long it took to go after Escape, when Escape was pressed.
    std::optional<Clock::duration> InDialog(const std::function<void()>& gesture,
                                            const std::function<void(FileChooser&)>& inside, bool escape = true) {
        std::optional<Clock::duration> closing;
        QTimer::singleShot(0, qApp, [&] {
            loopUntil([] { return OpenDialog() != nullptr; }, 10s);
            QPointer<FileChooser> dialog = OpenDialog();
            if (!dialog) return;
            inside(*dialog);
            if (!escape || !dialog || !dialog->isVisible()) return;
            const Clock::time_point pressed = Clock::now();
            Key(dialog->focusWidget() ? dialog->focusWidget() : dialog.data(), Qt::Key_Escape);
            if (!dialog || !dialog->isVisible()) closing = Clock::now() - pressed;
        });
        gesture();
        return closing;
    }
    void OpenFolderDialog() { w->PushButtCible->click(); }

    testsupport::TempDir place;
    const std::string home = place / "home";
    std::optional<testsupport::FatImage> stick;
    pid_t server = 0;  // the stick's FUSE server
    std::optional<OwnHome> ownHome;
    QString sauve, top;
    FolderItem oldLog;
    std::string missing;
    bool ready = false;
};

// Each path typed through a link onto the silent stick, then Return, in French and in English: the
// window answers throughout, the dialog goes, and the side waits for the stick under the folder the
// path reaches, which it becomes once the stick answers.
TEST_F(SilentFileDialogsTest, APathTypedThroughALinkOntoASilentStickWaitsForItAndNeverHoldsTheWindow) {
    if (!missing.empty()) GTEST_SKIP() << missing;
    if (!ready) return;
    Choose(0);
    w->Show();
    const struct {
        const char* typed;
        QString reached;
    } cases[] = {{"~/lien", sauve}, {"~/lien/..", top}, {"~/lienD/Sauve", sauve}};
    for (const char* locale : {"fr_FR", "en_US"}) {
        const Language language(locale);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(locale) + " " + c.typed);
            w->DossierCible = FolderItem(QString::fromStdString(cib));
            WinMainTestAccess::UpdtSyncEnab();
            {
                testsupport::Stopped stopped(server, stick->Folder(), place.path(), 60s);
                ASSERT_TRUE(stopped.Holds());
                testsupport::Heartbeat beat;
                bool gone = false;
                InDialog([&] { OpenFolderDialog(); },
                         [&](FileChooser& dialog) {
                             const QPointer<FileChooser> alive(&dialog);
                             TypeIn(dialog, QString::fromLatin1(c.typed));
                             gone = loopUntil([&] { return !alive || !alive->isVisible(); }, 5s);
                         },
                         false);
                EXPECT_TRUE(gone) << "the dialog stayed";
                EXPECT_LT(beat.Longest(), 1s);
                EXPECT_TRUE(w->DossierCible.IsNil()) << PathOf(w->DossierCible).toStdString();
                const QString waiting = Localisation::Insert(Localisation::Txt_DisqueAttendu(), {QStringLiteral("CLE")});
                const QString silent = Localisation::Insert(Localisation::Txt_DisqueMuet(), {QStringLiteral("CLE")});
                EXPECT_TRUE(loopUntil([&] {
                    const QString said = w->StTextDossCible->Text();
                    return said.contains(waiting) || said.contains(silent) || said.contains(QStringLiteral("CLE"));
                }, 5s)) << w->StTextDossCible->Text().toStdString();
                EXPECT_LT(beat.Longest(), 1s);
            }
            // Once the stick answers, the side is the folder the path reached.
            EXPECT_TRUE(loopUntil([&] { return PathOf(w->DossierCible) == c.reached; }, 40s))
                << PathOf(w->DossierCible).toStdString() << " / " << w->StTextDossCible->Text().toStdString();
            EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
            dialogs.clear();
        }
    }
}

// Escape in either dialog, the stick silent: at once after the opening (the dialog listing a folder
// of the stick), after choosing the stick among the places, and after typing a path on it (its
// completion listing the stick); a name on the stick confirmed in the save dialog is refused while
// it waits, saying so. The window answers throughout, in French and in English.
TEST_F(SilentFileDialogsTest, EscapeClosesEitherDialogAtOnceWhateverTheSilentStickDoes) {
    if (!missing.empty()) GTEST_SKIP() << missing;
    if (!ready) return;
    class WinLog* log = FreshLog();
    Choose(0);
    w->Show();
    enum class When { Opened, PlaceChosen, Typed, SaveConfirmed };
    for (const char* locale : {"fr_FR", "en_US"}) {
        const Language language(locale);
        const QString waiting = Localisation::Insert(Localisation::Txt_DisqueAttendu(), {QStringLiteral("CLE")});
        for (const bool save : {false, true}) {
            for (const When when : {When::Opened, When::PlaceChosen, When::Typed, When::SaveConfirmed}) {
                if (when == When::SaveConfirmed && !save) continue;
                SCOPED_TRACE(std::string(locale) + (save ? " save" : " folder") + " case " + std::to_string(int(when)));
                // The folder dialog starts in the stick's folder, the save dialog beside it.
                w->DossierCible = FolderItem(sauve);
                app().FichLog = FolderItem(sauve + QStringLiteral("/log.txt"));
                testsupport::Stopped stopped(server, stick->Folder(), place.path(), 60s);
                ASSERT_TRUE(stopped.Holds());
                testsupport::Heartbeat beat;
                QString said;
                const auto closing = InDialog(
                    [&] {
                        if (save) log->PushButtEnregF_Pressed();
                        else OpenFolderDialog();
                    },
                    [&](FileChooser& dialog) {
                        if (when == When::PlaceChosen) {
                            auto* places = dialog.findChild<QListWidget*>(QStringLiteral("places"));
                            ASSERT_NE(places, nullptr);
                            QListWidgetItem* disk = nullptr;
                            for (int row = 0; row < places->count(); ++row)
                                if (places->item(row)->data(Qt::UserRole).toString() == top) disk = places->item(row);
                            ASSERT_NE(disk, nullptr) << "the stick is no place";
                            emit places->itemClicked(disk);
                        } else if (when == When::Typed) {
                            TypeIn(dialog, QStringLiteral("~/lienD/Sa"), false);
                        } else if (when == When::SaveConfirmed) {
                            TypeIn(dialog, sauve + QStringLiteral("/log.txt"));
                        }
                        // The save dialog opens beside a place whose disk has not answered.
                        if (when != When::Typed && !(save && when == When::Opened)) {
                            EXPECT_TRUE(loopUntil([&] { return StatusOf(dialog) == waiting; }, 3s))
                                << StatusOf(dialog).toStdString();
                        }
                        said = StatusOf(dialog);
                    });
                ASSERT_TRUE(closing.has_value()) << "no dialog, or it was gone before Escape";
                EXPECT_LT(*closing, 200ms) << "Escape waited";
                EXPECT_LT(beat.Longest(), 1s);
                if (when == When::SaveConfirmed) {
                    EXPECT_EQ(said, waiting);
                }
                EXPECT_EQ(OpenDialog(), nullptr);
            }
        }
    }
    EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
}

// The stick answering: each typed path chooses the folder the kernel reaches (a ".." after a link
// steps back from where it led), the side names it on its disk, and a run goes onto it.
TEST_F(SilentFileDialogsTest, APathThroughALinkChoosesTheFolderItReachesAndARunGoesOntoIt) {
    if (!missing.empty()) GTEST_SKIP() << missing;
    if (!ready) return;
    testsupport::writeFile(src + "/photo.jpg", "x");
    const struct {
        const char* typed;
        QString reached;
    } cases[] = {{"~/lien", sauve}, {"~/lien/..", top}, {"~/lienD/Sauve", sauve}, {"~/lienD/Sauve/../Sauve/", sauve}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Choose(1);
        w->Show();
        InDialog([&] { OpenFolderDialog(); }, [&](FileChooser& dialog) {
            const QPointer<FileChooser> alive(&dialog);
            TypeIn(dialog, QString::fromLatin1(c.typed));
            loopUntil([&] { return !alive || !alive->isVisible(); }, 10s);
        }, false);
        ASSERT_TRUE(loopUntil([&] { return PathOf(w->DossierCible) == c.reached; }, 20s))
            << PathOf(w->DossierCible).toStdString() << " / " << w->StTextDossCible->Text().toStdString();
        EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
        ASSERT_TRUE(RunToEnd());
        EXPECT_TRUE(QFileInfo::exists(c.reached + QStringLiteral("/photo.jpg")));
        EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
        QFile::remove(c.reached + QStringLiteral("/photo.jpg"));
        dialogs.clear();
    }
}

// A full path typed at keyboard speed onto a stick just plugged in, then Return at once: the folder
// chosen every time.
TEST_F(SilentFileDialogsTest, AFullPathTypedAtOnceOntoAFreshStickIsChosenEveryTime) {
    if (!missing.empty()) GTEST_SKIP() << missing;
    if (!ready) return;
    Choose(1);
    w->Show();
    const QString folder = sauve + QStringLiteral("/backup");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(stick->Unplug());
        ASSERT_TRUE(stick->Plug());
        w->DossierCible = FolderItem(QString::fromStdString(cib));
        InDialog([&] { OpenFolderDialog(); }, [&](FileChooser& dialog) {
            const QPointer<FileChooser> alive(&dialog);
            TypeIn(dialog, folder);
            loopUntil([&] { return !alive || !alive->isVisible(); }, 10s);
        }, false);
        ASSERT_TRUE(loopUntil([&] { return PathOf(w->DossierCible) == folder; }, 20s))
            << PathOf(w->DossierCible).toStdString() << " / " << w->StTextDossCible->Text().toStdString();
        ASSERT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
    }
}

// A ".." in a typed path after a link the walk has not read yet, the stick silent: the choice that
// waits for the stick is never a folder the path does not reach. Here "~/lienD/.." is the stick's
// parent, and "home/lien/.." from there is the stick's top: never the home folder, which a run would
// then fill or empty in the stick's stead.
TEST_F(SilentFileDialogsTest, ADotDotAfterALinkNotYetReadNeverChoosesAFolderThePathDoesNotReach) {
    if (!missing.empty()) GTEST_SKIP() << missing;
    if (!ready) return;
    Choose(0);
    w->Show();
    const Language language("en_US");
    w->DossierCible = FolderItem(QString::fromStdString(cib));
    WinMainTestAccess::UpdtSyncEnab();
    std::optional<testsupport::Stopped> stopped(std::in_place, server, stick->Folder(), place.path(), 60s);
    ASSERT_TRUE(stopped->Holds());
    bool closedByItself = false;
    // A dialog still open at the end is closed with Escape: the test fails, never hangs.
    InDialog([&] { OpenFolderDialog(); },
             [&](FileChooser& dialog) {
                 const QPointer<FileChooser> alive(&dialog);
                 TypeIn(dialog, QStringLiteral("~/lienD/../home/lien/.."));
                 // Unsure where the path ends while the stick is silent: it waits.
                 loopUntil([&] { return !alive || !alive->isVisible(); }, 5s);
                 // Once the stick answers, it takes the folder the walk reaches.
                 stopped.reset();
                 closedByItself = loopUntil([&] { return !alive || !alive->isVisible(); }, 40s);
             });
    EXPECT_TRUE(closedByItself);
    EXPECT_NE(PathOf(w->DossierCible), QString::fromStdString(home)) << "the home folder was chosen";
    EXPECT_TRUE(loopUntil([&] { return PathOf(w->DossierCible) == top; }, 40s))
        << PathOf(w->DossierCible).toStdString() << " / " << w->StTextDossCible->Text().toStdString();
}

// New folder in a folder of the stick once it has fallen silent: the dialog says it waits for the
// stick, as it does for a listing, instead of showing nothing at all.
TEST_F(SilentFileDialogsTest, ANewFolderOnTheSilentStickSaysItWaitsForTheStick) {
    if (!missing.empty()) GTEST_SKIP() << missing;
    if (!ready) return;
    testsupport::writeFile(sauve.toStdString() + "/a.txt", "x");
    Choose(0);
    w->Show();
    const Language language("en_US");
    const QString waiting = Localisation::Insert(Localisation::Txt_DisqueAttendu(), {QStringLiteral("CLE")});
    w->DossierCible = FolderItem(sauve);
    QString said;
    bool asked = false;
    const auto closing = InDialog([&] { OpenFolderDialog(); }, [&](FileChooser& dialog) {
        auto* table = dialog.findChild<QTableView*>(QStringLiteral("entries"));
        ASSERT_TRUE(loopUntil([&] { return table->model()->rowCount() > 0; }, 10s)) << "the stick's folder never listed";
        QPushButton* make = nullptr;
        for (QPushButton* button : dialog.findChildren<QPushButton*>())
            if (button->text() == Localisation::Dlg_NouvDoss()) make = button;
        ASSERT_NE(make, nullptr);
        testsupport::Stopped stopped(server, stick->Folder(), place.path(), 60s);
        ASSERT_TRUE(stopped.Holds());
        testsupport::Heartbeat beat;
        QTimer::singleShot(0, &dialog, [&] {
            loopUntil([] { return qobject_cast<QInputDialog*>(QApplication::activeModalWidget()) != nullptr; }, 5s);
            if (auto* input = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
                asked = true;
                input->setTextValue(QStringLiteral("Made"));
                input->accept();
            }
        });
        make->click();
        loopUntil([&] { return StatusOf(dialog) == waiting; }, 3s);
        said = StatusOf(dialog);
        EXPECT_LT(beat.Longest(), 1s);
    });
    EXPECT_TRUE(asked) << "no name asked";
    EXPECT_EQ(said, waiting);
    ASSERT_TRUE(closing.has_value());
    EXPECT_LT(*closing, 200ms);
}

// Both dialogs in French, with the larger font some desktops use, the stick among the places: the
// longer words still fit a screen of 1024×600 (folder-dialog-fr-*.png, save-dialog-fr-*.png for a look).
TEST_F(SilentFileDialogsTest, BothDialogsFitASmallScreenInFrenchWithALargerFont) {
    if (!missing.empty()) GTEST_SKIP() << missing;
    if (!ready) return;
    class WinLog* log = FreshLog();
    Choose(0);
    w->Show();
    const Language language("fr_FR");
    const QFont before = QApplication::font();
    QFont larger = before;
    larger.setPointSize(11);
    QApplication::setFont(larger);
    ASSERT_TRUE(QDir(sauve).mkpath(QStringLiteral("Photos de vacances")));
    testsupport::writeFile(sauve.toStdString() + "/Releve de comptes.pdf", std::string(2048, 'r'));
    w->DossierCible = FolderItem(sauve);
    app().FichLog = FolderItem(sauve + QStringLiteral("/log.txt"));
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "save" : "folder");
        bool drawn = false;
        InDialog(
            [&] {
                if (save) log->PushButtEnregF_Pressed();
                else OpenFolderDialog();
            },
            [&](FileChooser& dialog) {
                auto* entries = dialog.findChild<QTableView*>();
                ASSERT_NE(entries, nullptr);
                EXPECT_TRUE(loopUntil([&] { return entries->model() && entries->model()->rowCount() > 0; }, 5s));
                EXPECT_LE(dialog.frameGeometry().width(), 1024);
                EXPECT_LE(dialog.frameGeometry().height(), 560);
                drawn = testsupport::saveLightAndDark(&dialog, save ? QStringLiteral("save-dialog-fr")
                                                                    : QStringLiteral("folder-dialog-fr"));
            });
        EXPECT_TRUE(drawn) << dialogs.join(u'|').toStdString();
    }
    QApplication::setFont(before);
}

// A folder the dialog cannot list is said in the interface's language, its cause included: a French
// user reads no English system message.
TEST_F(SilentFileDialogsTest, AFolderThatCannotBeListedIsSaidInTheInterfacesLanguage) {
    if (!missing.empty()) GTEST_SKIP() << missing;
    if (!ready) return;
    const Language language("fr_FR");
    const QString gone = QString::fromStdString(place / "gone");
    QString said;
    auto* dialog = new FileChooser(nullptr, FileChooser::Mode::Folder, QStringLiteral("Dossier"), gone);
    QTimer::singleShot(0, dialog, [&] {
        loopUntil([&] { return !StatusOf(*dialog).isEmpty() && StatusOf(*dialog) !=
                                   Localisation::Insert(Localisation::Txt_DisqueAttendu(), {Fncts::DiskNameOf_f(gone)}); }, 5s);
        said = StatusOf(*dialog);
        dialog->reject();
    });
    FileChooser::Run(dialog);
    ASSERT_FALSE(said.isEmpty());
    EXPECT_FALSE(said.contains(QString::fromLatin1(std::strerror(ENOENT)))) << said.toStdString();
}

// A path whose links lead onto a stick that does not answer is never said to answer, however it gets
// there: "..", as the kernel takes it, steps back from where a link led, not from the link.
TEST(SilentDiskLinksTest, APathThroughLinksOntoASilentStickIsNeverSaidToAnswer) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    testsupport::TempDir place;
    testsupport::FatImage stick(place.path(), testsupport::kUncachedStick);
    ASSERT_TRUE(stick.Mounted());
    testsupport::writeFile(stick.Folder() + "/Chosen/Sub/log.txt", "x");
    const std::string links = place / "Links";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(links + "/Deeper")));
    ASSERT_EQ(::symlink((stick.Folder() + "/Chosen/Sub").c_str(), (links + "/ToSub").c_str()), 0);
    ASSERT_EQ(::symlink("../ToSub", (links + "/Deeper/Back").c_str()), 0);
    ASSERT_EQ(::symlink(".", (links + "/Here").c_str()), 0);
    // A folder of the stick bound in place on the computer's own disk, undone before the stick goes.
    const std::string bound = links + "/Bound";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(bound)));
    ASSERT_EQ(::mount((stick.Folder() + "/Chosen").c_str(), bound.c_str(), nullptr, MS_BIND, nullptr), 0);
    const std::unique_ptr<const std::string, void (*)(const std::string*)> unbind(
        &bound, [](const std::string* at) { ::umount2(at->c_str(), MNT_DETACH); });
    ASSERT_EQ(::symlink("Bound/Sub", (links + "/ToBound").c_str()), 0);
    const pid_t server = testsupport::ServerOf(place / "fat.img");
    ASSERT_NE(server, 0);
    testsupport::Stopped stopped(server, stick.Folder(), place.path(), 10s);
    ASSERT_TRUE(stopped.Holds());
    for (const char* typed : {"ToSub", "ToSub/..", "ToSub/../log.txt", "Deeper/Back/..", "Here/ToSub/../x",
                              "Deeper/../ToSub/../Sub/log.txt", "Bound/Sub/log.txt", "ToBound/../Sub"}) {
        SCOPED_TRACE(typed);
        EXPECT_NE(DiskQuery::AnswersThrough(QString::fromStdString(links + "/" + typed)), DiskQuery::Reply::Answered);
    }
    // The computer's own disk was never held by the stick.
    EXPECT_EQ(DiskQuery::EachAnswers({QString::fromStdString(links)}), DiskQuery::Reply::Answered);
}
