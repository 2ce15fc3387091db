/*
 * Puts a list interface addressed by row and column numbers on a Qt table view. The model can
 * store rows that the view has not been told of yet; selection, sorting and presses flush it first
 * so that both agree. Column widths are kept as entries in widths_, and LayoutColumns turns them
 * into pixels after a change or a resize. Presses, keys and header clicks are offered to the
 * program's handlers before the built-in action, and programmatic_ keeps the program's own
 * selection changes from raising SelectionChanged.
 */
#include "framework/DesktopListBox.h"

#include "framework/Color.h"
#include "framework/DesktopWindow.h"
#include "framework/Graphics.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QToolTip>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>
#include <numeric>

#include "framework/DesktopListBoxModel.h"
#include "core/Exceptions.h"

// Draws a cell in the framework's order: background handler, own highlight, text handler, then check box and
// text in the colour the handler chose. Check boxes are toggled by the list itself, on the press.
class DesktopListBoxDelegate : public QStyledItemDelegate {
public:
    explicit DesktopListBoxDelegate(DesktopListBox* list) : QStyledItemDelegate(list), list_(list) {}

    // Asks the style for the box's place as paint does for its rim, so that clicks are tested
    // where the box is drawn. The option passed in must already hold the cell's rectangle.
    QRect CheckRect(const QStyleOptionViewItem& base, const QModelIndex& index) const {
        QStyleOptionViewItem opt = base;
        initStyleOption(&opt, index);
        const QWidget* w = opt.widget;
        return (w ? w->style() : QApplication::style())->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, w);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget* w = opt.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        const int row = index.row();
        const int column = index.column();
        const QRect cell = opt.rect;
        const QRect local(0, 0, cell.width(), cell.height());

        bool backgroundDone = false;
        if (list_->PaintCellBackground) {
            p->save();
            p->setClipRect(cell);
            // The handler draws with (0, 0) at the cell's corner. The clip keeps it inside the
            // cell, and save and restore keep its painter settings from the next cell.
            p->translate(cell.topLeft());
            backgroundDone = list_->PaintCellBackground(*p, local, row, column);
            p->restore();
        }
        if (!backgroundDone) {
            QStyleOptionViewItem bg = opt;
            bg.state &= ~QStyle::State_HasFocus;
            style->drawPrimitive(QStyle::PE_PanelItemViewItem, &bg, p, w);
        }

        const bool selected = opt.state & QStyle::State_Selected;
        const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                                : QPalette::Inactive;
        QColor textColour = opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
        bool textDone = false;
        if (list_->PaintCellText) {
            const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, w);
            const QFontMetrics fm(opt.font);
            const int x = textRect.left() - cell.left();
            // The baseline handed to the handler, counted from the cell's top: a text area
            // starting 2 pixels down and 20 high, with a font 16 high and an ascent of 12, gives 2
            // + 2 + 12 = 16.
            const int y = textRect.top() - cell.top() + (textRect.height() - fm.height()) / 2 + fm.ascent();
            p->save();
            p->setClipRect(cell);
            p->translate(cell.topLeft());
            p->setPen(textColour);
            textDone = list_->PaintCellText(*p, local, row, column, x, y);
            // Read before restore brings the old pen back. A handler can thus set only the pen,
            // return false and have the standard text drawn in its colour.
            textColour = p->pen().color();
            p->restore();
        }

        // The highlight is already drawn: the rest is drawn unselected, in the chosen colour.
        QStyleOptionViewItem fg = opt;
        if (list_->ColumnElidesMiddleAt(column)) fg.textElideMode = Qt::ElideMiddle;
        fg.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver);
        // A brush left here would be filled over the background that has just been drawn.
        fg.backgroundBrush = Qt::NoBrush;
        fg.palette.setColor(QPalette::Text, textColour);
        // Without its text the item still draws its check box.
        if (textDone) fg.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &fg, p, w);
        // The style draws a check box's frame in a shade of the window colour, which vanishes on a
        // dark row: a rim in the text's colour keeps it in view.
        if ((fg.features & QStyleOptionViewItem::HasCheckIndicator) && Color::IsDarkMode()) {
            QColor rim = opt.palette.color(group, QPalette::Text);
            rim.setAlpha(150);
            p->save();
            p->setPen(rim);
            p->setBrush(Qt::NoBrush);
            // A one-pixel outline reaches one pixel past the rectangle's width and height, hence
            // the smaller rectangle.
            p->drawRect(style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &fg, w).adjusted(0, 0, -1, -1));
            p->restore();
        }
    }

    // Qt's own version toggles a box on release, which would undo the toggle HandlePress made on
    // the press.
    bool editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&, const QModelIndex&) override {
        return false;
    }

