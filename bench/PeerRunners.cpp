/*
 * Drives two external synchronisers, unison and FreeFileSync, as child processes. Each Run
 * prepares what its program needs, an archive folder or a job file, points the log into scratch
 * and leaves starting and measuring to RunChild. State that outlives a single run is kept outside
 * scratch: unison's archive beside the target, FreeFileSync's settings in the user's home.
 */
#include "PeerRunners.h"

#include "FsUtil.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Exists(const std::string& path)
{
    // lstat makes a dangling link count as present; a failure of any kind counts as absent.
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::string XmlEscaped(const std::string& text)
{
    // Works in one pass over the input, so the ampersand of a replacement is not escaped again. It
    // suits element text and attributes in double quotes; an apostrophe stays as it is.
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

bool UnisonRunner::Available()
{
    return access(kProgram, X_OK) == 0;
}

RunResult UnisonRunner::Run(const QString& src, const QString& dst, const std::string& scratch)
{
    const std::string target = dst.toStdString();
    const std::string archive = target + ".unison";
    // A stale archive facing an empty target would read as "everything deleted there".
    if (ListDir(target).empty())
        RemoveTree(archive);
    // Missing on the initial copy, because the empty target just had it removed. The later steps
    // find a filled target and keep the archive, so unison can compare with what it saw before.
    if (!Exists(archive))
        MakeDir(archive, 0700);
    ChildSetup setup;
    setup.logPath = scratch + "/unison.log";
    setup.env = {"UNISON=" + archive};
    return RunChild({kProgram, src.toStdString(), target, "-batch", "-auto", "-silent", "-times"}, setup);
}

bool FreeFileSyncRunner::Available()
{
    return access(kProgram, X_OK) == 0 && getenv("DISPLAY") != nullptr;
}

FreeFileSyncRunner::FreeFileSyncRunner()
{
    // It takes its settings folder from the password database, not from $HOME.
    if (const passwd* pw = getpwuid(getuid())) {
        // With no password entry configDir_ stays empty and configExisted_ true, and the
        // destructor then removes nothing.
        configDir_ = std::string(pw->pw_dir) + "/.config/FreeFileSync";
        // Must be recorded before the first run, which may create the folder.
        configExisted_ = Exists(configDir_);
    }
}

FreeFileSyncRunner::~FreeFileSyncRunner()
{
    if (!configExisted_ && !configDir_.empty()) {
        // An exception leaving a destructor would end the program, so a failed removal is ignored.
        try {
            RemoveTree(configDir_);
        } catch (...) {
        }
    }
}

RunResult FreeFileSyncRunner::Run(const QString& src, const QString& dst, const std::string& scratch)
{
    const std::string job = scratch + "/job.ffs_batch", logs = scratch + "/logs";
    // Fails if the folder exists, so each run needs a fresh scratch.
    MakeDir(logs);
    // Errors cancel the job, so nothing waits for a click on a screen nobody sees.
    std::ofstream(job) << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                          "<FreeFileSync XmlType=\"BATCH\" XmlFormat=\"17\">\n"
                          "  <Compare><Variant>TimeAndSize</Variant><Symlinks>Exclude</Symlinks><IgnoreTimeShift/></Compare>\n"
                          "  <Synchronize><Variant>Mirror</Variant><DetectMovedFiles>false</DetectMovedFiles>"
                          "<DeletionPolicy>Permanent</DeletionPolicy><VersioningFolder Style=\"Replace\"/></Synchronize>\n"
                          "  <Filter><Include><Item>*</Item></Include><Exclude/><TimeSpan Type=\"None\">0</TimeSpan>"
                          "<SizeMin Unit=\"None\">0</SizeMin><SizeMax Unit=\"None\">0</SizeMax></Filter>\n"
                          "  <FolderPairs><Pair><Left>"
                       << XmlEscaped(src.toStdString()) << "</Left><Right>" << XmlEscaped(dst.toStdString())
                       << "</Right></Pair></FolderPairs>\n"
                          "  <Errors Ignore=\"false\" Retry=\"0\" Delay=\"5\"/>\n"
                          "  <PostSyncCommand Condition=\"Completion\"/>\n"
                          "  <LogFolder>"
                       << XmlEscaped(logs)
                       << "</LogFolder>\n"
                          "  <EmailNotification Email=\"\" Condition=\"Always\"/>\n"
                          "  <Batch><ProgressDialog Minimized=\"true\" AutoClose=\"true\"/><ErrorDialog>Cancel</ErrorDialog>"
                          "<PostSyncAction>None</PostSyncAction></Batch>\n"
                          "</FreeFileSync>\n";
    // The temporary stream above closed at the end of its statement, so the job file is complete
    // before the child reads it.
    ChildSetup setup;
    setup.logPath = scratch + "/freefilesync.log";
    return RunChild({kProgram, job}, setup);
}
