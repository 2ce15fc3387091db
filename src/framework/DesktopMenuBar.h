#pragma once

#include "framework/DesktopMenuItem.h"

class QMenuBar;
class QWidget;

// The root of a menu tree: its children are the menus. One instance serves several windows;
// each window gets its own QMenuBar built from the shared actions.
//
// Before a menu opens and before any menu shortcut is dispatched, the bar enables its
// AutoEnabled entries and raises DesktopApplication::MenuBarSelected, so the program sets the
// other entries' Enabled from its current state first (a disabled item's shortcut is refused).
class DesktopMenuBar : public DesktopMenuItem {
public:
    explicit DesktopMenuBar(QObject* parent = nullptr);

    // A Qt menu bar for one window, showing this bar's menus.
    QMenuBar* CreateQtMenuBar(QWidget* parent);

    // Enables the AutoEnabled entries of every bar, then raises MenuBarSelected.
    static void PrepareForUse();
};
