#include "config/WinMain.h"

#include "app/App.h"
#include "app/Windows.h"
#include "config/BatchListLink.h"
#include "config/WinNomConfig.h"
#include "config/WinRegl.h"
#include "framework/DesktopButton.h"
#include "framework/DesktopCanvas.h"
#include "framework/DesktopCheckBox.h"
#include "framework/DesktopLabel.h"
#include "framework/DesktopListBox.h"
#include "framework/DesktopPopupMenu.h"
#include "framework/DesktopRadioGroup.h"
#include "framework/DesktopSegmentedButton.h"
#include "framework/DesktopTextField.h"
#include "framework/DesktopWindow.h"
#include "framework/MessageBox.h"
#include "helpers/Fncts.h"
#include "texts/BundleResources.h"
#include "texts/Localisation.h"

#include <algorithm>

std::function<void()>& BatchFaireListe() {
    static std::function<void()> f;
    return f;
}

namespace {

// Every per-configuration array with the value a configuration takes when none is stored, in
// the configuration order (CfNomConfig first, CfBatch last). The one list that appending,
// removing and moving records go through.
template <class F>
void forEachCfArray(class WinMain& w, F&& f) {
    const QString none = Localisation::Txt_Attente();
    f(w.CfNomConfig, none);
    f(w.CfDossSource, none);
    f(w.CfDossCible, none);
    f(w.CfModeSync, std::int16_t(0));
    f(w.CfGererDate, true);
    f(w.CfRemplRecent, false);
    f(w.CfEffDirectElts, false);
    f(w.CfTrashIfBegin, false);
    f(w.CfTextTrash, QStringLiteral("•∆ø◊"));
    f(w.CfIgnorElt, false);
    f(w.CfPremNiv, true);
    f(w.CfIgnorEltList, QString());
    f(w.CfPasIgnor, false);
    f(w.CfMngInv, false);
    f(w.CfPasIgnorList, QStringLiteral(".htaccess"));
    f(w.CfSyncIcones, false);
    f(w.CfBarOutils, std::int16_t(0));
    f(w.CfSimul, true);
    f(w.CfMargeTps, std::uint16_t(0));
    f(w.CfDecHor, std::int32_t(0));
    f(w.CfDossPackFich, true);
    f(w.CfDossExtFich, false);
    f(w.CfRenomCass, true);
    f(w.CfUseCopy, std::int16_t(0));
    f(w.CfDittoNoRsrc, false);
    f(w.CfBatch, false);
}

template <class A>
void moveElement(A& a, int from, int to) {
    const typename A::value_type value = a[from];  // a copy, not std::vector<bool>'s proxy
    a.erase(a.begin() + from);
    a.insert(a.begin() + to, value);
}

DesktopListBox* batchList() {
    DesktopWindow* b = AppWindows().WinBatchIfBuilt ? AppWindows().WinBatchIfBuilt() : nullptr;
    return b ? b->Find<DesktopListBox>(QStringLiteral("ListBoxBatch")) : nullptr;
}

void rebuildBatchList() {
    if (BatchFaireListe()) BatchFaireListe()();
}

// A stored popup row: the stored value when the popup has that row, else the fallback.
int rowOrFallback(int value, int rowCount, int fallback) { return value >= 0 && value < rowCount ? value : fallback; }

}  // namespace

// ---- the store's records ----

int WinMain::CfLastIndex() const { return int(CfNomConfig.size()) - 1; }

bool WinMain::CfAligned() const {
    bool aligned = true;
    const auto n = static_cast<long long>(CfNomConfig.size());
    forEachCfArray(const_cast<class WinMain&>(*this),
                   [&](auto& a, const auto&) { aligned = aligned && static_cast<long long>(a.size()) == n; });
    return aligned;
}

void WinMain::CfAppendDefaults() {
    forEachCfArray(*this, [](auto& a, const auto& value) { a.push_back(value); });
}

void WinMain::CfRemoveAt(int i) {
    forEachCfArray(*this, [i](auto& a, const auto&) {
        if (i >= 0 && i < int(a.size())) a.erase(a.begin() + i);
    });
}

void WinMain::CfMoveRow(int from, int to) {
    const int n = CfLastIndex();
    if (from < 0 || to < 0 || from > n || to > n || from == to) return;
    forEachCfArray(*this, [from, to](auto& a, const auto&) { moveElement(a, from, to); });
}

// ---- loading, storing, removing ----

