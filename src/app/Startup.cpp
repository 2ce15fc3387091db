#include "app/Startup.h"

#include "app/App.h"
#include "app/DocumentForwarder.h"
#include "app/FileManager.h"
#include "app/Windows.h"
#include "framework/DesktopWindow.h"
#include "framework/FileChooser.h"
#include "helpers/FnctsPaths.h"
#include "helpers/FnctsVolumes.h"
#include "system/DiskQuery.h"
#include "system/MountTable.h"
#include "texts/Localisation.h"
#include "core/MainThread.h"
#include "helpers/FnctsWindows.h"
#include "framework/MessageBox.h"
#include "core/Exceptions.h"
#include "core/FolderItem.h"
#include "core/LocalizedStrings.h"
#include "core/MainHeap.h"
#include "core/NativeName.h"
#include "core/ProcessorSpread.h"
#include "core/QuitSignals.h"
#include "texts/BundleResources.h"
#include "texts/FileTypes.h"
#include "texts/MenuBar1.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <memory>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

// A walk holds a folder open per level (a copy two), down to FolderItem::MaximumDepth levels:
// the usual soft limit of 1024 open files would cut deep trees short. Nothing here uses select().
void RaiseOpenFileLimit() {
    struct rlimit lim;
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return;
    const rlim_t wanted = rlim_t(4 * FolderItem::MaximumDepth + 1024);
    if (lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < wanted) {
        lim.rlim_cur = lim.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, lim.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &lim);
    }
}

// The toolkit cuts every fill taller than about a hundred lines (a window's background, a list's
// viewport) into slices for its global thread pool and waits for them all. At the sizes of these
// windows, making and waking a pool's worth of threads costs the main thread more than the fill:
// each window's first paint took ~2 ms longer on a virtual machine. With one pooled thread a fill
// is one hand-over; nothing of the program's own runs on that pool.
void KeepToolkitFillsOnOneThread() { QThreadPool::globalInstance()->setMaxThreadCount(1); }

// Created once, never freed: the application object lives until the process ends.
App* g_instance = nullptr;

// One message for an exception nobody handled; never two on screen at once.
void showUnhandled(const char* where, const std::exception* e) {
    QString text = QStringLiteral("An exception was not handled (") + QString::fromLatin1(where) + QStringLiteral(").");
    if (const auto* re = dynamic_cast<const RuntimeException*>(e)) {
        text += QStringLiteral("\n") + re->Message();
        if (re->ErrorNumber() != 0) text += QStringLiteral(" (") + QString::number(re->ErrorNumber()) + QStringLiteral(")");
    } else if (e) {
        text += QStringLiteral("\n") + QString::fromLocal8Bit(e->what());
    }
    const auto show = [text] {
        static bool showing = false;
        if (showing) return;
        showing = true;
        MessageBox(text);
        showing = false;
    };
    if (IsMainThread()) {
        show();
    } else {
        PostToMainThread(show);
    }
}

// An argument as an absolute native path: the running instance has its own working folder.
QByteArray absoluteArgument(const char* arg) {
    QByteArray path(arg);
    if (path.startsWith('/')) return path;
    QByteArray cwd(4096, '\0');
    while (getcwd(cwd.data(), static_cast<size_t>(cwd.size())) == nullptr) {
        if (errno != ERANGE) return path;
        cwd.resize(cwd.size() * 2);
    }
    cwd.truncate(static_cast<qsizetype>(qstrlen(cwd.constData())));
    if (!cwd.endsWith('/')) cwd.append('/');
    return cwd + path;
}

