#include "MainWinTestSupport.h"

#include "app/Windows.h"
#include "common/AppTestMain.h"
#include "config/WinRegl.h"
#include "framework/DesktopMenuItem.h"
#include "core/Exceptions.h"
#include "framework/DesktopScrollbar.h"
#include "framework/DesktopSegmentedButton.h"
#include "core/KnownFolder.h"
#include "core/RecordedMove.h"
#include "core/Timer.h"
#include "mainwin/WinMainStartup.h"

#include <QDir>
#include <QFile>
#include <QWidget>
#include <array>
#include <map>
#include <pwd.h>
#include <unistd.h>

namespace {

// What the start-up of this test program left behind, seen before any test changes it.
struct AtStart {
    bool ainit = false, drapMenu = false, visible = false, admin = true, firstLaunch = false, alertVerAjour = false;
    QString dataFolder, dataHome, tooltip;
    bool zonesAccept = false;
};
AtStart g_start;

const OnAppStarted g_hook([] {
    class WinMain* w = WinMain();
    g_start.ainit = Fncts::AinitProg;
    g_start.drapMenu = Fncts::DrapMenu;
    g_start.visible = w->Visible();
    g_start.admin = app().LaunchedAdmin;
    g_start.firstLaunch = WinMainTestAccess::ThrPd1(*w);
    g_start.alertVerAjour = Fncts::AlertVerAjour;
    g_start.dataFolder = Fncts::DossierPref.NativePath();
    g_start.dataHome = KnownFolder::ApplicationData().NativePath();
    g_start.tooltip = w->CheckBoxMngInv->Tooltip();
    g_start.zonesAccept = w->GroupBoxSource->AcceptsFileDrop() && w->GroupBoxCible->AcceptsFileDrop() &&
                          w->CheckBoxTrashIfBegin->AcceptsFileDrop() && w->CheckBoxIgnorElt->AcceptsFileDrop() &&
                          w->CheckBoxPasIgnor->AcceptsFileDrop();
});

}  // namespace

// Started from an empty data folder: a first launch, the data folder made in the user's data
// home, the interface live and the window shown.
TEST(MainWinOpening, StartUpFromAnEmptyDataFolder) {
    EXPECT_TRUE(g_start.ainit);
    EXPECT_TRUE(g_start.drapMenu);
    EXPECT_TRUE(g_start.visible);
    EXPECT_FALSE(g_start.admin);
    EXPECT_TRUE(g_start.firstLaunch);
    EXPECT_TRUE(g_start.alertVerAjour);  // no automatic check without the preference
    EXPECT_EQ(g_start.dataFolder, g_start.dataHome + QStringLiteral("/fr.Parvane.Velutra Datas"));
    EXPECT_TRUE(g_start.zonesAccept);
    EXPECT_EQ(g_start.tooltip, Localisation::MngInv_HT());

    class WinMain* w = WinMain();
    EXPECT_EQ(WinMainTestAccess::TjIgnorEltInvExt(*w), QStringList{QStringLiteral(".DS_Store")});
    EXPECT_EQ(WinMainTestAccess::TjIgnorEltInvNom(*w), QStringList{QStringLiteral("Icon\r")});
    EXPECT_EQ(WinMainTestAccess::Fin_TjIgnorExt(*w), 0);
    EXPECT_EQ(WinMainTestAccess::Fin_TjIgnorNom(*w), 0);
    EXPECT_EQ(app().JournalD_HT, Localisation::SymbolLegend(w->TabSymb));
}

TEST(MainWinOpening, AdministratorMode) {
    testsupport::TempDir home;
    const std::string data = home / "root/.local/share";
    testsupport::writeFile(data + "/x", "");
    const FolderItem dataFolder{QString::fromStdString(data)};
    const QByteArray rootHome = QByteArray::fromStdString(home / "root");
    EXPECT_TRUE(mainwin::EstLancementAdmin(0, dataFolder, rootHome));
    EXPECT_TRUE(mainwin::EstLancementAdmin(0, dataFolder, rootHome + "/"));
    EXPECT_FALSE(mainwin::EstLancementAdmin(1000, dataFolder, rootHome));                        // not the superuser
    EXPECT_FALSE(mainwin::EstLancementAdmin(0, dataFolder, QByteArray::fromStdString(home / "ro")));  // another home
    EXPECT_FALSE(mainwin::EstLancementAdmin(0, FolderItem(QString::fromStdString(home / "root/none")), rootHome));
    EXPECT_FALSE(mainwin::EstLancementAdmin(0, FolderItem(), rootHome));
}

