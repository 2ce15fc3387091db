#include "AppTestSupport.h"

#include "app/Startup.h"
#include "app/Windows.h"
#include "common/TestSupport.h"
#include "framework/DesktopListBox.h"
#include "framework/DesktopMenuBar.h"
#include "framework/DesktopMenuItem.h"
#include "framework/DesktopSegmentedButton.h"
#include "framework/DesktopWindow.h"
#include "framework/MessageBox.h"
#include "framework/MessageDialog.h"
#include "core/Timer.h"
#include "helpers/FnctsSounds.h"
#include "texts/Localisation.h"

#include <gtest/gtest.h>

#include <QPointer>

namespace {

// Stand-in windows and window operations that record what the application object asks.
class MenuHandlersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The links are one shared table, so a copy is kept before its entries are overwritten;
        // TearDown puts it back.
        saved_ = AppWindows();
        main_ = new DesktopWindow;
        for (const char* name : {"SegButtAffBatch", "SegButtAffLog"}) {
            auto* seg = new DesktopSegmentedButton(main_);
            seg->SetName(name);
            // One segment is enough, but it must exist: segment() selects index 0 of these
            // controls.
            seg->AddSegment("x");
        }
        log_ = new DesktopWindow;
        auto* list = new DesktopListBox(log_->Content());
        list->SetName("ListBoxLog");
        // Starts disabled so that WindowCommands can tell that showing the log enabled the list.
        list->SetEnabled(false);
        log_->Closing = [this] { calls_ << "close WinLog"; };
        AppWindowLinks& w = AppWindows();
        w.WinMain = [this] { return main_.data(); };
        w.WinLog = [this] { return log_.data(); };
        // batch_ is never given a window, so this link and the two after it answer null; the batch
        // tests depend on the segment's state and the recorded calls alone.
        w.WinBatch = [this] { return batch_.data(); };
        w.WinBatchIfBuilt = [this] { return batch_.data(); };
        w.WinRegl = [this] { return batch_.data(); };
        w.DrapSyncEnab = [] { return true; };
        w.DrapBatchEnab = [] { return true; };
        // Nil is recorded apart from a real item: a menu choice passes Nil, having no folder to
        // hand over.
        w.ActButtSource = [this](const FolderItem& f) { calls_ << (f.IsNil() ? "ActButtSource(Nil)" : "ActButtSource"); };
        w.ActButtCible = [this](const FolderItem& f) { calls_ << (f.IsNil() ? "ActButtCible(Nil)" : "ActButtCible"); };
        w.ActButtSync = [this] { calls_ << "ActButtSync"; };
        w.FaireArretUrg = [this] { calls_ << "FaireArretUrg"; };
        w.ActButtBatchSync = [this] { calls_ << "ActButtBatchSync"; };
        w.SendVerMaJ = [this](const QString& m, const QString& url, int t) {
            // The three arguments become one line, for example "Send GET", the address, then 10,
            // which the update tests compare whole.
            calls_ << QString("Send %1 %2 %3").arg(m, url).arg(t);
        };
        w.ShowModalWinPrefs = [this] { calls_ << "WinPrefs"; };
        w.ShowModalWinInfos = [this] { calls_ << "WinInfos"; };
        w.EcrEdFieldLog = [this] { calls_ << "EcrEdFieldLog"; };
        // Hands out the fixture's own timer, so a test can read its run mode to learn whether the
        // queue of opened items was scheduled.
        w.TimerAddTxtTrash = [this] { return &timer_; };
        SetMessageBoxTestResponder([this](const QString& t) { calls_ << "MessageBox " + t; });
        Fncts::SetAlertForTests([this] { calls_ << "beep"; });
    }
    void TearDown() override {
        // The installed lambdas capture this fixture, so the links and the responders must be
        // replaced before it is destroyed.
        AppWindows() = saved_;
        SetMessageBoxTestResponder(nullptr);
        MessageDialog::SetTestResponder(nullptr);
        Fncts::SetAlertForTests(nullptr);
        // Tests of opened items leave the timer in Single mode; it is turned off so that it
        // doesn't fire during the remaining teardown.
        timer_.SetRunMode(Timer::RunModes::Off);
        App::ResetAddressesForTests();
        // A QPointer turns null when its window is destroyed elsewhere, and deleting null does
        // nothing.
        delete main_.data();
        delete log_.data();
    }
    void segment(const char* name, bool on) {
        main_->Find<DesktopSegmentedButton>(name)->SegmentAt(0).SetSelected(on);
    }
    // Chooses the item as the user would (the bar's enabling hook runs first).
    QStringList choose(const char* item) {
        // Clearing first means the returned list holds this choice alone, including anything the
        // enabling hook itself triggers.
        calls_.clear();
        DesktopMenuBar::PrepareForUse();
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and can't
        // be used in a function that returns a list.
        EXPECT_TRUE(App::MenuItem(item)->Invoke()) << item;
        return calls_;
    }

    FlagsGuard guard_;
    AppWindowLinks saved_;
    QPointer<DesktopWindow> main_, log_, batch_;
    Timer timer_;
    QStringList calls_;
};

}  // namespace

