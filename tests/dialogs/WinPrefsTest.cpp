#include "DialogsTestSupport.h"

#include "batch/WinBatch.h"
#include "framework/DesktopButton.h"
#include "framework/DesktopCheckBox.h"
#include "framework/DesktopGroupBox.h"
#include "framework/DesktopLabel.h"
#include "framework/DesktopListBox.h"
#include "framework/DesktopMenuItem.h"
#include "framework/DesktopPopupMenu.h"
#include "framework/DesktopRadioGroup.h"
#include "framework/DesktopSegmentedButton.h"
#include "framework/DesktopSlider.h"
#include "framework/DesktopTextField.h"
#include "log/WinLog.h"

#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace {

class PrefsWindowTest : public DialogsFixture {
protected:
    class WinPrefs* p = nullptr;

    // The window as a build with an update check shows it.
    void SetUp() override {
        DialogsFixture::SetUp();
        App::SetAddressesForTests(QString(), QString(), QStringLiteral("https://example.org/v/Velutra_V.txt"));
    }
    void Open() {
        p = WinPrefs();
        p->Show();
        beeps = 0;
    }
    void TearDown() override {
        if (p && !p->HasClosed()) p->PushButtAnnuler_Pressed();
        App::ResetAddressesForTests();
        DialogsFixture::TearDown();
    }
    // The ten check boxes, in the order of the targets they commit to.
    std::vector<DesktopCheckBox*> Boxes() const {
        return {p->CheckBoxAutoUpdt,  p->CheckBoxAffHlpTg,    p->CheckBoxOuvLogLch,    p->CheckBoxOuvLogApS,
                p->CheckBoxExtAliasLnk, p->CheckBoxAlertReglDef, p->CheckBoxRelPathLog, p->CheckBoxCoulListLog,
                p->CheckBoxSfCopiDel, p->CheckBoxHighCpu};
    }
    static void Press(QWidget* w, int key) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
};

// Built, not yet opened: the design values are in place and no handler has run.
TEST_F(PrefsWindowTest, ControlsAsDesigned) {
    p = new class WinPrefs;
    EXPECT_EQ(p->Width(), 430);
    EXPECT_EQ(p->Height(), 639);
    EXPECT_EQ(p->Title(), Localisation::WinPref_Title());
    EXPECT_EQ(p->Controls().size(), 25u);
    for (DesktopCheckBox* b : Boxes()) EXPECT_FALSE(b->Value()) << b->Name().toStdString();
    EXPECT_FALSE(p->CheckBoxHighCpu->Enabled());
    EXPECT_FALSE(p->LabBlockUI(0)->Visible());
    EXPECT_EQ(p->LabBlockUISet.size(), 1u);
    EXPECT_EQ(p->LabBlockUI(1), nullptr);  // members the set does not hold are Nil
    EXPECT_EQ(p->LabBlockUI(-1), nullptr);
    EXPECT_EQ(p->PopupDelTrash->RowCount(), 3);
    EXPECT_EQ(p->PopupDelTrash->SelectedRowIndex(), 0);
    EXPECT_EQ(p->PopupDelTrash->RowTextAt(0), Localisation::DelTrashRows()[0]);
    EXPECT_EQ(p->RadGrpAmovTrash->Count(), 4);
    EXPECT_EQ(p->RadGrpAmovTrash->SelectedIndex(), 0);
    EXPECT_EQ(p->SliderVol->Value(), 80);
    EXPECT_EQ(p->SliderVol->Tooltip(), QStringLiteral("80"));
    EXPECT_EQ(p->SliderVol->LineStep(), 1);
    EXPECT_EQ(p->SliderVol->PageStep(), 20);
    EXPECT_EQ(p->TextFieldNomHistTrash->Text(), QStringLiteral("??????"));
    EXPECT_EQ(p->TextFieldTimeOutCopy->Text(), QStringLiteral("88888"));
    for (DesktopPopupMenu* f : {p->PopupLstBxFontNom, p->PopupLstBxFontTaille, p->PopupLstBxFontHaut})
        EXPECT_EQ(f->RowCount(), 1);
    // Inside the group box, still at window coordinates.
    EXPECT_EQ(p->TextFieldNomHistTrash->Left(), 160);
    EXPECT_EQ(p->TextFieldNomHistTrash->Top(), 256);
    EXPECT_EQ(p->PushButtOk->Left(), 341);
    EXPECT_EQ(p->PushButtOk->Top(), 599);
    EXPECT_TRUE(p->PushButtOk->Default());
    EXPECT_TRUE(p->PushButtAnnuler->Cancel());
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(dialogs.isEmpty());
    p->CloseWithoutAsking();
    p = nullptr;
}

