/*
 * Gives the stored settings to a FileChooser in folder mode and returns its answer, unless a test
 * responder is set to answer instead.
 */
#include "framework/SelectFolderDialog.h"

#include "framework/DesktopWindow.h"
#include "framework/FileChooser.h"

namespace {
SelectFolderDialog::Responder& responder() {
    static SelectFolderDialog::Responder r;
    return r;
}
}  // namespace

void SelectFolderDialog::SetTestResponder(Responder r) { responder() = std::move(r); }

QString SelectFolderDialog::ShowModal(QWidget* parent) {
    // Stored before the responder is called, so that Parent() is already current inside it.
    parent_ = parent;
    if (responder()) return responder()(*this);
    // The prompt serves as the title when no title is set.
    return FileChooser::Run(new FileChooser(DesktopWindow::DialogOwner(parent), FileChooser::Mode::Folder,
                                            title_.isEmpty() ? prompt_ : title_, initial_, QString(), side_));
}
