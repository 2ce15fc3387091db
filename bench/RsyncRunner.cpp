#include "RsyncRunner.h"

#include <unistd.h>

bool RsyncRunner::Available()
{
    return access(kProgram, X_OK) == 0;
}

RunResult RsyncRunner::Run(const QString& src, const QString& dst, const std::string& scratch)
{
    ChildSetup setup;
    setup.logPath = scratch + "/rsync.log";
    // Trailing slashes: copy the folders' contents, not the folders into each other.
    return RunChild({kProgram, "-a", "--delete", "--", src.toStdString() + "/", dst.toStdString() + "/"}, setup);
}
