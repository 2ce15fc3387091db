// Adding or removing the delete prefix on items dropped on the application.

#include "config/WinMain.h"

#include "app/App.h"
#include "app/FileManager.h"
#include "core/Exceptions.h"
#include "framework/DesktopCheckBox.h"
#include "framework/Keyboard.h"
#include "core/Timer.h"
#include "helpers/Fncts.h"
#include "system/DiskQuery.h"
#include "texts/Localisation.h"

#include <exception>

namespace {

QString Fill(const QString& text, const QStringList& values) {
    QString out = Fncts::FracTexte(text, 1);
    for (int i = 0; i < values.size(); ++i) out += values[i] + Fncts::FracTexte(text, i + 2);
    return out;
}

// How many characters of the on-disk name make up the prefix (compared in composed form,
// without regard to case); 0 when the name does not begin with it.
qsizetype PrefixLength(const QString& name, const QString& prefix) {
    if (name.startsWith(prefix, Qt::CaseInsensitive)) return prefix.size();
    const QString key = Fncts::NrmStgEnc(prefix);
    for (qsizetype k = 1; k <= name.size(); ++k) {
        const QString head = Fncts::NrmStgEnc(name.left(k));
        if (head.compare(key, Qt::CaseInsensitive) == 0) return k;
        if (head.size() > key.size() + 4) break;
    }
    return 0;
}

}  // namespace

void WinMain::AddTxtTrash(const FolderItem& item) {
    if (item.IsNil()) return;
    App& a = app();
    const QString prefix = GTextTrash;
    if (!CheckBoxTrashIfBegin || !CheckBoxTrashIfBegin->Value() || prefix.isEmpty()) {
        Fncts::BeepNbT(1);
        a.DragDropAlerte = true;
        Fncts::MyDialogBox(Localisation::Txt_ErrActiverEff(), QString(), Localisation::Btn_Ok(), QString(), QString(), 0,
                           nullptr, true);
        return;
    }
    // A disk that does not answer is said so before anything is offered for its item.
    if (DiskQuery::Run({item.NativePath()},
                       [item] {
                           try {
                               (void)item.Exists();
                           } catch (const RuntimeException&) {
                           }
                       }) != DiskQuery::Reply::Answered) {
        SaySilentDisk(item.NativePath());
        a.DragDropAlerte = true;
        return;
    }
    // The on-disk name is kept for the rename; its composed form is only shown and compared.
    const QString name = item.Name();
    const QString shown = Fncts::NrmStgEnc(name);
    const qsizetype had = PrefixLength(name, prefix);
    int answer;
    QString newName;
    if (Keyboard::AsyncAltKey()) {
        Fncts::Pause(10);
        answer = 1;
    } else {
        Fncts::BeepNbT(1);
        if (had > 0)
            answer = Fncts::MyDialogBox(Fill(Localisation::Txt_AdejaTextTrash(), {shown, prefix}),
                                        Localisation::Txt_PasAlertTextTrash(), Localisation::Btn_Supp(),
                                        Localisation::Btn_Annuler(), Localisation::Btn_Arreter(), 0, nullptr, true);
        else
            answer = Fncts::MyDialogBox(Fill(Localisation::Txt_AjouTextTrash(), {prefix, shown}),
                                        Localisation::Txt_PasAlertTextTrash(), Localisation::Btn_Ajouter(),
                                        Localisation::Btn_Annuler(), Localisation::Btn_Arreter(), 0, nullptr, true);
    }
    if (answer == 1) {
        newName = had > 0 ? name.mid(had) : prefix + name;
        // The rename and what it needs to know are asked of the item's disk off the main thread; one that
        // does not answer is said so, and the items dropped with it wait for another drop.
        enum class Renamed { NoVolume, NameTaken, Done };
        struct Outcome {
            Renamed renamed = Renamed::Done;
            std::exception_ptr failure;
        };
        Outcome outcome;
        if (DiskQuery::Ask<Outcome>(
                {item.NativePath()},
                [item, newName] {
                    Outcome o;
                    try {
                        const FolderItem parent = item.Parent();
                        if (parent.IsNil()) {
                            o.renamed = Renamed::NoVolume;
                        } else if (parent.Child(newName).Exists()) {
                            o.renamed = Renamed::NameTaken;
                        } else {
                            FolderItem renamed = item;
                            renamed.SetName(newName);  // never replaces
                        }
                    } catch (...) {
                        o.failure = std::current_exception();
                    }
                    return o;
                },
                outcome) != DiskQuery::Reply::Answered) {
            SaySilentDisk(item.NativePath());
            a.DragDropAlerte = true;
            return;
        }
        if (outcome.failure) std::rethrow_exception(outcome.failure);  // an error reaches the caller
        if (outcome.renamed == Renamed::NoVolume) {
            Fncts::BeepNbT(1);
            answer = Fncts::MyDialogBox(Localisation::Txt_PasVolume(), QString(), Localisation::Btn_Cont(),
                                        Localisation::Btn_Arreter(), QString(), 0, nullptr, true) == 2
                         ? 3
                         : 1;
        } else if (outcome.renamed == Renamed::NameTaken) {
            Fncts::BeepNbT(1);
            answer = Fncts::MyDialogBox(Fill(Localisation::Txt_NomExiste(), {Fncts::NrmStgEnc(newName)}), QString(),
                                        Localisation::Btn_Cont(), Localisation::Btn_Arreter(), QString(), 0, nullptr,
                                        true) == 2
                         ? 3
                         : 1;
        }
    }
    a.DragDropAlerte = answer == 3;
}

void WinMain::TimerAddTxtTrash_Action() {
    App& a = app();
    if (!a.EltsDragDrop.empty()) {
        if (Fncts::AinitProg) {
            AddTxtTrash(a.EltsDragDrop.front());
            if (a.DragDropAlerte)
                a.EltsDragDrop.clear();
            else
                a.EltsDragDrop.erase(a.EltsDragDrop.begin());
        }
        TimerAddTxtTrash->SetRunMode(Timer::RunModes::Single);
        return;
    }
    if (a.DragDropOuv) {
        Fncts::DrapMenu = true;
        Close();
    } else if (a.DragDropAlerte) {
        a.DragDropAlerte = false;
    }
}
