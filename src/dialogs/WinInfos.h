#pragma once

#include "framework/DesktopWindow.h"

#include <QString>
#include <cstdint>
#include <vector>

class DesktopButton;
class DesktopCanvas;
class DesktopLabel;
class DesktopTextArea;
class Graphics;

// The About window: movable-modal, one at a time, left only through its OK button. A fresh
// window for each opening; the help-tag table outlives them.
class WinInfos : public DesktopWindow {
public:
    WinInfos();

    bool DrapMovableModal = false;
    bool DrapMenuTemp = false;

    void Layout();
    void CreateControls();
    void _CreateControls0();

    DesktopLabel* StaticTextVersion = nullptr;
    DesktopLabel* StTextCopRight = nullptr;
    DesktopTextArea* TexteInfo = nullptr;
    DesktopButton* BoutonOk = nullptr;
    DesktopLabel* StaticTextNomProg = nullptr;
    DesktopLabel* Web2 = nullptr;
    DesktopLabel* Web1 = nullptr;
    DesktopLabel* Email2 = nullptr;
    DesktopLabel* Email1 = nullptr;
    DesktopCanvas* CanvDevLogo = nullptr;
    DesktopCanvas* CanvIcon = nullptr;
    std::vector<DesktopLabel*> LabBlockUISet;
    // Member `index` of the covering-label set; OutOfBoundsException when there is none.
    DesktopLabel* LabBlockUI(std::int64_t index) const;

    bool StaticTextVersion_MouseDown(int x, int y);
    void StaticTextVersion_MouseUp(int x, int y);
    void BoutonOk_Pressed();
    // The four link labels and the logo share these: enter, exit, press and release.
    void Lien_MouseEnter(QWidget* control);
    void Lien_MouseExit(QWidget* control);
    void Lien_MouseUp(QWidget* control, int x, int y, const QString& target);
    void CanvDevLogo_Paint(Graphics& g);
    void CanvIcon_Paint(Graphics& g);
    void LabBlockUI_Opening();

    void Event_Opening();
    bool Event_CancelClosing(bool appQuitting);
    void Event_Activated();

    void AffMasqHelpTag(const QString& ctrlName, const QString& newTag);

    // The window has closed (it is deleted soon after); the accessor then makes a new one.
    bool HasClosed() const { return closedDone_; }

    // "Velutra v.<version> built for <platform and toolkit> on <build date>".
    static QString LigneCompil();
    // The e-mail link to `address`, its subject naming this build; address and subject are
    // each percent-encoded.
    static QString LienEmail(const QString& address);
    // The toolkit's web site, opened by the logo.
    static QString SiteOutilDev();

private:
    void FermeFentr();

    bool closedDone_ = false;
};

// The open About window, or a new one.
class WinInfos* WinInfos();
