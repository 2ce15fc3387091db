#include "framework/SelectFolderDialog.h"

#include "framework/DesktopApplication.h"
#include "framework/DesktopWindow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMouseEvent>

namespace {
SelectFolderDialog::Responder& responder() {
    static SelectFolderDialog::Responder r;
    return r;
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
        if (const auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); field && field->completer())
            field->completer()->popup()->installEventFilter(this);
    }

    QString Chosen() const {
        if (!chosen_.isEmpty()) return chosen_;
        const QStringList files = selectedFiles();
        return files.isEmpty() ? QString() : files.constFirst();
    }

    void accept() override {
        const auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QString typed = field ? field->text() : QString();
        if (typed == u'~' || typed.startsWith(QStringLiteral("~/"))) typed = QDir::homePath() + typed.mid(1);
        // Another user's home ("~name") is left to the dialog.
        if (!typed.isEmpty() && !typed.startsWith(u'~')) {
            QString path = directory().absoluteFilePath(typed);
            while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
            if (QFileInfo(path).isDir()) {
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
    QString chosen_;
};
}  // namespace

void SelectFolderDialog::SetTestResponder(Responder r) { responder() = std::move(r); }

QString SelectFolderDialog::ShowModal(QWidget* parent) {
    parent_ = parent;
    if (responder()) return responder()(*this);
    // Qt's dialog has no prompt line: the prompt serves as the title when no title is set.
    FolderDialog dlg(DesktopWindow::DialogOwner(parent), title_.isEmpty() ? prompt_ : title_, initial_);
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly, true);
    dlg.setWindowModality(Qt::ApplicationModal);
    if (DesktopApplication::ExecDialog(dlg) != QDialog::Accepted) return QString();
    return dlg.Chosen();
}