// Launched by the administrator, the key that move records are checked with lies in the program's
// data folder (the computer's shared one), as in every launch, and is kept there: nothing is said.
TEST_F(MainWinFixture, AnAdministratorsLaunchKeepsTheKeyInTheProgramsDataFolder) {
    const passwd* root = ::getpwuid(0);
    if (::geteuid() != 0 || !root || !root->pw_dir) GTEST_SKIP() << "needs the superuser";
    const bool hadHome = qEnvironmentVariableIsSet("XDG_DATA_HOME"), hadDirs = qEnvironmentVariableIsSet("XDG_DATA_DIRS");
    const QByteArray home = qgetenv("XDG_DATA_HOME"), dirs = qgetenv("XDG_DATA_DIRS");
    const FolderItem data = Fncts::DossierPref;
    const QByteArray keyFolder = MoveRecordKeyFolder();
    // The superuser's own data home, which is what makes a launch the administrator's.
    qputenv("XDG_DATA_HOME", root->pw_dir);
    qputenv("XDG_DATA_DIRS", QByteArray::fromStdString(tmp.path()));
    EXPECT_TRUE(WinMainTestAccess::OuvrirAvecDossierPref(*w));
    EXPECT_TRUE(app().LaunchedAdmin);
    const QByteArray shared = QByteArray::fromStdString(tmp.path()) + "/fr.Parvane.Velutra Datas";
    EXPECT_EQ(Fncts::DossierPref.NativeBytes(), shared);
    EXPECT_EQ(MoveRecordKeyFolder(), shared);
    EXPECT_TRUE(testsupport::onDisk(shared.toStdString() + "/move-records.key"));
    const QString notKept = Localisation::Txt_CleNonGardee().section(Localisation::InsertionMark(), 0, 0);
    for (const QString& d : dialogs) EXPECT_FALSE(d.startsWith(notKept)) << d.toStdString();

    if (hadHome) qputenv("XDG_DATA_HOME", home);
    else qunsetenv("XDG_DATA_HOME");
    if (hadDirs) qputenv("XDG_DATA_DIRS", dirs);
    else qunsetenv("XDG_DATA_DIRS");
    Fncts::DossierPref = data;
    SetMoveRecordKeyFolder(keyFolder);
    app().LaunchedAdmin = false;
    w->SetHasBackgroundColor(false);
}

// A key that cannot be kept in the data folder (something else bears its name there) is said once
// at launch, rather than made anew unseen at each start.
TEST_F(MainWinFixture, AKeyThatCannotBeKeptIsSaidAtLaunch) {
    const bool hadHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    const QByteArray home = qgetenv("XDG_DATA_HOME");
    const FolderItem data = Fncts::DossierPref;
    const QByteArray keyFolder = MoveRecordKeyFolder();
    const std::string folder = tmp / "data/fr.Parvane.Velutra Datas";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder + "/move-records.key")));
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(tmp / "data"));
    EXPECT_TRUE(WinMainTestAccess::OuvrirAvecDossierPref(*w));
    EXPECT_FALSE(app().LaunchedAdmin);
    EXPECT_EQ(MoveRecordKeyFolder(), QByteArray::fromStdString(folder));
    const QString notKept = QString(Localisation::Txt_CleNonGardee()).replace(Localisation::InsertionMark(), QString::fromStdString(folder));
    EXPECT_EQ(dialogs, QStringList{notKept});

    if (hadHome) qputenv("XDG_DATA_HOME", home);
    else qunsetenv("XDG_DATA_HOME");
    Fncts::DossierPref = data;
    SetMoveRecordKeyFolder(keyFolder);
}

// A disks file and a lock beside it that are not the program's own (folders planted there) are
// each said at launch, once in the program's life, rather than at the first press of Synchronise.
TEST_F(MainWinFixture, ADisksMemoryThatIsNotTheProgramsOwnIsSaidAtLaunch) {
    const QString memory = Fncts::DossierPref.NativePath() + QStringLiteral("/Velutra Disks.txt");
    const QString lock = memory + QStringLiteral(".lock");
    // The disks file an earlier run of this program wrote is put back afterwards.
    const QString kept = tmp.qpath() + QStringLiteral("/kept.txt");
    const bool hadFile = QFile::rename(memory, kept);
    QFile::remove(lock);
    ASSERT_TRUE(QDir().mkpath(memory) && QDir().mkpath(lock));
    for (int launch = 0; launch < 2; ++launch) {
        Fncts::AinitProg = false;
        Fncts::DrapMenu = false;
        WinMainTestAccess::TimerFinWMOpen_Action(*w);
    }
    EXPECT_EQ(dialogs, (QStringList{Localisation::Insert(Localisation::Txt_DisquesIllisible(), {memory}),
                                    Localisation::Insert(Localisation::Txt_VerrouDisques(), {lock})}));
    EXPECT_TRUE(QDir().rmdir(memory) && QDir().rmdir(lock));
    if (hadFile) {
        EXPECT_TRUE(QFile::rename(kept, memory));
    }
}

