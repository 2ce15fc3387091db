#include "framework/DesktopCheckBox.h"

#include "framework/DesktopWindow.h"

DesktopCheckBox::DesktopCheckBox(QWidget* parent)
    : QCheckBox(DesktopWindow::ControlContainer(parent)), DesktopUIControl(this) {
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
