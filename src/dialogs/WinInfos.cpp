#include "dialogs/WinInfos.h"

#include "app/App.h"
#include "app/FinSession.h"
#include "app/Windows.h"
#include "dialogs/Encres.h"
#include "framework/Color.h"
#include "framework/DesktopButton.h"
#include "framework/DesktopCanvas.h"
#include "framework/DesktopLabel.h"
#include "framework/DesktopTextArea.h"
#include "framework/Graphics.h"
#include "framework/Keyboard.h"
#include "helpers/Fncts.h"
#include "texts/BundleResources.h"
#include "texts/Localisation.h"

#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

namespace {

DesktopLabel* label(QWidget* parent, const char* name, int left, int top, int width, int height, double size,
                    int alignment, const QColor& colour) {
    auto* l = NewControl<DesktopLabel>(parent, name, left, top, width, height);
    l->SetTextColor(colour);
    l->SetFontSize(size);
    l->SetTextAlignment(alignment);
    l->SetMultiline(false);
    l->SetSelectable(false);
    return l;
}

// Only fixed https and mailto links of the program are handed to the desktop.
void ouvrir(const QString& target) {
    // Strict parsing takes the target as already encoded, so the escapes written by LienEmail stay
    // as they are. A malformed target, or an empty one, gives an invalid URL and nothing opens.
    const QUrl url = QUrl::fromEncoded(target.toUtf8(), QUrl::StrictMode);
    if (!url.isValid()) return;
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("mailto")) return;
    QDesktopServices::openUrl(url);
}

// Coordinates are relative to the control and both edges count: a width of 100 accepts x from 0 to
// 100. The release handlers use this, so dragging off a control before letting go cancels the
// click.
bool inside(const QWidget* w, int x, int y) { return x >= 0 && x <= w->width() && y >= 0 && y <= w->height(); }

// The result is pure ASCII, because other characters are escaped as UTF-8 bytes; reading it as
// Latin-1 therefore loses nothing.
QString percent(const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); }

}  // namespace

WinInfos::WinInfos() {
    Layout();
    CreateControls();
    // The callback is the same exit as the OK button, so the modal flag is cleared before the
    // window is asked to close.
    FinSession::Connecter(this, DrapMovableModal, [this] { FermeFentr(); });
}

void WinInfos::Layout() {
    Fncts::CadreModal(this, Localisation::Menu_AppleApropos(), 430, 480, 300, 300);
    SetHasBackgroundColor(false);
}

void WinInfos::CreateControls() { _CreateControls0(); }

