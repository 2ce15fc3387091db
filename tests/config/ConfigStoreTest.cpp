#include "ConfigTestSupport.h"

using Acc = WinMainTestAccess;

// Adding, selecting and deleting keep the 26 arrays aligned, each configuration its own values
// and the batch marks on their configurations.
TEST_F(ConfigFixture, AddSelectDeleteKeepRecordsApart) {
    for (int k = 1; k <= 4; ++k) {
        ShowValues(k);
        Add({QStringLiteral("Conf %1").arg(k)});
        ASSERT_EQ(w->CfLastIndex(), k);
        EXPECT_EQ(w->CfNomConfig[k], QStringLiteral("Conf %1").arg(k));
        EXPECT_FALSE(w->CfBatch[std::size_t(k)]);
        EXPECT_EQ(w->PopupConfig->SelectedRowIndex(), k);
        EXPECT_EQ(Acc::NomDerConfig(*w), QStringLiteral("Conf %1").arg(k));
        ExpectAligned();
    }
    for (int k = 1; k <= 4; ++k) ExpectValues(k, k);
    w->CfBatch[3] = true;

    // Selecting loads the configuration into the controls; the loading is no edit.
    Select(2);
    EXPECT_EQ(w->PopupConfig->SelectedRowIndex(), 2);
    EXPECT_EQ(w->MemMargeTps, 2);
    EXPECT_EQ(r->TextFieldMargeTps->Text(), QStringLiteral("2"));
    EXPECT_EQ(r->RadGrpUseCopy->SelectedIndex(), 2);
    EXPECT_EQ(w->EditFieldIgnorElt->Text(), QStringLiteral("n2:.e2"));
    EXPECT_EQ(Acc::NomDerConfig(*w), QStringLiteral("Conf 2"));

    // Deleting configuration 2 (confirmed): the controls become configuration 0, the popup shows it.
    answers = {0};
    w->PushButtDelConfig_Pressed();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_TRUE(dialogs[0].contains(QStringLiteral("Conf 2")));
    ASSERT_EQ(w->CfLastIndex(), 3);
    ExpectAligned();
    EXPECT_EQ(w->CfNomConfig[2], QStringLiteral("Conf 3"));
    EXPECT_TRUE(w->CfBatch[2]);
    EXPECT_FALSE(w->CfBatch[1]);
    EXPECT_FALSE(w->CfBatch[3]);
    ExpectValues(1, 1);
    ExpectValues(2, 3);
    ExpectValues(3, 4);
    ExpectValues(0, 2);
    EXPECT_EQ(w->PopupConfig->SelectedRowIndex(), 0);
    EXPECT_EQ(Acc::NomDerConfig(*w), QString());
    EXPECT_EQ(w->MemMargeTps, 2);

    // Refused: the cancelled question, and configuration 0.
    Select(1);
    answers = {1};
    w->PushButtDelConfig_Pressed();
    EXPECT_EQ(w->CfLastIndex(), 3);
    Select(0);
    w->PushButtDelConfig_Pressed();
    EXPECT_EQ(w->CfLastIndex(), 3);
    Acc::EffaceReglage(*w, 0);
    EXPECT_EQ(w->CfLastIndex(), 3);
    EXPECT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[0].endsWith(QStringLiteral("This button should be disabled!")));
}

// The store holds at most 100 named configurations; at the limit neither a new nor an existing
// name is taken (one beep).
TEST_F(ConfigFixture, HundredNamedConfigurationsAtMost) {
    ResetStore(99);
    Add({QStringLiteral("Neuve")});
    ASSERT_EQ(w->CfLastIndex(), 100);
    EXPECT_EQ(w->PopupConfig->SelectedRowIndex(), 100);
    EXPECT_EQ(w->PopupConfig->RowCount(), 101);
    ExpectAligned();
    for (const QString& name : {QStringLiteral("Autre"), QStringLiteral("conf 5")}) {
        beeps = 0;
        Add({name});
        EXPECT_EQ(w->CfLastIndex(), 100);
        EXPECT_EQ(beeps, 1);
    }
    EXPECT_TRUE(dialogs.isEmpty());
    ExpectAligned();
}

