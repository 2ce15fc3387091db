/*
 * Shows the application's settings in a modal window, checks them while they are edited and stores
 * them on OK. Event_Opening copies the values from App and Fncts into the controls, and
 * PushButtOk_Pressed copies them back. In between, the font popups preview their choice on the log
 * list, which Cancel puts back from the stored indexes. InitWinPref holds the checks and previews
 * back until loading is done, and fillingFonts_ does so for the font popups while they are
 * refilled. OK and Cancel both clear DrapMovableModal before Close, because the closing check is
 * given that flag.
 */
#include "dialogs/WinPrefs.h"

#include "app/App.h"
#include "app/FinSession.h"
#include "app/Windows.h"
#include "batch/WinBatch.h"
#include "config/WinMain.h"
#include "config/WinRegl.h"
#include "dialogs/Encres.h"
#include "framework/Color.h"
#include "framework/DesktopButton.h"
#include "framework/DesktopCheckBox.h"
#include "framework/DesktopGroupBox.h"
#include "framework/DesktopLabel.h"
#include "framework/DesktopListBox.h"
#include "framework/DesktopPopupMenu.h"
#include "framework/DesktopRadioGroup.h"
#include "framework/DesktopSegmentedButton.h"
#include "framework/DesktopSlider.h"
#include "framework/DesktopTextField.h"
#include "helpers/Fncts.h"
#include "log/WinLog.h"
#include "texts/Localisation.h"

#include <QGuiApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace {

const QColor kWhite = Color::RGB(255, 255, 255);

DesktopLabel* rightLabel(QWidget* parent, const char* name, int left, int top, int width, int height,
                         const QString& text) {
    auto* l = NewControl<DesktopLabel>(parent, name, left, top, width, height);
    l->SetText(text);
    l->SetTextColor(Encres::Texte());
    l->SetTextAlignment(3);
    l->SetMultiline(false);
    l->SetSelectable(false);
    return l;
}

// White with black text whatever the appearance: both colours are fixed together, so a dark
// palette cannot leave light text on the white background.
DesktopTextField* whiteField(QWidget* parent, const char* name, int left, int top, int width, int height) {
    auto* f = NewControl<DesktopTextField>(parent, name, left, top, width, height);
    f->SetBackgroundColor(kWhite);
    f->SetTextColor(Color::RGB(0, 0, 0));
    f->SetHasBorder(true);
    return f;
}

// The log counts as shown when the first segment of the main window's button is selected. A
// missing button or one without segments means no. Callers test this before they call WinLog().
bool logShown() {
    DesktopSegmentedButton* seg = WinMain()->SegButtAffLog;
    return seg && seg->SegmentCount() > 0 && seg->SegmentAt(0).Selected();
}

// The removable-disk choices, item n standing for value n of App::IndAmovTrash.
QString amovCaptions() {
    // The row number is what OK stores, so the order of the captions matters. OK also clamps it to
    // four entries; a fifth caption would need that bound raised.
    return Localisation::RdButtAmovTrash0() + u'\n' + Localisation::RdButtAmovTrash1() + u'\n' +
           Localisation::RdButtAmovTrash2() + u'\n' + Localisation::RdButtAmovTrash3();
}

// Plain digits without group separators, so ValTexte can read the whole number back from a field.
QString formatNombre(qint64 n) { return QString::number(n); }

// An index of a table of `size` entries (clamped; 0 for an empty table).
int clampIndex(int i, qsizetype size) { return size <= 0 ? 0 : std::clamp(i, 0, int(size) - 1); }

// An index outside the table gives an empty string instead of failing. Callers can chain mid(1) or
// ValTexte on it and get an empty name or 0.
QString entryAt(const QStringList& table, int i) { return i >= 0 && i < table.size() ? table[i] : QString(); }

// A font's row: the proportional class mark tells nothing about a font, so it is not shown; the
// marks of the even-width classes are.
// The desktop's own font is named in the interface's language; the stored name stays "System".
QString fontRow(const QString& entry) {
    // An entry is one mark character followed by the font's name, hence mid(1) for the name alone
    // and left(1) for the mark.
    const QString name = entry.mid(1) == QLatin1String("System") ? Localisation::PopupFontSysteme() : entry.mid(1);
    return entry.startsWith(QChar(0x236F)) ? name : entry.left(1) + name;
}

