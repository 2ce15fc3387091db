/*
 * Wraps Qt's check box, turning its state changes into ValueChanged and its three states into
 * numbers.
 */
#include "framework/DesktopCheckBox.h"

#include "framework/DesktopWindow.h"

#include <QStyle>

DesktopCheckBox::DesktopCheckBox(QWidget* parent)
    : QCheckBox(DesktopWindow::ControlContainer(parent)), DesktopUIControl(this) {
    // Also fires between checked and partly checked, although Value is true in both.
    connect(this, &QCheckBox::stateChanged, this, [this](int) { ValueChanged(); });
}

int DesktopCheckBox::VisualState() const {
    switch (checkState()) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    default: return 0;
    }
}

void DesktopCheckBox::SetVisualState(int s) {
    if (s == 2) setTristate(true);
    setCheckState(s == 1 ? Qt::Checked : s == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

void DesktopCheckBox::FitCaption() {
    const int box = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) +
                    style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this);
    // The caption gets what the box leaves: 120 pixels less a 16-pixel box and 6 of spacing is 98.
    FitCaptionFont(this, {text()}, width() - box);
}

void DesktopCheckBox::resizeEvent(QResizeEvent* e) {
    QCheckBox::resizeEvent(e);
    FitCaption();
}
