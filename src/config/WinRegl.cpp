/*
 * Edits the additional settings of the loaded configuration and reports changes through WinMain's
 * ChangeConfig(-1). The time margin and hour offset are stored in WinMain as MemMargeTps and
 * MemDecHor, while the check boxes and the copy method are read straight from their controls. The
 * setting handlers act only while Fncts::AinitProg is true, so code that fills the controls itself
 * lowers it first and raises it afterwards. The accessor builds the window once and runs
 * Event_Opening by hand; a user's close request merely hides it, so the controls keep their
 * values.
 */
#include "config/WinRegl.h"

#include "app/App.h"
#include "app/Windows.h"
#include "config/WinMain.h"
#include "framework/DesktopButton.h"
#include "framework/DesktopCheckBox.h"
#include "framework/DesktopGroupBox.h"
#include "framework/DesktopLabel.h"
#include "framework/DesktopMenuItem.h"
#include "framework/DesktopPopupMenu.h"
#include "framework/DesktopRadioGroup.h"
#include "framework/DesktopSegmentedButton.h"
#include "framework/DesktopTextField.h"
#include "framework/DesktopUIControl.h"
#include "framework/Keyboard.h"
#include "framework/MessageBox.h"
#include "helpers/Fncts.h"
#include "texts/Localisation.h"
#include "texts/MenuBar1.h"

#include <QPointer>
#include <cmath>

namespace {

const QString kEscape = QString(QChar(27));
const QString kTab = QString(QChar(9));

}  // namespace

WinRegl::WinRegl() {
    Layout();
    CreateControls();
}

void WinRegl::Layout() {
    SetTitle(Localisation::WinRegl_Title());
    SetBackgroundColor(Qt::white);
    SetHasBackgroundColor(false);
    SetMenuBar(MenuBar1());
    SetType(Types::Document);
    SetHasCloseButton(false);
    SetHasMinimizeButton(false);
    SetHasMaximizeButton(false);
    SetResizeable(false);
    // The bounds, minimum and maximum all carry the same 428 by 296, so a change of size has to be
    // made in all three calls.
    SetBounds(700, 120, 428, 296);
    SetMinimumSize(428, 296);
    SetMaximumSize(428, 296);
}

void WinRegl::CreateControls() { _CreateControls0(); }

