#pragma once

#include "app/App.h"
#include "app/Windows.h"
#include "batch/WinBatch.h"
#include "common/TestSupport.h"
#include "config/WinMain.h"
#include "config/WinRegl.h"
#include "framework/DesktopCheckBox.h"
#include "framework/DesktopPopupMenu.h"
#include "framework/DesktopSegmentedButton.h"
#include "framework/DesktopTextField.h"
#include "framework/MessageBox.h"
#include "framework/MessageDialog.h"
#include "helpers/Fncts.h"
#include "texts/Localisation.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

// The folder of the hand-written preferences files.
inline std::string PrefsDataDir() {
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/data";
}

// A data folder of its own for every test, beeps and messages caught, the configuration store,
// symbols and batch controls as the start-up finds them; the shared state comes back afterwards.
class PrefsFixture : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    class WinMain* w = nullptr;
    int beeps = 0;
    QStringList boxes;
    FolderItem oldPref;
    bool oldHelp = true;

    std::string prefsPath() const { return dir / "Velutra Prefs.txt"; }

    void SetUp() override {
        w = WinMain();
        oldPref = Fncts::DossierPref;
        oldHelp = Fncts::AffHelpTag;
        Fncts::DossierPref = FolderItem(dir.qpath());
        Fncts::SetAlertForTests([this] { ++beeps; });
        // Windows made by the start-up of the test program exist here already, as they do not
        // at a real start-up: that report is left out.
        SetMessageBoxTestResponder([this](const QString& t) {
            if (!t.contains(QStringLiteral("CtrlFenetrOuv"))) boxes << t;
        });
        MessageDialog::SetTestResponder([](const MessageDialog&) { return 1; });
        Fresh();
    }

    void TearDown() override {
        Fresh();
        app().PrefsIllisibles = false;
        w->CfAppendDefaults();
        w->CfNomConfig[0] = Localisation::Txt_LastConfig();
        w->TabSymb = QString::fromUtf8("◊\t•\t#\t?\t¿\t∆\t+\t-\t≠\t≈\t＜ー＞\tー＞\t＜ー\t―⊠\t⊠―\tƒ\t»").split('\t');
        Fncts::DossierPref = oldPref;
        Fncts::AffHelpTag = oldHelp;
        Fncts::SetAlertForTests({});
        SetMessageBoxTestResponder({});
        MessageDialog::SetTestResponder({});
    }

    static DesktopWindow* Batch() { return AppWindows().WinBatch(); }
    template <class T>
    static T* BatchCtl(const char* name, int index = -1) {
        return Batch()->Find<T>(QString::fromLatin1(name), index);
    }

    // The state the reader meets at start-up.
    void Fresh() {
        while (w->CfLastIndex() >= 0) w->CfRemoveAt(w->CfLastIndex());
        w->TabSymb.clear();
        Fncts::AinitProg = false;
        // The batch window's handlers wait for the end of start-up; the batch settings are reset
        // without making the window.
        if (class WinBatch* b = WinBatchIfBuilt()) b->InitWinBatch = false;
        for (auto* s : {w->SegButtAffRegl, w->SegButtAffBatch, w->SegButtAffLog}) s->SegmentAt(0).SetSelected(false);
        w->CheckBoxLierNav->SetValue(false);
        WinBatchReglages batch = BatchReglages();
        const WinBatchReglages fresh;
        batch.BatchTtes = fresh.BatchTtes;
        batch.BatchPrg = fresh.BatchPrg;
        batch.Jsem = fresh.Jsem;
        for (int k = 0; k < 3; ++k) batch.HrMnSc[k] = fresh.HrMnSc[k];
        SetBatchReglages(batch);
        Fncts::AinitProg = true;
        app().FichLog = FolderItem();
    }

    // Reads `content` as the preferences file (no file when null).
    bool Load(const std::string* content) {
        if (content) testsupport::writeFile(prefsPath(), *content);
        Fresh();
        beeps = 0;
        boxes.clear();
        return app().PrefsCharger();
    }
    bool Load(const std::string& content) { return Load(&content); }

    // What the end of start-up does with the current settings.
    void Show() {
        Fncts::AinitProg = false;
        w->FairePopupConfig();
        w->PopupConfig->SetSelectedRowIndex(0);
        w->ChangeConfig(0);
        Fncts::AinitProg = true;
        app().DateDuJour = app().DateDerLaunch;
    }

    // The start-up's end, then the save at quit.
    void ShowAndSave(bool logShown) {
        Show();
        app().PrefsSauver(logShown);
    }

    // Names in the data folder besides the preferences file.
    std::set<std::string> Backups() const {
        std::set<std::string> names = testsupport::rawNames(dir.path());
        names.erase("Velutra Prefs.txt");
        names.erase("FontsList Prefs.txt");
        return names;
    }
};
