#pragma once

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The rows of a DesktopListBox. The cell texts of all rows live in blocks of a few thousand rows, one text slot
// per column, so appending a row allocates nothing of its own; a row itself is a pointer to its slots plus one
// 64-bit word of cell types and check states, and tags live in an extra block only when set. Sorting and moving
// rows move those small records, never the texts. Appended rows are stored at once and announced to the views in
// one insertion on the next event-loop turn (or at the next Flush), so adding many rows costs one view update; rows
// that keep coming, one per turn, are announced at most once a frame, so a growing list does not redraw per row.
class QTimer;

class DesktopListBoxModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Values match DesktopListBox::CellTypes.
    enum CellType : quint8 { TypeDefault = 0, TypeNormal = 1, TypeCheckBox = 2 };

    explicit DesktopListBoxModel(QObject* parent = nullptr);
    ~DesktopListBoxModel() override;

    int StoredRowCount() const { return static_cast<int>(rows_.size()); }
    int Columns() const { return columns_; }
    void SetColumns(int count);

    // Takes count cells (moved out of cells; cells past the column count are dropped).
    void AppendRow(QString* cells, int count);
    void AppendRow(std::vector<QString>&& cells) { AppendRow(cells.data(), static_cast<int>(cells.size())); }
    // A row whose texts the cell source gives for its key.
    void AppendSourcedRow(quint32 key);
    using CellSource = std::function<QString(quint32 key, int column)>;
    void SetCellSource(CellSource source) { source_ = std::move(source); }
    // The key of a row whose cell at column is the source's text, else -1.
    qint64 SourceKey(int row, int column) const;
    // While a sort compares rows, the texts of its column are read from the source once, not per comparison.
    void CacheColumn(int column);
    void DropCache();
    // Room for count rows in all, so that a bulk fill grows nothing row by row.
    void ReserveRows(int count);
    // Announces the rows appended since the last announcement.
    void Flush();
    void Clear();

    QString Text(int row, int column) const;
    void SetText(int row, int column, const QString& text);
    quint8 CellTypeOf(int row, int column) const;
    void SetCellType(int row, int column, quint8 type);
    quint8 ColumnType(int column) const { return columnTypes_[static_cast<size_t>(column)]; }
    void SetColumnType(int column, quint8 type);
    bool IsCheckBox(int row, int column) const;
    Qt::CheckState Check(int row, int column) const;
    void SetCheck(int row, int column, Qt::CheckState state);
    QVariant RowTag(int row) const;
    void SetRowTag(int row, const QVariant& tag);
    QVariant CellTag(int row, int column) const;
    void SetCellTag(int row, int column, const QVariant& tag);

    Qt::Alignment ColumnAlignment(int column) const { return alignments_[static_cast<size_t>(column)]; }
    void SetColumnAlignment(int column, Qt::Alignment a);
    QString Header(int column) const { return headers_[static_cast<size_t>(column)]; }
    void SetHeader(int column, const QString& text);

    // Puts the rows in a new order: order[newIndex] = oldIndex. Persistent indexes (selection) follow their rows.
    void ApplyOrder(const std::vector<int>& order);
    void SetReorderable(bool on) { reorderable_ = on; }

    static QString RowMimeType();
    // The row a drag from this model carries, or -1 when the data comes from elsewhere.
    int DraggedRow(const QMimeData* data) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count, const QModelIndex& destinationParent,
                  int destinationChild) override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

private:
    struct Extras {
        QVariant tag;
        std::vector<QVariant> cellTags;
        std::vector<quint8> moreStates;  // cell states of columns past the packed ones
        std::vector<std::pair<int, QString>> ownTexts;  // a sourced row's cells written since (column, text)
    };
    struct Row {
        // columns_ slots in a block of cells_, or for a sourced row its key, shifted, with the low bit set
        // (slots are aligned, so their address never has it).
        quintptr cellsOrKey = 0;
        quint64 states = 0;  // 4 bits per column: type (2 bits), check state (2 bits)
        std::unique_ptr<Extras> extras;
        bool Sourced() const { return (cellsOrKey & 1) != 0; }
        QString* Cells() const { return reinterpret_cast<QString*>(cellsOrKey); }
        quint32 Key() const { return static_cast<quint32>(cellsOrKey >> 1); }
    };
    static constexpr int kPackedColumns = 16;
    using Block = std::unique_ptr<QString[]>;

    // The slots of the next row, in a new block when the last one is full.
    QString* NewCells();
    // Moves every row's texts into blocks of another column count.
    void Rehome(int columns);

    quint8 State(const Row& r, int column) const;
    void SetState(Row& r, int column, quint8 state);
    Extras& ExtrasOf(Row& r);
    void CellChanged(int row, int column, const QList<int>& roles);
    void ScheduleFlush();

    std::vector<Row> rows_;
    std::vector<Block> cells_;  // blocks of rows * columns_ slots, each twice the last, up to a limit
    int blockRows_ = 0;         // rows of the last block
    int freeInBlock_ = 0;       // unused rows of the last block
    int shown_ = 0;  // rows the views know of
    QTimer* flushTimer_ = nullptr;  // the next announcement
    QElapsedTimer sinceFlush_;      // since the last announcement of rows
    int columns_ = 1;
    std::vector<quint8> columnTypes_;
    std::vector<Qt::Alignment> alignments_;
    std::vector<QString> headers_;
    bool reorderable_ = false;
    CellSource source_;
    int cachedColumn_ = -1;
    std::vector<QString> cache_;  // by row, for cachedColumn_
};
