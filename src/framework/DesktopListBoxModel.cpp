/*
 * Stores the list's rows and presents them to Qt views as a flat table, announcing appended rows
 * in batches. A new row enters rows_ at once but stays outside rowCount until Flush announces it;
 * shown_ is the boundary between the two. A row either points at its texts in shared blocks or
 * carries a key that the source turns into text, while types and check states are packed bits and
 * rarer data sits in extras allocated on demand. Operations that reorder rows or change the
 * columns flush first, so that views and storage agree on the row count.
 */
#include "framework/DesktopListBoxModel.h"

#include <QMimeData>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {
const QString kEmpty;
}

namespace {
// The shortest time between two announcements of appended rows (a frame, about 25 a second).
constexpr qint64 kFrameMs = 40;
}  // namespace

// The timer must exist before SetColumns runs, because that calls Flush, which stops it.
// SetColumns(1) gives the per-column vectors their first entry.
DesktopListBoxModel::DesktopListBoxModel(QObject* parent) : QAbstractTableModel(parent), flushTimer_(new QTimer(this)) {
    flushTimer_->setSingleShot(true);
    connect(flushTimer_, &QTimer::timeout, this, &DesktopListBoxModel::Flush);
    SetColumns(1);
}

DesktopListBoxModel::~DesktopListBoxModel() = default;

void DesktopListBoxModel::SetColumns(int count) {
    count = std::max(1, count);
    // The size test lets the constructor's call through even if columns_ is already 1, as the
    // per-column vectors are still empty then.
    if (count == columns_ && columnTypes_.size() == static_cast<size_t>(count)) return;
    Flush();
    beginResetModel();
    // Rehome reads the old count from columns_, so the new count is stored only after it.
    Rehome(count);
    columns_ = count;
    columnTypes_.resize(static_cast<size_t>(count), TypeDefault);
    alignments_.resize(static_cast<size_t>(count), Qt::Alignment());
    headers_.resize(static_cast<size_t>(count));
    endResetModel();
}

namespace {
// Small lists stay small: the first block holds a few rows and each new one doubles, up to this.
constexpr int kFirstBlockRows = 16;
constexpr int kLastBlockRows = 4096;
}  // namespace

// Hands out the next columns_ consecutive empty strings. Blocks hold 16, 32, 64 and so on up to
// 4096 rows, and a block never moves once allocated, so rows can keep plain pointers into it.
// Slots are not given back one by one: Clear and Rehome release whole blocks.
QString* DesktopListBoxModel::NewCells() {
    if (freeInBlock_ == 0) {
        blockRows_ = cells_.empty() ? kFirstBlockRows : std::min(2 * blockRows_, kLastBlockRows);
        cells_.push_back(std::make_unique<QString[]>(static_cast<size_t>(blockRows_) * static_cast<size_t>(columns_)));
        freeInBlock_ = blockRows_;
    }
    // The used rows come first: in a block of 32 with 30 free, the next row starts at 2 *
    // columns_.
    QString* cellSlots =
        cells_.back().get() + static_cast<size_t>(blockRows_ - freeInBlock_) * static_cast<size_t>(columns_);
    --freeInBlock_;
    return cellSlots;
}

// Moves the texts into new blocks laid out for another column count; texts in columns past the new
// count are lost.
void DesktopListBoxModel::Rehome(int columns) {
    std::vector<Block> old;
    // The old blocks live in this local until the end, because the rows still point into them
    // while their texts are moved.
    old.swap(cells_);
    freeInBlock_ = 0;
    blockRows_ = 0;
    const int oldColumns = columns_;
    // NewCells sizes blocks and slots by columns_, so it needs the new count during the loop.
    columns_ = columns;
    for (Row& r : rows_) {
        if (r.Sourced()) continue;
        QString* cellSlots = NewCells();
        for (int c = 0; c < std::min(oldColumns, columns); ++c) cellSlots[c] = std::move(r.Cells()[c]);
        r.cellsOrKey = reinterpret_cast<quintptr>(cellSlots);
    }
    columns_ = oldColumns;
}

