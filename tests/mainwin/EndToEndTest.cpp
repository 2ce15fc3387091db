#include "MainWinTestSupport.h"

#include "app/Windows.h"
#include "batch/WinBatch.h"
#include "config/WinNomConfig.h"
#include "config/WinRegl.h"
#include "core/Timer.h"

#include <QTimer>
#include <chrono>

// The application started from an empty data folder: a configuration is made, folders are
// chosen, a run completes, and the application is quit through its closing questions; the
// preferences file written then, read back as at the next launch, gives the configuration,
// the folders and the window places again.
TEST_F(MainWinFixture, ConfigureRunQuitAndRestart) {
    App& a = app();
    class WinRegl* r = WinRegl();
    ResetStore(0);
    Fncts::DrapMenu = true;
    ASSERT_FALSE(Fncts::DossierPref.IsNil());
    const std::string prefs = Fncts::DossierPref.NativePath().toStdString() + "/Velutra Prefs.txt";

    const QString s = Folder(QStringLiteral("src")), c = Folder(QStringLiteral("cib"));
    File(QStringLiteral("src/a.txt"));
    File(QStringLiteral("src/sub/b.txt"));
    w->ActButtSource(FolderItem(s));
    w->ActButtCible(FolderItem(c));
    ASSERT_EQ(w->DossierSource.NativePath(), s);
    ASSERT_EQ(w->DossierCible.NativePath(), c);
    w->CheckBoxSimu->SetValue(false);  // a real run

    // The settings get a name through the naming dialog.
    QTimer::singleShot(0, [] {
        class WinNomConfig* d = WinNomConfig();
        d->EditFieldNomConfig->SetText(QStringLiteral("E2E"));
        d->PushButtEnreg_Pressed();
    });
    w->PushButtAddConfig_Pressed();
    ASSERT_EQ(w->CfLastIndex(), 1);
    ASSERT_EQ(w->CfNomConfig[1], QStringLiteral("E2E"));
    const QString srcText = w->CfDossSource[1], cibText = w->CfDossCible[1];

    // The run; a close asked meanwhile is refused after the question ("Continuer").
    w->PushButtSync_Pressed();
    if (a.SyncEnCours) {
        beeps = 0;
        dialogs.clear();
        EXPECT_TRUE(w->Event_CancelClosing(false));
        EXPECT_EQ(beeps, 1);
        EXPECT_EQ(dialogs, QStringList{Localisation::Txt_SyncEnCours()});
        EXPECT_FALSE(a.DrapOkQuit);
    }
    ASSERT_TRUE(testsupport::waitFor([&] { return !a.SyncEnCours; }, std::chrono::seconds(30)));
    EXPECT_TRUE(testsupport::onDisk(tmp / "cib/a.txt"));
    EXPECT_TRUE(testsupport::onDisk(tmp / "cib/sub/b.txt"));

    // Nobody showed the batch window: neither the run's start nor its end made it.
    EXPECT_EQ(WinBatchIfBuilt(), nullptr);

    // Window places to find again.
    Fncts::AinitProg = false;
    w->SetLeft(100);
    w->SetTop(100);
    r->SetLeft(700);
    r->SetTop(400);
    r->RePosFenetr(false, false);
    Fncts::AinitProg = true;

    // Quit: refused once, taken up as a close that saves, then let through.
    EXPECT_TRUE(w->Event_CancelClosing(true));
    EXPECT_EQ(w->TimerQuit->RunMode(), Timer::RunModes::Single);
    w->TimerQuit->SetRunMode(Timer::RunModes::Off);
    EXPECT_TRUE(w->Event_CancelClosing(false));
    w->TimerQuit->SetRunMode(Timer::RunModes::Off);
    EXPECT_TRUE(a.DrapOkQuit);
    a.PrefsFinish();
    ASSERT_TRUE(testsupport::onDisk(prefs));
    EXPECT_FALSE(w->Event_CancelClosing(true));
    EXPECT_EQ(WinBatchIfBuilt(), nullptr);

    // The next launch: the reader meets an empty store and windows elsewhere.
    while (w->CfLastIndex() >= 0) w->CfRemoveAt(w->CfLastIndex());
    w->TabSymb.clear();
    Fncts::AinitProg = false;
    w->SetLeft(20);
    w->SetTop(70);
    r->SetLeft(0);
    r->SetTop(0);
    SetMessageBoxTestResponder([this](const QString& t) {
        if (!t.contains(QStringLiteral("CtrlFenetrOuv"))) boxes << t;  // windows of this run are open
    });
    boxes.clear();
    EXPECT_FALSE(a.PrefsCharger());  // not a first launch
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    ASSERT_EQ(w->CfLastIndex(), 1);
    EXPECT_EQ(w->CfNomConfig[1], QStringLiteral("E2E"));
    EXPECT_EQ(w->CfDossSource[1], srcText);
    EXPECT_EQ(w->CfDossCible[1], cibText);
    EXPECT_EQ(w->CfDossSource[0], srcText);
    EXPECT_FALSE(w->CfSimul[1]);
    EXPECT_EQ(w->Left(), 100);
    EXPECT_EQ(w->Top(), 100);
    EXPECT_EQ(r->Left(), 700);
    EXPECT_EQ(r->Top(), 400);

    a.DrapOkQuit = false;
}