// Without an address, the opening unticks and disables the automatic check, and OK leaves the
// stored choice alone.
bool UpdateOffered() { return !App::VersionFileAddress().isEmpty(); }

}  // namespace

WinPrefs::WinPrefs() {
    Layout();
    CreateControls();
    // The callback is Cancel, not OK, so closing by this route does not store the edits in
    // progress.
    FinSession::Connecter(this, DrapMovableModal, [this] { PushButtAnnuler_Pressed(); });
}

void WinPrefs::Layout() {
    Fncts::CadreModal(this, Localisation::WinPref_Title(), 430, 639, 64, 64);
    SetHasBackgroundColor(false);
}

void WinPrefs::CreateControls() { _CreateControls0(); }

// Each control gets its texts, colours and design values before its handler is bound, so
// building the window runs no handler.
void WinPrefs::_CreateControls0() {
    GroupBox1 = NewControl<DesktopGroupBox>(this, "GroupBox1", 20, 232, 390, 120);
    GroupBox1->SetCaption(Localisation::StaticTextCasDiskAmov());

    // Positions are those of the window, even for a child of the group box: a top of 257 measured
    // from a box only 120 high would fall outside it. The box covers 232 to 352, and the radio
    // group 257 to 346.
    RadGrpAmovTrash = NewControl<DesktopRadioGroup>(GroupBox1, "RadGrpAmovTrash", 34, 257, 300, 89);
    RadGrpAmovTrash->SetInitialValue(amovCaptions());
    RadGrpAmovTrash->SetSelectedIndex(0);

    TextFieldNomHistTrash = whiteField(GroupBox1, "TextFieldNomHistTrash", 160, 256, 234, 22);
    // A provisional text, as are the digits in the time-out field; Event_Opening replaces both
    // with the stored values.
    TextFieldNomHistTrash->SetText(QStringLiteral("??????"));
    TextFieldNomHistTrash->TextChanged = [this] { TextFieldNomHistTrash_TextChanged(); };

    PushButtOk = NewControl<DesktopButton>(this, "PushButtOk", 341, 599, 69, 20);
    PushButtOk->SetCaption(Localisation::Btn_Ok());
    PushButtOk->SetDefault(true);
    PushButtOk->Pressed = [this] { PushButtOk_Pressed(); };

    PushButtAnnuler = NewControl<DesktopButton>(this, "PushButtAnnuler", 229, 599, 100, 20);
    PushButtAnnuler->SetCaption(Localisation::Btn_Annuler());
    PushButtAnnuler->SetCancel(true);
    PushButtAnnuler->Pressed = [this] { PushButtAnnuler_Pressed(); };

    // The check boxes differ only in name, top and caption. They are not created in screen order:
    // the tops 14, 46, 78, 110, 142 and 174 form one column in steps of 32, so a new box has to
    // fit that spacing.
    const auto box = [this](const char* name, int top, const QString& caption) {
        auto* c = NewControl<DesktopCheckBox>(this, name, 20, top, 390, 20);
        c->SetCaption(caption);
        c->SetValue(false);
        return c;
    };
    CheckBoxAutoUpdt = box("CheckBoxAutoUpdt", 14, Localisation::ChBoxAutoUpdt());
    CheckBoxCoulListLog = box("CheckBoxCoulListLog", 174, Localisation::ChBoxCoulListLog());
    CheckBoxRelPathLog = box("CheckBoxRelPathLog", 142, Localisation::ChBoxRelPathLog());
    CheckBoxOuvLogLch = box("CheckBoxOuvLogLch", 78, Localisation::ChBoxOuvLogLch());
    CheckBoxOuvLogLch->SetTooltip(Localisation::ChBoxOuvLogLch_HT());
    CheckBoxAlertReglDef = box("CheckBoxAlertReglDef", 426, Localisation::ChBoxAlertReglDef());
    CheckBoxAffHlpTg = box("CheckBoxAffHlpTg", 46, Localisation::ChBoxAffHlpTg());
    CheckBoxAffHlpTg->ValueChanged = [this] { CheckBoxAffHlpTg_ValueChanged(); };

    TextFieldTimeOutCopy = whiteField(this, "TextFieldTimeOutCopy", 358, 361, 52, 22);
    TextFieldTimeOutCopy->SetText(QStringLiteral("88888"));
    TextFieldTimeOutCopy->SetTextAlignment(DesktopTextField::AlignRight);
    TextFieldTimeOutCopy->SetValidationMask(QStringLiteral("999999"));
    TextFieldTimeOutCopy->TextChanged = [this] { TextFieldTimeOutCopy_TextChanged(); };

    StTextTimeOutCopy =
        rightLabel(this, "StTextTimeOutCopy", 20, 362, 334, 20, Localisation::StaticTextTimeOutCopy());
    StTextTimeOutCopy->SetTooltip(Localisation::Txt_VoirFAQ_HT());

    CheckBoxOuvLogApS = box("CheckBoxOuvLogApS", 110, Localisation::ChBoxOuvLogApS());

    PopupDelTrash = NewControl<DesktopPopupMenu>(this, "PopupDelTrash", 20, 206, 390, 20);
    PopupDelTrash->SetInitialValue(Localisation::PopupMenuDelTrash());
    PopupDelTrash->SetSelectedRowIndex(0);
    PopupDelTrash->SelectionChanged = [this] { PopupDelTrash_SelectionChanged(); };

    Fncts::CreerLabBlockUI(this, LabBlockUISet, [this] { LabBlockUI_Opening(); });

    CheckBoxSfCopiDel = box("CheckBoxSfCopiDel", 458, Localisation::ChBoxSfCopiDel());
    CheckBoxSfCopiDel->SetTooltip(Localisation::ChBoxSfCopiDel_HT());

    StTextVolume = rightLabel(this, "StTextVolume", 130, 554, 130, 20, Localisation::StText_VolSfx());

    SliderVol = NewControl<DesktopSlider>(this, "SliderVol", 270, 554, 140, 23);
    SliderVol->SetMinimumValue(0);
    SliderVol->SetMaximumValue(100);
    SliderVol->SetValue(80);
    SliderVol->SetLineStep(1);
    SliderVol->SetPageStep(20);
    SliderVol->SetAllowLiveScrolling(true);
    SliderVol->SetTickMarkStyle(0);
    SliderVol->SetTooltip(QStringLiteral("80"));
    SliderVol->ValueChanged = [this] { SliderVol_ValueChanged(); };

    CheckBoxExtAliasLnk = box("CheckBoxExtAliasLnk", 394, Localisation::ChBoxExtAliasLnk());
    CheckBoxExtAliasLnk->SetTooltip(Localisation::ChBoxExtAliasLnk_HT());

    const auto popup = [this](const char* name, int left, int width, const QString& row) {
        auto* p = NewControl<DesktopPopupMenu>(this, name, left, 522, width, 20);
        p->SetInitialValue(row);
        p->SetSelectedRowIndex(0);
        return p;
    };
    PopupLstBxFontNom = popup("PopupLstBxFontNom", 136, 142, Localisation::PopupFontSysteme());
    PopupLstBxFontNom->SelectionChanged = [this] { PopupLstBxFontNom_SelectionChanged(); };
    PopupLstBxFontTaille = popup("PopupLstBxFontTaille", 284, 60, QStringLiteral("0"));
    PopupLstBxFontTaille->SelectionChanged = [this] { PopupLstBxFontTaille_SelectionChanged(); };
    LabelFontListBox = rightLabel(this, "LabelFontListBox", 50, 522, 80, 20, Localisation::StTextFontListBox());
    PopupLstBxFontHaut = popup("PopupLstBxFontHaut", 350, 60, QStringLiteral("0"));
    PopupLstBxFontHaut->SelectionChanged = [this] { PopupLstBxFontHaut_SelectionChanged(); };

    CheckBoxHighCpu = box("CheckBoxHighCpu", 490, Localisation::ChBoxHighCpu());
    CheckBoxHighCpu->SetTooltip(Localisation::ChBoxHighCpu_HT());
    // Stays disabled only until Event_Opening, which enables it before loading its value.
    CheckBoxHighCpu->SetEnabled(false);

    // Tab order by the design's tab indexes, not by creation.
    const QWidget* chain[] = {CheckBoxAutoUpdt,    CheckBoxAffHlpTg,     CheckBoxOuvLogLch,  CheckBoxOuvLogApS,
                              CheckBoxRelPathLog,  CheckBoxCoulListLog,  TextFieldTimeOutCopy, CheckBoxAlertReglDef,
                              PushButtAnnuler,     PushButtOk,           PopupDelTrash,      RadGrpAmovTrash,
                              TextFieldNomHistTrash, CheckBoxSfCopiDel,  SliderVol,          CheckBoxExtAliasLnk,
                              PopupLstBxFontNom,   PopupLstBxFontTaille, PopupLstBxFontHaut, CheckBoxHighCpu};
    // Each step places an entry right after the one before it, so the array order is the tab
    // order. Starting at 1 gives every step a predecessor: twenty controls make nineteen links.
    for (size_t i = 1; i < std::size(chain); ++i)
        QWidget::setTabOrder(const_cast<QWidget*>(chain[i - 1]), const_cast<QWidget*>(chain[i]));

    // Bound last, when every control that the opening fills already exists.
    Opening = [this] { Event_Opening(); };
    CancelClosing = [this](bool quitting) { return Event_CancelClosing(quitting); };
    Activated = [this] { Event_Activated(); };
    Closing = [this] { closedDone_ = true; };
}

