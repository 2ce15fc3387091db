/*
 * Hands the stored settings to a FileChooser in save mode and returns its answer, the prompt
 * standing in for an empty title. When a test responder is set, it answers instead and no chooser
 * is created.
 */
#include "framework/SaveFileDialog.h"

#include "core/FileType.h"
#include "framework/DesktopWindow.h"
#include "framework/FileChooser.h"

namespace {
SaveFileDialog::Responder& responder() {
    // Built on first use, so it exists whichever static initialiser asks first.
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
    return FileChooser::Run(new FileChooser(DesktopWindow::DialogOwner(parent), FileChooser::Mode::Save,
                                            title_.isEmpty() ? prompt_ : title_, initial_, suggested_));
}
