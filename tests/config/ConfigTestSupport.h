/*
 * Drives the real main window, settings window and name dialog from GoogleTest as a user would,
 * and compares the parallel configuration arrays with known values. Each test starts from a store
 * rebuilt with configuration 0 alone, and its beeps, message boxes and dialogs are diverted into
 * the fixture's fields. Tests put seeded values into the controls, store them through the add
 * button with timers answering the name dialog, then check the arrays by the same seed.
 * Fncts::AinitProg is the shared switch: false while the program writes the controls, true when a
 * change counts as the user's.
 */
#pragma once

#include "app/App.h"
#include "config/WinMain.h"
#include "config/WinNomConfig.h"
#include "config/WinRegl.h"
#include "framework/DesktopButton.h"
#include "framework/DesktopCheckBox.h"
#include "framework/DesktopPopupMenu.h"
#include "framework/DesktopRadioGroup.h"
#include "framework/DesktopSegmentedButton.h"
#include "framework/DesktopTextField.h"
#include "framework/MessageBox.h"
#include "framework/MessageDialog.h"
#include "helpers/Fncts.h"
#include "texts/Localisation.h"

#include <QStringList>
#include <QTimer>
#include <gtest/gtest.h>
#include <ostream>

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to be in QString's own
// namespace, which Qt can be configured to change.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

// The main window's private parts the configuration tests look at.
struct WinMainTestAccess {
    static QString& NomDerConfig(class WinMain& w) { return w.NomDerConfig; }
    static void RemplReglage(class WinMain& w, int i) { w.RemplReglage(std::int16_t(i)); }
    static void EffaceReglage(class WinMain& w, int i) { w.EffaceReglage(std::int16_t(i)); }
    static void VrifAlertReglDef(class WinMain& w, bool clear, bool beep) { w.VrifAlertReglDef(clear, beep); }
    static void TabIgnorElts(class WinMain& w, const QString& list, bool ignore) { w.TabIgnorElts(list, ignore); }
};

// A store holding configuration 0 only, loaded into the controls, with beeps, message boxes
// and dialogs caught; the shared state is put back afterwards.
class ConfigFixture : public ::testing::Test {
protected:
    // The class keyword is needed because a function of the same name hides the type.
    class WinMain* w = nullptr;
    class WinRegl* r = nullptr;
    int beeps = 0;
    QStringList boxes;    // consistency message boxes
    QStringList dialogs;  // messages of the dialogs answered
    QList<int> answers;   // dialog answers, in turn: 0 action, 1 cancel, 2 alternate
    // The two Fncts flags are saved when the fixture is constructed, the two app() flags in SetUp,
    // in both cases before the test changes them.
    bool ainit = Fncts::AinitProg, drapMenu = Fncts::DrapMenu, admin = false, alert = false;

    void SetUp() override {
        w = WinMain();
        r = WinRegl();
        admin = app().LaunchedAdmin;
        alert = app().AlertReglDef;
        app().AlertReglDef = false;
        Fncts::SetAlertForTests([this] { ++beeps; });
        SetMessageBoxTestResponder([this](const QString& t) { boxes << t; });
        MessageDialog::SetTestResponder([this](const MessageDialog& d) {
            dialogs << d.Message();
            // With no answer queued a dialog gets 1 (cancel), so an unexpected question changes
            // nothing and still shows up in dialogs.
            return answers.isEmpty() ? 1 : answers.takeFirst();
        });
        ResetStore(0);
        // Beeps from building the store are dropped, so a test counts only its own.
        beeps = 0;
    }

    void TearDown() override {
        // The store is emptied while the responders are still in place. It also sets AinitProg to
        // true, so the saved flags must be put back after it.
        ResetStore(-1);
        Fncts::SetAlertForTests({});
        SetMessageBoxTestResponder({});
        MessageDialog::SetTestResponder({});
        app().LaunchedAdmin = admin;
        app().AlertReglDef = alert;
        Fncts::AinitProg = ainit;
        Fncts::DrapMenu = drapMenu;
    }

    // The store with configuration 0 and `named` named configurations (-1: empty, as at start-up).
    void ResetStore(int named) {
        while (w->CfLastIndex() >= 0) w->CfRemoveAt(w->CfLastIndex());
        // With -1 the loop adds nothing, with 0 only configuration 0, and with 3 rows 0 to 3.
        for (int k = 0; k <= named; ++k) {
            w->CfAppendDefaults();
            w->CfNomConfig[k] = k == 0 ? Localisation::Txt_LastConfig() : QStringLiteral("Conf %1").arg(k);
        }
        Fncts::AinitProg = false;
        w->FairePopupConfig();
        if (named >= 0) {
            w->PopupConfig->SetSelectedRowIndex(0);
            // The row was set with AinitProg false, so the load into the controls is asked for
            // explicitly.
            w->ChangeConfig(0);
        }
        Fncts::AinitProg = true;
    }

    // Selects a row as the user does.
    void Select(int row) { w->PopupConfig->SetSelectedRowIndex(row); }

