#include "framework/SelectFolderDialog.h"

#include "framework/DesktopApplication.h"
#include "framework/DesktopQuitMenuItem.h"
#include "framework/DesktopWindow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

#include <optional>
#include <utility>
#include <vector>

namespace {
SelectFolderDialog::Responder& responder() {
    static SelectFolderDialog::Responder r;
    return r;
}

SelectFolderDialog::FolderCheck& folderCheck() {
    static SelectFolderDialog::FolderCheck check;
    return check;
}

SelectFolderDialog::ListedCheck& listedCheck() {
    static SelectFolderDialog::ListedCheck check;
    return check;
}

std::optional<bool> IsFolder(const QString& path) {
    if (folderCheck()) return folderCheck()(path);
    return QFileInfo(path).isDir();
}

// Qt's dialog chooses the rows selected in its list before the path typed in its field, and as a
// path is typed it selects each folder the text names on the way (the parent of the folder meant,
// listed where the dialog opened); whether it lets that row go again depends on how far its
// background listing has come when each key arrives. Handed back to the dialog, a path ending in
// "/" also makes it enter that folder and, when the field has lost the keyboard meanwhile, put the
// folder's own name there, which it then looks for inside the folder. What the field holds is what
// the user chose: an existing folder it names, taken against the folder the dialog shows, is the
// choice; anything else is left to the dialog to refuse.
class FolderDialog : public QFileDialog {
public:
    FolderDialog(QWidget* parent, const QString& caption, const QString& folder) : QFileDialog(parent, caption, folder) {
        // The completion list under the field takes the click that closes it, so a click on
        // the button would only close the list and the user would have to click again.
        auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (field && field->completer()) field->completer()->popup()->installEventFilter(this);
        // The dialog looks up each text typed in its field on the window's own thread, and a disk that
        // does not answer would hold it there: the look-up is made only once the text's disk has
        // answered, and meanwhile the text can be confirmed as it is.
        if (field && disconnect(field, SIGNAL(textChanged(QString)), this, nullptr))
            connect(field, &QLineEdit::textChanged, this, [this](const QString& text) {
                if (const QString path = PathOf(text); path.isEmpty() || IsFolder(path)) {
                    QMetaObject::invokeMethod(this, "_q_autoCompleteFileName", Q_ARG(QString, text));
                    QMetaObject::invokeMethod(this, "_q_updateOkButton");
                } else if (auto* box = findChild<QDialogButtonBox*>()) {
                    if (QPushButton* open = box->button(QDialogButtonBox::Open)) open->setEnabled(true);
                }
            });
        // The dialog holds every other window, so the Quit item's keys would reach none: they close the
        // dialog as cancelled, and the quit is carried out once the dialog has ended.
        for (DesktopMenuItem* item : DesktopMenuItem::ItemsWithShortcut())
            if (dynamic_cast<DesktopQuitMenuItem*>(item))
                for (const QKeySequence& keys : item->KeySequences())
                    connect(new QShortcut(keys, this), &QShortcut::activated, this, [this, item] {
                        quit_ = item;
                        reject();
                    });
    }

    // The Quit item whose key closed the dialog, if one did.
    DesktopMenuItem* QuitAsked() const { return quit_; }

    QString Chosen() const {
        if (!chosen_.isEmpty()) return chosen_;
        const QStringList files = selectedFiles();
        return files.isEmpty() ? QString() : files.constFirst();
    }