// Tab follows the design's tab indexes, not the layout.
TEST_F(PrefsWindowTest, TabOrder) {
    Open();
    const QWidget* expected[] = {p->CheckBoxAutoUpdt, p->CheckBoxAffHlpTg, p->CheckBoxOuvLogLch, p->CheckBoxOuvLogApS,
                                 p->CheckBoxRelPathLog, p->CheckBoxCoulListLog, p->TextFieldTimeOutCopy,
                                 p->CheckBoxAlertReglDef, p->PushButtAnnuler, p->PushButtOk, p->PopupDelTrash};
    QWidget* w = p->CheckBoxAutoUpdt;
    for (size_t i = 1; i < std::size(expected); ++i) {
        do {
            w = w->nextInFocusChain();
        } while (w->focusPolicy() == Qt::NoFocus || !w->isEnabled());
        EXPECT_EQ(w, expected[i]) << i;
    }
}

TEST_F(PrefsWindowTest, Placement) {
    const struct {
        int mainLeft, mainWidth, screen, left;
    } cases[] = {
        {100, 520, 1920, 145},   // centred
        {100, 521, 1920, 145},   // odd difference: the half pixel goes
        {-400, 520, 1920, 0},    // main window partly off the left edge
        {1700, 520, 1920, 1490}, // near the right edge
        {2500, 800, 1920, 1490}, // on a second screen to the right
    };
    for (const auto& c : cases)
        EXPECT_EQ(WinPrefs::PlaceLeft(c.mainLeft, c.mainWidth, 430, c.screen), c.left) << c.mainLeft;

    class WinMain* m = WinMain();
    Open();
    EXPECT_EQ(p->Top(), m->Top() + 30);
    EXPECT_EQ(p->Left(), WinPrefs::PlaceLeft(m->Left(), m->Width(), 430,
                                             QGuiApplication::screens().first()->geometry().width()));
}

// Opening shows the stored preferences and holds the interface; a close request other than
// OK and Cancel gives one beep and leaves everything as it was.
TEST_F(PrefsWindowTest, OpeningAndRefusedClose) {
    App& a = app();
    a.ExtAliasLnk = QStringLiteral("\t");
    a.IndDelTrash = 0;
    a.IndAmovTrash = 2;
    a.NomDossHistTrash = QStringLiteral("Corbeille (vieux)");
    a.TimeOutCopy = 65535;
    a.DefVolSon(35, true);
    a.AppNapHighCpu = true;
    Fncts::DrapMenu = true;
    Open();
    EXPECT_FALSE(p->CheckBoxExtAliasLnk->Value());
    EXPECT_FALSE(p->RadGrpAmovTrash->Enabled());
    EXPECT_EQ(p->RadGrpAmovTrash->SelectedIndex(), 2);
    EXPECT_EQ(p->RadGrpAmovTrash->CaptionAt(3), Localisation::RdButtAmovTrash3());
    EXPECT_EQ(p->TextFieldNomHistTrash->Text(), QStringLiteral("Corbeille (vieux)"));
    EXPECT_EQ(p->TextFieldTimeOutCopy->Text(), QStringLiteral("65535"));
    EXPECT_EQ(p->SliderVol->Value(), 35);
    EXPECT_TRUE(p->CheckBoxHighCpu->Enabled());
    EXPECT_TRUE(p->CheckBoxHighCpu->Value());
    ASSERT_NE(p->LabBlockUI(1), nullptr);
    EXPECT_EQ(p->LabBlockUI(1)->Name(), QStringLiteral("LabBlockUI1"));
    EXPECT_EQ(p->LabBlockUI(2), nullptr);
    EXPECT_TRUE(p->InitWinPref);
    EXPECT_FALSE(Fncts::DrapMenu);

    p->PopupDelTrash->SetSelectedRowIndex(1);
    EXPECT_TRUE(p->RadGrpAmovTrash->Enabled());

    EXPECT_FALSE(p->Close());
    EXPECT_TRUE(p->CancelClosing(true));
    EXPECT_EQ(beeps, 2);
    EXPECT_TRUE(p->Visible());
    EXPECT_FALSE(Fncts::DrapMenu);
    EXPECT_EQ(WinPrefs(), p);

    Press(p, Qt::Key_Escape);  // Cancel
    EXPECT_TRUE(p->HasClosed());
    EXPECT_TRUE(Fncts::DrapMenu);
    EXPECT_EQ(beeps, 2);
    class WinPrefs* next = WinPrefs();  // a fresh window for the next opening
    EXPECT_NE(next, p);
    next->CloseWithoutAsking();
    p = nullptr;
}

