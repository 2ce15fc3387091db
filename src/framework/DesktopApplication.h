#pragma once

#include "core/Event.h"

#include <QApplication>
#include <QString>
#include <functional>

class DesktopWindow;
class DesktopMenuBar;
class QDialog;

// The application: the window list in front-to-back order, the menu-handler registry and the
// menu-bar hook, and a guard that keeps exceptions out of Qt's event loop.
// The registry works without an instance (tests run on a plain QApplication).
class DesktopApplication : public QApplication {
public:
    DesktopApplication(int& argc, char** argv);

    // Loads the toolkit's own texts (standard dialogs and items) for a language such as "fr",
    // replacing those loaded before; False when the language has none installed.
    static bool InstallToolkitTranslation(const QString& language);

    // Every exception thrown while an event is delivered is reported, never passed to Qt.
    bool notify(QObject* receiver, QEvent* event) override;

    // Open windows (hidden ones included), index 0 being the frontmost.
    static int WindowCount();
    static DesktopWindow* WindowAt(int index);

    // Native path of the running program.
    static QString ExecutableFile();

    // The application's menu bar (shared by the windows that show one).
    static DesktopMenuBar* MenuBar();
    static void SetMenuBar(DesktopMenuBar* bar);

    // Binds the menu item of that name (anywhere in any bar) to a handler; the handler returns
    // True when it handled the choice.
    static void AddMenuHandler(const QString& itemName, std::function<bool()> handler);
    static std::function<bool()> MenuHandler(const QString& itemName);

    // Raised just before a menu opens and just before a menu shortcut is dispatched, so the
    // handlers find each item's Enabled current.
    static Event<void()> MenuBarSelected;
    // Raised when a hidden or minimised window has just been shown (Show, ShowWithoutActivating).
    static Event<void(DesktopWindow*)> WindowOpened;
    // Raised once a real window manager has such a window: at its first expose, and again at the
    // activation its showing asked for (a manager puts the window it maps and focuses on top).
    static Event<void(DesktopWindow*)> WindowMapped;

    // Asks every window, front to back, whether it may close for quitting (CancelClosing(True));
    // closes them all and leaves the event loop when none refuses. Returns False when refused.
    static bool Quit();

    // The framework's dialogs run here, modally; once dialogs are cancelled, at once and unseen.
    // Returns the dialog's result.
    static int ExecDialog(QDialog& dialog);
    // Nobody will answer any more (the program quits on a termination signal): every dialog open
    // is closed as cancelled, and every later one is cancelled without being shown.
    static void CancelDialogs();

    // Used by DesktopWindow.
    static void RegisterWindow(DesktopWindow* w);
    static void UnregisterWindow(DesktopWindow* w);
    static void BringToFront(DesktopWindow* w);
};
