/*
 * Checks the application's menu bar against a hand-written table, then checks what a user sees and
 * can trigger in French and English. The first two tests use the shared bar returned by the
 * MenuBar1 function, while the LanguageBar tests build a fresh one for each language through
 * Build. Language, resource folder and toolkit translation are process-wide settings, so Build
 * sets them before constructing a bar and TearDown sets them again afterwards. The helpers
 * mnemonic and plain read a shown caption in two ways, as the letter it marks and as the words a
 * person sees.
 */
#include <gtest/gtest.h>

#include "framework/DesktopApplication.h"
#include "framework/DesktopApplicationMenuItem.h"
#include "framework/DesktopPreferencesMenuItem.h"
#include "framework/DesktopQuitMenuItem.h"
#include "texts/Localisation.h"
#include "texts/MenuBar1.h"

#include "common/TestSupport.h"
#include "core/LocalizedStrings.h"
#include "framework/DesktopWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSet>
#include <QWindow>
#include <memory>

// Qt's own entry for synthetic shortcuts (what QTest uses): a key press on a window goes
// through ShortcutOverride and the shortcut map exactly as a real one.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);

namespace {

// Tells which class an item has, not what it looks like: one separator of the help menu is
// expected as ApplicationMenu, the other separators as Plain.
enum class Kind { Plain, Quit, Preferences, ApplicationMenu };

// An item matching none of the three special classes counts as Plain. So would a null pointer,
// which is why expectEntry rules out null first.
Kind kindOf(DesktopMenuItem* i) {
    if (dynamic_cast<DesktopQuitMenuItem*>(i)) return Kind::Quit;
    if (dynamic_cast<DesktopPreferencesMenuItem*>(i)) return Kind::Preferences;
    if (dynamic_cast<DesktopApplicationMenuItem*>(i)) return Kind::ApplicationMenu;
    return Kind::Plain;
}

// Serves for a menu title as well as for an entry inside it. Rows that leave out the last value
// get Kind::Plain.
struct Row {
    const char* name;
    QString caption;
    const char* shortcut;  // the bar's notation
    // Compared as a list, so the order counts and there may be more keys than the shortcut names:
    // "Cmd+?" goes with F1 first, then Ctrl+?.
    QList<QKeySequence> keys;
    bool autoEnabled;
    Kind kind = Kind::Plain;
};

// Portable text does not depend on the interface language, so the same key names parse in any
// locale. What the bar writes as "Cmd+R" is expected here as "Ctrl+R".
QKeySequence k(const char* s) { return QKeySequence::fromString(QString::fromLatin1(s), QKeySequence::PortableText); }

// Doubles as the caption of a separator row and as the sign by which expectEntry knows that a row
// is one.
const QString sep = QStringLiteral("-");

// Every menu with its entries, in the bar's order.
std::vector<std::pair<Row, std::vector<Row>>> expectedBar() {
    // The captions are looked up at each call, so they follow the language settings in force at
    // that moment. Quit, Undo and "Velutra" are written out literally instead.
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
             {"ApplePrefs", Localisation::Menu_Preferences(), "Cmd+,", {k("Ctrl+,"), k("Ctrl+Shift+Alt+,")}, false,
              Kind::Preferences},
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
             {"AideAide", Localisation::Menu_AideAide(), "Cmd+?", {QKeySequence(Qt::Key_F1), k("Ctrl+?")}, false},
             {"UntitledSeparator5", sep, "", {}, true},
             {"AppleApropos", Localisation::Menu_AppleApropos(), "", {}, false, Kind::ApplicationMenu},
             {"UntitledSeparator", sep, "", {}, true, Kind::ApplicationMenu},
             {"AppleVMaJ", Localisation::Menu_AppleVMaJ(), "", {}, false, Kind::ApplicationMenu},
         }},
    };
}

void expectEntry(DesktopMenuItem* item, const Row& row) {
    // Ends this helper before the dereferences below when an item is missing; the row's name in
    // the message tells which one.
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
    // The word class is needed because a function of the same name hides the type; without it,
    // MenuBar1 would mean the function.
    class MenuBar1* bar = MenuBar1();
    ASSERT_EQ(bar, MenuBar1());  // one shared instance, built once

    const auto expected = expectedBar();
    ASSERT_EQ(bar->Count(), 4);
    int entries = 0;
    for (int m = 0; m < 4; ++m) {
        const auto& [menuRow, items] = expected[size_t(m)];
        DesktopMenuItem* menu = bar->MenuAt(m);
        expectEntry(menu, menuRow);
        // Must hold before the loop, since the menu's own count is then used to index the expected
        // rows.
        ASSERT_EQ(menu->Count(), int(items.size())) << menuRow.name;
        for (int i = 0; i < menu->Count(); ++i) {
            expectEntry(menu->MenuAt(i), items[size_t(i)]);
            // Found by name from the bar, wherever it sits.
            EXPECT_EQ(bar->Child(QString::fromLatin1(items[size_t(i)].name)), menu->MenuAt(i));
            ++entries;
        }
    }
    // 8 entries under FichMenu, 9 under EditMenu, 5 under WinMenu and 5 under AideMenu, separators
    // included. Change this sum along with the table.
    EXPECT_EQ(entries, 27);
}