private:
    DesktopListBox* list_;
};

namespace {

// Keys as the framework names them: one character, control codes for the navigation keys.
QString KeyText(const QKeyEvent* e) {
    // The arrow keys and their like carry no text in Qt, so they need codes of their own. Return
    // and the keypad's Enter stay distinct, 13 and 3. Other keys give their text, which is empty
    // for a bare modifier.
    switch (e->key()) {
    case Qt::Key_Up: return QString(QChar(30));
    case Qt::Key_Down: return QString(QChar(31));
    case Qt::Key_Left: return QString(QChar(28));
    case Qt::Key_Right: return QString(QChar(29));
    case Qt::Key_Return: return QString(QChar(13));
    case Qt::Key_Enter: return QString(QChar(3));
    case Qt::Key_Tab: return QString(QChar(9));
    case Qt::Key_Escape: return QString(QChar(27));
    case Qt::Key_Backspace: return QString(QChar(8));
    case Qt::Key_Delete: return QString(QChar(127));
    case Qt::Key_Home: return QString(QChar(1));
    case Qt::Key_End: return QString(QChar(4));
    case Qt::Key_PageUp: return QString(QChar(11));
    case Qt::Key_PageDown: return QString(QChar(12));
    default: return e->text();
    }
}

// Scoped marker of the program's own selection changes.
struct Programmatic {
    // A counter and not a flag, so that scopes can nest: when an inner one ends, 2 falls to 1 and
    // the outer one still holds.
    explicit Programmatic(int& n) : n_(n) { ++n_; }
    ~Programmatic() { --n_; }
    int& n_;
};

}  // namespace

DesktopListBox::DesktopListBox(QWidget* parent)
    : QTableView(DesktopWindow::ControlContainer(parent)), DesktopUIControl(this), model_(new DesktopListBoxModel(this)) {
    // Comes before the connections below, because setModel gives the view a new selection model
    // and they must attach to that one.
    setModel(model_);
    setItemDelegate(new DesktopListBoxDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Scrolling by item makes the scroll bar's value a row number, which the scroll position code
    // relies on.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, moves arrive only while a button is held, and MouseMove, raised only when
    // none is, would stay silent.
    setMouseTracking(true);
    // Drops then fall between rows rather than onto a cell.
    setDragDropOverwriteMode(false);
    setDropIndicatorShown(true);

    // Fixed row heights keep the vertical header cheap at any row count.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The style's own minimum could otherwise override a small row height.
    verticalHeader()->setMinimumSectionSize(1);
    QHeaderView* h = horizontalHeader();
    h->setMinimumSectionSize(0);
    h->setStretchLastSection(false);
    h->setSectionsClickable(true);
    h->setHighlightSections(false);
    h->setSectionResizeMode(QHeaderView::Interactive);
    h->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(h, &QHeaderView::sectionClicked, this, &DesktopListBox::OnHeaderClicked);
    connect(h, &QHeaderView::sectionResized, this, &DesktopListBox::OnSectionResized);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (programmatic_ == 0) SelectionChanged();
    });

    // Carries out a scroll that SetScrollPosition put off until the view learned of the row.
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this] {
        if (pendingScroll_ < 0) return;
        const int row = pendingScroll_;
        // Cleared first, so that the request is served once and not again at the next insertion.
        pendingScroll_ = -1;
        // The scroll bar's range still dates from before the new rows, and setValue would cut the
        // row off at the old end.
        updateGeometries();
        verticalScrollBar()->setValue(row);
    });

    // Gives the per-column lists their first entry; they are empty until this call.
    SetColumnCount(1);
    ApplyFont();
}

DesktopListBox::~DesktopListBox() = default;

void DesktopListBox::CheckRow(int row) const {
    // Tested against the stored rows, not the view's, so a row just added can be addressed before
    // the view has been told of it.
    if (row < 0 || row >= model_->StoredRowCount())
        throw OutOfBoundsException(QStringLiteral("DesktopListBox: row %1 of %2").arg(row).arg(model_->StoredRowCount()));
}

void DesktopListBox::CheckColumn(int column) const {
    if (column < 0 || column >= model_->Columns())
        throw OutOfBoundsException(QStringLiteral("DesktopListBox: column %1 of %2").arg(column).arg(model_->Columns()));
}

void DesktopListBox::CheckCell(int row, int column) const {
    CheckRow(row);
    CheckColumn(column);
}

// ---- Columns

int DesktopListBox::ColumnCount() const { return model_->Columns(); }