void DesktopListBoxModel::ReserveRows(int count) {
    if (count <= static_cast<int>(rows_.size())) return;
    rows_.reserve(static_cast<size_t>(count));
    // Only the list of blocks is reserved, not the texts. The extra 16 covers the small doubling
    // blocks: a million rows reserve 244 + 16 entries and fill 252.
    cells_.reserve(static_cast<size_t>(count / kLastBlockRows) + 16);
}

// Surplus cells are ignored and missing ones stay empty. The strings used are moved from, so the
// caller must not rely on their contents afterwards.
void DesktopListBoxModel::AppendRow(QString* cells, int count) {
    QString* cellSlots = NewCells();
    for (int c = 0, n = std::min(count, columns_); c < n; ++c) cellSlots[c] = std::move(cells[c]);
    rows_.push_back(Row{reinterpret_cast<quintptr>(cellSlots), 0, nullptr});
    ScheduleFlush();
}

void DesktopListBoxModel::AppendSourcedRow(quint32 key) {
    // The key is shifted left with the low bit set, 5 becoming 11. A pointer to cells is aligned
    // and has that bit clear, so one field can hold either.
    rows_.push_back(Row{(quintptr{key} << 1) | 1, 0, nullptr});
    ScheduleFlush();
}

void DesktopListBoxModel::ScheduleFlush() {
    // A running timer is left alone; restarting it on each append would put the announcement off
    // for as long as rows keep coming.
    if (!flushTimer_->isActive()) {
        // After a quiet spell the delay is 0, so rows appear once the event loop runs; 15 ms after
        // the last announcement it is 25 ms.
        const qint64 since = sinceFlush_.isValid() ? sinceFlush_.elapsed() : kFrameMs;
        flushTimer_->start(static_cast<int>(since >= kFrameMs ? 0 : kFrameMs - since));
    }
}

// Announces all pending rows as one insertion: with 100 shown and 250 stored, rows 100 to 249. It
// may be called directly at any time, which also cancels the pending timer.
void DesktopListBoxModel::Flush() {
    flushTimer_->stop();
    const int total = static_cast<int>(rows_.size());
    if (total <= shown_) return;
    sinceFlush_.start();
    beginInsertRows(QModelIndex(), shown_, total - 1);
    // The count changes between the begin and end calls, as Qt requires of the model's visible
    // size.
    shown_ = total;
    endInsertRows();
}

void DesktopListBoxModel::Clear() {
    beginResetModel();
    DropCache();
    rows_.clear();
    rows_.shrink_to_fit();
    cells_.clear();
    cells_.shrink_to_fit();
    blockRows_ = 0;
    freeInBlock_ = 0;
    // A flush still pending finds nothing beyond shown_ and returns. Columns, headings and the
    // source are kept.
    shown_ = 0;
    endResetModel();
}

// Each cell has four bits: the type in the lower two, the check state in the upper two. Type 2
// with Qt::Checked (2) is 10. Columns from kPackedColumns on live in the extras, and an absent
// entry reads as 0.
quint8 DesktopListBoxModel::State(const Row& r, int column) const {
    if (column < kPackedColumns) return static_cast<quint8>((r.states >> (4 * column)) & 0xF);
    if (!r.extras) return 0;
    const auto& more = r.extras->moreStates;
    const size_t i = static_cast<size_t>(column - kPackedColumns);
    return i < more.size() ? more[i] : 0;
}

void DesktopListBoxModel::SetState(Row& r, int column, quint8 state) {
    if (column < kPackedColumns) {
        const int shift = 4 * column;
        // Clears the column's four bits before setting them, leaving the neighbours as they are.
        r.states = (r.states & ~(quint64{0xF} << shift)) | (quint64{state & 0xFu} << shift);
        return;
    }
    auto& more = ExtrasOf(r).moreStates;
    const size_t i = static_cast<size_t>(column - kPackedColumns);
    if (more.size() <= i) more.resize(i + 1, 0);
    more[i] = state;
}

