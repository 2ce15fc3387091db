#pragma once

#include "framework/DesktopMenuBar.h"

// The application's only menu bar: File, Edit, Window and Help. It only creates the entries
// (name, caption, shortcut, flags); the application binds the handlers by item name and sets
// the Enabled flags of the handled items each time the bar is about to be used.
//
// Linux has no application menu, so the entries meant for it stay where the bar puts them:
// Quit at the end of File, Preferences at the end of Edit, and About, its separator and the
// update check at the end of Help.
class MenuBar1 : public DesktopMenuBar {
public:
    // Builds the four menus (Untitled0 to Untitled3, in order).
    MenuBar1();

    void Untitled0();  // File
    void Untitled1();  // Edit
    void Untitled2();  // Window
    void Untitled3();  // Help
};

// The shared instance, built on the first call (main thread); lives until the process ends.
class MenuBar1* MenuBar1();
