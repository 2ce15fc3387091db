#include "framework/FolderListing.h"

#include "core/MainThread.h"
#include "core/NativeName.h"

#include <QDir>
#include <QObject>
#include <QPointer>

#include <cerrno>
#include <climits>
#include <deque>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include <dirent.h>
#include <pthread.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FolderListing {

namespace {

// Runs `work` on a thread of its own, never joined. Where no thread can be had, the question is
// answered as an error rather than asked on the window's thread.
bool Detached(std::function<void()> work) {
    try {
        std::thread([work = std::move(work)] {
            // Named, so that a look at the process shows which of its threads a disk holds.
            ::pthread_setname_np(::pthread_self(), "FolderListing");
            work();
        }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

Entry::Kind KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return Entry::Kind::Folder;
    if (S_ISREG(mode)) return Entry::Kind::File;
    if (S_ISLNK(mode)) return Entry::Kind::Link;
    return Entry::Kind::Other;
}

Listing ListNow(const QString& folder, const QStringList& mounts, const std::function<void(const QString&)>& asking) {
    Listing listing;
    listing.folder = folder;
    const int fd = ::open(ToNative(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        listing.error = errno;
        return listing;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        listing.error = errno;
        ::close(fd);
        return listing;
    }
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(dir);
        if (!e) {
            listing.error = errno;
            break;
        }
        if (e->d_name[0] == '.' && (e->d_name[1] == '\0' || (e->d_name[1] == '.' && e->d_name[2] == '\0'))) continue;
        Entry entry;
        entry.name = FromNative(QByteArray(e->d_name));
        if (mounts.contains(entry.name)) asking((folder == QLatin1String("/") ? QString() : folder) + u'/' + entry.name);
        struct stat st;
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            entry.kind = KindOf(st.st_mode);
            entry.size = st.st_size;
            entry.modified = st.st_mtim.tv_sec;
        }
        listing.entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    if (listing.error != 0) listing.entries.clear();
    return listing;
}

QString Joined(const std::deque<QByteArray>& names) {
    QByteArray path;
    for (const QByteArray& name : names) path += '/' + name;
    return path.isEmpty() ? QStringLiteral("/") : FromNative(path);
}

// Where the walk will lead, told from the text alone: `real` holds no link, `rest` is not read yet.
// Each unread name is taken as what its text says only while it cannot be a link (a mount point, or
// a name on a disk that holds no link); past the first that could be, a ".." is unknowable.
QString SureEnd(std::deque<QByteArray> real, const std::deque<QByteArray>& rest, const std::vector<Mount>& mounts) {
    const auto linkless = [&mounts](const QString& path, const QString& parent) {
        const Mount* best = nullptr;
        for (const Mount& m : mounts) {
            if (m.point == path) return true;
            const bool holds = m.point == QLatin1String("/") || parent == m.point || parent.startsWith(m.point + u'/');
            if (holds && (!best || m.point.size() > best->point.size())) best = &m;
        }
        return best && best->linkless;
    };
    bool maybeLink = false;
    for (const QByteArray& name : rest) {
        if (name.isEmpty() || name == ".") continue;
        if (name == "..") {
            if (maybeLink) return QString();
            if (!real.empty()) real.pop_back();
            continue;
        }
        const QString parent = Joined(real);
        real.push_back(name);
        if (!maybeLink) maybeLink = !linkless(Joined(real), parent);
    }
    return Joined(real);
}

// Hands `answer` to the main thread, where it runs only while the dialog that asked is there. It is
// posted to the application, never to the dialog: the main thread may delete the dialog at any
// moment, and no other thread may name it.
template <class Answer>
void AnswerTo(const QPointer<QObject>& ctx, Answer answer) {
    PostToMainThread([ctx, answer = std::move(answer)] {
        if (ctx) answer();
    });
}

}  // namespace

void List(const QString& folder, const QStringList& mounts, QObject* context, std::function<void(const QString&)> asking,
          std::function<void(const Listing&)> done) {
    QPointer<QObject> ctx(context);
    const auto work = [folder, mounts, ctx, asking, done] {
        const auto tell = [&](const QString& at) {
            if (asking) AnswerTo(ctx, [asking, at] { asking(at); });
        };
        auto listing = std::make_shared<Listing>(ListNow(folder, mounts, tell));
        AnswerTo(ctx, [listing, done] { done(*listing); });
    };
    if (!Detached(work)) {
        Listing failed;
        failed.folder = folder;
        failed.error = EAGAIN;
        AnswerTo(ctx, [failed, done] { done(failed); });
    }
}

void Resolve(const QString& path, const std::vector<Mount>& mounts, QObject* context,
             std::function<void(const QString&, const QString&)> asking, std::function<void(const Reached&)> done) {
    QPointer<QObject> ctx(context);
    const auto work = [path, mounts, ctx, asking, done] {
        const auto tell = [&](const QString& at, const QString& likely) {
            AnswerTo(ctx, [asking, at, likely] { asking(at, likely); });
        };
        Reached reached;
        std::deque<QByteArray> todo;
        for (const QByteArray& name : ToNative(path).split('/')) todo.push_back(name);
        std::deque<QByteArray> walked;  // real names from the root, no link among them
        int links = 0;
        const auto rest = [&todo] {
            QByteArray text;
            for (const QByteArray& name : todo) text += '/' + name;
            return text;
        };
        for (;;) {
            while (!todo.empty() && (todo.front().isEmpty() || todo.front() == ".")) todo.pop_front();
            if (todo.empty()) break;
            QByteArray name = todo.front();
            todo.pop_front();
            if (name == "..") {
                // What is walked holds no link: stepping back is taking its last name off, as the kernel
                // steps back from where a link led.
                if (!walked.empty()) walked.pop_back();
                continue;
            }
            std::deque<QByteArray> unread = todo;
            unread.push_front(name);
            const QString sure = SureEnd(walked, unread, mounts);
            walked.push_back(name);
            const QString at = Joined(walked);
            tell(at, sure);
            struct stat st;
            if (::lstat(ToNative(at).constData(), &st) != 0) {
                reached.error = errno;
                bool last = true;
                for (const QByteArray& more : todo) last = last && (more.isEmpty() || more == ".");
                reached.parentFound = last && reached.error == ENOENT;
                reached.path = QDir::cleanPath(at + FromNative(rest()));
                AnswerTo(ctx, [done, reached] { done(reached); });
                return;
            }
            if (S_ISLNK(st.st_mode)) {
                QByteArray target(PATH_MAX, '\0');
                const ssize_t n = ::readlink(ToNative(at).constData(), target.data(), target.size());
                walked.pop_back();
                if (n <= 0 || n >= target.size() || ++links > 40) {
                    reached.error = n <= 0 ? errno : ELOOP;
                    reached.path = QDir::cleanPath(at + FromNative(rest()));
                    AnswerTo(ctx, [done, reached] { done(reached); });
                    return;
                }
                target.truncate(n);
                if (target.startsWith('/')) walked.clear();
                const QList<QByteArray> names = target.split('/');
                for (auto it = names.rbegin(); it != names.rend(); ++it) todo.push_front(*it);
                continue;
            }
            bool more = false;
            for (const QByteArray& next : todo) more = more || !(next.isEmpty() || next == ".");
            if (more && !S_ISDIR(st.st_mode)) {
                reached.error = ENOTDIR;
                reached.path = QDir::cleanPath(at + FromNative(rest()));
                AnswerTo(ctx, [done, reached] { done(reached); });
                return;
            }
            reached.folder = S_ISDIR(st.st_mode);
        }
        reached.path = Joined(walked);
        reached.exists = true;
        if (walked.empty()) reached.folder = true;
        AnswerTo(ctx, [done, reached] { done(reached); });
    };
    if (!Detached(work)) {
        Reached failed;
        failed.path = path;
        failed.error = EAGAIN;
        AnswerTo(ctx, [done, failed] { done(failed); });
    }
}

void MakeFolder(const QString& parent, const QString& name, QObject* context,
                std::function<void(const QString&, int)> done) {
    QPointer<QObject> ctx(context);
    const auto work = [parent, name, ctx, done] {
        QString made;
        int error = 0;
        for (int n = 1; n < 1000; ++n) {
            const QString candidate = parent + u'/' + (n == 1 ? name : name + u' ' + QString::number(n));
            if (::mkdir(ToNative(candidate).constData(), 0777) == 0) {
                made = candidate;
                error = 0;
                break;
            }
            error = errno;
            if (error != EEXIST) break;
        }
        AnswerTo(ctx, [done, made, error] { done(made, error); });
    };
    if (!Detached(work)) AnswerTo(ctx, [done] { done(QString(), EAGAIN); });
}

QString Absolute(const QString& typed, const QString& folder) {
    QString text = typed;
    if (text == u'~' || text.startsWith(QStringLiteral("~/"))) text = QDir::homePath() + text.mid(1);
    if (text.isEmpty() || text.startsWith(u'~')) return QString();
    if (!text.startsWith(u'/')) text = (folder == QLatin1String("/") ? QString() : folder) + u'/' + text;
    // Repeated and final separators are nothing to the kernel; ".." is its to resolve.
    QString path;
    for (const QString& name : text.split(u'/', Qt::SkipEmptyParts))
        if (name != QLatin1String(".")) path += u'/' + name;
    return path.isEmpty() ? QStringLiteral("/") : path;
}

}  // namespace FolderListing
