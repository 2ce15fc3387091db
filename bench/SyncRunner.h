#pragma once

#include <QString>
#include <string>
#include <vector>

// One timed synchronisation run.
struct RunResult {
    bool ok = false;
    double wallMs = 0;
    double peakMiB = 0;  // peak resident memory of the run (ru_maxrss: the largest single process)
    QString error;       // why the run failed, when ok is false
};

// A program under comparison. Mirror makes dst an exact copy of src: items only in dst are deleted,
// changed items are replaced, dates and modes are kept (rsync -a --delete; Velutra's "Source remplace Cible").
// Both folders exist when Mirror is called; dst may be empty.
class SyncRunner {
public:
    virtual ~SyncRunner() = default;
    virtual QString Name() const = 0;
    virtual RunResult Mirror(const QString& src, const QString& dst) = 0;
};

// Starts argv[0] (an absolute path) with argv, never through a shell, with stdin on /dev/null; waits for it and
// measures the wall time and the child's peak resident memory. Non-zero exit or a signal makes ok false.
RunResult RunChild(const std::vector<std::string>& argv);