TEST_F(MenuHandlersTest, EveryHandledItemIsBoundByNameInOrder) {
    EXPECT_EQ(Startup::HandledMenuItems().size(), 13);
    for (const QString& name : Startup::HandledMenuItems()) {
        EXPECT_TRUE(static_cast<bool>(DesktopApplication::MenuHandler(name))) << name.toStdString();
    }
    // An item outside the handled list yields an empty handler, so the lookups above can't succeed
    // for just any name.
    EXPECT_FALSE(static_cast<bool>(DesktopApplication::MenuHandler("FichierQuitter")));
}

TEST_F(MenuHandlersTest, EachItemReachesItsCommandWhileTheInterfaceIsFree) {
    const QString address = QStringLiteral("https://example.org/v/Velutra_V.txt");
    App::SetAddressesForTests(QString(), QString(), address);
    Fncts::DrapMenu = true;
    Fncts::AinitProg = false;  // no Window-menu marks: they would bring the stand-in forward
    segment("SegButtAffBatch", true);
    struct Case {
        const char* item;
        QStringList expected;
    } cases[] = {
        {"FichierChDossS", {"ActButtSource(Nil)"}},
        {"FichierChDossC", {"ActButtCible(Nil)"}},
        {"FichierSynchro", {"ActButtSync"}},
        {"FichierBatchSync", {"ActButtBatchSync"}},
        {"ApplePrefs", {"WinPrefs"}},
        {"AppleApropos", {"WinInfos"}},
        {"AppleVMaJ", {"Send GET " + address + " 10"}},
    };
    // The whole list is compared, so a command that also called a second operation would fail, not
    // only one that missed its own.
    for (const Case& c : cases) EXPECT_EQ(choose(c.item), c.expected) << c.item;

    // The batch command with its window hidden only reports the inconsistency.
    segment("SegButtAffBatch", false);
    // The single message also shows that ActButtBatchSync was not reached.
    EXPECT_EQ(choose("FichierBatchSync"),
              QStringList{"MessageBox Error ! Please contact the authors.\nFichierBatchSync, This menu shouldn't be "
                          "active while SegButtAffBatch is False (WinBatch hidden)!"});
}

TEST_F(MenuHandlersTest, WindowCommands) {
    Fncts::DrapMenu = true;
    Fncts::AinitProg = false;
    // Log window outside a run: shown with its list enabled.
    app().SyncEnCours = false;
    choose("WinLogMenu");
    EXPECT_TRUE(log_->Visible());
    EXPECT_TRUE(log_->Find<DesktopListBox>("ListBoxLog")->Enabled());
    // Close: the front window by name.
    app().NomFenetrFront = "WinLog";
    // The name selects the window, and the record comes from that window's Closing hook, not from
    // a replaced link.
    EXPECT_EQ(choose("WinFermer"), QStringList{"close WinLog"});
    app().NomFenetrFront = "";
    // With no name there is nothing to close: the alert sounds first, then the message appears,
    // and the list checks that order.
    EXPECT_EQ(choose("WinFermer"),
              (QStringList{"beep", "MessageBox Error ! Please contact the authors.\nFicherFermer, Close which window?"}));
    // Program windows: the main window comes forward.
    choose("WinProgMenu");
    EXPECT_TRUE(main_->Visible());
    EXPECT_TRUE(choose("WinTteFenPplan").isEmpty());
}

