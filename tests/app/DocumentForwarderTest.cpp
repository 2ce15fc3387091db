#include "app/DocumentForwarder.h"

#include "common/TestSupport.h"
#include "core/NativeName.h"

#include <gtest/gtest.h>

#include <QList>
#include <QtEndian>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {
QString testSocket(const char* tag) { return QStringLiteral("velutra-fwd-%1-%2").arg(getpid()).arg(tag); }
}  // namespace

TEST(DocumentForwarderTest, PathsReachTheRunningInstanceUnchangedAndInOrder) {
    DocumentForwarder server(testSocket("a"));
    ASSERT_TRUE(server.Listen());
    QList<QByteArray> received;
    QList<int> launches;  // paths received when each launch ended
    server.PathReceived = [&](const QString& path) { received.append(ToNative(path)); };
    server.LaunchReceived = [&] { launches.append(int(received.size())); };

    const QList<QByteArray> sent = {QByteArray("/home/u/a file.txt"), QByteArray("/tmp/line\nbreak"),
                                    QByteArray("/tmp/bad\xff\xfe-bytes"), QByteArray("/tmp/caf\xc3\xa9"),
                                    QByteArray("/tmp/last")};
    DocumentForwarder client(testSocket("a"));
    ASSERT_TRUE(client.Forward(sent));
    ASSERT_TRUE(testsupport::waitFor([&] { return received.size() == sent.size(); }));
    EXPECT_EQ(received, sent);

    // A second launch later is heard too.
    ASSERT_TRUE(client.Forward({QByteArray("/tmp/again")}));
    ASSERT_TRUE(testsupport::waitFor([&] { return received.size() == sent.size() + 1; }));
    EXPECT_EQ(received.last(), QByteArray("/tmp/again"));
    // A launch with nothing to hand over is heard as a launch.
    ASSERT_TRUE(client.Forward({}));
    ASSERT_TRUE(testsupport::waitFor([&] { return launches.size() == 3; }));
    EXPECT_EQ(launches, QList<int>({int(sent.size()), int(sent.size()) + 1, int(sent.size()) + 1}));
}

TEST(DocumentForwarderTest, NoRunningInstance) {
    DocumentForwarder client(testSocket("none"));
    EXPECT_FALSE(client.Forward({QByteArray("/tmp/x")}, 500));
    // The first launch then becomes the running instance.
    EXPECT_TRUE(client.Listen());
}

namespace {

QByteArray frame(const QByteArray& path) {
    char len[4];
    qToBigEndian<quint32>(static_cast<quint32>(path.size()), len);
    return QByteArray(len, 4) + path;
}

// A client speaking the wire format by hand, connected to the socket at `path`; -1 when refused.
int rawClient(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    return fd;
}

bool send(int fd, const QByteArray& bytes) { return ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size(); }

// The other end closed the connection (nothing more to read, ever).
bool closedByPeer(int fd) {
    char c;
    return ::read(fd, &c, 1) == 0;
}

// The forwarder, with what it heard: paths, and the path count at the end of each launch.
struct Listener {
    explicit Listener(const QString& name) : forwarder(name) {
        forwarder.PathReceived = [this](const QString& path) { received.append(ToNative(path)); };
        forwarder.LaunchReceived = [this] { launches.append(int(received.size())); };
    }
    DocumentForwarder forwarder;
    QList<QByteArray> received;
    QList<int> launches;
};

// Runs `work` on a thread whose effective user is `uid` (files still reached as root).
void asUser(uid_t uid, const std::function<void()>& work) {
    std::thread([&] {
        // Raw calls: the C library would change every thread of the process.
        ::syscall(SYS_setresuid, -1, uid, -1);
        ::syscall(SYS_setfsuid, 0);
        work();
    }).join();
}

}  // namespace

// A socket left by a crashed instance is replaced; a live one is not; the socket is the owner's
// alone and goes away with the instance that made it.
TEST(DocumentForwarderTest, StaleAndLiveSocketsAtTheName) {
    testsupport::TempDir dir;
    const std::string path = dir / "sock";
    const QString name = QString::fromStdString(path);
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);  // never listened: connecting is refused, as after a crash
    }
    std::optional<Listener> first(std::in_place, name);
    ASSERT_TRUE(first->forwarder.Listen());
    struct stat st;
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // No work folder left (it is removed on a thread of its own).
    EXPECT_TRUE(testsupport::waitFor([&] { return testsupport::rawNames(dir.path()) == std::set<std::string>{"sock"}; }));
    ASSERT_TRUE(DocumentForwarder(name).Forward({QByteArray("/tmp/x")}));
    ASSERT_TRUE(testsupport::waitFor([&] { return first->launches.size() == 1; }));
    EXPECT_EQ(first->received, QList<QByteArray>{QByteArray("/tmp/x")});

    Listener second(name);
    EXPECT_FALSE(second.forwarder.Listen());
    first.reset();
    EXPECT_FALSE(testsupport::onDisk(path));
    EXPECT_TRUE(second.forwarder.Listen());
}

