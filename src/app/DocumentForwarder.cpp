#include "app/DocumentForwarder.h"

#include "core/NativeName.h"
#include "core/ProcessorSpread.h"
#include "core/RenameNoReplace.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A path longer than this is not a path: the connection is dropped.
constexpr quint32 kMaxPathBytes = 1u << 20;

// The place a local server of that name has always used: the temporary folder, unless the
// name is itself an absolute path.
QByteArray socketPath(const QString& name) {
    return QFile::encodeName(name.startsWith(u'/') ? name : QDir::tempPath() + u'/' + name);
}

bool fillAddress(sockaddr_un& address, const QByteArray& path) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || path.contains('\0') || static_cast<size_t>(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    return true;
}

// 0, or -1 with errno.
int connectSocket(int fd, const sockaddr_un& address) {
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

int connectTo(const sockaddr_un& address, int flags) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
    if (fd < 0) return -1;
    if (connectSocket(fd, address) == 0) return fd;
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
}

// The other end runs as this user (the credentials it had when it connected or listened).
bool peerIsOwner(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && length == sizeof credentials &&
           credentials.uid == ::geteuid();
}

bool sendAll(int fd, const QByteArray& data) {
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.constData() + done, static_cast<size_t>(data.size() - done), MSG_NOSIGNAL);
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno != EINTR) {
            return false;  // EAGAIN: the listener took nothing within the time-out
        }
    }
    return true;
}

// A socket of this user that nobody listens on any more (connecting is refused).
bool isStaleSocket(const QByteArray& path, const sockaddr_un& address) {
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) return false;
    const int fd = connectTo(address, SOCK_NONBLOCK);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return errno == ECONNREFUSED;
}

}  // namespace

struct DocumentForwarder::Connection {
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
    QByteArray buffer;
};

DocumentForwarder::DocumentForwarder(const QString& socketName, QObject* parent)
    : QObject(parent), socketName_(socketName) {}

DocumentForwarder::~DocumentForwarder() {
    if (removal_.joinable()) removal_.join();
    while (!connections_.empty()) Close(connections_.back());
    if (listenFd_ < 0) return;
    delete listenNotifier_;
    ::close(listenFd_);
    // Another instance may have taken the name since: only our own socket is removed.
    const QByteArray path = socketPath(socketName_);
    struct stat st;
    if (::lstat(path.constData(), &st) == 0 && st.st_dev == socketDevice_ && st.st_ino == socketInode_)
        ::unlink(path.constData());
}

QString DocumentForwarder::DefaultSocketName() {
    return QStringLiteral("velutra-") + QString::number(static_cast<qulonglong>(getuid()));
}

bool DocumentForwarder::Forward(const QList<QByteArray>& nativePaths, int timeoutMs) {
    sockaddr_un address;
    if (!fillAddress(address, socketPath(socketName_))) return false;
    QByteArray data;
    for (const QByteArray& p : nativePaths) {
        char len[4];
        qToBigEndian<quint32>(static_cast<quint32>(p.size()), len);
        data.append(len, 4).append(p);
    }
    // A blocking socket whose send time-out bounds both the wait for room in the listener's
    // queue of connections and each wait for it to read.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    timeval timeout{};
    if (timeoutMs >= 0) {
        const int ms = std::max(timeoutMs, 1);
        timeout.tv_sec = ms / 1000;
        timeout.tv_usec = (ms % 1000) * 1000;
    }
    int rc = ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (rc == 0) rc = connectSocket(fd, address);
    // A socket of another user at our name is no instance of ours: it is told nothing.
    const bool sent = rc == 0 && peerIsOwner(fd) && sendAll(fd, data);
    ::close(fd);
    return sent;
}

void DocumentForwarder::RemoveLater(const QByteArray& folder) {
    if (removal_.joinable()) removal_.join();
    try {
        removal_ = ProcessorSpread::Spawn([folder] { ::rmdir(folder.constData()); });
    } catch (const std::system_error&) {
        ::rmdir(folder.constData());
    }
}

bool DocumentForwarder::Listen() {
    if (listenFd_ >= 0) return true;
    const QByteArray path = socketPath(socketName_);
    sockaddr_un address;
    if (!fillAddress(address, path)) return false;

    // The socket is made in a private folder, given its owner-only mode there and only then
    // moved to its name without replacing anything: nobody can connect before the mode is set,
    // and whatever was planted at the name (a link included) is never followed nor replaced.
    QByteArray folder = path.left(path.lastIndexOf('/') + 1) + "vXXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) return false;
    const QByteArray temporary = folder + "/s";
    sockaddr_un temporaryAddress;
    int fd = -1;
    bool placed = false;
    if (fillAddress(temporaryAddress, temporary)) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&temporaryAddress), sizeof temporaryAddress) == 0 &&
            ::chmod(temporary.constData(), S_IRWXU) == 0 && ::listen(fd, SOMAXCONN) == 0) {
            int err = RenameNoReplace(temporary, path);
            // Nobody answered on that name (the caller tried first): a crashed instance left it.
            if (err == EEXIST && isStaleSocket(path, address) && ::unlink(path.constData()) == 0)
                err = RenameNoReplace(temporary, path);
            placed = err == 0;
        }
    }
    ::unlink(temporary.constData());
    // Removing a folder can wait for the disk (a file system mounted with discard trims the freed
    // block at once): the emptied private folder goes on a thread of its own.
    RemoveLater(folder);
    struct stat st;
    if (!placed || ::lstat(path.constData(), &st) != 0) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    socketDevice_ = st.st_dev;
    socketInode_ = st.st_ino;
    listenFd_ = fd;
    listenNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    QObject::connect(listenNotifier_, &QSocketNotifier::activated, this, [this] { Accept(); });
    return true;
}

void DocumentForwarder::Accept() {
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        if (!peerIsOwner(fd)) {
            ::close(fd);
            continue;
        }
        auto connection = std::make_shared<Connection>();
        connection->fd = fd;
        connection->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        const std::weak_ptr<Connection> weak = connection;
        QObject::connect(connection->notifier, &QSocketNotifier::activated, this, [this, weak] {
            if (const auto c = weak.lock()) Read(c);
        });
        connections_.push_back(connection);
        Read(connection);
    }
}

void DocumentForwarder::Read(const std::shared_ptr<Connection>& connection) {
    // A handler may run a nested event loop: this connection is not read again meanwhile.
    connection->notifier->setEnabled(false);
    bool ended = false;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(connection->fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            break;
        }
        QByteArray& buffer = connection->buffer;
        buffer.append(chunk, n);
        while (buffer.size() >= 4) {
            const quint32 len = qFromBigEndian<quint32>(buffer.constData());
            if (len > kMaxPathBytes) {
                Close(connection);
                return;
            }
            if (static_cast<quint32>(buffer.size() - 4) < len) break;
            const QString path = FromNative(buffer.constData() + 4, static_cast<qsizetype>(len));
            buffer.remove(0, 4 + static_cast<qsizetype>(len));
            PathReceived(path);
            if (connection->fd < 0) return;
        }
    }
    if (!ended) {
        connection->notifier->setEnabled(true);
        return;
    }
    // A path cut short by the end of the connection is not a path.
    Close(connection);
    LaunchReceived();
}

void DocumentForwarder::Close(std::shared_ptr<Connection> connection) {
    if (connection->fd < 0) return;
    connection->notifier->setEnabled(false);
    connection->notifier->deleteLater();
    connection->notifier = nullptr;
    ::close(connection->fd);
    connection->fd = -1;
    std::erase(connections_, connection);
}
