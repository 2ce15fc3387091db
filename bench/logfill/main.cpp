// velutra-logfill: how long the log window takes to show a large run journal.
//
// Starts the application offscreen (with a throw-away data folder), writes a synthetic journal of N lines,
// then, R times over: (1) fills a fresh log window's list from the journal and lets the list catch up
// (the deferred row announcement and one paint); (2) opens a fresh log window the way the user does,
// whose opening fills the list, and paints it. Prints the median and range of both, and the memory.
// With --real N the journal is instead the one of a real run: a generated tree of N files is
// synchronised (source replaces an empty target) through the main window, as the user does.
#include "app/App.h"
#include "app/Startup.h"
#include "app/Windows.h"
#include "config/WinMain.h"
#include "framework/DesktopCheckBox.h"
#include "framework/DesktopRadioGroup.h"
#include "framework/FolderItem.h"
#include "framework/MessageDialog.h"
#include "framework/SelectFolderDialog.h"
#include "helpers/FnctsState.h"
#include "framework/DesktopApplication.h"
#include "framework/DesktopListBox.h"
#include "framework/MessageBox.h"
#include "log/WinLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <mutex>
#include <string>
#include <unordered_set>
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

// The resident size once the allocator has given back what it holds free, so that a difference
// of two readings is what the structures between them hold.
long trimmedKiB() {
    malloc_trim(0);
    return statusKiB("VmRSS");
}

// N small files in the source, a hundred a folder, two levels of folders, names with spaces and
// accents; the target has the same folders, empty, so that every file makes a journal line.
bool makeTree(const QString& src, const QString& dst, long files) {
    for (long j = 0; j < files; ++j) {
        const QString folder = QStringLiteral("/Dossier %1/Sous-dossier %2").arg(j / 10000).arg(j / 100 % 100);
        if (j % 100 == 0 && (!QDir().mkpath(src + folder) || !QDir().mkpath(dst + folder))) return false;
        QFile f(src + folder + QStringLiteral("/fichier numéro %1.txt").arg(j));
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray::number(j)) < 0) return false;
    }
    return true;
}

// Source replaces the empty target, without simulation; false when the run did not start or end well.
bool realRun(const QString& src, const QString& dst) {
    class WinMain* w = WinMain();
    w->ChangeConfig(0);
    w->ActButtSource(FolderItem(src));
    w->ActButtCible(FolderItem(dst));
    w->RadGrpSyncMode->SetSelectedIndex(2);
    w->CheckBoxSimu->SetValue(false);
    if (w->DossierSource.IsNil() || w->DossierCible.IsNil() || w->CheckBoxSimu->Value()) {
        std::fprintf(stderr, "*** the main window did not take the run's settings\n");
        return false;
    }
    w->ActButtSync();
    if (!app().SyncEnCours) {
        std::fprintf(stderr, "*** Synchronise started no run\n");
        return false;
    }
    while (app().SyncEnCours) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const App& a = app();
    const bool finished = a.JourDcoulPos.size() >= 3 && a.JourDcoulPos[0] == 1 && a.JourDcoulPos[2] == 1;
    if (!finished) std::fprintf(stderr, "*** the run was stopped or counted problems\n");
    return finished;
}

// The heap a block of n bytes takes under glibc's allocator: its size word, rounded to 16, at least 32.
double block(double n) { return n <= 0 ? 0 : std::max(32.0, double((std::int64_t(n) + 8 + 15) / 16 * 16)); }

// An explicit account of the journal's structures, each shared text counted once: what the arrays
// hold themselves (their capacity), the texts' blocks, and the paths the items keep.
double journalBytes() {
    App& a = app();
    std::lock_guard lock(a.JournalMutex);
    std::unordered_set<const void*> seen;
    double total = 0;
    auto text = [&](const QString& t) {
        const void* d = const_cast<QString&>(t).data_ptr().d_ptr();  // null for static texts
        if (d != nullptr && seen.insert(d).second) total += block(16.0 + double(t.capacity() + 1) * 2);
    };
    const double lines = std::max<double>(1, double(a.JournCol1.size()));
    double before = 0;
    // Where the bytes of a line go, on stderr: a guide for whoever makes the journal smaller.
    auto part = [&](const char* name) {
        std::fprintf(stderr, "  journal %-12s %6.0f bytes a line\n", name, (total - before) / lines);
        before = total;
    };
    const char* names[] = {"col1", "col3", "col4", "col6", "col5", "col7", "col5b", "col7b", "settings"};
    int n = 0;
    for (const JournalCodeColumn* c : {&a.JournCol1, &a.JournCol3, &a.JournCol4, &a.JournCol6}) {
        total += double(c->HeapBytes());
        part(names[n++]);
    }
    for (const JournalPathColumn* c : {&a.JournCol5, &a.JournCol7}) {
        total += double(c->HeapBytes());
        part(names[n++]);
    }
    for (const JournalRepeatColumn* c : {&a.JournCol5b, &a.JournCol7b, &a.LogReglages}) {
        total += double(c->HeapBytes());
        part(names[n++]);
    }
    const char* itemNames[] = {"source items", "target items", "trash items"};
    n = 0;
    for (const JournalItemColumn* v : {&a.LogEltSrc, &a.LogEltCib, &a.LogDossTrash}) {
        total += double(v->HeapBytes());
        part(itemNames[n++]);
    }
    total += block(double(a.LogUseCopy.capacity()) * sizeof(std::int16_t));
    total += block(double(a.LogDecHor.capacity()) * sizeof(std::int32_t));
    total += double(a.LogDittoNoRsrc.capacity() + a.LogCopiDoss.capacity()) / 8;
    total += double(a.LogVerif.bucket_count()) * sizeof(void*);
    for (const auto& [j, c] : a.LogVerif) {
        total += block(sizeof(std::pair<const std::int32_t, JournalLineCheck>) + sizeof(void*));
        for (const QStringList* l : {&c.IgnorEltNom, &c.IgnorEltExt}) {
            if (l->isEmpty() || !seen.insert(l->constData()).second) continue;
            total += block(16.0 + double(l->capacity()) * sizeof(QString));
            for (const QString& t : *l) text(t);
        }
    }
    part("the rest");
    return total;
}

