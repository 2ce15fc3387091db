/*
 * Times a set of synchronisers on one generated tree and checks what each leaves in its target.
 * Run builds the tree once, then gives each runner, in each repeat, a fresh source and an empty
 * target and takes it through the steps by way of RunStep. RunStep adds times, failures and a CSV
 * row to the shared ScenarioResult, which FormatTable later turns into medians and ratios. The
 * steps must keep their order, because each one starts from the target that the step before left
 * behind.
 */
#include "BenchRunner.h"

#include "FsUtil.h"
#include "TreeCompare.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>

namespace {

// Indexed by int(Step), so the order must follow the enum in the header.
const char* const kStepNames[kStepCount] = {"initial", "no-change", "change 1%"};

// Text beyond 511 characters is cut off by snprintf. The arguments go straight to a C variadic
// call, so a std::string must be passed as c_str().
std::string Format(const char* format, auto... args)
{
    char buf[512];
    snprintf(buf, sizeof buf, format, args...);
    return buf;
}

// The runner's name as a plain file name component.
std::string FileTag(const QString& name)
{
    // Letters and digits stay and each other byte becomes a dash, so "a b/c" gives "a-b-c" and no
    // slash can add a folder level to the target path.
    std::string tag;
    for (char c : name.toStdString())
        tag += isalnum(static_cast<unsigned char>(c)) ? c : '-';
    return tag;
}

double Median(std::vector<double> v)
{
    // Sorts its own copy, so the caller's run order is kept. The list must not be empty, which
    // callers check first. For 4, 1, 3, 2 the middle pair is 2 and 3 and the result 2.5.
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

ScenarioResult BenchRunner::Run(const TreeShape& shape, const std::string& dir) const
{
    ScenarioResult result;
    result.shape = shape;
    // Sized up front because RunStep indexes it by runner; entry r here belongs to
    // result.runners[r].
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
    // Taken before any clone exists, as the reference for the check after each runner's steps.
    const std::string basePrint = MetadataPrint(base);
    const std::string scratch = dir + "/scratch";

    // Repeats outermost, runners inside: a slow drift of the machine then weighs on every runner alike.
    for (int rep = 0; rep < repeat_; ++rep) {
        for (size_t r = 0; r < runners_.size(); ++r) {
            const std::string dst = dir + "/target-" + FileTag(result.runners[r]);
            // CloneLinked creates src itself and fails if it exists, so the clone of the previous
            // runner, already mutated, has to go first.
            RemoveTree(src);
            CloneLinked(base, src);
            // The target path depends on the runner alone, so from the second repeat on it still
            // holds the previous repeat's files.
            RemoveTree(dst);
            MakeDir(dst);
            RunStep(Step::Initial, int(r), rep, src, dst, scratch, result);
            RunStep(Step::NoChange, int(r), rep, src, dst, scratch, result);
            // Must come before the Change step, which reads mutation.deleted to know how many
            // extra items to expect. The table later shows the figures of the last call.
            result.mutation = gen.Mutate(src);
            RunStep(Step::Change, int(r), rep, src, dst, scratch, result);
            if (MetadataPrint(base) != basePrint) {
                fprintf(stderr, "\n*** %s changed files of the generated tree through the source's hard links; "
                                "later runs start from a changed tree\n\n",
                    result.runners[r].toStdString().c_str());
                // Charged to the Change step because the check runs once, after all three steps;
                // it comes on top of what RunStep counted there.
                result.steps[r][int(Step::Change)].failures++;
                result.ok = false;
            }
        }
    }
    return result;
}

void BenchRunner::RunStep(Step step, int runnerIndex, int repeatIndex, const std::string& src,
    const std::string& dst, const std::string& scratch, ScenarioResult& result) const
{
    SyncRunner& runner = *runners_[size_t(runnerIndex)];
    StepTimes& times = result.steps[size_t(runnerIndex)][int(step)];
    const std::string name = runner.Name().toStdString();
    const char* stepName = kStepNames[int(step)];

    // Each run gets an empty scratch folder. It must exist before the flush, which opens it, and
    // it lies beside src and dst, so the flush also covers what cloning and mutating left
    // unwritten.
    RemoveTree(scratch);
    MakeDir(scratch, 0700);
    FlushFileSystem(scratch);
    const RunResult run = runner.Run(QString::fromStdString(src), QString::fromStdString(dst), scratch);
    RemoveTree(scratch);
    bool verified = false;
    if (!run.ok) {
        fprintf(stderr, "\n*** FAILED: %s, %s, repeat %d: %s\n\n", name.c_str(), stepName, repeatIndex + 1,
            run.error.toStdString().c_str());
    } else {
        // A run that keeps what the source lost leaves exactly the deleted files over, and only after the change.
        const bool superset = runner.Expectation() == Expect::Superset;
        // Stays 0 unless the comparison finds items that the target holds beyond the source.
        long extras = 0;
        std::vector<std::string> diffs = CompareTrees(src, dst, 10, superset, &extras);
        // If the mutation deleted 5 files, a Superset runner must show exactly 5 extras after the
        // change: 4 means that it deleted one, 6 that something else was left over. In the other
        // steps 0 is expected.
        const long expectedExtras = superset && step == Step::Change ? result.mutation.deleted : 0;
        if (diffs.empty() && extras != expectedExtras)
            diffs.push_back("the target holds " + std::to_string(extras) + " items the source has not, expected " +
                std::to_string(expectedExtras));
        verified = diffs.empty();
        if (!verified) {
            fprintf(stderr, "\n*** MISMATCH: after %s, %s, repeat %d, the target differs from the source:\n",
                name.c_str(), stepName, repeatIndex + 1);
            for (const std::string& d : diffs)
                fprintf(stderr, "***   %s\n", d.c_str());
            fputc('\n', stderr);
        }
        // A run that ended with a wrong target still adds its times, and the failure count marks
        // it; a run that failed outright adds none.
        times.wallMs.push_back(run.wallMs);
        // A negative value means that the runner did not report this time, so this list can be
        // shorter than wallMs.
        if (run.syncMs >= 0)
            times.syncMs.push_back(run.syncMs);
        if (run.startMs >= 0)
            times.startMs.push_back(run.startMs);
        times.peakMiB = std::max(times.peakMiB, run.peakMiB);
        fprintf(stderr, "[%s] repeat %d/%d %-16s %-10s %10.1f ms %7.1f MiB %s\n", result.shape.name.c_str(),
            repeatIndex + 1, repeat_, name.c_str(), stepName, run.wallMs, run.peakMiB, verified ? "ok" : "WRONG");
    }
    if (!verified) {
        ++times.failures;
        result.ok = false;
    }
    // Failed runs get a row too, with unreported times left as empty fields. The order of the
    // values must match CsvHeader.
    result.csv += Format("%s,%s,%s,%d,%.3f,%s,%s,%.1f,%s\n", result.shape.name.c_str(), stepName, name.c_str(),
        repeatIndex + 1, run.wallMs, run.startMs >= 0 ? Format("%.3f", run.startMs).c_str() : "",
        run.syncMs >= 0 ? Format("%.3f", run.syncMs).c_str() : "", run.peakMiB,
        !run.ok ? "failed" : verified ? "ok" : "wrong");
}

std::string BenchRunner::CsvHeader()
{
    return "scenario,step,runner,repeat,wall_ms,start_ms,sync_ms,peak_mib,check\n";
}

std::string BenchRunner::FormatTable(const ScenarioResult& res)
{
    std::string out = Format("%s: %ld files in %ld folders, %.1f MiB (generated in %.1f s); "
                             "change 1%%: %ld rewritten, %ld deleted, %ld added\n",
        res.shape.name.c_str(), res.tree.files, res.tree.folders, double(res.tree.bytes) / (1 << 20),
        res.generateSeconds, res.mutation.rewritten, res.mutation.deleted, res.mutation.added);
    out += Format("%-10s  %-17s %10s %10s %10s %9s %10s %9s %8s %8s %9s  %s\n", "step", "runner", "median ms", "min ms",
        "max ms", "start ms", "sync ms", "peak MiB", "time/rs", "mem/rs", "time/best", "check");
    // Without an rsync runner this equals runners.size(), which the test below takes as "no base".
    const auto rsync = size_t(std::find(res.runners.begin(), res.runners.end(), QStringLiteral("rsync")) - res.runners.begin());
    for (int s = 0; s < kStepCount; ++s) {
        // Null when rsync is absent or has no time for this step; the two rs columns then show a
        // dash.
        const StepTimes* base = rsync < res.runners.size() && !res.steps[rsync][s].wallMs.empty() ? &res.steps[rsync][s] : nullptr;
        // The fastest of the other programs at this step: the mark every Velutra mode is held to.
        double best = -1;
        // Compares medians, not single runs, and -1 means that no such program has a time yet.
        // With medians of 120 and 90 ms best is 90, so a runner at 45 ms shows 0.50.
        for (size_t r = 0; r < res.runners.size(); ++r)
            if (!res.runners[r].startsWith(QStringLiteral("velutra")) && !res.steps[r][s].wallMs.empty()) {
                const double m = Median(res.steps[r][s].wallMs);
                best = best < 0 ? m : std::min(best, m);
            }
        for (size_t r = 0; r < res.runners.size(); ++r) {
            const StepTimes& t = res.steps[r][s];
            const std::string name = res.runners[r].toStdString();
            // No run of this step succeeded, so there is nothing to take a median of.
            if (t.wallMs.empty()) {
                out += Format("%-10s  %-17s %10s\n", kStepNames[s], name.c_str(), "failed");
                continue;
            }
            const double median = Median(t.wallMs);
            const std::string sync = t.syncMs.empty() ? "-" : Format("%.1f", Median(t.syncMs));
            const std::string startup = t.startMs.empty() ? "-" : Format("%.1f", Median(t.startMs));
            const std::string timeRatio = base ? Format("%.2f", median / Median(base->wallMs)) : "-";
            // A peak of 0 in the base would divide by zero, so it gives a dash.
            const std::string memRatio = base && base->peakMiB > 0 ? Format("%.2f", t.peakMiB / base->peakMiB) : "-";
            const std::string bestRatio = best > 0 ? Format("%.2f", median / best) : "-";
            // The number covers runs that failed as well as targets that differed, so a row can
            // show times and WRONG together.
            const std::string check = t.failures ? Format("WRONG (%d)", t.failures) : std::string("ok");
            out += Format("%-10s  %-17s %10.1f %10.1f %10.1f %9s %10s %9.1f %8s %8s %9s  %s\n", kStepNames[s],
                name.c_str(), median, *std::min_element(t.wallMs.begin(), t.wallMs.end()),
                *std::max_element(t.wallMs.begin(), t.wallMs.end()), startup.c_str(), sync.c_str(), t.peakMiB,
                timeRatio.c_str(), memRatio.c_str(), bestRatio.c_str(), check.c_str());
        }
    }
    return out;
}