void WinInfos::_CreateControls0() {
    StaticTextVersion = label(this, "StaticTextVersion", 310, 151, 100, 16, 10, 3, Encres::Texte());
    // A provisional text: Event_Opening replaces it with "v." and the application's version.
    StaticTextVersion->SetText(QStringLiteral("v.0.0.0"));
    StaticTextVersion->SetBold(true);
    StaticTextVersion->MouseUp = [this](int x, int y) { StaticTextVersion_MouseUp(x, y); };
    StaticTextVersion->MouseDown = [this](int x, int y) { return StaticTextVersion_MouseDown(x, y); };

    StTextCopRight = label(this, "StTextCopRight", 20, 179, 390, 16, 10, 2, Encres::Texte());
    StTextCopRight->SetText(Localisation::Infos_StTextCopRight());

    TexteInfo = NewControl<DesktopTextArea>(this, "TexteInfo", 20, 205, 390, 162);
    TexteInfo->SetBackgroundColor(Color::RGB(255, 255, 255));
    TexteInfo->SetText(Localisation::Infos_Texte());
    // Black is fixed here, unlike the labels' colour, because the background above is fixed white;
    // the palette's text colour could be light on a dark appearance.
    TexteInfo->SetTextColor(Color::RGB(0, 0, 0));
    TexteInfo->SetFontSize(11);
    TexteInfo->SetReadOnly(true);
    TexteInfo->SetMultiline(true);
    TexteInfo->SetHasBorder(true);
    TexteInfo->SetHasVerticalScrollbar(true);
    TexteInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TexteInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    BoutonOk = NewControl<DesktopButton>(this, "BoutonOk", 336, 440, 74, 20);
    BoutonOk->SetCaption(Localisation::Btn_Ok());
    BoutonOk->SetDefault(true);
    // Escape closes the window too, as a Linux desktop's information windows do.
    BoutonOk->SetCancel(true);
    BoutonOk->Pressed = [this] { BoutonOk_Pressed(); };

    StaticTextNomProg = label(this, "StaticTextNomProg", 111, 139, 208, 36, 16, 2, Encres::Texte());
    StaticTextNomProg->SetText(QStringLiteral("Velutra"));
    StaticTextNomProg->SetBold(true);

    // Builds one link label. The pointer is captured by value so the shared handlers know which
    // label was used, and the target is read from the label's text at release time. With `email`
    // set, that text is an address which LienEmail turns into a mailto link; otherwise the text
    // itself is opened.
    const auto lien = [this](const char* name, int left, int top, int width, int alignment, const QString& text,
                             bool visible, bool email) {
        // The designed 12 px cut the descenders of the desktop's sans fonts under the underline.
        DesktopLabel* l = label(this, name, left, top - 1, width, 14, 10, alignment, Encres::Lien());
        l->SetText(text);
        l->SetUnderline(true);
        l->SetVisible(visible);
        l->MouseExit = [this, l] { Lien_MouseExit(l); };
        l->MouseEnter = [this, l] { Lien_MouseEnter(l); };
        l->MouseUp = [this, l, email](int x, int y) {
            Lien_MouseUp(l, x, y, email ? LienEmail(l->Text()) : l->Text());
        };
        l->MouseDown = [](int, int) { return true; };
        return l;
    };
    // A link only where the build gives its address.
    Web2 = lien("Web2", 20, 375, 190, 0, App::SiteAddress(), !App::SiteAddress().isEmpty(), false);
    Web1 = lien("Web1", 20, 390, 190, 0, App::SiteAddress(), false, false);
    Email2 = lien("Email2", 250, 375, 160, 3, App::ContactAddress(), !App::ContactAddress().isEmpty(), true);
    Email1 = lien("Email1", 250, 390, 160, 3, App::ContactAddress(), false, true);

    CanvDevLogo = NewControl<DesktopCanvas>(this, "CanvDevLogo", 20, 439, 148, 22);
    CanvDevLogo->SetTransparent(true);
    CanvDevLogo->SetAllowFocus(false);
    CanvDevLogo->Paint = [this](Graphics& g) { CanvDevLogo_Paint(g); };
    CanvDevLogo->MouseDown = [](int, int) { return true; };
    CanvDevLogo->MouseEnter = [this] { Lien_MouseEnter(CanvDevLogo); };
    CanvDevLogo->MouseExit = [this] { Lien_MouseExit(CanvDevLogo); };
    CanvDevLogo->MouseUp = [this](int x, int y) { Lien_MouseUp(CanvDevLogo, x, y, SiteOutilDev()); };

    CanvIcon = NewControl<DesktopCanvas>(this, "CanvIcon", 151, 14, 128, 128);
    CanvIcon->SetTransparent(true);
    CanvIcon->SetAllowFocus(false);
    CanvIcon->Paint = [this](Graphics& g) { CanvIcon_Paint(g); };

    Fncts::CreerLabBlockUI(this, LabBlockUISet, [this] { LabBlockUI_Opening(); });

    // These are two separate pairs, not one chain: each call only places its second control after
    // its first.
    QWidget::setTabOrder(StaticTextVersion, StTextCopRight);
    QWidget::setTabOrder(TexteInfo, BoutonOk);

    // The window's events are bound once the controls exist, since Event_Opening writes to them
    // through the member pointers.
    Opening = [this] { Event_Opening(); };
    CancelClosing = [this](bool quitting) { return Event_CancelClosing(quitting); };
    Activated = [this] { Event_Activated(); };
    // The accessor reads this mark through HasClosed, so a window that has closed but is not yet
    // deleted is not handed out again.
    Closing = [this] { closedDone_ = true; };
}

DesktopLabel* WinInfos::LabBlockUI(std::int64_t index) const {
    // A member the set does not hold is Nil: the opening asks for member 1 before making it.
    return Fncts::LabBlockUIOrNil(LabBlockUISet, index);
}

// The version's tooltip, the mail subject and the clipboard copy all take their text from here, so
// they name the build in the same words.
QString WinInfos::LigneCompil() {
    return Localisation::LigneCompilMessage(app().Version, &App::BuildDescription, App::BuildDate());
}

QString WinInfos::LienEmail(const QString& address) {
    // The address and subject are encoded apart from the "?Subject=" between them, so that
    // separator stays literal while a "?" or "&" in the subject cannot split the link. The space
    // after "About" becomes %20.
    const QString subject = QStringLiteral("About ") + LigneCompil();
    return QStringLiteral("mailto:") + percent(address) + QStringLiteral("?Subject=") + percent(subject);
}

QString WinInfos::SiteOutilDev() { return QStringLiteral("https://www.qt.io/"); }

// ---- window events ----

