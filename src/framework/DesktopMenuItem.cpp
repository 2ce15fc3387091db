/*
 * Implements the menu tree on top of one QAction per item, which the menus of all windows share.
 * Captions pass from SetText through translation and mnemonic assignment to the action and to the
 * Qt menus recorded in qtMenus_; enabled and visible states go to both as well. SetShortcut and
 * AddKeySequence bind keys and keep the shared list of items that have some. A click or shortcut
 * triggers the action, which calls Invoke to pick the handler.
 */
#include "framework/DesktopMenuItem.h"

#include "framework/DesktopApplication.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSet>
#include <QTextEdit>
#include <algorithm>

namespace {
std::vector<DesktopMenuItem*>& shortcutItems() {
    static std::vector<DesktopMenuItem*> items;
    return items;
}

// "Cmd+Shift+R" -> "Ctrl+Shift+R" in Qt's portable notation.
QString toQtSequence(const QString& text) {
    if (text.isEmpty()) return QString();
    QStringList parts = text.split(QLatin1Char('+'));
    // "Cmd++" splits into "Cmd", "" and ""; dropping one empty part and turning the other into "+"
    // gives "Ctrl++".
    if (text.endsWith(QLatin1String("++"))) {  // the "+" key itself
        parts.removeLast();
        parts.last() = QStringLiteral("+");
    }
    QStringList out;
    for (int i = 0; i < parts.size(); ++i) {
        const QString p = parts[i].trimmed();
        // The last part is the key, so it is never read as a modifier; unknown words before it
        // pass through in upper case.
        const bool last = i == parts.size() - 1;
        if (!last && (p.compare(QLatin1String("Cmd"), Qt::CaseInsensitive) == 0 ||
                      p.compare(QLatin1String("Command"), Qt::CaseInsensitive) == 0))
            out << QStringLiteral("Ctrl");
        else if (!last && (p.compare(QLatin1String("Option"), Qt::CaseInsensitive) == 0 ||
                           p.compare(QLatin1String("Alt"), Qt::CaseInsensitive) == 0))
            out << QStringLiteral("Alt");
        else if (!last && p.compare(QLatin1String("Shift"), Qt::CaseInsensitive) == 0)
            out << QStringLiteral("Shift");
        else if (!last && (p.compare(QLatin1String("Control"), Qt::CaseInsensitive) == 0 ||
                           p.compare(QLatin1String("Ctrl"), Qt::CaseInsensitive) == 0))
            out << QStringLiteral("Meta");
        else
            out << p.toUpper();
    }
    return out.join(QLatin1Char('+'));
}

// The framework's fixed captions, in the words the toolkit's translations give them (the toolkit
// keeps its standard Quit caption under the context of its Mac menus).
QString translatedCaption(const QString& text) {
    if (text == QLatin1String("&Quit")) return QCoreApplication::translate("QCocoaMenuItem", "Quit");
    if (text == QLatin1String("&Undo")) return QCoreApplication::translate("QLineEdit", "&Undo");
    return text;
}

// The letter a caption marks with "&", lower case; null when it marks none.
QChar markedLetter(const QString& caption) {
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&') continue;
        if (caption[i + 1] != u'&') return caption[i + 1].toLower();
        // Steps over the second half of "&&", so that it can't be read as a mark: "R&&D" marks
        // nothing.
        ++i;
    }
    return {};
}

// The caption with "&" before the first letter not yet taken, word starts first. Only ASCII letters
// and digits: Alt with them can be typed on every keyboard layout.
QString withMnemonic(const QString& caption, QSet<QChar>& taken) {
    if (!markedLetter(caption).isNull()) return caption;
    // With f taken, "File" fails the first pass, as i, l and e aren't word starts, and the second
    // pass gives "F&ile".
    for (const bool wordStarts : {true, false}) {
        for (qsizetype i = 0; i < caption.size(); ++i) {
            const QChar c = caption[i];
            if (c.unicode() >= 128 || !c.isLetterOrNumber() || taken.contains(c.toLower())) continue;
            if (wordStarts && i > 0 && caption[i - 1].isLetterOrNumber()) continue;
            taken.insert(c.toLower());
            return caption.left(i) + QLatin1Char('&') + caption.mid(i);
        }
    }
    return caption;
}
}  // namespace

