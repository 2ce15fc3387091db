/*
 * Drives the log window through the LogWindowTest fixture: a test hands journal lines to
 * SetJournal, lets the window build or sort its rows, then reads back cells, messages, beeps and
 * row order. Order() yields the 1-based entry numbers in display order, while row and column
 * arguments count from 0, so row 0 is entry 1 after a fresh fill. Flags and header texts on the
 * shared application object steer the same window code, which is why tests set them just before
 * the call they should affect. The colour and number rules are static functions of WinLog and are
 * also checked without a window.
 */
#include "LogTestSupport.h"

#include "framework/Color.h"
#include "framework/DesktopButton.h"
#include "framework/DesktopTextArea.h"
#include "framework/DesktopTextField.h"
#include "core/Timer.h"
#include "common/Screenshots.h"
#include "common/TestSupport.h"
#include "texts/Localisation.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace {

// The source and target cells both receive src, so columns 4 and 6 of the resulting row show the
// same name. Extension and arrow are fixed because these tests vary only the code, the symbols and
// the path.
JournalLine line(const char* code, const char* symbols, const char* src) {
    return {QString::fromUtf8(code), QString::fromUtf8(symbols), QStringLiteral("txt"), QString::fromUtf8(src),
            QStringLiteral("→"), QString::fromUtf8(src)};
}

}  // namespace

TEST_F(LogWindowTest, FullFillBuildsOneRowPerEntryWithBoxesAndNumbers) {
    SetJournal({line("Copier", "◊+", ":a"), line("NeRienFaire", "•", ":b"), line("Effacer", "◊-", ":c")});
    w->AfficherJournal(true);
    ASSERT_EQ(w->ListBoxLog->RowCount(), 3);
    EXPECT_EQ(w->ListBoxLog->CellTextAt(0, 1), QStringLiteral("1 "));
    EXPECT_EQ(w->ListBoxLog->CellTextAt(2, 1), QStringLiteral("3 "));
    EXPECT_EQ(w->ListBoxLog->CellTextAt(1, 0), QStringLiteral(" "));
    EXPECT_EQ(w->ListBoxLog->CellTypeAt(1, 0), DesktopListBox::Normal);
    EXPECT_FALSE(w->ListBoxLog->CellCheckBoxValueAt(0, 0));
    EXPECT_EQ(w->ListBoxLog->CellTextAt(2, 2), QStringLiteral("◊-"));
    EXPECT_EQ(w->ListBoxLog->HeadingIndex(), 1);
    EXPECT_TRUE(messages.isEmpty());

    // A second full fill on a filled list is reported, then rebuilt from scratch.
    w->AfficherJournal(true);
    // One message for the second call, and still three rows: had the fill appended to the old
    // rows, Order() would hold six numbers.
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(Order(), (std::vector<int>{1, 2, 3}));
}

