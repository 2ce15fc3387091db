#pragma once

#include <QString>
#include <functional>

// The program's start-up, from the process entry to the event loop.
namespace Startup {

struct Options {
    // Name of the local socket that joins later launches to this one (empty: the per-user default).
    QString socketName;
    // Called once the event loop runs (tests drive the started application from there).
    std::function<void()> onEventLoop;
    // The program refuses to start without its resources (tests and tools point to theirs).
    bool requireResources = false;
    // Quits through the closing sequence as soon as start-up has finished, the first launch's
    // About window left out (for checks of an installed copy).
    bool quitWhenStarted = false;
};

// Why the program cannot start with the resources it finds, naming where it looked; empty when
// they are there.
QString MissingResources();

// Runs the whole start-up and the event loop; returns the process's exit code. A launch that
// finds the application already running hands its file arguments over and returns 0 at once.
int _Main(int argc, char** argv, const Options& options = {});

// Ends the process with code once _Main has returned: its windows are closed and its files on the
// disk; what is left (freeing memory, the libraries' own tidying) the system does at once.
[[noreturn]] void Exit(int code);

void _EarlyStartup(int& argc, char** argv);
void _InitFileTypes();
void _NewAppInstance(int& argc, char** argv);
void _ApplicationAddMenuHandlers();
void _LateStartup();
void _MakeDefaultView();

// The names of the handled menu items, in the order of binding.
const QStringList& HandledMenuItems();

}  // namespace Startup
