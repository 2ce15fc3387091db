/*
 * Builds the application's menu bar once from tables of entries and gives access to it by item
 * name. Constructing the bar runs four builder methods in turn, and each hands one table to
 * buildMenu, which attaches a top-level menu and then fills it in table order. The accessor at the
 * end creates the bar on first use, and the by-name lookup goes through that accessor. Captions
 * are fetched while the bar is being built, so the texts must be ready before the first call.
 */
#include "texts/MenuBar1.h"
#include "texts/MenuBar1Items.h"

#include "framework/DesktopApplicationMenuItem.h"
#include "framework/DesktopPreferencesMenuItem.h"
#include "framework/DesktopQuitMenuItem.h"
#include "helpers/FnctsTexts.h"
#include "texts/Localisation.h"

namespace {

enum class Kind { Plain, Quit, Preferences, ApplicationMenu };

struct Entry {
    // Key for every later lookup with Child, and repeated as a string in MenuBar1Items, so a
    // rename must be made in both places. Keep it unique across the whole bar, separators
    // included, and within Latin-1.
    const char* name;
    Kind kind;
    bool autoEnabled;
    QString text;
    const char* shortcut;  // nullptr: a separator, which gets no shortcut at all
};

DesktopMenuItem* create(Kind kind) {
    switch (kind) {
    case Kind::Quit: return new DesktopQuitMenuItem;
    case Kind::Preferences: return new DesktopPreferencesMenuItem;
    case Kind::ApplicationMenu: return new DesktopApplicationMenuItem;
    // Leaves the switch for the plain item below. With no default label, a compiler can warn when
    // a new Kind is not handled here.
    case Kind::Plain: break;
    }
    return new DesktopMenuItem;
}

// Menus and items are handed over as raw pointers through AddMenu, and nothing here deletes them.
void buildMenu(DesktopMenuBar* bar, const char* menuName, const QString& caption, std::initializer_list<Entry> items) {
    auto* menu = new DesktopMenuItem;
    menu->SetName(QString::fromLatin1(menuName));
    menu->SetAutoEnabled(true);
    menu->SetText(caption);
    menu->SetVisible(true);
    menu->SetShortcut(QString());
    // The menu must be named and attached before the loop, because each item finds its parent
    // again through bar->Child(menuName) and the result is dereferenced unchecked.
    bar->AddMenu(menu);

    for (const Entry& e : items) {
        DesktopMenuItem* item = create(e.kind);
        item->SetName(QString::fromLatin1(e.name));
        item->SetAutoEnabled(e.autoEnabled);
        item->SetText(e.text);
        item->SetVisible(true);
        // Only the pointer is tested: EditClear with "" still reaches SetShortcut, while a
        // separator with nullptr skips the call.
        if (e.shortcut) item->SetShortcut(QString::fromLatin1(e.shortcut));
        bar->Child(QString::fromLatin1(menuName))->AddMenu(item);
    }
}

const QString separator = QStringLiteral("-");

// A caption from the texts: an "&" in it is shown as itself, never taken for a mnemonic mark.
QString literal(const QString& text) { return Fncts::MenuLabEt(text, true, 0); }

}  // namespace

MenuBar1::MenuBar1() {
    Untitled0();
    Untitled1();
    Untitled2();
    Untitled3();
}

