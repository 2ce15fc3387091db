#pragma once

#include <QTableView>
#include <QVariant>
#include <functional>
#include <span>
#include <vector>

#include "framework/DesktopListBoxColumns.h"
#include "framework/DesktopUIControl.h"
#include "core/Event.h"

class DesktopListBoxModel;
class QPainter;

// The framework's list control: a table of text and check-box cells over a model that stays fast with a million
// rows. Rows and columns are counted from 0; a row index is always the row's displayed position (sorting and
// reordering move the rows themselves). Events fire for the user's actions only, never for the program's own
// changes of values or selection.
class DesktopListBox : public QTableView, public DesktopUIControl {
    Q_OBJECT
public:
    enum CellTypes { Default = 0, Normal = 1, CheckBox = 2 };
    enum SortDirections { Descending = -1, None = 0, Ascending = 1 };
    enum Alignments { AlignDefault = 0, AlignLeft = 1, AlignCenter = 2, AlignRight = 3 };
    enum RowSelectionTypes { Single = 0, Multiple = 1 };

    explicit DesktopListBox(QWidget* parent = nullptr);
    ~DesktopListBox() override;

    // Columns.
    int ColumnCount() const;
    void SetColumnCount(int count);
    // Comma-separated widths, one per column: pixels, "*" or "n*" (shares of what is left), "p%" (of the whole
    // width); 0 hides the column. A column the user resized reads back as its pixel width.
    QString ColumnWidths() const;
    void SetColumnWidths(const QString& widths);
    int ColumnMinimumWidthAt(int column) const;
    void SetColumnMinimumWidthAt(int column, int width);
    int ColumnMaximumWidthAt(int column) const;  // -1: none
    void SetColumnMaximumWidthAt(int column, int width);
    Alignments ColumnAlignmentAt(int column) const;
    void SetColumnAlignmentAt(int column, Alignments alignment);
    // A text too long for its cell loses its middle rather than its end (paths keep their item's name).
    bool ColumnElidesMiddleAt(int column) const;
    void SetColumnElidesMiddleAt(int column, bool middle);
    CellTypes ColumnTypeAt(int column) const;
    void SetColumnTypeAt(int column, CellTypes type);
    bool AllowResizableColumns() const;
    void SetAllowResizableColumns(bool allow);

    // Header.
    bool HasHeader() const;
    void SetHasHeader(bool has);
    QString HeaderAt(int column) const;
    void SetHeaderAt(int column, const QString& text);
    // Lines of TAB-separated cells; with a header the first line gives the headings, the others become rows.
    void SetInitialValue(const QString& text);

    // Sorting: HeadingIndex is the column whose heading shows the sort mark (-1 none), SortingColumn the column
    // Sort() orders by (-1: Sort does nothing).
    int HeadingIndex() const { return headingIndex_; }
    void SetHeadingIndex(int column);
    int SortingColumn() const { return sortingColumn_; }
    void SetSortingColumn(int column);
    SortDirections ColumnSortDirectionAt(int column) const;
    void SetColumnSortDirectionAt(int column, SortDirections direction);
    // Stable sort by the sorting column through RowComparison, else a case-insensitive text comparison.
    void Sort();

    // Rows.
    void AddRow(const QString& firstCell = QString());
    void AddRow(const QStringList& cells);
    // Appends a row made of these cells, moved out of them: the cheap way to add many rows.
    void AddRow(std::span<QString> cells);
    // Room for count rows in all, so that a bulk fill grows nothing row by row.
    void ReserveRows(int count);
    // A row that keeps only a key (>= 0) and reads its texts from the cell source, for lists that show data
    // their owner holds anyway. A cell written with SetCellTextAt keeps that text while the source gives another.
    void AddSourcedRow(int key);
    // Called on the main thread whenever a sourced row's text is needed: it must not call back into the list.
    void SetCellSource(std::function<QString(int key, int column)> source);
    // The key of a row whose cell at column is the source's text, else -1.
    int CellSourceKeyAt(int row, int column) const;
    void RemoveAllRows();
    int RowCount() const;
    int LastRowIndex() const { return RowCount() - 1; }
    QString CellTextAt(int row, int column) const;
    void SetCellTextAt(int row, int column, const QString& text);
    // The cell's own type; Default means the column's type applies.
    CellTypes CellTypeAt(int row, int column) const;
    void SetCellTypeAt(int row, int column, CellTypes type);
    bool CellCheckBoxValueAt(int row, int column) const;
    void SetCellCheckBoxValueAt(int row, int column, bool value);
    QVariant RowTagAt(int row) const;
    void SetRowTagAt(int row, const QVariant& tag);
    QVariant CellTagAt(int row, int column) const;
    void SetCellTagAt(int row, int column, const QVariant& tag);
    // Moves a row so that it ends at newPosition (rows in between shift by one), with all its data.
    void MoveRow(int row, int newPosition);

