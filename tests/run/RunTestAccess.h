/*
 * Gives the run's tests a way into the main window's private state and a fixture that lets them
 * share one window. WinMainTestAccess forwards to private fields and methods; RunFixture takes a
 * snapshot in SetUp, installs recorders for messages, dialogs and beeps, and puts the snapshot
 * back in TearDown. The window outlives each test, so a field outside the snapshot keeps what a
 * test leaves in it.
 */
#pragma once

#include "app/App.h"
#include "config/WinMain.h"
#include "framework/DesktopCheckBox.h"
#include "framework/DesktopTextField.h"
#include "framework/MessageBox.h"
#include "framework/MessageDialog.h"
#include "helpers/Fncts.h"

#include <gtest/gtest.h>

#include <mutex>

// The private state of the main window that the run's tests reach.
struct WinMainTestAccess {
    // The word class is needed because a function named WinMain, called in SetUp, hides the type
    // of that name. The field accessors return references, so a test can assign through them as
    // well as read.
    static QStringList& Nom(class WinMain& w) { return w.MemIgnorEltNom; }
    static QStringList& Ext(class WinMain& w) { return w.MemIgnorEltExt; }
    static QStringList& PasIgnor(class WinMain& w) { return w.MemPasIgnor; }
    static QStringList& InvNom(class WinMain& w) { return w.TjIgnorEltInvNom; }
    static QStringList& InvExt(class WinMain& w) { return w.TjIgnorEltInvExt; }
    static std::int16_t& FinNom(class WinMain& w) { return w.Fin_TjIgnorNom; }
    static std::int16_t& FinExt(class WinMain& w) { return w.Fin_TjIgnorExt; }
    static QString& SrcPath(class WinMain& w) { return w.DossSrcPath; }
    static QString& CibPath(class WinMain& w) { return w.DossCibPath; }
    static std::int16_t& FinSrc(class WinMain& w) { return w.FinPathSrc; }
    static std::int16_t& FinCib(class WinMain& w) { return w.FinPathCib; }
    static QString& NomIgnrTrash(class WinMain& w) { return w.NomIgnrTrash; }
    static bool& ThPremNiv(class WinMain& w) { return w.ThPremNiv; }
    static bool& ThMngInv(class WinMain& w) { return w.ThMngInv; }

    // With ignore true the text fills the name and extension lists; with false it fills the
    // never-ignore list.
    static void TabIgnorElts(class WinMain& w, const QString& t, bool ignore) { w.TabIgnorElts(t, ignore); }
    static bool EstNomExt(class WinMain& w, const QString& t) { return w.EstNomExt(t); }
    static bool TraitComDoss(class WinMain& w, const FolderItem& f, const QString& e, bool s) {
        return w.TraitComDoss(f, e, s);
    }
    static void IgnorNomsPremNiv(class WinMain& w) { w.IgnorNomsPremNiv(); }
    static void InitJournalSync(class WinMain& w) { w.InitJournalSync(); }
    static void EcrireJournal(class WinMain& w, const QString& code, const QString& status, const QString& ext,
                              const QString& src, const QString& dir, const QString& cib, const JournalItems& items) {
        w.EcrireJournal(code, status, ext, src, dir, cib, items);
    }
    // A call with prepare true changes the ignore lists for the pair, and a later call with false
    // gives the user's lists back, so tests call them in that order.
    static void InitSynchro(class WinMain& w, bool prepare, bool defTrash) { w.InitSynchro(prepare, defTrash); }
    static FolderItem VerifFolders(class WinMain& w, const FolderItem& a, const FolderItem& b, bool alert) {
        return w.VerifFolders(a, b, alert);
    }
    static void UpdtSyncEnab(class WinMain& w, bool show) { w.UpdtSyncEnab(show); }
    // Replays the move from o to n on the other side x: A/B to A/D with X/B gives X/D, or Nil when
    // that place does not exist there.
    static FolderItem LierFolders(class WinMain& w, const FolderItem& o, const FolderItem& n, const FolderItem& x) {
        return w.LierFolders(o, n, x);
    }
    static void DefTrashExclus(class WinMain& w) { w.DefTrashExclus(); }
    static bool EstExcluDuParcours(class WinMain& w, const FolderItem& f) { return w.EstExcluDuParcours(f); }
};