DesktopListBoxModel::Extras& DesktopListBoxModel::ExtrasOf(Row& r) {
    if (!r.extras) r.extras = std::make_unique<Extras>();
    return *r.extras;
}

void DesktopListBoxModel::CellChanged(int row, int column, const QList<int>& roles) {
    if (row >= shown_) return;  // not announced yet: the views read it when it is
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i, roles);
}

// For a sourced row the cell's own text comes first, then the cached column, then the source. The
// row must be valid; only the column is checked.
QString DesktopListBoxModel::Text(int row, int column) const {
    if (column < 0 || column >= columns_) return kEmpty;
    const Row& r = rows_[static_cast<size_t>(row)];
    if (!r.Sourced()) return r.Cells()[column];
    if (r.extras)
        for (const auto& [c, text] : r.extras->ownTexts)
            if (c == column) return text;
    // The size test sends rows appended after the cache was filled to the source.
    if (column == cachedColumn_ && static_cast<size_t>(row) < cache_.size()) return cache_[static_cast<size_t>(row)];
    return source_ ? source_(r.Key(), column) : kEmpty;
}

void DesktopListBoxModel::SetText(int row, int column, const QString& text) {
    if (column < 0 || column >= columns_) return;
    Row& r = rows_[static_cast<size_t>(row)];
    if (!r.Sourced()) {
        QString& cell = r.Cells()[column];
        if (cell == text) return;
        cell = text;
        CellChanged(row, column, {Qt::DisplayRole});
        return;
    }
    // The source's data may have changed just before (the owner writes both): the views are told either way.
    auto& own = ExtrasOf(r).ownTexts;
    // Removing the old entry first keeps at most one per column. If the source already gives this
    // text, none is added and the cell follows the source again.
    std::erase_if(own, [column](const auto& t) { return t.first == column; });
    if (!source_ || source_(r.Key(), column) != text) own.emplace_back(column, text);
    CellChanged(row, column, {Qt::DisplayRole});
}

// The wide return type leaves room for every 32-bit key beside -1.
qint64 DesktopListBoxModel::SourceKey(int row, int column) const {
    const Row& r = rows_[static_cast<size_t>(row)];
    if (!r.Sourced()) return -1;
    if (r.extras)
        for (const auto& t : r.extras->ownTexts)
            if (t.first == column) return -1;
    return r.Key();
}

// Reads the source once per sourced row, so that repeated reads of this column need no further
// calls. Entries go by row position and hold only while the rows keep their order and the source
// its data.
void DesktopListBoxModel::CacheColumn(int column) {
    DropCache();
    if (column < 0 || column >= columns_ || !source_) return;
    cache_.resize(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].Sourced()) cache_[i] = source_(rows_[i].Key(), column);
    cachedColumn_ = column;
}

void DesktopListBoxModel::DropCache() {
    cachedColumn_ = -1;
    cache_.clear();
    cache_.shrink_to_fit();
}

quint8 DesktopListBoxModel::CellTypeOf(int row, int column) const {
    return State(rows_[static_cast<size_t>(row)], column) & 0x3;
}

void DesktopListBoxModel::SetCellType(int row, int column, quint8 type) {
    Row& r = rows_[static_cast<size_t>(row)];
    // Keeps the check state bits, so a cell that stops being a check box and becomes one again has
    // its old value.
    SetState(r, column, static_cast<quint8>((State(r, column) & 0xC) | (type & 0x3)));
    CellChanged(row, column, {Qt::CheckStateRole, Qt::DisplayRole});
}

void DesktopListBoxModel::SetColumnType(int column, quint8 type) {
    columnTypes_[static_cast<size_t>(column)] = type & 0x3;
    // With no row shown there is no last index to name, and nothing to repaint.
    if (shown_ > 0) emit dataChanged(index(0, column), index(shown_ - 1, column), {Qt::CheckStateRole});
}

