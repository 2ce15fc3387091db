// The log list: its columns, order, colours, pointer and clicks, rows from the journal, and boxes.
#include "log/WinLog.h"

#include "app/App.h"
#include "app/FileManager.h"
#include "config/WinMain.h"
#include "framework/Color.h"
#include "framework/DesktopButton.h"
#include "framework/DesktopListBox.h"
#include "framework/DesktopTextField.h"
#include "core/Exceptions.h"
#include "framework/Keyboard.h"
#include "framework/MessageBox.h"
#include "core/Timer.h"
#include "helpers/FnctsDialogs.h"
#include "helpers/FnctsPaths.h"
#include "helpers/FnctsSounds.h"
#include "helpers/FnctsState.h"
#include "helpers/FnctsTexts.h"
#include "system/DiskQuery.h"
#include "texts/BundleResources.h"
#include "texts/Localisation.h"

#include <QMenu>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <array>
#include <mutex>

namespace {

const QString kNoBox = QStringLiteral(" ");
const QString kNeRienFaire = QStringLiteral("NeRienFaire");

// The leading number of a text ("12 " -> 12); false when it has none.
bool leadingNumber(const QString& text, long long& value) {
    int i = 0;
    const int n = int(text.size());
    while (i < n && text[i] == u' ') ++i;
    bool negative = false;
    if (i < n && text[i] == u'-') {
        negative = true;
        ++i;
    }
    const int start = i;
    long long v = 0;
    while (i < n && text[i] >= u'0' && text[i] <= u'9' && i - start < 18) {
        v = v * 10 + (text[i].unicode() - u'0');
        ++i;
    }
    if (i == start) return false;
    value = negative ? -v : v;
    return true;
}

long long rowNumber(const DesktopListBox& list, int row) {
    // A row of the journal shows its entry number: no text to read.
    const int key = list.CellSourceKeyAt(row, 1);
    if (key >= 0) return static_cast<long long>(key) + 1;
    long long v = 0;
    return leadingNumber(list.CellTextAt(row, 1), v) ? v : 0;
}

QString symbolAt(const QStringList& symbols, int i) { return i >= 0 && i < symbols.size() ? symbols[i] : QString(); }

bool sameText(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) == 0; }

QStringList currentSymbols() {
    class WinMain* m = WinMain();
    return m ? m->TabSymb : QStringList();
}

// What a click on a path cell needs of the logged item: the item, fresh, when it is still where its line
// says (asked of its disk).
struct Logged {
    FolderItem item;
    bool exists = false;
};
Logged LookAt(const FolderItem& logged, const QString& logPath, const QString& shown) {
    Logged look;
    try {
        const bool there = !logged.IsNil() && logged.Exists() &&
                           sameText(Fncts::ShownPathNear_f(logPath, logged), shown) &&
                           sameText(logPath, Fncts::AbsPath_f(logged, true));
        if (there) look.item = Fncts::GetItemMoT_f(logged, false);
        look.exists = Fncts::PasNil_Existe_Alias(look.item, false);
    } catch (const RuntimeException&) {
        // The item vanished or left its volume meanwhile: nothing to do.
        look = Logged();
    }
    return look;
}

// Line j's item of a side; Nil when the line has none.
FolderItem LoggedItem(const JournalItemColumn& items, std::int32_t j) {
    return j >= 0 && size_t(j) < items.size() ? items[size_t(j)] : FolderItem();
}

}  // namespace

// ---- columns and order ----

