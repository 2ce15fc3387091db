// The main window's own settings and the creation of its 48 members. Handlers are bound only
// after each control has its texts and settings, so building the window runs none of them.
#include "config/WinMain.h"

#include "framework/DesktopButton.h"
#include "framework/DesktopCanvas.h"
#include "framework/DesktopCheckBox.h"
#include "framework/DesktopGroupBox.h"
#include "framework/DesktopLabel.h"
#include "framework/DesktopPopupMenu.h"
#include "framework/DesktopProgressBar.h"
#include "framework/DesktopProgressWheel.h"
#include "framework/DesktopRadioGroup.h"
#include "framework/DesktopScrollbar.h"
#include "framework/DesktopSegmentedButton.h"
#include "framework/DesktopTextField.h"
#include "core/Shell.h"
#include "core/Thread.h"
#include "core/Timer.h"
#include "core/URLConnection.h"
#include "framework/MessageBox.h"
#include "helpers/FnctsDialogs.h"
#include "texts/Localisation.h"
#include "texts/MenuBar1.h"

#include <QColor>
#include <QPainter>
#include <QPolygonF>

namespace {

// Edges a control is locked to, in the order left, top, right, bottom that make() hands to
// SetLocks. The defaults equal kLT, which is also the default argument of make(). The constants
// below are filled by position, so reordering the fields would silently change the meaning of each
// one.
struct Locks {
    bool left = true, top = true, right = false, bottom = false;
};
constexpr Locks kLT{true, true, false, false};
constexpr Locks kLTR{true, true, true, false};
constexpr Locks kTR{false, true, true, false};
constexpr Locks kLB{true, false, false, true};
constexpr Locks kRB{false, false, true, true};
constexpr Locks kLRB{true, false, true, true};
// The letters name the edges that are true: kTRB is {false, true, true, true}, so top, right and
// bottom without left.
constexpr Locks kTRB{false, true, true, true};

// Creates a control in `parent` (a group box keeps window coordinates) and registers it.
template <class T>
T* make(QWidget* parent, const char* name, int left, int top, int width, int height, Locks locks = kLT) {
    // The new control belongs to its parent widget, and callers keep a plain pointer to it.
    // Coordinates are the window's even inside a group box: PushButtSource is given 236, 82 with
    // width 152, so it ends at 388, 14 short of the right edge of GroupBoxSource (20 + 382 = 402).
    // Subtracting the box's origin by hand would misplace the control.
    auto* c = new T(parent);
    c->SetName(QString::fromLatin1(name));
    c->SetBounds(left, top, width, height);
    c->SetLocks(locks.left, locks.top, locks.right, locks.bottom);
    return c;
}

// The literals are joined into one string, so the space that ends the first piece is what
// separates "voir" from "si".
const QString kSample = QStringLiteral(
    "Le chemin du fichier qui sera sur 2 lignes s'il est long c'est pourquoi j'écris tout ce baratin, pour voir "
    "si les deux lignes tiennent");

// Wrapping first: a one-line label would try narrower fonts to fit the long sample, for nothing.
void setupPathLabel(DesktopLabel* l) {
    l->SetMultiline(true);
    l->SetText(kSample);
    l->SetTextColor(QColor(0, 0, 0));
    l->SetSelectable(true);
    l->SetFontSize(12);
}

// Common settings of the three edit fields. The waiting text goes in here, before the caller
// assigns TextChanged, so it is not taken for something the user typed. Binding the handler has to
// stay after this call.
void setupField(DesktopTextField* f) {
    f->SetText(Localisation::Txt_Attente());
    f->SetBackgroundColor(QColor(255, 255, 255));
    f->SetTextColor(QColor(0, 0, 0));
    f->SetHasBorder(true);
    f->SetTextAlignment(DesktopTextField::AlignLeft);
    f->SetMaximumCharactersAllowed(0);
}

// Builds an unticked check box and returns it, so that the caller can bind ValueChanged last. The
// state set here is only a starting value: code that restores saved settings has to run after the
// controls are created.
DesktopCheckBox* check(QWidget* parent, const char* name, int l, int t, int w, int h, Locks locks,
                       const QString& caption, const QString& tip) {
    auto* c = make<DesktopCheckBox>(parent, name, l, t, w, h, locks);
    c->SetCaption(caption);
    c->SetTooltip(tip);
    c->SetValue(false);
    return c;
}

// Makes a 28 by 24 button with a single segment, so the only segment index is 0. The segment must
// be added before ResizeSegmentsToFit, which has nothing to fit until then.
DesktopSegmentedButton* toggle(QWidget* parent, const char* name, int left, int top, Locks locks,
                               const QString& caption, const QString& tip) {
    auto* s = make<DesktopSegmentedButton>(parent, name, left, top, 28, 24, locks);
    s->SetTooltip(tip);
    s->AddSegment(caption, 28);
    s->ResizeSegmentsToFit();
    // A click leaves the keyboard focus where it was, for instance in a text field being edited,
    // and the Tab key passes the button by.
    s->setFocusPolicy(Qt::NoFocus);
    s->SetTabStop(false);
    return s;
}

// The batch window runs the marked configurations again and again: a clock face inside a
// turning arrow, on a 16 by 16 grid.
void DrawBatchPicture(QPainter& p, const QRectF& box, const QColor& ink) {
    // One grid unit in box units, taken from the shorter side so that the picture keeps its
    // proportions. A box of 32 by 24 at the origin gives k = 1.5 and a drawing 24 wide; the shift
    // is then (16, 12) - (12, 12) = (4, 0), which centres it.
    const double k = std::min(box.width(), box.height()) / 16.0;
    p.translate(box.center() - QPointF(8 * k, 8 * k));
    // Scaling comes after the translation because Qt applies later transforms in the local system.
    // The shift above is therefore in box units, hence its factor k, and everything below is in
    // grid units, the pen width of 1.4 included. Transform, pen and brush stay changed on return,
    // so a caller that goes on painting must save and restore the painter.
    p.scale(k, k);
    p.setPen(QPen(ink, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // From twelve o'clock round to two, the gap at the top right.
    p.drawArc(QRectF(2, 2.5, 12, 12), 90 * 16, 300 * 16);
    // Both hands start at (8, 8.5), the centre of the arc's rectangle (2 + 6, 2.5 + 6). Moving the
    // arc means moving the hands too. Arc angles count in sixteenths of a degree, anticlockwise:
    // 90 + 300 = 390, that is 30 degrees, the two o'clock position.
    p.drawLine(QPointF(8, 8.5), QPointF(8, 5));
    p.drawLine(QPointF(8, 8.5), QPointF(10.5, 8.5));
    // Without a pen the head is filled to its exact corners; the outline would widen it by half
    // the pen width all round.
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // The base of the head stands on the arc's start, the top point (8, 2.5), and reaches 2.3
    // above and below it. The tip lies to the right, in the gap, so the arrow turns clockwise.
    p.drawPolygon(QPolygonF({QPointF(11.5, 2.5), QPointF(8, 0.2), QPointF(8, 4.8)}));
}

// Creates a timer that is switched off. Callers assign Action afterwards, and nothing fires until
// other code changes the run mode, so the order in which the timers are created does not matter.
Timer* timer(QObject* owner, const char* name, int period) {
    auto* t = new Timer(owner);
    t->setObjectName(QString::fromLatin1(name));
    t->SetPeriod(period);
    t->SetRunMode(Timer::RunModes::Off);
    return t;
}

}  // namespace

void WinMain::Layout() {
    SetBackgroundColor(QColor(255, 255, 255));
    SetMenuBar(MenuBar1());
    SetType(Types::Document);
    SetTitle(QStringLiteral("Velutra"));
    SetResizeable(false);
    SetHasCloseButton(true);
    SetHasMinimizeButton(true);
    SetHasMaximizeButton(false);
    // Equal minimum and maximum fix the window at 520 by 643, and the control positions below are
    // worked out for that size: GroupBoxSyncMode runs from 20 to 500, leaving 20 on each side. A
    // new size means changing the limits as well as the width and height.
    SetMinimumSize(520, 643);
    SetMaximumSize(520, 643);
    SetWidth(520);
    SetHeight(643);
    SetHasBackgroundColor(false);
}

// Run once per window: a second call would build another set of controls over the first and
// overwrite the member pointers. The order of the halves counts too, since Qt stacks sibling
// widgets in the order they are created.
void WinMain::CreateControls() {
    _CreateControls0();
    _CreateControls1();
}

void WinMain::_CreateControls0() {
    QWidget* w = this;
    const QString dots = Localisation::Txt_Attente();

    GroupBoxSource = make<DesktopGroupBox>(w, "GroupBoxSource", 20, 14, 382, 103, kLTR);
    GroupBoxSource->SetCaption(Localisation::GrBoxSource());
    GroupBoxSource->SetTooltip(Localisation::GrBox_HT());
    GroupBoxSource->DropObject = [this](DragItem& d, int a) { GroupBoxSource_DropObject(d, a); };
    GroupBoxSource->DragEnter = [this](DragItem& d, int a) { return GroupBoxSource_DragEnter(d, a); };
    GroupBoxSource->DragExit = [this](DragItem& d, int a) { GroupBoxSource_DragExit(d, a); };

    PushButtSource = make<DesktopButton>(GroupBoxSource, "PushButtSource", 236, 82, 152, 20, kTR);
    PushButtSource->SetCaption(Localisation::Btn_ChoisirDoss());
    PushButtSource->Pressed = [this] { PushButtSource_Pressed(); };

    StTextDossSource = make<DesktopLabel>(GroupBoxSource, "StTextDossSource", 34, 39, 359, 40, kLTR);
    setupPathLabel(StTextDossSource);

    // The same layout as the source box, 115 lower: box 14 to 129, label 39 to 154, button 82 to
    // 197. A change to one box needs the same change in the other to keep them alike.
    GroupBoxCible = make<DesktopGroupBox>(w, "GroupBoxCible", 20, 129, 382, 103, kLTR);
    GroupBoxCible->SetCaption(Localisation::GrBoxCible());
    GroupBoxCible->SetTooltip(Localisation::GrBox_HT());
    GroupBoxCible->DropObject = [this](DragItem& d, int a) { GroupBoxCible_DropObject(d, a); };
    GroupBoxCible->DragEnter = [this](DragItem& d, int a) { return GroupBoxCible_DragEnter(d, a); };
    GroupBoxCible->DragExit = [this](DragItem& d, int a) { GroupBoxCible_DragExit(d, a); };

    PushButtCible = make<DesktopButton>(GroupBoxCible, "PushButtCible", 236, 197, 152, 20, kTR);
    PushButtCible->SetCaption(Localisation::Btn_ChoisirDoss());
    PushButtCible->Pressed = [this] { PushButtCible_Pressed(); };

    StTextDossCible = make<DesktopLabel>(GroupBoxCible, "StTextDossCible", 34, 154, 359, 40, kLTR);
    setupPathLabel(StTextDossCible);

    GroupBoxSyncMode = make<DesktopGroupBox>(w, "GroupBoxSyncMode", 20, 244, 480, 278, kLTR);
    GroupBoxSyncMode->SetCaption(Localisation::SyncMode());
    // The controls of this box take it as parent, so they are hidden, disabled and destroyed along
    // with it.
    QWidget* g = GroupBoxSyncMode;

    RadGrpSyncMode = make<DesktopRadioGroup>(g, "RadGrpSyncMode", 34, 269, 210, 67);
    RadGrpSyncMode->SetTooltip(Localisation::SyncMode_HT());
    // One line of the string makes one choice, so the index follows the line order and 0 is the
    // first line. The choices have to exist before the index is set.
    RadGrpSyncMode->SetInitialValue(QStringLiteral("‡Réciproque\n‡Source complète Cible\n‡Source remplace Cible"));
    RadGrpSyncMode->SetSelectedIndex(0);
    RadGrpSyncMode->SelectionChanged = [this] { RadGrpSyncMode_SelectionChanged(); };

    CheckBoxGererDate = check(g, "CheckBoxGererDate", 256, 269, 230, 20, kTR, Localisation::ChBoxGererDate(),
                              Localisation::GererDate_HT());
    CheckBoxGererDate->ValueChanged = [this] { CheckBoxGererDate_ValueChanged(); };

    // Set 10 further right than CheckBoxGererDate and 10 narrower, so both end at 486.
    CheckBoxRemplRecent = check(g, "CheckBoxRemplRecent", 266, 291, 220, 20, kTR, Localisation::ChBoxRemplRecent(),
                                Localisation::RemplRecent_HT());
    CheckBoxRemplRecent->ValueChanged = [this] { CheckBoxRemplRecent_ValueChanged(); };

    CheckBoxTrashIfBegin = check(g, "CheckBoxTrashIfBegin", 34, 345, 340, 20, kLTR, Localisation::ChBoxTrash(),
                                 Localisation::TrashIfBegin_HT());
    CheckBoxTrashIfBegin->ValueChanged = [this] { CheckBoxTrashIfBegin_ValueChanged(); };
    CheckBoxTrashIfBegin->DropObject = [this](DragItem& d, int a) { CheckBoxTrashIfBegin_DropObject(d, a); };
    CheckBoxTrashIfBegin->DragEnter = [this](DragItem& d, int a) { return CheckBoxTrashIfBegin_DragEnter(d, a); };
    CheckBoxTrashIfBegin->DragExit = [this](DragItem& d, int a) { CheckBoxTrashIfBegin_DragExit(d, a); };

    // Shares a row with CheckBoxTrashIfBegin: the field is 22 high from 344 and the box 20 high
    // from 345, so both are centred on 355. The check box ends at 374, leaving a gap of 5.
    EditFieldTrashBegin = make<DesktopTextField>(g, "EditFieldTrashBegin", 379, 344, 107, 22, kTR);
    setupField(EditFieldTrashBegin);
    EditFieldTrashBegin->TextChanged = [this] { EditFieldTrashBegin_TextChanged(); };

    EditFieldIgnorElt = make<DesktopTextField>(g, "EditFieldIgnorElt", 34, 401, 452, 22, kLTR);
    setupField(EditFieldIgnorElt);
    EditFieldIgnorElt->TextChanged = [this] { EditFieldIgnorElt_TextChanged(); };

    // Created after the field it stands above; only the tab chain at the end of this method
    // decides the keyboard order. Drops are bound on the check box, not on the field.
    CheckBoxIgnorElt = check(g, "CheckBoxIgnorElt", 34, 377, 414, 20, kLTR, Localisation::ChBoxIgnorElt(),
                             Localisation::IgnorElt_HT());
    CheckBoxIgnorElt->DropObject = [this](DragItem& d, int a) { CheckBoxIgnorElt_DropObject(d, a); };
    CheckBoxIgnorElt->ValueChanged = [this] { CheckBoxIgnorElt_ValueChanged(); };
    CheckBoxIgnorElt->DragEnter = [this](DragItem& d, int a) { return CheckBoxIgnorElt_DragEnter(d, a); };
    CheckBoxIgnorElt->DragExit = [this](DragItem& d, int a) { CheckBoxIgnorElt_DragExit(d, a); };

    CheckBoxSyncIc = check(g, "CheckBoxSyncIc", 34, 491, 220, 20, kLT, Localisation::ChBoxSyncIc(),
                           Localisation::SyncIc_HT());
    CheckBoxSyncIc->ValueChanged = [this] { CheckBoxSyncIc_ValueChanged(); };

    CheckBoxSimu = check(g, "CheckBoxSimu", 368, 491, 118, 20, kTR, Localisation::ChBoxSimu(), Localisation::Simul_HT());
    CheckBoxSimu->ValueChanged = [this] { CheckBoxSimu_ValueChanged(); };

    CheckBoxPremNiv = check(g, "CheckBoxPremNiv", 451, 377, 35, 20, kTR, Localisation::ChBoxPremNiv(),
                            Localisation::PremNiv_HT());
    CheckBoxPremNiv->ValueChanged = [this] { CheckBoxPremNiv_ValueChanged(); };

    PopupBarOutils = make<DesktopPopupMenu>(g, "PopupBarOutils", 259, 491, 54, 20);
    PopupBarOutils->SetTooltip(Localisation::PopupBarreOutils_HT());
    PopupBarOutils->AddRow(QStringLiteral("…"));
    // The escape makes the no-break space visible in the source, where it would look like an
    // ordinary one.
    PopupBarOutils->AddRow(QStringLiteral("[\u00A0]"));
    PopupBarOutils->AddRow(QStringLiteral("[¯]"));
    PopupBarOutils->SetSelectedRowIndex(0);
    PopupBarOutils->SelectionChanged = [this] { PopupBarOutils_SelectionChanged(); };

    EditFieldPasIgnor = make<DesktopTextField>(g, "EditFieldPasIgnor", 34, 458, 452, 22, kLTR);
    setupField(EditFieldPasIgnor);
    EditFieldPasIgnor->TextChanged = [this] { EditFieldPasIgnor_TextChanged(); };

    CheckBoxPasIgnor = check(g, "CheckBoxPasIgnor", 34, 434, 414, 20, kLTR, Localisation::ChBoxPasIgnor(),
                             Localisation::PasIgnor_HT());
    CheckBoxPasIgnor->DropObject = [this](DragItem& d, int a) { CheckBoxPasIgnor_DropObject(d, a); };
    CheckBoxPasIgnor->ValueChanged = [this] { CheckBoxPasIgnor_ValueChanged(); };
    CheckBoxPasIgnor->DragEnter = [this](DragItem& d, int a) { return CheckBoxPasIgnor_DragEnter(d, a); };
    CheckBoxPasIgnor->DragExit = [this](DragItem& d, int a) { CheckBoxPasIgnor_DragExit(d, a); };

    CheckBoxMngInv = check(g, "CheckBoxMngInv", 451, 434, 35, 20, kTR, Localisation::ChBoxMngInv(),
                           Localisation::MngInv_HT());
    CheckBoxMngInv->ValueChanged = [this] { CheckBoxMngInv_ValueChanged(); };

    // The caption comes from RdButtAmovTrash2, a text not named after this control, so look there
    // when the wording changes.
    CheckBoxEffDirectElts = check(g, "CheckBoxEffDirectElts", 256, 313, 230, 20, kTR,
                                  Localisation::RdButtAmovTrash2(), Localisation::ChBoxEffDirectElts_HT());
    CheckBoxEffDirectElts->ValueChanged = [this] { CheckBoxEffDirectElts_ValueChanged(); };

    PushButtSync = make<DesktopButton>(w, "PushButtSync", 354, 603, 146, 20, kRB);
    PushButtSync->SetCaption(QStringLiteral("Sync … Simu"));
    PushButtSync->SetTooltip(Localisation::Synchro_HT());
    PushButtSync->Pressed = [this] { PushButtSync_Pressed(); };

    ProgWheelSync = make<DesktopProgressWheel>(w, "ProgWheelSync", 82, 605, 16, 16, kLB);
    ProgWheelSync->SetVisible(false);

    // Starts with one row, the only index that can be selected at this point. Rows added later
    // follow it, which keeps it at index 0.
    PopupConfig = make<DesktopPopupMenu>(w, "PopupConfig", 20, 536, 233, 20, kLB);
    PopupConfig->AddRow(Localisation::Txt_LastConfig());
    PopupConfig->SetSelectedRowIndex(0);
    PopupConfig->SelectionChanged = [this] { PopupConfig_SelectionChanged(); };

    PushButtAddConfig = make<DesktopButton>(w, "PushButtAddConfig", 258, 536, 26, 20, kLB);
    PushButtAddConfig->SetCaption(QStringLiteral("+"));
    PushButtAddConfig->SetTooltip(Localisation::AddConfig_HT());
    PushButtAddConfig->Pressed = [this] { PushButtAddConfig_Pressed(); };

    PushButtDelConfig = make<DesktopButton>(w, "PushButtDelConfig", 287, 536, 26, 20, kLB);
    PushButtDelConfig->SetCaption(QStringLiteral("-"));
    PushButtDelConfig->SetTooltip(Localisation::DelConfig_HT());
    PushButtDelConfig->Pressed = [this] { PushButtDelConfig_Pressed(); };

    PushButtInvDoss = make<DesktopButton>(w, "PushButtInvDoss", 473, 569, 26, 20, kRB);
    PushButtInvDoss->SetCaption(QStringLiteral("⇵"));
    PushButtInvDoss->SetTooltip(Localisation::InvDoss_HT());
    PushButtInvDoss->Pressed = [this] { PushButtInvDoss_Pressed(); };

    CanvPtitRond = make<DesktopCanvas>(w, "CanvPtitRond", 458, 574, 12, 12, kRB);
    CanvPtitRond->SetTooltip(Localisation::PtitRond_HT());
    CanvPtitRond->SetTransparent(true);
    CanvPtitRond->SetAllowFocus(false);
    CanvPtitRond->Paint = [this](Graphics& gr) { CanvPtitRond_Paint(gr); };

    // No handler is bound here and the tip is empty: the box only holds a state, to be read from
    // its value.
    CheckBoxLierNav = check(w, "CheckBoxLierNav", 20, 569, 329, 20, kLB, Localisation::ChBoxLierNav(), QString());

    // Keyboard order: the window's rows, each group box's controls after the box.
    QWidget* previous = nullptr;
    // Stands at the end because every pointer in the list must already be set. A control added to
    // the window has to be entered here as well, or its place in the Tab order depends on when it
    // was created.
    for (QWidget* chain : std::initializer_list<QWidget*>{
             GroupBoxSource, StTextDossSource, PushButtSource, GroupBoxCible, StTextDossCible, PushButtCible,
             GroupBoxSyncMode, RadGrpSyncMode, CheckBoxGererDate, CheckBoxRemplRecent, CheckBoxEffDirectElts,
             CheckBoxTrashIfBegin, EditFieldTrashBegin, CheckBoxIgnorElt, CheckBoxPremNiv, EditFieldIgnorElt,
             CheckBoxPasIgnor, CheckBoxMngInv, EditFieldPasIgnor, CheckBoxSyncIc, PopupBarOutils, CheckBoxSimu,
             PopupConfig, PushButtAddConfig, PushButtDelConfig, CheckBoxLierNav, PushButtInvDoss, PushButtSync}) {
        // The first pass has no predecessor and only stores GroupBoxSource; the next ones link
        // GroupBoxSource to StTextDossSource, then StTextDossSource to PushButtSource, and so on
        // down the list.
        if (previous) QWidget::setTabOrder(previous, chain);
        previous = chain;
    }
}

void WinMain::_CreateControls1() {
    QWidget* w = this;

    // Fills the strip to the right of the two folder boxes, from 410 to 500, and ends level with
    // GroupBoxCible (22 + 210 = 129 + 103 = 232).
    CanvSyncMode = make<DesktopCanvas>(w, "CanvSyncMode", 410, 22, 90, 210, kTR);
    CanvSyncMode->SetTransparent(true);
    CanvSyncMode->SetAllowFocus(false);
    CanvSyncMode->Paint = [this](Graphics& gr) { CanvSyncMode_Paint(gr); };

    ScrollBarWM = make<DesktopScrollbar>(w, "ScrollBarWM", 504, -4, 16, 643, kTRB);
    ScrollBarWM->SetVisible(false);
    // The range is set before the value, and ValueChanged is bound after both, so the controls are
    // not moved while the bar is being prepared.
    ScrollBarWM->SetMinimumValue(0);
    ScrollBarWM->SetMaximumValue(100);
    ScrollBarWM->SetValue(0);
    // A line of the wheel or of the bar's arrows moves the controls by a row, not a pixel.
    ScrollBarWM->SetLineStep(20);
    ScrollBarWM->SetPageStep(200);
    ScrollBarWM->SetAllowLiveScrolling(true);
    ScrollBarWM->ValueChanged = [this] { ScrollBarWM_ValueChanged(); };

    TimerVerMaJ = timer(this, "TimerVerMaJ", 1);
    TimerVerMaJ->Action = [this] { TimerVerMaJ_Action(); };

    // The bottom row is tightly packed: toggles 18 to 46 and 47 to 75, wheel 82 to 98, this bar
    // 105 to 342, PushButtSync from 354. Widening one of them means shifting its neighbours.
    PrgBarCopie = make<DesktopProgressBar>(w, "PrgBarCopie", 105, 603, 237, 20, kLRB);
    PrgBarCopie->SetVisible(false);
    PrgBarCopie->SetMaximumValue(10);
    PrgBarCopie->SetValue(8);
    PrgBarCopie->SetIndeterminate(true);

    TimerAddTxtTrash = timer(this, "TimerAddTxtTrash", 10);
    TimerAddTxtTrash->Action = [this] { TimerAddTxtTrash_Action(); };

    // The quit goes round the event loop once, without waiting: the pause it had only gave way
    // to other threads, which run on their own.
    TimerQuit = timer(this, "TimerQuit", 0);
    TimerQuit->Action = [this] { TimerQuit_Action(); };

    // Takes no parent, unlike the timers, ShellCopy and URLCnctVerMaJ, so the window's object tree
    // does not delete it. The same holds for ThreadCopy. Creating them starts neither.
    ThreadSync = new Thread;
    ThreadSync->SetType(Thread::Types::Cooperative);
    ThreadSync->SetPriority(9);
    ThreadSync->SetStackSize(2097152);
    ThreadSync->Run = [this] { ThreadSync_Run(); };

    TimerThr = timer(this, "TimerThr", 1);
    TimerThr->Action = [this] { TimerThr_Action(); };

    // The rest of the start-up follows the opening at the next turn of the event loop: the items
    // opened with the application (its arguments) have been taken by then, and the window is shown
    // only at the end of it, so a wait here would only delay it.
    TimerFinWMOpen = timer(this, "TimerFinWMOpen", 0);
    TimerFinWMOpen->Action = [this] { TimerFinWMOpen_Action(); };

    // A small hidden label that serves as the pattern for the covering one. Its index 0 must agree
    // with the 0 passed by the Opening handler and tested in LabBlockUI_Opening.
    auto* overlay = make<DesktopLabel>(w, "LabBlockUI", 0, 0, 16, 16, kLT);
    overlay->SetIndex(0);
    overlay->SetText(QStringLiteral("UI"));
    overlay->SetTextColor(QColor(255, 0, 0));
    overlay->SetTextAlignment(2);
    overlay->SetMultiline(false);
    overlay->SetSelectable(false);
    overlay->SetVisible(false);
    // The set must hold the label before Opening is bound, because LabBlockUI_Opening hands this
    // set to the helper that makes the clone.
    LabBlockUISet = {overlay};
    overlay->Opening = [this] { LabBlockUI_Opening(0); };

    SegButtAffRegl = toggle(w, "SegButtAffRegl", 18, 603, kLB, QStringLiteral("※"), Localisation::Btn_AffRegl_HT());
    SegButtAffRegl->Pressed = [this](int s) { SegButtAffRegl_Pressed(s); };
    SegButtAffLog = toggle(w, "SegButtAffLog", 47, 603, kLB, QStringLiteral("§"), Localisation::Btn_AffLog_HT());
    SegButtAffLog->Pressed = [this](int s) { SegButtAffLog_Pressed(s); };
    SegButtAffBatch =
        toggle(w, "SegButtAffBatch", 472, 535, kRB, QStringLiteral("⎈"), Localisation::Btn_BatchSync());
    // Index 0 is the segment that toggle() added, so the picture can only be attached after that
    // call.
    SegButtAffBatch->SegmentAt(0).SetPicture(DrawBatchPicture);
    SegButtAffBatch->Pressed = [this](int s) { SegButtAffBatch_Pressed(s); };

    URLCnctVerMaJ = new URLConnection(this);
    URLCnctVerMaJ->ContentReceived = [this](const QString& url, int status, const QByteArray& content) {
        URLCnctVerMaJ_ContentReceived(url, status, content);
    };
    URLCnctVerMaJ->Error = [this](const RuntimeException& e) { URLCnctVerMaJ_Error(e); };

    // The copy members keep the settings the copy code expects of them (it creates them itself
    // when they are missing).
    ShellCopy = new Shell(this);
    // In asynchronous mode the command's end is reported through Completed, so work that depends
    // on the result belongs in ShellCopy_Completed and not after the call that launches it.
    ShellCopy->SetExecuteMode(Shell::ExecuteModes::Asynchronous);
    ShellCopy->SetTimeOut(0);
    ShellCopy->Completed = [this] { ShellCopy_Completed(); };

    ThreadCopy = new Thread;
    // Preemptive, where ThreadSync is cooperative: ThreadCopy_Run can run at the same time as the
    // main thread. Qt widgets may be used from the main thread only, so that method must not touch
    // the controls created here.
    ThreadCopy->SetType(Thread::Types::Preemptive);
    ThreadCopy->SetPriority(9);
    ThreadCopy->Run = [this] { ThreadCopy_Run(); };

    // Created last so it lies above every control it is laid over.
    CanvDrag = make<DesktopCanvas>(w, "CanvDrag", 0, 18, 16, 16, Locks{false, false, false, false});
    CanvDrag->SetVisible(false);
    CanvDrag->SetEnabled(false);
    CanvDrag->SetTransparent(true);
    CanvDrag->SetAllowFocus(false);
    // Mouse events go through to the widgets beneath; otherwise the canvas, lying on top while
    // shown, would take the clicks meant for them.
    CanvDrag->setAttribute(Qt::WA_TransparentForMouseEvents);
    CanvDrag->Paint = [this](Graphics& gr) { CanvDrag_Paint(gr); };

    // Served at the next turn of the event loop, as the copy code sets it.
    TimerFinThShCopy = timer(this, "TimerFinThShCopy", 0);
    TimerFinThShCopy->Action = [this] { TimerFinThShCopy_Action(); };
}

// Member 0 of the overlay set opens: its clone becomes the window's covering label.
void WinMain::LabBlockUI_Opening(std::int64_t index) {
    // Any other index returns without effect, so an opening reported for a clone would not produce
    // a further clone.
    if (index != 0) return;
    Fncts::OuvrirLabBlockUI(this, LabBlockUISet);
}
