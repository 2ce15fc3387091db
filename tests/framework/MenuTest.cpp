/*
 * Runs one shared menu bar under two windows and checks what keys and opening menus do to it. The
 * fixture builds the entries, then installs a hook that sets which entries are enabled and two
 * handlers that count their calls. A key press or an opening menu runs the hook first, and only an
 * entry still enabled afterwards reaches its handler. Hook and handlers are kept in static state
 * of the application class and capture the fixture, so they must be cleared before it goes. The
 * last test needs no bar and invokes Edit items directly on a focused text field.
 */
#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "framework/DesktopApplication.h"
#include "framework/DesktopMenuBar.h"
#include "framework/DesktopQuitMenuItem.h"
#include "framework/DesktopTextField.h"
#include "framework/DesktopWindow.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWindow>

// Qt's own entry for synthetic shortcuts (what QTest uses): a key press on a window goes
// through ShortcutOverride and the shortcut map exactly as a real one.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);

namespace {

// Without autoEnabled an entry keeps the state that code gives it, which is what lets the hook's
// refusal stand; the menus and the separator pass true.
DesktopMenuItem* item(const char* name, const QString& text, const QString& shortcut = QString(), bool autoEnabled = false) {
    auto* i = new DesktopMenuItem(text);
    i->SetName(QString::fromLatin1(name));
    i->SetAutoEnabled(autoEnabled);
    i->SetShortcut(shortcut);
    return i;
}

// The bar is a member, so it is destroyed after the destructor body has closed the windows that
// use it.
struct Menus : ::testing::Test {
    DesktopMenuBar bar;
    // A QPointer turns null when its window is destroyed elsewhere, so the destructor can tell
    // whether there is still something to close.
    QPointer<DesktopWindow> main = new DesktopWindow;
    QPointer<DesktopWindow> second = new DesktopWindow;
    // Read by the hook on every run: a test flips it and the next key press or menu opening
    // carries it into the entry.
    bool runAllowed = true;
    int hookCalls = 0, syncs = 0, helps = 0;