DesktopLabel* WinPrefs::LabBlockUI(std::int64_t index) const {
    // A member the set does not hold is Nil: the opening asks for member 1 before making it.
    return Fncts::LabBlockUIOrNil(LabBlockUISet, index);
}

// Centres the window over the main one, then keeps it on the screen. A main window at 100, 900
// wide, puts a 430 wide window at 100 + 235 = 335. A negative result becomes 0. The right limit is
// applied last, so on a screen narrower than the window it wins: 400 - 430 gives -30.
int WinPrefs::PlaceLeft(int mainLeft, int mainWidth, int width, int screenWidth) {
    double x = mainLeft + (mainWidth - width) / 2.0;
    x = std::max(0.0, x);
    x = std::min(x, double(screenWidth - width));
    return int(std::trunc(x));
}

int WinPrefs::ValTexte(const QString& text) {
    // Reads only the number at the start: "12 s" gives 12, while "--" or an empty text gives 0. At
    // most 18 digits are captured, so the conversion to 64 bits cannot overflow.
    static const QRegularExpression lead(QStringLiteral("^\\s*([+-]?\\d{1,18})"));
    const QRegularExpressionMatch m = lead.match(text);
    if (!m.hasMatch()) return 0;
    const qint64 v = m.captured(1).toLongLong();
    // Brings long numbers down to the range of int before the cast: 9999999999 becomes 2147483647.
    return int(std::clamp<qint64>(v, INT32_MIN, INT32_MAX));
}

