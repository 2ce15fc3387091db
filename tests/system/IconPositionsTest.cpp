/*
 * Checks that IconPositions::Sync carries icon placement metadata from the items of one folder to
 * their namesakes in another by running gio. The fixture replaces gio with a shell script and
 * points XDG_DATA_HOME into a scratch folder, so no real desktop metadata is touched. A test
 * prepares the text the script prints for "info", calls Sync, then reads the script's log to see
 * which calls were made and how their arguments were divided.
 */
#include "system/IconPositions.h"

#include "common/TestSupport.h"
#include "core/NativeName.h"

#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A stand-in `gio`: answers "info" with a prepared text and logs every call, one line
// per call, each argument in brackets.
class IconPositionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        oldData_ = qgetenv("XDG_DATA_HOME");
        // Kept apart from the value so that TearDown can tell a variable that was unset from one
        // set to an empty text, and unset it again.
        hadData_ = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", (tmp / "xdg").c_str());
        // The script reads info.txt when it is called, so a test may write that file after SetUp
        // as long as it does so before Sync. Its log is appended to, so calls accumulate in order.
        testsupport::writeFile(tmp / "bin/gio",
                               "#!/bin/sh\n"
                               "for a in \"$@\"; do printf '[%s]' \"$a\"; done >> \"" + tmp / "calls.log" + "\"\n"
                               "printf '\\n' >> \"" + tmp / "calls.log" + "\"\n"
                               "if [ \"$1\" = info ]; then cat \"" + tmp / "info.txt" + "\"; fi\n");
        ::chmod((tmp / "bin/gio").c_str(), 0755);
        IconPositions::SetProgram(QString::fromStdString(tmp / "bin/gio"));
        source_ = QFileInfo(QString::fromStdString(tmp / "src")).absoluteFilePath();
        target_ = QFileInfo(QString::fromStdString(tmp / "dst")).absoluteFilePath();
        for (const char* name : kNames) {
            testsupport::writeFile(tmp / "src/" + name, "s");
            testsupport::writeFile(tmp / "dst/" + name, "t");
        }
        testsupport::writeFile(tmp / "src/only-here", "s");
    }
    void TearDown() override {
        // The program set by SetProgram outlives the fixture, so a later test would otherwise run
        // a script whose scratch folder is gone.
        IconPositions::SetProgram(QStringLiteral("gio"));
        if (hadData_) qputenv("XDG_DATA_HOME", oldData_);
        else qunsetenv("XDG_DATA_HOME");
    }

    QString Log() { return QString::fromStdString(testsupport::readFile(tmp / "calls.log")); }
    // Appends one item's record to the prepared "info" answer. The uri line is percent-encoded
    // with slashes kept, so "a b" ends in "a%20b", while the local path line holds the raw name.
    void Block(std::string* out, const std::string& name, const std::string& attributes) {
        const QByteArray path = ToNative(source_) + '/' + QByteArray::fromStdString(name);
        *out += "uri: file://" + path.toPercentEncoding("/").toStdString() + "\nlocal path: " + path.toStdString() +
                "\nattributes:\n" + attributes;
    }

    // Names with a space, quotes and a command substitution, which would be split or run if they
    // ever passed through a shell unquoted.
    static constexpr const char* kNames[] = {"a b", "it's \"q\"", "$(touch pwned)", "plain"};
    testsupport::TempDir tmp;
    QString source_, target_;

private:
    QByteArray oldData_;
    bool hadData_ = false;
};

TEST_F(IconPositionsTest, NothingToDoWithoutStoreOrTool) {
    // No metadata store: gio is not even started.
    testsupport::writeFile(tmp / "calls.log", "");
    // SetUp names the xdg folder but does not create it, so the store is absent here.
    EXPECT_TRUE(IconPositions::Sync(source_, target_, QStringLiteral("LeaveIt")));
    EXPECT_TRUE(Log().isEmpty());

    // A store but no gio: still a success.
    ::mkdir((tmp / "xdg").c_str(), 0755);
    ::mkdir((tmp / "xdg/gvfs-metadata").c_str(), 0755);
    IconPositions::SetProgram(QString::fromStdString(tmp / "bin/missing-gio"));
    EXPECT_TRUE(IconPositions::Sync(source_, target_, QStringLiteral("True")));
}

TEST_F(IconPositionsTest, CopiesPlacementAttributesAsSingleArguments) {
    ::mkdir((tmp / "xdg").c_str(), 0755);
    ::mkdir((tmp / "xdg/gvfs-metadata").c_str(), 0755);
    std::string info;
    Block(&info, "a b", "  metadata::nautilus-icon-position: 64,128\n  metadata::custom-icon: file:///x.png\n");
    Block(&info, "it's \"q\"", "  metadata::nemo-icon-position: 1,2\n");
    Block(&info, "$(touch pwned)", "  metadata::nautilus-icon-scale: 1.5\n  metadata::emblems: [a, b]\n");
    Block(&info, "plain", "");
    Block(&info, "only-here", "  metadata::nautilus-icon-position: 9,9\n");  // no target twin
    testsupport::writeFile(tmp / "info.txt", info);

    EXPECT_TRUE(IconPositions::Sync(source_, target_, QStringLiteral("False")));

    QStringList calls = Log().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(calls.isEmpty());
    // Taking the query off the list leaves only the calls that set attributes, to be compared
    // whole and in order below.
    EXPECT_TRUE(calls.takeFirst().startsWith(QStringLiteral("[info][-n][-a][metadata::*][--][")));
    auto bracket = [](const QStringList& args) {
        QString s;
        for (const QString& a : args) s += u'[' + a + u']';
        return s;
    };
    const QString t = target_ + u'/';
    // Three calls for five records: the custom icon and the emblems are not placement attributes,
    // "plain" has none, and "only-here" does not exist in the target.
    const QStringList expected = {
        bracket(IconPositions::SetArguments(t + QStringLiteral("a b"), QStringLiteral("metadata::nautilus-icon-position"),
                                            QStringLiteral("64,128"))),
        bracket(IconPositions::SetArguments(t + QStringLiteral("it's \"q\""),
                                            QStringLiteral("metadata::nemo-icon-position"), QStringLiteral("1,2"))),
        bracket(IconPositions::SetArguments(t + QStringLiteral("$(touch pwned)"),
                                            QStringLiteral("metadata::nautilus-icon-scale"), QStringLiteral("1.5"))),
    };
    EXPECT_EQ(calls, expected);
    // The expected list is built with SetArguments itself, so this spelled-out line pins the real
    // argument order, including the "--" before the path.
    EXPECT_EQ(expected[0], QStringLiteral("[set][-n][--][") + t + QStringLiteral("a b][metadata::nautilus-icon-position][64,128]"));
    struct stat st;
    // Had a shell expanded the odd name, touch would have created this file in the working
    // directory.
    EXPECT_NE(::stat("pwned", &st), 0);
    EXPECT_NE(::stat((tmp / "dst/pwned").c_str(), &st), 0);
}

}  // namespace
