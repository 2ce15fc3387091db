#include "config/WinMain.h"

#include "app/App.h"
#include "app/Windows.h"
#include "framework/DesktopButton.h"
#include "framework/DesktopCheckBox.h"
#include "framework/DesktopLabel.h"
#include "framework/DesktopMenuItem.h"
#include "core/Exceptions.h"
#include "framework/DesktopPopupMenu.h"
#include "framework/DesktopRadioGroup.h"
#include "framework/DesktopSegmentedButton.h"
#include "framework/DesktopTextField.h"
#include "control/RunControl.h"
#include "core/MainThread.h"
#include "core/Thread.h"
#include "core/Timer.h"
#include "core/URLConnection.h"
#include "helpers/Fncts.h"
#include "log/WinLog.h"
#include "system/DiskQuery.h"
#include "texts/Localisation.h"
#include "texts/MenuBar1.h"

#include <QPointer>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

WinMain::WinMain() {
    Layout();
    CreateControls();

    Activated = [this] { Event_Activated(); };
    CancelClosing = [this](bool appQuitting) { return Event_CancelClosing(appQuitting); };
    KeyDown = [this](const QString& key) { return Event_KeyDown(key); };
    Moved = [this] { Event_Moved(); };
    Resized = [this] { Event_Resized(); };
    Minimized = [this] { Event_Minimized(); };
    Restored = [this] { Event_Restored(); };
    // Closing the main window ends the program.
    Closing = [] { PostToMainThread([] { DesktopApplication::Quit(); }); };

    // The kernel flags the mount table (POLLPRI) when a disk is plugged in or out: a side waiting
    // for its disk comes back without the user choosing it again.
    const int mounts = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (mounts >= 0) {
        auto* watch = new QSocketNotifier(mounts, QSocketNotifier::Exception, this);
        connect(watch, &QSocketNotifier::activated, this, [this, mounts] {
            // The flag stays up for this descriptor until the table is read through it again.
            char buffer[16384];
            if (::lseek(mounts, 0, SEEK_SET) == 0)
                while (::read(mounts, buffer, sizeof buffer) > 0) {
                }
            RevoirDisques();
        });
        connect(watch, &QObject::destroyed, [mounts] { ::close(mounts); });
    }
    // A disk that had not answered answers, or its deadline passes: its side is looked at again, and
    // a run that waits for it goes on.
    DiskQuery::SetOnChange([window = QPointer<class WinMain>(this)] {
        if (!window) return;
        RunControl::ServeHeld(*window);
        window->RevoirDisques();
        if (class WinLog* log = RunControl::ExistingLog()) log->FollowSilentDisk();
    });
}

WinMain::~WinMain() {
    // A thread that still waits on a disk that no longer answers cannot be joined: it is left to
    // the end of the process.
    for (Thread* thread : {ThreadSync, ThreadCopy})
        if (thread && thread->ThreadState() == Thread::ThreadStates::NotRunning) delete thread;
}

DesktopLabel* WinMain::LabBlockUI(std::int64_t index) const {
    if (index < 0 || index >= std::int64_t(LabBlockUISet.size()))
        throw OutOfBoundsException(QStringLiteral("LabBlockUI(%1)").arg(index));
    return LabBlockUISet[size_t(index)];
}

class WinMain* WinMain() {
    static QPointer<class WinMain> instance;
    if (!instance) {
        instance = new class WinMain;
        instance->Event_Opening();
    }
    return instance.data();
}

void LinkWinMain(AppWindowLinks& links) {
    links.WinMain = [] { return static_cast<DesktopWindow*>(WinMain()); };
    links.DrapSyncEnab = [] { return WinMain()->SyncPressable(); };
    links.ActButtSource = [](const FolderItem& item) { WinMain()->ActButtSource(item); };
    links.ActButtCible = [](const FolderItem& item) { WinMain()->ActButtCible(item); };
    links.ActButtSync = [] { WinMain()->ActButtSync(); };
    links.FaireArretUrg = [] { WinMain()->FaireArretUrg(); };
    links.QuitOnSignal = [] { WinMain()->QuitOnSignal(); };
    links.SendVerMaJ = [](const QString& method, const QString& url, int timeout) {
        WinMain()->URLCnctVerMaJ->Send(method, url, timeout);
    };
    links.TimerAddTxtTrash = [] { return WinMain()->TimerAddTxtTrash; };
}
