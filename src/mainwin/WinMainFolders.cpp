// Choosing the Source and Target folders: by their buttons, by a drop on their boxes, and the
// swap button. The drop highlight shared by every drop zone of the window lives here too.
#include "config/WinMain.h"

#include "app/App.h"
#include "app/FileManager.h"
#include "core/Exceptions.h"
#include "core/NativeName.h"
#include "framework/DesktopButton.h"
#include "framework/DesktopCanvas.h"
#include "framework/DesktopCheckBox.h"
#include "framework/DesktopGroupBox.h"
#include "framework/DesktopLabel.h"
#include "framework/DragItem.h"
#include "framework/Graphics.h"
#include "framework/Keyboard.h"
#include "helpers/FnctsDialogs.h"
#include "helpers/FnctsPaths.h"
#include "helpers/FnctsSounds.h"
#include "helpers/FnctsTexts.h"
#include "helpers/FnctsWindows.h"
#include "system/DiskQuery.h"
#include "system/PathIdentity.h"
#include "system/Trash.h"
#include "system/Volumes.h"
#include "texts/Localisation.h"

#include <QColor>
#include <QDir>
#include <QPainter>

#include <climits>
#include <unistd.h>

#include <functional>
#include <utility>

namespace {

QString Trimmed(QString path) {
    while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
    return path;
}

// A fresh item for the place a stored item names (its folder when it is a file), for the
// folder dialog to start from, asked of its disk off the main thread: on a disk that does not
// answer, the dialog starts beside that disk, never in it.
FolderItem DialogStart(const FolderItem& current) {
    if (current.IsNil()) return FolderItem();
    const QString path = current.NativePath();
    FolderItem start;
    if (DiskQuery::Ask<FolderItem>(
            {path},
            [path] {
                try {
                    FolderItem f(path);
                    if (!Fncts::IsDoss_f(f) && !f.Parent().IsNil()) f = f.Parent();
                    return f;
                } catch (const RuntimeException&) {
                    return FolderItem();
                }
            },
            start) == DiskQuery::Reply::Answered)
        return start;
    const QString mount = DiskQuery::MountOf(path);
    const qsizetype slash = mount.lastIndexOf(u'/');
    if (slash < 0 || mount == QLatin1String("/")) return FolderItem();
    return FolderItem(slash == 0 ? QStringLiteral("/") : mount.left(slash));
}

// The path a chain of links from `path` leads to, each link read on its own disk off the main thread, so
// that a link on one disk to a folder of another that does not answer leaves the first disk answering;
// false when a disk has not answered. A path that is no link is its own end.
bool FollowLinks(QString& path) {
    for (int hop = 0; hop < 40; ++hop) {
        const QString at = path;
        QString next;
        if (DiskQuery::Ask<QString>(
                {at},
                [at] {
                    char target[PATH_MAX];
                    const ssize_t n = ::readlink(ToNative(at).constData(), target, sizeof target);
                    if (n <= 0 || size_t(n) >= sizeof target) return QString();
                    const QString text = FromNative(QByteArray(target, n));
                    // ".." after a link is the kernel's to resolve, not the text's: such a link is left
                    // to be resolved whole, as any link was.
                    const QStringList names = text.split(u'/');
                    if (names.contains(QStringLiteral("..")) || names.contains(QStringLiteral("."))) return QString();
                    return QDir::cleanPath(text.startsWith(u'/') ? text : at.section(u'/', 0, -2) + u'/' + text);
                },
                next) != DiskQuery::Reply::Answered)
            return false;
        if (next.isEmpty()) return true;
        path = next;
    }
    return true;
}

// What its disk tells of a folder chosen, asked off the main thread: the folder a link leads to,
// whether it is a folder, and whether it lies in the history's trash folder.
struct ChosenLook {
    FolderItem item;
    bool folder = false;
    bool inHistTrash = false;
};

ChosenLook LookAtChosen(const FolderItem& given, const QString& histTrash) {
    ChosenLook look;
    try {
        // A link stands for what it leads to, as in a file manager (~/Photos is often a link to
        // another disk): the folder's real path is what is checked, stored and shown.
        look.item = given.IsAlias() ? FolderItem::FromNativeBytes(given.NativeBytes(), true) : given;
        look.folder = look.item.Exists() && look.item.IsFolder();
        look.inHistTrash = Trash::Holds(look.item.NativePath(), histTrash);
    } catch (const RuntimeException&) {
        look.folder = false;
    }
    return look;
}

}  // namespace

