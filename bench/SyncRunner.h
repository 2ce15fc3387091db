#pragma once

#include <QString>
#include <string>
#include <vector>

// One timed synchronisation run.
struct RunResult {
    bool ok = false;
    double wallMs = 0;
    double syncMs = -1;  // the synchronisation alone, when the runner can tell it apart from start and quit
    double startMs = -1; // the program's start-up before the synchronisation, when the runner can tell
    double peakMiB = 0;  // peak resident memory of the run (ru_maxrss: the largest single process)
    QString error;       // why the run failed, when ok is false
};

// What a run must leave behind, checked by the benchmark after every run.
enum class Expect {
    Same,      // dst is an exact copy of src (src may have gained items: a two-way run copies back)
    Superset,  // every item of src is in dst, equal; dst keeps items src no longer has
};

// A program under comparison, synchronising src into dst in one way of its own.
// Both folders exist when Run is called; dst may be empty. scratch is an empty folder on the same file system
// the runner may use for its own files (logs, a home folder); the benchmark removes it after the run.
class SyncRunner {
public:
    virtual ~SyncRunner() = default;
    virtual QString Name() const = 0;
    virtual Expect Expectation() const { return Expect::Same; }
    virtual RunResult Run(const QString& src, const QString& dst, const std::string& scratch) = 0;
};

// How a child process is started.
struct ChildSetup {
    std::vector<std::string> env;  // "NAME=value" entries replacing or adding to the inherited environment
    std::string logPath;           // when set, the child's stdout and stderr go to this file (created or emptied)
};

// Starts argv[0] (an absolute path) with argv, never through a shell, with stdin on /dev/null; waits for it and
// measures the wall time and the child's peak resident memory. Non-zero exit or a signal makes ok false.
RunResult RunChild(const std::vector<std::string>& argv, const ChildSetup& setup = {});

// The last lines of a text file (a child's log), for an error message.
std::string TailOfFile(const std::string& path, int lines = 15);
