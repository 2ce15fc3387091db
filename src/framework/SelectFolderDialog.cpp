#include "framework/SelectFolderDialog.h"

#include "framework/DesktopApplication.h"
#include "framework/DesktopWindow.h"

#include <QFileDialog>

namespace {
SelectFolderDialog::Responder& responder() {
    static SelectFolderDialog::Responder r;
    return r;
}
}  // namespace

void SelectFolderDialog::SetTestResponder(Responder r) { responder() = std::move(r); }

QString SelectFolderDialog::ShowModal(QWidget* parent) {
    parent_ = parent;
    if (responder()) return responder()(*this);
    // Qt's dialog has no prompt line: the prompt serves as the title when no title is set.
    QFileDialog dlg(DesktopWindow::DialogOwner(parent), title_.isEmpty() ? prompt_ : title_, initial_);
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly, true);
    dlg.setWindowModality(Qt::ApplicationModal);
    if (DesktopApplication::ExecDialog(dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return QString();
    return dlg.selectedFiles().constFirst();
}