// A name already used (case ignored) is offered for replacement: Replace stores the settings
// under the name as typed, keeping the batch mark; Start again asks for another name; Cancel
// changes nothing. A second stored configuration of that name is left as it is.
TEST_F(ConfigFixture, ExistingNameIsReplacedOnlyWhenConfirmed) {
    ResetStore(3);
    w->CfNomConfig[1] = QStringLiteral("Maison");
    w->CfNomConfig[2] = QStringLiteral("Travail");
    w->CfNomConfig[3] = QStringLiteral("TRAVAIL");
    w->CfBatch[2] = true;
    Fncts::AinitProg = false;
    w->FairePopupConfig();
    w->PopupConfig->SetSelectedRowIndex(0);
    Fncts::AinitProg = true;

    ShowValues(7);
    answers = {1};
    Add({QStringLiteral("travail")});
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(dialogs.size(), 1);
    EXPECT_EQ(w->CfNomConfig[2], QStringLiteral("Travail"));
    EXPECT_EQ(w->CfMargeTps[2], 0);

    answers = {0};
    Add({QStringLiteral("travail")});
    EXPECT_EQ(w->CfNomConfig[2], QStringLiteral("travail"));
    EXPECT_TRUE(w->CfBatch[2]);
    ExpectValues(2, 7);
    EXPECT_EQ(w->CfNomConfig[3], QStringLiteral("TRAVAIL"));
    EXPECT_EQ(w->PopupConfig->SelectedRowIndex(), 2);
    EXPECT_TRUE(w->PushButtDelConfig->Enabled());
    EXPECT_EQ(w->CfLastIndex(), 3);

    // Start again reopens the dialog; the second name is new and is appended.
    answers = {2};
    Add({QStringLiteral("MAISON"), QStringLiteral("Vacances")});
    EXPECT_EQ(w->CfLastIndex(), 4);
    EXPECT_EQ(w->CfNomConfig[4], QStringLiteral("Vacances"));
    EXPECT_EQ(w->CfNomConfig[1], QStringLiteral("Maison"));

    // The current settings' own name counts as used: Replace stores into configuration 0.
    answers = {0};
    Add({Localisation::Txt_LastConfig().toUpper()});
    EXPECT_EQ(w->CfNomConfig[0], Localisation::Txt_LastConfig().toUpper());
    EXPECT_EQ(w->PopupConfig->SelectedRowIndex(), 0);
    EXPECT_FALSE(w->PushButtDelConfig->Enabled());

    // Cancelled or empty names change nothing.
    const int before = w->CfLastIndex();
    Add({QString()});
    Add({QStringLiteral("")});
    EXPECT_EQ(w->CfLastIndex(), before);
    ExpectAligned();
    EXPECT_TRUE(boxes.isEmpty());
}

// Loading a configuration is no edit: the popup stays on the loaded row. The first edit turns
// it back to row 0 and keeps the name; nothing is written into the store.
TEST_F(ConfigFixture, EditLeavesTheNamedConfiguration) {
    ResetStore(3);
    w->CfMargeTps[3] = 12;
    w->CfDossPackFich[3] = false;
    w->CfDittoNoRsrc[3] = true;
    w->CfUseCopy[3] = 1;
    Select(3);
    EXPECT_EQ(w->PopupConfig->SelectedRowIndex(), 3);
    EXPECT_TRUE(Fncts::AinitProg);
    EXPECT_FALSE(r->CheckBoxDossPack->Value());

    r->CheckBoxDossPack->SetValue(true);  // the user's tick
    EXPECT_EQ(w->PopupConfig->SelectedRowIndex(), 0);
    EXPECT_EQ(WinMainTestAccess::NomDerConfig(*w), QStringLiteral("Conf 3"));
    EXPECT_FALSE(w->CfDossPackFich[3]);
    r->CheckBoxRenomCass->SetValue(false);
    EXPECT_EQ(WinMainTestAccess::NomDerConfig(*w), QStringLiteral("Conf 3"));
    EXPECT_EQ(w->PopupConfig->SelectedRowIndex(), 0);
    EXPECT_TRUE(boxes.isEmpty());
}