TEST_F(MenuHandlersTest, LogCommandDuringARunLatchesOnce) {
    // The state of a run: menus off, synchronisation under way. The log command then only sets a
    // request flag, and the window stays hidden.
    Fncts::DrapMenu = false;
    app().SyncEnCours = true;
    app().TampOpenLog = false;
    app().TampCloseLog = true;
    choose("WinLogMenu");
    EXPECT_FALSE(app().TampOpenLog);  // the user closed it during this run
    app().TampCloseLog = false;
    choose("WinLogMenu");
    // Chosen twice on purpose: a flag that toggled would be false again after the second choice.
    choose("WinLogMenu");
    EXPECT_TRUE(app().TampOpenLog);
    EXPECT_FALSE(log_->Visible());
    // Stop reaches the emergency stop during a run only.
    EXPECT_EQ(choose("FichierStop"), QStringList{"FaireArretUrg"});
}

TEST_F(MenuHandlersTest, DisabledItemDoesNothingAndCountsAsHandled) {
    Fncts::DrapMenu = false;  // no run: only nothing is enabled but the Window items
    app().SyncEnCours = false;
    app().LogSEnCours = false;
    // The handlers are called directly below, bypassing choose(), so the enabling hook has to be
    // run by hand first.
    DesktopMenuBar::PrepareForUse();
    for (const char* item : {"FichierChDossS", "FichierSynchro", "FichierStop", "ApplePrefs", "AppleVMaJ"}) {
        calls_.clear();
        // The handler still returns true when its item is disabled; only the empty call list shows
        // that nothing was done.
        EXPECT_TRUE(DesktopApplication::MenuHandler(item)()) << item;
        EXPECT_TRUE(calls_.isEmpty()) << item;
    }
}

// A build without an update address has no update check: the item stays disabled, its help tag
// saying why, and choosing it sends nothing. With an address it works and carries no tag.
TEST_F(MenuHandlersTest, UpdateCheckOnlyWithAnAddress) {
    Fncts::DrapMenu = true;
    Fncts::AinitProg = false;
    DesktopMenuItem* item = App::MenuItem("AppleVMaJ");
    // The empty address comes first, so the second round also proves that the item is enabled
    // again and its help tag removed.
    for (const QString& address : {QString(), QStringLiteral("https://example.org/v/Velutra_V.txt")}) {
        SCOPED_TRACE(address.toStdString());
        App::SetAddressesForTests(QString(), QString(), address);
        const QStringList calls = choose("AppleVMaJ");
        EXPECT_EQ(item->Enabled(), !address.isEmpty());
        EXPECT_EQ(item->Tooltip(), address.isEmpty() ? Localisation::VMaJ_Indispo_HT() : QString());
        EXPECT_EQ(calls, address.isEmpty() ? QStringList() : QStringList{"Send GET " + address + " 10"});
        // The other items of the menu are not concerned.
        EXPECT_TRUE(App::MenuItem("AppleApropos")->Enabled());
    }
}

TEST_F(MenuHandlersTest, HelpDialogOffersAboutCloseAndFaq) {
    Fncts::DrapMenu = true;
    Fncts::AinitProg = false;
    QString message;
    QStringList captions;
    MessageDialog::SetTestResponder([&](const MessageDialog& d) {
        message = d.Message();
        captions = {d.ActionButton().Caption(), d.CancelButton().Caption(),
                    d.AlternateActionButton().Visible() ? d.AlternateActionButton().Caption() : QString()};
        // Answering 0 stands for the action button, which is why each round expects WinInfos to be
        // opened.
        return 0;  // "Lire À propos"
    });
    // The FAQ lives on the web site: without one the dialog offers no FAQ button.
    for (const QString& site : {QStringLiteral("https://example.org"), QString()}) {
        SCOPED_TRACE(site.toStdString());
        App::SetAddressesForTests(site, QString(), QString());
        // Emptied so that the second round can't pass on the captions of the first if no dialog
        // appeared.
        captions.clear();
        EXPECT_EQ(choose("AideAide"), QStringList{"WinInfos"});
        EXPECT_EQ(captions, (QStringList{Localisation::Btn_LireAbout(), Localisation::Btn_Fermer(),
                                         site.isEmpty() ? QString() : Localisation::Btn_FAQ()}));
        EXPECT_TRUE(message.contains("“" + Localisation::Menu_AppleApropos() + "”"));
        // The version, as the README says.
        ASSERT_FALSE(app().Version.isEmpty());
        EXPECT_TRUE(message.contains(" Velutra " + app().Version + ".\n")) << message.toStdString();
        EXPECT_TRUE(message.endsWith(App::BuildDate() + "."));
        // Without a site the prefix is just "/", which an empty FAQ address doesn't start with, so
        // both sides are false.
        EXPECT_EQ(App::FaqAddress().startsWith(site + "/"), !site.isEmpty());
        EXPECT_EQ(App::FaqAddress().isEmpty(), site.isEmpty());
    }
}