void DesktopListBox::SetColumnCount(int count) {
    count = std::max(1, count);
    // Taken as text before the count changes, then parsed again for the new count, so that columns
    // which stay keep their entries.
    const QString widths = ColumnWidths();
    model_->SetColumns(count);
    // Existing columns keep their values; new ones start with no minimum, no maximum (-1) and
    // ascending order.
    minWidths_.resize(static_cast<size_t>(count), 0);
    maxWidths_.resize(static_cast<size_t>(count), -1);
    sortDirections_.resize(static_cast<size_t>(count), Ascending);
    if (headingIndex_ >= count) headingIndex_ = -1;
    if (sortingColumn_ >= count) sortingColumn_ = -1;
    widths_ = ParseListBoxColumnWidths(widths, count);
    LayoutColumns();
    UpdateSortIndicator();
}

QString DesktopListBox::ColumnWidths() const { return FormatListBoxColumnWidths(widths_); }

void DesktopListBox::SetColumnWidths(const QString& widths) {
    widths_ = ParseListBoxColumnWidths(widths, ColumnCount());
    LayoutColumns();
}

int DesktopListBox::ColumnMinimumWidthAt(int column) const {
    CheckColumn(column);
    return minWidths_[static_cast<size_t>(column)];
}

void DesktopListBox::SetColumnMinimumWidthAt(int column, int width) {
    CheckColumn(column);
    minWidths_[static_cast<size_t>(column)] = std::max(0, width);
    LayoutColumns();
}

int DesktopListBox::ColumnMaximumWidthAt(int column) const {
    CheckColumn(column);
    return maxWidths_[static_cast<size_t>(column)];
}

void DesktopListBox::SetColumnMaximumWidthAt(int column, int width) {
    CheckColumn(column);
    // Any negative width means no maximum and is stored as -1; 0 is a real limit.
    maxWidths_[static_cast<size_t>(column)] = width < 0 ? -1 : width;
    LayoutColumns();
}

DesktopListBox::Alignments DesktopListBox::ColumnAlignmentAt(int column) const {
    CheckColumn(column);
    const Qt::Alignment a = model_->ColumnAlignment(column);
    if (a & Qt::AlignHCenter) return AlignCenter;
    if (a & Qt::AlignRight) return AlignRight;
    if (a & Qt::AlignLeft) return AlignLeft;
    // No horizontal flag is set, which is how the default alignment is stored.
    return AlignDefault;
}

