#include "batch/WinBatch.h"

#include "app/App.h"
#include "app/Windows.h"
#include "framework/DesktopButton.h"
#include "framework/DesktopCheckBox.h"
#include "framework/DesktopLabel.h"
#include "framework/DesktopListBox.h"
#include "framework/DesktopSegmentedButton.h"
#include "framework/DesktopTextField.h"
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

WinBatch::WinBatch() {
    SetTitle(QStringLiteral("Batch"));
    SetMenuBar(MenuBar1());
    SetBounds(700, 420, 360, 300);
    // The list box does not find the content area by itself.
    ListBoxBatch = new DesktopListBox(this);
    ListBoxBatch->SetName(QStringLiteral("ListBoxBatch"));
    ListBoxBatch->SetBounds(10, 10, 340, 180);
    EdFieldTimer = place<DesktopTextField>(this, "EdFieldTimer", 10, 200, 60, 22);
    STxtFieldMnSec = place<DesktopLabel>(this, "STxtFieldMnSec", 75, 200, 40, 22);
    SegButt_Jsem = place<DesktopSegmentedButton>(this, "SegButt_Jsem", 10, 230, 280, 22);
    for (const char* day : {"D", "L", "M", "M", "J", "V", "S"}) SegButt_Jsem->AddSegment(QString::fromLatin1(day));
    for (int i = 0; i < 3; ++i) {
        TextFieldHrMnSc[i] = place<DesktopTextField>(this, "TextFieldHrMnSc", 130 + 40 * i, 200, 34, 22);
        TextFieldHrMnSc[i]->SetIndex(i);
    }
    CheckBoxBatchTtes = place<DesktopCheckBox>(this, "CheckBoxBatchTtes", 10, 260, 150, 20);
    CheckBoxBatchPrg = place<DesktopCheckBox>(this, "CheckBoxBatchPrg", 170, 260, 150, 20);
    PushButtBatchSync = place<DesktopButton>(this, "PushButtBatchSync", 250, 200, 100, 24);
    Activated = [] { app().NomFenetrFront = QStringLiteral("WinMain"); };
}

void WinBatch::ActButtBatchSync() {}

class WinBatch* WinBatch() {
    static QPointer<class WinBatch> instance;
    if (!instance) instance = new class WinBatch;
    return instance.data();
}

void LinkWinBatch(AppWindowLinks& links) {
    links.WinBatch = [] { return static_cast<DesktopWindow*>(WinBatch()); };
    links.DrapBatchEnab = [] { return WinBatch()->DrapBatchEnab; };
    links.ActButtBatchSync = [] { WinBatch()->ActButtBatchSync(); };
}
