/*
 * Adapts QTextEdit to the framework's properties and events. Key and mouse presses go to the
 * KeyDown and MouseDown handlers first and reach the editor only if these return false. The colour
 * setters store their value and let ApplyColours rebuild the palette from both. Selection works
 * through text cursors: set the start, then the length, then colour the range.
 */
#include "framework/DesktopTextArea.h"

#include "framework/Color.h"
#include "framework/DesktopWindow.h"
#include "framework/Graphics.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>

DesktopTextArea::DesktopTextArea(QWidget* parent)
    : QTextEdit(DesktopWindow::ControlContainer(parent)), DesktopUIControl(this) {
    // Pasted text arrives plain; colours set by SetSelectionTextColor still work.
    setAcceptRichText(false);
}

void DesktopTextArea::SetText(const QString& t) { setPlainText(t); }

void DesktopTextArea::SetMultiline(bool v) {
    multiline_ = v;
    setLineWrapMode(v ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    if (!v) {
        // A later SetHasVerticalScrollbar(true) overrides this, so call it with false or not at
        // all for a single line.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
}

void DesktopTextArea::SetHasVerticalScrollbar(bool v) {
    setVerticalScrollBarPolicy(v ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void DesktopTextArea::SetHasBorder(bool v) { setFrameShape(v ? QFrame::StyledPanel : QFrame::NoFrame); }

void DesktopTextArea::SetFontSize(double size) {
    fontSize_ = size;
    // The font itself resized: named again by its family, the desktop's font would become a
    // look-alike with a font engine and a fallback search of its own, and a bold one would lose it.
    SetDesignedFont(Graphics::Resized(DesignedFont(), size));
}

void DesktopTextArea::SetTextColor(const QColor& c) {
    textColor_ = c;
    // Both colours are weighed again, because whether the text colour is used depends on the
    // background.
    ApplyColours();
}

void DesktopTextArea::SetBackgroundColor(const QColor& c) {
    backgroundColor_ = c;
    ApplyColours();
}

// The designed light colours are kept only together: a designed background with its text.
// Otherwise the palette's field and text roles are used, so the field reads in a dark palette.
void DesktopTextArea::ApplyColours() {
    // Starts empty, so a colour that no longer applies is dropped and its role falls back to the
    // inherited palette.
    QPalette p;
    const bool ownBackground = backgroundColor_.isValid() && !Color::IsDesignedField(backgroundColor_);
    if (ownBackground) p.setColor(QPalette::Base, backgroundColor_);
    // A designed text colour is used only on a background of the control's own; any other valid
    // text colour is used regardless.
    if (textColor_.isValid() && (ownBackground || !Color::IsDesignedText(textColor_))) p.setColor(QPalette::Text, textColor_);
    setPalette(p);
}

int DesktopTextArea::SelectionStart() const { return textCursor().selectionStart(); }
int DesktopTextArea::SelectionLength() const {
    const QTextCursor c = textCursor();
    return c.selectionEnd() - c.selectionStart();
}

void DesktopTextArea::SetSelectionStart(int v) {
    QTextCursor c = textCursor();
    // Moves the caret and drops any selection, which is why the length has to be set afterwards.
    c.setPosition(std::clamp(v, 0, static_cast<int>(toPlainText().size())));
    setTextCursor(c);
}

void DesktopTextArea::SetSelectionLength(int v) {
    QTextCursor c = textCursor();
    const int start = c.selectionStart();
    // Cut at the end of the text: start 7 and length 5 in 10 units gives end 10, so 3 are
    // selected. A negative length selects nothing.
    const int end = std::clamp(start + std::max(v, 0), 0, static_cast<int>(toPlainText().size()));
    c.setPosition(start);
    // The anchor stays at the start while the caret moves to the end, which forms the selection.
    c.setPosition(end, QTextCursor::KeepAnchor);
    // textCursor() returned a copy, so the widget changes only when it is set back.
    setTextCursor(c);
}

void DesktopTextArea::SetSelectionTextColor(const QColor& color) {
    QTextCursor c = textCursor();
    if (!c.hasSelection()) return;
    QTextCharFormat f;
    f.setForeground(color);
    // Merging changes the foreground alone and keeps the range's other formatting. It edits the
    // document directly, so the cursor need not be set back.
    c.mergeCharFormat(f);
}

void DesktopTextArea::keyPressEvent(QKeyEvent* e) {
    if (KeyDown(DesktopWindow::KeyString(e))) {
        e->accept();
        return;
    }
    QTextEdit::keyPressEvent(e);
}

void DesktopTextArea::mousePressEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    // Remembered until the release: a claimed press never reaches the editor, so its release must
    // not either.
    mouseClaimed_ = MouseDown(p.x(), p.y());
    if (mouseClaimed_) {
        e->accept();
        return;
    }
    QTextEdit::mousePressEvent(e);
}

void DesktopTextArea::mouseReleaseEvent(QMouseEvent* e) {
    if (mouseClaimed_) {
        // Cleared before MouseUp runs, so the claim covers one release only.
        mouseClaimed_ = false;
        const QPoint p = e->position().toPoint();
        MouseUp(p.x(), p.y());
        e->accept();
        return;
    }
    QTextEdit::mouseReleaseEvent(e);
}
