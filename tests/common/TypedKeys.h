#pragma once

// Keys sent as a user presses them, for the tests of the program's own file dialog.

#include "framework/FileChooser.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QString>
#include <QWidget>
#include <QWindow>

// Qt's own entry for synthetic keys (what QTest uses): through ShortcutOverride and the shortcut map.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);

namespace testsupport {

inline void Key(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString()) {
    // Where the completion list is open, it takes the keys first, as the keyboard's focus does; the
    // shortcut map sees each key before any widget, as a real key's.
    QWidget* to = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : target;
    if (to->window()->windowHandle() &&
        qt_sendShortcutOverrideEvent(to->window()->windowHandle(), 0, key, mods, text, false, 1))
        return;
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(to, &release);
}

// As a user types: Ctrl+A in the dialog's field, then the text key by key.
inline void TypeIn(FileChooser& dialog, const QString& text) {
    Key(dialog.Field(), Qt::Key_A, Qt::ControlModifier);
    for (const QChar ch : text) {
        Key(dialog.Field(), 0, Qt::NoModifier, QString(ch));
        QCoreApplication::processEvents();
    }
}

}  // namespace testsupport
