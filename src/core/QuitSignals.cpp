#include "core/QuitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <iterator>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
// Those of them handled here; one ignored when the program started (nohup) stays ignored.
bool g_handled[std::size(kSignals)] = {};
int g_pipe[2] = {-1, -1};

// Async-signal-safe calls only.
void OnSignal(int sig) {
    const int saved = errno;
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        if (g_handled[i]) ::sigaction(kSignals[i], &dfl, nullptr);
    const char byte = char(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

namespace QuitSignals {

void Install(std::function<void()> quit) {
    // Close-on-exec: a child never holds the pipe. The handlers themselves end at a child's exec.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, quit = std::move(quit)] {
        char bytes[16];
        while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
        }
        notifier->setEnabled(false);  // one quit; a later signal has its default action
        quit();
    });
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    for (int s : kSignals) sigaddset(&sa.sa_mask, s);
    sa.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        struct sigaction old {};
        if (::sigaction(kSignals[i], nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        g_handled[i] = true;
        ::sigaction(kSignals[i], &sa, nullptr);
    }
}

}  // namespace QuitSignals
