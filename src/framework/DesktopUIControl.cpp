#include "framework/DesktopUIControl.h"

#include "framework/Graphics.h"

#include <QWidget>

DesktopUIControl::DesktopUIControl(QWidget* self) : self_(self) {
    // Every control starts in the system font at the designed size, not the desktop's.
    designedFont_ = Graphics::FontFor(QString(), 0);
    self_->setFont(designedFont_);
}

void DesktopUIControl::SetDesignedFont(const QFont& f) {
    designedFont_ = f;
    self_->setFont(f);
    FitCaption();
}

void DesktopUIControl::FitCaptionFont(QWidget* target, const QStringList& lines, int room) const {
    const QFont f = Graphics::FittingFont(designedFont_, lines, room);
    if (target->font() != f) target->setFont(f);
}

DesktopUIControl::~DesktopUIControl() = default;

// Every control is its own widget (the classes mix both in), so the cast finds it; it also
// finds nothing while the control part is not yet built or already gone. Windows look their
// controls up by name this way hundreds of times when a run starts and ends.
DesktopUIControl* DesktopUIControl::FromWidget(const QWidget* w) {
    return dynamic_cast<DesktopUIControl*>(const_cast<QWidget*>(w));
}

QString DesktopUIControl::Name() const { return self_->objectName(); }
void DesktopUIControl::SetName(const QString& name) { self_->setObjectName(name); }

int DesktopUIControl::Left() const { return self_->x(); }
int DesktopUIControl::Top() const { return self_->y(); }
int DesktopUIControl::Width() const { return self_->width(); }
int DesktopUIControl::Height() const { return self_->height(); }
void DesktopUIControl::SetLeft(int v) { self_->move(v, self_->y()); }
void DesktopUIControl::SetTop(int v) { self_->move(self_->x(), v); }
void DesktopUIControl::SetWidth(int v) { self_->resize(v, self_->height()); }
void DesktopUIControl::SetHeight(int v) { self_->resize(self_->width(), v); }
void DesktopUIControl::SetBounds(int left, int top, int width, int height) { self_->setGeometry(left, top, width, height); }

void DesktopUIControl::SetLocks(bool left, bool top, bool right, bool bottom) {
    lockLeft_ = left;
    lockTop_ = top;
    lockRight_ = right;
    lockBottom_ = bottom;
}

// Visible is the control's own flag, not whether its window is on screen.
bool DesktopUIControl::Visible() const { return !self_->isHidden(); }
void DesktopUIControl::SetVisible(bool v) { self_->setVisible(v); }
bool DesktopUIControl::Enabled() const { return self_->isEnabled(); }
void DesktopUIControl::SetEnabled(bool v) { self_->setEnabled(v); }
QString DesktopUIControl::Tooltip() const { return self_->toolTip(); }
void DesktopUIControl::SetTooltip(const QString& text) { self_->setToolTip(text); }
void DesktopUIControl::SetFocus() { self_->setFocus(Qt::OtherFocusReason); }

// By hand: a pattern is compiled anew for every call, several times over while windows open.
QStringList SplitRows(const QString& text) {
    QStringList rows;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n') continue;
        rows.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') ++i;
        start = i + 1;
    }
    rows.append(text.mid(start));
    return rows;
}