    void accept() override {
        const auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const QString typed = field ? field->text() : QString();
        const QString path = PathOf(typed);
        if (!path.isEmpty()) {
            // A folder on a disk that does not answer is taken as typed: the program keeps it as a
            // choice that waits for its disk.
            const std::optional<bool> folder = IsFolder(path);
            if (!folder || *folder) {
                chosen_ = path;
                QDialog::accept();
                return;
            }
            selectFile(path);
        }
        QFileDialog::accept();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* list = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::MouseButtonPress && list && list->isVisible()) {
            const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            auto* button = qobject_cast<QAbstractButton*>(QApplication::widgetAt(at));
            if (!list->rect().contains(list->mapFromGlobal(at)) && button && button->isEnabled() && isAncestorOf(button)) {
                list->hide();
                button->click();
                return true;
            }
        }
        return QFileDialog::eventFilter(watched, event);
    }

private:
    // The whole path a text of the field names, against the folder the dialog shows; "" for none, and for
    // another user's home ("~name"), which is left to the dialog.
    QString PathOf(QString typed) const {
        if (typed == u'~' || typed.startsWith(QStringLiteral("~/"))) typed = QDir::homePath() + typed.mid(1);
        if (typed.isEmpty() || typed.startsWith(u'~')) return QString();
        QString path = directory().absoluteFilePath(typed);
        while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
        return path;
    }

    QString chosen_;
    QPointer<DesktopMenuItem> quit_;
};

// The folders a dialog has listed, and the path typed in its field (which its completion lists).
QStringList Listed(const FolderDialog& dlg) {
    QStringList folders = dlg.history();
    folders << dlg.directory().absolutePath();
    if (const auto* field = dlg.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); field && !field->text().isEmpty())
        folders << dlg.directory().absoluteFilePath(field->text());
    for (QString& folder : folders) folder = QDir::cleanPath(folder);
    folders.removeDuplicates();
    return folders;
}

bool ListingAnswered(const QStringList& folders) { return !listedCheck() || listedCheck()(folders); }

// A dialog's end waits for the thread that lists its folders, which a disk that does not answer holds
// in the kernel: such a dialog is hidden and kept, owned by no window, until that disk has answered.
// It is never destroyed with the program, which ends without waiting for that thread.
class KeptDialogs : public QObject {
public:
    static void Keep(FolderDialog* dlg, QStringList folders) {
        static auto* kept = new KeptDialogs;
        dlg->hide();
        dlg->setWindowModality(Qt::NonModal);
        dlg->setParent(nullptr, dlg->windowFlags());
        kept->dialogs_.push_back({dlg, std::move(folders)});
        if (!kept->timer_.isActive()) kept->timer_.start(1000);
    }

private:
    KeptDialogs() { connect(&timer_, &QTimer::timeout, this, &KeptDialogs::LookAgain); }

    void LookAgain() {
        std::erase_if(dialogs_, [](const std::pair<QPointer<FolderDialog>, QStringList>& d) {
            if (d.first && !ListingAnswered(d.second)) return false;
            delete d.first.data();
            return true;
        });
        if (dialogs_.empty()) timer_.stop();
    }

    QTimer timer_;
    std::vector<std::pair<QPointer<FolderDialog>, QStringList>> dialogs_;
};
}  // namespace

void SelectFolderDialog::SetTestResponder(Responder r) { responder() = std::move(r); }

void SelectFolderDialog::SetFolderCheck(FolderCheck check) { folderCheck() = std::move(check); }

void SelectFolderDialog::SetListedCheck(ListedCheck check) { listedCheck() = std::move(check); }

QString SelectFolderDialog::ShowModal(QWidget* parent) {
    parent_ = parent;
    if (responder()) return responder()(*this);
    // Qt's dialog has no prompt line: the prompt serves as the title when no title is set.
    QPointer<FolderDialog> dlg =
        new FolderDialog(DesktopWindow::DialogOwner(parent), title_.isEmpty() ? prompt_ : title_, initial_);
    dlg->setFileMode(QFileDialog::Directory);
    dlg->setOption(QFileDialog::ShowDirsOnly, true);
    dlg->setWindowModality(Qt::ApplicationModal);
    const bool accepted = DesktopApplication::ExecDialog(*dlg) == QDialog::Accepted;
    if (!dlg) return QString();
    const QString chosen = accepted ? dlg->Chosen() : QString();
    if (QPointer<DesktopMenuItem> quit = dlg->QuitAsked())
        QTimer::singleShot(0, quit, [quit] {
            if (quit->Enabled()) quit->Invoke();
        });
    if (QStringList folders = Listed(*dlg); ListingAnswered(folders)) delete dlg.data();
    else KeptDialogs::Keep(dlg, std::move(folders));
    return chosen;
}
