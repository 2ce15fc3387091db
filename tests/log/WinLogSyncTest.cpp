// The log re-synchronisation's start, its state machine on journals of the test's own (whose
// items do not exist, so no row passes its check), and the copy bar and scrolling.
#include "LogTestSupport.h"

#include "common/TestSupport.h"
#include "control/RunControl.h"
#include "fileops/CopyState.h"
#include "framework/DesktopButton.h"
#include "framework/DesktopProgressBar.h"
#include "framework/DesktopProgressWheel.h"
#include "framework/DesktopTextField.h"
#include "core/LocalizedStrings.h"
#include "core/System.h"
#include "core/Timer.h"

#include <QDir>
#include <QTimer>
#include "helpers/FnctsPaths.h"
#include "framework/DesktopTextArea.h"
#include "texts/Localisation.h"

// The main window's journal writer, as a run's engine calls it, and the roots it cuts paths by.
struct WinMainTestAccess {
    static QString& DossSrcPath() { return WinMain()->DossSrcPath; }
    static QString& DossCibPath() { return WinMain()->DossCibPath; }
    static std::int16_t& FinPathSrc() { return WinMain()->FinPathSrc; }
    static std::int16_t& FinPathCib() { return WinMain()->FinPathCib; }
    static void EcrireJournal(const QString& action, const QString& symbol, const QString& src, const QString& cib,
                              const JournalItems& items) {
        WinMain()->EcrireJournal(action, symbol, QStringLiteral("txt"), src, QStringLiteral("→"), cib, items);
    }
};

namespace {

JournalLine pending(const char* code, const char* symbols, const QString& name) {
    return {QString::fromUtf8(code), QString::fromUtf8(symbols), QStringLiteral("txt"), QStringLiteral(":") + name,
            QStringLiteral("→"), QStringLiteral(":") + name};
}

}  // namespace

class LogSyncTest : public LogWindowTest {
protected:
    void SetUp() override {
        LogWindowTest::SetUp();
        savedErrors = WinMain()->NbErrRemplAnc;
        savedHeader = app().JournalDd;
        savedTally = app().JournalDs;
        savedPos = app().JourDcoulPos;
        WinMain()->NbErrRemplAnc = 0;
        Fncts::DrapMenu = true;
        Fncts::ArretUrg = false;
    }
    void TearDown() override {
        WinLog::SetTicksForTests({});
        WinMain()->NbErrRemplAnc = savedErrors;
        app().JournalDd = savedHeader;
        app().JournalDs = savedTally;
        app().JourDcoulPos = savedPos;
        WinMain()->ThPrgBarCopVis = false;
        Fncts::ArretUrg = false;
        Fncts::DrapMenu = true;
        Fncts::DrapDiagBox = false;
        LogWindowTest::TearDown();
    }

    // The journal with every array a line has, shown in the list.
    void Fill(const std::vector<JournalLine>& lines) {
        SetJournal(lines);
        App& a = app();
        {
            std::lock_guard lock(a.JournalMutex);
            const size_t n = lines.size();
            a.LogDossTrash.assign(n, FolderItem());
            a.LogUseCopy.assign(n, 3);
            a.LogDittoNoRsrc.assign(n, false);
            a.LogDecHor.assign(n, 0);
            a.LogCopiDoss.assign(n, false);
            a.LogReglages.clear();
            for (size_t i = 0; i < n; ++i) a.LogReglages << QStringLiteral("False\tFalse");
            a.LogVerif.clear();
        }
        w->ListBoxLog->RemoveAllRows();
        w->AfficherJournal(true);
        w->CptNbCellsCheck(true);
    }
    void TickRows(std::initializer_list<int> rows) {
        for (int r : rows) w->ListBoxLog->SetCellCheckBoxValueAt(r, 0, true);
        w->CptNbCellsCheck(true);
    }
    bool RunToEnd() {
        w->PushButtLogSync_Pressed();
        return testsupport::waitFor([] { return !app().LogSEnCours; });
    }
    QString Sym(int a, int b) const { return WinMain()->TabSymb.value(a) + WinMain()->TabSymb.value(b); }

