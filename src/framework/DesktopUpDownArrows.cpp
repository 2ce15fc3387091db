/*
 * Stacks two tool buttons in one widget and passes each click on as the pair's own event; the
 * layout is redone by hand at every resize.
 */
#include "framework/DesktopUpDownArrows.h"

#include "framework/DesktopWindow.h"

#include <QToolButton>

namespace {

QToolButton* Arrow(QWidget* parent, Qt::ArrowType type) {
    auto* b = new QToolButton(parent);
    b->setArrowType(type);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(false);
    b->setIconSize(QSize(7, 7));
    return b;
}

}  // namespace

DesktopUpDownArrows::DesktopUpDownArrows(QWidget* parent)
    : QWidget(DesktopWindow::ControlContainer(parent)),
      DesktopUIControl(this),
      up_(Arrow(this, Qt::UpArrow)),
      down_(Arrow(this, Qt::DownArrow)) {
    setFocusPolicy(Qt::NoFocus);
    connect(up_, &QToolButton::clicked, this, [this] { UpPressed(); });
    connect(down_, &QToolButton::clicked, this, [this] { DownPressed(); });
}

void DesktopUpDownArrows::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const int half = height() / 2;
    up_->setGeometry(0, 0, width(), half);
    // The lower arrow takes the odd pixel, so no gap is left: at height 21 the upper gets 10 rows
    // and the lower 11.
    down_->setGeometry(0, half, width(), height() - half);
}