void WinInfos::Event_Opening() {
    Fncts::DecPosCtrl(this);
    Fncts::OuvrirModal(DrapMovableModal, DrapMenuTemp);
    TexteInfo->SetText(Localisation::Infos_Texte());
    StaticTextVersion->SetText(QStringLiteral("v.") + app().Version);
    StaticTextVersion->SetTooltip(LigneCompil() + Localisation::Infos_StTextVersion());
    StTextCopRight->SetText(app().Copyright + Localisation::Infos_StTextCopRight());
    // Runs after the version's tooltip is written, so the help-tag pass meets the final text.
    AffMasqHelpTag(QString(), QString());
}

bool WinInfos::Event_CancelClosing(bool) { return Fncts::RefusFermModal(this, DrapMovableModal, DrapMenuTemp); }

void WinInfos::Event_Activated() { Fncts::CmLabBlockUI(2, this, nullptr, nullptr); }

void WinInfos::LabBlockUI_Opening() { Fncts::OuvrirLabBlockUI(this, LabBlockUISet); }

void WinInfos::AffMasqHelpTag(const QString& ctrlName, const QString& newTag) {
    // Static, so successive About windows share one table; the control names given at creation
    // must stay the same from one window to the next.
    static QStringList MemRctCtrlNomHlpTgTxt;
    Fncts::CmAffMasqHelpTag(this, MemRctCtrlNomHlpTgTxt, ctrlName, newTag);
}

// ---- controls ----

void WinInfos::BoutonOk_Pressed() { FermeFentr(); }

void WinInfos::FermeFentr() {
    // Must come before Close: the closing check is given this flag and would otherwise still see
    // the window as modal.
    DrapMovableModal = false;
    Close();
}

bool WinInfos::StaticTextVersion_MouseDown(int, int) { return true; }

// Alt is the designed modifier; many Linux window managers keep Alt+click for moving windows,
// so Ctrl+click copies too.
void WinInfos::StaticTextVersion_MouseUp(int x, int y) {
    if (!inside(StaticTextVersion, x, y)) return;
    // A plain click copies nothing. The modifiers are read when the button is released, not when
    // it is pressed.
    if (!Keyboard::AsyncAltKey() && !Keyboard::AsyncOSKey()) return;
    Fncts::PlayT(Bip(), false);
    Fncts::PressPapTxt(LigneCompil());
}

void WinInfos::Lien_MouseEnter(QWidget* control) {
    if (control->isEnabled()) control->setCursor(Qt::PointingHandCursor);
}

void WinInfos::Lien_MouseExit(QWidget* control) { control->setCursor(Qt::ArrowCursor); }

void WinInfos::Lien_MouseUp(QWidget* control, int x, int y, const QString& target) {
    // The arrow comes back before the position test, so a release outside the control restores it
    // too.
    control->setCursor(Qt::ArrowCursor);
    if (!inside(control, x, y)) return;
    ouvrir(target);
}

// A plain mark of our own naming the toolkit of this build, as the build line does; it links to
// the toolkit's site.
void WinInfos::CanvDevLogo_Paint(Graphics& g) {
    g.SetDrawingColor(Encres::Lien());
    g.SetBold(true);
    g.SetFontSize(16);
    const QString name = QStringLiteral("Qt");
    // Centres the ascent in the canvas, then lifts it by one pixel: a height of 22 and an ascent
    // of 16 give 18. It is computed with the large bold font set and reused below, so both texts
    // stand on one line.
    const double baseline = (g.Height() + g.TextAscent()) / 2 - 1;
    g.DrawText(name, 0, baseline);
    // Measured before the font changes, because the width depends on the size and weight in force;
    // 5 is the gap before the version.
    const double x = g.TextWidth(name) + 5;
    g.SetBold(false);
    g.SetFontSize(11);
    // This macro is the Qt version the program was compiled with, which can differ from the
    // library loaded at run time.
    g.DrawText(QStringLiteral(QT_VERSION_STR), x, baseline);
}

void WinInfos::CanvIcon_Paint(Graphics& g) {
    if (const auto icon = IconApp_128()) g.DrawPicture(*icon, 0, 0);
}

class WinInfos* WinInfos() {
    // QPointer becomes null when the window is deleted but does not own it. HasClosed covers the
    // interval between closing and deletion. The word `class` is needed because this function
    // hides the type's name.
    static QPointer<class WinInfos> instance;
    if (!instance || instance->HasClosed()) instance = new class WinInfos;
    return instance.data();
}

void LinkWinInfos(AppWindowLinks& links) {
    // The accessor is called at each opening, so linking builds no window.
    links.ShowModalWinInfos = [] { WinInfos()->ShowModal(); };
}