    std::uint32_t savedErrors = 0;
    QString savedHeader, savedTally;
    std::vector<std::int16_t> savedPos;
};

namespace {

// The header's end once a log re-synchronisation has carried out that many lines.
QString Tally(int lines) {
    const QString count = QString::number(lines);
    return QStringLiteral("   ") + Localisation::Txt_LogSyncFaites().replace(Localisation::InsertionMark(), count);
}

}  // namespace

// A start is refused, with nothing changed, while a run is active or a box recount is pending.
TEST_F(LogSyncTest, AStartIsRefusedWhileSomethingElseRuns) {
    Fill({pending("Copie_Src->Cib", "◊+", QStringLiteral("a"))});
    TickRows({0});
    w->ThrLign = 7;
    app().SyncEnCours = true;
    w->PushButtLogSync_Pressed();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Error ! Please contact the authors.\n"
                                                   "ThreadLogSync, SyncEnCours should be False.")});
    app().SyncEnCours = false;
    w->TimerCellCheck->SetRunMode(Timer::RunModes::Single);
    w->PushButtLogSync_Pressed();
    EXPECT_EQ(beeps, 1);
    w->TimerCellCheck->SetRunMode(Timer::RunModes::Off);
    EXPECT_FALSE(app().LogSEnCours);
    EXPECT_EQ(w->ThrLign, 7);
    EXPECT_EQ(w->TimerLogSync->RunMode(), Timer::RunModes::Off);
    EXPECT_EQ(w->PushButtLogSync->Caption(), Localisation::Btn_LogSync());
}

// A started re-synchronisation shows itself, and gives every control back at its end.
TEST_F(LogSyncTest, AStartShowsTheRunningStateAndTheEndRestoresIt) {
    Fill({pending("Copie_Src->Cib", "◊+", QStringLiteral("a")), pending("Effacer_Cib", "◊-", QStringLiteral("b"))});
    TickRows({1});
    w->ListBoxLog->SetSortingColumn(4);
    w->ListBoxLog->SetColumnSortDirectionAt(4, DesktopListBox::Descending);
    w->ListBoxLog->Sort();
    w->L_TimerLogSync();
    EXPECT_TRUE(app().LogSEnCours);
    EXPECT_FALSE(Fncts::DrapMenu);
    EXPECT_EQ(w->ThrLign, -1);
    EXPECT_EQ(Order(), (std::vector<int>{1, 2}));
    EXPECT_EQ(w->PushButtLogSync->Caption(), Localisation::Btn_Arreter());
    EXPECT_TRUE(w->ProgWheelLog->Visible());
    EXPECT_TRUE(w->EditFieldPath->Text().isEmpty());
    EXPECT_EQ(w->TimerLogSync->RunMode(), Timer::RunModes::Single);
    ASSERT_TRUE(testsupport::waitFor([] { return !app().LogSEnCours; }));
    EXPECT_TRUE(Fncts::DrapMenu);
    EXPECT_FALSE(Fncts::ArretUrg);
    EXPECT_FALSE(w->ProgWheelLog->Visible());
    EXPECT_TRUE(w->ListBoxLog->Enabled());
    EXPECT_EQ(w->PushButtLogSync->Caption(), Localisation::Btn_LogSync());
    EXPECT_FALSE(w->PushButtLogSync->Enabled());  // no box left
    EXPECT_EQ(w->TimerLogSync->RunMode(), Timer::RunModes::Off);
    EXPECT_EQ(w->TimerLogSync->Period(), 10);
    EXPECT_EQ(Order(), (std::vector<int>{2, 1}));  // the user's sort again
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

// Stop pressed while a tick of the re-synchronisation is in hand (its end pausing between its
// sounds, its timer off meanwhile) stops it as any Stop does, with no box of an internal fault.
TEST_F(LogSyncTest, AStopWhileATickIsInHandSaysNothingOfAFault) {
    Fill({pending("Copie_Src->Cib", "◊+", QStringLiteral("a"))});
    TickRows({0});
    bool pressed = false;
    QTimer probe;
    probe.setInterval(2);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (pressed || !w->LogSyncTickInHand() || w->TimerLogSync->RunMode() != Timer::RunModes::Off) return;
        pressed = true;
        WinMain()->FaireArretUrg();
    });
    probe.start();
    w->L_TimerLogSync();
    ASSERT_TRUE(testsupport::waitFor([] { return !app().LogSEnCours; }));
    probe.stop();
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

