// The program as its own main starts it, with a run begun as soon as start-up has finished (with
// VELUTRA_TEST_LOG_SYNC: a simulation, then Sync log of every line): the tests that signal a
// running program or press its keys launch it. The environment names the two folders; the copy
// that reaches copy step VELUTRA_TEST_HOLD_AT is held until a stop comes, and says so on the
// standard output ("held"), so a signal finds the run inside a copy; without it the run goes to
// its end, told ("ended"). With VELUTRA_TEST_HOLD_PAST_STOP the copy is still held after the stop
// ("stopping"), until a quit key has been taken. Each line on the standard input presses keys as a
// user does in the window that has the keyboard: "stop" Esc, "quit" Ctrl+Q; "close" closes the main
// window as its close box does; "sync" presses Synchronise, told when the run it begins waits for a
// disk to answer ("waiting"); "choose" presses the target's "Choose folder…" button, told once its
// folder dialog is shown ("folder dialog"); each told once taken ("taken: " and the line). With
// VELUTRA_TEST_HIST_TRASH the run's deleted items go to a history folder of that name in the home
// folder, and its questions are real dialogs that wait for an answer, each told when shown
// ("shown: " and its message). With VELUTRA_TEST_HEADER no run begins: the log window is shown
// and its header told ("header: " and its text). With VELUTRA_TEST_SIDES_ONLY no run begins either:
// the window shows the two folders, told ("shown").
#include "app/App.h"
#include "app/Startup.h"
#include "app/Windows.h"
#include "common/TestSupport.h"
#include "config/WinMain.h"
#include "config/WinRegl.h"
#include "core/FolderItem.h"
#include "core/LocalizedStrings.h"
#include "core/Timer.h"
#include "framework/DesktopButton.h"
#include "framework/DesktopCheckBox.h"
#include "framework/DesktopListBox.h"
#include "framework/DesktopRadioGroup.h"
#include "framework/DesktopSegmentedButton.h"
#include "framework/DesktopTextArea.h"
#include "framework/MessageBox.h"
#include "framework/MessageDialog.h"
#include "helpers/Fncts.h"
#include "log/WinLog.h"

#include <QApplication>
#include <QEvent>
#include "framework/FileChooser.h"
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

// Qt's own entry for synthetic shortcuts (what QTest uses): a key press goes through the
// shortcut map as a real one does.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);

namespace {

// A copy held past the stop goes on once a quit key has been taken.
std::atomic<bool> g_quitTaken{false};

void Say(const char* text) {
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, text, std::strlen(text));
}

// Tells each message dialog as it is shown.
class ShownDialogs : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* box = qobject_cast<QMessageBox*>(watched))
                Say(("shown: " + box->text().toStdString() + "\n").c_str());
        return false;
    }
};

void HoldCopies() {
    const char* at = std::getenv("VELUTRA_TEST_HOLD_AT");
    if (!at) return;
    static const int holdAt = std::atoi(at);
    static const bool pastStop = std::getenv("VELUTRA_TEST_HOLD_PAST_STOP") != nullptr;
    static std::atomic<int> steps{0};
    FolderItem::SetCopyStepForTests([] {
        if (++steps != holdAt) return;
        Say("held\n");
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!Fncts::ArretUrg && std::chrono::steady_clock::now() < end) std::this_thread::yield();
        if (!pastStop) return;
        Say("stopping\n");
        while (!g_quitTaken && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    });
}

// As a real key press goes: the shortcut map first, else the focused control and its parents.
void Press(int key, Qt::KeyboardModifiers mods) {
    QWidget* active = QApplication::activeWindow();
    if (!active) {
        // No window manager gives the keyboard back to the main window once a dialog over it has gone.
        WinMain()->activateWindow();
        testsupport::waitFor([] { return QApplication::activeWindow() != nullptr; }, std::chrono::seconds(2));
        active = QApplication::activeWindow();
    }
    if (!active) active = WinMain();
    if (qt_sendShortcutOverrideEvent(active->windowHandle(), 0, key, mods, QString(), false, 1)) return;
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(active->focusWidget() ? active->focusWidget() : active, &press);
}

void Act(const std::string& line) {
    class WinMain& w = *WinMain();
    if (line == "stop") Press(Qt::Key_Escape, Qt::NoModifier);
    if (line == "choose") {
        auto* shown = new QTimer(qApp);
        QObject::connect(shown, &QTimer::timeout, [shown] {
            auto* dialog = qobject_cast<FileChooser*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            Say("folder dialog\n");
            shown->deleteLater();
        });
        shown->start(20);
        w.PushButtCible->click();
    }
    if (line == "sync") {
        w.PushButtSync->click();
        if (app().SyncEnCours && !w.DiskAwaited.isEmpty()) Say("waiting\n");
    }
    if (line == "quit" || line == "close") {
        if (line == "quit") Press(Qt::Key_Q, Qt::ControlModifier);
        else w.close();
        // Taken once the main window has answered it: refused, put off or carried out (the quit's
        // closing done: its timer then ends the program, and the window with it).
        testsupport::waitFor([&w] { return app().DrapOkQuit || w.TimerQuit->RunMode() == Timer::RunModes::Off; });
        g_quitTaken = true;
    }
    Say(("taken: " + line + "\n").c_str());
}

