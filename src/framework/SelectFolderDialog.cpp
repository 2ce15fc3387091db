#include "framework/SelectFolderDialog.h"

#include "framework/DesktopWindow.h"
#include "framework/GuardedFileDialog.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileInfo>
#include <QLineEdit>
#include <QMouseEvent>

#include <optional>

namespace {
SelectFolderDialog::Responder& responder() {
    static SelectFolderDialog::Responder r;
    return r;
}

SelectFolderDialog::FolderCheck& folderCheck() {
    static SelectFolderDialog::FolderCheck check;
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
class FolderDialog : public GuardedFileDialog {
public:
    FolderDialog(QWidget* parent, const QString& caption, const QString& folder)
        : GuardedFileDialog(parent, caption, folder) {
        // The completion list under the field takes the click that closes it, so a click on
        // the button would only close the list and the user would have to click again.
        auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (field && field->completer()) field->completer()->popup()->installEventFilter(this);
    }

    QString Chosen() const {
        if (!chosen_.isEmpty()) return chosen_;
        const QStringList files = selectedFiles();
        return files.isEmpty() ? QString() : files.constFirst();
    }

    void accept() override {
        const QString path = PathOf(Typed());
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
    // Looked up once its disk has told whether it is a folder.
    bool MayLookUp(const QString& path) const override { return IsFolder(path).has_value(); }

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
    QString chosen_;
};
}  // namespace

void SelectFolderDialog::SetTestResponder(Responder r) { responder() = std::move(r); }

void SelectFolderDialog::SetFolderCheck(FolderCheck check) { folderCheck() = std::move(check); }

void SelectFolderDialog::SetListedCheck(ListedCheck check) { GuardedFileDialog::SetListedCheck(std::move(check)); }

QString SelectFolderDialog::ShowModal(QWidget* parent) {
    parent_ = parent;
    if (responder()) return responder()(*this);
    // Qt's dialog has no prompt line: the prompt serves as the title when no title is set.
    auto* dlg = GuardedFileDialog::Make<FolderDialog>(DesktopWindow::DialogOwner(parent),
                                                      title_.isEmpty() ? prompt_ : title_, initial_);
    dlg->setFileMode(QFileDialog::Directory);
    dlg->setOption(QFileDialog::ShowDirsOnly, true);
    return GuardedFileDialog::Run(dlg, [](GuardedFileDialog& d) { return static_cast<FolderDialog&>(d).Chosen(); });
}
