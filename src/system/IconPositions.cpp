/*
 * Carries the icon position and icon scale metadata of a folder's entries over to the entries of
 * the same name in another folder, by running the gio command line tool. Sync lists the source
 * folder, asks `gio info` about its entries in batches, has ParseInfo pick out the placement
 * attributes, and writes each one with its own `gio set`. Run waits for each process to end, so
 * Sync blocks its caller throughout. The program name is the only shared state, and a mutex guards
 * it.
 */
#include "system/IconPositions.h"

#include "core/NativeName.h"

#include <QDir>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

extern char** environ;

namespace {

std::mutex gProgramMutex;
QString gProgram = QStringLiteral("gio");

// Gives a copy taken under the lock, so a SetProgram on another thread cannot change the string
// while Run is using it.
QString Program() {
    std::lock_guard<std::mutex> lock(gProgramMutex);
    return gProgram;
}

constexpr int kBatch = 256;  // locations per `gio info`

bool IsPlacementKey(const QString& key) {
    return key.startsWith(QLatin1String("metadata::")) &&
           (key.contains(QLatin1String("icon-position")) || key.contains(QLatin1String("icon-scale")));
}

// Starts the program with exactly these arguments (no shell) and collects its output.
// Returns the exit code, or -1 when it could not be started or did not exit normally.
int Run(const QStringList& args, QByteArray* output) {
    // storage owns the bytes argv points into: it is filled before any pointer is taken and must
    // live until the spawn call returns.
    std::vector<QByteArray> storage;
    storage.push_back(ToNative(Program()));
    for (const QString& a : args) storage.push_back(ToNative(a));
    std::vector<char*> argv;
    for (QByteArray& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of the child, except for the duplicate made on its
    // standard output.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (rc != 0) {
        ::close(pipeFds[0]);
        return -1;
    }
    char buffer[4096];
    // End of file comes only once every write end is closed, hence the parent closing its own
    // first. Reading to the end before waitpid also keeps a child with much output from blocking
    // on a full pipe.
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (output) output->append(buffer, n);
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

void IconPositions::SetProgram(const QString& program) {
    std::lock_guard<std::mutex> lock(gProgramMutex);
    gProgram = program;
}

QString IconPositions::MetadataStore() {
    // An unset or relative XDG_DATA_HOME falls back to the folder under the home directory.
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (!data.startsWith(u'/')) data = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(data) + QStringLiteral("/gvfs-metadata");
}

QStringList IconPositions::InfoArguments(const QStringList& paths) {
    // `-n` asks about a link itself rather than what it leads to, and `--` ends the options.
    QStringList args{QStringLiteral("info"), QStringLiteral("-n"), QStringLiteral("-a"), QStringLiteral("metadata::*"),
                     QStringLiteral("--")};
    args += paths;
    return args;
}

QStringList IconPositions::SetArguments(const QString& path, const QString& attribute, const QString& value) {
    return {QStringLiteral("set"), QStringLiteral("-n"), QStringLiteral("--"), path, attribute, value};
}

std::vector<IconPositions::ItemMetadata> IconPositions::ParseInfo(const QByteArray& output) {
    std::vector<ItemMetadata> items;
    bool inAttributes = false;
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("uri: ")) {
            ItemMetadata item;
            const QByteArray uri = line.mid(5).trimmed();
            // The URI is percent-encoded, so it carries any name exactly.
            if (uri.startsWith("file://")) item.nativePath = QByteArray::fromPercentEncoding(uri.mid(7));
            // Added even without a file path, so that the attributes that follow are not credited
            // to the previous item; Sync skips an empty path.
            items.push_back(std::move(item));
            inAttributes = false;
        } else if (line.startsWith("attributes:")) {
            inAttributes = true;
        } else if (inAttributes && line.startsWith("  ") && !items.empty()) {
            const QByteArray body = line.mid(2);
            // The space matters, as keys contain "::" themselves:
            // "metadata::nautilus-icon-position: 64,128" splits at 32, giving the value "64,128".
            const qsizetype sep = body.indexOf(": ");
            if (sep <= 0) continue;
            const QString key = QString::fromUtf8(body.left(sep));
            const QString value = QString::fromUtf8(body.mid(sep + 2));
            // Lists and escaped bytes would not survive a plain string write.
            if (!IsPlacementKey(key) || value.isEmpty() || value.startsWith(u'[') || value.contains(u'\\')) continue;
            items.back().attributes.push_back({key, value});
        } else if (!line.startsWith("  ")) {
            inAttributes = false;
        }
    }
    return items;
}

// Returns true on every path, so the result does not tell whether anything was copied.
bool IconPositions::Sync(const QString& sourceFolder, const QString& targetFolder, const QString& toolbarChoice) {
    Q_UNUSED(toolbarChoice);
    const QString source = QDir::cleanPath(sourceFolder);
    const QString target = QDir::cleanPath(targetFolder);
    // Absolute paths only: gio would read "name:rest" as a URI.
    if (!source.startsWith(u'/') || !target.startsWith(u'/')) return true;
    struct stat st;
    // Without a metadata store there is nothing to read, and no process is started.
    if (::stat(ToNative(MetadataStore()).constData(), &st) != 0) return true;

    DIR* dir = ::opendir(ToNative(source).constData());
    if (!dir) return true;
    std::vector<QByteArray> names;
    while (dirent* d = ::readdir(dir)) {
        const QByteArray name(d->d_name);
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);

    const QByteArray nativeSource = ToNative(source) + '/';
    const QByteArray nativeTarget = ToNative(target) + '/';
    // Bounds each command line: 600 names make batches of 256, 256 and 88.
    for (size_t start = 0; start < names.size(); start += kBatch) {
        QStringList paths;
        for (size_t i = start; i < names.size() && i < start + kBatch; ++i) paths.append(FromNative(nativeSource + names[i]));
        QByteArray output;
        // Only a negative code ends the work; after a nonzero exit, whatever was printed is still
        // used.
        if (Run(InfoArguments(paths), &output) < 0) return true;  // no gio
        for (const ItemMetadata& item : ParseInfo(output)) {
            if (item.attributes.empty() || !item.nativePath.startsWith(nativeSource)) continue;
            const QByteArray name = item.nativePath.mid(nativeSource.size());
            if (name.isEmpty() || name.contains('/')) continue;
            const QByteArray targetChild = nativeTarget + name;
            // lstat lets a dangling link count as present; names absent from the target are
            // skipped.
            if (::lstat(targetChild.constData(), &st) != 0) continue;
            for (const Attribute& a : item.attributes) Run(SetArguments(FromNative(targetChild), a.key, a.value), nullptr);
        }
    }
    return true;
}
