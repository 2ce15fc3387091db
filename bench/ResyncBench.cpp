/*
 * Measures how long the log window takes to redo ticked lines, against an ordinary run that does
 * the same actions. RunResyncStep is the parent: for each repeat it starts this same executable
 * with a home of its own and reads two times from a result file. RunOneResync is the child: it
 * builds two equal pairs, starts the application and lets a timer call Tick. Tick simulates on
 * pair a, redoes that from the log, then runs pair b for real. Problems are collected in
 * ResyncChild and decide the exit code.
 */
#include "ResyncBench.h"

#include "FsUtil.h"
#include "SyncRunner.h"
#include "TreeCompare.h"
#include "VelutraRunner.h"

#include "app/App.h"
#include "app/Startup.h"
#include "app/Windows.h"
#include "config/WinMain.h"
#include "core/FolderItem.h"
#include "core/NativeName.h"
#include "framework/DesktopApplication.h"
#include "framework/DesktopCheckBox.h"
#include "framework/DesktopListBox.h"
#include "framework/DesktopRadioGroup.h"
#include "framework/MessageBox.h"
#include "framework/MessageDialog.h"
#include "framework/SelectFolderDialog.h"
#include "helpers/FnctsState.h"
#include "log/WinLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace {

// One file of `size` bytes whose contents depend on `seed`, dated `seconds`.
void WriteFile(const std::string& path, size_t size, unsigned seed, time_t seconds)
{
    // The letters advance by 7 modulo 26: seed 0 starts "aho", seed 1 starts "bip".
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = char('a' + (seed + i * 7) % 26);
    // O_EXCL turns a name used twice into an error instead of a silent overwrite.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, data.data(), size) != ssize_t(size))
        FailErrno("write", path);
    close(fd);
    // Has to follow the write, which would set the date to now.
    SetTimes(path, timespec{seconds, 0});
}

// A pair whose "source replaces target" run does `lines` actions: copies, replacements and deletions in equal
// thirds, a hundred of each kind to a folder that both sides hold.
void MakePair(const std::string& pair, int lines)
{
    const int third = lines / 3;
    const time_t old = 1600000000, newer = old + 3600;
    // The empty suffix comes first and creates the pair's own folder.
    for (const char* side : {"", "/src", "/dst"})
        MakeDir(pair + side);
    for (int i = 0; i < lines; ++i) {
        // With 9 lines, i from 0 to 2 are copies, 3 to 5 replacements and 6 to 8 deletions, and k
        // restarts at 0 in each group.
        const int kind = i < third ? 0 : i < 2 * third ? 1 : 2;
        const int k = kind == 0 ? i : kind == 1 ? i - third : i - 2 * third;
        char folder[32], name[32];
        // k = 250 gives folder /d0002 and name /f000250.txt. The paths below use name + 1 to skip
        // the slash and put a prefix before it, as in /newf000250.txt.
        std::snprintf(folder, sizeof folder, "/d%04d", k / 100);
        std::snprintf(name, sizeof name, "/f%06d.txt", k);
        // Made on both sides, since a folder on one side alone would be a further action beyond
        // `lines`.
        for (const char* side : {"/src", "/dst"}) {
            struct stat st;
            if (lstat((pair + side + folder).c_str(), &st) != 0)
                MakeDir(pair + side + folder);
        }
        if (kind == 0) {
            WriteFile(pair + "/src" + folder + "/new" + (name + 1), 2048, unsigned(i), newer);
        } else if (kind == 1) {
            // Source and target differ in size, in contents and by an hour in date.
            WriteFile(pair + "/src" + folder + "/chg" + (name + 1), 3000, unsigned(i), newer);
            WriteFile(pair + "/dst" + folder + "/chg" + (name + 1), 1000, unsigned(i) + 1, old);
        } else {
            WriteFile(pair + "/dst" + folder + "/old" + (name + 1), 1024, unsigned(i), old);
        }
    }
}

