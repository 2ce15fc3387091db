/*
 * Builds the Qt menu bar of each window and refreshes enabled states before a menu opens or a
 * shortcut runs. Bars register themselves in a shared list, and an event filter on the application
 * watches for keys that match an item's shortcut. Such a key, or the opening of a top-level menu,
 * leads to PrepareForUse, which walks that list and then notifies the application.
 */
#include "framework/DesktopMenuBar.h"

#include "framework/DesktopApplication.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>
#include <vector>

namespace {

std::vector<DesktopMenuBar*>& bars() {
    static std::vector<DesktopMenuBar*> list;
    return list;
}

// An entry with AutoEnabled off keeps its state, but its descendants are still visited.
void enableAuto(DesktopMenuItem* item) {
    for (int i = 0; i < item->Count(); ++i) {
        DesktopMenuItem* c = item->MenuAt(i);
        if (c->AutoEnabled()) c->SetEnabled(true);
        enableAuto(c);
    }
}

bool matchesShortcut(const QKeyEvent* e) {
    if (e->key() == 0 || e->key() == Qt::Key_unknown) return false;
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const QKeySequence full(QKeyCombination(mods, Qt::Key(e->key())));
    // A key such as ? arrives with Shift held: Ctrl+Shift+? gives noShift Ctrl+?, which matches an
    // item bound to Ctrl+?.
    const QKeySequence noShift(QKeyCombination(mods & ~Qt::ShiftModifier, Qt::Key(e->key())));
    for (DesktopMenuItem* item : DesktopMenuItem::ItemsWithShortcut()) {
        for (const QKeySequence& k : item->KeySequences())
            if (k == full || k == noShift) return true;
    }
    return false;
}

// Sees every ShortcutOverride before Qt's shortcut map looks for a match.
class ShortcutHook : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::ShortcutOverride && !busy_ && matchesShortcut(static_cast<QKeyEvent*>(e))) {
            // Handlers run by PrepareForUse may cause another ShortcutOverride; busy_ lets it pass
            // without preparing again.
            busy_ = true;
            DesktopMenuBar::PrepareForUse();
            busy_ = false;
        }
        return QObject::eventFilter(o, e);
    }

private:
    bool busy_ = false;
};

// The QPointer goes null when the application deletes the hook, so a bar made under a new
// application installs another.
void installHook() {
    static QPointer<ShortcutHook> hook;
    if (!hook && QCoreApplication::instance()) {
        hook = new ShortcutHook(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(hook);
    }
}

}  // namespace

DesktopMenuBar::DesktopMenuBar(QObject* parent) : DesktopMenuItem(QString(), parent) {
    bars().push_back(this);
    connect(this, &QObject::destroyed, [this] {
        auto& b = bars();
        b.erase(std::remove(b.begin(), b.end(), this), b.end());
    });
    installHook();
}

QMenuBar* DesktopMenuBar::CreateQtMenuBar(QWidget* parent) {
    auto* qbar = new QMenuBar(parent);
    qbar->setNativeMenuBar(false);
    for (int i = 0; i < Count(); ++i) {
        DesktopMenuItem* menuItem = MenuAt(i);
        QMenu* m = qbar->addMenu(menuItem->ShownText());
        menuItem->FillQtMenu(m);
        QObject::connect(m, &QMenu::aboutToShow, m, [] { PrepareForUse(); });
    }
    return qbar;
}

void DesktopMenuBar::PrepareForUse() {
    for (DesktopMenuBar* b : bars()) enableAuto(b);
    DesktopApplication::MenuBarSelected();
}
