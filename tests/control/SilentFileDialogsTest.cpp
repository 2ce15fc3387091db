// The toolkit's folder and save dialogs beside a stick that does not answer (its FUSE server stopped):
// opened while the folder they last showed, a side-bar place or a recent folder is on the stick, with a
// path on the stick typed in their field and confirmed, listing a folder of the stick when it stops,
// and closed with Escape, in French and in English, they never hold the window: a posted event is
// handled within a second throughout, and Escape closes them at once.

#include "control/RunTestSupport.h"

#include "common/FatImage.h"
#include "common/Heartbeat.h"
#include "common/OwnMountNamespace.h"
#include "common/StoppedDisk.h"
#include "core/LocalizedStrings.h"
#include "framework/DesktopApplication.h"
#include "framework/DesktopButton.h"
#include "framework/DesktopLabel.h"
#include "framework/SaveFileDialog.h"
#include "framework/SelectFolderDialog.h"
#include "system/DiskQuery.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <dirent.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The toolkit's memory of its dialogs (its settings file) is the test's own while it lives.
class OwnToolkitSettings {
public:
    explicit OwnToolkitSettings(const std::string& folder) {
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) old_ = old;
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        Point();
    }
    ~OwnToolkitSettings() {
        if (old_) ::setenv("XDG_CONFIG_HOME", old_->c_str(), 1);
        else ::unsetenv("XDG_CONFIG_HOME");
        Point();
    }
    // What the toolkit remembers of its file dialogs.
    static void Remember(const QString& lastVisited, const QStringList& history, const QStringList& places) {
        QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
        settings.beginGroup(QStringLiteral("FileDialog"));
        const auto urls = [](const QStringList& paths) {
            QStringList list;
            for (const QString& path : paths) list << (path.isEmpty() ? QStringLiteral("file:") : QUrl::fromLocalFile(path).toString());
            return list;
        };
        settings.setValue(QStringLiteral("lastVisited"), urls({lastVisited}).constFirst());
        settings.setValue(QStringLiteral("history"), urls(history));
        settings.setValue(QStringLiteral("shortcuts"), urls(places));
    }

private:
    static void Point() {
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope,
                               QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    }
    std::optional<std::string> old_;
};

// The program's language, and the toolkit's, while the object lives.
class Language {
public:
    explicit Language(const char* locale) {
        LocalizedStrings::SetDefaultsOnly(false);
        LocalizedStrings::SetResourcesFolderOverride(testsupport::sourceResources());
        LocalizedStrings::SetUserLocaleOverride(QString::fromLatin1(locale));
        DesktopApplication::InstallToolkitTranslation(LocalizedStrings::UserLanguage());
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
    }
    ~Language() {
        QLocale::setDefault(before_);
        LocalizedStrings::SetUserLocaleOverride(QString());
        LocalizedStrings::SetResourcesFolderOverride(QString());
        LocalizedStrings::SetDefaultsOnly(true);
        DesktopApplication::InstallToolkitTranslation(QString());
    }

private:
    const QLocale before_;
};

QFileDialog* OpenDialog() { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); }

// Whether no dialog's listing thread is at work: each waits for its next folder.
bool ListingsIdle() {
    bool idle = true;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (const dirent* e = ::readdir(dir)) {
            const std::string task = std::string("/proc/self/task/") + e->d_name;
            if (e->d_name[0] == '.' || testsupport::readFile(task + "/comm").rfind("QFileInfoGather", 0) != 0) continue;
            idle = idle && testsupport::readFile(task + "/wchan").find("futex") != std::string::npos;
        }
        ::closedir(dir);
    }
    return idle;
}

void Press(QWidget* target, int key, const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

}  // namespace

