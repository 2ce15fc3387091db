// velutra-bench: whole synchronisation runs on generated trees, Velutra in each mode against rsync -a --delete
// (and, with --peers, Unison and FreeFileSync).

#include "BenchRunner.h"
#include "FsUtil.h"
#include "PeerRunners.h"
#include "ResyncBench.h"
#include "RsyncRunner.h"
#include "VelutraRunner.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>

namespace {

const char* const kUsage = R"(Usage: velutra-bench [options]
Synchronises generated trees with rsync -a --delete and with Velutra in each mode, and prints the times.

  --scenario NAME   many-small (or small), big-files (or large), resync, or all (default many-small,big-files)
  --files N         files per scenario (default 20000 for many-small, 2000 for big-files); for resync, the
                    ticked lines of the log (default 3000)
  --modes LIST      Velutra's modes, comma-separated: two-way, complete, replace, or all (default all)
  --repeat N        runs per step (default 3); --reps is the same
  --work DIR        folder for the trees; must be absent or empty (default: a new folder under $TMPDIR or /tmp)
  --out DIR         also write the report (.txt) and every run (.csv) into DIR
  --keep            keep the trees (DIR/<scenario>/base, src, target-<runner>) instead of removing them
  --help            this text
)";

// Holds the settings after Parse, with the values used when an option is absent. A files count of
// 0 means none was given, so each scenario falls back to its own default.
struct Options {
    std::vector<std::string> scenarios{"many-small", "big-files"};
    std::vector<VelutraRunner::Mode> modes{VelutraRunner::TwoWay, VelutraRunner::Complete, VelutraRunner::Replace};
    int files = 0;
    int repeat = 3;
    bool peers = false;
    std::string work;
    std::string out;
    bool keep = false;
};

// Exits with status 2, which keeps a bad command line apart from status 1, a benchmark that ran
// but failed. Callers rely on it not returning.
[[noreturn]] void Usage(const std::string& error)
{
    fprintf(stderr, "velutra-bench: %s\n\n%s", error.c_str(), kUsage);
    exit(2);
}

int PositiveInt(const char* text, const char* option)
{
    char* end = nullptr;
    const long v = strtol(text, &end, 10);
    // An empty text, trailing characters as in "12x", and values outside 1 to 10000000 are
    // refused. strtol clamps an overflowing number to the limit of long, so the upper bound
    // catches that too, and the cast to int cannot lose digits.
    if (*text == '\0' || *end != '\0' || v < 1 || v > 10000000)
        Usage(std::string("bad value for ") + option + ": " + text);
    return int(v);
}

// Reads the arguments from left to right, so a repeated option replaces its earlier value. The
// options without a value are dealt with first; whatever is left consumes the following argument,
// even one that starts with dashes.
Options Parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            fputs(kUsage, stdout);
            exit(0);
        }
        if (arg == "--keep") {
            o.keep = true;
            continue;
        }
        if (arg == "--peers") {
            o.peers = true;
            continue;
        }
        // Reached by a valued option in last place as well as by an unknown one there, hence the
        // wording that covers both.
        if (i + 1 >= argc)
            Usage("unknown option or missing value: " + arg);
        const char* value = argv[++i];
        if (arg == "--scenario") {
            // Drops the defaults, or the list of an earlier --scenario, before the new names are
            // collected.
            o.scenarios.clear();
            const std::string list = value;
            // Splits at commas. For "small,resync" (12 characters) the first tag ends at 5 and
            // start becomes 6; the next search finds no comma, so min gives 12, start becomes 13
            // and the loop ends. The <= lets an empty list or a trailing comma yield an empty tag,
            // which is looked up like the others.
            for (size_t start = 0; start <= list.size();) {
                const size_t comma = std::min(list.find(',', start), list.size());
                const std::string tag = list.substr(start, comma - start);
                const std::string name = tag == "small" ? "many-small" : tag == "large" ? "big-files" : tag;
                // Only receives the shape while the name is checked; main builds the real one with
                // the requested file count.
                TreeShape probe;
                // Replaces the names collected so far, while names that follow are appended:
                // "all,resync" runs resync twice.
                if (name == "all")
                    o.scenarios = {"many-small", "big-files", "many-200k", "one-folder", "resync"};
                else if (name == "resync" || TreeShape::ForScenario(name, 0, probe))
                    o.scenarios.push_back(name);
                else
                    Usage("unknown scenario: " + tag);
                start = comma + 1;
            }
        } else if (arg == "--modes") {
            o.modes.clear();
            std::string list = value;
            for (size_t start = 0; start <= list.size();) {
                const size_t comma = std::min(list.find(',', start), list.size());
                const std::string tag = list.substr(start, comma - start);
                // Filled by ModeFromTag when the tag is known; the failing branch ends in Usage,
                // so an unset mode is not added.
                VelutraRunner::Mode mode;
                if (tag == "all")
                    o.modes = {VelutraRunner::TwoWay, VelutraRunner::Complete, VelutraRunner::Replace};
                else if (VelutraRunner::ModeFromTag(tag, mode))
                    o.modes.push_back(mode);
                else
                    Usage("unknown mode: " + tag);
                start = comma + 1;
            }
        } else if (arg == "--files") {
            o.files = PositiveInt(value, "--files");
        } else if (arg == "--repeat" || arg == "--reps") {
            o.repeat = PositiveInt(value, "--repeat");
        } else if (arg == "--work") {
            o.work = value;
        } else if (arg == "--out") {
            o.out = value;
        } else {
            Usage("unknown option: " + arg);
        }
    }
    return o;
}

