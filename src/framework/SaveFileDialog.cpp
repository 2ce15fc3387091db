#include "framework/SaveFileDialog.h"

#include "core/FileType.h"
#include "framework/DesktopWindow.h"
#include "framework/GuardedFileDialog.h"

#include <QDir>

namespace {
SaveFileDialog::Responder& responder() {
    static SaveFileDialog::Responder r;
    return r;
}

class SaveDialog : public GuardedFileDialog {
public:
    SaveDialog(QWidget* parent, const QString& caption, const QString& folder)
        : GuardedFileDialog(parent, caption, folder) {}

    // The dialog looks up the place typed in its field on the window's thread (whether it is a folder to
    // enter, a file to ask about replacing): only once that place's disk has answered. Until then the
    // dialog stays open and says so.
    void accept() override {
        if (const QString path = PathOf(Typed()); !path.isEmpty() && !Answers({path})) {
            SayUnanswered(path);
            return;
        }
        QFileDialog::accept();
    }
};
}  // namespace

void SaveFileDialog::SetTestResponder(Responder r) { responder() = std::move(r); }

QString SaveFileDialog::NameFilter() const {
    const QString registered = FileType::DialogFilter(filter_);
    return registered.isEmpty() ? filter_ : registered;
}

QString SaveFileDialog::ShowModal(QWidget* parent) {
    if (responder()) return responder()(*this);
    auto* dlg = GuardedFileDialog::Make<SaveDialog>(DesktopWindow::DialogOwner(parent),
                                                    title_.isEmpty() ? prompt_ : title_, initial_);
    dlg->setAcceptMode(QFileDialog::AcceptSave);
    dlg->setFileMode(QFileDialog::AnyFile);
    if (!filter_.isEmpty()) dlg->setNameFilter(NameFilter());
    if (!suggested_.isEmpty()) dlg->selectFile(QDir(initial_).filePath(suggested_));
    return GuardedFileDialog::Run(dlg, [](GuardedFileDialog& d) {
        const QStringList files = d.selectedFiles();
        return files.isEmpty() ? QString() : files.constFirst();
    });
}