    // Selection.
    RowSelectionTypes RowSelectionType() const;
    void SetRowSelectionType(RowSelectionTypes type);
    int SelectedRowIndex() const;  // first selected row, -1 when none
    void SetSelectedRowIndex(int row);  // selects only that row; -1 clears the selection
    bool RowSelectedAt(int row) const;
    void SetRowSelectedAt(int row, bool selected);
    int SelectedRowCount() const;

    // View.
    int ScrollPosition() const;  // first visible row
    // A row stored but not yet shown is scrolled to when the view shows it, with the rows added meanwhile.
    void SetScrollPosition(int row);
    int DefaultRowHeight() const { return defaultRowHeight_; }
    void SetDefaultRowHeight(int height);  // -1: from the font
    int RowHeight() const;
    QString FontName() const { return fontName_; }
    void SetFontName(const QString& name);  // "System": the application's font
    double FontSize() const { return fontSize_; }
    void SetFontSize(double points);  // 0: the application's size
    bool AllowRowReordering() const { return allowRowReordering_; }
    void SetAllowRowReordering(bool allow);
    void SetHasVerticalScrollbar(bool has);
    void SetHasHorizontalScrollbar(bool has);
    // Row and column under a point in the control's coordinates, -1 when none.
    int RowFromXY(int x, int y) const;
    int ColumnFromXY(int x, int y) const;
    // True while a press from the secondary button is being handled (MouseDown, CellPressed).
    bool IsContextualClick() const { return contextualClick_; }
    // True while a press is being handled: its events and the selection change it makes.
    bool IsPressing() const { return pressing_; }

    // Events. Coordinates are the control's, except CellPressed's, which are the cell's.
    Event<void()> Opening;  // raised by the window that creates the list
    Event<bool(int x, int y)> MouseDown;  // true: the press is ignored altogether
    Event<void(int x, int y)> MouseMove;
    Event<bool(int row, int column, int x, int y)> CellPressed;  // true: no selection, no toggle
    Event<void(int row, int column)> CellAction;  // the user changed a check box
    Event<bool(const QString& key)> KeyDown;  // true: the list does not handle the key
    // Painting, for each visible cell, background first. The painter's origin is the cell's top-left corner and
    // cell is (0, 0, width, height); row is the displayed row. Background true: the list draws no background or
    // highlight of its own. Text: the pen colour the handler leaves is the text's colour; true: no text drawn.
    Event<bool(QPainter& g, const QRect& cell, int row, int column)> PaintCellBackground;
    Event<bool(QPainter& g, const QRect& cell, int row, int column, int x, int y)> PaintCellText;
    // Order of two rows while sorting on column: true when result (<0, 0, >0) was set.
    Event<bool(int row1, int row2, int column, int& result)> RowComparison;
    Event<bool(int column)> HeaderPressed;  // true: no sort
    // A row dropped by the user: newPosition is the row it will occupy; true: the list does not move it.
    Event<bool(int newPosition, int parentRow)> DragReorderRows;
    // The row being dropped, while DragReorderRows runs; -1 otherwise. The dragged row need not be
    // the selected one.
    int DragSourceRow() const { return dragSource_; }
    Event<void()> SelectionChanged;
    // The help tag of a cell under the pointer (row as displayed); empty: none.
    Event<QString(int row, int column)> CellTooltip;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    friend class DesktopListBoxDelegate;
    std::vector<bool> elidesMiddle_;
    void CheckRow(int row) const;
    void CheckColumn(int column) const;
    void CheckCell(int row, int column) const;
    void HandlePress(QMouseEvent* e);
    bool HitsCheckBox(const QModelIndex& index, const QPoint& viewportPos);
    void LayoutColumns();
    void ApplyFont();
    void UpdateSortIndicator();
    void OnHeaderClicked(int column);
    void OnSectionResized(int column, int oldSize, int newSize);

    DesktopListBoxModel* model_;
    std::vector<ListBoxColumnWidth> widths_;
    std::vector<int> minWidths_, maxWidths_;
    std::vector<int> sortDirections_;
    int headingIndex_ = -1;
    int sortingColumn_ = -1;
    int defaultRowHeight_ = -1;
    QString fontName_ = QStringLiteral("System");
    double fontSize_ = 0;
    bool allowRowReordering_ = false;
    bool contextualClick_ = false;
    bool pressing_ = false;
    bool swallowingPress_ = false;
    bool layingOut_ = false;
    int programmatic_ = 0;  // > 0 while the program itself changes the selection
    int pendingScroll_ = -1;  // the first visible row once the rows stored are shown
    int dragSource_ = -1;
};
