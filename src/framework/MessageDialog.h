#pragma once

#include "framework/MessageDialogButton.h"

#include <QString>
#include <functional>

class QWidget;

// An alert with a message, an optional explanation, an icon and up to three buttons: the action
// button (default, Return), the cancel button (Escape) and the alternate action button.
// ShowModal returns the pressed button (compare its address with the dialog's buttons) or
// nullptr when none was pressed.
class MessageDialog {
public:
    enum IconTypes { None = -1, Note = 0, Caution = 1, Stop = 2, Question = 3 };

    // Answers dialogs without showing them, for tests: given the dialog, returns 0 (action),
    // 1 (cancel), 2 (alternate) or -1 (no button). An empty function shows dialogs again.
    using Responder = std::function<int(const MessageDialog&)>;
    static void SetTestResponder(Responder r);

    MessageDialog();

    int IconType() const { return icon_; }
    void SetIconType(int t) { icon_ = t; }
    QString Title() const { return title_; }
    void SetTitle(const QString& t) { title_ = t; }
    QString Message() const { return message_; }
    void SetMessage(const QString& m) { message_ = m; }
    QString Explanation() const { return explanation_; }
    void SetExplanation(const QString& e) { explanation_ = e; }

    MessageDialogButton& ActionButton() { return action_; }
    MessageDialogButton& CancelButton() { return cancel_; }
    MessageDialogButton& AlternateActionButton() { return alternate_; }
    const MessageDialogButton& ActionButton() const { return action_; }
    const MessageDialogButton& CancelButton() const { return cancel_; }
    const MessageDialogButton& AlternateActionButton() const { return alternate_; }

    // Application-modal.
    MessageDialogButton* ShowModal();
    // Modal over the parent window (application-modal when parent is nullptr).
    MessageDialogButton* ShowModal(QWidget* parent);

private:
    int icon_ = Note;
    QString title_;
    QString message_;
    QString explanation_;
    MessageDialogButton action_{QStringLiteral("OK"), true};
    MessageDialogButton cancel_{QStringLiteral("Cancel"), false};
    MessageDialogButton alternate_{QStringLiteral("Don't Save"), false};
};
