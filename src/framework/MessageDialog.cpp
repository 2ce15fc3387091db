/*
 * Builds a new QMessageBox from the dialog's fields at each showing, runs it, and turns the
 * clicked button into the address of the matching member. That pointer is therefore good only
 * while the dialog lives. A responder, when set, answers instead and no box is built.
 */
#include "framework/MessageDialog.h"

#include "framework/DesktopApplication.h"
#include "framework/DesktopWindow.h"

#include <QMessageBox>
#include <QPushButton>

namespace {
MessageDialog::Responder& responder() {
    static MessageDialog::Responder r;
    return r;
}
}  // namespace

void MessageDialog::SetTestResponder(Responder r) { responder() = std::move(r); }

MessageDialog::MessageDialog() = default;

MessageDialogButton* MessageDialog::ShowModal() { return ShowModal(nullptr); }

MessageDialogButton* MessageDialog::ShowModal(QWidget* parent) {
    if (responder()) {
        switch (responder()(*this)) {
        case 0: return &action_;
        // A hidden button cannot be the answer: 1 with the cancel button hidden gives nullptr, as
        // -1 does.
        case 1: return cancel_.Visible() ? &cancel_ : nullptr;
        case 2: return alternate_.Visible() ? &alternate_ : nullptr;
        default: return nullptr;
        }
    }
    // Parented to the window it concerns, the box opens centred over it.
    QMessageBox box(DesktopWindow::DialogOwner(parent));
    box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    switch (icon_) {
    case Note: box.setIcon(QMessageBox::Information); break;
    case Caution: box.setIcon(QMessageBox::Warning); break;
    case Stop: box.setIcon(QMessageBox::Critical); break;
    case Question: box.setIcon(QMessageBox::Question); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    box.setWindowTitle(title_);
    box.setTextFormat(Qt::PlainText);
    box.setText(message_);
    if (!explanation_.isEmpty()) box.setInformativeText(explanation_);
    QPushButton* act = box.addButton(action_.Caption(), QMessageBox::AcceptRole);
    box.setDefaultButton(act);
    QPushButton* can = nullptr;
    QPushButton* alt = nullptr;
    if (alternate_.Visible()) alt = box.addButton(alternate_.Caption(), QMessageBox::DestructiveRole);
    if (cancel_.Visible()) {
        can = box.addButton(cancel_.Caption(), QMessageBox::RejectRole);
        // Closing the box counts as this button too. With the action button alone, Qt makes that
        // one the escape button.
        box.setEscapeButton(can);
    }
    DesktopApplication::ExecDialog(box);
    const auto* clicked = box.clickedButton();
    if (clicked == act) return &action_;
    // A hidden button leaves its pointer null, and so may clicked be: the first test keeps two
    // nulls from matching.
    if (can && clicked == can) return &cancel_;
    if (alt && clicked == alt) return &alternate_;
    return nullptr;
}
