// velutra-logfill: how long the log window takes to show a large run journal.
//
// Starts the application offscreen (with a throw-away data folder), writes a synthetic journal of N lines,
// then, R times over: (1) fills a fresh log window's list from the journal and lets the list catch up
// (the deferred row announcement and one paint); (2) opens a fresh log window the way the user does,
// whose opening fills the list, and paints it. Prints the median and range of both, and the memory.
#include "app/App.h"
#include "app/Startup.h"
#include "app/Windows.h"
#include "framework/DesktopApplication.h"
#include "framework/DesktopListBox.h"
#include "framework/MessageBox.h"
#include "log/WinLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when unreadable.
long statusKiB(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

double mib(long kib) { return double(kib) / 1024.0; }

// One line in ten has nothing left to do (no box); paths are distinct, as in a real journal.
void writeJournal(long lines) {
    App& a = app();
    std::lock_guard lock(a.JournalMutex);
    for (QStringList* l : {&a.JournCol1, &a.JournCol3, &a.JournCol4, &a.JournCol5, &a.JournCol6, &a.JournCol7,
                           &a.JournCol5b, &a.JournCol7b}) {
        l->clear();
        l->reserve(lines);
    }
    a.LogEltSrc.clear();
    a.LogEltCib.clear();
    a.LogEltSrc.resize(size_t(lines));
    a.LogEltCib.resize(size_t(lines));
    const QString copy = QStringLiteral("Copie_Src->Cib");
    const QString none = QStringLiteral("NeRienFaire");
    const QString pending = QStringLiteral("◊+");
    const QString done = QStringLiteral("•");
    const QString ext = QStringLiteral("txt");
    const QString arrow = QStringLiteral("→");
    const QString srcRoot = QStringLiteral("Disque:Users:moi:Documents:");
    const QString cibRoot = QStringLiteral("Sauvegarde:Documents:");
    for (long j = 0; j < lines; ++j) {
        const bool nothing = j % 10 == 9;
        const QString path = QStringLiteral("Dossier %1:Sous-dossier %2:fichier numéro %3.txt")
                                 .arg(j / 10000)
                                 .arg(j / 100 % 100)
                                 .arg(j);
        a.JournCol1.append(nothing ? none : copy);
        a.JournCol3.append(nothing ? done : pending);
        a.JournCol4.append(ext);
        a.JournCol5.append(path);
        a.JournCol6.append(arrow);
        a.JournCol7.append(path);
        a.JournCol5b.append(srcRoot);
        a.JournCol7b.append(cibRoot);
    }
}

// Lets the list announce its rows and paint them.
void catchUp(class WinLog* w) {
    QCoreApplication::processEvents();
    w->ListBoxLog->viewport()->repaint();
}

struct Stats {
    double median, min, max;
};

Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {median, v.front(), v.back()};
}

void usage() {
    std::fprintf(stderr, "usage: velutra-logfill [--lines N] [--repeat R] [--live L]\n"
                         "  --lines N   journal lines (default 1000000)\n"
                         "  --repeat R  measured fills of each kind (default 5)\n"
                         "  --live L    also the live log: the last L lines added one by one as a run adds them,\n"
                         "              each followed by a scroll and a turn of the event loop (default 0: none)\n");
}

}  // namespace