// ---- the change of folder ----

// Shared by both sides: `own` is the side's folder field, `other` the other side's. Each check is asked
// of the disks off the main thread; where a disk has not answered, the side keeps the choice and
// waits for its disk, as the pair does for a side's disk.
static void ChooseSide(class WinMain& w, const FolderItem& given, FolderItem& own, FolderItem& other,
                       const std::function<FolderItem(const FolderItem&, const FolderItem&, bool, bool*)>& verify,
                       const std::function<FolderItem(const FolderItem&, const FolderItem&, const FolderItem&,
                                                      FolderItem*, QString*)>& link,
                       const std::function<FolderItem(const FolderItem&, bool*)>& trashOf, DesktopCheckBox* linked) {
    FolderItem item = given;
    if (item.IsNil()) {
        item = Fncts::MyDialogFolder(DialogStart(own), Localisation::Txt_ChoisirUnDoss(), &w);
        if (item.IsNil()) return;
    }
    // The side waits for its disk under the path text the mount table gives the folder.
    const auto awaits = [&w](FolderItem& side, const FolderItem& folder) {
        const QString text = Fncts::TablePathText_f(folder.NativePath());
        if (text.isEmpty()) {
            SaySilentDisk(folder.NativePath());
            return false;
        }
        w.SideAwaits(side, text, folder.NativePath());
        return true;
    };
    // A folder that waits for its disk is first held against the other side by their paths alone (a
    // disk that does not answer tells no link or mount): the plainest nesting is refused at once, as
    // its disk would have had it refused, and the other side keeps its folder.
    const auto nested = [&other](const FolderItem& folder) {
        if (other.IsNil()) return false;
        const QString a = QDir::cleanPath(folder.NativePath()), b = QDir::cleanPath(other.NativePath());
        const auto inside = [](const QString& x, const QString& y) {
            return x.startsWith(y == QLatin1String("/") ? y : y + u'/');
        };
        if (a != b && !inside(a, b) && !inside(b, a)) return false;
        Fncts::BeepNbT(1);
        Fncts::MyDialogBox(a == b ? Localisation::Txt_PasMemeDoss() : Localisation::Txt_PasUnDsAutre(), QString(),
                           Localisation::Btn_Ok(), QString(), QString(), Fncts::IconNote, nullptr, true);
        return true;
    };
    // What the folder's disk tells of it is asked off the main thread: a folder on a disk that does
    // not answer is taken as a stored choice that waits for its disk.
    ChosenLook look;
    const QString histTrash = app().NomDossHistTrash;
    QString real = item.NativePath();
    const bool followed = FollowLinks(real);
    if (followed) item = FolderItem(real);
    if (!followed ||
        DiskQuery::Ask<ChosenLook>({item.NativePath()}, [item, histTrash] { return LookAtChosen(item, histTrash); },
                                   look) != DiskQuery::Reply::Answered) {
        // Named as the path the links led to: the disk it waits for is the one it ends on.
        const FolderItem reached(real);
        if (!nested(reached) && awaits(own, reached)) w.ChangeConfig(-1);
        return;
    }
    item = look.item;
    if (!look.folder) {
        Fncts::BeepNbT(1);
        Fncts::MyDialogBox(Localisation::Txt_SelectQueDoss(), QString(), Localisation::Btn_Ok(), QString(), QString(),
                           Fncts::IconNote, nullptr, true);
        return;
    }
    // A trash folder, or anything inside one, can never be synchronised.
    bool awaited = false;
    const FolderItem trash = trashOf(item, &awaited);
    if (awaited) {
        if (!nested(item) && awaits(own, item)) w.ChangeConfig(-1);
        return;
    }
    if (!trash.IsNil()) {
        bool inTrash = Trimmed(trash.NativePath()) == Trimmed(item.NativePath());
        const QString path = item.NativePath(), trashPath = trash.NativePath();
        if (!inTrash && (DiskQuery::EachAnswers({path, trashPath}) != DiskQuery::Reply::Answered ||
                         DiskQuery::Ask<bool>({path, trashPath}, [path, trashPath] {
                return PathIdentity::IsInside(path, trashPath);
            }, inTrash) != DiskQuery::Reply::Answered)) {
            if (!nested(item) && awaits(own, item)) w.ChangeConfig(-1);
            return;
        }
        if (inTrash) return;
    }
    if (look.inHistTrash) return;
    // The other side's disk is asked on its own, for the nesting check that follows reaches it: asked
    // with the chosen one's, it would leave that one waiting too. One that does not answer is compared
    // with nothing, as one not plugged in.
    bool otherAnswers = other.IsNil();
    if (!other.IsNil() && DiskQuery::Ask<bool>(
                              {other.NativePath()},
                              [other] {
                                  try {
                                      (void)other.Exists();
                                  } catch (const RuntimeException&) {
                                  }
                                  return true;
                              },
                              otherAnswers) != DiskQuery::Reply::Answered)
        otherAnswers = false;
    if (verify(item, otherAnswers ? other : FolderItem(), true, &awaited).IsNil()) {
        if (awaited && !nested(item) && awaits(own, item)) w.ChangeConfig(-1);
        return;
    }
    // An other side whose disk does not answer follows too: left on its old folder beside the new one,
    // a run would pair folders the user never paired.
    if (linked && linked->Value()) {
        FolderItem followAwaited;
        QString followText;
        const FolderItem follow = link(own, item, other, &followAwaited, &followText);
        if (!follow.IsNil() && !verify(follow, item, false, &awaited).IsNil()) {
            other = FolderItem(follow.NativePath());
            w.SideChosen(other);
        } else if (!followText.isEmpty()) {
            w.SideAwaits(other, followText);
        } else if (!followAwaited.IsNil() || awaited) {
            // Never left on its old folder beside the new one: the other side waits for the folder
            // it follows to, and the pair is checked once its disk answers.
            if (!awaits(other, followAwaited.IsNil() ? follow : followAwaited)) return;
        }
    }
    own = FolderItem(item.NativePath());
    w.SideChosen(own);
    w.ChangeConfig(-1);
}