TEST(MainWinOpening, DailyUpdateCheck) {
    const DateTime day = DateTime::FromSecondsFrom1970(20000.0 * 86400 + 3600);  // 01:00 UTC
    struct Case {
        const char* name;
        bool on;
        double previous;  // seconds before `day`
        bool check;
    };
    const Case cases[] = {
        {"same UTC day", true, 3000, false},     {"previous UTC day", true, 3601, true},
        {"a week ago", true, 7 * 86400, true},   {"switched off", false, 7 * 86400, false},
        {"in the future", true, -86400, false},  {"this very moment", true, 0, false},
    };
    App::SetAddressesForTests(QString(), QString(), QStringLiteral("https://example.org/v/Velutra_V.txt"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mainwin::VerifMaJDuJour(c.on, day, DateTime::FromSecondsFrom1970(day.SecondsFrom1970() - c.previous)),
                  c.check);
    }
    EXPECT_FALSE(mainwin::VerifMaJDuJour(true, day, DateTime()));
    // A build without an update address checks nothing, whatever the preference.
    App::SetAddressesForTests(QString(), QString(), QString());
    EXPECT_FALSE(mainwin::VerifMaJDuJour(true, day, DateTime::FromSecondsFrom1970(day.SecondsFrom1970() - 7 * 86400)));
    App::ResetAddressesForTests();
    EXPECT_EQ(mainwin::NumeroJour(DateTime::FromSecondsFrom1970(-1)), -1);
}

TEST(MainWinOpening, LogLegendTexts) {
    QStringList symbols;
    for (int i = 0; i < 17; ++i) symbols << QString(QChar('A' + i));
    const mainwin::LegendeJournal l = mainwin::FaireLegendeJournal(symbols);
    EXPECT_EQ(l.Dm, QStringLiteral(" CF / "));
    EXPECT_EQ(l.Df, QString(16, QLatin1Char(' ')) + Localisation::Menu_Aide() + QStringLiteral(" BACHGIFJ"));
    const QStringList lines = l.D_HT.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], QStringLiteral("\tB\t") + Localisation::SymbOpOui_HT());
    EXPECT_EQ(lines[2], QStringLiteral("\t C\t") + Localisation::SymbOpErrDiv_HT());
    EXPECT_EQ(lines[7], QStringLiteral("\t  J\t") + Localisation::SymbRename_HT());
    EXPECT_THROW(mainwin::FaireLegendeJournal(symbols.mid(0, 9)), OutOfBoundsException);
}

TEST(MainWinOpening, ActivationNamesTheFrontWindow) {
    app().NomFenetrFront = QStringLiteral("WinLog");
    WinMain()->Event_Activated();
    EXPECT_EQ(app().NomFenetrFront, QStringLiteral("WinMain"));
}

namespace {

// The follower windows with their toggles as a test sets them; everything comes back.
class PlacementFixture : public ::testing::Test {
protected:
    class WinMain* w = nullptr;
    class WinRegl* r = nullptr;
    DesktopWindow* b = nullptr;
    bool ainit = false;
    QRect mainGeom, reglGeom;

    void SetUp() override {
        w = WinMain();
        r = WinRegl();
        b = AppWindows().WinBatch();
        ainit = Fncts::AinitProg;
        mainGeom = QRect(w->Left(), w->Top(), w->Width(), w->Height());
        reglGeom = QRect(r->Left(), r->Top(), r->Width(), r->Height());
    }
    void TearDown() override {
        for (auto* s : {w->SegButtAffRegl, w->SegButtAffBatch}) s->SegmentAt(0).SetSelected(false);
        r->Hide();
        b->Hide();
        Fncts::AinitProg = false;
        w->SetLeft(mainGeom.left());
        w->SetTop(mainGeom.top());
        r->SetLeft(reglGeom.left());
        r->SetTop(reglGeom.top());
        r->RePosFenetr(false, false);
        Fncts::AinitProg = ainit;
    }
};

}  // namespace