void WinRegl::_CreateControls0() {
    GroupBox1 = NewControl<DesktopGroupBox>(this, "GroupBox1", 20, 157, 388, 98);
    GroupBox1->SetCaption(QStringLiteral(" "));

    // Children of the group box are placed in window coordinates too: top 182 lies inside the
    // group's 157 to 255, not 182 below its top.
    RadGrpUseCopy = NewControl<DesktopRadioGroup>(GroupBox1, "RadGrpUseCopy", 34, 182, 340, 67);
    // Creation captions; the opening puts the localised ones in place.
    RadGrpUseCopy->SetInitialValue(QStringLiteral("‡Utiliser la copie de Velutra\n‡Utiliser cp -a pour copier\n"
                                                  "‡Utiliser la copie avec limite de temps"));
    RadGrpUseCopy->SetSelectedIndex(0);
    // Attached after the initial selection, so that creation does not run the handler; the popup
    // and the margin field below keep the same order.
    RadGrpUseCopy->SelectionChanged = [this] { RadGrpUseCopy_SelectionChanged(); };

    CheckBoxDittoNoRsrc = NewControl<DesktopCheckBox>(GroupBox1, "CheckBoxDittoNoRsrc", 303, 204, 85, 20);
    CheckBoxDittoNoRsrc->SetCaption(Localisation::ChBoxDittoNoRsrc());
    CheckBoxDittoNoRsrc->SetTooltip(Localisation::ChBoxDittoNoRsrc_HT());
    CheckBoxDittoNoRsrc->ValueChanged = [this] { CheckBoxDittoNoRsrc_ValueChanged(); };

    StTextMargTps = NewControl<DesktopLabel>(this, "StTextMargTps", 20, 14, 332, 36);
    StTextMargTps->SetMultiline(true);  // before its text: one line would try narrower fonts for nothing
    StTextMargTps->SetText(Localisation::StaticTextMargeTps());
    StTextMargTps->SetTextColor(Qt::black);

    CheckBoxDossPack = NewControl<DesktopCheckBox>(this, "CheckBoxDossPack", 20, 109, 134, 20);
    CheckBoxDossPack->SetCaption(Localisation::ChBoxDossPack());
    CheckBoxDossPack->ValueChanged = [this] { CheckBoxDossPack_ValueChanged(); };

    StTextDossPackExt = NewControl<DesktopLabel>(this, "StTextDossPackExt", 20, 85, 388, 20);
    StTextDossPackExt->SetText(Localisation::StaticTextDossPackExt());
    StTextDossPackExt->SetTextColor(Qt::black);

    CheckBoxDossExtFich = NewControl<DesktopCheckBox>(this, "CheckBoxDossExtFich", 166, 109, 242, 20);
    CheckBoxDossExtFich->SetCaption(Localisation::ChBoxDossExt());
    CheckBoxDossExtFich->SetTooltip(Localisation::ChBoxDossExt_HT());
    CheckBoxDossExtFich->ValueChanged = [this] { CheckBoxDossExtFich_ValueChanged(); };

    PushButtReglDef = NewControl<DesktopButton>(this, "PushButtReglDef", 244, 267, 164, 20);
    PushButtReglDef->SetCaption(Localisation::Btn_ReglDef());
    PushButtReglDef->Pressed = [this] { PushButtReglDef_Pressed(); };

    PopupDecHor = NewControl<DesktopPopupMenu>(this, "PopupDecHor", 340, 54, 68, 20);
    // Row 0 reads -23, row 23 reads 0 and row 24 reads +1. RowForDecHor and DecHorForRow rely on
    // this shift of 23, so the three must change together.
    for (int row = 0; row <= 46; ++row) {
        const int hours = row - 23;
        PopupDecHor->AddRow(hours > 0 ? QStringLiteral("+%1").arg(hours) : QString::number(hours));
    }
    // This row stands for -23 hours, but it is just a starting selection: with no handler attached
    // yet, MemDecHor is not touched.
    PopupDecHor->SetSelectedRowIndex(0);
    PopupDecHor->SelectionChanged = [this] { PopupDecHor_SelectionChanged(); };

    LabelDecHor = NewControl<DesktopLabel>(this, "LabelDecHor", 20, 54, 316, 20);
    LabelDecHor->SetText(Localisation::StaticTextDecHor());
    LabelDecHor->SetTextAlignment(3);
    LabelDecHor->SetTextColor(Qt::black);

    CheckBoxRenomCass = NewControl<DesktopCheckBox>(this, "CheckBoxRenomCass", 20, 141, 388, 20);
    CheckBoxRenomCass->SetCaption(Localisation::ChBoxRenomCass());
    CheckBoxRenomCass->SetTooltip(Localisation::ChBoxRenomCass_HT());
    CheckBoxRenomCass->ValueChanged = [this] { CheckBoxRenomCass_ValueChanged(); };

    Fncts::CreerLabBlockUI(this, LabBlockUISet, [this] { LabBlockUI_Opening(); });

    TextFieldMargeTps = NewControl<DesktopTextField>(this, "TextFieldMargeTps", 356, 13, 52, 22);
    TextFieldMargeTps->SetValidationMask(QStringLiteral("99999"));
    TextFieldMargeTps->SetTextAlignment(DesktopTextField::AlignRight);
    TextFieldMargeTps->SetText(QStringLiteral("88888"));
    TextFieldMargeTps->TextChanged = [this] { TextFieldMargeTps_TextChanged(); };

    // Keyboard focus order.
    QWidget::setTabOrder(TextFieldMargeTps, CheckBoxDossPack);
    // Each call starts from the control the previous one ended on; a control added in the middle
    // needs both neighbouring calls adjusted to keep the chain whole.
    QWidget::setTabOrder(CheckBoxDossPack, CheckBoxDossExtFich);
    QWidget::setTabOrder(CheckBoxDossExtFich, PushButtReglDef);
    QWidget::setTabOrder(PushButtReglDef, PopupDecHor);
    QWidget::setTabOrder(PopupDecHor, RadGrpUseCopy);
    QWidget::setTabOrder(RadGrpUseCopy, CheckBoxDittoNoRsrc);
    QWidget::setTabOrder(CheckBoxDittoNoRsrc, CheckBoxRenomCass);

    // Opening is not attached here, because WinRegl() calls Event_Opening itself right after
    // construction.
    CancelClosing = [this](bool quitting) { return Event_CancelClosing(quitting); };
    KeyDown = [this](const QString& key) { return Event_KeyDown(key); };
    Moved = [this] { Event_Moved(); };
    Activated = [this] { Event_Activated(); };
}