// The Preferences command shows the window modally and returns once OK has closed it.
TEST_F(PrefsWindowTest, PreferencesCommandShowsItModally) {
    Fncts::DrapMenu = true;
    App::MenuItem(QStringLiteral("ApplePrefs"))->SetEnabled(true);
    bool heldWhileOpen = false;
    QPointer<class WinPrefs> shown;
    QTimer::singleShot(0, [&] {
        shown = WinPrefs();
        heldWhileOpen = !Fncts::DrapMenu && shown->Visible();
        shown->PushButtOk_Pressed();
    });
    EXPECT_TRUE(app()._ApplePrefs_Action());
    EXPECT_TRUE(heldWhileOpen);
    EXPECT_TRUE(!shown || shown->HasClosed());
    EXPECT_TRUE(Fncts::DrapMenu);
}

// Every control changed, then OK: the eighteen targets take the new values, and they come
// back from the preferences file after a save and a new reading.
TEST_F(PrefsWindowTest, OkCommitsEveryControlAndTheyOutliveARelaunch) {
    testsupport::TempDir dir;
    const FolderItem oldData = Fncts::DossierPref;
    Fncts::DossierPref = FolderItem(dir.qpath());
    Fncts::TabFontNoms = {QStringLiteral("⍯System"), QStringLiteral("⌸Mono A"), QStringLiteral("⍯Sans B")};
    App& a = app();
    a.IndLstBxFont = {0, 0, 0};
    a.ExtAliasLnk = QStringLiteral(".lnk");
    a.IndDelTrash = 1;
    a.IndAmovTrash = 3;
    a.NomDossHistTrash = QStringLiteral("VLT_Hist_Trash");
    a.TimeOutCopy = 240;
    a.DefVolSon(80, true);
    Fncts::DrapMenu = true;
    Open();
    for (DesktopCheckBox* b : Boxes()) b->SetValue(!b->Value());
    const std::vector<bool> ticked = [&] {
        std::vector<bool> v;
        for (DesktopCheckBox* b : Boxes()) v.push_back(b->Value());
        return v;
    }();
    p->PopupDelTrash->SetSelectedRowIndex(2);  // disables the removable-disk choice, which is still stored
    p->RadGrpAmovTrash->SetSelectedIndex(1);
    // A composed character pasted in its decomposed form is stored composed.
    p->TextFieldNomHistTrash->SetText(QStringLiteral("Hist =") + QChar(0x0338));
    p->TextFieldTimeOutCopy->SetText(QStringLiteral("0090"));
    p->SliderVol->SetValue(35);
    p->PopupLstBxFontNom->SetSelectedRowIndex(3);
    p->PopupLstBxFontTaille->SetSelectedRowIndex(5);
    p->PopupLstBxFontHaut->SetSelectedRowIndex(2);
    EXPECT_EQ(beeps, 0);
    Press(p, Qt::Key_Return);  // OK
    ASSERT_TRUE(p->HasClosed());
    p = nullptr;
    EXPECT_TRUE(Fncts::DrapMenu);

    const PrefsSnapshot after = PrefsSnapshot::Take();
    EXPECT_EQ(after.autoUpdt, ticked[0]);
    EXPECT_EQ(after.helpTags, ticked[1]);
    EXPECT_EQ(after.ouvLch, ticked[2]);
    EXPECT_EQ(after.ouvApS, ticked[3]);
    EXPECT_EQ(after.extAlias, QStringLiteral("\t"));
    EXPECT_EQ(after.alert, ticked[5]);
    EXPECT_EQ(after.relPath, ticked[6]);
    EXPECT_EQ(after.coul, ticked[7]);
    EXPECT_EQ(after.sfCopi, ticked[8]);
    EXPECT_EQ(after.highCpu, ticked[9]);
    EXPECT_EQ(after.delTrash, 2);
    EXPECT_EQ(after.amovTrash, 1);
    EXPECT_EQ(after.nomHist, QStringLiteral("Hist ≠"));
    EXPECT_EQ(after.timeOut, 90);
    EXPECT_EQ(after.volume, 35);
    EXPECT_EQ(after.font, (std::vector<std::int16_t>{2, 5, 2}));

    // Quit and launch again: what the save wrote is what the reading gives.
    // The batch time as the start-up leaves it (the test program's batch window has none).
    QStringList hms;
    for (int k = 0; k < 3; ++k) {
        auto* f = AppWindows().WinBatch()->Find<DesktopTextField>(QStringLiteral("TextFieldHrMnSc"), k);
        hms << f->Text();
        f->SetText(QStringLiteral("12"));
    }
    app().PrefsSauver(false);
    PrefsSnapshot other = saved;
    other.fontNames = {QStringLiteral("⍯System")};
    other.Put();
    class WinMain* w = WinMain();
    while (w->CfLastIndex() >= 0) w->CfRemoveAt(w->CfLastIndex());
    w->TabSymb.clear();
    const bool ainit = Fncts::AinitProg;
    Fncts::AinitProg = false;
    app().PrefsCharger();
    Fncts::AinitProg = ainit;
    Fncts::DossierPref = oldData;
    for (int k = 0; k < 3; ++k)
        AppWindows().WinBatch()->Find<DesktopTextField>(QStringLiteral("TextFieldHrMnSc"), k)->SetText(hms[k]);
    Fncts::ResetFontCacheMemory();
    EXPECT_EQ(PrefsSnapshot::Take(), after);
    boxes.removeIf([](const QString& b) { return b.contains(QStringLiteral("CtrlFenetrOuv")); });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

// Cancel, whatever was changed, leaves every preference as it was.
TEST_F(PrefsWindowTest, CancelChangesNothing) {
    Fncts::TabFontNoms = {QStringLiteral("⍯System"), QStringLiteral("⌸Mono A")};
    app().IndLstBxFont = {1, 0, 0};
    const PrefsSnapshot before = PrefsSnapshot::Take();
    Open();
    for (DesktopCheckBox* b : Boxes()) b->SetValue(!b->Value());
    p->PopupDelTrash->SetSelectedRowIndex((p->PopupDelTrash->SelectedRowIndex() + 1) % 3);
    p->RadGrpAmovTrash->SetSelectedIndex((p->RadGrpAmovTrash->SelectedIndex() + 1) % 4);
    p->TextFieldNomHistTrash->SetText(QStringLiteral("Autre"));
    p->TextFieldTimeOutCopy->SetText(QStringLiteral("12"));
    p->SliderVol->SetValue(3);
    p->PopupLstBxFontNom->SetSelectedRowIndex(1);
    p->PopupLstBxFontTaille->SetSelectedRowIndex(4);
    p->PushButtAnnuler_Pressed();
    p = nullptr;
    EXPECT_EQ(PrefsSnapshot::Take(), before);
}

// Refused names: one beep, a dialog that names the refused character (or the length rule), the
// last accepted name back in full.
TEST_F(PrefsWindowTest, HistoryFolderNameGuard) {
    app().NomDossHistTrash = QStringLiteral("Hist");
    Open();
    const QString mark = Localisation::InsertionMark();
    const QString length = Localisation::Txt_NomHistLongueur().replace(mark, QStringLiteral("30"));
    const auto character = [&mark](const QString& c) { return Localisation::Txt_NomHistCar().replace(mark, c); };
    EXPECT_EQ(App::CarsNomTrash().size(), 143);  // what names may hold
    const QString thirty(30, u'x');
    p->TextFieldNomHistTrash->SetText(thirty);
    EXPECT_EQ(beeps, 0);
    struct Case {
        QString bad, explanation;
    };
    for (const Case& c : {Case{QStringLiteral("x."), character(QStringLiteral("."))},
                          Case{QStringLiteral("a/b"), character(QStringLiteral("/"))},
                          Case{QStringLiteral("a:b"), character(QStringLiteral(":"))},
                          Case{QStringLiteral("é"), character(QStringLiteral("é"))},
                          Case{QStringLiteral("a\U0001F600"), character(QStringLiteral("\U0001F600"))},
                          Case{thirty + u'y', length}, Case{QStringLiteral("   "), length}, Case{QString(), length}}) {
        SCOPED_TRACE(c.bad.toStdString());
        beeps = 0;
        dialogs.clear();
        explanations.clear();
        p->TextFieldNomHistTrash->SetText(c.bad);
        EXPECT_EQ(p->TextFieldNomHistTrash->Text(), thirty);
        EXPECT_EQ(beeps, 1);
        ASSERT_EQ(dialogs.size(), 1);
        EXPECT_EQ(dialogs[0], Localisation::Txt_NomHistRefuse());
        EXPECT_EQ(explanations[0], c.explanation);
    }
    beeps = 0;
    p->TextFieldNomHistTrash->SetText(QStringLiteral(" a "));
    EXPECT_EQ(beeps, 0);
    p->PushButtOk_Pressed();
    p = nullptr;
    EXPECT_EQ(app().NomDossHistTrash, QStringLiteral(" a "));
}

// The session ends while the refusal of a name is on screen, and the logout is then cancelled:
// once the message is closed the interface is free again, its menus on.
TEST_F(PrefsWindowTest, SessionEndUnderTheNameRefusalFreesTheInterface) {
    FinSession::SetSauverForTests([] {});
    Fncts::DrapMenu = true;
    app().NomDossHistTrash = QStringLiteral("Hist");
    Open();
    MessageDialog::SetTestResponder([this](const MessageDialog& d) {
        dialogs << d.Message();
        FinSession::Declencher();  // the session ends under the message
        return 0;                  // the logout cancelled, the user closes the message
    });
    p->TextFieldNomHistTrash->SetText(QStringLiteral("a/b"));
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_TRUE(p->HasClosed());
    p = nullptr;
    EXPECT_TRUE(Fncts::DrapMenu);
    EXPECT_FALSE(Fncts::DrapDiagBox);
    EXPECT_EQ(app().NomDossHistTrash, QStringLiteral("Hist"));
    app().Event_MenuBarSelected();
    for (const char* item : {"ApplePrefs", "AppleApropos", "AideAide", "FichierChDossS", "FichierChDossC"})
        EXPECT_TRUE(App::MenuItem(QString::fromLatin1(item))->Enabled()) << item;
}

// A build without an update address offers no automatic check: the box is off, disabled and
// says why, and OK keeps the stored choice, which a build with the address shows again.
TEST_F(PrefsWindowTest, AutomaticCheckOnlyWithAnUpdateAddress) {
    Fncts::AffHelpTag = true;
    app().AutoCheckUpdt = true;
    const QString address = App::VersionFileAddress();
    App::SetAddressesForTests(QString(), QString(), QString());
    Open();
    EXPECT_FALSE(p->CheckBoxAutoUpdt->Value());
    EXPECT_FALSE(p->CheckBoxAutoUpdt->Enabled());
    EXPECT_EQ(p->CheckBoxAutoUpdt->Tooltip(), Localisation::VMaJ_Indispo_HT());
    p->PushButtOk_Pressed();
    EXPECT_TRUE(app().AutoCheckUpdt);
    App::SetAddressesForTests(QString(), QString(), address);
    Open();
    EXPECT_TRUE(p->CheckBoxAutoUpdt->Value());
    EXPECT_TRUE(p->CheckBoxAutoUpdt->Enabled());
    EXPECT_TRUE(p->CheckBoxAutoUpdt->Tooltip().isEmpty());
}

TEST_F(PrefsWindowTest, CopyTimeOutGuard) {
    app().TimeOutCopy = 300;
    Open();
    const struct {
        const char* typed;
        const char* shown;
        int beeps;
    } cases[] = {
        {"0", "300", 1},     {"00", "300", 1},       {"", "300", 1},         {"007", "7", 0},
        {"65535", "65535", 0}, {"65536", "65535", 1}, {"999999", "65535", 1}, {"12", "12", 0},
        {"0", "300", 1},  // the stored value, not the last one typed
    };
    for (const auto& c : cases) {
        beeps = 0;
        p->TextFieldTimeOutCopy->SetText(QString::fromLatin1(c.typed));
        EXPECT_EQ(p->TextFieldTimeOutCopy->Text(), QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_EQ(beeps, c.beeps) << c.typed;
    }
    // Digits only, six at most.
    p->TextFieldTimeOutCopy->SetText(QStringLiteral("12"));
    p->TextFieldTimeOutCopy->setFocus();
    p->TextFieldTimeOutCopy->setCursorPosition(2);
    for (int key : {int(Qt::Key_A), int(Qt::Key_3), int(Qt::Key_4), int(Qt::Key_5), int(Qt::Key_6), int(Qt::Key_7)}) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_A ? QStringLiteral("a") : QString(QChar(key)));
        QApplication::sendEvent(p->TextFieldTimeOutCopy, &e);
    }
    EXPECT_EQ(p->TextFieldTimeOutCopy->Text(), QStringLiteral("65535"));  // 123456 is too large
    p->PushButtAnnuler_Pressed();

    // A stored time-out of 0 is never shown nor committed: the default stands in for it.
    app().TimeOutCopy = 0;
    Open();
    EXPECT_EQ(p->TextFieldTimeOutCopy->Text(), QStringLiteral("240"));
    p->TextFieldTimeOutCopy->SetText(QStringLiteral("0"));
    EXPECT_EQ(p->TextFieldTimeOutCopy->Text(), QStringLiteral("240"));
    EXPECT_EQ(beeps, 1);
    p->PushButtOk_Pressed();
    p = nullptr;
    EXPECT_EQ(app().TimeOutCopy, 240);
}