    // Answers the name dialogs the next add opens, in turn: a name (Save) or a null text (Cancel).
    static void AnswerNameDialogs(QStringList names) {
        // The timer is posted before the dialog exists and fires once events are processed again.
        // Until the dialog is visible it posts itself anew. The list must hold at least one name,
        // since takeFirst needs one.
        QTimer::singleShot(0, [names]() mutable {
            class WinNomConfig* d = WinNomConfig();
            if (!d->Visible()) {
                AnswerNameDialogs(names);
                return;
            }
            const QString name = names.takeFirst();
            // Only a null text cancels; an empty but non-null one goes on to Save.
            if (name.isNull()) {
                d->PushButtAnnul_Pressed();
            } else {
                d->EditFieldNomConfig->SetText(name);
                d->PushButtEnreg_Pressed();
            }
            // Posted after the button press, for the dialog that Start again reopens.
            if (!names.isEmpty()) AnswerNameDialogs(names);
        });
    }

    void Add(const QStringList& names) {
        // The answers must be queued first, because the add handler returns only after its dialogs
        // are done.
        AnswerNameDialogs(names);
        w->PushButtAddConfig_Pressed();
    }

    // Puts into the controls (as the program does, not counted as an edit) values derived from `seed`.
    void ShowValues(int seed) {
        Fncts::AinitProg = false;
        w->RadGrpSyncMode->SetSelectedIndex(seed % 3);
        w->CheckBoxGererDate->SetValue(seed % 2);
        w->CheckBoxSimu->SetValue(seed % 2 == 0);
        w->GTextTrash = QStringLiteral("p%1").arg(seed);
        WinMainTestAccess::TabIgnorElts(*w, QStringLiteral("n%1:.e%1").arg(seed), true);
        w->PopupBarOutils->SetSelectedRowIndex(seed % 3);
        // The margin and offset mirrors are set directly, as their controls leave them alone while
        // AinitProg is false. Seed 7 gives margin 7 and offset 2 * 3600 = 7200.
        w->MemMargeTps = std::uint16_t(seed);
        w->MemDecHor = (seed % 5) * 3600;
        r->CheckBoxDossExtFich->SetValue(seed % 2);
        r->RadGrpUseCopy->SetSelectedIndex(seed % 3);
        Fncts::AinitProg = true;
    }

    // Whether configuration k holds the values ShowValues(seed) put in.
    void ExpectValues(int k, int seed) {
        SCOPED_TRACE(QStringLiteral("configuration %1, seed %2").arg(k).arg(seed).toStdString());
        const auto i = std::size_t(k);
        EXPECT_EQ(w->CfModeSync[i], seed % 3);
        EXPECT_EQ(w->CfGererDate[i], bool(seed % 2));
        EXPECT_EQ(w->CfSimul[i], seed % 2 == 0);
        // The texts and the margin carry the whole seed, which tells apart seeds with equal
        // remainders, such as 1 and 4 modulo 3.
        EXPECT_EQ(w->CfTextTrash[k], QStringLiteral("p%1").arg(seed));
        EXPECT_EQ(w->CfIgnorEltList[k], QStringLiteral("n%1:.e%1").arg(seed));
        EXPECT_EQ(w->CfBarOutils[i], seed % 3);
        EXPECT_EQ(w->CfMargeTps[i], seed);
        EXPECT_EQ(w->CfDecHor[i], (seed % 5) * 3600);
        EXPECT_EQ(w->CfDossExtFich[i], bool(seed % 2));
        EXPECT_EQ(w->CfUseCopy[i], seed % 3);
    }

    // Every one of the 26 arrays, counted here independently of the store's own list.
    void ExpectAligned() {
        const auto n = std::size_t(w->CfNomConfig.size());
        // The casts give the list a single element type, as Qt containers return a signed size.
        // The 25 sizes here and the names array make 26.
        for (auto size : {std::size_t(w->CfDossSource.size()), std::size_t(w->CfDossCible.size()),
                          w->CfModeSync.size(), w->CfGererDate.size(), w->CfRemplRecent.size(),
                          w->CfEffDirectElts.size(), w->CfTrashIfBegin.size(), std::size_t(w->CfTextTrash.size()),
                          w->CfIgnorElt.size(), w->CfPremNiv.size(), std::size_t(w->CfIgnorEltList.size()),
                          w->CfPasIgnor.size(), w->CfMngInv.size(), std::size_t(w->CfPasIgnorList.size()),
                          w->CfSyncIcones.size(), w->CfBarOutils.size(), w->CfSimul.size(), w->CfMargeTps.size(),
                          w->CfDecHor.size(), w->CfDossPackFich.size(), w->CfDossExtFich.size(),
                          w->CfRenomCass.size(), w->CfUseCopy.size(), w->CfDittoNoRsrc.size(), w->CfBatch.size()})
            EXPECT_EQ(size, n);
        EXPECT_TRUE(w->CfAligned());
        // The popup has one row per configuration, row 0 included.
        EXPECT_EQ(w->PopupConfig->RowCount(), int(n));
    }
};