TEST_F(MenuHandlersTest, ItemsOpenedWithTheApplication) {
    App& a = app();
    const FolderItem item("/tmp/x");
    // Before the start-up has finished: the drop launched the program, queued even with menus off.
    a.DemarrageFini = false;
    a.DragDropOuv = false;
    Fncts::DrapMenu = false;
    a.Event_DocumentOpened(item);
    EXPECT_TRUE(a.DragDropOuv);
    EXPECT_EQ(a.EltsDragDrop.size(), 1u);
    EXPECT_EQ(timer_.RunMode(), Timer::RunModes::Single);

    // After start-up, with a dialog up (menus off, AinitProg cleared): one beep, no trace.
    timer_.SetRunMode(Timer::RunModes::Off);
    a.EltsDragDrop.clear();
    a.DemarrageFini = true;
    a.DragDropOuv = false;
    Fncts::AinitProg = false;
    calls_.clear();
    a.Event_DocumentOpened(item);
    EXPECT_EQ(calls_, QStringList{"beep"});
    EXPECT_FALSE(a.DragDropOuv);
    EXPECT_TRUE(a.EltsDragDrop.empty());
    EXPECT_EQ(timer_.RunMode(), Timer::RunModes::Off);

    // Renaming stopped by the user: not queued, no beep, but the timer runs to clear the stop.
    Fncts::DrapMenu = true;
    a.DragDropAlerte = true;
    calls_.clear();
    a.Event_DocumentOpened(item);
    EXPECT_TRUE(calls_.isEmpty());
    EXPECT_TRUE(a.EltsDragDrop.empty());
    EXPECT_EQ(timer_.RunMode(), Timer::RunModes::Single);

    // Several items keep their order.
    a.DragDropAlerte = false;
    // The stop flag has to be down first, or these items would be refused like the one before; the
    // queue is still empty here, hence exactly two.
    a.Event_DocumentOpened(FolderItem("/tmp/a"));
    a.Event_DocumentOpened(FolderItem("/tmp/b"));
    ASSERT_EQ(a.EltsDragDrop.size(), 2u);
    EXPECT_EQ(a.EltsDragDrop[0].NativePath(), "/tmp/a");
    EXPECT_EQ(a.EltsDragDrop[1].NativePath(), "/tmp/b");
}

TEST_F(MenuHandlersTest, ActivationAppearanceVolumeAndWindowNames) {
    App& a = app();
    a.Event_Deactivated();
    EXPECT_FALSE(a.AppIsFront);
    a.Event_Activated();
    EXPECT_TRUE(a.AppIsFront);

    calls_.clear();
    // The log text is rewritten on an appearance change only while the log segment is selected.
    segment("SegButtAffLog", false);
    a.Event_AppearanceChanged();
    EXPECT_TRUE(calls_.isEmpty());
    segment("SegButtAffLog", true);
    a.Event_AppearanceChanged();
    EXPECT_EQ(calls_, QStringList{"EcrEdFieldLog"});

    // With false the first argument is ignored and the stored volume is returned, so this reads
    // the value to restore at the end.
    const std::int16_t kept = a.DefVolSon(0, false);
    struct {
        std::int16_t given, stored;
    } volumes[] = {{-1, 80}, {0, 0}, {100, 100}, {101, 80}, {55, 55}};
    for (auto v : volumes) {
        EXPECT_EQ(a.DefVolSon(v.given, true), v.stored) << v.given;
        EXPECT_EQ(a.DefVolSon(7, false), v.stored);
    }
    a.DefVolSon(kept, true);

    calls_.clear();
    a.MngFenetr("", true);
    EXPECT_EQ(calls_, QStringList{"MessageBox Error ! Please contact the authors.\nMngFenetr, which Window ? : "});
    a.MngFenetr("WinMain", true);
    EXPECT_TRUE(main_->Visible());
}
