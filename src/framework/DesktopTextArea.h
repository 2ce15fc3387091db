#pragma once

#include "framework/DesktopUIControl.h"
#include "core/Event.h"

#include <QColor>
#include <QTextEdit>

// A text area with styled ranges (colour of a selection). Positions count UTF-16 units, the
// same unit as the Text's length.
class DesktopTextArea : public QTextEdit, public DesktopUIControl {
public:
    explicit DesktopTextArea(QWidget* parent = nullptr);

    QString Text() const { return toPlainText(); }
    void SetText(const QString& t);
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool v) { setReadOnly(v); }
    // False: one line, no wrapping and no scroll bars.
    bool Multiline() const { return multiline_; }
    void SetMultiline(bool v);
    void SetHasVerticalScrollbar(bool v);
    void SetHasBorder(bool v);
    void SetFontSize(double size);
    void SetTextColor(const QColor& c);
    void SetBackgroundColor(const QColor& c);

    int SelectionStart() const;
    int SelectionLength() const;
    void SetSelectionStart(int v);
    void SetSelectionLength(int v);
    // Colours the selected range.
    void SetSelectionTextColor(const QColor& c);

    Event<bool(const QString& key)> KeyDown;
    Event<bool(int x, int y)> MouseDown;
    Event<void(int x, int y)> MouseUp;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void ApplyColours();
    QColor textColor_, backgroundColor_;
    bool multiline_ = true;
    bool mouseClaimed_ = false;
    double fontSize_ = 0;
};
