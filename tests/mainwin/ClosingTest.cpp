#include "MainWinTestSupport.h"

#include "app/Windows.h"
#include "framework/DesktopSegmentedButton.h"
#include "core/KnownFolder.h"
#include "core/Timer.h"

#include <QFile>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// The close and quit requests of the main window, answered on the spot: the quit timer they arm
// is stopped before it can fire, so the test program itself never quits here. The preferences
// go to a folder of the test's own; every flag comes back afterwards.
class ClosingFixture : public ::testing::Test {
protected:
    class WinMain* w = nullptr;
    testsupport::TempDir dir;
    int beeps = 0;
    QStringList boxes;
    QStringList dialogs;
    int answer = 0;  // the responder's button: 0 action, 1 cancel, -1 the dialog closed
    bool armed = false;

    App& a = app();
    FolderItem oldPref;
    bool okQuit = false, sync = false, logSync = false, stop = false, drapMenu = false, ainit = false,
         dragDrop = false, admin = false;
    int saved = 0;

    void SetUp() override {
        w = WinMain();
        okQuit = a.DrapOkQuit;
        sync = a.SyncEnCours;
        logSync = a.LogSEnCours;
        stop = Fncts::ArretUrg;
        drapMenu = Fncts::DrapMenu;
        ainit = Fncts::AinitProg;
        dragDrop = a.DragDropOuv;
        admin = a.LaunchedAdmin;
        oldPref = Fncts::DossierPref;
        saved = WinMainTestAccess::NbPrefsSauvees(*w);
        Fncts::DossierPref = FolderItem(dir.qpath());
        Fncts::SetAlertForTests([this] { ++beeps; });
        SetMessageBoxTestResponder([this](const QString& t) { boxes << t; });
        MessageDialog::SetTestResponder([this](const MessageDialog& d) {
            dialogs << d.Message();
            return answer;
        });
    }

    void TearDown() override {
        w->TimerQuit->SetRunMode(Timer::RunModes::Off);
        w->QuitAfterRunAsked = false;
        a.DrapOkQuit = okQuit;
        a.SyncEnCours = sync;
        a.LogSEnCours = logSync;
        Fncts::ArretUrg = stop;
        Fncts::DrapMenu = drapMenu;
        Fncts::AinitProg = ainit;
        a.DragDropOuv = dragDrop;
        a.LaunchedAdmin = admin;
        Fncts::DossierPref = oldPref;
        WinMainTestAccess::NbPrefsSauvees(*w) = saved;
        Fncts::SetAlertForTests({});
        SetMessageBoxTestResponder({});
        MessageDialog::SetTestResponder({});
    }

    // One request; true when it was refused. `armed` tells whether the quit timer was started.
    bool Request(bool quitting) {
        const bool refused = w->Event_CancelClosing(quitting);
        armed = w->TimerQuit->RunMode() == Timer::RunModes::Single;
        w->TimerQuit->SetRunMode(Timer::RunModes::Off);
        // The program's end waits for the files.
        a.PrefsFinish();
        return refused;
    }

    std::string PrefsFile() const { return dir / "Velutra Prefs.txt"; }
    int Written() const { return WinMainTestAccess::NbPrefsSauvees(*w) - saved; }
};

}  // namespace

