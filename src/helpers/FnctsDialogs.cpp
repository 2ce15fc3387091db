#include "helpers/FnctsDialogs.h"
#include "helpers/FnctsTexts.h"
#include "helpers/FnctsPaths.h"
#include "helpers/FnctsSounds.h"

#include "framework/DesktopApplication.h"
#include "framework/DesktopLabel.h"
#include "framework/DesktopWindow.h"
#include "core/Exceptions.h"
#include "framework/MessageBox.h"
#include "framework/MessageDialog.h"
#include "framework/SaveFileDialog.h"
#include "framework/SelectFolderDialog.h"
#include "core/KnownFolder.h"
#include "core/System.h"
#include "helpers/FnctsData.h"
#include "helpers/FnctsState.h"
#include "helpers/FnctsWindows.h"
#include "system/DiskQuery.h"
#include "system/MountTable.h"
#include "system/NameRules.h"

#include <algorithm>
#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <optional>
#include <vector>

namespace Fncts {

namespace {

QString Assertion(const QString& what) {
    return QStringLiteral("Error !\nPlease contact the authors.\n") + what;
}

std::function<std::int64_t()>& TicksHook() {
    static std::function<std::int64_t()> f;
    return f;
}
std::function<void()>& BeepHook() {
    static std::function<void()> f;
    return f;
}
std::int64_t NowTicks() { return TicksHook() ? TicksHook()() : System::Ticks(); }

// Dialogs open at the same time (one from a timer while another is up); DrapDiagBox says
// "a dialog is open" until the last of them has closed.
int& OpenDialogs() {
    static int n = 0;
    return n;
}

// The bookkeeping around one dialog: raises the flags on entry and puts them back on every way
// out, and uncovers the windows it covered even when the dialog fails.
class DialogScope {
public:
    DialogScope() : savedMenu_(DrapMenu) {
        ++OpenDialogs();
        DrapDiagBox = true;
        DrapMenu = false;
    }
    ~DialogScope() {
        if (covered_) {
            try {
                CtrlDsFenetrDiag(parent_, false);
            } catch (...) {
                // The flags below must still be restored.
            }
        }
        // Menus found back on were put back by whatever held them off when the dialog opened (a
        // modal window the session's end closed under it): that state holds, not the one seen
        // at the opening.
        if (!DrapMenu) DrapMenu = savedMenu_;
        if (--OpenDialogs() <= 0) {
            OpenDialogs() = 0;
            DrapDiagBox = false;
        }
    }
    DialogScope(const DialogScope&) = delete;
    DialogScope& operator=(const DialogScope&) = delete;

