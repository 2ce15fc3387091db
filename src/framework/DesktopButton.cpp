/*
 * Turns Qt's clicked signal into the Pressed event and refits the caption font whenever the text
 * or the size changes.
 */
#include "framework/DesktopButton.h"

#include "framework/DesktopWindow.h"

#include <QStyle>

DesktopButton::DesktopButton(QWidget* parent)
    : QPushButton(DesktopWindow::ControlContainer(parent)), DesktopUIControl(this) {
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { Pressed(); });
}

void DesktopButton::SetDefault(bool v) {
    default_ = v;
    setDefault(v);  // the look only; the window presses it
}

void DesktopButton::FitCaption() {
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    // Leaves out both frame edges and 4 pixels more: with a 2-pixel frame, a 100-pixel button has
    // 92 for its caption.
    FitCaptionFont(this, {text()}, width() - 2 * frame - 4);
}

void DesktopButton::resizeEvent(QResizeEvent* e) {
    QPushButton::resizeEvent(e);
    FitCaption();
}
