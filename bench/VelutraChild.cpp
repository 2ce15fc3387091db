// The child process of a Velutra run: the application started offscreen in this process, driven through
// its main window as a user would, one synchronisation, then the application's own quit.

#include "VelutraRunner.h"

#include "app/App.h"
#include "app/Windows.h"
#include "app/Startup.h"
#include "config/WinMain.h"
#include "framework/DesktopCheckBox.h"
#include "framework/DesktopRadioGroup.h"
#include "core/FolderItem.h"
#include "framework/MessageBox.h"
#include "framework/MessageDialog.h"
#include "core/NativeName.h"
#include "framework/SelectFolderDialog.h"
#include "helpers/FnctsSounds.h"
#include "helpers/FnctsState.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct ChildRun {
    VelutraRunner::Mode mode = VelutraRunner::TwoWay;
    QString src, dst, home;
    std::string resultFile;
    QStringList problems;  // anything that makes the run unfit to be measured
    int beeps = 0;
    bool started = false, ended = false;
    QElapsedTimer startupClock, runClock;
    double startMs = -1;  // from the process's start to the end of the application's start-up
    double syncMs = -1;
};

// Milliseconds since the process started (its start time from /proc, against the same boot clock). Read with
// plain calls: the child's time is measured whole, and the streams' first use costs a good part of a millisecond.
double ProcessAgeMs()
{
    char text[1024];
    const int fd = open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0)
        return -1;
    text[n] = '\0';
    // The fields after the command's closing parenthesis, from the third: the 22nd is the start time.
    const char* p = std::strrchr(text, ')');
    if (!p)
        return -1;
    ++p;
    for (int field = 3; field <= 22; ++field) {
        while (*p == ' ')
            ++p;
        if (!*p)
            return -1;
        if (field == 22) {
            struct timespec now;
            clock_gettime(CLOCK_BOOTTIME, &now);
            const double startS = std::strtod(p, nullptr) / double(sysconf(_SC_CLK_TCK));
            return (double(now.tv_sec) + double(now.tv_nsec) / 1e9 - startS) * 1000.0;
        }
        while (*p && *p != ' ')
            ++p;
    }
    return -1;
}

void Problem(ChildRun& c, const QString& text)
{
    c.problems << text;
    fprintf(stderr, "velutra-bench child: %s\n", text.toLocal8Bit().constData());
}

QString Clean(const QString& path)
{
    return QDir::cleanPath(path);
}

bool Inside(const QString& path, const QString& folder)
{
    const QString p = Clean(path), f = Clean(folder);
    return p == f || p.startsWith(f + u'/');
}

bool Device(const QString& path, dev_t& device)
{
    struct stat st;
    if (lstat(ToNative(path).constData(), &st) != 0)
        return false;
    device = st.st_dev;
    return true;
}

// Every dialog is answered with its cancel button and makes the run a failure: a measured run asks nothing.
void CatchDialogs(ChildRun& c)
{
    MessageDialog::SetTestResponder([&c](const MessageDialog& d) {
        Problem(c, QStringLiteral("a dialog was shown: ") + d.Message() + QStringLiteral(" / ") + d.Explanation());
        return 1;
    });
    SetMessageBoxTestResponder([&c](const QString& text) { Problem(c, QStringLiteral("a message box was shown: ") + text); });
    SelectFolderDialog::SetTestResponder([&c](const SelectFolderDialog&) {
        Problem(c, QStringLiteral("a folder dialog was shown"));
        return QString();
    });
    Fncts::SetAlertForTests([&c] { ++c.beeps; });
}

// Chooses the pair and the mode in the main window and presses Synchronise. False when the run could not start.
bool StartRun(ChildRun& c)
{
    class WinMain* w = WinMain();
    // The controls of both windows show configuration 0, as when the user picks it in the configuration menu:
    // the start-up leaves the settings window's own controls as designed, which the end of a run reports.
    w->ChangeConfig(0);
    w->ActButtSource(FolderItem(c.src));
    w->ActButtCible(FolderItem(c.dst));
    if (w->DossierSource.IsNil() || Clean(w->DossierSource.NativePath()) != Clean(c.src) || w->DossierCible.IsNil() ||
        Clean(w->DossierCible.NativePath()) != Clean(c.dst)) {
        Problem(c, QStringLiteral("the main window did not take the two folders"));
        return false;
    }
    w->RadGrpSyncMode->SetSelectedIndex(int(c.mode));
    // A first launch simulates (lists what a run would do); the measure is of the real run.
    w->CheckBoxSimu->SetValue(false);
    if (w->RadGrpSyncMode->SelectedIndex() != int(c.mode) || w->CheckBoxSimu->Value()) {
        Problem(c, QStringLiteral("the main window did not take mode %1 without simulation").arg(int(c.mode)));
        return false;
    }

    // Deleted and replaced items go to the home trash only when the folders share its file system; elsewhere a
    // volume trash outside the scratch area would be chosen, which a benchmark must never touch.
    const QString dataHome = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    dev_t dSrc = 0, dDst = 0, dHome = 0;
    if (!Inside(dataHome, c.home) || !Device(c.src, dSrc) || !Device(c.dst, dDst) || !Device(dataHome, dHome) ||
        dSrc != dHome || dDst != dHome) {
        Problem(c, QStringLiteral("the folders and the scratch home are not on one file system; refusing to run"));
        return false;
    }
    if (app().IndDelTrash != 1) {
        Problem(c, QStringLiteral("unexpected trash choice %1 in fresh preferences").arg(app().IndDelTrash));
        return false;
    }

    c.runClock.start();
    w->ActButtSync();
    if (!app().SyncEnCours) {
        Problem(c, QStringLiteral("Synchronise started no run"));
        return false;
    }
    c.started = true;
    return true;
}

