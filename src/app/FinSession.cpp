#include "app/FinSession.h"

#include "app/App.h"
#include "app/Windows.h"
#include "framework/DesktopSegmentedButton.h"
#include "framework/DesktopWindow.h"
#include "helpers/Fncts.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSessionManager>
#include <utility>
#include <vector>

namespace {

struct Entry {
    QPointer<DesktopWindow> window;
    const bool* modal;
    std::function<void()> closeAsCancel;
};

std::vector<Entry>& entries() {
    static std::vector<Entry> list;
    return list;
}

std::function<void()>& testSave() {
    static std::function<void()> f;
    return f;
}

// The segment of the main window that shows the log window.
bool logShown() {
    DesktopWindow* main = AppWindows().WinMain ? AppWindows().WinMain() : nullptr;
    auto* seg = main ? main->Find<DesktopSegmentedButton>(QStringLiteral("SegButtAffLog")) : nullptr;
    return seg && seg->SegmentCount() > 0 && seg->SegmentAt(0).Selected();
}

// The preferences file as the quit writes it. The session manager ends the program itself, so
// nothing here quits; a run in progress or a quit already under way keeps its own course.
void save() {
    if (testSave()) {
        testSave()();
        return;
    }
    App& a = app();
    if (!Fncts::AinitProg || a.DrapOkQuit || a.DragDropOuv || a.SyncEnCours || a.LogSEnCours) return;
    a.PrefsSauver(logShown());
}

}  // namespace

namespace FinSession {

void Connecter(DesktopWindow* window, const bool& drapMovableModal, std::function<void()> closeAsCancel) {
    std::vector<Entry>& list = entries();
    std::erase_if(list, [](const Entry& e) { return !e.window; });
    list.push_back({window, &drapMovableModal, std::move(closeAsCancel)});
#ifndef QT_NO_SESSIONMANAGER
    static bool connected = false;
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!connected && gui) {
        connected = true;
        QObject::connect(gui, &QGuiApplication::commitDataRequest, gui, [](QSessionManager&) { Declencher(); });
    }
#endif
}

void Declencher() {
    if (FermerModales()) save();
}

bool FermerModales() {
    bool closed = false;
    // A copy: closing may register nothing, but a window may go away meanwhile.
    const std::vector<Entry> list = entries();
    for (const Entry& e : list) {
        if (!e.window || !*e.modal) continue;
        e.closeAsCancel();
        closed = true;
    }
    return closed;
}

void SetSauverForTests(std::function<void()> save) { testSave() = std::move(save); }

}  // namespace FinSession
