/*
 * Shows an item in the file manager after asking the item's disk, through DiskQuery, whether it
 * still exists. The existence test runs inside that query, and its outcome picks the path: no
 * answer leads to the silent-disk message, a missing item ends quietly, a present one is opened or
 * revealed.
 */
#include "app/FileManager.h"

#include "core/Exceptions.h"
#include "core/FolderItem.h"
#include "helpers/Fncts.h"
#include "system/DiskQuery.h"
#include "system/Volumes.h"
#include "texts/Localisation.h"

QString SilentDiskWords(const QString& path) {
    return Localisation::Insert(Localisation::Txt_DisqueMuet(), {Fncts::DiskNameOf_f(path)});
}

void SaySilentDisk(const QString& path) {
    Fncts::BeepNbT(1);
    Fncts::MyDialogBox(SilentDiskWords(path), QString(), Localisation::Btn_Ok(), QString(), QString(), Fncts::IconNote,
                       nullptr, true);
}

void ShowInFileManager(const FolderItem& item, bool open) {
    if (item.IsNil()) return;
    // Whether it is still there is asked of its disk off the main thread.
    bool there = false;
    if (DiskQuery::Ask<bool>(
            {item.NativePath()},
            [item] {
                // An exception here counts as "not there", so a failed test shows nothing, while
                // the silent-disk message is kept for a query that brought no answer.
                try {
                    return Fncts::PasNil_Existe_Alias(item, false);
                } catch (const RuntimeException&) {
                    return false;
                }
            },
            there) != DiskQuery::Reply::Answered) {
        SaySilentDisk(item.NativePath());
        return;
    }
    if (!there) return;
    try {
        const QString path = item.NativePath();
        // Holds its own copy of the path, so the message can still name the item whenever the
        // callback runs.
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
