// Closing the main window and quitting the application, and the main window's keys.
#include "app/App.h"
#include "app/Windows.h"
#include "config/WinMain.h"
#include "control/RunControl.h"
#include "framework/DesktopSegmentedButton.h"
#include "core/Exceptions.h"
#include "framework/MessageBox.h"
#include "core/KnownFolder.h"
#include "core/Timer.h"
#include "helpers/Fncts.h"
#include "texts/Localisation.h"

#include <vector>

namespace {

bool Selected0(DesktopSegmentedButton* b) { return b && b->SegmentCount() > 0 && b->SegmentAt(0).Selected(); }

}  // namespace

// A close or quit is never let through on the spot while the program runs: a quit is refused
// and comes back through TimerQuit as a close of this window; an accepted close does the
// closing work and quits through the same timer; that quit, and everything after, goes through.
// A close while a run stops is carried out once the stop has ended.
bool WinMain::Event_CancelClosing(bool appQuitting) {
    App& a = app();
    if (a.DrapOkQuit) {
        if (!appQuitting)
            MessageBox(QStringLiteral("Error ! Please contact the authors.\nThe application should be quitting!"));
        return false;
    }
    if (appQuitting) {
        TimerQuit->SetRunMode(Timer::RunModes::Single);
        return true;
    }
    if (a.SyncEnCours || a.LogSEnCours) {
        if (Fncts::ArretUrg || RunControl::WaitsOnlyForDisk(*this)) {
            // The run is already stopping, or has done nothing but wait for a disk, which there is no
            // need to ask about: the close is put off until the run has ended (the wait at once, nothing
            // run), never dropped.
            QuitAfterRun();
            return true;
        }
        Fncts::BeepNbT(1);
        const int answer = Fncts::MyDialogBox(Localisation::Txt_SyncEnCours(), QString(), Localisation::Btn_Cont(),
                                              Localisation::Btn_Arreter(), QString(), Fncts::IconNote, nullptr, true);
        if (answer == 2) FaireArretUrg();
        return true;
    }
    if (!Fncts::DrapMenu && !a.DragDropOuv) {
        Fncts::BeepNbT(1);
        return true;
    }
    SequenceFermeture();
    return true;
}

void WinMain::SequenceFermeture() {
    App& a = app();
    a.DrapOkQuit = true;
    if (Fncts::AinitProg && !a.DragDropOuv) {
        // Controls changed from here on are not the user's edits.
        Fncts::AinitProg = false;
        ZTestA();
        // Read first: closing the log window deselects its toggle.
        const bool logShown = Selected0(SegButtAffLog);
        AppWindowLinks& links = AppWindows();
        if (logShown && links.WinLog) {
            if (DesktopWindow* log = links.WinLog()) log->Close();
        }
        if (a.LaunchedAdmin && !QuitOnSignalAsked) ProposerViderTrash();
        if (SuiveursReplies) WinMinmizRest(false);
        a.PrefsSauver(logShown, true);
        ++NbPrefsSauvees;
    }
    Fncts::DrapMenu = false;
    TimerQuit->SetRunMode(Timer::RunModes::Single);
}

// The Trash is the freedesktop one of the account: its items lie in files/, each with its
// description in info/. Only the choice of the emptying button empties it; an entry is removed
// as itself (a link goes, never what it points to).
void WinMain::ProposerViderTrash() {
    const FolderItem trash = KnownFolder::Trash();
    if (!Fncts::PasNil_Existe_Alias(trash, true) || trash.IsAlias() || !trash.IsFolder()) return;
    const FolderItem files = trash.Child(QStringLiteral("files"));
    if (!files.Exists() || files.IsAlias() || !files.IsFolder()) return;

    // The entries present when the question is asked; later arrivals are not touched.
    std::vector<FolderItem> entries;
    try {
        const int count = files.Count();
        for (int i = 0; i < count; ++i) {
            try {
                FolderItem e = files.ChildAt(i, false);
                if (e) entries.push_back(std::move(e));
            } catch (const RuntimeException&) {
                // An entry that can no longer be fetched is skipped.
            }
        }
    } catch (const RuntimeException&) {
        return;  // an unreadable Trash is not offered for emptying
    }
    if (entries.empty()) return;

    const QString path = trash.NativePath();
    const QString explanation =
        app().IndDelTrash == 1
            ? QStringLiteral("As you used the Pref option to move items to the Trash, items have been moved to “") + path +
                  QStringLiteral("”, you can remove them or not (just close this window).")
            : QStringLiteral("As you may have used in the past the Pref option to move items to the Trash, items have "
                             "been moved to “") +
                  path + QStringLiteral("”, you can remove them or not (just close this window).");
    Fncts::BeepNbT(1);
    const int answer =
        Fncts::MyDialogBox(QStringLiteral("The Trash of root contains items, do you want to empty it?"), explanation,
                           Localisation::Btn_Fermer(), Localisation::Btn_Supp(), QString(), Fncts::IconCaution, nullptr,
                           true);
    if (answer != 2) return;

    const FolderItem info = trash.Child(QStringLiteral("info"));
    bool failed = false;
    for (const FolderItem& e : entries) {
        if (failed) break;
        failed = Fncts::RemoveFileOrFolder(e, false);
        if (!failed && info.Exists() && info.IsFolder() && !info.IsAlias()) {
            const FolderItem description = info.Child(e.Name() + QStringLiteral(".trashinfo"));
            if (description.Exists() && !description.IsFolder()) Fncts::RemoveFileOrFolder(description, false);
        }
    }
    if (failed) Fncts::BeepNbT(1);
}

bool WinMain::Event_KeyDown(const QString& key) {
    const App& a = app();
    const char16_t c = key.isEmpty() ? 0 : key.at(0).unicode();
    if ((a.SyncEnCours || a.LogSEnCours) && c == 27) FaireArretUrg();
    return c != 9;
}
