#pragma once

#include "app/App.h"
#include "common/TestSupport.h"
#include "config/WinMain.h"
#include "config/WinRegl.h"
#include "control/RunControl.h"
#include "log/WinLog.h"
#include "framework/DesktopCheckBox.h"
#include "framework/DesktopProgressWheel.h"
#include "framework/DesktopRadioGroup.h"
#include "framework/DesktopSegmentedButton.h"
#include "framework/MessageBox.h"
#include "framework/MessageDialog.h"
#include "helpers/Fncts.h"
#include "texts/Localisation.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <gtest/gtest.h>

#include <mutex>
#include <ostream>
#include <string>
#include <vector>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

// The main window's private parts the run tests look at.
struct WinMainTestAccess {
    static class WinMain& W() { return *WinMain(); }
    static auto& ThrNo() { return W().ThrNo; }
    static auto& ThrPt1() { return W().ThrPt1; }
    static auto& ThSimul() { return W().ThSimul; }
    static auto& ThUseCopy() { return W().ThUseCopy; }
    static auto& ThRdGrpSyncMode() { return W().ThRdGrpSyncMode; }
    static void SetDrapSyncEnab(bool v) { W().DrapSyncEnab = v; }
    static auto& NbErrRemplAnc() { return W().NbErrRemplAnc; }
    static void TimerThr_Action() { W().TimerThr_Action(); }
    static void UpdtSyncEnab() { W().UpdtSyncEnab(true); }
    static void TabIgnorElts(const QString& list) { W().TabIgnorElts(list, true); }
    static void SynchroAa(const QString& path, bool show, const FolderItem* near = nullptr) {
        W().SynchroAa(path, show, near);
    }
};

// Runs the event loop until pred() holds or the deadline passes. The loop sleeps in the event
// dispatcher, so a queued call from another thread is served at once.
inline bool loopUntil(const std::function<bool()>& pred,
                      std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
    if (pred()) return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (pred()) loop.quit();
    });
    check.start(2);
    QTimer::singleShot(deadline, &loop, &QEventLoop::quit);
    loop.exec();
    return pred();
}

// A run over two temporary folders, with the settings chosen per test; every dialog and
// message box is caught. The window's settings are put back afterwards.
class RunFixture : public ::testing::Test {
protected:
    class WinMain* w = nullptr;
    testsupport::TempDir tmp;
    std::string src, cib;
    QStringList boxes, dialogs;
    FolderItem oldSrc, oldCib;
    int oldMode = 0, oldUseCopy = 0;
    bool oldDirect = false, oldSimu = false, oldOuvLog = false, oldLogOn = false;

    void SetUp() override {
        w = WinMain();
        src = tmp / "S";
        cib = tmp / "C";
        testsupport::writeFile(src + "/.x", "");
        testsupport::writeFile(cib + "/.x", "");
        ::remove((src + "/.x").c_str());
        ::remove((cib + "/.x").c_str());
        SetMessageBoxTestResponder([this](const QString& t) { boxes << t; });
        MessageDialog::SetTestResponder([this](const MessageDialog& d) {
            dialogs << d.Message();
            return 0;
        });
        // The controls of both windows show configuration 0, as after the user's last change.
        w->ChangeConfig(0);
        boxes.clear();
        oldSrc = w->DossierSource;
        oldCib = w->DossierCible;
        oldMode = w->RadGrpSyncMode->SelectedIndex();
        oldUseCopy = WinRegl()->RadGrpUseCopy->SelectedIndex();
        oldDirect = w->CheckBoxEffDirectElts->Value();
        oldSimu = w->CheckBoxSimu->Value();
        oldOuvLog = app().OuvLogApS;
        oldLogOn = w->SegButtAffLog->SegmentAt(0).Selected();
        app().OuvLogApS = false;
        w->CheckBoxEffDirectElts->SetValue(true);  // no trash folder needed
        w->SegButtAffLog->SegmentAt(0).SetSelected(false);
        w->ThSegButtAffLog = false;
        Fncts::DrapMenu = true;
        Fncts::ArretUrg = false;
    }

    void TearDown() override {
        EXPECT_FALSE(app().SyncEnCours);
        StopRun();
        w->DossierSource = oldSrc;
        w->DossierCible = oldCib;
        w->RadGrpSyncMode->SetSelectedIndex(oldMode);
        WinRegl()->RadGrpUseCopy->SetSelectedIndex(oldUseCopy);
        w->CheckBoxEffDirectElts->SetValue(oldDirect);
        w->CheckBoxSimu->SetValue(oldSimu);
        w->SegButtAffLog->SegmentAt(0).SetSelected(oldLogOn);
        app().OuvLogApS = oldOuvLog;
        Fncts::ArretUrg = false;
        SetMessageBoxTestResponder({});
        MessageDialog::SetTestResponder({});
    }

    void Choose(int mode, int useCopy = 3, bool simu = false) {
        w->DossierSource = FolderItem(QString::fromStdString(src));
        w->DossierCible = FolderItem(QString::fromStdString(cib));
        w->RadGrpSyncMode->SetSelectedIndex(mode);
        WinRegl()->RadGrpUseCopy->SetSelectedIndex(useCopy);
        w->CheckBoxSimu->SetValue(simu);
    }

    // Starts a run the way the Synchronise button does and waits for its end. A run still going at
    // the deadline is stopped, as the user would, and waited for: a failed test must not leave it
    // writing into folders its test is about to remove, nor make the next test fail.
    bool RunToEnd(std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
        w->ActButtSync();
        if (loopUntil([] { return !app().SyncEnCours; }, deadline)) return true;
        ADD_FAILURE() << "the run had not ended after " << deadline.count() << " ms: stopped";
        StopRun();
        return false;
    }
    // Stop pressed on a run under way, and its end waited for.
    void StopRun() {
        if (!app().SyncEnCours) return;
        if (!Fncts::ArretUrg) w->ActButtSync();
        EXPECT_TRUE(loopUntil([] { return !app().SyncEnCours; }, std::chrono::seconds(120))) << "the run did not stop";
    }

    // Shows a new log window (an older one is gone first), as the user's log toggle does.
    static class WinLog* FreshLog();

    static QString Header() { return app().JournalDd; }
    static qsizetype JournalLength() {
        std::lock_guard lock(app().JournalMutex);
        return app().JournCol1.size();
    }
};

inline class WinLog* RunFixture::FreshLog() {
    if (class WinLog* old = RunControl::ExistingLog()) old->CloseWithoutAsking();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    WinMain()->SegButtAffLog->SegmentAt(0).SetSelected(true);
    class WinLog* log = WinLog();
    log->Show();
    return log;
}