void WinLog::ListBoxLog_Opening() {
    ListBoxLog->SetColumnAlignmentAt(1, DesktopListBox::AlignRight);
    ListBoxLog->SetColumnAlignmentAt(5, DesktopListBox::AlignCenter);
    ListBoxLog->SetColumnTypeAt(0, DesktopListBox::CheckBox);
    for (int c = 1; c <= 6; ++c) ListBoxLog->SetColumnTypeAt(c, DesktopListBox::Normal);
    for (int c = 0; c <= 6; ++c) ListBoxLog->SetColumnMinimumWidthAt(c, 10);
    ListBoxLog->SetColumnMinimumWidthAt(7, 0);
    ListBoxLog->SetColumnMaximumWidthAt(7, 0);

    const App& a = app();
    std::vector<std::int16_t> idx = a.IndLstBxFont;
    idx.resize(3, 0);
    if (idx[0] > 0 && idx[0] < Fncts::TabFontNoms.size()) ListBoxLog->SetFontName(Fncts::TabFontNoms[idx[0]].mid(1));
    if (idx[1] > 0 && idx[1] < Fncts::TabFontTailles.size()) {
        bool ok = false;
        const double size = Fncts::TabFontTailles[idx[1]].toDouble(&ok);
        if (ok) ListBoxLog->SetFontSize(size);
    }
    ListBoxLog->SetDefaultRowHeight(-1);
    if (idx[2] > 0 && idx[2] < Fncts::TabFontHauts.size()) {
        bool ok = false;
        const int extra = Fncts::TabFontHauts[idx[2]].toInt(&ok);
        if (ok) ListBoxLog->SetDefaultRowHeight(ListBoxLog->RowHeight() + extra);
    }
    // Entry numbers are never cut, whatever widths the user stored.
    ListBoxLog->SetColumnMinimumWidthAt(1, RowNumberWidth());
}

int WinLog::RowNumberWidth() const {
    // The text margins the list's style leaves on each side of a cell.
    const int margin = ListBoxLog->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, ListBoxLog) + 1;
    return ListBoxLog->fontMetrics().horizontalAdvance(RowNumberText(9999998)) + 2 * margin;
}

bool WinLog::ListBoxLog_RowComparison(int row1, int row2, int column, int& result) {
    const App& a = app();
    const int byNumber = rowNumber(*ListBoxLog, row1) > rowNumber(*ListBoxLog, row2) ? 1 : -1;
    if (a.SyncEnCours || a.LogSEnCours) {
        // The list reverses a descending column: cancel it so that rows stay in entry order.
        result = ListBoxLog->ColumnSortDirectionAt(column) == DesktopListBox::Ascending ? byNumber : -byNumber;
        return true;
    }
    if (column == 1) {
        result = byNumber;
        return true;
    }
    int cmp = 0;
    if (column == 0) {
        auto key = [this](int row) {
            if (ListBoxLog->CellTextAt(row, 0) == kNoBox) return 2;
            return ListBoxLog->CellCheckBoxValueAt(row, 0) ? 1 : 0;
        };
        cmp = key(row1) - key(row2);
    } else {
        cmp = QString::compare(ListBoxLog->CellTextAt(row1, column), ListBoxLog->CellTextAt(row2, column),
                               Qt::CaseInsensitive);
    }
    result = cmp > 0 ? 1 : cmp < 0 ? -1 : byNumber;
    return true;
}

// ---- painting ----

QColor WinLog::StripeColour(int row, bool dark) {
    const bool even = row % 2 == 0;
    if (dark) return even ? QColor(0x29, 0x26, 0x26) : QColor(0x21, 0x1E, 0x1E);
    return even ? QColor(0xF3, 0xF6, 0xFA) : QColor();
}

QColor WinLog::SymbolColour(const QString& text, const QStringList& symbols, bool dark) {
    const QString first = text.left(1);
    const QString second = text.mid(1, 1);
    auto is = [&](const QString& piece, int i) { return !piece.isEmpty() && sameText(piece, symbolAt(symbols, i)); };
    if (is(first, 2) || is(second, 2) || is(second, 3) || is(second, 4))
        return dark ? QColor(0xE0, 0x00, 0x00) : QColor(0xFF, 0x00, 0x00);
    if (is(second, 5) || second == WinMain::SymbDroitsNonGardes) return dark ? QColor(0xD0, 0x70, 0x00) : QColor(0xFF, 0x7F, 0x00);
    return dark ? QColor(0x00, 0x80, 0x00) : QColor(0x00, 0xC8, 0x00);
}

bool WinLog::ListBoxLog_PaintCellBackground(QPainter& g, const QRect& cell, int row, int) {
    const QColor c = StripeColour(row, Color::IsDarkMode());
    if (c.isValid()) g.fillRect(cell, c);
    return false;
}

