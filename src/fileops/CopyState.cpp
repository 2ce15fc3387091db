#include "fileops/CopyState.h"

#include "config/WinMain.h"
#include "core/Exceptions.h"
#include "core/FolderItem.h"
#include "core/MainThread.h"
#include "core/NativeName.h"
#include "core/Shell.h"
#include "core/TemporaryName.h"
#include "core/Thread.h"
#include "core/Timer.h"
#include "system/CopyHelper.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <future>

CopyState& TheCopyState() {
    static CopyState state;
    return state;
}

namespace {

void CreateMembers(class WinMain& w) {
    if (!w.ThreadCopy) {
        w.ThreadCopy = new Thread;
        w.ThreadCopy->SetType(Thread::Types::Preemptive);
        w.ThreadCopy->SetPriority(9);
        w.ThreadCopy->Run = [&w] { w.ThreadCopy_Run(); };
    }
    if (!w.ShellCopy) {
        w.ShellCopy = new Shell(&w);
        w.ShellCopy->SetExecuteMode(Shell::ExecuteModes::Asynchronous);
        w.ShellCopy->SetTimeOut(0);
        w.ShellCopy->Completed = [&w] { w.ShellCopy_Completed(); };
    }
    if (!w.TimerFinThShCopy) {
        w.TimerFinThShCopy = new Timer(&w);
        // A completion is served as soon as the event loop runs: no per-copy latency.
        w.TimerFinThShCopy->SetPeriod(0);
        w.TimerFinThShCopy->Action = [&w] { w.TimerFinThShCopy_Action(); };
    }
    CopyState& st = TheCopyState();
    if (!st.shellHelper) st.shellHelper = std::make_unique<CopyHelper>(*w.ShellCopy);
}

}  // namespace

void EnsureCopyMembers(class WinMain& w) {
    if (w.ThreadCopy && w.ShellCopy && w.TimerFinThShCopy && TheCopyState().shellHelper) return;
    if (IsMainThread()) {
        CreateMembers(w);
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> made = done->get_future();
    PostToMainThread([&w, done] {
        try {
            CreateMembers(w);
        } catch (...) {
        }
        done->set_value();
    });
    made.wait();
}

void SetCopyLogSyncTimer(Timer* timer) { TheCopyState().logSyncTimer = timer; }

QString MakeCopyStaging(const QString& destinationFolder) {
    QString folder = destinationFolder;
    while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
    const QString prefix = folder == QLatin1String("/") ? folder : folder + u'/';
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = prefix + FromNative(TemporaryName::Make());
        if (::mkdir(ToNative(path).constData(), 0700) == 0) return path;
        if (errno != EEXIST) throw IOErrorFromErrno(errno, QStringLiteral("mkdir ") + path);
    }
    throw IOException(QStringLiteral("no temporary name in ") + destinationFolder, EEXIST);
}

void RemoveCopyStaging(const QString& staging) {
    if (!staging.isEmpty()) CopyHelper::RemoveTemporaryTree(ToNative(staging));
}