// The stored type cannot be negative or exceed 65535, so 0 is the one value to replace. The result
// is always a usable time-out, which the field's check and OK fall back on.
std::uint16_t WinPrefs::TimeOutRepli() const {
    const std::uint16_t stored = app().TimeOutCopy;
    return stored >= 1 ? stored : TimeOutDefaut;
}

// ---- window events ----

void WinPrefs::Event_Opening() {
    App& a = app();
    Fncts::DecPosCtrl(this);
    CheckBoxHighCpu->SetEnabled(true);
    // Comes before the stored choice is selected further down, since it sets the rows which that
    // index refers to.
    RadGrpAmovTrash->SetInitialValue(amovCaptions());

    class WinMain* m = WinMain();
    SetTop(m->Top() + 30);
    const QList<QScreen*> screens = QGuiApplication::screens();
    // Only the first screen counts. With no screen at all, a width of 1048576 stands in, so that
    // the right limit in PlaceLeft has no practical effect.
    const int screenWidth = screens.isEmpty() ? 1 << 20 : screens.first()->geometry().width();
    SetLeft(PlaceLeft(m->Left(), m->Width(), Width(), screenWidth));

    Fncts::OuvrirModal(DrapMovableModal, DrapMenuTemp);

    // A build without an update address offers no automatic check; the stored choice is kept.
    CheckBoxAutoUpdt->SetValue(UpdateOffered() && a.AutoCheckUpdt);
    CheckBoxAutoUpdt->SetEnabled(UpdateOffered());
    CheckBoxAffHlpTg->SetValue(Fncts::AffHelpTag);
    CheckBoxOuvLogLch->SetValue(a.OuvLogLch);
    CheckBoxOuvLogApS->SetValue(a.OuvLogApS);
    // Ticked for ".lnk" in any letter case and unticked for anything else. OK writes a tab when
    // the box is unticked, which this comparison reads back as off.
    CheckBoxExtAliasLnk->SetValue(a.ExtAliasLnk.compare(QLatin1String(".lnk"), Qt::CaseInsensitive) == 0);
    CheckBoxAlertReglDef->SetValue(a.AlertReglDef);
    CheckBoxRelPathLog->SetValue(a.RelPathLog);
    CheckBoxCoulListLog->SetValue(a.CoulDsListLog);
    PopupDelTrash->SetSelectedRowIndex(a.IndDelTrash);
    RadGrpAmovTrash->SetSelectedIndex(a.IndAmovTrash);

    // An empty name is replaced in the settings themselves, before the field and the remembered
    // name are loaded, so neither starts out empty. Cancel does not undo this.
    if (a.NomDossHistTrash.isEmpty()) {
        a.NomDossHistTrash = QStringLiteral("Shouldn't be empty");
        Fncts::BeepNbT(3);
    }
    // The name to return to when an edit is refused; the field's handler replaces it with each
    // accepted name.
    MemNomHistTrash = a.NomDossHistTrash;
    TextFieldNomHistTrash->SetText(a.NomDossHistTrash);
    // The removable-disk choices are enabled only for row 1 of the popup above, which must already
    // be selected here. PopupDelTrash_SelectionChanged applies the same rule to later changes.
    RadGrpAmovTrash->SetEnabled(PopupDelTrash->SelectedRowIndex() == 1);
    // A stored time-out the copy cannot use is shown as the default; OK then stores that.
    TextFieldTimeOutCopy->SetText(formatNombre(TimeOutRepli()));
    CheckBoxSfCopiDel->SetValue(a.SfCopiDel);
    // With -1 and false the call serves to read the volume; OK passes the slider's value and true
    // to store it.
    SliderVol->SetValue(a.DefVolSon(-1, false));
    CheckBoxHighCpu->SetValue(a.AppNapHighCpu);
    CreerPopupFonts(false);
    AffMasqHelpTag(QString(), QString());
    // Follows the general help-tag pass and concerns this one control: its tag explains why the
    // box is disabled, or is empty when updates are offered.
    AffMasqHelpTag(QStringLiteral("CheckBoxAutoUpdt"), UpdateOffered() ? QString() : Localisation::VMaJ_Indispo_HT());
    // Set last, so that filling the controls above runs neither the field checks nor the font
    // previews.
    InitWinPref = true;
}