// Rows whose items are not where they were logged are refused, counted, and marked; the
// attention text goes into the header once, however many re-synchronisations add problems.
TEST_F(LogSyncTest, RefusedRowsAreCountedAndTheHeaderWarnsOnce) {
    app().JournalDd = QStringLiteral("Terminé : ");
    app().JourDcoulPos = {1, 7, 0, std::int16_t(app().JournalDd.size()), 0};
    Fill({pending("Copie_Src->Cib", "◊+", QStringLiteral("a")), pending("Effacer_Cib", "◊-", QStringLiteral("b")),
          pending("Rempl_Src->Cib", "◊≠", QStringLiteral("c"))});
    TickRows({0, 2});
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(w->ListBoxLog->CellTextAt(0, 2), Sym(0, 2));
    EXPECT_EQ(w->ListBoxLog->CellTextAt(2, 2), Sym(0, 2));
    EXPECT_EQ(w->ListBoxLog->CellTextAt(1, 2), QStringLiteral("◊-"));  // unticked: untouched
    EXPECT_EQ(app().JournCol1.at(0), QStringLiteral("NeRienFaire"));
    EXPECT_EQ(app().JournCol1.at(1), QStringLiteral("Effacer_Cib"));
    EXPECT_EQ(w->ListBoxLog->CellTextAt(0, 0), QStringLiteral(" "));
    EXPECT_EQ(WinMain()->NbErrRemplAnc, 2u);
    const QString warned = QStringLiteral("Terminé : ") + Localisation::Txt_Attention() + QStringLiteral(" : ");
    EXPECT_EQ(app().JournalDd, warned);
    EXPECT_EQ(app().JourDcoulPos[2], 2);
    EXPECT_EQ(app().JourDcoulPos[4], Localisation::Txt_Attention().size() + 3);
    EXPECT_TRUE(w->TextAreaLog->Text().endsWith(Tally(0))) << w->TextAreaLog->Text().toStdString();

    TickRows({1});
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(WinMain()->NbErrRemplAnc, 3u);
    EXPECT_EQ(app().JournalDd, warned);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

// Journal and list out of step: the eight last indexes are reported and nothing is done.
// An empty journal and a start with no box ticked are reported as well.
TEST_F(LogSyncTest, INITReportsWhatShouldNotHappen) {
    Fill({pending("Copie_Src->Cib", "◊+", QStringLiteral("a")), pending("Copie_Src->Cib", "◊+", QStringLiteral("b"))});
    TickRows({0, 1});
    app().LogDecHor.pop_back();
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Error ! Please contact the authors.\nLogSynchro, ListBoxLog have 2 "
                                                   "lines!\nWinMain.Journal Col 1.LastIndex = 1 and \n"
                                                   "1 = 1 = 1 = 1 = 1 = 0 = 1 = 1")});
    EXPECT_EQ(WinMain()->NbErrRemplAnc, 0u);
    EXPECT_EQ(w->NbCellsCheck, 2);

    messages.clear();
    Fill({});
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Error ! Please contact the authors.\nTimerLogSync, Synchronize "
                                                   "button should be disabled!\nNb_Ligns = 0\nNbCellsCheck = 0")});
    EXPECT_FALSE(Fncts::ArretUrg);
}