// The cell's own type wins over the column's, so a Normal cell in a check-box column shows no box.
bool DesktopListBoxModel::IsCheckBox(int row, int column) const {
    const quint8 own = CellTypeOf(row, column);
    return (own != TypeDefault ? own : columnTypes_[static_cast<size_t>(column)]) == TypeCheckBox;
}

Qt::CheckState DesktopListBoxModel::Check(int row, int column) const {
    return static_cast<Qt::CheckState>((State(rows_[static_cast<size_t>(row)], column) >> 2) & 0x3);
}

void DesktopListBoxModel::SetCheck(int row, int column, Qt::CheckState state) {
    Row& r = rows_[static_cast<size_t>(row)];
    const quint8 old = State(r, column);
    // Qt's three states, 0 to 2, fit the upper two bits; the type below them is preserved.
    const quint8 now = static_cast<quint8>((old & 0x3) | (static_cast<quint8>(state) << 2));
    if (old == now) return;
    SetState(r, column, now);
    CellChanged(row, column, {Qt::CheckStateRole});
}

QVariant DesktopListBoxModel::RowTag(int row) const {
    const Row& r = rows_[static_cast<size_t>(row)];
    return r.extras ? r.extras->tag : QVariant();
}

void DesktopListBoxModel::SetRowTag(int row, const QVariant& tag) {
    Row& r = rows_[static_cast<size_t>(row)];
    // Clearing a tag that was never set must not allocate extras for the row.
    if (!r.extras && !tag.isValid()) return;
    ExtrasOf(r).tag = tag;
}

QVariant DesktopListBoxModel::CellTag(int row, int column) const {
    const Row& r = rows_[static_cast<size_t>(row)];
    if (!r.extras || static_cast<size_t>(column) >= r.extras->cellTags.size()) return {};
    return r.extras->cellTags[static_cast<size_t>(column)];
}

void DesktopListBoxModel::SetCellTag(int row, int column, const QVariant& tag) {
    Row& r = rows_[static_cast<size_t>(row)];
    if (!tag.isValid() && (!r.extras || static_cast<size_t>(column) >= r.extras->cellTags.size())) return;
    auto& tags = ExtrasOf(r).cellTags;
    // Grows only as far as the tagged column: a first tag on column 3 makes four entries.
    if (tags.size() <= static_cast<size_t>(column)) tags.resize(static_cast<size_t>(column) + 1);
    tags[static_cast<size_t>(column)] = tag;
}

void DesktopListBoxModel::SetColumnAlignment(int column, Qt::Alignment a) {
    alignments_[static_cast<size_t>(column)] = a;
    if (shown_ > 0) emit dataChanged(index(0, column), index(shown_ - 1, column), {Qt::TextAlignmentRole});
}