// Whatever else stands at the name is neither followed nor replaced, and a name too long for a
// socket address fails cleanly.
TEST(DocumentForwarderTest, OtherThingsAtTheNameAreLeftAlone) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "target", "kept");
    ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
    testsupport::writeFile(dir / "file", "kept");
    for (const char* entry : {"link", "dangling", "file"}) {
        SCOPED_TRACE(entry);
        DocumentForwarder forwarder(QString::fromStdString(dir / entry));
        EXPECT_FALSE(forwarder.Listen());
        EXPECT_FALSE(forwarder.Forward({QByteArray("/tmp/x")}, 500));
    }
    EXPECT_EQ(testsupport::readFile(dir / "target"), "kept");
    EXPECT_EQ(testsupport::readFile(dir / "file"), "kept");
    EXPECT_FALSE(testsupport::onDisk(dir / "nowhere"));
    EXPECT_EQ(testsupport::rawNames(dir.path()), (std::set<std::string>{"target", "link", "dangling", "file"}));

    DocumentForwarder tooLong(QStringLiteral("velutra-") + QString(200, u'x'));
    EXPECT_FALSE(tooLong.Listen());
    EXPECT_FALSE(tooLong.Forward({QByteArray("/tmp/x")}, 500));
}

// A peer that stops halfway holds up nobody; a cut-off path is dropped; a length beyond any path
// ends that connection alone.
TEST(DocumentForwarderTest, StalledAndMalformedPeers) {
    testsupport::TempDir dir;
    const std::string path = dir / "sock";
    Listener listener(QString::fromStdString(path));
    ASSERT_TRUE(listener.forwarder.Listen());

    const int stalled = rawClient(path);
    ASSERT_GE(stalled, 0);
    ASSERT_TRUE(send(stalled, frame("/tmp/a") + frame("/tmp/partial").left(9)));
    ASSERT_TRUE(testsupport::waitFor([&] { return listener.received.size() == 1; }));
    ASSERT_TRUE(DocumentForwarder(QString::fromStdString(path)).Forward({QByteArray("/tmp/b")}));
    ASSERT_TRUE(testsupport::waitFor([&] { return listener.launches.size() == 1; }));
    ::close(stalled);
    ASSERT_TRUE(testsupport::waitFor([&] { return listener.launches.size() == 2; }));
    EXPECT_EQ(listener.received, (QList<QByteArray>{QByteArray("/tmp/a"), QByteArray("/tmp/b")}));

    const int oversize = rawClient(path);
    ASSERT_GE(oversize, 0);
    QByteArray huge(4, '\0');
    qToBigEndian<quint32>((1u << 20) + 1, huge.data());
    ASSERT_TRUE(send(oversize, frame("/tmp/c") + huge + "more"));
    ASSERT_TRUE(testsupport::waitFor([&] { return closedByPeer(oversize); }));
    ::close(oversize);
    EXPECT_EQ(listener.received.last(), QByteArray("/tmp/c"));
    EXPECT_EQ(listener.launches.size(), 2);
    // A path of the largest size still passes (sent from another thread: it fills the socket's buffer).
    const QByteArray largest((1 << 20), 'p');
    bool forwarded = false;
    std::thread sender([&] { forwarded = DocumentForwarder(QString::fromStdString(path)).Forward({largest}); });
    const bool heard = testsupport::waitFor([&] { return listener.launches.size() == 3; });
    sender.join();
    EXPECT_TRUE(forwarded);
    ASSERT_TRUE(heard);
    EXPECT_EQ(listener.received.last(), largest);
}

// Another user can neither hand over paths nor be handed them.
TEST(DocumentForwarderTest, AnotherUserIsNeitherHeardNorTold) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    constexpr uid_t kNobody = 65534;
    testsupport::TempDir dir;
    const std::string path = dir / "sock";
    Listener listener(QString::fromStdString(path));
    ASSERT_TRUE(listener.forwarder.Listen());
    int foreign = -1;
    asUser(kNobody, [&] { foreign = rawClient(path); });
    ASSERT_GE(foreign, 0);
    send(foreign, frame("/tmp/intruder"));
    ASSERT_TRUE(testsupport::waitFor([&] { return closedByPeer(foreign); }));
    ::close(foreign);
    EXPECT_TRUE(listener.received.isEmpty());
    EXPECT_TRUE(listener.launches.isEmpty());

    const std::string otherPath = dir / "other";
    int other = -1;
    asUser(kNobody, [&] {
        other = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, otherPath.c_str(), sizeof address.sun_path - 1);
        if (::bind(other, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(other, 4) != 0) {
            ::close(other);
            other = -1;
        }
    });
    ASSERT_GE(other, 0);
    EXPECT_FALSE(DocumentForwarder(QString::fromStdString(otherPath)).Forward({QByteArray("/tmp/secret")}, 500));
    ::close(other);
}