// A row number the list cannot give (a damaged cell) crashes nothing: no row is marked, the
// problem is counted and the re-synchronisation ends as a stopped one.
TEST_F(LogSyncTest, AnUnreadableRowNumberStopsWithoutMarkingAnyRow) {
    Fill({pending("Copie_Src->Cib", "◊+", QStringLiteral("a")), pending("Copie_Src->Cib", "◊+", QStringLiteral("b"))});
    TickRows({0, 1});
    w->ListBoxLog->SetCellTextAt(0, 1, QStringLiteral("x"));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(WinMain()->NbErrRemplAnc, 1u);
    EXPECT_EQ(w->ListBoxLog->CellTextAt(0, 2), QStringLiteral("◊+"));
    EXPECT_EQ(w->ListBoxLog->CellTextAt(1, 2), QStringLiteral("◊+"));
    EXPECT_EQ(app().JournCol1.at(0), QStringLiteral("Copie_Src->Cib"));
    EXPECT_FALSE(Fncts::ArretUrg);
    EXPECT_EQ(w->NbCellsCheck, 2);
    // The copy bar's look-ahead reads the action from the journal: no internal box.
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

// The copy bar follows the next ticked row with a 6-tick hysteresis, and the list keeps row
// ThrLign five rows from its top, scrolling at most once per 7 ticks.
TEST_F(LogSyncTest, CopyBarAndScrollFollowTheRowsOnTheirOwnClock) {
    w->Show();  // its opening fills the list: before the journal of the test
    std::vector<JournalLine> lines;
    for (int i = 0; i < 100; ++i)
        lines.push_back(pending(i % 2 ? "Effacer_Cib" : "Copie_Src->Cib", i % 2 ? "◊-" : "◊+", QString::number(i)));
    lines[40].code = QStringLiteral("Bogus");
    Fill(lines);
    TickRows({10, 11, 12, 40});
    std::int64_t now = 0;
    WinLog::SetTicksForTests([&now] { return now; });
    class WinMain* m = WinMain();
    // The clock goes on from the real one: the marks of earlier re-synchronisations are behind it.
    const std::int64_t t0 = System::Ticks() + 100000;
    auto at = [&](std::int64_t t, int row, int last) {
        now = t0 + t;
        w->ThrLign = row;
        w->MngPrgBarScroll(last);
    };

    at(1000, 10, 99);  // next ticked row a copy: the bar shows
    EXPECT_TRUE(m->ThPrgBarCopVis);
    EXPECT_TRUE(m->PrgBarCopie->Visible());
    at(1006, 11, 99);  // a deletion next, too soon to hide
    EXPECT_TRUE(m->ThPrgBarCopVis);
    at(1007, 11, 99);
    EXPECT_FALSE(m->ThPrgBarCopVis);
    EXPECT_FALSE(m->PrgBarCopie->Visible());
    at(1008, 13, 39);  // nothing ticked ahead: the bar stays as it is
    EXPECT_FALSE(m->ThPrgBarCopVis);

    at(2000, 30, 10);  // only the scroll
    EXPECT_EQ(w->ListBoxLog->ScrollPosition(), 25);
    at(2006, 50, 10);
    EXPECT_EQ(w->ListBoxLog->ScrollPosition(), 25);
    at(2007, 50, 10);
    EXPECT_EQ(w->ListBoxLog->ScrollPosition(), 45);
    at(2008, 3, -3);  // the end hides and scrolls at once
    EXPECT_EQ(w->ListBoxLog->ScrollPosition(), 0);
    EXPECT_FALSE(m->ThPrgBarCopVis);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();

    at(3000, 13, 99);  // an unknown code is reported, the bar left alone
    EXPECT_EQ(messages, QStringList{QStringLiteral("Error ! Please contact the authors.\nAffPrgBarCopi, Which case "
                                                   "iLign ?\nApp.JournCol1(40) = 'Bogus'")});
    EXPECT_FALSE(m->ThPrgBarCopVis);
}

// The machine step by step: its first tick hands the ticked rows to the run's worker, which waits
// for the window while one of the program's dialogs is open and does nothing meanwhile; a stop then
// leaves every row as it was, and the two closing ticks end it; a stray tick afterwards only reports
// itself.
TEST_F(LogSyncTest, ADialogHoldsTheRowsAndAStopLeavesThemAsTheyWere) {
    Fill({pending("Copie_Src->Cib", "◊+", QStringLiteral("a")), pending("Effacer_Cib", "◊-", QStringLiteral("b")),
          pending("Rempl_Src->Cib", "◊≠", QStringLiteral("c")), pending("Copie_Src->Cib", "◊+", QStringLiteral("d"))});
    TickRows({0, 2, 3});
    Fncts::DrapDiagBox = true;
    w->L_TimerLogSync();
    // The worker asks the window for its first row, which the dialog puts off.
    ASSERT_TRUE(testsupport::waitFor([] { return RunControl::LogSyncRuns() && RunControl::Channel().HasPending(); }));
    EXPECT_EQ(w->ThrLign, 0);
    EXPECT_EQ(w->TimerLogSync->RunMode(), Timer::RunModes::Off);
    w->TimerLogSync_Action();  // a stray tick while the worker runs changes nothing
    EXPECT_EQ(w->TimerLogSync->RunMode(), Timer::RunModes::Off);
    EXPECT_EQ(w->ListBoxLog->CellTextAt(0, 2), QStringLiteral("◊+"));
    w->PushButtLogSync_Pressed();  // the stop
    Fncts::DrapDiagBox = false;
    ASSERT_TRUE(testsupport::waitFor([] { return !app().LogSEnCours; }));
    for (int r : {0, 2, 3}) EXPECT_TRUE(w->ListBoxLog->CellCheckBoxValueAt(r, 0)) << r;
    EXPECT_EQ(w->ListBoxLog->CellTextAt(0, 2), QStringLiteral("◊+"));
    EXPECT_EQ(w->ListBoxLog->CellTextAt(2, 2), QStringLiteral("◊≠"));
    EXPECT_EQ(w->NbCellsCheck, 3);
    EXPECT_EQ(WinMain()->NbErrRemplAnc, 0u);
    EXPECT_FALSE(Fncts::ArretUrg);
    EXPECT_FALSE(RunControl::LogSyncRuns());
    EXPECT_TRUE(w->ListBoxLog->Enabled());
    EXPECT_EQ(w->PushButtLogSync->Caption(), Localisation::Btn_LogSync());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();

    w->TimerLogSync->SetRunMode(Timer::RunModes::Off);
    w->TimerLogSync_Action();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Error ! Please contact the authors.\nTimerLogSync, ProgWheel is "
                                                   "not visible, then Timer shouldn't have been launched.")});
}