// Loads configuration i into the controls and mirrors, or (i = -1) records that the user edited
// a setting: the popup then leaves the named configuration for the current settings.
void WinMain::ChangeConfig(std::int16_t i) {
    App& a = app();
    // No caller passes another index; such a call changes nothing.
    if (i < -1 || i > CfLastIndex()) return;
    ++NbChangesConfig;
    Fncts::AinitProg = false;
    if (a.SelLBoxBatch) {
        if (DesktopListBox* list = batchList()) {
            for (int row = 0; row < std::min(CfLastIndex(), list->RowCount()); ++row) list->SetRowSelectedAt(row, false);
        }
    }
    class WinRegl* regl = WinRegl();
    if (i == -1) {
        if (PopupConfig->SelectedRowIndex() != 0) {
            NomDerConfig = PopupConfig->SelectedRowText();
            PopupConfig->SetSelectedRowIndex(0);
            Fncts::PlayT(Bop(), true);
        }
    } else {
        const auto k = std::size_t(i);
        // A side its stored text does not find as the user chose it (its disk not plugged in, no
        // such folder, another disk of that name, a link in its place) stays the stored one, waiting.
        // Found by their stored texts alone: no disk of this window's is theirs yet, but the one disk of
        // the text's name whose answer a side waits for.
        const auto side = [](const QString& stored, FolderItem& folder, QString& away, DiskQuery::Mount& disk) {
            using State = Fncts::StoredFolder::State;
            const Fncts::StoredFolder found = Fncts::AskStoredFolder(stored);
            folder = found.state == State::Found ? found.folder : FolderItem();
            away = found.state == State::Found || found.state == State::NotAPathText ? QString() : stored;
            disk = {};
            if (const QStringList reached = Fncts::ReachedPaths_f(stored);
                found.state == State::NoAnswer && reached.size() == 1)
                disk = DiskQuery::MountHolding(reached.first());
        };
        side(CfDossSource[i], DossierSource, AwaySrc, SrcDisk);
        side(CfDossCible[i], DossierCible, AwayCib, CibDisk);
        SrcBeside.clear();
        CibBeside.clear();
        DossSrcVu = FolderItem();
        DossCibVu = FolderItem();
        SrcChoiceWaits = CibChoiceWaits = false;
        // Values of a hand-edited preferences file may lie outside the choices: the first
        // choice stands in for them.
        RadGrpSyncMode->SetSelectedIndex(rowOrFallback(CfModeSync[k], RadGrpSyncMode->Count(), 0));
        CheckBoxGererDate->SetValue(CfGererDate[k]);
        CheckBoxRemplRecent->SetValue(CfRemplRecent[k]);
        CheckBoxEffDirectElts->SetValue(CfEffDirectElts[k]);
        CheckBoxTrashIfBegin->SetValue(CfTrashIfBegin[k]);
        EditFieldTrashBegin->SetText(CfTextTrash[i]);
        EditFieldTrashBegin->SetSelectionStart(int(CfTextTrash[i].size()));
        GTextTrash = CfTextTrash[i];
        CheckBoxIgnorElt->SetValue(CfIgnorElt[k]);
        CheckBoxPremNiv->SetValue(CfPremNiv[k]);
        EditFieldIgnorElt->SetText(CfIgnorEltList[i]);
        EditFieldIgnorElt->SetSelectionStart(int(CfIgnorEltList[i].size()));
        TabIgnorElts(CfIgnorEltList[i], true);
        CheckBoxPasIgnor->SetValue(CfPasIgnor[k]);
        CheckBoxMngInv->SetValue(CfMngInv[k]);
        EditFieldPasIgnor->SetText(CfPasIgnorList[i]);
        EditFieldPasIgnor->SetSelectionStart(int(CfPasIgnorList[i].size()));
        TabIgnorElts(CfPasIgnorList[i], false);
        CheckBoxSyncIc->SetValue(CfSyncIcones[k]);
        PopupBarOutils->SetSelectedRowIndex(rowOrFallback(CfBarOutils[k], PopupBarOutils->RowCount(), 0));
        CheckBoxSimu->SetValue(CfSimul[k]);
        MemMargeTps = CfMargeTps[k];
        regl->TextFieldMargeTps->SetText(QString::number(MemMargeTps));
        regl->TextFieldMargeTps->SetSelectionStart(int(regl->TextFieldMargeTps->Text().size()));
        // The mirror takes the offset the popup can show, so the run never uses a hidden one.
        const int row = rowOrFallback(WinRegl::RowForDecHor(CfDecHor[k]), regl->PopupDecHor->RowCount(), 23);
        MemDecHor = WinRegl::DecHorForRow(row);
        regl->PopupDecHor->SetSelectedRowIndex(row);
        regl->CheckBoxDossPack->SetValue(CfDossPackFich[k]);
        regl->CheckBoxDossExtFich->SetValue(CfDossExtFich[k]);
        regl->CheckBoxRenomCass->SetValue(CfRenomCass[k]);
        regl->RadGrpUseCopy->SetSelectedIndex(rowOrFallback(CfUseCopy[k], regl->RadGrpUseCopy->Count(), 0));
        regl->CheckBoxDittoNoRsrc->SetValue(CfDittoNoRsrc[k]);

        const int shown = PopupConfig->SelectedRowIndex();
        if (shown != i) {
            MessageBox(QStringLiteral("Error ! Please contact the authors. ChangeConfig\n") + QString::number(i) +
                       QStringLiteral(" ≠ ") + QString::number(shown));
        }
        if (i == 0) {
            NomDerConfig.clear();
        } else {
            NomDerConfig = PopupConfig->SelectedRowText();
            if (a.SelLBoxBatch) {
                DesktopListBox* list = batchList();
                if (list && i - 1 < list->RowCount()) list->SetRowSelectedAt(i - 1, true);
            }
        }
        const bool settingsShown =
            SegButtAffRegl && SegButtAffRegl->SegmentCount() > 0 && SegButtAffRegl->SegmentAt(0).Selected();
        VrifAlertReglDef(settingsShown, a.AlertReglDef);
    }

    if (a.LaunchedAdmin && regl->RadGrpUseCopy->SelectedIndex() == 2) {
        Fncts::BeepNbT(1);
        Fncts::MyDialogBox(QStringLiteral("“") + Localisation::RdButtUseFinder() +
                               QStringLiteral("” cause error in Admin mode."),
                           QString(), Localisation::Btn_Ok(), QString(), QString(), Fncts::IconCaution, nullptr, true);
    }
    a.EnableBtnsA();
    UpdtSyncEnab(true);
    if (!DrapBatch) VmemeNomVol();
    PushButtSync->SetEnabled(SyncPressable());
    if (CanvPtitRond) CanvPtitRond->Refresh();
    if (CanvSyncMode) CanvSyncMode->Refresh();
    Fncts::AinitProg = true;
}