class SilentFileDialogsTest : public RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        SelectFolderDialog::SetTestResponder({});
        SaveFileDialog::SetTestResponder({});
        oldLog = app().FichLog;
    }
    void TearDown() override {
        app().FichLog = oldLog;
        RunFixture::TearDown();
    }

    // What `gesture` opens: once its file dialog is shown, `inside` acts in it (while it is open), then
    // Escape closes it if it is still open. When it was shown, how long Escape took to close it.
    std::optional<Clock::duration> InDialog(const std::function<void()>& gesture,
                                            const std::function<void(QFileDialog&)>& inside) {
        std::optional<Clock::duration> closing;
        QTimer::singleShot(0, qApp, [&] {
            loopUntil([] { return OpenDialog() != nullptr; }, 10s);
            QPointer<QFileDialog> dialog = OpenDialog();
            if (!dialog) return;
            inside(*dialog);
            const Clock::time_point escape = Clock::now();
            if (dialog && dialog->isVisible()) Press(dialog, Qt::Key_Escape);
            loopUntil([&] { return !dialog || !dialog->isVisible(); }, 10s);
            if (!dialog || !dialog->isVisible()) closing = Clock::now() - escape;
        });
        gesture();
        return closing;
    }

    FolderItem oldLog;
};

// Each dialog in each case, in French and in English. A case sets what the toolkit remembers (the
// stick's folder only where it is the one the case is about), stops the stick (for a typed path, once
// the open dialog lists the stick), opens the dialog and acts in it.
TEST_F(SilentFileDialogsTest, TheFolderAndSaveDialogsNeverHoldTheWindowBesideASilentStick) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    testsupport::TempDir place;
    OwnToolkitSettings settings(place / "config");
    testsupport::FatImage stick(place.path(), testsupport::kUncachedStick);
    ASSERT_TRUE(stick.Mounted());
    const QString onStick = QString::fromStdString(stick.Folder() + "/Chosen");
    ASSERT_TRUE(QDir().mkpath(onStick));
    // Files whose names do not tell their type: the toolkit would look into each.
    for (int i = 0; i < 100; ++i) testsupport::writeFile(stick.Folder() + "/Chosen/photo" + std::to_string(i), "x");
    const QString home = QDir::homePath();
    const pid_t server = testsupport::ServerOf(place / "fat.img");
    ASSERT_NE(server, 0);
    class WinLog* log = FreshLog();
    Choose(0);
    w->Show();

    enum class Case { LastFolder, SideBarPlace, RecentFolder, TypedPath, Listing };
    enum class Dialog { Folder, Save };
    for (const char* locale : {"fr_FR", "en_US"}) {
        const Language language(locale);
        for (const Dialog dialog : {Dialog::Folder, Dialog::Save}) {
            for (const Case c : {Case::LastFolder, Case::SideBarPlace, Case::RecentFolder, Case::TypedPath, Case::Listing}) {
                SCOPED_TRACE(std::string(locale) + (dialog == Dialog::Folder ? " folder dialog" : " save dialog") +
                             " case " + std::to_string(int(c)));
                const std::function<void()> open = [&] {
                    if (dialog == Dialog::Folder) w->PushButtCible->click();
                    else log->PushButtEnregF_Pressed();
                };
                OwnToolkitSettings::Remember(home, c == Case::RecentFolder ? QStringList{home, onStick} : QStringList{home},
                                             c == Case::SideBarPlace ? QStringList{QString(), home, onStick}
                                                                     : QStringList{QString(), home});
                // The dialog last showed a folder of the stick: it starts there while the stick answers. A
                // path is typed in a dialog that starts beside the stick and lists it while it answers.
                // A folder of the stick is listed while it answers, which then stops before the window
                // has taken in what was listed.
                const QString start = c == Case::LastFolder || c == Case::Listing ? onStick
                                      : c == Case::TypedPath ? QString::fromStdString(place.path())
                                                             : QString::fromStdString(cib);
                w->DossierCible = FolderItem(start);
                app().FichLog = FolderItem(start + QStringLiteral("/log.txt"));
                if (c == Case::LastFolder) {
                    ASSERT_TRUE(InDialog(open, [](QFileDialog&) {}).has_value());
                }
                dialogs.clear();
                std::optional<testsupport::Stopped> stopped;
                const auto stop = [&] {
                    stopped.emplace(server, stick.Folder(), place.path(), 30s);
                    return stopped->Holds();
                };
                if (c != Case::TypedPath && c != Case::Listing) {
                    ASSERT_TRUE(stop());
                }
                // Counted from the opening, or once the window goes on after the stick has stopped when
                // the test itself held the window until the listing was done.
                std::optional<testsupport::Heartbeat> beat;
                if (c != Case::Listing) beat.emplace();
                const auto closing = InDialog(open, [&](QFileDialog& shown) {
                    const QPointer<QFileDialog> alive(&shown);
                    if (c == Case::Listing) {
                        const auto end = Clock::now() + 10s;
                        while (!ListingsIdle() && Clock::now() < end) std::this_thread::yield();
                        ASSERT_TRUE(stop());
                        beat.emplace();
                    }
                    // The dialog shown a moment, its list of recent folders opened and closed.
                    loopUntil([] { return false; }, 300ms);
                    if (auto* recent = shown.findChild<QComboBox*>(QStringLiteral("lookInCombo"))) {
                        recent->showPopup();
                        recent->hidePopup();
                    }
                    if (c != Case::TypedPath) return;
                    // Once the stick is in the list, it stops answering; a path on it is typed key by key,
                    // then Return: a folder is taken as typed; a file to save is not written there yet,
                    // and the dialog stays, saying so.
                    auto* model = shown.findChild<QFileSystemModel*>();
                    ASSERT_NE(model, nullptr);
                    const QString name = QDir(QString::fromStdString(stick.Folder())).dirName();
                    ASSERT_TRUE(loopUntil([&] {
                        const QModelIndex parent = model->index(start);
                        for (int row = 0; row < model->rowCount(parent); ++row)
                            if (model->fileName(model->index(row, 0, parent)) == name) return true;
                        return false;
                    }, 10s));
                    ASSERT_TRUE(stop());
                    auto* field = shown.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                    ASSERT_NE(field, nullptr);
                    field->clear();
                    const QString typed = onStick + (dialog == Dialog::Folder ? QStringLiteral("/") : QStringLiteral("/log.txt"));
                    for (const QChar ch : typed) {
                        Press(field, 0, QString(ch));
                        QCoreApplication::processEvents();
                    }
                    Press(field, Qt::Key_Return);
                    loopUntil([&] { return !alive || !alive->isVisible(); }, 1s);
                    EXPECT_EQ(!alive || !alive->isVisible(), dialog == Dialog::Folder);
                });
                EXPECT_TRUE(closing.has_value() || (c == Case::TypedPath && dialog == Dialog::Folder)) << "no dialog";
                if (closing) {
                    EXPECT_LT(*closing, 1s) << "Escape waited";
                }
                ASSERT_TRUE(beat.has_value());
                EXPECT_LT(beat->Longest(), 1s);
                if (c == Case::TypedPath) {
                    if (dialog == Dialog::Folder) {
                        EXPECT_TRUE(w->DossierCible.IsNil());
                        EXPECT_TRUE(w->StTextDossCible->Text().contains(QStringLiteral("Chosen")))
                            << w->StTextDossCible->Text().toStdString();
                    } else {
                        EXPECT_EQ(dialogs.size(), 1) << dialogs.join(u'\n').toStdString();
                    }
                }
            }
        }
    }
    // The dialogs kept while the stick did not answer go once it answers.
    EXPECT_TRUE(loopUntil(
        [] {
            const QWidgetList tops = QApplication::topLevelWidgets();
            return std::none_of(tops.begin(), tops.end(), [](QWidget* t) { return qobject_cast<QFileDialog*>(t); });
        },
        30s));
}

