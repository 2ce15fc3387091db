// "Save as" of the log window: the shown list as a TAB-separated text file.
#include "log/WinLog.h"

#include "app/App.h"
#include "app/FileManager.h"
#include "framework/DesktopListBox.h"
#include "framework/DesktopPopupMenu.h"
#include "framework/DesktopTextArea.h"
#include "core/Exceptions.h"
#include "core/FolderItem.h"
#include "core/MainThread.h"
#include "framework/MessageBox.h"
#include "core/TextOutputStream.h"
#include "helpers/FnctsDialogs.h"
#include "helpers/FnctsPaths.h"
#include "helpers/FnctsSounds.h"
#include "system/DiskQuery.h"
#include "texts/FileTypes.h"
#include "texts/Localisation.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <tuple>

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
    auto pathAndReason = [item](int err, const QString& fallback) {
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
    // window, which hears of it once it is written. A disk is said not to answer only at its deadline, a
    // slow one being no gone one; a text the window stopped waiting for by then, or one a later save has
    // overtaken, never replaces the file.
    struct Saved {
        bool folder = false;  // a folder (or a link to one) is there: never replaced
        bool overtaken = false;
        FolderItem fresh;
        bool failed = false;
        int err = 0;
        QString message;
    };
    struct Save {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        bool handedOver = false;  // the window went on: the answer is posted to it
        Saved saved;
    };
    // The latest save of each file, by its path: one of another file overtakes nothing. A file reached by
    // two paths (a link or a bind mount on the way) is one entry of one folder: the latest save written
    // there is known by that entry, and an older one ending after it never lands over it.
    using Entry = std::tuple<dev_t, ino_t, QString>;
    struct Latest {
        std::mutex mutex;
        std::uint64_t count = 0;
        std::map<QString, std::uint64_t> byPath;
        std::map<Entry, std::uint64_t> written;
    };
    static Latest* latest = new Latest;  // never destroyed: a save held by its disk may outlive the program
    std::uint64_t mine;
    {
        std::lock_guard lock(latest->mutex);
        mine = latest->byPath[item.NativePath()] = ++latest->count;
    }
    auto save = std::make_shared<Save>();
    auto givenUp = std::make_shared<std::atomic<bool>>(false);
    const auto report = [item, linesWithLoss, pathAndReason](const Saved& saved) {
        if (saved.overtaken) return;
        if (saved.folder) {
            Fncts::BeepNbT(1);
            Fncts::MyDialogBox(Localisation::Txt_Rempl_Imposs(), pathAndReason(EISDIR, QString()),
                               Localisation::Btn_Ok(), QString(), QString(), Fncts::IconCaution, nullptr, true);
            return;
        }
        app().FichLog = saved.fresh.IsNil() ? item : saved.fresh;
        if (saved.failed) {
            Fncts::BeepNbT(3);
            Fncts::MyDialogBox(Localisation::Txt_EnregJournal_Imposs(), pathAndReason(saved.err, saved.message),
                               Localisation::Btn_Ok(), QString(), QString(), Fncts::IconCaution, nullptr, true);
            return;
        }
        if (linesWithLoss > 0)
            MessageBox(Localisation::CountText(linesWithLoss, QString::number(linesWithLoss),
                                               &Localisation::Txt_EncodPerte, &Localisation::Txt_EncodPertes));
    };
    const auto write = [item, text, encoding, givenUp, save, mine, report] {
        Saved s;
        try {
            if (item.Exists() &&
                (item.IsFolder() ||
                 (item.IsAlias() && FolderItem(item.NativePath(), FolderItem::PathModes::Native, true).IsFolder()))) {
                s.folder = true;
            } else {
                s.fresh = Fncts::GetItemMoT_f(item, false);
                // The new text goes to a temporary file renamed over the old one: a failure leaves the
                // old file whole.
                TextOutputStream out = TextOutputStream::Create(item.NativePath());
                out.SetEncoding(encoding);
                out.Write(text);
                const QString path = item.NativePath();
                const qsizetype slash = path.lastIndexOf(u'/');
                const QString folderPath = slash <= 0 ? QStringLiteral("/") : path.left(slash);
                struct stat folder {};
                const bool known = ::stat(QFile::encodeName(folderPath).constData(), &folder) == 0;
                const Entry entry{folder.st_dev, folder.st_ino, path.mid(slash + 1)};
                bool kept = false;
                out.Close([&kept, &path, &entry, known, givenUp, mine] {
                    std::lock_guard lock(latest->mutex);
                    kept = latest->byPath[path] == mine && (!known || latest->written[entry] < mine) &&
                           !givenUp->exchange(true);
                    if (kept && known) latest->written[entry] = mine;
                    return kept;
                });
                s.overtaken = !kept;
            }
        } catch (const RuntimeException& e) {
            s.failed = true;
            s.err = e.ErrorNumber();
            s.message = e.Message();
        }
        bool post;
        {
            std::lock_guard lock(save->mutex);
            save->saved = s;
            save->done = true;
            post = save->handedOver;
        }
        save->ended.notify_all();
        if (post) PostToMainThread([report, s] { report(s); });
    };
    try {
        std::thread(write).detach();
    } catch (const std::system_error&) {
        write();  // no thread to spare: written here
    }
    {
        std::unique_lock lock(save->mutex);
        if (!save->ended.wait_for(lock, DiskQuery::MainThreadWaitNow(), [&save] { return save->done; })) {
            save->handedOver = true;
            DiskQuery::MainThreadSpend();
            // Nothing is lost meanwhile: the log stays in the window, and a later save writes it whole.
            const QString path = item.NativePath();
            QTimer::singleShot(DiskQuery::Deadline(), qApp, [save, givenUp, path] {
                {
                    std::lock_guard late(save->mutex);
                    if (save->done) return;
                }
                if (!givenUp->exchange(true)) SaySilentDisk(path);
            });
            return;
        }
    }
    report(save->saved);
}
