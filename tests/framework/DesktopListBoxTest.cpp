/*
 * Tests a list box that offers a Qt table view's interface, driving it through its own calls and
 * through synthetic mouse, key and drag events. Rows are stored at once but reach the Qt model
 * later, in one insertion, so tests that click or measure cells show the list and wait in settle
 * first. Handlers are lambdas that record what they get in locals of the test, and the boolean
 * result some of them return decides whether the list goes on with its own handling. Row data is
 * mostly derived from one number or name, so a row that loses its tag, box or text while moving is
 * noticed.
 */
#include "framework/DesktopListBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <array>
#include <map>
#include <set>

#include "common/TestSupport.h"
#include "framework/DesktopListBoxColumns.h"
#include "core/Exceptions.h"

namespace {

void sendMouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
    // A release reports no held buttons, because Qt's buttons() gives the state after the event,
    // while button() still names the one let go.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

void click(QWidget* target, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
    sendMouse(target, QEvent::MouseButtonPress, pos, button);
    sendMouse(target, QEvent::MouseButtonRelease, pos, button);
}

// The point is in viewport coordinates, so the click has to go to list.viewport(), and the model
// must already know the row.
QPoint cellCentre(DesktopListBox& list, int row, int column) {
    return list.visualRect(list.model()->index(row, column)).center();
}

void clickHeader(DesktopListBox& list, int column) {
    QHeaderView* h = list.horizontalHeader();
    const int x = h->sectionViewportPosition(column) + h->sectionSize(column) / 2;
    click(h->viewport(), QPoint(x, h->height() / 2));
}

// Waits until the views know of every stored row.
void settle(DesktopListBox& list) {
    // RowCount counts the stored rows and the model's rowCount the announced ones. A timeout fails
    // the test but leaves only this helper, so the caller goes on. Being a void function also lets
    // the CheckList constructor use it, where ASSERT_TRUE itself would not compile.
    ASSERT_TRUE(testsupport::waitFor([&] { return list.model()->rowCount() == list.RowCount(); }));
}

// A shown two-column list: column 0 check boxes, column 1 names.
struct CheckList {
    DesktopListBox list;
    explicit CheckList(int rows) {
        list.SetColumnCount(2);
        list.SetColumnWidths("20,*");
        list.SetHasHeader(false);
        list.SetDefaultRowHeight(18);
        list.SetColumnTypeAt(0, DesktopListBox::CheckBox);
        for (int r = 0; r < rows; ++r) {
            list.AddRow("");
            list.SetCellTextAt(r, 1, QStringLiteral("Config %1").arg(r + 1));
        }
        list.resize(240, 200);
        list.show();
        settle(list);
    }
};

}  // namespace

TEST(DesktopListBoxColumnsTest, LaysOutWidthTexts) {
    struct Case {
        const char* text;
        int columns;
        int total;
        // A minimum is a floor in pixels. An empty vector sets no limits, and -1 in maximum leaves
        // that column uncapped.
        std::vector<int> minimum;
        std::vector<int> maximum;
        std::vector<int> expected;
    };
    // In the first case the fixed columns take 22+40+30+40+40 = 172 of 700, and the two shares
    // split the remaining 528 into 264 each. Raising the second column to its minimum of 62 leaves
    // 506, hence 253 each. A share capped at 20 does not pass on what it gives up: the other one
    // stays at 50.
    const std::vector<Case> cases = {
        {"22,40,30,40,*,40,*,0", 8, 700, {10, 10, 10, 10, 10, 10, 10, 0}, {-1, -1, -1, -1, -1, -1, -1, 0},
         {22, 40, 30, 40, 264, 40, 264, 0}},
        // A fixed column held at its minimum leaves the shares that much less: the whole still fits.
        {"22,40,30,40,*,40,*,0", 8, 700, {10, 62, 10, 10, 10, 10, 10, 0}, {-1, -1, -1, -1, -1, -1, -1, 0},
         {22, 62, 30, 40, 253, 40, 253, 0}},
        {"20,*", 2, 244, {10, 10}, {}, {20, 224}},
        {"*,*,*", 3, 100, {}, {}, {33, 33, 34}},            // the last share takes the remainder
        {"2*,*", 2, 90, {}, {}, {60, 30}},                  // weights
        {"50%,*,10", 3, 200, {}, {}, {100, 90, 10}},        // percentage of the whole width
        {"100,200", 2, 150, {}, {}, {100, 200}},            // fixed widths may exceed the total
        {"300,*", 2, 150, {0, 10}, {}, {300, 10}},          // nothing left: the minimum
        {"30", 3, 90, {}, {}, {30, 30, 30}},                // missing entries share
        {"x,*,-5", 3, 90, {}, {}, {30, 30, 30}},            // unreadable entries share
        {"0,*", 2, 100, {10, 10}, {}, {0, 100}},            // 0 hides even with a minimum
        {"*,*", 2, 100, {}, {20, -1}, {20, 50}},            // a maximum caps a share
        {"*,*", 2, 0, {5, 0}, {}, {5, 0}},
    };
    for (const Case& c : cases) {
        const auto entries = ParseListBoxColumnWidths(QString::fromUtf8(c.text), c.columns);
        EXPECT_EQ(LayoutListBoxColumnWidths(entries, c.total, c.minimum, c.maximum), c.expected) << c.text;
    }
    for (const QString text : {"22,40,30,40,*,40,*,0", "2*,25%,10,*"})
        EXPECT_EQ(FormatListBoxColumnWidths(ParseListBoxColumnWidths(text, static_cast<int>(text.count(',')) + 1)),
                  text);
}

