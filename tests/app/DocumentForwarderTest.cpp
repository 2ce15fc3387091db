#include "app/DocumentForwarder.h"

#include "common/TestSupport.h"
#include "core/NativeName.h"

#include <gtest/gtest.h>

#include <QList>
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
