#include "framework/DesktopTextField.h"

#include "framework/Color.h"
#include "framework/DesktopWindow.h"
#include "framework/Graphics.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QValidator>

namespace {

// Up to `most` ASCII digits, nothing else (checked by hand: a pattern would be compiled for each
// field as its window opens).
class DigitsValidator : public QValidator {
public:
    DigitsValidator(int most, QObject* parent) : QValidator(parent), most_(most) {}
    State validate(QString& text, int&) const override {
        if (text.size() > most_) return Invalid;
        for (const QChar c : text)
            if (c < u'0' || c > u'9') return Invalid;
        return Acceptable;
    }

private:
    int most_;
};

}  // namespace

DesktopTextField::DesktopTextField(QWidget* parent)
    : QLineEdit(DesktopWindow::ControlContainer(parent)), DesktopUIControl(this) {
    connect(this, &QLineEdit::textChanged, this, [this](const QString&) { TextChanged(); });
}

int DesktopTextField::SelectionStart() const {
    return hasSelectedText() ? selectionStart() : cursorPosition();
}
int DesktopTextField::SelectionLength() const { return hasSelectedText() ? selectionLength() : 0; }

void DesktopTextField::SetSelectionStart(int v) {
    deselect();
    setCursorPosition(v);
}

void DesktopTextField::SetSelectionLength(int v) {
    const int start = SelectionStart();
    if (v <= 0) SetSelectionStart(start);
    else setSelection(start, v);
}

void DesktopTextField::SetTextAlignment(int a) {
    alignment_ = a;
    Qt::Alignment h = a == AlignRight ? Qt::AlignRight : a == AlignCenter ? Qt::AlignHCenter : Qt::AlignLeft;
    setAlignment(h | Qt::AlignVCenter);
}

void DesktopTextField::SetFontSize(double size) {
    fontSize_ = size;
    // The font itself resized: named again by its family, the desktop's font would become a
    // look-alike with a font engine and a fallback search of its own, and a bold one would lose it.
    SetDesignedFont(Graphics::Resized(DesignedFont(), size));
}

void DesktopTextField::SetFontName(const QString& name) { SetDesignedFont(Graphics::FontFor(name, fontSize_)); }

void DesktopTextField::SetTextColor(const QColor& c) {
    textColor_ = c;
    ApplyColours();
}

void DesktopTextField::SetBackgroundColor(const QColor& c) {
    backgroundColor_ = c;
    ApplyColours();
}

// The designed light colours are kept only together: a designed background with its text.
// Otherwise the palette's field and text roles are used, so the field reads in a dark palette.
void DesktopTextField::ApplyColours() {
    QPalette p;
    const bool ownBackground = backgroundColor_.isValid() && !Color::IsDesignedField(backgroundColor_);
    if (ownBackground) p.setColor(QPalette::Base, backgroundColor_);
    if (textColor_.isValid() && (ownBackground || !Color::IsDesignedText(textColor_))) p.setColor(QPalette::Text, textColor_);
    setPalette(p);
}

void DesktopTextField::SetValidationMask(const QString& mask) {
    mask_ = mask;
    delete validator();
    if (mask.isEmpty()) {
        setValidator(nullptr);
        return;
    }
    const auto n = mask.count(QLatin1Char('9'));
    setValidator(new DigitsValidator(int(n), this));
}

void DesktopTextField::keyPressEvent(QKeyEvent* e) {
    if (KeyDown(DesktopWindow::KeyString(e))) {
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void DesktopTextField::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    FocusReceived();
    // The click that brought the focus is handled next and would put the caret where it landed:
    // a selection the handler has just made, meant to be typed over, outlives that click.
    keepSelection_ = e->reason() == Qt::MouseFocusReason && hasSelectedText();
    if (keepSelection_) {
        keptStart_ = selectionStart();
        keptLength_ = selectionLength();
    }
}

void DesktopTextField::focusOutEvent(QFocusEvent* e) {
    keepSelection_ = false;
    QLineEdit::focusOutEvent(e);
    FocusLost();
}

void DesktopTextField::mousePressEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    mouseClaimed_ = MouseDown(p.x(), p.y());
    if (mouseClaimed_) {
        keepSelection_ = false;
        e->accept();
        return;
    }
    QLineEdit::mousePressEvent(e);
    if (keepSelection_) {
        keepSelection_ = false;
        setSelection(keptStart_, keptLength_);
    }
}

void DesktopTextField::mouseReleaseEvent(QMouseEvent* e) {
    if (mouseClaimed_) {
        mouseClaimed_ = false;
        const QPoint p = e->position().toPoint();
        MouseUp(p.x(), p.y());
        e->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(e);
}