void DesktopListBox::SetColumnAlignmentAt(int column, Alignments alignment) {
    CheckColumn(column);
    // Indexed by the enum's value, so the order here must match the enum's. Values outside 0 to 3
    // take the nearest end.
    static const Qt::Alignment kMap[] = {Qt::Alignment(), Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    model_->SetColumnAlignment(column, kMap[std::clamp(static_cast<int>(alignment), 0, 3)]);
}

DesktopListBox::CellTypes DesktopListBox::ColumnTypeAt(int column) const {
    CheckColumn(column);
    return static_cast<CellTypes>(model_->ColumnType(column));
}

void DesktopListBox::SetColumnTypeAt(int column, CellTypes type) {
    CheckColumn(column);
    model_->SetColumnType(column, static_cast<quint8>(type));
}

bool DesktopListBox::AllowResizableColumns() const {
    // The mode is set for the whole header at once, so the first column speaks for it;
    // SetColumnCount keeps at least one.
    return horizontalHeader()->sectionResizeMode(0) == QHeaderView::Interactive;
}

void DesktopListBox::SetAllowResizableColumns(bool allow) {
    horizontalHeader()->setSectionResizeMode(allow ? QHeaderView::Interactive : QHeaderView::Fixed);
}

void DesktopListBox::LayoutColumns() {
    const int n = ColumnCount();
    if (static_cast<int>(widths_.size()) != n) widths_ = ParseListBoxColumnWidths(ColumnWidths(), n);
    // The viewport's width already leaves out the vertical scroll bar and the frame.
    const std::vector<int> w = LayoutListBoxColumnWidths(widths_, viewport()->width(), minWidths_, maxWidths_);
    // setColumnWidth makes the header report a resize. Without this flag OnSectionResized would
    // take it for the user's and turn share columns into fixed pixel widths.
    layingOut_ = true;
    for (int c = 0; c < n; ++c) {
        const int width = w[static_cast<size_t>(c)];
        // A column of width 0 is hidden instead of being sized, and shown again as soon as it gets
        // some width.
        setColumnHidden(c, width == 0);
        if (width > 0) setColumnWidth(c, width);
    }
    layingOut_ = false;
}

void DesktopListBox::OnSectionResized(int column, int /*oldSize*/, int newSize) {
    if (layingOut_ || column < 0 || column >= ColumnCount()) return;
    // The user's width replaces the column's entry; the share columns take up the difference.
    int w = std::max(newSize, minWidths_[static_cast<size_t>(column)]);
    // With a minimum of 50 and a maximum of 200, a drag to 30 stores 50 and a drag to 260 stores
    // 200. If the two limits conflict, the maximum wins. LayoutColumns then puts the limited width
    // back on the header.
    if (maxWidths_[static_cast<size_t>(column)] >= 0) w = std::min(w, maxWidths_[static_cast<size_t>(column)]);
    widths_[static_cast<size_t>(column)] = {ListBoxColumnWidth::Kind::Pixels, static_cast<double>(w)};
    LayoutColumns();
}

// ---- Header

bool DesktopListBox::HasHeader() const { return !horizontalHeader()->isHidden(); }

void DesktopListBox::SetHasHeader(bool has) { horizontalHeader()->setVisible(has); }

QString DesktopListBox::HeaderAt(int column) const {
    CheckColumn(column);
    return model_->Header(column);
}

void DesktopListBox::SetHeaderAt(int column, const QString& text) {
    CheckColumn(column);
    model_->SetHeader(column, text);
}

void DesktopListBox::SetInitialValue(const QString& text) {
    QStringList lines = SplitRows(text);
    // The first line becomes the headings only if the header is already on; otherwise it is added
    // as a row. Headings missing from the line are cleared, surplus ones ignored.
    if (HasHeader() && !lines.isEmpty()) {
        const QStringList heads = lines.takeFirst().split(QLatin1Char('\t'));
        for (int c = 0; c < ColumnCount(); ++c) model_->SetHeader(c, c < heads.size() ? heads[c] : QString());
    }
    for (const QString& line : lines)
        if (!line.isEmpty()) AddRow(line.split(QLatin1Char('\t')));
}

// ---- Sorting

void DesktopListBox::SetHeadingIndex(int column) {
    headingIndex_ = column >= 0 && column < ColumnCount() ? column : -1;
    UpdateSortIndicator();
}

// Only notes the column; the rows stay as they are until Sort runs. An index out of range means no
// sorting column.
void DesktopListBox::SetSortingColumn(int column) { sortingColumn_ = column >= 0 && column < ColumnCount() ? column : -1; }

DesktopListBox::SortDirections DesktopListBox::ColumnSortDirectionAt(int column) const {
    CheckColumn(column);
    return static_cast<SortDirections>(sortDirections_[static_cast<size_t>(column)]);
}

void DesktopListBox::SetColumnSortDirectionAt(int column, SortDirections direction) {
    CheckColumn(column);
    sortDirections_[static_cast<size_t>(column)] = std::clamp(static_cast<int>(direction), -1, 1);
    UpdateSortIndicator();
}

void DesktopListBox::UpdateSortIndicator() {
    QHeaderView* h = horizontalHeader();
    h->setSortIndicatorShown(headingIndex_ >= 0);
    // A column whose direction is None shows the ascending arrow, in line with Sort, which treats
    // anything but Descending as ascending.
    if (headingIndex_ >= 0)
        h->setSortIndicator(headingIndex_, sortDirections_[static_cast<size_t>(headingIndex_)] == Descending
                                               ? Qt::DescendingOrder
                                               : Qt::AscendingOrder);
}

void DesktopListBox::OnHeaderClicked(int column) {
    if (column < 0 || column >= ColumnCount()) return;
    // True from the handler skips the built-in sort.
    if (!HeaderPressed(column)) {
        // A click on the sorted column reverses it; another column sorts in its own direction.
        int& dir = sortDirections_[static_cast<size_t>(column)];
        // Both must match: a sorting column the program chose without marking its heading is not
        // reversed by the first click. On a marked one, ascending turns to descending and back,
        // and None becomes ascending.
        if (column == sortingColumn_ && column == headingIndex_)
            dir = dir == Ascending ? Descending : Ascending;
        else if (dir == None)
            dir = Ascending;
        headingIndex_ = column;
        sortingColumn_ = column;
        Sort();
    }
    // Runs even when the handler took the click, because Qt moves the arrow by itself on a click
    // and it must show the list's own state again.
    UpdateSortIndicator();
}

void DesktopListBox::Sort() {
    const int column = sortingColumn_;
    if (column < 0 || column >= ColumnCount()) return;
    // The permutation covers the stored rows, so the view has to know of them before they are
    // reordered.
    model_->Flush();
    const bool descending = sortDirections_[static_cast<size_t>(column)] == Descending;
    std::vector<int> order(static_cast<size_t>(model_->StoredRowCount()));
    std::iota(order.begin(), order.end(), 0);
    // Both ways out of the sort, normal and by exception from RowComparison, must drop this cache.
    model_->CacheColumn(column);
    // Rows are compared by their indexes before the sort, which stay valid: only the permutation moves.
    try {
        // Sorts row numbers, not rows: texts c, a, b give the order 1, 2, 0, meaning old row 1
        // comes first. Being stable, it leaves equal rows in their present order.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            int result = 0;
            // Without a handler, or when it returns false, the texts decide without regard to
            // case, so "b" and "B" count as equal.
            if (!RowComparison || !RowComparison(a, b, column, result))
                result = QString::compare(model_->Text(a, column), model_->Text(b, column), Qt::CaseInsensitive);
            // A result of 0 is false in both directions, as the sort requires. Testing the sign,
            // instead of reversing the finished order, keeps equal rows in place when descending
            // too.
            return descending ? result > 0 : result < 0;
        });
    } catch (...) {
        model_->DropCache();
        throw;
    }
    model_->DropCache();
    // Selection changes caused by moving the rows are not the user's and must not raise
    // SelectionChanged.
    Programmatic guard(programmatic_);
    model_->ApplyOrder(order);
}