// The help-tag box previews on this window only; OK hands the choice to the other windows.
TEST_F(PrefsWindowTest, HelpTagsPreviewThenPropagate) {
    Fncts::AffHelpTag = true;
    class WinMain* m = WinMain();
    m->AffMasqHelpTag(QString(), QString());
    const QString mainTag = m->CheckBoxMngInv->Tooltip();
    ASSERT_FALSE(mainTag.isEmpty());
    Open();
    EXPECT_EQ(p->CheckBoxSfCopiDel->Tooltip(), Localisation::ChBoxSfCopiDel_HT());
    p->CheckBoxAffHlpTg->SetValue(false);
    EXPECT_TRUE(p->CheckBoxSfCopiDel->Tooltip().isEmpty());
    EXPECT_TRUE(Fncts::AffHelpTag);
    EXPECT_EQ(m->CheckBoxMngInv->Tooltip(), mainTag);
    p->SliderVol->SetValue(42);
    EXPECT_EQ(p->SliderVol->Tooltip(), QStringLiteral("42"));  // shown even with the tags hidden
    p->CheckBoxAffHlpTg->SetValue(true);
    EXPECT_EQ(p->SliderVol->Tooltip(), QStringLiteral("42"));
    p->CheckBoxAffHlpTg->SetValue(false);

    // The batch window follows too, hidden as it is.
    class WinBatch* batch = WinBatch();
    batch->AffMasqHelpTag(QString(), QString());
    ASSERT_EQ(batch->PushButtBatchSync->Tooltip(), Localisation::SyncBatch_HT());
    p->PushButtOk_Pressed();
    p = nullptr;
    EXPECT_FALSE(Fncts::AffHelpTag);
    EXPECT_TRUE(m->CheckBoxMngInv->Tooltip().isEmpty());
    EXPECT_TRUE(batch->PushButtBatchSync->Tooltip().isEmpty());

    Fncts::AffHelpTag = true;
    m->AffMasqHelpTag(QString(), QString());
    batch->AffMasqHelpTag(QString(), QString());
    EXPECT_EQ(m->CheckBoxMngInv->Tooltip(), mainTag);
}

