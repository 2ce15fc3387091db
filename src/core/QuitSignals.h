#pragma once

#include <functional>

// SIGTERM (the session's end, a shutdown), SIGHUP and SIGINT ask the program to quit. The
// handler only writes to a pipe; the main thread's event loop reads it and calls `quit` there.
// After the first of them each takes its default action again, so a second one ends the
// process at once.
namespace QuitSignals {

// Call once, on the main thread, before the event loop runs.
void Install(std::function<void()> quit);

}  // namespace QuitSignals