// ---- Rows

void DesktopListBox::AddRow(const QString& firstCell) {
    // AppendRow takes a pointer to writable strings, so the constant argument is copied first.
    QString cell = firstCell;
    model_->AppendRow(&cell, 1);
}

void DesktopListBox::AddRow(const QStringList& cells) { model_->AppendRow(std::vector<QString>(cells.begin(), cells.end())); }

void DesktopListBox::AddRow(std::span<QString> cells) { model_->AppendRow(cells.data(), static_cast<int>(cells.size())); }

void DesktopListBox::ReserveRows(int count) { model_->ReserveRows(count); }

void DesktopListBox::AddSourcedRow(int key) {
    // The model keeps keys unsigned: -1 would turn into 4294967295.
    if (key < 0) throw OutOfBoundsException(QStringLiteral("DesktopListBox: key %1").arg(key));
    model_->AppendSourcedRow(static_cast<quint32>(key));
}

void DesktopListBox::SetCellSource(std::function<QString(int key, int column)> source) {
    // An empty function must be passed on as empty. Wrapped in the lambda below it would look set,
    // and the first call would throw.
    if (!source) {
        model_->SetCellSource({});
        return;
    }
    model_->SetCellSource([source = std::move(source)](quint32 key, int column) { return source(int(key), column); });
}

int DesktopListBox::CellSourceKeyAt(int row, int column) const {
    CheckCell(row, column);
    return static_cast<int>(model_->SourceKey(row, column));
}

void DesktopListBox::RemoveAllRows() {
    // A waiting scroll belongs to a row about to go; left in place, it would move the list at the
    // next insertion.
    pendingScroll_ = -1;
    Programmatic guard(programmatic_);
    model_->Clear();
}

int DesktopListBox::RowCount() const { return model_->StoredRowCount(); }

QString DesktopListBox::CellTextAt(int row, int column) const {
    CheckCell(row, column);
    return model_->Text(row, column);
}

void DesktopListBox::SetCellTextAt(int row, int column, const QString& text) {
    CheckCell(row, column);
    model_->SetText(row, column, text);
}

DesktopListBox::CellTypes DesktopListBox::CellTypeAt(int row, int column) const {
    CheckCell(row, column);
    return static_cast<CellTypes>(model_->CellTypeOf(row, column));
}

void DesktopListBox::SetCellTypeAt(int row, int column, CellTypes type) {
    CheckCell(row, column);
    model_->SetCellType(row, column, static_cast<quint8>(type));
}

bool DesktopListBox::CellCheckBoxValueAt(int row, int column) const {
    CheckCell(row, column);
    // A partly checked box counts as false.
    return model_->Check(row, column) == Qt::Checked;
}

void DesktopListBox::SetCellCheckBoxValueAt(int row, int column, bool value) {
    CheckCell(row, column);
    model_->SetCheck(row, column, value ? Qt::Checked : Qt::Unchecked);
}

QVariant DesktopListBox::RowTagAt(int row) const {
    CheckRow(row);
    return model_->RowTag(row);
}

void DesktopListBox::SetRowTagAt(int row, const QVariant& tag) {
    CheckRow(row);
    model_->SetRowTag(row, tag);
}

QVariant DesktopListBox::CellTagAt(int row, int column) const {
    CheckCell(row, column);
    return model_->CellTag(row, column);
}

void DesktopListBox::SetCellTagAt(int row, int column, const QVariant& tag) {
    CheckCell(row, column);
    model_->SetCellTag(row, column, tag);
}