    // Display mode: True shows the dialog within `parent`; with `sheet` only when the other
    // windows could be covered around it.
    bool Within(DesktopWindow* parent, bool sheet) {
        parent_ = parent;
        if (!sheet) return true;
        covered_ = CtrlDsFenetrDiag(parent, true);
        return covered_;
    }
    // After the dialog has closed.
    void Uncover() {
        if (!covered_) return;
        covered_ = false;
        CtrlDsFenetrDiag(parent_, false);
    }

private:
    bool savedMenu_;
    bool covered_ = false;
    QPointer<DesktopWindow> parent_;
};

int FrameworkIcon(int code) {
    switch (code) {
    case IconNote: return MessageDialog::Note;
    case IconCaution: return MessageDialog::Caution;
    case IconQuestion: return MessageDialog::Question;
    case IconStop: return MessageDialog::Stop;
    default: return MessageDialog::None;
    }
}

// Where a file dialog opens, and (for a save) the name it proposes when the caller gives none.
void StartPlace(const FolderItem& start, QString& folder, QString* suggested) {
    if (start && IsDoss_f(start)) {
        folder = start.NativePath();
        return;
    }
    if (start) {
        const FolderItem parent = start.Parent();
        if (parent && IsDoss_f(parent)) {
            folder = parent.NativePath();
            if (suggested && suggested->isEmpty()) {
                // The name without its extension and dot, in composed form.
                const QString name = NrmStgEnc(start.Name());
                const QString ext = Extension_f(start, true);
                *suggested = name.left(name.size() - ext.size());
            }
            return;
        }
    }
    // Only a folder that exists: a name proposed in a missing one cannot be saved. The
    // application's own folder is no place for the user's files here.
    FolderItem docs = KnownFolder::Documents();
    if (!docs || !IsDoss_f(docs)) docs = KnownFolder::Home();
    if (docs) folder = docs.NativePath();
}

}  // namespace

int MyDialogBox(const QString& message, const QString& explanation, const QString& actionCaption,
                const QString& cancelCaption, const QString& alternateCaption, int icon, DesktopWindow* parent,
                bool sheet) {
    MessageDialog dlg;
    DialogScope scope;
    dlg.SetIconType(FrameworkIcon(icon));
    dlg.SetTitle(QString());
    const bool within = scope.Within(parent, sheet);
    if (actionCaption.isEmpty()) MessageBox(Assertion(QStringLiteral("My DialogBox, BtnAct = ''")));
    else dlg.ActionButton().SetCaption(actionCaption);
    if (!cancelCaption.isEmpty()) {
        dlg.CancelButton().SetVisible(true);
        dlg.CancelButton().SetCaption(cancelCaption);
    }
    if (!alternateCaption.isEmpty()) {
        dlg.AlternateActionButton().SetVisible(true);
        dlg.AlternateActionButton().SetCaption(alternateCaption);
    }
    dlg.SetMessage(message.isEmpty() ? QStringLiteral(" ") : message);
    if (!explanation.isEmpty()) dlg.SetExplanation(explanation);

    MessageDialogButton* pressed = within ? dlg.ShowModal(parent) : dlg.ShowModal();
    scope.Uncover();

    int result = 0;
    if (pressed == &dlg.ActionButton()) result = 1;
    else if (pressed == &dlg.CancelButton()) result = 2;
    else if (pressed == &dlg.AlternateActionButton()) result = 3;
    if (sheet && parent) WrkArrSegButBugF(parent);
    return result;
}

FolderItem MyDialogSave(const FolderItem& start, const QString& prompt, const QString& filter,
                        const QString& suggestedName, DesktopWindow* parent, bool sheet) {
    DialogScope scope;
    SaveFileDialog dlg;
    dlg.SetTitle(QString());
    dlg.SetPromptText(prompt);
    scope.Within(parent, sheet);
    // Where it starts is asked of that place's disk off the main thread: beside a disk that does not
    // answer, it starts where no place is given.
    struct Place {
        QString folder, suggested;
    };
    Place place{QString(), suggestedName};
    if (!start ||
        DiskQuery::Ask<Place>(
            {start.NativePath()},
            [start, suggestedName] {
                Place p{QString(), suggestedName};
                try {
                    StartPlace(start, p.folder, &p.suggested);
                } catch (const RuntimeException&) {
                    p.folder.clear();
                }
                return p;
            },
            place) != DiskQuery::Reply::Answered ||
        place.folder.isEmpty())
        StartPlace(FolderItem(), place.folder, &place.suggested);
    const QString& folder = place.folder;
    const QString& suggested = place.suggested;
    dlg.SetInitialFolder(folder);
    dlg.SetSuggestedFileName(suggested);
    dlg.SetFilter(filter);
    const QString chosen = dlg.ShowModal(parent);
    scope.Uncover();
    if (sheet && parent) WrkArrSegButBugF(parent);
    return chosen.isEmpty() ? FolderItem() : FolderItem(chosen);
}

FolderItem MyDialogFolder(const FolderItem& start, const QString& prompt, DesktopWindow* parent, bool sheet) {
    DialogScope scope;
    SelectFolderDialog dlg;
    dlg.SetTitle(QString());
    dlg.SetPromptText(prompt);
    scope.Within(parent, sheet);
    // Where it starts (a file's folder) is asked of that place's disk off the main thread; beside a
    // disk that has not answered it starts there all the same, and its listing waits for that disk.
    QString folder;
    if (!start || DiskQuery::Ask<QString>(
                      {start.NativePath()},
                      [start] {
                          QString f;
                          try {
                              StartPlace(start, f, nullptr);
                          } catch (const RuntimeException&) {
                              f.clear();
                          }
                          return f;
                      },
                      folder) != DiskQuery::Reply::Answered)
        folder = start ? start.NativePath() : QString();
    if (folder.isEmpty()) StartPlace(FolderItem(), folder, nullptr);
    dlg.SetInitialFolder(folder);
    if (start) dlg.SetSideFolder(folder);
    const QString chosen = dlg.ShowModal(parent);
    scope.Uncover();
    if (sheet && parent) WrkArrSegButBugF(parent);
    return chosen.isEmpty() ? FolderItem() : FolderItem(chosen);
}

bool CtrlDsFenetrDiag(DesktopWindow* window, bool cover) {
    // Work on a copy: covering may reorder the application's list.
    std::vector<QPointer<DesktopWindow>> list;
    for (int i = 0; i < DesktopApplication::WindowCount(); ++i) list.emplace_back(DesktopApplication::WindowAt(i));
    const QString cover1 = QStringLiteral("LabBlockUI1");

    if (!cover) {
        CmLabBlockUI(1, nullptr, nullptr, nullptr);
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            DesktopWindow* w = *it;
            if (!w || !w->Visible() || w == window) continue;
            for (DesktopUIControl* c : w->Controls()) {
                if (c->Name() != cover1) continue;
                c->SetVisible(false);
                c->SetWidth(16);
                c->SetHeight(16);
                c->SetLocks(c->LockLeft(), c->LockTop(), false, false);
            }
        }
        return false;
    }

