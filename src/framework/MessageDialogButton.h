/*
 * Holds a caption and a visibility flag; ShowModal reads them as it builds its box, so set them
 * before the call.
 */
#pragma once

#include <QString>

// One button of a MessageDialog.
class MessageDialogButton {
public:
    MessageDialogButton(const QString& caption, bool visible) : caption_(caption), visible_(visible) {}
    QString Caption() const { return caption_; }
    void SetCaption(const QString& c) { caption_ = c; }
    bool Visible() const { return visible_; }
    void SetVisible(bool v) { visible_ = v; }

private:
    QString caption_;
    bool visible_;
};
