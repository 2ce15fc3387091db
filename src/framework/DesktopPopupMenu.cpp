/*
 * Reports selection changes but not those caused by editing rows: quiet_ is raised around each
 * edit, and the constructor's handler stays silent while it is set.
 */
#include "framework/DesktopPopupMenu.h"

#include "framework/DesktopWindow.h"

DesktopPopupMenu::DesktopPopupMenu(QWidget* parent)
    : QComboBox(DesktopWindow::ControlContainer(parent)), DesktopUIControl(this) {
    connect(this, &QComboBox::currentIndexChanged, this, [this](int) {
        if (!quiet_) SelectionChanged();
    });
}

void DesktopPopupMenu::RemoveAllRows() {
    quiet_ = true;
    clear();
    quiet_ = false;
}

void DesktopPopupMenu::AddRow(const QString& text) {
    // QComboBox selects the first row added; the framework leaves the selection alone.
    const int before = currentIndex();
    quiet_ = true;
    addItem(text);
    // Done while still quiet, so undoing the automatic selection raises nothing.
    if (before < 0) setCurrentIndex(-1);
    quiet_ = false;
}

void DesktopPopupMenu::SetInitialValue(const QString& rows) {
    RemoveAllRows();
    for (const QString& r : SplitRows(rows)) AddRow(r);
}

void DesktopPopupMenu::SetSelectedRowIndex(int row) {
    // With 3 rows, 3 or -2 clears the selection.
    if (row < -1 || row >= count()) row = -1;
    setCurrentIndex(row);
}