bool WinPrefs::Event_CancelClosing(bool) { return Fncts::RefusFermModal(this, DrapMovableModal, DrapMenuTemp); }

void WinPrefs::Event_Activated() { Fncts::CmLabBlockUI(2, this, nullptr, nullptr); }

void WinPrefs::LabBlockUI_Opening() { Fncts::OuvrirLabBlockUI(this, LabBlockUISet); }

// ---- field checks and previews ----

void WinPrefs::TextFieldNomHistTrash_TextChanged() {
    if (!InitWinPref) return;
    // The normalised form is what gets checked and remembered, so the length limit and the
    // character test apply to the text that OK will store.
    const QString t = Fncts::NrmStgEnc(TextFieldNomHistTrash->Text(), Fncts::kNrmDefaultForm);
    // The check answers true for a refused name. The accepted case is therefore this branch, which
    // remembers the name and leaves the field as typed.
    if (!app().CtrlTextNomTrash(t, 30)) {
        MemNomHistTrash = t;
        return;
    }
    Fncts::BeepNbT(1);
    // The refused character itself: the list of accepted ones is too long to read.
    const QString refused = App::CarRefuseNomTrash(t);
    const QString mark = Localisation::InsertionMark();
    // With no refused character, the length is the reason given, and 30 is put into the message;
    // it must match the limit passed to the check.
    const QString why = refused.isEmpty() ? Localisation::Txt_NomHistLongueur().replace(mark, QStringLiteral("30"))
                                          : Localisation::Txt_NomHistCar().replace(mark, refused);
    Fncts::MyDialogBox(Localisation::Txt_NomHistRefuse(), why, Localisation::Btn_Ok(), QString(), QString(),
                       Fncts::IconNote, nullptr, true);
    // Goes back to the last accepted name, or to the one loaded at opening if no edit has been
    // accepted since.
    TextFieldNomHistTrash->SetText(MemNomHistTrash);
}