// OK reaches the log window only while it is shown: a closed one is never created for it.
TEST_F(PrefsWindowTest, OkTouchesTheLogWindowOnlyWhenShown) {
    const auto logWindows = [] {
        int n = 0;
        for (int i = 0; i < DesktopApplication::WindowCount(); ++i)
            n += dynamic_cast<class WinLog*>(DesktopApplication::WindowAt(i)) != nullptr;
        return n;
    };
    class WinMain* m = WinMain();
    ASSERT_FALSE(m->SegButtAffLog->SegmentAt(0).Selected());
    ASSERT_EQ(logWindows(), 0);
    Fncts::AffHelpTag = true;
    Open();
    p->CheckBoxAffHlpTg->SetValue(false);
    p->CheckBoxCoulListLog->SetValue(!app().CoulDsListLog);
    p->PopupLstBxFontTaille->SetSelectedRowIndex(4);
    p->PushButtOk_Pressed();
    EXPECT_EQ(logWindows(), 0);

    class WinLog* log = WinLog();
    log->Show();
    ASSERT_TRUE(m->SegButtAffLog->SegmentAt(0).Selected());
    log->ListBoxLog->SetEnabled(false);
    EXPECT_TRUE(log->PushButtCheck->Tooltip().isEmpty());
    Open();
    p->CheckBoxAffHlpTg->SetValue(true);
    p->CheckBoxCoulListLog->SetValue(!app().CoulDsListLog);
    p->PushButtOk_Pressed();
    p = nullptr;
    EXPECT_EQ(log->PushButtCheck->Tooltip(), Localisation::Btn_Check_HT());
    EXPECT_TRUE(log->ListBoxLog->Enabled());
    log->Close();
}

