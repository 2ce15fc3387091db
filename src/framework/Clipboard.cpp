/*
 * Passes plain text to and from Qt's clipboard, first checking the application instance, since
 * QGuiApplication::clipboard() needs a GUI application.
 */
#include "framework/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

QString Clipboard::Text() const {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return {};
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

void Clipboard::SetText(const QString& text) {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}
