// The delete prefix and the two list fields: their field checks and the drop zones of their
// check boxes.
#include "config/WinMain.h"

#include "app/App.h"
#include "app/FileManager.h"
#include "core/Exceptions.h"
#include "framework/DesktopCheckBox.h"
#include "framework/DesktopTextField.h"
#include "framework/DragItem.h"
#include "framework/Keyboard.h"
#include "helpers/FnctsDialogs.h"
#include "helpers/FnctsPaths.h"
#include "helpers/FnctsSounds.h"
#include "helpers/FnctsState.h"
#include "helpers/FnctsTexts.h"
#include "system/DiskQuery.h"
#include "texts/FileTypes.h"
#include "texts/Localisation.h"

#include <functional>

namespace {

constexpr int kPrefixMax = 6;
constexpr int kListMax = 200;

void Note(const QString& message) {
    Fncts::MyDialogBox(message, QString(), Localisation::Btn_Ok(), QString(), QString(), Fncts::IconNote, nullptr,
                       true);
}

// What a dragged item's disk tells of it, asked off the main thread.
struct DraggedLook {
    bool exists = false;
    bool accepted = false;  // by the zone's extensions
    QString extension;      // none for a real folder
};

DraggedLook LookAtDragged(const QString& path, const QStringList& extensions) {
    DraggedLook look;
    try {
        const FolderItem item(path);
        look.exists = item.Exists();
        if (!look.exists) return look;
        look.extension = Fncts::Extension_f(item, true);
        look.accepted =
            Fncts::RetAcceptFilDrop(item.IsFolder(), item.IsAlias(), look.extension, true, true, extensions);
    } catch (const RuntimeException&) {
        look = DraggedLook();
    }
    return look;
}

// The dragged item as its disk tells it; false when that disk has not answered.
bool AskDragged(const QString& path, const QStringList& extensions, DraggedLook& look) {
    return DiskQuery::Ask<DraggedLook>({path}, [path, extensions] { return LookAtDragged(path, extensions); },
                                       look) == DiskQuery::Reply::Answered;
}

// True when one dragged item exists and may be dropped: the zone accepts any file, folder or link.
// One whose disk does not answer is taken: the drop says so.
bool AnyExisting(DragItem& obj, const QStringList& extensions) {
    DragItem walk(obj.Paths());
    do {
        if (!walk.FolderItemAvailable()) continue;
        DraggedLook look;
        if (!AskDragged(walk.FolderItem(), extensions, look) || (look.exists && look.accepted)) return true;
    } while (walk.NextItem());
    return false;
}

// Each dropped item that exists, as its disk tells it, handed to `take`; the first one whose disk does
// not answer is said once the others are done.
void EachDropped(DragItem& obj, const std::function<bool(const FolderItem&, const DraggedLook&)>& take,
                 const std::function<void()>& missing = {}) {
    static const QStringList any{QStringLiteral(".*")};
    QString silent;
    DragItem walk(obj.Paths());
    do {
        if (!walk.FolderItemAvailable()) {
            if (missing) missing();
            continue;
        }
        const QString path = walk.FolderItem();
        DraggedLook look;
        if (!AskDragged(path, any, look)) {
            if (silent.isEmpty()) silent = path;
        } else if (!look.exists) {
            if (missing) missing();
        } else if (!take(FolderItem(path), look)) {
            break;
        }
    } while (walk.NextItem());
    if (!silent.isEmpty()) SaySilentDisk(silent);
}

QStringList AnyExtensions() { return FileTypes::Any()->Extensions().split(u';', Qt::SkipEmptyParts); }

// The dropped zone's drag enter: refused (True) when disabled or nothing acceptable is dragged.
bool ZoneRefuses(DesktopCheckBox* box, DragItem& obj, QStringList& TpTabExt) {
    if (TpTabExt.isEmpty()) TpTabExt = AnyExtensions();
    return !box->Enabled() || !AnyExisting(obj, TpTabExt);
}

// Appends an entry to a ":"-separated field; each write raises the field's change handler.
void AppendEntry(DesktopTextField* field, const QString& entry) {
    if (entry.isEmpty()) return;
    if (!field->Text().isEmpty() && !field->Text().endsWith(u':')) field->SetText(field->Text() + u':');
    field->SetText(field->Text() + entry);
}

}  // namespace

// ---- the prefix field ----

void WinMain::EditFieldTrashBegin_TextChanged() {
    if (!Fncts::AinitProg) return;
    const QString candidate = Fncts::NrmStgEnc(EditFieldTrashBegin->Text(), Fncts::kNrmDefaultForm);
    if (app().CtrlTextNomTrash(candidate, kPrefixMax)) {
        Fncts::BeepNbT(1);
        // The refused character itself: the list of accepted ones is too long to read.
        const QString refused = App::CarRefuseNomTrash(candidate);
        const QString mark = Localisation::InsertionMark();
        Note(refused.isEmpty() ? Localisation::Txt_NomHistLongueur().replace(mark, QString::number(kPrefixMax))
                               : Localisation::Txt_NomHistCar().replace(mark, refused));
        EditFieldTrashBegin->SetText(GTextTrash);
        return;
    }
    if (GTextTrash.isEmpty()) CheckBoxTrashIfBegin->SetValue(true);
    GTextTrash = candidate;
    ChangeConfig(-1);
}

// ---- the two list fields ----