// Every state the main window can be asked to close or quit in, with the user's answer.
TEST_F(ClosingFixture, DecisionTable) {
    struct Case {
        const char* name;
        bool okQuit, sync, logSync, stopAsked, drapMenu, ainit, dragDrop, quitting;
        int answer;
        // expected
        bool refused, armed;
        int beeps;
        bool asked, accepted, written, stopNow, consistency, afterRun;
    };
    // afterRun: the close is put off until the run's end, which carries it out.
    const Case cases[] = {
        // name                           okQ   sync   logS  stop   menu   init   drop   quit  ans  refus  armed bp ask   acc    wr     stop   msg    after
        {"quit while idle",               false, false, false, false, true, true, false, true, 0, true, true, 0, false, false, false, false, false, false},
        {"close while idle",              false, false, false, false, true, true, false, false, 0, true, true, 0, false, true, true, false, false, false},
        {"close while busy",              false, false, false, false, false, true, false, false, 0, true, false, 1, false, false, false, false, false, false},
        {"close before start-up ended",   false, false, false, false, false, false, false, false, 0, true, false, 1, false, false, false, false, false, false},
        {"close after an icon drop",      false, false, false, false, false, true, true, false, 0, true, true, 0, false, true, false, false, false, false},
        {"close, opening refused",        false, false, false, false, true, false, false, false, 0, true, true, 0, false, true, false, false, false, false},
        {"run, continue",                 false, true, false, false, false, true, false, false, 0, true, false, 1, true, false, false, false, false, false},
        {"run, stop",                     false, true, false, false, false, true, false, false, 1, true, false, 1, true, false, false, true, false, false},
        {"run, dialog closed",            false, true, false, false, false, true, false, false, -1, true, false, 1, true, false, false, false, false, false},
        {"run, stop under way",           false, true, false, true, false, true, false, false, 1, true, false, 0, false, false, false, true, false, true},
        {"log re-sync, stop",             false, false, true, false, false, true, false, false, 1, true, false, 1, true, false, false, true, false, false},
        {"log re-sync, stop under way",   false, false, true, true, false, true, false, false, 1, true, false, 0, false, false, false, true, false, true},
        {"quit during a run",             false, true, false, false, false, true, false, true, 0, true, true, 0, false, false, false, false, false, false},
        {"quit during a stop",            false, true, false, true, false, true, false, true, 0, true, true, 0, false, false, false, true, false, false},
        {"quit once accepted",            true, false, false, false, false, false, false, true, 0, false, false, 0, false, true, false, false, false, false},
        {"close once accepted",           true, false, false, false, false, false, false, false, 0, false, false, 0, false, true, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a.DrapOkQuit = c.okQuit;
        a.SyncEnCours = c.sync;
        a.LogSEnCours = c.logSync;
        Fncts::ArretUrg = c.stopAsked;
        Fncts::DrapMenu = c.drapMenu;
        Fncts::AinitProg = c.ainit;
        a.DragDropOuv = c.dragDrop;
        a.LaunchedAdmin = false;
        answer = c.answer;
        beeps = 0;
        boxes.clear();
        dialogs.clear();
        const int before = WinMainTestAccess::NbPrefsSauvees(*w);
        QFile::remove(QString::fromStdString(PrefsFile()));

        EXPECT_EQ(Request(c.quitting), c.refused);
        EXPECT_EQ(armed, c.armed);
        EXPECT_EQ(beeps, c.beeps);
        EXPECT_EQ(dialogs.size(), c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_EQ(dialogs.value(0), Localisation::Txt_SyncEnCours());
        }
        EXPECT_EQ(a.DrapOkQuit, c.accepted);
        EXPECT_EQ(WinMainTestAccess::NbPrefsSauvees(*w) - before, c.written ? 1 : 0);
        EXPECT_EQ(testsupport::onDisk(PrefsFile()), c.written);
        EXPECT_EQ(Fncts::ArretUrg, c.stopNow);
        if (c.accepted && !c.okQuit) {
            EXPECT_FALSE(Fncts::DrapMenu);  // nothing else may start now
        }
        // (A stop asked of a run that has no worker here brings run control's own check.)
        EXPECT_EQ(boxes.count(QStringLiteral("Error ! Please contact the authors.\nThe application should be quitting!")),
                  c.consistency ? 1 : 0);
        EXPECT_EQ(w->QuitAfterRunAsked, c.afterRun);
        w->QuitAfterRunAsked = false;
    }
}

// A quit goes round once: refused, taken up as a close that saves, then let through. The
// preferences are written exactly once, and what the log window showed is kept.
TEST_F(ClosingFixture, QuitWritesThePreferencesOnce) {
    Fncts::DrapMenu = true;
    Fncts::AinitProg = true;
    a.DrapOkQuit = false;
    a.SyncEnCours = a.LogSEnCours = a.DragDropOuv = false;
    // The log window is shown: the quit closes it, and it is written as shown.
    DesktopWindow* log = AppWindows().WinLog();
    w->SegButtAffLog->SegmentAt(0).SetSelected(true);
    log->Show();
    QPointer<DesktopWindow> logPtr(log);

    EXPECT_TRUE(Request(true));
    EXPECT_TRUE(armed);
    EXPECT_EQ(Written(), 0);
    // What TimerQuit's action does while the quit is not yet accepted: a close of the window.
    EXPECT_TRUE(Request(false));
    EXPECT_TRUE(armed);
    EXPECT_EQ(Written(), 1);
    EXPECT_TRUE(a.DrapOkQuit);
    EXPECT_FALSE(Fncts::AinitProg);
    EXPECT_TRUE(!logPtr || !logPtr->Visible());
    EXPECT_FALSE(w->SegButtAffLog->SegmentAt(0).Selected());
    const std::string text = testsupport::readFile(PrefsFile());
    EXPECT_NE(text.find("Aff F Journal :@: True\n"), std::string::npos);

    EXPECT_NE(text.find("Aff F Batch :@: False\n"), std::string::npos);

    // Then the quit itself, and any later request, go through without a second write.
    EXPECT_FALSE(Request(true));
    EXPECT_FALSE(Request(true));
    EXPECT_EQ(Written(), 1);
    EXPECT_EQ(testsupport::readFile(PrefsFile()), text);
    EXPECT_TRUE(boxes.isEmpty());
}

// Quitting while minimised with the batch window shown: the window is back, at its height,
// before the preferences are written.
TEST_F(ClosingFixture, QuitWhileMinimisedRestoresTheFollowers) {
    Fncts::DrapMenu = true;
    Fncts::AinitProg = true;
    a.DrapOkQuit = false;
    a.SyncEnCours = a.LogSEnCours = a.DragDropOuv = false;
    DesktopWindow* batch = AppWindows().WinBatch();
    w->SegButtAffBatch->SegmentAt(0).SetSelected(true);
    batch->Show();
    const int height = batch->Height();
    w->Event_Minimized();
    ASSERT_FALSE(batch->Visible());

    EXPECT_TRUE(Request(false));
    EXPECT_EQ(Written(), 1);
    EXPECT_TRUE(batch->Visible());
    const std::string text = testsupport::readFile(PrefsFile());
    EXPECT_NE(text.find("Aff F Batch :@: True\n"), std::string::npos);
    const size_t at = text.find("Fenetre WinBatch :@: ");
    ASSERT_NE(at, std::string::npos);
    const std::string line = text.substr(at, text.find('\n', at) - at);
    EXPECT_EQ(line.substr(line.rfind(',') + 1), std::to_string(height));

    w->SegButtAffBatch->SegmentAt(0).SetSelected(false);
    batch->Hide();
}

// The log window refuses a quit the main window has not accepted, and hands it to the main
// window's quit timer; once accepted it lets the quit through.
TEST_F(ClosingFixture, LogWindowHandsTheQuitToTheMainWindow) {
    DesktopWindow* log = AppWindows().WinLog();
    a.DrapOkQuit = false;
    a.SyncEnCours = a.LogSEnCours = false;
    EXPECT_TRUE(log->CancelClosing(true));
    EXPECT_EQ(w->TimerQuit->RunMode(), Timer::RunModes::Single);
    w->TimerQuit->SetRunMode(Timer::RunModes::Off);
    a.DrapOkQuit = true;
    EXPECT_FALSE(log->CancelClosing(true));
    EXPECT_EQ(w->TimerQuit->RunMode(), Timer::RunModes::Off);

    // During a Sync log it asks first; once the stop is under way it hands the quit on, unasked.
    a.DrapOkQuit = false;
    a.LogSEnCours = true;
    for (const bool stopping : {false, true}) {
        SCOPED_TRACE(stopping);
        Fncts::ArretUrg = stopping;
        beeps = 0;
        dialogs.clear();
        EXPECT_TRUE(log->CancelClosing(true));
        EXPECT_EQ(w->TimerQuit->RunMode() == Timer::RunModes::Single, stopping);
        EXPECT_EQ(dialogs.size(), stopping ? 0 : 1);
        EXPECT_EQ(beeps, stopping ? 0 : 1);
        w->TimerQuit->SetRunMode(Timer::RunModes::Off);
    }
}

// Escape stops a run; every key but Tab is the window's.
TEST_F(ClosingFixture, Keys) {
    const QString esc(QChar(27)), tab(QChar(9));
    a.SyncEnCours = false;
    a.LogSEnCours = false;
    Fncts::ArretUrg = false;
    EXPECT_TRUE(w->Event_KeyDown(esc));
    EXPECT_FALSE(Fncts::ArretUrg);
    EXPECT_FALSE(w->Event_KeyDown(tab));
    EXPECT_TRUE(w->Event_KeyDown(QStringLiteral("a")));
    EXPECT_TRUE(w->Event_KeyDown(QString(QChar(13))));

    a.LogSEnCours = true;
    EXPECT_FALSE(w->Event_KeyDown(tab));
    EXPECT_FALSE(Fncts::ArretUrg);
    EXPECT_TRUE(w->Event_KeyDown(esc));
    EXPECT_TRUE(Fncts::ArretUrg);
}

namespace {

// A Trash of the freedesktop kind in a folder of the test's own, standing in for the Trash of
// the account the program runs under.
class TrashFixture : public ClosingFixture {
protected:
    testsupport::TempDir data;
    QByteArray oldXdg;
    bool hadXdg = false;

    void SetUp() override {
        ClosingFixture::SetUp();
        hadXdg = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        oldXdg = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data.path()));
    }
    void TearDown() override {
        if (hadXdg) qputenv("XDG_DATA_HOME", oldXdg);
        else qunsetenv("XDG_DATA_HOME");
        ClosingFixture::TearDown();
    }

    std::string T(const std::string& rel) const { return data / ("Trash/" + rel); }

    // Three trashed items: a file, a folder with content, and a link to a folder outside.
    void Fill() {
        testsupport::writeFile(T("files/a.txt"), "a");
        testsupport::writeFile(T("files/dir/inner.txt"), "i");
        testsupport::writeFile(data / "outside/keep.txt", "k");
        ASSERT_EQ(::symlink((data / "outside").c_str(), T("files/link").c_str()), 0);
        for (const char* n : {"a.txt", "dir", "link"})
            testsupport::writeFile(T(std::string("info/") + n + ".trashinfo"), "[Trash Info]\n");
    }
};

}  // namespace

