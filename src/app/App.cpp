/*
 * Turns process-wide events into calls on the windows and changes to the state kept in the
 * application object. The constructor publishes the instance that app() hands out and hooks
 * activation and menu selection to the Event_ methods; the destructor withdraws the menu hook and
 * the pointer. Items opened from outside are queued in EltsDragDrop, and a single-shot timer is
 * armed after them. Event_Opening must build the encoding table before it first reaches the main
 * window.
 */
#include "app/App.h"

#include "app/Windows.h"
#include "framework/DesktopMenuBar.h"
#include "framework/DesktopSegmentedButton.h"
#include "framework/DesktopWindow.h"
#include "core/Exceptions.h"
#include "framework/MessageBox.h"
#include "core/Timer.h"
#include "helpers/Fncts.h"
#include "framework/Graphics.h"  // Picture.h needs it complete
#include "texts/BundleResources.h"
#include "texts/MenuBar1.h"

#include <QEvent>
#include <QGuiApplication>

namespace {
App* g_app = nullptr;
}  // namespace

App& app() {
    if (!g_app) throw NilObjectException(QStringLiteral("App"));
    return *g_app;
}

App::App(int& argc, char** argv) : DesktopApplication(argc, argv) {
    g_app = this;
    QObject::connect(this, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive) {
            Event_Activated();
        } else {
            // Every state other than active lands here, so hidden and suspended count as being in
            // the background too.
            Event_Deactivated();
        }
    });
    // Enabling is recomputed before a menu opens and before any shortcut is dispatched.
    DesktopApplication::MenuBarSelected = [this] { Event_MenuBarSelected(); };
}

App::~App() {
    // The hook captures this, so it must not outlive the object.
    DesktopApplication::MenuBarSelected = nullptr;
    if (g_app == this) g_app = nullptr;
}

void App::Constructor() {}

DesktopMenuItem* App::MenuItem(const QString& name) {
    DesktopMenuBar* bar = DesktopApplication::MenuBar();
    DesktopMenuItem* item = bar ? bar->Child(name) : nullptr;
    if (!item) throw NilObjectException(QStringLiteral("menu item ") + name);
    return item;
}

bool App::event(QEvent* e) {
    if (e->type() == QEvent::ApplicationPaletteChange) Event_AppearanceChanged();
    return DesktopApplication::event(e);
}

void App::Event_DocumentOpened(const FolderItem& item) {
    // An item that arrives before the start-up has finished marks the launch as made by opening
    // it. Later items are accepted only while that mark or DrapMenu is set; otherwise a beep
    // refuses them.
    if (!DemarrageFini) DragDropOuv = true;
    if (!DragDropOuv && !Fncts::DrapMenu) {
        Fncts::BeepNbT(1);
        return;
    }
    if (!DragDropAlerte) EltsDragDrop.push_back(item);
    Timer* t = AppWindows().TimerAddTxtTrash();
    // Arming only a timer that is off lets several items opened in a burst share one firing.
    if (t && t->RunMode() == Timer::RunModes::Off) t->SetRunMode(Timer::RunModes::Single);
}

void App::Event_Activated() { AppIsFront = true; }

void App::Event_Deactivated() { AppIsFront = false; }

void App::Event_AppearanceChanged() {
    // WinMain is itself a callable that may not be set yet when a palette change arrives, so it is
    // tested before being called.
    if (!AppWindows().WinMain) return;
    DesktopWindow* main = AppWindows().WinMain();
    auto* seg = main ? main->Find<DesktopSegmentedButton>(QStringLiteral("SegButtAffLog")) : nullptr;
    if (seg && seg->SegmentAt(0).Selected()) AppWindows().EcrEdFieldLog();
}

std::int16_t App::DefVolSon(std::int16_t volume, bool set) {
    if (!set) return volumeSon_;
    // Out-of-range values become 80, not the nearest limit: 101 and -1 both give 80, while 0 and
    // 100 are kept.
    volumeSon_ = (volume < 0 || volume > 100) ? std::int16_t(80) : volume;
    // A sound not played yet is not loaded for this: it takes the volume when it is.
    SetSoundsVolume(volumeSon_);
    return volumeSon_;
}

void App::MngFenetr(const QString& windowName, bool show) {
    DesktopWindow* w = nullptr;
    if (windowName == QLatin1String("WinMain")) {
        w = AppWindows().WinMain();
    } else if (windowName == QLatin1String("WinLog")) {
        w = AppWindows().WinLog();
    } else {
        MessageBox(QStringLiteral("Error ! Please contact the authors.\nMngFenetr, which Window ? : ") + windowName);
        return;
    }
    // A known window that does not exist is passed over silently; only an unknown name brings up
    // the message.
    if (!w) return;
    if (show) {
        w->Show();
    } else {
        w->Close();
    }
}

void App::Event_Opening() {
    Fncts::DefAppEncod = Encodings::UTF8();
    Fncts::AlocaleProg.reset();
    CreerEncodTab();
    // Touching the main window creates it, so its opening runs after the table exists.
    DesktopWindow* main = AppWindows().WinMain();
    // Applies the visibility the window already has, so one left hidden by its opening stays
    // hidden.
    if (main) main->SetVisible(main->Visible());
}
