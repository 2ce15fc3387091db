#include "VelutraRunner.h"

#include "FsUtil.h"

#include <climits>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace {

const char* const kModeTags[VelutraRunner::kModeCount] = {"two-way", "complete", "replace"};

// The program's own path, for its children. A rebuild during a long benchmark replaces the file: the kernel then
// names the old one "<path> (deleted)", and the children start the new file at the same path.
std::string SelfPath()
{
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n < 0)
        FailErrno("readlink", "/proc/self/exe");
    std::string path(buf, size_t(n));
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    return path;
}

} // namespace

const char* VelutraRunner::ModeTag(Mode mode)
{
    return kModeTags[int(mode)];
}

bool VelutraRunner::ModeFromTag(const std::string& tag, Mode& mode)
{
    for (int m = 0; m < kModeCount; ++m) {
        if (tag == kModeTags[m]) {
            mode = Mode(m);
            return true;
        }
    }
    return false;
}

QString VelutraRunner::Name() const
{
    return QStringLiteral("velutra ") + QString::fromLatin1(ModeTag(mode_));
}

RunResult VelutraRunner::Run(const QString& src, const QString& dst, const std::string& scratch)
{
    // A home of its own: preferences, the data folder and the home trash all land in the scratch folder, on the
    // trees' file system (the child refuses to run otherwise, so no volume trash is ever chosen).
    const std::string home = scratch + "/home";
    for (const char* sub : {"", "/.local", "/.local/share", "/.local/state", "/.config", "/.cache"})
        MakeDir(home + sub, 0700);
    ChildSetup setup;
    setup.logPath = scratch + "/velutra.log";
    setup.env = {"HOME=" + home, "XDG_DATA_HOME=" + home + "/.local/share", "XDG_CONFIG_HOME=" + home + "/.config",
        "XDG_CACHE_HOME=" + home + "/.cache", "XDG_STATE_HOME=" + home + "/.local/state", "QT_QPA_PLATFORM=offscreen"};
    const std::string resultFile = scratch + "/result";
    // Made here, empty: the child only writes into it, so making (or emptying) a file is not timed with it.
    std::ofstream{resultFile};
    RunResult result = RunChild({SelfPath(), "--run-one", ModeTag(mode_), src.toStdString(), dst.toStdString(),
                                    resultFile},
        setup);
    std::ifstream in(resultFile);
    std::string key;
    double ms = 0;
    while (in >> key >> ms) {
        if (key == "sync_ms")
            result.syncMs = ms;
        else if (key == "start_ms")
            result.startMs = ms;
    }
    if (result.syncMs < 0 && result.ok) {
        result.ok = false;
        result.error = QStringLiteral("the child wrote no result");
    }
    return result;
}