// Anchors a relative path to the current folder by plain joining; parts such as ".." stay in it.
// An empty path comes back unchanged.
std::string Absolute(const std::string& path)
{
    if (path.empty() || path[0] == '/')
        return path;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        FailErrno("getcwd", path);
    return std::string(cwd) + "/" + path;
}

// Returns true when the folder was created here, so it may be removed at the end.
bool PrepareWork(Options& o)
{
    if (o.work.empty()) {
        const char* tmp = getenv("TMPDIR");
        // mkdtemp writes the generated name over the six X characters in place, so the string must
        // be modifiable and holds the real folder name afterwards. An empty TMPDIR counts as
        // unset.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velutra-bench-XXXXXX";
        if (!mkdtemp(pattern.data()))
            FailErrno("mkdtemp", pattern);
        o.work = pattern;
        return true;
    }
    o.work = Absolute(o.work);
    struct stat st;
    // lstat does not follow links, so a symbolic link is refused below even when it points to an
    // empty folder.
    if (lstat(o.work.c_str(), &st) != 0) {
        MakeDir(o.work);
        return true;
    }
    // Never mix our trees with someone's files: everything made here is removed again.
    if (!S_ISDIR(st.st_mode) || !ListDir(o.work).empty())
        throw std::runtime_error("the work folder must be absent or an empty folder: " + o.work);
    // The folder was there before, so main removes only the scenario folders inside it and leaves
    // the folder itself.
    return false;
}

std::string MachineLine(const std::string& work)
{
    struct utsname u {};
    uname(&u);
    std::string cpu;
    std::ifstream info("/proc/cpuinfo");
    // Stops at the first "model name" line, since the file repeats it for each logical processor.
    // Where no such line exists, cpu stays empty and the parentheses are left out of the report.
    for (std::string line; cpu.empty() && std::getline(info, line);)
        if (line.rfind("model name", 0) == 0 && line.find(':') != std::string::npos)
            cpu = line.substr(line.find(':') + 2);
    return "machine: " + std::to_string(std::thread::hardware_concurrency()) + " cores" +
        (cpu.empty() ? "" : " (" + cpu + ")") + ", " + u.sysname + " " + u.release + " " + u.machine +
        "; work folder " + work + "; warm page cache (never dropped)\n";
}

// Both files share one base name, so a report and its runs can be paired. The local time stamp
// goes down to the second; a second report in the same second would overwrite the first.
void WriteOut(const std::string& dir, const std::string& report, const std::string& csv)
{
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0)
        MakeDir(dir);
    char stamp[32];
    const time_t now = time(nullptr);
    strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", localtime(&now));
    const std::string base = dir + "/velutra-bench-" + stamp;
    std::ofstream(base + ".txt") << report;
    std::ofstream(base + ".csv") << csv;
    fprintf(stderr, "written: %s.txt, %s.csv\n", base.c_str(), base.c_str());
}

} // namespace

