#include "ConfigTestSupport.h"

#include <QValidator>

// The offset popup: 47 rows, row r standing for r - 23 hours, both ways.
TEST_F(ConfigFixture, OffsetPopupRowsAndMirror) {
    ASSERT_EQ(r->PopupDecHor->RowCount(), 47);
    const struct {
        int row;
        const char* text;
        std::int32_t seconds;
    } cases[] = {{0, "-23", -82800}, {22, "-1", -3600}, {23, "0", 0}, {24, "+1", 3600}, {46, "+23", 82800}};
    ResetStore(1);
    Select(1);
    for (const auto& c : cases) {
        EXPECT_EQ(r->PopupDecHor->RowTextAt(c.row), QString::fromUtf8(c.text));
        r->PopupDecHor->SetSelectedRowIndex(c.row);
        EXPECT_EQ(w->MemDecHor, c.seconds) << c.row;
        EXPECT_EQ(WinRegl::RowForDecHor(c.seconds), c.row);
    }
    EXPECT_EQ(w->PopupConfig->SelectedRowIndex(), 0);  // the first change was an edit
    EXPECT_EQ(WinRegl::RowForDecHor(24 * 3600), -1);
}

// The margin field takes up to five digits and keeps a margin of 0 to 65535.
TEST_F(ConfigFixture, MarginRule) {
    QString probe = QStringLiteral("12a");
    int pos = 0;
    ASSERT_NE(r->TextFieldMargeTps->validator(), nullptr);
    EXPECT_EQ(r->TextFieldMargeTps->validator()->validate(probe, pos), QValidator::Invalid);
    probe = QStringLiteral("123456");
    EXPECT_EQ(r->TextFieldMargeTps->validator()->validate(probe, pos), QValidator::Invalid);
    probe = QStringLiteral("99999");
    EXPECT_EQ(r->TextFieldMargeTps->validator()->validate(probe, pos), QValidator::Acceptable);

    const struct {
        const char* typed;
        const char* shown;
        int margin;
        int beeps;
    } cases[] = {{"007", "7", 7, 0}, {"", "0", 0, 0},         {"0", "0", 0, 0},
                 {"65535", "65535", 65535, 0}, {"65536", "65535", 65535, 1}, {"99999", "65535", 65535, 1},
                 {"12", "12", 12, 0}};
    for (const auto& c : cases) {
        beeps = 0;
        r->TextFieldMargeTps->SetText(QString::fromUtf8(c.typed));
        EXPECT_EQ(r->TextFieldMargeTps->Text(), QString::fromUtf8(c.shown)) << c.typed;
        EXPECT_EQ(w->MemMargeTps, c.margin) << c.typed;
        EXPECT_EQ(beeps, c.beeps) << c.typed;
    }
    // Written by the program, the field changes no mirror.
    Fncts::AinitProg = false;
    r->TextFieldMargeTps->SetText(QStringLiteral("300"));
    Fncts::AinitProg = true;
    EXPECT_EQ(w->MemMargeTps, 12);
}

// The resource-fork choice is an edit only while the shell copy is chosen.
TEST_F(ConfigFixture, ResourceForkChoiceCountsOnlyForShellCopy) {
    ResetStore(1);
    for (int method : {0, 2, 1}) {
        w->CfUseCopy[1] = std::int16_t(method);
        Select(0);
        Select(1);
        r->CheckBoxDittoNoRsrc->SetValue(!r->CheckBoxDittoNoRsrc->Value());
        EXPECT_EQ(w->PopupConfig->SelectedRowIndex(), method == 1 ? 0 : 1) << method;
    }
}

// The defaults test: the copy method itself never counts; the resource-fork choice counts with
// `all` or for the shell copy.
TEST_F(ConfigFixture, DefaultsTest) {
    const struct {
        int marge, decHor;
        bool pack, ext, renom;
        int method;
        bool ditto, some, all;
    } cases[] = {
        {0, 0, true, false, true, 0, false, false, false}, {0, 0, true, false, true, 2, false, false, false},
        {0, 0, true, false, true, 0, true, false, true},   {0, 0, true, false, true, 2, true, false, true},
        {0, 0, true, false, true, 1, true, true, true},    {5, 0, true, false, true, 0, false, true, true},
        {0, 3600, true, false, true, 0, false, true, true}, {0, 0, false, false, true, 0, false, true, true},
        {0, 0, true, true, true, 0, false, true, true},    {0, 0, true, false, false, 0, false, true, true},
    };
    Fncts::AinitProg = false;
    for (const auto& c : cases) {
        w->MemMargeTps = std::uint16_t(c.marge);
        w->MemDecHor = c.decHor;
        r->CheckBoxDossPack->SetValue(c.pack);
        r->CheckBoxDossExtFich->SetValue(c.ext);
        r->CheckBoxRenomCass->SetValue(c.renom);
        r->RadGrpUseCopy->SetSelectedIndex(c.method);
        r->CheckBoxDittoNoRsrc->SetValue(c.ditto);
        EXPECT_EQ(r->VrifReglDef(false), c.some) << (&c - cases);
        EXPECT_EQ(r->VrifReglDef(true), c.all) << (&c - cases);
    }
    Fncts::AinitProg = true;
}