// Stores the settings in force into configuration i (all but its name and batch mark).
void WinMain::RemplReglage(std::int16_t i) {
    if (i < 0 || i > CfLastIndex()) return;
    const auto k = std::size_t(i);
    const class WinRegl* regl = WinRegl();
    CfDossSource[i] = StTextLire(StTextDossSource ? StTextDossSource->Text() : QString());
    CfDossCible[i] = StTextLire(StTextDossCible ? StTextDossCible->Text() : QString());
    CfModeSync[k] = std::int16_t(RadGrpSyncMode->SelectedIndex());
    CfGererDate[k] = CheckBoxGererDate->Value();
    CfRemplRecent[k] = CheckBoxRemplRecent->Value();
    CfEffDirectElts[k] = CheckBoxEffDirectElts->Value();
    CfTrashIfBegin[k] = CheckBoxTrashIfBegin->Value();
    CfTextTrash[i] = GTextTrash;
    CfIgnorElt[k] = CheckBoxIgnorElt->Value();
    CfPremNiv[k] = CheckBoxPremNiv->Value();
    CfIgnorEltList[i] = TextIgnorElts(true);
    CfPasIgnor[k] = CheckBoxPasIgnor->Value();
    CfMngInv[k] = CheckBoxMngInv->Value();
    CfPasIgnorList[i] = TextIgnorElts(false);
    CfSyncIcones[k] = CheckBoxSyncIc->Value();
    CfBarOutils[k] = std::int16_t(PopupBarOutils->SelectedRowIndex());
    CfSimul[k] = CheckBoxSimu->Value();
    CfMargeTps[k] = MemMargeTps;
    CfDecHor[k] = MemDecHor;
    CfDossPackFich[k] = regl->CheckBoxDossPack->Value();
    CfDossExtFich[k] = regl->CheckBoxDossExtFich->Value();
    CfRenomCass[k] = regl->CheckBoxRenomCass->Value();
    CfUseCopy[k] = std::int16_t(regl->RadGrpUseCopy->SelectedIndex());
    CfDittoNoRsrc[k] = regl->CheckBoxDittoNoRsrc->Value();
}

// Removes configuration i, which the popup must be showing; configuration 0 stays.
void WinMain::EffaceReglage(std::int16_t i) {
    const QString shown = PopupConfig->SelectedRowText();
    if (i <= 0 || i > CfLastIndex() || shown.compare(CfNomConfig[i], Qt::CaseInsensitive) != 0) {
        Fncts::BeepNbT(1);
        MessageBox(QStringLiteral("Error ! Please contact the authors.\n") + shown + QStringLiteral(" ≠ ") +
                   (i >= 0 && i <= CfLastIndex() ? CfNomConfig[i] : QString()) + QStringLiteral("   index = ") +
                   QString::number(i));
        return;
    }
    CfRemoveAt(i);
}