// A link on the computer's own disk onto a folder or a file of the stick, typed in the field while the
// stick does not answer, then Return: the link itself answers at once, what it leads to does not; the
// dialog never looks through it on the window's thread, and the question that does is the stick's.
TEST_F(SilentFileDialogsTest, ALinkOntoASilentStickTypedInTheFieldNeverHoldsTheWindow) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    testsupport::TempDir place;
    OwnToolkitSettings settings(place / "config");
    testsupport::FatImage stick(place.path(), testsupport::kUncachedStick);
    ASSERT_TRUE(stick.Mounted());
    testsupport::writeFile(stick.Folder() + "/Chosen/log.txt", "x");
    const std::string links = place / "Links";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(links)));
    ASSERT_EQ(::symlink((stick.Folder() + "/Chosen").c_str(), (links + "/ToFolder").c_str()), 0);
    ASSERT_EQ(::symlink((stick.Folder() + "/Chosen/log.txt").c_str(), (links + "/ToFile.txt").c_str()), 0);
    // ".." after a link leads back on the stick, as the kernel follows the link first.
    testsupport::writeFile(stick.Folder() + "/Chosen/Sub/x", "x");
    ASSERT_EQ(::symlink((stick.Folder() + "/Chosen/Sub").c_str(), (links + "/ToSub").c_str()), 0);
    const pid_t server = testsupport::ServerOf(place / "fat.img");
    ASSERT_NE(server, 0);
    class WinLog* log = FreshLog();
    Choose(0);
    w->Show();
    const QString home = QDir::homePath();
    OwnToolkitSettings::Remember(home, {home}, {QString(), home});

    enum class Dialog { Folder, Save };
    const struct Case {
        Dialog dialog;
        const char* link;
    } cases[] = {{Dialog::Folder, "ToFolder"}, {Dialog::Save, "ToFolder"}, {Dialog::Save, "ToFile.txt"},
                 {Dialog::Save, "ToSub/../log.txt"}};
    for (const char* locale : {"fr_FR", "en_US"}) {
        const Language language(locale);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(locale) + (c.dialog == Dialog::Folder ? " folder dialog " : " save dialog ") + c.link);
            w->DossierCible = FolderItem(QString::fromStdString(links));
            app().FichLog = FolderItem(QString::fromStdString(links + "/log.txt"));
            std::optional<testsupport::Stopped> stopped;
            std::optional<testsupport::Heartbeat> beat;
            InDialog(
                [&] {
                    if (c.dialog == Dialog::Folder) w->PushButtCible->click();
                    else log->PushButtEnregF_Pressed();
                },
                [&](QFileDialog& shown) {
                    const QPointer<QFileDialog> alive(&shown);
                    // The links listed while the stick answers, then it stops.
                    const auto end = Clock::now() + 10s;
                    while (!ListingsIdle() && Clock::now() < end) std::this_thread::yield();
                    stopped.emplace(server, stick.Folder(), place.path(), 10s);
                    ASSERT_TRUE(stopped->Holds());
                    beat.emplace();
                    auto* field = shown.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                    ASSERT_NE(field, nullptr);
                    field->clear();
                    for (const QChar ch : QString::fromStdString(links + "/" + c.link)) {
                        Press(field, 0, QString(ch));
                        QCoreApplication::processEvents();
                    }
                    Press(field, Qt::Key_Return);
                    loopUntil([&] { return !alive || !alive->isVisible(); }, 1s);
                });
            ASSERT_TRUE(beat.has_value()) << "no dialog";
            EXPECT_LT(beat->Longest(), 1s);
            // What the link led to was asked of the stick's disk: the computer's own still answers.
            EXPECT_EQ(DiskQuery::EachAnswers({QString::fromStdString(links)}), DiskQuery::Reply::Answered);
            beat.reset();
            stopped.reset();
        }
    }
}

// A path whose links lead onto a stick that does not answer is never said to answer, however it gets
// there: "..", as the kernel takes it, steps back from where a link led, not from the link.
TEST_F(SilentFileDialogsTest, APathThroughLinksOntoASilentStickIsNeverSaidToAnswer) {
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