void WinMain::ActButtSource(const FolderItem& item) {
    const QString side = Localisation::GrBoxSource();
    ChooseSide(
        *this, item, DossierSource, DossierCible,
        [this](const FolderItem& a, const FolderItem& b, bool alert, bool* awaited) {
            return VerifFolders(a, b, alert, awaited);
        },
        [this](const FolderItem& a, const FolderItem& b, const FolderItem& c, FolderItem* awaited, QString* text) {
            return LierFolders(a, b, c, awaited, AwayCib, text);
        },
        [this, side](const FolderItem& f, bool* awaited) { return DefDossTrash(f, false, side, awaited); },
        CheckBoxLierNav);
}

void WinMain::ActButtCible(const FolderItem& item) {
    const QString side = Localisation::GrBoxCible();
    ChooseSide(
        *this, item, DossierCible, DossierSource,
        [this](const FolderItem& a, const FolderItem& b, bool alert, bool* awaited) {
            return VerifFolders(a, b, alert, awaited);
        },
        [this](const FolderItem& a, const FolderItem& b, const FolderItem& c, FolderItem* awaited, QString* text) {
            return LierFolders(a, b, c, awaited, AwaySrc, text);
        },
        [this, side](const FolderItem& f, bool* awaited) { return DefDossTrash(f, false, side, awaited); },
        CheckBoxLierNav);
}

void WinMain::PushButtInvDoss_Pressed() {
    const QString shownSrc = StTextLire(StTextDossSource->Text());
    const QString shownCib = StTextLire(StTextDossCible->Text());
    // Each side taken afresh from its own disk off the main thread; one that does not answer is kept as it is.
    const auto fresh = [](const FolderItem& side) {
        FolderItem item = side;
        if (!side.IsNil())
            DiskQuery::Ask<FolderItem>(
                {side.NativePath()},
                [side] {
                    try {
                        return Fncts::GetItemMoT_f(side, false);
                    } catch (const RuntimeException&) {
                        return side;
                    }
                },
                item);
        return item;
    };
    const FolderItem kept = fresh(DossierSource);
    DossierSource = fresh(DossierCible);
    DossierCible = kept;
    std::swap(AwaySrc, AwayCib);
    std::swap(SrcDisk, CibDisk);
    std::swap(SrcBeside, CibBeside);
    std::swap(SrcChoiceWaits, CibChoiceWaits);
    std::swap(DossSrcVu, DossCibVu);
    std::swap(DossSrcVuPath, DossCibVuPath);
    UpdtSyncEnab(true);
    // An invalid pair is silent when the two sides merely changed places; a beep tells that
    // the revalidation cleared a side.
    if (!DrapSyncEnab) {
        const bool exchanged = StTextLire(StTextDossCible->Text()).compare(shownSrc, Qt::CaseInsensitive) == 0 &&
                               StTextLire(StTextDossSource->Text()).compare(shownCib, Qt::CaseInsensitive) == 0;
        if (!exchanged) Fncts::BeepNbT(1);
    }
    ChangeConfig(-1);
}

