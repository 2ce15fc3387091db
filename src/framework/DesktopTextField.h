#pragma once

#include "framework/DesktopUIControl.h"
#include "core/Event.h"

#include <QColor>
#include <QLineEdit>

// A one-line text field. TextChanged follows every change of the text, the program's writes
// included (a write of the same text changes nothing and raises nothing).
class DesktopTextField : public QLineEdit, public DesktopUIControl {
public:
    enum Alignment { AlignDefault = 0, AlignLeft = 1, AlignCenter = 2, AlignRight = 3 };

    explicit DesktopTextField(QWidget* parent = nullptr);

    QString Text() const { return text(); }
    void SetText(const QString& t) { setText(t); }
    // Caret position when nothing is selected.
    int SelectionStart() const;
    int SelectionLength() const;
    void SetSelectionStart(int v);
    void SetSelectionLength(int v);
    QString SelectedText() const { return selectedText(); }
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool v) { setReadOnly(v); }
    int TextAlignment() const { return alignment_; }
    void SetTextAlignment(int a);
    double FontSize() const { return fontSize_; }
    void SetFontSize(double size);  // 0 = the system's size
    void SetFontName(const QString& name);
    bool HasBorder() const { return hasFrame(); }
    void SetHasBorder(bool v) { setFrame(v); }
    void SetTextColor(const QColor& c);
    void SetBackgroundColor(const QColor& c);
    int MaximumCharactersAllowed() const { return maxLength() == 32767 ? 0 : maxLength(); }
    void SetMaximumCharactersAllowed(int n) { setMaxLength(n > 0 ? n : 32767); }
    // Only the digit masks the program uses: "9" repeated n times admits 0 to n digits and
    // nothing else (a Qt input mask would demand every digit). "" removes the mask.
    QString ValidationMask() const { return mask_; }
    void SetValidationMask(const QString& mask);

    Event<void()> TextChanged;
    // True consumes the key.
    Event<bool(const QString& key)> KeyDown;
    Event<void()> FocusReceived;
    Event<void()> FocusLost;
    // True claims the click so that MouseUp follows.
    Event<bool(int x, int y)> MouseDown;
    Event<void(int x, int y)> MouseUp;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void ApplyColours();
    QColor textColor_, backgroundColor_;
    int alignment_ = AlignDefault;
    double fontSize_ = 0;
    QString mask_;
    bool mouseClaimed_ = false;
    // The selection a focus handler made when a click brought the focus, kept through that click.
    bool keepSelection_ = false;
    int keptStart_ = 0;
    int keptLength_ = 0;
};