void WinMain::FairePopupConfig() {
    if (Fncts::AinitProg) {
        MessageBox(QStringLiteral("Error ! Please contact the authors.\nFairePopupConfig, initProg should be False."));
        Fncts::AinitProg = false;
    }
    PopupConfig->RemoveAllRows();
    // The popup shows "&" as it is: a name doubled for a mnemonic would no longer be the name.
    for (const QString& name : CfNomConfig) PopupConfig->AddRow(name);
}

// ---- the popup and the two buttons ----

void WinMain::PopupConfig_SelectionChanged() {
    if (!Fncts::AinitProg) return;
    ChangeConfig(std::int16_t(PopupConfig->SelectedRowIndex()));
}

// Saves the settings in force under a name asked in the name dialog: a new configuration, or
// after confirmation over the configuration of that name (case ignored).
void WinMain::PushButtAddConfig_Pressed() {
    NomConfig = NomDerConfig;
    for (;;) {
        WinNomConfig()->ShowModal();
        // The dialog already refuses these; a name is one line of the preferences file.
        NomConfig = WinNomConfig::CleanName(NomConfig);
        if (NomConfig.isEmpty()) return;
        const int n = CfLastIndex();
        // The first configuration of that name is the one offered for replacement; another of
        // the same name (only a damaged or hand-edited file holds one) is left as it is.
        int found = -1;
        for (int k = 0; k <= n; ++k) {
            if (CfNomConfig[k].compare(NomConfig, Qt::CaseInsensitive) == 0) {
                found = k;
                break;
            }
        }
        if (found < 0 && n < 100) {
            CfAppendDefaults();
            const int added = CfLastIndex();
            CfNomConfig[added] = NomConfig;
            RemplReglage(std::int16_t(added));
            CfBatch[std::size_t(added)] = false;
            Fncts::AinitProg = false;
            PopupConfig->AddRow(NomConfig);
            PopupConfig->SetSelectedRowIndex(added);
            Fncts::AinitProg = true;
            NomDerConfig = NomConfig;
            rebuildBatchList();
            PushButtDelConfig->SetEnabled(true);
            return;
        }
        Fncts::BeepNbT(1);
        if (n >= 100) return;
        const QString text = Localisation::Txt_ReglageExiste();
        const int answer = Fncts::MyDialogBox(Fncts::FracTexte(text, 1) + NomConfig + Fncts::FracTexte(text, 2), QString(),
                                              Localisation::Btn_Remplacer(), Localisation::Btn_Annuler(),
                                              Localisation::Btn_Recommencer(), Fncts::IconNote, nullptr, true);
        if (answer == 3) continue;
        if (answer != 1) return;
        RemplReglage(std::int16_t(found));
        Fncts::AinitProg = false;
        CfNomConfig[found] = NomConfig;
        FairePopupConfig();
        PopupConfig->SetSelectedRowIndex(found);
        Fncts::AinitProg = true;
        NomDerConfig = NomConfig;
        rebuildBatchList();
        PushButtDelConfig->SetEnabled(found != 0);
        return;
    }
}

void WinMain::PushButtDelConfig_Pressed() {
    const int r = PopupConfig->SelectedRowIndex();
    if (r <= 0) {
        MessageBox(QStringLiteral("Error ! Please contact the authors.\n"
                                  "You can't remove the default settings! This button should be disabled!"));
        return;
    }
    const QString text = Localisation::Txt_SuppReglage();
    const int answer =
        Fncts::MyDialogBox(Fncts::FracTexte(text, 1) + PopupConfig->SelectedRowText() + Fncts::FracTexte(text, 2),
                           QString(), Localisation::Btn_Supp(), Localisation::Btn_Annuler(), QString(), Fncts::IconNote,
                           nullptr, true);
    if (answer != 1) return;
    RemplReglage(0);
    EffaceReglage(std::int16_t(PopupConfig->SelectedRowIndex()));
    Fncts::AinitProg = false;
    FairePopupConfig();
    Fncts::AinitProg = true;
    PopupConfig->SetSelectedRowIndex(0);
    rebuildBatchList();
}

// ---- the defaults alert ----

// Marks the settings toggle with "!" while the additional settings differ from their defaults.
void WinMain::VrifAlertReglDef(bool clear, bool beep) {
    const App& a = app();
    bool notDefault = false;
    if (!clear) notDefault = WinRegl()->VrifReglDef(false);
    if (!SegButtAffRegl || SegButtAffRegl->SegmentCount() == 0) return;
    DesktopSegmentedButton::Segment segment = SegButtAffRegl->SegmentAt(0);
    const QString caption = segment.Caption();
    if (notDefault) {
        if (beep && !a.SyncEnCours && !a.LogSEnCours) Fncts::PlayT(Beep3(), false);
        segment.SetCaption(caption.left(1) + QStringLiteral("!"));
    } else if (caption.size() != 1) {
        segment.SetCaption(caption.left(1));
    }
}
