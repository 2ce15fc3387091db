/*
 * Gives the main window tests their common ground: an accessor struct that reaches private parts
 * of the window, and a fixture that puts the one shared window into a known state. SetUp catches
 * beeps, boxes and dialogs in the fixture's own members, then has ResetStore rebuild the
 * configurations. TearDown puts back the folders, flags and default responders, since later tests
 * in the program use the same window. Fncts::AinitProg tells the program's own changes (false)
 * from the user's (true).
 */
#pragma once

#include "app/App.h"
#include "config/WinMain.h"
#include "framework/DesktopButton.h"
#include "framework/DesktopCanvas.h"
#include "framework/DesktopCheckBox.h"
#include "framework/DesktopGroupBox.h"
#include "framework/DesktopLabel.h"
#include "framework/DesktopPopupMenu.h"
#include "framework/DesktopRadioGroup.h"
#include "framework/DesktopTextField.h"
#include "framework/DragItem.h"
#include "framework/MessageBox.h"
#include "framework/MessageDialog.h"
#include "framework/SelectFolderDialog.h"
#include "helpers/Fncts.h"
#include "texts/Localisation.h"
#include "common/TestSupport.h"

#include <QDir>
#include <QStringList>
#include <gtest/gtest.h>
#include <ostream>

// GoogleTest finds PrintTo through the argument's namespace, so the overload must stand where
// QString does, even in a Qt built inside a namespace.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

// The main window's private parts these tests look at.
struct WinMainTestAccess {
    // A function named WinMain hides the type of that name, hence "class WinMain" here. The
    // returned reference lets a test write the member as well as read it.
    static QString& NomDerConfig(class WinMain& w) { return w.NomDerConfig; }
    static QStringList& MemIgnorEltNom(class WinMain& w) { return w.MemIgnorEltNom; }
    static QStringList& MemIgnorEltExt(class WinMain& w) { return w.MemIgnorEltExt; }
    static QStringList& MemPasIgnor(class WinMain& w) { return w.MemPasIgnor; }
    static void TabIgnorElts(class WinMain& w, const QString& list, bool ignore) { w.TabIgnorElts(list, ignore); }
    static void StTextEcrire(class WinMain& w, DesktopLabel* label, const QString& path) { w.StTextEcrire(label, path); }
    // Opening, closing and placement.
    static void ProposerViderTrash(class WinMain& w) { w.ProposerViderTrash(); }
    static void TimerFinWMOpen_Action(class WinMain& w) { w.TimerFinWMOpen_Action(); }
    static bool OuvrirAvecDossierPref(class WinMain& w) { return w.OuvrirAvecDossierPref(); }
    static int& NbPrefsSauvees(class WinMain& w) { return w.NbPrefsSauvees; }
    // Writable, so that a test can choose the position a scroll starts from: with 40 here, a
    // scroll to 100 moves the controls by 60.
    static std::int16_t& AncScrBarWMVal(class WinMain& w) { return w.AncScrBarWMVal; }
    static void WinMinmizRest(class WinMain& w, bool minimise) { w.WinMinmizRest(minimise); }
    static const QStringList& TjIgnorEltInvExt(class WinMain& w) { return w.TjIgnorEltInvExt; }
    static const QStringList& TjIgnorEltInvNom(class WinMain& w) { return w.TjIgnorEltInvNom; }
    static std::int16_t Fin_TjIgnorExt(class WinMain& w) { return w.Fin_TjIgnorExt; }
    static std::int16_t Fin_TjIgnorNom(class WinMain& w) { return w.Fin_TjIgnorNom; }
    static bool ThrPd1(class WinMain& w) { return w.ThrPd1; }
    static void RemplReglage(class WinMain& w, std::int16_t i) { w.RemplReglage(i); }
};

// The store holding configuration 0 and one named configuration, shown with row 1 selected
// (as after the user chose it); beeps, message boxes, dialogs and folder choices are caught.
class MainWinFixture : public ::testing::Test {
protected:
    class WinMain* w = nullptr;
    int beeps = 0;
    QStringList boxes;
    QStringList dialogs;
    QString folderAnswer;  // what the folder dialog answers ("" = cancel)
    // Read while the fixture is being built, before SetUp and ResetStore overwrite both flags.
    bool ainit = Fncts::AinitProg, drapMenu = Fncts::DrapMenu;
    FolderItem src, cib;
    testsupport::TempDir tmp;

    void SetUp() override {
        w = WinMain();
        src = w->DossierSource;
        cib = w->DossierCible;
        // This handler and the responders below capture the fixture, so TearDown must replace them
        // before it is destroyed.
        Fncts::SetAlertForTests([this] { ++beeps; });
        SetMessageBoxTestResponder([this](const QString& t) { boxes << t; });
        MessageDialog::SetTestResponder([this](const MessageDialog& d) {
            dialogs << d.Message();
            return 0;  // the action button
        });
        SelectFolderDialog::SetTestResponder([this](const SelectFolderDialog&) { return folderAnswer; });
        ResetStore(1);
        w->DossierSource = FolderItem();
        w->DossierCible = FolderItem();
        Fncts::DrapMenu = true;
        // Forgets beeps made during the set-up; boxes and dialogs are not emptied, so one raised
        // there would still be seen by the test.
        beeps = 0;
    }

    void TearDown() override {
        // The restoring below must count as the program's change, not as a user's edit.
        Fncts::AinitProg = false;
        w->DossierSource = src;
        w->DossierCible = cib;
        w->CheckBoxLierNav->SetValue(false);
        // Back to the settings as start-up leaves them: configuration 0 shown.
        ResetStore(0);
        Fncts::SetAlertForTests({});
        SetMessageBoxTestResponder({});
        MessageDialog::SetTestResponder({});
        SelectFolderDialog::SetTestResponder({});
        // Has to follow ResetStore, which leaves AinitProg true.
        Fncts::AinitProg = ainit;
        Fncts::DrapMenu = drapMenu;
    }

    // Rebuilds the store with entries 0 to named: 1 gives the last configuration and "Conf 1". A
    // negative number leaves it empty with no row chosen. AinitProg is true on return, whatever it
    // was before.
    void ResetStore(int named) {
        Fncts::AinitProg = false;
        while (w->CfLastIndex() >= 0) w->CfRemoveAt(w->CfLastIndex());
        for (int k = 0; k <= named; ++k) {
            w->CfAppendDefaults();
            w->CfNomConfig[k] = k == 0 ? Localisation::Txt_LastConfig() : QStringLiteral("Conf %1").arg(k);
        }
        w->FairePopupConfig();
        if (named >= 0) {
            w->PopupConfig->SetSelectedRowIndex(0);
            w->ChangeConfig(0);
        }
        // Selected while AinitProg is still false, and without calling ChangeConfig(1).
        if (named >= 1) w->PopupConfig->SetSelectedRowIndex(1);
        Fncts::AinitProg = true;
    }

    // A real folder under the temporary directory.
    QString Folder(const QString& rel) {
        const QString p = tmp.qpath() + u'/' + rel;
        // Missing parents are made too, and a folder already there is no failure.
        EXPECT_TRUE(QDir().mkpath(p));
        return p;
    }
    QString File(const QString& rel) {
        const QString p = tmp.qpath() + u'/' + rel;
        testsupport::writeFile(p.toStdString(), "x");
        return p;
    }
    // Whether the settings were detached from the named configuration.
    bool Detached() const { return w->PopupConfig->SelectedRowIndex() == 0; }
};