TEST(DesktopListBoxTest, ColumnWidthsFollowTheWidthAndTheUsersResizing) {
    DesktopListBox list;
    list.SetColumnCount(8);
    list.SetColumnWidths("22,40,30,40,*,40,*,0");
    EXPECT_EQ(list.ColumnWidths(), "22,40,30,40,*,40,*,0");
    list.resize(500, 300);
    list.show();
    QHeaderView* h = list.horizontalHeader();
    // 172 is the sum of the fixed widths 22+40+30+40+40. The shares split what the viewport
    // leaves, which can be less than the list's own 500 pixels.
    const int rest = list.viewport()->width() - 172;
    EXPECT_EQ(h->sectionSize(0), 22);
    EXPECT_EQ(h->sectionSize(4) + h->sectionSize(6), rest);
    EXPECT_TRUE(list.isColumnHidden(7));

    list.resize(700, 300);
    EXPECT_EQ(h->sectionSize(4) + h->sectionSize(6), rest + 200);

    h->resizeSection(1, 60);  // as the user's drag does
    // The resized column's entry takes the new width and the stars stay stars. Growing from 40 to
    // 60 costs the shares 20 pixels, so their gain of 200 drops to 180.
    EXPECT_EQ(list.ColumnWidths(), "22,60,30,40,*,40,*,0");
    EXPECT_EQ(h->sectionSize(4) + h->sectionSize(6), rest + 180);
}

TEST(DesktopListBoxTest, SortsManyRowsByCustomCompareKeepingBoxesAndTags) {
    const int n = 100000;
    DesktopListBox list;
    list.SetColumnCount(3);
    list.SetColumnTypeAt(0, DesktopListBox::CheckBox);
    std::vector<int> numbers(n);
    std::iota(numbers.begin(), numbers.end(), 1);
    std::shuffle(numbers.begin(), numbers.end(), std::mt19937(7));
    // The number k decides the rest of its row: text, tag, box and cell type. With k = 3000 the
    // box value is true and the type is Normal, so a sorted row can be checked from k alone.
    for (int r = 0; r < n; ++r) {
        const int k = numbers[static_cast<size_t>(r)];
        list.AddRow(QStringList{QString(), QString::number(k) + ' ', QStringLiteral("name")});
        list.SetCellCheckBoxValueAt(r, 0, k % 3 == 0);
        list.SetRowTagAt(r, k);
        if (k % 1000 == 0) list.SetCellTypeAt(r, 0, DesktopListBox::Normal);
    }
    int comparisons = 0;
    // a and b are row indexes that CellTextAt accepts during the sort. The handler always
    // describes the ascending order, negative when a comes first, and the list itself reverses it
    // for a descending column. The difference cannot overflow with numbers from 1 to 100000.
    list.RowComparison = [&](int a, int b, int column, int& result) {
        ++comparisons;
        EXPECT_EQ(column, 1);
        result = list.CellTextAt(a, 1).trimmed().toInt() - list.CellTextAt(b, 1).trimmed().toInt();
        return true;
    };
    std::vector<int> pressed;
    list.HeaderPressed = [&](int column) {
        pressed.push_back(column);
        return false;
    };
    // Ascending, row r holds r + 1; descending, it holds n - r, so row 0 has 100000. A failed
    // ASSERT leaves the lambda at the first wrong row, which avoids thousands of messages.
    auto expectOrder = [&](bool ascending) {
        for (int r = 0; r < n; ++r) {
            const int k = ascending ? r + 1 : n - r;
            ASSERT_EQ(list.CellTextAt(r, 1), QString::number(k) + ' ') << r;
            ASSERT_EQ(list.RowTagAt(r).toInt(), k);
            ASSERT_EQ(list.CellCheckBoxValueAt(r, 0), k % 3 == 0);
            // This is the cell's own type, which stays Default although the column's type is
            // CheckBox.
            ASSERT_EQ(list.CellTypeAt(r, 0), k % 1000 == 0 ? DesktopListBox::Normal : DesktopListBox::Default);
        }
    };

    list.SetHeadingIndex(1);
    list.SetColumnSortDirectionAt(1, DesktopListBox::Ascending);
    list.SetSortingColumn(1);
    list.Sort();
    // Ordering n rows takes at least n - 1 comparisons, so this count shows that the handler was
    // used throughout the sort.
    EXPECT_GT(comparisons, n);
    expectOrder(true);

    list.resize(400, 300);
    list.show();
    settle(list);
    clickHeader(list, 1);  // the sorted column again: reversed
    EXPECT_EQ(pressed, std::vector<int>{1});
    EXPECT_EQ(list.ColumnSortDirectionAt(1), DesktopListBox::Descending);
    expectOrder(false);

    list.HeaderPressed = [](int) { return true; };  // the handler keeps the order
    clickHeader(list, 1);
    EXPECT_EQ(list.ColumnSortDirectionAt(1), DesktopListBox::Descending);
    expectOrder(false);
}

