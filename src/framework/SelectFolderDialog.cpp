#include "framework/SelectFolderDialog.h"

#include "framework/DesktopApplication.h"
#include "framework/DesktopWindow.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>

namespace {
SelectFolderDialog::Responder& responder() {
    static SelectFolderDialog::Responder r;
    return r;
}

// Qt's dialog chooses the rows selected in its list before the path typed in its field, and as a
// path is typed it selects each folder the text names on the way (the parent of the folder meant,
// listed where the dialog opened); whether it lets that row go again depends on how far its
// background listing has come when each key arrives. What the field holds is what the user chose:
// it alone is selected before the dialog checks and accepts it.
class FolderDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override {
        const auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QString typed = field ? field->text() : QString();
        if (typed == u'~' || typed.startsWith(QStringLiteral("~/"))) typed = QDir::homePath() + typed.mid(1);
        // Another user's home ("~name") is left to the dialog.
        if (!typed.isEmpty() && !typed.startsWith(u'~')) selectFile(directory().absoluteFilePath(typed));
        QFileDialog::accept();
    }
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
    if (DesktopApplication::ExecDialog(dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return QString();
    return dlg.selectedFiles().constFirst();
}