// The font configuration takes milliseconds to read, and the main window's first font waits for it:
// it is read on a thread of its own meanwhile. Qt then finds it read (read by both at once, it
// would only be read twice: the main thread waits for it before the first window is made). When
// the application object exists by then, the same thread goes on to fill Qt's font database (the
// list of the system's fonts, shared and guarded by Qt), which the first font would otherwise
// fill on the main thread while the window is being made.
class FontConfigurationReader {
public:
    FontConfigurationReader() {
        using Init = int (*)();
        const auto init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit"));
        if (!init) return;
        try {
            // Started beside the main thread, not in its way.
            thread_ = ProcessorSpread::Spawn([this, init] {
                init();
                read_.store(true, std::memory_order_release);
                read_.notify_all();
                if (applicationMade_.load(std::memory_order_acquire)) QFontDatabase::families();
            });
        } catch (const std::system_error&) {
            // No thread to spare: Qt reads it when the first font is needed.
        }
    }
    ~FontConfigurationReader() {
        if (thread_.joinable()) thread_.join();
    }
    FontConfigurationReader(const FontConfigurationReader&) = delete;
    FontConfigurationReader& operator=(const FontConfigurationReader&) = delete;

    // Called once the application object exists.
    void ApplicationMade() { applicationMade_.store(true, std::memory_order_release); }
    bool Reading() const { return thread_.joinable() && !read_.load(std::memory_order_acquire); }
    void AwaitRead() const {
        if (thread_.joinable()) read_.wait(false, std::memory_order_acquire);
    }

private:
    std::atomic<bool> read_{false};
    std::atomic<bool> applicationMade_{false};
    std::thread thread_;
};

// The dialogs' words in the interface's language, and what they tell of a disk: its name read from the
// mount table alone, never asked of the disk.
void SetDialogWords() {
    using Word = FileChooser::Word;
    FileChooser::Words words;
    words.word = [](Word word) {
        switch (word) {
        case Word::Choose: return Localisation::Dlg_Choisir();
        case Word::Save: return Localisation::Dlg_Enregistrer();
        case Word::Cancel: return Localisation::Dlg_Annuler();
        case Word::Up: return Localisation::Dlg_Haut();
        case Word::Back: return Localisation::Dlg_Retour();
        case Word::NewFolder: return Localisation::Dlg_NouvDoss();
        case Word::NewFolderName: return Localisation::Dlg_NomNouvDoss();
        case Word::Name: return Localisation::Dlg_ColNom();
        case Word::Size: return Localisation::Dlg_ColTaille();
        case Word::Modified: return Localisation::Dlg_ColModif();
        case Word::FolderField: return Localisation::Dlg_ChampDoss();
        case Word::NameField: return Localisation::Dlg_ChampNom();
        case Word::Places: return Localisation::Dlg_Emplacements();
        case Word::Disks: return Localisation::Dlg_Disques();
        case Word::Recent: return Localisation::Dlg_Recents();
        case Word::Home: return Localisation::Dlg_DossPerso();
        case Word::OnlyFolders: return Localisation::Txt_SelectQueDoss();
        case Word::NotFound: return Localisation::Dlg_Introuvable();
        case Word::Replace: return Localisation::Dlg_Remplacer();
        case Word::ReplaceQuestion: return Localisation::Dlg_RemplacerQuestion();
        case Word::Unreadable: return Localisation::Dlg_Illisible();
        case Word::NotMade: return Localisation::Dlg_PasCree();
        case Word::CauseNotFound: return Localisation::Dlg_ErrIntrouvable();
        case Word::CauseDenied: return Localisation::Dlg_ErrRefuse();
        case Word::CauseNotFolder: return Localisation::Dlg_ErrPasDoss();
        case Word::CauseReadOnly: return Localisation::Dlg_ErrLectureSeule();
        case Word::CauseFull: return Localisation::Dlg_ErrPlein();
        case Word::CauseIO: return Localisation::Dlg_ErrES();
        case Word::CauseOther: return Localisation::Dlg_ErrAutre();
        case Word::BadName: return Localisation::Dlg_NomInvalide();
        case Word::NotAFolder: return Localisation::Dlg_PasUnDossier();
        case Word::OneByte: return Localisation::Dlg_UnOctet();
        }
        return QString();
    };
    words.waiting = [](const QString& path) {
        return Localisation::Insert(Localisation::Txt_DisqueAttendu(), {Fncts::DiskNameOf_f(path)});
    };
    words.silent = [](const QString& path) {
        return Localisation::Insert(Localisation::Txt_DisqueMuet(), {Fncts::DiskNameOf_f(path)});
    };
    words.disks = [] {
        std::vector<FileChooser::Place> disks;
        for (const Volume& v : Fncts::CurrentVolumes()) disks.push_back({v.name, v.path});
        return disks;
    };
    words.mountsIn = [](const QString& folder) {
        QStringList names;
        const MountTable table = MountTable::Current();
        for (const MountEntry& e : table.Entries())
            if (e.mountPoint != folder && QFileInfo(e.mountPoint).path() == folder) names << QFileInfo(e.mountPoint).fileName();
        return names;
    };
    words.mounts = [] {
        // The kinds of disk that cannot hold a link: a name on one is never a link.
        static const QStringList linkless{QStringLiteral("vfat"), QStringLiteral("msdos"), QStringLiteral("exfat"),
                                          QStringLiteral("fuse.fusefat"), QStringLiteral("fuse.exfat"),
                                          QStringLiteral("fuse.exfat-fuse")};
        std::vector<FolderListing::Mount> mounts;
        const MountTable table = MountTable::Current();
        for (const MountEntry& e : table.Entries()) mounts.push_back({e.mountPoint, linkless.contains(e.fsType)});
        return mounts;
    };
    FileChooser::SetWords(std::move(words));
    FileChooser::SetDeadline(DiskQuery::Deadline());
}

}  // namespace

