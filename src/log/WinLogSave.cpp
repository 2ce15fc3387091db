// "Save as" of the log window: the shown list as a TAB-separated text file.
#include "log/WinLog.h"

#include "app/App.h"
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
#include "texts/FileTypes.h"
#include "texts/Localisation.h"

#include <cerrno>
#include <cstring>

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
    // A folder (or a link to one) is never replaced: the old item stays untouched.
    if (item.Exists() && (item.IsFolder() || (item.IsAlias() && FolderItem(item.NativePath(), FolderItem::PathModes::Native, true).IsFolder()))) {
        Fncts::BeepNbT(1);
        Fncts::MyDialogBox(Localisation::Txt_Rempl_Imposs(), pathAndReason(EISDIR, QString()), Localisation::Btn_Ok(),
                           QString(), QString(), Fncts::IconCaution, nullptr, true);
        return;
    }

    const int row = PopupEncodSrc->SelectedRowIndex();
    const TextEncoding encoding = a.EncodFichAt(row >= 0 ? row : 0);
    // A single-byte encoding takes the symbols and paths as far as it can hold them; what it
    // lacks is shown as "?", and the user is told how many lines that touched.
    int linesWithLoss = 0;
    const QString text =
        encoding.Representable(LogFileText(a.JournalD_HT, a.Version, TextAreaLog->Text(), *ListBoxLog), &linesWithLoss);

    a.FichLog = Fncts::GetItemMoT_f(item, false);
    if (a.FichLog.IsNil()) a.FichLog = item;
    try {
        // The new text goes to a temporary file renamed over the old one: a failure leaves the old file whole.
        TextOutputStream out = TextOutputStream::Create(item.NativePath());
        out.SetEncoding(encoding);
        out.Write(text);
        out.Close();
    } catch (const RuntimeException& e) {
        Fncts::BeepNbT(3);
        Fncts::MyDialogBox(Localisation::Txt_EnregJournal_Imposs(), pathAndReason(e.ErrorNumber(), e.Message()),
                           Localisation::Btn_Ok(), QString(), QString(), Fncts::IconCaution, nullptr, true);
        return;
    }
    if (linesWithLoss > 0)
        MessageBox(Localisation::CountText(linesWithLoss, QString::number(linesWithLoss), &Localisation::Txt_EncodPerte,
                                           &Localisation::Txt_EncodPertes));
}