void DesktopListBoxModel::SetHeader(int column, const QString& text) {
    headers_[static_cast<size_t>(column)] = text;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

// order[i] is the old row that moves to position i, and each old row must occur exactly once,
// since rows are moved out of their places. For {2, 0, 1}, old row 2 comes first and newIndexOf is
// {1, 2, 0}.
void DesktopListBoxModel::ApplyOrder(const std::vector<int>& order) {
    Flush();
    if (order.size() != rows_.size()) return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newIndexOf(order.size());
    for (size_t i = 0; i < order.size(); ++i) newIndexOf[static_cast<size_t>(order[i])] = static_cast<int>(i);
    // Taken after the signal above, because views and selections may create persistent indexes in
    // response to it.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& i : before) after << index(newIndexOf[static_cast<size_t>(i.row())], i.column());
    std::vector<Row> sorted;
    sorted.reserve(rows_.size());
    // Only the row records move; their texts stay where they are in the blocks.
    for (int old : order) sorted.push_back(std::move(rows_[static_cast<size_t>(old)]));
    rows_.swap(sorted);
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Reports announced rows only; counting pending ones would show views rows whose insertion they
// were never told of.
int DesktopListBoxModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }

int DesktopListBoxModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

QVariant DesktopListBoxModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= shown_) return {};
    switch (role) {
    case Qt::DisplayRole: return Text(index.row(), index.column());
    case Qt::CheckStateRole:
        if (IsCheckBox(index.row(), index.column())) return Check(index.row(), index.column());
        return {};
    case Qt::TextAlignmentRole: {
        const Qt::Alignment h = alignments_[static_cast<size_t>(index.column())];
        // A column without an alignment is drawn left, and every cell is centred vertically.
        return QVariant::fromValue(Qt::Alignment(h ? h : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    default: return {};
    }
}

QVariant DesktopListBoxModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns_)
        return headers_[static_cast<size_t>(section)];
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags DesktopListBoxModel::flags(const QModelIndex& index) const {
    // Only the empty area and the gaps between rows accept drops. Rows lack the drop flag, so one
    // cannot be dropped onto another.
    if (!index.isValid()) return reorderable_ ? Qt::ItemIsDropEnabled : Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (IsCheckBox(index.row(), index.column())) f |= Qt::ItemIsUserCheckable;
    if (reorderable_) f |= Qt::ItemIsDragEnabled;
    return f;
}

// destinationChild is the row to insert before, counted before the move: to bring row 2 to
// position 5, pass 6; to bring row 5 to position 2, pass 2.
bool DesktopListBoxModel::moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                                   const QModelIndex& destinationParent, int destinationChild) {
    if (sourceParent.isValid() || destinationParent.isValid() || count <= 0) return false;
    Flush();
    const int n = static_cast<int>(rows_.size());
    if (sourceRow < 0 || sourceRow + count > n || destinationChild < 0 || destinationChild > n) return false;
    // beginMoveRows refuses these destinations, so they are answered first, as a success without
    // signals.
    if (destinationChild >= sourceRow && destinationChild <= sourceRow + count) return true;  // stays in place
    if (!beginMoveRows(QModelIndex(), sourceRow, sourceRow + count - 1, QModelIndex(), destinationChild)) return false;
    // One rotation swaps the moved rows with those they pass, keeping the order within both
    // groups.
    auto first = rows_.begin() + sourceRow;
    auto last = first + count;
    if (destinationChild < sourceRow)
        std::rotate(rows_.begin() + destinationChild, first, last);
    else
        std::rotate(first, last, rows_.begin() + destinationChild);
    endMoveRows();
    return true;
}

QString DesktopListBoxModel::RowMimeType() { return QStringLiteral("application/x-velutra-listbox-row"); }

QStringList DesktopListBoxModel::mimeTypes() const { return {RowMimeType()}; }

// Only the first index's row is recorded, as "address:row". The caller takes ownership of the
// result.
QMimeData* DesktopListBoxModel::mimeData(const QModelIndexList& indexes) const {
    if (indexes.isEmpty()) return nullptr;
    auto* data = new QMimeData;
    // The model's address tells a drop from this list from a drop from another one.
    const QString text = QString::number(reinterpret_cast<quintptr>(this)) + QLatin1Char(':') +
                         QString::number(indexes.first().row());
    data->setData(RowMimeType(), text.toLatin1());
    return data;
}

// Returns the row written by mimeData, or -1 when the data is malformed or comes from another
// list.
int DesktopListBoxModel::DraggedRow(const QMimeData* data) const {
    if (!data || !data->hasFormat(RowMimeType())) return -1;
    const QList<QByteArray> parts = data->data(RowMimeType()).split(':');
    if (parts.size() != 2 || parts[0].toULongLong() != reinterpret_cast<quintptr>(this)) return -1;
    bool ok = false;
    const int row = parts[1].toInt(&ok);
    // The row is checked against the current count, as the list may have shrunk since the drag
    // began.
    return ok && row >= 0 && row < shown_ ? row : -1;
}