// Every run test works on the started application's main window: it keeps what it changes and
// puts it back, answers dialogs and message boxes (recording them) and keeps beeps silent.
class RunFixture : public ::testing::Test {
protected:
    using A = WinMainTestAccess;

    // A derived fixture must call this before it touches the window, or its own changes would be
    // saved as the values to restore.
    void SetUp() override {
        w = WinMain();
        ASSERT_NE(w, nullptr);
        saved.nom = A::Nom(*w);
        saved.ext = A::Ext(*w);
        saved.pas = A::PasIgnor(*w);
        saved.invNom = A::InvNom(*w);
        saved.invExt = A::InvExt(*w);
        saved.finNom = A::FinNom(*w);
        saved.finExt = A::FinExt(*w);
        saved.src = w->DossierSource;
        saved.cib = w->DossierCible;
        saved.relPath = app().RelPathLog;
        saved.gText = w->GTextTrash;
        for (DesktopCheckBox* box : Boxes()) saved.boxes.push_back(box->Value());
        // The built-in invisible names as the window's opening files them.
        A::InvNom(*w) = QStringList{QStringLiteral("Icon\r")};
        A::InvExt(*w) = QStringList{QStringLiteral(".DS_Store")};
        A::FinNom(*w) = 0;
        A::FinExt(*w) = 0;
        SetMessageBoxTestResponder([this](const QString& text) { messages.append(text); });
        MessageDialog::SetTestResponder([this](const MessageDialog& d) {
            dialogs.append(d.Message());
            return 0;
        });
        Fncts::SetAlertForTests([this] { ++beeps; });
    }

    void TearDown() override {
        // The responders capture this fixture, which is destroyed after the test, so they must not
        // stay installed. Removing them first also keeps the restoring below out of the records.
        SetMessageBoxTestResponder({});
        MessageDialog::SetTestResponder({});
        Fncts::SetAlertForTests({});
        A::Nom(*w) = saved.nom;
        A::Ext(*w) = saved.ext;
        A::PasIgnor(*w) = saved.pas;
        A::InvNom(*w) = saved.invNom;
        A::InvExt(*w) = saved.invExt;
        A::FinNom(*w) = saved.finNom;
        A::FinExt(*w) = saved.finExt;
        w->DossierSource = saved.src;
        w->DossierCible = saved.cib;
        w->GTextTrash = saved.gText;
        app().RelPathLog = saved.relPath;
        const auto boxes = Boxes();
        for (size_t i = 0; i < boxes.size(); ++i) boxes[i]->SetValue(saved.boxes[i]);
        // Comes after both folders are back, since it works out DrapSyncEnab and the stored paths
        // from them. The journal is then emptied of the lines the test wrote.
        A::UpdtSyncEnab(*w, false);
        A::InitJournalSync(*w);
        // This flag is static and would carry over to the next test; TraitComDoss can raise it
        // when given a Nil folder.
        Fncts::ArretUrg = false;
    }

    // SetUp and TearDown match saved values to boxes by position, so the order must be the same on
    // both calls. A test that changes another check box needs it added here to have it restored.
    std::vector<DesktopCheckBox*> Boxes() const {
        return {w->CheckBoxTrashIfBegin, w->CheckBoxIgnorElt, w->CheckBoxPasIgnor, w->CheckBoxMngInv,
                w->CheckBoxPremNiv};
    }

    // Messages that are not the mirror self-check (whose controls other parts fill).
    QStringList OwnMessages() const {
        QStringList out;
        for (const QString& m : messages)
            if (!m.contains(QStringLiteral("ZTestA"))) out.append(m);
        return out;
    }

    class WinMain* w = nullptr;
    QStringList messages;
    QStringList dialogs;
    int beeps = 0;

private:
    struct {
        QStringList nom, ext, pas, invNom, invExt;
        std::int16_t finNom = 0, finExt = 0;
        FolderItem src, cib;
        bool relPath = false;
        QString gText;
        std::vector<bool> boxes;
    } saved;
};
