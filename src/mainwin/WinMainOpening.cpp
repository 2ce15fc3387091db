// The main window's opening, the data folder, activation and the completion of start-up.
#include "mainwin/WinMainStartup.h"

#include "app/App.h"
#include "app/FileManager.h"
#include "app/Windows.h"
#include "batch/WinBatch.h"
#include "config/WinMain.h"
#include "config/WinRegl.h"
#include "framework/DesktopCheckBox.h"
#include "framework/DesktopGroupBox.h"
#include "framework/DesktopLabel.h"
#include "framework/DesktopPopupMenu.h"
#include "framework/DesktopProgressBar.h"
#include "framework/DesktopRadioGroup.h"
#include "framework/DesktopSegmentedButton.h"
#include "core/Exceptions.h"
#include "framework/MessageBox.h"
#include "core/KnownFolder.h"
#include "core/RecordedMove.h"
#include "core/Timer.h"
#include "core/URLConnection.h"
#include "helpers/Fncts.h"
#include "texts/Localisation.h"

#include <QColor>
#include <cmath>
#include <pwd.h>
#include <unistd.h>

namespace mainwin {

bool EstLancementAdmin(uid_t effectiveUid, const FolderItem& userDataFolder, const QByteArray& rootHome) {
    if (effectiveUid != 0 || rootHome.isEmpty()) return false;
    if (!Fncts::PasNil_Existe_Alias(userDataFolder, true)) return false;
    QByteArray home = rootHome;
    if (!home.endsWith('/')) home.append('/');
    const QByteArray path = userDataFolder.NativeBytes() + '/';
    return path.startsWith(home);
}

std::int64_t NumeroJour(const DateTime& date) {
    return static_cast<std::int64_t>(std::floor(date.SecondsFrom1970() / 86400.0));
}

bool VerifMaJDuJour(bool autoCheck, const DateTime& launch, const DateTime& previousLaunch) {
    // A build without an update address has nothing to check.
    if (!autoCheck || App::VersionFileAddress().isEmpty() || launch.IsNil() || previousLaunch.IsNil()) return false;
    return NumeroJour(launch) - NumeroJour(previousLaunch) > 0;
}

LegendeJournal FaireLegendeJournal(const QStringList& t) {
    if (t.size() < 10) throw OutOfBoundsException(QStringLiteral("TabSymb holds %1 symbols").arg(t.size()));
    LegendeJournal l;
    l.Dm = QLatin1Char(' ') + t[2] + t[5] + QStringLiteral(" / ");
    l.Df = QString(16, QLatin1Char(' ')) + Localisation::Menu_Aide() + QLatin1Char(' ') + t[1] + t[0] + t[2] + t[7] +
           t[6] + t[8] + t[5] + t[9];
    l.D_HT = Localisation::SymbolLegend(t);
    return l;
}

}  // namespace mainwin

namespace {

const QString kEol = QStringLiteral("\n");

// The superuser's home folder, from the account database (not from the environment).
QByteArray RootHome() {
    if (const passwd* pw = ::getpwuid(0); pw && pw->pw_dir) return QByteArray(pw->pw_dir);
    return QByteArray("/root");
}

// A one-segment toggle shows its caption whole: the control takes the segment's width and the
// segment keeps a small margin inside it.
void AjusterLargeur(DesktopSegmentedButton* b) {
    if (!b || b->SegmentCount() < 1) return;
    const int w = b->SegmentAt(0).Width();
    b->SetWidth(w);
    b->SegmentAt(0).SetWidth(w - 4);
}

bool Selected0(DesktopSegmentedButton* b) { return b && b->SegmentCount() > 0 && b->SegmentAt(0).Selected(); }

}  // namespace

