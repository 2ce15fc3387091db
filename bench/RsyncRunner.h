#pragma once

#include "SyncRunner.h"

// The baseline: rsync -a --delete as a child process.
class RsyncRunner : public SyncRunner {
public:
    static constexpr const char* kProgram = "/usr/bin/rsync";
    static bool Available();

    QString Name() const override { return QStringLiteral("rsync"); }
    RunResult Run(const QString& src, const QString& dst, const std::string& scratch) override;
};
