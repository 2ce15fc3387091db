#pragma once

#include "SyncRunner.h"

// Velutra's whole run path: each run is a child process (this program started again with --run-one) that
// starts the application offscreen, chooses the two folders and the mode in the main window and presses
// Synchronise, then quits when the run has ended. The child's home, data and configuration folders lie in the
// run's scratch folder, so preferences, logs and trash never touch the user's.
class VelutraRunner : public SyncRunner {
public:
    // The rows of the main window's mode control.
    enum Mode { TwoWay = 0, Complete = 1, Replace = 2 };
    static constexpr int kModeCount = 3;

    explicit VelutraRunner(Mode mode) : mode_(mode) {}

    // "two-way", "complete", "replace".
    static const char* ModeTag(Mode mode);
    static bool ModeFromTag(const std::string& tag, Mode& mode);

    QString Name() const override;
    Expect Expectation() const override { return mode_ == Complete ? Expect::Superset : Expect::Same; }
    RunResult Run(const QString& src, const QString& dst, const std::string& scratch) override;

private:
    Mode mode_;
};

// The child's side: argv holds <mode tag> <source> <target> <result file> (what follows --run-one).
// Returns the process's exit code: 0 only when the run started, ended, and asked nothing.
int RunOneSynchronisation(int argc, char** argv);
