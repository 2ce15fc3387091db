#include "framework/GuardedFileDialog.h"

#include "framework/DesktopApplication.h"
#include "framework/DesktopQuitMenuItem.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QMimeDatabase>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <utility>
#include <vector>

namespace {

GuardedFileDialog::AnswerCheck& answerCheck() {
    static GuardedFileDialog::AnswerCheck check;
    return check;
}

GuardedFileDialog::ListedCheck& listedCheck() {
    static GuardedFileDialog::ListedCheck check;
    return check;
}

std::function<void(const QString&)>& unansweredSay() {
    static std::function<void(const QString&)> say;
    return say;
}

bool ListingAnswered(const QStringList& folders) { return !listedCheck() || listedCheck()(folders); }

// The toolkit's icons and types of the listed items look into each file (its type by its first bytes)
// on the window's thread, and on the listing's thread holding a lock the window's thread then waits
// for: an item's icon and type come from what the listing already knows of it and from its name alone.
class NamesOnlyIcons : public QFileIconProvider {
public:
    QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
    QIcon icon(const QFileInfo& info) const override {
        if (info.isRoot()) return icon(Drive);
        if (info.isDir()) return icon(Folder);
        if (!info.isFile()) return icon(File);
        const QMimeType type = ByName(info);
        const QIcon generic = QIcon::fromTheme(type.genericIconName(), icon(File));
        return QIcon::fromTheme(type.iconName(), generic);
    }
    QString type(const QFileInfo& info) const override {
        if (!info.isFile()) return QFileIconProvider::type(info);
        const QMimeType type = ByName(info);
        return type.comment().isEmpty() ? type.name() : type.comment();
    }

private:
    static QMimeType ByName(const QFileInfo& info) {
        return QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    }
};

// Shared by every dialog, for the life of the program: a listing held by a disk may still use it.
NamesOnlyIcons& Icons() {
    static auto* icons = new NamesOnlyIcons;
    return *icons;
}

// A dialog's end waits for the thread that lists its folders, which a disk that does not answer holds
// in the kernel: such a dialog is hidden and kept, owned by no window, until that disk has answered.
// It is never destroyed with the program, which ends without waiting for that thread.
class Kept : public QObject {
public:
    explicit Kept(std::function<void(GuardedFileDialog*)> remove) : remove_(std::move(remove)) {
        connect(&timer_, &QTimer::timeout, this, &Kept::LookAgain);
    }
    void Keep(GuardedFileDialog* dlg, QStringList folders) {
        dlg->hide();
        dlg->setWindowModality(Qt::NonModal);
        dlg->setParent(nullptr, dlg->windowFlags());
        dialogs_.push_back({dlg, std::move(folders)});
        if (!timer_.isActive()) timer_.start(1000);
    }

private:
    void LookAgain() {
        std::vector<QPointer<GuardedFileDialog>> gone;
        std::erase_if(dialogs_, [&gone](const std::pair<QPointer<GuardedFileDialog>, QStringList>& d) {
            if (d.first && !ListingAnswered(d.second)) return false;
            gone.push_back(d.first);
            return true;
        });
        for (const QPointer<GuardedFileDialog>& dlg : gone)
            if (dlg) remove_(dlg);
        if (dialogs_.empty()) timer_.stop();
    }

    std::function<void(GuardedFileDialog*)> remove_;
    QTimer timer_;
    std::vector<std::pair<QPointer<GuardedFileDialog>, QStringList>> dialogs_;
};

QString SettingsFolder() { return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation); }

// The settings of the toolkit's dialogs, by the name the toolkit gives them.
const QString kOrganisation = QStringLiteral("QtProject");
const QString kGroup = QStringLiteral("FileDialog");

}  // namespace

// Between the completion of the field and the toolkit's model: a folder whose disk has not answered is
// not fetched, since the model watches each folder it fetches from the window's thread.
class ListingGuard : public QIdentityProxyModel {
public:
    explicit ListingGuard(GuardedFileDialog* dialog) : QIdentityProxyModel(dialog), dialog_(dialog) {}

