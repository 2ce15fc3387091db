#pragma once

#include "SyncRunner.h"
#include "TreeGen.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

// The three timed steps of one repeat, in the order they run on one target.
enum class Step { Initial, NoChange, Change };
constexpr int kStepCount = 3;

struct StepTimes {
    std::vector<double> wallMs;  // one per successful run
    std::vector<double> syncMs;  // the synchronisation alone, for runners that report it
    std::vector<double> startMs; // the program's start-up, for runners that report it
    double peakMiB = 0;          // the largest over the repeats
    int failures = 0;            // runs that failed or left a target unequal to the source
};

struct ScenarioResult {
    TreeShape shape;
    TreeStats tree;
    MutationStats mutation;
    double generateSeconds = 0;
    std::vector<QString> runners;
    std::vector<std::array<StepTimes, kStepCount>> steps;  // per runner
    std::string csv;                                      // one line per run
    bool ok = true;
};

// Runs every runner through every step on one scenario's trees, repeat times, checking the target after each run.
// Per repeat and runner: src is a fresh hard-linked clone of the generated tree, dst is emptied; then
// initial copy, re-run without change, "change 1%" applied to src, re-run. So every repeat starts from the
// same state and each runner keeps one (src, dst) pair through its three steps. The generated tree's metadata
// is checked after each runner's steps: a run that wrote into the files src shares with it is reported.
class BenchRunner {
public:
    BenchRunner(const std::vector<std::unique_ptr<SyncRunner>>& runners, int repeat) : runners_(runners), repeat_(repeat) {}

    // Works in dir (which must not exist); leaves its trees there for the caller to keep or remove.
    ScenarioResult Run(const TreeShape& shape, const std::string& dir) const;

    static std::string FormatTable(const ScenarioResult& result);
    static std::string CsvHeader();

private:
    void RunStep(Step step, int runnerIndex, int repeatIndex, const std::string& src, const std::string& dst,
        const std::string& scratch, ScenarioResult& result) const;

    const std::vector<std::unique_ptr<SyncRunner>>& runners_;
    int repeat_;
};