void WinMain::Event_Opening() {
    App& a = app();
    Fncts::DecPosCtrl(this);

    AjusterLargeur(SegButtAffBatch);
    AjusterLargeur(SegButtAffLog);
    AjusterLargeur(SegButtAffRegl);

    RadGrpSyncMode->SetInitialValue(Localisation::RdButtSyncMode0() + kEol + Localisation::RdButtSyncMode1() + kEol +
                                    Localisation::RdButtSyncMode2());

    a.DrapOkQuit = false;
    a.DateDuJour = DateTime::Now();
    a.NomFenetrFront = QStringLiteral("WinMain");

    if (PrgBarCopie) {
        PrgBarCopie->SetVisible(false);
        ThPrgBarCopVis = PrgBarCopie->Visible();
    } else {
        ThPrgBarCopVis = false;
    }

    StTextEcrire(StTextDossSource, Localisation::Txt_Attente());
    StTextEcrire(StTextDossCible, Localisation::Txt_Attente());

    // The built-in names are another system's files, left out quietly: no Linux user needs them named.
    const QString builtIn = QString::fromUtf16(mainwin::NomsInvisiblesIntegres);
    CheckBoxMngInv->SetTooltip(Localisation::MngInv_HT());

    a.Cp().RepFitemCp.clear();
    ThShCopyTxt.clear();
    a.TampCloseLog = false;
    a.TampOpenLog = false;
    a.DragDropAlerte = false;
    a.DragDropOuv = false;
    a.SyncEnCours = false;
    a.LogSEnCours = false;
    Fncts::ArretUrg = false;
    DrapBatch = false;
    a.SelLBoxBatch = true;
    DateSync = DateTime::Now();
    NomDerConfig.clear();

    TjIgnorEltInvExt.clear();
    TjIgnorEltInvNom.clear();
    for (const QString& entry : builtIn.split(QLatin1Char(':'))) {
        if (EstNomExt(entry)) TjIgnorEltInvExt.append(entry);
        else TjIgnorEltInvNom.append(entry);
    }
    Fin_TjIgnorNom = std::int16_t(TjIgnorEltInvNom.size() - 1);
    Fin_TjIgnorExt = std::int16_t(TjIgnorEltInvExt.size() - 1);

    if (!OuvrirAvecDossierPref()) return;

    ThrPd1 = a.PrefsCharger();
    ThSegButtAffLog = Selected0(SegButtAffLog);
    AffMasqHelpTag(QString(), QString());
    TimerFinWMOpen->SetRunMode(Timer::RunModes::Single);
}

bool WinMain::OuvrirAvecDossierPref() {
    if (DefDossPref(true)) {
        // A key that cannot be kept is said once a launch, never made anew unseen at each start.
        if (!MoveRecordKeyKept())
            Fncts::MyDialogBox(QString(Localisation::Txt_CleNonGardee())
                                   .replace(Localisation::InsertionMark(), Fncts::DossierPref.NativePath()),
                               QString(), Localisation::Btn_Ok(), QString(), QString(), Fncts::IconCaution, nullptr, true);
        return true;
    }
    const QString reason = QStringLiteral("Impossible to create the Preferences folder.");

    Fncts::BeepNbT(1);
    Fncts::MyDialogBox(QStringLiteral("Error ! Please contact the authors.") + kEol + QStringLiteral(" ") + kEol + reason,
                       QString(), Localisation::Btn_Quit(), QString(), QString(), Fncts::IconStop, nullptr, true);
    // The close is accepted as soon as it is asked, and start-up never finished, so the
    // closing work quits without writing the preferences.
    Fncts::DrapMenu = true;
    Fncts::DossierPref = FolderItem();
    Close();
    return false;
}

bool WinMain::DefDossPref(bool adminMode) {
    App& a = app();
    if (!adminMode) {
        MessageBox(QStringLiteral("Error ! Please contact the authors. DefDossPref is only for the administrator mode."));
        return false;
    }
    try {
        a.LaunchedAdmin = mainwin::EstLancementAdmin(::geteuid(), KnownFolder::ApplicationData(), RootHome());
        if (!a.LaunchedAdmin) return Fncts::DefDossAppDataPref();

        SetBackgroundColor(QColor(0xDD, 0x66, 0x66));
        SetHasBackgroundColor(true);

        // The computer's shared data folder: data meant for every account, here the superuser's.
        const FolderItem shared = KnownFolder::SharedApplicationData();
        bool ok = false;
        if (Fncts::PasNil_Existe_Alias(shared, true)) {
            Fncts::DossierPref = shared.Child(QString::fromUtf8(Fncts::NomDossData), true);
            if (!Fncts::DossierPref.Exists()) {
                try {
                    Fncts::DossierPref.CreateFolder();
                } catch (const RuntimeException&) {
                    // Only whether the folder is there afterwards counts.
                }
            }
            ok = Fncts::DossierPref.Exists() && Fncts::DossierPref.IsFolder();
            if (!ok) Fncts::DossierPref = FolderItem();
            // The key that move records are checked with lies where the program's data lies.
            if (ok) SetMoveRecordKeyFolder(Fncts::DossierPref.NativeBytes());
        } else {
            Fncts::DossierPref = FolderItem();
        }

        const QString explanation =
            QStringLiteral("You may have to remove some settings in order to keep Admin privileges.");
        if (ok) {
            const int answer = Fncts::MyDialogBox(
                QStringLiteral("You launched the application in admin mode.") + kEol + QStringLiteral(" ") + kEol +
                    QStringLiteral("Do you want to open the Admin Preferences folder? Useful if you want to copy yours "
                                   "preferences files from your normal user preferences folder (qui the application "
                                   "before copy) and relaunch the application again in Admin mode."),
                explanation, QStringLiteral("Continue"), QStringLiteral("Open Pref folder"), QString(),
                Fncts::IconNote, nullptr, true);
            if (answer == 2) ShowInFileManager(Fncts::DossierPref, true);
        } else {
            Fncts::MyDialogBox(QStringLiteral("You launched the application in admin mode.") + kEol +
                                   QStringLiteral("There was a problem while creating the Admin Preferences folder."),
                               explanation, QStringLiteral("Continue"), QString(), QString(), Fncts::IconNote, nullptr,
                               true);
        }
        return ok;
    } catch (const std::exception&) {
        Fncts::BeepNbT(3);
        MessageBox(QStringLiteral("Error ! Please contact the authors.") + kEol +
                   QStringLiteral("DefDossPref, problem while (re)Launching!"));
        return false;
    }
}