void WinPrefs::TextFieldTimeOutCopy_TextChanged() {
    if (!InitWinPref) return;
    // Leading zeros are dropped but the last digit is kept: "007" becomes "7" and "000" becomes
    // "0", which the next test then refuses.
    QString t = TextFieldTimeOutCopy->Text();
    while (t.startsWith(u'0') && t.size() >= 2) t.remove(0, 1);
    const int n = ValTexte(t);
    // An emptied field also reads as 0, so clearing it beeps and brings back the stored time-out,
    // or the default when 0 is stored.
    if (n < 1) {
        Fncts::BeepNbT(1);
        TextFieldTimeOutCopy->SetText(formatNombre(TimeOutRepli()));
    } else if (n > 65535) {
        Fncts::BeepNbT(1);
        // The largest value that the 16-bit setting can hold: typing 70000 leaves 65535 in the
        // field.
        TextFieldTimeOutCopy->SetText(QStringLiteral("65535"));
    } else if (TextFieldTimeOutCopy->Text() != t) {
        // Written only when zeros were removed; an unconditional write could set off another
        // change for a text that is already right.
        TextFieldTimeOutCopy->SetText(t);
    }
}

void WinPrefs::PopupDelTrash_SelectionChanged() {
    if (!InitWinPref) return;
    RadGrpAmovTrash->SetEnabled(PopupDelTrash->SelectedRowIndex() == 1);
}

// Has no InitWinPref test, unlike the field checks: it only copies the slider's value to its
// tooltip, which is right during loading too.
void WinPrefs::SliderVol_ValueChanged() { SliderVol->SetTooltip(formatNombre(SliderVol->Value())); }

void WinPrefs::CheckBoxAffHlpTg_ValueChanged() {
    // The shared flag is borrowed to preview the box's state on this window's tags, then put back.
    // Left changed, it would survive Cancel, and OK would find no difference and skip the other
    // windows.
    const bool kept = Fncts::AffHelpTag;
    Fncts::AffHelpTag = CheckBoxAffHlpTg->Value();
    AffMasqHelpTag(QString(), QString());
    Fncts::AffHelpTag = kept;
}

void WinPrefs::AffMasqHelpTag(const QString& ctrlName, const QString& newTag) {
    // Static, so it is shared by every preferences window built in turn, and the control names
    // must stay the same between them.
    static QStringList MemRctCtrlNomHlpTgTxt;
    Fncts::CmAffMasqHelpTag(this, MemRctCtrlNomHlpTgTxt, ctrlName, newTag);
    // The slider's tag is its live value, not the one recorded with the other tags.
    if (Fncts::AffHelpTag) SliderVol_ValueChanged();
}

// ---- OK and Cancel ----

