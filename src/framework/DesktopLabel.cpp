/*
 * Shows static text and passes hover and mouse events to the program's handlers. Font changes go
 * through the designed font, from which FitCaption derives the one shown, so a narrowed font is
 * never taken as the new starting point. Clone builds a second label from these same settings.
 */
#include "framework/DesktopLabel.h"

#include "framework/Color.h"
#include "framework/DesktopWindow.h"
#include "framework/Graphics.h"

#include <QMouseEvent>

DesktopLabel::DesktopLabel(QWidget* parent)
    : QLabel(DesktopWindow::ControlContainer(parent)), DesktopUIControl(this) {
    // Qt's default detects rich text and would render tags instead of showing them as typed.
    setTextFormat(Qt::PlainText);
    ApplyAlignment();
}

void DesktopLabel::SetMultiline(bool v) {
    setWordWrap(v);
    ApplyAlignment();
    FitCaption();
}

// A wrapping label keeps its designed font; a one-line label narrows it to keep its end in view.
void DesktopLabel::FitCaption() {
    if (wordWrap()) FitCaptionFont(this, {}, 0);
    else FitCaptionFont(this, text().split(u'\n'), contentsRect().width());
}

void DesktopLabel::resizeEvent(QResizeEvent* e) {
    QLabel::resizeEvent(e);
    FitCaption();
}

void DesktopLabel::SetSelectable(bool v) {
    selectable_ = v;
    setTextInteractionFlags(v ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
}

void DesktopLabel::SetTextAlignment(int a) {
    alignment_ = a;
    ApplyAlignment();
}

void DesktopLabel::ApplyAlignment() {
    const Qt::Alignment h = alignment_ == 3 ? Qt::AlignRight : alignment_ == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
    // Wrapped text starts at the top; a single line is centred in the label's height.
    setAlignment(h | (wordWrap() ? Qt::AlignTop : Qt::AlignVCenter));
}

// A label has no background of its own: designed black text is the palette's text role.
void DesktopLabel::SetTextColor(const QColor& c) {
    textColor_ = c;
    QPalette p;
    // In the other cases the fresh palette stays as it is and the text follows the theme, while
    // textColor_ still returns what was set.
    if (c.isValid() && !Color::IsDesignedText(c)) p.setColor(QPalette::WindowText, c);
    setPalette(p);
}

void DesktopLabel::SetFontName(const QString& n) {
    fontName_ = n;
    ApplyFont();
}
void DesktopLabel::SetFontSize(double s) {
    fontSize_ = s;
    ApplyFont();
}
void DesktopLabel::SetBold(bool b) {
    QFont f = DesignedFont();
    f.setBold(b);
    SetDesignedFont(f);
}
void DesktopLabel::SetUnderline(bool u) {
    QFont f = DesignedFont();
    f.setUnderline(u);
    SetDesignedFont(f);
}

void DesktopLabel::ApplyFont() {
    // Bold and underline have no fields here: they are carried over from the previous designed
    // font, which this one replaces.
    QFont f = Graphics::FontFor(fontName_, fontSize_, DesignedFont().bold());
    f.setUnderline(DesignedFont().underline());
    SetDesignedFont(f);
}

DesktopLabel* DesktopLabel::Clone(int index) {
    auto* c = new DesktopLabel(parentWidget());
    c->SetName(Name());
    c->SetIndex(index);
    c->setGeometry(geometry());
    c->SetLocks(LockLeft(), LockTop(), LockRight(), LockBottom());
    c->setEnabled(isEnabled());
    c->setToolTip(toolTip());
    // Alignment and fit follow below, through ApplyAlignment and SetText, once size, wrapping and
    // font are in place.
    c->setWordWrap(wordWrap());
    c->SetSelectable(selectable_);
    c->fontName_ = fontName_;
    c->fontSize_ = fontSize_;
    c->SetDesignedFont(DesignedFont());
    if (textColor_.isValid()) c->SetTextColor(textColor_);
    c->alignment_ = alignment_;
    c->ApplyAlignment();
    c->SetText(text());
    c->setCursor(cursor());
    // The handlers must be in place before FireOpening, or the clone would open unheard.
    c->Opening = Opening;
    c->MouseEnter = MouseEnter;
    c->MouseExit = MouseExit;
    c->MouseDown = MouseDown;
    c->MouseUp = MouseUp;
    // isHidden() is used because a label in a window not yet shown is not visible, yet not hidden
    // either. The call is needed: Qt does not show a child added to a visible parent by itself.
    c->setVisible(!isHidden());
    if (HasOpened()) c->FireOpening();
    return c;
}

void DesktopLabel::enterEvent(QEnterEvent* e) {
    QLabel::enterEvent(e);
    MouseEnter();
}

void DesktopLabel::leaveEvent(QEvent* e) {
    QLabel::leaveEvent(e);
    MouseExit();
}

void DesktopLabel::mousePressEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    mouseClaimed_ = MouseDown(p.x(), p.y());
    if (mouseClaimed_) e->accept();
    else QLabel::mousePressEvent(e);
}

void DesktopLabel::mouseReleaseEvent(QMouseEvent* e) {
    if (!mouseClaimed_) {
        QLabel::mouseReleaseEvent(e);
        return;
    }
    mouseClaimed_ = false;
    const QPoint p = e->position().toPoint();
    MouseUp(p.x(), p.y());
    e->accept();
}
