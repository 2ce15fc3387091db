// The program as its own main starts it, for the tests that drive it through a real X server by
// keyboard and mouse. It says on its standard output what they wait for: "ready" once started,
// each window that becomes active ("active " and its class's type name, "FileChooser" for the
// file dialogs), each message it would show ("dialog: " and the text, answered at once), and the
// side's folder after each folder choice ("source " or "target " and the path). A line "where log"
// (or "regl", "batch") on its standard input is answered with the screen point of that toggle of
// the main window ("at X Y"), "where main" with a point of the main window's background, "where
// choose" with the point of the open folder dialog's button that chooses, "where list" with "list
// open " or "list closed " and the dialog's field as it stands (the field's completion list).
#include "app/App.h"
#include "app/Startup.h"
#include "app/Windows.h"
#include "common/TestSupport.h"
#include "config/WinMain.h"
#include "core/FolderItem.h"
#include "core/LocalizedStrings.h"
#include "framework/DesktopSegmentedButton.h"
#include "framework/FileChooser.h"
#include "framework/MessageBox.h"
#include "framework/MessageDialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QListWidget>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <cstring>
#include <string>
#include <typeinfo>
#include <unistd.h>

namespace {

void Say(const std::string& text) {
    const std::string line = text + "\n";
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, line.data(), line.size());
}

class Activations : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* w = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::WindowActivate && w && w->isWindow())
            Say(std::string("active ") + (qobject_cast<FileChooser*>(w) ? "FileChooser" : typeid(*w).name()));
        // Qt's own messages (a replace question) are told and answered as the program's are.
        if (auto* box = qobject_cast<QMessageBox*>(watched); box && event->type() == QEvent::Show) {
            Say("dialog: " + box->text().replace(u'\n', u' ').toStdString());
            QMetaObject::invokeMethod(box, &QDialog::reject, Qt::QueuedConnection);
        }
        return false;
    }
};

// Answers "where <toggle>" lines.
void AnswerQueries() {
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, [notifier] {
        static std::string pending;
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            notifier->setEnabled(false);
            return;
        }
        pending.append(buf, size_t(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            const std::string line = pending.substr(0, end);
            class WinMain& w = *WinMain();
            auto* dialog = qobject_cast<FileChooser*>(QApplication::activeModalWidget());
            if (line == "where list") {
                const auto* field = dialog ? dialog->Field() : nullptr;
                const bool open = dialog && dialog->Offers()->isVisible();
                Say(std::string(open ? "list open " : "list closed ") + (field ? field->text().toStdString() : ""));
                continue;
            }
            QWidget* target = line == "where log"      ? w.SegButtAffLog
                              : line == "where regl"   ? w.SegButtAffRegl
                              : line == "where batch"  ? w.SegButtAffBatch
                              : line == "where main"   ? w.Content()
                              : line == "where choose" ? (dialog ? dialog->findChild<QPushButton*>(QStringLiteral("accept")) : nullptr)
                                                       : nullptr;
            if (!target) continue;
            // The main window's own point is a spot of its background, above its controls.
            const QPoint at = target->mapToGlobal(target == w.Content() ? QPoint(4, 4) : target->rect().center());
            Say("at " + std::to_string(at.x()) + " " + std::to_string(at.y()));
        }
    });
}

}  // namespace

int main(int argc, char** argv) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) std::signal(sig, SIG_DFL);
    LocalizedStrings::SetDefaultsOnly(true);
    AppWindows().ShowModalWinInfos = [] {};
    SetMessageBoxTestResponder([](const QString& text) { Say("dialog: " + text.toStdString()); });
    MessageDialog::SetTestResponder([](const MessageDialog& d) {
        Say("dialog: " + d.Message().toStdString());
        return 0;
    });
    Startup::Options options;
    options.socketName = QStringLiteral("velutra-dialog-child-%1").arg(getpid());
    options.onEventLoop = [] {
        testsupport::waitFor([] { return app().DemarrageFini; });
        qApp->installEventFilter(new Activations(qApp));
        auto& links = AppWindows();
        links.ActButtSource = [choose = links.ActButtSource](const FolderItem& item) {
            choose(item);
            Say("source " + WinMain()->DossierSource.NativePath().toStdString());
        };
        links.ActButtCible = [choose = links.ActButtCible](const FolderItem& item) {
            choose(item);
            Say("target " + WinMain()->DossierCible.NativePath().toStdString());
        };
        AnswerQueries();
        Say("ready");
        if (QWidget* active = QApplication::activeWindow()) Say(std::string("active ") + typeid(*active).name());
    };
    Startup::Exit(Startup::_Main(argc, argv, options));
}