namespace {

struct ListField {
    DesktopTextField* field;
    DesktopCheckBox* box;
    bool listsEmpty;
    bool ignoreLists;
};

}  // namespace

static void ListFieldChanged(class WinMain& w, const ListField& f, const std::function<void(const QString&)>& rebuild,
                             const std::function<QString()> joined) {
    QString work = Fncts::PurgeTexte(Fncts::NrmStgEnc(f.field->Text(), Fncts::kNrmDefaultForm), 0,
                                     QStringLiteral("\t"), QString(), false, true);
    // Line ends and every control character go, then the length limit.
    QString clean;
    for (const QChar c : work)
        if (c.unicode() >= 32) clean.append(c);
    // The limit counts characters: a character outside the basic plane is never cut in half.
    qsizetype end = 0;
    for (int n = 0; n < kListMax && end < clean.size(); ++n)
        end += clean.at(end).isHighSurrogate() && end + 1 < clean.size() && clean.at(end + 1).isLowSurrogate() ? 2 : 1;
    work = clean.left(end);
    while (work.contains(QStringLiteral("::"))) work.replace(QStringLiteral("::"), QStringLiteral(":"));
    if (work.startsWith(u':')) work.remove(0, 1);
    if (f.listsEmpty) f.box->SetValue(true);
    const QString raw = f.field->Text();
    const qsizetype expected = raw.size() - (raw.endsWith(u':') ? 1 : 0);
    rebuild(work);
    work = joined();
    if (expected != work.size()) {
        Fncts::BeepNbT(1);
        f.field->SetText(work);
    }
    w.ChangeConfig(-1);
}

void WinMain::EditFieldIgnorElt_TextChanged() {
    if (!Fncts::AinitProg) return;
    ListFieldChanged(
        *this, {EditFieldIgnorElt, CheckBoxIgnorElt, MemIgnorEltNom.isEmpty() && MemIgnorEltExt.isEmpty(), true},
        [this](const QString& t) { TabIgnorElts(t, true); }, [this] { return TextIgnorElts(true); });
}

void WinMain::EditFieldPasIgnor_TextChanged() {
    if (!Fncts::AinitProg) return;
    ListFieldChanged(
        *this, {EditFieldPasIgnor, CheckBoxPasIgnor, MemPasIgnor.isEmpty(), false},
        [this](const QString& t) { TabIgnorElts(t, false); }, [this] { return TextIgnorElts(false); });
}

// ---- drop zones ----

bool WinMain::CheckBoxTrashIfBegin_DragEnter(DragItem& obj, int) {
    static QStringList TpTabExt;
    if (ZoneRefuses(CheckBoxTrashIfBegin, obj, TpTabExt)) return true;
    VeilOver(*CheckBoxTrashIfBegin);
    return false;
}

void WinMain::CheckBoxTrashIfBegin_DragExit(DragItem&, int) { VeilHide(); }

void WinMain::CheckBoxTrashIfBegin_DropObject(DragItem& obj, int) {
    VeilHide();
    App& a = app();
    if (!CheckBoxTrashIfBegin->Enabled()) {
        Fncts::BeepNbT(1);
    } else {
        bool notHandled = false;
        EachDropped(
            obj,
            [this, &a](const FolderItem& item, const DraggedLook&) {
                AddTxtTrash(item);
                return !a.DragDropAlerte;
            },
            [&notHandled] { notHandled = true; });
        if (notHandled) {
            Fncts::BeepNbT(1);
            Note(Localisation::Txt_CertainsDropPasTraites());
        }
    }
    a.DragDropAlerte = false;
}

bool WinMain::CheckBoxIgnorElt_DragEnter(DragItem& obj, int) {
    static QStringList TpTabExt;
    if (ZoneRefuses(CheckBoxIgnorElt, obj, TpTabExt)) return true;
    VeilOver(*CheckBoxIgnorElt);
    return false;
}

void WinMain::CheckBoxIgnorElt_DragExit(DragItem&, int) { VeilHide(); }

// Adds each dropped item's name, or its extension while Alt (Option) is held.
void WinMain::CheckBoxIgnorElt_DropObject(DragItem& obj, int) {
    VeilHide();
    if (!CheckBoxIgnorElt->Enabled()) {
        Fncts::BeepNbT(1);
        return;
    }
    EachDropped(obj, [this](const FolderItem& item, const DraggedLook& look) {
        AppendEntry(EditFieldIgnorElt, Keyboard::AsyncAltKey() ? look.extension : Fncts::Naff(item.Name(), true, true));
        return true;
    });
}

bool WinMain::CheckBoxPasIgnor_DragEnter(DragItem& obj, int) {
    static QStringList TpTabExt;
    if (ZoneRefuses(CheckBoxPasIgnor, obj, TpTabExt)) return true;
    VeilOver(*CheckBoxPasIgnor);
    return false;
}

void WinMain::CheckBoxPasIgnor_DragExit(DragItem&, int) { VeilHide(); }

// Adds the names of the dropped items to the special items to keep.
void WinMain::CheckBoxPasIgnor_DropObject(DragItem& obj, int) {
    VeilHide();
    if (!CheckBoxPasIgnor->Enabled()) {
        Fncts::BeepNbT(1);
        return;
    }
    EachDropped(obj, [this](const FolderItem& item, const DraggedLook&) {
        AppendEntry(EditFieldPasIgnor, Fncts::Naff(item.Name(), true, true));
        return true;
    });
}