// The refresh row measures the installed fonts once, keeps the stored font and previews it on
// the shown log list; another font chosen is previewed, and Cancel puts the stored one back.
TEST_F(PrefsWindowTest, FontChoiceRefreshAndPreview) {
    int measured = 0;
    Fncts::SetFontFamiliesSource([&] {
        ++measured;
        return QStringList{QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Sans Mono")};
    });
    Fncts::TabFontNoms = {QStringLiteral("⍯System"), QStringLiteral("⍯DejaVu Sans Mono")};
    app().IndLstBxFont = {1, 0, 0};
    class WinMain* m = WinMain();
    m->SegButtAffLog->SegmentAt(0).SetSelected(true);
    class WinLog* log = WinLog();
    log->Show();
    Open();
    EXPECT_EQ(measured, 0);
    EXPECT_EQ(p->PopupLstBxFontNom->RowCount(), 3);
    EXPECT_EQ(p->PopupLstBxFontNom->RowTextAt(0), Localisation::Btn_Refresh());
    EXPECT_EQ(p->PopupLstBxFontNom->SelectedRowIndex(), 2);
    // The proportional mark of the stored entries is not shown, and the desktop's font is named in words.
    EXPECT_EQ(p->PopupLstBxFontNom->RowTextAt(1), Localisation::PopupFontSysteme());
    EXPECT_EQ(p->PopupLstBxFontNom->RowTextAt(2), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(p->PopupLstBxFontTaille->RowTextAt(0), QStringLiteral("--"));
    EXPECT_EQ(p->PopupLstBxFontTaille->RowCount(), 12);
    EXPECT_EQ(p->PopupLstBxFontHaut->RowCount(), 7);

    p->PopupLstBxFontTaille->SetSelectedRowIndex(7);  // "12"
    p->PopupLstBxFontHaut->SetSelectedRowIndex(6);    // "+6"
    EXPECT_EQ(log->ListBoxLog->FontName(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(log->ListBoxLog->FontSize(), 12);
    p->PopupLstBxFontNom->SetSelectedRowIndex(0);  // refresh
    EXPECT_EQ(measured, 1);
    EXPECT_EQ(Fncts::TabFontNoms.size(), 3);
    EXPECT_EQ(Fncts::TabFontNoms[0].mid(1), QStringLiteral("System"));
    int mono = -1;
    for (int i = 0; i < Fncts::TabFontNoms.size(); ++i)
        if (Fncts::TabFontNoms[i].mid(1) == QStringLiteral("DejaVu Sans Mono")) mono = i;
    ASSERT_GT(mono, 0);
    EXPECT_EQ(app().IndLstBxFont[0], mono);
    EXPECT_EQ(p->PopupLstBxFontNom->SelectedRowIndex(), mono + 1);
    EXPECT_EQ(p->PopupLstBxFontTaille->SelectedRowIndex(), 0);  // the stored choice again
    EXPECT_EQ(log->ListBoxLog->FontSize(), 0);

    p->PopupLstBxFontTaille->SetSelectedRowIndex(3);
    EXPECT_EQ(log->ListBoxLog->FontSize(), 8);
    p->PushButtAnnuler_Pressed();
    p = nullptr;
    EXPECT_EQ(log->ListBoxLog->FontSize(), 0);
    EXPECT_EQ(log->ListBoxLog->FontName(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(app().IndLstBxFont[0], mono);  // a refresh holds after Cancel
    EXPECT_EQ(measured, 1);

    log->Close();
    m->SegButtAffLog->SegmentAt(0).SetSelected(false);
    Fncts::SetFontFamiliesSource({});
}

// The session ends while the window is open: it closes as Cancel and the preferences file is
// written, the program going on until the session manager ends it; with no modal window open
// nothing is done here.
TEST_F(PrefsWindowTest, SessionEndClosesAsCancelAndSaves) {
    testsupport::TempDir dir;
    const FolderItem oldData = Fncts::DossierPref;
    Fncts::DossierPref = FolderItem(dir.qpath());
    const std::string file = dir / "Velutra Prefs.txt";
    app().AutoCheckUpdt = false;
    const PrefsSnapshot before = PrefsSnapshot::Take();
    Fncts::DrapMenu = true;
    Open();
    p->CheckBoxAutoUpdt->SetValue(true);
    FinSession::Declencher();
    Fncts::DossierPref = oldData;
    EXPECT_TRUE(p->HasClosed());
    p = nullptr;
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(Fncts::DrapMenu);
    EXPECT_FALSE(app().DrapOkQuit);
    EXPECT_EQ(PrefsSnapshot::Take(), before);
    ASSERT_TRUE(testsupport::onDisk(file));
    EXPECT_NE(testsupport::readFile(file).find("Auto Check Update :@: False\n"), std::string::npos);

    int saves = 0;
    FinSession::SetSauverForTests([&] { ++saves; });
    FinSession::Declencher();
    EXPECT_EQ(saves, 0);
}

// The window as it opens over the stored preferences, in the light and the dark palette, for a
// look by eye: prefs-light.png and prefs-dark.png in the working directory.
TEST_F(PrefsWindowTest, Screenshots) {
    const SourceResources resources;
    LightAndDarkShots(
        "prefs", QSize(430, 639),
        [this](DesktopLabel*& label) {
            Open();
            label = p->StTextVolume;
            return p;
        },
        [this] { p->PushButtAnnuler_Pressed(); });
    p = nullptr;
}

}  // namespace