void DesktopListBox::MoveRow(int row, int newPosition) {
    CheckRow(row);
    // The new position is the index the row ends up at, so it must be that of an existing row; one
    // past the end throws.
    CheckRow(newPosition);
    if (row == newPosition) return;
    Programmatic guard(programmatic_);
    // Qt wants the row to insert before, counted while the moved row is still in place: from 2 to
    // 5 passes 6, from 5 to 2 passes 2.
    model_->moveRows(QModelIndex(), row, 1, QModelIndex(), newPosition > row ? newPosition + 1 : newPosition);
}

// ---- Selection

DesktopListBox::RowSelectionTypes DesktopListBox::RowSelectionType() const {
    return selectionMode() == QAbstractItemView::SingleSelection ? Single : Multiple;
}

void DesktopListBox::SetRowSelectionType(RowSelectionTypes type) {
    setSelectionMode(type == Single ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
}

int DesktopListBox::SelectedRowIndex() const {
    model_->Flush();
    const QItemSelection sel = selectionModel()->selection();
    // The ranges come in no particular row order, so the smallest top is searched for; with
    // nothing selected the answer stays -1.
    int first = -1;
    for (const QItemSelectionRange& r : sel)
        if (first < 0 || r.top() < first) first = r.top();
    return first;
}

void DesktopListBox::SetSelectedRowIndex(int row) {
    // -1 clears the selection; other negative numbers throw like any bad row.
    if (row != -1) CheckRow(row);
    // An index can only be selected once the model has reported its row to the view.
    model_->Flush();
    Programmatic guard(programmatic_);
    if (row < 0) {
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex i = model_->index(row, 0);
    // Moves the current row along with the selection, so that the arrow keys go on from here.
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool DesktopListBox::RowSelectedAt(int row) const {
    CheckRow(row);
    model_->Flush();
    return selectionModel()->isRowSelected(row, QModelIndex());
}

void DesktopListBox::SetRowSelectedAt(int row, bool selected) {
    CheckRow(row);
    model_->Flush();
    // Nothing to change. This also spares a single-selection list from clearing and selecting the
    // same row again.
    if (selectionModel()->isRowSelected(row, QModelIndex()) == selected) return;
    Programmatic guard(programmatic_);
    const QModelIndex i = model_->index(row, 0);
    // The selection model does not know the view's single mode: a plain Select would leave the old
    // row selected beside the new one.
    if (selected && RowSelectionType() == Single)
        selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        selectionModel()->select(i, (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                        QItemSelectionModel::Rows);
}

int DesktopListBox::SelectedRowCount() const {
    model_->Flush();
    int n = 0;
    // Each range spans whole rows, so heights add up to rows: 2 to 4 and 7 alone make 3 + 1 = 4.
    for (const QItemSelectionRange& r : selectionModel()->selection()) n += r.height();
    return n;
}

// ---- View

int DesktopListBox::ScrollPosition() const {
    // A scroll still waiting is reported as done, so the program reads back what it set.
    if (pendingScroll_ >= 0) return pendingScroll_;
    const int row = rowAt(0);
    return row < 0 ? 0 : row;
}

void DesktopListBox::SetScrollPosition(int row) {
    // A run that adds and shows one row at a time thus costs one view update a frame, not one a row.
    if (row >= model_->rowCount() && row < model_->StoredRowCount()) {
        // The row is stored but the view does not know it yet: with 500 rows shown and 520 stored,
        // row 510 waits here until the rows are inserted.
        pendingScroll_ = row;
        return;
    }
    // A newer request replaces one that is still waiting.
    pendingScroll_ = -1;
    model_->Flush();
    // Brings the scroll bar's range up to date first, since setValue limits the row to that range.
    updateGeometries();
    verticalScrollBar()->setValue(std::max(0, row));
}

void DesktopListBox::SetDefaultRowHeight(int height) {
    // Negative heights are stored as -1. RowHeight takes only heights above 0, so 0 also means
    // automatic.
    defaultRowHeight_ = height < 0 ? -1 : height;
    verticalHeader()->setDefaultSectionSize(RowHeight());
}

int DesktopListBox::RowHeight() const {
    if (defaultRowHeight_ > 0) return defaultRowHeight_;
    const int checkBox = style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this);
    // The taller of text and check box, plus 4 pixels: a 17-pixel font and a 16-pixel box give 21.
    return std::max(fontMetrics().height(), checkBox) + 4;
}

void DesktopListBox::SetFontName(const QString& name) {
    fontName_ = name.isEmpty() ? QStringLiteral("System") : name;
    ApplyFont();
}

void DesktopListBox::SetFontSize(double points) {
    fontSize_ = points < 0 ? 0 : points;
    ApplyFont();
}

void DesktopListBox::ApplyFont() {
    SetDesignedFont(Graphics::FontFor(fontName_, fontSize_));
    // An automatic row height is measured from the font, so it has to follow the font change.
    verticalHeader()->setDefaultSectionSize(RowHeight());
}

void DesktopListBox::SetAllowRowReordering(bool allow) {
    allowRowReordering_ = allow;
    model_->SetReorderable(allow);
    setDragEnabled(allow);
    setAcceptDrops(allow);
    viewport()->setAcceptDrops(allow);
    setDragDropMode(allow ? QAbstractItemView::InternalMove : QAbstractItemView::NoDragDrop);
}

void DesktopListBox::SetHasVerticalScrollbar(bool has) {
    setVerticalScrollBarPolicy(has ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void DesktopListBox::SetHasHorizontalScrollbar(bool has) {
    setHorizontalScrollBarPolicy(has ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

int DesktopListBox::RowFromXY(int x, int y) const {
    // The point is given in the list's own coordinates, header and frame included. If the viewport
    // starts 20 pixels down, y = 25 is looked up as 5, and a point on the header gives -1.
    const QPoint p = viewport()->mapFrom(this, QPoint(x, y));
    if (!viewport()->rect().contains(p)) return -1;
    return rowAt(p.y());
}

int DesktopListBox::ColumnFromXY(int x, int y) const {
    const QPoint p = viewport()->mapFrom(this, QPoint(x, y));
    if (!viewport()->rect().contains(p)) return -1;
    return columnAt(p.x());
}

// ---- Mouse and keys

bool DesktopListBox::HitsCheckBox(const QModelIndex& index, const QPoint& viewportPos) {
    QStyleOptionViewItem opt;
    initViewItemOption(&opt);
    // The rectangle has to be set here; CheckRect fills in the rest from the model.
    opt.rect = visualRect(index);
    const QRect box = static_cast<DesktopListBoxDelegate*>(itemDelegate())->CheckRect(opt, index);
    // Allows 3 pixels on each side: a 14-pixel box takes clicks over 20.
    return box.adjusted(-3, -3, 3, 3).contains(viewportPos);
}

void DesktopListBox::HandlePress(QMouseEvent* e) {
    // Rows added since the last update have to be in the view before indexAt can find them.
    model_->Flush();
    const QPoint vp = e->position().toPoint();
    // Two systems are in use: vp, within the viewport, finds the cell, while wp, within the whole
    // list, goes to MouseDown.
    const QPoint wp = viewport()->mapTo(this, vp);
    contextualClick_ = e->button() == Qt::RightButton;
    pressing_ = true;
    // Clears both flags on each way out, early returns and exceptions included, so they hold only
    // while this press is handled.
    struct Reset {
        bool& b;
        ~Reset() { b = false; }
    } resetContextual{contextualClick_}, resetPressing{pressing_};

    if (MouseDown(wp.x(), wp.y())) {
        // Qt has not seen this press, so the moves and the release that follow are kept from it
        // too, until the release clears the flag.
        swallowingPress_ = true;
        e->accept();
        return;
    }
    QModelIndex index = indexAt(vp);
    if (index.isValid()) {
        const QRect cell = visualRect(index);
        // The handler gets the point counted from the cell's own corner.
        if (CellPressed(index.row(), index.column(), vp.x() - cell.x(), vp.y() - cell.y())) {
            swallowingPress_ = true;
            e->accept();
            return;
        }
    }
    // Ends a claimed press whose release never arrived, which would otherwise block this one's
    // moves and release.
    swallowingPress_ = false;
    index = indexAt(vp);  // the handlers may have changed the rows
    // Qt selects the row first, so CellAction finds the selection already updated.
    QTableView::mousePressEvent(e);
    if (e->button() == Qt::LeftButton && index.isValid() && model_->IsCheckBox(index.row(), index.column()) &&
        HitsCheckBox(index, vp)) {
        const int row = index.row();
        const int column = index.column();
        // Anything but checked becomes checked, a partly checked box included.
        model_->SetCheck(row, column, model_->Check(row, column) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        // Raised for the user's toggles only; SetCellCheckBoxValueAt does not raise it.
        CellAction(row, column);
    }
}

void DesktopListBox::mousePressEvent(QMouseEvent* e) { HandlePress(e); }

// A second quick press counts as a press: a double click on a box toggles it twice.
void DesktopListBox::mouseDoubleClickEvent(QMouseEvent* e) { HandlePress(e); }

void DesktopListBox::mouseMoveEvent(QMouseEvent* e) {
    // MouseMove reports hovering only; moves with a button held go to Qt alone, for selecting and
    // dragging.
    if (e->buttons() == Qt::NoButton) {
        const QPoint wp = viewport()->mapTo(this, e->position().toPoint());
        MouseMove(wp.x(), wp.y());
    }
    if (swallowingPress_) return;
    QTableView::mouseMoveEvent(e);
}

void DesktopListBox::mouseReleaseEvent(QMouseEvent* e) {
    if (swallowingPress_) {
        swallowingPress_ = false;
        e->accept();
        return;
    }
    QTableView::mouseReleaseEvent(e);
}

void DesktopListBox::keyPressEvent(QKeyEvent* e) {
    // The handler comes first, and true keeps the key from the table's own navigation.
    if (KeyDown(KeyText(e))) {
        e->accept();
        return;
    }
    QTableView::keyPressEvent(e);
}

bool DesktopListBox::ColumnElidesMiddleAt(int column) const {
    // The list grows only when a column is set, so a column past its end simply has the default,
    // false.
    return column >= 0 && size_t(column) < elidesMiddle_.size() && elidesMiddle_[size_t(column)];
}

void DesktopListBox::SetColumnElidesMiddleAt(int column, bool middle) {
    CheckColumn(column);
    if (elidesMiddle_.size() <= size_t(column)) elidesMiddle_.resize(size_t(column) + 1, false);
    elidesMiddle_[size_t(column)] = middle;
    viewport()->update();
}

bool DesktopListBox::viewportEvent(QEvent* e) {
    if (e->type() == QEvent::ToolTip && CellTooltip) {
        const auto* help = static_cast<QHelpEvent*>(e);
        const QModelIndex index = indexAt(help->pos());
        // Outside the cells, or when the handler returns nothing, the tip is empty and any tip on
        // show is taken away.
        const QString tip = index.isValid() ? CellTooltip(index.row(), index.column()) : QString();
        if (tip.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(index));
        return true;
    }
    const bool r = QTableView::viewportEvent(e);
    // Share columns depend on the viewport's width, so they are dealt out again whenever it
    // changes.
    if (e->type() == QEvent::Resize) LayoutColumns();
    return r;
}

// ---- Reordering by drag

void DesktopListBox::startDrag(Qt::DropActions) {
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    auto* drag = new QDrag(this);
    // Only the first selected row is carried, even when several are selected.
    drag->setMimeData(model_->mimeData({rows.first()}));
    drag->exec(Qt::MoveAction);  // the drop moves the row itself; nothing is removed here
}

// Only this list's own rows are accepted, whatever the drag's source reports.
void DesktopListBox::dragEnterEvent(QDragEnterEvent* e) {
    if (allowRowReordering_ && model_->DraggedRow(e->mimeData()) >= 0) {
        e->setDropAction(Qt::MoveAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void DesktopListBox::dragMoveEvent(QDragMoveEvent* e) {
    if (allowRowReordering_ && model_->DraggedRow(e->mimeData()) >= 0) {
        QTableView::dragMoveEvent(e);  // places the drop indicator
        // Set after Qt's handler, which may have ignored the event or chosen another action.
        e->setDropAction(Qt::MoveAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void DesktopListBox::dropEvent(QDropEvent* e) {
    const int source = allowRowReordering_ ? model_->DraggedRow(e->mimeData()) : -1;
    if (source < 0) {
        e->ignore();
        return;
    }
    // The drop point is an insertion point counted before the row leaves its place.
    const QPoint p = e->position().toPoint();
    const QModelIndex at = indexAt(p);
    // A drop below the last row puts the row at the end.
    int dropRow = model_->rowCount();
    if (at.isValid()) {
        const QRect r = visualRect(at);
        // The upper half of a row means before it, the lower half after it.
        dropRow = p.y() < r.center().y() ? at.row() : at.row() + 1;
    }
    // Turns the insertion point into a final index: row 2 dropped on the lower half of row 5 gives
    // insertion point 6, and position 5 once row 2 has left. Upward moves need no correction.
    const int newPosition = dropRow > source ? dropRow - 1 : dropRow;
    e->setDropAction(Qt::MoveAction);
    e->accept();
    // Qt's own drop handler is not called, so the dragging state is ended here, and the repaint
    // removes the drop indicator.
    setState(QAbstractItemView::NoState);
    viewport()->update();
    // Holds the dragged row only while the handler runs; -1 otherwise.
    dragSource_ = source;
    const bool refused = DragReorderRows(newPosition, -1);
    dragSource_ = -1;
    // True from the handler means no move here, for instance because the program has reordered its
    // own data.
    if (refused) return;
    // The handler may have removed rows, and MoveRow throws on a position that is gone.
    if (source >= model_->StoredRowCount() || newPosition >= model_->StoredRowCount()) return;
    MoveRow(source, newPosition);
}