    bool canFetchMore(const QModelIndex& parent) const override {
        if (!QIdentityProxyModel::canFetchMore(parent)) return false;
        const QString path = PathOf(parent);
        return path.isEmpty() || GuardedFileDialog::Answers({path});
    }
    void fetchMore(const QModelIndex& parent) override {
        if (!canFetchMore(parent)) return;
        if (dialog_) dialog_->Listing(PathOf(parent));
        QIdentityProxyModel::fetchMore(parent);
    }

private:
    QString PathOf(const QModelIndex& index) const {
        const auto* model = qobject_cast<const QFileSystemModel*>(sourceModel());
        return model && index.isValid() ? model->filePath(mapToSource(index)) : QString();
    }

    QPointer<GuardedFileDialog> dialog_;
};

void GuardedFileDialog::SetAnswerCheck(AnswerCheck check) { answerCheck() = std::move(check); }

void GuardedFileDialog::SetListedCheck(ListedCheck check) { listedCheck() = std::move(check); }

void GuardedFileDialog::SetUnansweredSay(std::function<void(const QString&)> say) { unansweredSay() = std::move(say); }

bool GuardedFileDialog::Answers(const QStringList& paths) { return !answerCheck() || answerCheck()(paths); }

GuardedFileDialog::Memory::Memory(const QString& start) {
    auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/velutra-dialog-XXXXXX"));
    if (!dir->isValid()) return;
    dir->setAutoRemove(false);
    folder_ = dir->path();
    if (!start.isEmpty()) {
        QSettings shared(SettingsFolder() + u'/' + kOrganisation + QStringLiteral(".conf"), QSettings::IniFormat);
        QSettings own(folder_ + u'/' + kOrganisation + QStringLiteral(".conf"), QSettings::IniFormat);
        shared.beginGroup(kGroup);
        own.beginGroup(kGroup);
        for (const QString& key : shared.childKeys()) own.setValue(key, shared.value(key));
        // The places it shows in its side bar and its list of recent folders, each only once its disk
        // has answered; the computer itself ("file:") is no place on a disk.
        for (const QString& key : {QStringLiteral("shortcuts"), QStringLiteral("history")}) {
            QStringList kept;
            for (const QString& text : shared.value(key).toStringList()) {
                const QUrl url(text);
                const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
                if (path.isEmpty() ? key == QLatin1String("shortcuts") : Answers({path})) kept << text;
            }
            own.setValue(key, kept);
        }
        // It first shows the folder it last showed: the one it starts in.
        own.setValue(QStringLiteral("lastVisited"), QUrl::fromLocalFile(start).toString());
        own.endGroup();
        own.sync();
    }
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, folder_);
}

GuardedFileDialog::Memory::~Memory() {
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, SettingsFolder());
    if (!folder_.isEmpty()) QDir(folder_).removeRecursively();
}

