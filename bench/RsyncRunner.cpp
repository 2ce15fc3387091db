#include "RsyncRunner.h"

#include <unistd.h>

bool RsyncRunner::Available()
{
    return access(kProgram, X_OK) == 0;
}

RunResult RsyncRunner::Mirror(const QString& src, const QString& dst)
{
    // Trailing slashes: copy the folders' contents, not the folders into each other.
    return RunChild({kProgram, "-a", "--delete", "--", src.toStdString() + "/", dst.toStdString() + "/"});
}
