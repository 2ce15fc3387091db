/*
 * Gives named access to the entries of the shared menu bar, so that callers need not spell out the
 * lookup strings. Every accessor passes its own name to one static lookup, which asks the bar for
 * the matching item. The struct holds no data, so all its instances reach the same items, and a
 * change made through one shows through the others.
 */
#pragma once

class DesktopMenuItem;
// A forward declaration is not enough for the QStringLiteral calls below, so the full QString must
// be included ahead of this header. MenuBar1.cpp does this by including texts/MenuBar1.h first.
class QString;

// A window's view of the shared menu bar's items, by name (nullptr for an unknown name).
struct MenuBar1Items {
    // The first call also builds the whole bar if nothing has done so yet. Nothing is cached here:
    // each call searches again.
    static DesktopMenuItem* MenuItemNamed(const QString& name);
    // The string must equal the name in the tables of MenuBar1.cpp; the compiler can't check it,
    // and a mismatch shows only at run time as nullptr. Accessors run backwards through the bar,
    // each menu followed by its entries from last to first.
    DesktopMenuItem* AideMenu() const { return MenuItemNamed(QStringLiteral("AideMenu")); }
    DesktopMenuItem* AppleVMaJ() const { return MenuItemNamed(QStringLiteral("AppleVMaJ")); }
    // A separate item from UntitledSeparator0: the numbers only keep the names distinct and don't
    // follow menu order.
    DesktopMenuItem* UntitledSeparator() const { return MenuItemNamed(QStringLiteral("UntitledSeparator")); }
    DesktopMenuItem* AppleApropos() const { return MenuItemNamed(QStringLiteral("AppleApropos")); }
    DesktopMenuItem* UntitledSeparator5() const { return MenuItemNamed(QStringLiteral("UntitledSeparator5")); }
    DesktopMenuItem* AideAide() const { return MenuItemNamed(QStringLiteral("AideAide")); }
    DesktopMenuItem* WinMenu() const { return MenuItemNamed(QStringLiteral("WinMenu")); }
    // Despite the ending of their names, this and WinProgMenu are plain entries inside WinMenu,
    // not menus.
    DesktopMenuItem* WinLogMenu() const { return MenuItemNamed(QStringLiteral("WinLogMenu")); }
    DesktopMenuItem* WinProgMenu() const { return MenuItemNamed(QStringLiteral("WinProgMenu")); }
    DesktopMenuItem* UntitledSeparator6() const { return MenuItemNamed(QStringLiteral("UntitledSeparator6")); }
    DesktopMenuItem* WinFermer() const { return MenuItemNamed(QStringLiteral("WinFermer")); }
    DesktopMenuItem* WinTteFenPplan() const { return MenuItemNamed(QStringLiteral("WinTteFenPplan")); }
    DesktopMenuItem* EditMenu() const { return MenuItemNamed(QStringLiteral("EditMenu")); }
    DesktopMenuItem* ApplePrefs() const { return MenuItemNamed(QStringLiteral("ApplePrefs")); }
    DesktopMenuItem* UntitledSeparator0() const { return MenuItemNamed(QStringLiteral("UntitledSeparator0")); }
    DesktopMenuItem* EditSelectAll() const { return MenuItemNamed(QStringLiteral("EditSelectAll")); }
    DesktopMenuItem* EditClear() const { return MenuItemNamed(QStringLiteral("EditClear")); }
    DesktopMenuItem* EditPaste() const { return MenuItemNamed(QStringLiteral("EditPaste")); }
    DesktopMenuItem* EditCopy() const { return MenuItemNamed(QStringLiteral("EditCopy")); }
    DesktopMenuItem* EditCut() const { return MenuItemNamed(QStringLiteral("EditCut")); }
    DesktopMenuItem* UntitledSeparator4() const { return MenuItemNamed(QStringLiteral("UntitledSeparator4")); }
    DesktopMenuItem* EditUndo() const { return MenuItemNamed(QStringLiteral("EditUndo")); }
    DesktopMenuItem* FichMenu() const { return MenuItemNamed(QStringLiteral("FichMenu")); }
    // Created as a DesktopQuitMenuItem, but returned through the base type like the rest.
    DesktopMenuItem* FichierQuitter() const { return MenuItemNamed(QStringLiteral("FichierQuitter")); }
    DesktopMenuItem* UntitledSeparator3() const { return MenuItemNamed(QStringLiteral("UntitledSeparator3")); }
    DesktopMenuItem* FichierStop() const { return MenuItemNamed(QStringLiteral("FichierStop")); }
    DesktopMenuItem* FichierBatchSync() const { return MenuItemNamed(QStringLiteral("FichierBatchSync")); }
    DesktopMenuItem* FichierSynchro() const { return MenuItemNamed(QStringLiteral("FichierSynchro")); }
    DesktopMenuItem* UntitledSeparator1() const { return MenuItemNamed(QStringLiteral("UntitledSeparator1")); }
    DesktopMenuItem* FichierChDossC() const { return MenuItemNamed(QStringLiteral("FichierChDossC")); }
    DesktopMenuItem* FichierChDossS() const { return MenuItemNamed(QStringLiteral("FichierChDossS")); }
};