TEST(DesktopListBoxTest, DefaultSortIsCaseInsensitiveAndStable) {
    DesktopListBox list;
    list.SetColumnCount(2);
    const QStringList names = {"beta", "Alpha", "alpha", "Beta", "gamma"};
    for (int r = 0; r < names.size(); ++r) list.AddRow(QStringList{names[r], QString::number(r)});
    list.SetSortingColumn(0);
    list.Sort();
    QStringList got;
    for (int r = 0; r < list.RowCount(); ++r) got << list.CellTextAt(r, 1);
    // Column 1 holds the starting indexes. Alpha (1) stays before alpha (2) and beta (0) before
    // Beta (3), so names that differ only in case keep the order they were added in.
    EXPECT_EQ(got, (QStringList{"1", "2", "0", "3", "4"}));
}

TEST(DesktopListBoxTest, AddsAMillionRowsInOneAnnouncement) {
    const int n = 1000000;
    DesktopListBox list;
    list.SetColumnCount(2);
    list.resize(300, 200);
    list.show();
    int inserts = 0;
    QObject::connect(list.model(), &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
    const QString shared = QStringLiteral("same text");
    for (int r = 0; r < n; ++r) list.AddRow(QStringList{QString::number(r), shared});
    EXPECT_EQ(list.RowCount(), n);  // stored at once, announced later
    // A row can be written before the model knows of it, and the later announcement has to show
    // the new text.
    list.SetCellTextAt(n - 1, 0, QStringLiteral("last"));
    settle(list);
    EXPECT_EQ(inserts, 1);
    EXPECT_EQ(list.CellTextAt(0, 0), "0");
    EXPECT_EQ(list.CellTextAt(123456, 0), "123456");
    EXPECT_EQ(list.CellTextAt(123456, 1), shared);
    EXPECT_EQ(list.CellTextAt(n - 1, 0), "last");
    EXPECT_EQ(list.model()->index(n - 1, 0).data().toString(), "last");

    list.SetScrollPosition(500000);
    EXPECT_EQ(list.ScrollPosition(), 500000);
    // Removal reaches the model at once, unlike adding, so both counts are zero without a wait.
    list.RemoveAllRows();
    EXPECT_EQ(list.RowCount(), 0);
    EXPECT_EQ(list.model()->rowCount(), 0);
}

TEST(DesktopListBoxTest, BulkRowsAcrossBlocksKeepTheirCellsWhenColumnsChange) {
    DesktopListBox list;
    list.SetColumnCount(3);
    list.ReserveRows(5000);
    for (int r = 0; r < 5000; ++r) {  // several blocks of cells
        // Four texts for three columns, so the fourth is dropped. The list takes the strings out
        // of the array, which is therefore filled anew for each row.
        std::array<QString, 4> cells{QString::number(r), QStringLiteral("b%1").arg(r), QString(), QStringLiteral("dropped")};
        list.AddRow(cells);
        if (r == 0) {
            EXPECT_TRUE(cells[0].isEmpty());  // moved, not copied
        }
    }
    list.AddRow(QStringLiteral("only"));
    EXPECT_EQ(list.RowCount(), 5001);
    EXPECT_EQ(list.CellTextAt(4999, 1), QStringLiteral("b4999"));
    EXPECT_EQ(list.CellTextAt(4999, 2), QString());
    EXPECT_EQ(list.CellTextAt(5000, 0), QStringLiteral("only"));

    list.SetColumnCount(5);  // texts follow their rows into the wider layout
    EXPECT_EQ(list.CellTextAt(1234, 0), QStringLiteral("1234"));
    EXPECT_EQ(list.CellTextAt(1234, 1), QStringLiteral("b1234"));
    EXPECT_EQ(list.CellTextAt(1234, 4), QString());
    list.SetCellTextAt(1234, 4, QStringLiteral("new"));
    // Narrowing discards the text just written in column 4, so widening again gives an empty cell
    // there, not "new".
    list.SetColumnCount(2);
    EXPECT_EQ(list.CellTextAt(1234, 1), QStringLiteral("b1234"));
    list.SetColumnCount(5);
    EXPECT_EQ(list.CellTextAt(1234, 4), QString());
    EXPECT_EQ(list.RowCount(), 5001);
}

// Rows that keep only a key read their texts from the source, mixed with rows that keep their own: a cell
// written keeps its text until the source gives the same, the views hear of every write, sorting and a new
// column count keep every row's texts, and boxes stay with their rows.
TEST(DesktopListBoxTest, SourcedRowsReadTheirTextsFromTheSource) {
    std::vector<QString> data = {"delta", "Alpha", "charlie", "bravo"};
    DesktopListBox list;
    list.SetColumnCount(2);
    // The source reads data by reference, so data is declared before the list and outlives it.
    // Column 1 gives the key itself as text.
    list.SetCellSource([&data](int key, int column) {
        return column == 0 ? data[size_t(key)] : QString::number(key);
    });
    for (int k = 0; k < 4; ++k) list.AddSourcedRow(k);
    list.AddRow(QStringList{"echo", "own"});
    list.SetCellTypeAt(2, 0, DesktopListBox::CheckBox);
    list.SetCellCheckBoxValueAt(2, 0, true);
    settle(list);
    ASSERT_EQ(list.RowCount(), 5);
    EXPECT_EQ(list.CellTextAt(1, 0), "Alpha");
    EXPECT_EQ(list.model()->index(3, 1).data().toString(), "3");
    EXPECT_EQ(list.CellSourceKeyAt(3, 1), 3);
    EXPECT_EQ(list.CellSourceKeyAt(4, 1), -1);

    int changes = 0;
    QObject::connect(list.model(), &QAbstractItemModel::dataChanged, [&] { ++changes; });
    data[0] = "foxtrot";  // the owner changes its data, then tells the list
    // The source already returns foxtrot, yet the write still raises dataChanged for the views. As
    // the text equals the source's, the cell stays sourced and keeps key 0.
    list.SetCellTextAt(0, 0, "foxtrot");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(list.CellSourceKeyAt(0, 0), 0);
    list.SetCellTextAt(3, 1, "written");  // another text than the source's
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(list.CellTextAt(3, 1), "written");
    // The source gives 3 for this cell, so the differing text is kept in the cell, which loses its
    // key. Column 0 of the same row stays sourced.
    EXPECT_EQ(list.CellSourceKeyAt(3, 1), -1);
    EXPECT_EQ(list.CellSourceKeyAt(3, 0), 3);

    list.SetSortingColumn(0);
    list.Sort();
    QStringList got;
    for (int r = 0; r < list.RowCount(); ++r) got << list.CellTextAt(r, 0) + "/" + list.CellTextAt(r, 1);
    // The row that began as delta sorts last as foxtrot, so the sort uses the source's present
    // text. "written" travels with bravo, and charlie lands on row 2 again with its ticked box.
    EXPECT_EQ(got, (QStringList{"Alpha/1", "bravo/written", "charlie/2", "echo/own", "foxtrot/0"}));
    EXPECT_TRUE(list.CellCheckBoxValueAt(2, 0));

    list.SetColumnCount(3);
    EXPECT_EQ(list.CellTextAt(1, 1), "written");
    EXPECT_EQ(list.CellTextAt(3, 1), "own");
    EXPECT_EQ(list.CellTextAt(4, 0), "foxtrot");
    EXPECT_THROW(list.AddSourcedRow(-1), OutOfBoundsException);
}

TEST(DesktopListBoxTest, ScrollToARowNotYetShownHappensWhenItIs) {
    CheckList f(3);
    DesktopListBox& list = f.list;
    int inserts = 0;
    QObject::connect(list.model(), &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
    for (int r = 3; r < 200; ++r) {  // as a run adds its lines: one row, then a scroll to it
        list.AddRow(QString());
        // The model does not know row r yet, so the list keeps the request and reports it as its
        // position until the row can be shown.
        list.SetScrollPosition(r);
        EXPECT_EQ(list.ScrollPosition(), r);
    }
    EXPECT_EQ(inserts, 0);  // stored, shown later with the others
    settle(list);
    EXPECT_EQ(inserts, 1);
    // Once shown, the position is the row really on top. At 18 pixels a row, a 200 pixel list
    // holds about 11 rows, so row 199 ends at the bottom and cannot be the top one.
    EXPECT_EQ(list.ScrollPosition(), list.rowAt(0));
    EXPECT_EQ(list.rowAt(list.viewport()->height() - 1), 199);  // the last row is in view
    list.SetScrollPosition(0);
    EXPECT_EQ(list.rowAt(0), 0);
}

TEST(DesktopListBoxTest, UserClickOnABoxTogglesItOnce) {
    CheckList f(5);
    DesktopListBox& list = f.list;
    list.SetCellTypeAt(4, 0, DesktopListBox::Normal);
    list.SetCellTextAt(4, 0, " ");
    std::vector<std::pair<int, int>> actions;
    std::vector<std::pair<int, int>> presses;
    list.CellAction = [&](int r, int c) {
        actions.emplace_back(r, c);
        EXPECT_TRUE(list.CellCheckBoxValueAt(r, c));  // the value has changed when the event comes
    };
    // Returning false lets the list go on to select and toggle. Column 0 is read whichever column
    // was pressed, since the boxes are there.
    list.CellPressed = [&](int r, int c, int x, int y) {
        presses.emplace_back(r, c);
        EXPECT_GE(x, 0);
        EXPECT_GE(y, 0);
        EXPECT_FALSE(list.CellCheckBoxValueAt(r, 0));  // raised before the toggle
        return false;
    };

    click(list.viewport(), cellCentre(list, 2, 0));
    EXPECT_TRUE(list.CellCheckBoxValueAt(2, 0));
    // One click gives one action. Toggling on both press and release would record two and leave
    // the box unticked.
    EXPECT_EQ(actions, (std::vector<std::pair<int, int>>{{2, 0}}));
    EXPECT_EQ(presses, (std::vector<std::pair<int, int>>{{2, 0}}));
    EXPECT_EQ(list.SelectedRowIndex(), 2);

    actions.clear();
    click(list.viewport(), cellCentre(list, 3, 1));  // the name: selects, no toggle
    click(list.viewport(), cellCentre(list, 4, 0));  // a plain cell in the box column
    EXPECT_TRUE(actions.empty());
    EXPECT_FALSE(list.CellCheckBoxValueAt(3, 0));
    EXPECT_FALSE(list.CellCheckBoxValueAt(4, 0));
    EXPECT_EQ(list.SelectedRowIndex(), 4);

    // A secondary-button press reaches CellPressed as a contextual click and toggles nothing.
    bool contextual = false;
    list.CellPressed = [&](int, int, int, int) {
        // The flag holds while the handler runs and is false again once the click is over.
        contextual = list.IsContextualClick();
        return false;
    };
    click(list.viewport(), cellCentre(list, 0, 0), Qt::RightButton);
    EXPECT_TRUE(contextual);
    EXPECT_FALSE(list.IsContextualClick());
    EXPECT_FALSE(list.CellCheckBoxValueAt(0, 0));
    // Puts the selection on a known row, so the last check can show that neither stopped click
    // selected its own row.
    list.SetSelectedRowIndex(4);

    // CellPressed returning true, and MouseDown returning true, stop the list's own handling.
    list.CellPressed = [](int, int, int, int) { return true; };
    click(list.viewport(), cellCentre(list, 1, 0));
    // CellPressed lets clicks through again, so the click on row 0 can be stopped by MouseDown
    // alone.
    list.CellPressed = [](int, int, int, int) { return false; };
    list.MouseDown = [](int, int) { return true; };
    click(list.viewport(), cellCentre(list, 0, 0));
    EXPECT_FALSE(list.CellCheckBoxValueAt(1, 0));
    EXPECT_FALSE(list.CellCheckBoxValueAt(0, 0));
    EXPECT_EQ(list.SelectedRowIndex(), 4);
    EXPECT_TRUE(actions.empty());
}

TEST(DesktopListBoxTest, ProgramChangesFireNoUserEvents) {
    CheckList f(4);
    DesktopListBox& list = f.list;
    int actions = 0;
    int selections = 0;
    list.CellAction = [&](int, int) { ++actions; };
    list.SelectionChanged = [&] { ++selections; };

    // The calls below change a box, the selection and the order from code. CellAction and
    // SelectionChanged report what the user does, so both counters stay at zero, even when the
    // selected row is removed.
    list.SetCellCheckBoxValueAt(1, 0, true);
    list.SetSelectedRowIndex(2);
    list.SetRowSelectedAt(3, true);  // single selection: replaces row 2
    list.SetRowSelectedAt(3, false);
    list.SetSortingColumn(1);
    list.SetColumnSortDirectionAt(1, DesktopListBox::Descending);
    list.Sort();
    list.SetSelectedRowIndex(0);
    list.RemoveAllRows();
    EXPECT_EQ(actions, 0);
    EXPECT_EQ(selections, 0);

    // A user's click on a second list raises the event once, which shows that the zero above is
    // not from an event that never fires.
    CheckList g(3);
    g.list.SelectionChanged = [&] { ++selections; };
    click(g.list.viewport(), cellCentre(g.list, 1, 1));
    EXPECT_EQ(selections, 1);
    EXPECT_TRUE(g.list.RowSelectedAt(1));
    EXPECT_EQ(g.list.SelectedRowCount(), 1);
}

TEST(DesktopListBoxTest, SelectionOfSeveralRowsAndKeys) {
    CheckList f(6);
    DesktopListBox& list = f.list;
    list.SetRowSelectionType(DesktopListBox::Multiple);
    list.SetRowSelectedAt(1, true);
    list.SetRowSelectedAt(4, true);
    EXPECT_EQ(list.SelectedRowCount(), 2);
    EXPECT_EQ(list.SelectedRowIndex(), 1);
    EXPECT_TRUE(list.RowSelectedAt(4));
    EXPECT_FALSE(list.RowSelectedAt(2));
    // -1 clears a selection of several rows too, and is what the index reports when nothing is
    // selected.
    list.SetSelectedRowIndex(-1);
    EXPECT_EQ(list.SelectedRowCount(), 0);
    EXPECT_EQ(list.SelectedRowIndex(), -1);

    list.SetRowSelectionType(DesktopListBox::Single);
    list.SetSelectedRowIndex(2);
    list.setFocus();
    QStringList keys;
    bool swallow = false;
    // swallow is captured by reference, so one handler serves both keys: false lets the list move
    // the selection, true stops the key here.
    list.KeyDown = [&](const QString& key) {
        keys << key;
        return swallow;
    };
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(&list, &down);
    EXPECT_EQ(list.SelectedRowIndex(), 3);
    swallow = true;
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(&list, &up);
    EXPECT_EQ(list.SelectedRowIndex(), 3);
    // The arrow keys arrive as control characters, 31 for Down and 30 for Up. The swallowed Up is
    // recorded although the selection stayed on row 3.
    EXPECT_EQ(keys, (QStringList{QString(QChar(31)), QString(QChar(30))}));
}

TEST(DesktopListBoxTest, ReorderingMovesRowsWithTheirData) {
    CheckList f(4);  // configurations A..D
    DesktopListBox& list = f.list;
    const QStringList names = {"A", "B", "C", "D"};
    // Text, row tag and cell tag come from the same name, and A alone gets a tick, so order can
    // check that each row's data came along.
    for (int r = 0; r < 4; ++r) {
        list.SetCellTextAt(r, 1, names[r]);
        list.SetRowTagAt(r, names[r]);
        list.SetCellTagAt(r, 1, names[r].toLower());
    }
    list.SetCellCheckBoxValueAt(0, 0, true);
    auto order = [&] {
        QString s;
        for (int r = 0; r < list.RowCount(); ++r) {
            s += list.CellTextAt(r, 1);
            EXPECT_EQ(list.RowTagAt(r).toString(), list.CellTextAt(r, 1));
            EXPECT_EQ(list.CellTagAt(r, 1).toString(), list.CellTextAt(r, 1).toLower());
            EXPECT_EQ(list.CellCheckBoxValueAt(r, 0), list.CellTextAt(r, 1) == "A");
        }
        return s;
    };

    // The model's own move, as a view drives it: destination is the insertion point before removal.
    ASSERT_TRUE(list.model()->moveRows(QModelIndex(), 0, 1, QModelIndex(), 3));
    // Destination 3 means before D. Taking A out of row 0 moves B and C up, so A ends at row 2.
    EXPECT_EQ(order(), "BCAD");
    ASSERT_TRUE(list.model()->moveRows(QModelIndex(), 2, 1, QModelIndex(), 0));
    EXPECT_EQ(order(), "ABCD");

    // A drop: the event gets the final row, then the list moves the row unless the handler refuses.
    list.SetAllowRowReordering(true);
    std::vector<int> positions, sources;
    bool refuse = false;
    // Runs before the move, while DragSourceRow still names the dragged row. Returning true
    // refuses the move, and parent is -1 for this flat list.
    list.DragReorderRows = [&](int newPosition, int parent) {
        positions.push_back(newPosition);
        sources.push_back(list.DragSourceRow());
        EXPECT_EQ(parent, -1);
        return refuse;
    };
    // Plays a drag of the source row onto the target row. A point just inside the target's lower
    // or upper edge asks for insertion below or above it.
    auto drop = [&](int source, int targetRow, bool lowerHalf) {
        list.SetSelectedRowIndex(source);
        // The caller owns the object mimeData returns. Both events hold a plain pointer to it, so
        // it has to live until the drop has been handled.
        std::unique_ptr<QMimeData> data(list.model()->mimeData({list.model()->index(source, 0)}));
        const QRect r = list.visualRect(list.model()->index(targetRow, 1));
        const QPoint p(r.center().x(), lowerHalf ? r.bottom() - 1 : r.top() + 1);
        QDragEnterEvent enter(p, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &enter);
        QDropEvent e(QPointF(p), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &e);
    };
    drop(0, 2, true);  // A below C
    EXPECT_EQ(order(), "BCAD");
    drop(2, 3, true);  // A below D, the last row
    EXPECT_EQ(order(), "BCDA");
    drop(3, 0, false);  // A above B
    EXPECT_EQ(order(), "ABCD");
    drop(1, 1, true);  // B on itself
    EXPECT_EQ(order(), "ABCD");
    // A dropped below row 2 has insertion point 3, less 1 because the row leaves a place above it,
    // which gives 2. The third drop goes up to row 0 with nothing to subtract. Dropping B on
    // itself still raises the event, with its own row 1.
    EXPECT_EQ(positions, (std::vector<int>{2, 3, 0, 1}));
    EXPECT_EQ(sources, (std::vector<int>{0, 2, 3, 1}));
    EXPECT_EQ(list.DragSourceRow(), -1);
    EXPECT_EQ(list.SelectedRowIndex(), 1);

    refuse = true;
    drop(0, 3, true);
    EXPECT_EQ(order(), "ABCD");
}

TEST(DesktopListBoxTest, PaintsVisibleCellsByDisplayRow) {
    DesktopListBox list;
    list.SetColumnCount(3);
    list.SetColumnWidths("60,60,*");
    list.SetDefaultRowHeight(18);
    const int n = 200;
    for (int r = 0; r < n; ++r) list.AddRow(QStringList{QString::number(r), QStringLiteral("WWWWW"), "x"});
    list.SetSortingColumn(0);
    list.SetColumnSortDirectionAt(0, DesktopListBox::Descending);
    // Comparing as integers matters because as text 10 would come before 9. Descending order then
    // puts n - 1 - r in row r, with 199 on top.
    list.RowComparison = [&](int a, int b, int, int& result) {
        result = list.CellTextAt(a, 0).toInt() - list.CellTextAt(b, 0).toInt();
        return true;
    };
    list.Sort();
    list.resize(300, 200);
    list.show();
    settle(list);

    const QColor stripe(0xF3, 0xF6, 0xFA);
    std::set<int> rows;
    std::map<int, QString> seenText;
    int backgrounds = 0;
    int texts = 0;
    // The painter and rectangle are relative to the cell, whose corner is (0, 0). The row is the
    // displayed one, so CellTextAt finds its text after the sort. False lets the list go on with
    // its own painting.
    list.PaintCellBackground = [&](QPainter& g, const QRect& cell, int row, int column) {
        ++backgrounds;
        rows.insert(row);
        if (column == 0) seenText[row] = list.CellTextAt(row, 0);
        EXPECT_EQ(cell.topLeft(), QPoint(0, 0));
        if (row % 2 == 0) g.fillRect(cell, stripe);
        return false;
    };
    list.PaintCellText = [&](QPainter& g, const QRect&, int, int column, int x, int y) {
        ++texts;
        EXPECT_GE(x, 0);
        EXPECT_GT(y, 0);
        // The pen set here is still in force when the list draws the text after a false result,
        // which is how a handler recolours it.
        if (column == 1) g.setPen(QColor(255, 0, 0));
        return false;
    };
    const QImage image = list.grab().toImage();
    ASSERT_GT(backgrounds, 0);
    EXPECT_EQ(backgrounds, texts);
    EXPECT_EQ(*rows.begin(), 0);
    // Unscrolled, 200 pixels show at most 12 rows of 18 pixels, partly visible ones included, so
    // 15 leaves some room.
    EXPECT_LT(*rows.rbegin(), 15);  // only what fits in the view
    for (const auto& [row, text] : seenText) EXPECT_EQ(text, QString::number(n - 1 - row));

    // Samples dx pixels in from the cell's right edge, beyond the short text of the last column.
    // The image covers the whole list, so viewport coordinates are mapped first, and one widget
    // unit counts as one image pixel.
    auto at = [&](int row, int column, int dx) {
        const QRect r = list.visualRect(list.model()->index(row, column));
        return image.pixelColor(list.viewport()->mapTo(&list, QPoint(r.right() - dx, r.center().y())));
    };
    EXPECT_EQ(at(0, 2, 2), stripe);
    EXPECT_NE(at(1, 2, 2), stripe);
    bool red = false;
    const QRect text = list.visualRect(list.model()->index(1, 1)).translated(list.viewport()->pos());
    // Smoothed glyph edges blend red with the background, so a single strongly red pixel is
    // enough. Row 1 has no stripe behind its text.
    for (int x = text.left(); x <= text.right() && !red; ++x)
        for (int y = text.top(); y <= text.bottom() && !red; ++y) {
            const QColor c = image.pixelColor(x, y);
            red = c.red() > 200 && c.green() < 90 && c.blue() < 90;
        }
    EXPECT_TRUE(red);
}

TEST(DesktopListBoxTest, ScreenshotOfASmallList) {
    DesktopListBox list;
    list.SetColumnCount(4);
    list.SetHasHeader(true);
    list.SetInitialValue(QStringLiteral("\u2713\tNo\tSource\tCible"));
    list.SetColumnWidths("22,40,*,*");
    list.SetColumnTypeAt(0, DesktopListBox::CheckBox);
    list.SetColumnAlignmentAt(1, DesktopListBox::AlignRight);
    list.SetRowSelectionType(DesktopListBox::Multiple);
    for (int r = 0; r < 8; ++r)
        list.AddRow(QStringList{QString(), QString::number(r + 1) + ' ', QStringLiteral("docs/file%1.txt").arg(r),
                                QStringLiteral("backup/docs/file%1.txt").arg(r)});
    list.SetCellCheckBoxValueAt(1, 0, true);
    list.SetCellTypeAt(3, 0, DesktopListBox::Normal);
    list.SetCellTextAt(3, 0, " ");
    list.SetHeadingIndex(1);
    list.SetSortingColumn(1);
    list.SetRowSelectedAt(5, true);
    list.PaintCellBackground = [](QPainter& g, const QRect& cell, int row, int) {
        if (row % 2 == 0) g.fillRect(cell, QColor(0xF3, 0xF6, 0xFA));
        return false;
    };
    list.PaintCellText = [](QPainter& g, const QRect&, int, int column, int, int) {
        if (column == 3) g.setPen(QColor(0x7F, 0x00, 0x7F));
        return false;
    };
    list.resize(420, 220);
    list.show();
    settle(list);
    const QString path = QDir::current().absoluteFilePath("DesktopListBoxScreenshot.png");
    // A fixed name in the current directory means that each run replaces the last picture. The
    // test checks that it was saved, not how it looks.
    ASSERT_TRUE(list.grab().save(path));
    EXPECT_TRUE(QFileInfo::exists(path));
}

TEST(DesktopListBoxTest, BadIndexesRaise) {
    DesktopListBox list;
    list.SetColumnCount(2);
    list.AddRow("a");
    // With one row and two columns, row 0 and columns 0 and 1 are valid. A column without a text
    // of its own reads as empty.
    EXPECT_EQ(list.CellTextAt(0, 1), "");
    EXPECT_THROW(list.CellTextAt(1, 0), OutOfBoundsException);
    EXPECT_THROW(list.SetCellTextAt(0, 2, "x"), OutOfBoundsException);
    EXPECT_THROW(list.CellCheckBoxValueAt(-1, 0), OutOfBoundsException);
    EXPECT_THROW(list.SetSelectedRowIndex(3), OutOfBoundsException);
    // A point outside the cells is an ordinary question, so it gives -1 and does not raise.
    EXPECT_EQ(list.RowFromXY(-5, -5), -1);
}
