#include "app/FinSession.h"

#include "app/App.h"
#include "framework/DesktopApplication.h"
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

void save() {
    if (testSave()) {
        testSave()();
        return;
    }
    const App& a = app();
    if (a.DrapOkQuit || a.SyncEnCours || a.LogSEnCours || Fncts::DrapDiagBox) return;
    // The program's own quit: the main window saves the preferences on its way out.
    DesktopApplication::Quit();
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
    bool closed = false;
    // A copy: closing may register nothing, but a window may go away meanwhile.
    const std::vector<Entry> list = entries();
    for (const Entry& e : list) {
        if (!e.window || !*e.modal) continue;
        e.closeAsCancel();
        closed = true;
    }
    if (closed) save();
}

void SetSauverForTests(std::function<void()> save) { testSave() = std::move(save); }

}  // namespace FinSession