// Twelve entries are used so that numbers reach two digits: compared as text, "10 " would come
// before "2 ".
TEST_F(LogWindowTest, SortsByEachColumnWithEntryNumbersBreakingTies) {
    std::vector<JournalLine> lines;
    // Odd indexes get a capital S, so entries 2, 6, 8, 10 and 12 differ from their neighbours only
    // in letter case once index 3, which is entry 4, is renamed to ":a". A case-sensitive sort
    // would separate the two spellings.
    for (int i = 0; i < 12; ++i) lines.push_back(line("Copier", "◊+", i % 2 ? ":Same" : ":same"));
    lines[3].src = QStringLiteral(":a");
    SetJournal(lines);
    w->AfficherJournal(true);
    // Returns the entry numbers after an explicit Sort(), so each expectation below sees the
    // effect of one column and one direction.
    auto sortBy = [&](int column, DesktopListBox::SortDirections direction) {
        w->ListBoxLog->SetSortingColumn(column);
        w->ListBoxLog->SetColumnSortDirectionAt(column, direction);
        w->ListBoxLog->Sort();
        return Order();
    };
    // Entry 4 leads because "a" sorts before "same"; the other eleven compare equal and fall back
    // to their entry numbers.
    EXPECT_EQ(sortBy(4, DesktopListBox::Ascending), (std::vector<int>{4, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(sortBy(1, DesktopListBox::Ascending), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(sortBy(1, DesktopListBox::Descending), (std::vector<int>{12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));

    // During a run every column keeps entry order, whichever direction.
    app().SyncEnCours = true;
    // Outside a run, column 4 in descending order would put entry 4 last; with the flag set it
    // stays in fourth place.
    EXPECT_EQ(sortBy(4, DesktopListBox::Descending), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    app().SyncEnCours = false;
}

// Ties inside a group are broken by entry number. Entry 3 has an empty box, entries 1 and 4 are
// ticked and entry 2 has no box, which gives 3, 1, 4, 2. Descending is the exact mirror, so the
// tied entries 1 and 4 swap as well.
TEST_F(LogWindowTest, BoxColumnOrdersUntickedTickedThenNoBox) {
    SetJournal({line("Copier", "◊+", ":a"), line("NeRienFaire", "•", ":b"), line("Copier", "◊+", ":c"),
                line("Copier", "◊+", ":d")});
    w->AfficherJournal(true);
    w->ListBoxLog->SetCellCheckBoxValueAt(0, 0, true);
    w->ListBoxLog->SetCellCheckBoxValueAt(3, 0, true);
    w->ListBoxLog->SetSortingColumn(0);
    w->ListBoxLog->SetColumnSortDirectionAt(0, DesktopListBox::Ascending);
    w->ListBoxLog->Sort();
    EXPECT_EQ(Order(), (std::vector<int>{3, 1, 4, 2}));
    w->ListBoxLog->SetColumnSortDirectionAt(0, DesktopListBox::Descending);
    w->ListBoxLog->Sort();
    EXPECT_EQ(Order(), (std::vector<int>{2, 4, 1, 3}));
}

// NbCellsCheck holds the number of ticked boxes and decides whether the synchronise button is
// enabled. The test follows that count through the check button, the recount and a press on a
// cell.
TEST_F(LogWindowTest, CheckButtonAndRecountFollowTheBoxes) {
    SetJournal({line("Copier", "◊+", ":a"), line("NeRienFaire", "•", ":b"), line("Copier", "◊+", ":c")});
    w->AfficherJournal(true);

    w->PushButtCheck_Pressed();  // nothing selected: every row with a box
    EXPECT_EQ(w->NbCellsCheck, 2);
    EXPECT_TRUE(w->PushButtLogSync->Enabled());
    EXPECT_FALSE(w->ListBoxLog->CellCheckBoxValueAt(1, 0));

    // Passing false unticks the boxes. The timer's action is then called directly, so the recount
    // to 0 and the disabling of the button need no waiting.
    w->CptNbCellsCheck(false);
    EXPECT_FALSE(w->ListBoxLog->CellCheckBoxValueAt(0, 0));
    w->TimerCellCheck_Action();
    EXPECT_EQ(w->NbCellsCheck, 0);
    EXPECT_FALSE(w->PushButtLogSync->Enabled());

    // Row 2 has a box and row 1 has none, so two selected rows give a count of one. Row 0 has a
    // box but is not selected and must stay unticked.
    w->ListBoxLog->SetRowSelectedAt(2, true);
    w->ListBoxLog->SetRowSelectedAt(1, true);
    w->PushButtCheck_Pressed();  // only the selected rows that have a box
    EXPECT_EQ(w->NbCellsCheck, 1);
    EXPECT_TRUE(w->ListBoxLog->CellCheckBoxValueAt(2, 0));
    EXPECT_FALSE(w->ListBoxLog->CellCheckBoxValueAt(0, 0));

    // A press on a box arms the recount; "✓" then refuses with a beep.
    w->ListBoxLog_CellPressed(0, 0, 0, 0);
    EXPECT_NE(w->TimerCellCheck->RunMode(), Timer::RunModes::Off);
    w->PushButtCheck_Pressed();
    EXPECT_EQ(beeps, 1);
    // The timer is stopped by hand, otherwise the next check would find it still armed by the
    // press on row 0.
    w->TimerCellCheck->SetRunMode(Timer::RunModes::Off);
    // A press on a row without a box does not.
    w->ListBoxLog_CellPressed(1, 0, 0, 0);
    EXPECT_EQ(w->TimerCellCheck->RunMode(), Timer::RunModes::Off);
    EXPECT_TRUE(messages.isEmpty());
}

// Row -1 and row 5000 are outside in both passes. Row 1 is the first position past the end once
// the list holds a single row, the place where an off-by-one error would show.
TEST_F(LogWindowTest, PressesAndMovesOutsideTheRowsDoNothing) {
    // Empty list first, then a filled one with positions past its rows.
    for (int filled = 0; filled < 2; ++filled) {
        if (filled) {
            SetJournal({line("Copier", "◊+", ":a")});
            w->AfficherJournal(true);
        }
        for (int column : {-1, 0, 4, 6, 9}) {
            for (int row : {-1, 1, 5000}) EXPECT_FALSE(w->ListBoxLog_CellPressed(row, column, 0, 0));
        }
        // A y of 100000 lies far below the last row, so the path field must keep its default note.
        w->ListBoxLog_MouseMove(5, 100000);
        EXPECT_EQ(w->EditFieldPath->Text(), Localisation::EditFieldPath_Note());
        w->CptNbCellsCheck(true);
        w->PushButtCheck_Pressed();
        EXPECT_EQ(w->TimerCellCheck->RunMode(), Timer::RunModes::Off);
    }
    EXPECT_TRUE(messages.isEmpty());
    // A row whose number names no journal entry shows its own text and acts on nothing.
    w->ListBoxLog->SetCellTextAt(0, 1, QStringLiteral("77 "));
    w->ListBoxLog_CellPressed(0, 4, 0, 0);
    EXPECT_EQ(w->EditFieldPath->Text(), QStringLiteral("a"));
    // A real row shows root and cell.
    w->ListBoxLog->SetCellTextAt(0, 1, QStringLiteral("1 "));
    // Column 6 is the target, so the entry's ":a" is shown under the target root as "/r/cib/a".
    w->ListBoxLog_CellPressed(0, 6, 0, 0);
    EXPECT_EQ(w->EditFieldPath->Text(), QStringLiteral("/r/cib/a"));
    // During a run a press is refused before it reaches the cell.
    app().SyncEnCours = true;
    // A true result stops the press there; the same call returns false once the run flag is
    // cleared.
    EXPECT_TRUE(w->ListBoxLog_MouseDown(0, 0));
    app().SyncEnCours = false;
    EXPECT_FALSE(w->ListBoxLog_MouseDown(0, 0));
}

TEST(LogColours, SymbolColumnFollowsTheSymbolTable) {
    // The position in this list gives a symbol its role: index 5, for instance, is the one painted
    // orange.
    const QStringList symbols = {QStringLiteral("◊"), QStringLiteral("•"), QStringLiteral("#"), QStringLiteral("?"),
                                 QStringLiteral("¿"), QStringLiteral("∆"), QStringLiteral("+"), QStringLiteral("-"),
                                 QStringLiteral("≠"), QStringLiteral("≈")};
    const QColor red(0xFF, 0, 0), orange(0xFF, 0x7F, 0), green(0, 0xC8, 0);
    struct Case {
        const char* text;
        QColor light;
    };
    // The first two characters decide. "#+" is red by its first and "◊#" by its second, while
    // "•+#" stays green because its "#" comes third. "*" is orange although the table does not
    // hold it, and an empty text is green.
    for (const Case& c : {Case{"#+", red}, Case{"◊#", red}, Case{"◊?", red}, Case{"◊¿", red}, Case{"◊∆", orange}, Case{"◊*", orange},
                          Case{"◊+", green}, Case{"•≈", green}, Case{"", green}, Case{"#", red}, Case{"•", green},
                          Case{"•+#", green}}) {
        EXPECT_EQ(WinLog::SymbolColour(QString::fromUtf8(c.text), symbols, false), c.light) << c.text;
    }
    EXPECT_EQ(WinLog::SymbolColour(QStringLiteral("◊#"), symbols, true), QColor(0xE0, 0, 0));
    EXPECT_EQ(WinLog::SymbolColour(QStringLiteral("◊∆"), symbols, true), QColor(0xD0, 0x70, 0));
    EXPECT_EQ(WinLog::SymbolColour(QStringLiteral("◊+"), symbols, true), QColor(0, 0x80, 0));
    QStringList custom = symbols;
    // With "!" at index 5 it takes over the orange, and "∆" drops to green: the colour follows the
    // table and not a fixed character.
    custom[5] = QStringLiteral("!");
    EXPECT_EQ(WinLog::SymbolColour(QStringLiteral("◊!"), custom, false), orange);
    EXPECT_EQ(WinLog::SymbolColour(QStringLiteral("◊∆"), custom, false), green);

    // In light mode an odd row gets an invalid colour and only even rows have a stripe; in dark
    // mode both parities have a colour of their own.
    EXPECT_EQ(WinLog::StripeColour(0, false), QColor(0xF3, 0xF6, 0xFA));
    EXPECT_FALSE(WinLog::StripeColour(1, false).isValid());
    EXPECT_EQ(WinLog::StripeColour(2, true), QColor(0x29, 0x26, 0x26));
    EXPECT_EQ(WinLog::StripeColour(3, true), QColor(0x21, 0x1E, 0x1E));
}

// The handlers are called directly with a painter on a small white image. The background handler
// returns false and still fills the cell, which the pixel read at the end proves.
TEST_F(LogWindowTest, PaintHandlersSetStripeAndTextColours) {
    SetJournal({line("Copier", "◊∆", ":a")});
    w->AfficherJournal(true);
    const bool dark = Color::IsDarkMode();
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    EXPECT_FALSE(w->ListBoxLog_PaintCellBackground(p, QRect(0, 0, 10, 10), 0, 3));
    // The pen starts from a known black, so the colour read afterwards can only come from the text
    // handler.
    p.setPen(Qt::black);
    w->ListBoxLog_PaintCellText(p, 0, 2);
    EXPECT_EQ(p.pen().color(), dark ? QColor(0xD0, 0x70, 0) : QColor(0xFF, 0x7F, 0));
    w->ListBoxLog_PaintCellText(p, 0, 5);
    EXPECT_EQ(p.pen().color(), dark ? QColor(0xB0, 0, 0xB0) : QColor(0x7F, 0, 0x7F));
    // With colours in the list switched off the handler must leave the pen as it found it.
    app().CoulDsListLog = false;
    p.setPen(Qt::black);
    w->ListBoxLog_PaintCellText(p, 0, 2);
    EXPECT_EQ(p.pen().color(), QColor(Qt::black));
    p.end();
    EXPECT_EQ(image.pixelColor(5, 5), WinLog::StripeColour(0, dark));
}

namespace {

// The contrast ratio of two colours, from their relative luminances (1 to 21).
double Contrast(const QColor& a, const QColor& b) {
    // Each channel is turned from its sRGB value into linear light before weighting, because the
    // ratio is defined on linear light. White on black gives (1 + 0.05) / (0 + 0.05) = 21 and
    // equal colours give 1. The order of the arguments does not matter.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

// On the selection bar the symbols and arrows read: drawn in the list itself, the strongest
// contrast of a selected cell's pixels with its ground is at least 3 (what a symbol needs), in
// light and dark palettes. The window is written as log-selected-light.png and -dark.png.
TEST_F(LogWindowTest, ASelectedRowsSymbolsReadOnTheSelection) {
    // The four rows bring the green, the orange and the red of the symbol rule onto the selection
    // bar.
    SetJournal({line("NeRienFaire", "•+", ":done"), line("NeRienFaire", "•≠", ":replaced"),
                line("Copier", "◊∆", ":older"), line("Copier", "≠#", ":failed")});
    w->Show();
    w->ListBoxLog->SetEnabled(true);
    w->AfficherJournal(true);
    ASSERT_TRUE(testsupport::waitFor([this] { return w->ListBoxLog->model()->rowCount() == 4; }));
    for (int r = 0; r < 4; ++r) w->ListBoxLog->SetRowSelectedAt(r, true);
    // The palette belongs to the whole application, so the original is kept and set again after
    // the loop.
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    // Only these four roles change; the others, the highlight among them, keep their light values
    // in the dark palette.
    for (auto [role, colour] : {std::pair{QPalette::Window, QColor(45, 45, 45)}, {QPalette::Base, QColor(30, 30, 30)},
                                {QPalette::Text, QColor(225, 225, 225)}, {QPalette::WindowText, QColor(225, 225, 225)}})
        dark.setColor(role, colour);
    for (const auto& [scheme, palette] : {std::pair{"light", light}, std::pair{"dark", dark}}) {
        SCOPED_TRACE(scheme);
        QApplication::setPalette(palette);
        // Palette changes reach widgets as events, which have to be handled before the cells are
        // grabbed.
        QCoreApplication::processEvents();
        for (int row = 0; row < 4; ++row) {
            for (int column : {2, 5}) {
                SCOPED_TRACE(testing::Message() << "row " << row << " column " << column);
                const QRect r = w->ListBoxLog->visualRect(w->ListBoxLog->model()->index(row, column));
                const QImage cell = w->ListBoxLog->viewport()->grab(r).toImage();
                // A pixel next to the corner is taken as the ground, since the text of the cell
                // does not reach it.
                const QColor ground = cell.pixelColor(1, 1);
                // The search starts at 1, the lowest possible ratio, and keeps the best pixel,
                // because smoothed glyph edges blend into the ground and would lower an average.
                double best = 1;
                for (int y = 0; y < cell.height(); ++y)
                    for (int x = 0; x < cell.width(); ++x) best = std::max(best, Contrast(cell.pixelColor(x, y), ground));
                EXPECT_GE(best, 3.0) << ground.name().toStdString();
            }
        }
    }
    QApplication::setPalette(light);
    EXPECT_TRUE(testsupport::saveLightAndDark(w, QStringLiteral("log-selected")));
}

namespace {

struct HeaderState {
    QString dd, dm, df;
    std::vector<std::int16_t> pos;
    std::uint32_t errors = 0, total = 0;
};

// A QTextCursor reports the format of the character before it, hence position + 1: to read
// character 0 the cursor has to stand at 1.
QColor colourAt(DesktopTextArea* area, int position) {
    QTextCursor c(area->document());
    c.setPosition(position + 1);
    return c.charFormat().foreground().color();
}

}  // namespace

// The header is put together as JournalDd, the error count, JournalDm, the number of journal
// lines, " / ", the file total and JournalDf. With two lines and a total of 1234 the middle reads
// "2 / 1 234".
TEST_F(LogWindowTest, HeaderOfFinishedStoppedAndFailedRuns) {
    App& a = app();
    class WinMain* m = WinMain();
    // These values live on the application and the main window, not in the fixture, so they are
    // saved here and put back at the end.
    const QString savedDd = a.JournalDd, savedDm = a.JournalDm, savedDf = a.JournalDf;
    const std::vector<std::int16_t> savedPos = a.JourDcoulPos;
    const std::uint32_t savedErr = m->NbErrRemplAnc, savedTot = m->NbTotFich;
    SetJournal({line("Copier", "◊+", ":a"), line("Copier", "◊+", ":b")});
    const bool dark = Color::IsDarkMode();
    const QColor green = dark ? QColor(0, 0x80, 0) : QColor(0, 0xC8, 0);
    const QColor red = dark ? QColor(0xE0, 0, 0) : QColor(0xFF, 0, 0);
    const QColor plain = dark ? QColor(0xDB, 0xDC, 0xDB) : QColor(0, 0, 0);
    a.JournalDm = QStringLiteral(" #∆ / ");
    a.JournalDf = QStringLiteral("    Aide •◊");

    // Code 1 stands for green and 2 for red, separately for the state word and for the error part.
    struct Case {
        QString state, attention;
        int stateCode, problemCode;
        std::uint32_t errors;
        QString expected;
    };
    const QString date = QStringLiteral("14/12/2026 : ");
    for (const Case& c : {Case{QStringLiteral("Fin"), QString(), 1, 1, 0, QStringLiteral("Fin  14/12/2026 : 0 #∆ / 2 / 1 234    Aide •◊")},
                          Case{QStringLiteral("Arrêt"), QString(), 2, 1, 0, QStringLiteral("Arrêt  14/12/2026 : 0 #∆ / 2 / 1 234    Aide •◊")},
                          Case{QStringLiteral("Fin"), QStringLiteral("Attention : "), 1, 2, 1000,
                               QStringLiteral("Fin  14/12/2026 : Attention : 1 000 #∆ / 2 / 1 234    Aide •◊")}}) {
        SCOPED_TRACE(c.expected.toStdString());
        const QString prefix = c.state + QStringLiteral("  ") + date;
        a.JournalDd = prefix + c.attention;
        // Five numbers place the colours: state code, state length, error code, error start and
        // length of the attention text. The third case gives 1, 3, 2, 18, 12, as "Fin  14/12/2026
        // : " has 18 characters and "Attention : " has 12.
        a.JourDcoulPos = {std::int16_t(c.stateCode), std::int16_t(c.state.size()), std::int16_t(c.problemCode),
                          std::int16_t(prefix.size()), std::int16_t(c.attention.size())};
        m->NbErrRemplAnc = c.errors;
        m->NbTotFich = 1234;
        a.CoulDsListLog = true;
        w->EcrEdFieldLog();
        EXPECT_EQ(w->TextAreaLog->Text(), c.expected);
        const QColor stateColour = c.stateCode == 1 ? green : red;
        EXPECT_EQ(colourAt(w->TextAreaLog, 0), stateColour);
        EXPECT_EQ(colourAt(w->TextAreaLog, int(c.state.size()) - 1), stateColour);
        EXPECT_EQ(colourAt(w->TextAreaLog, int(c.state.size())), plain);
        const QColor problemColour = c.problemCode == 1 ? green : red;
        // The added 3 is the length of " #∆", which is coloured along with the count. In the third
        // case 18 + 12 + 5 + 3 = 38, so characters 18 to 37 are red and 38 is plain again.
        const int problemEnd = int(prefix.size() + c.attention.size() + WinLog::GroupedNumber(c.errors).size()) + 3;
        EXPECT_EQ(colourAt(w->TextAreaLog, int(prefix.size())), problemColour);
        EXPECT_EQ(colourAt(w->TextAreaLog, problemEnd - 1), problemColour);
        EXPECT_EQ(colourAt(w->TextAreaLog, problemEnd), plain);

        // The flag is read when the header is written, so the text has to be written again before
        // the colour goes.
        a.CoulDsListLog = false;
        w->EcrEdFieldLog();
        EXPECT_EQ(colourAt(w->TextAreaLog, 0), plain);
    }
    EXPECT_EQ(WinLog::GroupedNumber(0), QStringLiteral("0"));
    EXPECT_EQ(WinLog::GroupedNumber(999), QStringLiteral("999"));
    EXPECT_EQ(WinLog::GroupedNumber(1000000), QStringLiteral("1 000 000"));

    a.JournalDd = savedDd;
    a.JournalDm = savedDm;
    a.JournalDf = savedDf;
    a.JourDcoulPos = savedPos;
    m->NbErrRemplAnc = savedErr;
    m->NbTotFich = savedTot;
}

TEST_F(LogWindowTest, LiveRowsComeFromTheJournalAndTheFinishingPassRestoresEntryOrder) {
    // A TAB inside a name stays inside its cell.
    SetJournal({line("Copier", "◊+", ":z\tname"), line("NeRienFaire", "•", ":a")});
    // The argument is a 0-based journal index, and each valid call adds one row to the list.
    w->FaireLigneJournal(0);
    w->FaireLigneJournal(1);
    w->FaireLigneJournal(7);  // no such entry: nothing
    ASSERT_EQ(w->ListBoxLog->RowCount(), 2);
    // If the row were passed on as tab-separated text, "name" would slip into the next column and
    // shift the target cell too.
    EXPECT_EQ(w->ListBoxLog->CellTextAt(0, 4), QStringLiteral("z\tname"));
    EXPECT_EQ(w->ListBoxLog->CellTextAt(0, 6), QStringLiteral("z\tname"));
    EXPECT_EQ(w->ListBoxLog->CellTextAt(1, 0), QStringLiteral(" "));

    // The list is first put out of entry order, "a" before "z", so that the finishing pass has
    // something to restore.
    w->ListBoxLog->SetSortingColumn(4);
    w->ListBoxLog->SetColumnSortDirectionAt(4, DesktopListBox::Ascending);
    w->ListBoxLog->Sort();
    EXPECT_EQ(Order(), (std::vector<int>{2, 1}));
    // Passing false keeps the two live rows and goes back to sorting by number. No message is
    // expected, unlike a full fill on a filled list.
    w->AfficherJournal(false);
    EXPECT_EQ(Order(), (std::vector<int>{1, 2}));
    EXPECT_EQ(w->ListBoxLog->SortingColumn(), 1);
    EXPECT_TRUE(messages.isEmpty());
}
