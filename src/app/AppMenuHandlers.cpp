/*
 * Carries out the menu commands and supplies the web and contact addresses. Each handler first
 * checks that its own item is enabled, a state Event_MenuBarSelected sets from the program's
 * flags, then passes the work on, mostly to AppWindows(). Handlers return true whether or not
 * anything was done. The addresses sit in one shared record that starts with the build settings.
 */
#include "app/App.h"

#include "app/FileManager.h"
#include "app/Windows.h"
#include "framework/DesktopListBox.h"
#include "framework/DesktopMenuItem.h"
#include "framework/DesktopSegmentedButton.h"
#include "framework/DesktopWindow.h"
#include "framework/Keyboard.h"
#include "framework/MessageBox.h"
#include "helpers/Fncts.h"
#include "texts/Localisation.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

bool itemEnabled(const char* name) { return App::MenuItem(QString::fromLatin1(name))->Enabled(); }

bool segmentOn(DesktopWindow* w, const char* name) {
    auto* seg = w ? w->Find<DesktopSegmentedButton>(QString::fromLatin1(name)) : nullptr;
    return seg && seg->SegmentAt(0).Selected();
}

// Only https addresses are handed to the browser.
void openHttps(const QString& address) {
    const QUrl url(address);
    // QUrl lower-cases the scheme, so one written in capitals passes too. An empty address is not
    // a valid QUrl and opens nothing.
    if (url.isValid() && url.scheme() == QLatin1String("https")) QDesktopServices::openUrl(url);
}

// The build settings VELUTRA_SITE_URL, VELUTRA_CONTACT_EMAIL and VELUTRA_UPDATE_URL, checked at
// configuration; tests put others in their place.
struct Addresses {
    // Field order matters: SetAddressesForTests fills the record by position.
    QString site = QStringLiteral(VELUTRA_SITE_URL);
    QString contact = QStringLiteral(VELUTRA_CONTACT_EMAIL);
    QString versionFile = QStringLiteral(VELUTRA_UPDATE_URL);
};

Addresses& addresses() {
    // Built on first use and then shared, so replaced addresses are seen by all the accessors
    // until ResetAddressesForTests.
    static Addresses a;
    return a;
}

}  // namespace

QString App::SiteAddress() { return addresses().site; }
QString App::FaqAddress() {
    // The path brings its own leading slash, so the site setting has to end without one. An empty
    // site stays empty instead of becoming a bare path.
    return SiteAddress().isEmpty() ? QString() : SiteAddress() + QStringLiteral("/Korvel/PgAide/Velutra_FAQ.html");
}
QString App::ContactAddress() { return addresses().contact; }
QString App::VersionFileAddress() { return addresses().versionFile; }

void App::SetAddressesForTests(const QString& site, const QString& contact, const QString& versionFile) {
    addresses() = {site, contact, versionFile};
}
void App::ResetAddressesForTests() { addresses() = Addresses(); }

bool App::_FichierChDossS_Action() {
    if (!itemEnabled("FichierChDossS")) return true;
    // The menu has no folder to offer, so it passes a default-constructed FolderItem.
    AppWindows().ActButtSource(FolderItem());
    return true;
}

bool App::_FichierChDossC_Action() {
    if (!itemEnabled("FichierChDossC")) return true;
    AppWindows().ActButtCible(FolderItem());
    return true;
}

bool App::_FichierSynchro_Action() {
    if (!itemEnabled("FichierSynchro")) return true;
    AppWindows().ActButtSync();
    return true;
}

bool App::_FichierBatchSync_Action() {
    if (!itemEnabled("FichierBatchSync")) return true;
    // Event_MenuBarSelected enables this item without looking at the segment, so it is tested here
    // before the batch starts.
    if (segmentOn(AppWindows().WinMain(), "SegButtAffBatch")) {
        AppWindows().ActButtBatchSync();
    } else {
        MessageBox(QStringLiteral("Error ! Please contact the authors.\nFichierBatchSync, This menu shouldn't be "
                                  "active while SegButtAffBatch is False (WinBatch hidden)!"));
    }
    return true;
}