// A long log with one tick near its end: only that row is handed to the worker and redone; the
// unticked rows before it are left as they are.
TEST_F(LogSyncTest, UntickedRowsArePassedOver) {
    std::vector<JournalLine> lines;
    for (int i = 0; i < 12000; ++i) lines.push_back(pending("Effacer_Cib", "◊-", QString::number(i)));
    Fill(lines);
    TickRows({11990});
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(w->ListBoxLog->CellTextAt(11990, 2), Sym(0, 2));
    EXPECT_EQ(w->ListBoxLog->CellTextAt(11989, 2), QStringLiteral("◊-"));
    EXPECT_EQ(w->ListBoxLog->CellTextAt(11991, 2), QStringLiteral("◊-"));
    EXPECT_EQ(WinMain()->NbErrRemplAnc, 1u);
    EXPECT_EQ(w->NbCellsCheck, 0);
}

// Every ticked row is redone in its order, each checked and marked by the window.
TEST_F(LogSyncTest, EveryTickedRowIsCheckedAndMarked) {
    std::vector<JournalLine> lines;
    for (int i = 0; i < 30; ++i) lines.push_back(pending("Effacer_Cib", "◊-", QString::number(i)));
    Fill(lines);
    for (int r = 0; r < 30; r += 2) w->ListBoxLog->SetCellCheckBoxValueAt(r, 0, true);
    w->CptNbCellsCheck(true);
    ASSERT_TRUE(RunToEnd());
    for (int r = 0; r < 30; ++r)
        EXPECT_EQ(w->ListBoxLog->CellTextAt(r, 2), r % 2 ? QStringLiteral("◊-") : Sym(0, 2)) << r;
    EXPECT_EQ(WinMain()->NbErrRemplAnc, 15u);
    EXPECT_EQ(w->NbCellsCheck, 0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

// Journal lines written as a simulation writes them, on items that exist in two folders.
class LogSyncOnDiskTest : public LogSyncTest {
protected:
    using Access = WinMainTestAccess;
    void SetUp() override {
        LogSyncTest::SetUp();
        class WinMain* m = WinMain();
        saved = {Access::DossSrcPath(), Access::DossCibPath()};
        savedEnds = {Access::FinPathSrc(), Access::FinPathCib()};
        savedLiveLog = m->ThSegButtAffLog;
        m->ThSegButtAffLog = false;
        QDir().mkpath(Src());
        QDir().mkpath(Cib());
        // The roots without their final ":", as a run keeps them.
        Access::DossSrcPath() = Fncts::AbsPath_f(FolderItem(Src()), true);
        Access::DossSrcPath().chop(1);
        Access::DossCibPath() = Fncts::AbsPath_f(FolderItem(Cib()), true);
        Access::DossCibPath().chop(1);
        Access::FinPathSrc() = std::int16_t(Access::DossSrcPath().size());
        Access::FinPathCib() = std::int16_t(Access::DossCibPath().size());
        Fill({});
    }
    void TearDown() override {
        Access::DossSrcPath() = saved.first;
        Access::DossCibPath() = saved.second;
        Access::FinPathSrc() = savedEnds.first;
        Access::FinPathCib() = savedEnds.second;
        WinMain()->ThSegButtAffLog = savedLiveLog;
        app().Cp().RepFitemCp.clear();
        LogSyncTest::TearDown();
    }
    QString Src() const { return dir.qpath() + QStringLiteral("/src"); }
    QString Cib() const { return dir.qpath() + QStringLiteral("/cib"); }
    static std::string P(const QString& path) { return path.toStdString(); }

    // One pending line of `code` on src/name and cib/name (a folder for the copy's destination),
    // written by the copy method `useCopy`, deleted and replaced items removed for good.
    void AddLine(const QString& code, const QString& symbols, const QString& name, std::int16_t useCopy) {
        const bool del = code.startsWith(QLatin1String("Effacer_"));
        const bool copy = code.startsWith(QLatin1String("Copie_"));
        FolderItem src(Src() + u'/' + name), cib(Cib() + u'/' + name);
        if (copy && code.endsWith(QLatin1String("->Cib"))) cib = FolderItem(Cib());
        if (copy && code.endsWith(QLatin1String("->Src"))) src = FolderItem(Src());
        if (del && code.endsWith(QLatin1String("Cib"))) src = FolderItem();
        if (del && code.endsWith(QLatin1String("Src"))) cib = FolderItem();
        JournalItems items;
        items.EltSrc = src;
        items.EltCib = cib;
        items.UseCopy = useCopy;
        auto text = [](const FolderItem& f) { return f.IsNil() ? QString() : Fncts::AbsPath_f(f, true); };
        WinMainTestAccess::EcrireJournal(code, symbols, text(src), text(cib), items);
    }
    // The written journal in the list, every row ticked.
    void Show() {
        app().JournalFillReglages(QStringLiteral("False\tFalse"));
        w->ListBoxLog->RemoveAllRows();
        w->AfficherJournal(true);
        for (int r = 0; r < w->ListBoxLog->RowCount(); ++r) w->ListBoxLog->SetCellCheckBoxValueAt(r, 0, true);
        w->CptNbCellsCheck(true);
    }

    testsupport::TempDir dir;
    std::pair<QString, QString> saved;
    std::pair<std::int16_t, std::int16_t> savedEnds;
    bool savedLiveLog = false;
};

// Every action reaches its deletion or its copy and the copy's end, with the copy made in this
// process and with the copy thread, whose end comes back through the timer.
TEST_F(LogSyncOnDiskTest, EachActionIsCarriedOutAndItsCopyJudged) {
    struct Case {
        const char* code;
        const char* symbols;
        std::int16_t useCopy;
        const char* srcBefore;  // "" = absent
        const char* cibBefore;
        const char* srcAfter;
        const char* cibAfter;
    };
    const Case cases[] = {
        {"Effacer_Src", "◊-", 3, "gone", "", "", ""},
        {"Effacer_Cib", "◊-", 3, "", "gone", "", ""},
        {"Copie_Src->Cib", "◊+", 3, "new", "", "new", "new"},
        {"Copie_Cib->Src", "◊+", 0, "", "new", "new", "new"},
        {"Rempl_Src->Cib", "◊≠", 3, "newer", "old", "newer", "newer"},
        {"Rempl_Cib->Src", "◊≠", 0, "old", "newer", "newer", "newer"},
    };
    int i = 0;
    for (const Case& c : cases) {
        const QString name = QStringLiteral("f%1.txt").arg(i++);
        if (*c.srcBefore) testsupport::writeFile(P(Src() + u'/' + name), c.srcBefore);
        if (*c.cibBefore) testsupport::writeFile(P(Cib() + u'/' + name), c.cibBefore);
        AddLine(QString::fromUtf8(c.code), QString::fromUtf8(c.symbols), name, c.useCopy);
    }
    Show();
    ASSERT_EQ(w->NbCellsCheck, 6);
    ASSERT_TRUE(RunToEnd());
    i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const QString name = QStringLiteral("f%1.txt").arg(i);
        const std::string s = P(Src() + u'/' + name), t = P(Cib() + u'/' + name);
        EXPECT_EQ(testsupport::onDisk(s) ? testsupport::readFile(s) : std::string(), c.srcAfter);
        EXPECT_EQ(testsupport::onDisk(t) ? testsupport::readFile(t) : std::string(), c.cibAfter);
        EXPECT_EQ(w->ListBoxLog->CellTextAt(i, 2), WinMain()->TabSymb.value(1) + QString::fromUtf8(c.symbols).right(1));
        EXPECT_EQ(app().JournCol1.at(i), QStringLiteral("NeRienFaire"));
        ++i;
    }
    EXPECT_EQ(WinMain()->NbErrRemplAnc, 0u);
    EXPECT_EQ(w->NbCellsCheck, 0);
    // The header says how many lines were carried out.
    EXPECT_TRUE(w->TextAreaLog->Text().endsWith(Tally(6))) << w->TextAreaLog->Text().toStdString();
    // Nothing left behind but the items.
    const std::set<std::string> names{"f2.txt", "f3.txt", "f4.txt", "f5.txt"};
    EXPECT_EQ(testsupport::rawNames(P(Src())), names);
    EXPECT_EQ(testsupport::rawNames(P(Cib())), names);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

// One line carried out is counted in the singular, in French and in English.
TEST_F(LogSyncOnDiskTest, OneLineCarriedOutIsCountedInTheSingular) {
    struct Case {
        const char* locale;  // "" keeps the defaults
        const char* tally;
    };
    for (const Case& c : {Case{"", "‡Synchro du journal : 1 ligne faite"}, Case{"en_GB", "Sync log: 1 line carried out"}}) {
        SCOPED_TRACE(c.locale);
        const bool translated = *c.locale != 0;
        LocalizedStrings::SetDefaultsOnly(!translated);
        LocalizedStrings::SetResourcesFolderOverride(translated ? testsupport::sourceResources() : QString());
        LocalizedStrings::SetUserLocaleOverride(QString::fromLatin1(c.locale));
        Fill({});
        const QString name = translated ? QStringLiteral("en.txt") : QStringLiteral("fr.txt");
        testsupport::writeFile(P(Src() + u'/' + name), "new");
        AddLine(QStringLiteral("Copie_Src->Cib"), QStringLiteral("◊+"), name, 3);
        Show();
        ASSERT_TRUE(RunToEnd());
        EXPECT_TRUE(w->TextAreaLog->Text().endsWith(QStringLiteral("   ") + QString::fromUtf8(c.tally)))
            << w->TextAreaLog->Text().toStdString();
        EXPECT_EQ(testsupport::readFile(P(Cib() + u'/' + name)), "new");
    }
    LocalizedStrings::SetUserLocaleOverride(QString());
    LocalizedStrings::SetResourcesFolderOverride(QString());
    LocalizedStrings::SetDefaultsOnly(true);
}

// A line whose action no longer reads as one (a damaged journal) is reported by the copy bar's
// look-ahead and by the dispatch, counted as failed, and touches nothing.
TEST_F(LogSyncOnDiskTest, AnUnknownActionIsReportedAndFails) {
    testsupport::writeFile(P(Src() + QStringLiteral("/a.txt")), "mine");
    AddLine(QStringLiteral("Copie_Src->Cib"), QStringLiteral("◊+"), QStringLiteral("a.txt"), 3);
    Show();
    {
        std::lock_guard lock(app().JournalMutex);
        app().JournCol1.set(0, QStringLiteral("Bogus"));
    }
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(messages, (QStringList{QStringLiteral("Error ! Please contact the authors.\nAffPrgBarCopi, Which case "
                                                    "iLign ?\nApp.JournCol1(0) = 'Bogus'"),
                                     QStringLiteral("Error ! Please contact the authors.\nLogSynchro, Which case "
                                                    "jNbre ?\nApp.JournCol1(0) = 'Bogus'")}));
    EXPECT_EQ(w->ListBoxLog->CellTextAt(0, 2), Sym(2, 6));
    EXPECT_EQ(WinMain()->NbErrRemplAnc, 1u);
    EXPECT_FALSE(testsupport::onDisk(P(Cib() + QStringLiteral("/a.txt"))));
}

// A copy outcome left over when "Sync log" starts is reported and dropped, never taken for a row's:
// the row then does its own work, the deletion of its item.
TEST_F(LogSyncOnDiskTest, ACopyOutcomeLeftOverIsReportedAndNeverTakenForARows) {
    testsupport::writeFile(P(Cib() + QStringLiteral("/b.txt")), "mine");
    AddLine(QStringLiteral("Effacer_Cib"), QStringLiteral("◊-"), QStringLiteral("b.txt"), 3);
    Show();
    app().Cp().RepFitemCp = QStringLiteral("Realise");
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Error ! Please contact the authors.\nLogSynchro, Cp().RepFitemCp should "
                                                   "be '' and not 'Realise'")});
    EXPECT_EQ(w->ListBoxLog->CellTextAt(0, 2), Sym(1, 7));
    EXPECT_EQ(WinMain()->NbErrRemplAnc, 0u);
    EXPECT_TRUE(app().Cp().RepFitemCp.isEmpty());
    EXPECT_FALSE(testsupport::onDisk(P(Cib() + QStringLiteral("/b.txt"))));
}