void WinPrefs::PushButtOk_Pressed() {
    App& a = app();
    // Without an update address the box was shown unticked whatever the setting, so copying it
    // would overwrite the stored choice.
    if (UpdateOffered()) a.AutoCheckUpdt = CheckBoxAutoUpdt->Value();
    // The flag is written before the other windows are refreshed, because their help-tag passes
    // depend on it. They are left alone when nothing changed.
    if (CheckBoxAffHlpTg->Value() != Fncts::AffHelpTag) {
        Fncts::AffHelpTag = CheckBoxAffHlpTg->Value();
        WinMain()->AffMasqHelpTag(QString(), QString());
        WinRegl()->AffMasqHelpTag(QString(), QString());
        // This accessor can answer null, so the batch window is refreshed only if there is one.
        if (class WinBatch* batch = WinBatchIfBuilt()) batch->AffMasqHelpTag(QString(), QString());
        if (logShown()) WinLog()->AffMasqHelpTag(QString(), QString());
    }
    a.OuvLogLch = CheckBoxOuvLogLch->Value();
    a.OuvLogApS = CheckBoxOuvLogApS->Value();
    a.ExtAliasLnk = CheckBoxExtAliasLnk->Value() ? QStringLiteral(".lnk") : QStringLiteral("\t");
    a.AlertReglDef = CheckBoxAlertReglDef->Value();
    a.RelPathLog = CheckBoxRelPathLog->Value();
    // The log is brought up and repainted only for a real change, and only if it is shown;
    // otherwise the setting alone is stored.
    if (CheckBoxCoulListLog->Value() != a.CoulDsListLog) {
        a.CoulDsListLog = CheckBoxCoulListLog->Value();
        if (logShown()) {
            class WinLog* log = WinLog();
            log->Show();
            log->ListBoxLog->SetEnabled(true);
            log->ListBoxLog->viewport()->update();
        }
    }
    // A popup without a selection gives -1, which is stored as 0; the bound of 3 keeps the index
    // within 0 to 2.
    a.IndDelTrash = std::int16_t(clampIndex(PopupDelTrash->SelectedRowIndex(), 3));
    a.IndAmovTrash = std::int16_t(clampIndex(RadGrpAmovTrash->SelectedIndex(), 4));
    // The name that was checked (its composed form), so one history folder serves every launch.
    const QString nom = Fncts::NrmStgEnc(TextFieldNomHistTrash->Text(), Fncts::kNrmDefaultForm);
    // Checked again here. True means refused, in which case the last accepted name is stored
    // instead of the field's text.
    a.NomDossHistTrash = a.CtrlTextNomTrash(nom, 30) ? MemNomHistTrash : nom;
    const int timeOut = ValTexte(TextFieldTimeOutCopy->Text());
    // A number outside 1 to 65535 is not clamped here: the previous time-out is kept, or the
    // default if that was 0.
    a.TimeOutCopy = timeOut >= 1 && timeOut <= 65535 ? std::uint16_t(timeOut) : TimeOutRepli();
    a.SfCopiDel = CheckBoxSfCopiDel->Value();
    a.DefVolSon(std::int16_t(SliderVol->Value()), true);
    a.AppNapHighCpu = CheckBoxHighCpu->Value();
    // Guarantees the three entries for name, size and height, adding zeros if the stored list is
    // shorter.
    a.IndLstBxFont.resize(3, 0);
    // Row 0 is the refresh command, so row 1 stands for font 0. If the refresh row is selected, 0
    // - 1 gives -1, which is clamped to font 0.
    a.IndLstBxFont[0] = std::int16_t(clampIndex(PopupLstBxFontNom->SelectedRowIndex() - 1, Fncts::TabFontNoms.size()));
    // No shift here or for the height: row 0 shows "--" in place of table entry 0, so rows and
    // entries have the same numbers.
    a.IndLstBxFont[1] = std::int16_t(clampIndex(PopupLstBxFontTaille->SelectedRowIndex(), Fncts::TabFontTailles.size()));
    a.IndLstBxFont[2] = std::int16_t(clampIndex(PopupLstBxFontHaut->SelectedRowIndex(), Fncts::TabFontHauts.size()));
    DrapMovableModal = false;
    Close();
}

void WinPrefs::PushButtAnnuler_Pressed() {
    const App& a = app();
    // Works on a copy, padded to three entries, so that cancelling leaves the stored list
    // untouched.
    std::vector<std::int16_t> idx = a.IndLstBxFont;
    idx.resize(3, 0);
    // The preview has already reached the log list, so when a popup differs from its stored index
    // the stored font is applied again. The + 1 allows for the refresh row of the name popup.
    if (idx[0] + 1 != PopupLstBxFontNom->SelectedRowIndex() || idx[1] != PopupLstBxFontTaille->SelectedRowIndex() ||
        idx[2] != PopupLstBxFontHaut->SelectedRowIndex()) {
        UpdtFontListBox(entryAt(Fncts::TabFontNoms, idx[0]).mid(1), ValTexte(entryAt(Fncts::TabFontTailles, idx[1])),
                        ValTexte(entryAt(Fncts::TabFontHauts, idx[2])));
    }
    DrapMovableModal = false;
    Close();
}

// ---- log-list font ----

