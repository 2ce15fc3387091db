/*
 * Keeps the one shared copy state, gives the main window its copy thread, shell and timer, and
 * handles the temporary items of a copy. LeaveCopyCommand replaces the shell and helper that
 * EnsureCopyMembers made, and does nothing while either is absent. Temporary folders are made and
 * temporary items removed relative to an open descriptor of the destination, not through its path.
 */
#include "fileops/CopyState.h"
#include "fileops/ReadyCopy.h"

#include "config/WinMain.h"
#include "core/Exceptions.h"
#include "core/FolderItem.h"
#include "core/MainThread.h"
#include "core/NativeName.h"
#include "core/RenameNoReplace.h"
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

Shell* MakeShellCopy(class WinMain& w) {
    Shell* shell = new Shell(&w);
    shell->SetExecuteMode(Shell::ExecuteModes::Asynchronous);
    shell->SetTimeOut(0);
    shell->Completed = [&w] { w.ShellCopy_Completed(); };
    return shell;
}

void CreateMembers(class WinMain& w) {
    // Each member is made only when absent, so a repeated call keeps the existing ones and their
    // bindings.
    if (!w.ThreadCopy) {
        w.ThreadCopy = new Thread;
        w.ThreadCopy->SetType(Thread::Types::Preemptive);
        w.ThreadCopy->SetPriority(9);
        w.ThreadCopy->Run = [&w] { w.ThreadCopy_Run(); };
    }
    if (!w.ShellCopy) w.ShellCopy = MakeShellCopy(w);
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
        // Reached even when CreateMembers throws, since the exception is swallowed above;
        // otherwise the calling thread would wait forever.
        done->set_value();
    });
    made.wait();
}

void LeaveCopyCommand(class WinMain& w, std::uint64_t run) {
    CopyState& st = TheCopyState();
    Shell* const kept = w.ShellCopy;
    {
        std::lock_guard lock(st.mutex);
        // Run 0 means no run, and a shell last taken by another run is left alone.
        if (run == 0 || st.shellRun != run || !kept || !st.shellHelper) return;
    }
    // Its end, whenever the disk lets it come, is nobody's.
    kept->Completed = [] {};
    // Without a parent, the old shell is no longer deleted along with the window.
    kept->setParent(nullptr);
    Shell* const fresh = MakeShellCopy(w);
    auto helper = std::make_unique<CopyHelper>(*fresh, st.shellHelper->Program());
    std::lock_guard lock(st.mutex);
    (void)st.shellHelper.release();
    // The release above gave up the old helper without destroying it, so this assignment deletes
    // nothing its worker may still use.
    st.shellHelper = std::move(helper);
    w.ShellCopy = fresh;
    // The old shell's Completed now does nothing, so its entries would never be ended.
    st.shellRuns.clear();
    st.shellRun = 0;
}

QString MakeCopyStaging(int folderFd, const QString& destinationFolder) {
    QString folder = destinationFolder;
    while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
    // "/a/b//" gives "/a/b/", while "/" stays "/" rather than becoming "//".
    const QString prefix = folder == QLatin1String("/") ? folder : folder + u'/';
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = TemporaryName::Make();
        // Only a name already taken leads to another attempt, up to 100; any other error throws at
        // once.
        if (::mkdirat(folderFd, name.constData(), 0700) == 0) return prefix + FromNative(name);
        if (errno != EEXIST) throw IOErrorFromErrno(errno, QStringLiteral("mkdir ") + prefix + FromNative(name));
    }
    throw IOException(QStringLiteral("no temporary name in ") + destinationFolder, EEXIST);
}

CopyFolder OpenCopyFolder(const FolderItem& folder) {
    if (folder.IsNil()) return nullptr;
    // A folder the user may write into without listing it is written into all the same.
    const int fd = ::open(folder.NativeBytes().constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return fd < 0 ? nullptr : std::make_shared<const moves::Fd>(fd);
}

// With -1, a relative call such as mkdirat fails instead of falling back to the working directory.
int FdOf(const CopyFolder& folder) { return folder ? folder->get() : -1; }

void RemoveTemporaryThere(const CopyFolder& folder, const QString& name) {
    if (folder && !name.isEmpty()) CopyHelper::RemoveTemporaryEntry(folder->get(), ToNative(name));
}