    if (!window || !window->Visible()) return false;
    CmLabBlockUI(1, window, nullptr, nullptr);
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        DesktopWindow* w = *it;
        if (!w || !w->Visible() || w == window) continue;
        bool found = false;
        for (DesktopUIControl* c : w->Controls()) {
            if (c->Name() != cover1) continue;
            if (found) {
                MessageBox(Assertion(QStringLiteral("CtrlDsFenetrDiag, there is more than one 'LabBlockUI' in window '") +
                                     w->Title() + QStringLiteral("'")));
                break;
            }
            found = true;
            c->SetVisible(true);
            c->SetTop(0);
            c->SetLeft(0);
            c->SetWidth(w->Width());
            c->SetHeight(w->Height());
            c->Widget()->raise();  // above every control, so that none of them gets the clicks
            if (!c->LockLeft() || !c->LockTop()) {
                MessageBox(Assertion(QStringLiteral("CtrlDsFenetrDiag, 'LabBlockUI' should be Lock Left and Lock Top")));
            }
            c->SetLocks(true, true, true, true);
        }
        if (!found) {
            MessageBox(Assertion(QStringLiteral("CtrlDsFenetrDiag, there is not 'LabBlockUI' in window '") + w->Title() +
                                 QStringLiteral("'")));
        }
    }
    return true;
}

void OuvrirLabBlockUI(DesktopWindow* window, std::vector<DesktopLabel*>& set) {
    if (set.size() < 2) {
        // The clone opens inside Clone(): its slot is taken first so that its opening finds it.
        set.push_back(nullptr);
        DesktopLabel* clone = set[0]->Clone(1);
        set[1] = clone;
        CmLabBlockUI(0, window, set[0], clone);
    } else if (set.size() > 2) {
        MessageBox(QStringLiteral("Error !\nPlease contact the authors.\nLabBlockUI, LabBlockUI(2) is not Nil"));
    }
}

DesktopLabel* CreerLabBlockUI(DesktopWindow* window, std::vector<DesktopLabel*>& set, std::function<void()> opening) {
    auto* lab = new DesktopLabel(window);
    lab->SetName(QStringLiteral("LabBlockUI"));
    lab->SetBounds(0, 0, 16, 16);
    lab->SetIndex(0);
    lab->SetText(QStringLiteral("UI"));
    lab->SetTextAlignment(2);
    lab->SetTextColor(Qt::red);
    lab->SetVisible(false);
    lab->Opening = std::move(opening);
    set.push_back(lab);
    return lab;
}

DesktopLabel* LabBlockUIAt(const std::vector<DesktopLabel*>& set, std::int64_t index) {
    if (index < 0 || index >= std::int64_t(set.size()) || !set[std::size_t(index)])
        throw OutOfBoundsException(QStringLiteral("LabBlockUI(%1)").arg(index));
    return set[std::size_t(index)];
}

DesktopLabel* LabBlockUIOrNil(const std::vector<DesktopLabel*>& set, std::int64_t index) {
    return index >= 0 && index < std::int64_t(set.size()) ? set[std::size_t(index)] : nullptr;
}

bool CmLabBlockUI(int mode, DesktopWindow* window, DesktopLabel* first, DesktopLabel* clone) {
    static QPointer<DesktopWindow> memFenetr;  // the window that holds the sheet
    static std::int64_t tpDerTicks = 0;         // ticks at the end of the last call

    switch (mode) {
    case 0:
        if (first && clone) {
            if (!window || first->parentWidget() != window->Content())
                MessageBox(Assertion(QStringLiteral("LabBlockUI, LabBlockUI(0).Parent is not Nil")));
            clone->SetName(first->Name() + QStringLiteral("1"));
            clone->SetText(QStringLiteral(" "));
            clone->SetTop(first->Top());
            clone->SetLeft(first->Left());
            clone->SetHeight(first->Height());
            clone->SetWidth(first->Width());
            first->SetText(QStringLiteral(" "));
        }
        break;
    case 1:
        memFenetr = window;
        break;
    case 2:
        if (memFenetr && memFenetr != window) {
            if (tpDerTicks + 12 < NowTicks()) {
                if (BeepHook()) BeepHook()();
                else BeepNbT(1);
            }
            memFenetr->Show();
        }
        break;
    default:
        MessageBox(Assertion(QStringLiteral("CmLabBlockUI, Which case ? TampNbre = ") + QString::number(mode)));
        break;
    }
    tpDerTicks = NowTicks();
    return memFenetr.isNull();
}

void SetLabBlockUITestHooks(std::function<std::int64_t()> ticks, std::function<void()> beep) {
    TicksHook() = std::move(ticks);
    BeepHook() = std::move(beep);
}

}  // namespace Fncts