bool WinLog::ListBoxLog_PaintCellText(QPainter& g, int row, int column) {
    if (!app().CoulDsListLog) return false;
    if (row < 0 || row >= ListBoxLog->RowCount()) return false;
    // On the selection bar the symbols keep the selection's text colour: theirs do not read there.
    if (ListBoxLog->RowSelectedAt(row)) return false;
    if (column == 2) {
        g.setPen(SymbolColour(ListBoxLog->CellTextAt(row, 2), currentSymbols(), Color::IsDarkMode()));
    } else if (column == 5) {
        g.setPen(Color::IsDarkMode() ? QColor(0xB0, 0x00, 0xB0) : QColor(0x7F, 0x00, 0x7F));
    }
    return false;
}

QString WinLog::ShownSymbols(const QString& text) {
    QString shown = text;
    for (QChar& c : shown) {
        const char16_t u = c.unicode();
        if (u >= 0xFF01 && u <= 0xFF5E) c = QChar(char16_t(u - 0xFEE0));  // a full-width form: its ASCII
        else if (u == 0x30FC) c = QChar(0x2212);  // the long mark of "ー＞": a minus, on the arrowheads' axis
        else if (u == 0x29D6) c = QChar(0x22C8);  // the white hourglass: a bowtie
        else if (u == 0x29D7) c = QChar(0x29D3);  // the black hourglass: a black bowtie
    }
    return shown;
}

bool WinLog::PaintShownSymbols(QPainter& g, const QRect& cell, int row, int column, int x, int y) {
    if ((column != 2 && column != 3 && column != 5) || row < 0 || row >= ListBoxLog->RowCount()) return false;
    const QString text = ListBoxLog->CellTextAt(row, column);
    const QString shown = ShownSymbols(text);
    if (shown == text) return false;
    g.setFont(ListBoxLog->font());
    const int left = column == 5 ? (cell.width() - g.fontMetrics().horizontalAdvance(shown)) / 2 : x;
    g.drawText(left, y, shown);
    return true;
}

// ---- pointer and clicks ----

int WinLog::JournalIndexOfRow(int row) const {
    if (row < 0 || row >= ListBoxLog->RowCount()) return -1;
    const long long j = rowNumber(*ListBoxLog, row) - 1;
    const App& a = app();
    std::lock_guard lock(a.JournalMutex);
    return j >= 0 && j < a.JournCol1.size() ? int(j) : -1;
}

QString WinLog::WholePathAt(int row, int column, int j) const {
    if (row < 0 || row >= ListBoxLog->RowCount()) return QString();
    if (j < 0) return ListBoxLog->CellTextAt(row, column);
    const App& a = app();
    std::lock_guard lock(a.JournalMutex);
    const JournalRepeatColumn& roots = column == 4 ? a.JournCol5b : a.JournCol7b;
    const JournalPathColumn& parts = column == 4 ? a.JournCol5 : a.JournCol7;
    const JournalItemColumn& items = column == 4 ? a.LogEltSrc : a.LogEltCib;
    return Fncts::ShownPathNearAsked_f(roots.value(j) + parts.value(j), LoggedItem(items, j));
}

bool WinLog::ListBoxLog_MouseDown(int, int) {
    const App& a = app();
    return a.SyncEnCours || a.LogSEnCours;
}

void WinLog::ListBoxLog_MouseMove(int x, int y) {
    const App& a = app();
    if (a.SyncEnCours || a.LogSEnCours) return;
    const int row = ListBoxLog->RowFromXY(x, y);
    const int column = ListBoxLog->ColumnFromXY(x, y);
    if (row < 0 || row >= ListBoxLog->RowCount()) {
        ShowInPathField(Localisation::EditFieldPath_Note());
    } else if (column == 3) {
        ShowInPathField(ListBoxLog->CellTextAt(row, 3));
    } else if (column == 4 || column == 6) {
        ShowInPathField(WholePathAt(row, column, JournalIndexOfRow(row)));
    } else if (const QString words = ListBoxLog->RowSelectedAt(row) ? RowWords(row) : QString(); !words.isEmpty()) {
        ShowInPathField(words);  // a selected row keeps saying what happened to it
    } else {
        ShowInPathField(Localisation::EditFieldPath_Note());
    }
}

void WinLog::ListBoxLog_SelectionChanged() {
    const App& a = app();
    // A press has said what it shows: its cell's path, or its row's words.
    if (a.SyncEnCours || a.LogSEnCours || ListBoxLog->IsPressing()) return;
    const int row = ListBoxLog->SelectedRowIndex();
    if (const QString words = row < 0 ? QString() : RowWords(row); !words.isEmpty()) ShowInPathField(words);
}