// The defaults button restores every default; it leaves the named configuration only when the
// defaults test found something to reset.
TEST_F(ConfigFixture, DefaultsButton) {
    ResetStore(2);
    w->CfUseCopy[1] = 2;
    w->CfMargeTps[2] = 10;
    w->CfDecHor[2] = -7200;
    w->CfRenomCass[2] = false;
    for (int k : {1, 2}) {
        Select(k);
        r->PushButtReglDef_Pressed();
        EXPECT_EQ(w->PopupConfig->SelectedRowIndex(), k == 1 ? 1 : 0) << k;
        EXPECT_EQ(r->TextFieldMargeTps->Text(), QStringLiteral("0"));
        EXPECT_EQ(w->MemMargeTps, 0);
        EXPECT_EQ(w->MemDecHor, 0);
        EXPECT_EQ(r->PopupDecHor->SelectedRowIndex(), 23);
        EXPECT_TRUE(r->CheckBoxDossPack->Value());
        EXPECT_FALSE(r->CheckBoxDossExtFich->Value());
        EXPECT_TRUE(r->CheckBoxRenomCass->Value());
        EXPECT_EQ(r->RadGrpUseCopy->SelectedIndex(), 0);
        EXPECT_FALSE(r->CheckBoxDittoNoRsrc->Value());
        EXPECT_TRUE(Fncts::AinitProg);
    }
}

// The "!" on the settings toggle follows the defaults test, and is removed while the window shows.
TEST_F(ConfigFixture, DefaultsAlertMark) {
    DesktopSegmentedButton::Segment seg = w->SegButtAffRegl->SegmentAt(0);
    const QString caption = seg.Caption();
    ResetStore(1);
    w->CfMargeTps[1] = 3;
    Select(1);
    EXPECT_EQ(seg.Caption(), caption.left(1) + QStringLiteral("!"));
    WinMainTestAccess::VrifAlertReglDef(*w, true, true);
    EXPECT_EQ(seg.Caption(), caption.left(1));
    WinMainTestAccess::VrifAlertReglDef(*w, true, true);
    EXPECT_EQ(seg.Caption(), caption.left(1));
    Select(0);
    EXPECT_EQ(seg.Caption(), caption.left(1));
    seg.SetCaption(caption);
}

// Keys: Tab is left to the focus chain, every other key is taken; a close request of the user
// hides the window and turns the main window's toggle off.
TEST_F(ConfigFixture, KeysAndCloseRequest) {
    EXPECT_FALSE(r->Event_KeyDown(QString(QChar(9))));
    EXPECT_TRUE(r->Event_KeyDown(QString(QChar(27))));
    EXPECT_TRUE(r->Event_KeyDown(QStringLiteral("a")));

    DesktopSegmentedButton::Segment seg = w->SegButtAffRegl->SegmentAt(0);
    seg.SetSelected(true);
    r->Show();
    ASSERT_TRUE(r->Visible());
    EXPECT_FALSE(r->Close());
    EXPECT_FALSE(r->Visible());
    EXPECT_FALSE(seg.Selected());
    EXPECT_EQ(WinRegl(), r);
}

// Placement: a window whose title bar would leave the top of the screen comes down until it
// shows, one past the left edge comes back to it, and the position is recorded; following the
// main window keeps the recorded offset.
TEST_F(ConfigFixture, PlacementBesideTheMainWindow) {
    Fncts::AinitProg = false;
    const QRect screen = Fncts::EcranDispo();
    r->SetLeft(100);
    r->SetTop(screen.top() + 10);
    r->RePosFenetr(false, false);
    EXPECT_EQ(r->Top() - Fncts::Cadre(r).top(), screen.top());
    r->SetLeft(-5);
    r->SetTop(100);
    r->RePosFenetr(false, false);
    EXPECT_EQ(r->Left() - Fncts::Cadre(r).left(), screen.left());
    EXPECT_EQ(r->Top(), 100);
    r->SetTop(200);
    r->RePosFenetr(false, false);  // a move inside the screen stays where it is
    EXPECT_EQ(r->Top(), 200);
    const int dy = r->Top() - w->Top();
    r->SetTop(400);
    r->RePosFenetr(true, false);
    EXPECT_EQ(r->Top(), w->Top() + dy);
    Fncts::AinitProg = true;
}