// The Quit caption bypasses literal(), so its "&" stays a mnemonic mark; the other captions here
// show an "&" as itself.
void MenuBar1::Untitled0() {
    buildMenu(this, "FichMenu", literal(Localisation::Menu_Fichier()),
              {
                  {"FichierChDossS", Kind::Plain, false, literal(Localisation::Menu_FichierChDossS()), "Cmd+1"},
                  {"FichierChDossC", Kind::Plain, false, literal(Localisation::Menu_FichierChDossC()), "Cmd+2"},
                  {"UntitledSeparator1", Kind::Plain, true, separator, nullptr},
                  {"FichierSynchro", Kind::Plain, false, literal(Localisation::Btn_Sync()), "Cmd+R"},
                  {"FichierBatchSync", Kind::Plain, false, literal(Localisation::Btn_BatchSync()), "Cmd+Shift+R"},
                  {"FichierStop", Kind::Plain, false, literal(Localisation::Btn_Arreter()), "Cmd+."},
                  {"UntitledSeparator3", Kind::Plain, true, separator, nullptr},
                  {"FichierQuitter", Kind::Quit, true, QStringLiteral("&Quit"), "Cmd+Q"},
              });
}

void MenuBar1::Untitled1() {
    buildMenu(this, "EditMenu", literal(Localisation::Menu_Edit()),
              {
                  {"EditUndo", Kind::Plain, true, QStringLiteral("&Undo"), "Cmd+Z"},
                  {"UntitledSeparator4", Kind::Plain, true, separator, nullptr},
                  {"EditCut", Kind::Plain, true, literal(Localisation::Menu_EditCut()), "Cmd+X"},
                  {"EditCopy", Kind::Plain, true, literal(Localisation::Menu_EditCopy()), "Cmd+C"},
                  {"EditPaste", Kind::Plain, true, literal(Localisation::Menu_EditPaste()), "Cmd+V"},
                  {"EditClear", Kind::Plain, true, literal(Localisation::Menu_EditClear()), ""},
                  {"EditSelectAll", Kind::Plain, true, literal(Localisation::Menu_EditSelectAll()), "Cmd+A"},
                  {"UntitledSeparator0", Kind::Plain, true, separator, nullptr},
                  {"ApplePrefs", Kind::Preferences, false, literal(Localisation::Menu_Preferences()), "Cmd+,"},
              });
    // Shift+Alt with the Preferences command opens the data folder: the key held with them reaches it too.
    Child(QStringLiteral("ApplePrefs"))->AddKeySequence(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_Comma));
}

void MenuBar1::Untitled2() {
    buildMenu(this, "WinMenu", literal(Localisation::Menu_Window()),
              {
                  {"WinTteFenPplan", Kind::Plain, false, literal(Localisation::Menu_WinTteFenPplan()), ""},
                  {"WinFermer", Kind::Plain, false, literal(Localisation::Menu_Close()), "Cmd+W"},
                  {"UntitledSeparator6", Kind::Plain, true, separator, nullptr},
                  {"WinProgMenu", Kind::Plain, false, QStringLiteral("Velutra"), ""},
                  {"WinLogMenu", Kind::Plain, false, literal(Localisation::WinLog_Title()), ""},
              });
}

// The separator between the last two entries has the same Kind as its neighbours, so all three are
// created as DesktopApplicationMenuItem.
void MenuBar1::Untitled3() {
    buildMenu(this, "AideMenu", literal(Localisation::Menu_Aide()),
              {
                  {"AideAide", Kind::Plain, false, literal(Localisation::Menu_AideAide()), "Cmd+?"},
                  {"UntitledSeparator5", Kind::Plain, true, separator, nullptr},
                  {"AppleApropos", Kind::ApplicationMenu, false, literal(Localisation::Menu_AppleApropos()), ""},
                  {"UntitledSeparator", Kind::ApplicationMenu, true, separator, nullptr},
                  {"AppleVMaJ", Kind::ApplicationMenu, false, literal(Localisation::Menu_AppleVMaJ()), ""},
              });
}

// The function hides the class of the same name, so the type has to be written "class MenuBar1".
// The builders use "this" and must not call this function: that would re-enter the initialisation
// of the static while it is still running.
class MenuBar1* MenuBar1() {
    static class MenuBar1* instance = new class MenuBar1;
    return instance;
}

DesktopMenuItem* MenuBar1Items::MenuItemNamed(const QString& name) { return MenuBar1()->Child(name); }