void WinLog::ShowInPathField(const QString& text) {
    EditFieldPath->SetText(text);
    EditFieldPath->SetSelectionStart(0);
}

void WinLog::ShowPathMenu(const FolderItem& item, const QPoint& at) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* reveal =
        menu->addAction(Localisation::Menu_AffGestFich(), this, [this, item] { RevealInFileManager(item); });
    reveal->setEnabled(!item.IsNil());
    menu->popup(at);
}

void WinLog::RevealInFileManager(const FolderItem& item) { ShowInFileManager(item); }

bool WinLog::ListBoxLog_CellPressed(int row, int column, int x, int y) {
    App& a = app();
    if (a.SyncEnCours || a.LogSEnCours) {
        MessageBox(QStringLiteral("Error ! Please contact the authors.\n"
                                  "You shouldn't be here as ListBoxLog.MouseDown should have returned True!"));
        return false;
    }
    if (row < 0 || row >= ListBoxLog->RowCount()) return false;
    if (column != 4 && column != 6) {
        // The row's words belong to its other cells; a path cell shows its path.
        const QString words = RowWords(row);
        ShowInPathField(words.isEmpty() ? Localisation::EditFieldPath_Note() : words);
    }
    if (column == 0) {
        if (ListBoxLog->CellTextAt(row, 0) != kNoBox) {
            if (TimerCellCheck->RunMode() != Timer::RunModes::Off) {
                TimerCellCheck->Reset();
            } else {
                TimerCellCheck->SetRunMode(Timer::RunModes::Single);
            }
        }
        return false;
    }
    if (column != 4 && column != 6) return false;

    const int j = JournalIndexOfRow(row);
    const QString s = WholePathAt(row, column, j);
    if (EditFieldPath->Text() != s) ShowInPathField(s);
    const QString shown = EditFieldPath->Text();
    if (j < 0 || shown.isEmpty() || sameText(shown, Localisation::EditFieldPath_Note())) return false;

    FolderItem logged;
    QString logPath;
    {
        std::lock_guard lock(a.JournalMutex);
        const JournalRepeatColumn& roots = column == 4 ? a.JournCol5b : a.JournCol7b;
        const JournalPathColumn& parts = column == 4 ? a.JournCol5 : a.JournCol7;
        const JournalItemColumn& items = column == 4 ? a.LogEltSrc : a.LogEltCib;
        if (j >= roots.size() || j >= parts.size() || size_t(j) >= items.size()) return false;
        logPath = roots[j] + parts[j];
        logged = items[size_t(j)];
    }
    const bool copy = Keyboard::AsyncControlKey() || ListBoxLog->IsContextualClick();
    const bool reveal = !copy && Keyboard::AsyncAltKey();
    if (!copy && !reveal) return false;  // a plain press only shows the path
    // Whether the logged item is still where the line says is asked of its disk off the main thread.
    Logged look;
    if (!logged.IsNil() &&
        DiskQuery::Ask<Logged>({logged.NativePath()}, [logged, logPath, shown] { return LookAt(logged, logPath, shown); },
                               look) != DiskQuery::Reply::Answered) {
        ShowInPathField(SilentDiskWords(logged.NativePath()));
        return false;
    }
    const FolderItem& item = look.item;
    if (copy && look.exists) {
        Fncts::PlayT(Bip(), false);
        // A shell path is single-quoted, so pasting it into a terminal runs nothing.
        Fncts::PressPapTxt(Keyboard::AsyncAltKey() ? item.ShellPath() : Fncts::ShownItemPath_f(item));
    } else if (reveal) {
        RevealInFileManager(item);
    }
    // Window managers that take Alt+click for themselves leave the reveal this way to it.
    if (ListBoxLog->IsContextualClick()) {
        const QRect cell = ListBoxLog->visualRect(ListBoxLog->model()->index(row, column));
        ShowPathMenu(item, ListBoxLog->viewport()->mapToGlobal(cell.topLeft() + QPoint(x, y)));
    }
    return false;
}

// ---- rows from the journal ----

