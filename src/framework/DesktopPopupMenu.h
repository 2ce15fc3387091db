#pragma once

#include "framework/DesktopUIControl.h"
#include "core/Event.h"

#include <QComboBox>

// A pop-up menu of text rows, shown literally ("&" included). SelectionChanged is raised each
// time the selected row actually changes, by the user or by SetSelectedRowIndex, before the
// setter returns; adding or removing rows raises nothing.
class DesktopPopupMenu : public QComboBox, public DesktopUIControl {
public:
    explicit DesktopPopupMenu(QWidget* parent = nullptr);

    void RemoveAllRows();
    void AddRow(const QString& text);
    // Rows from a text with one row per line.
    void SetInitialValue(const QString& rows);
    int RowCount() const { return count(); }
    int LastRowIndex() const { return count() - 1; }
    QString RowTextAt(int row) const { return itemText(row); }
    // -1 when no row is selected.
    int SelectedRowIndex() const { return currentIndex(); }
    void SetSelectedRowIndex(int row);
    QString SelectedRowText() const { return currentIndex() < 0 ? QString() : currentText(); }

    Event<void()> SelectionChanged;

private:
    bool quiet_ = false;
};
