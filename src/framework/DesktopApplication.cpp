/*
 * Keeps the application-wide state behind static methods: the window list, the menu handlers, the
 * menu bar and the stack of open dialogs. Windows enter the list at the front and move there when
 * raised, and Quit walks it in that order. Modal dialogs pass through ExecDialog, which lets
 * CancelDialogs close those open and refuse later ones. The constructor also loads Qt's own
 * translations, and notify catches what event handlers throw.
 */
#include "framework/DesktopApplication.h"

#include "framework/DesktopMenuBar.h"
#include "framework/DesktopWindow.h"
#include "core/LocalizedStrings.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHash>
#include <QLibraryInfo>
#include <QTranslator>
#include <QPointer>
#include <algorithm>
#include <vector>

namespace {
// Built on first use, so it is ready whatever the order of static initialisation and without an
// application object.
std::vector<DesktopWindow*>& windows() {
    static std::vector<DesktopWindow*> list;
    return list;
}
QHash<QString, std::function<bool()>>& handlers() {
    static QHash<QString, std::function<bool()>> map;
    return map;
}
// The dialogs in their modal loops, innermost last.
std::vector<QPointer<QDialog>>& openDialogs() {
    // Guarded pointers, so a dialog destroyed while listed reads as null.
    static std::vector<QPointer<QDialog>> list;
    return list;
}
// Never reset: once set, ExecDialog shows nothing more.
bool dialogsCancelled = false;
QPointer<DesktopMenuBar>& appMenuBar() {
    static QPointer<DesktopMenuBar> bar;
    return bar;
}
// The file dialog's type column asks for its texts under a context that some of the toolkit's
// translation files (the French one) do not hold yet; they hold the same texts under the file
// dialog's context.
class FileTypeTexts : public QTranslator {
public:
    FileTypeTexts(const QTranslator* toolkit, QObject* parent) : QTranslator(parent), toolkit_(toolkit) {}
    QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override {
        // An empty result makes Qt ask the next translator, so this one steps in only where the
        // toolkit's file has no text of its own.
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0 ||
            !toolkit_->translate(context, sourceText, disambiguation, n).isEmpty())
            return QString();
        return toolkit_->translate("QFileDialog", sourceText, disambiguation, n);
    }
    // No file is loaded into this translator, so the base class would report it as empty.
    bool isEmpty() const override { return false; }

private:
    const QTranslator* toolkit_;
};
}  // namespace

Event<void()> DesktopApplication::MenuBarSelected;
Event<void(DesktopWindow*)> DesktopApplication::WindowOpened;
Event<void(DesktopWindow*)> DesktopApplication::WindowMapped;

DesktopApplication::DesktopApplication(int& argc, char** argv) : QApplication(argc, argv) {
    InstallToolkitTranslation(LocalizedStrings::UserLanguage());
}

bool DesktopApplication::InstallToolkitTranslation(const QString& language) {
    static QTranslator* installed = nullptr;
    static QTranslator* fileTypes = nullptr;
    // fileTypes goes first because it holds a plain pointer to installed. The old texts are
    // removed even if the new language then fails to load.
    for (QTranslator** t : {&fileTypes, &installed}) {
        if (!*t) continue;
        QCoreApplication::removeTranslator(*t);
        delete *t;
        *t = nullptr;
    }
    if (language.isEmpty()) return false;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    fileTypes = new FileTypeTexts(translator, QCoreApplication::instance());
    // Qt asks the translator installed last first, so this one must follow the toolkit's.
    QCoreApplication::installTranslator(fileTypes);
    return true;
}

bool DesktopApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ReportUnhandledException("event delivery", &e);
    } catch (...) {
        ReportUnhandledException("event delivery", nullptr);
    }
    return false;
}

int DesktopApplication::WindowCount() { return static_cast<int>(windows().size()); }

DesktopWindow* DesktopApplication::WindowAt(int index) {
    if (index < 0 || index >= WindowCount()) return nullptr;
    return windows()[static_cast<size_t>(index)];
}

QString DesktopApplication::ExecutableFile() { return QCoreApplication::applicationFilePath(); }

DesktopMenuBar* DesktopApplication::MenuBar() { return appMenuBar().data(); }
void DesktopApplication::SetMenuBar(DesktopMenuBar* bar) { appMenuBar() = bar; }

void DesktopApplication::AddMenuHandler(const QString& itemName, std::function<bool()> handler) {
    // A second handler for the same name replaces the first.
    handlers().insert(itemName, std::move(handler));
}

std::function<bool()> DesktopApplication::MenuHandler(const QString& itemName) {
    // An unknown name gives an empty function, which must be tested before it is called.
    return handlers().value(itemName);
}

bool DesktopApplication::Quit() {
    // Closing changes the list, so a copy is walked; the guarded pointers skip windows destroyed
    // along the way.
    const std::vector<DesktopWindow*> snapshot = windows();
    std::vector<QPointer<DesktopWindow>> guarded(snapshot.begin(), snapshot.end());
    // All windows are asked before any is closed, so one refusal leaves every window open.
    for (auto& w : guarded) {
        if (w && w->CancelClosing(true)) return false;
    }
    for (auto& w : guarded) {
        if (w) w->CloseWithoutAsking();
    }
    QCoreApplication::exit(0);
    return true;
}

int DesktopApplication::ExecDialog(QDialog& dialog) {
    if (dialogsCancelled) return QDialog::Rejected;
    openDialogs().emplace_back(&dialog);
    const int result = dialog.exec();
    std::erase(openDialogs(), QPointer<QDialog>(&dialog));
    return result;
}

void DesktopApplication::CancelDialogs() {
    // Set before the rejections, so that a dialog they try to open is cancelled too.
    dialogsCancelled = true;
    // Innermost first; a copy, as a rejection may run code that changes the list.
    const std::vector<QPointer<QDialog>> open = openDialogs();
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        if (*it) (*it)->reject();
}

void DesktopApplication::RegisterWindow(DesktopWindow* w) {
    auto& list = windows();
    // A new window starts as the frontmost; one already listed keeps its place.
    if (std::find(list.begin(), list.end(), w) == list.end()) list.insert(list.begin(), w);
}

void DesktopApplication::UnregisterWindow(DesktopWindow* w) {
    auto& list = windows();
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
}

void DesktopApplication::BringToFront(DesktopWindow* w) {
    auto& list = windows();
    auto it = std::find(list.begin(), list.end(), w);
    if (it == list.end()) return;
    // Moves only this window and keeps the order of the others: raising C in A, B, C gives C, A,
    // B.
    std::rotate(list.begin(), it, it + 1);
}