DesktopMenuItem::DesktopMenuItem(const QString& text, QObject* parent) : QObject(parent), action_(new QAction(this)) {
    action_->setShortcutContext(Qt::ApplicationShortcut);
    connect(action_, &QAction::triggered, this, [this] { Invoke(); });
    SetText(text);
}

DesktopMenuItem::~DesktopMenuItem() {
    auto& items = shortcutItems();
    // The list holds raw pointers that the shortcut hook follows, so the item must leave it before
    // it is gone.
    items.erase(std::remove(items.begin(), items.end(), this), items.end());
    // A window may have deleted its menu already; the QPointer is then null and delete does
    // nothing. The child items go later, in QObject's destructor.
    for (auto& m : qtMenus_) delete m.data();
}

void DesktopMenuItem::SetText(const QString& t) {
    text_ = t;
    action_->setSeparator(IsSeparator());
    ShowCaption(translatedCaption(t));
    // The new caption may free or take a letter, so the letters of all siblings are assigned
    // again.
    if (parent_) parent_->AssignMnemonics();
}

void DesktopMenuItem::ShowCaption(const QString& shown) {
    shown_ = IsSeparator() ? QString() : shown;
    action_->setText(shown_);
    for (auto& m : qtMenus_)
        if (m) m->setTitle(shown_);
}

// Marked letters keep their place; the other entries take the letters left, in menu order.
void DesktopMenuItem::AssignMnemonics() {
    // Marked letters are all collected before any is given out: with "Find" placed before "&File",
    // f is already taken and "Find" becomes "F&ind". Starting from text_ keeps letters assigned
    // earlier from counting as marked.
    QSet<QChar> taken;
    for (const DesktopMenuItem* c : children_) {
        const QChar marked = markedLetter(translatedCaption(c->text_));
        if (!marked.isNull()) taken.insert(marked);
    }
    for (DesktopMenuItem* c : children_)
        if (!c->IsSeparator()) c->ShowCaption(withMnemonic(translatedCaption(c->text_), taken));
}

QList<QKeySequence> DesktopMenuItem::KeySequences() const { return action_->shortcuts(); }

void DesktopMenuItem::SetShortcut(const QString& s) {
    shortcut_ = s;
    QList<QKeySequence> keys;
    // F1 first: a menu shows its item's first key, and F1 is the help key people know here.
    if (s.endsWith(QLatin1Char('?'))) keys << QKeySequence(Qt::Key_F1);
    const QString seq = toQtSequence(s);
    if (!seq.isEmpty()) keys << QKeySequence::fromString(seq, QKeySequence::PortableText);
    // Replaces the whole list, so keys from AddKeySequence are dropped and must be added after
    // this call. "Cmd+?" gives F1, then Ctrl+?; an empty text leaves no key.
    action_->setShortcuts(keys);
    auto& items = shortcutItems();
    const bool listed = std::find(items.begin(), items.end(), this) != items.end();
    if (!keys.isEmpty() && !listed) items.push_back(this);
    if (keys.isEmpty() && listed) items.erase(std::remove(items.begin(), items.end(), this), items.end());
}

void DesktopMenuItem::AddKeySequence(const QKeySequence& key) {
    action_->setShortcuts(action_->shortcuts() << key);
    auto& items = shortcutItems();
    if (std::find(items.begin(), items.end(), this) == items.end()) items.push_back(this);
}

const std::vector<DesktopMenuItem*>& DesktopMenuItem::ItemsWithShortcut() { return shortcutItems(); }

bool DesktopMenuItem::Enabled() const { return action_->isEnabled(); }

void DesktopMenuItem::SetEnabled(bool v) {
    action_->setEnabled(v);
    // An item shown as a submenu appears through the QMenu's own menuAction, not action_, so each
    // menu must be told separately.
    for (auto& m : qtMenus_)
        if (m) m->setEnabled(v);
}

// An action's tooltip falls back to its text; a menu shows only the one set here.
QString DesktopMenuItem::Tooltip() const { return tooltip_; }