GuardedFileDialog::GuardedFileDialog(QWidget* parent, const QString& caption, const QString& folder)
    : QFileDialog(parent, caption, folder) {
    // Where the platform has a dialog of its own, the toolkit's widgets are built only now: they start
    // where asked too.
    setOption(DontUseNativeDialog, true);
    setDirectory(folder);
    setIconProvider(&Icons());
    auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* model = findChild<QFileSystemModel*>();
    if (model) {
        connect(model, &QFileSystemModel::rootPathChanged, this, [this](const QString& path) { Listing(path); });
        Listing(model->rootPath());
    }
    // The completion of the field lists each folder a typed path goes through, through the guard. It
    // completes again once the folder the text names has come, as it does over the toolkit's model
    // alone (once for each text: a list the user closed stays closed).
    if (QCompleter* completer = field && model ? field->completer() : nullptr) {
        auto* guard = new ListingGuard(this);
        guard->setSourceModel(model);
        completer->setModel(guard);
        completer->setCompletionRole(QFileSystemModel::FileNameRole);
        connect(model, &QFileSystemModel::directoryLoaded, completer, [this, field, completer](const QString& folder) {
            const QString text = field->text();
            const QString path = PathOf(text);
            const QString listed = text.endsWith(u'/') ? path : path.section(u'/', 0, -2);
            if (path.isEmpty() || QDir::cleanPath(folder) != (listed.isEmpty() ? QStringLiteral("/") : listed) ||
                !field->hasFocus() || completer->popup()->isVisible() || std::exchange(completed_, text) == text)
                return;
            completer->setCompletionPrefix(text);
            if (completer->completionCount() > 0) completer->complete();
        });
    }
    // The dialog looks up each text typed in its field on the window's thread, and a disk that does
    // not answer would hold it there: the look-up is made only once the text's disk has answered, and
    // meanwhile the text can be confirmed as it is.
    if (field && disconnect(field, SIGNAL(textChanged(QString)), this, nullptr))
        connect(field, &QLineEdit::textChanged, this, [this](const QString& text) {
            if (const QString path = PathOf(text); path.isEmpty() || MayLookUp(path)) {
                QMetaObject::invokeMethod(this, "_q_autoCompleteFileName", Q_ARG(QString, text));
                QMetaObject::invokeMethod(this, "_q_updateOkButton");
            } else if (auto* box = findChild<QDialogButtonBox*>()) {
                for (QAbstractButton* button : box->buttons())
                    if (box->buttonRole(button) == QDialogButtonBox::AcceptRole) button->setEnabled(true);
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

QString GuardedFileDialog::Typed() const {
    const auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    return field ? field->text() : QString();
}

QString GuardedFileDialog::PathOf(QString typed) const {
    if (typed == u'~' || typed.startsWith(QStringLiteral("~/"))) typed = QDir::homePath() + typed.mid(1);
    if (typed.isEmpty() || typed.startsWith(u'~')) return QString();
    QString path = directory().absoluteFilePath(typed);
    while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
    return path;
}

bool GuardedFileDialog::MayLookUp(const QString& path) const { return Answers({path}); }

void GuardedFileDialog::Listing(const QString& folder) {
    if (!folder.isEmpty() && !listed_.contains(folder)) listed_ << folder;
}

QStringList GuardedFileDialog::Listed() const {
    QStringList folders = listed_ + history();
    folders << directory().absolutePath();
    if (const QString typed = Typed(); !typed.isEmpty()) folders << directory().absoluteFilePath(typed);
    for (QString& folder : folders) folder = QDir::cleanPath(folder);
    folders.removeAll(QString());
    folders.removeDuplicates();
    return folders;
}

void GuardedFileDialog::SayUnanswered(const QString& path) {
    if (unansweredSay()) unansweredSay()(path);
    else QApplication::beep();
}

QString GuardedFileDialog::Run(GuardedFileDialog* dialog, const std::function<QString(GuardedFileDialog&)>& chosen) {
    QPointer<GuardedFileDialog> dlg = dialog;
    dlg->setWindowModality(Qt::ApplicationModal);
    const bool accepted = DesktopApplication::ExecDialog(*dlg) == QDialog::Accepted;
    if (!dlg) return QString();
    const QString result = accepted ? chosen(*dlg) : QString();
    if (QPointer<DesktopMenuItem> quit = dlg->quit_)
        QTimer::singleShot(0, quit, [quit] {
            if (quit->Enabled()) quit->Invoke();
        });
    Dispose(dlg);
    return result;
}

void GuardedFileDialog::Dispose(GuardedFileDialog* dialog) {
    const QStringList folders = dialog->Listed();
    // Leaving its folder, the dialog looks once more at what its field names, on the window's thread:
    // the text is done with, and may lead to a disk that does not answer.
    if (auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        const QSignalBlocker quiet(field);
        field->clear();
    }
    // The toolkit shows a new dialog first in the folder the last one showed, wherever that is: no folder.
    dialog->setDirectory(QString());
    if (ListingAnswered(folders)) {
        Delete(dialog);
        return;
    }
    static auto* kept = new Kept(&GuardedFileDialog::Delete);
    kept->Keep(dialog, folders);
}

void GuardedFileDialog::Delete(GuardedFileDialog* dialog) {
    Memory memory;
    delete dialog;
}