// Each line is acted on from the event loop, never inside the reading of the next.
void ReadKeys() {
    auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, qApp);
    QObject::connect(input, &QSocketNotifier::activated, [input] {
        static std::string pending;
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            input->setEnabled(false);
            return;
        }
        pending.append(buf, size_t(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            QTimer::singleShot(0, qApp, [line = pending.substr(0, end)] { Act(line); });
            pending.erase(0, end + 1);
        }
    });
}

void TellHeader() {
    testsupport::waitFor([] { return app().DemarrageFini; });
    class WinLog* log = WinLog();
    log->Show();
    Say(("header: " + log->TextAreaLog->Text().toStdString() + "\n").c_str());
}

void StartRun() {
    testsupport::waitFor([] { return app().DemarrageFini; });
    class WinMain& w = *WinMain();
    w.ChangeConfig(0);
    w.DossierSource = FolderItem(qEnvironmentVariable("VELUTRA_TEST_SRC"));
    w.DossierCible = FolderItem(qEnvironmentVariable("VELUTRA_TEST_CIB"));
    w.RadGrpSyncMode->SetSelectedIndex(1);
    WinRegl()->RadGrpUseCopy->SetSelectedIndex(0);
    w.CheckBoxSimu->SetValue(false);
    const QString histTrash = qEnvironmentVariable("VELUTRA_TEST_HIST_TRASH");
    w.CheckBoxEffDirectElts->SetValue(histTrash.isEmpty());
    if (!histTrash.isEmpty()) {
        app().IndDelTrash = 0;
        app().NomDossHistTrash = histTrash;
    }
    // What the run counted as failed, once the program quits.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [main = QPointer<class WinMain>(&w)] {
        const std::string text = main ? "failed " + std::to_string(main->NbErrRemplAnc) + "\n" : "no window\n";
        Say(text.c_str());
    });
    HoldCopies();
    if (qEnvironmentVariableIsSet("VELUTRA_TEST_SIDES_ONLY")) {
        w.ChangeConfig(-1);
        Say(w.DrapSyncEnab ? "shown\n" : "not shown\n");
        return;
    }
    if (!qEnvironmentVariableIsSet("VELUTRA_TEST_LOG_SYNC")) {
        w.ActButtSync();
        if (qEnvironmentVariableIsSet("VELUTRA_TEST_HOLD_AT")) return;
        if (testsupport::waitFor([] { return !app().SyncEnCours; }, std::chrono::seconds(60))) Say("ended\n");
        return;
    }
    w.CheckBoxSimu->SetValue(true);
    w.SegButtAffLog->SegmentAt(0).SetSelected(true);
    class WinLog* log = WinLog();
    log->Show();
    w.ActButtSync();
    testsupport::waitFor([] { return !app().SyncEnCours; }, std::chrono::seconds(60));
    for (int r = 0; r < log->ListBoxLog->RowCount(); ++r)
        if (log->ListBoxLog->CellTextAt(r, 0) != QStringLiteral(" ")) log->ListBoxLog->SetCellCheckBoxValueAt(r, 0, true);
    log->TimerCellCheck_Action();
    log->PushButtLogSync->Pressed();
}

}  // namespace

int main(int argc, char** argv) {
    // Started as from a desktop, whatever signals the test runner ignores.
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) std::signal(sig, SIG_DFL);
    LocalizedStrings::SetDefaultsOnly(true);
    AppWindows().ShowModalWinInfos = [] {};
    // Nobody answers here: a message is told on the standard output.
    SetMessageBoxTestResponder([](const QString& text) { Say(("message: " + text.toStdString() + "\n").c_str()); });
    if (!qEnvironmentVariableIsSet("VELUTRA_TEST_HIST_TRASH")) {
        MessageDialog::SetTestResponder([](const MessageDialog& d) {
            Say(("dialog: " + d.Message().toStdString() + "\n").c_str());
            return 0;
        });
    }
    Startup::Options options;
    options.socketName = QStringLiteral("velutra-run-child-%1").arg(getpid());
    options.onEventLoop = [] {
        if (qEnvironmentVariableIsSet("VELUTRA_TEST_HIST_TRASH")) qApp->installEventFilter(new ShownDialogs(qApp));
        ReadKeys();
        if (qEnvironmentVariableIsSet("VELUTRA_TEST_HEADER")) TellHeader();
        else StartRun();
    };
    Startup::Exit(Startup::_Main(argc, argv, options));
}