void clearJournal() {
    App& a = app();
    std::lock_guard lock(a.JournalMutex);
    for (JournalCodeColumn* c : {&a.JournCol1, &a.JournCol3, &a.JournCol4, &a.JournCol6}) *c = {};
    a.JournCol5 = {};
    a.JournCol7 = {};
    a.JournCol5b = {};
    a.JournCol7b = {};
    a.LogReglages = {};
    a.LogEltSrc = {};
    a.LogEltCib = {};
    a.LogDossTrash = {};
    a.LogUseCopy = {};
    a.LogDittoNoRsrc = {};
    a.LogDecHor = {};
    a.LogCopiDoss = {};
    a.LogVerif = {};
}

// One line in ten has nothing left to do (no box); paths are distinct, as in a real journal.
void writeJournal(long lines) {
    App& a = app();
    std::lock_guard lock(a.JournalMutex);
    for (JournalCodeColumn* c : {&a.JournCol1, &a.JournCol3, &a.JournCol4, &a.JournCol6}) c->clear();
    a.JournCol5.clear();
    a.JournCol7.clear();
    a.JournCol5b.clear();
    a.JournCol7b.clear();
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
    std::fprintf(stderr, "usage: velutra-logfill [--lines N | --real N] [--repeat R] [--live L]\n"
                         "  --lines N   journal lines (default 1000000)\n"
                         "  --real N    the journal of a real run instead: N generated files copied into an empty\n"
                         "              target; prints the journal's bytes per line\n"
                         "  --repeat R  measured fills of each kind (default 5)\n"
                         "  --live L    also the live log: the last L lines added one by one as a run adds them,\n"
                         "              each followed by a scroll and a turn of the event loop (default 0: none)\n");
}

}  // namespace

int main(int argc, char** argv) {
    long lines = 1000000;
    int repeat = 5;
    long live = 0;
    long realFiles = 0;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--lines") == 0 && hasValue) {
            lines = std::strtol(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--real") == 0 && hasValue) {
            realFiles = std::strtol(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--live") == 0 && hasValue) {
            live = std::strtol(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--repeat") == 0 && hasValue) {
            repeat = int(std::strtol(argv[++i], nullptr, 10));
        } else {
            usage();
            return 2;
        }
    }
    if (lines < 0 || lines > 50000000 || repeat < 1 || repeat > 100 || live < 0 || live > lines || realFiles < 0 ||
        realFiles > 5000000) {
        usage();
        return 2;
    }

    // The started application reads and writes its preferences: never the user's own.
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    // A real run puts what it replaces into the home trash: the throw-away one.
    setenv("HOME", qPrintable(home.path()), 1);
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
        MessageDialog::SetTestResponder([](const MessageDialog& d) {
            std::fprintf(stderr, "*** dialog: %s\n", qPrintable(d.Message()));
            return 1;
        });
        SelectFolderDialog::SetTestResponder([](const SelectFolderDialog&) {
            std::fprintf(stderr, "*** folder dialog\n");
            return QString();
        });
        while (!app().DemarrageFini || !Fncts::DrapMenu) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        long base = 0, withJournal = 0;
        double runMs = 0;
        if (realFiles > 0) {
            const QString src = home.path() + QStringLiteral("/source"), dst = home.path() + QStringLiteral("/target");
            if (!makeTree(src, dst, realFiles)) {
                std::fprintf(stderr, "cannot make the tree\n");
                DesktopApplication::Quit();
                return;
            }
            QElapsedTimer t;
            t.start();
            if (!realRun(src, dst)) {
                DesktopApplication::Quit();
                return;
            }
            runMs = double(t.nsecsElapsed()) / 1e6;
            std::lock_guard lock(app().JournalMutex);
            lines = long(app().JournCol1.size());
        } else {
            base = statusKiB("VmRSS");
            writeJournal(lines);
            withJournal = statusKiB("VmRSS");
        }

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

        double accounted = 0;
        if (realFiles > 0) {
            accounted = journalBytes();
            // What the journal holds: the resident size with it, then without it.
            withJournal = trimmedKiB();
            clearJournal();
            base = trimmedKiB();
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
        if (realFiles > 0)
            std::printf("  real run: %ld files in %.1f ms; journal %.0f bytes a line (its structures accounted);\n"
                        "  %.0f bytes a line freed when it is emptied (a lower bound: part of its memory stays in use)\n",
                        realFiles, runMs, lines ? accounted / double(lines) : 0.0,
                        lines ? double(withJournal - base) * 1024.0 / double(lines) : 0.0);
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