DesktopLabel* WinRegl::LabBlockUI(std::int64_t index) const {
    return Fncts::LabBlockUIAt(LabBlockUISet, index);
}

// ---- helpers of the rules ----

int WinRegl::RowForDecHor(std::int32_t seconds) {
    // llround takes halves away from zero: 5400 seconds is 1.5 hours and gives 2, row 25, while
    // -5400 gives row 21. An offset that is not a whole hour is therefore not restored by
    // DecHorForRow: 5000 seconds gives row 24, which stands for 3600.
    const auto hours = static_cast<long long>(std::llround(double(seconds) / 3600.0));
    if (hours < -23 || hours > 23) return -1;
    return int(hours) + 23;
}

// Row 0 gives -82800 and row 46 gives 82800. The row is not checked, so the caller must first rule
// out -1, the value for no matching row.
std::int32_t WinRegl::DecHorForRow(int row) { return std::int32_t(row - 23) * 3600; }

QString WinRegl::NormMargeText(const QString& text) {
    // The last character is always kept, so "007" becomes "7" and "000" becomes "0". A sign stops
    // the stripping: "-05" stays as it is.
    QString t = text;
    while (t.size() > 1 && t.startsWith(QLatin1Char('0'))) t.remove(0, 1);
    if (t.isEmpty()) t = QStringLiteral("0");
    return t;
}

namespace {

// The number a text starts with, as a plain decimal reading does ("12a" is 12, "" is 0),
// kept within the signed 32-bit range.
std::int64_t leadingNumber(const QString& text) {
    int k = 0;
    bool negative = false;
    if (k < text.size() && (text[k] == QLatin1Char('-') || text[k] == QLatin1Char('+'))) {
        negative = text[k] == QLatin1Char('-');
        ++k;
    }
    std::int64_t v = 0;
    for (; k < text.size(); ++k) {
        const QChar c = text[k];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
        v = v * 10 + (c.unicode() - '0');
        // Capping at each digit, not after the loop, keeps the next multiplication by ten well
        // within 64 bits however long the text is.
        if (v > 0x7FFFFFFFLL) v = 0x7FFFFFFFLL;
    }
    return negative ? -v : v;
}

}  // namespace

// ---- control handlers ----

void WinRegl::RadGrpUseCopy_SelectionChanged() {
    // The test keeps selections made by the program, such as those in PushButtReglDef_Pressed,
    // from being reported as the user's changes.
    if (Fncts::AinitProg) WinMain()->ChangeConfig(-1);
}

// The resource-fork choice matters only to the shell copy.
void WinRegl::CheckBoxDittoNoRsrc_ValueChanged() {
    if (Fncts::AinitProg && RadGrpUseCopy->SelectedIndex() == 1) WinMain()->ChangeConfig(-1);
}

void WinRegl::CheckBoxDossPack_ValueChanged() {
    if (Fncts::AinitProg) WinMain()->ChangeConfig(-1);
}

void WinRegl::CheckBoxDossExtFich_ValueChanged() {
    if (Fncts::AinitProg) WinMain()->ChangeConfig(-1);
}