int main(int argc, char** argv) {
    long lines = 1000000;
    int repeat = 5;
    long live = 0;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--lines") == 0 && hasValue) {
            lines = std::strtol(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--live") == 0 && hasValue) {
            live = std::strtol(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--repeat") == 0 && hasValue) {
            repeat = int(std::strtol(argv[++i], nullptr, 10));
        } else {
            usage();
            return 2;
        }
    }
    if (lines < 0 || lines > 50000000 || repeat < 1 || repeat > 100 || live < 0 || live > lines) {
        usage();
        return 2;
    }

    // The started application reads and writes its preferences: never the user's own.
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    setenv("XDG_DATA_HOME", qPrintable(home.path() + QStringLiteral("/data")), 1);
    setenv("XDG_CONFIG_HOME", qPrintable(home.path() + QStringLiteral("/config")), 1);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);

    int result = 1;
    // A first launch shows the About window modally, and nobody is there to close it.
    AppWindows().ShowModalWinInfos = [] {};
    Startup::Options options;
    options.socketName = QStringLiteral("velutra-logfill-%1").arg(getpid());
    options.onEventLoop = [&] {
        // A message means the fill went wrong: report it instead of waiting for a click.
        SetMessageBoxTestResponder([](const QString& text) { std::fprintf(stderr, "*** message: %s\n", qPrintable(text)); });
        while (!app().DemarrageFini) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const long base = statusKiB("VmRSS");
        writeJournal(lines);
        const long withJournal = statusKiB("VmRSS");

        std::vector<double> fills, opens;
        long listKiB = -1;
        for (int r = 0; r < repeat; ++r) {
            {
                auto* w = new class WinLog;
                const long before = statusKiB("VmRSS");
                QElapsedTimer t;
                t.start();
                w->AfficherJournal(true);
                catchUp(w);
                fills.push_back(double(t.nsecsElapsed()) / 1e6);
                if (w->ListBoxLog->RowCount() != lines) std::fprintf(stderr, "*** the list has the wrong row count\n");
                if (r == 0) listKiB = statusKiB("VmRSS") - before;
                delete w;
            }
            {
                QElapsedTimer t;
                t.start();
                auto* w = new class WinLog;
                w->Show();  // its opening fills the list
                catchUp(w);
                opens.push_back(double(t.nsecsElapsed()) / 1e6);
                if (w->ListBoxLog->RowCount() != lines) std::fprintf(stderr, "*** the list has the wrong row count\n");
                delete w;
            }
        }

        // The live log: the window holds the first lines, the run adds the others one at a time.
        double liveMs = 0;
        if (live > 0) {
            auto* w = new class WinLog;
            w->Show();
            catchUp(w);
            w->ListBoxLog->RemoveAllRows();
            for (long j = 0; j < lines - live; ++j) w->FaireLigneJournal(std::int32_t(j));
            catchUp(w);
            QElapsedTimer t;
            t.start();
            for (long j = lines - live; j < lines; ++j) {
                w->FaireLigneJournal(std::int32_t(j));
                w->ListBoxLog->SetScrollPosition(int(j));
                QCoreApplication::processEvents();
            }
            // Until the view shows the last row.
            while (w->ListBoxLog->model()->rowCount() != w->ListBoxLog->RowCount())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            w->ListBoxLog->viewport()->repaint();
            liveMs = double(t.nsecsElapsed()) / 1e6;
            if (w->ListBoxLog->RowCount() != lines) std::fprintf(stderr, "*** the list has the wrong row count\n");
            delete w;
        }

        const Stats f = stats(fills);
        const Stats o = stats(opens);
        std::printf("velutra-logfill: %ld journal lines, %d repeats\n", lines, repeat);
        std::printf("  fill (AfficherJournal + first paint):  median %8.1f ms   min %8.1f   max %8.1f\n", f.median, f.min,
                    f.max);
        std::printf("  open (new window, opening, paint):     median %8.1f ms   min %8.1f   max %8.1f\n", o.median, o.min,
                    o.max);
        if (live > 0)
            std::printf("  live: %ld lines added one by one after %ld: %.1f ms, %.1f us a line\n", live, lines - live,
                        liveMs, liveMs * 1000.0 / double(live));
        std::printf("  first fill of the process (fresh memory from the kernel): %.1f ms\n", fills.front());
        std::printf("  memory: journal %.1f MiB, list %.1f MiB (%.0f bytes a row), peak RSS %.1f MiB\n",
                    mib(withJournal - base), mib(listKiB), lines ? double(listKiB) * 1024.0 / double(lines) : 0.0,
                    mib(statusKiB("VmHWM")));
        result = 0;
        DesktopApplication::Quit();
    };
    // Our options are not file arguments: the application sees its name only.
    int appArgc = 1;
    const int code = Startup::_Main(appArgc, argv, options);
    return code != 0 ? code : result;
}
