#include "BenchRunner.h"

#include "FsUtil.h"
#include "TreeCompare.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>

namespace {

const char* const kStepNames[kStepCount] = {"initial", "no-change", "change 1%"};

std::string Format(const char* format, auto... args)
{
    char buf[512];
    snprintf(buf, sizeof buf, format, args...);
    return buf;
}

// The runner's name as a plain file name component.
std::string FileTag(const QString& name)
{
    std::string tag;
    for (char c : name.toStdString())
        tag += isalnum(static_cast<unsigned char>(c)) ? c : '-';
    return tag;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

ScenarioResult BenchRunner::Run(const TreeSpec& shape, const std::string& dir) const
{
    ScenarioResult result;
    result.shape = shape;
    result.steps.resize(runners_.size());
    for (const auto& runner : runners_)
        result.runners.push_back(runner->Name());

    MakeDir(dir);
    const std::string base = dir + "/base", src = dir + "/src";
    const TreeGen gen(shape);
    fprintf(stderr, "[%s] generating %d files in %d folders...\n", shape.name.c_str(), shape.files, shape.folders);
    const auto start = std::chrono::steady_clock::now();
    result.tree = gen.Generate(base);
    result.generateSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // Repeats outermost, runners inside: a slow drift of the machine then weighs on every runner alike.
    for (int rep = 0; rep < repeat_; ++rep) {
        for (size_t r = 0; r < runners_.size(); ++r) {
            const std::string dst = dir + "/target-" + FileTag(result.runners[r]);
            RemoveTree(src);
            CloneLinked(base, src);
            RemoveTree(dst);
            MakeDir(dst);
            RunStep(Step::Initial, int(r), rep, src, dst, result);
            RunStep(Step::NoChange, int(r), rep, src, dst, result);
            result.mutation = gen.Mutate(src);
            RunStep(Step::Change, int(r), rep, src, dst, result);
        }
    }
    return result;
}

void BenchRunner::RunStep(Step step, int runnerIndex, int repeatIndex, const std::string& src,
    const std::string& dst, ScenarioResult& result) const
{
    SyncRunner& runner = *runners_[size_t(runnerIndex)];
    StepTimes& times = result.steps[size_t(runnerIndex)][int(step)];
    const std::string name = runner.Name().toStdString();
    const char* stepName = kStepNames[int(step)];

    const RunResult run = runner.Mirror(QString::fromStdString(src), QString::fromStdString(dst));
    bool verified = false;
    if (!run.ok) {
        fprintf(stderr, "\n*** FAILED: %s, %s, repeat %d: %s\n\n", name.c_str(), stepName, repeatIndex + 1,
            run.error.toStdString().c_str());
    } else {
        const std::vector<std::string> diffs = CompareTrees(src, dst);
        verified = diffs.empty();
        if (!verified) {
            fprintf(stderr, "\n*** MISMATCH: after %s, %s, repeat %d, the target differs from the source:\n",
                name.c_str(), stepName, repeatIndex + 1);
            for (const std::string& d : diffs)
                fprintf(stderr, "***   %s\n", d.c_str());
            fputc('\n', stderr);
        }
        times.wallMs.push_back(run.wallMs);
        times.peakMiB = std::max(times.peakMiB, run.peakMiB);
        fprintf(stderr, "[%s] repeat %d/%d %-10s %-10s %10.1f ms %s\n", result.shape.name.c_str(), repeatIndex + 1,
            repeat_, name.c_str(), stepName, run.wallMs, verified ? "ok" : "WRONG");
    }
    if (!verified) {
        ++times.failures;
        result.ok = false;
    }
    result.csv += Format("%s,%s,%s,%d,%.3f,%.1f,%s\n", result.shape.name.c_str(), stepName, name.c_str(),
        repeatIndex + 1, run.wallMs, run.peakMiB, !run.ok ? "failed" : verified ? "ok" : "wrong");
}

std::string BenchRunner::CsvHeader()
{
    return "scenario,step,runner,repeat,wall_ms,peak_mib,check\n";
}

std::string BenchRunner::FormatTable(const ScenarioResult& res)
{
    std::string out = Format("%s: %ld files in %ld folders, %.1f MiB (generated in %.1f s); "
                             "change 1%%: %ld rewritten, %ld deleted, %ld added\n",
        res.shape.name.c_str(), res.tree.files, res.tree.folders, double(res.tree.bytes) / (1 << 20),
        res.generateSeconds, res.mutation.rewritten, res.mutation.deleted, res.mutation.added);
    out += Format("%-10s  %-12s %10s %10s %10s %9s %9s  %s\n", "step", "runner", "median ms", "min ms", "max ms",
        "peak MiB", "vs rsync", "check");
    const auto rsync = std::find(res.runners.begin(), res.runners.end(), QStringLiteral("rsync")) - res.runners.begin();
    for (int s = 0; s < kStepCount; ++s) {
        for (size_t r = 0; r < res.runners.size(); ++r) {
            const StepTimes& t = res.steps[r][s];
            const std::string name = res.runners[r].toStdString();
            if (t.wallMs.empty()) {
                out += Format("%-10s  %-12s %10s\n", kStepNames[s], name.c_str(), "failed");
                continue;
            }
            const double median = Median(t.wallMs);
            std::string ratio = "-";
            if (size_t(rsync) < res.runners.size() && !res.steps[size_t(rsync)][s].wallMs.empty())
                ratio = Format("%.2f", median / Median(res.steps[size_t(rsync)][s].wallMs));
            const std::string check = t.failures ? Format("WRONG (%d)", t.failures) : std::string("ok");
            out += Format("%-10s  %-12s %10.1f %10.1f %10.1f %9.1f %9s  %s\n", kStepNames[s], name.c_str(), median,
                *std::min_element(t.wallMs.begin(), t.wallMs.end()), *std::max_element(t.wallMs.begin(), t.wallMs.end()),
                t.peakMiB, ratio.c_str(), check.c_str());
        }
    }
    return out;
}