TEST(MenuBar1, AHandlerBoundByNameIsReachedThroughTheItem) {
    DesktopMenuItem* sync = MenuBar1()->Child(QStringLiteral("FichierSynchro"));
    DesktopMenuItem* help = MenuBar1()->Child(QStringLiteral("AideAide"));
    ASSERT_TRUE(sync && help);
    int syncs = 0;
    // Handlers are bound to a name, not to an item, so the item found above is reached although it
    // existed before the binding.
    DesktopApplication::AddMenuHandler(QStringLiteral("FichierSynchro"), [&] {
        ++syncs;
        return true;
    });
    EXPECT_TRUE(sync->Invoke());
    EXPECT_EQ(syncs, 1);
    EXPECT_FALSE(help->Invoke());  // nothing bound: the framework has nothing to do with it
    EXPECT_EQ(syncs, 1);
    // The lambda refers to the local counter, so it must not stay bound once this test has
    // returned.
    DesktopApplication::AddMenuHandler(QStringLiteral("FichierSynchro"), nullptr);
}

namespace {

// The letter a shown caption marks ("&&" is a literal "&"), lower case; null when none.
QChar mnemonic(const QString& shown) {
    // Stops one short of the end, so an "&" in last place marks nothing and the look-ahead stays
    // in range.
    for (qsizetype i = 0; i + 1 < shown.size(); ++i) {
        if (shown[i] != u'&') continue;
        if (shown[i + 1] != u'&') return shown[i + 1].toLower();
        // Steps over the second half of "&&". In "R&&D &x" this gives x; without the step, the
        // second "&" would seem to mark D.
        ++i;
    }
    return {};
}

// What a person reads of a shown caption.
QString plain(const QString& shown) {
    QString out;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        // Drops the "&" and keeps the character after it, so "&Files && more" reads "Files &
        // more". An "&" at the very end is kept.
        if (shown[i] == u'&' && i + 1 < shown.size()) ++i;
        out.append(shown[i]);
    }
    return out;
}

// A bar built in a language: the user's locale as given, the shipped texts or those of folder.
class LanguageBar : public ::testing::Test {
protected:
    // The bar goes first, while the settings it was built under still hold. The rest keeps a
    // test's language from reaching the tests that run after it.
    void TearDown() override {
        bar.reset();
        LocalizedStrings::SetUserLocaleOverride(QString());
        LocalizedStrings::SetResourcesFolderOverride(QString());
        LocalizedStrings::SetDefaultsOnly(true);
        DesktopApplication::InstallToolkitTranslation(QString());
    }
    // The returned bar belongs to the fixture and dies at the next Build or at TearDown, so a
    // pointer from an earlier call must not be kept.
    class MenuBar1* Build(const char* locale, const QString& folder = QString()) {
        bar.reset();
        LocalizedStrings::SetResourcesFolderOverride(
            folder.isEmpty() ? QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() + QStringLiteral("/../../resources")
                             : folder);
        LocalizedStrings::SetDefaultsOnly(false);
        LocalizedStrings::SetUserLocaleOverride(QString::fromLatin1(locale));
        // Comes after the locale override, so that the language asked for here is that of the
        // locale just given.
        DesktopApplication::InstallToolkitTranslation(LocalizedStrings::UserLanguage());
        bar = std::make_unique<class MenuBar1>();
        return bar.get();
    }
    std::unique_ptr<class MenuBar1> bar;
};

}  // namespace