// Returns 0 when every run succeeded, 1 when a run or a step failed, and 2 for a bad command line
// or a missing rsync. The two child modes return their own status and must be tested before Parse,
// which does not know their options.
int main(int argc, char** argv)
{
    // The child of one Velutra run (see VelutraRunner).
    if (argc >= 2 && std::string(argv[1]) == "--run-one")
        return RunOneSynchronisation(argc - 2, argv + 2);
    if (argc >= 2 && std::string(argv[1]) == "--run-resync")
        return RunOneResync(argc - 2, argv + 2);

    Options options = Parse(argc, argv);
    // True only for a list of exactly one entry, resync. That step is run without the runners
    // below, so rsync may then be absent.
    const bool resyncOnly = options.scenarios == std::vector<std::string>{"resync"};
    if (!resyncOnly && !RsyncRunner::Available()) {
        fprintf(stderr, "velutra-bench: %s is missing; the benchmark compares against it.\n"
                        "Install it with:  sudo apt-get install rsync\n", RsyncRunner::kProgram);
        return 2;
    }

    // The programs under comparison. rsync comes first: it is the baseline every ratio refers to.
    std::vector<std::unique_ptr<SyncRunner>> runners;
    runners.push_back(std::make_unique<RsyncRunner>());
    if (options.peers) {
        if (UnisonRunner::Available())
            runners.push_back(std::make_unique<UnisonRunner>());
        else
            fprintf(stderr, "velutra-bench: %s is missing (sudo apt-get install unison); unison is left out\n",
                UnisonRunner::kProgram);
        if (FreeFileSyncRunner::Available())
            runners.push_back(std::make_unique<FreeFileSyncRunner>());
        else
            fprintf(stderr, "velutra-bench: FreeFileSync needs %s (sudo apt-get install freefilesync) and a display "
                            "(run under xvfb-run -a); it is left out\n",
                FreeFileSyncRunner::kProgram);
    }
    // Each mode is a runner of its own, in the order given, and so is compared as a separate
    // program.
    for (VelutraRunner::Mode mode : options.modes)
        runners.push_back(std::make_unique<VelutraRunner>(mode));

    // These three live outside the try block because the cleanup and the exit status need them
    // after an exception as well.
    bool created = false;
    bool ok = true;
    std::vector<std::string> made;
    try {
        created = PrepareWork(options);
        std::string report = MachineLine(options.work), csv = BenchRunner::CsvHeader();
        const BenchRunner bench(runners, options.repeat);
        for (const std::string& name : options.scenarios) {
            if (name == "resync") {
                // Noted before the step starts, so that a step that throws halfway still has its
                // folder removed at the end.
                made.push_back(options.work + "/" + name);
                bool stepOk = true;
                // The resync step adds to the text report only; it contributes no rows to the CSV.
                report += "\n" + RunResyncStep(options.files ? options.files : 3000, options.repeat, made.back(), stepOk);
                ok = ok && stepOk;
                if (!options.keep)
                    RemoveTree(made.back());
                continue;
            }
            TreeShape shape;
            // The result can be ignored because Parse accepted the name with the same function.
            TreeShape::ForScenario(name, options.files, shape);
            made.push_back(options.work + "/" + name);
            const ScenarioResult result = bench.Run(shape, made.back());
            report += "\n" + BenchRunner::FormatTable(result);
            csv += result.csv;
            // A failure is remembered but does not stop the remaining scenarios.
            ok = ok && result.ok;
            // Removing each scenario's trees before the next one starts keeps the disk space
            // needed down to that of the largest scenario.
            if (!options.keep)
                RemoveTree(made.back());
        }
        fputs(("\n" + report).c_str(), stdout);
        if (!options.out.empty())
            WriteOut(Absolute(options.out), report, csv);
        // Printed after the report has been written out, so the warning appears on the console and
        // not in the .txt file.
        if (!ok)
            fputs("\n*** Some runs failed or left a target unequal to its source: see the messages above.\n", stdout);
    } catch (const std::exception& e) {
        fprintf(stderr, "velutra-bench: %s\n", e.what());
        ok = false;
    }

    if (options.keep) {
        fprintf(stderr, "trees kept in %s\n", options.work.c_str());
    } else {
        // After a normal run the scenario folders are already gone and this pass matters for a run
        // cut short by an exception. An error here is reported without changing the exit status.
        try {
            for (const std::string& dir : made)
                RemoveTree(dir);
            if (created)
                RemoveTree(options.work);
        } catch (const std::exception& e) {
            fprintf(stderr, "velutra-bench: cleaning up: %s\n", e.what());
        }
    }
    return ok ? 0 : 1;
}