// ---- drop on a side's box ----

namespace {

// One existing folder (no package) or one existing link, alone in the drag, as its disk tells off the
// main thread; one on a disk that does not answer is taken, to wait for its disk.
bool AcceptsSideDrag(DragItem& obj, const QStringList& extensions) {
    if (obj.NextItem()) return false;
    DragItem first(obj.Paths());
    if (!first.FolderItemAvailable()) return false;
    const QString path = first.FolderItem();
    bool accepted = false;
    if (DiskQuery::Ask<bool>(
            {path},
            [path, extensions] {
                try {
                    const FolderItem item(path);
                    return item.Exists() && Fncts::RetAcceptFilDrop(Fncts::IsDoss_f(item), item.IsAlias(),
                                                                    Fncts::Extension_f(item, true), true, true,
                                                                    extensions);
                } catch (const RuntimeException&) {
                    return false;
                }
            },
            accepted) != DiskQuery::Reply::Answered)
        return true;
    return accepted;
}

// The folder a drop hands on, Nil when it is not exactly one folder (a link resolved). Its disk is
// asked off the main thread; on one that does not answer, the item as dropped, for the side to wait.
FolderItem DroppedFolder(DragItem& obj) {
    DragItem walk(obj.Paths());
    if (!walk.FolderItemAvailable()) return FolderItem();
    QString path = walk.FolderItem();
    if (walk.NextItem()) return FolderItem();
    if (!FollowLinks(path)) return FolderItem(path);
    FolderItem folder;
    if (DiskQuery::Ask<FolderItem>(
            {path},
            [path] {
                try {
                    const FolderItem item(path);
                    FolderItem f;
                    if (item.Exists()) f = item.IsAlias() ? Fncts::GetItemMoT_f(item, true) : item;
                    return !f.IsNil() && Fncts::IsDoss_f(f) ? f : FolderItem();
                } catch (const RuntimeException&) {
                    return FolderItem();
                }
            },
            folder) != DiskQuery::Reply::Answered)
        return FolderItem(path);
    return folder;
}

void RefuseDrop() {
    Fncts::BeepNbT(1);
    Fncts::MyDialogBox(Localisation::Txt_DropQueDoss(), QString(), Localisation::Btn_Ok(), QString(), QString(),
                       Fncts::IconNote, nullptr, true);
}

// A drop on a side's box: that side's folder, unless the side is locked or no folder came.
void DropOnSide(DragItem& obj, const DesktopButton& sideButton, const std::function<void(const FolderItem&)>& choose) {
    if (!sideButton.Enabled()) {
        Fncts::BeepNbT(1);
        return;
    }
    const FolderItem folder = DroppedFolder(obj);
    if (folder.IsNil())
        RefuseDrop();
    else
        choose(folder);
}

}  // namespace

bool WinMain::GroupBoxSource_DragEnter(DragItem& obj, int) {
    static const QStringList TpTabExt;  // no plain file is ever accepted here
    if (!PushButtSource->Enabled() || !AcceptsSideDrag(obj, TpTabExt)) return true;
    VeilOver(*GroupBoxSource);
    return false;
}

void WinMain::GroupBoxSource_DragExit(DragItem&, int) { VeilHide(); }

void WinMain::GroupBoxSource_DropObject(DragItem& obj, int) {
    VeilHide();
    DropOnSide(obj, *PushButtSource, [this](const FolderItem& folder) { ActButtSource(folder); });
}

bool WinMain::GroupBoxCible_DragEnter(DragItem& obj, int) {
    static const QStringList TpTabExt;
    if (!PushButtCible->Enabled() || !AcceptsSideDrag(obj, TpTabExt)) return true;
    VeilOver(*GroupBoxCible);
    return false;
}

void WinMain::GroupBoxCible_DragExit(DragItem&, int) { VeilHide(); }

void WinMain::GroupBoxCible_DropObject(DragItem& obj, int) {
    VeilHide();
    DropOnSide(obj, *PushButtCible, [this](const FolderItem& folder) { ActButtCible(folder); });
}