void WinRegl::PushButtReglDef_Pressed() {
    if (!Fncts::AinitProg) return;
    class WinMain* w = WinMain();
    // With the gate down, the resets below do not each report a change through their handlers; a
    // single ChangeConfig follows at the end if one is due.
    Fncts::AinitProg = false;
    // Has to be read before the resets, which wipe out the differences it looks for. Passing true
    // makes a ticked resource-fork box count whatever the copy method, since that box is cleared
    // here as well.
    const bool wasChanged = VrifReglDef(true);
    w->MemMargeTps = 0;
    TextFieldMargeTps->SetText(QString::number(w->MemMargeTps));
    w->MemDecHor = 0;
    PopupDecHor->SetSelectedRowIndex(RowForDecHor(w->MemDecHor));
    // These values are the defaults VrifReglDef compares against; changing one here means changing
    // its test there.
    CheckBoxDossPack->SetValue(true);
    CheckBoxDossExtFich->SetValue(false);
    CheckBoxRenomCass->SetValue(true);
    RadGrpUseCopy->SetSelectedIndex(0);
    CheckBoxDittoNoRsrc->SetValue(false);
    Fncts::AinitProg = true;
    if (wasChanged) w->ChangeConfig(-1);
}

void WinRegl::PopupDecHor_SelectionChanged() {
    if (!Fncts::AinitProg) return;
    const int row = PopupDecHor->SelectedRowIndex();
    // Without this test, an absent selection, row -1, would be stored as an offset of -24 hours.
    if (row < 0) return;
    WinMain()->MemDecHor = DecHorForRow(row);
    WinMain()->ChangeConfig(-1);
}

void WinRegl::CheckBoxRenomCass_ValueChanged() {
    if (Fncts::AinitProg) WinMain()->ChangeConfig(-1);
}

void WinRegl::LabBlockUI_Opening() {
    Fncts::OuvrirLabBlockUI(this, LabBlockUISet);
}

// The margin in seconds under which two dates count as equal: 0 to 65535.
void WinRegl::TextFieldMargeTps_TextChanged() {
    if (!Fncts::AinitProg) return;
    class WinMain* w = WinMain();
    // Works on the normalised text: "0090" is read as "90", stored as 90 and written back to the
    // field without its zeros.
    const QString norm = NormMargeText(TextFieldMargeTps->Text());
    const std::int64_t v = leadingNumber(norm);
    if (v < 0) {
        Fncts::BeepNbT(1);
        // A negative entry is replaced by the last margin accepted, whereas one that is too large,
        // such as 70000, is brought down to 65535.
        TextFieldMargeTps->SetText(QString::number(w->MemMargeTps));
    } else if (v > 65535) {
        Fncts::BeepNbT(1);
        TextFieldMargeTps->SetText(QStringLiteral("65535"));
        w->MemMargeTps = 65535;
    } else {
        // Writing only when the text differs means that a TextChanged raised by this call finds
        // its text already normalised and does not rewrite it.
        if (TextFieldMargeTps->Text() != norm) TextFieldMargeTps->SetText(norm);
        // The two branches above leave 0 to 65535 here, so the narrowing to 16 bits loses nothing.
        w->MemMargeTps = std::uint16_t(v);
    }
    w->ChangeConfig(-1);
}

// ---- window events ----

// A close request of the user (the window manager's close box or key) hides the window as the
// main window's settings toggle does; only the application's quit closes it.
bool WinRegl::Event_CancelClosing(bool appQuitting) {
    // Returning false lets the closing proceed; the path below hides the window and returns true
    // to cancel it.
    if (app().DrapOkQuit || appQuitting) {
        Fncts::WAcrashWinClose(this);
        return false;
    }
    class WinMain* w = WinMain();
    if (w->SegButtAffRegl && w->SegButtAffRegl->SegmentCount() > 0) {
        // The segment is deselected before its handler is called, so that the handler runs with
        // the toggle already off and the toggle agrees with the hidden window. Without a usable
        // toggle, the window is hidden directly.
        w->SegButtAffRegl->SegmentAt(0).SetSelected(false);
        w->SegButtAffRegl_Pressed(0);
    } else {
        Hide();
    }
    return true;
}