// State shared by Tick, the dialog responders and the final verdict. A time of -1 means not
// measured, which the parent treats as failure.
struct ResyncChild {
    int lines = 0;
    std::string work, resultFile;
    QStringList problems;
    int stage = 0;  // 0 start-up, 1 simulation, 2 re-synchronisation, 3 run, 4 done
    QElapsedTimer clock;
    double resyncMs = -1, runMs = -1;
};

void Problem(ResyncChild& c, const QString& text)
{
    // Does not stop the child by itself, but a single entry is enough for exit code 3.
    c.problems << text;
    fprintf(stderr, "velutra-bench resync child: %s\n", text.toLocal8Bit().constData());
}

std::string Pair(const ResyncChild& c, const char* which)
{
    return c.work + "/" + which;
}

// Chooses a pair in the main window, "source replaces target", with or without simulation, and presses Synchronise.
bool StartRun(ResyncChild& c, const std::string& pair, bool simulate)
{
    // The word class is needed because a function of the same name hides the type.
    class WinMain* w = WinMain();
    w->ChangeConfig(0);
    w->ActButtSource(FolderItem(FromNative(QByteArray::fromStdString(pair + "/src"))));
    w->ActButtCible(FolderItem(FromNative(QByteArray::fromStdString(pair + "/dst"))));
    w->RadGrpSyncMode->SetSelectedIndex(int(VelutraRunner::Replace));
    w->CheckBoxSimu->SetValue(simulate);
    // Reads the choices back, so a folder or tick the window refused is reported here rather than
    // timed.
    if (w->DossierSource.IsNil() || w->DossierCible.IsNil() || w->CheckBoxSimu->Value() != simulate) {
        Problem(c, QStringLiteral("the main window did not take the pair"));
        return false;
    }
    // Started just before the press, so the work done inside ActButtSync counts too.
    c.clock.start();
    w->ActButtSync();
    // The flag must be set by now: Tick takes a cleared flag as the end of the run.
    if (!app().SyncEnCours) {
        Problem(c, QStringLiteral("Synchronise started no run"));
        return false;
    }
    return true;
}

void CheckPair(ResyncChild& c, const char* which)
{
    // Holds only after real actions; a simulation leaves the two sides different.
    for (const std::string& d : CompareTrees(Pair(c, which) + "/src", Pair(c, which) + "/dst"))
        Problem(c, QStringLiteral("%1: %2").arg(QString::fromLatin1(which), QString::fromStdString(d)));
}

// Ticks every line of the simulation's log and presses the log window's Synchronise.
bool StartResync(ResyncChild& c)
{
    class WinLog* log = WinLog();
    if (log->ListBoxLog->RowCount() == 0)
        log->AfficherJournal(true);
    // Rows whose first cell is a single space are left unticked; the count below shows whether the
    // rest are the expected ones.
    for (int r = 0; r < log->ListBoxLog->RowCount(); ++r)
        if (log->ListBoxLog->CellTextAt(r, 0) != QLatin1String(" "))
            log->ListBoxLog->SetCellCheckBoxValueAt(r, 0, true);
    log->CptNbCellsCheck(true);
    // With any other number the redo and the run on pair b would not do the same work, and their
    // times could not be compared.
    if (log->NbCellsCheck != c.lines) {
        Problem(c, QStringLiteral("the simulation logged %1 lines to redo, not %2").arg(log->NbCellsCheck).arg(c.lines));
        return false;
    }
    c.clock.start();
    log->PushButtLogSync_Pressed();
    if (!app().LogSEnCours) {
        Problem(c, QStringLiteral("the log's Synchronise started nothing"));
        return false;
    }
    return true;
}

void Finish(ResyncChild& c, QTimer& poll)
{
    poll.stop();
    // Also reached after a failed start, so stage 4 alone does not mean success.
    c.stage = 4;
    // Times that were never reached are written as -1.
    if (std::FILE* f = std::fopen(c.resultFile.c_str(), "w")) {
        std::fprintf(f, "resync_ms %.6f\nrun_ms %.6f\n", c.resyncMs, c.runMs);
        std::fclose(f);
    }
    if (!DesktopApplication::Quit()) {
        // Keeps the child from hanging when Quit returns false: after 30 seconds the event loop
        // ends with code 3.
        QTimer::singleShot(30000, &app(), [&c] {
            Problem(c, QStringLiteral("the application did not quit"));
            QCoreApplication::exit(3);
        });
    }
}