void WinMain::Event_Activated() {
    if (Fncts::CmLabBlockUI(2, this, nullptr, nullptr)) app().NomFenetrFront = QStringLiteral("WinMain");
    RevoirDisques();
    Fncts::WrkArrSegButBugF(this);
}

void WinMain::TimerFinWMOpen_Action() {
    App& a = app();

    // Launched only to rename items dropped on the icon: the icon-drop timer needs the two
    // delete-prefix settings and a live flag, nothing else; the window never shows.
    if (a.DragDropOuv) {
        CheckBoxTrashIfBegin->SetValue(CfTrashIfBegin.at(0));
        GTextTrash = CfTextTrash.at(0);
        Fncts::AinitProg = true;
        a.DemarrageFini = true;
        return;
    }
    // From here on an item opened with the application is an ordinary drop, not a launch.
    a.DemarrageFini = true;
    a.CaptSyncSimu(CfSimul.at(0), false, false);

    GroupBoxSource->AcceptFileDrop();
    GroupBoxCible->AcceptFileDrop();
    CheckBoxTrashIfBegin->AcceptFileDrop();
    CheckBoxIgnorElt->AcceptFileDrop();
    CheckBoxPasIgnor->AcceptFileDrop();

    InitJournalSync();
    JournalOfLastRun();

    const mainwin::LegendeJournal legend = mainwin::FaireLegendeJournal(TabSymb);
    a.JournalDm = legend.Dm;
    a.JournalDf = legend.Df;
    a.JournalD_HT = legend.D_HT;

    WinBatchInitA();

    FairePopupConfig();
    PopupConfig->SetSelectedRowIndex(0);
    ChangeConfig(0);
    Fncts::AinitProg = false;

    AppWindowLinks& links = AppWindows();
    if (Selected0(SegButtAffLog) && links.WinLog) links.WinLog()->Show();
    if (Selected0(SegButtAffRegl)) WinRegl()->Show();
    if (Selected0(SegButtAffBatch) && links.WinBatch) links.WinBatch()->Show();

    update();
    Show();

    if (ThrPd1 && links.ShowModalWinInfos) links.ShowModalWinInfos();

    if (Fncts::AinitProg || Fncts::DrapMenu) {
        const auto tf = [](bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); };
        Fncts::BeepNbT(1);
        MessageBox(QStringLiteral("Error ! Please contact the authors.") + kEol +
                   QStringLiteral("initProg and DrapMenu should be False!") + kEol + QStringLiteral("AinitProg : ") +
                   tf(Fncts::AinitProg) + kEol + QStringLiteral("DrapMenu : ") + tf(Fncts::DrapMenu));
    }

    Fncts::AinitProg = true;
    Fncts::DrapMenu = true;
    a.EnableMenuBoutons(true, true);
    WinBatchInitB();

    if (mainwin::VerifMaJDuJour(a.AutoCheckUpdt, a.DateDuJour, a.DateDerLaunch)) {
        Fncts::AlertVerAjour = false;
        URLCnctVerMaJ->Send(QStringLiteral("GET"), App::VersionFileAddress(), 10);
    } else {
        Fncts::AlertVerAjour = true;
    }

    // A disks' memory that is not the program's own is said at launch; but a timed batch may fire
    // with nobody at the screen, and a message would hold it: it then waits for the user's next press.
    const class WinBatch* batch = WinBatchIfBuilt();
    if (!batch || batch->TimerBatch->RunMode() == Timer::RunModes::Off) SayDiskMemory();
}