// ---- the side buttons ----

namespace {

// Shift: reveal the side's folder; Shift and Command: reveal the folder a run would use as
// that side's trash. No Shift: choose the folder.
void SideButton(const FolderItem& folder, const QString& away, const std::function<void()>& choose,
                const std::function<FolderItem(bool*)>& trash) {
    if (!Keyboard::AsyncShiftKey()) {
        choose();
        return;
    }
    // A side that waits for a disk that does not answer says so.
    if (folder.IsNil() && !away.isEmpty()) {
        const Fncts::StoredFolder found = Fncts::AskStoredFolder(away);
        if (found.state == Fncts::StoredFolder::State::NoAnswer) {
            Fncts::BeepNbT(1);
            Fncts::MyDialogBox(WinMain::FoundWords(found), QString(), Localisation::Btn_Ok(), QString(), QString(),
                               Fncts::IconNote, nullptr, true);
            return;
        }
    }
    // Whether the folder is there is asked of its disk off the main thread.
    bool there = false;
    if (!folder.IsNil() &&
        DiskQuery::Ask<bool>(
            {folder.NativePath()},
            [folder] {
                try {
                    return Fncts::PasNil_Existe_Alias(folder, false);
                } catch (const RuntimeException&) {
                    return false;
                }
            },
            there) != DiskQuery::Reply::Answered) {
        SaySilentDisk(folder.NativePath());
        return;
    }
    if (!there) {
        Fncts::BeepNbT(1);
        return;
    }
    if (!Fncts::KbAsyncShCutKey()) {
        ShowInFileManager(folder);
        return;
    }
    bool awaited = false;
    const FolderItem t = trash(&awaited);
    if (awaited) {
        SaySilentDisk(folder.NativePath());
        return;
    }
    if (t.IsNil()) {
        Fncts::BeepNbT(1);
        return;
    }
    bool trashThere = false;
    if (DiskQuery::Ask<bool>(
            {t.NativePath()},
            [t] {
                try {
                    return t.Exists();
                } catch (const RuntimeException&) {
                    return false;
                }
            },
            trashThere) != DiskQuery::Reply::Answered)
        SaySilentDisk(t.NativePath());
    else if (trashThere)
        ShowInFileManager(t);
    else
        Fncts::BeepNbT(1);
}

}  // namespace

void WinMain::PushButtSource_Pressed() {
    SideButton(
        DossierSource, AwaySrc, [this] { ActButtSource(FolderItem()); },
        [this](bool* awaited) { return DefDossTrash(DossierSource, false, Localisation::GrBoxSource(), awaited); });
}

void WinMain::PushButtCible_Pressed() {
    SideButton(
        DossierCible, AwayCib, [this] { ActButtCible(FolderItem()); },
        [this](bool* awaited) { return DefDossTrash(DossierCible, false, Localisation::GrBoxCible(), awaited); });
}

// ---- the drop highlight ----

void WinMain::VeilOver(const DesktopUIControl& c) {
    AffCanvDrag(std::int16_t(c.Left()), std::int16_t(c.Top()), std::int16_t(c.Width()), std::int16_t(c.Height()),
                c.LockLeft(), c.LockTop(), c.LockRight(), c.LockBottom());
}

void WinMain::VeilHide() { AffCanvDrag(0, 0, -1, -1, false, false, false, false); }

void WinMain::AffCanvDrag(std::int16_t left, std::int16_t top, std::int16_t width, std::int16_t height, bool lockLeft,
                          bool lockTop, bool lockRight, bool lockBottom) {
    if (!CanvDrag) return;
    if (width < 0 || height < 0) {
        CanvDrag->SetVisible(false);
        CanvDrag->Refresh();
        CanvDrag->SetBounds(0, 18, 16, 16);
        CanvDrag->SetLocks(true, true, false, false);
        return;
    }
    CanvDrag->SetBounds(left, top, width, height);
    CanvDrag->SetLocks(lockLeft, lockTop, lockRight, lockBottom);
    CanvDrag->raise();
    CanvDrag->SetVisible(true);
}

void WinMain::CanvDrag_Paint(Graphics& g) {
    // Black at transparency 70 (of 255: nearly see-through), corners rounded by 8.
    g.SetDrawingColor(QColor(0, 0, 0, 255 - 70 * 255 / 100));
    g.FillRoundRectangle(0, 0, CanvDrag->Width(), CanvDrag->Height(), 8, 8);
}