// Called by the timer, it returns at once while the current stage is busy. Each stage moves
// c.stage on before starting the next action, because Finish sets 4 when that start fails and a
// later assignment would overwrite it.
void Tick(ResyncChild& c, QTimer& poll)
{
    App& a = app();
    switch (c.stage) {
    case 0:
        if (!a.DemarrageFini || !Fncts::DrapMenu)
            return;
        c.stage = 1;
        if (!StartRun(c, Pair(c, "a"), true))
            Finish(c, poll);
        return;
    case 1:
        if (a.SyncEnCours || !Fncts::DrapMenu)
            return;
        c.stage = 2;
        if (!StartResync(c))
            Finish(c, poll);
        return;
    case 2:
        if (a.LogSEnCours)
            return;
        // Read before the checks so that they are not counted. The time includes the wait for the
        // poll that notices the end, with the interval set to 1 ms.
        c.resyncMs = double(c.clock.nsecsElapsed()) / 1e6;
        if (WinMain()->NbErrRemplAnc != 0 || WinLog()->NbCellsCheck != 0)
            Problem(c, QStringLiteral("the re-synchronisation counted %1 problems and left %2 lines")
                           .arg(WinMain()->NbErrRemplAnc)
                           .arg(WinLog()->NbCellsCheck));
        CheckPair(c, "a");
        c.stage = 3;
        // Pair b is still untouched and was built like pair a, so this run has the same copies,
        // replacements and deletions to do.
        if (!StartRun(c, Pair(c, "b"), false))
            Finish(c, poll);
        return;
    case 3:
        if (a.SyncEnCours)
            return;
        c.runMs = double(c.clock.nsecsElapsed()) / 1e6;
        if (WinMain()->NbErrRemplAnc != 0)
            Problem(c, QStringLiteral("the run counted %1 problems").arg(WinMain()->NbErrRemplAnc));
        CheckPair(c, "b");
        Finish(c, poll);
        return;
    default:
        return;
    }
}

std::string SelfPath()
{
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n < 0)
        FailErrno("readlink", "/proc/self/exe");
    // readlink writes no terminator, so the length comes from n.
    return std::string(buf, size_t(n));
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // Gives 0 for an empty list, which happens when every repeat failed.
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

std::string RunResyncStep(int lines, int repeat, const std::string& dir, bool& ok)
{
    ok = true;
    std::vector<double> resync, run;
    MakeDir(dir);
    for (int r = 0; r < repeat; ++r) {
        const std::string rep = dir + "/rep" + std::to_string(r);
        const std::string home = rep + "/home";
        MakeDir(rep);
        // Parents come before their subfolders, since MakeDir creates one level only.
        for (const char* sub : {"", "/.local", "/.local/share", "/.local/state", "/.config", "/.cache"})
            MakeDir(home + sub, 0700);
        ChildSetup setup;
        setup.logPath = rep + "/velutra.log";
        // Home and XDG folders all point into the repeat's folder, so the child starts without
        // settings and leaves the user's own alone. The child refuses to start without the
        // offscreen platform.
        setup.env = {"HOME=" + home, "XDG_DATA_HOME=" + home + "/.local/share", "XDG_CONFIG_HOME=" + home + "/.config",
            "XDG_CACHE_HOME=" + home + "/.cache", "XDG_STATE_HOME=" + home + "/.local/state",
            "QT_QPA_PLATFORM=offscreen"};
        const std::string resultFile = rep + "/result";
        fprintf(stderr, "resync: repeat %d, %d lines\n", r + 1, lines);
        const RunResult child =
            RunChild({SelfPath(), "--run-resync", std::to_string(lines), rep, resultFile}, setup);
        // If the child died before writing the file, the loop reads nothing and both times stay at
        // -1.
        std::ifstream in(resultFile);
        std::string key;
        double ms = 0, resyncMs = -1, runMs = -1;
        while (in >> key >> ms)
            (key == "resync_ms" ? resyncMs : runMs) = ms;
        if (!child.ok || resyncMs < 0 || runMs < 0) {
            ok = false;
            fprintf(stderr, "*** resync repeat %d failed: %s\n%s\n", r + 1, child.error.toLocal8Bit().constData(),
                TailOfFile(setup.logPath).c_str());
        } else {
            resync.push_back(resyncMs);
            run.push_back(runMs);
        }
        // Also done after a failure, which is why the end of the log is printed before this.
        RemoveTree(rep);
    }
    char text[512];
    // A median of 600 ms over 300 lines prints as 2.000 per line. If no repeat succeeded both
    // medians are 0, and the ratio is guarded against dividing by zero.
    const double mr = Median(resync), mu = Median(run);
    std::snprintf(text, sizeof text,
        "re-synchronisation: %d ticked lines (copies, replacements, deletions in thirds), %zu of %d repeats ok\n"
        "step                      median ms   per line ms\n"
        "log re-synchronisation   %10.1f   %11.3f\n"
        "run, same actions        %10.1f   %11.3f\n"
        "re-synchronisation / run   %.2f%s\n",
        lines, resync.size(), repeat, mr, lines ? mr / lines : 0, mu, lines ? mu / lines : 0, mu > 0 ? mr / mu : 0,
        ok ? "" : "   (FAILED: see the messages above)");
    return text;
}

