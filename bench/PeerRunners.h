#pragma once

#include "SyncRunner.h"

// The other synchronisers measured side by side (benchmark-only tools, never build or test dependencies).
// Each is started as a child process with an argument list, like rsync.

// unison src dst -batch -auto -silent -times: two-way, keeps dates. Its archive (what it saw last time) lives
// beside the target and is started afresh whenever the target is empty, as a new pair would be.
class UnisonRunner : public SyncRunner {
public:
    static constexpr const char* kProgram = "/usr/bin/unison";
    static bool Available();

    QString Name() const override { return QStringLiteral("unison"); }
    RunResult Run(const QString& src, const QString& dst, const std::string& scratch) override;
};

// FreeFileSync with a batch job: mirror (source replaces target), compared by date and size, deletions for
// good. A window program: it needs a display (the benchmark runs itself under xvfb-run for it).
class FreeFileSyncRunner : public SyncRunner {
public:
    static constexpr const char* kProgram = "/usr/bin/FreeFileSync";
    static bool Available();

    FreeFileSyncRunner();
    ~FreeFileSyncRunner() override;
    QString Name() const override { return QStringLiteral("freefilesync"); }
    RunResult Run(const QString& src, const QString& dst, const std::string& scratch) override;

private:
    std::string configDir_;     // the program keeps its settings there, in the real user's home
    bool configExisted_ = true; // removed at the end when this benchmark made it
};