TEST_F(TrashFixture, OnlyTheEmptyingButtonEmpties) {
    Fill();
    struct Case {
        int answer;
        bool emptied;
    };
    for (const Case c : {Case{0, false}, Case{-1, false}, Case{1, true}}) {
        SCOPED_TRACE(c.answer);
        answer = c.answer;
        dialogs.clear();
        beeps = 0;
        WinMainTestAccess::ProposerViderTrash(*w);
        ASSERT_EQ(dialogs.size(), 1);
        EXPECT_EQ(dialogs[0], QStringLiteral("The Trash of root contains items, do you want to empty it?"));
        EXPECT_EQ(beeps, 1);
        EXPECT_EQ(testsupport::rawNames(T("files")).empty(), c.emptied);
        EXPECT_EQ(testsupport::rawNames(T("info")).empty(), c.emptied);
    }
    // The link went, never what it pointed to.
    EXPECT_EQ(testsupport::readFile(data / "outside/keep.txt"), "k");

    // Nothing left: no question.
    dialogs.clear();
    WinMainTestAccess::ProposerViderTrash(*w);
    EXPECT_TRUE(dialogs.isEmpty());
}

// In administrator mode the accepted close offers the Trash before it writes the preferences,
// and writes them whatever the answer.
TEST_F(TrashFixture, AdministratorCloseOffersTheTrashThenSaves) {
    Fill();
    a.LaunchedAdmin = true;
    a.DrapOkQuit = false;
    a.SyncEnCours = a.LogSEnCours = a.DragDropOuv = false;
    Fncts::DrapMenu = true;
    Fncts::AinitProg = true;
    answer = 0;  // "Fermer"
    EXPECT_TRUE(Request(false));
    EXPECT_EQ(dialogs.size(), 1);
    EXPECT_TRUE(testsupport::onDisk(T("files/a.txt")));
    EXPECT_TRUE(testsupport::onDisk(PrefsFile()));
    EXPECT_EQ(Written(), 1);
}