int RunOneResync(int argc, char** argv)
{
    // Lives on this stack frame through the whole event loop, as the timer and responder callbacks
    // refer to it.
    ResyncChild c;
    if (argc != 3 || std::atoi(argv[0]) < 3) {
        fprintf(stderr, "velutra-bench: --run-resync needs <lines (3 or more)> <work folder> <result file>\n");
        return 2;
    }
    // Rounded down to a multiple of 3 so that the thirds come out even: 100 becomes 99.
    c.lines = std::atoi(argv[0]) / 3 * 3;
    c.work = argv[1];
    c.resultFile = argv[2];
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen") {
        fprintf(stderr, "velutra-bench: --run-resync is started by the benchmark itself, with its own home\n");
        return 2;
    }
    try {
        // Built before the application starts, so making the files is in neither time.
        MakePair(Pair(c, "a"), c.lines);
        MakePair(Pair(c, "b"), c.lines);
    } catch (const std::exception& e) {
        fprintf(stderr, "velutra-bench resync child: %s\n", e.what());
        return 3;
    }
    char* appArgv[] = {const_cast<char*>("velutra"), nullptr};
    int appArgc = 1;
    Startup::Options options;
    // The process id gives each child a socket name of its own.
    options.socketName = QStringLiteral("velutra-bench-resync-%1").arg(getpid());
    QTimer* poll = nullptr;
    // Replaced by an empty function, so this window cannot open and wait for an answer.
    AppWindows().ShowModalWinInfos = [] {};
    options.onEventLoop = [&] {
        // Nobody can answer a dialog here, so the responders reply at once and record it as a
        // problem.
        MessageDialog::SetTestResponder([&c](const MessageDialog& d) {
            Problem(c, QStringLiteral("a dialog was shown: ") + d.Message());
            return 1;
        });
        SetMessageBoxTestResponder([&c](const QString& text) { Problem(c, QStringLiteral("a message box: ") + text); });
        SelectFolderDialog::SetTestResponder([&c](const SelectFolderDialog&) {
            Problem(c, QStringLiteral("a folder dialog was shown"));
            return QString();
        });
        // Made only now because it needs the application as its parent.
        poll = new QTimer(&app());
        poll->setInterval(1);
        QObject::connect(poll, &QTimer::timeout, [&c, &poll] { Tick(c, *poll); });
        poll->start();
    };
    const int code = Startup::_Main(appArgc, appArgv, options);
    // An exit code of 0 is not enough: the application may quit before stage 4, or finish with
    // problems recorded.
    const bool good = code == 0 && c.stage == 4 && c.problems.isEmpty();
    Startup::Exit(good ? 0 : 3);
}
