// The program as its own main starts it, for the tests of how its windows stack under a real
// window manager. Each line on the standard input opens a window as its toggle on the main window
// does ("log", "settings", "batch"); once start-up has finished and after each line, the program's
// shown windows are told on the standard output ("window <class> <X window id>"), then "ready".
#include "app/App.h"
#include "app/Startup.h"
#include "app/Windows.h"
#include "common/TestSupport.h"
#include "config/WinMain.h"
#include "core/LocalizedStrings.h"
#include "framework/DesktopApplication.h"
#include "framework/DesktopSegmentedButton.h"
#include "framework/MessageBox.h"
#include "framework/MessageDialog.h"

#include <QSocketNotifier>

#include <csignal>
#include <cstring>
#include <string>
#include <utility>
#include <unistd.h>

namespace {

void Say(const std::string& text) { [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size()); }

void TellWindows() {
    const AppWindowLinks& links = AppWindows();
    const std::pair<const char*, DesktopWindow*> named[] = {
        {"WinMain", links.WinMain()}, {"WinRegl", links.WinRegl()}, {"WinBatch", links.WinBatchIfBuilt()}};
    std::string text;
    for (int i = 0; i < DesktopApplication::WindowCount(); ++i) {
        DesktopWindow* w = DesktopApplication::WindowAt(i);
        if (!w->isVisible()) continue;
        // The log window is the only other one these tests open.
        std::string name = "WinLog";
        for (const auto& [n, p] : named)
            if (p == w) name = n;
        text += "window " + name + " " + std::to_string(w->winId()) + "\n";
    }
    Say(text + "ready\n");
}

void Open(const std::string& which) {
    class WinMain& w = *WinMain();
    const struct {
        const char* name;
        DesktopSegmentedButton* toggle;
        void (WinMain::*pressed)(int);
    } toggles[] = {{"log", w.SegButtAffLog, &WinMain::SegButtAffLog_Pressed},
                   {"settings", w.SegButtAffRegl, &WinMain::SegButtAffRegl_Pressed},
                   {"batch", w.SegButtAffBatch, &WinMain::SegButtAffBatch_Pressed}};
    for (const auto& t : toggles) {
        if (which != t.name) continue;
        t.toggle->SegmentAt(0).SetSelected(true);
        (w.*t.pressed)(0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) std::signal(sig, SIG_DFL);
    LocalizedStrings::SetDefaultsOnly(true);
    AppWindows().ShowModalWinInfos = [] {};
    SetMessageBoxTestResponder([](const QString& text) { Say("message: " + text.toStdString() + "\n"); });
    MessageDialog::SetTestResponder([](const MessageDialog& d) {
        Say("dialog: " + d.Message().toStdString() + "\n");
        return 0;
    });
    Startup::Options options;
    options.socketName = QStringLiteral("velutra-stack-child-%1").arg(getpid());
    options.onEventLoop = [] {
        testsupport::waitFor([] { return app().DemarrageFini; });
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
                Open(pending.substr(0, end));
                pending.erase(0, end + 1);
                TellWindows();
            }
        });
        TellWindows();
    };
    Startup::Exit(Startup::_Main(argc, argv, options));
}