namespace Startup {

const QStringList& HandledMenuItems() {
    static const QStringList names = {
        QStringLiteral("AppleApropos"),   QStringLiteral("AideAide"),        QStringLiteral("AppleVMaJ"),
        QStringLiteral("FichierChDossC"), QStringLiteral("FichierChDossS"),  QStringLiteral("FichierStop"),
        QStringLiteral("FichierSynchro"), QStringLiteral("ApplePrefs"),      QStringLiteral("WinFermer"),
        QStringLiteral("FichierBatchSync"), QStringLiteral("WinLogMenu"),    QStringLiteral("WinProgMenu"),
        QStringLiteral("WinTteFenPplan")};
    return names;
}

void _InitFileTypes() { FileTypes::_Initialize(); }

void _NewAppInstance(int& argc, char** argv) {
    if (g_instance) throw RuntimeException(QStringLiteral("The application object exists already"));
    g_instance = new App(argc, argv);
    App& a = *g_instance;
    a.Constructor();
    a.MajorVersion = 2;
    a.MinorVersion = 5;
    a.BugVersion = 6;
    a.NonReleaseVersion = 0;
    a.StageCode = 3;
    a.Copyright = QStringLiteral("© 2025 Velutra");  // a name only: the rest of the line is translated
    a.Version = QStringLiteral("2.5.6");
    a.Description = QStringLiteral("Velutra");
    QCoreApplication::setApplicationName(QStringLiteral("Velutra"));
    QCoreApplication::setApplicationVersion(a.Version);
    QGuiApplication::setDesktopFileName(QStringLiteral("velutra"));
    DesktopApplication::SetMenuBar(MenuBar1());
    SetDialogWords();
    // In whatever order its windows open, their title bars stay in view, once the window manager
    // has stacked each too.
    const auto stack = [](DesktopWindow* w) {
        if (w->Type() == DesktopWindow::Types::Document) Fncts::Empiler();
    };
    DesktopApplication::WindowOpened = stack;
    DesktopApplication::WindowMapped = stack;
}

void _ApplicationAddMenuHandlers() {
    using Handler = bool (App::*)();
    const Handler handlers[] = {&App::_AppleApropos_Action,   &App::_AideAide_Action,       &App::_AppleVMaJ_Action,
                                &App::_FichierChDossC_Action, &App::_FichierChDossS_Action, &App::_FichierStop_Action,
                                &App::_FichierSynchro_Action, &App::_ApplePrefs_Action,     &App::_WinFermer_Action,
                                &App::_FichierBatchSync_Action, &App::_WinLogMenu_Action,   &App::_WinProgMenu_Action,
                                &App::_WinTteFenPplan_Action};
    const QStringList& names = HandledMenuItems();
    for (int i = 0; i < names.size(); ++i) {
        const Handler h = handlers[i];
        DesktopApplication::AddMenuHandler(names.at(i), [h] { return (app().*h)(); });
    }
}

void _EarlyStartup(int& argc, char** argv) {
    // High-resolution scaling and the system's light or dark palette are Qt 6's defaults.
    RaiseOpenFileLimit();
    _InitFileTypes();
    _NewAppInstance(argc, argv);
    _ApplicationAddMenuHandlers();
}

void _MakeDefaultView() { AppWindows().WinMain(); }

void _LateStartup() { _MakeDefaultView(); }

void Exit(int code) {
    // A start-up that failed after the quit's save began still lets its files reach the disk.
    if (g_instance) g_instance->PrefsFinish();
    std::fflush(nullptr);
    ::_exit(code);
}

QString MissingResources() {
    // Every text comes from the translations: without them each would show its default's mark.
    if (QFileInfo(LocalizedStrings::ResourcesFolder() + QStringLiteral("/translations/en.txt")).isFile()) return {};
    return QStringLiteral("Velutra cannot find its resources (translations, pictures and sounds). It looked in:\n") +
           LocalizedStrings::ResourcesFolderCandidates().join(u'\n') +
           QStringLiteral("\nBuild the target \"velutra\" again, or install it again.");
}

int _Main(int argc, char** argv, const Options& options) {
    MainHeap::SetAside();
    KeepToolkitFillsOnOneThread();
    SetUnhandledExceptionHandler(showUnhandled);
    FontConfigurationReader fontConfiguration;
    try {
        _EarlyStartup(argc, argv);
        fontConfiguration.ApplicationMade();
        if (options.requireResources) {
            if (const QString missing = MissingResources(); !missing.isEmpty()) {
                std::fprintf(stderr, "%s\n", qPrintable(missing));
                // A check of an installed copy has nobody to answer a message.
                if (!options.quitWhenStarted) MessageBox(missing);
                return 1;
            }
        }
        std::function<void()> onEventLoop = options.onEventLoop;
        if (options.quitWhenStarted) {
            AppWindows().ShowModalWinInfos = [] {};
            onEventLoop = [] {
                auto* started = new QTimer(&app());
                QObject::connect(started, &QTimer::timeout, started, [started] {
                    if (!app().DemarrageFini) return;
                    started->stop();
                    DesktopApplication::Quit();
                });
                started->start(0);
            };
        }

        // The arguments Qt left are the items opened with the application.
        QList<QByteArray> items;
        for (int i = 1; i < argc; ++i) items.append(absoluteArgument(argv[i]));

        auto forwarder = std::make_unique<DocumentForwarder>(
            options.socketName.isEmpty() ? DocumentForwarder::DefaultSocketName() : options.socketName);
        if (forwarder->Forward(items)) return 0;
        forwarder->Listen();
        // The session's end (or a kill, a terminal's Ctrl+C) quits as the Quit command does.
        QuitSignals::Install([] { AppWindows().QuitOnSignal(); });
        forwarder->PathReceived = [](const QString& path) { app().Event_DocumentOpened(FolderItem(path)); };
        // A second start means the user looks for the program: its main window comes forward.
        forwarder->LaunchReceived = [] {
            if (DesktopWindow* w = AppWindows().WinMain()) w->Show();
        };

        // The wait for the font configuration decodes the pictures the first paint will need.
        ReadStatusPictures([&fontConfiguration] { return fontConfiguration.Reading(); });
        fontConfiguration.AwaitRead();
        app().Event_Opening();
        _LateStartup();
        for (const QByteArray& item : items) app().Event_DocumentOpened(FolderItem::FromNativeBytes(item));

        if (onEventLoop) QTimer::singleShot(0, &app(), onEventLoop);
        const int code = App::exec();
        forwarder.reset();
        // The quit's save reached the disk while the windows closed; its failure is still told.
        app().PrefsFinish();
        return code;
    } catch (const std::exception& e) {
        ReportUnhandledException("start-up", &e);
    } catch (...) {
        ReportUnhandledException("start-up", nullptr);
    }
    return 1;
}

}  // namespace Startup