void DesktopMenuItem::SetTooltip(const QString& t) {
    tooltip_ = t;
    action_->setToolTip(t);
}

void DesktopMenuItem::SetVisible(bool v) {
    visible_ = v;
    action_->setVisible(v);
    for (auto& m : qtMenus_)
        if (m) m->menuAction()->setVisible(v);
}

bool DesktopMenuItem::HasCheckMark() const { return action_->isChecked(); }

void DesktopMenuItem::SetHasCheckMark(bool v) {
    action_->setCheckable(v);
    action_->setChecked(v);
}

// The QObject parent gives ownership, while parent_ lets a later SetText on the item reach
// AssignMnemonics here. The item must be in children_ before the letters are assigned.
void DesktopMenuItem::AddMenu(DesktopMenuItem* item) {
    item->setParent(this);
    item->parent_ = this;
    children_.push_back(item);
    AssignMnemonics();
}

DesktopMenuItem* DesktopMenuItem::MenuAt(int i) const {
    return i >= 0 && i < Count() ? children_[static_cast<size_t>(i)] : nullptr;
}

// A child comes before its own descendants, and those before the next sibling; with duplicate
// names the first in this order wins. The item itself isn't tested.
DesktopMenuItem* DesktopMenuItem::Child(const QString& name) const {
    for (DesktopMenuItem* c : children_) {
        if (c->Name() == name) return c;
        if (DesktopMenuItem* d = c->Child(name)) return d;
    }
    return nullptr;
}

void DesktopMenuItem::FillQtMenu(QMenu* menu) {
    qtMenus_.emplace_back(menu);
    menu->setToolTipsVisible(true);
    menu->setEnabled(Enabled());
    menu->menuAction()->setVisible(visible_);
    for (DesktopMenuItem* c : children_) {
        // An entry with children gets a QMenu of its own in each window, while a leaf adds the
        // shared action_. The tree is read once, so entries added later don't appear in a menu
        // already filled.
        if (c->Count() > 0) {
            QMenu* sub = menu->addMenu(c->ShownText());
            c->FillQtMenu(sub);
        } else {
            menu->addAction(c->action_);
        }
    }
}

bool DesktopMenuItem::Invoke() {
    // A handler that is set has the last word: its false is returned as it is and doesn't lead on
    // to the next choice.
    if (Action) return Action();
    if (auto handler = DesktopApplication::MenuHandler(Name())) {
        try {
            return handler();
        } catch (const std::exception& e) {
            ReportUnhandledException("menu handler", &e);
        } catch (...) {
            ReportUnhandledException("menu handler", nullptr);
        }
        // A handler that threw still counts as having taken the choice, so DefaultAction isn't
        // tried.
        return true;
    }
    return DefaultAction();
}

// The standard edit items act on the focused text control, found by their names.
bool DesktopMenuItem::DefaultAction() {
    static const QStringList editNames = {QStringLiteral("EditUndo"), QStringLiteral("EditCut"),
                                      QStringLiteral("EditCopy"), QStringLiteral("EditPaste"),
                                      QStringLiteral("EditSelectAll")};
    // Parallel to editNames, so both must keep the same order: "EditCopy" is at index 2 and calls
    // "copy". The slots are called by name because the control classes share no base that declares
    // them.
    static const char* const methods[] = {"undo", "cut", "copy", "paste", "selectAll"};
    QWidget* focus = QApplication::focusWidget();
    const bool textControl = qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
                             qobject_cast<QPlainTextEdit*>(focus);
    if (!textControl) return false;
    const auto i = editNames.indexOf(Name());
    if (i >= 0) return QMetaObject::invokeMethod(focus, methods[i]);
    if (Name() == QLatin1String("EditClear")) {
        // QLineEdit's del removes the selection or, without one, the character after the cursor;
        // the other two remove only a selection. The choice counts as handled either way.
        if (auto* le = qobject_cast<QLineEdit*>(focus)) le->del();
        else if (auto* te = qobject_cast<QTextEdit*>(focus)) te->textCursor().removeSelectedText();
        else if (auto* pe = qobject_cast<QPlainTextEdit*>(focus)) pe->textCursor().removeSelectedText();
        return true;
    }
    return false;
}
