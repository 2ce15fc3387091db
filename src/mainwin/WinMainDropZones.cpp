// The delete prefix and the two list fields: their field checks and the drop zones of their
// check boxes.
#include "config/WinMain.h"

#include "app/App.h"
#include "framework/DesktopCheckBox.h"
#include "framework/DesktopTextField.h"
#include "framework/DragItem.h"
#include "framework/Keyboard.h"
#include "helpers/FnctsDialogs.h"
#include "helpers/FnctsPaths.h"
#include "helpers/FnctsSounds.h"
#include "helpers/FnctsState.h"
#include "helpers/FnctsTexts.h"
#include "texts/FileTypes.h"
#include "texts/Localisation.h"

namespace {

constexpr int kPrefixMax = 6;
constexpr int kListMax = 200;

void Note(const QString& message) {
    Fncts::MyDialogBox(message, QString(), Localisation::Btn_Ok(), QString(), QString(), Fncts::IconNote, nullptr,
                       true);
}

// True when one dragged item exists and may be dropped: the zone accepts any file, folder or link.
bool AnyExisting(DragItem& obj, const QStringList& extensions) {
    DragItem walk(obj.Paths());
    do {
        if (!walk.FolderItemAvailable()) continue;
        const FolderItem item(walk.FolderItem());
        if (!item.Exists()) continue;
        if (Fncts::RetAcceptFilDrop(item.IsFolder(), item.IsAlias(), Fncts::Extension_f(item, true), true, true,
                                    extensions))
            return true;
    } while (walk.NextItem());
    return false;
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
        DragItem walk(obj.Paths());
        do {
            const FolderItem item = walk.FolderItemAvailable() ? FolderItem(walk.FolderItem()) : FolderItem();
            if (!item.IsNil() && item.Exists())
                AddTxtTrash(item);
            else
                notHandled = true;
        } while (walk.NextItem() && !a.DragDropAlerte);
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
    DragItem walk(obj.Paths());
    do {
        if (!walk.FolderItemAvailable()) continue;
        const FolderItem item(walk.FolderItem());
        if (!item.Exists()) continue;
        const QString entry =
            Keyboard::AsyncAltKey() ? Fncts::Extension_f(item, true) : Fncts::Naff(item.Name(), true, true);
        AppendEntry(EditFieldIgnorElt, entry);
    } while (walk.NextItem());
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
    DragItem walk(obj.Paths());
    do {
        if (!walk.FolderItemAvailable()) continue;
        const FolderItem item(walk.FolderItem());
        if (item.Exists()) AppendEntry(EditFieldPasIgnor, Fncts::Naff(item.Name(), true, true));
    } while (walk.NextItem());
}