void WinLog::FaireLigne(const QString& code, std::int32_t j, const QString& symbols, const QString& extension,
                        const QString& source, const QString& direction, const QString& target) {
    // The row is built whole and handed over at once: no per-cell writes, one allocation (its number).
    const bool noBox = sameText(code, kNeRienFaire);
    std::array<QString, 7> cells{noBox ? kNoBox : QString(), RowNumberText(j), symbols, extension, source, direction,
                                 target};
    ListBoxLog->AddRow(cells);
    // The row just appended, whatever j says: a stale j must not write into another row.
    if (noBox) ListBoxLog->SetCellTypeAt(ListBoxLog->RowCount() - 1, 0, DesktopListBox::Normal);
}

QString WinLog::RowNumberText(std::int32_t j) {
    char16_t digits[24];
    int at = 23;
    digits[at] = u' ';
    const qint64 n = qint64(j) + 1;
    quint64 u = n < 0 ? quint64(-n) : quint64(n);
    do {
        digits[--at] = char16_t(u'0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (n < 0) digits[--at] = u'-';
    return QString(reinterpret_cast<const QChar*>(digits + at), 24 - at);
}

QString WinLog::JournalCellText(std::int32_t j, int column) {
    if (column == 1) return RowNumberText(j);
    const App& a = app();
    QString path;
    FolderItem near;
    {
        std::lock_guard lock(a.JournalMutex);
        if (j < 0 || j >= a.JournCol1.size()) return QString();
        switch (column) {
        case 0: return sameText(a.JournCol1[j], kNeRienFaire) ? kNoBox : QString();
        case 2: return a.JournCol3.value(j);
        case 3: return a.JournCol4.value(j);
        case 4:
            path = a.JournCol5.value(j);
            near = LoggedItem(a.LogEltSrc, j);
            break;
        case 5: return a.JournCol6.value(j);
        case 6:
            path = a.JournCol7.value(j);
            near = LoggedItem(a.LogEltCib, j);
            break;
        default: return QString();
        }
    }
    // The logged item (or the folder it goes to) tells which of two volumes of one name it is on.
    return Fncts::ShownPathNearAsked_f(path, near);
}

void WinLog::AddJournalRow(std::int32_t j, bool noBox) {
    ListBoxLog->AddSourcedRow(j);
    // The row just appended, whatever j says: a stale j must not write into another row.
    if (noBox) ListBoxLog->SetCellTypeAt(ListBoxLog->RowCount() - 1, 0, DesktopListBox::Normal);
}

void WinLog::FaireLigneJournal(std::int32_t j) {
    bool noBox = false;
    {
        const App& a = app();
        std::lock_guard lock(a.JournalMutex);
        if (j < 0 || j >= a.JournCol1.size()) return;
        noBox = sameText(a.JournCol1[j], kNeRienFaire);
    }
    AddJournalRow(j, noBox);
}

void WinLog::AfficherJournal(bool DrapFaireJ) {
    App& a = app();
    int n = -1;
    {
        std::lock_guard lock(a.JournalMutex);
        n = int(a.JournCol1.size()) - 1;
    }
    if (DrapFaireJ) {
        if (ListBoxLog->RowCount() != 0) {
            MessageBox(QStringLiteral("Error ! Please contact the authors.\nAfficherJournal, ListBoxLog should be empty!"));
            // Rows are addressed by journal index: start from an empty list.
            ListBoxLog->RemoveAllRows();
        }
        ListBoxLog->ReserveRows(n + 1);
        // The rows are made a block at a time under the journal's lock, so that a run that goes on writing never
        // waits long; they read their texts from the journal when shown.
        constexpr int kBlock = 4096;
        for (int first = 0; first <= n; first += kBlock) {
            std::lock_guard lock(a.JournalMutex);
            const int last = std::min({n, first + kBlock - 1, int(a.JournCol1.size()) - 1});
            if (last < first) break;  // the journal was emptied meanwhile
            for (int j = first; j <= last; ++j) AddJournalRow(j, sameText(a.JournCol1[j], kNeRienFaire));
        }
    }
    ListBoxLog->SetHeadingIndex(1);
    ListBoxLog->SetColumnSortDirectionAt(1, DesktopListBox::Ascending);
    ListBoxLog->SetSortingColumn(1);
    // Rows already in entry order stay as they are: a full fill has just made them so, and a million-row
    // list needs no sort for that.
    bool ordered = true;
    long long previous = 0;
    for (int r = 0, count = DrapFaireJ ? 0 : ListBoxLog->RowCount(); r < count && ordered; ++r) {
        const long long v = rowNumber(*ListBoxLog, r);
        ordered = r == 0 || v > previous;
        previous = v;
    }
    if (!ordered) ListBoxLog->Sort();
    if (a.SyncEnCours && n >= 0) ListBoxLog->SetScrollPosition(n);
    if (ListBoxLog->RowCount() != n + 1) {
        MessageBox(QStringLiteral("Error ! Please contact the authors.\nAfficherJournal, ListBoxLog should have ") +
                   QString::number(n + 1) + QStringLiteral(" lines!\nDrapFaireJ : ") +
                   (DrapFaireJ ? QStringLiteral("True") : QStringLiteral("False")));
    }
}

// ---- boxes ----

void WinLog::ConsistencyCheck(const char* where, const char* lastName, int last) {
    const int rows = ListBoxLog->RowCount();
    if (last == rows - 1) return;
    MessageBox(QStringLiteral("Error ! Please contact the authors.\n") + QString::fromLatin1(where) + u'\n' +
               QString::fromLatin1(lastName) + QString::number(last) + QStringLiteral("\nListBoxLog.RowCount - 1 = ") +
               QString::number(rows - 1));
}

void WinLog::SetLogSyncEnabledFromCount() { PushButtLogSync->SetEnabled(NbCellsCheck != 0); }

void WinLog::CptNbCellsCheck(bool count) {
    NbCellsCheck = 0;
    int last = 0;
    {
        const App& a = app();
        std::lock_guard lock(a.JournalMutex);
        last = int(a.JournCol1.size()) - 1;
    }
    ConsistencyCheck("CptNbCellsCheck", "App.JournCol1.LastRowIndex = ", last);
    const int end = std::min(last, ListBoxLog->RowCount() - 1);
    for (int r = 0; r <= end; ++r) {
        if (ListBoxLog->CellTextAt(r, 0) == kNoBox) continue;
        if (count) {
            if (ListBoxLog->CellCheckBoxValueAt(r, 0)) ++NbCellsCheck;
        } else {
            ListBoxLog->SetCellCheckBoxValueAt(r, 0, false);
        }
    }
}

void WinLog::PushButtCheck_Pressed() {
    if (TimerCellCheck->RunMode() != Timer::RunModes::Off) {
        Fncts::BeepNbT(1);
        return;
    }
    const bool value = !Keyboard::AsyncAltKey();
    const bool shift = Keyboard::AsyncShiftKey();
    NbCellsCheck = 0;
    int last = 0;
    {
        const App& a = app();
        std::lock_guard lock(a.JournalMutex);
        last = int(a.JournCol1.size()) - 1;
    }
    ConsistencyCheck("PushButtCheck", "App.JournCol1.LastIndex = ", last);
    const int end = std::min(last, ListBoxLog->RowCount() - 1);
    int selected = 0;
    for (int r = 0; r <= end; ++r) {
        if (shift) {
            ListBoxLog->SetRowSelectedAt(r, false);
        } else if (ListBoxLog->RowSelectedAt(r)) {
            ++selected;
        }
    }
    for (int r = 0; r <= end; ++r) {
        if (ListBoxLog->CellTextAt(r, 0) == kNoBox) continue;
        if (selected == 0 || ListBoxLog->RowSelectedAt(r)) ListBoxLog->SetCellCheckBoxValueAt(r, 0, value);
        if (ListBoxLog->CellCheckBoxValueAt(r, 0)) ++NbCellsCheck;
    }
    SetLogSyncEnabledFromCount();
    if (ListBoxLog->SortingColumn() == 0) ListBoxLog->Sort();
}

void WinLog::TimerCellCheck_Action() {
    CptNbCellsCheck(true);
    SetLogSyncEnabledFromCount();
}

void WinLog::PushButtDebug_Pressed() {
    CptNbCellsCheck(true);
    MessageBox(QStringLiteral("NbCellsCheck = ") + QString::number(NbCellsCheck));
}