void WinPrefs::CreerPopupFonts(bool rescan) {
    App& a = app();
    a.IndLstBxFont.resize(3, 0);
    // The name is taken before any rescan, because a rebuilt table may hold the same font at
    // another index.
    const QString remembered = entryAt(Fncts::TabFontNoms, a.IndLstBxFont[0]).mid(1);
    // A rescan hands back the index to use in the new table; the loop below still looks for the
    // remembered name and prefers a match.
    if (rescan) a.IndLstBxFont[0] = std::int16_t(Fncts::CreerTabFonts(remembered, 2));

    // Refilling selects rows; their handlers would preview every step and, on the refresh row,
    // start another rescan. They wait, and the final choice is previewed once below.
    fillingFonts_ = true;
    PopupLstBxFontNom->RemoveAllRows();
    // Must stay the first row: the code that reads or sets this popup counts on table entry i
    // being row i + 1.
    PopupLstBxFontNom->AddRow(Localisation::Btn_Refresh());
    const qsizetype last = Fncts::TabFontNoms.size() - 1;
    for (qsizetype i = 0; i <= last; ++i) {
        const QString& entry = Fncts::TabFontNoms[i];
        PopupLstBxFontNom->AddRow(fontRow(entry));
        // Only the name is compared, without its mark and regardless of case. If several entries
        // match, the last one wins; if none does, the earlier index stays.
        if (entry.mid(1).compare(remembered, Qt::CaseInsensitive) == 0) a.IndLstBxFont[0] = std::int16_t(i);
    }
    // Keeps the index inside the table: 12 with ten fonts becomes 9. An empty table makes last -1,
    // and the outer max turns that into 0.
    a.IndLstBxFont[0] = std::int16_t(std::max<qsizetype>(0, std::min<qsizetype>(a.IndLstBxFont[0], last)));
    PopupLstBxFontNom->SetSelectedRowIndex(a.IndLstBxFont[0] + 1);

    // The first table entry is shown as "--", so the loop starts at 1 and row numbers equal table
    // indexes. That row is always added, so the clamp has at least one row to choose.
    const auto fill = [](DesktopPopupMenu* p, const QStringList& table, int selected) {
        p->RemoveAllRows();
        p->AddRow(QStringLiteral("--"));
        for (qsizetype i = 1; i < table.size(); ++i) p->AddRow(table[i]);
        p->SetSelectedRowIndex(clampIndex(selected, p->RowCount()));
    };
    fill(PopupLstBxFontTaille, Fncts::TabFontTailles, a.IndLstBxFont[1]);
    fill(PopupLstBxFontHaut, Fncts::TabFontHauts, a.IndLstBxFont[2]);
    fillingFonts_ = false;
    // Nothing is previewed during opening. After a rescan this is the single preview, since the
    // popups' own handlers were held back.
    if (InitWinPref) PreviewPopups();
}

void WinPrefs::PreviewPopups() {
    // Reads the popups, not the settings, so the choice can be seen before OK. The name skips the
    // refresh row; "--" in the other two reads as 0.
    UpdtFontListBox(entryAt(Fncts::TabFontNoms, PopupLstBxFontNom->SelectedRowIndex() - 1).mid(1),
                    ValTexte(PopupLstBxFontTaille->SelectedRowText()),
                    ValTexte(PopupLstBxFontHaut->SelectedRowText()));
}

void WinPrefs::PopupLstBxFontNom_SelectionChanged() {
    if (!InitWinPref || fillingFonts_) return;
    if (PopupLstBxFontNom->SelectedRowIndex() == 0) {
        // Refresh is a command, not a font. CreerPopupFonts selects a real row again, starting
        // from the stored font and not from one merely previewed, and does the preview itself.
        CreerPopupFonts(true);
        return;
    }
    PreviewPopups();
}

void WinPrefs::PopupLstBxFontTaille_SelectionChanged() {
    if (!InitWinPref || fillingFonts_) return;
    PreviewPopups();
}

void WinPrefs::PopupLstBxFontHaut_SelectionChanged() {
    if (!InitWinPref || fillingFonts_) return;
    PreviewPopups();
}

void WinPrefs::UpdtFontListBox(const QString& name, int size, int extraHeight) {
    // With no log on show there is nothing to preview on, and the choice remains in the popups
    // until OK stores it.
    if (!logShown()) return;
    DesktopListBox* list = WinLog()->ListBoxLog;
    list->SetFontName(name);
    list->SetFontSize(size);
    // The fixed height is dropped first, so that the row height read next belongs to the new font.
    // Otherwise the extra would pile up: 18 plus 4 gives 22, and the next preview would make it
    // 26.
    list->SetDefaultRowHeight(-1);
    list->SetDefaultRowHeight(list->RowHeight() + extraHeight);
}

// ---- accessors ----

class WinPrefs* WinPrefs() {
    // One window at a time: a new one is built if the last was deleted, which empties the
    // QPointer, or has closed but still awaits deletion. Reopening therefore starts with fresh
    // controls and InitWinPref not yet set by an earlier opening.
    static QPointer<class WinPrefs> instance;
    if (!instance || instance->HasClosed()) instance = new class WinPrefs;
    return instance.data();
}

void LinkWinPrefs(AppWindowLinks& links) {
    // The window is looked up or built when the link is called, not when it is set.
    links.ShowModalWinPrefs = [] { WinPrefs()->ShowModal(); };
}