// After the run: where the trash folders were, then the result for the parent.
void EndRun(ChildRun& c)
{
    c.syncMs = double(c.runClock.nsecsElapsed()) / 1e6;
    c.ended = true;
    class WinMain* w = WinMain();
    for (const FolderItem* trash : {&w->DossSrcTrash, &w->DossCibTrash})
        if (!trash->IsNil() && !Inside(trash->NativePath(), c.home))
            Problem(c, QStringLiteral("a trash folder lay outside the scratch home: ") + trash->NativePath());
    // The journal's header tells how the run ended: position 0 is 1 when it went to its end (2: stopped),
    // position 2 is 1 when no problem was counted (2: "Attention").
    const App& a = app();
    const bool finished = a.JourDcoulPos.size() >= 3 && a.JourDcoulPos[0] == 1 && a.JourDcoulPos[2] == 1;
    fprintf(stderr, "velutra-bench child: run ended after %.1f ms; journal: %lld lines; header: %s\n", c.syncMs,
        static_cast<long long>(a.LogEltSrc.size()), a.JournalDd.toLocal8Bit().constData());
    if (!finished || w->NbErrRemplAnc != 0)
        Problem(c, QStringLiteral("the run was stopped or counted problems (%1)").arg(w->NbErrRemplAnc));
    if (c.beeps)
        fprintf(stderr, "velutra-bench child: %d beep(s) during the run\n", c.beeps);
}

// Into the file the parent made empty: opened without emptying it, as emptying a file has the file system
// start writing it out at its close, which the measure would count.
void WriteResult(const ChildRun& c)
{
    char text[128];
    const int n = std::snprintf(text, sizeof text, "sync_ms %.6f\nstart_ms %.6f\n", c.syncMs, c.startMs);
    const int fd = open(c.resultFile.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    for (int done = 0; n > 0 && done < n;) {
        const ssize_t w = write(fd, text + done, size_t(n - done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            break;
        done += int(w);
    }
    close(fd);
}

void Tick(ChildRun& c, QTimer& poll)
{
    if (!c.started) {
        // The interface is free only once the start-up has ended whole (menus and buttons on).
        if (!app().DemarrageFini || !Fncts::DrapMenu) {
            if (c.startupClock.elapsed() > 120000) {
                Problem(c, QStringLiteral("the application did not finish its start-up in two minutes"));
                poll.stop();
                QCoreApplication::exit(3);
            }
            return;
        }
        c.startMs = ProcessAgeMs();
        fprintf(stderr, "velutra-bench child: start-up took %.1f ms\n", c.startMs);
        if (!StartRun(c)) {
            poll.stop();
            if (!DesktopApplication::Quit())
                QCoreApplication::exit(3);
        }
        return;
    }
    if (app().SyncEnCours)
        return;
    poll.stop();
    EndRun(c);
    WriteResult(c);
    // The first quit is refused on purpose and goes round once through the quit timer; only an
    // application still running long after is a failure.
    if (!DesktopApplication::Quit()) {
        QTimer::singleShot(30000, &app(), [&c] {
            Problem(c, QStringLiteral("the application did not quit"));
            QCoreApplication::exit(3);
        });
    }
}

} // namespace

int RunOneSynchronisation(int argc, char** argv)
{
    ChildRun c;
    if (argc != 4 || !VelutraRunner::ModeFromTag(argv[0], c.mode)) {
        fprintf(stderr, "velutra-bench: --run-one needs <two-way|complete|replace> <source> <target> <result file>\n");
        return 2;
    }
    c.src = FromNative(QByteArray(argv[1]));
    c.dst = FromNative(QByteArray(argv[2]));
    c.resultFile = argv[3];
    c.home = FromNative(qgetenv("HOME"));
    if (c.home.isEmpty() || qgetenv("QT_QPA_PLATFORM") != "offscreen") {
        fprintf(stderr, "velutra-bench: --run-one is started by the benchmark itself, with its own home\n");
        return 2;
    }

    // The application sees no argument of ours: they would be taken for items opened with it.
    char* appArgv[] = {const_cast<char*>("velutra"), nullptr};
    int appArgc = 1;
    Startup::Options options;
    options.socketName = QStringLiteral("velutra-bench-%1").arg(getpid());
    QTimer* poll = nullptr;
    // A first launch shows the About window modally; nobody would close it in a measured run.
    AppWindows().ShowModalWinInfos = [] {};
    options.onEventLoop = [&] {
        CatchDialogs(c);
        c.startupClock.start();
        // The main thread stays in the application's own event loop; a light poll sees the run's end.
        poll = new QTimer(&app());
        poll->setInterval(1);
        QObject::connect(poll, &QTimer::timeout, [&c, &poll] { Tick(c, *poll); });
        poll->start();
    };
    const int code = Startup::_Main(appArgc, appArgv, options);
    if (code != 0)
        fprintf(stderr, "velutra-bench child: the application ended with code %d\n", code);
    if (!c.ended)
        fprintf(stderr, "velutra-bench child: the run did not end\n");
    // Ended as the application's own entry ends it.
    Startup::Exit(code == 0 && c.ended && c.problems.isEmpty() ? 0 : 3);
}