// After start-up the settings window keeps its offset from the main window, shown or not;
// during start-up (or the closing) it stays where it is.
TEST_F(PlacementFixture, SettingsWindowFollowsTheMainWindow) {
    Fncts::AinitProg = false;
    w->SetLeft(40);
    w->SetTop(80);
    r->SetLeft(100);
    r->SetTop(300);
    r->RePosFenetr(false, false);  // records the offset
    const int dl = r->Left() - w->Left(), dt = r->Top() - w->Top();

    w->SetLeft(70);
    w->SetTop(110);
    w->Event_Moved();
    EXPECT_EQ(r->Left(), 100);
    EXPECT_EQ(r->Top(), 300);

    Fncts::AinitProg = true;
    w->Event_Moved();
    EXPECT_EQ(r->Left() - w->Left(), dl);
    EXPECT_EQ(r->Top() - w->Top(), dt);
    w->SetLeft(50);
    w->Event_Resized();
    EXPECT_EQ(r->Left() - w->Left(), dl);
}

TEST_F(PlacementFixture, MinimiseAndRestore) {
    DesktopMenuItem* item = w->WinProgMenu();
    // Toggles off: only the check mark changes.
    item->SetHasCheckMark(true);
    w->Event_Minimized();
    EXPECT_FALSE(item->HasCheckMark());
    EXPECT_FALSE(r->Visible());
    w->Event_Restored();
    EXPECT_FALSE(r->Visible());
    EXPECT_FALSE(b->Visible());

    // Both shown: put away with the main window, back with it at their sizes.
    w->SegButtAffRegl->SegmentAt(0).SetSelected(true);
    w->SegButtAffBatch->SegmentAt(0).SetSelected(true);
    r->Show();
    b->Show();
    const int bh = b->Height(), rw = r->Width(), rh = r->Height();
    w->Event_Minimized();
    EXPECT_FALSE(r->Visible());
    EXPECT_FALSE(b->Visible());
    w->Event_Restored();
    EXPECT_TRUE(r->Visible());
    EXPECT_TRUE(b->Visible());
    EXPECT_EQ(b->Height(), bh);
    EXPECT_EQ(r->Width(), rw);
    EXPECT_EQ(r->Height(), rh);
}

// The scroll set-up holds every control at the top; a scroll moves the window's own controls.
TEST_F(PlacementFixture, ScrollOfTheControls) {
    QStringList boxes;
    SetMessageBoxTestResponder([&](const QString& t) { boxes << t; });
    std::map<DesktopUIControl*, std::array<bool, 4>> locks;
    for (QWidget* child : w->Content()->findChildren<QWidget*>())
        if (DesktopUIControl* c = DesktopUIControl::FromWidget(child))
            locks[c] = {c->LockLeft(), c->LockTop(), c->LockRight(), c->LockBottom()};
    const bool barShown = w->ScrollBarWM->Visible();

    w->RedimWin(true, -5);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].endsWith(QStringLiteral("ScrBarWMVal = -5")));
    EXPECT_EQ(w->ScrollBarWM->MaximumValue(), 0);
    EXPECT_TRUE(w->ScrollBarWM->Visible());
    for (const auto& [c, l] : locks) {
        EXPECT_TRUE(c->LockTop()) << c->Name().toStdString();
        if (!l[1]) {
            EXPECT_FALSE(c->LockBottom()) << c->Name().toStdString();
        }
    }

    // From 40 to 100: the top-level controls not held at the bottom rise by 60, and back.
    DesktopUIControl* top = w->PushButtInvDoss;
    DesktopUIControl* box = w->GroupBoxSource;
    DesktopUIControl* inner = w->StTextDossSource;  // a member of that box moves with it
    const int t0 = top->Top(), b0 = box->Top(), i0 = inner->Top(), s0 = w->ScrollBarWM->Top();
    WinMainTestAccess::AncScrBarWMVal(*w) = 40;
    w->RedimWin(false, 100);
    EXPECT_EQ(top->Top(), t0 - 60);
    EXPECT_EQ(box->Top(), b0 - 60);
    EXPECT_EQ(inner->Top() - box->Top(), i0 - b0);
    EXPECT_EQ(w->ScrollBarWM->Top(), s0);
    w->RedimWin(false, 40);
    EXPECT_EQ(top->Top(), t0);
    EXPECT_EQ(inner->Top(), i0);
    EXPECT_EQ(WinMainTestAccess::AncScrBarWMVal(*w), 40);

    WinMainTestAccess::AncScrBarWMVal(*w) = 0;
    for (const auto& [c, l] : locks) c->SetLocks(l[0], l[1], l[2], l[3]);
    w->ScrollBarWM->SetVisible(barShown);
    w->ScrollBarWM->SetMaximumValue(100);
    SetMessageBoxTestResponder({});
}