    Menus() {
        auto* file = item("FichMenu", QStringLiteral("&File"), QString(), true);
        bar.AddMenu(file);
        file->AddMenu(item("FichierSynchro", QStringLiteral("Synchronise"), QStringLiteral("Cmd+R")));
        file->AddMenu(item("UntitledSeparator1", QStringLiteral("-"), QString(), true));
        file->AddMenu(item("FichierBatchSync", QStringLiteral("Batch Sync"), QStringLiteral("Cmd+Shift+R")));
        auto* help = item("AideMenu", QStringLiteral("&Help"), QString(), true);
        bar.AddMenu(help);
        help->AddMenu(item("AideAide", QStringLiteral("Velutra Help"), QStringLiteral("Cmd+?")));
        help->AddMenu(item("WinLogMenu", QStringLiteral("Log")));

        // Looks the entries up by name through the bar, although they sit one level down inside
        // the menus.
        DesktopApplication::MenuBarSelected = [this] {
            ++hookCalls;
            bar.Child(QStringLiteral("FichierSynchro"))->SetEnabled(runAllowed);
            bar.Child(QStringLiteral("AideAide"))->SetEnabled(true);
        };
        DesktopApplication::AddMenuHandler(QStringLiteral("FichierSynchro"), [this] {
            ++syncs;
            return true;
        });
        DesktopApplication::AddMenuHandler(QStringLiteral("AideAide"), [this] {
            ++helps;
            return true;
        });
        // Both windows get the same bar object; each makes its own QMenuBar from it, as the second
        // test checks.
        for (DesktopWindow* w : {main.data(), second.data()}) {
            w->SetMenuBar(&bar);
            w->SetWidth(200);
            w->SetHeight(80);
        }
    }
    ~Menus() override {
        // Hook and handlers hold this fixture's address. They go before the windows close, so that
        // nothing run during closing, or by a later test, calls into a dead object.
        DesktopApplication::MenuBarSelected = nullptr;
        DesktopApplication::AddMenuHandler(QStringLiteral("FichierSynchro"), nullptr);
        DesktopApplication::AddMenuHandler(QStringLiteral("AideAide"), nullptr);
        for (auto& w : {main, second})
            if (w) w->CloseWithoutAsking();
        // Objects released with deleteLater normally wait for an event loop. Flushing them here
        // makes them go while the bar is still alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The window must have been shown: windowHandle() is null until the native window exists.
    void key(DesktopWindow* w, int k, Qt::KeyboardModifiers mods) {
        qt_sendShortcutOverrideEvent(w->windowHandle(), 0, k, mods, QString(), false, 1);
    }
};

TEST_F(Menus, ShortcutWorksFromAnotherWindowAndIsRefusedWhileTheHookDisablesIt) {
    main->Show();
    second->Show();
    // Shortcuts are matched against the active window, and activation arrives asynchronously, so
    // the key must not be sent before the second window has it.
    ASSERT_TRUE(testsupport::waitFor([&] { return QApplication::activeWindow() == second.data(); }));
    bar.Child(QStringLiteral("FichierSynchro"))->SetEnabled(false);  // stale: the hook must run first

    key(second, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(syncs, 1);
    // Only a lower bound, since one key press may run the hook more than once.
    EXPECT_GE(hookCalls, 1);

    runAllowed = false;  // enabled now, but the hook disables it before the dispatch
    key(second, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(syncs, 1);

    // The Help entry was given "Cmd+?", which also yields plain F1.
    key(second, Qt::Key_F1, Qt::NoModifier);
    EXPECT_EQ(helps, 1);
}

TEST_F(Menus, EveryWindowShowsTheSameEntries) {
    ASSERT_NE(main->QtMenuBar(), nullptr);
    ASSERT_NE(second->QtMenuBar(), nullptr);
    EXPECT_NE(main->QtMenuBar(), second->QtMenuBar());
    DesktopMenuItem* sync = bar.Child(QStringLiteral("FichierSynchro"));
    // Renamed after both windows already have their bars, so the loop below proves that the change
    // reaches each of them.
    sync->SetText(QStringLiteral("Simulate"));
    for (DesktopWindow* w : {main.data(), second.data()}) {
        const QList<QAction*> menus = w->QtMenuBar()->actions();
        ASSERT_EQ(menus.size(), 2);
        EXPECT_EQ(menus[0]->text(), QStringLiteral("&File"));
        // Three actions: the synchronise entry, the separator and the batch entry. The first is
        // the very QAction of the item, shared by both windows rather than copied.
        const QList<QAction*> items = menus[0]->menu()->actions();
        ASSERT_EQ(items.size(), 3);
        EXPECT_EQ(items[0], sync->QtAction());
        EXPECT_EQ(items[0]->text(), QStringLiteral("&Simulate"));  // the first letter its neighbours leave free
        EXPECT_TRUE(items[1]->isSeparator());
    }
}

TEST_F(Menus, LookupCheckMarksAndShortcutTexts) {
    EXPECT_EQ(bar.Child(QStringLiteral("UntitledSeparator1"))->Text(), QStringLiteral("-"));
    // An unknown name gives null instead of an error, so callers unsure of a name must test the
    // result.
    EXPECT_EQ(bar.Child(QStringLiteral("nope")), nullptr);
    DesktopMenuItem* log = bar.Child(QStringLiteral("WinLogMenu"));
    log->SetHasCheckMark(true);
    EXPECT_TRUE(log->HasCheckMark());
    log->SetHasCheckMark(false);
    EXPECT_FALSE(log->HasCheckMark());

    struct Case {
        const char* text;
        QList<QKeySequence> keys;
    };
    // Cmd becomes Qt::CTRL and Option becomes Qt::ALT, whatever order they are written in; an
    // empty text gives no sequence at all.
    for (const Case& c : {Case{"Cmd+Shift+R", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R)}},
                          Case{"Cmd+.", {QKeySequence(Qt::CTRL | Qt::Key_Period)}},
                          Case{"Cmd+,", {QKeySequence(Qt::CTRL | Qt::Key_Comma)}},
                          Case{"Option+Cmd+W", {QKeySequence(Qt::ALT | Qt::CTRL | Qt::Key_W)}},
                          // The menu shows the first: F1, the help key the README names.
                          Case{"Cmd+?", {QKeySequence(Qt::Key_F1), QKeySequence(Qt::CTRL | Qt::Key_Question)}},
                          Case{"", {}}}) {
        DesktopMenuItem probe;
        probe.SetShortcut(QString::fromLatin1(c.text));
        EXPECT_EQ(probe.KeySequences(), c.keys) << c.text;
    }
}

// The hook count must be exactly 1, so showing the window may not run the hook by itself.
TEST_F(Menus, OpeningAMenuRunsTheHookAndEnablesAutoEnabledEntries) {
    DesktopMenuItem* sep = bar.Child(QStringLiteral("UntitledSeparator1"));
    sep->SetEnabled(false);
    runAllowed = false;
    main->Show();
    QMenu* fileMenu = main->QtMenuBar()->actions().at(0)->menu();
    // Emitting the signal stands in for opening the menu, without a popup that would have to be
    // closed again.
    emit fileMenu->aboutToShow();
    EXPECT_EQ(hookCalls, 1);
    // The hook never touches the separator; it comes back from disabled because it was created
    // with autoEnabled. The synchronise entry was not, so the hook's false survives.
    EXPECT_TRUE(sep->Enabled());
    EXPECT_FALSE(bar.Child(QStringLiteral("FichierSynchro"))->Enabled());
}

TEST(MenuDefaults, EditItemsActOnTheFocusedFieldAndTheirOwnActionComesFirst) {
    QPointer<DesktopWindow> w = new DesktopWindow;
    auto* field = new DesktopTextField(w);
    field->SetText(QStringLiteral("hello"));
    w->Show();
    field->setFocus();
    // Focus is granted asynchronously, and the Edit items find their target through it.
    ASSERT_TRUE(testsupport::waitFor([&] { return QApplication::focusWidget() == field; }));
    DesktopMenuItem selectAll;
    selectAll.SetName(QStringLiteral("EditSelectAll"));
    EXPECT_TRUE(selectAll.Invoke());
    EXPECT_EQ(field->SelectionLength(), 5);
    DesktopMenuItem clear;
    clear.SetName(QStringLiteral("EditClear"));
    // The whole text is still selected from the step before, so the field ends up empty.
    clear.Invoke();
    EXPECT_EQ(field->Text(), QString());

    int own = 0;
    DesktopMenuItem custom;
    custom.SetName(QStringLiteral("EditCopy"));
    // EditCopy has built-in behaviour by its name; the counter shows that an Action set on the
    // item is run.
    custom.Action = [&] {
        ++own;
        return true;
    };
    custom.Invoke();
    EXPECT_EQ(own, 1);
    w->CloseWithoutAsking();
}

}  // namespace
