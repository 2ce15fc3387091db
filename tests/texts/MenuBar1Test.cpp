#include <gtest/gtest.h>

#include "framework/DesktopApplication.h"
#include "framework/DesktopApplicationMenuItem.h"
#include "framework/DesktopPreferencesMenuItem.h"
#include "framework/DesktopQuitMenuItem.h"
#include "texts/Localisation.h"
#include "texts/MenuBar1.h"

#include <QKeySequence>

namespace {

enum class Kind { Plain, Quit, Preferences, ApplicationMenu };

Kind kindOf(DesktopMenuItem* i) {
    if (dynamic_cast<DesktopQuitMenuItem*>(i)) return Kind::Quit;
    if (dynamic_cast<DesktopPreferencesMenuItem*>(i)) return Kind::Preferences;
    if (dynamic_cast<DesktopApplicationMenuItem*>(i)) return Kind::ApplicationMenu;
    return Kind::Plain;
}

struct Row {
    const char* name;
    QString caption;
    const char* shortcut;  // the bar's notation
    QList<QKeySequence> keys;
    bool autoEnabled;
    Kind kind = Kind::Plain;
};

QKeySequence k(const char* s) { return QKeySequence::fromString(QString::fromLatin1(s), QKeySequence::PortableText); }

const QString sep = QStringLiteral("-");

// Every menu with its entries, in the bar's order.
std::vector<std::pair<Row, std::vector<Row>>> expectedBar() {
    return {
        {{"FichMenu", Localisation::Menu_Fichier(), "", {}, true},
         {
             {"FichierChDossS", Localisation::Menu_FichierChDossS(), "Cmd+1", {k("Ctrl+1")}, false},
             {"FichierChDossC", Localisation::Menu_FichierChDossC(), "Cmd+2", {k("Ctrl+2")}, false},
             {"UntitledSeparator1", sep, "", {}, true},
             {"FichierSynchro", Localisation::Btn_Sync(), "Cmd+R", {k("Ctrl+R")}, false},
             {"FichierBatchSync", Localisation::Btn_BatchSync(), "Cmd+Shift+R", {k("Ctrl+Shift+R")}, false},
             {"FichierStop", Localisation::Btn_Arreter(), "Cmd+.", {k("Ctrl+.")}, false},
             {"UntitledSeparator3", sep, "", {}, true},
             {"FichierQuitter", QStringLiteral("&Quit"), "Cmd+Q", {k("Ctrl+Q")}, true, Kind::Quit},
         }},
        {{"EditMenu", Localisation::Menu_Edit(), "", {}, true},
         {
             {"EditUndo", QStringLiteral("&Undo"), "Cmd+Z", {k("Ctrl+Z")}, true},
             {"UntitledSeparator4", sep, "", {}, true},
             {"EditCut", Localisation::Menu_EditCut(), "Cmd+X", {k("Ctrl+X")}, true},
             {"EditCopy", Localisation::Menu_EditCopy(), "Cmd+C", {k("Ctrl+C")}, true},
             {"EditPaste", Localisation::Menu_EditPaste(), "Cmd+V", {k("Ctrl+V")}, true},
             {"EditClear", Localisation::Menu_EditClear(), "", {}, true},
             {"EditSelectAll", Localisation::Menu_EditSelectAll(), "Cmd+A", {k("Ctrl+A")}, true},
             {"UntitledSeparator0", sep, "", {}, true},
             {"ApplePrefs", Localisation::Menu_Preferences(), "Cmd+,", {k("Ctrl+,")}, false, Kind::Preferences},
         }},
        {{"WinMenu", Localisation::Menu_Window(), "", {}, true},
         {
             {"WinTteFenPplan", Localisation::Menu_WinTteFenPplan(), "", {}, false},
             {"WinFermer", Localisation::Menu_Close(), "Cmd+W", {k("Ctrl+W")}, false},
             {"UntitledSeparator6", sep, "", {}, true},
             {"WinProgMenu", QStringLiteral("Velutra"), "", {}, false},
             {"WinLogMenu", Localisation::WinLog_Title(), "", {}, false},
         }},
        {{"AideMenu", Localisation::Menu_Aide(), "", {}, true},
         {
             {"AideAide", Localisation::Menu_AideAide(), "Cmd+?", {k("Ctrl+?"), QKeySequence(Qt::Key_F1)}, false},
             {"UntitledSeparator5", sep, "", {}, true},
             {"AppleApropos", Localisation::Menu_AppleApropos(), "", {}, false, Kind::ApplicationMenu},
             {"UntitledSeparator", sep, "", {}, true, Kind::ApplicationMenu},
             {"AppleVMaJ", Localisation::Menu_AppleVMaJ(), "", {}, false, Kind::ApplicationMenu},
         }},
    };
}

void expectEntry(DesktopMenuItem* item, const Row& row) {
    ASSERT_NE(item, nullptr) << row.name;
    EXPECT_EQ(item->Name(), QString::fromLatin1(row.name));
    EXPECT_EQ(item->Text(), row.caption) << row.name;
    EXPECT_EQ(item->IsSeparator(), row.caption == sep) << row.name;
    EXPECT_EQ(item->Shortcut(), QString::fromLatin1(row.shortcut)) << row.name;
    EXPECT_EQ(item->KeySequences(), row.keys) << row.name;
    EXPECT_EQ(item->AutoEnabled(), row.autoEnabled) << row.name;
    EXPECT_TRUE(item->Visible()) << row.name;
    EXPECT_EQ(kindOf(item), row.kind) << row.name;
}

}  // namespace

TEST(MenuBar1, HoldsEveryEntryInOrderAndFindsEachByName) {
    class MenuBar1* bar = MenuBar1();
    ASSERT_EQ(bar, MenuBar1());  // one shared instance, built once

    const auto expected = expectedBar();
    ASSERT_EQ(bar->Count(), 4);
    int entries = 0;
    for (int m = 0; m < 4; ++m) {
        const auto& [menuRow, items] = expected[size_t(m)];
        DesktopMenuItem* menu = bar->MenuAt(m);
        expectEntry(menu, menuRow);
        ASSERT_EQ(menu->Count(), int(items.size())) << menuRow.name;
        for (int i = 0; i < menu->Count(); ++i) {
            expectEntry(menu->MenuAt(i), items[size_t(i)]);
            // Found by name from the bar, wherever it sits.
            EXPECT_EQ(bar->Child(QString::fromLatin1(items[size_t(i)].name)), menu->MenuAt(i));
            ++entries;
        }
    }
    EXPECT_EQ(entries, 27);
}

TEST(MenuBar1, AHandlerBoundByNameIsReachedThroughTheItem) {
    DesktopMenuItem* sync = MenuBar1()->Child(QStringLiteral("FichierSynchro"));
    DesktopMenuItem* help = MenuBar1()->Child(QStringLiteral("AideAide"));
    ASSERT_TRUE(sync && help);
    int syncs = 0;
    DesktopApplication::AddMenuHandler(QStringLiteral("FichierSynchro"), [&] {
        ++syncs;
        return true;
    });
    EXPECT_TRUE(sync->Invoke());
    EXPECT_EQ(syncs, 1);
    EXPECT_FALSE(help->Invoke());  // nothing bound: the framework has nothing to do with it
    EXPECT_EQ(syncs, 1);
    DesktopApplication::AddMenuHandler(QStringLiteral("FichierSynchro"), nullptr);
}
