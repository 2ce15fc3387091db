#include "config/WinRegl.h"

#include "app/App.h"
#include "app/Windows.h"
#include "framework/DesktopButton.h"
#include "framework/DesktopCheckBox.h"
#include "framework/DesktopPopupMenu.h"
#include "framework/DesktopRadioGroup.h"
#include "framework/DesktopTextField.h"
#include "texts/Localisation.h"
#include "texts/MenuBar1.h"

#include <QPointer>

namespace {

template <class T>
T* place(DesktopWindow* w, const char* name, int left, int top, int width, int height) {
    auto* c = new T(w);
    c->SetName(QString::fromLatin1(name));
    c->SetBounds(left, top, width, height);
    return c;
}

}  // namespace

WinRegl::WinRegl() {
    SetTitle(Localisation::WinRegl_Title());
    SetMenuBar(MenuBar1());
    SetBounds(700, 120, 360, 260);
    PushButtReglDef = place<DesktopButton>(this, "PushButtReglDef", 20, 220, 160, 24);
    PushButtReglDef->SetCaption(Localisation::Btn_ReglDef());
    TextFieldMargeTps = place<DesktopTextField>(this, "TextFieldMargeTps", 20, 20, 60, 22);
    PopupDecHor = place<DesktopPopupMenu>(this, "PopupDecHor", 20, 50, 120, 24);
    CheckBoxDossPack = place<DesktopCheckBox>(this, "CheckBoxDossPack", 20, 80, 200, 20);
    CheckBoxDossExtFich = place<DesktopCheckBox>(this, "CheckBoxDossExtFich", 20, 102, 200, 20);
    CheckBoxRenomCass = place<DesktopCheckBox>(this, "CheckBoxRenomCass", 20, 124, 200, 20);
    RadGrpUseCopy = place<DesktopRadioGroup>(this, "RadGrpUseCopy", 20, 146, 300, 66);
    RadGrpUseCopy->SetInitialValue(Localisation::RdButtUseKorvel() + QStringLiteral("\n") +
                                   Localisation::RdButtUseShell() + QStringLiteral("\n") +
                                   Localisation::RdButtUseFinder());
    CheckBoxDittoNoRsrc = place<DesktopCheckBox>(this, "CheckBoxDittoNoRsrc", 200, 80, 150, 20);
    Activated = [] { app().NomFenetrFront = QStringLiteral("WinMain"); };
}

class WinRegl* WinRegl() {
    static QPointer<class WinRegl> instance;
    if (!instance) instance = new class WinRegl;
    return instance.data();
}

void LinkWinRegl(AppWindowLinks& links) {
    links.WinRegl = [] { return static_cast<DesktopWindow*>(WinRegl()); };
}
