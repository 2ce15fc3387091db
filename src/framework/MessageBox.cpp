/*
 * Hands a message's text to the responder when one is set, building no widget; otherwise shows it
 * in a modal box and returns once that has closed.
 */
#include "framework/MessageBox.h"

#include <QApplication>
#include "framework/DesktopApplication.h"
#include "framework/DesktopWindow.h"

#include <QMessageBox>

namespace {
std::function<void(const QString&)>& responder() {
    static std::function<void(const QString&)> r;
    return r;
}
}  // namespace

void SetMessageBoxTestResponder(std::function<void(const QString& text)> r) { responder() = std::move(r); }

void MessageBox(const QString& text) {
    if (responder()) {
        responder()(text);
        return;
    }
    // Parented to the front window, the box opens centred over it.
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                    DesktopWindow::DialogOwner(nullptr));
    // Without this Qt guesses the format, and text such as "<b>" could vanish as markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    DesktopApplication::ExecDialog(box);
}
