#include "LogTestSupport.h"

#include "framework/DesktopButton.h"
#include "framework/DesktopPopupMenu.h"
#include "framework/DesktopSegmentedButton.h"

namespace {

// Opening and closing touch the application's layout fields and the main window's log toggle.
class LogOpenCloseTest : public LogWindowTest {
protected:
    void SetUp() override {
        LogWindowTest::SetUp();
        App& a = app();
        bounds = a.WinLogC;
        widths = a.WLogLargCol;
        size = a.WLogTailText;
        encoding = a.WLogEncIndex;
        menu = Fncts::DrapMenu;
        sizes = Fncts::TabFontTailles;
        Fncts::TabFontTailles = {QStringLiteral("0"), QStringLiteral("9"), QStringLiteral("11"), QStringLiteral("16")};
        Fncts::DrapMenu = true;
        segment = WinMain()->SegButtAffLog->SegmentAt(0).Selected();
        threadSegment = WinMain()->ThSegButtAffLog;
    }
    void TearDown() override {
        App& a = app();
        a.WinLogC = bounds;
        a.WLogLargCol = widths;
        a.WLogTailText = size;
        a.WLogEncIndex = encoding;
        a.TampCloseLog = false;
        a.TampOpenLog = false;
        Fncts::DrapMenu = menu;
        Fncts::TabFontTailles = sizes;
        WinMain()->SegButtAffLog->SegmentAt(0).SetSelected(segment);
        WinMain()->ThSegButtAffLog = threadSegment;
        LogWindowTest::TearDown();
    }
    std::vector<std::int16_t> bounds;
    QString widths, size;
    std::int16_t encoding = 0;
    bool menu = false, segment = false, threadSegment = false;
    QStringList sizes;
};

}  // namespace

TEST_F(LogOpenCloseTest, OpeningFallsBackOnUnusableLayoutAndClosingStoresIt) {
    App& a = app();
    a.WinLogC = {0, 0, 0, 0};
    a.WLogLargCol = QStringLiteral("10,10,10,10,*,10,*");  // seven fields: ignored
    a.WLogTailText = QStringLiteral("11");
    a.WLogEncIndex = 9999;  // past the popup: UTF-8
    a.TampOpenLog = true;
    SetJournal({{QStringLiteral("Copier"), QStringLiteral("◊+"), QString(), QStringLiteral(":a"), QString(), QString()}});
    w->Event_Opening();
    EXPECT_EQ(a.WinLogC, (std::vector<std::int16_t>{20, 68, 740, 500}));
    EXPECT_EQ(w->ListBoxLog->ColumnWidths(), QStringLiteral("22,40,30,40,*,40,*,0"));
    EXPECT_EQ(w->PopupTailleTextEdFldP->SelectedRowText(), QStringLiteral("11"));
    EXPECT_EQ(w->PopupEncodSrc->SelectedRowIndex(), 0);
    EXPECT_TRUE(WinMain()->SegButtAffLog->SegmentAt(0).Selected());
    EXPECT_TRUE(WinMain()->ThSegButtAffLog);
    EXPECT_FALSE(a.TampOpenLog);
    EXPECT_EQ(w->ListBoxLog->RowCount(), 1);
    EXPECT_TRUE(w->PushButtEnregF->Enabled());
    EXPECT_FALSE(w->PushButtLogSync->Enabled());

    // Closing refused during a run latches the request; the run control's permission lets it through.
    a.SyncEnCours = true;
    EXPECT_TRUE(w->Event_CancelClosing(false));
    EXPECT_TRUE(a.TampCloseLog);
    w->TampClose = true;
    w->PopupTailleTextEdFldP->SetSelectedRowIndex(0);
    EXPECT_FALSE(w->Event_CancelClosing(false));
    a.SyncEnCours = false;
    EXPECT_FALSE(a.TampCloseLog);
    EXPECT_EQ(a.WLogTailText, QStringLiteral("--"));
    EXPECT_EQ(a.WLogEncIndex, 0);
    EXPECT_EQ(a.WLogLargCol.split(u',').size(), 8);
    EXPECT_FALSE(WinMain()->SegButtAffLog->SegmentAt(0).Selected());
    EXPECT_FALSE(WinMain()->ThSegButtAffLog);
}

TEST_F(LogOpenCloseTest, BusyInterfaceRefusesWithABeepAndKeysAreSwallowed) {
    Fncts::DrapMenu = false;
    EXPECT_TRUE(w->Event_CancelClosing(false));
    EXPECT_EQ(beeps, 1);
    for (const char16_t key : {u'\t', u'\r', char16_t(3)}) EXPECT_FALSE(w->Event_KeyDown(QString(QChar(key))));
    EXPECT_TRUE(w->Event_KeyDown(QString(QChar(27))));
    EXPECT_TRUE(w->Event_KeyDown(QStringLiteral("a")));
}
