// "Save as" of the log window: the shown list as a TAB-separated text file.
#include "log/WinLog.h"

#include "app/App.h"
#include "app/FileManager.h"
#include "framework/DesktopListBox.h"
#include "framework/DesktopPopupMenu.h"
#include "framework/DesktopTextArea.h"
#include "core/Exceptions.h"
#include "core/FolderItem.h"
#include "framework/MessageBox.h"
#include "core/TextOutputStream.h"
#include "helpers/FnctsDialogs.h"
#include "helpers/FnctsPaths.h"
#include "helpers/FnctsSounds.h"
#include "system/DiskQuery.h"
#include "texts/FileTypes.h"
#include "texts/Localisation.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

QString WinLog::LogFileText(const QString& legend, const QString& version, const QString& header,
                            const DesktopListBox& list) {
    const QChar lf(u'\n');
    const QChar tab(u'\t');
    QString text = legend + lf + tab + tab + QStringLiteral("Velutra") + QStringLiteral(" v.") + version + lf + header +
                   lf + lf;
    const int rows = list.RowCount();
    const int columns = list.ColumnCount();
    for (int r = 0; r < rows; ++r) {
        text += list.CellTextAt(r, 1);
        for (int c = 2; c <= columns - 2; ++c) {
            text += tab;
            text += list.CellTextAt(r, c);
        }
        text += lf;
    }
    return text;
}

void WinLog::PushButtEnregF_Pressed() {
    App& a = app();
    const QString name = Localisation::DefNomFichLog();
    if (!Localisation::HasLogExtension(name)) MessageBox(Localisation::BadLogNameMessage(name));
    const FileType* type = FileTypes::QueText();
    const FolderItem item = Fncts::MyDialogSave(a.FichLog, Localisation::Txt_SelectDossSauv(),
                                                type ? type->ToText() : QString(), name, nullptr, true);
    if (item.IsNil()) return;

    // Every failure says where and why, in the system's words: the user can act on neither
    // without them.
    auto pathAndReason = [&item](int err, const QString& fallback) {
        const QStringList p = Localisation::Txt_CheminRaison().split(Localisation::InsertionMark());
        const QString reason = err != 0 ? QString::fromLocal8Bit(std::strerror(err)) : fallback;
        return p.value(0) + item.NativePath() + p.value(1) + reason + p.mid(2).join(QString());
    };

    const int row = PopupEncodSrc->SelectedRowIndex();
    const TextEncoding encoding = a.EncodFichAt(row >= 0 ? row : 0);
    // A single-byte encoding takes the symbols and paths as far as it can hold them; what it
    // lacks is shown as "?", and the user is told how many lines that touched.
    int linesWithLoss = 0;
    const QString text =
        encoding.Representable(LogFileText(a.JournalD_HT, a.Version, TextAreaLog->Text(), *ListBoxLog), &linesWithLoss);

    // The file is written on a thread of its own: a disk that does not answer holds that thread, not the
    // window. Once the window has stopped waiting for it, the text never replaces the old file.
    struct Saved {
        bool folder = false;  // a folder (or a link to one) is there: never replaced
        FolderItem fresh;
        bool failed = false;
        int err = 0;
        QString message;
    };
    auto givenUp = std::make_shared<std::atomic<bool>>(false);
    Saved saved;
    if (DiskQuery::Ask<Saved>(
            {item.NativePath()},
            [item, text, encoding, givenUp] {
                Saved s;
                try {
                    if (item.Exists() &&
                        (item.IsFolder() ||
                         (item.IsAlias() && FolderItem(item.NativePath(), FolderItem::PathModes::Native, true).IsFolder()))) {
                        s.folder = true;
                        return s;
                    }
                    s.fresh = Fncts::GetItemMoT_f(item, false);
                    // The new text goes to a temporary file renamed over the old one: a failure leaves the
                    // old file whole.
                    TextOutputStream out = TextOutputStream::Create(item.NativePath());
                    out.SetEncoding(encoding);
                    out.Write(text);
                    out.Close([givenUp] { return !givenUp->exchange(true); });
                } catch (const RuntimeException& e) {
                    s.failed = true;
                    s.err = e.ErrorNumber();
                    s.message = e.Message();
                }
                return s;
            },
            saved) != DiskQuery::Reply::Answered) {
        // Nothing is lost: the log stays in the window, and a later save writes it whole.
        if (!givenUp->exchange(true)) {
            SaySilentDisk(item.NativePath());
            return;
        }
        // The text had reached the disk and was taking the file's name: it is saved.
        saved = Saved();
    }
    if (saved.folder) {
        Fncts::BeepNbT(1);
        Fncts::MyDialogBox(Localisation::Txt_Rempl_Imposs(), pathAndReason(EISDIR, QString()), Localisation::Btn_Ok(),
                           QString(), QString(), Fncts::IconCaution, nullptr, true);
        return;
    }
    a.FichLog = saved.fresh.IsNil() ? item : saved.fresh;
    if (saved.failed) {
        Fncts::BeepNbT(3);
        Fncts::MyDialogBox(Localisation::Txt_EnregJournal_Imposs(), pathAndReason(saved.err, saved.message),
                           Localisation::Btn_Ok(), QString(), QString(), Fncts::IconCaution, nullptr, true);
        return;
    }
    if (linesWithLoss > 0)
        MessageBox(Localisation::CountText(linesWithLoss, QString::number(linesWithLoss), &Localisation::Txt_EncodPerte,
                                           &Localisation::Txt_EncodPertes));
}
