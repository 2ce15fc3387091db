#pragma once

#include "core/Event.h"

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

class QAction;
class QMenu;

// A menu, a menu item or a separator (Text "-"). Each item owns one QAction shared by the menu
// bars of every window, so a change of Enabled, Text or HasCheckMark shows everywhere.
//
// Shortcut texts name modifiers and key joined by "+":
//   Cmd / Command -> Ctrl, Option / Alt -> Alt, Shift -> Shift, Control / Ctrl -> Meta (Super).
// "Cmd+?" is bound to F1, the key the menu shows, and to Ctrl+? as well.
// Shortcuts are application-wide: they work from every window that shows the bar.
//
// In a caption "&" marks the next letter as the mnemonic and "&&" stands for a literal "&". An
// entry whose caption marks none is shown with the first letter its siblings leave free (Alt with
// that letter opens a menu of the bar, the letter alone chooses an item of an open menu). The
// framework's fixed captions "&Quit" and "&Undo" are shown in the toolkit's translation.
//
// A choice (click or shortcut) runs, in this order of preference: the item's own Action
// handler; the application's handler registered for the item's Name; the framework's own
// behaviour (DefaultAction: edit items act on the focused text control, the quit item quits).
class DesktopMenuItem : public QObject {
public:
    explicit DesktopMenuItem(const QString& text = QString(), QObject* parent = nullptr);
    ~DesktopMenuItem() override;

    QString Name() const { return objectName(); }
    void SetName(const QString& n) { setObjectName(n); }
    QString Text() const { return text_; }
    // The caption as the menus show it, in the toolkit's notation, mnemonic included.
    QString ShownText() const { return shown_; }
    void SetText(const QString& t);
    bool IsSeparator() const { return text_ == QLatin1String("-"); }
    QString Shortcut() const { return shortcut_; }
    void SetShortcut(const QString& s);
    // Binds one more key, after those of the shortcut (a menu shows the first).
    void AddKeySequence(const QKeySequence& key);
    bool Enabled() const;
    void SetEnabled(bool v);
    bool AutoEnabled() const { return autoEnabled_; }
    void SetAutoEnabled(bool v) { autoEnabled_ = v; }
    bool Visible() const { return visible_; }
    void SetVisible(bool v);
    bool HasCheckMark() const;
    void SetHasCheckMark(bool v);
    // Shown over the item in its menu, a disabled item's included; empty shows none.
    QString Tooltip() const;
    void SetTooltip(const QString& t);

    // Appends a child entry; this item takes ownership.
    void AddMenu(DesktopMenuItem* item);
    int Count() const { return static_cast<int>(children_.size()); }
    DesktopMenuItem* MenuAt(int i) const;
    // The entry of that name among all descendants (depth first), or nullptr.
    DesktopMenuItem* Child(const QString& name) const;
    DesktopMenuItem* ParentItem() const { return parent_; }

    // What a choice of the item does (see above). Returns True when something handled it.
    bool Invoke();

    Event<bool()> Action;

    QAction* QtAction() const { return action_; }
    QList<QKeySequence> KeySequences() const;
    // Fills a Qt menu with this item's children, recursively.
    void FillQtMenu(QMenu* menu);
    // Every live item with a shortcut (for the shortcut hook).
    static const std::vector<DesktopMenuItem*>& ItemsWithShortcut();

protected:
    // The framework's own behaviour when no handler takes the choice.
    virtual bool DefaultAction();

private:
    void ShowCaption(const QString& shown);
    void AssignMnemonics();

    QAction* action_;
    QString text_;
    QString shown_;
    QString shortcut_;
    QString tooltip_;
    bool autoEnabled_ = true;
    bool visible_ = true;
    DesktopMenuItem* parent_ = nullptr;
    std::vector<DesktopMenuItem*> children_;
    std::vector<QPointer<QMenu>> qtMenus_;
};
