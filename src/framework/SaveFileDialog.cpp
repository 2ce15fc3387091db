#include "framework/SaveFileDialog.h"

#include "core/FileType.h"
#include "framework/DesktopApplication.h"
#include "framework/DesktopWindow.h"

#include <QDir>
#include <QFileDialog>

namespace {
SaveFileDialog::Responder& responder() {
    static SaveFileDialog::Responder r;
    return r;
}
}  // namespace

void SaveFileDialog::SetTestResponder(Responder r) { responder() = std::move(r); }

QString SaveFileDialog::NameFilter() const {
    const QString registered = FileType::DialogFilter(filter_);
    return registered.isEmpty() ? filter_ : registered;
}

QString SaveFileDialog::ShowModal(QWidget* parent) {
    if (responder()) return responder()(*this);
    QFileDialog dlg(DesktopWindow::DialogOwner(parent), title_.isEmpty() ? prompt_ : title_, initial_);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    if (!filter_.isEmpty()) dlg.setNameFilter(NameFilter());
    if (!suggested_.isEmpty()) dlg.selectFile(QDir(initial_).filePath(suggested_));
    dlg.setWindowModality(Qt::ApplicationModal);
    if (DesktopApplication::ExecDialog(dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return QString();
    return dlg.selectedFiles().constFirst();
}