void WinRegl::Event_Opening() {
    Fncts::DecPosCtrl(this);
    // The order of the captions fixes the indexes: the shell copy must stay second, because
    // CheckBoxDittoNoRsrc_ValueChanged and VrifReglDef know it as index 1.
    RadGrpUseCopy->SetInitialValue(Localisation::RdButtUseKorvel() + QLatin1Char('\n') + Localisation::RdButtUseShell() +
                                   QLatin1Char('\n') + Localisation::RdButtUseFinder());
    AffMasqHelpTag(QString(), QString());
}

bool WinRegl::Event_KeyDown(const QString& key) {
    const App& a = app();
    // Escape asks the main window for the emergency stop only while a synchronisation or a log
    // synchronisation is flagged as running.
    if ((a.SyncEnCours || a.LogSEnCours) && key == kEscape) WinMain()->FaireArretUrg();
    // Tab alone is answered with false; Escape gets true whether or not it stopped anything.
    return key != kTab;
}

void WinRegl::Event_Moved() {
    // Here the window itself has moved, hence false for followMain; the Alt key's state at that
    // moment is passed on as optionKey.
    if (Fncts::AinitProg) RePosFenetr(false, Keyboard::AsyncAltKey());
}

void WinRegl::Event_Activated() {
    App& a = app();
    if (a.DrapOkQuit) return;
    // The name recorded as frontmost is the main window's, not this one's, and only when
    // CmLabBlockUI returns true.
    if (Fncts::CmLabBlockUI(2, this, nullptr, nullptr)) a.NomFenetrFront = QStringLiteral("WinMain");
}

// ---- public methods ----

void WinRegl::AffMasqHelpTag(const QString& ctrlKey, const QString& newTag) {
    Fncts::CmAffMasqHelpTag(this, MemRctCtrlNomHlpTgTxt, ctrlKey, newTag);
}

bool WinRegl::VrifReglDef(bool all) {
    const class WinMain* w = WinMain();
    if (w->MemMargeTps != 0) return true;
    if (w->MemDecHor != 0) return true;
    // Whole folders and case-only renaming are on by default, so for these two boxes it is the
    // unticked state that counts as a difference.
    if (!CheckBoxDossPack->Value()) return true;
    if (CheckBoxDossExtFich->Value()) return true;
    if (!CheckBoxRenomCass->Value()) return true;
    const int method = RadGrpUseCopy->SelectedIndex();
    // With the box ticked and the first copy method selected, the answer is false for a plain
    // check and true with `all`.
    return CheckBoxDittoNoRsrc->Value() && (all || method == 1 || method == 4);
}

// Keeps the window beside the main window: on the side of the main window it lies on, at the
// recorded distance, and always on the first screen.
void WinRegl::RePosFenetr(bool followMain, bool optionKey) {
    const class WinMain* m = WinMain();
    QPoint place;
    // The default place is worked out only when this window was moved with Alt held; otherwise the
    // point stays at 0, 0.
    if (optionKey && !followMain) place = PlaceParDefaut();
    Fncts::RePosSuiveur(this, m, Decalage, followMain, optionKey, place.x(), place.y());
}

// Its own place: the first free one beside the main window (Fncts::PlaceLibre).
QPoint WinRegl::PlaceParDefaut() const {
    const class WinMain* m = WinMain();
    return Fncts::PlaceLibre(this, QSize(Width(), Height()), Height(), {Fncts::Encadrement(m)}).topLeft();
}

class WinRegl* WinRegl() {
    static QPointer<class WinRegl> instance;
    if (!instance) {
        // The pointer is set before Event_Opening runs, so a call to WinRegl() made from there
        // gets this instance. The constructor has no such cover: calling the accessor from it
        // would build another window.
        instance = new class WinRegl;
        instance->Event_Opening();
    }
    return instance.data();
}

void LinkWinRegl(AppWindowLinks& links) {
    // The link holds a function, not a window, so registering it creates nothing; the window is
    // built when the link is first called, unless it exists by then.
    links.WinRegl = [] { return static_cast<DesktopWindow*>(WinRegl()); };
}