// In both languages every menu and every item can be reached with a letter of its own, and the
// framework's Quit and Undo speak the interface's language.
TEST_F(LanguageBar, EveryMenuAndItemHasAMnemonicOfItsOwnInBothLanguages) {
    struct Case {
        const char* locale;
        const char* quit;
        const char* undo;
    };
    for (const Case& c : {Case{"fr_FR", "Quitter", "Annuler"}, Case{"en_GB", "Quit", "Undo"}}) {
        SCOPED_TRACE(c.locale);
        class MenuBar1* b = Build(c.locale);
        // Titles must differ across the whole bar, but the letters of items only within their own
        // menu, hence a new set for each menu below.
        QSet<QChar> titles;
        for (int m = 0; m < b->Count(); ++m) {
            DesktopMenuItem* menu = b->MenuAt(m);
            const QChar t = mnemonic(menu->ShownText());
            // A caption without a mark gives code 0 and fails, and so does an accented letter such
            // as é, which is above 127.
            EXPECT_TRUE(t.unicode() > 0 && t.unicode() < 128) << menu->ShownText().toStdString();
            EXPECT_FALSE(titles.contains(t)) << menu->ShownText().toStdString();
            titles.insert(t);
            QSet<QChar> letters;
            for (int i = 0; i < menu->Count(); ++i) {
                DesktopMenuItem* item = menu->MenuAt(i);
                if (item->IsSeparator()) continue;
                const QChar l = mnemonic(item->ShownText());
                EXPECT_TRUE(l.unicode() > 0 && l.unicode() < 128) << item->ShownText().toStdString();
                EXPECT_FALSE(letters.contains(l)) << item->ShownText().toStdString();
                letters.insert(l);
                EXPECT_FALSE(plain(item->ShownText()).contains(QStringLiteral("‡"))) << item->Name().toStdString();
            }
        }
        EXPECT_EQ(plain(b->Child(QStringLiteral("FichierQuitter"))->ShownText()), QString::fromUtf8(c.quit));
        EXPECT_EQ(plain(b->Child(QStringLiteral("EditUndo"))->ShownText()), QString::fromUtf8(c.undo));
        // Only the shown text is translated; Text keeps the framework's English caption in both
        // languages.
        EXPECT_EQ(b->Child(QStringLiteral("FichierQuitter"))->Text(), QStringLiteral("&Quit"));
        // A caption changed while the program runs gets a letter its neighbours leave free.
        DesktopMenuItem* sync = b->Child(QStringLiteral("FichierSynchro"));
        sync->SetText(Localisation::Btn_Simu());
        EXPECT_FALSE(mnemonic(sync->ShownText()).isNull());
        EXPECT_NE(mnemonic(sync->ShownText()), mnemonic(b->Child(QStringLiteral("FichierStop"))->ShownText()));
    }
}

// An "&" of a translated text is shown as itself.
TEST_F(LanguageBar, AnAmpersandOfATextStaysLiteral) {
    testsupport::TempDir dir;
    // Each line holds a key, a tab and the text. Shown unescaped, "Cut&Keep" would read "CutKeep"
    // and mark k.
    testsupport::writeFile(dir / "translations/en.txt",
                           "Localisation.Menu_Fichier\tFiles & more\nLocalisation.Menu_EditCut\tCut&Keep\n");
    class MenuBar1* b = Build("en_GB", dir.qpath());
    EXPECT_EQ(plain(b->Child(QStringLiteral("FichMenu"))->ShownText()), QStringLiteral("Files & more"));
    EXPECT_EQ(plain(b->Child(QStringLiteral("EditCut"))->ShownText()), QStringLiteral("Cut&Keep"));
    EXPECT_EQ(mnemonic(b->Child(QStringLiteral("FichMenu"))->ShownText()), u'f');
}

// Alt with a menu's letter opens that menu.
TEST_F(LanguageBar, AltWithTheMenusLetterOpensIt) {
    for (const char* locale : {"fr_FR", "en_GB"}) {
        SCOPED_TRACE(locale);
        class MenuBar1* b = Build(locale);
        QPointer<DesktopWindow> w = new DesktopWindow;
        w->SetMenuBar(b);
        w->SetWidth(400);
        w->SetHeight(100);
        w->Show();
        // A shortcut is matched against the active window, so the keys wait until this one is
        // active.
        ASSERT_TRUE(testsupport::waitFor([&] { return QApplication::activeWindow() == w.data(); }));
        const QList<QAction*> menus = w->QtMenuBar()->actions();
        ASSERT_EQ(menus.size(), 4);
        for (QAction* m : menus) {
            const QChar letter = mnemonic(m->text());
            ASSERT_FALSE(letter.isNull()) << m->text().toStdString();
            // Qt's letter keys are consecutive, so the distance from a gives the key: f is 5
            // further, Key_A + 5, which is Key_F. This holds for the letters a to z only.
            qt_sendShortcutOverrideEvent(w->windowHandle(), 0, Qt::Key_A + (letter.unicode() - u'a'), Qt::AltModifier,
                                         QString(letter), false, 1);
            EXPECT_TRUE(testsupport::waitFor([&] { return m->menu()->isVisible(); })) << m->text().toStdString();
            // Closed again, and waited for, so that the next letter starts with no menu open.
            m->menu()->hide();
            ASSERT_TRUE(testsupport::waitFor([&] { return !m->menu()->isVisible(); }));
        }
        w->CloseWithoutAsking();
        // Carries out pending deferred deletions now, so that those queued by closing the window
        // happen before the next Build destroys the bar it was given.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