bool App::_FichierStop_Action() {
    if (!itemEnabled("FichierStop")) return true;
    // The flags are read afresh, because the item's enabled state dates from its last refresh and
    // the work may have ended since.
    if (!Fncts::DrapMenu && (SyncEnCours || LogSEnCours) && !Fncts::DrapDiagBox) AppWindows().FaireArretUrg();
    return true;
}

bool App::_ApplePrefs_Action() {
    if (!itemEnabled("ApplePrefs")) return true;
    // Shift and Alt held together show the preferences folder instead of the window; a beep tells
    // that the folder check failed.
    if (Keyboard::AsyncShiftKey() && Keyboard::AsyncAltKey()) {
        if (!Fncts::PasNil_Existe_Alias(Fncts::DossierPref, true)) {
            Fncts::BeepNbT(1);
        } else {
            ShowInFileManager(Fncts::DossierPref, true);
        }
    } else {
        AppWindows().ShowModalWinPrefs();
    }
    return true;
}

bool App::_WinTteFenPplan_Action() {
    if (!itemEnabled("WinTteFenPplan")) return true;
    Fncts::TteFenPplan();
    return true;
}

bool App::_WinFermer_Action() {
    if (!itemEnabled("WinFermer")) return true;
    if (NomFenetrFront.isEmpty()) {
        Fncts::BeepNbT(1);
        MessageBox(QStringLiteral("Error ! Please contact the authors.\nFicherFermer, Close which window?"));
    } else {
        MngFenetr(NomFenetrFront, false);
    }
    return true;
}

bool App::_WinProgMenu_Action() {
    if (!itemEnabled("WinProgMenu")) return true;
    AppWindowLinks& w = AppWindows();
    // WinBatch and WinRegl are shown again only if already visible, and WinMain comes last so that
    // no other Show follows its own.
    if (DesktopWindow* b = w.WinBatchIfBuilt(); b && b->Visible()) b->Show();
    if (DesktopWindow* r = w.WinRegl(); r && r->Visible()) r->Show();
    if (DesktopWindow* m = w.WinMain()) m->Show();
    return true;
}

bool App::_WinLogMenu_Action() {
    if (!itemEnabled("WinLogMenu")) return true;
    AppWindowLinks& w = AppWindows();
    // With no sync running, the log is shown and its list enabled at once. During a sync the list
    // is left alone, and if the segment is off only TampOpenLog is raised, unless it or
    // TampCloseLog is already set.
    if (!SyncEnCours) {
        DesktopWindow* log = w.WinLog();
        if (!log) return true;
        log->Show();
        if (auto* list = log->Find<DesktopListBox>(QStringLiteral("ListBoxLog"))) list->SetEnabled(true);
    } else if (segmentOn(w.WinMain(), "SegButtAffLog")) {
        if (DesktopWindow* log = w.WinLog()) log->Show();
    } else if (!TampOpenLog && !TampCloseLog) {
        TampOpenLog = true;
    }
    return true;
}

bool App::_AideAide_Action() {
    if (!itemEnabled("AideAide")) return true;
    // The version rides with the name: the message's own text says the platform and the day.
    const QString message = Localisation::AideNonDispoMessage(QStringLiteral("Velutra ") + Version,
                                                              &App::BuildDescription, BuildDate());
    // No FAQ button where the build names no web site.
    const int button = Fncts::MyDialogBox(message, QString(), Localisation::Btn_LireAbout(), Localisation::Btn_Fermer(),
                                          FaqAddress().isEmpty() ? QString() : Localisation::Btn_FAQ(),
                                          Fncts::IconNote, nullptr, true);
    // Buttons count in the order their texts were passed: 1 is Btn_LireAbout and 3 is Btn_FAQ.
    // Other results need no action.
    if (button == 1) {
        AppWindows().ShowModalWinInfos();
    } else if (button == 3) {
        openHttps(FaqAddress());
    }
    return true;
}

bool App::_AppleApropos_Action() {
    if (!itemEnabled("AppleApropos")) return true;
    AppWindows().ShowModalWinInfos();
    return true;
}

bool App::_AppleVMaJ_Action() {
    if (!itemEnabled("AppleVMaJ")) return true;
    // Event_MenuBarSelected disables this item when the version-file address is empty, so the
    // enabled check above also covers that case.
    AppWindows().SendVerMaJ(QStringLiteral("GET"), VersionFileAddress(), 10);
    return true;
}
