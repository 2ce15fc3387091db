#include "app/FileManager.h"

#include "core/Exceptions.h"
#include "core/FolderItem.h"
#include "helpers/Fncts.h"
#include "texts/Localisation.h"

void ShowInFileManager(const FolderItem& item, bool open) {
    try {
        if (!Fncts::PasNil_Existe_Alias(item, false)) return;
        const QString path = item.NativePath();
        const auto unanswered = [path] {
            Fncts::MyDialogBox(Localisation::Txt_PasGestFich(),
                               Localisation::Txt_PasGestFich_Expl().replace(Localisation::InsertionMark(), path),
                               Localisation::Btn_Ok(), QString(), QString(), Fncts::IconCaution, nullptr, false);
        };
        if (open)
            Fncts::OpenFolderFinder(item, unanswered);
        else
            Fncts::RevealEltFinder(item, unanswered);
    } catch (const RuntimeException&) {
        // The item vanished or left its volume meanwhile: nothing to show.
    }
}
