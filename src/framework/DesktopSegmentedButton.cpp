/*
 * Lays out checkable tool buttons side by side and gives access to them through index-based
 * Segment handles. buttons_ and widths_ run in parallel: AddSegment extends both, and Arrange
 * reads both to place the buttons after an addition, a width change or a resize. A click toggles
 * the button and then raises Pressed with its index. Pictures are drawn through an icon engine
 * that calls the supplied drawing whenever a size is asked for.
 */
#include "framework/DesktopSegmentedButton.h"

#include "framework/DesktopWindow.h"
#include "core/Exceptions.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>

namespace {

// Painted afresh at every size asked for, in the caption colour of the button it stands on.
class DrawnIcon : public QIconEngine {
public:
    DrawnIcon(DesktopSegmentedButton::Segment::Drawing draw, const QWidget* owner)
        : draw_(std::move(draw)), owner_(owner) {}
    void paint(QPainter* p, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        const QPalette::ColorGroup group = mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active;
        // Read at each paint, so a palette change shows; the application's palette serves once the
        // button is gone.
        const QPalette palette = owner_ ? owner_->palette() : QGuiApplication::palette();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        draw_(*p, QRectF(rect), palette.color(group, QPalette::ButtonText));
        p->restore();
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap picture(size);
        // A new pixmap's content is undefined, so it is cleared before the drawing, which may not
        // cover it all.
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return picture;
    }
    QIconEngine* clone() const override { return new DrawnIcon(draw_, owner_); }

private:
    DesktopSegmentedButton::Segment::Drawing draw_;
    // An icon can be copied and outlive its button; the guarded pointer then turns null.
    QPointer<const QWidget> owner_;
};

}  // namespace

DesktopSegmentedButton::DesktopSegmentedButton(QWidget* parent)
    : QWidget(DesktopWindow::ControlContainer(parent)), DesktopUIControl(this) {}

void DesktopSegmentedButton::SetTabStop(bool v) {
    tabStop_ = v;
    for (QToolButton* b : buttons_) b->setFocusPolicy(v ? Qt::StrongFocus : Qt::ClickFocus);
}

void DesktopSegmentedButton::AddSegment(const QString& caption, int width) {
    auto* b = new QToolButton(this);
    b->setCheckable(true);
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(false);
    b->setFocusPolicy(tabStop_ ? Qt::StrongFocus : Qt::ClickFocus);
    // Taken before the push, so it equals the new button's position; segments are only ever
    // appended, so it stays right.
    const int index = SegmentCount();
    // clicked is the user's press only; setChecked from code does not emit it.
    connect(b, &QToolButton::clicked, this, [this, index](bool) { Pressed(index); });
    buttons_.push_back(b);
    widths_.push_back(width);
    // Placed before it is shown: a child shown unplaced first measures itself for nothing.
    Arrange();
    b->show();
}

void DesktopSegmentedButton::ResizeSegmentsToFit() {
    // Zero marks a segment as flexible, so all then share the width equally.
    for (int& w : widths_) w = 0;
    Arrange();
}

void DesktopSegmentedButton::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    Arrange();
}

void DesktopSegmentedButton::Arrange() {
    if (buttons_.empty()) return;
    int fixed = 0, flexible = 0;
    for (int w : widths_) {
        if (w > 0) fixed += w;
        else ++flexible;
    }
    // Fixed widths come first and the rest is split evenly: 301 wide with widths 100, 0, 0 gives
    // (301 - 100) / 2 = 100 each, leaving 1 pixel free at the right. If the fixed widths fill the
    // control, flexible segments get 0.
    const int share = flexible ? std::max(0, width() - fixed) / flexible : 0;
    int x = 0;
    for (size_t i = 0; i < buttons_.size(); ++i) {
        const int w = widths_[i] > 0 ? widths_[i] : share;
        buttons_[i]->setGeometry(x, 0, w, height());
        x += w;
    }
}

QToolButton* DesktopSegmentedButton::Segment::Button() const {
    // Checked at each use, since a handle can be made for any index.
    if (index_ < 0 || index_ >= owner_->SegmentCount()) throw OutOfBoundsException(QStringLiteral("segment index out of range"));
    return owner_->buttons_[static_cast<size_t>(index_)];
}

bool DesktopSegmentedButton::Segment::Selected() const { return Button()->isChecked(); }
void DesktopSegmentedButton::Segment::SetSelected(bool v) { Button()->setChecked(v); }
QString DesktopSegmentedButton::Segment::Caption() const { return Button()->text(); }
void DesktopSegmentedButton::Segment::SetCaption(const QString& c) { Button()->setText(c); }
// The width as laid out, so a flexible segment reports its share and not 0.
int DesktopSegmentedButton::Segment::Width() const { return Button()->width(); }
void DesktopSegmentedButton::Segment::SetWidth(int w) {
    // Called for its range check alone, before widths_ is indexed unchecked.
    Button();
    owner_->widths_[static_cast<size_t>(index_)] = w;
    owner_->Arrange();
}
void DesktopSegmentedButton::Segment::SetPicture(Drawing draw) {
    QToolButton* b = Button();
    // QIcon takes ownership of the engine.
    b->setIcon(QIcon(new DrawnIcon(std::move(draw), b)));
    b->setIconSize(QSize(16, 16));
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
}