// Values of a hand-edited preferences file that have no row select a fallback; the offset's
// mirror always equals what its popup shows.
TEST_F(ConfigFixture, OutOfRangeStoredValuesFallBack) {
    struct Case {
        std::int16_t mode, barOutils, useCopy;
        std::int32_t decHor;
        int modeRow, barRow, copyRow, decRow;
    };
    const Case cases[] = {
        {2, 2, 2, -82800, 2, 2, 2, 0},
        {9, 7, -3, 999999, 0, 0, 0, 23},
        {-1, 3, 5, -82801 - 3600, 0, 0, 0, 23},
        {1, 1, 1, 5400, 1, 1, 1, 25},  // 1.5 h shows as 2 h
        {0, -4, 3, 1799, 0, 0, 0, 23},
    };
    ResetStore(1);
    for (const Case& c : cases) {
        w->CfModeSync[1] = c.mode;
        w->CfBarOutils[1] = c.barOutils;
        w->CfUseCopy[1] = c.useCopy;
        w->CfDecHor[1] = c.decHor;
        Select(0);
        Select(1);
        EXPECT_EQ(w->RadGrpSyncMode->SelectedIndex(), c.modeRow);
        EXPECT_EQ(w->PopupBarOutils->SelectedRowIndex(), c.barRow);
        EXPECT_EQ(r->RadGrpUseCopy->SelectedIndex(), c.copyRow);
        EXPECT_EQ(r->PopupDecHor->SelectedRowIndex(), c.decRow);
        EXPECT_EQ(w->MemDecHor, (c.decRow - 23) * 3600);
        EXPECT_EQ(w->PopupConfig->SelectedRowIndex(), 1);
    }
    // Indexes no caller passes are refused.
    w->ChangeConfig(5);
    w->ChangeConfig(-2);
    Acc::RemplReglage(*w, 7);
    EXPECT_EQ(w->CfLastIndex(), 1);
    EXPECT_TRUE(boxes.isEmpty());
}

// Moving a record keeps every array in step.
TEST_F(ConfigFixture, MoveRowMovesWholeRecords) {
    ResetStore(3);
    w->CfMargeTps[1] = 11;
    w->CfBatch[1] = true;
    w->CfMoveRow(1, 3);
    EXPECT_EQ(w->CfNomConfig[3], QStringLiteral("Conf 1"));
    EXPECT_EQ(w->CfMargeTps[3], 11);
    EXPECT_TRUE(w->CfBatch[3]);
    EXPECT_EQ(w->CfNomConfig[1], QStringLiteral("Conf 2"));
    EXPECT_TRUE(w->CfAligned());
}

// In administrator mode the script copy is warned about at every load and every edit.
TEST_F(ConfigFixture, AdminModeWarnsAboutScriptCopy) {
    ResetStore(1);
    w->CfUseCopy[1] = 2;
    app().LaunchedAdmin = true;
    beeps = 0;
    Select(1);
    w->ChangeConfig(-1);
    EXPECT_EQ(beeps, 2);
    ASSERT_EQ(dialogs.size(), 2);
    EXPECT_EQ(dialogs[0], QStringLiteral("“") + Localisation::RdButtUseFinder() + QStringLiteral("” cause error in Admin mode."));
    EXPECT_EQ(r->RadGrpUseCopy->SelectedIndex(), 2);
}

// A name holding "&" is shown, proposed again and deleted exactly as it was typed, whether the
// popup row came from the add or from a rebuilt popup.
TEST_F(ConfigFixture, AmpersandsInNamesStayAsTyped) {
    const QStringList names = {QStringLiteral("R&D"), QStringLiteral("A && B"), QStringLiteral("&")};
    for (const QString& name : names) Add({name});
    ASSERT_EQ(w->CfLastIndex(), 3);
    Fncts::AinitProg = false;
    w->FairePopupConfig();
    Fncts::AinitProg = true;
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(names[k - 1].toStdString());
        EXPECT_EQ(w->CfNomConfig[k], names[k - 1]);
        EXPECT_EQ(w->PopupConfig->RowTextAt(k), names[k - 1]);
        Select(k);
        EXPECT_EQ(Acc::NomDerConfig(*w), names[k - 1]);
    }

    // The next add proposes the name shown, unchanged.
    QString proposed;
    std::function<void()> answer = [&] {
        class WinNomConfig* d = WinNomConfig();
        if (!d->Visible()) return QTimer::singleShot(0, answer);
        proposed = d->EditFieldNomConfig->Text();
        d->PushButtAnnul_Pressed();
    };
    QTimer::singleShot(0, answer);
    w->PushButtAddConfig_Pressed();
    EXPECT_EQ(proposed, names[2]);
    EXPECT_EQ(w->CfLastIndex(), 3);

    for (int k = 3; k >= 1; --k) {
        Select(k);
        answers = {0};
        w->PushButtDelConfig_Pressed();
        EXPECT_EQ(w->CfLastIndex(), k - 1);
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
}
